#pragma once

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QLabel;

// The missions a game data folder serves (loose or from its archives), by name, with a
// filter box: the file dialog cannot look inside archives.
class CMissionPicker : public QDialog {
    Q_OBJECT
public:
    // `missions` are full paths of scene2.bin files.
    CMissionPicker(QWidget *parent, const QStringList &missions);

    // The chosen mission's path, empty when none is.
    QString chosen() const;
    QLineEdit *leFilter = nullptr;
    QListWidget *lwMissions = nullptr;

private:
    void applyFilter();
    QLabel *lbCount = nullptr;
};

// The scene2.bin of each mission among a data folder's files (paths under the folder):
// "missions/<name>/scene2.bin" in any case, sorted by name.
QStringList missionsAmong(const QString &folder, const QStringList &servedPaths);
// A mission's name: the folder that holds its scene2.bin.
QString missionName(const QString &scene2Path);
