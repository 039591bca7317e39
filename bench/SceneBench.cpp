// Finding one's way in a city-sized mission: building its outline, filtering it as a
// user types, and picking what a pixel of the view shows. Runs without a display: the
// mission is read and set up as the viewer does, without uploading anything.

#include "app/core/CHeadlessEngine.h"
#include "app/core/gltf/CGltfExport.h"
#include "engine/CDataCatalogue.h"
#include "scene/COutline.h"
#include "scene/MissionPicking.h"
#include "scene/MissionRoles.h"
#include "scene/Selection.h"
#include "tools/gamewriter/BmpWriter.h"
#include "tools/gamewriter/FourDsWriter.h"
#include "tools/gamewriter/SceneWriter.h"
#include "tools/sampledata/City.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

namespace {

CHeadlessEngine *engine = nullptr;

CMission &mission() { return *engine->missions.active; }

void outlineBuild(benchmark::State &state)
{
    for (auto _ : state) {
        COutline outline;
        outline.build(mission(), engine->models);
        benchmark::DoNotOptimize(outline.rows.data());
    }
}
BENCHMARK(outlineBuild)->Unit(benchmark::kMillisecond);

// One keystroke's filtering, from a single letter (most rows match) to a whole name.
void outlineFilter(benchmark::State &state, const char *text)
{
    COutline outline;
    outline.build(mission(), engine->models);
    std::size_t shown = 0;
    for (auto _ : state) {
        const COutlineView view = outline.view(text);
        shown = view.shown;
        benchmark::DoNotOptimize(view.position.data());
    }
    state.counters["rows"] = static_cast<double>(outline.rows.size());
    state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK_CAPTURE(outlineFilter, letter, "a")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(outlineFilter, word, "lamp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(outlineFilter, none, "no such object")->Unit(benchmark::kMillisecond);

// A pick at each of a grid of pixels of a 1280x720 view down the street, at eye height.
void pick(benchmark::State &state)
{
    CMission &m = mission();
    CCamera &camera = m.camera;
    CAabb box = m.sceneModel.bounds;
    camera.x = (box.min.x + box.max.x) / 2;
    camera.y = box.min.y + 1.7f;
    camera.z = box.min.z + (box.max.z - box.min.z) * 0.3f;
    camera.rx = 5;
    camera.ry = 0;
    camera.width = 1280;
    camera.height = 720;
    engine->renderer.context.camera = &camera;
    std::size_t picks = 0, hits = 0;
    for (auto _ : state) {
        for (int y = 40; y < 720; y += 80)
            for (int x = 40; x < 1280; x += 80) {
                CMissionHit hit;
                hits += pickView(m, engine->models, engine->renderer.context, static_cast<float>(x),
                                 static_cast<float>(y), 1280, 720, hit);
                ++picks;
            }
    }
    engine->renderer.context.camera = nullptr;
    state.counters["hitShare"] = picks ? static_cast<double>(hits) / static_cast<double>(picks) : 0.0;
    state.SetItemsProcessed(static_cast<std::int64_t>(picks)); // picks per second
}
BENCHMARK(pick)->Unit(benchmark::kMillisecond);

// The whole city written as one .glb, as File > Export and quarlow-cli export write it.
void exportCity(benchmark::State &state)
{
    const std::string out = (std::filesystem::temp_directory_path() / "quarlow_bench_city.glb").string();
    for (auto _ : state) {
        CGltfExport exporter(*engine, CGltfOptions());
        exporter.addMission(mission());
        std::string error;
        if (!exporter.write(out, error))
            state.SkipWithError(error.c_str());
        state.counters["nodes"] = static_cast<double>(exporter.nodeCount());
        state.counters["meshes"] = static_cast<double>(exporter.meshCount());
    }
    state.counters["fileMB"] = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakRssMB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::filesystem::remove(out);
}
BENCHMARK(exportCity)->Unit(benchmark::kMillisecond)->Iterations(2);

// The data browser's lists for a data folder the size of the game's: 79 missions,
// 2,900 models and 4,600 textures among 12,000 files.
std::vector<CServedFile> gameSizedFolder()
{
    std::vector<CServedFile> files;
    char name[96];
    for (int i = 0; i < 79; ++i) {
        std::snprintf(name, sizeof name, "missions/mission%02d/scene2.bin", i);
        files.push_back({name, 100000, "A0.dta"});
        std::snprintf(name, sizeof name, "missions/mission%02d/scene.4ds", i);
        files.push_back({name, 1000000, "A0.dta"});
    }
    for (int i = 0; i < 2900; ++i) {
        std::snprintf(name, sizeof name, "models/Model_%04d_%s.4ds", i, i % 3 ? "lamp" : "house");
        files.push_back({name, 50000, "A2.dta"});
    }
    for (int i = 0; i < 4600; ++i) {
        std::snprintf(name, sizeof name, "maps/TEX%04d%s.bmp", i, i % 5 ? "WALL" : "road");
        files.push_back({name, 65536, "A1.dta"});
    }
    for (int i = 0; i < 4400; ++i) {
        std::snprintf(name, sizeof name, "sounds/s%04d.wav", i);
        files.push_back({name, 30000, "A3.dta"});
    }
    return files;
}

void catalogueBuild(benchmark::State &state)
{
    const std::vector<CServedFile> files = gameSizedFolder();
    for (auto _ : state) {
        CDataCatalogue catalogue;
        catalogue.build(files);
        benchmark::DoNotOptimize(catalogue.textures.data());
    }
}
BENCHMARK(catalogueBuild)->Unit(benchmark::kMillisecond);

void catalogueFilter(benchmark::State &state, const char *text)
{
    CDataCatalogue catalogue;
    catalogue.build(gameSizedFolder());
    std::size_t shown = 0;
    for (auto _ : state) {
        const std::vector<int> rows = CDataCatalogue::filter(catalogue.textures, text);
        shown = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["textures"] = static_cast<double>(catalogue.textures.size());
    state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK_CAPTURE(catalogueFilter, letter, "w")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(catalogueFilter, word, "road")->Unit(benchmark::kMillisecond);

// A scene2.bin of n objects, each hung on the one before it by name (a chain), loaded
// and linked as the viewer does; the city stays the active mission.
std::filesystem::path benchRoot;

// Loads the mission once per iteration, as the viewer does, and closes it again
// untimed; the city stays the active mission.
void loadAgainAndAgain(benchmark::State &state, const std::filesystem::path &scene2)
{
    const int city = engine->missions.activeIndex;
    for (auto _ : state) {
        if (engine->missions.load(scene2.string(), OPEN_READ) != MISSION_LOADED)
            state.SkipWithError("the mission did not load");
        state.PauseTiming();
        engine->missions.close(engine->missions.activeIndex);
        engine->missions.setActive(city);
        state.ResumeTiming();
    }
}

// The whole load of the city, and beside it what reading its logic (actors, scripts,
// sounds, effects, texts) and binding it to the loaded frames adds to that load.
void loadCity(benchmark::State &state)
{
    loadAgainAndAgain(state, benchRoot / "missions" / "city" / "scene2.bin");
}
BENCHMARK(loadCity)->Unit(benchmark::kMillisecond)->Iterations(3);

void readCityLogic(benchmark::State &state)
{
    CMission &m = mission();
    for (auto _ : state) {
        CMissionRoles roles;
        std::vector<std::string> lines;
        roles.read(engine->filesystem, m.path, m.dataFolder, OPEN_READ, "en", lines);
        roles.bind(m.scene, engine->models.modelOf(m.sceneModel), engine->models);
        state.counters["actors"] = static_cast<double>(roles.logic.actors.size());
        benchmark::DoNotOptimize(roles.places.data());
    }
}
BENCHMARK(readCityLogic)->Unit(benchmark::kMillisecond);

void linkObjects(benchmark::State &state)
{
    namespace sc = gamewriter::scene;
    const int n = static_cast<int>(state.range(0));
    const std::filesystem::path folder = benchRoot / "missions" / ("chain" + std::to_string(n));
    std::filesystem::create_directories(folder);
    sc::Scene scene;
    for (int i = 0; i < n; ++i) {
        sc::Object o;
        o.type = 6; // a dummy
        o.name = "object" + std::to_string(i);
        if (i > 0)
            o.parent = "object" + std::to_string(i - 1);
        o.position = sc::Vec3{1, 0, 0};
        scene.objects.push_back(o);
    }
    gamewriter::writeFile((folder / "scene2.bin").string(), sc::write(sc::scene(scene)));
    loadAgainAndAgain(state, folder / "scene2.bin");
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(linkObjects)->Arg(10000)->Arg(40000)->Arg(200000)->Unit(benchmark::kMillisecond);

// A scene model of f frames and a scene2.bin of o hidden objects, each hung on a frame
// of the scene model by name: the links, hiding and lightmaps go through every pair
// unless frames are looked up by name.
void linkToSceneFrames(benchmark::State &state)
{
    namespace sc = gamewriter::scene;
    namespace fd = gamewriter::fourds;
    const int frames = static_cast<int>(state.range(0)), objects = static_cast<int>(state.range(1));
    const std::filesystem::path folder =
        benchRoot / "missions" / ("frames" + std::to_string(frames) + "_" + std::to_string(objects));
    std::filesystem::create_directories(folder);
    fd::Model model;
    for (int i = 0; i < frames; ++i) {
        fd::Mesh frame;
        frame.type = 6; // a dummy
        frame.name = "frame" + std::to_string(i);
        model.meshes.push_back(frame);
    }
    gamewriter::writeFile((folder / "scene.4ds").string(), fd::write(model));
    sc::Scene scene;
    for (int i = 0; i < objects; ++i) {
        sc::Object o;
        o.type = 6;
        o.name = "object" + std::to_string(i);
        o.parent = "frame" + std::to_string((i * 7) % frames);
        o.hidden = true;
        scene.objects.push_back(o);
    }
    gamewriter::writeFile((folder / "scene2.bin").string(), sc::write(sc::scene(scene)));
    loadAgainAndAgain(state, folder / "scene2.bin");
    state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(linkToSceneFrames)->Args({16384, 10000})->Args({65535, 40000})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("quarlow_scene_bench_" + std::to_string(::getpid()));
    if (!writeCity(root, 1)) {
        std::fprintf(stderr, "the city could not be written\n");
        return 1;
    }
    benchRoot = root;
    CHeadlessEngine headless;
    headless.log.mirrorToStderr = false;
    headless.startWithoutGraphics(root.string());
    if (headless.missions.load((root / "missions/city/scene2.bin").string(), OPEN_READ) != MISSION_LOADED) {
        std::fprintf(stderr, "the city did not load\n");
        return 1;
    }
    engine = &headless;
    std::fprintf(stderr, "city: %zu objects, %zu cached\n", headless.missions.active->scene.objects.size(),
                 headless.missions.active->cache.instanceCount());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    engine = nullptr;
    std::filesystem::remove_all(root);
    return 0;
}
