#pragma once

class QAction;
class QMainWindow;
class QMenu;

// The window's menu bar: its menus and their actions, with their names, keys and tool
// tips. Made once; the window connects the actions to what they do.
struct CMainMenus {
    void build(QMainWindow *window);

    QMenu *mnFile = nullptr, *mnRecent = nullptr, *mnView = nullptr, *mnHelp = nullptr;
    QAction *acOpen = nullptr, *acOpenGameMission = nullptr, *acExit = nullptr, *acCloseMission = nullptr;
    QAction *acShortcuts = nullptr, *acAtlasTest = nullptr, *acAbout = nullptr;
    QAction *acScreenshot = nullptr, *acScreenshotOverlay = nullptr, *acExport = nullptr;
    QAction *acExportSelection = nullptr;
    QAction *acFrameSelection = nullptr, *acClearSelection = nullptr, *acGoToPosition = nullptr,
            *acCopyCamera = nullptr, *acCopyRecord = nullptr, *acHiddenData = nullptr;
};
