#pragma once

#include <string>

// The one sink every system writes its lines to. The line goes unchanged to the
// callback (the console in the viewer, standard output in the command-line tool)
// and, so that a run can be read after the fact, to standard error.
class CLogger {
public:
    typedef void (*Callback)(std::string message);

    Callback callback = nullptr;
    // Off where the callback itself writes to a terminal (the command-line tool).
    bool mirrorToStderr = true;

    void print(const std::string &text);
};
