#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gamewriter {
namespace scene {

// One chunk of scene2.bin or cache.bin: a type, fixed payload bytes and children.
// The size written is the real one unless `size` says otherwise (a deliberate defect).
struct Chunk {
    std::uint16_t type = 0;
    std::vector<std::uint8_t> payload;
    std::vector<Chunk> children;
    std::optional<std::uint32_t> size;
};

std::vector<std::uint8_t> write(const Chunk &root);

// Leaves.
Chunk text(std::uint16_t type, const std::string &value); // characters and a terminating byte
Chunk word(std::uint16_t type, std::uint32_t value);
Chunk number(std::uint16_t type, float value);
Chunk numbers(std::uint16_t type, std::initializer_list<float> values);

using Vec3 = std::array<float, 3>;

struct Light {
    std::uint32_t type = 1; // 1 point, 2 spot, 3 directional, 4 ambient, 5 fog
    Vec3 color{1, 1, 1};
    float power = 1.0f;
    float coneInner = 0.5f, coneOuter = 1.0f;
    float rangeNear = 0.0f, rangeFar = 10.0f;
    std::vector<std::string> sectors{"Primary sector"};
};

struct Volume {
    std::vector<Vec3> vertices;
    std::vector<std::array<std::uint16_t, 3>> faces;
};

struct Bitmap {
    std::uint8_t kind = 1; // 0 pixels, 1 solid colour
    std::uint32_t width = 1, height = 1;
    std::vector<std::uint8_t> pixels;               // kind 0: width * height * 3
    std::array<std::uint8_t, 4> bgra{0, 0, 0, 255}; // kind 1
};

struct LightmapLod {
    std::uint16_t vertexCount = 0;
    std::uint16_t groupCount = 1;
    std::vector<std::array<std::uint8_t, 4>> colours;      // type 5, blue, green, red, fourth
    std::vector<Bitmap> bitmaps;                           // type 6
    std::vector<std::array<float, 2>> uv;                  // type 6: per map vertex
    std::vector<std::array<std::uint16_t, 2>> mapVertices; // mesh vertex, bitmap
    std::vector<std::array<std::uint16_t, 3>> faces;       // map vertex indices
    std::optional<std::uint32_t> indexCount;
    std::vector<std::vector<std::uint16_t>> groups;
};

struct LightmapLevel {
    std::uint8_t version = 0x21;
    std::uint8_t type = 6; // 5 vertex colours, 6 bitmaps
    std::uint8_t number = 1;
    std::vector<LightmapLod> lods;
};

// Levels are written in the order given, one per set bit of the mask.
struct Lightmap {
    std::uint8_t levelMask = 1;
    std::vector<LightmapLevel> levels;
};

struct Object {
    std::optional<std::uint32_t> type; // absent: a redefinition
    std::optional<std::string> name, parent, model;
    std::optional<Vec3> position, scale;
    std::optional<std::array<float, 4>> rotationWxyz;
    bool hidden = false;
    std::optional<std::string> tag;
    std::optional<Light> light;
    std::optional<Volume> occluder, area;
    std::optional<Lightmap> lightmap;
    std::optional<std::array<float, 2>> lens;
    std::vector<Chunk> extra; // appended as they are
};

Chunk object(const Object &object);
Chunk lightmap(const Lightmap &lightmap);
Chunk volume(std::uint16_t type, const Volume &volume);

struct Scene {
    std::optional<float> viewDistance;
    std::vector<Object> objects;
    std::vector<Chunk> extra; // further root children, after the objects
};

Chunk scene(const Scene &scene);

// cache.bin
struct Placed {
    std::string model;
    Vec3 position{0, 0, 0};
    std::array<float, 4> rotationWxyz{1, 0, 0, 0};
    Vec3 scale{1, 1, 1};
};

struct Group {
    std::string name;
    std::array<std::array<float, 2>, 4> corners{}; // (x, z) of the outline
    std::vector<Placed> members;
};

Chunk cache(const std::vector<Group> &groups);

} // namespace scene
} // namespace gamewriter
