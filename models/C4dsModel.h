#pragma once

#include "formats/FourDs.h"
#include "models/C5dsAnimation.h"
#include "models/CModelSystems.h"
#include "models/ModelResources.h"
#include "render/CShadingState.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class C4dsMeshInstance;
class C4dsLodInstance;

// The colour occluders are drawn in, a model's occluder frames as a scene's occluder objects.
constexpr float OCCLUDER_COLOR[4] = {0.0f, 0.0f, 0.5f, 1.0f};

// What fillGroupState decides besides the state it applies.
struct CGroupDraw {
    int twoSided = 0;
    int skip = 0;
    int blend = 0;   // 0 none, 1 alpha, 2 additive
    int family = -1; // the shader family the state is drawn with (CShaders::FAMILY_*)
};

// Turns a material (with its textures as registered), the renderer settings and the
// level's lighting into the group's cached shading state (refilled when the settings
// changed) and applies it with the model's systems; with `apply` false the state is only
// filled, for a draw queued to later.
CGroupDraw fillGroupState(const C4dsMaterial &material, const CModelSystems &systems,
                          const CMaterialTextures &textures, bool noMaterial, bool fogExempt, bool billboard,
                          const C4dsMeshInstance &mesh, const C4dsLodInstance &lod,
                          const CLodDrawing &drawing, CShadingState &state, bool apply = true);

// The vertex layout every draw uses: position, normal, then texture coordinates with v
// turned for GL; 8 floats (32 bytes) a vertex, bound by bindInterleaved.
const std::size_t DRAW_VERTEX_FLOATS = 8;
inline void appendDrawVertex(std::vector<float> &out, const float position[3], const float normal[3],
                             const C4dsVertex::Float2 &uv)
{
    out.insert(out.end(),
               {position[0], position[1], position[2], normal[0], normal[1], normal[2], uv.x, -uv.y});
}
inline void appendDrawVertex(std::vector<float> &out, const C4dsVertex &v)
{
    const float position[3] = {v.position.x, v.position.y, v.position.z},
                normal[3] = {v.normal.x, v.normal.y, v.normal.z};
    appendDrawVertex(out, position, normal, v.uv);
}

// The opacity a material is drawn with at the renderer's Alpha setting (0: translucent
// materials left out, 1: drawn opaque, 2: blended), and whether its groups are drawn at
// all there (nothing of a fully transparent one, nor of an alpha-mapped one at 0). What
// is drawn is what can be picked.
float drawnOpacity(const C4dsMaterial &material, int alphaSetting);
bool drawnAt(const C4dsMaterial &material, int alphaSetting);

// The level of a standard body to draw for the camera's distance, or -1 for none.
int selectLod(const C4dsStandardMesh &source, const C4dsMeshInstance &meshInstance,
              const CRenderContext &context);

class C4dsLodInstance {
public:
    CAabb bounds{CVector3(0, 0, 0, 0), CVector3(0, 0, 0, 0)};
    float ambientLight[3] = {0, 0, 0};
    float fogColor[3] = {0, 0, 0};
    float fogStart = NO_FOG_START, fogEnd = NO_FOG_END;
    std::vector<float> lightPositions, lightSpots, lightColors, lightCones, lightRanges;
    float glowValues[6] = {1.0f, 1.0f, 300.0f, 300.0f, 15.0f, 15.0f};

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

// Which of the models system's drawings (CInstanceDrawing) is an instance's: none until
// it is first drawn, lit or given a volume. A copy of an instance starts without one, so
// that no two instances share GL objects; a move takes it along.
class CDrawingSlot {
public:
    CDrawingSlot() = default;
    CDrawingSlot(const CDrawingSlot &) {}
    CDrawingSlot(CDrawingSlot &&other) noexcept : index(other.index) { other.index = -1; }
    CDrawingSlot &operator=(const CDrawingSlot &) { return *this; }
    CDrawingSlot &operator=(CDrawingSlot &&other) noexcept
    {
        std::swap(index, other.index);
        return *this;
    }
    int index = -1;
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
    std::uint32_t volumeFaceCount = 0;
    float volumeColor[4] = {1, 1, 1, 1};
    std::uint32_t volumeKind = 0;
    // The animation it plays by itself (its model asks for one; owned by the models
    // system) and the track that drives each frame; null when it plays none.
    const C5dsAnimation *animation = nullptr;
    CAnimationBinding animationBinding;
    std::uint8_t posed = 0; // its frames stand in a pose of the animation, not at rest
    CDrawingSlot drawing;
};

// A model as read (its file's records) and what the models system does with it: its
// instances' frames, matrices, bounds and sectors. The models system reads, registers,
// uploads and draws it with its own systems (`systems`, a small context of pointers).
class C4dsModel : public C4dsFile {
public:
    // Reads the file through the file service into materials and meshes and logs what
    // the reader says; touches neither textures nor GL.
    int load(const CModelSystems &systems, const std::string &path, int openMode);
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
    std::vector<std::pair<std::string, CAabb>> collectSectors(C4dsModelInstance *instance,
                                                              const std::string &prefix) const;

    int openMode = 0;

private:
    void updateMeshMatrix(C4dsModelInstance &instance, std::size_t row, bool allowOverride) const;
    void updateGlowChild(C4dsModelInstance &instance, std::uint32_t mesh) const;
};

// Draws an instance of the model from what was made of it for drawing (`resources`)
// with the systems of `context` (the models system's): culling, a level of detail per
// mesh, every kind of mesh, the hand-over of translucent groups and glows to the
// deferred queues.
int drawModel(const CModelSystems &context, const C4dsModel &model, CModelResources &resources,
              CInstanceDrawing &drawing, int pass, C4dsModelInstance *instance);
