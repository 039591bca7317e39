#pragma once

#include "render/CFrameScene.h"

#include <string>

class CFilesystem;
class CFrustum;
class CGlExtensions;
class CIni;
class CLogger;
class CMaps;
class CModels;
class CRenderContext;
class CShaders;

// The open missions, one of them active.
class CMissions : public CFrameScene {
public:
    int init(CFilesystem *filesystem, CIni *settings, CLogger *log, CMaps *maps, CGlExtensions *extensions,
             CShaders *shaders, CFrustum *frustum, CModels *models);
    // Loads a mission from its scene2.bin; 0 on success.
    int load(const std::string &path, int openMode);
    void setRenderState(CRenderContext *context) override { renderState = context; }
    // Draws the active mission; nothing while none is open.
    void draw() override;

    CFilesystem *filesystem = nullptr;
    CIni *settings = nullptr;
    CLogger *log = nullptr;
    CMaps *maps = nullptr;
    CGlExtensions *extensions = nullptr;
    CShaders *shaders = nullptr;
    CFrustum *frustum = nullptr;
    CRenderContext *renderState = nullptr;
    CModels *models = nullptr;
};
