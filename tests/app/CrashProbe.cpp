// A program that crashes on request, for the crash report tests: "fpe", "segv",
// "overflow" (a stack overflow), "fatal" (a fatal-error message through the console),
// "early" (a crash before the engine exists).

#include "app/CConsoleWidget.h"
#include "app/COrvikEngineWidget.h"
#include "app/CrashReport.h"

#include <QApplication>

#include <csignal>
#include <cstring>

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

} // namespace

int main(int argc, char **argv)
{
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
    if (what == "fpe" || what == "early")
        std::raise(SIGFPE);
    if (what == "segv")
        std::raise(SIGSEGV);
    if (what == "overflow")
        return recurse(0);
    if (what == "fatal") {
        CConsoleWidget console;
        console.print("_eMission could not be read");
    }
    return 0;
}
