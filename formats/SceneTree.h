#pragma once

#include "math/CAabb.h"
#include "math/CFaceIndices.h"
#include "math/CQuaternion.h"
#include "math/CVector3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBytes;

enum : std::uint16_t {
    NODE_SCENE = 0x4C53,
    NODE_SCENE_HEADER = 0x0001,
    NODE_VIEW_DISTANCE = 0x3011,
    NODE_OBJECTS = 0x4000,
    NODE_OBJECT = 0x4010,
    NODE_OBJECT_TYPE = 0x4011,
    NODE_NAME = 0x0010,
    NODE_POSITION = 0x0020,
    NODE_ROTATION = 0x0022,
    NODE_SCALE = 0x002D,
    NODE_EXTRA_VECTOR = 0x002C,
    NODE_PARENT = 0x4020,
    NODE_MODEL = 0x2012,
    NODE_HIDDEN = 0x4033,
    NODE_TAG = 0x4090,
    NODE_LIGHTMAP = 0x40A0,
    NODE_OCCLUDER = 0x4083,
    NODE_AREA = 0xB151,
    NODE_LIGHT = 0x4040,
    NODE_LIGHT_TYPE = 0x4041,
    NODE_LIGHT_COLOR = 0x0026,
    NODE_LIGHT_POWER = 0x4042,
    NODE_LIGHT_CONE = 0x4043,
    NODE_LIGHT_RANGE = 0x4044,
    NODE_LIGHT_EXTRA = 0x4045,
    NODE_LIGHT_SECTOR = 0x4046,
    NODE_LENS = 0xB110,
    NODE_LENS_VALUE_1 = 0xB112,
    NODE_LENS_VALUE_2 = 0xB113,
    NODE_LENS_VALUE_LAST = 0xB117, // 0xB114 to here: stored, not used
    NODE_CACHE = 0x01F4,
    NODE_CACHE_GROUP = 0x03E8,
    NODE_CACHE_INSTANCE = 0x07D0,
    // Chunks under the scene root whose meaning is not known: their fields are kept.
    NODE_SCENE_WORDS_AFFF = 0xAFFF, // u16, u16, u32
    NODE_SCENE_WORDS_3200 = 0x3200, // u32, u32, u32
    NODE_SCENE_WORD_3010 = 0x3010,  // u32
    NODE_SCENE_WORDS_3211 = 0x3211, // u32, u32
    // Containers whose meaning is not known: only listed types below them are decoded.
    NODE_CONTAINER_AE20 = 0xAE20,
    NODE_CONTAINER_AE21 = 0xAE21,
    NODE_CONTAINER_AE50 = 0xAE50,
    // The parent type of a file's root chunk.
    NODE_NO_PARENT = 0xFFFF,
};

// The widest and tallest lightmap bitmap kept: no atlas is larger.
const unsigned LIGHTMAP_BITMAP_LARGEST = 8192;

// A lightmap bitmap as stored: rows of `channels` bytes (red, green, blue).
struct CLightmapBitmap {
    unsigned width = 0, height = 0;
    std::uint8_t channels = 3;
    std::vector<std::uint8_t> pixels;
    // Every pixel the colour's bytes from the lowest (red, green, blue, alpha).
    void fill(unsigned newWidth, unsigned newHeight, int newChannels, std::uint32_t colour);
};

// One LOD of one lightmap level.
struct CLightmapLod {
    std::uint16_t vertexCount = 0, count = 0, groupCount = 0;
    std::vector<CLightmapBitmap> bitmaps;   // type 6: 3 channels each
    std::vector<std::uint8_t> colours;      // type 5: four bytes per vertex (blue, green, red, fourth)
    std::vector<float> mapUv;               // type 6: (u, v) per map vertex
    std::vector<std::uint32_t> mapVertices; // low half the mesh vertex, high half the bitmap
    std::uint32_t indexCount = 0;
    std::vector<CFaceIndices> faces; // three map vertex indices each
    std::vector<std::vector<std::uint16_t>> groups;
};

// A lightmap level of this type and no levels of detail holds nothing: the mesh has no
// lightmap at that level.
const std::uint8_t LIGHTMAP_EMPTY_LEVEL = 1;

struct CLightmapLevel {
    std::uint8_t version = 0, type = 0;
    std::uint32_t lodCount = 0;
    float values[2] = {0, 0};
    std::uint8_t number = 0;
    std::vector<CLightmapLod> lods;
    bool empty() const { return type == LIGHTMAP_EMPTY_LEVEL && lodCount == 0; }
};

struct CSceneLightmap {
    std::uint8_t levelMask = 0;
    CLightmapLevel levels[8]; // by level number - 1
};

// Occluder and area meshes: positions as x, y, z triples, faces as vertex indices.
struct CSceneVolume {
    std::uint32_t vertexCount = 0, faceCount = 0;
    std::vector<float> vertices;
    std::vector<CFaceIndices> faces;
};

struct CCacheGroupFields {
    std::string name;
    CVector3 point{0, 0, 0, 1};
    float value = 0.0f;
    CVector3 cornerA[4], cornerB[4]; // only A outlines the group
};

struct CCacheInstanceFields {
    std::string model;
    CVector3 position{0, 0, 0, 1};
    CQuaternion rotation{0, 0, 0, 1};
    CVector3 scale{0, 0, 0, 1};
    float value = 0.0f;
    CVector3 extra{0, 0, 0, 1};
};

// One chunk of scene2.bin or cache.bin with its subtree. Scene and cache objects
// point into the decoded fields, so a tree is never changed or moved once read.
class CSceneNode {
public:
    // Reads a file's bytes into this tree (the root), every warning and error in reading
    // order into `messages`, a read past the end naming the file as `openedAs`;
    // `consumed` counts the bytes read. 0 read (possibly with errors said).
    int read(const unsigned char *data, std::size_t byteCount, const std::string &openedAs,
             int expectedRootType, std::vector<std::string> &messages, std::uint64_t &consumed);
    // 0 read (possibly with logged errors), 2 root type refused.
    int readNode(CSceneNode *parent, int expectedType);
    // 0 decoded (or a container), 3 not decoded: the payload is then read raw.
    int parsePayload();
    void readRaw();
    bool isContainer() const;
    // The name of the object this chunk belongs to, for messages.
    std::string objectName() const;
    const CSceneNode *firstChild(std::uint16_t childType) const;

    std::string path;
    int result = 1; // 0 read, 1 not opened
    CSceneNode *parent = nullptr;
    std::uint16_t type = 0;
    std::uint32_t size = 0;
    std::vector<CSceneNode> children;
    std::vector<std::uint8_t> raw;

    // Decoded values; a node fills only those of its type.
    std::uint32_t words[3] = {0, 0, 0}; // values stored but not used, objectType, lightType
    std::uint8_t trailing[2] = {0, 0};  // the byte(s) after a text
    std::string text;                   // name, parent name, model, light sector, tag, header text
    float values[2] = {0, 0};           // view distance, power, cone, range, lens value
    CVector3 vector{0, 0, 0, 1};        // position, scale, extra vector, light colour
    CQuaternion rotation{0, 0, 0, 1};
    std::uint32_t cacheVersion = 0;
    std::unique_ptr<CSceneLightmap> lightmap;
    std::unique_ptr<CSceneVolume> volume;
    std::unique_ptr<CCacheGroupFields> cacheGroup;
    std::unique_ptr<CCacheInstanceFields> cacheInstance;

private:
    int parseText(int fixedPart);
    int parseLightmap();
    int parseVolume();
    void parseCacheGroup();
    void parseCacheInstance();
    void error(const std::string &rest) const;
    void relink();

    CBytes *in = nullptr;                      // while reading
    std::vector<std::string> *notes = nullptr; // while reading: what is said, in order
    std::uint64_t *solidPixelsLeft = nullptr;  // while reading: the file's budget
    std::int64_t end = 0;
    int depth = 0;
};
