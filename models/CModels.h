#pragma once

class CFilesystem;
class CFrustum;
class CGlExtensions;
class CIni;
class CLogger;
class CMaps;
class CRenderContext;
class CShaders;

// The unit box that helper views draw; its GL buffers are made once the context is up.
class CModelDummyBox {
public:
    void createBuffers();
};

// Loads every 4DS model once and shares it by index.
class CModels {
public:
    int init(CFilesystem *filesystem, CIni *settings, CLogger *log, CMaps *maps, CGlExtensions *extensions,
             CShaders *shaders, CFrustum *frustum);

    CModelDummyBox dummyBox;

    CFilesystem *filesystem = nullptr;
    CIni *settings = nullptr;
    CLogger *log = nullptr;
    CMaps *maps = nullptr;
    CGlExtensions *extensions = nullptr;
    CShaders *shaders = nullptr;
    CFrustum *frustum = nullptr;
    CRenderContext *renderState = nullptr;
};
