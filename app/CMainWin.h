#pragma once

#include "app/CDockLayout.h"
#include "app/CDocumentTabs.h"
#include "app/CMainMenus.h"
#include "app/CTaskbarProgress.h"
#include "app/CTheme.h"
#include "app/CWindowDialogs.h"

#include <QMainWindow>
#include <QStringList>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class CDataBrowser;
class CDocuments;
class CCameraControls;
class CExportActions;
class CLoadingPage;
class CMission;
class CModelControls;
class CRecentFiles;
class CMissionPanels;
class CModelView;
class CAnimationBar;
class CRollupBar;
class CWelcomePanel;
class CTextureView;
class COrvikEngineWidget;
class QDragEnterEvent;
class QFileSystemWatcher;
class QDropEvent;
class QKeyEvent;
class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QMenu;
class QMimeData;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QShortcut;
class QSlider;
class QTabBar;
class QTextEdit;
class QVBoxLayout;
class QWidget;

// The program's only top-level window: the missions' tabs over the engine view, the
// console under it and the rollup bar of settings beside it.
class CMainWin : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainWin(QWidget *parent = nullptr);
    ~CMainWin() override;

    // The questions the window asks the user (tests answer them).
    CWindowDialogs dialogs;

    // Given on the command line: the game data path and missions to open once the
    // engine is up.
    QString startupDataPath;
    QStringList startupMissions;
    // Opens a scene2.bin into a new tab, as "&Open" does after its dialog.
    void openMission(const QString &file);
    // Where the docks go.
    CDockLayout docks{*this};
    // Makes the file's tab current when it is open already (and says so); false when not.
    bool showOpenTab(const QString &file);
    // Shows the loading page titled `title` in the view's place and makes the window
    // wait for the load (on), or ends that (off).
    void setLoading(bool on, const QString &title);
    // Opens a 4DS model or a BMP texture into a tab of its own; false when it could not
    // be read (the console says why; a texture's tab then shows the "Missing" marker).
    bool openModel(const QString &file);
    // Opens the data folder's model the animation fits best (the user picks among a tie)
    // in a tab of its own, the animation on it, once the workers have read the models;
    // false when the animation cannot be read.
    bool openAnimation(const QString &file);
    bool openTexture(const QString &file);
    // A mission, model or texture, by its name.
    void openFile(const QString &file);

    // What one tab shows, and the tabs with their documents.
    using TabDocument = CTabDocument;
    CDocumentTabs tabs;
    // Opening files into the tabs and closing them (the functions above and below
    // hand over to it).
    CDocuments *documents = nullptr;
    // Opens every mission (scene2.bin), model and texture among dropped files; false when
    // there is none.
    bool openDropped(const QMimeData *data);
    // The files opened last.
    CRecentFiles *recent = nullptr;
    // The scene2.bin of every mission the data folder serves, loose or archived.
    QStringList gameMissions() const;

    COrvikEngineWidget *engine = nullptr;
    CTaskbarProgress taskbarProgress;
    CTheme theme;

    // The menu bar's menus and actions.
    CMainMenus menus;
    // The settings beside the view, and its camera fields bound to the camera.
    CRollupBar *rollupBar = nullptr;
    CCameraControls *cameraControls = nullptr;
    // The outliner and inspector docks (made with the engine).
    CMissionPanels *panels = nullptr;
    // The data folder's missions, models and textures (made with the engine).
    CDataBrowser *browser = nullptr;
    // Beside a model's view: its level of detail and its animation.
    CModelControls *modelControls = nullptr;
    // Shown in the engine view's place while no mission is open.
    CWelcomePanel *frWelcome = nullptr;
    // Shown in the view's place while a mission loads.
    CLoadingPage *loadingPage = nullptr;
    // Files asked for while a mission loaded or an export ran: opened, in order, once
    // it is over (openQueued).
    QStringList queuedOpens;
    void openQueued();
    QFrame *frRendererTabs = nullptr, *frRenderer = nullptr;
    QHBoxLayout *hlRendererTabs = nullptr;
    QVBoxLayout *vlRenderer = nullptr;
    QTextEdit *teConsole = nullptr;
    QProgressBar *pbConsole = nullptr;
    QWidget *atlasWindow = nullptr;
    // A close asked for while a mission loads, done when it has loaded.
    bool closeAfterLoad = false;
    // The exports, and the one that runs.
    CExportActions *exports = nullptr;
    // Greys (on) or gives back the actions, Open Recent and the other tabs while a load
    // or an export runs.
    void makeWait(bool on, std::initializer_list<QAction *> actions);

public slots:
    // The window's slots, in this order; those after aaa() are the window's own.
    void initEngine();
    void loadMission();
    // Makes the mission of tab `index` the active one (the name, misspelt, is the slot's
    // name in the window's interface and stays).
    void setActiceMission(int index);
    void closeMission(int index = -1);
    void updateWindowByEngineSettings();
    // The rollup bar's camera speed (its box or a step's button, the sender), and its
    // clipping range; called otherwise, the field shows the camera's value.
    void guiCameraSetSpeed();
    void guiCameraSetRange();
    void guiGamePathDialog();
    // The rollup bar's settings into settings.ini and the renderer (CRollupBar binds them).
    void guiRendererSetSettings();
    // The level of detail `value`; -1: the slider shows the camera's.
    void guiCameraSetLod(int value = -1);
    // The image atlas packer's self-test (Help > Atlas Self-Test): twelve grey squares
    // packed and shown in a window of their own; the slot keeps its interface name.
    void aaa();
    void loadGameMission();
    // The data folder and the files open in tabs, made ready for a crash report.
    void noteOpenFiles();
    void showShortcuts();
    void showAbout();
    void goToPosition();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    friend class CExportActions;
    friend class CDocuments;
    void buildForm();
    void connectControls();
    void nudgeEngineSize();
    // Lists what the data folder serves in the data browser.
    void refreshBrowser();
    void showEngineOrWelcome();
};
