/*
 * Turns a file name into a tab by its suffix, and takes tabs apart again. While a load or an
 * export runs, names go into the window's queue, which is opened from the event loop afterwards. A
 * mission gets a placeholder tab first, filled in or removed once the load returns; a model or a
 * texture becomes a document first and a tab after that. An animation has no tab of its own: a
 * timer follows the search for its model, which then opens like any other. Showing a tab sets the
 * view, camera, panels and focus from its document, and the engine's GL context is made current
 * before GL objects are made or given back.
 */
#include "app/CDocuments.h"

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

CDocuments::CDocuments(CMainWin &owner) : QObject(&owner), window(owner) {}

// The openers ask this before they read anything, so a file that has a tab is not loaded a second
// time.
bool CDocuments::showOpenTab(const QString &file)
{
    const int open = window.tabs.tabOf(file);
    if (open < 0)
        return false;
    window.tabs.bar->setCurrentIndex(open);
    // Named as its tab is ("city", not "scene2.bin").
    window.statusBar()->showMessage(QStringLiteral("%1 is open already.").arg(window.tabs.bar->tabText(open)),
                                    5000);
    return true;
}

void CDocuments::openMission(const QString &file)
{
    if (!window.engine)
        return;
    // This cannot go round in circles: openFile tests the same two flags and returns once the name
    // is queued.
    if (window.engine->loading || window.exports->saving) {
        openFile(file); // queued behind the load or export in progress
        return;
    }
    if (showOpenTab(file))
        return;
    // The tab is there from the start, titled "Loading NAME…" over a bar that follows the
    // load, and the other tabs wait (their missions must not change under it).
    const QString name = missionName(withForwardSlashes(file));
    auto placeholder = std::make_unique<CTabDocument>();
    placeholder->kind = CTabDocument::MISSION;
    placeholder->path = file;
    // The vector owns the document from here on; this plain pointer is kept to find the tab again
    // and fill it in after the load.
    CTabDocument *loadingDocument = placeholder.get();
    window.tabs.documents.push_back(std::move(placeholder));
    const QString loadingTitle = QStringLiteral("Loading %1\u2026").arg(name);
    const int tab = window.tabs.bar->addTab(loadingTitle);
    window.tabs.bar->setTabToolTip(tab, QDir::toNativeSeparators(file));
    {
        const QSignalBlocker quiet(window.tabs.bar); // no mission to show in it yet
        window.tabs.bar->setCurrentIndex(tab);
    }
    if (window.panels)
        window.panels->showMission(nullptr);
    window.noteOpenFiles(); // the mission being loaded too
    window.setLoading(true, loadingTitle);
    // Starts as failed, so that an exception out of loadMission ends in the failure branch below.
    int state = MISSION_FAILED;
    try {
        state = window.engine->loadMission(file);
    } catch (const std::exception &error) {
        window.engine->log.print(std::string("_e") + error.what());
    }
    window.setLoading(false, QString());
    // Looked up by pointer and not taken from `tab`, so it holds even if the tabs' order changed
    // while the load ran.
    const int index = window.tabs.indexOf(loadingDocument);
    if (state != MISSION_LOADED || !window.engine->missions.active) {
        window.engine->makeCurrent(); // closing gives back the mission's GL objects
        window.engine->missions.close(window.engine->missions.activeIndex);
        window.engine->missions.releaseUnused(); // what only the half mission held goes too
        // take keeps the bar's signals blocked, so the tab that becomes current has to be shown by
        // the call below.
        window.tabs.take(index);
        // The tab that was current shows again (the load had switched cameras).
        show(window.tabs.bar->currentIndex());
        // A cancelled load needs no error box, only a line in the status bar.
        if (state != MISSION_CANCELLED) {
            std::string problem = window.engine->missions.lastRefusal;
            // Without a full stop, as the message adds one after the reason.
            if (problem.empty())
                problem = "It could not be read; the console says why";
            window.dialogs.errorBox(
                &window, QStringLiteral("The mission could not be opened:\n%1\n\n%2.")
                             .arg(QDir::toNativeSeparators(file), QString::fromLocal8Bit(problem.c_str())));
        } else {
            window.statusBar()->showMessage(QStringLiteral("Loading %1 cancelled.").arg(name), 5000);
        }
    } else if (index >= 0) {
        // The engine keeps the game's backslashes; the tab shows the path as this
        // system writes it.
        const QString path =
            withForwardSlashes(QString::fromLocal8Bit(window.engine->missions.active->path.c_str()));
        loadingDocument->path = path;
        // Until this is set tabOf passes over the tab; from here on, asking for the same file
        // finds it.
        loadingDocument->mission = window.engine->missions.active;
        // Titled by the mission's folder name; the whole path is the tool tip.
        window.tabs.bar->setTabText(index, missionName(path));
        window.tabs.bar->setTabToolTip(index, QDir::toNativeSeparators(path));
        window.menus.acCloseMission->setEnabled(true);
        show(index);
        // Only a mission that loaded is remembered; a failed or cancelled one never gets here.
        window.recent->remember(file);
        // The movement keys go to the view at once, whichever dialog or list the
        // mission was opened from.
        window.engine->setFocus(Qt::OtherFocusReason);
    }
    window.cameraControls->refresh();
    // When the window is to close, the queued files stay unopened. The close runs from the event
    // loop, after this call has returned.
    if (window.closeAfterLoad) {
        QTimer::singleShot(0, &window, &QWidget::close);
        return;
    }
    openQueued();
}

// The queue is copied and emptied before anything opens, because a mission in it starts a load
// during which openFile may add names again. With a mission and then a model queued, the mission
// loads to its end and the model opens next; names added meanwhile get a later round of their own.
void CDocuments::openQueued()
{
    const QStringList queued = window.queuedOpens;
    window.queuedOpens.clear();
    if (!queued.isEmpty())
        QTimer::singleShot(0, this, [this, queued]() {
            for (const QString &path : queued)
                openFile(path);
        });
}

void CDocuments::show(int index)
{
    if (!window.engine)
        return;
    window.engine->makeCurrent(); // a camera that becomes current sets its projection
    window.noteOpenFiles();
    // An index without a document, such as the -1 of an empty bar, gives null: the textures are
    // hidden, no model is shown and the panels are emptied.
    CTabDocument *document = index >= 0 && static_cast<std::size_t>(index) < window.tabs.documents.size()
                                 ? window.tabs.documents[index].get()
                                 : nullptr;
    // Texture views are widgets sharing one layout, so every one but the current tab's is hidden.
    for (const std::unique_ptr<CTabDocument> &d : window.tabs.documents)
        if (d->texture)
            d->texture->setVisible(d.get() == document);
    if (document && document->kind == CTabDocument::MODEL) {
        window.engine->showModel(document->model.get());
    } else {
        window.engine->showModel(nullptr);
        // A texture's tab steers no camera (a model tab's would otherwise stay current).
        if (document && document->kind == CTabDocument::TEXTURE)
            window.engine->renderer.context.camera = nullptr;
        // The mission is searched for by pointer because tabs and missions count differently: with
        // a mission, a model and a second mission open in that order, the second mission is tab 2
        // but only the engine's mission 1.
        if (document && document->kind == CTabDocument::MISSION)
            for (std::size_t i = 0; i < window.engine->missions.missions.size(); ++i)
                if (window.engine->missions.missions[i].get() == document->mission)
                    window.engine->missions.setActive(static_cast<int>(i));
    }
    window.showEngineOrWelcome();
    window.nudgeEngineSize();
    window.cameraControls->refresh();
    window.modelControls->follow();
    if (window.panels)
        window.panels->showMission(document && document->kind == CTabDocument::MISSION ? document->mission
                                                                                       : nullptr);
    if (document && document->texture)
        document->texture->setFocus(Qt::OtherFocusReason);
    else
        window.engine->setFocus(Qt::OtherFocusReason);
}

void CDocuments::close(int index)
{
    if (!window.engine)
        return;
    if (index == -1)
        index = window.tabs.bar->currentIndex();
    // Also catches -1 with no tabs open, where the bar's current index is -1 again.
    if (index < 0 || static_cast<std::size_t>(index) >= window.tabs.documents.size())
        return;
    // Nothing is removed while an export runs, as it still works from its document; the tab stays
    // even when its export is cancelled here.
    if (window.exports->saving) {
        // The tab being exported closes by cancelling its export; the others wait for it.
        if (window.tabs.documents[static_cast<std::size_t>(index)].get() == window.exports->savingDocument)
            window.exports->cancelExport();
        return;
    }
    if (window.engine->loading) {
        // The loading tab closes by cancelling its load; the others wait for it.
        if (index == window.tabs.bar->currentIndex())
            window.engine->cancelLoad();
        return;
    }
    // The document leaves the list before the bar loses its tab, so a slot that removeTab sets off
    // sees the shortened list. Until that call the two are out of step, and a tab index must not
    // be used to look up a document.
    std::unique_ptr<CTabDocument> document =
        std::move(window.tabs.documents[static_cast<std::size_t>(index)]);
    window.tabs.documents.erase(window.tabs.documents.begin() + index);
    window.engine->makeCurrent(); // closing gives back GL objects
    if (document->kind == CTabDocument::MISSION) {
        if (window.panels) {
            window.panels->showMission(nullptr); // its rows point into the mission
            window.panels->forgetMission(document->mission);
        }
        for (std::size_t i = 0; i < window.engine->missions.missions.size(); ++i)
            if (window.engine->missions.missions[i].get() == document->mission)
                window.engine->missions.close(static_cast<int>(i));
    } else if (document->kind == CTabDocument::MODEL) {
        // The engine and the renderer hold plain pointers to this view and to the camera inside
        // it. Both are cleared before the document is deleted, or they would point at freed
        // memory.
        if (window.engine->modelView == document->model.get())
            window.engine->showModel(nullptr);
        if (window.engine->renderer.context.camera == &document->model->camera)
            window.engine->renderer.context.camera = nullptr;
        releaseModel(std::move(document));
    }
    // Deletes a mission's or a texture's document, the texture's widget with it; a model's was
    // already handed to releaseModel, and this does nothing.
    document.reset();
    window.tabs.bar->removeTab(index);
    // Despite its name the action serves tabs of every kind, so it goes off only with the last
    // one.
    if (window.tabs.documents.empty())
        window.menus.acCloseMission->setEnabled(false);
    // Closing may have handed the renderer another camera: the current tab's again.
    show(window.tabs.bar->currentIndex());
}

void CDocuments::addTab(std::unique_ptr<CTabDocument> document, const QString &title)
{
    const int tab = window.tabs.add(std::move(document), title);
    window.tabs.bar->setCurrentIndex(tab);
    // Called outright, because setCurrentIndex emits nothing when the tab is current already, as
    // the first tab of an empty bar is.
    show(tab);
    window.menus.acCloseMission->setEnabled(true);
}

void CDocuments::openFile(const QString &file)
{
    if (window.engine && (window.engine->loading || window.exports->saving)) {
        // Names are kept in the order asked for, repeats included; a repeat finds its file's tab
        // when its turn comes.
        window.queuedOpens << file;
        const QString waitsFor = window.exports->saving
                                     ? QStringLiteral("%1 opens once the export is written.")
                                     : QStringLiteral("%1 opens once the mission being loaded is in.");
        window.statusBar()->showMessage(waitsFor.arg(QFileInfo(file).fileName()), 5000);
        return;
    }
    // Compared without regard to case, so "CRATE.4DS" is a model. Whatever has none of the three
    // suffixes is tried as a mission.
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

// True means only that the search has begun; the model opens later, from the timer.
bool CDocuments::openAnimation(const QString &file)
{
    if (!window.engine || window.engine->loading || window.exports->saving)
        return false;
    window.engine->makeCurrent();
    const std::string native = QFile::encodeName(file).toStdString();
    const C5dsAnimation *animation = window.engine->models.loadAnimation(native, OPEN_READ);
    if (!animation) {
        window.dialogs.errorBox(
            &window, QStringLiteral("The animation could not be opened:\n%1\n\nThe console says why.")
                         .arg(QDir::toNativeSeparators(file)));
        return false;
    }
    // The data folder's models by how many of their frames the tracks drive, read on the
    // workers while the window answers; the best one opens once all are read.
    const std::string folder = window.engine->renderer.context.gamePath;
    std::vector<std::string> paths;
    for (const CServedFile &served : window.engine->filesystem.servedFiles(folder))
        if (QFile::decodeName(QByteArray::fromStdString(served.path))
                .endsWith(QLatin1String(".4ds"), Qt::CaseInsensitive))
            paths.push_back(folder + "/" + served.path);
    auto fit =
        std::make_shared<CAnimationFit>(window.engine->models.fitAnimation(*animation, paths, OPEN_READ));
    // Replacing this pointer is what ends an earlier search: its timer finds a fit other than its
    // own and deletes itself.
    fitting = fit;
    window.statusBar()->showMessage(
        QStringLiteral("Finding the model %1 fits\u2026").arg(QFileInfo(file).fileName()));
    QTimer *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll, fit, file, native]() {
        if (fitting != fit) { // another animation asked for since
            poll->deleteLater();
            return;
        }
        // Not all models are read yet; the next tick, 5 ms on, asks again.
        if (!fit->step())
            return;
        poll->deleteLater();
        // Cleared before the dialogs below: should one of them run an event loop that fires this
        // timer again, the test at the top turns that call away.
        fitting.reset();
        window.statusBar()->clearMessage();
        std::vector<std::string> best = fit->best();
        QStringList tied;
        for (const std::string &path : best)
            tied << QFile::decodeName(QByteArray::fromStdString(path));
        if (tied.isEmpty()) {
            window.dialogs.errorBox(&window,
                                    QStringLiteral("No model of the data folder has the frames %1 moves.")
                                        .arg(QFileInfo(file).fileName()));
            return;
        }
        // A single best model opens without asking. Among several the user picks, and an empty
        // answer opens nothing.
        const QString model = tied.size() == 1 ? tied.first() : window.dialogs.modelChoice(&window, tied);
        // openModel also answers true when the model had a tab already; either way that tab is now
        // the current one. It refuses if a load or an export began during the search, and no
        // animation is set then.
        if (model.isEmpty() || !openModel(model))
            return;
        CTabDocument *document = window.tabs.current();
        if (document && document->model && document->model->setAnimation(native, OPEN_READ))
            window.modelControls->refreshAnimations();
    });
    poll->start(5);
    return true;
}

bool CDocuments::openModel(const QString &file)
{
    if (!window.engine || window.engine->loading || window.exports->saving)
        return false;
    if (showOpenTab(file))
        return true;
    std::unique_ptr<CTabDocument> document = readModel(file);
    if (!document) {
        // No tab was added, so the view is set up again for the one that was current.
        show(window.tabs.bar->currentIndex());
        return false;
    }
    addTab(std::move(document), QFileInfo(file).fileName());
    window.recent->remember(file);
    return true;
}

std::unique_ptr<CTabDocument> CDocuments::readModel(const QString &file)
{
    auto document = std::make_unique<CTabDocument>();
    document->kind = CTabDocument::MODEL;
    // Kept absolute, so that the tab's path does not depend on the working directory.
    document->path = QFileInfo(file).absoluteFilePath();
    document->model = std::make_unique<CModelView>();
    const QString native = inGameForm(document->path);
    window.engine->makeCurrent(); // reading uploads its buffers
    const int result =
        document->model->load(window.engine->models, QFile::encodeName(native).toStdString(), OPEN_READ);
    if (result == MODEL_OK)
        return document;
    // A read that failed goes back the same way as a finished model, so what it had taken by then
    // is not left behind.
    releaseModel(std::move(document));
    window.dialogs.errorBox(&window,
                            QStringLiteral("The model could not be opened:\n%1\n\nThe console says why.")
                                .arg(QDir::toNativeSeparators(file)));
    return nullptr;
}

void CDocuments::releaseModel(std::unique_ptr<CTabDocument> document)
{
    window.engine->makeCurrent(); // its buffers are GL objects
    // The order matters: the instance is reached through the model view, so it goes back before
    // the document is deleted, and the sweep for what nobody uses comes last, when this model no
    // longer holds anything.
    window.engine->models.releaseInstance(document->model->instance);
    document.reset();
    window.engine->missions.releaseUnused(); // the model and textures only it held go too
}

bool CDocuments::openTexture(const QString &file)
{
    if (!window.engine || window.engine->loading || window.exports->saving)
        return false;
    if (showOpenTab(file))
        return true;
    auto document = std::make_unique<CTabDocument>();
    document->kind = CTabDocument::TEXTURE;
    document->path = QFileInfo(file).absoluteFilePath();
    // The frame is the view's parent, but the document deletes it when the tab closes; Qt then
    // takes it off the frame's children, so it is not deleted twice.
    document->texture = new CTextureView(window.frRenderer, document->path);
    // Stays hidden until its tab is shown, so it does not appear beside the current document while
    // it loads.
    document->texture->hide();
    CTextureView *view = document->texture;
    // The bare pointer is good for as long as the connection, which ends with the view that sends
    // the signal.
    connect(view, &CTextureView::saveRequested, this, [this, view]() { window.exports->savePicture(*view); });
    window.vlRenderer->addWidget(document->texture, 1);
    // A texture that cannot be decoded still opens, showing the "Missing" marker.
    const bool decoded = document->texture->load(&window.engine->filesystem, &window.engine->log);
    addTab(std::move(document), QFileInfo(file).fileName());
    window.recent->remember(file);
    return decoded;
}
