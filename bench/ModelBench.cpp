// Reading speed of the game's formats through the engine, each next to a plain read
// of the same bytes: 4DS models (read and uploaded), BMP textures (decoded, and
// decoded and uploaded with their mipmaps) and the chunk tree of a city-sized
// scene2.bin. Also damaged 4DS files whose counts claim billions of elements (these
// must load, or fail, in well under a second), and the frame of a model of 65,535
// dummies.

#include "app/core/CHeadlessEngine.h"
#include "engine/Platform.h"
#include "scene/CSceneNode.h"
#include "tools/gamewriter/BmpWriter.h"
#include "tools/gamewriter/FourDsWriter.h"
#include "tools/gamewriter/SceneWriter.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The file read whole with stdio, for comparison.
void plainRead(benchmark::State &state, const std::string &path)
{
    std::vector<char> buffer(1 << 20);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        FILE *file = std::fopen(path.c_str(), "rb");
        std::size_t got;
        while (file && (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
            bytes += static_cast<std::int64_t>(got);
        if (file)
            std::fclose(file);
    }
    state.SetBytesProcessed(bytes);
}

std::int64_t fileSize(const std::string &path)
{
    return static_cast<std::int64_t>(std::filesystem::file_size(path));
}

// About 47 MB: 108 meshes of 19,200 triangles each.
const std::string &largeModel()
{
    static const std::string path = [] {
        Model model;
        Material material;
        material.diffuseName = "large.bmp";
        model.materials = {material};
        for (int i = 0; i < 108; ++i) {
            Mesh mesh;
            mesh.name = "part" + std::to_string(i);
            mesh.position = {static_cast<float>(i % 12) * 3, 0, static_cast<float>(i / 12) * 3};
            mesh.lods.push_back(gridBox({1, 1, 1}, 40, 1));
            model.meshes.push_back(mesh);
        }
        return writeModel("large.4ds", model);
    }();
    return path;
}

void BM_LoadLargeModel(benchmark::State &state)
{
    const std::string &path = largeModel();
    load(state, path);
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}
BENCHMARK(BM_LoadLargeModel)->Unit(benchmark::kMillisecond);

// The reader alone: the file's bytes (read once, before timing) into the model's
// fields; no textures registered, nothing uploaded. What a worker thread does.
void BM_ReadLargeModel(benchmark::State &state)
{
    const std::string &path = largeModel();
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                           std::istreambuf_iterator<char>());
    for (auto _ : state) {
        C4dsModel model;
        model.path = path;
        std::vector<std::string> messages;
        std::uint64_t consumed = 0;
        benchmark::DoNotOptimize(model.read(bytes.data(), bytes.size(), path, messages, consumed));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadLargeModel)->Unit(benchmark::kMillisecond);

// The same through the file service: opened (the file read whole into fresh memory),
// then read.
void BM_OpenAndReadLargeModel(benchmark::State &state)
{
    const std::string &path = largeModel();
    for (auto _ : state) {
        C4dsModel model;
        benchmark::DoNotOptimize(model.load(engine->models.drawSystems, path, OPEN_READ));
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}
BENCHMARK(BM_OpenAndReadLargeModel)->Unit(benchmark::kMillisecond);

void BM_PlainReadLargeModel(benchmark::State &state) { plainRead(state, largeModel()); }
BENCHMARK(BM_PlainReadLargeModel)->Unit(benchmark::kMillisecond);

const std::string &largeBmp()
{
    static const std::string path = [] {
        gamewriter::Bmp bmp;
        bmp.width = bmp.height = 512;
        for (int i = 0; i < 512 * 512; ++i)
            bmp.pixels.push_back(static_cast<std::uint32_t>(i * 2654435761u) & 0xffffff);
        const std::string where = folder + "/large.bmp";
        gamewriter::writeFile(where, bmp.bytes());
        return where;
    }();
    return path;
}

void BM_DecodeBmp(benchmark::State &state)
{
    const std::string &path = largeBmp();
    for (auto _ : state) {
        CImage image;
        image.filesystem = &engine->filesystem;
        benchmark::DoNotOptimize(image.load(path, OPEN_READ));
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}
BENCHMARK(BM_DecodeBmp)->Unit(benchmark::kMillisecond);

void BM_LoadTexture(benchmark::State &state)
{
    const std::string &path = largeBmp();
    std::string prefix = folder + "/";
    for (auto _ : state) {
        // A new name each time ("dir/./large.bmp", "dir/././large.bmp", ...): the
        // texture system registers a path once.
        prefix += "./";
        engine->maps.addMap(prefix + "large.bmp", "bench", OPEN_READ);
        engine->loadAllTextures();
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}
// Textures are never given back, so the number of rounds is kept small.
BENCHMARK(BM_LoadTexture)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_PlainReadBmp(benchmark::State &state) { plainRead(state, largeBmp()); }
BENCHMARK(BM_PlainReadBmp)->Unit(benchmark::kMillisecond);

// 3,000 objects and 800 vertex-colour lightmaps, as in a city.
const std::string &largeScene()
{
    static const std::string path = [] {
        using namespace gamewriter::scene;
        Scene scene;
        for (int i = 0; i < 3000; ++i) {
            Object object;
            object.type = 4;
            object.name = "object" + std::to_string(i);
            object.model = "prop" + std::to_string(i % 800) + ".4ds";
            object.position = Vec3{static_cast<float>(i), 0, 0};
            object.rotationWxyz = std::array<float, 4>{1, 0, 0, 0};
            scene.objects.push_back(object);
        }
        for (int i = 0; i < 800; ++i) {
            LightmapLod lod;
            lod.vertexCount = 625;
            lod.colours.assign(625, {90, 90, 90, 0});
            Object lit;
            lit.name = "ground" + std::to_string(i);
            lit.lightmap = Lightmap{1, {LightmapLevel{0x21, 5, 1, {lod}}}};
            scene.objects.push_back(lit);
        }
        const std::string where = folder + "/scene2.bin";
        gamewriter::writeFile(where, gamewriter::scene::write(gamewriter::scene::scene(scene)));
        return where;
    }();
    return path;
}

void BM_ReadChunkTree(benchmark::State &state)
{
    const std::string &path = largeScene();
    for (auto _ : state) {
        CSceneNode root;
        benchmark::DoNotOptimize(loadSceneTree(root, &engine->filesystem, &engine->log, path, OPEN_READ, -1));
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}
BENCHMARK(BM_ReadChunkTree)->Unit(benchmark::kMillisecond);

void BM_PlainReadChunkTree(benchmark::State &state) { plainRead(state, largeScene()); }
BENCHMARK(BM_PlainReadChunkTree)->Unit(benchmark::kMillisecond);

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

// A frame of a model of 65,535 dummies (the most a model holds), each drawn as its box:
// the helper boxes are queued and sorted every frame. Budget: 0.5 s a frame.
void BM_DrawManyDummies(benchmark::State &state)
{
    Model model;
    for (int i = 0; i < 65535; ++i) {
        Mesh dummy;
        dummy.name = "dummy" + std::to_string(i);
        dummy.type = MESH_TYPE_DUMMY;
        dummy.position = {static_cast<float>(i % 256), 0, static_cast<float>(i / 256)};
        dummy.bounds = {{{-0.3f, -0.3f, -0.3f}, {0.3f, 0.3f, 0.3f}}};
        model.meshes.push_back(dummy);
    }
    const std::string path = writeModel("dummies.4ds", model);
    engine->models.releaseModels();
    C4dsModelInstance instance;
    if (engine->loadModel(path, instance) != MODEL_OK) {
        state.SkipWithError("the model did not load");
        return;
    }
    CCamera camera;
    CHeadlessEngine::frame(camera, instance.bounds);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine->render(instance, camera, 320, 240, nullptr, false));
    engine->models.releaseInstance(instance);
}
BENCHMARK(BM_DrawManyDummies)->Unit(benchmark::kMillisecond)->Iterations(5);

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
