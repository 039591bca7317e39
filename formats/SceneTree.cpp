// The chunk reader shared by scene2.bin and cache.bin.

#include "formats/SceneTree.h"

#include "engine/ByteReader.h"
#include "engine/CProgress.h"
#include "engine/TextHelpers.h"

namespace {

// Containers nested deeper than this are read raw: a hostile file of nested headers
// would otherwise exhaust the stack. The game's files nest about six deep.
const int MAX_DEPTH = 200;

// The smallest number of bytes each listed element takes in the file, so that a
// count is never trusted beyond what the chunk can hold.
const std::uint64_t LOD_BYTES = 6, BITMAP_BYTES = 13, MAP_VERTEX_BYTES = 12, FACE_BYTES = 6, GROUP_BYTES = 4,
                    COLOUR_BYTES = 4, VERTEX_BYTES = 12;

// A solid-colour lightmap bitmap claims pixels the file does not store. One may have
// at most SOLID_PIXELS_EACH, and all of one file's together SOLID_PIXELS_PER_FILE (the
// largest lightmap atlas): otherwise a few hundred bytes could ask for gigabytes.
const std::uint64_t SOLID_PIXELS_EACH = 4096u * 4096u, SOLID_PIXELS_PER_FILE = 8192u * 8192u;

std::string hex(unsigned long long value) { return toHexString(value); }

// The containers of scene2.bin: nothing of their own to decode, children follow.
// (Those of cache.bin have fixed fields before their children.)
bool isSceneContainer(std::uint16_t type)
{
    switch (type) {
    case NODE_SCENE:
    case NODE_OBJECTS:
    case NODE_OBJECT:
    case NODE_PARENT:
    case NODE_LIGHT:
    case NODE_LENS:
    case NODE_CONTAINER_AE20:
    case NODE_CONTAINER_AE21:
    case NODE_CONTAINER_AE50: return true;
    default: return false;
    }
}

} // namespace

// Unlike `isSceneContainer`, this counts the two cache types as well. `parsePayload` reads their
// fixed fields first, and `readNode` then takes the children from where those fields end.
bool CSceneNode::isContainer() const
{
    return isSceneContainer(type) || type == NODE_CACHE || type == NODE_CACHE_GROUP;
}

// Climbs to the nearest enclosing object and takes the text of its name chunk. The result is empty
// for a chunk outside any object and, while a file is being read, for an object whose name chunk
// has not come yet.
std::string CSceneNode::objectName() const
{
    if (type == NODE_OBJECT) {
        const CSceneNode *name = firstChild(NODE_NAME);
        return name ? name->text : std::string();
    }
    return parent ? parent->objectName() : std::string();
}

// Looks at direct children only, in file order, so the first of several chunks of one type wins.
// Gives null when there is none.
const CSceneNode *CSceneNode::firstChild(std::uint16_t childType) const
{
    for (const CSceneNode &child : children)
        if (child.type == childType)
            return &child;
    return nullptr;
}

void CSceneNode::error(const std::string &rest) const
{
    if (notes)
        notes->push_back("ERROR: Node: \"" + objectName() + "\" (0x" + hex(type) + ")" + rest);
}

// A refused root is told through `messages` alone: the return value and `result` are 0 then too,
// and the tree has a type and size but no children.
int CSceneNode::read(const unsigned char *data, std::size_t byteCount, const std::string &openedAs,
                     int expectedRootType, std::vector<std::string> &messages, std::uint64_t &consumed)
{
    CBytes reader(data, byteCount, openedAs, &messages);
    // One budget for the whole file. `readNode` hands its address down from parent to child, so
    // the solid bitmaps of all objects draw on the same number.
    std::uint64_t solidPixels = SOLID_PIXELS_PER_FILE;
    in = &reader;
    notes = &messages;
    solidPixelsLeft = &solidPixels;
    const int code = readNode(nullptr, expectedRootType);
    consumed = reader.consumed();
    // Code 2 can come from the root alone, as children are read with -1, which accepts every type.
    if (code == 2)
        messages.push_back("ERROR: Denied node type: 0x" + hex(static_cast<std::uint32_t>(expectedRootType)) +
                           "!");
    in = nullptr;
    // These pointers lead to locals of this call and to the caller's list, so they must not
    // outlive the read.
    notes = nullptr;
    solidPixelsLeft = nullptr;
    relink();
    result = 0;
    return 0;
}

// Has to run after the last chunk is read, since any later growth of a list would make the links
// stale again. Reading itself can still climb through `parent`: a list does not grow while one of
// its children is being read, so the ancestors of the current chunk stay where they are.
void CSceneNode::relink()
{
    // Children were appended one by one, so earlier ones moved as the lists grew.
    for (CSceneNode &child : children) {
        child.parent = this;
        child.relink();
    }
}

int CSceneNode::readNode(CSceneNode *parentNode, int expectedType)
{
    CProgress::tick();
    parent = parentNode;
    if (parent) {
        in = parent->in;
        notes = parent->notes;
        solidPixelsLeft = parent->solidPixelsLeft;
        depth = parent->depth + 1;
    }
    // Taken before the header, because a chunk's size includes its own six header bytes (two of
    // type, four of size). A chunk at 100 with size 20 ends at 120 and has 14 bytes of payload.
    const std::int64_t start = static_cast<std::int64_t>(in->position());
    in->into(type);
    in->into(size);
    if (expectedType != -1 && expectedType != type)
        return 2;
    end = start + size;
    // `readRaw` takes the whole payload, so a decoder that refuses must leave the reader just
    // behind the header. After a decoded payload nothing skips to `end`: the next chunk is read
    // from wherever the decoder stopped, so it must consume exactly what the chunk holds.
    if (parsePayload() != 0)
        readRaw();
    // The type alone does not decide this. A cache group outside a cache chunk is refused by
    // `parsePayload` and its bytes are already in `raw`, so looking for children would read into
    // the next chunk. The depth test covers a container at the limit that has no payload.
    if (isContainer() && raw.empty() && depth < MAX_DEPTH) {
        // Each child takes at least its six header bytes, even one that claims size 0, so the loop
        // moves on with every round.
        while (in->ok() && static_cast<std::int64_t>(in->position()) < end) {
            children.emplace_back();
            const int code = children.back().readNode(this, -1);
            if (code != 0) {
                in = nullptr;
                return code;
            }
        }
        // A child's size is not clipped to its parent's. In a container that ends at 120, a raw
        // child at 106 with size 18 runs to 124 and is reported here. Nothing is rewound, so the
        // next chunk is read from 124.
        if (!in->ok() || static_cast<std::int64_t>(in->position()) > end)
            error(" has incorrect size: " + toString(size) + "!");
    }
    if (parent)
        in = nullptr;
    return 0;
}

void CSceneNode::readRaw()
{
    // The subtraction is unsigned: without the test, a damaged size of 3 would become 4294967293
    // bytes instead of none.
    const std::uint64_t bytes = size >= 6 ? size - 6u : 0u;
    raw.resize(in->fit(bytes, 1));
    if (!raw.empty())
        in->bytes(raw.data(), raw.size());
}

// `fixedPart` is all of the chunk that is not text: 7 is the header and one trailing byte, 12 is
// the header, two 16-bit words and two trailing bytes. A name chunk of size 11 thus holds four
// characters. The caller must have read whatever stands before the text.
int CSceneNode::parseText(int fixedPart)
{
    if (size < static_cast<std::uint32_t>(fixedPart)) {
        error(" has abnormal size!");
        return 3;
    }
    text.assign(in->fitBefore(size - fixedPart, 1, end), '\0');
    if (!text.empty())
        in->bytes(&text[0], text.size());
    in->into(trailing[0]);
    if (fixedPart == 12)
        in->into(trailing[1]);
    return 0;
}

// Chunk types have a meaning only under a certain parent, so the parent's type is matched first
// and the chunk's own second. A known type in an unexpected place ends as 3 without a message,
// while a wrong size is also reported.
int CSceneNode::parsePayload()
{
    // Comes before the container test so that a container at the limit is refused too and kept
    // raw, which ends the recursion of `readNode`.
    if (depth >= MAX_DEPTH)
        return 3;
    if (isSceneContainer(type))
        return 0;
    const std::uint16_t p = parent ? parent->type : static_cast<std::uint16_t>(NODE_NO_PARENT);
    // The exact size a fixed-size chunk must have; 0 for the variable ones.
    auto fixed = [this](std::uint32_t expected) {
        // The expected sizes include the six header bytes: 10 is one 32-bit value, 14 two, 18 a
        // vector of three floats and 22 a quaternion. Testing before the first read keeps a
        // refused payload whole for `readRaw`.
        if (size == expected)
            return true;
        error(" has abnormal size!");
        return false;
    };
    auto u16 = [this]() { return in->get<std::uint16_t>(); };
    auto f32 = [this]() { return in->get<float>(); };

    if (p == NODE_SCENE) {
        switch (type) {
        case NODE_SCENE_HEADER:
            // `parseText` tests the same limit, but only after the two words are read. Refusing
            // there would make `readRaw` start four bytes too late.
            if (size < 12) {
                error(" has abnormal size!");
                return 3;
            }
            words[0] = u16();
            words[1] = u16();
            return parseText(12);
        case NODE_SCENE_WORDS_AFFF:
            if (!fixed(14))
                return 3;
            words[0] = u16();
            words[1] = u16();
            in->into(words[2]);
            return 0;
        case NODE_SCENE_WORDS_3200:
            if (!fixed(18))
                return 3;
            in->bytes(words, 12);
            return 0;
        case NODE_SCENE_WORD_3010:
            if (!fixed(10))
                return 3;
            in->into(words[0]);
            return 0;
        case NODE_VIEW_DISTANCE:
            if (!fixed(10))
                return 3;
            in->into(values[0]);
            return 0;
        case NODE_SCENE_WORDS_3211:
            if (!fixed(14))
                return 3;
            in->bytes(words, 8);
            return 0;
        default: return 3;
        }
    }
    if (p == NODE_OBJECT) {
        switch (type) {
        case NODE_OBJECT_TYPE:
            if (!fixed(10))
                return 3;
            in->into(words[0]);
            return 0;
        case NODE_NAME:
        case NODE_MODEL: return parseText(7);
        case NODE_POSITION:
        case NODE_SCALE:
        case NODE_EXTRA_VECTOR:
            if (!fixed(18))
                return 3;
            vector = in->vector();
            return 0;
        case NODE_ROTATION: {
            if (!fixed(22))
                return 3;
            // The file stores w first, the constructor takes it last. The four reads need their
            // own declarations, which run left to right; as constructor arguments their order
            // would be unspecified.
            const float w = f32(), x = f32(), y = f32(), z = f32();
            rotation = CQuaternion(x, y, z, w);
            return 0;
        }
        // A chunk of six bytes is a bare header: there is nothing to decode, its presence is the
        // information.
        case NODE_HIDDEN: return fixed(6) ? 0 : 3;
        case NODE_TAG:
            if (!fixed(10))
                return 3;
            // Four plain characters without the trailing byte that the other texts have, hence no
            // `parseText`.
            text.assign(4, '\0');
            in->bytes(&text[0], 4);
            return 0;
        case NODE_LIGHTMAP: return parseLightmap();
        case NODE_OCCLUDER:
        case NODE_AREA: return parseVolume();
        default: return 3;
        }
    }
    if (p == NODE_PARENT && type == NODE_NAME)
        return parseText(7);
    if (p == NODE_LIGHT) {
        switch (type) {
        case NODE_LIGHT_TYPE:
        case NODE_LIGHT_EXTRA:
            if (!fixed(10))
                return 3;
            in->into(words[0]);
            return 0;
        case NODE_LIGHT_COLOR:
            if (!fixed(18))
                return 3;
            vector = in->vector();
            return 0;
        case NODE_LIGHT_POWER:
            if (!fixed(10))
                return 3;
            in->into(values[0]);
            return 0;
        case NODE_LIGHT_CONE:
        case NODE_LIGHT_RANGE:
            if (!fixed(14))
                return 3;
            in->into(values[0]);
            in->into(values[1]);
            return 0;
        case NODE_LIGHT_SECTOR: return parseText(7);
        default: return 3;
        }
    }
    // The range also takes in the values between the named ones, such as 0xB115, which have no
    // enumerator.
    if (p == NODE_LENS && type >= NODE_LENS_VALUE_1 && type <= NODE_LENS_VALUE_LAST) {
        if (!fixed(10))
            return 3;
        in->into(values[0]);
        return 0;
    }
    if (p == NODE_NO_PARENT && type == NODE_CACHE) {
        // Only the version is read here; the cache groups that follow are read as children by
        // `readNode`.
        in->into(cacheVersion);
        return 0;
    }
    if (p == NODE_CACHE && type == NODE_CACHE_GROUP) {
        parseCacheGroup();
        return 0;
    }
    if (p == NODE_CACHE_GROUP && type == NODE_CACHE_INSTANCE) {
        parseCacheInstance();
        return 0;
    }
    return 3;
}

// `vertexCount` and `faceCount` keep what the file claims, while the vectors hold as many elements
// as `fitBefore` grants. Loops over the mesh should go by the vectors' sizes.
int CSceneNode::parseVolume()
{
    volume = std::make_unique<CSceneVolume>();
    CSceneVolume &v = *volume;
    in->into(v.vertexCount);
    v.vertices.resize(in->fitBefore(v.vertexCount, VERTEX_BYTES, end) * 3);
    in->bytes(v.vertices.data(), v.vertices.size() * sizeof(float));
    in->into(v.faceCount);
    v.faces.resize(in->fitBefore(v.faceCount, FACE_BYTES, end));
    for (CFaceIndices &face : v.faces) {
        in->into(face.a);
        in->into(face.b);
        in->into(face.c);
    }
    return 0;
}

int CSceneNode::parseLightmap()
{
    lightmap = std::make_unique<CSceneLightmap>();
    CSceneLightmap &map = *lightmap;
    const std::size_t payloadStart = in->position();
    in->into(map.levelMask);
    // Goes back to the first payload byte, so one bad level makes `readRaw` keep the whole chunk,
    // including the levels that were already decoded.
    auto fail = [&]() {
        in->seek(payloadStart);
        return 3;
    };
    // Each set bit stands for one level record in the file: a mask of 0x05 means two records, read
    // for k = 0 and k = 2.
    for (int k = 0; k < 8; ++k) {
        if (!(map.levelMask & (1u << k)))
            continue;
        const std::string opening = ", lightmap: " + toString(k);
        const std::uint8_t version = in->get<std::uint8_t>();
        if (version != 0x21) {
            error(opening + " has inccorect version: 0x" + hex(version) + "!");
            return fail();
        }
        const std::uint8_t levelType = in->get<std::uint8_t>();
        const std::uint32_t lodCount = in->get<std::uint32_t>();
        // The game's files also hold empty levels: type 1 with no levels of detail.
        if (levelType != 5 && levelType != 6 && !(levelType == LIGHTMAP_EMPTY_LEVEL && lodCount == 0)) {
            error(opening + " has inccorect type: 0x" + hex(levelType) + "!");
            return fail();
        }
        // Empty levels store these two floats and the number as well, so they pass through the
        // same reads and checks.
        float two[2];
        in->bytes(two, sizeof(two));
        const std::uint8_t number = in->get<std::uint8_t>();
        if (number < 1 || number > 8) {
            error(opening + " has inccorect level number: " + toString(static_cast<int>(number)) + "!");
            return fail();
        }
        // The stored number picks the slot, not the bit `k`, which serves for messages. The range
        // test above keeps the index within 0 to 7. A second record with the same number replaces
        // the first.
        CLightmapLevel &level = map.levels[number - 1];
        level.version = version;
        level.type = levelType;
        level.lodCount = lodCount;
        level.values[0] = two[0];
        level.values[1] = two[1];
        level.number = number;
        level.lods.assign(in->fitBefore(lodCount, LOD_BYTES, end), CLightmapLod());
        for (std::size_t j = 0; j < level.lods.size(); ++j) {
            CLightmapLod &lod = level.lods[j];
            in->into(lod.vertexCount);
            in->into(lod.count);
            in->into(lod.groupCount);
            // A type 5 level of detail ends after its colours, four bytes each, so 10 colours take
            // 40 bytes. The bitmaps, map vertices, faces and groups below belong to type 6, the
            // only other type that gets here with levels of detail.
            if (levelType == 5) {
                lod.colours.resize(in->fitBefore(lod.count, COLOUR_BYTES, end) * 4);
                in->bytes(lod.colours.data(), lod.colours.size());
                continue;
            }
            lod.bitmaps.resize(in->fitBefore(lod.count, BITMAP_BYTES, end));
            for (std::size_t b = 0; b < lod.bitmaps.size(); ++b) {
                CLightmapBitmap &bitmap = lod.bitmaps[b];
                const std::uint8_t kind = in->get<std::uint8_t>();
                const auto opensBitmap = [&]() {
                    return opening + ", lod: " + toString(j) + ", bitmap: " + toString(b);
                };
                // A bitmap wider or taller than the largest atlas can never be placed in
                // one; building an atlas for it anyway costs a full-size image and its
                // texture, which a file could ask for once per level of detail.
                const auto tooLarge = [&](std::uint32_t w, std::uint32_t h) {
                    // Both kinds of bitmap ask this before multiplying. With each side at most
                    // 8192, the largest product, 8192 x 8192 x 3 = 201326592 bytes, stays far from
                    // any overflow.
                    if (w <= LIGHTMAP_BITMAP_LARGEST && h <= LIGHTMAP_BITMAP_LARGEST)
                        return false;
                    error(opensBitmap() + " of " + toString(w) + " x " + toString(h) +
                          " pixels is larger than any lightmap atlas!");
                    return true;
                };
                if (kind == 0) {
                    // Stored ahead of the width and height and not kept; it is read to move past
                    // it.
                    in->get<std::uint32_t>();
                    const std::uint32_t w = in->get<std::uint32_t>(), h = in->get<std::uint32_t>();
                    if (tooLarge(w, h))
                        return fail();
                    const std::uint64_t bytes = static_cast<std::uint64_t>(w) * h * 3;
                    // Pixels that the chunk cannot hold are a damaged record, not an
                    // allocation to attempt.
                    if (in->fitBefore(bytes, 1, end) < bytes)
                        return fail();
                    bitmap.width = w;
                    bitmap.height = h;
                    bitmap.channels = 3;
                    bitmap.pixels.resize(bytes);
                    in->bytes(bitmap.pixels.data(), bytes);
                } else if (kind == 1) {
                    std::uint8_t bgra[4];
                    in->bytes(bgra, 4);
                    in->get<std::uint32_t>();
                    const std::uint32_t w = in->get<std::uint32_t>(), h = in->get<std::uint32_t>();
                    if (tooLarge(w, h))
                        return fail();
                    const std::uint64_t pixels = static_cast<std::uint64_t>(w) * h;
                    // A bitmap of 8192 x 8192 passes `tooLarge` but is refused here, as it has
                    // 67108864 pixels against 16777216 allowed for one. Four of 4096 x 4096 use up
                    // the file's budget exactly. Comparing before subtracting keeps the unsigned
                    // budget from wrapping.
                    if (pixels > SOLID_PIXELS_EACH || pixels > *solidPixelsLeft) {
                        error(opensBitmap() + " is a solid colour of " + toString(w) + " x " + toString(h) +
                              " pixels, more than the file's lightmaps may hold!");
                        return fail();
                    }
                    *solidPixelsLeft -= pixels;
                    // Turns the stored blue, green, red order round, since `fill` writes the
                    // lowest byte first. Stored bytes 10 20 30 FF (hex) give 0xFF102030, and each
                    // pixel becomes 30 20 10: red, green, blue. The fourth byte is dropped with
                    // three channels.
                    const std::uint32_t colour = bgra[2] | (bgra[1] << 8) | (bgra[0] << 16) |
                                                 (static_cast<std::uint32_t>(bgra[3]) << 24);
                    bitmap.fill(w, h, 3, colour);
                } else {
                    error(opensBitmap() + " has inccorect type: 0x" + hex(kind) + "!");
                    return fail();
                }
            }
            const std::uint32_t mapCount = in->get<std::uint32_t>();
            // One count serves two arrays stored one after the other: first all (u, v) pairs, then
            // all vertex words. Together that is 8 + 4 = 12 bytes per map vertex, and both arrays
            // get the same length.
            const std::size_t maps = in->fitBefore(mapCount, MAP_VERTEX_BYTES, end);
            lod.mapUv.resize(maps * 2);
            in->bytes(lod.mapUv.data(), lod.mapUv.size() * sizeof(float));
            lod.mapVertices.resize(maps);
            in->bytes(lod.mapVertices.data(),
                      static_cast<int>(lod.mapVertices.size() * sizeof(std::uint32_t)));
            in->into(lod.indexCount);
            // With 7 indices the division below would give two faces and leave one index unread,
            // and the group counts after it would be read from the wrong place.
            if (lod.indexCount % 3 != 0) {
                error(opening + ", lod: " + toString(j) +
                      " has indices count not divisible by 3 for faces (indices count: " +
                      toString(lod.indexCount) + ")!");
                return fail();
            }
            lod.faces.resize(in->fitBefore(lod.indexCount / 3, FACE_BYTES, end));
            for (CFaceIndices &face : lod.faces) {
                in->into(face.a);
                in->into(face.b);
                in->into(face.c);
            }
            lod.groups.resize(in->fitBefore(lod.groupCount, GROUP_BYTES, end));
            // Each group is its own 32-bit count followed by that many 16-bit values. An empty
            // group is just the count, which is why GROUP_BYTES is 4.
            for (std::vector<std::uint16_t> &group : lod.groups) {
                const std::uint32_t n = in->get<std::uint32_t>();
                group.resize(in->fitBefore(n, 2, end));
                in->bytes(group.data(), group.size() * 2);
            }
        }
    }
    return 0;
}

// Fields are read strictly in file order. Points are stored as x and z without a height, so y is
// set to 0.
void CSceneNode::parseCacheGroup()
{
    cacheGroup = std::make_unique<CCacheGroupFields>();
    CCacheGroupFields &g = *cacheGroup;
    g.name = in->longString(end);
    const float x = in->get<float>(), z = in->get<float>();
    g.point = CVector3(x, 0, z, 1);
    in->into(g.value);
    // The corners are interleaved: each round reads x and z of one A corner, then x and z of the B
    // corner with the same index.
    for (int i = 0; i < 4; ++i) {
        float c[4];
        in->bytes(c, sizeof(c));
        g.cornerA[i] = CVector3(c[0], 0, c[1], 1);
        g.cornerB[i] = CVector3(c[2], 0, c[3], 1);
    }
}

void CSceneNode::parseCacheInstance()
{
    cacheInstance = std::make_unique<CCacheInstanceFields>();
    CCacheInstanceFields &i = *cacheInstance;
    i.model = in->longString(end);
    i.position = in->vector();
    float wxyz[4];
    in->bytes(wxyz, sizeof(wxyz));
    // Stored as w, x, y, z, as in the rotation chunk of an object, and reordered for the
    // constructor.
    i.rotation = CQuaternion(wxyz[1], wxyz[2], wxyz[3], wxyz[0]);
    i.scale = in->vector();
    in->into(i.value);
    i.extra = in->vector();
}

void CLightmapBitmap::fill(unsigned newWidth, unsigned newHeight, int newChannels, std::uint32_t colour)
{
    // Any channel count other than 3 is treated as 4, so the modulo below stays within the
    // colour's four bytes.
    channels = newChannels == 3 ? 3 : 4;
    width = newWidth;
    height = newHeight;
    // Widened before multiplying, so the product is worked out in `std::size_t` and not in
    // `unsigned`. A width or height of 0 leaves no pixels.
    pixels.resize(static_cast<std::size_t>(width) * height * channels);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>((colour >> (8 * (i % channels))) & 0xff);
}
