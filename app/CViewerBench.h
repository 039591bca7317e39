#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <atomic>
#include <thread>
#include <vector>

class CMainWin;

// Measures the viewer itself on a mission (`quarlow --bench-open`): its own window,
// event loop, timers and pacing. It opens the mission as the command line does, posts
// an input event every 50 ms from another thread while it loads (each one's wait until
// the window took it is measured), waits until every texture is in, then flies the
// mission's street for `frames` frames, each asked for as the view asks for its own,
// closes the mission and prints one JSON line on standard output.
class CViewerBench : public QObject {
    Q_OBJECT
public:
    // With `reopen`, the mission is then opened (textures in) and closed that many times
    // more, and the memory after each close is reported: what the window keeps per open.
    CViewerBench(CMainWin *window, const QString &mission, int frames, int reopen = 0);
    ~CViewerBench() override;
    // Begins once the window's engine is up.
    void start();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void waitForEngine();
    void open();
    void frameDrawn();
    void checkTextures();
    void flyStep();
    void finish();
    void reopenRound();
    void roundLoaded();
    void report();
    void stopProbes();

    CMainWin *window;
    QString mission;
    int frames;
    int reopen = 0;
    QJsonObject figures;                  // the first open's, printed at the end
    std::vector<double> closedAfterRound; // resident memory after each close, MB
    std::vector<double> heapAfterRound;   // of it, what the heap holds in use
    QElapsedTimer clock;
    qint64 openStarted = -1, firstFrame = -1, texturesIn = -1, lastFrame = -1;
    // From frame to frame, and within the view's paint (drawing and showing the picture).
    std::vector<double> frameMs, paintMs;
    int flown = -1; // frames of the walk drawn; -1 before it begins
    // The input probes: posted from a thread of their own, so a window that does not
    // take its events cannot delay their posting too.
    std::thread prober;
    std::atomic<bool> probing{false};
    std::atomic<qint64> longestWaitMs{0};
    std::atomic<int> probesTaken{0};
};
