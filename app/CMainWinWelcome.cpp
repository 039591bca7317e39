// The main window's welcome panel: the game data's missions, the data browser's list,
// and which of the panel and the view shows.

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

// Chooses between the engine's view and the welcome panel, and lists the files served for the
// engine's game path to the data browser, the panel and the mission dialog. While a mission loads,
// neither widget is touched. Otherwise no open tabs means the panel shows, and a current texture
// tab hides the engine's view, since a texture has its own widget.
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
}

QStringList CMainWin::gameMissions() const
{
    if (!engine)
        return {};
    const std::string folder = engine->renderer.context.gamePath;
    QStringList served;
    // Served paths are bytes in the file system's encoding, so each is decoded, as the folder is
    // below, before missionsAmong sees them as text.
    for (const CServedFile &file : engine->filesystem.servedFiles(folder))
        served << QFile::decodeName(QByteArray::fromStdString(file.path));
    return missionsAmong(QFile::decodeName(QByteArray::fromStdString(folder)), served);
}

void CMainWin::loadGameMission()
{
    if (!engine)
        return;
    const QString chosen = dialogs.missionDialog(this, gameMissions());
    // An empty answer opens nothing.
    if (!chosen.isEmpty())
        openMission(chosen);
}
