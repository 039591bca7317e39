/*
 * Turns the raw bytes of a mission scene, an effects file and a text database into records that
 * can be queried, and scans script text for text ids. The three read methods take the bytes plus a
 * name for messages, append complaints to the caller's list and return false when the root chunk
 * or the text table cannot be accepted; smaller damage is reported and reading goes on. In a
 * scene, nested chunks are walked level by level, and an actor's data passes through decodeActor,
 * which draws named fields through FieldReader objects sharing one byte cursor. The lookups work
 * on what a read has filled, so they belong after it.
 */
#include "formats/MissionLogic.h"

#include "engine/ByteReader.h"
#include "engine/TextHelpers.h"
#include "formats/Chunks.h"

#include <QByteArray>
#include <QString>
#include <QTextCodec>

#include <algorithm>
#include <cctype>

namespace {

// A type has meaning only within its parent chunk, so one value can serve twice: 0x0010 is
// OBJECT_NAME inside an object and SOUND_FILE inside a sound. Keep each switch to the types of its
// own nesting level, since two cases of equal value in one switch do not compile.
enum : std::uint16_t {
    ROOT_SCENE = 0x4C53,
    ROOT_HEADER = 0x0001,
    ROOT_FIELD_OF_VIEW = 0x3010,
    ROOT_CLIP = 0x3211,
    ROOT_SCROLLS = 0xAE02,
    SCROLL = 0xAE03,
    OBJECTS = 0x4000,
    OBJECT = 0x4010,
    OBJECT_NAME = 0x0010,
    OBJECT_POSITION = 0x0020,
    OBJECT_WORLD_POSITION = 0x002C,
    OBJECT_TYPE = 0x4011,
    OBJECT_BOX = 0x4050,
    OBJECT_SOUND = 0x4060,
    OBJECT_SECTOR_SETTINGS = 0xB401,
    SOUND_FILE = 0x0010,
    SOUND_TYPE = 0x4061,
    SOUND_VOLUME = 0x4062,
    SOUND_LOOP = 0x4066,
    SOUND_RADII = 0x4068,
    SOUND_SECTOR = 0xB200,
    SOUND_AREA = 0xB201,
    SOUND_PITCH = 0xB800,
    ACTORS = 0xAE20,
    ACTOR = 0xAE21,
    ACTOR_KIND_CHUNK = 0xAE22,
    ACTOR_FRAME = 0xAE23,
    ACTOR_DATA = 0xAE24,
    GLOBAL_SCRIPTS = 0xAE50,
    GLOBAL_SCRIPT = 0xAE51,
    EFFECTS_ROOT = 0x0064,
    EFFECT = 0x03E8,
};

// The word is what actorKindName returns for use inside messages; the heading is what
// actorKindHeading returns.
struct KindName {
    std::uint32_t kind;
    const char *word, *heading;
};
// Searched from the top, so a kind entered twice would be found by its first entry. A kind left
// out still works, because the two naming functions fall back on its number.
const KindName KIND_NAMES[] = {
    {ACTOR_HIDDEN, "hidden", "Hidden actors"},
    {ACTOR_PLAYER, "player", "Player"},
    {ACTOR_HUMAN, "human", "Humans"},
    {ACTOR_CAR, "car", "Cars"},
    {ACTOR_SCRIPT, "script", "Scripts and triggers"},
    {ACTOR_DOOR, "door", "Doors"},
    {ACTOR_RAILWAY, "railway", "Railways"},
    {ACTOR_BOX, "box", "Boxes"},
    {ACTOR_TRAFFIC, "traffic", "Traffic generators"},
    {ACTOR_PEDESTRIANS, "pedestrians", "Pedestrian generators"},
    {ACTOR_BRIDGE, "bridge", "Bridges"},
    {ACTOR_DOG, "dog", "Dogs"},
    {ACTOR_AIRPLANE, "airplane", "Aeroplanes"},
    {ACTOR_TURNOUT, "turnout", "Railway points"},
    {ACTOR_PUMPER, "pumper", "Petrol attendants"},
    {ACTOR_ENEMY, "enemy", "Scripted characters"},
    {ACTOR_RACE_CAMERA, "racecamera", "Race cameras"},
    {ACTOR_WAGON, "wagon", "Wagons"},
    {ACTOR_CLOCK, "clock", "Clocks"},
    {ACTOR_PHYSICAL, "physical", "Physical props"},
    {ACTOR_TRUCK, "truck", "Trucks"},
};

// Points into the static table, so the result stays valid for the whole run; null for a kind the
// table does not list.
const KindName *kindName(std::uint32_t kind)
{
    for (const KindName &k : KIND_NAMES)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

// The result is UTF-8, whichever code page the bytes came in, except where no codec is found. The
// count bounds the input, so it needs no closing NUL.
std::string decoded(const char *codePage, const char *bytes, std::size_t count)
{
    // Nearly every name and script is plain ASCII, which every code page keeps as it is.
    bool ascii = true;
    for (std::size_t i = 0; i < count && ascii; ++i)
        ascii = static_cast<unsigned char>(bytes[i]) < 0x80;
    if (ascii)
        return std::string(bytes, count);
    QTextCodec *codec = QTextCodec::codecForName(codePage);
    // With no codec for this code page the bytes are handed back unconverted, so a text is still
    // returned rather than lost.
    if (!codec)
        return std::string(bytes, count);
    // toUnicode takes its length as an int, so the count is capped at the largest int before the
    // cast; a larger one would turn negative or wrap.
    return codec->toUnicode(bytes, static_cast<int>(std::min<std::size_t>(count, 0x7fffffff))).toStdString();
}

// Text as a file stores it: cut at its first NUL, in the game's Western code page.
std::string gameText(const unsigned char *p, std::size_t count)
{
    const void *nul = std::memchr(p, 0, count);
    // A text that fills its field has no NUL, so the full count is the length then: 16 characters
    // in a 16-byte field are all kept.
    const std::size_t length = nul ? static_cast<const unsigned char *>(nul) - p : count;
    return decoded("windows-1252", reinterpret_cast<const char *>(p), length);
}

// A record's data read field by field into named values.
class FieldReader {
public:
    // Holds references, so the bytes and the field list must outlive the reader. Readers built on
    // the same CBytes continue from one shared position, which lets decodeActor fill a list
    // entry's own vector from the middle of a record.
    FieldReader(CBytes &bytes, std::vector<CLogicField> &fields) : in(bytes), out(fields) {}
    void u8(const char *name) { integer(name, in.u8()); }
    void u32(const char *name) { integer(name, in.u32()); }
    // The cast gives the stored bits their sign: 0xFFFFFFFF becomes -1 here, where u32 would give
    // 4294967295.
    void i32(const char *name) { integer(name, static_cast<std::int32_t>(in.u32())); }
    void f32(const char *name)
    {
        CLogicField f;
        f.name = name;
        f.type = CLogicField::NUMBER;
        f.number = static_cast<double>(in.f32());
        out.push_back(f);
    }
    void text(const char *name, std::size_t width)
    {
        CLogicField f;
        f.name = name;
        f.type = CLogicField::TEXT;
        // Takes the full width even when the text ends early, so the next field starts at its
        // right offset.
        const unsigned char *p = in.take(width);
        // When the bytes run out the field is still added, with its text left as constructed, so
        // the list of names keeps its order.
        if (p)
            f.text = gameText(p, width);
        out.push_back(f);
    }
    // A double holds every 32-bit integer exactly, signed or not, so one numeric member serves the
    // integer readers and f32 alike.
    void integer(const char *name, double value)
    {
        CLogicField f;
        f.name = name;
        f.number = value;
        out.push_back(f);
    }
    CBytes &in;
    std::vector<CLogicField> &out;
};

// Reads the block that player and enemy records have in common: 1 + 4 + 4 bytes, then 16 floats,
// which is 73 bytes. The order of the names is the order in the data, so a name moved or dropped
// shifts the meaning of those after it.
void humanStats(FieldReader &r)
{
    r.u8("version");
    r.u32("humanType");
    r.u32("voice");
    for (const char *name : {"strength", "energy", "leftHandEnergy", "rightHandEnergy", "leftLegEnergy",
                             "rightLegEnergy", "reactions", "speed", "aggressivity", "intelligence",
                             "shooting", "sight", "hearing", "driving", "mass", "morale"})
        r.f32(name);
}

// A serialised program: a format byte, a first string and the script text, each text
// after its u32 length. False when a length runs past the data.
bool program(CBytes &in, std::string *firstString, std::string &script)
{
    in.u8(); // format, 1
    const std::uint32_t nameLength = in.u32();
    // The length comes from the file, so it is held against the bytes left before anything is
    // taken.
    if (!in.canHold(nameLength, 1))
        return false;
    const unsigned char *name = in.take(nameLength);
    // The actor kinds pass null here because they do not keep this string; global scripts pass
    // their name. It is stored before the script is checked, so a failed script can still be
    // reported by name.
    if (firstString && name)
        *firstString = gameText(name, nameLength);
    const std::uint32_t length = in.u32();
    if (!in.ok() || !in.canHold(length, 1))
        return false;
    const unsigned char *text = in.take(length);
    script = text ? gameText(text, length) : std::string();
    return in.ok();
}

// The size a kind's fixed layout needs, or 0 for a kind whose data is not decoded.
std::size_t fixedSize(std::uint32_t kind)
{
    // These sums must match the reads in decodeActor. Where a layout ends in a script or a list,
    // the size covers just the fixed part with its lengths or count, and the variable part is
    // checked as it is read.
    switch (kind) {
    case ACTOR_PLAYER: return 73;
    // The 73 bytes of humanStats, one byte, and the 9 bytes of an empty program: format byte and
    // two u32 lengths. 73 + 1 + 9 = 83.
    case ACTOR_ENEMY: return 83;
    // One version byte, a u32 mask and the 9 bytes of an empty program: 1 + 4 + 9 = 14.
    case ACTOR_SCRIPT: return 14;
    // The fields before the sounds take 21 bytes, the three sound names 3 * 16 = 48, and the last
    // byte sits at offset 69, hence 70.
    case ACTOR_DOOR: return 70;
    case ACTOR_RAILWAY: return 25;
    // Six 4-byte values, the last being the vehicle count; the vehicles themselves come on top.
    case ACTOR_TRAFFIC: return 24;
    // Eight 4-byte values and one byte, with the model count last; the models come on top.
    case ACTOR_PEDESTRIANS: return 33;
    case ACTOR_DOG: return 46;
    case ACTOR_PUMPER: return 41;
    case ACTOR_PHYSICAL: return 31;
    case ACTOR_CAR: return 1;
    default: return 0;
    }
}

// Decodes a record's data by its kind's layout; an empty text when it fits, else why not.
std::string decodeActor(CActorRecord &record)
{
    const std::size_t need = fixedSize(record.kind);
    const std::size_t size = record.data.size();
    // A kind without a layout needs 0 bytes, so it passes here with data of any size and ends in
    // the default case below.
    if (size < need)
        return "its data holds " + std::to_string(size) + " bytes where a " + actorKindName(record.kind) +
               " needs at least " + std::to_string(need);
    CBytes in(record.data.data(), size);
    // The fields go straight into the record, so those read before a fault stay there when an
    // error text is returned.
    FieldReader r(in, record.fields);
    switch (record.kind) {
    case ACTOR_PLAYER: humanStats(r); break;
    case ACTOR_ENEMY:
        humanStats(r);
        // Fields named "at" and a number carry their byte offset in the record: this one follows
        // the 73 bytes of humanStats.
        r.u8("at73");
        // Set before the script is read, so a record whose script is broken still counts as one
        // that has a script.
        record.hasScript = true;
        if (!program(in, nullptr, record.script))
            return "its script runs past the end of its data";
        break;
    case ACTOR_SCRIPT:
        r.u8("version");
        r.u32("inRangeMask");
        record.hasScript = true;
        if (!program(in, nullptr, record.script))
            return "its script runs past the end of its data";
        break;
    case ACTOR_DOOR:
        r.u32("version");
        r.u8("inert");
        r.u8("eitherSide");
        r.u8("mirrored");
        r.f32("maxAngle");
        r.u8("startsOpen");
        r.u8("locked");
        r.f32("openSpeed");
        r.f32("closeSpeed");
        r.text("openSound", 16);
        r.text("closeSound", 16);
        r.text("lockedSound", 16);
        r.u8("at69");
        break;
    case ACTOR_CAR: {
        // The car's saved state is packed by a codec nobody has described: kept whole.
        if (size >= 4)
            r.u32("version");
        CLogicField state;
        state.name = "state";
        state.type = CLogicField::TEXT;
        // Describes the data by size alone. With 1020 bytes the text is "compressed, 1000 bytes";
        // under 20 bytes the whole size is given, which also keeps the subtraction from wrapping
        // below zero.
        state.text = size >= 20 ? "compressed, " + std::to_string(size - 20) + " bytes"
                                : std::to_string(size) + " bytes";
        record.fields.push_back(state);
        return std::string();
    }
    case ACTOR_RAILWAY:
        r.u8("at0");
        r.u32("wagons");
        r.f32("at5");
        r.f32("at9");
        r.f32("maxSpeed");
        r.f32("at17");
        r.f32("at21");
        break;
    case ACTOR_TRAFFIC: {
        r.u32("version");
        r.f32("despawnRadius");
        r.f32("innerSpawnRadius");
        r.f32("outerSpawnRadius");
        r.u32("maxCars");
        const std::uint32_t count = in.u32();
        // A vehicle takes 32 bytes: 20 + 4 + 1 + 3 skipped + 1 + 1 + 1 + 1 skipped. Checking the
        // count first keeps a damaged one from driving a loop of up to four billion entries.
        if (!in.canHold(count, 32))
            return "it lists " + std::to_string(count) + " vehicles where its data holds " +
                   std::to_string(in.left() / 32);
        CLogicField list;
        list.name = "vehicles";
        list.type = CLogicField::LIST;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::vector<CLogicField> entry;
            // Shares the cursor with r but writes into this vehicle's own list, so its fields do
            // not mix with the record's.
            FieldReader e(in, entry);
            e.text("model", 20);
            e.f32("density");
            e.u8("colour");
            // This skip and the one after "at30" bring the entry to its full 32 bytes; without
            // them the next model name would start too early.
            in.skip(3);
            e.u8("police");
            e.u8("gangster");
            e.u8("at30");
            in.skip(1);
            list.items.push_back(std::move(entry));
        }
        record.fields.push_back(std::move(list));
        break;
    }
    case ACTOR_PEDESTRIANS: {
        r.u32("version");
        r.u8("global");
        r.f32("areaRadius");
        r.f32("cullDistance");
        r.f32("minSpawnDistance");
        r.f32("maxSpawnDistance");
        r.f32("at21");
        r.u32("maxPedestrians");
        const std::uint32_t count = in.u32();
        // Each model costs 21 bytes, a 17-byte name and a 4-byte weight. The check must come
        // before the resize below, which would otherwise allocate whatever count the file claims.
        if (!in.canHold(count, 21))
            return "it lists " + std::to_string(count) + " models where its data holds " +
                   std::to_string(in.left() / 21);
        CLogicField list;
        list.name = "models";
        list.type = CLogicField::LIST;
        // Sized up front because the data is stored in two runs, all names and then all weights,
        // and the second loop has to return to the entries the first one made.
        list.items.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            FieldReader e(in, list.items[i]);
            e.text("model", 17);
        }
        // For three models the names fill 51 bytes and the weights the next 12, so the two loops
        // cannot be merged.
        for (std::uint32_t i = 0; i < count; ++i) {
            FieldReader e(in, list.items[i]);
            e.u32("weight");
        }
        record.fields.push_back(std::move(list));
        break;
    }
    case ACTOR_PUMPER:
        r.u8("version");
        r.u32("pumpNode");
        r.u32("postNode");
        r.u32("speechLine");
        r.u32("station");
        for (const char *name : {"sound1", "sound2", "sound3", "sound4", "sound5", "sound6"})
            r.u32(name);
        break;
    case ACTOR_PHYSICAL:
        r.u8("version");
        r.u8("collides");
        r.f32("at2");
        r.f32("at6");
        r.f32("mass");
        r.f32("friction");
        r.f32("at18");
        r.i32("soundClass");
        r.u8("at26");
        r.i32("hitMaterial");
        break;
    case ACTOR_DOG:
        r.u8("version");
        r.f32("walkSpeed");
        r.f32("runSpeed");
        r.f32("runAcceleration");
        r.f32("energy");
        for (const char *name : {"at17", "at21", "at25", "at29", "at33"})
            r.u32(name);
        r.f32("damage");
        r.f32("attackRadius");
        r.u8("attackAtStart");
        break;
    default: return std::string(); // no known layout: the bytes are shown as they are
    }
    // One check at the end is enough for the plain field reads, because the cursor remembers a
    // read that ran past the data.
    if (!in.ok())
        return "its data ends inside its fields";
    return std::string();
}

std::string quoted(const std::string &name) { return "\"" + printableName(name) + "\""; }

} // namespace

// A kind outside the table gives "kind " and its number in decimal, so messages can name whatever
// value a file holds.
std::string actorKindName(std::uint32_t kind)
{
    const KindName *k = kindName(kind);
    return k ? k->word : "kind " + std::to_string(kind);
}

std::string actorKindHeading(std::uint32_t kind)
{
    const KindName *k = kindName(kind);
    return k ? k->heading : "Kind " + std::to_string(kind);
}

// False means that no scene root was found. Damage further in leaves the result true and shows up
// in messages, and for single records also in damagedRecords.
bool CMissionLogic::read(const unsigned char *data, std::size_t size, const std::string &name,
                         std::vector<std::string> &messages)
{
    const std::string file = quoted(name);
    CChunk root;
    if (!chunkAt(data, 0, size, root) || root.type != ROOT_SCENE) {
        messages.push_back("ERROR: " + file + ": no scene chunk to read actors from!");
        return false;
    }
    // Reports one damaged record and counts it. The root and top-level messages bypass this, so
    // they do not raise the count.
    auto damaged = [&](const std::string &what) {
        ++damagedRecords;
        messages.push_back("ERROR: " + file + ": " + what + "!");
    };
    std::vector<CChunk> top;
    std::size_t stopped = 0;
    // The chunks before the bad one are already in top and are still read below.
    if (!childrenOf(data, root, top, &stopped))
        messages.push_back("WARNING: " + file + ": the chunk at byte " + std::to_string(stopped) +
                           " does not fit the scene; what follows it is not read!");
    // Shared scratch lists, refilled by childrenOf at each use. A loop whose body calls childrenOf
    // on one of them must not be walking that same list.
    std::vector<CChunk> children, grandchildren;
    for (const CChunk &chunk : top) {
        CBytes in(chunk.payload, chunk.size);
        switch (chunk.type) {
        case ROOT_HEADER:
            version[0] = in.u16();
            version[1] = in.u16();
            // The banner starts after the two u16 version numbers. The test also guards the
            // subtraction: with fewer than 4 bytes, size - 4 would wrap to a huge length.
            if (in.ok())
                banner = gameText(chunk.payload + 4, chunk.size - 4);
            break;
        case ROOT_FIELD_OF_VIEW:
            fieldOfView = in.f32();
            // The flag tells a value that was read from one that was cut short, so readers should
            // test it before using the number.
            hasFieldOfView = in.ok();
            break;
        case ROOT_CLIP:
            clipNear = in.f32();
            clipFar = in.f32();
            hasClip = in.ok();
            break;
        case ROOT_SCROLLS:
            childrenOf(data, chunk, children);
            for (const CChunk &s : children) {
                if (s.type != SCROLL)
                    continue;
                CBytes sb(s.payload, s.size);
                CTextureScroll scroll;
                scroll.channel = sb.u16();
                scroll.values[0] = sb.f32();
                scroll.values[1] = sb.f32();
                const std::uint32_t length = sb.u32();
                if (sb.canHold(length, 1)) {
                    const unsigned char *p = sb.take(length);
                    scroll.frame = p ? gameText(p, length) : std::string();
                }
                if (!sb.ok())
                    damaged("texture scroll " + std::to_string(scrolls.size() + 1) + " is cut short");
                else
                    scrolls.push_back(scroll);
            }
            break;
        case OBJECTS: {
            // A list of its own, because children is refilled for every object inside the loop.
            std::vector<CChunk> objects;
            childrenOf(data, chunk, objects);
            for (const CChunk &object : objects) {
                if (object.type != OBJECT)
                    continue;
                childrenOf(data, object, children);
                CLogicFrame frame;
                // wanted marks an object worth keeping: one with a box, sector settings or a
                // sound. Others are dropped after being counted in frameTypes.
                bool wanted = false, hasWorld = false;
                for (const CChunk &c : children) {
                    CBytes cb(c.payload, c.size);
                    switch (c.type) {
                    case OBJECT_NAME: frame.name = gameText(c.payload, c.size); break;
                    case OBJECT_TYPE:
                        frame.type = cb.u32();
                        frame.hasType = cb.ok();
                        // Counted here, before the wanted test, so the totals cover the objects
                        // that are not kept as well.
                        if (frame.hasType)
                            ++frameTypes[frame.type];
                        break;
                    case OBJECT_POSITION:
                    case OBJECT_WORLD_POSITION:
                        // The world position wins in either order: it overwrites a plain position
                        // read earlier, and once it is set a later plain one is passed over. The
                        // 12 bytes are the three floats of a vector.
                        if (c.size >= 12 && !(hasWorld && c.type == OBJECT_POSITION)) {
                            frame.position = cb.vector();
                            frame.hasPosition = true;
                            hasWorld = hasWorld || c.type == OBJECT_WORLD_POSITION;
                        }
                        break;
                    case OBJECT_BOX:
                        if (c.size >= 24) {
                            for (float &v : frame.box)
                                v = cb.f32();
                            frame.hasBox = wanted = true;
                        }
                        break;
                    case OBJECT_SECTOR_SETTINGS:
                        childrenOf(data, c, grandchildren);
                        // Stores how many sub-chunks there are; their contents are not read.
                        frame.sectorValues = static_cast<std::uint32_t>(grandchildren.size());
                        wanted = true;
                        break;
                    case OBJECT_SOUND: {
                        CSoundEmitter sound;
                        childrenOf(data, c, grandchildren);
                        for (const CChunk &s : grandchildren) {
                            CBytes sb(s.payload, s.size);
                            switch (s.type) {
                            case SOUND_FILE: sound.file = gameText(s.payload, s.size); break;
                            case SOUND_TYPE: sound.type = sb.u32(); break;
                            case SOUND_VOLUME: sound.volume = sb.f32(); break;
                            // The chunk's presence is the setting, and its payload is not looked
                            // at.
                            case SOUND_LOOP: sound.loop = true; break;
                            case SOUND_RADII:
                                for (float &r : sound.radii)
                                    r = sb.f32();
                                break;
                            // This chunk may occur several times in one sound, and the names are
                            // kept in file order.
                            case SOUND_SECTOR: sound.sectors.push_back(gameText(s.payload, s.size)); break;
                            case SOUND_AREA: sound.area = gameText(s.payload, s.size); break;
                            case SOUND_PITCH:
                                sound.pitch = sb.f32();
                                sound.hasPitch = sb.ok();
                                break;
                            default: break;
                            }
                        }
                        // The index the sound is about to get, so it must be taken before the
                        // push: the first sound gets 0. The frame refers to its sound by this
                        // index into sounds.
                        frame.sound = static_cast<int>(sounds.size());
                        sounds.push_back(std::move(sound));
                        wanted = true;
                        break;
                    }
                    default: break;
                    }
                }
                if (wanted)
                    frames.push_back(std::move(frame));
            }
            break;
        }
        case ACTORS: {
            // Kept apart from children, which is refilled for each record below.
            std::vector<CChunk> records;
            if (!childrenOf(data, chunk, records, &stopped))
                damaged("actor record " + std::to_string(records.size() + 1) + " (at byte " +
                        std::to_string(stopped) +
                        ") does not fit its list; it and those after it are not read");
            for (const CChunk &r : records) {
                if (r.type != ACTOR)
                    continue;
                // Every ACTOR record is added to actors, damaged or not, so this is its 1-based
                // place among them; chunks of other types are not counted.
                const std::size_t number = actors.size() + 1;
                CActorRecord record;
                // Even when the chunks do not all fit, those found are still read, so the message
                // can name the frame.
                bool hasKind = false, fits = childrenOf(data, r, children);
                for (const CChunk &c : children) {
                    if (c.type == ACTOR_FRAME)
                        record.frame = gameText(c.payload, c.size);
                    else if (c.type == ACTOR_KIND_CHUNK && c.size >= 4) {
                        CBytes kb(c.payload, c.size);
                        record.kind = kb.u32();
                        hasKind = true;
                    } else if (c.type == ACTOR_DATA)
                        record.data.assign(c.payload, c.payload + c.size);
                }
                const std::string which =
                    "actor record " + std::to_string(number) + " " + quoted(record.frame);
                std::string fault;
                // Decoding waits until the loop is done, because the data chunk may come before
                // the kind that decides its layout. The first fault found is the one reported.
                if (!fits)
                    fault = "its chunks do not fit it";
                else if (!hasKind)
                    fault = "it has no kind";
                else
                    fault = decodeActor(record);
                if (!fault.empty()) {
                    record.damaged = true;
                    damaged(which + " (" + actorKindName(record.kind) + "): " + fault);
                }
                // A damaged record is kept with its flag and whatever was read, which keeps the
                // numbering of later records in step with the file.
                actors.push_back(std::move(record));
            }
            break;
        }
        case GLOBAL_SCRIPTS: {
            std::vector<CChunk> records;
            if (!childrenOf(data, chunk, records, &stopped))
                damaged("global script " + std::to_string(records.size() + 1) + " does not fit its list");
            for (const CChunk &r : records) {
                if (r.type != GLOBAL_SCRIPT)
                    continue;
                CBytes sb(r.payload, r.size);
                CGlobalScript script;
                if (!program(sb, &script.name, script.text))
                    damaged("global script " + std::to_string(globalScripts.size() + 1) + " " +
                            quoted(script.name) + ": its text runs past the end of its chunk");
                // Added even after a failure, so the numbers in messages stay the scripts' places
                // in the list.
                globalScripts.push_back(std::move(script));
            }
            break;
        }
        default: break;
        }
    }
    return true;
}

// Counts damaged records too. A kind that does not occur has no entry, so look it up with find
// rather than expecting a zero.
std::map<std::uint32_t, std::size_t> CMissionLogic::kindCounts() const
{
    std::map<std::uint32_t, std::size_t> counts;
    for (const CActorRecord &a : actors)
        ++counts[a.kind];
    return counts;
}

// First in file order, or null when there is none. The pointer leads into actors and is invalid
// once that list changes.
const CActorRecord *CMissionLogic::firstOfKind(std::uint32_t kind) const
{
    for (const CActorRecord &a : actors)
        if (a.kind == kind)
            return &a;
    return nullptr;
}

// Goes line by line and returns where each id stands, how many digits it has and its value, so a
// caller can point at it or replace it. "human_talk 5, 12030" gives one reference: offset 14,
// length 5, value 12030.
std::vector<CTextReference> textReferences(const std::string &script)
{
    // The commands whose numeric arguments are text ids.
    static const char *const COMMANDS[] = {"console_addtext",
                                           "human_talk",
                                           "enemy_talk",
                                           "mission_objectives",
                                           "mission_objectivesremove",
                                           "subtitle_add",
                                           "detector_waitforuse",
                                           "use_ab",
                                           "endofmission",
                                           "autosavegame",
                                           "autosavegamefull"};
    std::vector<CTextReference> out;
    std::size_t at = 0;
    const std::size_t n = script.size();
    while (at < n) {
        // find gives npos on a last line without a newline, and min turns that into the end of the
        // script.
        const std::size_t lineEnd = std::min(script.find('\n', at), n);
        // The command is the first word of the line; "event use_ab" names it second.
        std::size_t p = at;
        auto skipBlanks = [&]() {
            while (p < lineEnd && (script[p] == ' ' || script[p] == '\t'))
                ++p;
        };
        auto word = [&]() {
            skipBlanks();
            const std::size_t start = p;
            while (p < lineEnd && (std::isalnum(static_cast<unsigned char>(script[p])) || script[p] == '_'))
                ++p;
            // Lower-cased so commands match in any letter case. A line that starts with another
            // sign gives an empty word, which matches no command.
            return asciiLower(script.substr(start, p - start));
        };
        std::string command = word();
        if (command == "event")
            command = word();
        bool takesText = false;
        for (const char *c : COMMANDS)
            takesText = takesText || command == c;
        if (takesText) {
            // A slash ends the scan, so numbers in a trailing // comment are not taken for ids.
            while (p < lineEnd && script[p] != '/') {
                // A number may not start inside a word or after a point: the digits of "car123"
                // and the 500 of "1.500" are passed over one by one.
                if (std::isdigit(static_cast<unsigned char>(script[p])) &&
                    (p == 0 || !(std::isalnum(static_cast<unsigned char>(script[p - 1])) ||
                                 script[p - 1] == '_' || script[p - 1] == '.'))) {
                    const std::size_t start = p;
                    std::uint64_t value = 0;
                    while (p < lineEnd && std::isdigit(static_cast<unsigned char>(script[p]))) {
                        // Capping at each digit keeps the 64-bit sum from overflowing however long
                        // the number is: 4294967296 ends as 4294967295.
                        value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(script[p] - '0'),
                                                        0xffffffffu);
                        ++p;
                    }
                    if (p < lineEnd &&
                        (script[p] == '.' || std::isalpha(static_cast<unsigned char>(script[p]))))
                        continue; // a float or a name, not an id
                    // Shorter numbers are taken for other arguments, such as an actor's index. The
                    // digits count, not the value, so 007 passes as 7.
                    if (p - start >= 3)
                        out.push_back({start, p - start, static_cast<std::uint32_t>(value)});
                } else {
                    ++p;
                }
            }
        }
        at = lineEnd + 1;
    }
    return out;
}

// ---- effects.bin ----

bool CEffects::read(const unsigned char *data, std::size_t size, const std::string &name,
                    std::vector<std::string> &messages)
{
    // Cleared first, so a failed read leaves an empty list rather than the placements of an
    // earlier file.
    placements.clear();
    CChunk root;
    // The game reads no further than its root chunk claims; records after it are not seen.
    if (!chunkAt(data, 0, size, root) || root.type != EFFECTS_ROOT) {
        messages.push_back("ERROR: " + quoted(name) + ": not an effects file!");
        return false;
    }
    if (CHUNK_HEADER + root.size < size)
        messages.push_back("WARNING: " + quoted(name) + ": " +
                           std::to_string(size - CHUNK_HEADER - root.size) +
                           " bytes after the root chunk are not read, as the game does not read them!");
    std::vector<CChunk> records;
    std::size_t stopped = 0;
    // The records before the one that does not fit are still read, and the result stays true.
    if (!childrenOf(data, root, records, &stopped))
        messages.push_back("ERROR: " + quoted(name) + ": effect " + std::to_string(records.size() + 1) +
                           " does not fit the file!");
    for (const CChunk &r : records) {
        if (r.type != EFFECT)
            continue;
        CBytes in(r.payload, r.size);
        CEffectPlacement p;
        // The matrix floats take 64 bytes and the type 4, which makes the 68 in the message. A
        // longer record is accepted and its extra bytes are ignored.
        for (float &v : p.matrix)
            v = in.f32();
        p.effectType = in.u32();
        if (!in.ok()) {
            messages.push_back("ERROR: " + quoted(name) + ": effect " +
                               std::to_string(placements.size() + 1) + " holds " + std::to_string(r.size) +
                               " bytes, not 68!");
            continue;
        }
        placements.push_back(p);
    }
    return true;
}

// ---- textdb ----

const char *codePageOfLanguage(const std::string &language)
{
    // Lower-cased first, so "RU" and "ru" give the same page. The result is a string literal,
    // which the caller need not free; an unlisted language gets the Western page.
    const std::string l = asciiLower(language);
    for (const char *cyrillic : {"ru", "ua", "uk", "bg", "by", "be", "sr", "mk"})
        if (l == cyrillic)
            return "windows-1251";
    for (const char *central : {"cz", "cs", "pl", "hu", "sk", "sl", "si", "hr", "ro"})
        if (l == central)
            return "windows-1250";
    return "windows-1252";
}

bool CTextDatabase::read(const unsigned char *data, std::size_t size, const std::string &name,
                         const char *codePage, std::vector<std::string> &messages)
{
    entries.clear();
    CBytes in(data, size);
    const std::uint32_t count = in.u32();
    // The second header word is read to step over it and is not used.
    in.u32();
    // The table has 8 bytes per text, an id and an offset, so two texts need 16 bytes after the
    // header. This must hold before the reserve, which would otherwise trust the file's count.
    if (!in.ok() || !in.canHold(count, 8)) {
        messages.push_back("ERROR: " + quoted(name) + ": its table of " + std::to_string(count) +
                           " texts is longer than the file!");
        return false;
    }
    entries.reserve(count);
    std::size_t outside = 0;
    bool sorted = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        CTextEntry e;
        e.id = in.u32();
        const std::uint32_t offset = in.u32();
        // Offsets run from the start of the file. One at or past the end is counted and left out,
        // which also keeps size - offset below from wrapping.
        if (offset >= size) {
            ++outside;
            continue;
        }
        const unsigned char *p = data + offset;
        const void *nul = std::memchr(p, 0, size - offset);
        // A last text without a NUL runs to the end of the file.
        const std::size_t length = nul ? static_cast<const unsigned char *>(nul) - p : size - offset;
        e.text = decoded(codePage, reinterpret_cast<const char *>(p), length);
        // Equal ids clear the flag too, since ids are expected to rise strictly from one kept
        // entry to the next.
        if (!entries.empty() && entries.back().id >= e.id)
            sorted = false;
        entries.push_back(std::move(e));
    }
    if (outside)
        messages.push_back("ERROR: " + quoted(name) + ": " + std::to_string(outside) +
                           " texts lie beyond the end of the file!");
    // find searches by halving, so entries must be in id order. The stable sort keeps equal ids in
    // file order, so the first of them in the file is the one find returns.
    if (!sorted)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const CTextEntry &a, const CTextEntry &b) { return a.id < b.id; });
    return true;
}

// Null when the id is absent. The pointer leads into entries, so the next read, which clears them,
// makes it invalid.
const std::string *CTextDatabase::find(std::uint32_t id) const
{
    auto it = std::lower_bound(entries.begin(), entries.end(), id,
                               [](const CTextEntry &e, std::uint32_t v) { return e.id < v; });
    // lower_bound stops at the first id not below the one sought, which may be a larger one, so
    // equality has to be tested.
    return it != entries.end() && it->id == id ? &it->text : nullptr;
}
