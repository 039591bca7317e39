#pragma once

#include <QColor>
#include <QObject>

#include <string>

class CTaskbarProgress;
class QProgressBar;
class QTextEdit;
class QWidget;

// Turns log lines into coloured console lines, and the control messages
// ("_p", "_p+", "_m", "_f") into progress and taskbar flashing.
class CConsoleWidget : public QObject {
    Q_OBJECT
public:
    CConsoleWidget();

    void setTargets(QTextEdit *textView, QProgressBar *progressBar, CTaskbarProgress *taskbarProgress,
                    QWidget *window);
    void setColorScheme(int scheme, const QColor &done = QColor(), const QColor &error = QColor(),
                        const QColor &activity = QColor(), const QColor &warning = QColor());
    void print(const std::string &text);

    // True from a "_f" message until flashStop().
    bool isFlashing() const { return flashing; }

    int colorScheme = 0;
    QColor errorColor, warningColor, doneColor, activityColor;
    QTextEdit *textView = nullptr;
    QProgressBar *progressBar = nullptr;
    CTaskbarProgress *taskbarProgress = nullptr;
    QWidget *window = nullptr;

public slots:
    void flashStop();

private:
    bool handleControl(const std::string &text);
    QString openingTag(const std::string &text) const;

    bool flashing = false;
};

// The console the log forwarder hands lines to; set by the engine.
extern CConsoleWidget *currentConsole;
