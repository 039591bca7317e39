// The main window's welcome panel: the recent missions, the game data's missions, and
// which of the panel and the view shows.

#include "app/CMainWin.h"

#include "app/CAnimationBar.h"
#include "app/CDataBrowser.h"
#include "app/CMissionPanels.h"
#include "app/CMissionPicker.h"
#include "app/COrvikEngineWidget.h"
#include "app/CTextureView.h"
#include "app/CrashReport.h"
#include "app/FormBuilding.h"
#include "app/core/CGltfExport.h"
#include "engine/Platform.h"
#include "engine/TextHelpers.h"
#include "render/CImageAtlas.h"
#include "scene/CModelView.h"
#include "scene/Selection.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <string>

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
