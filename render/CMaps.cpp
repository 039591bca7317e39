#include "render/CMaps.h"

#include "engine/CFilesystem.h"
#include "engine/CLogger.h"
#include "engine/TextHelpers.h"
#include "render/CRenderer.h"

#include "render/GlCalls.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <exception>

// The position in this table is the map index, so "Wait" must stay at 0 and "Missing" at 1. A name
// missing at the end would leave a null pointer, which loadDummyMaps would turn into a
// std::string.
const char *const DUMMY_MAP_NAMES[CMaps::DUMMY_COUNT] = {"Wait",
                                                         "Missing",
                                                         "No Material",
                                                         "No Texture",
                                                         "Dummy",
                                                         "Model Missing",
                                                         "Mesh Missing",
                                                         "AABB Mesh",
                                                         "AABB Model",
                                                         "Glow",
                                                         "Target",
                                                         "Bone",
                                                         "Col AABB",
                                                         "Col BB",
                                                         "Col Cylinder",
                                                         "Col Plane",
                                                         "Col Sphere",
                                                         "Check Ped",
                                                         "Check AI",
                                                         "Check Train",
                                                         "Check TrainStop",
                                                         "Check Special",
                                                         "Check Other",
                                                         "Road Cross",
                                                         "Road Way",
                                                         "Road Unused",
                                                         "Road Traffic",
                                                         "Road Parking",
                                                         "No Diffuse 0",
                                                         "No Diffuse 25",
                                                         "No Diffuse 50",
                                                         "No Diffuse 75",
                                                         "No Diffuse 100",
                                                         "Font Segoe UI 8",
                                                         "Font Segoe UI 8 Alpha",
                                                         "Lmap Test",
                                                         "Color Test"};

namespace {
// Zero needs the lower bound, since 0 & (0 - 1) is 0 and would pass the bit test. For 24 the test
// gives 24 & 23 = 16, so it fails.
bool powerOfTwo(unsigned value) { return value >= 1 && value <= 8192 && (value & (value - 1)) == 0; }

} // namespace

unsigned CMaps::uploadSide(unsigned side)
{
    // The power of two below, or the one above when the side's two highest bits are
    // both set (24 gives 32, 20 gives 16): the size GLU's mipmap builder picks.
    unsigned power = 1;
    // Halving keeps the highest bits for last: 24 goes 12, 6, 3 with power at 8, and returns 32;
    // 20 goes 10, 5, 2, 1 and ends with 16. A side of 0 or 1 skips the loop and gives 1.
    for (unsigned value = side; value > 1; value >>= 1) {
        // A 3 here means the two highest bits of the side are both set. Two halvings are still to
        // be counted, which gives the power above instead of the one below.
        if (value == 3)
            return power * 4;
        power *= 2;
    }
    return power;
}

// The three pointers are kept, not owned, so they must outlive this object. The log is used at
// once and must not be null.
int CMaps::init(CFilesystem *fs, CIni *ini, CLogger *logger)
{
    filesystem = fs;
    settings = ini;
    log = logger;
    image.filesystem = fs;
    image.settings = ini;
    image.log = logger;
    log->print("Initializing Maps System...");
    log->print("_aDone.");
    return 0;
}

// Starts the list afresh, so indices handed out earlier no longer hold. The pictures are only
// registered here, with the index as text for a path ("0", "1" and so on); loadPendingMaps reads
// them like other entries.
int CMaps::loadDummyMaps()
{
    log->print("Loading Dummy Textures...");
    // indexByPath is left alone: the first addMap sees that indexedEntries differs from the size
    // of the list and rebuilds it.
    maps.clear();
    decoding.clear();
    loadingPosition = 0;
    for (int i = 0; i < DUMMY_COUNT; ++i)
        addMap(toString(i), DUMMY_MAP_NAMES[i], OPEN_BITMAP_RESOURCE);
    log->print("_aDone.");
    return 0;
}

int CMaps::addMap(const std::string &path, const std::string &user, int openMode)
{
    if (fileNameOf(path).empty())
        return NO_TEXTURE;
    // Thousands of registrations over thousands of entries: looked up by path. The
    // list is public, so an index that no longer matches it is made again.
    auto known = indexByPath.find(path);
    if (indexedEntries != maps.size() ||
        (known != indexByPath.end() && (known->second >= maps.size() || maps[known->second].path != path))) {
        indexByPath.clear();
        for (std::size_t i = 0; i < maps.size(); ++i)
            if (!maps[i].path.empty())
                indexByPath.emplace(maps[i].path, i);
        indexedEntries = maps.size();
        known = indexByPath.find(path);
    }
    if (known != indexByPath.end()) {
        const std::size_t i = known->second;
        maps[i].users.push_back(user);
        retryMap(static_cast<int>(i));
        return static_cast<int>(i);
    }
    CMapEntry entry;
    entry.openMode = openMode;
    if (!maps.empty()) {
        entry.width = maps[0].width;
        entry.height = maps[0].height;
        entry.texture = maps[0].texture;
    }
    entry.path = path;
    entry.users.push_back(user);
    maps.push_back(std::move(entry));
    indexByPath.emplace(path, maps.size() - 1);
    indexedEntries = maps.size();
    if (renderState)
        ++renderState->texturesRegistered;
    return static_cast<int>(maps.size() - 1);
}

// Returns the texture it bound. With a bad index and fewer than two maps that is 0, which unbinds.
GLuint CMaps::bindMap(int index)
{
    // Indices come from addMap or the dummy table; one from anywhere else (a damaged
    // file, a hand-edited setting) draws as "Missing" instead of reading past the list.
    GLuint texture = 0;
    if (index >= 0 && static_cast<std::size_t>(index) < maps.size())
        texture = maps[index].texture;
    else if (maps.size() > 1)
        texture = maps[1].texture;
    glBindTexture(GL_TEXTURE_2D, texture);
    return texture;
}

void CMaps::releaseUnused(const std::vector<bool> &used)
{
    const GLuint wait = maps.empty() ? 0 : maps[0].texture;
    const GLuint missing = maps.size() > 1 ? maps[1].texture : 0;
    for (std::size_t i = DUMMY_COUNT; i < maps.size(); ++i) {
        CMapEntry &entry = maps[i];
        if ((i < used.size() && used[i]) || entry.path.empty())
            continue;
        if (entry.texture != 0 && entry.texture != wait && entry.texture != missing)
            glDeleteTextures(1, &entry.texture);
        indexByPath.erase(entry.path);
        decoding.erase(i);
        entry = CMapEntry();
        entry.texture = missing;
    }
    // Emptied entries at the end are taken off: nothing holds their indices any more (an
    // index past the list draws as "Missing", as an emptied entry does), and a mission
    // opened again registers its textures in the same places instead of behind them, so
    // opening and closing leaves the list as long as it was.
    while (maps.size() > DUMMY_COUNT && maps.back().path.empty())
        maps.pop_back();
    indexedEntries = maps.size();
    loadingPosition = std::min(loadingPosition, maps.size());
    retryQueue.erase(
        std::remove_if(retryQueue.begin(), retryQueue.end(),
                       [this](std::size_t i) { return i >= maps.size() || maps[i].path.empty(); }),
        retryQueue.end());
}

bool CMaps::ready(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= maps.size() || maps[index].path.empty())
        return false;
    if (maps[index].failed)
        return true;
    return static_cast<std::size_t>(index) < loadingPosition &&
           std::find(retryQueue.begin(), retryQueue.end(), static_cast<std::size_t>(index)) ==
               retryQueue.end();
}

// Does nothing unless loadEntry marked the entry as failed.
void CMaps::retryMap(int index)
{
    if (index < DUMMY_COUNT || static_cast<std::size_t>(index) >= maps.size() || !maps[index].failed)
        return;
    CMapEntry &entry = maps[index];
    // Clearing the flag also keeps the queue free of duplicates: a second registration before the
    // retry finds it false and returns above.
    entry.failed = false;
    entry.texture = maps[0].texture; // "Wait" until it is read
    retryQueue.push_back(static_cast<std::size_t>(index));
}

// One slice of loading, returning the interval until the next one is wanted. The budget is checked
// between entries, so a single slow picture can overrun it. With a budget of 0 no retry runs, but
// one pending entry is still loaded.
int CMaps::loadPendingMaps(double budgetMs)
{
    const auto started = std::chrono::steady_clock::now();
    auto withinBudget = [&]() {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() <
               budgetMs;
    };
    // Retried textures first; they were counted in the progress once already.
    const bool retrying = !retryQueue.empty();
    while (!retryQueue.empty() && withinBudget()) {
        const std::size_t index = retryQueue.front();
        // Taken out before loading, so a file that fails again waits for the next retryMap instead
        // of going round in this loop.
        retryQueue.erase(retryQueue.begin());
        if (index >= maps.size())
            continue;
        try {
            loadEntry(index);
        } catch (const std::exception &error) {
            log->print(std::string("_e") + error.what());
        }
        image.reset();
    }
    decodeAhead();
    if (loadingPosition >= maps.size()) {
        log->print("_p0");
        return retrying ? PENDING_INTERVAL_MS : IDLE_INTERVAL_MS;
    }
    // Retries may have used up the budget, so the first real entry is loaded regardless and the
    // list always advances. Released entries do not count as the first.
    bool first = true;
    while (loadingPosition < maps.size() && (first || withinBudget())) {
        if (maps[loadingPosition].path.empty()) {
            ++loadingPosition; // released before it was loaded
            continue;
        }
        first = false;
        log->print("_m" + toString(maps.size()));
        log->print("_p" + toString(loadingPosition));
        if (renderState)
            ++renderState->texturesProcessed;
        try {
            loadEntry(loadingPosition);
        } catch (const std::exception &error) {
            log->print(std::string("_e") + error.what());
        }
        image.reset();
        // Reached after an exception too, so one bad file cannot hold up the list.
        ++loadingPosition;
    }
    return PENDING_INTERVAL_MS;
}

// Starts worker decoding for entries from loadingPosition on; loadEntry collects the results.
// Without workers or a filesystem nothing is started and loadEntry reads the files itself.
void CMaps::decodeAhead()
{
    if (!workers || !filesystem)
        return;
    // A few ahead of the loader: enough to keep the workers busy, few enough that the
    // decoded pictures waiting for their upload stay a small part of the memory.
    const std::size_t ahead = 2 * static_cast<std::size_t>(workers->threadCount()) + 2;
    for (std::size_t i = loadingPosition; i < maps.size() && i < loadingPosition + ahead; ++i) {
        const CMapEntry &entry = maps[i];
        if (entry.path.empty() || entry.openMode == OPEN_BITMAP_RESOURCE || decoding.count(i))
            continue;
        if (entry.openMode != OPEN_READ && entry.openMode != OPEN_READ_SETTINGS)
            continue;
        // The entry in `decoding` also marks the index as started, so later calls pass over it.
        // The path is kept because loadEntry must detect a list that changed meanwhile.
        CDecoding &job = decoding[i];
        job.path = entry.path;
        job.ahead = CReadAhead<CDecoded>::start(
            *filesystem, *workers, entry.path, entry.openMode,
            [](const unsigned char *bytes, std::size_t size, const std::string &openedAs) {
                CDecoded out;
                out.result = out.image.decode(bytes, size, openedAs, out.messages, out.consumed);
                return out;
            });
    }
}

// Repeats the picture in both directions: with a width of 64, s = 1.25 and s = 0.25 both give
// column 16, and s = -0.25 gives 48. The mask must not be empty, since a side of 0 has no last
// texel to clamp to.
std::size_t CTexelMask::at(float s, float t) const
{
    auto wrap = [](float value, unsigned side) {
        if (!std::isfinite(value))
            return std::size_t(0);
        const float inside = value - std::floor(value);
        const std::size_t i = static_cast<std::size_t>(inside * static_cast<float>(side));
        // A tiny negative value can round to exactly 1 after the subtraction, which would index
        // one past the last texel.
        return i < side ? i : std::size_t(side - 1);
    };
    return wrap(t, height) * width + wrap(s, width);
}

// Samples the picture, at most MAX_SIDE texels a side, for texels that shaders would discard. Too
// few pixels for the stated size give an empty mask instead of a read past the end.
CTexelMask texelMaskOf(const CImage &image)
{
    CTexelMask mask;
    const unsigned channels = image.channels == 3 ? 3 : 4;
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() < static_cast<std::size_t>(image.width) * image.height * channels)
        return mask;
    mask.width = std::min<unsigned>(image.width, CTexelMask::MAX_SIDE);
    mask.height = std::min<unsigned>(image.height, CTexelMask::MAX_SIDE);
    const std::size_t count = static_cast<std::size_t>(mask.width) * mask.height;
    mask.clear.assign(count, false);
    mask.black.assign(count, false);
    bool any = false;
    for (unsigned y = 0; y < mask.height; ++y) {
        // Picks the nearest source row by integer scaling: 512 rows under a 256-row mask take row
        // 20 for mask row 10. Equal sizes map one to one.
        const std::size_t row = static_cast<std::size_t>(y) * image.height / mask.height;
        for (unsigned x = 0; x < mask.width; ++x) {
            const std::size_t column = static_cast<std::size_t>(x) * image.width / mask.width;
            const std::uint8_t *p = &image.pixels[(row * image.width + column) * channels];
            const std::size_t i = static_cast<std::size_t>(y) * mask.width + x;
            // As the shaders test them: alpha below 0.8 (0 when smoothed; keyed pictures
            // hold only 0 and 255), and the mean of red, green and blue at 0.
            mask.clear[i] = channels == 4 && p[3] < 204;
            mask.black[i] = p[0] == 0 && p[1] == 0 && p[2] == 0;
            any = any || mask.clear[i] || mask.black[i];
        }
    }
    // A picture with nothing to discard keeps no mask, which saves the memory and lets
    // texelDiscarded answer at once.
    return any ? mask : CTexelMask();
}

// Tells whether the texel at (s, t) would be dropped, by blackness for an alpha map and by
// transparency otherwise. Dummy maps, unknown indices and maps without a mask count as solid.
bool CMaps::texelDiscarded(int index, float s, float t, bool alphaMap) const
{
    if (index < DUMMY_COUNT || static_cast<std::size_t>(index) >= maps.size())
        return false;
    const CTexelMask &mask = maps[static_cast<std::size_t>(index)].mask;
    if (mask.empty())
        return false;
    const std::size_t i = mask.at(s, t);
    return alphaMap ? mask.black[i] : mask.clear[i];
}

// Loads one entry through the shared `image`, which the caller resets afterwards. Both ways of
// reading, from a worker's result or directly, meet at `result`, where 0 means loaded.
void CMaps::loadEntry(std::size_t index)
{
    CMapEntry &entry = maps[index];
    const std::string name = fileNameOf(entry.path);
    const std::string user = entry.users.empty() ? std::string() : fileNameOf(entry.users.back());
    // Stays at 1 when the read-ahead could not open the file, so that case takes the failure path
    // below.
    int result = 1;
    auto ahead = decoding.find(index);
    if (ahead != decoding.end() && ahead->second.path != entry.path) {
        decoding.erase(ahead); // the list was changed from outside since
        ahead = decoding.end();
    }
    if (ahead != decoding.end()) {
        // Decoded on a worker: its messages are said now, where reading it here would say them.
        CDecoding job = std::move(ahead->second);
        decoding.erase(ahead);
        for (const std::string &line : job.ahead.openMessages)
            log->print(line);
        image.reset();
        if (job.ahead.opened) {
            CDecoded decoded = job.ahead.result.get();
            for (const std::string &line : decoded.messages)
                log->print(line);
            // Added here and not on the worker, so the shared counter is changed from the loading
            // thread only.
            filesystem->bytesRead += decoded.consumed;
            image = std::move(decoded.image);
            // The worker's picture was made without these pointers, and the move overwrites the
            // ones init set; a later direct load uses this same object.
            image.filesystem = filesystem;
            image.settings = settings;
            image.log = log;
            result = decoded.result;
        }
    } else {
        result = image.load(entry.path, entry.openMode);
    }
    if (result != 0) {
        entry.texture = maps.size() > 1 ? maps[1].texture : 0;
        // retryMap acts only on this flag, so registering the path again gives the file another
        // chance.
        entry.failed = true;
        entry.mask = CTexelMask();
        // The model only when one uses it (a texture opened alone is its own "user"), and
        // why, when the picture itself was refused.
        std::string line = "ERROR: Unable to load texture: \"" + name + "\"";
        if (!user.empty() && user != name)
            line += " used by model: \"" + user + "\"";
        line += "!";
        if (!image.problem.empty()) {
            std::string why = image.problem;
            // toupper is undefined for negative values, hence the cast to unsigned char first.
            why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
            line += " " + why + ".";
        }
        log->print(line);
        return;
    }
    if (!powerOfTwo(image.width) || !powerOfTwo(image.height))
        log->print("WARNING: Texture: \"" + name + "\" used by model: \"" + user +
                   "\" hasn't resolution as power of two! Resolution: " + toString(image.width) + " x " +
                   toString(image.height) + ".");
    // Size and mask are taken before any resize below, so they describe the picture as read. They
    // are filled in even when uploads are off.
    entry.width = static_cast<int>(image.width);
    entry.height = static_cast<int>(image.height);
    entry.mask = texelMaskOf(image);
    if (!uploads)
        return;
    // A side that is not a power of two is scaled here, to the size GLU would scale it
    // to: GLU's own scaling reads past the end of a small picture (a 1 x 24 one made
    // it crash).
    const unsigned w = uploadSide(image.width), h = uploadSide(image.height);
    if (w != image.width || h != image.height)
        image.resize(w, h);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 4, static_cast<GLint>(image.width), static_cast<GLint>(image.height),
                      GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    entry.texture = texture;
}
