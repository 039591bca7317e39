#pragma once

#include <QString>

#include <string>

// File names on Linux are bytes, not text: a folder copied from an old Windows disk may
// be named in Windows-1250. Qt turns names into text and back through the locale's
// codec, which makes every byte that is not UTF-8 a U+FFFD, so such a file could be
// neither opened nor written. Installed first thing in main (before Qt reads the
// command line), this codec reads UTF-8 as UTF-8 and every other byte as a character of
// its own (U+DC80 + the byte's low seven bits, as Python's "surrogateescape" does), and
// writes those back as the byte: a name goes through QString, QFile, QFileInfo, QDir,
// QImage::save and the settings unchanged. It is installed only where the locale is
// UTF-8 (or the plain C locale), the system every Debian user has.
void useExactFileNames();

// A name as text that must be valid (JSON, a label): its escaped bytes written "\xNN".
QString shownName(const QString &name);

// A path in the form Qt and the dialogs take: the game's backslashes as forward slashes.
QString withForwardSlashes(QString path);
// A path in the game's own form, as the engine's systems take paths: backslashes
// between its parts.
QString inGameForm(QString path);
