// A program that crashes on request, for the crash report tests: "fpe", "segv",
// "abort", "bus", "ill", "overflow" (a stack overflow), "state" (a crash while drawing,
// with files open), "fatal" (a fatal-error message
// through the console), "throw" (an uncaught std::bad_alloc), "early" (a crash before
// the engine exists), "locked" (SIGSEGV while another thread holds malloc's lock, as
// a signal at a random moment of a load may find it).

#include "app/CConsoleWidget.h"
#include "app/COrvikEngineWidget.h"
#include "app/CrashReport.h"

#include <QApplication>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace {

volatile int depth = 0;

// Deeper and deeper until the stack runs out (the limit is never reached).
int recurse(int n)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(n);
    depth = depth + 1;
    if (n < 0x7fffffff - 1)
        return recurse(n + 1) + frame[0];
    return frame[0];
}

// Allocates and frees without end in a process of several threads, where every
// allocation takes malloc's lock; the test sends SIGSEGV from outside meanwhile.
[[noreturn]] void crashWhileMallocIsBusy()
{
    std::thread idle([] {
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    });
    idle.detach();
    std::vector<void *> blocks(4096, nullptr);
    std::fputs("busy\n", stderr);
    std::fflush(stderr);
    for (unsigned long i = 0;; ++i) {
        void *&block = blocks[i % blocks.size()];
        std::free(block);
        block = std::malloc(16 + (i * 7919) % 4000);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const int reportShown = runCrashReportMode(argc, argv);
    if (reportShown >= 0)
        return reportShown;
    installCrashHandlers();
    QApplication application(argc, argv);
    const std::string what = argc > 1 ? argv[1] : "";
    CRenderContext context;
    context.setInfo(0, "0.3.2014.1016");
    context.setInfo(1, "4.5 (Probe)");
    context.setInfo(2, "4.50");
    context.setInfo(20, "Probe OS");
    if (what != "early")
        crashInformation = &context;
    if (what == "state") {
        // A crash while drawing, with a mission and a model open.
        context.engineState = ENGINE_RENDERING;
        setCrashContext("/data", {"/data/missions/a/scene2.bin"});
        setCrashContext("/games/mafia",
                        {"/games/mafia/missions/a/scene2.bin", "/games/mafia/models/crate.4ds"});
        std::raise(SIGSEGV);
    }
    if (what == "fpe" || what == "early")
        std::raise(SIGFPE);
    if (what == "segv")
        std::raise(SIGSEGV);
    if (what == "abort")
        std::abort();
    if (what == "bus")
        std::raise(SIGBUS);
    if (what == "ill")
        std::raise(SIGILL);
    if (what == "throw")
        throw std::bad_alloc();
    if (what == "locked")
        crashWhileMallocIsBusy();
    if (what == "overflow")
        return recurse(0);
    if (what == "fatal") {
        CConsoleWidget console;
        console.print("_eMission could not be read");
    }
    return 0;
}
