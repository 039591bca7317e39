#include "app/CMainWin.h"
#include "app/CrashReport.h"
#include "engine/Platform.h"
#include "engine/Version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFont>

int main(int argc, char *argv[])
{
    // The box of a crash report, shown by a fresh run of the program for the one that crashed.
    const int reportShown = runCrashReportMode(argc, argv);
    if (reportShown >= 0)
        return reportShown;
    installCrashHandlers();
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
    parser.addPositionalArgument(QStringLiteral("missions"),
                                 QStringLiteral("scene2.bin files to open, one tab each."),
                                 QStringLiteral("[SCENE2.BIN...]"));
    parser.process(application);

    CMainWin window;
    window.startupDataPath = parser.value(data);
    window.startupMissions = parser.positionalArguments();
    closeWindowOnTermination(&window);
    window.showMaximized();
    return application.exec();
}
