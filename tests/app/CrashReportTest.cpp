/*
 * Runs the crash probe and the viewer as separate processes, since a crash would end the test
 * program too, and judges them by exit code, standard error and the files they leave. crash() runs
 * the probe once and collects all three. Each probe run gets a temporary XDG_STATE_HOME, so
 * crash.log holds that run's report alone. Two tests start their process themselves, because they
 * must send it a signal once its output shows that it is ready.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <signal.h>

#include <gtest/gtest.h>

namespace {

struct Crash {
    // Is -1 when a signal killed the process. No test expects that value, so a handler must end
    // the process with an exit code of its own.
    int code = -1;
    QString errors;
    QString log;
};

// Runs the probe until its report's box closes by itself.
Crash crash(const char *how)
{
    QTemporaryDir state;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUARLOW_CRASH_BOX_CLOSE_MS", "300");
    environment.insert("XDG_STATE_HOME", state.path());
    // The sanitizers would take the signals for their own reports.
    environment.insert("ASAN_OPTIONS", "handle_segv=0:handle_sigfpe=0:handle_sigbus=0:detect_leaks=0");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUARLOW_CRASH_PROBE), {QString::fromLatin1(how)});
    EXPECT_TRUE(process.waitForFinished(30000)) << how;
    Crash out;
    out.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    out.errors = QString::fromLocal8Bit(process.readAllStandardError());
    QFile log(state.path() + "/quarlow/crash.log");
    if (log.open(QIODevice::ReadOnly))
        out.log = QString::fromLocal8Bit(log.readAll());
    return out;
}

const char *const HEADER =
    "Orvik Engine: 0.3.2014.1016\nOpenGL: 4.5 (Probe)\nGLSL: 4.50\nOperating System: Probe OS\n"
    "--------------------------------------------------\n";
const char *const FOOTER = "--------------------------------------------------\nEngine State: Idle (0)\n";

} // namespace

TEST(CrashReport, SignalsAndFatalErrorsLeaveAReportAndTheirExitCode)
{
    // A signal's exit code is its number on Linux, while an uncaught exception and a fatal error
    // give 1. A stack overflow arrives as SIGSEGV, and its handler can only run on a separate
    // stack, since the usual one is used up.
    const struct {
        const char *how;
        int code;
        const char *cause;
    } cases[] = {{"fpe", 8, "Retrieved Signal: Invalid Arithmetic Operation (8)\n"},
                 {"segv", 11, "Retrieved Signal: Segmentation Fault (11)\n"},
                 {"overflow", 11, "Retrieved Signal: Segmentation Fault (11)\n"},
                 {"abort", 6, "Retrieved Signal: Abnormal Termination (6)\n"},
                 {"bus", 7, "Retrieved Signal: Bus Error (7)\n"},
                 {"ill", 4, "Retrieved Signal: Illegal Instruction (4)\n"},
                 {"throw", 1, "Exception Description: Uncaught exception: std::bad_alloc\n"},
                 {"fatal", 1, "Exception Description:   Mission could not be read\n"}};
    for (const auto &c : cases) {
        const Crash result = crash(c.how);
        EXPECT_EQ(result.code, c.code) << c.how;
        const QString details = QString(HEADER) + c.cause + FOOTER;
        EXPECT_TRUE(result.errors.contains(details)) << c.how << ":\n" << result.errors.toStdString();
        EXPECT_TRUE(result.log.contains(details)) << c.how;
    }
}

// A report tells when, which build, what the engine was doing and what was open, so
// that two crashes in crash.log can be told apart.
TEST(CrashReport, AReportNamesTheTimeTheStateAndWhatWasOpen)
{
    // The report's time has whole seconds only. A crash at 12:00:05.8 in a run begun at 12:00:05.7
    // is reported as 12:00:05, before the start; one second off makes the bound 12:00:04.7.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const Crash result = crash("state");
    EXPECT_EQ(result.code, 11);
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    EXPECT_TRUE(result.log.contains("Engine State: Rendering (5)\n")) << result.log.toStdString();
    const QRegularExpressionMatch time =
        QRegularExpression("Time: (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) UTC\n").match(result.log);
    ASSERT_TRUE(time.hasMatch()) << result.log.toStdString();
    QDateTime when = QDateTime::fromString(time.captured(1), "yyyy-MM-dd HH:mm:ss");
    // fromString gives a local time. Without this, 12:00:05 read in a zone two hours ahead of UTC
    // would count as 10:00:05 UTC and miss the range.
    when.setTimeSpec(Qt::UTC);
    EXPECT_TRUE(when >= before && when <= after) << time.captured(1).toStdString();
    EXPECT_TRUE(result.log.contains("Quarlow: 0.3.2014.1016, process ")) << result.log.toStdString();
    EXPECT_TRUE(result.log.contains("Data Folder: /games/mafia\nOpen: /games/mafia/missions/a/scene2.bin; "
                                    "/games/mafia/models/crate.4ds\n"))
        << "the latest context, whole: " << result.log.toStdString();
    EXPECT_TRUE(result.errors.contains("Engine State: Rendering (5)\nTime: "));
}

// A signal may come while another thread (or the interrupted code itself) holds
// malloc's lock; the report must still be written and the process end.
TEST(CrashReport, ASignalDuringAllocationStillReportsAndEnds)
{
    // Whether the signal meets a held lock is chance, so there are eight tries, with waits from 20
    // to 111 ms.
    for (int attempt = 0; attempt < 8; ++attempt) {
        QTemporaryDir state;
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUARLOW_CRASH_BOX_CLOSE_MS", "100");
        environment.insert("XDG_STATE_HOME", state.path());
        environment.insert("ASAN_OPTIONS", "handle_segv=0:detect_leaks=0");
        process.setProcessEnvironment(environment);
        // waitForReadyRead watches the current read channel, which is standard output by default,
        // while the probe writes "busy" to standard error.
        process.setReadChannel(QProcess::StandardError);
        process.start(QStringLiteral(QUARLOW_CRASH_PROBE), {QStringLiteral("locked")});
        QByteArray errors;
        // The probe writes this after installing its handlers and just before its loop of
        // allocations, so a signal sent later finds both.
        while (!errors.contains("busy") && process.waitForReadyRead(10000))
            errors += process.readAllStandardError();
        ASSERT_TRUE(errors.contains("busy")) << errors.toStdString();
        QThread::msleep(20 + 13 * attempt);
        ::kill(static_cast<pid_t>(process.processId()), SIGSEGV);
        // A handler waiting for a lock that the interrupted code holds would never return, which
        // shows here as a timeout.
        ASSERT_TRUE(process.waitForFinished(20000)) << "the report hung on attempt " << attempt;
        errors += process.readAllStandardError();
        EXPECT_EQ(process.exitCode(), 11);
        EXPECT_TRUE(errors.contains("Retrieved Signal: Segmentation Fault (11)")) << errors.toStdString();
        QFile log(state.path() + "/quarlow/crash.log");
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(log.readAll().contains("Engine State: Idle (0)"));
    }
}

TEST(CrashReport, BeforeTheEngineExistsTheProcessEndsSilently)
{
    // The probe leaves crashInformation unset for "early". The exit code is still SIGFPE's number,
    // but no report goes to standard error.
    const Crash result = crash("early");
    EXPECT_EQ(result.code, 8);
    EXPECT_FALSE(result.errors.contains("Crash report"));
}

// Ending the viewer with SIGTERM or SIGHUP closes it the normal way: settings.ini is written.
TEST(Termination, SigtermAndSighupCloseTheWindowAndWriteTheSettings)
{
    for (int signal : {SIGTERM, SIGHUP}) {
        const QString settings = QFileInfo(QStringLiteral(QUARLOW_VIEWER)).absolutePath() + "/settings.ini";
        // The viewer writes settings.ini beside its program, so one already there is put aside;
        // what is read after the exit then comes from this run.
        const bool existed = QFile::exists(settings);
        QFile::remove(settings + ".keep");
        if (existed)
            QFile::rename(settings, settings + ".keep");
        QTemporaryDir data;
        QProcess viewer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        viewer.setProcessEnvironment(environment);
        viewer.start(QStringLiteral(QUARLOW_VIEWER), {QStringLiteral("--data"), data.path()});
        QByteArray errors;
        for (int i = 0; i < 300 && !errors.contains("Updating Gui Settings"); ++i) {
            viewer.waitForReadyRead(100);
            errors += viewer.readAllStandardError();
        }
        ASSERT_TRUE(errors.contains("Updating Gui Settings")) << errors.toStdString();
        ::kill(static_cast<pid_t>(viewer.processId()), signal);
        EXPECT_TRUE(viewer.waitForFinished(20000)) << signal;
        // The default action of either signal would give CrashExit; a normal exit with 0 shows
        // that the viewer closed itself.
        EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(viewer.exitCode(), 0);
        QFile written(settings);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.readAll().contains(QDir::toNativeSeparators(data.path()).toLocal8Bit()));
        written.close();
        // QFile::rename does not replace an existing file, so this run's settings must go before
        // the kept ones can return.
        QFile::remove(settings);
        if (existed)
            QFile::rename(settings + ".keep", settings);
    }
}
