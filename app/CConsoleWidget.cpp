#include "app/CConsoleWidget.h"

#include "app/CrashReport.h"

#include "app/CTaskbarProgress.h"
#include "engine/TextHelpers.h"

#include <QApplication>
#include <QProgressBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

CConsoleWidget *currentConsole = nullptr;

CConsoleWidget::CConsoleWidget() { setColorScheme(0); }

void CConsoleWidget::setTargets(QTextEdit *view, QProgressBar *bar, CTaskbarProgress *taskbar,
                                QWidget *mainWindow)
{
    textView = view;
    // A log is never edited: without an undo history, each line costs only its text.
    if (textView)
        textView->setUndoRedoEnabled(false);
    progressBar = bar;
    taskbarProgress = taskbar;
    window = mainWindow;
}

void CConsoleWidget::setColorScheme(int scheme, const QColor &done, const QColor &error,
                                    const QColor &activity, const QColor &warning)
{
    switch (scheme) {
    case 0: // light text on the dark theme
        doneColor = QColor("#80ff80");
        errorColor = QColor("#ff8080");
        activityColor = QColor("#80d4ff");
        warningColor = QColor("#ffff80");
        break;
    case 1: // dark text on a light background
        doneColor = QColor("#008000");
        errorColor = QColor("#800000");
        activityColor = QColor("#005580");
        warningColor = QColor("#bf8000");
        break;
    case 2:
        doneColor = done;
        errorColor = error;
        activityColor = activity;
        warningColor = warning;
        break;
    default: return;
    }
    colorScheme = scheme;
}

bool CConsoleWidget::handleControl(const std::string &text)
{
    // A fatal error: the crash report takes over and the program ends.
    if (text.size() >= 2 && text[0] == '_' && text[1] == 'e')
        reportCrash(0, "  " + text.substr(2));
    if (text.size() < 2 || text[0] != '_' || !progressBar || !window)
        return false;
    const char kind = text[1];
    if (kind != 'p' && kind != 'm' && kind != 'f')
        return false;
    const std::string rest = "  " + text.substr(2);
    const int number = toInt(rest);
    switch (kind) {
    case 'p':
        if (text.size() >= 3 && text[2] == '+') {
            progressBar->setValue(progressBar->value() + 1);
            if (taskbarProgress)
                taskbarProgress->setProgress(taskbarProgress->value + 1);
        } else {
            progressBar->setValue(number);
            if (taskbarProgress)
                taskbarProgress->setProgress(number);
        }
        progressBar->repaint();
        break;
    case 'm':
        // A maximum of 0 would make the bar a busy indicator that never stops.
        progressBar->setMaximum(std::max(number, 1));
        if (taskbarProgress)
            taskbarProgress->setProgress(taskbarProgress->value, number);
        progressBar->repaint();
        break;
    case 'f':
        // The desktop's attention hint stands in for a flashing taskbar button; Qt
        // clears it after the given time or when the window is activated.
        flashing = true;
        QApplication::alert(window, number >= 1 ? number : 0);
        if (number >= 1)
            QTimer::singleShot(number, this, &CConsoleWidget::flashStop);
        break;
    }
    return true;
}

QString CConsoleWidget::openingTag(const std::string &text) const
{
    const std::string lower = asciiLower(text);
    auto contains = [&lower](std::initializer_list<const char *> words) {
        for (const char *word : words)
            if (lower.find(word) != std::string::npos)
                return true;
        return false;
    };
    const QColor *color = nullptr;
    if (contains({"error", "failed"}))
        color = &errorColor;
    else if (contains({"warning"}))
        color = &warningColor;
    else if (contains({"done", "loaded", "started", "saved", "updated", "generated"}))
        color = &doneColor;
    else if (contains(
                 {"loading", "starting", "initializing", "saving", "compiling", "updating", "generating"}))
        color = &activityColor;
    if (!color)
        return QStringLiteral("<font>");
    return QStringLiteral("<font color=\"") + color->name() + QStringLiteral("\">");
}

void CConsoleWidget::print(const std::string &message)
{
    if (handleControl(message))
        return;
    if (!textView)
        return;
    const QString opening = openingTag(message);

    QTextCursor cursor = textView->textCursor();
    cursor.movePosition(QTextCursor::End);
    textView->setTextCursor(cursor);

    std::string text = message;
    bool append = false;
    if (text.size() >= 3 && text[0] == '_' && text[1] == 'a') {
        text[0] = ' ';
        text[1] = ' ';
        append = true;
    }
    QString escaped = QString::fromLocal8Bit(text.data(), static_cast<int>(text.size()));
    escaped.replace('<', QLatin1String("&lt;"));
    escaped.replace('>', QLatin1String("&gt;"));
    escaped.replace('\n', QLatin1String("<br>"));
    escaped.replace(' ', QLatin1String("&nbsp;"));

    if (append)
        textView->insertHtml(QStringLiteral("&nbsp;") + opening + escaped + QStringLiteral("</font>"));
    else
        textView->append(opening + escaped + QStringLiteral("</font>"));
    // Repaint now: long loads keep the event loop busy, and the user should still
    // see every line as it arrives.
    textView->repaint();
}

void CConsoleWidget::flashStop()
{
    if (!window)
        return;
    flashing = false;
    // Qt has no call to withdraw the attention hint; activating is not ours to do,
    // so the hint simply expires with the time given to alert().
}
