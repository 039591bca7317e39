#include "app/CViewerBench.h"

#include "app/CMainWin.h"
#include "app/COrvikEngineWidget.h"
#include "app/core/Measuring.h"
#include "engine/Platform.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>

namespace {

// A mouse move as the window system would send it, stamped with when it was posted.
class CProbeEvent : public QMouseEvent {
public:
    explicit CProbeEvent(qint64 postedAt)
        : QMouseEvent(QEvent::MouseMove, QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier),
          posted(postedAt)
    {
    }
    qint64 posted;
};

} // namespace

CViewerBench::CViewerBench(CMainWin *mainWindow, const QString &missionPath, int frameCount, int reopenCount)
    : window(mainWindow), mission(missionPath), frames(std::max(1, frameCount)),
      reopen(std::max(0, reopenCount))
{
    // Nobody is there to close a box: what it would say goes to standard error.
    window->dialogs.errorBox = [](QWidget *, const QString &text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    };
}

CViewerBench::~CViewerBench() { stopProbes(); }

void CViewerBench::start()
{
    clock.start();
    QTimer::singleShot(0, this, &CViewerBench::waitForEngine);
}

void CViewerBench::waitForEngine()
{
    if (!window->engine || !window->panels) {
        QTimer::singleShot(20, this, &CViewerBench::waitForEngine);
        return;
    }
    // A measurement leaves the user's settings.ini as it found it: no recent mission,
    // no camera or switch changed by the walk.
    window->engine->keepSettingsFile = true;
    QTimer::singleShot(200, this, &CViewerBench::open);
}

void CViewerBench::open()
{
    // Every event passes the application's filters first, also those no widget takes.
    QCoreApplication::instance()->installEventFilter(this);
    connect(window->engine, &COrvikEngineWidget::frameDrawn, this, &CViewerBench::frameDrawn);
    probing = true;
    prober = std::thread([this]() {
        while (probing) {
            QCoreApplication::postEvent(window, new CProbeEvent(clock.elapsed()));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    openStarted = clock.elapsed();
    // As the command line opens it: after the window was drawn, through the same call.
    window->openFile(mission);
    stopProbes();
    if (!window->engine->missions.active) {
        std::fprintf(stderr, "The mission could not be opened: %s\n", qPrintable(mission));
        QCoreApplication::exit(1);
        return;
    }
    QTimer::singleShot(10, this, &CViewerBench::checkTextures);
}

void CViewerBench::stopProbes()
{
    probing = false;
    if (prober.joinable())
        prober.join();
}

bool CViewerBench::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove && dynamic_cast<CProbeEvent *>(event)) {
        const qint64 waited = clock.elapsed() - static_cast<CProbeEvent *>(event)->posted;
        if (window->engine && window->engine->loading) {
            longestWaitMs = std::max<qint64>(longestWaitMs, waited);
            ++probesTaken;
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void CViewerBench::frameDrawn()
{
    COrvikEngineWidget *engine = window->engine;
    if (engine->loading || !engine->missions.active)
        return;
    const qint64 now = clock.elapsed();
    if (firstFrame < 0)
        firstFrame = now;
    if (flown >= 0) {
        if (flown > 0) { // the walk's first frame is not counted: the driver compiles its shaders then
            frameMs.push_back(static_cast<double>(now - lastFrame));
            paintMs.push_back(static_cast<double>(engine->lastFrameMs));
        }
        lastFrame = now;
        ++flown;
        // The next frame is asked for as the view asks for its own: through the event loop.
        QTimer::singleShot(0, this, &CViewerBench::flyStep);
    }
}

void CViewerBench::checkTextures()
{
    COrvikEngineWidget *engine = window->engine;
    const bool in = firstFrame >= 0 && !engine->texturesStreaming() &&
                    engine->maps.loadingPosition >= engine->maps.maps.size();
    if (!in) {
        QTimer::singleShot(10, this, &CViewerBench::checkTextures);
        return;
    }
    texturesIn = clock.elapsed();
    // The view at 1280 x 720 for the walk, as the command-line benchmark draws it.
    const QSize want(1280, 720);
    for (int attempt = 0; attempt < 5 && window->engine->size() != want; ++attempt) {
        window->resize(window->size() + (want - window->engine->size()));
        QCoreApplication::processEvents();
    }
    flown = 0;
    flyStep();
}

void CViewerBench::flyStep()
{
    if (flown > frames) {
        finish();
        return;
    }
    const float t = frames > 1 ? static_cast<float>(std::max(flown - 1, 0)) / (frames - 1) : 0.0f;
    placeOnStreetWalk(*window->engine->missions.active, t);
    window->engine->update();
}

void CViewerBench::finish()
{
    // The walk is over: later frames (of a reopened mission) step it no more.
    if (flown < 0)
        return;
    flown = -1;
    disconnect(window->engine, &COrvikEngineWidget::frameDrawn, this, &CViewerBench::frameDrawn);
    const double peak = megabytes(platform::memoryStatus().peakWorkingSet);
    const double loadedRss = megabytes(platform::memoryStatus().workingSet);
    // Closed as the user closes it; what stays is the driver's caches and ours.
    window->closeMission(window->tabs.bar->currentIndex());
    // What the close posted (deferred deletes, repaints) is taken first, as in later rounds.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    const double closedRss = megabytes(platform::memoryStatus().workingSet);
    const struct mallinfo2 heap = mallinfo2();
    figures = QJsonObject{
        {"mission", mission},
        {"firstFrameSeconds", static_cast<double>(firstFrame - openStarted) / 1000.0},
        {"texturesInSeconds", static_cast<double>(texturesIn - firstFrame) / 1000.0},
        {"inputLatencyMs", static_cast<double>(longestWaitMs)},
        {"inputProbes", probesTaken.load()},
        {"frames", static_cast<int>(frameMs.size())},
        {"frameMedianMs", median(frameMs)},
        {"paintMedianMs", median(paintMs)},
        {"textures", static_cast<int>(window->engine->maps.maps.size())},
        {"size", QStringLiteral("%1x%2").arg(window->engine->width()).arg(window->engine->height())},
        {"loadedRssMB", loadedRss},
        {"peakRssMB", peak},
        {"closedRssMB", closedRss},
        {"closedHeapMB", megabytes(heap.uordblks + heap.hblkhd)},
    };
    closedAfterRound.push_back(closedRss);
    heapAfterRound.push_back(megabytes(heap.uordblks + heap.hblkhd));
    if (reopen > 0) {
        QTimer::singleShot(0, this, &CViewerBench::reopenRound);
        return;
    }
    report();
}

// Opened again as the user opens it, its textures let in, and closed again.
void CViewerBench::reopenRound()
{
    window->openFile(mission);
    if (!window->engine->missions.active) {
        std::fprintf(stderr, "The mission could not be opened again: %s\n", qPrintable(mission));
        QCoreApplication::exit(1);
        return;
    }
    roundLoaded();
}

void CViewerBench::roundLoaded()
{
    COrvikEngineWidget *engine = window->engine;
    if (engine->texturesStreaming() || engine->maps.loadingPosition < engine->maps.maps.size()) {
        QTimer::singleShot(10, this, &CViewerBench::roundLoaded);
        return;
    }
    window->closeMission(window->tabs.bar->currentIndex());
    // Let the window take what the close posted (deferred deletes, repaints) before measuring.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    closedAfterRound.push_back(megabytes(platform::memoryStatus().workingSet));
    const struct mallinfo2 heap = mallinfo2();
    heapAfterRound.push_back(megabytes(heap.uordblks + heap.hblkhd));
    if (static_cast<int>(closedAfterRound.size()) <= reopen) {
        QTimer::singleShot(0, this, &CViewerBench::reopenRound);
        return;
    }
    report();
}

void CViewerBench::report()
{
    if (reopen > 0) {
        QJsonArray closed;
        for (double mb : closedAfterRound)
            closed.append(mb);
        figures["reopen"] = reopen;
        figures["closedRssMBByRound"] = closed;
        QJsonArray heapByRound;
        for (double mb : heapAfterRound)
            heapByRound.append(mb);
        figures["closedHeapMBByRound"] = heapByRound;
        // Over the later rounds: the first open fills the driver's and Qt's caches.
        const std::size_t from = closedAfterRound.size() > 2 ? 1 : 0;
        figures["growthPerRoundMB"] = closedAfterRound.size() > from + 1
                                          ? (closedAfterRound.back() - closedAfterRound[from]) /
                                                static_cast<double>(closedAfterRound.size() - 1 - from)
                                          : 0.0;
    }
    std::printf("%s\n", QJsonDocument(figures).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    QCoreApplication::exit(0);
}
