#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The one sink every system writes its lines to. The line goes unchanged to the
// callback (the console in the viewer, standard output in the command-line tool)
// and, so that a run can be read after the fact, to standard error as the console
// shows it: a continuation ("_a…") joins the line before it, control messages
// ("_p", "_m", "_e", "_f") are left out.
class CLogger {
public:
    typedef void (*Callback)(std::string message);

    CLogger() = default;
    CLogger(const CLogger &) = delete;
    CLogger &operator=(const CLogger &) = delete;
    ~CLogger();

    Callback callback = nullptr;
    // Off where the callback itself writes to a terminal (the command-line tool).
    bool mirrorToStderr = true;
    // Where the mirror goes: standard error, or standard output where the lines are
    // what a command was asked for (`quarlow-cli check`).
    std::FILE *mirrorStream = stderr;
    // When set, lines are appended to it instead of being written: work done ahead of
    // its turn says its lines when its turn comes.
    std::vector<std::string> *held = nullptr;

    void print(const std::string &text);
    // Ends the mirrored line now (it is kept open for continuations otherwise), so that
    // what follows on the stream starts on a line of its own.
    void endLine();

    // "_p…", "_m…", "_e…", "_f…": progress, attention and fatal-error messages.
    static bool isControl(const std::string &text);
    // "_a" and at least one more character: words that end the line before.
    static bool isContinuation(const std::string &text);

private:
    // A line is kept open after it is written, so that continuations can join it; the
    // next line (or the end) closes it.
    bool lineOpen = false;
};
