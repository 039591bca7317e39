#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;
class QPushButton;

// Shown in the view's place while a mission loads: its name, a bar and Cancel (Esc).
class CLoadingPage : public QFrame {
    Q_OBJECT
public:
    explicit CLoadingPage(QWidget *parent);
    // Shows the page titled `title` with an empty bar (the focus on Cancel), or hides it.
    void showLoading(bool on, const QString &title);
    // The load's progress, 0 to 1000.
    void setProgress(int value);

    QLabel *title = nullptr;
    QProgressBar *bar = nullptr;
    QPushButton *cancel = nullptr;

signals:
    void cancelRequested();
};
