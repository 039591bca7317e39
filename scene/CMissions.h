#pragma once

#include "models/C4dsModel.h"
#include "render/CCamera.h"
#include "render/CFrameScene.h"
#include "render/CSystems.h"
#include "scene/CCache.h"
#include "scene/CScene.h"
#include "scene/MissionRoles.h"
#include "scene/NavigationOverlay.h"
#include "scene/Selection.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CFilesystem;
class CFrustum;
class CGlExtensions;
class CIni;
class CLogger;
class CMaps;
class CModels;
class CProgress;
class CRenderContext;
class CShaders;

enum { MISSION_LOADED = 0, MISSION_FAILED = 3, MISSION_CANCELLED = 4 };

// One open mission: everything loaded from one scene2.bin, with its own camera.
class CMission {
public:
    CMission();
    CMission(const CMission &) = delete;
    CMission &operator=(const CMission &) = delete;

    CScene scene;
    CCache cache;
    int mode = 0;
    std::string path, folder;
    // The game data folder its models and textures come from: the data path, or the
    // folder the mission itself lies in when that is another game's.
    std::string dataFolder;
    int state = 1;
    CCamera camera;
    C4dsModelInstance sceneModel;
    // When the scene model's meshes are next tested for being hidden by its nearest ones.
    COcclusionPacing sceneModelPacing;
    // Its check.bin, road.bin and tree.klz, each there or not.
    CMissionNavigation navigation;
    // Who and what its frames are in the game: actors, scripts, sounds, effects, texts.
    CMissionRoles roles;
    // What the user picked in it (drawn as a box of its own colour).
    CSelection selection;
    // The instances that play an animation of their own (scene and cache objects), and
    // when their playing began.
    std::vector<C4dsModelInstance *> animated;
    // The textures its models draw with, by texture number; listed once it has loaded.
    std::vector<bool> textures;
    std::uint32_t animationStart = 0;
};

// The open missions, one of them active.
class CMissions : public CFrameScene {
public:
    int init(const CSystems &systems, CModels *models);
    // Loads a mission from its scene2.bin, appends it and makes it active; returns
    // its state (0 loaded, 3 the scene could not be loaded, 4 `progress` was cancelled:
    // the half mission is to be closed as a failed one is).
    int load(const std::string &path, int openMode);
    // Why a file cannot be a mission's scene2.bin ("Unable to load", "Not a
    // mission (scene2.bin)"), or empty when its first chunk is a scene.
    std::string missionFileProblem(const std::string &path, int openMode) const;
    // Why the last load refused its file (empty when it did not).
    std::string lastRefusal;
    void setActive(int index);
    void close(int index);
    // Gives back the models and textures no open mission (nor what markOtherUsers
    // marks) places, and freed memory.
    void releaseUnused();
    // Marks in `used` (by model index) the models that other owners than missions hold.
    std::function<void(std::vector<bool> &used)> markOtherUsers;
    void setRenderState(CRenderContext *context) override { renderState = context; }
    // Draws the active mission; nothing while none is open.
    void draw() override;
    bool empty() const override { return activeIndex == -1; }
    bool animating() const override;
    // The textures of the active mission (listed once it has loaded).
    bool textureCounts(unsigned &ready, unsigned &total) const override;
    // Milliseconds into the active mission's animations; by default since it loaded. A
    // tool that draws one moment sets its own.
    std::function<std::uint32_t(const CMission &)> animationTime;
    void draw(int pass);
    // How far the mouse turns a mission's camera: gentle enough to aim at a door.
    static constexpr float LOOK_DEGREES_PER_PIXEL = 0.25f;
    // The colour the selection's box is drawn in, used by no helper box.
    static const float SELECTION_COLOUR[4];

    CFilesystem *filesystem = nullptr;
    CIni *settings = nullptr;
    CLogger *log = nullptr;
    CMaps *maps = nullptr;
    CGlExtensions *extensions = nullptr;
    CShaders *shaders = nullptr;
    CFrustum *frustum = nullptr;
    CRenderContext *renderState = nullptr;
    CModels *models = nullptr;
    // Told how far a load has come (handed from above; may stay null).
    CProgress *progress = nullptr;

    std::vector<std::unique_ptr<CMission>> missions;
    int activeIndex = -1;
    CMission *active = nullptr;
    // Told the number of missions, the active index and the active path whenever
    // the active mission changes (the main window's tabs listen).
    std::function<void(int count, int activeIndex, const std::string &path)> activeChanged;

private:
    // Tests, before the frame draws anything, which meshes of the scene model, cells of
    // scene objects and cache groups its nearest solid meshes hide, and marks them for
    // this frame's draw; `occluded` gets the meshes to unmark after it. False when there
    // was nothing to test with (the later tests against the whole scene model then run);
    // true also while the tests rest after one that hid little.
    bool testBehindNearest(CMission &m, std::vector<std::size_t> &occluded);
    CSystems handedDown; // as init was given them, for the scene-side objects
    CSceneContext sceneContext() const;
    int loadSceneModel(CMission &mission, std::vector<std::string> &sceneFileLines);
    bool buildScene(CMission &mission, int treeRead, const std::vector<std::string> &sceneFileLines);
    void loadCache(CMission &mission);
    void hideWhatIsHidden(CMission &mission);
    void loadNavigation(CMission &mission);
    void loadRoles(CMission &mission);
    void placeFirstView(CMission &mission);
    void collectAnimated(CMission &mission);
    void print(const std::string &line) const;
    void setCamera(CCamera *camera);
};
