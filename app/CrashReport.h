#pragma once

#include <string>
#include <vector>

class QWidget;

// Installs the fatal-signal handlers (SIGSEGV, SIGFPE, SIGABRT, SIGBUS, SIGILL) on a
// stack of their own, so that even a stack overflow reaches the report, and the
// handler of std::terminate. Everything a report needs that cannot be had safely
// inside a signal handler is made ready here: the crash log is opened, the program's
// own path and the report file's name are found.
void installCrashHandlers();
// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) close the window
// the normal way, so the settings are written as on any other exit.
void closeWindowOnTermination(QWidget *window);

// What a report names besides the engine's state: the data folder and the files open
// in tabs. Called whenever they change; the handler only reads what is ready.
void setCrashContext(const std::string &dataFolder, const std::vector<std::string> &open);

// The handler of the fatal signals.
void onSignal(int signal);
// The report of a fatal signal or of a fatal error (signal 0): the details go to
// standard error and to the crash log, then a message box shows them. Ends the
// process with the signal number, or 1 after a fatal error. Only async-signal-safe
// calls are made: the box is shown by a fresh run of this program (--crash-report),
// as the crashed process may hold any lock, malloc's included.
[[noreturn]] void reportCrash(int signal, const std::string &description);

// "--crash-report FILE" as the program's arguments: shows the report box for the
// details in FILE and returns the program's exit code. -1 for any other arguments.
int runCrashReportMode(int argc, char **argv);

// Where reports are kept: crash.log in the user's state folder.
std::string crashLogPath();
