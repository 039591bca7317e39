#pragma once

#include "math/CAabb.h"
#include "math/CFaceIndices.h"
#include "math/CMatrix4.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CBytes;

// The records of a 4DS model file as read: its materials and its frames (meshes), plain
// data. Drawing, instances and the textures a model's materials name are the models
// system's.

enum {
    MODEL_OK = 0,
    MODEL_NOT_LOADED = 1,
    MODEL_NO_INSTANCE = 2,
    MODEL_OPEN_FAILED = 3,
    MODEL_BAD_VERSION = 4,
    MODEL_BAD_MESH_TYPE = 5,
    MODEL_BAD_VISUAL_TYPE = 6,
};

enum : std::uint32_t {
    MATERIAL_ENV_MODE_0 = 0x00000100,
    MATERIAL_ENV_MODE_1 = 0x00000200,
    MATERIAL_ENV_MODE_2 = 0x00000400,
    MATERIAL_SKIP_COLORS = 0x00040000,
    MATERIAL_ENV_MAP = 0x00080000,
    MATERIAL_SMOOTH = 0x00800000,
    MATERIAL_ANIMATED = 0x04000000,
    MATERIAL_FORCE_COLORS = 0x08000000,
    MATERIAL_TWO_SIDED = 0x10000000,
    MATERIAL_COLOR_KEY = 0x20000000,
    MATERIAL_ALPHA_MAP = 0x40000000,
    MATERIAL_ADDITIVE = 0x80000000,
};

enum {
    MESH_TYPE_VISUAL = 1,
    MESH_TYPE_SECTOR = 5,
    MESH_TYPE_DUMMY = 6,
    MESH_TYPE_TARGET = 7,
    MESH_TYPE_BONE = 10,
    // An occlusion volume: real scene models and the tools that write them hold these.
    MESH_TYPE_OCCLUDER = 12,
};

enum {
    VISUAL_TYPE_STANDARD = 0,
    VISUAL_TYPE_SINGLE_MESH = 2,
    VISUAL_TYPE_SINGLE_MORPH = 3,
    VISUAL_TYPE_BILLBOARD = 4,
    VISUAL_TYPE_MORPH = 5,
    VISUAL_TYPE_GLOW = 6,
    VISUAL_TYPE_MIRROR = 8,
};

// The 4DS version this program reads ("PC version").
const std::uint16_t MODEL_VERSION = 0x1d;

using C4dsFaceIndices = CFaceIndices;

// Where a message about a mesh comes from: "4ds Model: "<file>", Mesh: "<mesh>"".
struct C4dsMessageContext {
    std::string file;
    std::string mesh;
};

// A material as read: plain data, its textures by name.
class C4dsMaterial {
public:
    int read(CBytes &in);
    // The diffuse texture's colour key cuts texels out.
    bool keyed() const { return (flags & MATERIAL_COLOR_KEY) != 0; }
    // Blended over what lies behind: translucent, alpha-mapped or additive.
    bool blended() const { return opacity < 1.0f || (flags & (MATERIAL_ALPHA_MAP | MATERIAL_ADDITIVE)) != 0; }
    // Opaque wherever it covers, whatever the settings: nothing is cut out or blended.
    bool solid() const { return !keyed() && !blended(); }

    std::uint32_t flags = 0;
    CVector3 ambient{0, 0, 0}, diffuse{0, 0, 0}, emission{0, 0, 0};
    float opacity = 1.0f;
    float envRatio = 0.0f;
    std::string envName, diffuseName, alphaName;
    std::uint32_t animationFrames = 0;
    std::uint16_t animationFlags = 0;
    std::uint32_t animationDelay = 1000, animationValue1 = 0, animationValue2 = 0;
};

// A vertex as the file stores it: 32 bytes, position, normal, then u and v.
struct C4dsVertex {
    struct Float3 {
        float x = 0.0f, y = 0.0f, z = 0.0f;
    };
    struct Float2 {
        float x = 0.0f, y = 0.0f;
    };
    Float3 position, normal;
    Float2 uv;
    CVector3 point() const { return CVector3(position.x, position.y, position.z); }
};
static_assert(sizeof(C4dsVertex) == 32, "a vertex is read as the file's 32 bytes");

struct C4dsFaceGroup {
    std::uint16_t faceCount = 0;
    std::vector<C4dsFaceIndices> faces;
    std::uint16_t material = 0; // 1-based, 0 = none
};

struct C4dsLod {
    float ratio = 0.0f;
    std::uint16_t vertexCount = 0;
    std::vector<C4dsVertex> vertices;
    std::uint32_t spare = 0;
    std::uint8_t groupCount = 0;
    std::vector<C4dsFaceGroup> groups;
};

class C4dsStandardMesh {
public:
    int read(CBytes &in, const C4dsMessageContext &where);
    std::uint16_t instanceRef = 0; // 1-based mesh whose geometry is shared, 0 = own
    std::uint8_t lodCount = 0;
    std::vector<C4dsLod> lods;
};

struct C4dsBoneWeights {
    CMatrix4 matrix;
    std::uint32_t unknown = 0;
    std::uint32_t weightCount = 0;
    std::uint32_t boneId = 0;
    CAabb bounds;
    std::vector<float> weights;
};

struct C4dsSingleMeshLod {
    std::uint8_t boneCount = 0;
    std::uint32_t countWord = 0;
    CAabb bounds;
    std::vector<C4dsBoneWeights> bones;
};

class C4dsSingleMesh {
public:
    // The skin has one record per level of detail of the mesh's standard body.
    int read(CBytes &in, const C4dsMessageContext &where, const C4dsStandardMesh &body);
    std::vector<C4dsSingleMeshLod> lods;
};

// A skinned and morphed body: its data lives in the mesh's standard, single-mesh and
// morph parts.
struct C4dsSingleMorph {};

class C4dsBillboard {
public:
    int read(CBytes &in, const C4dsMessageContext &where);
    std::uint32_t rotationAxis = 0;
    std::uint8_t axisLock = 0;
};

struct C4dsMorphFrame {
    CVector3 position, normal;
};

struct C4dsMorphChannel {
    std::uint16_t vertexCount = 0;
    std::vector<C4dsMorphFrame> frames;
    std::uint8_t unknown = 0;
    std::vector<std::uint16_t> vertexIndices;
};

class C4dsMorph {
public:
    int read(CBytes &in, const C4dsMessageContext &where);
    std::uint8_t frameCount = 0, channelCount = 0, unknown = 0;
    std::vector<C4dsMorphChannel> channels;
    CAabb bounds;
    float values[4] = {0, 0, 0, 0};
};

struct C4dsGlowElement {
    float value = 0.0f;
    std::uint16_t material = 0;
};

class C4dsGlow {
public:
    int read(CBytes &in, const C4dsMessageContext &where);
    std::uint8_t glowCount = 0;
    std::vector<C4dsGlowElement> glows;
};

class C4dsMirror {
public:
    int read(CBytes &in, const C4dsMessageContext &where);
    CAabb bounds;
    float values[4] = {0, 0, 0, 0};
    CMatrix4 matrix;
    CVector3 colour{0, 0, 0};
    float distance = 0.0f;
    std::uint32_t vertexCount = 0, faceCount = 0;
    std::vector<CVector3> vertices;
    std::vector<C4dsFaceIndices> faces;
};

struct C4dsPortal {
    std::uint8_t vertexCount = 0;
    std::uint32_t words[7] = {0, 0, 0, 0, 0, 0, 0};
    std::vector<CVector3> vertices;
};

class C4dsSector {
public:
    int read(CBytes &in, const C4dsMessageContext &where);
    std::uint32_t words[2] = {0, 0};
    std::uint32_t vertexCount = 0, faceCount = 0;
    std::vector<CVector3> vertices;
    std::vector<C4dsFaceIndices> faces;
    CAabb bounds;
    std::uint8_t portalCount = 0;
    std::vector<C4dsPortal> portals;
};

class C4dsDummy {
public:
    int read(CBytes &in, const C4dsMessageContext &where);
    CAabb bounds;
};

class C4dsTarget {
public:
    int read(CBytes &in, const C4dsMessageContext &where);
    std::uint16_t unknown = 0;
    std::uint8_t linkCount = 0;
    std::vector<std::uint16_t> links;
};

// An occluder frame's closed volume: positions and faces, nothing drawn normally.
class C4dsOccluder {
public:
    int read(CBytes &in, const C4dsMessageContext &where);
    std::uint32_t vertexCount = 0, faceCount = 0;
    std::vector<CVector3> vertices;
    std::vector<C4dsFaceIndices> faces;
};

class C4dsBone {
public:
    int read(CBytes &in, const C4dsMessageContext &where);
    CMatrix4 matrix;
    std::uint32_t boneId = 0;
};

// One frame of a model: plain data, as read.
class C4dsMesh {
public:
    int read(CBytes &in, const std::string &modelPath);

    bool isVisual() const { return type == MESH_TYPE_VISUAL; }
    // Visual types whose geometry is a standard body (with levels of detail).
    bool hasStandardBody() const;
    bool isGlow() const { return type == MESH_TYPE_VISUAL && visualType == VISUAL_TYPE_GLOW; }
    bool isMirror() const { return type == MESH_TYPE_VISUAL && visualType == VISUAL_TYPE_MIRROR; }
    bool isOccluder() const { return type == MESH_TYPE_OCCLUDER; }

    std::uint32_t type = MESH_TYPE_VISUAL;
    std::uint32_t visualType = VISUAL_TYPE_STANDARD;
    std::uint8_t renderFlags1 = 0, renderFlags2 = 0;
    std::uint16_t parent = 0;
    CVector3 position{0, 0, 0}, scale{0, 0, 0};
    CQuaternion rotation{0, 0, 0, 1};
    CMatrix4 localMatrix;
    std::uint8_t cullingFlags = 0;
    std::string name, userParameters;
    C4dsStandardMesh standard;
    C4dsSingleMesh singleMesh;
    C4dsSingleMorph singleMorph;
    C4dsBillboard billboard;
    C4dsMorph morph;
    C4dsGlow glow;
    C4dsMirror mirror;
    C4dsSector sector;
    C4dsDummy dummy;
    C4dsTarget target;
    C4dsBone bone;
    C4dsOccluder occluder;
};

// A 4DS file as read: its header, materials and frames.
class C4dsFile {
public:
    // Reads a 4DS file's bytes (`path` set first: messages name its file) into materials
    // and meshes. Every warning and error goes to `messages` in reading order, with a
    // read past the end naming the file as `openedAs`; `consumed` counts the bytes read.
    int read(const unsigned char *data, std::size_t size, const std::string &openedAs,
             std::vector<std::string> &messages, std::uint64_t &consumed);
    const C4dsMesh *findMesh(const std::string &name, int *index) const;
    // The material a face group or glow names by its 1-based number: null for 0 (none)
    // and for a number past the list (both are drawn with the plain default).
    const C4dsMaterial *materialOf(std::uint16_t number) const
    {
        return number == 0 || number > materials.size() ? nullptr : &materials[number - 1u];
    }

    // Whether the last field before the trailing byte is a face group's material id:
    // the last frame is a plain visual with its own levels, the last of them with groups.
    bool endsWithMaterialId() const;

    // The mesh whose geometry a standard-bodied mesh draws: itself, or the mesh its
    // instance reference names (null when that reference points nowhere).
    const C4dsMesh *geometrySource(std::size_t index) const;

    std::string path;
    int result = MODEL_NOT_LOADED;
    std::uint32_t magic = 0;
    std::uint16_t version = 0;
    std::uint32_t stamp[2] = {0, 0};
    std::uint16_t materialCount = 0;
    std::uint16_t meshCount = 0;
    std::uint8_t trailingByte = 0;
    // Many of the game's own files end early: without the trailing byte (1), or also
    // without the high byte of the last face group's material id (2). Both read as 0.
    std::uint8_t missingEndBytes = 0;
    // Bytes after the trailing byte, which the game ignores (some files carry zeros).
    std::uint64_t spareEndBytes = 0;
    // The file asks for the animation of its own name to play on it by itself.
    bool asksForOwnAnimation() const { return trailingByte == 1; }
    // Meshes read whole: all of them, unless a type error stopped the reading (the
    // rest of the list stays default).
    std::size_t meshesRead = 0;
    std::vector<C4dsMaterial> materials;
    std::vector<C4dsMesh> meshes;
    // The first frame of each name, made once the file is read: findMesh looks a name up
    // instead of walking tens of thousands of frames for each of as many objects.
    std::unordered_map<std::string, int> meshByName;
    std::size_t meshesIndexed = 0; // the frames meshByName was made for
    C4dsMaterial prototypeMaterial;
    C4dsMesh prototypeMesh;
};

// "WARNING: 4ds Model: "<file>", Mesh: "<mesh>"" and the rest of a warning.
std::string meshWarning(const C4dsMessageContext &where, const std::string &rest);
