// A whole mission as the viewer opens it: the input is its scene2.bin; the folder
// also holds a small scene.4ds, a cache.bin and models written by our writer. The
// mission is loaded, lit, lightmapped and drawn once, then closed.

#include "app/core/CHeadlessEngine.h"
#include "tests/fuzz/FuzzFile.h"
#include "tools/gamewriter/BmpWriter.h"
#include "tools/gamewriter/FourDsWriter.h"
#include "tools/gamewriter/SceneWriter.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

CHeadlessEngine *engine()
{
    static int argc = 1;
    static char name[] = "fuzz_mission";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *application = new QCoreApplication(argc, argv);
    static CHeadlessEngine *started = nullptr;
    if (!started) {
        (void)application;
        const std::string folder = writeInput("unused", nullptr, 0);
        const std::string root = folder.substr(0, folder.rfind('/'));
        std::filesystem::create_directories(root + "/models");
        std::filesystem::create_directories(root + "/missions/m");
        gamewriter::fourds::Model crate;
        crate.meshes = {gamewriter::fourds::box("crate", 1, 0), gamewriter::fourds::quad("wall", 2, 0)};
        gamewriter::writeFile(root + "/models/crate.4ds", gamewriter::fourds::write(crate));
        gamewriter::writeFile(root + "/missions/m/scene.4ds", gamewriter::fourds::write(crate));
        std::vector<gamewriter::scene::Group> groups(1);
        groups[0].members = {gamewriter::scene::Placed{"crate", {1, 0, 1}, {1, 0, 0, 0}, {1, 1, 1}}};
        gamewriter::writeFile(root + "/missions/m/cache.bin",
                              gamewriter::scene::write(gamewriter::scene::cache(groups)));
        started = new CHeadlessEngine;
        started->log.mirrorToStderr = false;
        if (!started->start(root))
            std::abort();
    }
    return started;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    CHeadlessEngine *e = engine();
    const std::string probe = writeInput("unused", nullptr, 0);
    const std::string root = probe.substr(0, probe.rfind('/'));
    const std::string path = root + "/missions/m/scene2.bin";
    if (FILE *file = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    e->missions.load(path, OPEN_READ);
    if (e->missions.active && e->missions.active->state == MISSION_LOADED)
        e->renderMission(32, 32, nullptr, false);
    while (!e->missions.missions.empty())
        e->missions.close(0);
    // Each input as a fresh viewer would open it: the models an input names (every one
    // a new entry, as the registry keeps even the ones that failed) would otherwise pile
    // up over a million inputs.
    e->models.releaseModels();
    return 0;
}
