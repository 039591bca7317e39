#pragma once

#include "engine/CReadAhead.h"
#include "engine/CWorkers.h"
#include "render/CImage.h"

#include "render/GlCalls.h"

#include <string>
#include <unordered_map>
#include <vector>

class CFilesystem;
class CIni;
class CLogger;
class CRenderContext;

// Which texels of a texture the shaders discard, kept once it is decoded so that a
// pick passes where nothing is drawn: as a colour-keyed diffuse texture, those with
// alpha 0; as an alpha map, the black ones. Rows as the picture is uploaded (the first
// row at texture coordinate 0), at most MAX_SIDE texels a side (sampled, nearest).
struct CTexelMask {
    enum { MAX_SIDE = 256 };
    unsigned width = 0, height = 0;
    std::vector<bool> clear, black;
    bool empty() const { return width == 0 || height == 0; }
    // The texel at texture coordinates (s, t), repeated as the texture is.
    std::size_t at(float s, float t) const;
};
// The mask of a decoded picture; empty when no texel is clear or black.
CTexelMask texelMaskOf(const CImage &image);

// One registered texture. Until it is uploaded it draws as entry 0 ("Wait"); when it
// cannot be read, as entry 1 ("Missing").
struct CMapEntry {
    int openMode = 0;
    int width = 0, height = 0;
    std::string path;
    std::vector<std::string> users;
    GLuint texture = 0;
    // It could not be read; a later registration of the same path tries again.
    bool failed = false;
    CTexelMask mask;
};

// Every texture the program uses, referred to by index. Registration is immediate;
// decoding and upload happen later, in steps of a few milliseconds, from the texture loader.
class CMaps {
public:
    enum { DUMMY_COUNT = 37 };
    // The built-in textures the program draws with, by index (DUMMY_MAP_NAMES names them all).
    enum {
        WAIT = 0,
        MISSING = 1,
        NO_TEXTURE = 3,
        DUMMY = 4,
        MODEL_MISSING = 5,
        MESH_MISSING = 6,
        AABB_MESH = 7,
        AABB_MODEL = 8,
        GLOW = 9,
        TARGET = 10,
        BONE = 11,
    };

    int init(CFilesystem *filesystem, CIni *settings, CLogger *log);
    int loadDummyMaps();
    int addMap(const std::string &path, const std::string &user, int openMode);
    // A texture that failed is read once more at the next loading step (the file may
    // have been put right since); others are left as they are.
    void retryMap(int index);
    GLuint bindMap(int index);
    // Whether the texel of texture `index` at (s, t) is one the shaders discard: clear
    // (colour key) or, for an alpha map, black. False where nothing is known yet.
    bool texelDiscarded(int index, float s, float t, bool alphaMap) const;
    // Gives back the textures not marked in `used` (the built-in ones always stay): their
    // GL textures go, and the entries stay as empty ones, so that indices keep their
    // meaning, except those at the end, which go; a later registration of the path loads
    // it again in an entry at the end.
    void releaseUnused(const std::vector<bool> &used);
    // Milliseconds until the next loading step: soon while textures are pending (or
    // failed ones wait to be read again), otherwise the idle poll.
    enum { PENDING_INTERVAL_MS = 16, IDLE_INTERVAL_MS = 1000 };
    // How long one step may go on loading textures (at least one is loaded), so the
    // view keeps drawing between steps.
    static constexpr double STEP_BUDGET_MS = 8.0;
    // The side a texture is uploaded at: a power of two near it.
    static unsigned uploadSide(unsigned side);
    // One loading step; returns PENDING_INTERVAL_MS or IDLE_INTERVAL_MS.
    int loadPendingMaps(double budgetMs = STEP_BUDGET_MS);
    // Whether a registered texture has had its turn: read and uploaded, or failed.
    bool ready(int index) const;

    CFilesystem *filesystem = nullptr;
    CIni *settings = nullptr;
    CLogger *log = nullptr;
    CRenderContext *renderState = nullptr;
    CImage image;
    // False where there is no GL context: textures are decoded and checked, not uploaded.
    bool uploads = true;
    // The threads that decode the next textures while this thread uploads (handed from
    // above; may stay null, then each is decoded at its turn).
    CWorkers *workers = nullptr;
    std::vector<CMapEntry> maps;
    // Entries by path, for registration; rebuilt when the list was changed from outside.
    std::unordered_map<std::string, std::size_t> indexByPath;
    std::size_t indexedEntries = 0;
    std::size_t loadingPosition = 0;
    // Failed textures to read again, before the next ones in the list.
    std::vector<std::size_t> retryQueue;

private:
    void loadEntry(std::size_t index);
    // Hands the next few pending disk textures to the workers: each file is opened here
    // (its messages held back) and decoded there; loadEntry takes the picture at its turn.
    void decodeAhead();
    struct CDecoded {
        CImage image;
        int result = 1;
        std::vector<std::string> messages;
        std::uint64_t consumed = 0;
    };
    struct CDecoding {
        std::string path; // what was decoded; an entry changed since is loaded afresh
        CReadAhead<CDecoded> ahead;
    };
    std::unordered_map<std::size_t, CDecoding> decoding;
};

// Names of the built-in textures, by index.
extern const char *const DUMMY_MAP_NAMES[CMaps::DUMMY_COUNT];
