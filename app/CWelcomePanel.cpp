/*
 * Builds a framed column of labels, a button and two lists, and turns clicks and activations into
 * signals without opening anything itself. The constructor makes the widgets once with the lists
 * empty; showGameData and showRecent then refill them and may be called again at any time. Both
 * lists report through openRequested, whose flag tells a listed game mission from a recent file.
 */
#include "app/CWelcomePanel.h"

#include "app/CMissionPicker.h"
#include "app/FormBuilding.h"

#include <QDir>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace form;

CWelcomePanel::CWelcomePanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("frWelcome"));
    QVBoxLayout *vlWelcome = layoutOf<QVBoxLayout>(this, "vlWelcome", 6, 12);
    QLabel *title = label(this, "lbWelcomeTitle", "No mission open");
    title->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: bold;"));
    vlWelcome->addWidget(title);
    QLabel *hint = label(this, "lbWelcomeHint",
                         "Open a mission's scene2.bin with File > Open (Ctrl+O), drop one onto this window, "
                         "pick one below, or open a mission, model or texture from the Data Browser.");
    hint->setWordWrap(true); // the window may be narrower than the sentence
    vlWelcome->addWidget(hint);
    QHBoxLayout *hlWelcomePath = new QHBoxLayout;
    hlWelcomePath->setSpacing(6);
    lbWelcomePath = label(this, "lbWelcomePath", "");
    // A long path is cut at the window's edge rather than widening the window.
    lbWelcomePath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hlWelcomePath->addWidget(lbWelcomePath, 1);
    QPushButton *pbWelcomePath = named<QPushButton>(this, "pbWelcomePath");
    pbWelcomePath->setText(QStringLiteral("Change data path..."));
    connect(pbWelcomePath, &QPushButton::clicked, this, &CWelcomePanel::changePathRequested);
    hlWelcomePath->addWidget(pbWelcomePath);
    vlWelcome->addLayout(hlWelcomePath);
    vlWelcome->addWidget(label(this, "lbWelcomeRecent", "Recently opened:"));
    lwWelcomeRecent = named<QListWidget>(this, "lwWelcomeRecent");
    lwWelcomeRecent->setMinimumSize(60, 30); // the window may be small
    // A recent row's visible text is the path itself, so the text can be sent as it stands;
    // showRecent must keep it unshortened.
    connect(lwWelcomeRecent, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { emit openRequested(item->text(), false); });
    vlWelcome->addWidget(lwWelcomeRecent, 1);
    vlWelcome->addWidget(label(this, "lbWelcomeMissions", "Missions in the game data:"));
    lwWelcomeMissions = named<QListWidget>(this, "lwWelcomeMissions");
    lwWelcomeMissions->setMinimumSize(60, 30);
    // Here the row shows only a mission name, so the path comes from the UserRole data that
    // showGameData stores.
    connect(lwWelcomeMissions, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { emit openRequested(item->data(Qt::UserRole).toString(), true); });
    vlWelcome->addWidget(lwWelcomeMissions, 1);
}

// Replaces the previous folder and rows. Native separators are used only for display; the path
// stored for opening keeps the form it came in.
void CWelcomePanel::showGameData(const QString &folder, const QStringList &missions)
{
    lbWelcomePath->setText(QStringLiteral("Game data: ") + QDir::toNativeSeparators(folder));
    lwWelcomeMissions->clear();
    for (const QString &path : missions) {
        // Constructing the item with the list as its parent appends it and gives the list
        // ownership, so clear() deletes it.
        auto *item = new QListWidgetItem(missionName(path), lwWelcomeMissions);
        item->setData(Qt::UserRole, path);
        item->setToolTip(QDir::toNativeSeparators(path));
    }
}

void CWelcomePanel::showRecent(const QStringList &recent)
{
    lwWelcomeRecent->clear();
    for (const QString &path : recent)
        lwWelcomeRecent->addItem(path);
}
