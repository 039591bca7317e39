#include "app/CMainWin.h"
#include "app/CrashReport.h"

#include <QApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    std::signal(SIGSEGV, onSignal);
    std::signal(SIGFPE, onSignal);
    QApplication application(argc, argv);
    CMainWin window;
    window.showMaximized();
    return application.exec();
}
