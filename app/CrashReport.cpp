#include "app/CrashReport.h"

#include <csignal>
#include <unistd.h>

void onSignal(int signal)
{
    static const char message[] = "Quarlow: fatal signal, exiting.\n";
    ssize_t ignored = ::write(STDERR_FILENO, message, sizeof(message) - 1);
    (void)ignored;
    _exit(signal);
}
