#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gamewriter {

// A 4DS model described field by field, as the game stores it. Every count is
// written from its list unless an override says otherwise, so tests can also write
// the damaged files that real data sometimes holds.
namespace fourds {

using Vec3 = std::array<float, 3>;
using Face = std::array<std::uint16_t, 3>;
using Box = std::array<Vec3, 2>;
using Matrix = std::array<float, 16>;

const Matrix IDENTITY = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Material {
    std::uint32_t flags = 0;
    Vec3 ambient{1, 1, 1}, diffuse{1, 1, 1}, emission{0, 0, 0};
    float opacity = 1.0f;
    float envRatio = 0.0f; // written only with the environment flag
    std::string envName;   // written only with the environment flag
    std::string diffuseName;
    std::string alphaName; // written only with the alpha flag and a diffuse name
    std::array<std::uint32_t, 5> animation{0, 0, 1000, 0, 0}; // u32, u16, u32, u32, u32; animated flag only
};

struct Vertex {
    Vec3 position{0, 0, 0}, normal{0, 0, 1};
    float u = 0, v = 0;
};

struct FaceGroup {
    std::vector<Face> faces;
    std::uint16_t material = 0;
    std::optional<std::uint16_t> faceCount;
};

struct Lod {
    float ratio = 0.0f;
    std::vector<Vertex> vertices;
    std::vector<FaceGroup> groups;
    std::optional<std::uint16_t> vertexCount;
};

// A joint's part of a skinned level: the vertices bound to it alone (`fullCount`, after
// those of the joints before it), then `weights.size()` vertices it shares with its
// parent frame, each with its weight.
struct BoneWeights {
    Matrix matrix = IDENTITY;
    std::uint32_t fullCount = 0;
    std::uint32_t boneId = 0;
    Box bounds{};
    std::vector<float> weights;
    std::optional<std::uint32_t> weightCount;
};

struct SingleMeshLod {
    std::uint32_t ownCount = 0; // the first vertices, which follow the mesh's own frame
    Box bounds{};
    std::vector<BoneWeights> bones;
};

struct MorphChannel {
    std::uint16_t vertexCount = 0;
    std::vector<std::array<Vec3, 2>> frames; // frameCount * vertexCount (position, normal)
    std::vector<std::uint16_t> vertexIndices;
};

struct Morph {
    std::uint8_t frameCount = 0;
    std::vector<MorphChannel> channels;
    Box bounds{};
};

struct Glow {
    float value = 0.0f;
    std::uint16_t material = 0;
};

struct Portal {
    std::vector<Vec3> vertices;
};

struct Mesh {
    std::uint8_t type = 1;
    std::uint8_t visualType = 0;
    std::uint8_t renderFlags1 = 0, renderFlags2 = 0;
    std::uint16_t parent = 0;
    Vec3 position{0, 0, 0}, scale{1, 1, 1};
    std::array<float, 4> rotationWxyz{1, 0, 0, 0};
    std::uint8_t cullingFlags = 1;
    std::string name, userParameters;

    // Standard body (visual types 0, 2, 3, 4, 5).
    std::uint16_t instanceRef = 0;
    std::vector<Lod> lods;
    // Single-mesh body, one per LOD (visual types 2, 3).
    std::vector<SingleMeshLod> singleLods;
    // Morph body (visual types 3, 5).
    Morph morph;
    // Billboard body (visual type 4).
    std::uint32_t rotationAxis = 1;
    std::uint8_t axisLock = 1;
    // Glow body (visual type 6).
    std::vector<Glow> glows;
    // Mirror (visual type 8), sector (mesh type 5) and occluder (mesh type 12) geometry.
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
    std::optional<std::uint32_t> vertexCount, faceCount;
    Box bounds{}; // mirror, sector and dummy
    std::vector<Portal> portals;
    // Target (mesh type 7).
    std::vector<std::uint16_t> links;
    // Bone (mesh type 10).
    Matrix boneMatrix = IDENTITY;
    std::uint32_t boneId = 0;
};

struct Model {
    std::array<char, 4> magic{'4', 'D', 'S', '\0'};
    std::uint16_t version = 0x1d;
    // The file time; shipped models and those of some tools leave it 0.
    std::array<std::uint32_t, 2> stamp{0, 0};
    std::vector<Material> materials;
    std::vector<Mesh> meshes;
    // 1 asks the game to play the .5ds of the same name on the model by itself.
    std::uint8_t trailingByte = 0;
    // As many of the game's files: the last bytes left out (1: the trailing byte; 2: also
    // the high byte of the last face group's material id), or bytes after the end.
    std::size_t endsEarly = 0;
    std::vector<std::uint8_t> spare;
};

std::vector<std::uint8_t> write(const Model &model);

// Handy pieces for tests and sample data.
Mesh quad(const std::string &name, float half, std::uint16_t material);
Mesh box(const std::string &name, float half, std::uint16_t material);
// One level of a box of the given half sizes whose faces are each cut into n x n
// squares: 12 n^2 triangles on 6 (n + 1)^2 vertices.
Lod gridBox(const Vec3 &half, int n, std::uint16_t material);
// A character as the game's are built: a skinned single-morph mesh "base" (a box of
// the given texture's material, one skin record per level with a bone entry per joint)
// and the 18 joints (type 10) chained from it: back1 > back2 > back3 > neck, back3 >
// l_/r_shoulder > arm > elbow > hand, base > l_/r_thigh > shin > foot; a dummy
// "notify" (the frame of the event cues' track) and a target frame "target1" for the
// head to turn to.
Model character(const std::string &texture);
// An animated prop: a post and a "panel" on it; its trailing byte asks the game to play
// the animation of its own name (fiveds::spin("panel", ...) turns the panel).
Model turningSign(const std::string &texture);

// An occluder frame (mesh type 12): a closed box of the given half sizes, 8 corners
// and 12 faces.
Mesh occluderBox(const std::string &name, const Vec3 &half);

} // namespace fourds
} // namespace gamewriter
