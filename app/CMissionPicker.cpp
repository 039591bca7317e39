/*
 * Finds the missions among the files a data folder serves and lets the user pick one in a filtered
 * dialog. missionsAmong() builds the full paths; the dialog shows missionName() of each, keeps the
 * path in the row's Qt::UserRole, and chosen() hands it back. The list's current row is the only
 * record of the choice, so applyFilter() moves it to a visible row when the filter hides it.
 */
#include "app/CMissionPicker.h"
#include "engine/FileNames.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

QString missionName(const QString &scene2Path)
{
    const QString path = withForwardSlashes(scene2Path);
    // "D:/Game/missions/farm/scene2.bin" gives "farm", the last part but one. A path of a single
    // part names no folder and comes back whole.
    const QStringList parts = path.split('/', Qt::SkipEmptyParts);
    return parts.size() >= 2 ? parts[parts.size() - 2] : path;
}

QStringList missionsAmong(const QString &folder, const QStringList &servedPaths)
{
    QStringList out;
    QString base = withForwardSlashes(folder);
    if (!base.endsWith('/'))
        base += '/';
    for (const QString &served : servedPaths) {
        // Empty parts are kept, so the count is strict: "missions/farm/scene2.bin" has three parts
        // and passes, while a deeper "missions/farm/old/scene2.bin" or a leading slash makes four
        // and is skipped.
        const QStringList parts = served.split('/');
        if (parts.size() == 3 && parts[0].compare(QLatin1String("missions"), Qt::CaseInsensitive) == 0 &&
            parts[2].compare(QLatin1String("scene2.bin"), Qt::CaseInsensitive) == 0)
            out << base + served;
    }
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        return missionName(a).compare(missionName(b), Qt::CaseInsensitive) < 0;
    });
    return out;
}

CMissionPicker::CMissionPicker(QWidget *parent, const QStringList &missions) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlMissionPicker"));
    setWindowTitle(QStringLiteral("Open Mission from Game Data"));
    resize(420, 480);
    auto *layout = new QVBoxLayout(this);
    leFilter = new QLineEdit(this);
    leFilter->setObjectName(QStringLiteral("leMissionFilter"));
    leFilter->setPlaceholderText(QStringLiteral("Filter missions"));
    layout->addWidget(leFilter);
    lwMissions = new QListWidget(this);
    lwMissions->setObjectName(QStringLiteral("lwGameMissions"));
    for (const QString &path : missions) {
        auto *item = new QListWidgetItem(missionName(path), lwMissions);
        item->setData(Qt::UserRole, path);
        item->setToolTip(path);
    }
    layout->addWidget(lwMissions, 1);
    lbCount = new QLabel(this);
    lbCount->setObjectName(QStringLiteral("lbMissionCount"));
    layout->addWidget(lbCount);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lwMissions, &QListWidget::itemActivated, this, &QDialog::accept);
    connect(leFilter, &QLineEdit::textChanged, this, &CMissionPicker::applyFilter);
    // Enter in the filter box opens the first mission that matches.
    connect(leFilter, &QLineEdit::returnPressed, this, [this]() {
        if (!chosen().isEmpty())
            accept();
    });
    // Must come last, as it uses the filled list and the count label. With the filter still empty
    // it makes the first mission current, so Open has a choice at once.
    applyFilter();
}

void CMissionPicker::applyFilter()
{
    const QString text = leFilter->text().trimmed();
    int shown = 0;
    QListWidgetItem *first = nullptr;
    for (int i = 0; i < lwMissions->count(); ++i) {
        QListWidgetItem *item = lwMissions->item(i);
        const bool match = text.isEmpty() || item->text().contains(text, Qt::CaseInsensitive);
        item->setHidden(!match);
        if (match) {
            ++shown;
            if (!first)
                first = item;
        }
    }
    // A current row that still matches is kept while the user types; otherwise the first match
    // takes over. With "city" current among "city", "farm" and "farmhouse", typing "farm" moves it
    // to "farm" and the label says "2 of 3 missions". When nothing matches, first is null.
    if (!lwMissions->currentItem() || lwMissions->currentItem()->isHidden())
        lwMissions->setCurrentItem(first);
    lbCount->setText(lwMissions->count() == 0
                         ? QStringLiteral("The game data holds no missions.")
                         : QStringLiteral("%1 of %2 missions").arg(shown).arg(lwMissions->count()));
}

QString CMissionPicker::chosen() const
{
    const QListWidgetItem *item = lwMissions->currentItem();
    // A hidden row does not count as chosen, so the path returned belongs to a mission the filter
    // shows.
    return item && !item->isHidden() ? item->data(Qt::UserRole).toString() : QString();
}
