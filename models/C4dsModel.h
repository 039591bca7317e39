#pragma once

#include "math/CAabb.h"
#include "math/CFaceIndices.h"
#include "math/CMatrix4.h"
#include "models/C5dsAnimation.h"
#include "models/CModelTemplate.h"
#include "models/ModelResources.h"
#include "render/CShadingState.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CBytes;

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

class C4dsMeshInstance;
class C4dsLodInstance;

// What fillGroupState decides besides the state it applies.
struct CGroupDraw {
    int twoSided = 0;
    int skip = 0;
    int blend = 0;   // 0 none, 1 alpha, 2 additive
    int family = -1; // the shader family the state is drawn with (CShaders::FAMILY_*)
};

// A material as read: plain data, its textures by name. The systems it is drawn with
// and the numbers its textures were given are handed in.
class C4dsMaterial {
public:
    int read(CBytes &in);
    // Turns this material (with its textures as registered), the renderer settings and
    // the level's lighting into the group's cached shading state (refilled when the
    // settings changed) and applies it with the model's systems; with `apply` false the
    // state is only filled, for a draw queued to later.
    CGroupDraw fillGroupState(const CModelTemplate &systems, const CMaterialTextures &textures,
                              bool noMaterial, bool fogExempt, bool billboard, const C4dsMeshInstance &mesh,
                              const C4dsLodInstance &lod, CShadingState &state, bool apply = true) const;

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

class C4dsModel;
class C4dsModelInstance;

class C4dsStandardMesh {
public:
    int read(CBytes &in, const C4dsMessageContext &where);
    // The level to draw for the camera's distance, or -1 for none.
    static int selectLod(const C4dsStandardMesh &source, const C4dsMeshInstance &meshInstance,
                         const CRenderContext &context);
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

// The colour occluders are drawn in, a model's occluder frames as a scene's occluder objects.
constexpr float OCCLUDER_COLOR[4] = {0.0f, 0.0f, 0.5f, 1.0f};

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

// One mesh of a model: plain data, as read. Drawing takes the systems from the model
// it belongs to.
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

class C4dsLodInstance {
public:
    CAabb bounds{CVector3(0, 0, 0, 0), CVector3(0, 0, 0, 0)};
    float ambientLight[3] = {0, 0, 0};
    float fogColor[3] = {0, 0, 0};
    float fogStart = NO_FOG_START, fogEnd = NO_FOG_END;
    std::vector<float> lightPositions, lightSpots, lightColors, lightCones, lightRanges;
    std::uint32_t lightmapBuffers[8] = {};
    std::uint32_t lightmapExtra[8] = {};
    std::uint32_t lightmapTextures[8] = {};
    float glowValues[6] = {1.0f, 1.0f, 300.0f, 300.0f, 15.0f, 15.0f};
    // A skinned level's vertices as the instance's pose moves them (made while it plays).
    std::uint32_t skinBuffer = 0;
    std::vector<CShadingState> groupStates;

    // Lights whose five entries are all there.
    std::size_t lightCount() const
    {
        std::size_t n = lightPositions.size() / 3;
        for (std::size_t m :
             {lightSpots.size() / 4, lightColors.size() / 3, lightCones.size() / 2, lightRanges.size() / 2})
            n = m < n ? m : n;
        return n;
    }
};

class C4dsMeshInstance {
public:
    std::uint8_t hidden = 0, overridden = 0, hasGlowChild = 0;
    // Set for one frame when nearer meshes were found to hide all of it: its faces are
    // left out (its helper box still shows).
    std::uint8_t occluded = 0;
    std::uint32_t parent = 0;
    CAabb bounds;
    CMatrix4 local, modelSpace, world, worldNoRotation, billboard, localInverse, modelSpaceInverse,
        worldInverse;
    std::string sectorName;
    std::vector<std::uint32_t> children;
    std::vector<C4dsLodInstance> lods;
};

class C4dsModelInstance {
public:
    std::uint8_t backdrop = 0;
    std::uint8_t volumeBuilt = 0;
    int result = MODEL_NOT_LOADED;
    CAabb bounds;
    int modelIndex = -1;
    CMatrix4 localMatrix, worldMatrix, localInverse, worldInverse;
    std::string sectorName;
    std::vector<std::uint32_t> rootMeshes;
    std::vector<C4dsMeshInstance> meshes;
    std::uint32_t volumeBuffer = 0;
    std::uint32_t volumeFaceCount = 0;
    float volumeColor[4] = {1, 1, 1, 1};
    std::uint32_t volumeKind = 0;
    // The animation it plays by itself (its model asks for one; owned by the models
    // system) and the track that drives each frame; null when it plays none.
    const C5dsAnimation *animation = nullptr;
    CAnimationBinding animationBinding;
    std::uint8_t posed = 0; // its frames stand in a pose of the animation, not at rest
};

// A model as read: plain data. The models system reads, registers, uploads and draws
// it with its own systems (`systems`, a small context of pointers).
class C4dsModel {
public:
    // Reads the file through the file service into materials and meshes and logs what
    // the reader says; touches neither textures nor GL.
    int load(const CModelTemplate &systems, const std::string &path, int openMode);
    // Reads a 4DS file's bytes (`path` set first: messages name its file) into materials
    // and meshes. Touches no system: every warning and error goes to `messages` in
    // reading order, with a read past the end naming the file as `openedAs`; `consumed`
    // counts the bytes read. Safe on any thread.
    int read(const unsigned char *data, std::size_t size, const std::string &openedAs,
             std::vector<std::string> &messages, std::uint64_t &consumed);
    int createInstance(C4dsModelInstance *instance) const;
    // What every owner does after loading: createInstance, link, updateMatrices and
    // updateBounds of all meshes, in this order.
    void setUpInstance(C4dsModelInstance *instance) const;
    int link(C4dsModelInstance *instance) const;
    // Every frame's matrices from its local matrix: the rest one, or `locals` (one per
    // frame, a pose of an animation).
    void updateMatrices(C4dsModelInstance *instance, const std::vector<CMatrix4> *locals = nullptr) const;
    void updateBounds(C4dsModelInstance *instance, int row) const;
    void setMeshTransform(C4dsModelInstance *instance, int row, const CMatrix4 *local) const;
    void setMeshParent(C4dsModelInstance *instance, int row, std::uint32_t parent) const;
    const C4dsMesh *findMesh(const std::string &name, int *index) const;
    std::vector<std::pair<std::string, CAabb>> collectSectors(C4dsModelInstance *instance,
                                                              const std::string &prefix) const;

    // Whether the last field before the trailing byte is a face group's material id:
    // the last frame is a plain visual with its own levels, the last of them with groups.
    bool endsWithMaterialId() const;

    // The mesh whose geometry a standard-bodied mesh draws: itself, or the mesh its
    // instance reference names (null when that reference points nowhere).
    const C4dsMesh *geometrySource(std::size_t index) const;

    int openMode = 0;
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

private:
    void updateMeshMatrix(C4dsModelInstance &instance, std::size_t row, bool allowOverride) const;
    void updateGlowChild(C4dsModelInstance &instance, std::uint32_t mesh) const;
};

// "WARNING: 4ds Model: "<file>", Mesh: "<mesh>"" and the rest of a warning.
std::string meshWarning(const C4dsMessageContext &where, const std::string &rest);

// Draws an instance of the model from what was made of it for drawing (`resources`)
// with the systems of `context` (the models system's): culling, a level of detail per
// mesh, every kind of mesh, the hand-over of translucent groups and glows to the
// deferred queues.
int drawModel(const CModelTemplate &context, const C4dsModel &model, CModelResources &resources, int pass,
              C4dsModelInstance *instance);
