/*
 * Stores the latest progress numbers; a zero maximum keeps the previous one.
 */
#include "app/CTaskbarProgress.h"

void CTaskbarProgress::init(QWidget *mainWindow) { window = mainWindow; }

void CTaskbarProgress::setProgress(qint64 newValue, qint64 newMaximum)
{
    value = newValue;
    if (newMaximum != 0)
        maximum = newMaximum;
}
