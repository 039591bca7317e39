#pragma once

#include "app/CConsoleWidget.h"
#include "app/core/CEngineSystems.h"
#include "app/core/SettingsLocation.h"
#include "engine/CProgress.h"
#include "engine/Version.h"

#include <QGLWidget>
#include <QTimer>

class CModelView;
class CTaskbarProgress;
class QProgressBar;
class QTextEdit;

// The running engine's renderer context, set by the main window once the engine
// exists (null before), so that a crash report can show the engine and system
// texts.
extern CRenderContext *crashInformation;

// The OpenGL view that owns every engine system (its CEngineSystems base), brings
// them up in their fixed order once a context exists, hands each frame to the
// renderer and saves the settings when it goes away. The systems are a base after
// QGLWidget, so they are destroyed while the GL context still exists.
class COrvikEngineWidget : public QGLWidget, public CEngineSystems {
    Q_OBJECT
public:
    // W, A, S, D, Q, E and the arrows: the keys that fly the camera.
    static bool isFlightKey(int qtKey);
    COrvikEngineWidget(QWidget *parent, QTextEdit *consoleView, int consoleScheme, QProgressBar *progressBar,
                       CTaskbarProgress *taskbarProgress, QWidget *window);
    ~COrvikEngineWidget() override;

    // Creates the context and runs initializeGL while the view is still hidden, so
    // settings and missions can be used before the window first shows it.
    bool initializeHidden();

    QString getSetting(const QString &section, const QString &key, int *notFound = nullptr);
    void setSetting(const QString &section, const QString &key, const QString &value);
    int loadMission(const QString &path);
    void setLod(float value);

    // Selects what the active mission shows at the view's point (nothing when nothing
    // is there); answers whether something was met.
    bool pickAt(const QPoint &point);
    // Selects in the active mission (an empty selection clears it).
    void select(const CSelection &selection);
    // Moves the camera, keeping its direction, so that the selection fills about half
    // the view; false without a selection.
    bool frameSelection();

    // The model looked at in the current tab (null while a mission's tab is current):
    // it becomes what the renderer draws and its orbit camera the renderer's camera.
    void showModel(CModelView *view);
    CModelView *modelView = nullptr;
    // The view's picture as it stands, drawn afresh (with or without the statistics
    // overlay and the axes).
    QImage grabView(bool withOverlay);
    // Applies a model view's camera planes after it moved.
    void modelCameraMoved();

    CConsoleWidget console;
    QTimer pollTimer;
    int moveTimerPending = 0;
    unsigned int pollInterval = CMaps::IDLE_INTERVAL_MS;
    // While textures stream in, the view draws again for them (or for animations) only
    // this long after its last frame ended, and at least three times as long as that frame
    // took: the loader gets most of the time.
    static constexpr std::uint32_t TEXTURE_REPAINT_MS = 200;
    bool texturesStreaming() const;
    std::uint32_t textureRepaintHold() const;
    std::uint32_t lastFrameEnd = 0, lastFrameMs = 0;
    // The movement keys held down, the latest pressed last: releasing one falls back to
    // the one pressed before it that is still held.
    std::vector<int> heldKeys;
    // The camera speeds the wheel steps through (the speed buttons' values).
    static const float SPEED_STEPS[5];
    // True while a mission loads: the view draws nothing meanwhile.
    bool loading = false;
    // The load in progress: it pulses every few hundredths of a second, and the window
    // takes its events then (input included; see CMainWin for what waits for the load).
    CProgress loadJob;
    // Asks the load in progress to stop at its next step; it then fails as "Cancelled".
    void cancelLoad();
    // Set when settings.ini exists but could not be read: it is then left as it is.
    bool keepSettingsFile = false;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    QPoint lastMouse;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

signals:
    // The mouse wheel stepped the current camera's speed.
    void cameraSpeedStepped(float speed);
    // The active mission's selection changed (picked in the view, chosen elsewhere, or
    // cleared).
    void selectionChanged();
    // A frame was drawn (the model tab's level of detail label follows it).
    void frameDrawn();
    // A load has come this far (0 to 1000) and the window is about to take its events.
    void loadProgress(int permille);

public slots:
    void delayedInit();
    void moveTimeout();
    void mapsLoaderTimeout();
};
