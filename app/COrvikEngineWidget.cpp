#include "app/COrvikEngineWidget.h"
#include "engine/FileNames.h"

#include "app/core/CEngineSystems.h"
#include "engine/Platform.h"
#include "engine/TextHelpers.h"
#include "scene/CModelView.h"
#include "scene/MissionPicking.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QStandardPaths>

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

CRenderContext *crashInformation = nullptr;

namespace {
void forwardToConsole(std::string message)
{
    if (currentConsole)
        currentConsole->print(message);
}
} // namespace

COrvikEngineWidget::COrvikEngineWidget(QWidget *parent, QTextEdit *consoleView, int consoleScheme,
                                       QProgressBar *progressBar, CTaskbarProgress *taskbarProgress,
                                       QWidget *window)
    : QGLWidget(parent)
{
    platform::setCursorMover([](int x, int y) { QCursor::setPos(x, y); });
    log.callback = forwardToConsole;
    currentConsole = &console;
    console.setTargets(consoleView, progressBar, taskbarProgress, window);
    console.setColorScheme(consoleScheme, QColor("#008000"), QColor("#800000"), QColor("#005580"),
                           QColor("#bf8000"));
    log.print(std::string("Initializing Orvik Engine v") + ENGINE_VERSION + "...");
}

COrvikEngineWidget::~COrvikEngineWidget()
{
    if (!keepSettingsFile)
        settings.save(settingsFilePath(), OPEN_WRITE);
    // GL objects of the systems are released with the context current.
    if (isValid())
        makeCurrent();
    // The forwarder must not reach a console that is about to go away.
    if (currentConsole == &console)
        currentConsole = nullptr;
}

bool COrvikEngineWidget::initializeHidden()
{
    if (!isValid())
        return false;
    glInit(); // runs initializeGL once; later shows do not run it again
    return true;
}

void COrvikEngineWidget::initializeGL()
{
    setAutoBufferSwap(false);
    startSystems();

    log.print("Loading Settings...");
    const std::string settingsPath = settingsReadPath();
    const bool loaded = settings.load(settingsPath, OPEN_READ_SETTINGS) == 0;
    log.print(loaded ? "_aDone." : "_aFailed.");
    struct stat facts;
    if (!loaded && ::stat(settingsPath.c_str(), &facts) == 0) {
        // Defaults written over a file we merely could not read would lose the user's
        // data path and recent missions for good.
        keepSettingsFile = settingsPath == settingsFilePath();
        log.print("WARNING: Unable to read settings: \"" + settingsPath + "\"! Defaults are used" +
                  (keepSettingsFile ? " and the file is left as it is." : "."));
    }
    renderer.loadSettings();

    connect(&pollTimer, &QTimer::timeout, this, &COrvikEngineWidget::mapsLoaderTimeout);
    pollTimer.setInterval(static_cast<int>(pollInterval));
    pollTimer.start();
    log.print("Maps Loader: Thread started.");
    mapsLoaderTimeout();

    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::StrongFocus);
    QTimer::singleShot(1, this, &COrvikEngineWidget::delayedInit);
}

void COrvikEngineWidget::delayedInit()
{
    log.print("Delayed initializing...");
    makeCurrent();
    models.dummies.box.createBuffers();
    log.print("_aDone.");
}

void COrvikEngineWidget::mapsLoaderTimeout()
{
    makeCurrent();
    const bool wasPending = texturesStreaming();
    // Textures are decoded on the workers and uploaded here in slices between frames,
    // one after another while any are pending (input is taken between slices). While
    // frames keep coming (the camera flies), a slice is as long as half a frame, so the
    // textures still get a third of the time.
    const double budget =
        std::max(CMaps::STEP_BUDGET_MS, std::min(static_cast<double>(lastFrameMs) / 2.0, 50.0));
    mapsLoader.run(&pollInterval, budget);
    const bool pending = texturesStreaming();
    pollTimer.setInterval(pending ? 0 : static_cast<int>(pollInterval));
    // Textures came in: draw again, so they replace their placeholders without waiting
    // for the next window event; but not at every step: a large mission's frame takes
    // longer than many steps.
    const std::uint32_t now = platform::tickCount();
    if ((pending && now - lastFrameEnd >= textureRepaintHold()) || (wasPending && !pending))
        update();
}

bool COrvikEngineWidget::texturesStreaming() const { return pollInterval == CMaps::PENDING_INTERVAL_MS; }

std::uint32_t COrvikEngineWidget::textureRepaintHold() const
{
    return std::max<std::uint32_t>(TEXTURE_REPAINT_MS, 3 * lastFrameMs);
}

void COrvikEngineWidget::resizeGL(int width, int height) { renderer.resize(width, height == 0 ? 1 : height); }

void COrvikEngineWidget::paintGL()
{
    if (loading) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        swapBuffers();
        return;
    }
    const std::uint32_t started = platform::tickCount();
    const int result = renderer.renderFrame();
    if (result == 0)
        return;
    // Frames keep coming while the camera moves or something plays an animation.
    if ((result == 2 || (renderer.scene && renderer.scene->animating())) && moveTimerPending == 0) {
        moveTimerPending = 1;
        // A regulator: the cheaper the frame, the closer the redraw rate settles to 62 fps.
        int delay = static_cast<int>(16.0f * renderer.context.fps / 62.0f);
        // Animations alone wait for textures that stream in, as their repaints do.
        if (result != 2 && texturesStreaming())
            delay = std::max(delay, static_cast<int>(textureRepaintHold()));
        QTimer::singleShot(delay, this, &COrvikEngineWidget::moveTimeout);
    }
    swapBuffers();
    lastFrameEnd = platform::tickCount();
    lastFrameMs = lastFrameEnd - started;
    emit frameDrawn();
}

void COrvikEngineWidget::moveTimeout()
{
    --moveTimerPending;
    update();
}

QString COrvikEngineWidget::getSetting(const QString &section, const QString &key, int *notFound)
{
    const std::string value =
        settings.getValue(section.toLocal8Bit().toStdString(), key.toLocal8Bit().toStdString(), notFound);
    return QString::fromLocal8Bit(value.data(), static_cast<int>(value.size()));
}

void COrvikEngineWidget::setSetting(const QString &section, const QString &key, const QString &value)
{
    settings.setValue(section.toLocal8Bit().toStdString(), key.toLocal8Bit().toStdString(),
                      value.toLocal8Bit().toStdString());
    renderer.loadSettings();
    update();
}

int COrvikEngineWidget::loadMission(const QString &path)
{
    const QString native = inGameForm(path);
    makeCurrent();
    // The load runs here, on the GUI thread (its GL uploads need the context); it
    // pulses every few hundredths of a second, and the window takes all its events then,
    // so it answers, repaints and can cancel. The view itself draws nothing until the
    // mission is whole, and textures wait for the load to end.
    loading = true;
    renderer.context.engineState = ENGINE_LOADING;
    loadJob.cancelled = false;
    loadJob.onPulse = [this](int permille) {
        log.print("_m1000");
        log.print("_p" + toString(permille));
        emit loadProgress(permille);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        makeCurrent(); // an event may have drawn in another context (the thumbnails')
    };
    missions.progress = &loadJob;
    pollTimer.stop();
    const int state = missions.load(QFile::encodeName(native).toStdString(), OPEN_READ);
    missions.progress = nullptr;
    loadJob.onPulse = nullptr;
    makeCurrent();
    loading = false;
    renderer.context.engineState = ENGINE_LOADED;
    log.print("_p0"); // however the load ended, its progress does too
    pollTimer.start();
    return state;
}

void COrvikEngineWidget::cancelLoad()
{
    if (loading)
        loadJob.cancelled = true;
}

void COrvikEngineWidget::setLod(float value)
{
    renderer.setCameraLod(value);
    update();
}

void COrvikEngineWidget::showModel(CModelView *view)
{
    modelView = view;
    if (view) {
        view->setRenderState(&renderer.context);
        renderer.scene = view;
        CCamera &camera = view->camera;
        renderer.context.camera = &camera;
        if (renderer.context.viewportWidth > 0) {
            camera.width = static_cast<float>(renderer.context.viewportWidth);
            camera.height = static_cast<float>(std::max(1, renderer.context.viewportHeight));
        }
        modelCameraMoved();
    } else {
        renderer.scene = &missions;
    }
}

QImage COrvikEngineWidget::grabView(bool withOverlay)
{
    renderer.overlay = withOverlay;
    updateGL(); // a frame now, as it will be saved
    const QImage picture = grabFrameBuffer();
    renderer.overlay = true;
    update();
    return picture;
}

void COrvikEngineWidget::modelCameraMoved()
{
    if (!modelView)
        return;
    makeCurrent();
    modelView->camera.applyProjection();
    update();
}

void COrvikEngineWidget::mousePressEvent(QMouseEvent *event)
{
    lastMouse = event->pos();
    if (loading)
        return; // nothing to pick or steer in a mission that is not whole
    if (modelView) {
        setFocus(Qt::MouseFocusReason);
        return;
    }
    // In Pick mode a left click picks; Ctrl+left click picks in every mode.
    if (event->button() == Qt::LeftButton &&
        (renderer.context.mode == 1 || (event->modifiers() & Qt::ControlModifier))) {
        pickAt(event->pos());
        return;
    }
    if (event->buttons() & Qt::LeftButton)
        update();
}

bool COrvikEngineWidget::pickAt(const QPoint &point)
{
    CMission *mission = missions.active;
    if (!mission || loading || modelView)
        return false;
    CMissionHit hit;
    // The frame's camera chooses the levels of detail, as it did when drawing.
    CCamera *const previous = renderer.context.camera;
    renderer.context.camera = &mission->camera;
    CGameView gameView(renderer.context);
    const bool met = pickView(*mission, models, renderer.context, point.x() + 0.5f, point.y() + 0.5f,
                              static_cast<float>(width()), static_cast<float>(height()), hit);
    renderer.context.camera = previous;
    select(met ? hit.target : CSelection());
    return met;
}

void COrvikEngineWidget::select(const CSelection &selection)
{
    CMission *mission = missions.active;
    if (!mission)
        return;
    const bool changed = mission->selection != selection;
    mission->selection = selection;
    update();
    if (changed)
        emit selectionChanged();
}

bool COrvikEngineWidget::frameSelection()
{
    if (modelView) {
        modelView->frameAll();
        modelCameraMoved();
        return true;
    }
    CMission *mission = missions.active;
    CAabb box;
    if (!mission || !selectionBounds(*mission, models, mission->selection, box))
        return false;
    mission->camera.frameBox(box, 0.5f);
    update();
    return true;
}

void COrvikEngineWidget::mouseReleaseEvent(QMouseEvent *) {}

void COrvikEngineWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (loading)
        return;
    if (modelView) {
        // Left drag turns around the model, right drag moves it across the view.
        const QPoint delta = event->pos() - lastMouse;
        lastMouse = event->pos();
        if (event->buttons() & Qt::LeftButton)
            modelView->orbit(delta.x() * 0.4f, delta.y() * 0.4f);
        else if (event->buttons() & Qt::RightButton)
            modelView->pan(-delta.x() / static_cast<float>(std::max(1, height())),
                           delta.y() / static_cast<float>(std::max(1, height())));
        else
            return;
        modelCameraMoved();
        return;
    }
    const bool dragging = event->buttons() & Qt::RightButton;
    renderer.cameraLook(event->globalX(), event->globalY(), dragging);
    if (dragging)
        update();
}

const float COrvikEngineWidget::SPEED_STEPS[5] = {0.01f, 0.1f, 1.0f, 10.0f, 100.0f};

namespace {
bool isMovementKey(int key)
{
    switch (key) {
    case platform::VK_W:
    case platform::VK_A:
    case platform::VK_S:
    case platform::VK_D:
    case platform::VK_Q:
    case platform::VK_E:
    case platform::VK_UP:
    case platform::VK_DOWN:
    case platform::VK_LEFT:
    case platform::VK_RIGHT: return true;
    default: return false;
    }
}
} // namespace

bool COrvikEngineWidget::isFlightKey(int qtKey) { return isMovementKey(platform::virtualKey(qtKey)); }

void COrvikEngineWidget::keyPressEvent(QKeyEvent *event)
{
    if (loading) {
        event->ignore(); // Escape goes on to the window, which cancels the load
        return;
    }
    if (modelView && event->key() == Qt::Key_Home) {
        modelView->frameAll();
        modelCameraMoved();
        return;
    }
    const int key = platform::virtualKey(event->key());
    if (!event->isAutoRepeat() && isMovementKey(key)) {
        heldKeys.erase(std::remove(heldKeys.begin(), heldKeys.end(), key), heldKeys.end());
        heldKeys.push_back(key);
    }
    renderer.cameraKey(key, 1);
    update();
}

void COrvikEngineWidget::keyReleaseEvent(QKeyEvent *event)
{
    // Auto-repeat sends release/press pairs while a key is held; passing those
    // releases on would stop the camera between repeats.
    if (event->isAutoRepeat())
        return;
    const int key = platform::virtualKey(event->key());
    heldKeys.erase(std::remove(heldKeys.begin(), heldKeys.end(), key), heldKeys.end());
    // Another movement key still held takes over (W held, D pressed and released: the
    // camera flies on forward); otherwise the camera stops.
    if (!heldKeys.empty()) {
        renderer.cameraKey(heldKeys.back(), 1);
        update();
    } else {
        renderer.cameraKey(key, 0);
    }
}

void COrvikEngineWidget::focusOutEvent(QFocusEvent *event)
{
    // Keys released while another window has the focus never reach us: stop rather
    // than fly on for ever.
    heldKeys.clear();
    renderer.cameraKey(0, 0);
    QGLWidget::focusOutEvent(event);
}

void COrvikEngineWidget::wheelEvent(QWheelEvent *event)
{
    if (loading) {
        event->ignore();
        return;
    }
    if (modelView) {
        const int modelSteps = event->angleDelta().y() / 120;
        if (modelSteps != 0) {
            modelView->zoom(static_cast<float>(modelSteps));
            modelCameraMoved();
        }
        event->accept();
        return;
    }
    CCamera *camera = renderer.context.camera;
    const int steps = event->angleDelta().y() / 120;
    if (!camera || steps == 0) {
        event->ignore();
        return;
    }
    // The next step above (wheel forward) or below the current speed.
    float speed = camera->speed;
    for (int n = 0; n < std::abs(steps); ++n) {
        if (steps > 0) {
            const float *next =
                std::upper_bound(std::begin(SPEED_STEPS), std::end(SPEED_STEPS), speed * 1.0001f);
            speed = next == std::end(SPEED_STEPS) ? SPEED_STEPS[4] : *next;
        } else {
            const float *next =
                std::lower_bound(std::begin(SPEED_STEPS), std::end(SPEED_STEPS), speed * 0.9999f);
            speed = next == std::begin(SPEED_STEPS) ? SPEED_STEPS[0] : *(next - 1);
        }
    }
    renderer.setCameraSpeed(speed);
    emit cameraSpeedStepped(speed);
    event->accept();
}
