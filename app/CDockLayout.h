#pragma once

#include <QByteArray>
#include <QString>

class QDockWidget;
class QMainWindow;
class QResizeEvent;

// Where the window's docks go: as the user left them, or, on a first run and after a
// move to a screen of the other kind, arranged for this screen: in one column beside
// the view on a small screen, the Data Browser on the left and the Outliner over the
// Inspector on the right on a large one.
class CDockLayout {
public:
    explicit CDockLayout(QMainWindow &owner) : window(owner) {}
    QDockWidget *browser = nullptr, *outliner = nullptr, *inspector = nullptr;

    // "small" (under 1600 pixels wide: the docks in one column) or "large".
    QString screenKind() const;
    void arrange();
    // Puts back a layout saved by the window (`state`) on a screen of the kind
    // `stateScreen` (empty: saved before the kind was noted), once the window is laid out.
    void restoreLater(const QByteArray &state, const QString &stateScreen);
    // Docks squeezed in a small window widen again when the window grows.
    void windowResized(const QResizeEvent &event);

private:
    QMainWindow &window;
};
