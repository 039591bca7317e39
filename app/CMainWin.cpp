/*
 * Builds the main window in two stages, then hands what the user does to the objects that carry it
 * out. The constructor lays out the widgets and connects the controls that need no engine; a timer
 * then runs initEngine(), which makes the tab bar, the engine view, the browser and the panels,
 * and opens what the command line named. The open tabs and engine->loading decide whether the
 * view, the welcome panel or the loading page shows. Loads and exports let events through while
 * they run, so makeWait() disables what would interfere and closeEvent() puts a close off.
 */
#include "app/CMainWin.h"

#include "app/CExportActions.h"
#include "app/HelpWindows.h"
#include "engine/FileNames.h"

#include "app/CrashReport.h"

#include "app/CCameraControls.h"
#include "app/CDataBrowser.h"
#include "app/CDockLayout.h"
#include "app/CDocuments.h"
#include "app/CLoadingPage.h"
#include "app/CMissionPanels.h"
#include "app/CMissionPicker.h"
#include "app/CModelControls.h"
#include "app/CRecentFiles.h"

#include "app/CAnimationBar.h"
#include "app/COrvikEngineWidget.h"
#include "app/CRollupBar.h"
#include "app/CTextureView.h"
#include "app/CWelcomePanel.h"
#include "app/FormBuilding.h"
#include "engine/Platform.h"
#include "engine/TextHelpers.h"
#include "scene/CModelView.h"
#include "scene/Selection.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <string>

using namespace form;

CMainWin::CMainWin(QWidget *parent) : QMainWindow(parent)
{
    // Made before any widget: keyPressEvent() and closeEvent() use exports without testing it, and
    // the open and close methods do the same with documents.
    exports = new CExportActions(*this);
    documents = new CDocuments(*this);
    buildForm();
    std::srand(platform::tickCount());
    setStyleSheet(theme.buildStyleSheet(210, 50, 60, 15, 210, 255, 255, 60, 0, 0, 255, 1));
    taskbarProgress.init(this);
    connectControls();
    // The engine comes from the event loop, 100 ms later, so the window can appear first. Until
    // then there is no engine, tab bar, browser or panel, which is why slots that can run early
    // test for them.
    QTimer::singleShot(100, this, &CMainWin::initEngine);
}

CMainWin::~CMainWin()
{
    // showAtlasTest() is not given this window as a parent, so the atlas window is deleted by
    // hand.
    delete atlasWindow;
    // The engine view outlives this body (it is a child widget) and still hears focus and
    // key events while the window closes: it must not keep drawing or steering a model
    // view's camera that goes with the tabs.
    if (engine) {
        engine->showModel(nullptr);
        // Only a camera that lives inside a tab's model view is dropped; a pointer to any other
        // camera stays as it is.
        for (const std::unique_ptr<TabDocument> &document : tabs.documents)
            if (document->model && engine->renderer.context.camera == &document->model->camera)
                engine->renderer.context.camera = nullptr;
    }
    // Comes after the engine has let go of the cameras, because the tabs own the model views they
    // belong to. The engine widget itself goes later, with the window's other children.
    tabs.documents.clear();
}

// Lays out all that can exist without the engine. initEngine() later adds the tab bar to
// hlRendererTabs and the view to vlRenderer, so both layouts are kept as members.
void CMainWin::buildForm()
{
    setObjectName(QStringLiteral("CMainWin"));
    setWindowTitle(QStringLiteral("Quarlow"));
    resize(1200, 600);
    // Docks snap into place: an animation still running when the window goes is never
    // freed by Qt, and the GL view would redraw at every step of it.
    setAnimated(false);
    // The menus come first, since the list of recent files below takes menus.mnRecent by
    // reference.
    menus.build(this);
    setAcceptDrops(true);

    QWidget *wgCentral = named<QWidget>(this, "wgCentral");
    QHBoxLayout *hlCentral = layoutOf<QHBoxLayout>(wgCentral, "hlCentral");

    // The view and the console.
    QFrame *frCenter = named<QFrame>(wgCentral, "frCenter");
    QVBoxLayout *vlCenter = layoutOf<QVBoxLayout>(frCenter, "vlCenter");
    hlCentral->addWidget(frCenter);
    frRenderer = named<QFrame>(frCenter, "frRenderer");
    vlRenderer = layoutOf<QVBoxLayout>(frRenderer, "vlRenderer");
    frRendererTabs = named<QFrame>(frRenderer, "frRendererTabs");
    // The strip of tabs grows no taller than its contents ask for, which leaves the remaining
    // height to the view below it.
    frRendererTabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    hlRendererTabs = layoutOf<QHBoxLayout>(frRendererTabs, "hlRendererTabs");
    vlRenderer->addWidget(frRendererTabs);

    frWelcome = new CWelcomePanel(frRenderer);
    recent = new CRecentFiles(*menus.mnRecent, *frWelcome, this);
    recent->open = [this](const QString &path) { openFile(path); };
    connect(frWelcome, &CWelcomePanel::changePathRequested, this, &CMainWin::guiGamePathDialog);
    connect(frWelcome, &CWelcomePanel::openRequested, this, [this](const QString &path, bool gameMission) {
        if (gameMission)
            openMission(path);
        else
            openFile(path);
    });
    // The welcome panel, the loading page and later the engine view share this layout, each with
    // stretch 1. A hidden widget takes no room, so they trade places by visibility alone, through
    // showEngineOrWelcome() and setLoading().
    vlRenderer->addWidget(frWelcome, 1);

    loadingPage = new CLoadingPage(frRenderer);
    // The engine is looked up at the click, not when connecting, because the page is built before
    // the engine is.
    connect(loadingPage, &CLoadingPage::cancelRequested, this, [this]() {
        if (engine)
            engine->cancelLoad();
    });
    vlRenderer->addWidget(loadingPage, 1);
    vlCenter->addWidget(frRenderer);

    QFrame *frConsole = named<QFrame>(frCenter, "frConsole");
    frConsole->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    frConsole->setMaximumHeight(100);
    QVBoxLayout *vlConsole = layoutOf<QVBoxLayout>(frConsole, "vlConsole");
    teConsole = named<QTextEdit>(frConsole, "teConsole");
    teConsole->setReadOnly(true);
    teConsole->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    teConsole->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vlConsole->addWidget(teConsole);
    pbConsole = named<QProgressBar>(frConsole, "pbConsole");
    pbConsole->setMaximumHeight(16);
    pbConsole->setValue(0);
    pbConsole->setTextVisible(false);
    vlConsole->addWidget(pbConsole);
    vlCenter->addWidget(frConsole);

    rollupBar = new CRollupBar(wgCentral);
    // The rollup bar also exists before the engine, so it reaches the settings through these two
    // functions. Until the engine is there a read gives an empty string and a write is dropped.
    rollupBar->getSetting = [this](const QString &section, const QString &key) {
        return engine ? engine->getSetting(section, key) : QString();
    };
    rollupBar->setSetting = [this](const QString &section, const QString &key, const QString &value) {
        if (engine)
            engine->setSetting(section, key, value);
    };
    hlCentral->addWidget(rollupBar);
    cameraControls = new CCameraControls(*rollupBar, this);

    setCentralWidget(wgCentral);
}

// Connects what buildForm() made. Connections that have the engine, the browser or the panels at
// one end wait for initEngine(), as those objects do not exist yet.
void CMainWin::connectControls()
{
    connect(menus.acExport, &QAction::triggered, this, [this]() { exports->exportCurrent(); });
    connect(menus.acExportSelection, &QAction::triggered, this, [this]() { exports->exportSelection(); });
    connect(menus.acScreenshot, &QAction::triggered, this, [this]() { exports->saveScreenshot(); });
    // The menu entry presses the rollup bar's check box instead of changing the setting itself, so
    // both ways in run the same code. The box's toggled signal, connected below, then sets the
    // entry's tick.
    connect(menus.acHiddenData, &QAction::triggered, this, [this]() {
        if (rollupBar)
            rollupBar->cbRollupBarSettingsHiddenData->click();
    });
    connect(menus.acOpen, &QAction::triggered, this, &CMainWin::loadMission);
    connect(menus.acOpenGameMission, &QAction::triggered, this, &CMainWin::loadGameMission);
    // The lambda drops the bool that triggered() carries; connected directly, it would arrive as
    // the index of the tab to close.
    connect(menus.acCloseMission, &QAction::triggered, this, [this]() { closeMission(); });
    // Ctrl+Tab and Ctrl+Shift+Tab step through the tabs, round the end.
    for (const auto &step : {std::make_pair(QKeySequence(Qt::CTRL | Qt::Key_Tab), 1),
                             std::make_pair(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1),
                             // As X11 gives it with Ctrl held: Shift and Tab, not Backtab.
                             std::make_pair(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1),
                             std::make_pair(QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1),
                             std::make_pair(QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1)}) {
        QAction *next = new QAction(this);
        next->setShortcut(step.first);
        next->setShortcutContext(Qt::WindowShortcut);
        const int by = step.second;
        connect(next, &QAction::triggered, this, [this, by]() {
            const int count = tabs.bar ? tabs.bar->count() : 0;
            // Adding count keeps the sum from going negative, as % would then give a negative
            // index. With 3 tabs, a step back from tab 0 gives (0 - 1 + 3) % 3 = 2, and a step on
            // from tab 2 gives (2 + 1 + 3) % 3 = 0.
            if (count > 1)
                tabs.bar->setCurrentIndex((tabs.bar->currentIndex() + by + count) % count);
        });
        // These actions are in no menu, and a shortcut works only while its action belongs to a
        // widget, so the window takes them.
        addAction(next);
    }
    // Exit goes through close(), and so through closeEvent(), which puts it off during a load or
    // an export like any other close.
    connect(menus.acExit, &QAction::triggered, this, &QWidget::close);
    connect(menus.acAtlasTest, &QAction::triggered, this, &CMainWin::aaa);
    connect(menus.acShortcuts, &QAction::triggered, this, &CMainWin::showShortcuts);
    connect(menus.acAbout, &QAction::triggered, this, &CMainWin::showAbout);
    connect(rollupBar->dsRollupBarSettingsCameraSpeed, QOverload<double>::of(&QDoubleSpinBox::valueChanged),
            this, &CMainWin::guiCameraSetSpeed);
    for (QPushButton *button : rollupBar->speedButtons)
        connect(button, &QPushButton::clicked, this, &CMainWin::guiCameraSetSpeed);
    for (QDoubleSpinBox *box :
         {rollupBar->dsRollupBarSettingsCameraClippingNear, rollupBar->dsRollupBarSettingsCameraClippingFar})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &CMainWin::guiCameraSetRange);
    connect(rollupBar->hsRollupBarSettingsLod, &QSlider::valueChanged, this,
            [this](int value) { guiCameraSetLod(value); });
    // Keeps the menu's tick right when the box is changed in the rollup bar. setChecked() does not
    // emit triggered(), so this cannot press the box again.
    connect(rollupBar->cbRollupBarSettingsHiddenData, &QCheckBox::toggled, this, [this](bool on) {
        if (menus.acHiddenData)
            menus.acHiddenData->setChecked(on);
    });
    connect(rollupBar->pathButton, &QToolButton::clicked, this, &CMainWin::guiGamePathDialog);
}

// The second stage of construction, run once by the constructor's timer. The order matters: the
// engine needs the widgets from buildForm(), the panels need the engine, the docks are restored
// once browser and panels exist, and the files from the command line open last.
void CMainWin::initEngine()
{
    tabs.bar = new QTabBar(this);
    tabs.bar->setObjectName(QStringLiteral("tbMissions"));
    tabs.bar->setTabsClosable(true);
    // Many tabs scroll rather than widen the window past the rollup bar; long names are
    // cut short (the full path is each tab's tool tip).
    tabs.bar->setUsesScrollButtons(true);
    tabs.bar->setElideMode(Qt::ElideMiddle);
    tabs.bar->setExpanding(false);
    // With an Ignored width the bar's own size hints count for nothing, so it could shrink away
    // altogether; the minimum width set further down is its floor.
    tabs.bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hlRendererTabs->addWidget(tabs.bar, 1);

    engine = new COrvikEngineWidget(this, teConsole, 0, pbConsole, &taskbarProgress, this);
    // The camera controls and the recent files were made before the engine and are given it here.
    cameraControls->engine = engine;
    recent->engine = engine;
    engine->setObjectName(QStringLiteral("oeRenderer"));
    engine->initializeHidden();
    vlRenderer->addWidget(engine, 1);
    // Hidden as soon as it is in the layout; showEngineOrWelcome() shows it once there is a
    // document to draw.
    engine->hide();
    connect(engine, &COrvikEngineWidget::loadProgress, loadingPage, &CLoadingPage::setProgress);
    modelControls = new CModelControls(engine, frRendererTabs, hlRendererTabs, frRenderer, vlRenderer, this);
    modelControls->currentModel = [this]() {
        TabDocument *document = tabs.current();
        return document && document->kind == TabDocument::MODEL ? document->model.get() : nullptr;
    };
    modelControls->servedFiles = [this]() {
        std::vector<std::string> served;
        // With a folder listed in the browser the answer holds animations alone. Without one it
        // holds every file the data folder serves, so a caller cannot take each path for an
        // animation.
        if (browser && !browser->folder.isEmpty()) {
            for (const CCatalogueEntry &entry : browser->catalogue.animations)
                served.push_back(entry.path);
        } else {
            for (const CServedFile &file : engine->filesystem.servedFiles(engine->renderer.context.gamePath))
                served.push_back(file.path);
        }
        return served;
    };
    // Points into the engine's own renderer context, so it is good only for as long as the engine
    // lives.
    crashInformation = &engine->renderer.context;

    connect(tabs.bar, &QTabBar::currentChanged, this, &CMainWin::setActiceMission);
    connect(tabs.bar, &QTabBar::tabCloseRequested, this, [this](int index) { closeMission(index); });
    connect(engine, &COrvikEngineWidget::cameraSpeedStepped, this, [this](float speed) {
        cameraControls->refresh();
        statusBar()->showMessage(QStringLiteral("Camera speed: %1").arg(static_cast<double>(speed)), 3000);
    });

    // Models looked at in their own tabs are kept when missions close.
    engine->missions.markOtherUsers = [this](std::vector<bool> &used) {
        for (const std::unique_ptr<TabDocument> &document : tabs.documents)
            if (document->model)
                CModels::markUsed(document->model->instance, used);
    };
    // In a narrow window the level's label gives way, never the tabs.
    tabs.bar->setMinimumWidth(120);

    browser = new CDataBrowser(this);
    browser->open = [this](const QString &path) { openFile(path); };
    // A request to list the folder again during a load is dropped, not kept for later.
    browser->relist = [this]() {
        if (!engine->loading)
            refreshBrowser();
    };
    browser->exportFile = [this](const QString &path) { exports->exportFile(path); };
    // OpenGL calls go to whichever context is current on the thread, so the engine's is made
    // current again once the thumbnails have done their drawing.
    browser->thumbnails.afterGl = [this]() { engine->makeCurrent(); };
    refreshBrowser();
    panels = new CMissionPanels(this, engine);
    connect(panels, &CMissionPanels::exportSelectionRequested, this,
            [this]() { exports->exportSelection(); });
    QMenu *mnView = menus.mnView;
    // Each dock's own toggle action keeps its tick in step when the dock is closed by its button.
    // They land below the separator that menus.build() leaves at the end of the View menu.
    mnView->addAction(browser->dwDataBrowser->toggleViewAction());
    mnView->addAction(panels->dwOutliner->toggleViewAction());
    mnView->addAction(panels->dwInspector->toggleViewAction());
    connect(engine, &COrvikEngineWidget::selectionChanged, panels, &CMissionPanels::selectionChanged);
    connect(panels, &CMissionPanels::selectionDescribed, this, [this](const QString &text) {
        if (text.isEmpty())
            statusBar()->clearMessage();
        else
            statusBar()->showMessage(text);
    });
    connect(menus.acFrameSelection, &QAction::triggered, engine, &COrvikEngineWidget::frameSelection);
    connect(menus.acClearSelection, &QAction::triggered, engine, [this]() { engine->select(CSelection()); });
    connect(menus.acCopyRecord, &QAction::triggered, this, [this]() {
        const QString text = panels->recordText();
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
    });
    connect(menus.acGoToPosition, &QAction::triggered, this, &CMainWin::goToPosition);
    connect(menus.acCopyCamera, &QAction::triggered, this, [this]() {
        const QString text = cameraControls->cameraText();
        if (text.isEmpty())
            return;
        QApplication::clipboard()->setText(text);
        statusBar()->showMessage(QStringLiteral("Camera copied: %1").arg(text), 3000);
    });
    // Anything but a stored "0" counts as on, so a missing setting leaves the overlay in the
    // screenshots. The tick is set before toggled is connected, so reading the setting does not
    // write it back.
    menus.acScreenshotOverlay->setChecked(
        engine->getSetting(QStringLiteral("Screenshots"), QStringLiteral("Overlay")) != QLatin1String("0"));
    connect(menus.acScreenshotOverlay, &QAction::toggled, this, [this](bool on) {
        engine->setSetting(QStringLiteral("Screenshots"), QStringLiteral("Overlay"), on ? "1" : "0");
    });
    // The docks where the user left them, once the window is laid out.
    docks.browser = browser->dwDataBrowser;
    docks.outliner = panels->dwOutliner;
    docks.inspector = panels->dwInspector;
    // Reads back the pair that closeEvent() writes: saveState() as Base64 text, and what
    // docks.screenKind() answered at that time.
    docks.restoreLater(QByteArray::fromBase64(
                           engine->getSetting(QStringLiteral("Window"), QStringLiteral("State")).toLatin1()),
                       engine->getSetting(QStringLiteral("Window"), QStringLiteral("StateScreen")));

    // What the command line asked for, as the dialogs would have done it.
    if (!startupDataPath.isEmpty())
        engine->setSetting(QStringLiteral("Filesystem"), QStringLiteral("Path"),
                           QDir::toNativeSeparators(QFileInfo(startupDataPath).absoluteFilePath()));
    // The engine has read the settings: the rollup bar shows them at once.
    updateWindowByEngineSettings();
    // Listed a second time because the path from the command line may have changed the data folder
    // since the first listing.
    refreshBrowser();
    recent->refresh();
    showEngineOrWelcome();
    // The window and its panels are drawn first; the missions load after that, so the
    // user never looks at a dead window.
    const QStringList missions = startupMissions;
    QTimer::singleShot(0, this, [this, missions]() {
        // Lets the window paint while clicks and keys stay queued, so the user cannot start
        // something else before these files have had their turn.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        for (const QString &mission : missions) {
            // A name that is no file here may be one of the data folder's (loose or
            // archived): "quarlow --data DIR models/x.4ds".
            QString path = QFileInfo(mission).absoluteFilePath();
            // A name that is absolute, or that exists from the working directory, is used as it
            // is. Otherwise, with the data path /data, models/x.4ds becomes /data/models/x.4ds.
            if (!QFileInfo::exists(mission) && QFileInfo(mission).isRelative() && !startupDataPath.isEmpty())
                path = QFileInfo(startupDataPath).absoluteFilePath() + "/" + mission;
            openFile(path);
        }
    });
}

void CMainWin::resizeEvent(QResizeEvent *event)
{
    // The base class goes first, so the docks hear of the new size after the window has handled
    // it.
    QMainWindow::resizeEvent(event);
    docks.windowResized(*event);
}

// Clear Selection has Escape as its shortcut too. setLoading() and the export's setSaving()
// disable that action while they run, as a shortcut would otherwise take the key before it got
// here.
void CMainWin::keyPressEvent(QKeyEvent *event)
{
    // Escape cancels a load wherever the focus is (a key no widget took comes here).
    if (event->key() == Qt::Key_Escape && engine && engine->loading) {
        engine->cancelLoad();
        return;
    }
    if (event->key() == Qt::Key_Escape && exports->saving) {
        exports->cancelExport();
        return;
    }
    // A flight key that a rollup control, a list or a tab passed on flies the view, and
    // the view takes the focus for the keys after it; a text field keeps its letters.
    QWidget *focus = QApplication::focusWidget();
    // Decided by the widget's type alone, so the console, a read-only QTextEdit, counts as a text
    // field and gets no flight keys passed on.
    const bool typing = qobject_cast<QLineEdit *>(focus) || qobject_cast<QAbstractSpinBox *>(focus) ||
                        qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QTextEdit *>(focus);
    // Keys held with Ctrl, Shift or Alt are left to the shortcuts; a bare flight key alone goes to
    // the view, and only while the view shows.
    if (engine && engine->isVisible() && !typing && event->modifiers() == Qt::NoModifier &&
        COrvikEngineWidget::isFlightKey(event->key())) {
        // The focus moves so that the release of this key reaches the view as well, while
        // sendEvent() delivers the press itself. The view has to accept each key isFlightKey()
        // names: Qt offers an ignored key to the parent widgets, which would bring it back here.
        engine->setFocus(Qt::OtherFocusReason);
        QApplication::sendEvent(engine, event);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void CMainWin::closeEvent(QCloseEvent *event)
{
    // A load in progress takes the window's events, so a close can arrive in the middle
    // of it: the load is cancelled and the window closes once it has stopped.
    if (engine && engine->loading) {
        // Ignoring the event keeps the window and its tabs alive until the load has stopped; the
        // flag records that a close is still owed.
        closeAfterLoad = true;
        engine->cancelLoad();
        event->ignore();
        return;
    }
    // So can an export's: it stops, writes nothing, and the window closes after it.
    if (exports->saving) {
        // exportDocument() is still on the call stack here, pumping events, and holds a pointer to
        // its document. It reads closeAfterSave at its end and asks for the close again through a
        // zero timer, by which time saving is false.
        exports->closeAfterSave = true;
        exports->cancelExport();
        event->ignore();
        return;
    }
    // Reached only when nothing holds the close back, so a close that was put off saves the layout
    // once, when it goes through.
    if (engine) {
        engine->setSetting(QStringLiteral("Window"), QStringLiteral("State"),
                           QString::fromLatin1(saveState().toBase64()));
        engine->setSetting(QStringLiteral("Window"), QStringLiteral("StateScreen"), docks.screenKind());
    }
    QMainWindow::closeEvent(event);
}

void CMainWin::goToPosition()
{
    if (!engine || !engine->renderer.context.camera)
        return;
    // The dialog starts from the same text that Copy Camera puts on the clipboard.
    const QString text = dialogs.positionDialog(this, cameraControls->cameraText());
    if (text.isEmpty())
        return;
    if (!cameraControls->setCameraFromText(text))
        statusBar()->showMessage(
            QStringLiteral("\"%1\" is not a position: give X,Y,Z or X,Y,Z,RX,RY.").arg(text), 5000);
}

void CMainWin::updateWindowByEngineSettings()
{
    if (!engine)
        return;
    engine->log.print("Updating Gui Settings...");
    cameraControls->refresh();
    rollupBar->showSettings();
    engine->log.print("_aDone.");
}

// One slot serves the speed buttons and the spin box, told apart by sender(). Called from anywhere
// else, it sets nothing and only has the controls show the current speed.
void CMainWin::guiCameraSetSpeed()
{
    QObject *from = sender();
    // Button i stands for SPEED_STEPS[i], so the two arrays must keep the same order and hold at
    // least five entries each.
    for (int i = 0; i < 5; ++i)
        if (from == rollupBar->speedButtons[i]) {
            cameraControls->setSpeed(COrvikEngineWidget::SPEED_STEPS[i]);
            return;
        }
    if (from == rollupBar->dsRollupBarSettingsCameraSpeed)
        cameraControls->setSpeed(rollupBar->dsRollupBarSettingsCameraSpeed->value());
    else
        cameraControls->showSpeed();
}

// Works like guiCameraSetSpeed(): a change in either clipping box sets the range, and any other
// caller only has it shown.
void CMainWin::guiCameraSetRange()
{
    QObject *from = sender();
    if (from == rollupBar->dsRollupBarSettingsCameraClippingNear ||
        from == rollupBar->dsRollupBarSettingsCameraClippingFar)
        cameraControls->setRange();
    else
        cameraControls->showRange();
}

void CMainWin::guiRendererSetSettings() { rollupBar->guiRendererSetSettings(); }

void CMainWin::guiCameraSetLod(int value)
{
    // -1 is no level but a request to show the current one.
    if (value != -1)
        cameraControls->setLod(value);
    else
        cameraControls->showLod();
}

void CMainWin::guiGamePathDialog()
{
    if (!engine)
        return;
    const QString chosen = dialogs.directoryDialog(
        this, QStringLiteral("Select Data Path"),
        withForwardSlashes(QString::fromLocal8Bit(engine->renderer.context.gamePath.c_str())));
    if (chosen.isEmpty())
        return;
    engine->setSetting(QStringLiteral("Filesystem"), QStringLiteral("Path"),
                       QDir::toNativeSeparators(chosen));
    // The field shows the path the engine holds, not the text chosen, so the setting has to be
    // written first. The calls below read the same gamePath and depend on that order too.
    rollupBar->leRollupBarSettingsFilesystemPath->setText(
        QString::fromLocal8Bit(engine->renderer.context.gamePath.c_str()));
    showEngineOrWelcome(); // the welcome panel lists the new folder's missions
    refreshBrowser();
    // The crash context names the data folder, so it is renewed when the folder changes, even with
    // the same tabs open.
    noteOpenFiles();
    engine->update();
}

// Gathers the data folder and every tab's path from scratch. The result is a snapshot, so it has
// to be called again after a tab opens or closes or the folder changes.
void CMainWin::noteOpenFiles()
{
    std::vector<std::string> open;
    for (const std::unique_ptr<TabDocument> &document : tabs.documents)
        open.push_back(QFile::encodeName(QDir::toNativeSeparators(document->path)).toStdString());
    const QString folder =
        engine ? withForwardSlashes(QString::fromLocal8Bit(engine->renderer.context.gamePath.c_str()))
               : QString();
    setCrashContext(QFile::encodeName(QDir::toNativeSeparators(folder)).toStdString(), open);
}

void CMainWin::nudgeEngineSize()
{
    // Two resize events, so that the active camera takes the view's size.
    const QSize size = engine->size();
    // Setting the size a widget already has sends no event, hence the detour: 800 by 600 becomes
    // 799 by 600 and then 800 by 600 again.
    engine->resize(size.width() - 1, size.height());
    engine->resize(size);
}

void CMainWin::aaa()
{
    // The previous test window goes before a new one opens, so they do not pile up; deleting a
    // null pointer does nothing.
    delete atlasWindow;
    atlasWindow = showAtlasTest(engine ? &engine->log : nullptr);
}

// Without the :: the name would find this method, which takes no argument, instead of the free
// function.
void CMainWin::showShortcuts() { ::showShortcuts(this); }

void CMainWin::showAbout()
{
    ::showAbout(this, engine ? QString::fromLocal8Bit(engine->renderer.context.systemInfo[1])
                             : QStringLiteral("unknown"));
}

namespace {
// What among the dropped files opens in a tab: missions' scene2.bin, models, textures.
QStringList droppedOpenable(const QMimeData *data)
{
    QStringList out;
    // Links that are not local files are skipped, and the rest keep the order they were dropped
    // in. A mission has to match by its whole name and the others by suffix, without regard to
    // case: SCENE2.BIN and tree.4DS pass, other.bin does not.
    for (const QUrl &url : data->urls())
        if (url.isLocalFile() &&
            (QFileInfo(url.toLocalFile()).fileName().compare("scene2.bin", Qt::CaseInsensitive) == 0 ||
             QFileInfo(url.toLocalFile()).suffix().compare("4ds", Qt::CaseInsensitive) == 0 ||
             QFileInfo(url.toLocalFile()).suffix().compare("bmp", Qt::CaseInsensitive) == 0))
            out << url.toLocalFile();
    return out;
}
} // namespace

void CMainWin::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag that is not accepted here never becomes a drop, so the test for the engine is made
    // once, at this point.
    if (engine && !droppedOpenable(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CMainWin::dropEvent(QDropEvent *event)
{
    if (openDropped(event->mimeData()))
        event->acceptProposedAction();
}

// Answers whether there was anything to open, not whether it opened. It takes the data and not the
// event, so it can be called without a drag.
bool CMainWin::openDropped(const QMimeData *dropped)
{
    const QStringList files = droppedOpenable(dropped);
    for (const QString &file : files)
        openFile(file);
    return !files.isEmpty();
}

void CMainWin::loadMission()
{
    if (!engine)
        return;
    // dataSubfolder() works on byte strings, so the path goes through the file system's encoding
    // and back, which keeps letters outside ASCII intact.
    const QString start = withForwardSlashes(QFile::decodeName(QByteArray::fromStdString(dataSubfolder(
        QFile::encodeName(engine->getSetting(QStringLiteral("Filesystem"), QStringLiteral("Path")))
            .toStdString(),
        "missions"))));
    const QString file = dialogs.openFileDialog(
        this, QStringLiteral("Open Mission"), start,
        QStringLiteral("Mafia Mission (scene2.bin);;Models (*.4ds);;Textures (*.bmp);;All files (*)"));
    if (file.isEmpty())
        return;
    openFile(file);
}

// Shared by loads and exports. Switching it off enables every action passed, whatever its state
// was before, so an action that may have to stay disabled does not belong in the list. Null
// actions are skipped, but the tab bar must exist.
void CMainWin::makeWait(bool on, std::initializer_list<QAction *> actions)
{
    for (QAction *action : actions)
        if (action)
            action->setEnabled(!on);
    if (menus.mnRecent)
        menus.mnRecent->setEnabled(!on);
    // The current tab stays enabled because QTabBar moves to another tab when the current one is
    // disabled, and that would switch documents in the middle of the work.
    for (int i = 0; i < tabs.bar->count(); ++i)
        tabs.bar->setTabEnabled(i, !on || i == tabs.bar->currentIndex());
}

void CMainWin::setLoading(bool on, const QString &title)
{
    // What would start other work on the missions waits for the load: the other tabs,
    // opening, exporting, pictures and the camera's jumps. Menus still open.
    makeWait(on, {menus.acOpen, menus.acOpenGameMission, menus.acExport, menus.acScreenshot,
                  menus.acGoToPosition, menus.acFrameSelection, menus.acClearSelection, menus.acCopyCamera,
                  menus.acCopyRecord, menus.acAtlasTest});
    // Nothing hidden here comes back when the load ends and this is called with false.
    // showEngineOrWelcome() brings back the view or the welcome panel, and it does nothing until
    // engine->loading is false.
    if (on) {
        engine->setVisible(false);
        frWelcome->setVisible(false);
        for (const std::unique_ptr<TabDocument> &d : tabs.documents)
            if (d->texture)
                d->texture->setVisible(false);
        if (modelControls)
            modelControls->animationBar->setVisible(false);
    }
    loadingPage->showLoading(on, title);
}

void CMainWin::showEngineOrWelcome()
{
    if (engine && engine->loading)
        return; // the loading page stays until the load is over
    // No document at all brings up the welcome panel. With documents open the 3D view shows,
    // unless the current tab is a texture, which has a widget of its own; with no current tab the
    // 3D view still shows.
    const bool open = engine && !tabs.documents.empty();
    const TabDocument *document = tabs.current();
    if (engine)
        engine->setVisible(open && (!document || document->kind != TabDocument::TEXTURE));
    frWelcome->setVisible(!open);
    // The missions are gathered only when the panel is about to show, as gameMissions() goes
    // through every file the data folder serves.
    if (!open)
        frWelcome->showGameData(
            engine ? engine->getSetting(QStringLiteral("Filesystem"), QStringLiteral("Path")) : QString(),
            gameMissions());
}

void CMainWin::refreshBrowser()
{
    // The data folder can be set before the browser exists, so calls that come too early are
    // ignored; initEngine() lists the folder once both are there.
    if (!engine || !browser)
        return;
    const std::string folder = engine->renderer.context.gamePath;
    browser->setFolder(QFile::decodeName(QByteArray::fromStdString(folder)),
                       engine->filesystem.servedFiles(folder));
}

QStringList CMainWin::gameMissions() const
{
    if (!engine)
        return {};
    const std::string folder = engine->renderer.context.gamePath;
    QStringList served;
    // The paths come as bytes in the file system's encoding and are decoded before missionsAmong()
    // picks the missions out of them.
    for (const CServedFile &file : engine->filesystem.servedFiles(folder))
        served << QFile::decodeName(QByteArray::fromStdString(file.path));
    return missionsAmong(QFile::decodeName(QByteArray::fromStdString(folder)), served);
}

void CMainWin::loadGameMission()
{
    if (!engine)
        return;
    // The choice goes straight to openMission(), not through openFile(), since the list holds
    // missions only. An empty answer means nothing was chosen.
    const QString chosen = dialogs.missionDialog(this, gameMissions());
    if (!chosen.isEmpty())
        openMission(chosen);
}

// The tabs' documents, as the menus, the panels and the tests ask for them.
void CMainWin::openFile(const QString &file) { documents->openFile(file); }
// CExportActions::exportFile() compares the number of documents before and after this call and
// takes the last one as the new mission. The load therefore has to be over on return, with a new
// document added at the back.
void CMainWin::openMission(const QString &file) { documents->openMission(file); }
bool CMainWin::openModel(const QString &file) { return documents->openModel(file); }
bool CMainWin::openTexture(const QString &file) { return documents->openTexture(file); }
bool CMainWin::openAnimation(const QString &file) { return documents->openAnimation(file); }
bool CMainWin::showOpenTab(const QString &file) { return documents->showOpenTab(file); }
// Called at the end of every export as well, for files whose opening had to wait for it.
void CMainWin::openQueued() { documents->openQueued(); }
// Connected to the tab bar's currentChanged, which gives -1 when no tab is left, so
// documents->show() has to take that index too.
void CMainWin::setActiceMission(int index) { documents->show(index); }
void CMainWin::closeMission(int index) { documents->close(index); }
