#include "app/COrvikEngineWidget.h"

#include "app/CEngineSystems.h"
#include "engine/Platform.h"
#include "engine/TextHelpers.h"

#include <QDir>
#include <QKeyEvent>
#include <QStandardPaths>

#include <QMouseEvent>
#include <sys/stat.h>
#include <unistd.h>

CRenderContext *crashInformation = nullptr;

std::string settingsFilePath(const std::string &programFolder, bool programFolderWritable,
                             const std::string &configFolder)
{
    if (programFolderWritable)
        return programFolder + "settings.ini";
    return configFolder + "/quarlow/settings.ini";
}

std::string settingsFilePath()
{
    const std::string folder = appDirectory();
    // An installed program's folder belongs to the system: its settings go to the
    // user's configuration folder instead. A program under /usr counts as installed
    // even for root, who could write there.
    const bool writable = ::access(folder.c_str(), W_OK) == 0 && folder.rfind("/usr/", 0) != 0;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!writable)
        QDir().mkpath(config + "/quarlow");
    return settingsFilePath(folder, writable, config.toLocal8Bit().toStdString());
}

std::string settingsReadPath(const std::string &writePath, const std::string &programFolder)
{
    struct stat facts;
    if (::stat(writePath.c_str(), &facts) == 0)
        return writePath;
    const std::string beside = programFolder + "settings.ini";
    return ::stat(beside.c_str(), &facts) == 0 ? beside : writePath;
}

std::string settingsReadPath() { return settingsReadPath(settingsFilePath(), appDirectory()); }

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
    mapsLoader.run(&pollInterval);
    pollTimer.setInterval(static_cast<int>(pollInterval));
    // Textures came in this tick: draw again, so they replace their placeholders
    // without waiting for the next window event.
    if (pollInterval == 100)
        update();
}

void COrvikEngineWidget::resizeGL(int width, int height) { renderer.resize(width, height == 0 ? 1 : height); }

void COrvikEngineWidget::paintGL()
{
    const int result = renderer.renderFrame();
    if (result == 0)
        return;
    if (result == 2 && moveTimerPending == 0) {
        moveTimerPending = 1;
        // A regulator: the cheaper the frame, the closer the redraw rate settles to 62 fps.
        const int delay = static_cast<int>(16.0f * renderer.context.fps / 62.0f);
        QTimer::singleShot(delay, this, &COrvikEngineWidget::moveTimeout);
    }
    swapBuffers();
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
    QString native = path;
    native.replace('/', '\\');
    makeCurrent();
    return missions.load(native.toLocal8Bit().toStdString(), OPEN_READ);
}

void COrvikEngineWidget::setLod(float value)
{
    renderer.setCameraLod(value);
    update();
}

void COrvikEngineWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        update();
}

void COrvikEngineWidget::mouseReleaseEvent(QMouseEvent *) {}

void COrvikEngineWidget::mouseMoveEvent(QMouseEvent *event)
{
    const bool dragging = event->buttons() & Qt::RightButton;
    renderer.cameraLook(event->globalX(), event->globalY(), dragging);
    if (dragging)
        update();
}

void COrvikEngineWidget::keyPressEvent(QKeyEvent *event)
{
    renderer.cameraKey(platform::virtualKey(event), 1);
    update();
}

void COrvikEngineWidget::keyReleaseEvent(QKeyEvent *event)
{
    // Auto-repeat sends release/press pairs while a key is held; passing those
    // releases on would stop the camera between repeats.
    if (event->isAutoRepeat())
        return;
    renderer.cameraKey(platform::virtualKey(event), 0);
}
