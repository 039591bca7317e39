#pragma once

#include "engine/CFilesystem.h"
#include "engine/CIni.h"
#include "engine/CLogger.h"
#include "math/CFrustum.h"
#include "models/CModels.h"
#include "render/CGlExtensions.h"
#include "render/CMaps.h"
#include "render/CMapsLoader.h"
#include "render/CRenderer.h"
#include "render/CShaders.h"
#include "scene/CMissions.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <memory>
#include <string>

// The engine's systems started in the viewer's order on a hidden GL context, for
// the command-line tool. Its settings live only in memory: settings.ini is never
// read or written.
class CHeadlessEngine {
public:
    // False when no OpenGL context could be made.
    bool start(const std::string &gamePath);
    // Runs texture loading steps until none is pending.
    void loadAllTextures();

    CLogger log;
    CFilesystem filesystem;
    CIni settings;
    CMaps maps;
    CMapsLoader mapsLoader;
    CGlExtensions glExtensions;
    CShaders shaders;
    CFrustum frustum;
    CModels models;
    CMissions missions;
    CRenderer renderer;

private:
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
};
