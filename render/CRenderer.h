#pragma once

#include "render/CCamera.h"
#include "render/CSystems.h"

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

class CFilesystem;
class CFrustum;
class CGlExtensions;
class CIni;
class CLogger;
class CFrameScene;
class CMaps;
class CShaders;

// What one frame drew, counted as it is drawn: the overlay shows it, the command-line
// tool and the tests read it before the frame ends.
struct CFrameCounters {
    std::uint32_t tris = 0, drawCalls = 0, dummies = 0, alphaSorted = 0, glows = 0, billboards = 0;
    std::uint32_t meshesVisible = 0, meshesTotal = 0;
    std::uint32_t octreeVisible = 0, octreeVisited = 0, cacheGroupsVisible = 0, cacheGroupsVisited = 0;
};

// What the Bones switch draws of a character's joints: nothing, a line from each joint
// to its parent over the body (a skeleton), or a box at each joint.
enum : unsigned char { BONES_HIDDEN = 0, BONES_AS_LINES = 1, BONES_AS_BOXES = 2 };

// What the engine is doing, as a crash report names it.
enum EngineState {
    ENGINE_IDLE,
    ENGINE_LOADING,
    ENGINE_LOADED,
    ENGINE_SAVING,
    ENGINE_SAVED,
    ENGINE_RENDERING,
    ENGINE_RENDERED
};

// What the renderer shares with every system that draws: the active camera, the
// settings mirrored from settings.ini, frame timing, the frame's counters and the texts
// the overlay and the crash report show.
class CRenderContext : public CFrameCounters {
public:
    enum { INFO_SLOTS = 21, INFO_SIZE = 200 };

    CCamera *camera = nullptr;
    std::uint32_t settingsStamp = 0;
    // The view's size, kept even while no camera is current, so that a camera that
    // becomes current can take it over.
    int viewportWidth = 0, viewportHeight = 0;

    // Settings, in the order settings.ini lists them (see CRenderer::loadSettings).
    unsigned char categoryBase = 1, categoryScene = 1, categoryCache = 1, categoryCheck = 1, categoryRoad = 1,
                  categoryTree = 1, categoryAnimate = 1;
    unsigned char meshInstancing = 1, meshGlows = 1, meshMirrors = 1, meshSectors = 2, meshHidden = 2,
                  meshOccluders = 2, meshAreas = 2;
    unsigned char dummyAABBs = 0, dummyDummies = 1, dummyGlows = 0, dummyTargets = 1, dummyBones = 1,
                  dummyProxies = 1, dummyLights = 0;
    unsigned char sceneOctreeGrid = 0, sceneOctreeAABBs = 0;
    unsigned char cacheGroups = 0, cacheAABBs = 0;
    // The kinds of waypoints the Check overlay shows, and the collision grid of Tree.
    unsigned char checkPedestrian = 1, checkAI = 1, checkRail = 1, checkOther = 1, treeGrid = 0;
    // Whether a mission shows what the game never does (navigation, collision, sectors,
    // occluders, areas, hidden meshes, helper boxes); off, the first view is the game's.
    // Each kind's own switch says which of them show when it is on.
    unsigned char hiddenData = 0;
    // Markers of the game's logic: the player's start, generators, triggers, sounds, effects.
    unsigned char logicPlayer = 0, logicGenerators = 0, logicTriggers = 0, logicSounds = 0, logicEffects = 0;
    std::int32_t mode = 0; // 0 solid, 1 pick, 2 wireframe
    unsigned char shadingUse = 1, shadingBackdrop = 1, shadingFog = 1, shadingBillboarding = 1,
                  shadingTwoSided = 1, shadingSorting = 1, shadingAlpha = 2, shadingEnv = 1;
    signed char shadingDiffuse = -1;
    unsigned char shadingMaxLights = 8, shadingLightmaps = 1;
    std::int32_t filtering = 0;
    // A level of detail every mesh draws with (the last one it has when it has fewer),
    // or -1 to choose by distance; set while a single model is looked at.
    std::int32_t forcedLod = -1;

    // Frame timing.
    std::uint32_t previousTick = 0, currentTick = 0;
    std::uint32_t lastMemorySample = 0; // when the memory figures were read
    bool memorySampled = false;
    bool timePassed = false;
    float fps = 0.0f;
    // Frames came one after another up to this one (the camera moving, something
    // playing); when they did not, the time since the last frame is how long the view
    // waited, and the overlay says the view is idle instead of a frame rate.
    bool framesFlowing = false, fpsIdle = false;
    float step = 1.0f;

    // The texture counters, never reset (the frame's are the base's, zeroed after every frame).
    std::uint32_t texturesProcessed = 0, texturesRegistered = 0;

    char systemInfo[INFO_SLOTS][INFO_SIZE] = {};
    unsigned long threadCount = 0;
    // What the engine was doing, for a crash report (read by a signal handler).
    volatile std::sig_atomic_t engineState = ENGINE_IDLE;
    std::string gamePath;

    void zeroFrameCounters();
    // Copies text into an information slot, cut to fit.
    void setInfo(int slot, const std::string &text);
};

// While alive, leaves out of `context` what is hidden data unless its Hidden Data switch
// is on, and gives the switches back as they were: a mission is drawn and picked in it.
class CGameView {
public:
    explicit CGameView(CRenderContext &context);
    ~CGameView();
    CGameView(const CGameView &) = delete;
    CGameView &operator=(const CGameView &) = delete;

private:
    CRenderContext &c;
    unsigned char saved[10] = {};
};

class CRenderer {
public:
    int init(const CSystems &systems, CFrameScene *scene);
    // Reads every renderer setting, writing defaults back for missing ones.
    void loadSettings();
    // 0 nothing drawn (not initialised), 1 frame drawn, 2 frame drawn and the camera moved.
    int renderFrame();
    // The frame in two halves around the scene drawing: timing, clearing, the camera
    // step, the view and the frustum; then the overlay and the counters' reset.
    // beginFrame answers whether the camera moved.
    bool beginFrame();
    void endFrame();
    void resize(int width, int height);
    // event 1 key pressed, 0 released, 2 a movement step; returns whether the step moved.
    bool cameraKey(int key, int event);
    void cameraLook(int screenX, int screenY, bool dragging);
    void setCameraSpeed(float speed);
    void setCameraLod(float lod);
    void setCameraRange(float near, float far);

    void updateTiming();
    void collectSystemInfo();
    void sampleMemory();
    // The overlay's eight lines for the current context; the second is split in two
    // parts (frame rate, counters) that are drawn over each other.
    std::vector<std::string> statisticsLines(std::string *fpsPart = nullptr,
                                             std::string *countersPart = nullptr) const;
    void drawStatistics();
    void drawAxes();
    void drawText(const char *text, bool rightAligned);
    // The centred lines shown while no mission is open.
    void drawEmptyHint();

    CRenderContext context;
    int state = 1; // 1 until initialised, then 0
    // Whether frames end with the statistics text and the axes (a picture taken without
    // them turns it off for its frame).
    bool overlay = true;

    CSystems systems;             // as init was given them
    CFrameScene *scene = nullptr; // the missions, drawn every frame
};
