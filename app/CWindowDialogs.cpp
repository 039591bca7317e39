/*
 * Sets up a working desktop answer for every question the window can ask: each member starts as a
 * lambda that runs a Qt dialog modally, with the given owner as its parent. The asking functions
 * return an empty string when the user cancels, so a caller tests the answer alone and needs no
 * separate flag.
 */
#include "app/CWindowDialogs.h"

#include "app/CMissionPicker.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

CWindowDialogs::CWindowDialogs()
{
    openFileDialog = [](QWidget *owner, const QString &caption, const QString &directory,
                        const QString &filter) {
        return QFileDialog::getOpenFileName(owner, caption, directory, filter);
    };
    directoryDialog = [](QWidget *owner, const QString &caption, const QString &directory) {
        return QFileDialog::getExistingDirectory(owner, caption, directory, QFileDialog::ShowDirsOnly);
    };
    // Titled by the program alone: it tells of opens and of saves alike.
    errorBox = [](QWidget *owner, const QString &text) {
        QMessageBox::warning(owner, QStringLiteral("Quarlow"), text);
    };
    missionDialog = [](QWidget *owner, const QStringList &missions) {
        CMissionPicker picker(owner, missions);
        return picker.exec() == QDialog::Accepted ? picker.chosen() : QString();
    };
    modelChoice = [](QWidget *owner, const QStringList &models) {
        QStringList names;
        for (const QString &model : models)
            names << QDir::toNativeSeparators(model);
        bool ok = false;
        const QString chosen = QInputDialog::getItem(
            owner, QStringLiteral("Open Animation - Quarlow"),
            QStringLiteral("These models fit the animation equally well. Play it on:"), names, 0, false, &ok);
        // The dialog returns the text shown, in native separators, so its position in `names`
        // leads back to the untouched path in `models`. Both lists must keep the same order.
        return ok ? models.value(names.indexOf(chosen)) : QString();
    };
    saveFileDialog = [](QWidget *owner, const QString &caption, const QString &suggested, QString &filter) {
        QString chosen;
        const QString path = QFileDialog::getSaveFileName(owner, caption, suggested, filter, &chosen);
        // Overwritten on cancel as well, so a caller that asks again with the same variable must
        // first set the offered types anew.
        filter = chosen;
        return path;
    };
    positionDialog = [](QWidget *owner, const QString &current) {
        bool ok = false;
        const QString text =
            QInputDialog::getText(owner, QStringLiteral("Go to Position - Quarlow"),
                                  QStringLiteral("Camera position X,Y,Z (and pitch, yaw RX,RY in degrees):"),
                                  QLineEdit::Normal, current, &ok);
        return ok ? text : QString();
    };
}
