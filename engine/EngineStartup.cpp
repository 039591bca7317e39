/*
 * Connects the engine's systems by handing each one pointers to those it works with, then does the
 * loading that needs them connected. The log and the frustum are only passed on, not initialised
 * here, so the log must be usable before the call.
 */
#include "engine/EngineStartup.h"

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

void startSystems(const CEngineSystems &s)
{
    // The log is all this one gets; the settings come next because they are handed the file
    // system.
    s.filesystem.init(&s.log);
    s.settings.init(&s.filesystem, &s.log);
    s.maps.init(&s.filesystem, &s.settings, &s.log);
    s.glExtensions.init(&s.filesystem, &s.settings, &s.log);
    s.shaders.init(&s.filesystem, &s.settings, &s.log, &s.maps, &s.glExtensions);
    s.models.setSystems(&s.filesystem, &s.settings, &s.log, &s.maps, &s.glExtensions, &s.shaders, &s.frustum, nullptr,
                        nullptr, nullptr);
    s.missions.init(&s.filesystem, &s.settings, &s.log, &s.maps, &s.glExtensions, &s.shaders, &s.frustum, &s.models);
    s.renderer.init(&s.filesystem, &s.settings, &s.log, &s.maps, &s.glExtensions, &s.shaders, &s.frustum, &s.models,
                    &s.missions);
    s.mapsLoader.init(&s.log, &s.maps);
    // Comes after every init call and ahead of the shader list and the textures.
    s.glExtensions.load();
    s.shaders.initShaderList();
    s.maps.loadDummyMaps();
}
