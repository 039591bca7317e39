#pragma once

#include <QtGlobal>

class QWidget;

// Progress shown on the window's taskbar button. Linux desktops have no common
// interface for it, so this keeps the numbers and shows nothing.
class CTaskbarProgress {
public:
    void init(QWidget *window);
    void setProgress(qint64 value, qint64 maximum = 0);

    QWidget *window = nullptr;
    qint64 value = 0;
    qint64 maximum = 0;
};
