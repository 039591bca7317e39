/*
 * Shows a mission as a filterable tree of rows with the selected object's record below it, and
 * keeps both in step with the selection in the engine's view. showMission builds the outline,
 * lends it to the tree model and restores that mission's filter text; applyFilter then works out
 * the rows to show. A row chosen in the tree goes to engine->select, while selectionChanged brings
 * the mission's selection back into the tree, the inspector and the selectionDescribed signal. The
 * model holds only a pointer to the outline, so it is reset to null before the outline is
 * replaced.
 */
#include "app/CMissionPanels.h"
#include "scene/MissionRoles.h"

#include "app/COrvikEngineWidget.h"
#include "scene/SelectionRecord.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QFontDatabase>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Keys are the exact kind texts of the outline's rows, so a kind renamed there falls back to the
// plain grey at the end. The table is built once, at the first call.
QColor kindColour(const QString &kind)
{
    static const QHash<QString, QColor> colours{
        {"scene model", QColor(200, 200, 200)},  {"scene objects", QColor(200, 200, 200)},
        {"cache", QColor(200, 200, 200)},        {"mesh", QColor(90, 160, 255)},
        {"billboard", QColor(90, 200, 255)},     {"glow", QColor(255, 230, 120)},
        {"mirror", QColor(170, 220, 255)},       {"sector", QColor(255, 90, 90)},
        {"dummy", QColor(150, 150, 150)},        {"target", QColor(255, 150, 60)},
        {"bone", QColor(230, 230, 230)},         {"model", QColor(90, 160, 255)},
        {"light", QColor(255, 220, 60)},         {"occluder", QColor(160, 90, 255)},
        {"area", QColor(60, 200, 120)},          {"lens", QColor(255, 255, 200)},
        {"redefinition", QColor(120, 170, 200)}, {"cache group", QColor(230, 230, 0)},
        {"cache model", QColor(200, 240, 60)}};
    return colours.value(kind, QColor(180, 180, 180));
}

} // namespace

COutlinerModel::COutlinerModel(QObject *parent) : QAbstractItemModel(parent) {}

// Borrows the outline, which must stay alive and unchanged until the next reset; null empties the
// tree. The view starts unfiltered, so a filter has to be applied again afterwards.
void COutlinerModel::reset(const COutline *shown)
{
    beginResetModel();
    outline = shown;
    shownRows = outline ? outline->view(std::string()) : COutlineView();
    endResetModel();
}

// Only the choice of shown rows is made anew; the outline and its row numbers stay. The model
// reset makes the tree forget its opened rows and current row, which is why applyFilter opens and
// selects again after this call.
void COutlinerModel::setFilter(const QString &text)
{
    beginResetModel();
    shownRows = outline ? outline->view(text.toStdString()) : COutlineView();
    endResetModel();
}

// An index carries two numbers: its row is the place among the shown siblings, its internal id the
// row's number in the outline. Outline row 40 shown as the third child of its parent becomes
// createIndex(2, 0, 40). A row the filter hides gives an invalid index.
QModelIndex COutlinerModel::indexOfRow(int row) const
{
    if (!outline || !shownRows.contains(row))
        return QModelIndex();
    return createIndex(shownRows.position[static_cast<std::size_t>(row)], 0, static_cast<quintptr>(row));
}

// Gives -1 for an invalid index, so callers must test for it before using the result as a
// subscript.
int COutlinerModel::rowOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<int>(index.internalId()) : -1;
}

QModelIndex COutlinerModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!outline || row < 0 || column < 0 || column > 1)
        return QModelIndex();
    // The children lists are subscripted by outline row number, not by place in the tree, so the
    // parent's internal id finds its list directly.
    const std::vector<int> &list = parent.isValid()
                                       ? shownRows.children[static_cast<std::size_t>(parent.internalId())]
                                       : shownRows.roots;
    if (static_cast<std::size_t>(row) >= list.size())
        return QModelIndex();
    return createIndex(row, column, static_cast<quintptr>(list[static_cast<std::size_t>(row)]));
}

QModelIndex COutlinerModel::parent(const QModelIndex &child) const
{
    if (!outline || !child.isValid())
        return QModelIndex();
    // The outline knows the parent's number but not its place under the current filter, so
    // indexOfRow looks that up. The result is in column 0, the column rowCount gives children to.
    const int up = outline->rows[child.internalId()].parent;
    return up < 0 ? QModelIndex() : indexOfRow(up);
}

int COutlinerModel::rowCount(const QModelIndex &parent) const
{
    if (!outline)
        return 0;
    if (!parent.isValid())
        return static_cast<int>(shownRows.roots.size());
    // By Qt's convention only the first column has children; without this the same children would
    // hang under the Kind cell too.
    if (parent.column() != 0)
        return 0;
    return static_cast<int>(shownRows.children[static_cast<std::size_t>(parent.internalId())].size());
}

int COutlinerModel::columnCount(const QModelIndex &) const { return 2; }

QVariant COutlinerModel::data(const QModelIndex &index, int role) const
{
    if (!outline || !index.isValid())
        return QVariant();
    // The id is used as a subscript unchecked, so an index must not outlive the reset it was made
    // before.
    const COutlineRow &row = outline->rows[index.internalId()];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        if (index.column() == 1)
            return QString::fromStdString(row.kind);
        return row.name.empty() ? QStringLiteral("(unnamed)") : QString::fromStdString(row.name);
    }
    if (role == Qt::DecorationRole && index.column() == 0)
        return iconOf(row.kind);
    // Rows shown only because something under them matches are drawn faint.
    if (role == Qt::ForegroundRole && shownRows.filtered && !shownRows.matched[index.internalId()])
        return QColor(130, 130, 130);
    return QVariant();
}

QVariant COutlinerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return section == 0 ? QStringLiteral("Name") : QStringLiteral("Kind");
    return QVariant();
}

// Draws the mark for a kind once and keeps it by kind text, because the tree asks for the
// decoration whenever it paints a row.
QIcon COutlinerModel::iconOf(const std::string &kind) const
{
    const QString key = QString::fromStdString(kind);
    auto found = icons.find(key);
    if (found != icons.end())
        return *found;
    // A small mark of the kind's colour: round for objects, square for the files and
    // groups that hold them.
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 20, 20), 1));
    painter.setBrush(kindColour(key));
    if (key == "scene model" || key == "scene objects" || key == "cache" || key == "cache group")
        painter.drawRect(1, 1, 9, 9);
    else
        painter.drawEllipse(1, 1, 9, 9);
    // Painting has to end before the pixmap is handed to the icon, which shares its data.
    painter.end();
    return *icons.insert(key, QIcon(pixmap));
}

// Builds both docks, then the actions and connections that use them, and ends in the state without
// a mission. The widgets belong to their Qt parents, and this object to the window.
CMissionPanels::CMissionPanels(QMainWindow *window, COrvikEngineWidget *view) : QObject(window), engine(view)
{
    dwOutliner = new QDockWidget(QStringLiteral("Outliner"), window);
    // QMainWindow finds a dock in a saved state by its object name, so a changed name loses the
    // saved place.
    dwOutliner->setObjectName(QStringLiteral("dwOutliner"));
    QWidget *outlinerBody = new QWidget(dwOutliner);
    QVBoxLayout *outlinerLayout = new QVBoxLayout(outlinerBody);
    outlinerLayout->setContentsMargins(4, 4, 4, 4);
    outlinerLayout->setSpacing(4);
    leOutlinerFilter = new QLineEdit(outlinerBody);
    leOutlinerFilter->setObjectName(QStringLiteral("leOutlinerFilter"));
    // No clear button: its fade animation is never freed when the window closes during it.
    leOutlinerFilter->setPlaceholderText(QStringLiteral("Filter: name, kind, model"));
    leOutlinerFilter->setToolTip(
        QStringLiteral("Shows the rows that hold every word in their name, kind or model file.\n"
                       "kind:light \u2014 rows of that kind (kind:cache_model for two words)\n"
                       "model:p0252 \u2014 rows whose model file holds p0252\n"
                       "name:lamp \u2014 rows whose name holds lamp"));
    outlinerLayout->addWidget(leOutlinerFilter);
    lbOutlinerCount = new QLabel(outlinerBody);
    lbOutlinerCount->setObjectName(QStringLiteral("lbOutlinerCount"));
    outlinerLayout->addWidget(lbOutlinerCount);
    tvOutliner = new QTreeView(outlinerBody);
    tvOutliner->setObjectName(QStringLiteral("tvOutliner"));
    // The view does not take ownership of the model, which is a member here. This call also gives
    // the view its selection model, so the connection to currentChanged further down has to come
    // after it.
    tvOutliner->setModel(&model);
    tvOutliner->setUniformRowHeights(true); // lays out thousands of rows quickly
    tvOutliner->setSelectionMode(QAbstractItemView::SingleSelection);
    tvOutliner->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvOutliner->setExpandsOnDoubleClick(false); // a double click flies to the object
    tvOutliner->header()->setStretchLastSection(false);
    tvOutliner->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tvOutliner->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    outlinerLayout->addWidget(tvOutliner, 1);
    // Narrow windows stay possible: the docks give way before the view does.
    outlinerBody->setMinimumWidth(120);
    dwOutliner->setWidget(outlinerBody);
    window->addDockWidget(Qt::RightDockWidgetArea, dwOutliner);

    dwInspector = new QDockWidget(QStringLiteral("Inspector"), window);
    dwInspector->setObjectName(QStringLiteral("dwInspector"));
    twInspector = new QTreeWidget(dwInspector);
    twInspector->setObjectName(QStringLiteral("twInspector"));
    twInspector->setColumnCount(2);
    twInspector->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    twInspector->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With this policy Qt builds the context menu from the actions added to the widget below.
    twInspector->setContextMenuPolicy(Qt::ActionsContextMenu);
    twInspector->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Values are as wide as their longest text (the dock scrolls sideways), never cut
    // to "490.866, 0, 79…"; each value's whole text is its tool tip too.
    twInspector->header()->setStretchLastSection(false);
    twInspector->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    twInspector->setMinimumWidth(120);
    // A selected frame's script, read-only, under its record.
    teScript = new QPlainTextEdit(dwInspector);
    teScript->setObjectName(QStringLiteral("teScript"));
    teScript->setReadOnly(true);
    teScript->setLineWrapMode(QPlainTextEdit::NoWrap);
    teScript->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    teScript->setPlaceholderText(QStringLiteral("Script"));
    teScript->hide();
    QSplitter *inspectorParts = new QSplitter(Qt::Vertical, dwInspector);
    inspectorParts->setObjectName(QStringLiteral("spInspector"));
    inspectorParts->addWidget(twInspector);
    inspectorParts->addWidget(teScript);
    inspectorParts->setStretchFactor(0, 3);
    inspectorParts->setStretchFactor(1, 2);
    dwInspector->setWidget(inspectorParts);
    window->addDockWidget(Qt::RightDockWidgetArea, dwInspector);
    window->splitDockWidget(dwOutliner, dwInspector, Qt::Vertical);
    // Made after the window appeared: shown explicitly (a saved state may hide them).
    dwOutliner->show();
    dwInspector->show();

    // Copying: the values of the chosen lines, or the whole record.
    QAction *copyValue = new QAction(QStringLiteral("Copy Value"), twInspector);
    connect(copyValue, &QAction::triggered, this, [this]() {
        QStringList values;
        for (QTreeWidgetItem *item : twInspector->selectedItems())
            values << item->text(1);
        QApplication::clipboard()->setText(values.join('\n'));
    });
    twInspector->addAction(copyValue);
    QAction *copyRecord = new QAction(QStringLiteral("Copy Record"), twInspector);
    connect(copyRecord, &QAction::triggered, this,
            [this]() { QApplication::clipboard()->setText(recordText()); });
    twInspector->addAction(copyRecord);

    connect(leOutlinerFilter, &QLineEdit::textChanged, this, [this]() { applyFilter(); });
    connect(tvOutliner->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { rowChosen(current); });
    // Double-clicking the row that is already current emits no currentChanged, so the row is
    // chosen explicitly before the engine frames the selection.
    connect(tvOutliner, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        rowChosen(index);
        engine->frameSelection();
    });
    // A row's menu: fly to it, or export it with what hangs under it.
    tvOutliner->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvOutliner, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = tvOutliner->indexAt(at);
        const int row = model.rowOf(index);
        // Empty space below the rows gives -1. Rows with an empty target stand for nothing that
        // can be selected, so they get no menu.
        if (row < 0 || static_cast<std::size_t>(row) >= outline.rows.size() ||
            outline.rows[static_cast<std::size_t>(row)].target.empty())
            return;
        // The change of current row reaches engine->select through rowChosen before the menu
        // opens, so both actions work on the row under the pointer.
        tvOutliner->setCurrentIndex(index); // selects it in the view too
        QMenu menu(tvOutliner);
        menu.addAction(QStringLiteral("Frame (F)"), this, [this]() { engine->frameSelection(); });
        menu.addAction(QStringLiteral("Export Selection..."), this,
                       [this]() { emit exportSelectionRequested(); });
        // exec returns only once the menu is closed, so the menu can live on the stack.
        menu.exec(tvOutliner->viewport()->mapToGlobal(at));
    });
    showMission(nullptr);
}

// Switches the panels to another mission, or to none when given null or a mission that is not
// fully loaded. The outline is built from the mission and the selection is read from it later, so
// a mission must be taken off the panels before it is destroyed, as closeMission does.
void CMissionPanels::showMission(const CMission *active)
{
    if (active && active->state != MISSION_LOADED)
        active = nullptr;
    // The text is stored before the line edit is changed below, so each mission gets its own
    // filter back. The key is the mission's address.
    if (shownMission)
        filters.insert(shownMission, leOutlinerFilter->text());
    // The model lets go of the old rows before they go.
    model.reset(nullptr);
    shownMission = active;
    outline = COutline();
    if (active)
        outline.build(*active, engine->models);
    // Comes after build, because reset computes the shown rows from the outline at once.
    model.reset(active ? &outline : nullptr);
    leOutlinerFilter->setEnabled(active != nullptr);
    const QString filter = active ? filters.value(active) : QString();
    if (leOutlinerFilter->text() != filter) {
        const QSignalBlocker quiet(leOutlinerFilter); // filtered once, below
        leOutlinerFilter->setText(filter);
    }
    applyFilter();
    // If the restored filter hides this mission's selection, this call clears the filter again.
    selectionChanged();
}

// Runs at each change of the filter text and from showMission. The order matters: setFilter
// collapses the tree, so rows are opened after it, and the selected row is looked up among the new
// rows last. Without a filter only the top rows are opened.
void CMissionPanels::applyFilter()
{
    model.setFilter(leOutlinerFilter->text());
    // The matches are opened to: every row shown either matches or holds one. (Opening
    // the city's 16,000 rows takes ~15 ms: the rows are laid out lazily.)
    if (model.view().filtered)
        tvOutliner->expandAll();
    else
        for (int i = 0; i < model.rowCount(); ++i)
            tvOutliner->expand(model.index(i, 0));
    showCount();
    // A selection the filter hides stays selected in the view.
    showSelectedRow();
}

void CMissionPanels::showCount()
{
    if (!shownMission) {
        lbOutlinerCount->setText(QStringLiteral("No mission"));
        return;
    }
    const COutlineView &view = model.view();
    if (!view.filtered)
        lbOutlinerCount->setText(QString::fromStdString(outline.countText()));
    else
        lbOutlinerCount->setText(QStringLiteral("%1 of %2 match")
                                     .arg(QString::fromStdString(groupedNumber(view.matches)),
                                          QString::fromStdString(groupedNumber(outline.itemCount()))));
}

// Makes the tree follow the mission's selection, never the other way round. With no mission, or a
// selected row that is not shown, the tree's own current row is cleared and the mission's
// selection is left alone.
void CMissionPanels::showSelectedRow()
{
    const int row = shownMission ? outline.rowOf(shownMission->selection) : -1;
    const QModelIndex index = row >= 0 ? model.indexOfRow(row) : QModelIndex();
    // Setting or clearing the current row emits currentChanged, which calls rowChosen. The flag
    // stops that from sending the selection back to the engine, and it must be lowered on every
    // path out.
    settingRow = true;
    if (index.isValid()) {
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            tvOutliner->expand(up);
        tvOutliner->setCurrentIndex(index);
        tvOutliner->scrollTo(index);
    } else {
        tvOutliner->selectionModel()->clear();
    }
    settingRow = false;
}

void CMissionPanels::rowChosen(const QModelIndex &index)
{
    if (settingRow || !engine)
        return;
    const int row = model.rowOf(index);
    // Rejects the -1 of an invalid index, and any number past the outline's end, before the
    // subscript below.
    if (row < 0 || static_cast<std::size_t>(row) >= outline.rows.size())
        return;
    const CSelection &target = outline.rows[static_cast<std::size_t>(row)].target;
    if (!target.empty())
        engine->select(target);
}

// Brings the panels up to date after the mission's selection has changed. It reads the selection
// from the shown mission, so that must be set before the call.
void CMissionPanels::selectionChanged()
{
    const CMission *active = shownMission;
    const CSelection selection = active ? active->selection : CSelection();
    const int row = active ? outline.rowOf(selection) : -1;
    // Picked where the filter hides it: the filter gives way (clearing it shows the row).
    if (row >= 0 && !model.view().contains(row))
        leOutlinerFilter->clear();
    // If the filter was cleared above, textChanged has already run applyFilter and the row is in
    // the view. The call is still needed when the filter stayed as it was.
    showSelectedRow();
    fillInspector();
    if (active && !selection.empty()) {
        const std::string name = selectionName(*active, engine->models, selection);
        // Both texts go into one arg call, so a percent sign and digit inside an object's name is
        // not taken for a placeholder.
        emit selectionDescribed(
            QStringLiteral("Selected: %1 (%2)")
                .arg(QString::fromStdString(name.empty() ? "(unnamed)" : name),
                     QString::fromStdString(selectionKind(*active, engine->models, selection))));
    } else {
        // An empty text tells listeners that nothing is selected.
        emit selectionDescribed(QString());
    }
}

void CMissionPanels::fillInspector()
{
    twInspector->clear();
    // The script is handled before the early return below, so losing the selection also empties
    // and hides the script box.
    const std::string script = shownMission && !shownMission->selection.empty()
                                   ? selectionScript(*shownMission, shownMission->selection)
                                   : std::string();
    teScript->setPlainText(QString::fromStdString(script));
    teScript->setVisible(!script.empty());
    if (!shownMission || shownMission->selection.empty())
        return;
    const std::vector<CRecordLine> record =
        describeSelection(*shownMission, engine->models, shownMission->selection);
    std::vector<QTreeWidgetItem *> levels;
    for (const CRecordLine &line : record) {
        // levels holds the last item at each depth, and a line hangs under the item one level up.
        // For depths 0, 1, 1 the third line cuts levels back to one entry, so it becomes a sibling
        // of the second. A jump from 0 to 3 is clamped to 1 and a negative depth to 0, so
        // levels.back() is never called on an empty list.
        const int depth = std::max(0, std::min(line.depth, static_cast<int>(levels.size())));
        levels.resize(static_cast<std::size_t>(depth));
        QTreeWidgetItem *item =
            depth == 0 ? new QTreeWidgetItem(twInspector) : new QTreeWidgetItem(levels.back());
        item->setText(0, QString::fromStdString(line.key));
        item->setText(1, QString::fromStdString(line.value));
        item->setToolTip(1, item->text(1));
        // The text is searched for anywhere in the value, so a value that names a file and ends in
        // this mark turns red as well.
        if (line.value.find("(missing)") != std::string::npos)
            item->setForeground(1, QColor(230, 80, 80));
        levels.push_back(item);
    }
    // New items start collapsed, so they are opened once all are in place.
    twInspector->expandAll();
}

// Describes the selection afresh instead of reading the tree, so the text does not depend on what
// the inspector shows. Without a selection it is empty, and Copy Record then puts empty text on
// the clipboard.
QString CMissionPanels::recordText() const
{
    if (!shownMission || shownMission->selection.empty())
        return QString();
    // The leading :: is needed: inside the class, this method's name hides the free function that
    // formats the lines.
    return QString::fromStdString(
        ::recordText(describeSelection(*shownMission, engine->models, shownMission->selection)));
}
