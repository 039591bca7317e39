#include "app/COrvikEngineWidget.h"
#include "app/CTaskbarProgress.h"
#include "engine/CFilesystem.h"
#include "engine/CIni.h"
#include "engine/CLogger.h"
#include "engine/Platform.h"
#include "engine/TextHelpers.h"

#include <QDir>
#include <QProgressBar>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Messages as standard error shows them: a continuation joins its line, control
// messages are left out.
std::vector<std::string> asShown(const std::vector<std::string> &messages)
{
    std::vector<std::string> out;
    for (const std::string &message : messages) {
        if (CLogger::isControl(message))
            continue;
        if (CLogger::isContinuation(message) && !out.empty())
            out.back() += " " + message.substr(2);
        else
            out.push_back(message);
    }
    return out;
}

std::vector<std::string> expectedStartUp(const char *settingsResult)
{
    return {"Initializing Orvik Engine v0.3.2014.1016...",
            "Initializing Filesystem System...",
            "_aDone.",
            "Initializing Ini System...",
            "_aDone.",
            "Initializing Maps System...",
            "_aDone.",
            "Initializing OpenGL Extensions System...",
            "_aDone.",
            "Initializing Shaders System...",
            "_aDone.",
            "Initializing Models System...",
            "_aDone.",
            "Initializing Missions System...",
            "_aDone.",
            "Initializing Renderer System...",
            "_aDone.",
            "Initializing Maps Loader System...",
            "_aDone.",
            "Loading OpenGL Extensions...",
            "_aDone: successfully: 46.",
            "Initializing Shaders List...",
            "_aDone.",
            "Loading Dummy Textures...",
            "_aDone.",
            "Loading Settings...",
            settingsResult,
            "Maps Loader: Thread started.",
            "Delayed initializing...",
            "_aDone."};
}

// Starts an engine the way the main window does, records every line it logs
// through start-up, and destroys it (which writes settings.ini).
class EngineStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settingsPath = platform::appDirectory() + "settings.ini";
        std::remove(settingsPath.c_str());
    }
    void TearDown() override { std::remove(settingsPath.c_str()); }

    std::vector<std::string> start()
    {
        testing::internal::CaptureStderr();
        engine = std::make_unique<COrvikEngineWidget>(nullptr, &view, 0, &bar, &taskbar, &window);
        const bool initialised = engine->initializeHidden();
        EXPECT_TRUE(initialised);
        EXPECT_FALSE(engine->isVisible()) << "start-up must not need the view on screen";
        // delayedInit runs on the next turn of the event loop.
        EXPECT_TRUE(
            QTest::qWaitFor([this]() { return view.toPlainText().contains("Delayed initializing"); }, 5000));
        return splitLines(testing::internal::GetCapturedStderr());
    }

    std::string settingsPath;
    QWidget window;
    QTextEdit view;
    QProgressBar bar;
    CTaskbarProgress taskbar;
    std::unique_ptr<COrvikEngineWidget> engine;
};

} // namespace

TEST_F(EngineStartTest, StartsInOrderWithoutSettingsFile)
{
    const std::vector<std::string> lines = start();
    EXPECT_EQ(lines, asShown(expectedStartUp("_aFailed.")));
    // The loader's first step runs right after it starts: built-in textures for a few
    // milliseconds.
    EXPECT_GE(engine->maps.loadingPosition, 1u);
    // While any is pending the loader polls at its short interval (a quick machine may
    // have loaded all of them during the wait above; the idle interval is checked below).
    if (engine->maps.loadingPosition < engine->maps.maps.size()) {
        EXPECT_EQ(engine->pollInterval, static_cast<unsigned>(CMaps::PENDING_INTERVAL_MS))
            << "textures are pending";
    }
    EXPECT_TRUE(engine->pollTimer.isActive());
    // Further ticks load the other built-in textures; then the loader idles.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return engine->pollInterval == static_cast<unsigned>(CMaps::IDLE_INTERVAL_MS); }, 5000));
    ASSERT_EQ(engine->maps.maps.size(), 37u);
    for (const CMapEntry &entry : engine->maps.maps) {
        EXPECT_NE(entry.texture, 0u) << entry.users.back();
        EXPECT_GT(entry.width, 0) << entry.users.back();
    }
    EXPECT_EQ(engine->maps.maps[33].width, 256);
    EXPECT_EQ(engine->maps.maps[28].width, 8);
    EXPECT_TRUE(view.toPlainText().contains("Loading Settings...   Failed."));

    engine.reset();
    // Every renderer setting was missing, so each was written back with its default.
    CLogger log;
    CFilesystem filesystem;
    filesystem.init(&log);
    CIni saved;
    saved.init(&filesystem, &log);
    ASSERT_EQ(saved.load(settingsPath, OPEN_READ_SETTINGS), 0);
    int keys = 0;
    for (const CIniSection &section : saved.sections)
        keys += static_cast<int>(section.entries.size());
    EXPECT_EQ(keys, 50);
    EXPECT_EQ(saved.getValue("Filesystem", "Path"), platform::appDirectory());
    EXPECT_EQ(saved.getValue("RendererShading", "MaxLights"), "8");
    EXPECT_EQ(saved.getValue("RendererShading", "Diffuse"), "-1");
    EXPECT_EQ(saved.getValue("Renderer", "Sectors"), "2");
    EXPECT_EQ(saved.getValue("RendererLogic", "Player"), "0") << "the first view is the game's";
}

TEST_F(EngineStartTest, LoadsSettingsAndWritesThemBackUnchanged)
{
    const std::string text =
        "[Filesystem]\nPath=C:\\Games\\Mafia\n\n; kept comment\n\n[Renderer]\nFog=1\nSpeed=2.5\n\n";
    std::ofstream(settingsPath, std::ios::binary) << text;
    EXPECT_EQ(start(), asShown(expectedStartUp("_aDone.")));
    EXPECT_EQ(engine->getSetting("Renderer", "Speed"), "2.5");
    int notFound = 0;
    EXPECT_EQ(engine->getSetting("Renderer", "Missing", &notFound), "");
    EXPECT_EQ(notFound, 1);
    engine.reset();
    const std::string first = readFile(settingsPath);
    // What was there stays first and in order; the missing renderer keys follow.
    EXPECT_EQ(first.rfind(
                  "[Filesystem]\nPath=C:\\Games\\Mafia\n; kept comment\n\n[Renderer]\nFog=1\nSpeed=2.5\n", 0),
              0u)
        << first;
    // A second run reads what the first wrote and writes it back byte for byte.
    start();
    EXPECT_EQ(engine->getSetting("Filesystem", "Path"), "C:\\Games\\Mafia");
    engine.reset();
    EXPECT_EQ(readFile(settingsPath), first);
}

// A settings.ini that is there but cannot be read is said so and left alone: writing
// defaults over it would lose the user's data path and recent missions.
TEST_F(EngineStartTest, ASettingsFileThatCannotBeReadIsNotOverwritten)
{
    ASSERT_EQ(::mkfifo(settingsPath.c_str(), 0600), 0); // exists, and is never read
    const std::vector<std::string> lines = start();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "WARNING: Unable to read settings: \"" + settingsPath +
                            "\"! Defaults are used and the file is left as it is."),
              lines.end());
    engine.reset();
    struct stat facts;
    ASSERT_EQ(::lstat(settingsPath.c_str(), &facts), 0);
    EXPECT_TRUE(S_ISFIFO(facts.st_mode)) << "settings.ini was replaced";
}

TEST_F(EngineStartTest, ConsoleShowsColouredStartUpLines)
{
    start();
    const QString html = view.toHtml();
    EXPECT_TRUE(view.toPlainText().contains("Initializing Maps System...   Done."));
    EXPECT_TRUE(html.contains("#80d4ff"));
    EXPECT_TRUE(html.contains("#80ff80"));
    EXPECT_TRUE(html.contains("#ff8080")); // "Failed." after "Loading Settings..."
}

namespace {
class CountingEngine : public COrvikEngineWidget {
public:
    using COrvikEngineWidget::COrvikEngineWidget;
    int paints = 0;
    int mostPending = 0;

protected:
    void paintGL() override
    {
        ++paints;
        COrvikEngineWidget::paintGL();
        mostPending = std::max(mostPending, moveTimerPending);
    }
};
} // namespace

TEST_F(EngineStartTest, HeldMovementKeyKeepsFramesComingUntilReleased)
{
    CountingEngine engineView(nullptr, &view, 0, &bar, &taskbar, &window);
    engineView.resize(320, 240);
    engineView.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&engineView));
    CCamera camera;
    engineView.renderer.context.camera = &camera;
    engineView.renderer.resize(320, 240);

    // Frames come by themselves only from the move timer and from textures streaming in:
    // settled is neither and no paint coming of the events pending now. False if that
    // never holds.
    auto settles = [&engineView]() {
        return QTest::qWaitFor(
            [&engineView]() {
                if (engineView.moveTimerPending != 0 || engineView.texturesStreaming())
                    return false;
                const int before = engineView.paints;
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
                return engineView.paints == before && engineView.moveTimerPending == 0;
            },
            5000);
    };
    ASSERT_TRUE(settles()) << "a still camera draws no frames of its own";

    const int idle = engineView.paints;
    QTest::keyPress(&engineView, Qt::Key_W);
    // One key press, and frames keep coming by themselves while the key is held.
    EXPECT_TRUE(QTest::qWaitFor([&] { return engineView.paints - idle > 10; }, 5000));
    EXPECT_GT(camera.z, 0.0f) << "the camera moved forward";
    EXPECT_EQ(engineView.mostPending, 1) << "never more than one move timer armed";

    QTest::keyRelease(&engineView, Qt::Key_W);
    EXPECT_TRUE(settles()) << "after the release redrawing stops";
    engineView.renderer.context.camera = nullptr;
}

TEST(SettingsLocation, BesideTheProgramOrInTheUsersConfiguration)
{
    EXPECT_EQ(settingsFilePath("/home/me/quarlow/build/app/", true, "/home/me/.config"),
              "/home/me/quarlow/build/app/settings.ini");
    EXPECT_EQ(settingsFilePath("/usr/bin/", false, "/home/me/.config"),
              "/home/me/.config/quarlow/settings.ini");
    // The running test program's folder is writable: its settings stay beside it.
    EXPECT_EQ(settingsFilePath(), platform::appDirectory() + "settings.ini");
}

// An installed program whose folder holds a settings.ini reads it until the user has
// settings of their own; they are always written to the user's.
TEST(SettingsLocation, TheSettingsBesideAnInstalledProgramAreReadUntilTheUserHasTheirOwn)
{
    const std::string root = testing::TempDir() + "settings_read_" + std::to_string(::getpid());
    const std::string program = root + "/bin/", user = root + "/config/settings.ini";
    QDir().mkpath(QString::fromStdString(program));
    QDir().mkpath(QString::fromStdString(root + "/config"));
    EXPECT_EQ(settingsReadPath(user, program), user) << "nothing anywhere: the user's, to be written";
    std::ofstream(program + "settings.ini") << "[Filesystem]\nPath=/games/mafia\n";
    EXPECT_EQ(settingsReadPath(user, program), program + "settings.ini");
    std::ofstream(user) << "[Filesystem]\nPath=/mine\n";
    EXPECT_EQ(settingsReadPath(user, program), user);
    QDir(QString::fromStdString(root)).removeRecursively();
}
