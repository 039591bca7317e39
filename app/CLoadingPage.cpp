/*
 * Stacks a title, a progress bar and a Cancel button in one centred column that starts hidden, and
 * passes the button's click on as a signal, so stopping the load is left to whoever listens.
 */
#include "app/CLoadingPage.h"

#include "app/FormBuilding.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace form;

CLoadingPage::CLoadingPage(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("frLoading"));
    QVBoxLayout *vlLoading = layoutOf<QVBoxLayout>(this, "vlLoading", 8, 24);
    // One share of the spare height goes above the group and two below, so it sits a little over
    // the middle.
    vlLoading->addStretch(1);
    title = label(this, "lbLoading", "");
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: bold;"));
    vlLoading->addWidget(title);
    bar = named<QProgressBar>(this, "pbLoading");
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setMinimumWidth(120); // as wide as it may be, up to 360
    bar->setMaximumWidth(360);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    vlLoading->addWidget(bar);
    vlLoading->setAlignment(bar, Qt::AlignHCenter);
    cancel = named<QPushButton>(this, "pbLoadingCancel");
    cancel->setText(QStringLiteral("Cancel (Esc)"));
    connect(cancel, &QPushButton::clicked, this, &CLoadingPage::cancelRequested);
    vlLoading->addWidget(cancel, 0, Qt::AlignHCenter);
    vlLoading->addStretch(2);
    setVisible(false);
}

void CLoadingPage::showLoading(bool on, const QString &text)
{
    title->setText(text);
    // Emptied on hiding as well, so no load begins with the last one's progress on the bar.
    bar->setValue(0);
    setVisible(on);
    if (on)
        cancel->setFocus(Qt::OtherFocusReason);
}

void CLoadingPage::setProgress(int value) { bar->setValue(value); }
