#include "app/CMainWin.h"

#include "app/CrashReport.h"

#include "app/CDataBrowser.h"
#include "app/CMissionPanels.h"
#include "app/CMissionPicker.h"

#include "app/CAnimationBar.h"
#include "app/COrvikEngineWidget.h"
#include "app/CTextureView.h"
#include "app/FormBuilding.h"
#include "app/core/CGltfExport.h"
#include "engine/Platform.h"
#include "engine/TextHelpers.h"
#include "render/CImageAtlas.h"
#include "scene/CModelView.h"
#include "scene/Selection.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>

using namespace form;

namespace {

// The game data path as a folder the dialogs can open: the settings keep it with
// the game's backslashes.
QString folderOf(const QString &gamePath)
{
    QString folder = gamePath;
    folder.replace('\\', '/');
    return folder;
}

} // namespace

CMainWin::CMainWin(QWidget *parent) : QMainWindow(parent)
{
    openFileDialog = [](QWidget *owner, const QString &caption, const QString &directory,
                        const QString &filter) {
        return QFileDialog::getOpenFileName(owner, caption, directory, filter);
    };
    directoryDialog = [](QWidget *owner, const QString &caption, const QString &directory) {
        return QFileDialog::getExistingDirectory(owner, caption, directory, QFileDialog::ShowDirsOnly);
    };
    errorBox = [](QWidget *owner, const QString &text) {
        QMessageBox::warning(owner, QStringLiteral("Open Mission - Quarlow"), text);
    };
    missionDialog = [](QWidget *owner, const QStringList &missions) {
        CMissionPicker picker(owner, missions);
        return picker.exec() == QDialog::Accepted ? picker.chosen() : QString();
    };
    modelChoice = [](QWidget *owner, const QStringList &models) {
        QStringList names;
        for (const QString &model : models)
            names << QDir::toNativeSeparators(model);
        bool ok = false;
        const QString chosen = QInputDialog::getItem(
            owner, QStringLiteral("Open Animation - Quarlow"),
            QStringLiteral("These models fit the animation equally well. Play it on:"), names, 0, false, &ok);
        return ok ? models.value(names.indexOf(chosen)) : QString();
    };
    saveFileDialog = [](QWidget *owner, const QString &caption, const QString &suggested, QString &filter) {
        QString chosen;
        const QString path = QFileDialog::getSaveFileName(owner, caption, suggested, filter, &chosen);
        filter = chosen;
        return path;
    };
    positionDialog = [](QWidget *owner, const QString &current) {
        bool ok = false;
        const QString text =
            QInputDialog::getText(owner, QStringLiteral("Go to Position - Quarlow"),
                                  QStringLiteral("Camera position X,Y,Z (and pitch, yaw RX,RY in degrees):"),
                                  QLineEdit::Normal, current, &ok);
        return ok ? text : QString();
    };
    buildForm();
    std::srand(platform::tickCount());
    setStyleSheet(theme.buildStyleSheet(210, 50, 60, 15, 210, 255, 255, 60, 0, 0, 255, 1));
    taskbarProgress.init(this);
    for (int i = 28; i <= 32; ++i)
        cbRollupBarSettingsShadingDiffuse2->addItem(QStringLiteral("No Diffuse %1").arg((i - 28) * 25), i);
    cbRollupBarSettingsShadingDiffuse2->setCurrentIndex(3);
    connectControls();
    QTimer::singleShot(100, this, &CMainWin::initEngine);
}

CMainWin::~CMainWin()
{
    delete atlasWindow;
    // The engine view outlives this body (it is a child widget) and still hears focus and
    // key events while the window closes: it must not keep drawing or steering a model
    // view's camera that goes with the tabs.
    if (engine) {
        engine->showModel(nullptr);
        for (const std::unique_ptr<TabDocument> &document : documents)
            if (document->model && engine->renderer.context.camera == &document->model->camera)
                engine->renderer.context.camera = nullptr;
    }
    documents.clear();
}

void CMainWin::buildForm()
{
    setObjectName(QStringLiteral("CMainWin"));
    setWindowTitle(QStringLiteral("Quarlow"));
    resize(1200, 600);
    // Docks snap into place: an animation still running when the window goes is never
    // freed by Qt, and the GL view would redraw at every step of it.
    setAnimated(false);

    acOpen = new QAction(QStringLiteral("&Open"), this);
    acOpen->setObjectName(QStringLiteral("acOpen"));
    acOpen->setToolTip(QStringLiteral("Open"));
    acOpen->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    // The file dialog cannot look inside the game's archives: this lists every mission
    // the data folder serves.
    acOpenGameMission = new QAction(QStringLiteral("Open Mission from &Game Data..."), this);
    acOpenGameMission->setObjectName(QStringLiteral("acOpenGameMission"));
    acOpenGameMission->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    // Exit ends the program the normal way (settings written); the atlas self-test it
    // once opened lives in the Help menu.
    acExit = new QAction(QStringLiteral("E&xit"), this);
    acExit->setObjectName(QStringLiteral("acExit"));
    acExit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    acCloseMission = new QAction(QStringLiteral("&Close mission"), this);
    acCloseMission->setObjectName(QStringLiteral("acCloseMission"));
    acCloseMission->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    acCloseMission->setEnabled(false);
    QMenuBar *mbMain = named<QMenuBar>(this, "mbMain");
    QMenu *mnFile = mbMain->addMenu(QStringLiteral("&File"));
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
    connect(acExport, &QAction::triggered, this, [this]() { exportCurrent(); });
    acExportSelection = mnFile->addAction(QStringLiteral("Export Se&lection..."));
    acExportSelection->setObjectName(QStringLiteral("acExportSelection"));
    acExportSelection->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    acExportSelection->setToolTip(
        QStringLiteral("Export the selected object (or group) with what hangs under it, at its place"));
    connect(acExportSelection, &QAction::triggered, this, [this]() { exportSelection(); });
    acScreenshot = mnFile->addAction(QStringLiteral("Save &Screenshot"));
    acScreenshot->setObjectName(QStringLiteral("acScreenshot"));
    acScreenshot->setShortcut(QKeySequence(Qt::Key_F12));
    acScreenshotOverlay = mnFile->addAction(QStringLiteral("Screenshots with the &Overlay"));
    acScreenshotOverlay->setObjectName(QStringLiteral("acScreenshotOverlay"));
    acScreenshotOverlay->setCheckable(true);
    acScreenshotOverlay->setChecked(true);
    connect(acScreenshot, &QAction::triggered, this, [this]() { saveScreenshot(); });
    mnFile->addSeparator();
    mnFile->addAction(acCloseMission);
    mnFile->addSeparator();
    mnFile->addAction(acExit);
    // Finding one's way: the selection, the camera's position.
    QMenu *mnView = mbMain->addMenu(QStringLiteral("&View"));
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
    QMenu *mnHelp = mbMain->addMenu(QStringLiteral("&Help"));
    mnHelp->setObjectName(QStringLiteral("mnHelp"));
    acShortcuts = mnHelp->addAction(QStringLiteral("&Keyboard Shortcuts"));
    acShortcuts->setObjectName(QStringLiteral("acShortcuts"));
    acShortcuts->setShortcut(QKeySequence(Qt::Key_F1));
    acAtlasTest = mnHelp->addAction(QStringLiteral("&Atlas Self-Test"));
    acAtlasTest->setObjectName(QStringLiteral("acAtlasTest"));
    mnHelp->addSeparator();
    acAbout = mnHelp->addAction(QStringLiteral("&About Quarlow"));
    acAbout->setObjectName(QStringLiteral("acAbout"));
    setMenuBar(mbMain);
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
    frRendererTabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    hlRendererTabs = layoutOf<QHBoxLayout>(frRendererTabs, "hlRendererTabs");
    vlRenderer->addWidget(frRendererTabs);

    frWelcome = named<QFrame>(frRenderer, "frWelcome");
    QVBoxLayout *vlWelcome = layoutOf<QVBoxLayout>(frWelcome, "vlWelcome", 6, 12);
    QLabel *title = label(frWelcome, "lbWelcomeTitle", "No mission open");
    title->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: bold;"));
    vlWelcome->addWidget(title);
    QLabel *hint = label(frWelcome, "lbWelcomeHint",
                         "Open a mission's scene2.bin with File > Open (Ctrl+O), drop one onto this window, "
                         "pick one below, or open a mission, model or texture from the Data Browser.");
    hint->setWordWrap(true); // the window may be narrower than the sentence
    vlWelcome->addWidget(hint);
    QHBoxLayout *hlWelcomePath = new QHBoxLayout;
    hlWelcomePath->setSpacing(6);
    lbWelcomePath = label(frWelcome, "lbWelcomePath", "");
    // A long path is cut at the window's edge rather than widening the window.
    lbWelcomePath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hlWelcomePath->addWidget(lbWelcomePath, 1);
    QPushButton *pbWelcomePath = named<QPushButton>(frWelcome, "pbWelcomePath");
    pbWelcomePath->setText(QStringLiteral("Change data path..."));
    connect(pbWelcomePath, &QPushButton::clicked, this, &CMainWin::guiGamePathDialog);
    hlWelcomePath->addWidget(pbWelcomePath);
    vlWelcome->addLayout(hlWelcomePath);
    vlWelcome->addWidget(label(frWelcome, "lbWelcomeRecent", "Recently opened:"));
    lwWelcomeRecent = named<QListWidget>(frWelcome, "lwWelcomeRecent");
    lwWelcomeRecent->setMinimumSize(60, 30); // the window may be small
    connect(lwWelcomeRecent, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { openFile(item->text()); });
    vlWelcome->addWidget(lwWelcomeRecent, 1);
    vlWelcome->addWidget(label(frWelcome, "lbWelcomeMissions", "Missions in the game data:"));
    lwWelcomeMissions = named<QListWidget>(frWelcome, "lwWelcomeMissions");
    lwWelcomeMissions->setMinimumSize(60, 30);
    connect(lwWelcomeMissions, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { openMission(item->data(Qt::UserRole).toString()); });
    vlWelcome->addWidget(lwWelcomeMissions, 1);
    vlRenderer->addWidget(frWelcome, 1);

    frLoading = named<QFrame>(frRenderer, "frLoading");
    QVBoxLayout *vlLoading = layoutOf<QVBoxLayout>(frLoading, "vlLoading", 8, 24);
    vlLoading->addStretch(1);
    lbLoading = label(frLoading, "lbLoading", "");
    lbLoading->setAlignment(Qt::AlignCenter);
    lbLoading->setWordWrap(true);
    lbLoading->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: bold;"));
    vlLoading->addWidget(lbLoading);
    pbLoading = named<QProgressBar>(frLoading, "pbLoading");
    pbLoading->setRange(0, 1000);
    pbLoading->setTextVisible(false);
    pbLoading->setMinimumWidth(120); // as wide as it may be, up to 360
    pbLoading->setMaximumWidth(360);
    pbLoading->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    vlLoading->addWidget(pbLoading);
    vlLoading->setAlignment(pbLoading, Qt::AlignHCenter);
    pbLoadingCancel = named<QPushButton>(frLoading, "pbLoadingCancel");
    pbLoadingCancel->setText(QStringLiteral("Cancel (Esc)"));
    connect(pbLoadingCancel, &QPushButton::clicked, this, [this]() {
        if (engine)
            engine->cancelLoad();
    });
    vlLoading->addWidget(pbLoadingCancel, 0, Qt::AlignHCenter);
    vlLoading->addStretch(2);
    frLoading->setVisible(false);
    vlRenderer->addWidget(frLoading, 1);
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

    buildRollupBar(wgCentral, hlCentral);

    setCentralWidget(wgCentral);
}

void CMainWin::connectControls()
{
    connect(acOpen, &QAction::triggered, this, &CMainWin::loadMission);
    connect(acOpenGameMission, &QAction::triggered, this, &CMainWin::loadGameMission);
    connect(acCloseMission, &QAction::triggered, this, [this]() { closeMission(); });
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
            const int count = missionsTabBar ? missionsTabBar->count() : 0;
            if (count > 1)
                missionsTabBar->setCurrentIndex((missionsTabBar->currentIndex() + by + count) % count);
        });
        addAction(next);
    }
    connect(acExit, &QAction::triggered, this, &QWidget::close);
    connect(acAtlasTest, &QAction::triggered, this, &CMainWin::aaa);
    connect(acShortcuts, &QAction::triggered, this, &CMainWin::showShortcuts);
    connect(acAbout, &QAction::triggered, this, &CMainWin::showAbout);
    connect(dsRollupBarSettingsCameraSpeed, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &CMainWin::guiCameraSetSpeed);
    for (QPushButton *button : speedButtons)
        connect(button, &QPushButton::clicked, this, &CMainWin::guiCameraSetSpeed);
    for (QDoubleSpinBox *box : {dsRollupBarSettingsCameraClippingNear, dsRollupBarSettingsCameraClippingFar})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &CMainWin::guiCameraSetRange);
    for (const Binding &b : bindings) {
        if (QCheckBox *box = qobject_cast<QCheckBox *>(b.control))
            connect(box, &QCheckBox::clicked, this, &CMainWin::guiRendererSetSettings);
        else if (QRadioButton *button = qobject_cast<QRadioButton *>(b.control))
            connect(button, &QRadioButton::clicked, this, &CMainWin::guiRendererSetSettings);
        else if (QSlider *slider = qobject_cast<QSlider *>(b.control))
            connect(slider, &QSlider::valueChanged, this, &CMainWin::guiRendererSetSettings);
        else if (QComboBox *combo = qobject_cast<QComboBox *>(b.control))
            connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                    &CMainWin::guiRendererSetSettings);
    }
    connect(hsRollupBarSettingsLod, &QSlider::valueChanged, this,
            [this](int value) { guiCameraSetLod(value); });
    connect(findChild<QToolButton *>(QStringLiteral("tbRollupBarSettingsFilesystemPath")),
            &QToolButton::clicked, this, &CMainWin::guiGamePathDialog);
}

void CMainWin::initEngine()
{
    missionsTabBar = new QTabBar(this);
    missionsTabBar->setObjectName(QStringLiteral("tbMissions"));
    missionsTabBar->setTabsClosable(true);
    // Many tabs scroll rather than widen the window past the rollup bar; long names are
    // cut short (the full path is each tab's tool tip).
    missionsTabBar->setUsesScrollButtons(true);
    missionsTabBar->setElideMode(Qt::ElideMiddle);
    missionsTabBar->setExpanding(false);
    missionsTabBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hlRendererTabs->addWidget(missionsTabBar, 1);

    engine = new COrvikEngineWidget(this, teConsole, 0, pbConsole, &taskbarProgress, this);
    engine->setObjectName(QStringLiteral("oeRenderer"));
    engine->initializeHidden();
    vlRenderer->addWidget(engine, 1);
    engine->hide();
    connect(engine, &COrvikEngineWidget::loadProgress, pbLoading, &QProgressBar::setValue);
    // Under a model's view: the animation played on it.
    animationBar = new CAnimationBar(frRenderer);
    vlRenderer->addWidget(animationBar);
    animationBar->hide();
    animationBar->changed = [this]() { engine->update(); };
    animationBar->choose = [this](const QString &path) {
        TabDocument *document = currentDocument();
        if (!document || !document->model)
            return false;
        engine->makeCurrent();
        return document->model->setAnimation(QFile::encodeName(path).toStdString(), OPEN_READ);
    };
    connect(engine, &COrvikEngineWidget::frameDrawn, animationBar, &CAnimationBar::refresh);
    QAction *playPause = new QAction(this);
    playPause->setObjectName(QStringLiteral("acAnimationPlay"));
    playPause->setShortcut(Qt::Key_Space);
    playPause->setShortcutContext(Qt::WindowShortcut);
    connect(playPause, &QAction::triggered, this, [this]() {
        TabDocument *document = currentDocument();
        if (document && document->model)
            animationBar->togglePlaying();
    });
    addAction(playPause);
    crashInformation = &engine->renderer.context;

    connect(missionsTabBar, &QTabBar::currentChanged, this, &CMainWin::setActiceMission);
    connect(missionsTabBar, &QTabBar::tabCloseRequested, this, [this](int index) { closeMission(index); });
    connect(engine, &COrvikEngineWidget::cameraSpeedStepped, this, [this](float speed) {
        refreshCameraControls();
        statusBar()->showMessage(QStringLiteral("Camera speed: %1").arg(static_cast<double>(speed)), 3000);
    });

    // Models looked at in their own tabs are kept when missions close.
    engine->missions.markOtherUsers = [this](std::vector<bool> &used) {
        for (const std::unique_ptr<TabDocument> &document : documents)
            if (document->model)
                CModels::markUsed(document->model->instance, used);
    };
    cbModelLod = new QComboBox(frRendererTabs);
    cbModelLod->setObjectName(QStringLiteral("cbModelLod"));
    cbModelLod->setToolTip(QStringLiteral("The level of detail the model is drawn with"));
    cbModelLod->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    lbModelLod = new QLabel(frRendererTabs);
    lbModelLod->setObjectName(QStringLiteral("lbModelLod"));
    hlRendererTabs->addWidget(cbModelLod);
    hlRendererTabs->addWidget(lbModelLod);
    // In a narrow window the level's label gives way, never the tabs.
    missionsTabBar->setMinimumWidth(120);
    lbModelLod->setMinimumWidth(0);
    cbModelLod->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbModelLod->setMinimumContentsLength(6);
    cbModelLod->hide();
    lbModelLod->hide();
    connect(cbModelLod, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) {
        TabDocument *document = currentDocument();
        if (!document || !document->model)
            return;
        document->model->forcedLod = cbModelLod->currentData().toInt();
        refreshModelLodLabel();
        engine->update();
    });
    connect(engine, &COrvikEngineWidget::frameDrawn, this, &CMainWin::refreshModelLodLabel);

    browser = new CDataBrowser(this);
    browser->open = [this](const QString &path) { openFile(path); };
    browser->exportFile = [this](const QString &path) { exportFile(path); };
    browser->thumbnails.afterGl = [this]() { engine->makeCurrent(); };
    refreshBrowser();
    panels = new CMissionPanels(this, engine);
    connect(panels, &CMissionPanels::exportSelectionRequested, this, [this]() { exportSelection(); });
    QMenu *mnView = findChild<QMenu *>(QStringLiteral("mnView"));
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
    connect(acFrameSelection, &QAction::triggered, engine, &COrvikEngineWidget::frameSelection);
    connect(acClearSelection, &QAction::triggered, engine, [this]() { engine->select(CSelection()); });
    connect(acCopyRecord, &QAction::triggered, this, [this]() {
        const QString text = panels->recordText();
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
    });
    connect(acGoToPosition, &QAction::triggered, this, &CMainWin::goToPosition);
    connect(acCopyCamera, &QAction::triggered, this, [this]() {
        const QString text = cameraText();
        if (text.isEmpty())
            return;
        QApplication::clipboard()->setText(text);
        statusBar()->showMessage(QStringLiteral("Camera copied: %1").arg(text), 3000);
    });
    acScreenshotOverlay->setChecked(
        engine->getSetting(QStringLiteral("Screenshots"), QStringLiteral("Overlay")) != QLatin1String("0"));
    connect(acScreenshotOverlay, &QAction::toggled, this, [this](bool on) {
        engine->setSetting(QStringLiteral("Screenshots"), QStringLiteral("Overlay"), on ? "1" : "0");
    });
    // The docks where the user left them.
    const QByteArray state = QByteArray::fromBase64(
        engine->getSetting(QStringLiteral("Window"), QStringLiteral("State")).toLatin1());
    // Once the window is laid out: the docks as the user left them, or on the first run
    // widths that show the lists' names.
    QTimer::singleShot(0, this, [this, state]() {
        if (!state.isEmpty() && restoreState(state))
            return;
        arrangeDocks();
    });

    // What the command line asked for, as the dialogs would have done it.
    if (!startupDataPath.isEmpty())
        engine->setSetting(QStringLiteral("Filesystem"), QStringLiteral("Path"),
                           QDir::toNativeSeparators(QFileInfo(startupDataPath).absoluteFilePath()));
    // The engine has read the settings: the rollup bar shows them at once.
    updateWindowByEngineSettings();
    refreshBrowser();
    refreshRecent();
    showEngineOrWelcome();
    // The window and its panels are drawn first; the missions load after that, so the
    // user never looks at a dead window.
    const QStringList missions = startupMissions;
    QTimer::singleShot(0, this, [this, missions]() {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        for (const QString &mission : missions) {
            // A name that is no file here may be one of the data folder's (loose or
            // archived): "quarlow --data DIR models/x.4ds".
            QString path = QFileInfo(mission).absoluteFilePath();
            if (!QFileInfo::exists(mission) && QFileInfo(mission).isRelative() && !startupDataPath.isEmpty())
                path = QFileInfo(startupDataPath).absoluteFilePath() + "/" + mission;
            openFile(path);
        }
    });
}

void CMainWin::arrangeDocks()
{
    const QScreen *screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1920;
    if (screenWidth < 1600) {
        // One column on the right: the Data Browser and the Outliner as tabs over the
        // Inspector, wide enough for names and values; the view keeps the rest.
        // (The Inspector lies under the Outliner already: splitting a tabbed dock would
        // make the Inspector a tab too.)
        addDockWidget(Qt::RightDockWidgetArea, browser->dwDataBrowser);
        tabifyDockWidget(panels->dwOutliner, browser->dwDataBrowser);
        panels->dwOutliner->raise();
        resizeDocks({panels->dwOutliner}, {300}, Qt::Horizontal);
        resizeDocks({panels->dwOutliner, panels->dwInspector}, {3, 2}, Qt::Vertical);
    } else {
        resizeDocks({browser->dwDataBrowser, panels->dwOutliner}, {290, 280}, Qt::Horizontal);
        resizeDocks({panels->dwOutliner, panels->dwInspector}, {3, 2}, Qt::Vertical);
    }
}

void CMainWin::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Docks squeezed in a small window widen again when the window grows (maximised):
    // the view has room to give once it is wider than both of them.
    if (event->oldSize().width() <= 0 || event->size().width() <= event->oldSize().width() || !panels ||
        !engine)
        return;
    const int comfortable = 280;
    for (QDockWidget *dock : {panels->dwOutliner, panels->dwInspector, browser->dwDataBrowser})
        if (dock->isVisible() && !dock->isFloating() && dock->width() < comfortable - 20 && centralWidget() &&
            centralWidget()->width() > 2 * comfortable + dock->width())
            resizeDocks({dock}, {comfortable}, Qt::Horizontal);
}

void CMainWin::keyPressEvent(QKeyEvent *event)
{
    // Escape cancels a load wherever the focus is (a key no widget took comes here).
    if (event->key() == Qt::Key_Escape && engine && engine->loading) {
        engine->cancelLoad();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void CMainWin::closeEvent(QCloseEvent *event)
{
    // A load in progress takes the window's events, so a close can arrive in the middle
    // of it: the load is cancelled and the window closes once it has stopped.
    if (engine && engine->loading) {
        closeAfterLoad = true;
        engine->cancelLoad();
        event->ignore();
        return;
    }
    if (engine)
        engine->setSetting(QStringLiteral("Window"), QStringLiteral("State"),
                           QString::fromLatin1(saveState().toBase64()));
    QMainWindow::closeEvent(event);
}

QString CMainWin::saveScreenshot()
{
    TabDocument *document = currentDocument();
    if (!engine || !document) {
        statusBar()->showMessage(
            QStringLiteral("Nothing to take a screenshot of: open a mission, model or texture."), 5000);
        return QString();
    }
    QString folder = engine->getSetting(QStringLiteral("Screenshots"), QStringLiteral("Folder"));
    if (folder.isEmpty()) {
        const QString suggested =
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/quarlow");
        QDir().mkpath(suggested);
        folder = directoryDialog(this, QStringLiteral("Save Screenshots To"), suggested);
        if (folder.isEmpty())
            return QString();
        engine->setSetting(QStringLiteral("Screenshots"), QStringLiteral("Folder"), folder);
    }
    QDir().mkpath(folder);
    const QImage picture = document->texture ? document->texture->grab().toImage()
                                             : engine->grabView(acScreenshotOverlay->isChecked());
    // Named after the tab and the time; never over an earlier one.
    QString title = missionsTabBar->tabText(missionsTabBar->currentIndex());
    title.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]+")), QStringLiteral("_"));
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(title, stamp));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1-%2-%3.png").arg(title, stamp).arg(n));
    if (picture.isNull() || !picture.save(path, "PNG")) {
        statusBar()->showMessage(
            QStringLiteral("The screenshot could not be saved to %1").arg(QDir::toNativeSeparators(path)),
            8000);
        return QString();
    }
    statusBar()->showMessage(QStringLiteral("Screenshot saved to %1").arg(QDir::toNativeSeparators(path)),
                             8000);
    return path;
}

QString CMainWin::exportFile(const QString &file, const QString &target)
{
    if (!engine || engine->loading)
        return QString();
    // Open already: that tab's mission or model, as it stands.
    const int open = tabOf(file);
    if (open >= 0)
        return exportDocument(documents[static_cast<std::size_t>(open)].get(), target);
    if (QFileInfo(file).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0) {
        // A texture is decoded for the picture alone, as its tab would show it.
        CTextureView texture(nullptr, QFileInfo(file).absoluteFilePath());
        texture.load(&engine->filesystem, &engine->log);
        return savePicture(texture, target);
    }
    if (QFileInfo(file).suffix().compare(QLatin1String("4ds"), Qt::CaseInsensitive) == 0) {
        // A model is read for the export alone, into an instance of its own.
        std::unique_ptr<TabDocument> document = readModel(file);
        if (!document)
            return QString();
        const QString written = exportDocument(document.get(), target);
        releaseModel(std::move(document));
        return written;
    }
    // A mission loads as one opened from the menu does (it takes its time, with its bar
    // and Cancel) and closes again once written.
    const std::size_t before = documents.size();
    openMission(file);
    if (documents.size() == before)
        return QString();
    const int added = static_cast<int>(documents.size()) - 1;
    const QString written = exportDocument(documents.back().get(), target);
    closeMission(added);
    return written;
}

int CMainWin::tabOf(const QString &file) const
{
    // The same file however it was named: relative, with "..", through a link.
    auto key = [](const QString &path) {
        const QFileInfo info(path);
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    };
    const QString wanted = key(file);
    for (std::size_t i = 0; i < documents.size(); ++i)
        if (documents[i]->mission || documents[i]->model || documents[i]->texture)
            if (key(documents[i]->path) == wanted)
                return static_cast<int>(i);
    return -1;
}

bool CMainWin::showOpenTab(const QString &file)
{
    const int open = tabOf(file);
    if (open < 0)
        return false;
    missionsTabBar->setCurrentIndex(open);
    // Named as its tab is ("city", not "scene2.bin").
    statusBar()->showMessage(QStringLiteral("%1 is open already.").arg(missionsTabBar->tabText(open)), 5000);
    return true;
}

QString CMainWin::exportCurrent(const QString &target) { return exportDocument(currentDocument(), target); }

QString CMainWin::exportSelection(const QString &target)
{
    TabDocument *document = currentDocument();
    if (!engine || !document || document->kind != TabDocument::MISSION || !document->mission ||
        document->mission->selection.empty()) {
        statusBar()->showMessage(QStringLiteral("Nothing selected: pick an object in a mission first."),
                                 5000);
        return QString();
    }
    return exportDocument(document, target, true);
}

QString CMainWin::exportDocument(TabDocument *document, const QString &target, bool selectionOnly)
{
    if (document && document->kind == TabDocument::TEXTURE && document->texture)
        return savePicture(*document->texture, target);
    if (!engine || !document || document->kind == TabDocument::TEXTURE) {
        statusBar()->showMessage(QStringLiteral("Nothing to export: open a mission or a model."), 5000);
        return QString();
    }
    QString name = QFileInfo(document->path).completeBaseName();
    if (document->kind == TabDocument::MISSION)
        name = missionName(document->path);
    const CSelection selection =
        selectionOnly && document->mission ? document->mission->selection : CSelection();
    if (!selection.empty()) {
        // Named after what is exported; a name from the file is kept to a plain file name.
        QString chosen = QString::fromStdString(selectionName(*document->mission, engine->models, selection));
        chosen.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
        if (!chosen.isEmpty() && chosen != QLatin1String(".") && chosen != QLatin1String(".."))
            name += "_" + chosen;
    }
    QString path = target;
    // A mission's placed models joined into few meshes, chosen by the file type: Blender
    // imports the city in a minute so instead of several.
    const QString joinedType = QStringLiteral("glTF binary, placed models joined for Blender (*.glb)");
    bool joined = false;
    if (path.isEmpty()) {
        const QString folder = engine->getSetting(QStringLiteral("Export"), QStringLiteral("Folder"));
        const QString start = (folder.isEmpty() ? QDir::homePath() : folder) + "/" + name + ".glb";
        QString types = QStringLiteral("glTF binary (*.glb);;glTF with separate files (*.gltf)");
        if (document->kind == TabDocument::MISSION)
            types += ";;" + joinedType;
        path = saveFileDialog(this, QStringLiteral("Export as glTF"), start, types);
        joined = document->kind == TabDocument::MISSION && types == joinedType;
        if (path.isEmpty())
            return QString();
        engine->setSetting(QStringLiteral("Export"), QStringLiteral("Folder"),
                           QFileInfo(path).absolutePath());
    }
    if (!path.endsWith(QLatin1String(".glb"), Qt::CaseInsensitive) &&
        !path.endsWith(QLatin1String(".gltf"), Qt::CaseInsensitive))
        path += QStringLiteral(".glb");
    statusBar()->showMessage(QStringLiteral("Exporting %1...").arg(QDir::toNativeSeparators(path)));
    pbConsole->setRange(0, 100);
    pbConsole->setValue(0);
    CGltfOptions options;
    options.hidden = false;
    options.merge = joined;
    options.overwrite = target.isEmpty(); // the save dialog asked before replacing a file
    engine->renderer.context.engineState = ENGINE_SAVING;
    CGltfExport exporter(*engine, options);
    exporter.dataFolders.push_back(engine->renderer.context.gamePath);
    // A large mission takes a few seconds: the bar moves and the window keeps painting.
    auto progress = [this](int percent) {
        pbConsole->setRange(0, 100); // the console's own progress may have taken the bar meanwhile
        pbConsole->setValue(percent);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    if (document->kind == TabDocument::MISSION)
        exporter.addMission(*document->mission, progress, selection.empty() ? nullptr : &selection);
    else
        exporter.addModel(document->model->instance, QFileInfo(document->path).fileName().toStdString());
    std::string error;
    const bool written = exporter.write(QFile::encodeName(path).toStdString(), error);
    engine->renderer.context.engineState = ENGINE_SAVED;
    pbConsole->setValue(0); // the bar comes to rest however it ended
    if (!written) {
        statusBar()->clearMessage();
        errorBox(this,
                 QStringLiteral("The export could not be written:\n%1").arg(QString::fromStdString(error)));
        return QString();
    }
    engine->log.print("Exported: \"" + QFile::encodeName(path).toStdString() + "\"");
    statusBar()->showMessage(QStringLiteral("Exported to %1").arg(QDir::toNativeSeparators(path)), 8000);
    return path;
}

QString CMainWin::savePicture(const CTextureView &texture, const QString &target)
{
    if (texture.failed) {
        statusBar()->showMessage(QStringLiteral("Nothing to save: the texture could not be decoded."), 5000);
        return QString();
    }
    QString path = target;
    if (path.isEmpty()) {
        const QString folder =
            engine ? engine->getSetting(QStringLiteral("Export"), QStringLiteral("Folder")) : QString();
        const QString start = (folder.isEmpty() ? QDir::homePath() : folder) + "/" +
                              QFileInfo(texture.path).completeBaseName() + ".png";
        QString types = QStringLiteral("PNG image (*.png)");
        path = saveFileDialog(this, QStringLiteral("Save Texture as PNG"), start, types);
        if (path.isEmpty())
            return QString();
        if (engine)
            engine->setSetting(QStringLiteral("Export"), QStringLiteral("Folder"),
                               QFileInfo(path).absolutePath());
    }
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    // Never through a link or into a device (a save file would write to the link's target).
    const QFileInfo existing(path);
    if (existing.isSymLink() || (existing.exists() && !existing.isFile())) {
        errorBox(this, QStringLiteral("The picture was not written:\n%1\nis not a regular file.")
                           .arg(QDir::toNativeSeparators(path)));
        return QString();
    }
    // Written whole or not at all: a failed save leaves what was there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !texture.picture.save(&file, "PNG") || !file.commit()) {
        errorBox(this, QStringLiteral("The picture could not be written:\n%1\n%2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
        return QString();
    }
    if (engine)
        engine->log.print("Saved: \"" + QFile::encodeName(path).toStdString() + "\"");
    statusBar()->showMessage(QStringLiteral("Saved to %1").arg(QDir::toNativeSeparators(path)), 8000);
    return path;
}

QString CMainWin::cameraText() const
{
    const CCamera *camera = engine ? engine->renderer.context.camera : nullptr;
    return camera ? QString::fromStdString(cameraPlaceText(*camera)) : QString();
}

bool CMainWin::setCameraFromText(const QString &text)
{
    CCamera *camera = engine ? engine->renderer.context.camera : nullptr;
    CCameraPlace place;
    if (!camera || !readCameraPlace(text.toStdString(), place))
        return false;
    moveCamera(*camera, place);
    engine->update();
    return true;
}

void CMainWin::goToPosition()
{
    if (!engine || !engine->renderer.context.camera)
        return;
    const QString text = positionDialog(this, cameraText());
    if (text.isEmpty())
        return;
    if (!setCameraFromText(text))
        statusBar()->showMessage(
            QStringLiteral("\"%1\" is not a position: give X,Y,Z or X,Y,Z,RX,RY.").arg(text), 5000);
}

void CMainWin::guiCameraSetRange()
{
    QObject *from = sender();
    if (engine &&
        (from == dsRollupBarSettingsCameraClippingNear || from == dsRollupBarSettingsCameraClippingFar)) {
        engine->renderer.setCameraRange(static_cast<float>(dsRollupBarSettingsCameraClippingNear->value()),
                                        static_cast<float>(dsRollupBarSettingsCameraClippingFar->value()));
        engine->renderer.loadSettings();
        engine->update();
    }
    const CCamera *camera = engine ? engine->renderer.context.camera : nullptr;
    // Both boxes change together; neither may apply a half-updated pair.
    const QSignalBlocker nearBlocker(dsRollupBarSettingsCameraClippingNear);
    const QSignalBlocker farBlocker(dsRollupBarSettingsCameraClippingFar);
    dsRollupBarSettingsCameraClippingNear->setValue(camera ? camera->near : 0.01);
    dsRollupBarSettingsCameraClippingFar->setValue(camera ? camera->far : 1000.0);
}

void CMainWin::guiCameraSetLod(int value)
{
    if (value != -1) {
        if (engine)
            engine->setLod(static_cast<float>(value));
        return;
    }
    const CCamera *camera = engine ? engine->renderer.context.camera : nullptr;
    hsRollupBarSettingsLod->setValue(camera ? static_cast<int>(camera->lod) : 100);
}

void CMainWin::refreshCameraControls()
{
    guiCameraSetSpeed();
    guiCameraSetRange();
    guiCameraSetLod(-1);
}

void CMainWin::guiGamePathDialog()
{
    if (!engine)
        return;
    const QString chosen =
        directoryDialog(this, QStringLiteral("Select Data Path"),
                        folderOf(QString::fromLocal8Bit(engine->renderer.context.gamePath.c_str())));
    if (chosen.isEmpty())
        return;
    engine->setSetting(QStringLiteral("Filesystem"), QStringLiteral("Path"),
                       QDir::toNativeSeparators(chosen));
    leRollupBarSettingsFilesystemPath->setText(
        QString::fromLocal8Bit(engine->renderer.context.gamePath.c_str()));
    showEngineOrWelcome(); // the welcome panel lists the new folder's missions
    refreshBrowser();
    noteOpenFiles();
    engine->update();
}

void CMainWin::noteOpenFiles()
{
    std::vector<std::string> open;
    for (const std::unique_ptr<TabDocument> &document : documents)
        open.push_back(QFile::encodeName(QDir::toNativeSeparators(document->path)).toStdString());
    const QString folder =
        engine ? folderOf(QString::fromLocal8Bit(engine->renderer.context.gamePath.c_str())) : QString();
    setCrashContext(QFile::encodeName(QDir::toNativeSeparators(folder)).toStdString(), open);
}

void CMainWin::nudgeEngineSize()
{
    // Two resize events, so that the active camera takes the view's size.
    const QSize size = engine->size();
    engine->resize(size.width() - 1, size.height());
    engine->resize(size);
}

void CMainWin::loadMission()
{
    if (!engine)
        return;
    const QString start = folderOf(QFile::decodeName(QByteArray::fromStdString(dataSubfolder(
        QFile::encodeName(engine->getSetting(QStringLiteral("Filesystem"), QStringLiteral("Path")))
            .toStdString(),
        "missions"))));
    const QString file = openFileDialog(
        this, QStringLiteral("Open Mission"), start,
        QStringLiteral("Mafia Mission (scene2.bin);;Models (*.4ds);;Textures (*.bmp);;All files (*)"));
    if (file.isEmpty())
        return;
    openFile(file);
}

void CMainWin::openMission(const QString &file)
{
    if (!engine)
        return;
    if (engine->loading) {
        openFile(file); // queued behind the load in progress
        return;
    }
    if (showOpenTab(file))
        return;
    // The tab is there from the start, titled "Loading NAME…" over a bar that follows the
    // load, and the other tabs wait (their missions must not change under it).
    const QString name = missionName(QString(file).replace('\\', '/'));
    auto placeholder = std::make_unique<TabDocument>();
    placeholder->kind = TabDocument::MISSION;
    placeholder->path = file;
    TabDocument *loadingDocument = placeholder.get();
    documents.push_back(std::move(placeholder));
    const QString loadingTitle = QStringLiteral("Loading %1\u2026").arg(name);
    const int tab = missionsTabBar->addTab(loadingTitle);
    missionsTabBar->setTabToolTip(tab, QDir::toNativeSeparators(file));
    {
        const QSignalBlocker quiet(missionsTabBar); // no mission to show in it yet
        missionsTabBar->setCurrentIndex(tab);
    }
    if (panels)
        panels->showMission(nullptr);
    noteOpenFiles(); // the mission being loaded too
    setLoading(true, loadingTitle);
    auto tabOfLoad = [this, loadingDocument]() {
        for (std::size_t i = 0; i < documents.size(); ++i)
            if (documents[i].get() == loadingDocument)
                return static_cast<int>(i);
        return -1;
    };
    int state = MISSION_FAILED;
    try {
        state = engine->loadMission(file);
    } catch (const std::exception &error) {
        engine->log.print(std::string("_e") + error.what());
    }
    setLoading(false, QString());
    const int index = tabOfLoad();
    if (state != MISSION_LOADED || !engine->missions.active) {
        engine->makeCurrent(); // closing gives back the mission's GL objects
        engine->missions.close(engine->missions.activeIndex);
        engine->missions.releaseUnused(); // what only the half mission held goes too
        if (index >= 0) {
            documents.erase(documents.begin() + index);
            const QSignalBlocker quiet(missionsTabBar);
            missionsTabBar->removeTab(index);
        }
        // The tab that was current shows again (the load had switched cameras).
        setActiceMission(missionsTabBar->currentIndex());
        if (state != MISSION_CANCELLED) {
            std::string problem = engine->missions.lastRefusal;
            if (problem.empty())
                problem = "It could not be read; the console says why";
            errorBox(this, QStringLiteral("The mission could not be opened:\n%1\n\n%2.")
                               .arg(QDir::toNativeSeparators(file), QString::fromLocal8Bit(problem.c_str())));
        } else {
            statusBar()->showMessage(QStringLiteral("Loading %1 cancelled.").arg(name), 5000);
        }
    } else if (index >= 0) {
        // The engine keeps the game's backslashes; the tab shows the path as this
        // system writes it.
        QString path = QString::fromLocal8Bit(engine->missions.active->path.c_str());
        path.replace('\\', '/');
        loadingDocument->path = path;
        loadingDocument->mission = engine->missions.active;
        // Titled by the mission's folder name; the whole path is the tool tip.
        missionsTabBar->setTabText(index, missionName(path));
        missionsTabBar->setTabToolTip(index, QDir::toNativeSeparators(path));
        acCloseMission->setEnabled(true);
        setActiceMission(index);
        rememberMission(file);
        // The movement keys go to the view at once, whichever dialog or list the
        // mission was opened from.
        engine->setFocus(Qt::OtherFocusReason);
    }
    refreshCameraControls();
    if (closeAfterLoad) {
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    // What was asked for meanwhile opens now, in order.
    const QStringList queued = queuedOpens;
    queuedOpens.clear();
    if (!queued.isEmpty())
        QTimer::singleShot(0, this, [this, queued]() {
            for (const QString &path : queued)
                openFile(path);
        });
}

void CMainWin::setLoading(bool on, const QString &title)
{
    // What would start other work on the missions waits for the load: the other tabs,
    // opening, exporting, pictures and the camera's jumps. Menus still open.
    for (QAction *action : {acOpen, acOpenGameMission, acExport, acScreenshot, acGoToPosition,
                            acFrameSelection, acClearSelection, acCopyCamera, acCopyRecord, acAtlasTest})
        if (action)
            action->setEnabled(!on);
    if (mnRecent)
        mnRecent->setEnabled(!on);
    for (int i = 0; i < missionsTabBar->count(); ++i)
        missionsTabBar->setTabEnabled(i, !on || i == missionsTabBar->currentIndex());
    lbLoading->setText(title);
    pbLoading->setValue(0);
    frLoading->setVisible(on);
    if (on) {
        engine->setVisible(false);
        frWelcome->setVisible(false);
        for (const std::unique_ptr<TabDocument> &d : documents)
            if (d->texture)
                d->texture->setVisible(false);
        if (animationBar)
            animationBar->setVisible(false);
        pbLoadingCancel->setFocus(Qt::OtherFocusReason);
    }
}

void CMainWin::setActiceMission(int index)
{
    if (!engine)
        return;
    engine->makeCurrent(); // a camera that becomes current sets its projection
    noteOpenFiles();
    TabDocument *document =
        index >= 0 && static_cast<std::size_t>(index) < documents.size() ? documents[index].get() : nullptr;
    for (const std::unique_ptr<TabDocument> &d : documents)
        if (d->texture)
            d->texture->setVisible(d.get() == document);
    if (document && document->kind == TabDocument::MODEL) {
        engine->showModel(document->model.get());
    } else {
        engine->showModel(nullptr);
        // A texture's tab steers no camera (a model tab's would otherwise stay current).
        if (document && document->kind == TabDocument::TEXTURE)
            engine->renderer.context.camera = nullptr;
        if (document && document->kind == TabDocument::MISSION)
            for (std::size_t i = 0; i < engine->missions.missions.size(); ++i)
                if (engine->missions.missions[i].get() == document->mission)
                    engine->missions.setActive(static_cast<int>(i));
    }
    showEngineOrWelcome();
    nudgeEngineSize();
    refreshCameraControls();
    refreshModelLod();
    refreshAnimationBar();
    if (panels)
        panels->showMission(document && document->kind == TabDocument::MISSION ? document->mission : nullptr);
    if (document && document->texture)
        document->texture->setFocus(Qt::OtherFocusReason);
    else
        engine->setFocus(Qt::OtherFocusReason);
}

void CMainWin::closeMission(int index)
{
    if (!engine)
        return;
    if (index == -1)
        index = missionsTabBar->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= documents.size())
        return;
    if (engine->loading) {
        // The loading tab closes by cancelling its load; the others wait for it.
        if (index == missionsTabBar->currentIndex())
            engine->cancelLoad();
        return;
    }
    std::unique_ptr<TabDocument> document = std::move(documents[static_cast<std::size_t>(index)]);
    documents.erase(documents.begin() + index);
    engine->makeCurrent(); // closing gives back GL objects
    if (document->kind == TabDocument::MISSION) {
        if (panels) {
            panels->showMission(nullptr); // its rows point into the mission
            panels->forgetMission(document->mission);
        }
        for (std::size_t i = 0; i < engine->missions.missions.size(); ++i)
            if (engine->missions.missions[i].get() == document->mission)
                engine->missions.close(static_cast<int>(i));
    } else if (document->kind == TabDocument::MODEL) {
        if (engine->modelView == document->model.get())
            engine->showModel(nullptr);
        if (engine->renderer.context.camera == &document->model->camera)
            engine->renderer.context.camera = nullptr;
        releaseModel(std::move(document));
    }
    document.reset();
    missionsTabBar->removeTab(index);
    if (documents.empty())
        acCloseMission->setEnabled(false);
    // Closing may have handed the renderer another camera: the current tab's again.
    setActiceMission(missionsTabBar->currentIndex());
}

CMainWin::TabDocument::~TabDocument() { delete texture; }

CMainWin::TabDocument *CMainWin::currentDocument() const
{
    const int index = missionsTabBar ? missionsTabBar->currentIndex() : -1;
    return index >= 0 && static_cast<std::size_t>(index) < documents.size() ? documents[index].get()
                                                                            : nullptr;
}

void CMainWin::addDocumentTab(std::unique_ptr<TabDocument> document, const QString &title)
{
    const QString path = document->path;
    documents.push_back(std::move(document));
    const int tab = missionsTabBar->addTab(title);
    missionsTabBar->setTabToolTip(tab, QDir::toNativeSeparators(path));
    missionsTabBar->setCurrentIndex(tab);
    setActiceMission(tab);
    acCloseMission->setEnabled(true);
}

void CMainWin::openFile(const QString &file)
{
    if (engine && engine->loading) {
        queuedOpens << file;
        statusBar()->showMessage(
            QStringLiteral("%1 opens once the mission being loaded is in.").arg(QFileInfo(file).fileName()),
            5000);
        return;
    }
    const QString suffix = QFileInfo(file).suffix();
    if (suffix.compare(QLatin1String("4ds"), Qt::CaseInsensitive) == 0)
        openModel(file);
    else if (suffix.compare(QLatin1String("5ds"), Qt::CaseInsensitive) == 0)
        openAnimation(file);
    else if (suffix.compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0)
        openTexture(file);
    else
        openMission(file);
}

bool CMainWin::openAnimation(const QString &file)
{
    if (!engine || engine->loading)
        return false;
    engine->makeCurrent();
    const std::string native = QFile::encodeName(file).toStdString();
    const C5dsAnimation *animation = engine->models.loadAnimation(native, OPEN_READ);
    if (!animation) {
        errorBox(this, QStringLiteral("The animation could not be opened:\n%1\n\nThe console says why.")
                           .arg(QDir::toNativeSeparators(file)));
        return false;
    }
    // The data folder's models by how many of their frames the tracks drive: read as
    // plain data (frame names are all it takes), nothing registered or uploaded.
    const std::string folder = engine->renderer.context.gamePath;
    std::size_t best = 0;
    QStringList tied;
    for (const CServedFile &served : engine->filesystem.servedFiles(folder)) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(served.path));
        if (!name.endsWith(QLatin1String(".4ds"), Qt::CaseInsensitive))
            continue;
        const std::string path = folder + "/" + served.path;
        CFilesystem::CFileAhead bytes = engine->filesystem.openAhead(path, OPEN_READ);
        if (!bytes.bytes)
            continue;
        C4dsModel model;
        model.path = path;
        std::vector<std::string> messages;
        std::uint64_t consumed = 0;
        model.read(bytes.bytes->data(), bytes.bytes->size(), path, messages, consumed);
        const std::size_t matched = bindAnimation(*animation, model).matched;
        if (matched == 0 || matched < best)
            continue;
        if (matched > best)
            tied.clear();
        best = matched;
        tied << QFile::decodeName(QByteArray::fromStdString(path));
    }
    if (tied.isEmpty()) {
        errorBox(this, QStringLiteral("No model of the data folder has the frames %1 moves.")
                           .arg(QFileInfo(file).fileName()));
        return false;
    }
    const QString model = tied.size() == 1 ? tied.first() : modelChoice(this, tied);
    if (model.isEmpty() || !openModel(model))
        return false;
    TabDocument *document = currentDocument();
    if (document && document->model && document->model->setAnimation(native, OPEN_READ))
        refreshAnimationBar();
    return true;
}

bool CMainWin::openModel(const QString &file)
{
    if (!engine || engine->loading)
        return false;
    if (showOpenTab(file))
        return true;
    std::unique_ptr<TabDocument> document = readModel(file);
    if (!document) {
        setActiceMission(missionsTabBar->currentIndex());
        return false;
    }
    addDocumentTab(std::move(document), QFileInfo(file).fileName());
    rememberMission(file);
    return true;
}

std::unique_ptr<CMainWin::TabDocument> CMainWin::readModel(const QString &file)
{
    auto document = std::make_unique<TabDocument>();
    document->kind = TabDocument::MODEL;
    document->path = QFileInfo(file).absoluteFilePath();
    document->model = std::make_unique<CModelView>();
    QString native = document->path;
    native.replace('/', '\\');
    engine->makeCurrent(); // reading uploads its buffers
    const int result =
        document->model->load(engine->models, QFile::encodeName(native).toStdString(), OPEN_READ);
    if (result == MODEL_OK)
        return document;
    releaseModel(std::move(document));
    errorBox(this, QStringLiteral("The model could not be opened:\n%1\n\nThe console says why.")
                       .arg(QDir::toNativeSeparators(file)));
    return nullptr;
}

void CMainWin::releaseModel(std::unique_ptr<TabDocument> document)
{
    engine->makeCurrent(); // its buffers are GL objects
    engine->models.releaseInstance(document->model->instance);
    document.reset();
    engine->missions.releaseUnused(); // the model and textures only it held go too
}

bool CMainWin::openTexture(const QString &file)
{
    if (!engine || engine->loading)
        return false;
    if (showOpenTab(file))
        return true;
    auto document = std::make_unique<TabDocument>();
    document->kind = TabDocument::TEXTURE;
    document->path = QFileInfo(file).absoluteFilePath();
    document->texture = new CTextureView(frRenderer, document->path);
    document->texture->hide();
    CTextureView *view = document->texture;
    connect(view, &CTextureView::saveRequested, this, [this, view]() { savePicture(*view); });
    vlRenderer->addWidget(document->texture, 1);
    // A texture that cannot be decoded still opens, showing the "Missing" marker.
    const bool decoded = document->texture->load(&engine->filesystem, &engine->log);
    addDocumentTab(std::move(document), QFileInfo(file).fileName());
    rememberMission(file);
    return decoded;
}

void CMainWin::refreshAnimationBar()
{
    TabDocument *document = currentDocument();
    const bool model = document && document->kind == TabDocument::MODEL && document->model;
    animationBar->setVisible(model);
    if (!model) {
        animationBar->follow(nullptr, {});
        return;
    }
    CModelView &view = *document->model;
    std::vector<CAnimationBar::Choice> choices{{QStringLiteral("No animation"), QString()}};
    if (view.instance.modelIndex >= 0) {
        const C4dsModel &shown = engine->models.models[static_cast<std::size_t>(view.instance.modelIndex)];
        // Every animation the data folder serves, those that drive most of its frames first.
        const std::string folder = engine->renderer.context.gamePath;
        struct Match {
            QString name, path;
            std::size_t matched, tracks;
        };
        std::vector<Match> matches;
        for (const CServedFile &file : engine->filesystem.servedFiles(folder)) {
            const QString name = QFile::decodeName(QByteArray::fromStdString(file.path));
            if (!name.endsWith(QLatin1String(".5ds"), Qt::CaseInsensitive))
                continue;
            const std::string path = folder + "/" + file.path;
            const C5dsAnimation *animation = engine->models.loadAnimation(path, OPEN_READ);
            if (!animation)
                continue;
            matches.push_back({QFileInfo(name).fileName(), QFile::decodeName(QByteArray::fromStdString(path)),
                               bindAnimation(*animation, shown).matched, animation->tracks.size()});
        }
        std::stable_sort(matches.begin(), matches.end(), [](const Match &a, const Match &b) {
            return a.matched != b.matched ? a.matched > b.matched : a.name < b.name;
        });
        for (const Match &m : matches)
            choices.push_back(
                {m.matched ? QStringLiteral("%1 — %2 of %3 frames").arg(m.name).arg(m.matched).arg(m.tracks)
                           : QStringLiteral("%1 — no frame").arg(m.name),
                 m.path});
    }
    animationBar->follow(&view, choices);
}

void CMainWin::refreshModelLod()
{
    TabDocument *document = currentDocument();
    const bool model = document && document->kind == TabDocument::MODEL;
    cbModelLod->setVisible(model);
    lbModelLod->setVisible(model);
    if (!model)
        return;
    int count = 0;
    document->model->drawnLod(&count);
    QSignalBlocker blocker(cbModelLod);
    cbModelLod->clear();
    cbModelLod->addItem(QStringLiteral("LOD: by distance"), -1);
    for (int i = 0; i < count; ++i)
        cbModelLod->addItem(QStringLiteral("LOD %1").arg(i), i);
    const int chosen = cbModelLod->findData(document->model->forcedLod);
    cbModelLod->setCurrentIndex(chosen < 0 ? 0 : chosen);
    refreshModelLodLabel();
}

void CMainWin::refreshModelLodLabel()
{
    TabDocument *document = currentDocument();
    if (!document || !document->model)
        return;
    int count = 0;
    const int drawn = document->model->drawnLod(&count);
    lbModelLod->setText(count > 0 ? QStringLiteral("drawn: LOD %1 of %2").arg(drawn).arg(count)
                                  : QStringLiteral("no levels of detail"));
}

void CMainWin::aaa()
{
    std::vector<CImage> images(12);
    for (int i = 0; i < 12; ++i) {
        const std::uint32_t g = static_cast<std::uint32_t>(i * 255 / 12);
        images[i].fill(2, 2, 3, g | (g << 8) | (g << 16) | 0xff000000u);
    }
    CImageAtlas atlas;
    atlas.build(images, 3, 0xff965050u, 0);
    if (engine)
        engine->log.print("12");
    const CImage &picture = atlas.atlas;
    QImage shown(picture.pixels.data(), static_cast<int>(picture.width), static_cast<int>(picture.height),
                 static_cast<int>(picture.width * 3), QImage::Format_RGB888);
    delete atlasWindow;
    QLabel *window = new QLabel;
    window->setObjectName(QStringLiteral("lbAtlasTest"));
    window->setAttribute(Qt::WA_QuitOnClose, false); // closing the main window still ends the program
    // The atlas's rows start at the bottom, as OpenGL wants them.
    window->setPixmap(QPixmap::fromImage(shown.mirrored()));
    window->move(50, 50);
    window->resize(static_cast<int>(picture.width), static_cast<int>(picture.height));
    window->show();
    atlasWindow = window;
}

void CMainWin::showShortcuts()
{
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("mbShortcuts"));
    box.setWindowTitle(QStringLiteral("Keyboard Shortcuts - Quarlow"));
    box.setTextFormat(Qt::RichText);
    box.setText(QStringLiteral(
        "<table cellspacing=4>"
        "<tr><td><b>W</b> / <b>Up</b>, <b>S</b> / <b>Down</b></td><td>fly forward, back</td></tr>"
        "<tr><td><b>A</b> / <b>Left</b>, <b>D</b> / <b>Right</b></td><td>fly left, right</td></tr>"
        "<tr><td><b>Q</b>, <b>E</b></td><td>fly down, up</td></tr>"
        "<tr><td>right mouse button, drag</td><td>look around</td></tr>"
        "<tr><td>mouse wheel</td><td>camera speed up or down a step</td></tr>"
        "<tr><td><b>Ctrl</b>+left click (a left click in Pick mode)</td><td>select what is under the "
        "cursor</td></tr>"
        "<tr><td><b>F</b>, double click in the outliner</td><td>fly to the selection</td></tr>"
        "<tr><td><b>Escape</b></td><td>clear the selection</td></tr>"
        "<tr><td><b>Ctrl+C</b></td><td>copy the selection's record</td></tr>"
        "<tr><td><b>Ctrl+G</b></td><td>go to a position</td></tr>"
        "<tr><td><b>Ctrl+Shift+C</b></td><td>copy the camera as X,Y,Z,RX,RY</td></tr>"
        "<tr><td><b>Ctrl+O</b></td><td>open a mission's scene2.bin</td></tr>"
        "<tr><td><b>Ctrl+Shift+O</b></td><td>open a mission from the game data</td></tr>"
        "<tr><td><b>Ctrl+E</b></td><td>export the mission or model as glTF</td></tr>"
        "<tr><td><b>F12</b></td><td>save a screenshot</td></tr>"
        "<tr><td><b>Ctrl+Tab</b>, <b>Ctrl+Shift+Tab</b></td><td>next, previous tab</td></tr>"
        "<tr><td>in a model's tab: left drag, right drag, wheel, <b>Home</b></td><td>turn around it, move "
        "it, zoom, frame it</td></tr>"
        "<tr><td><b>Ctrl+W</b></td><td>close the mission</td></tr>"
        "<tr><td><b>Ctrl+Q</b></td><td>exit</td></tr>"
        "<tr><td><b>F1</b></td><td>this list</td></tr></table>"));
    box.exec();
}

void CMainWin::showAbout()
{
    QString renderer = QStringLiteral("unknown");
    if (engine)
        renderer = QString::fromLocal8Bit(engine->renderer.context.systemInfo[1]);
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("mbAbout"));
    box.setWindowTitle(QStringLiteral("About Quarlow"));
    box.setTextFormat(Qt::RichText);
    box.setText(QStringLiteral("<b>Quarlow</b> %1<br>A viewer for the game data of Mafia (2002).<br><br>"
                               "Orvik Engine %2<br>Qt %3<br>OpenGL %4")
                    .arg(QApplication::applicationVersion(), QString::fromLatin1(ENGINE_VERSION),
                         QString::fromLatin1(qVersion()), renderer.toHtmlEscaped()));
    box.exec();
}

void CMainWin::showEngineOrWelcome()
{
    if (engine && engine->loading)
        return; // the loading page stays until the load is over
    const bool open = engine && !documents.empty();
    const TabDocument *document = currentDocument();
    if (engine)
        engine->setVisible(open && (!document || document->kind != TabDocument::TEXTURE));
    frWelcome->setVisible(!open);
    if (engine)
        lbWelcomePath->setText(QStringLiteral("Game data: ") +
                               QDir::toNativeSeparators(
                                   engine->getSetting(QStringLiteral("Filesystem"), QStringLiteral("Path"))));
    if (!open) {
        lwWelcomeMissions->clear();
        for (const QString &path : gameMissions()) {
            auto *item = new QListWidgetItem(missionName(path), lwWelcomeMissions);
            item->setData(Qt::UserRole, path);
            item->setToolTip(QDir::toNativeSeparators(path));
        }
    }
}

void CMainWin::refreshBrowser()
{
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
    for (const CServedFile &file : engine->filesystem.servedFiles(folder))
        served << QFile::decodeName(QByteArray::fromStdString(file.path));
    return missionsAmong(QFile::decodeName(QByteArray::fromStdString(folder)), served);
}

void CMainWin::loadGameMission()
{
    if (!engine)
        return;
    const QString chosen = missionDialog(this, gameMissions());
    if (!chosen.isEmpty())
        openMission(chosen);
}

QStringList CMainWin::recentMissions() const
{
    QStringList out;
    for (int i = 1; engine && i <= 10; ++i) {
        const QString path = engine->getSetting(QStringLiteral("RecentMissions"), QString::number(i));
        if (!path.isEmpty())
            out << path;
    }
    return out;
}

void CMainWin::rememberMission(const QString &file)
{
    const QString path = QFileInfo(file).absoluteFilePath();
    QStringList recent = recentMissions();
    recent.removeAll(path);
    recent.prepend(path);
    for (int i = 1; i <= 10; ++i)
        engine->settings.setValue("RecentMissions", std::to_string(i),
                                  i <= recent.size() ? recent[i - 1].toLocal8Bit().toStdString()
                                                     : std::string());
    refreshRecent();
}

void CMainWin::refreshRecent()
{
    const QStringList recent = recentMissions();
    mnRecent->clear();
    lwWelcomeRecent->clear();
    for (const QString &path : recent) {
        QAction *action = mnRecent->addAction(path);
        connect(action, &QAction::triggered, this, [this, path]() { openFile(path); });
        lwWelcomeRecent->addItem(path);
    }
    mnRecent->setEnabled(!recent.isEmpty());
}

namespace {
// The scene2.bin files among the dropped ones.
QStringList droppedMissions(const QMimeData *data)
{
    QStringList out;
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
    if (engine && !droppedMissions(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CMainWin::dropEvent(QDropEvent *event)
{
    if (openDropped(event->mimeData()))
        event->acceptProposedAction();
}

bool CMainWin::openDropped(const QMimeData *dropped)
{
    const QStringList missions = droppedMissions(dropped);
    for (const QString &file : missions)
        openFile(file);
    return !missions.isEmpty();
}
