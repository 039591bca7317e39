// The window's exports: a tab's mission or model as glTF, a texture as PNG, the view as
// a screenshot.

#include "app/CExportActions.h"

#include "app/CDocuments.h"

#include "app/CMainWin.h"

#include "app/CMissionPicker.h"
#include "app/COrvikEngineWidget.h"
#include "app/CTextureView.h"
#include "app/core/gltf/CGltfExport.h"
#include "engine/Platform.h"
#include "engine/SafeWrite.h"
#include "engine/TextHelpers.h"
#include "scene/CModelView.h"
#include "scene/Selection.h"
#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <string>
#include <thread>

namespace {
// A picture as PNG bytes; empty when it cannot be encoded.
QByteArray pngBytes(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return QByteArray();
    return bytes;
}
} // namespace

CExportActions::CExportActions(CMainWin &owner) : QObject(&owner), window(owner) {}

QString CExportActions::saveScreenshot()
{
    CMainWin::TabDocument *document = window.tabs.current();
    if (!window.engine || !document) {
        window.statusBar()->showMessage(
            QStringLiteral("Nothing to take a screenshot of: open a mission, model or texture."), 5000);
        return QString();
    }
    QString folder = window.engine->getSetting(QStringLiteral("Screenshots"), QStringLiteral("Folder"));
    if (folder.isEmpty()) {
        const QString suggested =
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/quarlow");
        QDir().mkpath(suggested);
        folder = window.dialogs.directoryDialog(&window, QStringLiteral("Save Screenshots To"), suggested);
        if (folder.isEmpty())
            return QString();
        window.engine->setSetting(QStringLiteral("Screenshots"), QStringLiteral("Folder"), folder);
    }
    QDir().mkpath(folder);
    const QImage picture = document->texture
                               ? document->texture->grab().toImage()
                               : window.engine->grabView(window.menus.acScreenshotOverlay->isChecked());
    // Named after the tab and the time; never over an earlier one.
    QString title = window.tabs.bar->tabText(window.tabs.bar->currentIndex());
    title.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]+")), QStringLiteral("_"));
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // A name with anything at it, a dangling link too, is taken.
    auto taken = [](const QString &name) { return QFileInfo::exists(name) || QFileInfo(name).isSymLink(); };
    QString path = QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(title, stamp));
    for (int n = 2; taken(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1-%2-%3.png").arg(title, stamp).arg(n));
    // Written whole under a temporary name, then renamed: a full disk leaves nothing.
    std::string why = picture.isNull() ? std::string("there is no picture") : std::string();
    const QByteArray png = pngBytes(picture);
    if (why.empty() && png.isEmpty())
        why = "the picture could not be encoded";
    if (!why.empty() || !safewrite::writeWholeFile(QFile::encodeName(path).toStdString(), png.constData(),
                                                   static_cast<std::size_t>(png.size()), why)) {
        window.statusBar()->showMessage(
            QStringLiteral("The screenshot could not be saved to %1: %2")
                .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(why.c_str())),
            8000);
        return QString();
    }
    window.statusBar()->showMessage(
        QStringLiteral("Screenshot saved to %1").arg(QDir::toNativeSeparators(path)), 8000);
    return path;
}

QString CExportActions::exportFile(const QString &file, const QString &target)
{
    if (!window.engine || window.engine->loading || saving)
        return QString();
    // Open already: that tab's mission or model, as it stands.
    const int open = window.tabs.tabOf(file);
    if (open >= 0)
        return exportDocument(window.tabs.documents[static_cast<std::size_t>(open)].get(), target);
    if (QFileInfo(file).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0) {
        // A texture is decoded for the picture alone, as its tab would show it.
        CTextureView texture(nullptr, QFileInfo(file).absoluteFilePath());
        texture.load(&window.engine->filesystem, &window.engine->log);
        return savePicture(texture, target);
    }
    if (QFileInfo(file).suffix().compare(QLatin1String("4ds"), Qt::CaseInsensitive) == 0) {
        // A model is read for the export alone, into an instance of its own.
        std::unique_ptr<CMainWin::TabDocument> document = window.documents->readModel(file);
        if (!document)
            return QString();
        const QString written = exportDocument(document.get(), target);
        window.documents->releaseModel(std::move(document));
        return written;
    }
    // A mission loads as one opened from the menu does (it takes its time, with its bar
    // and Cancel) and closes again once written.
    const std::size_t before = window.tabs.documents.size();
    window.openMission(file);
    if (window.tabs.documents.size() == before)
        return QString();
    const int added = static_cast<int>(window.tabs.documents.size()) - 1;
    const QString written = exportDocument(window.tabs.documents.back().get(), target);
    window.closeMission(added);
    return written;
}

QString CExportActions::exportCurrent(const QString &target)
{
    return exportDocument(window.tabs.current(), target);
}

QString CExportActions::exportSelection(const QString &target)
{
    CMainWin::TabDocument *document = window.tabs.current();
    if (!window.engine || !document || document->kind != CMainWin::TabDocument::MISSION ||
        !document->mission || document->mission->selection.empty()) {
        window.statusBar()->showMessage(
            QStringLiteral("Nothing selected: pick an object in a mission first."), 5000);
        return QString();
    }
    return exportDocument(document, target, true);
}

QString CExportActions::exportDocument(CMainWin::TabDocument *document, const QString &target,
                                       bool selectionOnly)
{
    if (saving)
        return QString(); // one export at a time
    if (document && document->kind == CMainWin::TabDocument::TEXTURE && document->texture)
        return savePicture(*document->texture, target);
    if (!window.engine || !document || document->kind == CMainWin::TabDocument::TEXTURE) {
        window.statusBar()->showMessage(QStringLiteral("Nothing to export: open a mission or a model."),
                                        5000);
        return QString();
    }
    QString name = QFileInfo(document->path).completeBaseName();
    if (document->kind == CMainWin::TabDocument::MISSION)
        name = missionName(document->path);
    const CSelection selection =
        selectionOnly && document->mission ? document->mission->selection : CSelection();
    if (!selection.empty()) {
        // Named after what is exported; a name from the file is kept to a plain file name.
        QString chosen =
            QString::fromStdString(selectionName(*document->mission, window.engine->models, selection));
        chosen.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
        if (!chosen.isEmpty() && chosen != QLatin1String(".") && chosen != QLatin1String(".."))
            name += "_" + chosen;
    }
    QString path = target;
    // A mission's placed models joined into few meshes, chosen by the file type: Blender
    // imports the city in a minute so instead of several.
    const QString joinedType = QStringLiteral("glTF binary, placed models joined for Blender (*.glb)");
    bool joined = false;
    // A model tab's chosen animation goes with the model, unless the file type chosen
    // leaves it out.
    const CModelView *modelView =
        document->kind == CMainWin::TabDocument::MODEL ? document->model.get() : nullptr;
    const C5dsAnimation *animation = modelView ? modelView->animation : nullptr;
    const QString animationName =
        animation ? QFile::decodeName(QByteArray::fromStdString(fileNameOf(modelView->animationPath)))
                  : QString();
    const QString aloneType = QStringLiteral("glTF binary, the model without %1 (*.glb)").arg(animationName);
    if (path.isEmpty()) {
        const QString folder = window.engine->getSetting(QStringLiteral("Export"), QStringLiteral("Folder"));
        const QString start = (folder.isEmpty() ? QDir::homePath() : folder) + "/" + name + ".glb";
        QString types = QStringLiteral("glTF binary (*.glb);;glTF with separate files (*.gltf)");
        if (animation)
            types =
                QStringLiteral("glTF binary, with %1 (*.glb);;glTF with separate files, with %1 (*.gltf);;")
                    .arg(animationName) +
                aloneType;
        if (document->kind == CMainWin::TabDocument::MISSION)
            types += ";;" + joinedType;
        path = window.dialogs.saveFileDialog(&window, QStringLiteral("Export as glTF"), start, types);
        joined = document->kind == CMainWin::TabDocument::MISSION && types == joinedType;
        if (animation && types == aloneType)
            animation = nullptr;
        if (path.isEmpty())
            return QString();
        window.engine->setSetting(QStringLiteral("Export"), QStringLiteral("Folder"),
                                  QFileInfo(path).absolutePath());
    }
    if (!path.endsWith(QLatin1String(".glb"), Qt::CaseInsensitive) &&
        !path.endsWith(QLatin1String(".gltf"), Qt::CaseInsensitive))
        path += QStringLiteral(".glb");
    window.statusBar()->showMessage(
        QStringLiteral("Exporting %1... (Esc cancels)").arg(QDir::toNativeSeparators(path)));
    window.pbConsole->setRange(0, 100);
    window.pbConsole->setValue(0);
    CGltfOptions options;
    options.hidden = false;
    options.merge = joined;
    options.overwrite = target.isEmpty(); // the save dialog asked before replacing a file
    window.engine->renderer.context.engineState = ENGINE_SAVING;
    CGltfExport exporter(*window.engine, options);
    exporter.dataFolders.push_back(window.engine->renderer.context.gamePath);
    exporter.cancel = &exportCancelled;
    // The export gathers its nodes here, between pulses that give the window all its
    // events (menus open, the view answers, Escape or Cancel stops it), and writes its
    // files on a worker; what would change the missions waits, as during a load.
    setSaving(true, document);
    std::uint32_t lastPulse = 0; // the first step pulses at once
    auto progress = [this, &lastPulse](int percent) {
        window.pbConsole->setRange(0, 100); // the console's own progress may have taken the bar meanwhile
        window.pbConsole->setValue(percent);
        // Not at every step: a frame of a large mission takes longer than many steps.
        if (platform::tickCount() - lastPulse < 40)
            return;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        lastPulse = platform::tickCount();
    };
    if (document->kind == CMainWin::TabDocument::MISSION)
        exporter.addMission(*document->mission, progress, selection.empty() ? nullptr : &selection);
    else {
        std::vector<CGltfExport::Animation> played;
        if (animation) {
            played.push_back({fileNameOf(modelView->animationPath), animation});
            exporter.inputs.push_back(modelView->animationPath); // read, so never written over
        }
        exporter.addModel(document->model->instance, QFileInfo(document->path).fileName().toStdString(),
                          played);
        progress(90);
    }
    std::string error;
    bool written = false;
    {
        // The exporter's own data alone is read there: nothing the window touches.
        std::atomic<bool> done{false};
        const std::string file = QFile::encodeName(path).toStdString();
        std::thread writer([&]() {
            written = exporter.write(file, error);
            done = true;
        });
        QEventLoop wait;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &wait, [&]() {
            if (done)
                wait.quit();
        });
        poll.start(10);
        if (!done)
            wait.exec();
        writer.join();
    }
    const bool cancelled = exportCancelled;
    setSaving(false, nullptr);
    window.engine->renderer.context.engineState = ENGINE_SAVED;
    window.pbConsole->setValue(0); // the bar comes to rest however it ended
    if (closeAfterSave) {
        QTimer::singleShot(0, &window, &QWidget::close);
        return QString();
    }
    if (cancelled && !written) {
        window.engine->log.print("Export cancelled: \"" + QFile::encodeName(path).toStdString() + "\"");
        window.statusBar()->showMessage(QStringLiteral("Export cancelled; nothing was written."), 8000);
        return QString();
    }
    if (!written) {
        window.statusBar()->clearMessage();
        window.dialogs.errorBox(
            &window,
            QStringLiteral("The export could not be written:\n%1").arg(QString::fromStdString(error)));
        return QString();
    }
    window.engine->log.print("Exported: \"" + QFile::encodeName(path).toStdString() + "\"");
    window.statusBar()->showMessage(QStringLiteral("Exported to %1").arg(QDir::toNativeSeparators(path)),
                                    8000);
    return path;
}

void CExportActions::setSaving(bool on, CMainWin::TabDocument *document)
{
    saving = on;
    savingDocument = document;
    if (on)
        exportCancelled = false;
    // As during a load: what would open, close or export more waits; the view, the
    // panels and the menus answer. Escape is the export's own then (Clear Selection's
    // otherwise).
    window.makeWait(on, {window.menus.acOpen, window.menus.acOpenGameMission, window.menus.acExport,
                         window.menus.acExportSelection, window.menus.acScreenshot, window.menus.acAtlasTest,
                         window.menus.acClearSelection});
    if (!pbExportCancel) {
        pbExportCancel = new QPushButton(QStringLiteral("Cancel"), &window);
        pbExportCancel->setObjectName(QStringLiteral("pbExportCancel"));
        pbExportCancel->setToolTip(QStringLiteral("Stop the export (Esc); nothing is written"));
        pbExportCancel->setFocusPolicy(Qt::NoFocus);
        connect(pbExportCancel, &QPushButton::clicked, this, &CExportActions::cancelExport);
        window.statusBar()->addPermanentWidget(pbExportCancel);
        // Escape stops it wherever the focus is, the view's included (which would take
        // the key for itself otherwise).
        scExportCancel = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
        scExportCancel->setContext(Qt::WindowShortcut);
        connect(scExportCancel, &QShortcut::activated, this, &CExportActions::cancelExport);
    }
    pbExportCancel->setVisible(on);
    scExportCancel->setEnabled(on);
    if (on)
        return;
    window.openQueued();
}

void CExportActions::cancelExport()
{
    if (saving)
        exportCancelled = true;
}

QString CExportActions::savePicture(const CTextureView &texture, const QString &target)
{
    if (texture.failed) {
        window.statusBar()->showMessage(QStringLiteral("Nothing to save: the texture could not be decoded."),
                                        5000);
        return QString();
    }
    QString path = target;
    if (path.isEmpty()) {
        const QString folder =
            window.engine ? window.engine->getSetting(QStringLiteral("Export"), QStringLiteral("Folder"))
                          : QString();
        const QString start = (folder.isEmpty() ? QDir::homePath() : folder) + "/" +
                              QFileInfo(texture.path).completeBaseName() + ".png";
        QString types = QStringLiteral("PNG image (*.png)");
        path = window.dialogs.saveFileDialog(&window, QStringLiteral("Save Texture as PNG"), start, types);
        if (path.isEmpty())
            return QString();
        if (window.engine)
            window.engine->setSetting(QStringLiteral("Export"), QStringLiteral("Folder"),
                                      QFileInfo(path).absolutePath());
    }
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    // The game's files are only ever read: nothing is written into its data folder, nor
    // over the texture itself.
    const std::string gameFolder = window.engine ? window.engine->renderer.context.gamePath : std::string();
    const std::string refusal = safewrite::refusalToWrite(
        QFile::encodeName(path).toStdString(), {QFile::encodeName(texture.path).toStdString()},
        gameFolder.empty() ? std::vector<std::string>() : std::vector<std::string>{gameFolder},
        "the texture view");
    if (!refusal.empty()) {
        window.dialogs.errorBox(
            &window,
            QStringLiteral("The picture was not written:\n%1").arg(QString::fromLocal8Bit(refusal.c_str())));
        return QString();
    }
    // Never through a link or into a device, and written whole or not at all: a failed
    // save leaves what was there.
    const QByteArray png = pngBytes(texture.picture);
    std::string why = png.isEmpty() ? std::string("the picture could not be encoded") : std::string();
    if (!why.empty() || !safewrite::writeWholeFile(QFile::encodeName(path).toStdString(), png.constData(),
                                                   static_cast<std::size_t>(png.size()), why)) {
        window.dialogs.errorBox(
            &window, QStringLiteral("The picture could not be written:\n%1\n%2")
                         .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(why.c_str())));
        return QString();
    }
    if (window.engine)
        window.engine->log.print("Saved: \"" + QFile::encodeName(path).toStdString() + "\"");
    window.statusBar()->showMessage(QStringLiteral("Saved to %1").arg(QDir::toNativeSeparators(path)), 8000);
    return path;
}
