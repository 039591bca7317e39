#include "app/CrashReport.h"

#include "app/COrvikEngineWidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

const char *signalName(int signal)
{
    switch (signal) {
    case SIGFPE: return "Invalid Arithmetic Operation";
    case SIGSEGV: return "Segmentation Fault";
    default: return "Unknown Signal";
    }
}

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

void writeAll(int descriptor, const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

int terminationPipe[2] = {-1, -1};

void onTermination(int)
{
    const char byte = 1;
    const ssize_t ignored = ::write(terminationPipe[1], &byte, 1);
    (void)ignored;
}

} // namespace

std::string crashLogPath()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + "/.local/state";
    return (state + "/quarlow/crash.log").toLocal8Bit().toStdString();
}

std::string crashDetails(int signal, const std::string &description)
{
    const CRenderContext *c = crashInformation;
    const std::string line(50, '-');
    std::string text = std::string("Orvik Engine: ") + (c ? c->systemInfo[0] : "") + "\n";
    text += std::string("OpenGL: ") + (c ? c->systemInfo[1] : "") + "\n";
    text += std::string("GLSL: ") + (c ? c->systemInfo[2] : "") + "\n";
    text += std::string("Operating System: ") + (c ? c->systemInfo[20] : "") + "\n";
    text += line + "\n";
    if (signal != 0)
        text +=
            std::string("Retrieved Signal: ") + signalName(signal) + " (" + std::to_string(signal) + ")\n";
    else
        text += "Exception Description: " + description + "\n";
    text += line + "\n";
    const int state = c ? c->engineState : 0;
    text += std::string("Engine State: ") + stateName(state) + " (" + std::to_string(state) + ")\n";
    return text;
}

void reportCrash(int signal, const std::string &description)
{
    // A fatal error is a failure: it never ends the process with 0.
    const int code = signal != 0 ? signal : 1;
    if (!crashInformation)
        ::_exit(code);

    // The report leaves a copy even when no box can be shown.
    const std::string details = crashDetails(signal, description);
    writeAll(STDERR_FILENO, "Quarlow stopped working. Crash report:\n" + details);
    const QString logPath = QString::fromLocal8Bit(crashLogPath().c_str());
    QDir().mkpath(QFileInfo(logPath).absolutePath());
    QFile log(logPath);
    if (log.open(QIODevice::Append))
        log.write(QByteArray::fromStdString(details + "\n"));
    log.close();

    if (QApplication::instance()) {
        QMessageBox box;
        box.setWindowTitle(QStringLiteral("Critical Exception - Quarlow"));
        box.setIcon(QMessageBox::Critical);
        box.setTextFormat(Qt::RichText);
        box.setTextInteractionFlags(Qt::TextBrowserInteraction);
        box.setText(QStringLiteral(
                        "A problem caused the program to stop working correctly.<br>Please report the crash "
                        "log at: <a href=\"%1\">%2</a>.")
                        .arg(QUrl::fromLocalFile(logPath).toString(), logPath.toHtmlEscaped()));
        box.setDetailedText(QString::fromLocal8Bit(details.c_str()));
        box.setStandardButtons(QMessageBox::Close);
        // Tests close the box themselves after a while.
        bool ok = false;
        const int closeAfter = qEnvironmentVariableIntValue("QUARLOW_CRASH_BOX_CLOSE_MS", &ok);
        if (ok && closeAfter >= 0)
            QTimer::singleShot(closeAfter, &box, &QMessageBox::close);
        box.exec();
    }
    ::_exit(code);
}

void onSignal(int signal) { reportCrash(signal, std::string()); }

void installCrashHandlers()
{
    // The report runs a dialog's event loop, so its stack is a generous one.
    static std::vector<char> stack(8 * 1024 * 1024);
    stack_t alternate{};
    alternate.ss_sp = stack.data();
    alternate.ss_size = stack.size();
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // A second fault inside the report ends the process as the system would.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    ::sigaction(SIGSEGV, &action, nullptr);
    ::sigaction(SIGFPE, &action, nullptr);
}

void closeWindowOnTermination(QWidget *window)
{
    if (terminationPipe[0] < 0 && ::pipe2(terminationPipe, O_CLOEXEC) != 0)
        return;
    auto *notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window]() {
        char byte = 0;
        const ssize_t ignored = ::read(terminationPipe[0], &byte, 1);
        (void)ignored;
        window->close();
    });
    struct sigaction action {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
