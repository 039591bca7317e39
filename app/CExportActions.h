#pragma once

#include "app/CMainWin.h"

#include <QObject>
#include <QString>

#include <atomic>

class CTextureView;
class QPushButton;
class QShortcut;

// File > Export, Export Selection and Save Screenshot, a texture's Save As PNG and the
// Data Browser's Export…: what they write, the dialogs they ask, and the state of the
// export that runs (one at a time; the window answers meanwhile, Escape or the status
// bar's Cancel stops it and nothing is written).
class CExportActions : public QObject {
    Q_OBJECT
public:
    explicit CExportActions(CMainWin &window);

    // Saves the current tab's picture (the 3D view, or the texture) as PNG into the
    // screenshot folder, asked for the first time; answers the file written, or empty.
    QString saveScreenshot();
    // Exports the current mission or model as glTF, or saves the current texture as PNG,
    // to the file asked for (or `target`); answers the file written, or empty.
    QString exportCurrent(const QString &target = QString());
    // With `selectionOnly`, a mission's selection alone (File > Export Selection).
    QString exportDocument(CMainWin::TabDocument *document, const QString &target,
                           bool selectionOnly = false);
    // Exports the current mission's selection with what hangs under it, at its world place.
    QString exportSelection(const QString &target = QString());
    // Saves a texture's picture, decoded and colour-keyed, as PNG.
    QString savePicture(const CTextureView &texture, const QString &target = QString());
    // Exports a mission or model file (the Data Browser's Export…): the open tab's when
    // it is open, else read for the export alone (a mission shows its load, then closes).
    QString exportFile(const QString &file, const QString &target = QString());
    // Stops the export in progress; nothing is written.
    void cancelExport();

    // While an export runs: the document it writes, and whether the window asked to
    // close after it.
    bool saving = false;
    CMainWin::TabDocument *savingDocument = nullptr;
    bool closeAfterSave = false;
    QPushButton *pbExportCancel = nullptr;

private:
    void setSaving(bool on, CMainWin::TabDocument *document);

    CMainWin &window;
    std::atomic<bool> exportCancelled{false};
    QShortcut *scExportCancel = nullptr;
};
