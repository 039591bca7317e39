// A 4DS model as the viewer loads it: through the models system, an instance set up
// as every owner does, its textures loaded (a model may name any texture) and one
// frame drawn. Every input gets a path of its own: the models system reads a path once.

#include "tests/fuzz/EngineOnce.h"
#include "tests/fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static unsigned long count = 0;
    const std::string probe = writeInput("unused", nullptr, 0);
    CHeadlessEngine &engine = engineOnce(probe.substr(0, probe.rfind('/')));
    const std::string path = writeInput("model" + std::to_string(count++ % 64) + ".4ds", data, size);
    // A fresh registry each time, as a path is read only once.
    engine.models.releaseModels();
    C4dsModelInstance instance;
    engine.loadModel(path, instance);
    engine.loadAllTextures();
    CCamera camera;
    CHeadlessEngine::frame(camera, instance.bounds);
    engine.render(instance, camera, 32, 32, nullptr, false);
    return 0;
}
