#include "app/core/CEngineSystems.h"

#include "engine/Platform.h"
#include "render/GlPlatform.h"

void CEngineSystems::startSystems(bool graphics)
{
    if (graphics)
        platform::warmUpGlDriver();
    filesystem.init(&log);
    settings.init(&filesystem, &log);
    maps.init(&filesystem, &settings, &log);
    glExtensions.init(&filesystem, &settings, &log);
    shaders.init(&filesystem, &settings, &log, &maps, &glExtensions);
    CSystems systems;
    systems.filesystem = &filesystem;
    systems.settings = &settings;
    systems.log = &log;
    systems.maps = &maps;
    systems.gl = &glExtensions;
    systems.shaders = &shaders;
    systems.frustum = &frustum;
    models.setSystems(systems);
    models.workers = &workers;
    maps.workers = &workers;
    missions.init(systems, &models);
    // The renderer lies below the models and the missions: it is handed the missions
    // as the scene its frame draws, and the models get its context from here.
    renderer.init(systems, &missions);
    models.setRenderState(&renderer.context);
    mapsLoader.init(&log, &maps);
    maps.uploads = graphics;
    if (graphics)
        glExtensions.load();
    shaders.initShaderList();
    maps.loadDummyMaps();
}
