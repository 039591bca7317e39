#pragma once

#include <string>

class QWidget;

// Installs the fatal-signal handlers (SIGSEGV, SIGFPE) on a stack of their own, so
// that even a stack overflow reaches the report.
void installCrashHandlers();
// SIGTERM and SIGINT (a logout, Ctrl+C) close the window the normal way, so the
// settings are written as on any other exit.
void closeWindowOnTermination(QWidget *window);

// The handler of the fatal signals.
void onSignal(int signal);
// The report of a fatal signal (8, 11) or of a fatal-error message (signal 0): the
// details go to standard error and to the crash log, then a message box shows them.
// Ends the process with the signal number, or 1 after a fatal-error message.
[[noreturn]] void reportCrash(int signal, const std::string &description);

// The details text of a report.
std::string crashDetails(int signal, const std::string &description);
// Where reports are kept: crash.log in the user's state folder.
std::string crashLogPath();
