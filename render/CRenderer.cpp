#include "render/CRenderer.h"

#include "engine/CLogger.h"
#include "render/CMaps.h"
#include "render/CShaders.h"

#include <GL/gl.h>

int CRenderer::init(CFilesystem *fs, CIni *ini, CLogger *logger, CMaps *textures, CGlExtensions *ext,
                    CShaders *programs, CFrustum *planes, CModels *modelSystem, CMissions *missionSystem)
{
    filesystem = fs;
    settings = ini;
    log = logger;
    maps = textures;
    extensions = ext;
    shaders = programs;
    frustum = planes;
    models = modelSystem;
    missions = missionSystem;
    log->print("Initializing Renderer System...");
    if (maps)
        maps->renderState = &context;
    if (shaders)
        shaders->renderState = &context;
    initialised = true;
    log->print("_aDone.");
    return 0;
}

void CRenderer::loadSettings() {}

int CRenderer::renderFrame()
{
    if (!initialised)
        return 0;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return 1;
}

void CRenderer::resize(int, int) {}

void CRenderer::cameraKey(int, int) {}

void CRenderer::cameraLook(int, int, bool) {}

void CRenderer::setCameraLod(float) {}
