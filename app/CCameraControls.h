#pragma once

#include <QObject>
#include <QString>

class COrvikEngineWidget;
class CRollupBar;

// The rollup bar's camera fields (speed and its steps, clipping range, level of detail)
// and the active camera: what the user sets there moves the camera, and whatever
// changes the camera (another tab, the wheel's speed steps) shows there. The window's
// slots hand the fields' signals to it.
class CCameraControls : public QObject {
    Q_OBJECT
public:
    CCameraControls(CRollupBar &bar, QObject *parent);
    // The view whose camera is steered; set once it is made.
    COrvikEngineWidget *engine = nullptr;
    // The fields show the active camera's values (the defaults without one).
    void refresh();
    // The camera as "X,Y,Z,RX,RY", the form quarlow-cli --camera takes; empty without one.
    QString cameraText() const;
    // Sets the active camera from "X,Y,Z" or "X,Y,Z,RX,RY"; false when the text is not that.
    bool setCameraFromText(const QString &text);

    // What the fields ask for: a speed (the box's or a step's), the range the two boxes
    // hold, a level of detail; each then shows what the camera took.
    void setSpeed(double speed);
    void setRange();
    void setLod(int value);
    // A field shows the camera's value.
    void showSpeed();
    void showRange();
    void showLod();

private:
    CRollupBar &bar;
};
