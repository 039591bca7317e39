#include "app/CMainMenus.h"

#include "app/FormBuilding.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

using namespace form;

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
    acExport = mnFile->addAction(QStringLiteral("&Export..."));
    acExport->setObjectName(QStringLiteral("acExport"));
    acExport->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    acExport->setToolTip(QStringLiteral("Export the mission or model as glTF 2.0 (for Blender and the like), "
                                        "or save the texture as PNG"));
    acExportSelection = mnFile->addAction(QStringLiteral("Export Se&lection..."));
    acExportSelection->setObjectName(QStringLiteral("acExportSelection"));
    acExportSelection->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    acExportSelection->setToolTip(
        QStringLiteral("Export the selected object (or group) with what hangs under it, at its place"));
    acScreenshot = mnFile->addAction(QStringLiteral("Save &Screenshot"));
    acScreenshot->setObjectName(QStringLiteral("acScreenshot"));
    acScreenshot->setShortcut(QKeySequence(Qt::Key_F12));
    acScreenshotOverlay = mnFile->addAction(QStringLiteral("Screenshots with the &Overlay"));
    acScreenshotOverlay->setObjectName(QStringLiteral("acScreenshotOverlay"));
    acScreenshotOverlay->setCheckable(true);
    acScreenshotOverlay->setChecked(true);
    mnFile->addSeparator();
    mnFile->addAction(acCloseMission);
    mnFile->addSeparator();
    mnFile->addAction(acExit);
    // Finding one's way: the selection, the camera's position.
    mnView = mbMain->addMenu(QStringLiteral("&View"));
    mnView->setObjectName(QStringLiteral("mnView"));
    acFrameSelection = mnView->addAction(QStringLiteral("&Frame Selection"));
    acFrameSelection->setObjectName(QStringLiteral("acFrameSelection"));
    acFrameSelection->setShortcut(QKeySequence(Qt::Key_F));
    acClearSelection = mnView->addAction(QStringLiteral("C&lear Selection"));
    acClearSelection->setObjectName(QStringLiteral("acClearSelection"));
    acClearSelection->setShortcut(QKeySequence(Qt::Key_Escape));
    acCopyRecord = mnView->addAction(QStringLiteral("Copy Selection's &Record"));
    acCopyRecord->setObjectName(QStringLiteral("acCopyRecord"));
    acCopyRecord->setShortcut(QKeySequence::Copy);
    mnView->addSeparator();
    acGoToPosition = mnView->addAction(QStringLiteral("&Go to Position..."));
    acGoToPosition->setObjectName(QStringLiteral("acGoToPosition"));
    acGoToPosition->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
    acCopyCamera = mnView->addAction(QStringLiteral("&Copy Camera"));
    acCopyCamera->setObjectName(QStringLiteral("acCopyCamera"));
    acCopyCamera->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    mnView->addSeparator();
    // The rollup bar's Hidden Data switch, at one key.
    acHiddenData = mnView->addAction(QStringLiteral("Show &Hidden Data"));
    acHiddenData->setObjectName(QStringLiteral("acHiddenData"));
    acHiddenData->setShortcut(QKeySequence(Qt::Key_H));
    acHiddenData->setCheckable(true);
    mnView->addSeparator();
    mnHelp = mbMain->addMenu(QStringLiteral("&Help"));
    mnHelp->setObjectName(QStringLiteral("mnHelp"));
    acShortcuts = mnHelp->addAction(QStringLiteral("&Keyboard Shortcuts"));
    acShortcuts->setObjectName(QStringLiteral("acShortcuts"));
    acShortcuts->setShortcut(QKeySequence(Qt::Key_F1));
    acAtlasTest = mnHelp->addAction(QStringLiteral("&Atlas Self-Test"));
    acAtlasTest->setObjectName(QStringLiteral("acAtlasTest"));
    mnHelp->addSeparator();
    acAbout = mnHelp->addAction(QStringLiteral("&About Quarlow"));
    acAbout->setObjectName(QStringLiteral("acAbout"));
    window->setMenuBar(mbMain);
}
