#pragma once

#include <QThread>

class CLogger;
class CMaps;

// Loads registered textures a few milliseconds at a time. It derives from QThread, but the
// thread is never started: uploads need the engine's GL context, which lives on
// the GUI thread, so the engine's poll timer calls run() there.
class CMapsLoader : public QThread {
    Q_OBJECT
public:
    int init(CLogger *log, CMaps *maps);

    CLogger *log = nullptr;
    CMaps *maps = nullptr;

public slots:
    // One loading step of about `budgetMs` (CMaps::STEP_BUDGET_MS without one); stores
    // the milliseconds until the next call into state (CMaps::PENDING_INTERVAL_MS while
    // textures are pending, else CMaps::IDLE_INTERVAL_MS).
    void run(unsigned int *state = nullptr);
    void run(unsigned int *state, double budgetMs);
};
