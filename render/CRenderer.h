#pragma once

class CFilesystem;
class CFrustum;
class CGlExtensions;
class CIni;
class CLogger;
class CMaps;
class CMissions;
class CModels;
class CShaders;

// What the renderer shares with every system that draws: timing, statistics and
// the texts the overlay and the crash report show.
class CRenderContext {
public:
    float fps = 0.0f;
    // Advanced by the texture system, never reset.
    unsigned texturesProcessed = 0;
    unsigned texturesRegistered = 0;
};

class CRenderer {
public:
    int init(CFilesystem *filesystem, CIni *settings, CLogger *log, CMaps *maps, CGlExtensions *extensions,
             CShaders *shaders, CFrustum *frustum, CModels *models, CMissions *missions);
    // Reads the renderer's settings from the settings document.
    void loadSettings();
    // 0 nothing drawn (not initialised), 1 frame drawn, 2 frame drawn and the camera moved.
    int renderFrame();
    void resize(int width, int height);
    void cameraKey(int key, int pressed);
    void cameraLook(int x, int y, bool dragging);
    void setCameraLod(float lod);

    CRenderContext context;
    bool initialised = false;

    CFilesystem *filesystem = nullptr;
    CIni *settings = nullptr;
    CLogger *log = nullptr;
    CMaps *maps = nullptr;
    CGlExtensions *extensions = nullptr;
    CShaders *shaders = nullptr;
    CFrustum *frustum = nullptr;
    CModels *models = nullptr;
    CMissions *missions = nullptr;
};
