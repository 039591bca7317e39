#pragma once

#include "math/CVector3.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Who and what a mission's frames are: the actor records of scene2.bin (a kind and the
// kind's own settings, bound by name to a frame), the mission's global scripts, the
// sound emitters and helper boxes of its frames and the root's settings. Read from the
// file's bytes into plain records; a damaged record is one ERROR line naming the file and
// the record, and the rest is still read.

enum : std::uint32_t {
    ACTOR_HIDDEN = 1,
    ACTOR_PLAYER = 2,
    ACTOR_HUMAN = 3,
    ACTOR_CAR = 4,
    ACTOR_SCRIPT = 5,
    ACTOR_DOOR = 6,
    ACTOR_RAILWAY = 8,
    ACTOR_BOX = 9,
    ACTOR_TRAFFIC = 12,
    ACTOR_PEDESTRIANS = 18,
    ACTOR_BRIDGE = 20,
    ACTOR_DOG = 21,
    ACTOR_AIRPLANE = 22,
    ACTOR_TURNOUT = 24,
    ACTOR_PUMPER = 25,
    ACTOR_ENEMY = 27,
    ACTOR_RACE_CAMERA = 28,
    ACTOR_WAGON = 30,
    ACTOR_CLOCK = 34,
    ACTOR_PHYSICAL = 35,
    ACTOR_TRUCK = 36,
};

// A kind's word as the game's scripts and editor name it ("door", "enemy"…), or "kind N".
std::string actorKindName(std::uint32_t kind);
// The plural heading for a group of records of a kind ("Doors", "Scripted characters").
std::string actorKindHeading(std::uint32_t kind);

// One decoded value of a record's data. Names are lowerCamelCase; a field whose meaning
// is not known is named after its offset ("at69") and shown as it is.
struct CLogicField {
    enum Type { INTEGER, NUMBER, TEXT, LIST };
    std::string name;
    Type type = INTEGER;
    double number = 0;                           // INTEGER and NUMBER
    std::string text;                            // TEXT
    std::vector<std::vector<CLogicField>> items; // LIST: one field list per entry
};

struct CActorRecord {
    std::string frame; // the name of the frame it drives, as stored
    std::uint32_t kind = 0;
    std::vector<unsigned char> data; // the kind's own bytes, kept whole
    std::vector<CLogicField> fields; // what the kind's layout makes of them
    bool hasScript = false;
    std::string script; // cut at its first NUL, UTF-8
    bool damaged = false;
};

struct CGlobalScript {
    std::string name, text;
};

struct CSoundEmitter {
    std::string file;
    std::uint32_t type = 0;
    float volume = 0, pitch = 0;
    bool loop = false, hasPitch = false;
    float radii[4] = {0, 0, 0, 0};
    std::vector<std::string> sectors;
    std::string area;
};

// What a frame record of scene2.bin adds beyond drawing: only frames with one of these.
struct CLogicFrame {
    std::string name;
    std::uint32_t type = 0;
    bool hasType = false, hasBox = false, hasPosition = false;
    float box[6] = {0, 0, 0, 0, 0, 0}; // minimum, maximum in the frame's own space
    CVector3 position;                 // where the file places it (its world position when stored)
    int sound = -1;                    // into CMissionLogic::sounds
    std::uint32_t sectorValues = 0;    // entries of its sector settings
};

struct CTextureScroll {
    std::uint16_t channel = 0;
    float values[2] = {0, 0};
    std::string frame;
};

struct CMissionLogic {
    std::vector<CActorRecord> actors;
    std::vector<CGlobalScript> globalScripts;
    std::vector<CSoundEmitter> sounds;
    std::vector<CLogicFrame> frames;
    std::map<std::uint32_t, std::size_t> frameTypes; // frame type -> frames of it
    std::vector<CTextureScroll> scrolls;
    std::uint16_t version[2] = {0, 0};
    std::string banner;
    float fieldOfView = 0, clipNear = 0, clipFar = 0;
    bool hasFieldOfView = false, hasClip = false;
    std::size_t damagedRecords = 0;

    // Reads a scene2.bin's bytes; `messages` gets every ERROR and WARNING line in reading
    // order. False only when the bytes are no scene at all.
    bool read(const unsigned char *data, std::size_t size, const std::string &name,
              std::vector<std::string> &messages);
    // Records by kind, for counts and headings.
    std::map<std::uint32_t, std::size_t> kindCounts() const;
    // The first actor record of a kind, or null.
    const CActorRecord *firstOfKind(std::uint32_t kind) const;
};

// The text ids a script's commands take (subtitle_add 9990501, console_addtext…), in the
// order they appear, each with the byte offset of its number in the text.
struct CTextReference {
    std::size_t offset = 0, length = 0;
    std::uint32_t id = 0;
};
std::vector<CTextReference> textReferences(const std::string &script);

// ---- effects.bin ----

struct CEffectPlacement {
    float matrix[16] = {}; // row by row; the last row holds the position
    std::uint32_t effectType = 0;
    CVector3 position() const { return CVector3(matrix[12], matrix[13], matrix[14]); }
};

struct CEffects {
    std::vector<CEffectPlacement> placements;
    // False with one ERROR line in `messages` for a file that is no effects file.
    bool read(const unsigned char *data, std::size_t size, const std::string &name,
              std::vector<std::string> &messages);
};

// ---- tables/textdb_XX.def ----

struct CTextEntry {
    std::uint32_t id = 0;
    std::string text; // UTF-8
};

struct CTextDatabase {
    std::string language;            // the XX of its name
    std::vector<CTextEntry> entries; // by id
    // `codePage` names the 8-bit code page the texts are in ("windows-1252").
    bool read(const unsigned char *data, std::size_t size, const std::string &name, const char *codePage,
              std::vector<std::string> &messages);
    const std::string *find(std::uint32_t id) const;
};

// The 8-bit code page of a language's texts: Cyrillic for the Slavic languages written
// in it, Central European for those written in Latin letters with their accents, else
// Western.
const char *codePageOfLanguage(const std::string &language);
