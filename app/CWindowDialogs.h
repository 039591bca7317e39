#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The questions the window asks the user and what it tells them in a box: each one a
// function, the desktop's dialogs unless replaced (tests answer them).
struct CWindowDialogs {
    CWindowDialogs();

    // The file dialogs.
    std::function<QString(QWidget *, const QString &caption, const QString &directory, const QString &filter)>
        openFileDialog;
    std::function<QString(QWidget *, const QString &caption, const QString &directory)> directoryDialog;
    // Tells the user why something failed (a message box); replaceable for tests.
    std::function<void(QWidget *, const QString &text)> errorBox;
    // The game data's missions to pick from; gives the chosen scene2.bin or nothing.
    std::function<QString(QWidget *, const QStringList &missions)> missionDialog;
    // Which of the models an animation fits equally well to open it on (empty: none).
    std::function<QString(QWidget *, const QStringList &models)> modelChoice;
    // Asks where to save a file; gives nothing when cancelled (replaceable for tests).
    // `filter` holds the file types offered, and afterwards the one chosen, if any.
    std::function<QString(QWidget *, const QString &caption, const QString &suggested, QString &filter)>
        saveFileDialog;
    // Asks for a camera position ("X,Y,Z" or "X,Y,Z,RX,RY"), starting from the current
    // one; gives nothing when cancelled.
    std::function<QString(QWidget *, const QString &current)> positionDialog;
};
