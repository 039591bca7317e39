#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class COrvikEngineWidget;
class CWelcomePanel;
class QMenu;

// The files opened last, the latest first: at most ten, kept in the settings, listed in
// File > Open Recent and on the welcome panel.
class CRecentFiles : public QObject {
    Q_OBJECT
public:
    CRecentFiles(QMenu &menu, CWelcomePanel &panel, QObject *parent);
    // Where the list is kept (its settings); set once the engine is up.
    COrvikEngineWidget *engine = nullptr;
    // Opens a file picked from the menu.
    std::function<void(const QString &path)> open;

    QStringList list() const;
    // Puts the file first (once).
    void remember(const QString &file);
    // The menu and the panel show the list as kept.
    void refresh();

private:
    QMenu &menu;
    CWelcomePanel &panel;
};
