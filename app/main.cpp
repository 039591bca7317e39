/*
 * Starts the program either as an ordinary viewer window or as a benchmark of one mission. A crash
 * report run is dealt with first and ends before Qt is set up. Otherwise the command line is
 * parsed, the window gets its startup values before it is shown, and Qt's event loop runs until
 * the program quits, giving the exit code.
 */
#include "app/CMainWin.h"
#include "app/CViewerBench.h"
#include "app/CrashReport.h"
#include "engine/FileNames.h"
#include "engine/Platform.h"
#include "engine/Version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QFont>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The box of a crash report, shown by a fresh run of the program for the one that crashed.
    const int reportShown = runCrashReportMode(argc, argv);
    // A negative answer means an ordinary run; anything else is already the exit code.
    if (reportShown >= 0)
        return reportShown;
    // Done before QApplication is built, so that Qt's own start is covered too.
    installCrashHandlers();
    useExactFileNames();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quarlow"));
    QApplication::setApplicationVersion(QString::fromLatin1(ENGINE_VERSION));
    // The theme names the Windows dialog font; here a sans face that is installed stands in.
    QFont::insertSubstitution(QStringLiteral("MS Shell Dlg 2"), QStringLiteral("DejaVu Sans"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quarlow, a viewer for the game data of Mafia."));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption data(QStringLiteral("data"), QStringLiteral("The game data folder."),
                            QStringLiteral("DIR"));
    parser.addOption(data);
    QCommandLineOption benchOpen(
        QStringLiteral("bench-open"),
        QStringLiteral("Measure the viewer on the one mission given: open it, take input during the load, "
                       "fly its street, print the figures as JSON and quit."));
    parser.addOption(benchOpen);
    QCommandLineOption frames(QStringLiteral("frames"),
                              QStringLiteral("Frames of the street walk for --bench-open (default 100)."),
                              QStringLiteral("N"), QStringLiteral("100"));
    parser.addOption(frames);
    QCommandLineOption reopen(
        QStringLiteral("reopen"),
        QStringLiteral("For --bench-open: open and close the mission N times more and report "
                       "the memory left after each close."),
        QStringLiteral("N"), QStringLiteral("0"));
    parser.addOption(reopen);
    parser.addPositionalArgument(QStringLiteral("missions"),
                                 QStringLiteral("scene2.bin files to open, one tab each."),
                                 QStringLiteral("[SCENE2.BIN...]"));
    // Prints and exits by itself for --help, --version or an unknown option, so no window is built
    // in those cases. The version it prints is the one set on the application above.
    parser.process(application);

    CMainWin window;
    window.startupDataPath = parser.value(data);
    closeWindowOnTermination(&window);
    if (parser.isSet(benchOpen)) {
        if (parser.positionalArguments().size() != 1) {
            std::fprintf(stderr, "--bench-open measures one mission: quarlow --bench-open [--data DIR] "
                                 "[--frames N] SCENE2.BIN\n");
            return 2;
        }
        // The path is made absolute against the current folder. toInt gives 0 for text that is not
        // a number, so "--frames abc" means 0 frames and not the default of 100. The bench is a
        // local variable, which keeps it alive until exec returns.
        CViewerBench bench(&window, QFileInfo(parser.positionalArguments().first()).absoluteFilePath(),
                           parser.value(frames).toInt(), parser.value(reopen).toInt());
        window.show();
        bench.start();
        return application.exec();
    }
    window.startupMissions = parser.positionalArguments();
    window.showMaximized();
    return application.exec();
}
