#pragma once

#include <QString>

class CLogger;
class QWidget;

// The keyboard shortcuts, as a message box over `parent`.
void showShortcuts(QWidget *parent);
// About Quarlow: its version, the engine's, Qt's and the OpenGL renderer's.
void showAbout(QWidget *parent, const QString &renderer);
// The image atlas packer's self-test: twelve grey squares packed and shown in a window of
// their own (closing it leaves the program running); "12" is logged. The caller owns it.
QWidget *showAtlasTest(CLogger *log);
