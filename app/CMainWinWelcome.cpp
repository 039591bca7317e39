// The main window's welcome panel: the recent missions, the game data's missions, and
// which of the panel and the view shows.

#include "app/CMainWin.h"

#include "app/CDataBrowser.h"
#include "app/CMissionPicker.h"
#include "app/COrvikEngineWidget.h"
#include "app/CWelcomePanel.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMenu>
#include <QTimer>

#include <string>

void CMainWin::showEngineOrWelcome()
{
    if (engine && engine->loading)
        return; // the loading page stays until the load is over
    const bool open = engine && !tabs.documents.empty();
    const TabDocument *document = tabs.current();
    if (engine)
        engine->setVisible(open && (!document || document->kind != TabDocument::TEXTURE));
    frWelcome->setVisible(!open);
    if (!open)
        frWelcome->showGameData(
            engine ? engine->getSetting(QStringLiteral("Filesystem"), QStringLiteral("Path")) : QString(),
            gameMissions());
}

void CMainWin::refreshBrowser()
{
    if (!engine || !browser)
        return;
    const std::string folder = engine->renderer.context.gamePath;
    browser->setFolder(QFile::decodeName(QByteArray::fromStdString(folder)),
                       engine->filesystem.servedFiles(folder));
    // Listed again when a file comes or goes in the data folder or one of its folders
    // (a modder saving a new model): once things settle, not at every file of a copy.
    if (!folderWatcher) {
        folderWatcher = new QFileSystemWatcher(this);
        QTimer *settle = new QTimer(this);
        settle->setSingleShot(true);
        settle->setInterval(500);
        connect(folderWatcher, &QFileSystemWatcher::directoryChanged, settle,
                QOverload<>::of(&QTimer::start));
        connect(settle, &QTimer::timeout, this, [this]() {
            if (engine && !engine->loading)
                refreshBrowser();
        });
    }
    if (!folderWatcher->directories().isEmpty())
        folderWatcher->removePaths(folderWatcher->directories());
    const QDir root(QFile::decodeName(QByteArray::fromStdString(folder)));
    if (folder.empty() || !root.exists())
        return;
    QStringList watched{root.absolutePath()};
    for (const QString &sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (sub.compare(QLatin1String("missions"), Qt::CaseInsensitive) == 0 ||
            sub.compare(QLatin1String("models"), Qt::CaseInsensitive) == 0 ||
            sub.compare(QLatin1String("maps"), Qt::CaseInsensitive) == 0 ||
            sub.compare(QLatin1String("anims"), Qt::CaseInsensitive) == 0)
            watched << root.absoluteFilePath(sub);
    folderWatcher->addPaths(watched);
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
    menus.mnRecent->clear();
    for (const QString &path : recent) {
        QAction *action = menus.mnRecent->addAction(path);
        connect(action, &QAction::triggered, this, [this, path]() { openFile(path); });
    }
    frWelcome->showRecent(recent);
    menus.mnRecent->setEnabled(!recent.isEmpty());
}
