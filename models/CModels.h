#pragma once

#include "engine/CReadAhead.h"
#include "engine/CWorkers.h"
#include "models/C4dsModel.h"
#include "models/C5dsAnimation.h"
#include "models/CModelSystems.h"
#include "models/Picking.h"

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The unit cube that helper boxes are drawn from; its GL buffers are made once the
// context is up.
class CModelDummyBox : public CModelSystems {
public:
    void createBuffers();
    std::uint32_t vertexBuffer = 0, indexBuffer = 0, outlineBuffer = 0;
};

// Never drawn; kept so every helper shape has its place.
class CModelDummySphere : public CModelSystems {};
class CModelDummyCylinder : public CModelSystems {};

// Helper shapes for things without geometry of their own, and debug boxes.
class CModelDummies : public CModelSystems {
public:
    int init() override;
    void renderStateChanged() override;

    void drawBoxLines(int tag, int applyView, float lineWidth, const float *colour, const CVector3 &min,
                      const CVector3 &max);
    // A translucent textured box; direct 0 queues it for the sorted pass.
    void drawBox(int tag, const C4dsModelInstance *model, int applyView, int direct, int texture,
                 const CMatrix4 &world, const CVector3 &min, const CVector3 &max);
    // Draws a box now at the current modelview (the world matrix already applied).
    // With applyView the box is in world space: the camera's view replaces the
    // modelview first (without its translation for backdrop models).
    void drawDirectBox(int texture, const CVector3 &min, const CVector3 &max, int applyView = 0,
                       bool backdrop = false);
    // A joint's line to its parent (their world matrices' places), kept for drawSkeleton.
    void addSkeletonLine(const CMatrix4 &joint, const CMatrix4 &parent);
    // The lines kept since the last call, over everything (no depth test), at the current
    // modelview; then forgets them.
    void drawSkeleton();
    std::vector<CVector3> skeleton; // two points a line, in the world

    CModelDummyBox box;
    CModelDummySphere sphere;
    CModelDummyCylinder cylinder;
};

// One thing drawn after everything opaque, farthest first.
struct C4dsMeshGroupsSortEntry {
    int tag = 0;
    std::uint8_t noMaterial = 0, fogExempt = 0;
    std::uint8_t kind = 0; // 0 face group, 1 helper box
    std::uint32_t meshIndex = 0, lodIndex = 0, groupIndex = 0, firstVertex = 0;
    std::uint8_t billboard = 0; // 0 none, else facing mode + 1
    float distance = 0.0f;
    const C4dsMaterial *material = nullptr;
    const C4dsStandardMesh *lodData = nullptr;
    // What the group is drawn from: its level's buffers, its material's textures.
    CLodBuffers *buffers = nullptr;
    const CMaterialTextures *textures = nullptr;
    const C4dsModelInstance *model = nullptr;
    const CLodDrawing *drawing = nullptr; // the instance's lightmaps of the level
    CShadingState *state = nullptr;
    std::int32_t applyView = 0, texture = 0;
    CMatrix4 world;
    CVector3 min, max;
};

// An opaque face group held back until the frame's other opaque groups are in, so
// that groups drawn with the same program and textures are drawn one after another:
// the driver then keeps its shading state instead of building it again for every draw.
// The depth test makes the picture the same in any order.
struct C4dsOpaqueGroupEntry {
    float modelView[16];          // as it stood when the group came
    int family = 0, program = 0;  // the shader family, and the program it selects
    std::uint32_t lightmap = 0;   // GL name of the lightmap drawn, 0 none
    std::uint64_t source = 0;     // model, mesh and level drawn from, as one number
    const C4dsLod *lod = nullptr; // what the group is drawn from
    CLodBuffers *buffers = nullptr;
    const CLodDrawing *drawing = nullptr; // the instance's lightmaps of the level
    CShadingState *state = nullptr;
    std::int32_t first = 0, count = 0;
    std::uint32_t mode = 0; // GL primitive
    bool twoSided = false;
};

class C4dsMeshGroupsSort : public CModelSystems {
public:
    void add(const C4dsMeshGroupsSortEntry &entry);
    void draw();
    // Opaque groups: queued during the frame, drawn by their shading before anything
    // translucent (and before glows test the depth buffer).
    void addOpaque(const C4dsOpaqueGroupEntry &entry);
    void drawOpaque();
    void clear()
    {
        entries.clear();
        sorted = true;
        opaque.clear();
    }
    // The entries in ascending distance, those at the same distance in the order they
    // came (drawn from the back: the farthest first). Sorted once, when asked.
    const std::vector<C4dsMeshGroupsSortEntry> &ordered();

    std::vector<C4dsMeshGroupsSortEntry> entries; // in the order they came until ordered()
    bool sorted = true;
    bool queueOpaque = true;                  // false: opaque groups are drawn as they come
    std::vector<C4dsOpaqueGroupEntry> opaque; // in the order they came, until drawn
    std::vector<std::uint32_t> opaqueOrder;
    std::vector<CCornerRange> opaqueRanges;
    // Models by index, to reach a queued group's model (set by the models system).
    const std::vector<C4dsModel> *models = nullptr;
};

// Draws the opaque groups queued so far; whatever draws at once while the frame's
// groups are being queued (helper lines and boxes, volumes, a pose) calls it first, so
// that it is drawn over what came before it as it always was.
inline void drawQueuedOpaque(const CModelSystems &systems)
{
    if (systems.groupsSort)
        systems.groupsSort->drawOpaque();
}

// A glow mesh waiting for its screen-space sprites.
struct C4dsMeshGlowScreenEntry {
    std::vector<std::int32_t> textures;
    std::vector<float> positions;
    std::vector<float> sizes, intensities;
    std::uint32_t meshIndex = 0;
    float distance = 0.0f;
    double windowX = 0, windowY = 0, windowZ = 0;
    float depthBefore = 0.0f, depthAfter = 0.0f;
    std::uint8_t visible = 0;
    const C4dsModelInstance *model = nullptr;
};

class C4dsMeshGlowScreen : public CModelSystems {
public:
    void add(const C4dsMeshGlowScreenEntry &entry) { entries.push_back(entry); }
    void test();
    void draw();
    void clear() { entries.clear(); }

    std::vector<C4dsMeshGlowScreenEntry> entries;
};

// Every 4DS model requested so far, each read once and shared by index.
// A mesh of an instance in view, as occlusionCandidates finds it.
struct CMeshOcclusionCandidate {
    std::size_t mesh = 0;
    CAabb bounds;            // of the level drawn, in the world
    std::uint32_t faces = 0; // of that level, in groups drawn
    bool solid = false;      // every face drawn writes depth: no colour key, alpha or blending
};

// The models an animation fits best, found on the workers: each model file read as
// plain data (frame names are all it takes; nothing registered or uploaded) and bound.
// A few files are open at a time, so a folder of thousands of models is not held in
// memory at once.
struct CAnimationFit {
    enum { OPEN_AT_ONCE = 64 };
    std::vector<std::string> paths;
    // Opens paths[i] and has it read; the job answers the frames the tracks drive.
    std::function<CReadAhead<std::size_t>(const std::string &path)> start;
    // Takes the reads that are done and starts the next ones; true once all are done.
    bool step();
    // The paths whose models have the most frames the tracks drive (a tie: all of them);
    // empty when no model has any. Once step() said all are done.
    std::vector<std::string> best() const;

private:
    std::size_t next = 0;
    std::vector<std::pair<std::size_t, CReadAhead<std::size_t>>> reading;
    std::vector<std::size_t> matched; // by path, once read
};

class CModels : public CModelSystems {
public:
    int init() override;
    void renderStateChanged() override;

    // Loads the model at the full path once; fills the instance's model index and
    // result. Returns the result code (MODEL_OK, ...).
    int loadModel(const std::string &path, int openMode, C4dsModelInstance *instance);
    // The model the instance places, or null when its index names none.
    const C4dsModel *modelOf(const C4dsModelInstance &instance) const
    {
        if (instance.modelIndex < 0 || static_cast<std::size_t>(instance.modelIndex) >= models.size())
            return nullptr;
        return &models[static_cast<std::size_t>(instance.modelIndex)];
    }
    // What was made of that model to draw it (its buffers, its textures' numbers), or null.
    const CModelResources *resourcesOf(const C4dsModelInstance &instance) const
    {
        if (instance.modelIndex < 0 || static_cast<std::size_t>(instance.modelIndex) >= resources.size())
            return nullptr;
        return &resources[static_cast<std::size_t>(instance.modelIndex)];
    }
    CModelResources *resourcesOf(const C4dsModelInstance &instance)
    {
        return const_cast<CModelResources *>(static_cast<const CModels *>(this)->resourcesOf(instance));
    }
    // How picking sees through the instance's model: its textures as registered, drawn
    // as the settings of `context` draw them; null when it has none registered.
    CTexelDiscarded seeThrough(const C4dsModelInstance &instance, const CRenderContext &context) const;
    // Opens the model files at these paths now (those not in the registry) and has the
    // workers read them, so that loadModel finds them read when their turn comes; the
    // messages of the opening and the reading are logged then, in the order a load
    // without this logs them. Without workers it does nothing.
    void prefetch(const std::vector<std::string> &paths, int openMode);
    // The animation at the full path, read once through the file service (loose or
    // archived); null, with its lines logged once, when it cannot be opened or is damaged.
    const C5dsAnimation *loadAnimation(const std::string &path, int openMode);
    // Opens the animations at these paths that are not read yet and has the workers read
    // them (without workers, nothing happens and loadAnimation reads them when asked).
    void prefetchAnimations(const std::vector<std::string> &paths, int openMode);
    // Takes in the animations the workers have read so far (their lines logged now);
    // how many are still being read.
    std::size_t takeReadAnimations();
    // How well each animation at `paths` fits a loaded model: those that drive most of its
    // frames first, then by file name. Animations not read yet are read here (prefetch
    // them first to have the workers do it); one that cannot be read is left out.
    struct CFitting {
        std::string path;
        std::size_t matched = 0, tracks = 0;
    };
    std::vector<CFitting> rankAnimations(const C4dsModel &model, const std::vector<std::string> &paths,
                                         int openMode);
    // Starts finding which of the model files at `paths` the animation fits best.
    CAnimationFit fitAnimation(const C5dsAnimation &animation, const std::vector<std::string> &paths,
                               int openMode);
    // The animation read from `animationPath` bound to the model, made once per pair:
    // every placement of a prop and every look of the chooser take the same binding. It
    // goes when the model is released.
    const CAnimationBinding &bindingOf(const std::string &animationPath, const C5dsAnimation &animation,
                                       const C4dsModel &model);
    // When the instance's model asks for an animation of its own (its trailing byte is
    // 1), reads the one at `animationPath`, binds it and widens the instance's bounds to
    // cover the motion; the instance then plays it (see animate).
    void bindOwnAnimation(C4dsModelInstance &instance, const std::string &animationPath, int openMode);
    // Says which of an animation's tracks drive no frame of the model (they are ignored,
    // as the game ignores them), in one WARNING line; nothing when all match.
    void reportUnmatched(const std::string &animationPath, const C4dsModel &model,
                         const CAnimationBinding &binding) const;
    // Poses an instance that plays an animation at `ms` (looping), or puts it back at
    // rest when `playing` is off.
    void animate(C4dsModelInstance &instance, std::uint32_t ms, bool playing) const;
    // Forgets what was fetched ahead and never asked for.
    void dropPrefetched() { prefetched.clear(); }
    // What was made to draw this instance (its lightmaps, a pose's vertices, its groups'
    // shading states, its volume), made now when it has none, shaped to its meshes.
    CInstanceDrawing &drawingOf(C4dsModelInstance &instance);
    // The same, or null when nothing was made for it yet.
    const CInstanceDrawing *drawingOf(const C4dsModelInstance &instance) const;
    // Gives back what was made to draw the instance: its lightmap textures and
    // coordinates and its volume's buffer. The model's buffers are shared and stay.
    void releaseInstance(C4dsModelInstance &instance);
    // Empties the registry and gives back every model's buffers. Tools and tests that
    // read many use this.
    void releaseModels();
    // Gives back every model whose index is not marked in `used` (its buffers and its
    // data; its slot is reused by a later load, which reads the file again), then the
    // textures that no remaining model uses. Returns how many models were released.
    std::size_t releaseUnusedModels(const std::vector<bool> &used);
    // Marks the model an instance draws.
    static void markUsed(const C4dsModelInstance &instance, std::vector<bool> &used);
    // A model shown alone (its tab, a rendered picture, a thumbnail): at `forcedLod` (-1:
    // by distance), its joints as the Bones switch says (a skeleton over the body).
    void drawAlone(C4dsModelInstance &instance, std::int32_t forcedLod);
    // Occluder and area volumes of scene objects.
    void buildVolume(C4dsModelInstance *instance, const std::vector<float> &vertices,
                     const std::vector<C4dsFaceIndices> &faces);
    void setVolumeBounds(C4dsModelInstance *instance, const std::vector<float> &vertices);
    void drawVolume(int pass, const C4dsModelInstance *instance);
    // An owner's instance: its volume when it has one, otherwise its model.
    void drawInstance(int pass, C4dsModelInstance *instance);
    // The plain meshes of an instance that the frame draws in view, with the bounds of
    // the level it draws: candidates for being tested as hidden and for hiding others.
    void occlusionCandidates(const C4dsModelInstance &instance,
                             std::vector<CMeshOcclusionCandidate> &out) const;
    // Draws the faces of these meshes (indices into the instance's) that write depth,
    // into the depth buffer only, as the frame draws them.
    void drawDepth(C4dsModelInstance &instance, const std::vector<std::size_t> &meshes);
    // After the opaque pass: the glow test, the sorted queue and the glows, each
    // queue emptied once drawn.
    void drawDeferred();

    std::vector<C4dsModel> models;
    // Beside each model (same index): its buffers and its textures' numbers.
    std::vector<CModelResources> resources;
    // Beside the instances (by their CDrawingSlot): what was made to draw each; the slots
    // of released ones are taken again.
    std::vector<CInstanceDrawing> drawings;
    std::vector<int> freeDrawings;
    std::unordered_map<std::string, std::size_t> modelIndexByPath;
    std::unordered_map<std::string, std::unique_ptr<C5dsAnimation>> animations;
    // (animation, model) pairs whose unmatched tracks were said already: said once.
    mutable std::set<std::pair<std::string, std::string>> unmatchedSaid;
    // Slots of released models, taken again by later loads.
    std::vector<std::size_t> freeSlots;
    // The threads that read models ahead (handed from above; may stay null).
    CWorkers *workers = nullptr;

    CModelDummies dummies;
    C4dsMeshGroupsSort groupsSort;
    C4dsMeshGlowScreen glowScreen;
    // The systems models are registered, uploaded and drawn with (this system's own,
    // with the helper boxes and the deferred queues).
    CModelSystems drawSystems;

private:
    // A model file opened ahead of its turn, and its reading on a worker.
    struct CReadModel {
        C4dsModel model;
        std::vector<std::string> messages;
        std::uint64_t consumed = 0;
    };
    struct CPrefetched {
        int openMode = 0;
        CReadAhead<CReadModel> ahead;
    };
    std::unordered_map<std::string, CPrefetched> prefetched;
    // An animation file read on a worker: the animation (null when refused) and what the
    // reader said.
    struct CReadAnimation {
        std::unique_ptr<C5dsAnimation> animation;
        std::vector<std::string> messages;
    };
    std::unordered_map<std::string, CReadAhead<CReadAnimation>> animationsAhead;
    // Asked for, not opened yet; and the open ones in the order they were asked for.
    std::deque<std::pair<std::string, int>> animationsWaiting;
    std::deque<std::string> aheadOrder;
    std::unordered_set<std::string> animationsQueued; // waiting or open
    enum { ANIMATIONS_OPEN_AT_ONCE = 64 };
    // Bindings by model path, then animation path.
    std::unordered_map<std::string, std::unordered_map<std::string, CAnimationBinding>> bindings;
    // Puts a read animation in its place, its lines logged as loadAnimation logs them.
    const C5dsAnimation *adoptAnimation(const std::string &path, CReadAhead<CReadAnimation> &ahead);
    // Reads the model into the slot as C4dsModel::load would; answers its result.
    int readIntoSlot(C4dsModel &slot, const std::string &path, int openMode);
};
