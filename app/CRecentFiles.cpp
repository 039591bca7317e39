/*
 * Turns ten numbered settings into the recent menu and the panel's list, reading those settings
 * again on each call instead of keeping a copy. Remembering a file rewrites the slots first and
 * then rebuilds both views from them. Until the engine pointer is set, the list is empty and
 * nothing is stored.
 */
#include "app/CRecentFiles.h"

#include "app/COrvikEngineWidget.h"
#include "app/CWelcomePanel.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include <string>

CRecentFiles::CRecentFiles(QMenu &recentMenu, CWelcomePanel &welcome, QObject *parent)
    : QObject(parent), menu(recentMenu), panel(welcome)
{
}

QStringList CRecentFiles::list() const
{
    QStringList out;
    for (int i = 1; engine && i <= 10; ++i) {
        const QString path = engine->getSetting(QStringLiteral("RecentMissions"), QString::number(i));
        if (!path.isEmpty())
            out << path;
    }
    return out;
}

void CRecentFiles::remember(const QString &file)
{
    if (!engine)
        return;
    const QString path = QFileInfo(file).absoluteFilePath();
    QStringList recent = list();
    recent.removeAll(path);
    recent.prepend(path);
    // All ten slots are written, so an eleventh path drops out and unused slots become empty
    // strings, which list() skips.
    for (int i = 1; i <= 10; ++i)
        engine->settings.setValue("RecentMissions", std::to_string(i),
                                  i <= recent.size() ? recent[i - 1].toLocal8Bit().toStdString()
                                                     : std::string());
    refresh();
}

void CRecentFiles::refresh()
{
    const QStringList recent = list();
    menu.clear();
    for (const QString &path : recent) {
        QAction *action = menu.addAction(path);
        connect(action, &QAction::triggered, this, [this, path]() {
            if (open)
                open(path);
        });
    }
    panel.showRecent(recent);
    menu.setEnabled(!recent.isEmpty());
}
