// The main window's tabs: opening their documents (missions, models, textures, each
// once), the one shown, closing them.

#include "app/CMainWin.h"

#include "app/CCameraControls.h"
#include "app/CLoadingPage.h"
#include "app/CModelControls.h"
#include "app/CRecentFiles.h"

#include "app/CExportActions.h"
#include "engine/FileNames.h"

#include "app/CAnimationBar.h"
#include "app/CDataBrowser.h"
#include "app/CMissionPanels.h"
#include "app/CMissionPicker.h"
#include "app/COrvikEngineWidget.h"
#include "app/CTextureView.h"
#include "app/CWelcomePanel.h"
#include "engine/TextHelpers.h"
#include "scene/CModelView.h"
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <string>

bool CMainWin::showOpenTab(const QString &file)
{
    const int open = tabs.tabOf(file);
    if (open < 0)
        return false;
    tabs.bar->setCurrentIndex(open);
    // Named as its tab is ("city", not "scene2.bin").
    statusBar()->showMessage(QStringLiteral("%1 is open already.").arg(tabs.bar->tabText(open)), 5000);
    return true;
}

void CMainWin::loadMission()
{
    if (!engine)
        return;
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

void CMainWin::openMission(const QString &file)
{
    if (!engine)
        return;
    if (engine->loading || exports->saving) {
        openFile(file); // queued behind the load or export in progress
        return;
    }
    if (showOpenTab(file))
        return;
    // The tab is there from the start, titled "Loading NAME…" over a bar that follows the
    // load, and the other tabs wait (their missions must not change under it).
    const QString name = missionName(withForwardSlashes(file));
    auto placeholder = std::make_unique<TabDocument>();
    placeholder->kind = TabDocument::MISSION;
    placeholder->path = file;
    TabDocument *loadingDocument = placeholder.get();
    tabs.documents.push_back(std::move(placeholder));
    const QString loadingTitle = QStringLiteral("Loading %1\u2026").arg(name);
    const int tab = tabs.bar->addTab(loadingTitle);
    tabs.bar->setTabToolTip(tab, QDir::toNativeSeparators(file));
    {
        const QSignalBlocker quiet(tabs.bar); // no mission to show in it yet
        tabs.bar->setCurrentIndex(tab);
    }
    if (panels)
        panels->showMission(nullptr);
    noteOpenFiles(); // the mission being loaded too
    setLoading(true, loadingTitle);
    int state = MISSION_FAILED;
    try {
        state = engine->loadMission(file);
    } catch (const std::exception &error) {
        engine->log.print(std::string("_e") + error.what());
    }
    setLoading(false, QString());
    const int index = tabs.indexOf(loadingDocument);
    if (state != MISSION_LOADED || !engine->missions.active) {
        engine->makeCurrent(); // closing gives back the mission's GL objects
        engine->missions.close(engine->missions.activeIndex);
        engine->missions.releaseUnused(); // what only the half mission held goes too
        tabs.take(index);
        // The tab that was current shows again (the load had switched cameras).
        setActiceMission(tabs.bar->currentIndex());
        if (state != MISSION_CANCELLED) {
            std::string problem = engine->missions.lastRefusal;
            if (problem.empty())
                problem = "It could not be read; the console says why";
            dialogs.errorBox(
                this, QStringLiteral("The mission could not be opened:\n%1\n\n%2.")
                          .arg(QDir::toNativeSeparators(file), QString::fromLocal8Bit(problem.c_str())));
        } else {
            statusBar()->showMessage(QStringLiteral("Loading %1 cancelled.").arg(name), 5000);
        }
    } else if (index >= 0) {
        // The engine keeps the game's backslashes; the tab shows the path as this
        // system writes it.
        const QString path =
            withForwardSlashes(QString::fromLocal8Bit(engine->missions.active->path.c_str()));
        loadingDocument->path = path;
        loadingDocument->mission = engine->missions.active;
        // Titled by the mission's folder name; the whole path is the tool tip.
        tabs.bar->setTabText(index, missionName(path));
        tabs.bar->setTabToolTip(index, QDir::toNativeSeparators(path));
        menus.acCloseMission->setEnabled(true);
        setActiceMission(index);
        recent->remember(file);
        // The movement keys go to the view at once, whichever dialog or list the
        // mission was opened from.
        engine->setFocus(Qt::OtherFocusReason);
    }
    cameraControls->refresh();
    if (closeAfterLoad) {
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    openQueued();
}

void CMainWin::openQueued()
{
    const QStringList queued = queuedOpens;
    queuedOpens.clear();
    if (!queued.isEmpty())
        QTimer::singleShot(0, this, [this, queued]() {
            for (const QString &path : queued)
                openFile(path);
        });
}

void CMainWin::makeWait(bool on, std::initializer_list<QAction *> actions)
{
    for (QAction *action : actions)
        if (action)
            action->setEnabled(!on);
    if (menus.mnRecent)
        menus.mnRecent->setEnabled(!on);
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

void CMainWin::setActiceMission(int index)
{
    if (!engine)
        return;
    engine->makeCurrent(); // a camera that becomes current sets its projection
    noteOpenFiles();
    TabDocument *document = index >= 0 && static_cast<std::size_t>(index) < tabs.documents.size()
                                ? tabs.documents[index].get()
                                : nullptr;
    for (const std::unique_ptr<TabDocument> &d : tabs.documents)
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
    cameraControls->refresh();
    modelControls->follow();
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
        index = tabs.bar->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= tabs.documents.size())
        return;
    if (exports->saving) {
        // The tab being exported closes by cancelling its export; the others wait for it.
        if (tabs.documents[static_cast<std::size_t>(index)].get() == exports->savingDocument)
            exports->cancelExport();
        return;
    }
    if (engine->loading) {
        // The loading tab closes by cancelling its load; the others wait for it.
        if (index == tabs.bar->currentIndex())
            engine->cancelLoad();
        return;
    }
    std::unique_ptr<TabDocument> document = std::move(tabs.documents[static_cast<std::size_t>(index)]);
    tabs.documents.erase(tabs.documents.begin() + index);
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
    tabs.bar->removeTab(index);
    if (tabs.documents.empty())
        menus.acCloseMission->setEnabled(false);
    // Closing may have handed the renderer another camera: the current tab's again.
    setActiceMission(tabs.bar->currentIndex());
}

void CMainWin::addDocumentTab(std::unique_ptr<TabDocument> document, const QString &title)
{
    const int tab = tabs.add(std::move(document), title);
    tabs.bar->setCurrentIndex(tab);
    setActiceMission(tab);
    menus.acCloseMission->setEnabled(true);
}

void CMainWin::openFile(const QString &file)
{
    if (engine && (engine->loading || exports->saving)) {
        queuedOpens << file;
        const QString waitsFor = exports->saving
                                     ? QStringLiteral("%1 opens once the export is written.")
                                     : QStringLiteral("%1 opens once the mission being loaded is in.");
        statusBar()->showMessage(waitsFor.arg(QFileInfo(file).fileName()), 5000);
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
    if (!engine || engine->loading || exports->saving)
        return false;
    engine->makeCurrent();
    const std::string native = QFile::encodeName(file).toStdString();
    const C5dsAnimation *animation = engine->models.loadAnimation(native, OPEN_READ);
    if (!animation) {
        dialogs.errorBox(this,
                         QStringLiteral("The animation could not be opened:\n%1\n\nThe console says why.")
                             .arg(QDir::toNativeSeparators(file)));
        return false;
    }
    // The data folder's models by how many of their frames the tracks drive, read on the
    // workers while the window answers; the best one opens once all are read.
    const std::string folder = engine->renderer.context.gamePath;
    std::vector<std::string> paths;
    for (const CServedFile &served : engine->filesystem.servedFiles(folder))
        if (QFile::decodeName(QByteArray::fromStdString(served.path))
                .endsWith(QLatin1String(".4ds"), Qt::CaseInsensitive))
            paths.push_back(folder + "/" + served.path);
    auto fit = std::make_shared<CAnimationFit>(engine->models.fitAnimation(*animation, paths, OPEN_READ));
    fitting = fit;
    statusBar()->showMessage(
        QStringLiteral("Finding the model %1 fits\u2026").arg(QFileInfo(file).fileName()));
    QTimer *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll, fit, file, native]() {
        if (fitting != fit) { // another animation asked for since
            poll->deleteLater();
            return;
        }
        if (!fit->step())
            return;
        poll->deleteLater();
        fitting.reset();
        statusBar()->clearMessage();
        std::vector<std::string> best = fit->best();
        QStringList tied;
        for (const std::string &path : best)
            tied << QFile::decodeName(QByteArray::fromStdString(path));
        if (tied.isEmpty()) {
            dialogs.errorBox(this, QStringLiteral("No model of the data folder has the frames %1 moves.")
                                       .arg(QFileInfo(file).fileName()));
            return;
        }
        const QString model = tied.size() == 1 ? tied.first() : dialogs.modelChoice(this, tied);
        if (model.isEmpty() || !openModel(model))
            return;
        TabDocument *document = tabs.current();
        if (document && document->model && document->model->setAnimation(native, OPEN_READ))
            modelControls->refreshAnimations();
    });
    poll->start(5);
    return true;
}

bool CMainWin::openModel(const QString &file)
{
    if (!engine || engine->loading || exports->saving)
        return false;
    if (showOpenTab(file))
        return true;
    std::unique_ptr<TabDocument> document = readModel(file);
    if (!document) {
        setActiceMission(tabs.bar->currentIndex());
        return false;
    }
    addDocumentTab(std::move(document), QFileInfo(file).fileName());
    recent->remember(file);
    return true;
}

std::unique_ptr<CMainWin::TabDocument> CMainWin::readModel(const QString &file)
{
    auto document = std::make_unique<TabDocument>();
    document->kind = TabDocument::MODEL;
    document->path = QFileInfo(file).absoluteFilePath();
    document->model = std::make_unique<CModelView>();
    const QString native = inGameForm(document->path);
    engine->makeCurrent(); // reading uploads its buffers
    const int result =
        document->model->load(engine->models, QFile::encodeName(native).toStdString(), OPEN_READ);
    if (result == MODEL_OK)
        return document;
    releaseModel(std::move(document));
    dialogs.errorBox(this, QStringLiteral("The model could not be opened:\n%1\n\nThe console says why.")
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
    if (!engine || engine->loading || exports->saving)
        return false;
    if (showOpenTab(file))
        return true;
    auto document = std::make_unique<TabDocument>();
    document->kind = TabDocument::TEXTURE;
    document->path = QFileInfo(file).absoluteFilePath();
    document->texture = new CTextureView(frRenderer, document->path);
    document->texture->hide();
    CTextureView *view = document->texture;
    connect(view, &CTextureView::saveRequested, this, [this, view]() { exports->savePicture(*view); });
    vlRenderer->addWidget(document->texture, 1);
    // A texture that cannot be decoded still opens, showing the "Missing" marker.
    const bool decoded = document->texture->load(&engine->filesystem, &engine->log);
    addDocumentTab(std::move(document), QFileInfo(file).fileName());
    recent->remember(file);
    return decoded;
}
