#pragma once

#include "scene/COutline.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QObject>

class COrvikEngineWidget;
class QDockWidget;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QMainWindow;
class QTreeView;
class QTreeWidget;

// The outline of one mission as a tree model over its rows, showing those the filter
// leaves.
class COutlinerModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit COutlinerModel(QObject *parent = nullptr);
    // A new outline (or none), shown whole.
    void reset(const COutline *shown);
    void setFilter(const QString &text);
    QModelIndex indexOfRow(int row) const;
    int rowOf(const QModelIndex &index) const;
    const COutlineView &view() const { return shownRows; }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QIcon iconOf(const std::string &kind) const;
    const COutline *outline = nullptr;
    COutlineView shownRows;
    mutable QHash<QString, QIcon> icons;
};

// The outliner and the inspector of the active mission, two docks of the main window:
// the mission's objects as a filtered tree, and the selected object's record. Both
// follow the view's selection and set it.
class CMissionPanels : public QObject {
    Q_OBJECT
public:
    CMissionPanels(QMainWindow *window, COrvikEngineWidget *engine);
    // The mission of the current tab (null for none, or a model or texture tab): a new
    // outline, with the filter that mission's tab had. Called with null before a shown
    // mission closes.
    void showMission(const CMission *mission);
    // A mission closed: its filter goes with it.
    void forgetMission(const CMission *mission) { filters.remove(mission); }
    // The view's selection changed: its row selected and shown, its record listed.
    void selectionChanged();
    // The selection's record as text ("key: value" lines).
    QString recordText() const;

    QDockWidget *dwOutliner = nullptr, *dwInspector = nullptr;
    QLineEdit *leOutlinerFilter = nullptr;
    QLabel *lbOutlinerCount = nullptr;
    QTreeView *tvOutliner = nullptr;
    QTreeWidget *twInspector = nullptr;
    // The selected frame's script with its line numbers and the texts it shows.
    QPlainTextEdit *teScript = nullptr;
    COutline outline;
    COutlinerModel model;

signals:
    // A line for the status bar about the selection (empty when it was cleared).
    void selectionDescribed(const QString &text);
    // The outliner's menu asked to export the row it was opened on (now selected).
    void exportSelectionRequested();

private:
    void applyFilter();
    void showCount();
    void rowChosen(const QModelIndex &index);
    // Selects and shows the selection's row when the filter leaves it, else none.
    void showSelectedRow();
    void fillInspector();
    COrvikEngineWidget *engine = nullptr;
    const CMission *shownMission = nullptr;
    bool settingRow = false;
    QHash<const CMission *, QString> filters; // each mission tab's own
};
