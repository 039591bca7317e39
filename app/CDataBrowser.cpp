/*
 * Shows the served data files in a dock as four filterable lists. setFolder() builds the catalogue
 * and lends each CCatalogueModel a pointer to one of its lists; the model keeps only the indexes
 * of the entries that pass the filter, and the views read through those. What the user picks
 * leaves through the open and exportFile callbacks. Changes on disk come in through a watcher
 * that, once they settle, calls relist.
 */
#include "app/CDataBrowser.h"
#include "engine/FileNames.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// This order is shared by models, lists, the object names and the count words, and code below
// tests the bare index: 0 missions, 1 models, 2 textures, 3 animations.
const char *const LIST_TITLES[CDataBrowser::LISTS] = {"Missions", "Models", "Textures", "Animations"};

QString countText(std::size_t n)
{
    QString digits = QString::number(n), out;
    for (int i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets
        // one before its second and fifth digits, giving 1,234,567. The test for i > 0 keeps 123
        // from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

} // namespace

CCatalogueModel::CCatalogueModel(QObject *parent) : QAbstractListModel(parent) {}

// The list is borrowed, not copied: it must outlive its use here, and reset() must be called again
// whenever its entries change, since shown holds positions in it. Null empties the model.
void CCatalogueModel::reset(const std::vector<CCatalogueEntry> *list)
{
    beginResetModel();
    entries = list;
    shown = list ? CDataCatalogue::filter(*list, std::string()) : std::vector<int>();
    endResetModel();
}

void CCatalogueModel::setFilter(const QString &text)
{
    // The whole set of rows may change, so views are told of a full reset, which also drops their
    // selection.
    beginResetModel();
    shown = entries ? CDataCatalogue::filter(*entries, text.toStdString()) : std::vector<int>();
    endResetModel();
}

// Goes from the view's row through shown to the entry: with shown = {4, 9}, row 1 is entry 9. The
// pointer is good only until the list is rebuilt. An invalid index, a row past the end or a model
// without a list gives null.
const CCatalogueEntry *CCatalogueModel::entryAt(const QModelIndex &index) const
{
    if (!entries || !index.isValid() || index.row() < 0 ||
        static_cast<std::size_t>(index.row()) >= shown.size())
        return nullptr;
    return &(*entries)[static_cast<std::size_t>(shown[static_cast<std::size_t>(index.row())])];
}

void CCatalogueModel::thumbnailReady(const QString &path)
{
    if (!entries)
        return;
    const std::string wanted = path.toStdString();
    // Only rows that pass the filter are searched; a picture for a hidden entry is picked up when
    // its row is next drawn. Announcing just the decoration makes the view ask data() for the icon
    // again.
    for (std::size_t row = 0; row < shown.size(); ++row)
        if ((*entries)[static_cast<std::size_t>(shown[row])].path == wanted) {
            const QModelIndex at = index(static_cast<int>(row));
            emit dataChanged(at, at, {Qt::DecorationRole});
        }
}

int CCatalogueModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : static_cast<int>(shown.size());
}

QVariant CCatalogueModel::data(const QModelIndex &index, int role) const
{
    const CCatalogueEntry *entry = entryAt(index);
    if (!entry)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(entry->name);
    case Qt::ToolTipRole:
        return QStringLiteral("%1\n%2 bytes, %3")
            .arg(QString::fromStdString(entry->path))
            .arg(entry->size)
            .arg(entry->source == "loose" ? QStringLiteral("loose file")
                                          : QStringLiteral("in ") + QString::fromStdString(entry->source));
    case Qt::DecorationRole:
        // Unset for missions and animations. A null icon means there is no picture to show now,
        // and thumbnailReady() makes the view ask again once there is one.
        if (thumbnail) {
            const QIcon icon = thumbnail(*entry);
            if (!icon.isNull())
                return icon;
        }
        return QVariant();
    case Qt::UserRole: return QString::fromStdString(entry->path);
    default: return QVariant();
    }
}

CDataBrowser::CDataBrowser(QMainWindow *window) : QObject(window), mainWindow(window)
{
    openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    dwDataBrowser = new QDockWidget(QStringLiteral("Data Browser"), window);
    dwDataBrowser->setObjectName(QStringLiteral("dwDataBrowser"));
    QWidget *body = new QWidget(dwDataBrowser);
    body->setMinimumWidth(120);
    QVBoxLayout *layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    leDataFilter = new QLineEdit(body);
    leDataFilter->setObjectName(QStringLiteral("leDataFilter"));
    leDataFilter->setPlaceholderText(QStringLiteral("Filter by name"));
    layout->addWidget(leDataFilter);
    lbDataCount = new QLabel(body);
    lbDataCount->setObjectName(QStringLiteral("lbDataCount"));
    lbDataCount->setWordWrap(true);
    layout->addWidget(lbDataCount);
    twData = new QTabWidget(body);
    twData->setObjectName(QStringLiteral("twData"));
    // Every list's tab in sight however narrow the dock: titles give way (their whole
    // text in the tab's tool tip) rather than hide a tab behind a scroll arrow.
    twData->tabBar()->setUsesScrollButtons(false);
    twData->tabBar()->setElideMode(Qt::ElideRight);
    twData->tabBar()->setExpanding(true);
    const char *names[LISTS] = {"lvDataMissions", "lvDataModels", "lvDataTextures", "lvDataAnimations"};
    for (int i = 0; i < LISTS; ++i) {
        QListView *list = new QListView(twData);
        list->setObjectName(QLatin1String(names[i]));
        // The models are members of the browser; setModel() does not hand them over to the view.
        list->setModel(&models[i]);
        list->setUniformItemSizes(true); // thousands of rows laid out at once
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        if (i == 1 || i == 2)
            list->setIconSize(QSize(64, 64));
        twData->addTab(list, QLatin1String(LIST_TITLES[i]));
        lists[i] = list;
        // Double click and Enter both activate.
        connect(list, &QListView::activated, this, [this, i](const QModelIndex &index) {
            // The entry is looked up at the moment of activation, so it follows the filter as it
            // stands then.
            const CCatalogueEntry *entry = models[i].entryAt(index);
            if (entry && open)
                open(fullPath(*entry));
        });
        connect(list, &QListView::customContextMenuRequested, this,
                [this, i](const QPoint &at) { showMenu(i, at); });
    }
    layout->addWidget(twData, 1);
    // Models and textures show small pictures of themselves, made as their rows show.
    for (int i = 1; i < 3; ++i)
        models[i].thumbnail = [this](const CCatalogueEntry &entry) { return thumbnails.icon(entry); };
    // The signal carries a path but not its list, so both picture lists are asked; one without
    // that path does nothing.
    connect(&thumbnails, &CThumbnails::ready, this, [this](const QString &path) {
        models[1].thumbnailReady(path);
        models[2].thumbnailReady(path);
    });
    dwDataBrowser->setWidget(body);
    window->addDockWidget(Qt::LeftDockWidgetArea, dwDataBrowser);
    dwDataBrowser->show();
    connect(leDataFilter, &QLineEdit::textChanged, this, [this]() { applyFilter(); });
    // Fills the count line before any folder is set.
    applyFilter();
}

void CDataBrowser::setFolder(const QString &dataFolder, const std::vector<CServedFile> &files)
{
    folder = dataFolder;
    thumbnails.setFolder(dataFolder);
    // Rebuilding changes the lists the models point into, so their old indexes no longer fit. The
    // four resets must follow before control returns to the event loop and a view reads a row.
    catalogue.build(files);
    models[0].reset(&catalogue.missions);
    models[1].reset(&catalogue.models);
    models[2].reset(&catalogue.textures);
    models[3].reset(&catalogue.animations);
    // reset() filters with an empty text, so the text still standing in the filter box is applied
    // again.
    applyFilter();
    watch(dataFolder);
}

void CDataBrowser::watch(const QString &dataFolder)
{
    // The watcher and its timer are made once and kept for later folders. Starting a running timer
    // restarts it, so a burst of changes leads to one relist, 500 ms after the last: changes at 0,
    // 200 and 400 ms give one at 900.
    if (!watcher) {
        watcher = new QFileSystemWatcher(this);
        QTimer *settle = new QTimer(this);
        settle->setSingleShot(true);
        settle->setInterval(500);
        connect(watcher, &QFileSystemWatcher::directoryChanged, settle, QOverload<>::of(&QTimer::start));
        connect(settle, &QTimer::timeout, this, [this]() {
            if (relist)
                relist();
        });
    }
    // The old folder's paths go first, or its changes would still cause a relist. Qt warns when
    // given an empty list to remove, hence the test.
    if (!watcher->directories().isEmpty())
        watcher->removePaths(watcher->directories());
    const QDir root(dataFolder);
    // The empty name needs its own test, because QDir takes it as the current directory, which
    // exists.
    if (dataFolder.isEmpty() || !root.exists())
        return;
    // The watcher does not look into subfolders, so those with data are added one by one, whatever
    // the case of their names. Folders deeper down are not watched.
    QStringList watched{root.absolutePath()};
    for (const QString &sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (sub.compare(QLatin1String("missions"), Qt::CaseInsensitive) == 0 ||
            sub.compare(QLatin1String("models"), Qt::CaseInsensitive) == 0 ||
            sub.compare(QLatin1String("maps"), Qt::CaseInsensitive) == 0 ||
            sub.compare(QLatin1String("anims"), Qt::CaseInsensitive) == 0)
            watched << root.absoluteFilePath(sub);
    watcher->addPaths(watched);
}

// Joins with exactly one slash: D:/game and models/a.5ds give D:/game/models/a.5ds. An archived
// entry gets the path it would have as a loose file, and open and exportFile receive that same
// form.
QString CDataBrowser::fullPath(const CCatalogueEntry &entry) const
{
    QString base = withForwardSlashes(folder);
    if (!base.endsWith('/'))
        base += '/';
    return base + QString::fromStdString(entry.path);
}

QString CDataBrowser::copyablePath(const CCatalogueEntry &entry) const
{
    if (entry.source == "loose")
        return QDir::toNativeSeparators(fullPath(entry));
    QString base = withForwardSlashes(folder);
    if (!base.endsWith('/'))
        base += '/';
    // Only the archive's own path takes the platform's separators; the name inside keeps the form
    // it has in the catalogue. On Windows that reads like D:\game\pack.arc: models/a.5ds.
    return QDir::toNativeSeparators(base + QString::fromStdString(entry.source)) + QStringLiteral(": ") +
           QString::fromStdString(entry.path);
}

bool CDataBrowser::showInFileManager(const QString &path)
{
    // The folder that holds the file is opened, not the file itself, which would start whatever
    // program handles it. If that fails, the status bar says so for 8 seconds.
    const QString where = QFileInfo(path).absolutePath();
    if (openUrl && openUrl(QUrl::fromLocalFile(where)))
        return true;
    if (mainWindow)
        mainWindow->statusBar()->showMessage(
            QStringLiteral("No file manager could show %1.").arg(QDir::toNativeSeparators(where)), 8000);
    return false;
}

// Filters all four lists at once, not just the one in front, because the count line covers them
// all. Both setFolder() and typing in the filter box end up here.
void CDataBrowser::applyFilter()
{
    for (CCatalogueModel &model : models)
        model.setFilter(leDataFilter->text());
    // The counts stand in the line above the tabs (under a filter, how many of each
    // match), so the four tabs' plain titles fit a narrow dock.
    const bool filtered = !leDataFilter->text().isEmpty();
    const char *kinds[LISTS][2] = {
        {"mission", "missions"}, {"model", "models"}, {"texture", "textures"}, {"animation", "animations"}};
    const std::size_t totals[LISTS] = {catalogue.missions.size(), catalogue.models.size(),
                                       catalogue.textures.size(), catalogue.animations.size()};
    QStringList counts;
    for (int i = 0; i < LISTS; ++i) {
        const std::size_t n = totals[i];
        const QString shown = countText(static_cast<std::size_t>(models[i].shownCount()));
        // The noun follows the total, not the matches: 37 of 1,204 models, but 0 of 1 mission.
        const QString all = countText(n) + ' ' + QLatin1String(kinds[i][n == 1 ? 0 : 1]);
        counts << (filtered ? shown + QStringLiteral(" of ") + all : all);
        twData->setTabText(i, QLatin1String(LIST_TITLES[i]));
        twData->setTabToolTip(i, counts.back());
    }
    lbDataCount->setText(counts.join(QStringLiteral(", ")));
}

void CDataBrowser::showMenu(int list, const QPoint &at)
{
    // A click below the last row has no valid index, so no menu appears.
    const CCatalogueEntry *entry = models[list].entryAt(lists[list]->indexAt(at));
    if (!entry)
        return;
    // The paths are copied out before the menu opens. exec() runs an event loop in which a relist
    // can rebuild the catalogue, and entry would then point at nothing valid.
    const QString path = fullPath(*entry);
    const QString copyable = copyablePath(*entry);
    const bool loose = entry->source == "loose";
    QMenu menu(lists[list]);
    menu.addAction(QStringLiteral("Open"), this, [this, path]() {
        if (open)
            open(path);
    });
    menu.addAction(QStringLiteral("Copy Path"), this,
                   [copyable]() { QApplication::clipboard()->setText(copyable); });
    QAction *show = menu.addAction(QStringLiteral("Show in File Manager"), this,
                                   [this, path]() { showInFileManager(path); });
    show->setEnabled(loose); // an archived file has no folder of its own
    // Animations get no export entry; missions and models are exported, and textures are offered
    // as PNG.
    if (list < 3)
        menu.addAction(list < 2 ? QStringLiteral("Export...") : QStringLiteral("Save As PNG..."), this,
                       [this, path]() {
                           if (exportFile)
                               exportFile(path);
                       });
    // A scroll area reports the menu's position relative to its viewport, so the viewport does the
    // mapping. The menu lives on the stack, which works because exec() returns only once it is
    // closed.
    menu.exec(lists[list]->viewport()->mapToGlobal(at));
}
