// Reading files out of a game data archive (the blocks read, decrypted and unpacked)
// in bytes of output per second, next to a plain read of the same bytes from a loose
// file. Data: a city-sized model (mostly floats) and texture-like pictures, packed as
// the game packs them.

#include "engine/CArchive.h"
#include "tools/gamewriter/BmpWriter.h"
#include "tools/gamewriter/DtaWriter.h"
#include "tools/gamewriter/FourDsWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

// Both are filled once by makeData before the benchmarks run, and are only read after that.
std::string folder;
std::vector<gamewriter::dta::File> files;

// Draws a checkerboard of 8-pixel squares with a gradient in each colour. Only the lowest bit of
// the seed counts: it swaps the two kinds of square, so seeds 0 and 2 give the same picture. The
// gradient is added to the whole colour number, so from x = 64 on (0x40 + 192 = 0x100) it carries
// into the next byte.
std::vector<std::uint8_t> picture(int size, unsigned seed)
{
    gamewriter::Bmp bmp;
    bmp.width = bmp.height = size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            bmp.pixels.push_back(((x / 8 + y / 8 + seed) & 1) ? 0x806040u + static_cast<std::uint32_t>(x * 3)
                                                              : 0x203040u + static_cast<std::uint32_t>(y));
    return bmp.bytes();
}

void makeData()
{
    // The process number in the name keeps two runs at the same time out of each other's files.
    folder =
        (std::filesystem::temp_directory_path() / ("archive_bench_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    using namespace gamewriter::fourds;
    Model model;
    for (int i = 0; i < 40; ++i) {
        Mesh mesh = box("box" + std::to_string(i), 1, 0);
        // The first size goes from 1 to 40, so the meshes differ from one another.
        mesh.lods = {gridBox({1.0f + static_cast<float>(i), 2, 3}, 24, 0)};
        model.meshes.push_back(mesh);
    }
    files.push_back({"MODELS\\BIG.4DS", write(model)});
    for (int i = 0; i < 40; ++i)
        files.push_back(
            {"MAPS\\PICTURE" + std::to_string(i) + ".BMP", picture(256, static_cast<unsigned>(i))});
    // BM_ReadFromArchive opens the archive with the keys known for the name "A2", so these two
    // values and the file name belong together.
    gamewriter::dta::Options options;
    options.k1 = 0x1417D340u;
    options.k2 = 0xB6399E19u;
    gamewriter::writeFile(folder + "/A2.dta", gamewriter::dta::write(files, options));
    // The loose files hold the same bytes as the archive's entries, which makes the two rates
    // comparable.
    for (std::size_t i = 0; i < files.size(); ++i)
        gamewriter::writeFile(folder + "/loose" + std::to_string(i), files[i].bytes);
}

void BM_ReadFromArchive(benchmark::State &state)
{
    CArchive archive;
    std::vector<std::string> errors;
    CArchiveKeys keys;
    knownArchiveKeys("A2", keys);
    // Opening happens outside the timed loop, so the figure covers the reading of entries alone.
    archive.open(folder + "/A2.dta", keys, errors);
    std::vector<unsigned char> bytes;
    std::string error;
    std::int64_t total = 0;
    for (auto _ : state) {
        for (const CArchiveEntry &entry : archive.entries) {
            archive.read(entry, bytes, error);
            total += static_cast<std::int64_t>(bytes.size());
        }
    }
    // The total is summed over all rounds, as SetBytesProcessed expects, and counts unpacked
    // bytes, not the archive's size on disk.
    state.SetBytesProcessed(total);
}
BENCHMARK(BM_ReadFromArchive)->Unit(benchmark::kMillisecond);

void BM_PlainReadLooseFiles(benchmark::State &state)
{
    std::vector<char> buffer(1 << 20);
    std::int64_t total = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            FILE *file = std::fopen((folder + "/loose" + std::to_string(i)).c_str(), "rb");
            std::size_t got;
            // Reads in pieces of up to 1 MiB until fread returns 0. A file that did not open adds
            // nothing to the total.
            while (file && (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
                total += static_cast<std::int64_t>(got);
            if (file)
                std::fclose(file);
        }
    }
    state.SetBytesProcessed(total);
}
BENCHMARK(BM_PlainReadLooseFiles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the benchmarks run, since they take the folder and the file list from it.
    makeData();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    return 0;
}
