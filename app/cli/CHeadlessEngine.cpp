/*
 * Creates an offscreen compatibility-profile OpenGL context and then starts the engine's systems
 * on it. start() returns false at the first GL step that fails, before any system is initialised,
 * so the systems are usable only after it returned true.
 */
#include "app/cli/CHeadlessEngine.h"

bool CHeadlessEngine::start(const std::string &gamePath)
{
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    context = std::make_unique<QOpenGLContext>();
    context->setFormat(format);
    if (!context->create())
        return false;
    surface = std::make_unique<QOffscreenSurface>();
    // The surface takes the format the context really got, which may differ from the one asked
    // for, so that the two fit together in makeCurrent().
    surface->setFormat(context->format());
    surface->create();
    if (!context->makeCurrent(surface.get()))
        return false;

    filesystem.init(&log);
    settings.init(&filesystem, &log);
    maps.init(&filesystem, &settings, &log);
    glExtensions.init(&filesystem, &settings, &log);
    shaders.init(&filesystem, &settings, &log, &maps, &glExtensions);
    models.setSystems(&filesystem, &settings, &log, &maps, &glExtensions, &shaders, &frustum, nullptr, nullptr,
                      nullptr);
    missions.init(&filesystem, &settings, &log, &maps, &glExtensions, &shaders, &frustum, &models);
    renderer.init(&filesystem, &settings, &log, &maps, &glExtensions, &shaders, &frustum, &models, &missions);
    mapsLoader.init(&log, &maps);
    glExtensions.load();
    shaders.initShaderList();
    maps.loadDummyMaps();
    settings.setValue("Filesystem", "Path", gamePath);
    renderer.loadSettings();
    models.dummies.box.createBuffers();
    loadAllTextures();
    return true;
}

void CHeadlessEngine::loadAllTextures()
{
    // run() writes the next interval back and 100 means more is pending, so starting at 100 makes
    // the first step happen.
    unsigned int interval = 100;
    while (interval == 100)
        mapsLoader.run(&interval);
}
