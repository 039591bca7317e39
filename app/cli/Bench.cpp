#include "app/cli/Bench.h"

#include "app/core/CHeadlessEngine.h"
#include "app/core/Measuring.h"
#include "engine/Platform.h"
#include "engine/TextHelpers.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The load's phases, told apart by the lines the missions system logs as it goes.
struct PhaseClock {
    Clock::time_point start;
    std::vector<std::pair<std::string, double>> marks; // line, seconds since start
    std::vector<double> rss;                           // megabytes in use at each line

    static PhaseClock *current;
    static void line(std::string text)
    {
        if (!current || text.compare(0, 2, "_p") == 0 || text.compare(0, 2, "_m") == 0)
            return;
        current->marks.emplace_back(text, secondsSince(current->start));
        current->rss.push_back(static_cast<double>(platform::memoryStatus().workingSet) / (1024.0 * 1024.0));
    }
    // Megabytes in use when the first line starting with `prefix` was logged.
    double rssAt(const std::string &prefix) const
    {
        for (std::size_t i = 0; i < marks.size(); ++i)
            if (marks[i].first.compare(0, prefix.size(), prefix) == 0)
                return rss[i];
        return 0;
    }
    // Seconds from the first line that starts with `from` to the first after it
    // that starts with `to`; 0 when either is missing.
    double between(const std::string &from, const std::string &to) const
    {
        double begin = -1;
        for (const auto &mark : marks) {
            if (begin < 0 && mark.first.compare(0, from.size(), from) == 0)
                begin = mark.second;
            else if (begin >= 0 && mark.first.compare(0, to.size(), to) == 0)
                return mark.second - begin;
        }
        return 0;
    }
};
PhaseClock *PhaseClock::current = nullptr;

// The same files read again with plain reads, for comparing the loader's speed with.
double rawReadMBps(const std::vector<std::string> &paths)
{
    platform::CGamePathResolver resolver;
    std::vector<char> buffer(1 << 20);
    unsigned long long total = 0;
    const Clock::time_point start = Clock::now();
    for (const std::string &path : paths) {
        FILE *file = std::fopen(resolver.resolve(path).c_str(), "rb");
        if (!file)
            continue;
        std::size_t got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
            total += got;
        std::fclose(file);
    }
    const double seconds = secondsSince(start);
    return seconds > 0 ? megabytes(total) / seconds : 0;
}

QJsonObject walk(CHeadlessEngine &engine, const BenchOptions &options)
{
    CMission &mission = *engine.missions.active;
    std::vector<double> total, cpu, drawCalls, tris;
    const int frames = std::max(1, options.frames);
    // One frame first, not counted: the driver compiles its shaders on first use.
    for (int i = -1; i < frames; ++i) {
        const float t = frames > 1 ? static_cast<float>(std::max(i, 0)) / (frames - 1) : 0.0f;
        placeOnStreetWalk(mission, t);
        CFrameStatistics statistics;
        double totalMs = 0;
        const double cpuMs = engine.timeMissionFrame(options.width, options.height, &statistics, &totalMs);
        if (i < 0)
            continue;
        cpu.push_back(cpuMs);
        total.push_back(totalMs);
        drawCalls.push_back(statistics.drawCalls);
        tris.push_back(statistics.tris);
    }
    return QJsonObject{{"count", frames},
                       {"medianMs", median(total)},
                       {"p95Ms", percentile95(total)},
                       {"cpuMedianMs", median(cpu)},
                       {"drawCalls", median(drawCalls)},
                       {"tris", median(tris)}};
}

} // namespace

QJsonObject benchMission(CHeadlessEngine &engine, const std::string &path, const BenchOptions &options)
{
    const CLogger::Callback previousCallback = engine.log.callback;
    const bool previousMirror = engine.log.mirrorToStderr;
    engine.log.callback = PhaseClock::line;
    engine.log.mirrorToStderr = false;

    PhaseClock phases;
    PhaseClock::current = &phases;
    std::vector<std::string> openedFiles;
    engine.filesystem.openedPaths = &openedFiles;
    const std::uint64_t bytesBefore = engine.filesystem.bytesRead;
    phases.start = Clock::now();
    const int state = engine.missions.load(path, OPEN_READ);
    const double loadSeconds = secondsSince(phases.start);
    const std::uint64_t bytesRead = engine.filesystem.bytesRead - bytesBefore;

    const double rssLoaded = megabytes(platform::memoryStatus().workingSet);
    PhaseClock::current = nullptr; // the texture loader's progress lines are not phases
    // The loader runs as the viewer runs it: a step of a few milliseconds at each tick of
    // a timer, the event loop turning in between. texturesSeconds is the time spent in
    // the steps, texturesPacedSeconds the time until every texture is in.
    double texturesSeconds = 0;
    const Clock::time_point texturesStart = Clock::now();
    {
        QEventLoop loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&]() {
            const Clock::time_point stepStart = Clock::now();
            unsigned int interval = CMaps::IDLE_INTERVAL_MS;
            engine.mapsLoader.run(&interval);
            texturesSeconds += secondsSince(stepStart);
            if (interval == CMaps::PENDING_INTERVAL_MS)
                tick.start(static_cast<int>(interval));
            else
                loop.quit();
        });
        tick.setSingleShot(true);
        tick.start(0);
        loop.exec();
    }
    const double texturesPacedSeconds = secondsSince(texturesStart);
    const double rssTextured = megabytes(platform::memoryStatus().workingSet);

    std::vector<std::string> files;
    std::set<std::string> seen;
    engine.filesystem.openedPaths = nullptr;
    for (const std::string &opened : openedFiles)
        if (seen.insert(opened).second)
            files.push_back(opened);
    unsigned long long textureBytes = 0;
    for (const CMapEntry &entry : engine.maps.maps)
        textureBytes += static_cast<unsigned long long>(entry.width) * entry.height * 4;

    QJsonObject json{{"mission", QString::fromStdString(path)},
                     {"state", state},
                     {"size", QString::number(options.width) + "x" + QString::number(options.height)}};
    json["loadSeconds"] = QJsonObject{
        {"scene4ds", phases.between("Loading: ", "Loading: ")},
        {"scene2bin", phases.between("Loading: \"" + shownPath(path), "Loading: ")},
        {"cacheBin", phases.between("Loading: \"" + shownPath(engine.missions.active->folder) + "cache.bin",
                                    "Generating lights...")},
        {"lights", phases.between("Generating lights...", "Generating lightmaps...")},
        {"lightmaps", phases.between("Generating lightmaps...", "Done.")},
        {"total", loadSeconds}};
    // Memory in use as each phase began, after the load and after the textures.
    json["rssMB"] = QJsonObject{{"start", phases.rssAt("Loading: ")},
                                {"scene2bin", phases.rssAt("Loading: \"" + shownPath(path))},
                                {"lights", phases.rssAt("Generating lights...")},
                                {"lightmaps", phases.rssAt("Generating lightmaps...")},
                                {"loaded", rssLoaded},
                                {"textured", rssTextured}};
    json["texturesSeconds"] = texturesSeconds;
    json["texturesPacedSeconds"] = texturesPacedSeconds;
    json["bytesRead"] = static_cast<double>(bytesRead);
    json["readMBps"] = loadSeconds > 0 ? megabytes(bytesRead) / loadSeconds : 0;
    json["rawReadMBps"] = rawReadMBps(files);

    if (state == MISSION_LOADED) {
        json["frames"] = walk(engine, options);
        if (!options.culledOnly) {
            engine.frustum.culling = false;
            json["unculled"] = walk(engine, options);
            engine.frustum.culling = true;
        }
    }
    json["peakRssMB"] = megabytes(platform::memoryStatus().peakWorkingSet);
    json["dataMB"] = megabytes(bytesRead + textureBytes);

    // Closing gives back the mission and the models and textures only it used.
    engine.missions.close(engine.missions.activeIndex);
    const double closedRss = megabytes(platform::memoryStatus().workingSet);
    json["closedRssMB"] = closedRss;
    if (options.reopen > 0) {
        QJsonArray rss{closedRss};
        for (int round = 1; round < options.reopen; ++round) {
            engine.missions.load(path, OPEN_READ);
            engine.loadAllTextures();
            engine.missions.close(engine.missions.activeIndex);
            rss.append(megabytes(platform::memoryStatus().workingSet));
        }
        json["reopenRssMB"] = rss;
    }

    engine.log.callback = previousCallback;
    engine.log.mirrorToStderr = previousMirror;
    return json;
}
