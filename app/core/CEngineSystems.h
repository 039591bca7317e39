#pragma once

#include "engine/CFilesystem.h"
#include "engine/CIni.h"
#include "engine/CLogger.h"
#include "engine/CWorkers.h"
#include "math/CFrustum.h"
#include "models/CModels.h"
#include "render/CGlExtensions.h"
#include "render/CMaps.h"
#include "render/CMapsLoader.h"
#include "render/CRenderer.h"
#include "render/CShaders.h"
#include "scene/CMissions.h"

// Every system of the engine, owned by value, in the order they are started: each
// is given pointers to the ones before it. The viewer's GL view and the headless
// engine of the command-line tool are both built on this one list.
class CEngineSystems {
public:
    CEngineSystems() = default;
    CEngineSystems(const CEngineSystems &) = delete;
    CEngineSystems &operator=(const CEngineSystems &) = delete;

    // Initialises every system in the fixed order, then loads the OpenGL entry
    // points, lists the shader programs and loads the built-in textures. Needs the
    // GL context current.
    // With `graphics` false nothing is asked of OpenGL: no entry points are loaded and
    // textures are decoded but not uploaded, so files can be checked without a display.
    void startSystems(bool graphics = true);

    // Threads that read files ahead for the models system (first, so it goes last).
    CWorkers workers;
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
};
