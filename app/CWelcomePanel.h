#pragma once

#include <QFrame>
#include <QStringList>

class QLabel;
class QListWidget;

// What the view's place shows while nothing is open: how to open a mission, the game
// data folder (with a button to change it), the missions opened lately and the game
// data's missions. It says what the user chose; the window opens it.
class CWelcomePanel : public QFrame {
    Q_OBJECT
public:
    explicit CWelcomePanel(QWidget *parent = nullptr);

    // The game data folder shown and the missions found in it (full paths).
    void showGameData(const QString &folder, const QStringList &missions);
    // The missions opened lately, the last first (full paths).
    void showRecent(const QStringList &recent);

    QLabel *lbWelcomePath = nullptr;
    QListWidget *lwWelcomeRecent = nullptr, *lwWelcomeMissions = nullptr;

signals:
    // A recent file or a game mission was activated: open it.
    void openRequested(const QString &path, bool gameMission);
    void changePathRequested();
};
