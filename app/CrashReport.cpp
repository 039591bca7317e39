/*
 * Turns a fatal signal, an uncaught exception or a fatal-error message into one text report,
 * written to standard error, to a log and, for a program with a window, to a message box.
 * installCrashHandlers opens the log and works out the paths beforehand, because a signal handler
 * may not allocate; setCrashContext keeps the open files' names at hand in the same way. All three
 * causes meet in reportCrash, which never returns. The box is shown by a second run of the
 * program, which runCrashReportMode recognises by its arguments. Termination requests take a
 * separate path: a pipe carries them to the event loop, which closes the window.
 */
#include "app/CrashReport.h"

#include "app/COrvikEngineWidget.h"
#include "engine/Version.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Handed to the second run in showReportBox, which needs the same display and session variables to
// open its box.
extern char **environ;

namespace {

const char *signalName(int signal)
{
    switch (signal) {
    case SIGFPE: return "Invalid Arithmetic Operation";
    case SIGSEGV: return "Segmentation Fault";
    case SIGABRT: return "Abnormal Termination";
    case SIGBUS: return "Bus Error";
    case SIGILL: return "Illegal Instruction";
    default: return "Unknown Signal";
    }
}

// The range is checked because the number is read from a program that has just failed. State 5
// gives "Rendering", 7 or -1 gives "Unknown"; a name added to the table needs the 7 raised with
// it.
const char *stateName(int state)
{
    static const char *const names[] = {"Idle",
                                        "Loading Document",
                                        "Loading Document Finished",
                                        "Saving Document",
                                        "Saving Document Finished",
                                        "Rendering",
                                        "Rendering Finished"};
    return state >= 0 && state < 7 ? names[state] : "Unknown";
}

// A text built without allocating, as a signal handler may.
struct FixedText {
    // Not zero-terminated: only the first `length` bytes count, so readers must pass the length
    // along.
    char text[16384];
    std::size_t length = 0;

    void clear() { length = 0; }
    void add(const char *part, std::size_t count)
    {
        // Text that does not fit is cut off, not refused: with 16380 bytes held, a part of 10 adds
        // its first 4, and later parts add nothing.
        count = std::min(count, sizeof(text) - length);
        std::memcpy(text + length, part, count);
        length += count;
    }
    void add(const char *part) { add(part, std::strlen(part)); }
    void addNumber(long number)
    {
        char digits[24];
        std::size_t n = 0;
        const bool negative = number < 0;
        // Subtracting in unsigned arithmetic also gives the right magnitude for the smallest long,
        // whose negation would overflow.
        unsigned long value =
            negative ? 0ul - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
        // Digits come out last first, so 305 is stored as 5, 0, 3 and added from the back. The
        // test stands at the end so that 0 still yields one digit.
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        if (negative)
            add("-", 1);
        while (n)
            add(&digits[--n], 1);
    }
};

// What the program has open, kept ready for a report: written into the buffer not in
// use, then made the current one, so that a signal never reads half a text.
struct CrashContext {
    FixedText texts[2];
    std::atomic<int> current{0};
};
CrashContext crashContext;

// "2026-12-16 09:55:12 UTC" for the time now, without the C library's time functions
// (none of them is safe in a signal handler).
void addTimeNow(FixedText &out)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long seconds = now.tv_sec;
    long long days = seconds / 86400;
    long secondOfDay = static_cast<long>(seconds % 86400);
    // Division rounds towards zero, so a time before 1970 leaves a negative rest: -1 second
    // becomes day -1, second 86399.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date (proleptic Gregorian).
    days += 719468;
    // An era is 400 years, 146097 days, after which the calendar repeats. Years are counted here
    // from 1 March, which puts the leap day at the end. Traced for 1970-01-01: days is 719468, era
    // 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month counted from March as 0. Day 306 of the year gives mp 10, day 1 and month 1; January
    // and February belong to the next calendar year, hence 369 + 1600 + 1 = 1970.
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long day = static_cast<long>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const long month = static_cast<long>(mp < 10 ? mp + 3 : mp - 9);
    const long year = static_cast<long>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    auto two = [&out](long value) {
        if (value < 10)
            out.add("0", 1);
        out.addNumber(value);
    };
    out.addNumber(year);
    out.add("-");
    two(month);
    out.add("-");
    two(day);
    out.add(" ");
    two(secondOfDay / 3600);
    out.add(":");
    two(secondOfDay / 60 % 60);
    out.add(":");
    two(secondOfDay % 60);
    out.add(" UTC");
}

// Made ready at start-up, used by the handlers.
struct Prepared {
    bool installed = false;
    int logDescriptor = -1;
    // An empty path here or in `reportFile` means it could not be prepared, and showReportBox then
    // does nothing.
    char program[4096] = {};
    char reportFile[4096] = {};
    char description[2048] = {};
    FixedText details;
    // A second buffer, for text put together while `details` must stay intact. Both are static
    // storage, so they take no room on the handler's stack.
    FixedText message;
};
Prepared prepared;

// A write may take only part of the data, so it goes on from where the last one stopped. Errors
// other than an interruption end it silently: during a crash there is nowhere left to report them.
void writeAll(int descriptor, const char *data, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(descriptor, data, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        count -= static_cast<std::size_t>(written);
    }
}

void formatDetails(FixedText &out, int signal, const char *description)
{
    const CRenderContext *c = crashInformation;
    static const char line[] = "--------------------------------------------------\n";
    auto info = [&](const char *label, int slot) {
        out.add(label);
        // The length is bounded by the slot's size, so a slot without a terminating zero cannot
        // run the copy on into the next memory.
        if (c)
            out.add(c->systemInfo[slot], strnlen(c->systemInfo[slot], CRenderContext::INFO_SIZE));
        out.add("\n");
    };
    out.clear();
    info("Orvik Engine: ", 0);
    info("OpenGL: ", 1);
    info("GLSL: ", 2);
    info("Operating System: ", 20);
    out.add(line);
    if (signal != 0) {
        out.add("Retrieved Signal: ");
        out.add(signalName(signal));
        out.add(" (");
        out.addNumber(signal);
        out.add(")\n");
    } else {
        out.add("Exception Description: ");
        out.add(description);
        out.add("\n");
    }
    out.add(line);
    const int state = c ? c->engineState : 0;
    out.add("Engine State: ");
    out.add(stateName(state));
    out.add(" (");
    out.addNumber(state);
    out.add(")\n");
    // What tells two reports apart.
    out.add("Time: ");
    addTimeNow(out);
    out.add("\nQuarlow: ");
    out.add(ENGINE_VERSION);
    out.add(", process ");
    out.addNumber(static_cast<long>(::getpid()));
    out.add("\n");
    const FixedText &context = crashContext.texts[crashContext.current.load() & 1];
    out.add(context.text, context.length);
}

// Shows the box from a fresh run of this program and waits until it is closed.
void showReportBox(const FixedText &details)
{
    // The box needs a fresh process because this one's heap and Qt state may be damaged.
    if (!prepared.program[0] || !prepared.reportFile[0])
        return;
    ::unlink(prepared.reportFile);
    // O_EXCL insists on a new file: if something still holds the name, the open fails and no box
    // is shown. Mode 0600 keeps the report, which names the user's files, from other accounts.
    const int file = ::open(prepared.reportFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    writeAll(file, details.text, details.length);
    ::close(file);
    // _Fork, unlike fork, takes none of the C library's locks.
    const pid_t child = _Fork();
    if (child == 0) {
        // These three arguments are exactly what runCrashReportMode checks for; change both
        // together.
        char mode[] = "--crash-report";
        char *arguments[] = {prepared.program, mode, prepared.reportFile, nullptr};
        ::execve(prepared.program, arguments, environ);
        ::_exit(127);
    }
    if (child > 0) {
        int status = 0;
        // Waiting is needed before the file is removed, since the child reads it. An interrupted
        // wait is begun again.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::unlink(prepared.reportFile);
}

void onTerminate()
{
    // Stands when terminate was called with no exception in flight; otherwise rethrowing is the
    // way to learn the type and reach its text.
    const char *what = "std::terminate called without an active exception";
    if (std::exception_ptr current = std::current_exception()) {
        what = "an exception of unknown type";
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &error) {
            what = error.what();
        } catch (...) {
        }
    }
    std::size_t n = 0;
    static const char prefix[] = "Uncaught exception: ";
    std::memcpy(prepared.description, prefix, sizeof(prefix) - 1);
    n = sizeof(prefix) - 1;
    // Cuts a long text to leave room for the prefix and the zero: 2048 - 20 - 1 = 2027 bytes at
    // most.
    const std::size_t count = std::min(std::strlen(what), sizeof(prepared.description) - n - 1);
    std::memcpy(prepared.description + n, what, count);
    prepared.description[n + count] = 0;
    // reportCrash leaves without a word when there is no `crashInformation`, so the reason is
    // printed here first.
    if (!crashInformation) {
        prepared.message.clear();
        prepared.message.add("Quarlow stopped: ");
        prepared.message.add(prepared.description);
        prepared.message.add("\n");
        writeAll(STDERR_FILENO, prepared.message.text, prepared.message.length);
    }
    reportCrash(0, std::string());
}

int terminationPipe[2] = {-1, -1};

void onTermination(int)
{
    // The handler may interrupt code that is about to read errno, so the write must not change it.
    const int saved = errno;
    const char byte = 1;
    const ssize_t ignored = ::write(terminationPipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

} // namespace

std::string crashLogPath()
{
    // Builds Qt strings and so allocates: it is called at start-up and in the box's process, while
    // the crash path uses the descriptor opened from it.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + "/.local/state";
    return (state + "/quarlow/crash.log").toLocal8Bit().toStdString();
}

// Signal 11 ends the process with code 11, signal 0 (an exception or fatal error) with 1. It
// leaves through _exit, so no static destructors or exit handlers run on a broken state.
void reportCrash(int signal, const std::string &description)
{
    // A fatal error is a failure: it never ends the process with 0.
    const int code = signal != 0 ? signal : 1;
    if (!crashInformation)
        ::_exit(code);
    // A description comes either from a fatal-error message (outside any signal
    // handler, so the string may be read) or was put ready by the terminate handler.
    if (!description.empty()) {
        const std::size_t count = std::min(description.size(), sizeof(prepared.description) - 1);
        std::memcpy(prepared.description, description.data(), count);
        prepared.description[count] = 0;
    }
    formatDetails(prepared.details, signal, prepared.description);

    // The report leaves a copy even when no box can be shown.
    // On a line of its own: the last log line may still wait for its continuation.
    static const char heading[] = "\nQuarlow stopped working. Crash report:\n";
    writeAll(STDERR_FILENO, heading, sizeof(heading) - 1);
    writeAll(STDERR_FILENO, prepared.details.text, prepared.details.length);
    if (prepared.logDescriptor >= 0) {
        // Joined with its blank line first, so that the entry goes to the append-mode log in one
        // write where the system takes it whole.
        prepared.message.clear();
        prepared.message.add(prepared.details.text, prepared.details.length);
        prepared.message.add("\n");
        writeAll(prepared.logDescriptor, prepared.message.text, prepared.message.length);
    }
    // Only a program with a window has a screen to show the box on.
    if (QCoreApplication::instance() && qobject_cast<QApplication *>(QCoreApplication::instance()))
        showReportBox(prepared.details);
    ::_exit(code);
}

// The empty description skips the copy in reportCrash; a report with a signal number prints the
// signal's name instead.
void onSignal(int signal) { reportCrash(signal, std::string()); }

void setCrashContext(const std::string &dataFolder, const std::vector<std::string> &open)
{
    // The two buffers take turns: with 0 current, 1 is filled, and the next call fills 0 again.
    // The store at the end must stay last.
    const int next = (crashContext.current.load() + 1) & 1;
    FixedText &text = crashContext.texts[next];
    text.clear();
    text.add("Data Folder: ");
    text.add(dataFolder.empty() ? "(none)" : dataFolder.c_str());
    text.add("\nOpen: ");
    if (open.empty())
        text.add("(nothing)");
    for (std::size_t i = 0; i < open.size(); ++i) {
        if (i > 0)
            text.add("; ");
        text.add(open[i].c_str());
    }
    text.add("\n");
    crashContext.current.store(next);
}

int runCrashReportMode(int argc, char **argv)
{
    // -1 says the arguments are not meant for this mode; 0 and 1 are exit codes, 1 when the report
    // cannot be read.
    if (argc != 3 || std::strcmp(argv[1], "--crash-report") != 0)
        return -1;
    QApplication application(argc, argv);
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    // The report is at most 16384 bytes, so this limit cuts nothing from it.
    const QString details = QString::fromLocal8Bit(file.read(64 * 1024));
    const QString logPath = QString::fromLocal8Bit(crashLogPath().c_str());
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Critical Exception - Quarlow"));
    box.setIcon(QMessageBox::Critical);
    box.setTextFormat(Qt::RichText);
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    box.setText(
        QStringLiteral("A problem caused the program to stop working correctly.<br>Please report the crash "
                       "log at: <a href=\"%1\">%2</a>.")
            .arg(QUrl::fromLocalFile(logPath).toString(), logPath.toHtmlEscaped()));
    box.setDetailedText(details);
    box.setStandardButtons(QMessageBox::Close);
    // Tests close the box themselves after a while.
    bool ok = false;
    // An unset or non-numeric variable leaves `ok` false, and the box then waits for the user.
    const int closeAfter = qEnvironmentVariableIntValue("QUARLOW_CRASH_BOX_CLOSE_MS", &ok);
    if (ok && closeAfter >= 0)
        QTimer::singleShot(closeAfter, &box, &QMessageBox::close);
    box.exec();
    return 0;
}

void installCrashHandlers()
{
    // Paths and log are prepared once; a further call only sets the stack and handlers again.
    if (!prepared.installed) {
        prepared.installed = true;
        const std::string logPath = crashLogPath();
        QDir().mkpath(QFileInfo(QString::fromLocal8Bit(logPath.c_str())).absolutePath());
        // On failure this stays -1, and reportCrash skips the log.
        prepared.logDescriptor =
            ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        // readlink adds no terminating zero, so one byte is kept back for it. A failure returns -1
        // and leaves the path empty.
        const ssize_t length = ::readlink("/proc/self/exe", prepared.program, sizeof(prepared.program) - 1);
        prepared.program[length > 0 ? length : 0] = 0;
        QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QDir::tempPath();
        const QByteArray report =
            (folder + "/quarlow-crash-" + QString::number(::getpid()) + ".txt").toLocal8Bit();
        // The extra byte is the array's own terminating zero. A path too long for the buffer is
        // left out whole, since a shortened one would name another file.
        if (static_cast<std::size_t>(report.size()) < sizeof(prepared.reportFile))
            std::memcpy(prepared.reportFile, report.constData(), static_cast<std::size_t>(report.size()) + 1);
    }
    // The report runs on a stack of its own, so that a stack overflow reaches it too.
    static std::vector<char> stack(1024 * 1024);
    stack_t alternate{};
    // The system keeps this address after the function returns, which is why the buffer is static.
    alternate.ss_sp = stack.data();
    alternate.ss_size = stack.size();
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigfillset(&action.sa_mask);
    // A second fault inside the report ends the process as the system would.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int signal : {SIGSEGV, SIGFPE, SIGABRT, SIGBUS, SIGILL})
        ::sigaction(signal, &action, nullptr);
    // Runs before abort would raise SIGABRT, so the report carries the exception's text and not
    // just a signal.
    std::set_terminate(onTerminate);
}

void closeWindowOnTermination(QWidget *window)
{
    // The pipe is made on the first call and reused later. If it cannot be made, the termination
    // signals keep the action they had.
    if (terminationPipe[0] < 0 && ::pipe2(terminationPipe, O_CLOEXEC) != 0)
        return;
    auto *notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window]() {
        char byte = 0;
        const ssize_t ignored = ::read(terminationPipe[0], &byte, 1);
        (void)ignored;
        // Runs in the event loop, not in the handler, so Qt may be used and the window closes as
        // if the user had asked.
        window->close();
    });
    struct sigaction action {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    // Lets interrupted system calls that support it resume, so code elsewhere sees fewer EINTR
    // failures.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
