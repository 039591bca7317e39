#pragma once

#include "app/CThumbnails.h"
#include "engine/CDataCatalogue.h"

#include <QAbstractListModel>
#include <QHash>
#include <QIcon>
#include <QObject>

#include <functional>

class QDockWidget;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QListView;
class QMainWindow;
class QUrl;
class QTabWidget;

// One list of the data browser over a catalogue list, showing the entries the filter
// leaves. Pictures for the rows come from `thumbnail` (which may answer later, see
// CThumbnails) when it is set.
class CCatalogueModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit CCatalogueModel(QObject *parent = nullptr);
    void reset(const std::vector<CCatalogueEntry> *list);
    void setFilter(const QString &text);
    const CCatalogueEntry *entryAt(const QModelIndex &index) const;
    int shownCount() const { return static_cast<int>(shown.size()); }
    // A picture for the entry at the row, or a null icon while it is not ready.
    std::function<QIcon(const CCatalogueEntry &entry)> thumbnail;
    // The row of an entry whose picture became ready is drawn again.
    void thumbnailReady(const QString &path);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    const std::vector<CCatalogueEntry> *entries = nullptr;
    std::vector<int> shown;
};

// The data browser: a dock of four lists (Missions, Models, Textures, Animations) of everything
// the data folder serves, loose and archived, with one filter and their counts.
// Activating an entry (double click, Enter, Open) hands its full path to `open`.
class CDataBrowser : public QObject {
    Q_OBJECT
public:
    explicit CDataBrowser(QMainWindow *window);
    // Lists what the folder serves (called when the data path changes), and follows it:
    // when a file comes or goes in the folder or its missions, models, maps or anims
    // folder (a modder saving a new model), `relist` is asked to list it again, once
    // things settle rather than at every file of a copy.
    void setFolder(const QString &folder, const std::vector<CServedFile> &files);
    std::function<void()> relist;
    QString fullPath(const CCatalogueEntry &entry) const;
    // What Copy Path puts on the clipboard: a loose file's path; for an archived one the
    // archive's path and the name inside it ("…/A2.dta: MODELS/CRATE.4DS"), as no file of
    // that path exists.
    QString copyablePath(const CCatalogueEntry &entry) const;
    // Shows a loose file's folder in the desktop's file manager; where there is none,
    // says so in the window's status bar. False when it could not.
    bool showInFileManager(const QString &path);
    // How a folder is shown (the desktop's file manager; tests give their own).
    std::function<bool(const QUrl &folder)> openUrl;

    std::function<void(const QString &path)> open;
    // Opens the entry and exports it as glTF (missions and models).
    std::function<void(const QString &path)> exportFile;
    QDockWidget *dwDataBrowser = nullptr;
    QLineEdit *leDataFilter = nullptr;
    QLabel *lbDataCount = nullptr;
    QTabWidget *twData = nullptr;
    // Missions, Models, Textures, Animations (an animation opens on the model it fits).
    static constexpr int LISTS = 4;
    QListView *lists[LISTS] = {};
    CCatalogueModel models[LISTS];
    CDataCatalogue catalogue;
    QString folder;
    CThumbnails thumbnails;
    QMainWindow *mainWindow = nullptr;

private:
    void watch(const QString &folder);
    QFileSystemWatcher *watcher = nullptr;
    void applyFilter();
    void showMenu(int list, const QPoint &at);
};
