// Animations: the 5DS reader's speed over a large animation (bytes a second, beside a
// plain copy of the same bytes), a corpus the size of the game's read on both cores, and
// one frame of 100 walking characters: each posed and its body skinned.

#include "models/C4dsModel.h"
#include "models/C5dsAnimation.h"
#include "models/Skinning.h"
#include "tools/gamewriter/FiveDsWriter.h"
#include "tools/gamewriter/FourDsWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <future>
#include <string>
#include <vector>

namespace fd = gamewriter::fiveds;

namespace {

// A character animation as the game's are: 21 tracks of rotation keys on every frame
// and a moving base, `frames` long (about 80 KB at 200 frames).
std::vector<std::uint8_t> longAnimation(int frames)
{
    fd::Animation a = fd::walk();
    a.endFrame = static_cast<std::uint16_t>(frames);
    for (fd::Track &t : a.tracks) {
        if (t.name == "notify")
            continue;
        t.rotation.frames.clear();
        t.rotation.values.clear();
        for (int f = 0; f <= frames; ++f) {
            const float angle = 0.3f * std::sin(f * 0.2f);
            t.rotation.frames.push_back(static_cast<std::uint16_t>(f));
            t.rotation.values.push_back({std::cos(angle / 2), std::sin(angle / 2), 0, 0});
        }
    }
    return fd::write(a);
}

void readAnimation(benchmark::State &state)
{
    const std::vector<std::uint8_t> bytes = longAnimation(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        C5dsAnimation animation;
        std::vector<std::string> warnings;
        benchmark::DoNotOptimize(animation.read(bytes.data(), bytes.size(), "a.5ds", warnings));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(readAnimation)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

void copyBytes(benchmark::State &state)
{
    const std::vector<std::uint8_t> bytes = longAnimation(static_cast<int>(state.range(0)));
    std::vector<std::uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(copyBytes)->Arg(2000)->Unit(benchmark::kMicrosecond);

// 200 MB of animations (2,500 files of 80 KB) read on two threads, as a data folder's
// catalogue would be.
void readCorpusOnTwoCores(benchmark::State &state)
{
    const std::vector<std::uint8_t> bytes = longAnimation(200);
    const int files = static_cast<int>(200.0 * 1024 * 1024 / bytes.size());
    for (auto _ : state) {
        auto half = [&](int count) {
            std::size_t tracks = 0;
            for (int i = 0; i < count; ++i) {
                C5dsAnimation animation;
                std::vector<std::string> warnings;
                animation.read(bytes.data(), bytes.size(), "a.5ds", warnings);
                tracks += animation.tracks.size();
            }
            return tracks;
        };
        std::future<std::size_t> other = std::async(std::launch::async, half, files / 2);
        benchmark::DoNotOptimize(half(files - files / 2) + other.get());
    }
    state.counters["files"] = files;
}
BENCHMARK(readCorpusOnTwoCores)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of 100 characters: each posed at its own moment and its body skinned.
void poseAndSkinCharacters(benchmark::State &state)
{
    const std::vector<std::uint8_t> modelBytes =
        gamewriter::fourds::write(gamewriter::fourds::character("a.bmp"));
    C4dsModel model;
    model.path = "character.4ds";
    std::vector<std::string> messages;
    std::uint64_t consumed = 0;
    model.read(modelBytes.data(), modelBytes.size(), model.path, messages, consumed);
    const std::vector<std::uint8_t> animationBytes = longAnimation(200);
    C5dsAnimation animation;
    std::vector<std::string> warnings;
    animation.read(animationBytes.data(), animationBytes.size(), "walk.5ds", warnings);
    const CAnimationBinding binding = bindAnimation(animation, model);
    std::vector<C4dsModelInstance> characters(100);
    for (C4dsModelInstance &c : characters)
        model.setUpInstance(&c);
    std::vector<float> vertices;
    float clock = 0;
    for (auto _ : state) {
        clock += 40;
        for (std::size_t i = 0; i < characters.size(); ++i) {
            const float ms =
                std::fmod(clock + 37.0f * static_cast<float>(i), animation.endFrame * ANIMATION_FRAME_MS);
            applyPose(model, poseAt(animation, binding, model, animationFrameAt(animation, ms)),
                      characters[i]);
            skinnedVertices(model, 0, 0, characters[i], vertices);
            benchmark::DoNotOptimize(vertices.data());
        }
    }
    state.counters["vertices"] = static_cast<double>(model.meshes[0].standard.lods[0].vertices.size());
}
BENCHMARK(poseAndSkinCharacters)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
