// Loading speed of 4DS models: a typical small model, and damaged files whose counts
// claim billions of elements (these must load, or fail, in well under a second).

#include "app/CHeadlessEngine.h"
#include "tools/gamewriter/BmpWriter.h"
#include "tools/gamewriter/FourDsWriter.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

using namespace gamewriter::fourds;

namespace {

CHeadlessEngine *engine = nullptr;
std::string folder;

std::string writeModel(const std::string &name, const Model &model)
{
    const std::string path = folder + "/" + name;
    gamewriter::writeFile(path, write(model));
    return path;
}

void load(benchmark::State &state, const std::string &path)
{
    for (auto _ : state) {
        // A fresh registry each time, so the file is really read.
        engine->models.releaseModels();
        C4dsModelInstance instance;
        benchmark::DoNotOptimize(engine->loadModel(path, instance));
    }
}

void BM_LoadSmallModel(benchmark::State &state)
{
    Model model;
    model.materials.resize(4);
    for (int i = 0; i < 20; ++i)
        model.meshes.push_back(box("box" + std::to_string(i), 1, 1));
    load(state, writeModel("small.4ds", model));
}
BENCHMARK(BM_LoadSmallModel)->Unit(benchmark::kMicrosecond);

void BM_LoadAbsurdCounts(benchmark::State &state)
{
    Model model;
    Mesh mirror;
    mirror.visualType = 8;
    mirror.vertexCount = 0xffffffffu;
    mirror.faceCount = 0xffffffffu;
    Mesh lod = quad("lod", 1, 0);
    lod.lods[0].vertexCount = 65535;
    model.meshes = {lod, mirror};
    load(state, writeModel("absurd.4ds", model));
}
BENCHMARK(BM_LoadAbsurdCounts)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    folder = std::filesystem::temp_directory_path().string() + "/quarlow_bench_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    CHeadlessEngine headless;
    headless.log.mirrorToStderr = false;
    if (!headless.start(folder))
        return 1;
    engine = &headless;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    return 0;
}
