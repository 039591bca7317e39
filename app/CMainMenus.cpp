#include "app/CMainMenus.h"

#include "app/FormBuilding.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

using namespace form;

namespace {
// An action of the menu, with the object name the tests and the style sheet find it by,
// at its keys.
QAction *item(QMenu *menu, const char *name, const QString &text, const QKeySequence &keys = QKeySequence())
{
    QAction *action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(keys);
    return action;
}
} // namespace

void CMainMenus::build(QMainWindow *window)
{
    acOpen = new QAction(QStringLiteral("&Open"), window);
    acOpen->setObjectName(QStringLiteral("acOpen"));
    acOpen->setToolTip(QStringLiteral("Open"));
    acOpen->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    // The file dialog cannot look inside the game's archives: this lists every mission
    // the data folder serves.
    acOpenGameMission = new QAction(QStringLiteral("Open Mission from &Game Data..."), window);
    acOpenGameMission->setObjectName(QStringLiteral("acOpenGameMission"));
    acOpenGameMission->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    // Exit ends the program the normal way (settings written); the atlas self-test it
    // once opened lives in the Help menu.
    acExit = new QAction(QStringLiteral("E&xit"), window);
    acExit->setObjectName(QStringLiteral("acExit"));
    acExit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    acCloseMission = new QAction(QStringLiteral("&Close mission"), window);
    acCloseMission->setObjectName(QStringLiteral("acCloseMission"));
    acCloseMission->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    acCloseMission->setEnabled(false);
    QMenuBar *mbMain = named<QMenuBar>(window, "mbMain");
    mnFile = mbMain->addMenu(QStringLiteral("&File"));
    mnFile->setObjectName(QStringLiteral("mnFile"));
    mnFile->addAction(acOpen);
    mnFile->addAction(acOpenGameMission);
    // Beyond the form: the recent missions and a way to quit that writes the settings.
    mnRecent = mnFile->addMenu(QStringLiteral("Open &Recent"));
    mnRecent->setObjectName(QStringLiteral("mnRecent"));
    mnFile->addSeparator();
    acExport = item(mnFile, "acExport", QStringLiteral("&Export..."), QKeySequence(QStringLiteral("Ctrl+E")));
    acExport->setToolTip(QStringLiteral("Export the mission or model as glTF 2.0 (for Blender and the like), "
                                        "or save the texture as PNG"));
    acExportSelection = item(mnFile, "acExportSelection", QStringLiteral("Export Se&lection..."),
                             QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    acExportSelection->setToolTip(
        QStringLiteral("Export the selected object (or group) with what hangs under it, at its place"));
    acScreenshot =
        item(mnFile, "acScreenshot", QStringLiteral("Save &Screenshot"), QKeySequence(Qt::Key_F12));
    acScreenshotOverlay =
        item(mnFile, "acScreenshotOverlay", QStringLiteral("Screenshots with the &Overlay"));
    acScreenshotOverlay->setCheckable(true);
    acScreenshotOverlay->setChecked(true);
    mnFile->addSeparator();
    mnFile->addAction(acCloseMission);
    mnFile->addSeparator();
    mnFile->addAction(acExit);
    // Finding one's way: the selection, the camera's position.
    mnView = mbMain->addMenu(QStringLiteral("&View"));
    mnView->setObjectName(QStringLiteral("mnView"));
    acFrameSelection =
        item(mnView, "acFrameSelection", QStringLiteral("&Frame Selection"), QKeySequence(Qt::Key_F));
    acClearSelection =
        item(mnView, "acClearSelection", QStringLiteral("C&lear Selection"), QKeySequence(Qt::Key_Escape));
    acCopyRecord =
        item(mnView, "acCopyRecord", QStringLiteral("Copy Selection's &Record"), QKeySequence::Copy);
    mnView->addSeparator();
    acGoToPosition = item(mnView, "acGoToPosition", QStringLiteral("&Go to Position..."),
                          QKeySequence(QStringLiteral("Ctrl+G")));
    acCopyCamera = item(mnView, "acCopyCamera", QStringLiteral("&Copy Camera"),
                        QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    mnView->addSeparator();
    // The rollup bar's Hidden Data switch, at one key.
    acHiddenData = item(mnView, "acHiddenData", QStringLiteral("Show &Hidden Data"), QKeySequence(Qt::Key_H));
    acHiddenData->setCheckable(true);
    mnView->addSeparator();
    mnHelp = mbMain->addMenu(QStringLiteral("&Help"));
    mnHelp->setObjectName(QStringLiteral("mnHelp"));
    acShortcuts =
        item(mnHelp, "acShortcuts", QStringLiteral("&Keyboard Shortcuts"), QKeySequence(Qt::Key_F1));
    acAtlasTest = item(mnHelp, "acAtlasTest", QStringLiteral("&Atlas Self-Test"));
    mnHelp->addSeparator();
    acAbout = item(mnHelp, "acAbout", QStringLiteral("&About Quarlow"));
    window->setMenuBar(mbMain);
}
