#include "app/CDataBrowser.h"
#include "app/CExportActions.h"
#include "app/CLoadingPage.h"
#include "app/CMainWin.h"
#include "app/CMissionPanels.h"
#include "app/CMissionPicker.h"
#include "app/CModelControls.h"
#include "app/COrvikEngineWidget.h"
#include "app/CRecentFiles.h"
#include "app/CRollupBar.h"
#include "app/CTextureView.h"
#include "app/CWelcomePanel.h"
#include "engine/CArchive.h"
#include "engine/CFilesystem.h"
#include "engine/CIni.h"
#include "engine/CLogger.h"
#include "engine/Platform.h"
#include "engine/TextHelpers.h"
#include "scene/CModelView.h"
#include "tools/gamewriter/BmpWriter.h"
#include "tools/gamewriter/DtaWriter.h"
#include "tools/gamewriter/FiveDsWriter.h"
#include "tools/gamewriter/FourDsWriter.h"
#include "tools/gamewriter/SceneWriter.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QIcon>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaMethod>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>
#include <QtEndian>

#include "app/CAnimationBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace sc = gamewriter::scene;

namespace {

// The window as a user meets it, with the file dialogs answered by the test.
class MainWinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settingsPath = platform::appDirectory() + "settings.ini";
        std::remove(settingsPath.c_str());
        ASSERT_TRUE(data.isValid());
        QDir(data.path()).mkpath(QStringLiteral("missions/a"));
        QDir(data.path()).mkpath(QStringLiteral("models"));
        gamewriter::fourds::Model ground;
        ground.meshes = {gamewriter::fourds::box("ground", 2, 0)};
        for (const char *name : {"missions/a/scene.4ds"})
            gamewriter::writeFile(file(name).toStdString(), gamewriter::fourds::write(ground));
        sc::Scene scene;
        scene.viewDistance = 250;
        gamewriter::writeFile(file("missions/a/scene2.bin").toStdString(), sc::write(sc::scene(scene)));
    }
    void TearDown() override
    {
        window.reset();
        std::remove(settingsPath.c_str());
    }
    QString file(const char *relative) const { return data.path() + "/" + relative; }
    // Starts the window and waits until the engine is up and the rollup bar filled.
    void start(const QStringList &missions = {})
    {
        window = std::make_unique<CMainWin>();
        window->startupDataPath = data.path();
        window->startupMissions = missions;
        window->dialogs.openFileDialog = [this](QWidget *, const QString &, const QString &,
                                                const QString &) { return answer; };
        window->dialogs.errorBox = [this](QWidget *, const QString &text) { errorBoxes << text; };
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([this]() { return window->engine != nullptr; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [this]() { return window->teConsole->toPlainText().contains("Updating Gui Settings"); }, 5000));
        // The command line's missions load once the window has been drawn.
        ASSERT_TRUE(QTest::qWaitFor([&]() { return window->tabs.bar->count() == missions.size(); }, 10000));
    }
    void open(const QString &path)
    {
        answer = path;
        window->menus.acOpen->trigger();
    }
    // Runs the layouts and the events pending now (layouts wait for posted events), so
    // that sizes are read after them, without waiting for time to pass.
    static void settle()
    {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    QStringList tabs() const
    {
        QStringList out;
        for (int i = 0; i < window->tabs.bar->count(); ++i)
            out << window->tabs.bar->tabText(i);
        return out;
    }
    // Our sample game data as sample/, and a window on it made but not yet shown (the
    // test may answer its dialogs first); showOnSample shows it and waits for its docks.
    void makeWindowOnSample()
    {
        QProcess writer;
        writer.start(QStringLiteral(QUARLOW_MAKE_SAMPLE), {data.path() + "/sample"});
        ASSERT_TRUE(writer.waitForFinished(60000));
        ASSERT_EQ(writer.exitCode(), 0);
        window = std::make_unique<CMainWin>();
        window->startupDataPath = data.path() + "/sample";
        window->dialogs.errorBox = [this](QWidget *, const QString &text) { errorBoxes << text; };
    }
    void showOnSample()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([this]() { return window->panels != nullptr; }, 5000));
    }
    template <class T> T *child(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }

    std::string settingsPath;
    QTemporaryDir data;
    QString answer;
    QStringList errorBoxes;
    std::unique_ptr<CMainWin> window;
};

} // namespace

// The window's interface: its slots, first in this order, whatever else it has.
TEST(MainWinInterface, TheSlotsComeInTheirOrder)
{
    const QMetaObject &meta = CMainWin::staticMetaObject;
    QStringList names;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        if (meta.method(i).methodType() == QMetaMethod::Slot)
            names << QString::fromLatin1(meta.method(i).methodSignature());
    const QStringList expected{"initEngine()",
                               "loadMission()",
                               "setActiceMission(int)",
                               "closeMission(int)",
                               "closeMission()",
                               "updateWindowByEngineSettings()",
                               "guiCameraSetSpeed()",
                               "guiCameraSetRange()",
                               "guiGamePathDialog()",
                               "guiRendererSetSettings()",
                               "guiCameraSetLod(int)",
                               "guiCameraSetLod()",
                               "aaa()"};
    EXPECT_EQ(names.mid(0, expected.size()), expected) << names.join(' ').toStdString();
}

TEST_F(MainWinTest, SpeedButtonsFollowTheSpeedBox)
{
    start({file("missions/a/scene2.bin")});
    ASSERT_EQ(window->tabs.bar->count(), 1) << "the mission on the command line opened";
    const struct {
        double speed;
        int button; // -1 none
    } cases[] = {{0.01, 0}, {0.5, -1}, {10, 3}, {0.1, 1}};
    for (const auto &c : cases) {
        window->rollupBar->dsRollupBarSettingsCameraSpeed->setValue(c.speed);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(window->rollupBar->speedButtons[i]->isChecked(), i == c.button)
                << c.speed << " button " << i;
        EXPECT_FLOAT_EQ(window->engine->renderer.context.camera->speed, static_cast<float>(c.speed));
    }
    window->rollupBar->speedButtons[4]->click();
    EXPECT_FLOAT_EQ(window->engine->renderer.context.camera->speed, 100.0f);
    EXPECT_DOUBLE_EQ(window->rollupBar->dsRollupBarSettingsCameraSpeed->value(), 100.0);
    EXPECT_DOUBLE_EQ(window->rollupBar->dsRollupBarSettingsCameraClippingFar->value(), 250.0)
        << "the view distance";
}

// Movement keys: the one pressed last that is still held moves the camera, so
// releasing D while W is held flies on forward. The wheel steps the speed.
TEST_F(MainWinTest, HeldKeysFallBackAndTheWheelStepsTheSpeed)
{
    start({file("missions/a/scene2.bin")});
    ASSERT_EQ(window->tabs.bar->count(), 1);
    COrvikEngineWidget *view = window->engine;
    CCamera *camera = view->renderer.context.camera;
    ASSERT_TRUE(camera);
    QTest::keyPress(view, Qt::Key_W);
    EXPECT_TRUE(camera->forward);
    QTest::keyPress(view, Qt::Key_D);
    EXPECT_TRUE(camera->right);
    EXPECT_FALSE(camera->forward);
    QTest::keyRelease(view, Qt::Key_D);
    EXPECT_TRUE(camera->forward) << "W is still held";
    EXPECT_FALSE(camera->right);
    QTest::keyRelease(view, Qt::Key_W);
    EXPECT_FALSE(camera->forward);

    auto wheel = [&](int clicks) {
        QWheelEvent event(QPointF(10, 10), view->mapToGlobal(QPoint(10, 10)), QPoint(),
                          QPoint(0, 120 * clicks), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    };
    window->rollupBar->dsRollupBarSettingsCameraSpeed->setValue(1.0);
    wheel(1);
    EXPECT_FLOAT_EQ(camera->speed, 10.0f);
    EXPECT_TRUE(window->rollupBar->speedButtons[3]->isChecked());
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Camera speed: 10"));
    wheel(-2);
    EXPECT_FLOAT_EQ(camera->speed, 0.1f);
    window->rollupBar->dsRollupBarSettingsCameraSpeed->setValue(0.5);
    wheel(-1);
    EXPECT_FLOAT_EQ(camera->speed, 0.1f) << "from between two steps to the one below";
    wheel(5);
    EXPECT_FLOAT_EQ(camera->speed, 100.0f) << "no further than the last step";
}

// Files that are not missions are refused with one error line and a message box; no
// tab opens, Open Recent stays as it was and the progress bar comes to rest.
TEST_F(MainWinTest, FilesThatAreNotMissionsAreRefused)
{
    start();
    QStringList boxes;
    window->dialogs.errorBox = [&](QWidget *, const QString &text) { boxes << text; };
    auto write = [&](const char *name, const QByteArray &bytes) {
        QFile out(file(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file(name);
    };
    QDir(data.path()).mkpath(QStringLiteral("missions/a/text"));
    QByteArray otherChunk(16, '\0');
    otherChunk[0] = 0x22; // a cache.bin's root chunk
    otherChunk[1] = 0x40;
    otherChunk[2] = 16;
    const struct {
        QString path;
        const char *reason;
    } cases[] = {
        {write("picture.png", QByteArray("BM\x36\x00\x00\x00", 6) + QByteArray(60, 'x')), "Not a mission"},
        {write("notes.txt", "just some text\n"), "Not a mission"},
        {write("empty.bin", ""), "Not a mission"},
        {write("missions/a/text/scene2.bin", "not a chunk tree at all"), "Not a mission"},
        {write("cache.bin", otherChunk), "Not a mission"},
        {file("missions/nowhere/scene2.bin"), "Unable to load"},
        {file("missions"), "Not a regular file"}};
    for (const auto &c : cases) {
        boxes.clear();
        window->teConsole->clear();
        open(c.path);
        EXPECT_EQ(window->tabs.bar->count(), 0) << c.path.toStdString();
        ASSERT_EQ(boxes.size(), 1) << c.path.toStdString();
        EXPECT_TRUE(boxes[0].contains(c.reason)) << boxes[0].toStdString();
        const QString console = window->teConsole->toPlainText();
        EXPECT_EQ(console.count("ERROR"), 1) << console.toStdString();
        EXPECT_TRUE(console.contains(c.reason)) << console.toStdString();
        EXPECT_FALSE(console.contains("Done.")) << console.toStdString();
        EXPECT_TRUE(window->recent->list().isEmpty());
        EXPECT_GT(window->pbConsole->maximum(), 0) << "never a busy indicator";
        EXPECT_TRUE(window->frWelcome->isVisible());
    }
}

// Tabs are titled by the mission's folder name; five of them, with long names, leave
// the rollup bar whole and inside the window.
TEST_F(MainWinTest, ManyTabsKeepTheRollupBarInTheWindow)
{
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        const QString folder = QStringLiteral("missions/a_mission_folder_with_a_long_name_%1").arg(i);
        QDir(data.path()).mkpath(folder);
        const QString mission = data.path() + "/" + folder + "/scene2.bin";
        QFile::copy(file("missions/a/scene2.bin"), mission);
        paths << mission;
    }
    start();
    window->resize(1000, 600);
    settle();
    const int widthBefore = window->width(); // at least the docks' and the rollup bar's minimum
    for (const QString &path : paths)
        open(path);
    settle();
    ASSERT_EQ(window->tabs.bar->count(), 5);
    EXPECT_EQ(window->tabs.bar->tabText(2), QStringLiteral("a_mission_folder_with_a_long_name_2"));
    EXPECT_EQ(window->tabs.bar->tabToolTip(2), QDir::toNativeSeparators(paths[2]));
    QWidget *rollup = child<QWidget>("frRollupBar");
    ASSERT_TRUE(rollup);
    EXPECT_EQ(rollup->width(), 220);
    EXPECT_LE(rollup->mapTo(window.get(), QPoint(rollup->width(), 0)).x(), window->width());
    EXPECT_LE(window->width(), std::max(1000, widthBefore)) << "the tabs did not widen the window";
}

// The rollup bar shows the settings as soon as the engine exists, and a mission's load
// lets the window go on painting (timers and paint events run during it).
TEST_F(MainWinTest, TheWindowStaysAliveThroughStartAndLoad)
{
    window = std::make_unique<CMainWin>();
    window->startupDataPath = data.path();
    window->dialogs.openFileDialog = [this](QWidget *, const QString &, const QString &, const QString &) {
        return answer;
    };
    window->dialogs.errorBox = [](QWidget *, const QString &) {};
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([this]() { return window->engine != nullptr; }, 5000));
    QCheckBox *base = child<QCheckBox>("cbRollupBarSettingsRendererCategoryBase");
    ASSERT_TRUE(base);
    EXPECT_TRUE(base->isChecked()) << "filled from the settings at once, not a second later";

    bool ranDuringLoad = false;
    QTimer::singleShot(0, window.get(), [&]() { ranDuringLoad = window->engine->loading; });
    answer = file("missions/a/scene2.bin");
    window->menus.acOpen->trigger();
    EXPECT_EQ(window->tabs.bar->count(), 1);
    EXPECT_TRUE(ranDuringLoad) << "the event loop turned while the mission loaded";
    EXPECT_FALSE(window->engine->loading);
}

// During a load the window takes input: its tab says what loads over a bar that moves,
// menus open, what is opened meanwhile waits for the load, and Escape cancels it,
// leaving no tab, no mission and nothing the mission alone held.
TEST_F(MainWinTest, ALoadAnswersInputAndEscapeCancelsIt)
{
    makeWindowOnSample();
    showOnSample();
    COrvikEngineWidget *engine = window->engine;
    auto modelsHeld = [engine]() {
        return std::count_if(engine->models.models.begin(), engine->models.models.end(),
                             [](const C4dsModel &m) { return !m.path.empty(); });
    };
    auto texturesHeld = [engine]() {
        return std::count_if(engine->maps.maps.begin(), engine->maps.maps.end(),
                             [](const CMapEntry &m) { return !m.path.empty(); });
    };
    const auto modelsBefore = modelsHeld(), texturesBefore = texturesHeld();
    const QString mission = data.path() + "/sample/missions/sample/scene2.bin";
    const QString texture =
        data.path() + "/sample/maps/" + QDir(data.path() + "/sample/maps").entryList({"*.bmp"}).first();

    std::vector<int> seen;
    QString tabDuringLoad;
    bool pageShown = false, menuOpened = false, otherActionsWait = false;
    bool cancelled = false;
    QMetaObject::Connection pulses =
        QObject::connect(engine, &COrvikEngineWidget::loadProgress, [&](int permille) {
            seen.push_back(permille);
            if (cancelled || permille < 450)
                return;
            cancelled = true;
            tabDuringLoad = window->tabs.bar->tabText(window->tabs.bar->currentIndex());
            pageShown = window->loadingPage->isVisible() && window->loadingPage->bar->value() >= 450 &&
                        !engine->isVisible();
            QMenu *file = window->menuBar()->actions().first()->menu();
            file->popup(window->mapToGlobal(QPoint(10, 10)));
            menuOpened = file->isVisible();
            file->hide();
            otherActionsWait = !window->menus.acOpen->isEnabled() && !window->menus.acExport->isEnabled();
            window->openFile(texture); // waits for the load
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                            Qt::Key_Escape);
        });
    window->openFile(mission);
    QObject::disconnect(pulses);

    EXPECT_EQ(tabDuringLoad, QString::fromUtf8("Loading sample\u2026"));
    EXPECT_TRUE(pageShown) << "the view's place shows the load's own bar";
    EXPECT_TRUE(menuOpened);
    EXPECT_TRUE(otherActionsWait);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "the bar only moves forward";
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(engine->loading);
    EXPECT_TRUE(errorBoxes.isEmpty()) << "a cancel is no error";
    EXPECT_TRUE(window->teConsole->toPlainText().contains("Loading cancelled"));
    EXPECT_TRUE(engine->missions.missions.empty()) << "no half mission";
    EXPECT_EQ(modelsHeld(), modelsBefore);
    EXPECT_EQ(texturesHeld(), texturesBefore);
    EXPECT_FALSE(window->loadingPage->isVisible());
    // What was opened during the load opens after it; the mission loads whole again.
    ASSERT_TRUE(QTest::qWaitFor([this]() { return window->tabs.bar->count() == 1; }, 5000));
    EXPECT_TRUE(tabs().first().endsWith(".bmp"));
    EXPECT_TRUE(window->menus.acOpen->isEnabled());
    window->openFile(mission);
    EXPECT_EQ(tabs(), (QStringList{tabs().first(), "sample"}));
    EXPECT_EQ(engine->missions.missions.size(), 1u);
}

// What is open already is not opened again, however it is named: its tab comes to the
// front. The Data Browser's Export… writes a file without leaving a tab behind.
TEST_F(MainWinTest, OpeningWhatIsOpenShowsItsTab)
{
    makeWindowOnSample();
    showOnSample();
    const QString sample = data.path() + "/sample";
    const QString mission = sample + "/missions/sample/scene2.bin";
    const QString model = sample + "/models/crate.4ds";
    const QString texture = sample + "/maps/brick.bmp";
    window->openFile(mission);
    window->openFile(model);
    window->openFile(texture);
    ASSERT_EQ(window->tabs.bar->count(), 3);
    window->openFile(sample + "/missions/../missions/sample/scene2.bin");
    EXPECT_EQ(window->tabs.bar->currentIndex(), 0);
    window->openFile(model);
    EXPECT_EQ(window->tabs.bar->currentIndex(), 1);
    const QString workingFolder = QDir::currentPath();
    QDir::setCurrent(sample);
    window->openFile(QStringLiteral("maps/brick.bmp"));
    QDir::setCurrent(workingFolder);
    EXPECT_EQ(window->tabs.bar->currentIndex(), 2);
    EXPECT_EQ(window->tabs.bar->count(), 3);
    EXPECT_EQ(window->engine->missions.missions.size(), 1u);
    EXPECT_TRUE(window->statusBar()->currentMessage().contains("open already"));

    QTemporaryDir out;
    const QString other = sample + "/models/" + QDir(sample + "/models").entryList({"*.4ds"}).first();
    ASSERT_NE(other, model);
    EXPECT_EQ(window->exports->exportFile(other, out.path() + "/other.glb"), out.path() + "/other.glb");
    EXPECT_TRUE(QFileInfo(out.path() + "/other.glb").size() > 0);
    EXPECT_EQ(window->exports->exportFile(model, out.path() + "/open.glb"), out.path() + "/open.glb");
    EXPECT_EQ(window->tabs.bar->count(), 3) << "no tab added for an export";
    EXPECT_EQ(window->tabs.bar->currentIndex(), 2) << "nor the current one changed";
}

// The window fits a small screen: it shrinks to 640 x 400 with and without a mission,
// and at 1280 x 800 the lists beside the view are wide enough to read while the view
// keeps most of the width.
TEST_F(MainWinTest, TheWindowFitsASmallScreen)
{
    start();
    auto fits = [this](int width, int height) {
        return QTest::qWaitFor(
            [&]() {
                window->resize(width, height);
                return window->width() <= width && window->height() <= height;
            },
            2000);
    };
    EXPECT_TRUE(fits(640, 400)) << window->width() << " x " << window->height();
    open(file("missions/a/scene2.bin"));
    EXPECT_TRUE(fits(640, 400)) << window->width() << " x " << window->height();
    EXPECT_TRUE(fits(1280, 800));
    window->docks.arrange(); // as on a first run at this size
    settle();
    EXPECT_GE(window->panels->dwOutliner->width(), 260);
    EXPECT_GE(window->panels->dwInspector->width(), 260);
    EXPECT_TRUE(window->panels->dwInspector->isVisible()) << "beside the outliner, not a tab behind it";
    EXPECT_GE(window->engine->width(), 1280 / 2);
    const QList<QDockWidget *> withOutliner = window->tabifiedDockWidgets(window->panels->dwOutliner);
    EXPECT_TRUE(withOutliner.contains(window->browser->dwDataBrowser));
    // The far clipping range in its box whole ("1000", not "1000.0" under the arrows).
    QDoubleSpinBox *far = window->rollupBar->dsRollupBarSettingsCameraClippingFar;
    far->setValue(1000);
    // A line edit keeps two pixels either side of its text.
    QLineEdit *farText = far->findChild<QLineEdit *>();
    EXPECT_LE(far->fontMetrics().horizontalAdvance(far->text()) + 4, farText->contentsRect().width())
        << far->text().toStdString();
    // The Data Browser's four lists each show their whole title, none behind an arrow.
    window->browser->dwDataBrowser->raise();
    settle();
    QTabBar *lists = window->browser->dwDataBrowser->findChild<QTabWidget *>("twData")->tabBar();
    for (int i = 0; i < lists->count(); ++i) {
        EXPECT_LE(lists->tabRect(i).right(), lists->width()) << i;
        EXPECT_GE(lists->tabRect(i).width(), lists->fontMetrics().horizontalAdvance(lists->tabText(i)))
            << lists->tabText(i).toStdString() << " whole";
    }

    // Squeezed small, the docks widen again once the window is large; a model tab's
    // level chooser leaves the tabs their room.
    ASSERT_TRUE(window->openModel(file("missions/a/scene.4ds")));
    EXPECT_TRUE(fits(640, 400)) << window->width() << " x " << window->height();
    settle();
    EXPECT_GE(window->tabs.bar->width(), 120);
    EXPECT_FALSE(window->modelControls->animationBar->cbLoop->isVisible()) << "the bar keeps what matters";
    window->resize(1260, 780);
    settle();
    EXPECT_GE(window->panels->dwOutliner->width(), 250);
    EXPECT_GE(window->panels->dwInspector->width(), 250);
    EXPECT_TRUE(window->modelControls->animationBar->cbLoop->isVisible());
}

TEST_F(MainWinTest, TabsAndMissionsStayInStep)
{
    start();
    EXPECT_FALSE(window->menus.acCloseMission->isEnabled());
    window->menus.acCloseMission->trigger(); // nothing open: nothing happens
    answer.clear();
    window->menus.acOpen->trigger(); // a cancelled dialog changes nothing
    EXPECT_EQ(window->tabs.bar->count(), 0);
    EXPECT_FALSE(window->engine->isVisible());

    for (const char *name : {"b", "c"}) {
        QDir(data.path()).mkpath(QStringLiteral("missions/") + name);
        for (const char *part : {"/scene.4ds", "/scene2.bin"})
            QFile::copy(file("missions/a") + part, file("missions/") + name + part);
    }
    for (const char *name : {"a", "b", "c"})
        open(file("missions/") + name + "/scene2.bin");
    open(file("missions/a/scene2.bin")); // open already: its tab comes to the front
    EXPECT_EQ(window->tabs.bar->currentIndex(), 0);
    window->tabs.bar->setCurrentIndex(2);
    open(file("missions/missing/scene2.bin")); // fails: no tab, no mission left behind
    ASSERT_EQ(window->tabs.bar->count(), 3);
    EXPECT_EQ(errorBoxes.size(), 1) << "the user is told";
    EXPECT_EQ(window->engine->missions.missions.size(), 3u);
    EXPECT_TRUE(window->engine->isVisible());
    EXPECT_TRUE(window->menus.acCloseMission->isEnabled());
    EXPECT_EQ(window->engine->missions.activeIndex, 2);

    // Each tab keeps the outliner's filter it was given.
    QLineEdit *filter = child<QLineEdit>("leOutlinerFilter");
    QTest::keyClicks(filter, "kind:mesh");
    const QString countLine = child<QLabel>("lbOutlinerCount")->text();
    EXPECT_TRUE(countLine.endsWith(" match") && countLine.contains(" of ")) << countLine.toStdString();
    window->tabs.bar->setCurrentIndex(1);
    EXPECT_TRUE(filter->text().isEmpty());
    EXPECT_FALSE(child<QLabel>("lbOutlinerCount")->text().contains(" match"));
    window->tabs.bar->setCurrentIndex(2);
    EXPECT_EQ(filter->text(), "kind:mesh");
    EXPECT_EQ(child<QLabel>("lbOutlinerCount")->text(), countLine);
    window->tabs.bar->setCurrentIndex(1);
    EXPECT_EQ(window->engine->missions.activeIndex, 1);
    EXPECT_EQ(window->engine->renderer.context.camera, &window->engine->missions.missions[1]->camera);
    CMission *second = window->engine->missions.missions[1].get();
    emit window->tabs.bar->tabCloseRequested(0); // a tab before the current one
    EXPECT_EQ(window->tabs.bar->count(), 2);
    EXPECT_EQ(window->engine->missions.active, second);
    EXPECT_EQ(window->tabs.bar->currentIndex(), window->engine->missions.activeIndex);
    window->menus.acCloseMission->trigger(); // the active one
    EXPECT_EQ(window->tabs.bar->count(), 1);
    EXPECT_EQ(window->tabs.bar->currentIndex(), window->engine->missions.activeIndex);
    window->menus.acCloseMission->trigger(); // the last one
    EXPECT_EQ(window->tabs.bar->count(), 0);
    EXPECT_EQ(window->engine->missions.activeIndex, -1);
    EXPECT_EQ(window->engine->renderer.context.camera, nullptr);
    EXPECT_FALSE(window->engine->isVisible());
    EXPECT_FALSE(window->menus.acCloseMission->isEnabled());
    EXPECT_DOUBLE_EQ(window->rollupBar->dsRollupBarSettingsCameraSpeed->value(), 1.0);
    EXPECT_DOUBLE_EQ(window->rollupBar->dsRollupBarSettingsCameraClippingNear->value(), 0.01);
    EXPECT_DOUBLE_EQ(window->rollupBar->dsRollupBarSettingsCameraClippingFar->value(), 1000.0);
}

TEST_F(MainWinTest, RollupBarReachesSettingsAndRenderer)
{
    start();
    EXPECT_EQ(window->rollupBar->lbRollupBarSettingsShadingMaxLights->text(), "Max lights (8):");
    EXPECT_EQ(window->rollupBar->lbRollupBarSettingsShadingLightmaps->text(), "Lightmap (1):");
    window->rollupBar->hsRollupBarSettingsShadingMaxLights->setValue(3);
    EXPECT_EQ(window->rollupBar->lbRollupBarSettingsShadingMaxLights->text(), "Max lights (3):");
    EXPECT_EQ(window->engine->renderer.context.shadingMaxLights, 3);
    // A three-state box says what its states do; off and on again is on, not the third
    // state, which Shift+click gives.
    QCheckBox *occluders = child<QCheckBox>("cbRollupBarSettingsRendererMeshesOccluders");
    ASSERT_TRUE(occluders);
    EXPECT_TRUE(occluders->toolTip().contains("Shift+click")) << occluders->toolTip().toStdString();
    EXPECT_EQ(occluders->checkState(), Qt::Checked);
    QTest::mouseClick(occluders, Qt::LeftButton, Qt::NoModifier, QPoint(5, occluders->height() / 2));
    EXPECT_EQ(occluders->checkState(), Qt::Unchecked);
    EXPECT_EQ(window->engine->renderer.context.meshOccluders, 0);
    QTest::mouseClick(occluders, Qt::LeftButton, Qt::NoModifier, QPoint(5, occluders->height() / 2));
    EXPECT_EQ(occluders->checkState(), Qt::Checked);
    EXPECT_EQ(window->engine->renderer.context.meshOccluders, 2);
    QTest::keyPress(occluders, Qt::Key_Shift);
    QTest::mouseClick(occluders, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, occluders->height() / 2));
    QTest::keyRelease(occluders, Qt::Key_Shift);
    EXPECT_EQ(occluders->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(window->engine->renderer.context.meshOccluders, 1);
    occluders->setCheckState(Qt::Checked);
    for (const char *name :
         {"cbRollupBarSettingsRendererMeshesSectors", "cbRollupBarSettingsRendererMeshesHidden",
          "cbRollupBarSettingsRendererMeshesAreas", "cbRollupBarSettingsShadingAlpha"})
        EXPECT_FALSE(child<QCheckBox>(name)->toolTip().isEmpty()) << name;

    // The lightmap label keeps its word when its slider moves.
    window->rollupBar->hsRollupBarSettingsShadingLightmaps->setValue(2);
    EXPECT_EQ(window->rollupBar->lbRollupBarSettingsShadingLightmaps->text(), "Lightmap (2):");
    window->rollupBar->hsRollupBarSettingsShadingLightmaps->setValue(1);

    QCheckBox *fog = child<QCheckBox>("cbRollupBarSettingsShadingFog");
    ASSERT_TRUE(fog);
    EXPECT_TRUE(fog->isChecked()) << "filled from the settings";
    fog->click();
    EXPECT_EQ(window->engine->getSetting("RendererShading", "Fog"), "0");
    EXPECT_EQ(window->engine->renderer.context.shadingFog, 0);

    window->rollupBar->cbRollupBarSettingsShadingDiffuse->click(); // off: the combo's texture instead
    EXPECT_TRUE(window->rollupBar->cbRollupBarSettingsShadingDiffuse2->isEnabled());
    EXPECT_EQ(window->engine->getSetting("RendererShading", "Diffuse"), "31");
    window->rollupBar->cbRollupBarSettingsShadingDiffuse2->setCurrentIndex(0);
    EXPECT_EQ(window->engine->renderer.context.shadingDiffuse, 28);

    child<QRadioButton>("rbRollupBarSettingsRendererModeWireframe")->click();
    EXPECT_EQ(window->engine->getSetting("RendererMode", "Mode"), "2");

    window.reset(); // settings.ini is written when the engine goes
    CIni saved;
    CLogger log;
    log.mirrorToStderr = false;
    CFilesystem files;
    files.init(&log);
    saved.init(&files, &log);
    ASSERT_EQ(saved.load(settingsPath, OPEN_READ_SETTINGS), 0);
    EXPECT_EQ(saved.getValue("RendererShading", "Fog"), "0");
    EXPECT_EQ(saved.getValue("RendererShading", "MaxLights"), "3");
}

TEST_F(MainWinTest, HelpOpensTheAtlasSelfTestAndTheProgramGoesOn)
{
    start();
    EXPECT_EQ(window->menus.acExit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(window->menus.acShortcuts->shortcut(), QKeySequence(Qt::Key_F1));
    window->menus.acAtlasTest->trigger();
    ASSERT_TRUE(window->atlasWindow);
    EXPECT_TRUE(window->atlasWindow->isVisible());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->teConsole->toPlainText().contains("12"));
    const QPixmap picture = static_cast<QLabel *>(window->atlasWindow)->pixmap(Qt::ReturnByValue);
    EXPECT_GT(picture.width(), 0);
}

TEST_F(MainWinTest, WelcomePanelRecentMissionsAndDrops)
{
    start();
    EXPECT_TRUE(window->frWelcome->isVisible()) << "no mission open: the welcome panel";
    EXPECT_FALSE(window->menus.mnRecent->isEnabled());
    const QString mission = file("missions/a/scene2.bin");

    // A dropped scene2.bin opens; other files than missions, models and textures are refused.
    QFile notes(file("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("just some text\n");
    notes.close();
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(mission), QUrl::fromLocalFile(file("notes.txt"))});
    EXPECT_TRUE(window->openDropped(&dropped));
    ASSERT_EQ(window->tabs.bar->count(), 1);
    EXPECT_FALSE(window->frWelcome->isVisible());
    EXPECT_TRUE(window->engine->isVisible());
    EXPECT_EQ(window->recent->list(), QStringList{mission});
    ASSERT_EQ(window->menus.mnRecent->actions().size(), 1);

    window->menus.acCloseMission->trigger();
    EXPECT_TRUE(window->frWelcome->isVisible());
    EXPECT_EQ(window->frWelcome->lwWelcomeRecent->count(), 1);
    window->menus.mnRecent->actions()[0]->trigger(); // reopens from the menu
    EXPECT_EQ(window->tabs.bar->count(), 1);
    EXPECT_EQ(window->recent->list().size(), 1) << "the same mission is listed once";

    window->menus.acExit->trigger(); // closes the window the normal way
    EXPECT_FALSE(window->isVisible());
}

// A game folder with only the archives: its missions are listed on the welcome panel
// and in File > Open Mission from Game Data, and open from either, as from Open Recent.
TEST_F(MainWinTest, MissionsInsideArchivesAreListedAndOpen)
{
    QDir(data.path()).removeRecursively();
    QDir().mkpath(data.path());
    CArchiveKeys keys;
    ASSERT_TRUE(knownArchiveKeys("A1", keys));
    gamewriter::dta::Options options;
    options.k1 = keys.k1;
    options.k2 = keys.k2;
    gamewriter::fourds::Model ground;
    ground.meshes = {gamewriter::fourds::box("ground", 2, 0)};
    std::vector<gamewriter::dta::File> files;
    for (const char *name : {"TOWN", "freeride"}) {
        files.push_back(
            {std::string("MISSIONS\\") + name + "\\SCENE.4DS", gamewriter::fourds::write(ground)});
        files.push_back(
            {std::string("MISSIONS\\") + name + "\\SCENE2.BIN", sc::write(sc::scene(sc::Scene()))});
    }
    files.push_back({"MISSIONS\\README.TXT", {'x'}});
    ASSERT_TRUE(gamewriter::writeFile(file("A1.dta").toStdString(), gamewriter::dta::write(files, options)));

    start();
    QStringList names;
    for (int i = 0; i < window->frWelcome->lwWelcomeMissions->count(); ++i)
        names << window->frWelcome->lwWelcomeMissions->item(i)->text();
    EXPECT_EQ(names, (QStringList{"FREERIDE", "TOWN"})) << "the archive stores names in upper case";

    QStringList offered;
    window->dialogs.missionDialog = [&](QWidget *, const QStringList &missions) {
        offered = missions;
        return missions.value(1);
    };
    EXPECT_EQ(window->menus.acOpenGameMission->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    window->menus.acOpenGameMission->trigger();
    EXPECT_EQ(offered, (QStringList{data.path() + "/MISSIONS/FREERIDE/SCENE2.BIN",
                                    data.path() + "/MISSIONS/TOWN/SCENE2.BIN"}));
    ASSERT_EQ(window->tabs.bar->count(), 1);
    EXPECT_EQ(window->engine->missions.active->state, MISSION_LOADED);
    EXPECT_FALSE(window->teConsole->toPlainText().contains("ERROR"))
        << window->teConsole->toPlainText().toStdString();

    window->menus.acCloseMission->trigger();
    window->frWelcome->lwWelcomeMissions->setCurrentRow(0);
    emit window->frWelcome->lwWelcomeMissions->itemActivated(window->frWelcome->lwWelcomeMissions->item(0));
    ASSERT_EQ(window->tabs.bar->count(), 1);
    EXPECT_EQ(window->engine->missions.active->state, MISSION_LOADED);
    window->menus.acCloseMission->trigger();
    window->menus.mnRecent->actions()[0]->trigger(); // and again from Open Recent
    ASSERT_EQ(window->tabs.bar->count(), 1);
    EXPECT_EQ(window->engine->missions.active->state, MISSION_LOADED);

    // Copy Path of an archived file names the archive and the name inside it; a loose
    // one its path. Without a file manager, Show in File Manager says so.
    CDataBrowser *browser = window->browser;
    CCatalogueEntry archived;
    archived.path = "MISSIONS/TOWN/SCENE2.BIN";
    archived.source = "A1.dta";
    EXPECT_EQ(browser->copyablePath(archived),
              QDir::toNativeSeparators(data.path() + "/A1.dta") + ": MISSIONS/TOWN/SCENE2.BIN");
    CCatalogueEntry loose;
    loose.path = "models/x.4ds";
    loose.source = "loose";
    EXPECT_EQ(browser->copyablePath(loose), QDir::toNativeSeparators(data.path() + "/models/x.4ds"));
    browser->openUrl = [](const QUrl &) { return false; };
    EXPECT_FALSE(browser->showInFileManager(data.path() + "/models/x.4ds"));
    EXPECT_TRUE(window->statusBar()->currentMessage().startsWith("No file manager could show"))
        << window->statusBar()->currentMessage().toStdString();
}

TEST(MissionPicker, FiltersByNameAndGivesThePath)
{
    const QStringList served = {"missions/tutorial/scene2.bin",
                                "MISSIONS/FREERIDE/SCENE2.BIN",
                                "missions/freeride/scene.4ds",
                                "missions/mise01/sub/scene2.bin",
                                "maps/scene2.bin",
                                "MISSIONS/FREERITP/Scene2.bin"};
    const QStringList missions = missionsAmong(QStringLiteral("/game"), served);
    EXPECT_EQ(missions,
              (QStringList{"/game/MISSIONS/FREERIDE/SCENE2.BIN", "/game/MISSIONS/FREERITP/Scene2.bin",
                           "/game/missions/tutorial/scene2.bin"}));
    CMissionPicker picker(nullptr, missions);
    EXPECT_EQ(picker.chosen(), missions[0]) << "the first is chosen at the start";
    picker.leFilter->setText(QStringLiteral("ritp"));
    EXPECT_EQ(picker.chosen(), missions[1]);
    int shown = 0;
    for (int i = 0; i < picker.lwMissions->count(); ++i)
        shown += picker.lwMissions->item(i)->isHidden() ? 0 : 1;
    EXPECT_EQ(shown, 1);
    picker.leFilter->setText(QStringLiteral("nothing"));
    EXPECT_EQ(picker.chosen(), QString());
}

namespace {
// The difference in brightness between a label's background (its corner) and the
// pixel that differs from it most: its text.
int contrastOf(QLabel *label)
{
    // Grabbed through its window, so that what lies behind a transparent label counts.
    QWidget *top = label->window();
    const QImage image = top->grab(QRect(label->mapTo(top, QPoint(0, 0)), label->size())).toImage();
    if (image.isNull() || image.width() < 2)
        return 0;
    const int background = qGray(image.pixel(0, 0));
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            most = std::max(most, std::abs(qGray(image.pixel(x, y)) - background));
    return most;
}
} // namespace

// Every dialog the program shows is legible under the theme: the file dialog's labels
// and a message box's text stand out from their background.
TEST_F(MainWinTest, DialogsAreLegibleUnderTheTheme)
{
    start();
    QFileDialog files(window.get(), QStringLiteral("Open Mission"), data.path(),
                      QStringLiteral("Mafia Mission (scene2.bin)"));
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.show();
    settle();
    int labels = 0;
    for (QLabel *label : files.findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        ++labels;
        EXPECT_GT(contrastOf(label), 100) << label->text().toStdString();
    }
    EXPECT_GE(labels, 3) << "Look in, File name, Files of type";
    files.close();

    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quarlow"),
                    QStringLiteral("The mission could not be opened."), QMessageBox::Close, window.get());
    box.show();
    settle();
    QLabel *text = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    ASSERT_TRUE(text);
    EXPECT_GT(contrastOf(text), 100);
    box.close();
}

// Ctrl+click picks what the view shows there; the outliner, the inspector and the status
// bar follow; F frames it, Escape clears it; a row of the outliner selects its object.
TEST_F(MainWinTest, PickingSelectsAndThePanelsFollow)
{
    gamewriter::fourds::Model crate;
    gamewriter::fourds::Material painted;
    painted.diffuseName = "red.bmp";
    crate.materials = {painted};
    crate.meshes = {gamewriter::fourds::box("crate", 0.5f, 1)};
    gamewriter::writeFile(file("models/crate.4ds").toStdString(), gamewriter::fourds::write(crate));
    sc::Object placed;
    placed.type = 4;
    placed.name = "Crate";
    placed.model = "crate";
    placed.position = sc::Vec3{0, 0, 8};
    sc::Scene scene;
    scene.objects = {placed};
    gamewriter::writeFile(file("missions/a/scene2.bin").toStdString(), sc::write(sc::scene(scene)));
    start({file("missions/a/scene2.bin")});
    COrvikEngineWidget *engine = window->engine;
    CMission &mission = *engine->missions.active;
    mission.camera.x = mission.camera.y = 0;
    mission.camera.z = -10;
    mission.camera.rx = mission.camera.ry = 0;
    QTreeView *outliner = child<QTreeView>("tvOutliner");
    QTreeWidget *inspector = child<QTreeWidget>("twInspector");
    ASSERT_NE(outliner, nullptr);
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(child<QLabel>("lbOutlinerCount")->text(), "1 object, 0 cached");
    EXPECT_TRUE(child<QRadioButton>("rbRollupBarSettingsRendererModePick")->isEnabled());

    // The scene model's box fills the middle of the view.
    const QPoint middle(engine->width() / 2, engine->height() / 2);
    QTest::mouseClick(engine, Qt::LeftButton, Qt::ControlModifier, middle);
    ASSERT_EQ(mission.selection.kind, CSelection::SCENE_MESH);
    EXPECT_EQ(outliner->currentIndex().data().toString(), "ground");
    ASSERT_GT(inspector->topLevelItemCount(), 2);
    EXPECT_EQ(inspector->topLevelItem(0)->text(0), "Name");
    EXPECT_EQ(inspector->topLevelItem(0)->text(1), "ground");
    EXPECT_EQ(window->statusBar()->currentMessage(), "Selected: ground (mesh)");
    window->menus.acCopyRecord->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Name: ground\nKind: mesh\n"))
        << QApplication::clipboard()->text().toStdString();

    // A plain click in Solid mode only looks; in Pick mode it picks.
    QTest::mouseClick(engine, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(mission.selection.kind, CSelection::SCENE_MESH);
    child<QRadioButton>("rbRollupBarSettingsRendererModePick")->click();
    QTest::mouseClick(engine, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_TRUE(mission.selection.empty()) << "nothing drawn in the corner";
    EXPECT_EQ(inspector->topLevelItemCount(), 0);
    EXPECT_FALSE(outliner->currentIndex().isValid());

    // A row selects its object; F frames it at about half the view, keeping the direction.
    QModelIndex crateRow;
    for (int top = 0; top < outliner->model()->rowCount(); ++top) {
        const QModelIndex parent = outliner->model()->index(top, 0);
        for (int i = 0; i < outliner->model()->rowCount(parent); ++i)
            if (outliner->model()->index(i, 0, parent).data().toString() == "Crate")
                crateRow = outliner->model()->index(i, 0, parent);
    }
    ASSERT_TRUE(crateRow.isValid());
    outliner->setCurrentIndex(crateRow);
    ASSERT_EQ(mission.selection.kind, CSelection::OBJECT);
    EXPECT_EQ(window->statusBar()->currentMessage(), "Selected: Crate (model)");
    // Squeezed, every value keeps its whole text: the column widens past the dock.
    window->panels->dwInspector->setFloating(true);
    window->panels->dwInspector->resize(160, 300);
    settle();
    for (int i = 0; i < inspector->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = inspector->topLevelItem(i);
        EXPECT_GE(inspector->columnWidth(1), inspector->fontMetrics().horizontalAdvance(item->text(1)))
            << item->text(0).toStdString() << ": " << item->text(1).toStdString();
        EXPECT_EQ(item->toolTip(1), item->text(1));
    }
    window->panels->dwInspector->setFloating(false);

    // Export Selection writes the crate alone, where it stands.
    QTemporaryDir out;
    QString suggested;
    window->dialogs.saveFileDialog = [&](QWidget *, const QString &, const QString &name, const QString &) {
        suggested = name;
        return out.path() + "/crate.gltf";
    };
    ASSERT_EQ(window->exports->exportSelection(), out.path() + "/crate.gltf");
    EXPECT_TRUE(suggested.endsWith("/a_Crate.glb")) << suggested.toStdString();
    QFile written(out.path() + "/crate.gltf");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QJsonObject exported = QJsonDocument::fromJson(written.readAll()).object();
    QStringList names;
    QJsonArray crateMatrix;
    for (const QJsonValue &node : exported["nodes"].toArray()) {
        names << node.toObject()["name"].toString();
        if (node.toObject()["name"].toString() == "Crate")
            crateMatrix = node.toObject()["matrix"].toArray();
    }
    EXPECT_TRUE(names.contains("Crate")) << names.join(",").toStdString();
    EXPECT_TRUE(names.contains("crate")) << "its model's mesh";
    EXPECT_FALSE(names.contains("ground")) << "nothing else of the mission";
    EXPECT_FALSE(names.contains("scene.4ds"));
    ASSERT_EQ(crateMatrix.size(), 16);
    EXPECT_EQ(crateMatrix[14].toDouble(), 8.0) << "at its world place";
    window->menus.acFrameSelection->trigger();
    // From above and outside, looking down at it at 30 degrees, the heading kept.
    const float distance = std::sqrt(3.0f) * 0.5f / (std::tan(3.14159265f / 6) * 0.5f);
    EXPECT_NEAR(mission.camera.z, 8 - distance * std::cos(3.14159265f / 6), 0.01f);
    EXPECT_NEAR(mission.camera.y, distance * std::sin(3.14159265f / 6), 0.01f);
    EXPECT_NEAR(mission.camera.x, 0, 0.01f);
    EXPECT_EQ(mission.camera.rx, 30);
    EXPECT_EQ(mission.camera.ry, 0);
    window->menus.acClearSelection->trigger();
    EXPECT_TRUE(mission.selection.empty());
    EXPECT_TRUE(window->exports->exportSelection(out.path() + "/none.glb").isEmpty());
    EXPECT_TRUE(window->statusBar()->currentMessage().startsWith("Nothing selected"));

    // The camera copied in the command-line tool's form, and set from typed numbers.
    window->menus.acCopyCamera->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QString("0,%1,%2,30,0")
                                                     .arg(double(mission.camera.y), 0, 'g', 7)
                                                     .arg(double(mission.camera.z), 0, 'g', 7));
    window->dialogs.positionDialog = [](QWidget *, const QString &) {
        return QStringLiteral("1, 2, 3, 10, 20");
    };
    window->menus.acGoToPosition->trigger();
    EXPECT_EQ(mission.camera.x, 1);
    EXPECT_EQ(mission.camera.y, 2);
    EXPECT_EQ(mission.camera.z, 3);
    EXPECT_EQ(mission.camera.rx, 10);
    EXPECT_EQ(mission.camera.ry, 20);
    window->dialogs.positionDialog = [](QWidget *, const QString &) { return QStringLiteral("north"); };
    window->menus.acGoToPosition->trigger();
    EXPECT_EQ(mission.camera.x, 1) << "a text that is no position leaves the camera";

    // The filter keeps matches with their ancestors, also while it hides the selection;
    // a pick of something it hides clears it.
    window->dialogs.positionDialog = [](QWidget *, const QString &) { return QStringLiteral("0,0,-10,0,0"); };
    window->menus.acGoToPosition->trigger();
    QTest::mouseClick(engine, Qt::LeftButton, Qt::ControlModifier, middle);
    ASSERT_EQ(mission.selection.kind, CSelection::SCENE_MESH);
    QTest::keyClicks(child<QLineEdit>("leOutlinerFilter"), "CRA");
    EXPECT_EQ(child<QLineEdit>("leOutlinerFilter")->text(), "CRA");
    EXPECT_TRUE(child<QLabel>("lbOutlinerCount")->text().startsWith("1 of "))
        << child<QLabel>("lbOutlinerCount")->text().toStdString();
    ASSERT_EQ(outliner->model()->rowCount(), 1);
    EXPECT_EQ(outliner->model()->index(0, 0).data().toString(), "scene2.bin");
    EXPECT_FALSE(outliner->currentIndex().isValid());
    EXPECT_EQ(mission.selection.kind, CSelection::SCENE_MESH) << "still selected in the view";
    window->menus.acClearSelection->trigger();
    QTest::mouseClick(engine, Qt::LeftButton, Qt::ControlModifier, middle);
    EXPECT_TRUE(child<QLineEdit>("leOutlinerFilter")->text().isEmpty());
    EXPECT_EQ(outliner->currentIndex().data().toString(), "ground");
}

// Where the user put the outliner and the inspector is where they are after a restart.
TEST_F(MainWinTest, TheDocksAreRememberedAcrossRuns)
{
    start();
    QDockWidget *inspector = child<QDockWidget>("dwInspector");
    ASSERT_NE(inspector, nullptr);
    EXPECT_FALSE(inspector->isHidden());
    inspector->close();
    window->close();
    window.reset(); // the engine writes settings.ini
    start();
    // The saved layout is put back once the window has been laid out.
    EXPECT_TRUE(QTest::qWaitFor([this]() { return child<QDockWidget>("dwInspector")->isHidden(); }, 3000));
    EXPECT_FALSE(child<QDockWidget>("dwOutliner")->isHidden());

    // Left on a large screen with the Data Browser on the left, the layout is arranged
    // again on this small one (the docks in one column beside the view); the closed
    // Inspector stays closed.
    window->addDockWidget(Qt::LeftDockWidgetArea, window->browser->dwDataBrowser);
    window->close();
    window.reset();
    {
        QFile ini(QString::fromStdString(settingsPath));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        QByteArray text = ini.readAll();
        ini.close();
        ASSERT_TRUE(text.contains("StateScreen=small")) << "the test screen is 1280 wide";
        text.replace("StateScreen=small", "StateScreen=large");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text);
    }
    start();
    EXPECT_TRUE(QTest::qWaitFor(
        [this]() {
            return window->tabifiedDockWidgets(window->panels->dwOutliner)
                .contains(window->browser->dwDataBrowser);
        },
        3000));
    EXPECT_TRUE(child<QDockWidget>("dwInspector")->isHidden());
}

// A model and textures in tabs of their own beside a mission: the model on start from
// the data folder, orbited, zoomed, framed, its level of detail chosen; a texture at 1:1
// with its facts, zoomed and fitted; a texture that cannot be read shows the marker.
TEST_F(MainWinTest, ModelsAndTexturesOpenInTabsOfTheirOwn)
{
    using namespace gamewriter::fourds;
    Model lods;
    Mesh mesh = box("body", 1, 0);
    mesh.lods = {gridBox({1, 1, 1}, 3, 0), gridBox({1, 1, 1}, 2, 0), gridBox({1, 1, 1}, 1, 0)};
    mesh.lods[0].ratio = 10;
    mesh.lods[1].ratio = 100;
    mesh.lods[2].ratio = 0;
    lods.meshes = {mesh};
    gamewriter::writeFile(file("models/lods.4ds").toStdString(), write(lods));
    QDir(data.path()).mkpath(QStringLiteral("maps"));
    gamewriter::Bmp picture;
    picture.width = 4;
    picture.height = 2;
    // Bottom row red, top row blue.
    picture.pixels = {0xffff0000, 0xffff0000, 0xffff0000, 0xffff0000,
                      0xff0000ff, 0xff0000ff, 0xff0000ff, 0xff0000ff};
    gamewriter::writeFile(file("maps/two rows.bmp").toStdString(), picture.bytes());
    gamewriter::writeFile(file("maps/broken.bmp").toStdString(), {'B', 'M', 1, 2, 3});
    gamewriter::Bmp wide;
    wide.width = 3000;
    wide.height = 8;
    wide.pixels.assign(3000 * 8, 0xff808080);
    gamewriter::writeFile(file("maps/wide.bmp").toStdString(), wide.bytes());

    // On start: a mission and a model named inside the data folder.
    start({file("missions/a/scene2.bin"), QStringLiteral("models/lods.4ds")});
    EXPECT_EQ(tabs(), (QStringList{"a", "lods.4ds"}));
    COrvikEngineWidget *engine = window->engine;
    ASSERT_NE(engine->modelView, nullptr);
    CModelView &view = *engine->modelView;
    EXPECT_EQ(engine->renderer.context.camera, &view.camera);
    EXPECT_TRUE(engine->isVisible());
    EXPECT_EQ(child<QLabel>("lbOutlinerCount")->text(), "No mission");
    // The keys fly at the model's scale: a box of 2 units crossed in about a second.
    EXPECT_DOUBLE_EQ(window->rollupBar->dsRollupBarSettingsCameraSpeed->value(), 0.06);

    // Left drag turns around the model at the same distance; the wheel comes closer;
    // Home frames it again.
    const float distance = view.distance, yaw = view.camera.ry;
    QTest::mousePress(engine, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QMouseEvent drag(QEvent::MouseMove, QPointF(150, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(engine, &drag);
    QTest::mouseRelease(engine, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    EXPECT_NEAR(view.camera.ry, yaw + 20, 0.01f);
    const float dx = view.camera.x - view.target.x, dy = view.camera.y - view.target.y,
                dz = view.camera.z - view.target.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), distance, 0.01f);
    QWheelEvent wheel(QPointF(50, 50), engine->mapToGlobal(QPoint(50, 50)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(engine, &wheel);
    EXPECT_LT(view.distance, distance);
    QTest::keyClick(engine, Qt::Key_Home);
    EXPECT_NEAR(view.distance, distance, 0.01f);

    // Each level of detail on demand; the label says which one is drawn. A model opens at
    // its most detailed level, "by distance" one choice away.
    QComboBox *lod = child<QComboBox>("cbModelLod");
    ASSERT_TRUE(lod->isVisible());
    ASSERT_EQ(lod->count(), 4); // by distance, then the three levels
    EXPECT_EQ(lod->currentIndex(), 1);
    EXPECT_EQ(view.forcedLod, 0);
    engine->repaint();
    EXPECT_EQ(child<QLabel>("lbModelLod")->text(), "drawn: LOD 0 of 3");
    lod->setCurrentIndex(0);
    EXPECT_EQ(view.forcedLod, -1);
    lod->setCurrentIndex(3);
    EXPECT_EQ(view.forcedLod, 2);
    engine->repaint();
    EXPECT_EQ(child<QLabel>("lbModelLod")->text(), "drawn: LOD 2 of 3");

    // The mission's tab is the mission's again.
    window->tabs.bar->setCurrentIndex(0);
    EXPECT_EQ(engine->modelView, nullptr);
    EXPECT_EQ(engine->renderer.context.camera, &engine->missions.active->camera);
    EXPECT_FALSE(lod->isVisible());
    EXPECT_EQ(child<QLabel>("lbOutlinerCount")->text(), "0 objects, 0 cached");

    // A texture at 1:1, top row on top, with its facts.
    EXPECT_TRUE(window->openTexture(file("maps/two rows.bmp")));
    EXPECT_EQ(tabs().last(), "two rows.bmp");
    CTextureView *texture = window->findChild<CTextureView *>();
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->isVisible());
    EXPECT_FALSE(engine->isVisible());
    EXPECT_EQ(texture->picture.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(texture->picture.pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_TRUE(texture->facts.startsWith("4 x 2, 24 bit")) << texture->facts.toStdString();
    EXPECT_EQ(texture->zoom, 1.0);
    // In the middle of the tab as it settled, above the facts' bar.
    EXPECT_NEAR(texture->offset.x() + 2, texture->width() / 2.0, 1.0);
    EXPECT_NEAR(texture->offset.y() + 1, (texture->height() - 28) / 2.0, 1.0);
    // The texel under the cursor, counted from the top.
    const QPoint overTexel = (texture->offset + QPointF(2.2, 0.2)).toPoint();
    QMouseEvent hover(QEvent::MouseMove, overTexel, texture->mapToGlobal(overTexel), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(texture, &hover);
    EXPECT_TRUE(texture->barText().contains("texel 2,0: RGBA 0,0,255,255"))
        << texture->barText().toStdString();
    // Saved as PNG, as decoded.
    QTemporaryDir saved;
    window->dialogs.saveFileDialog = [&](QWidget *, const QString &, const QString &suggested,
                                         const QString &) {
        EXPECT_TRUE(suggested.endsWith("/two rows.png")) << suggested.toStdString();
        return saved.path() + "/rows";
    };
    // Never into the game data folder, whose files are only ever read.
    window->dialogs.saveFileDialog = [&](QWidget *, const QString &, const QString &, const QString &) {
        return file("maps/rows");
    };
    EXPECT_EQ(window->exports->exportCurrent(), QString());
    EXPECT_FALSE(QFileInfo::exists(file("maps/rows.png")));
    EXPECT_TRUE(errorBoxes.join('\n').contains("lies in the game data folder"))
        << errorBoxes.join('\n').toStdString();
    window->dialogs.saveFileDialog = [&](QWidget *, const QString &, const QString &, const QString &) {
        return saved.path() + "/rows";
    };
    EXPECT_EQ(window->exports->exportCurrent(), saved.path() + "/rows.png");
    const QImage png(saved.path() + "/rows.png");
    ASSERT_EQ(png.size(), QSize(4, 2));
    EXPECT_EQ(png.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(png.pixel(3, 1), qRgb(255, 0, 0));
    QWheelEvent zoomIn(QPointF(20, 20), texture->mapToGlobal(QPoint(20, 20)), QPoint(), QPoint(0, 240),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(texture, &zoomIn);
    EXPECT_NEAR(texture->zoom, 1.5625, 1e-6);
    QTest::keyClick(texture, Qt::Key_Home);
    EXPECT_GT(texture->zoom, 10.0) << "a 4 x 2 picture fitted to the view";

    // One wider than the tab opens fitted, whole.
    EXPECT_TRUE(window->openTexture(file("maps/wide.bmp")));
    CTextureView *fitted = window->tabs.documents.back()->texture;
    EXPECT_LT(fitted->zoom, 1.0);
    EXPECT_GE(fitted->offset.x(), 0.0);
    EXPECT_LE(fitted->offset.x() + 3000 * fitted->zoom, fitted->width());
    window->menus.acCloseMission->trigger();

    // One that cannot be read: the engine's error line, the marker, a tab all the same.
    window->teConsole->clear();
    EXPECT_FALSE(window->openTexture(file("maps/broken.bmp")));
    EXPECT_EQ(tabs().size(), 4);
    EXPECT_TRUE(window->teConsole->toPlainText().contains("ERROR"))
        << window->teConsole->toPlainText().toStdString();
    EXPECT_FALSE(window->tabs.documents.back()->texture->picture.isNull());

    // Open Recent keeps models and textures; closing every tab brings the welcome back.
    EXPECT_TRUE(window->recent->list().contains(QFileInfo(file("models/lods.4ds")).absoluteFilePath()));
    while (window->tabs.bar->count() > 0)
        window->menus.acCloseMission->trigger();
    EXPECT_TRUE(window->frWelcome->isVisible());
    EXPECT_EQ(engine->modelView, nullptr);
    EXPECT_TRUE(window->tabs.documents.empty());
}

// The data browser lists what the folder serves, loose and archived; Enter on an entry
// of each list opens a mission, a model and a texture in three tabs; F12 saves the
// view into the folder chosen the first time.
TEST_F(MainWinTest, TheDataBrowserOpensMissionsModelsAndTextures)
{
    CArchiveKeys keys;
    ASSERT_TRUE(knownArchiveKeys("A1", keys));
    gamewriter::dta::Options options;
    options.k1 = keys.k1;
    options.k2 = keys.k2;
    gamewriter::Bmp picture;
    picture.width = picture.height = 2;
    picture.pixels = {0xff00ff00, 0xff00ff00, 0xff00ff00, 0xff00ff00};
    gamewriter::fourds::Model crate;
    gamewriter::fourds::Material painted;
    painted.diffuseName = "red.bmp";
    crate.materials = {painted};
    crate.meshes = {gamewriter::fourds::box("crate", 0.5f, 1)};
    gamewriter::writeFile(file("models/crate.4ds").toStdString(), gamewriter::fourds::write(crate));
    QDir(data.path()).mkpath(QStringLiteral("maps"));
    gamewriter::writeFile(file("maps/wall.bmp").toStdString(), picture.bytes());
    ASSERT_TRUE(
        gamewriter::writeFile(file("A1.dta").toStdString(),
                              gamewriter::dta::write({{"MAPS\\ROAD.BMP", picture.bytes()}}, options)));
    start();
    QListView *lists[3] = {child<QListView>("lvDataMissions"), child<QListView>("lvDataModels"),
                           child<QListView>("lvDataTextures")};
    for (QListView *list : lists)
        ASSERT_NE(list, nullptr);
    auto names = [](QListView *list) {
        QStringList out;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            out << list->model()->index(i, 0).data().toString();
        return out;
    };
    EXPECT_EQ(names(lists[0]), QStringList{"a"});
    EXPECT_EQ(names(lists[1]), (QStringList{"crate.4ds", "scene.4ds"}));
    EXPECT_EQ(names(lists[2]), (QStringList{"ROAD.BMP", "wall.bmp"})) << "the archived texture too";
    EXPECT_EQ(child<QLabel>("lbDataCount")->text(), "1 mission, 2 models, 2 textures, 0 animations");
    child<QLineEdit>("leDataFilter")->setText("ROAD");
    EXPECT_EQ(names(lists[2]), QStringList{"ROAD.BMP"});
    EXPECT_EQ(names(lists[1]), QStringList{});
    EXPECT_EQ(child<QLabel>("lbDataCount")->text(),
              "0 of 1 mission, 0 of 2 models, 1 of 2 textures, 0 of 0 animations");
    EXPECT_EQ(child<QTabWidget>("twData")->tabText(2), "Textures");
    child<QLineEdit>("leDataFilter")->clear();

    // Enter on an entry opens it in a tab of its kind.
    const QStringList wanted[3] = {{"a"}, {"crate.4ds"}, {"ROAD.BMP"}};
    for (int i = 0; i < 3; ++i) {
        child<QTabWidget>("twData")->setCurrentIndex(i);
        const int row = names(lists[i]).indexOf(wanted[i].first());
        lists[i]->setCurrentIndex(lists[i]->model()->index(row, 0));
        QTest::keyClick(lists[i], Qt::Key_Return);
    }
    EXPECT_EQ(tabs(), (QStringList{"a", "crate.4ds", "ROAD.BMP"}));
    ASSERT_EQ(window->tabs.documents.size(), 3u);
    EXPECT_EQ(window->tabs.documents[1]->kind, CMainWin::TabDocument::MODEL);
    EXPECT_EQ(window->tabs.documents[2]->kind, CMainWin::TabDocument::TEXTURE);
    EXPECT_FALSE(window->tabs.documents[2]->texture->failed) << "read from the archive";

    // F12: the folder is asked for once, then the picture is written there.
    QTemporaryDir shots;
    int asked = 0;
    window->dialogs.directoryDialog = [&](QWidget *, const QString &, const QString &) {
        ++asked;
        return shots.path();
    };
    window->tabs.bar->setCurrentIndex(1);
    const QString first = window->exports->saveScreenshot();
    const QSize viewSize = window->engine->size() * window->engine->devicePixelRatio();
    window->tabs.bar->setCurrentIndex(2);
    // A link planted at the names the next screenshot could take (a dangling one leads out
    // of the folder) is taken as a name in use, never written through.
    QString title = window->tabs.bar->tabText(2);
    title.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]+")), QStringLiteral("_"));
    QTemporaryDir elsewhere;
    for (int s = 0; s < 3; ++s) {
        const QString stamp =
            QDateTime::currentDateTime().addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QFile::link(elsewhere.path() + "/planted" + QString::number(s) + ".png",
                    shots.path() + "/" + title + "-" + stamp + ".png");
    }
    const QString second = window->exports->saveScreenshot();
    EXPECT_FALSE(QFileInfo(second).isSymLink()) << second.toStdString();
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << "nothing written through a link";
    EXPECT_EQ(asked, 1);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith("crate.4ds-")) << first.toStdString();
    EXPECT_EQ(QFileInfo(first).absolutePath(), QFileInfo(shots.path()).absoluteFilePath());
    const QImage view(first);
    EXPECT_EQ(view.size(), viewSize) << "the 3D view alone";
    EXPECT_TRUE(window->statusBar()->currentMessage().contains(QDir::toNativeSeparators(second)));
    EXPECT_FALSE(QImage(second).isNull());
}

// The lists' pictures are made as their rows show, a few per turn of the event loop,
// and kept on disk: a second window takes them from there.
TEST_F(MainWinTest, ThumbnailsAreMadeLazilyAndKeptOnDisk)
{
    QTemporaryDir cache;
    const QByteArray cacheWas = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    gamewriter::fourds::Model crate;
    gamewriter::fourds::Material painted;
    painted.diffuseName = "red.bmp";
    crate.materials = {painted};
    crate.meshes = {gamewriter::fourds::box("crate", 0.5f, 1)};
    gamewriter::writeFile(file("models/crate.4ds").toStdString(), gamewriter::fourds::write(crate));
    QDir(data.path()).mkpath(QStringLiteral("maps"));
    gamewriter::Bmp picture;
    picture.width = picture.height = 2;
    picture.pixels = {0xffff0000, 0xffff0000, 0xffff0000, 0xffff0000};
    gamewriter::writeFile(file("maps/red.bmp").toStdString(), picture.bytes());

    auto iconsShown = [this]() {
        int shown = 0;
        for (const char *name : {"lvDataModels", "lvDataTextures"}) {
            QAbstractItemModel *model = child<QListView>(name)->model();
            for (int i = 0; i < model->rowCount(); ++i)
                shown += !model->index(i, 0).data(Qt::DecorationRole).value<QIcon>().isNull();
        }
        return shown;
    };
    start();
    CThumbnails &thumbnails = window->browser->thumbnails;
    EXPECT_EQ(thumbnails.made, 0) << "nothing before a row asks";
    // Two models (crate.4ds, the mission's scene.4ds) and one texture.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return iconsShown() == 3; }, 20000));
    EXPECT_EQ(thumbnails.made, 3);
    EXPECT_EQ(QDir(thumbnails.cacheFolder()).entryList({"*.png"}).size(), 3);
    EXPECT_TRUE(thumbnails.cacheFolder().startsWith(cache.path()));
    // The texture's picture shows its colour.
    const QIcon red =
        child<QListView>("lvDataTextures")->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
    EXPECT_EQ(red.pixmap(64, 64).toImage().pixelColor(32, 32), QColor(255, 0, 0));

    window->close();
    window.reset();
    start();
    EXPECT_EQ(iconsShown(), 3) << "read back from the disk cache at once";
    EXPECT_EQ(window->browser->thumbnails.made, 0);

    // The texture changes: its picture and the crate's, which shows it, are made again.
    window->close();
    window.reset();
    picture.pixels.assign(4, 0xff0000ffu);
    gamewriter::writeFile(file("maps/red.bmp").toStdString(), picture.bytes());
    start();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return iconsShown() == 3; }, 20000));
    EXPECT_EQ(window->browser->thumbnails.made, 2) << "the texture and the model that uses it";

    // What is planted in the cache is never followed, waited on or decoded: a FIFO, a
    // link to a file of the user's, a PNG that claims 20,000 x 20,000 pixels.
    window->close();
    window.reset();
    QStringList entries = QDir(thumbnails.cacheFolder()).entryList({"*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(entries.size(), 4) << "the texture's first picture stale";
    QTemporaryDir mine;
    const QString victim = mine.path() + "/notes.txt";
    {
        QFile notes(victim);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("my notes");
    }
    QByteArray small;
    {
        QBuffer buffer(&small);
        buffer.open(QIODevice::WriteOnly);
        QImage(1, 1, QImage::Format_ARGB32).save(&buffer, "PNG");
    }
    std::vector<unsigned char> huge(small.begin(), small.end());
    ASSERT_GT(huge.size(), 33u);
    // IHDR's width and height, and its checksum over type and data.
    for (int at : {16, 20})
        qToBigEndian<quint32>(20000, huge.data() + at);
    quint32 crc = 0xffffffffu;
    for (int i = 12; i < 29; ++i) {
        crc ^= huge[static_cast<std::size_t>(i)];
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    qToBigEndian<quint32>(~crc, huge.data() + 29);
    {
        QByteArray claimed(reinterpret_cast<const char *>(huge.data()), static_cast<int>(huge.size()));
        QBuffer buffer(&claimed);
        ASSERT_EQ(QImageReader(&buffer, "PNG").size(), QSize(20000, 20000)) << "the header alone says so";
    }
    for (int i = 0; i < entries.size(); ++i) {
        const QByteArray entry = QFile::encodeName(thumbnails.cacheFolder() + "/" + entries[i]);
        QFile::remove(QFile::decodeName(entry));
        if (i % 3 == 0)
            ASSERT_EQ(::mkfifo(entry.constData(), 0600), 0);
        else if (i % 3 == 1)
            ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), entry.constData()), 0);
        else {
            QFile planted(QFile::decodeName(entry));
            ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
            planted.write(reinterpret_cast<const char *>(huge.data()), static_cast<qint64>(huge.size()));
        }
    }
    start();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return iconsShown() == 3; }, 20000));
    EXPECT_EQ(window->browser->thumbnails.made, 3);
    QFile notes(victim);
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), QByteArray("my notes"));
    qputenv("XDG_CACHE_HOME", cacheWas);
}

// The browsing journey on the sample data: from the data browser a mission, a model and
// a texture open in three tabs; the model is turned and shown at each level of detail,
// the texture zoomed, and a screenshot saved.
TEST_F(MainWinTest, BrowsingTheSampleData)
{
    ASSERT_NO_FATAL_FAILURE(makeWindowOnSample());
    QTemporaryDir shots;
    window->dialogs.directoryDialog = [&](QWidget *, const QString &, const QString &) {
        return shots.path();
    };
    ASSERT_NO_FATAL_FAILURE(showOnSample());

    const char *lists[3] = {"lvDataMissions", "lvDataModels", "lvDataTextures"};
    const QString wanted[3] = {"sample", "showcase.4ds", "brick.bmp"};
    for (int i = 0; i < 3; ++i) {
        QListView *list = child<QListView>(lists[i]);
        child<QTabWidget>("twData")->setCurrentIndex(i);
        const QModelIndexList found =
            list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, wanted[i], 1, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << wanted[i].toStdString();
        list->setCurrentIndex(found.first());
        QTest::keyClick(list, Qt::Key_Return);
    }
    ASSERT_EQ(tabs(), (QStringList{"sample", "showcase.4ds", "brick.bmp"}));
    EXPECT_TRUE(errorBoxes.isEmpty());

    // The model: turned, then each level of detail on demand.
    window->tabs.bar->setCurrentIndex(1);
    COrvikEngineWidget *engine = window->engine;
    ASSERT_NE(engine->modelView, nullptr);
    const float yaw = engine->modelView->camera.ry;
    QTest::mousePress(engine, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QMouseEvent drag(QEvent::MouseMove, QPointF(140, 110), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(engine, &drag);
    QTest::mouseRelease(engine, Qt::LeftButton, Qt::NoModifier, QPoint(140, 110));
    EXPECT_NE(engine->modelView->camera.ry, yaw);
    QComboBox *lod = child<QComboBox>("cbModelLod");
    ASSERT_GE(lod->count(), 2);
    lod->setCurrentIndex(lod->count() - 1);
    EXPECT_TRUE(child<QLabel>("lbModelLod")
                    ->text()
                    .startsWith(QStringLiteral("drawn: LOD %1").arg(lod->count() - 2)));

    // The texture, zoomed; then a screenshot of it.
    window->tabs.bar->setCurrentIndex(2);
    CTextureView *texture = window->tabs.documents[2]->texture;
    EXPECT_FALSE(texture->failed);
    QWheelEvent zoomIn(QPointF(20, 20), texture->mapToGlobal(QPoint(20, 20)), QPoint(), QPoint(0, 120),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(texture, &zoomIn);
    EXPECT_NEAR(texture->zoom, 1.25, 1e-6);
    window->menus.acScreenshot->trigger();
    const QStringList saved = QDir(shots.path()).entryList({"brick.bmp-*.png"});
    ASSERT_EQ(saved.size(), 1);
    EXPECT_FALSE(QImage(shots.path() + "/" + saved.first()).isNull());
}

// File > Export writes the current mission or model as glTF where the user says, with
// the bar moving meanwhile; a texture's tab has nothing to export.
TEST_F(MainWinTest, ExportWritesTheCurrentMissionOrModel)
{
    gamewriter::fourds::Model crate;
    gamewriter::fourds::Material painted;
    painted.diffuseName = "red.bmp";
    crate.materials = {painted};
    crate.meshes = {gamewriter::fourds::box("crate", 0.5f, 1)};
    gamewriter::writeFile(file("models/crate.4ds").toStdString(), gamewriter::fourds::write(crate));
    start({file("missions/a/scene2.bin")});
    QTemporaryDir out;
    QString asked;
    window->dialogs.saveFileDialog = [&](QWidget *, const QString &, const QString &suggested,
                                         const QString &) {
        asked = suggested;
        return out.path() + "/mission";
    };
    int progressSeen = 0;
    QObject::connect(window->pbConsole, &QProgressBar::valueChanged,
                     [&](int value) { progressSeen = std::max(progressSeen, value); });
    window->menus.acExport->trigger();
    EXPECT_TRUE(asked.endsWith("/a.glb")) << asked.toStdString();
    QFile mission(out.path() + "/mission.glb");
    ASSERT_TRUE(mission.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mission.read(4) == "glTF");
    // The mission's path in the extras as the command line writes it, in the platform's form.
    const QByteArray written = mission.readAll();
    const QByteArray expectedPath = "\"mission\":\"" + file("missions/a/scene2.bin").toUtf8() + "\"";
    EXPECT_TRUE(written.contains(expectedPath)) << written.left(2000).toStdString();
    EXPECT_GE(progressSeen, 90);
    EXPECT_EQ(window->pbConsole->value(), 0);
    EXPECT_TRUE(window->statusBar()->currentMessage().startsWith("Exported to"));
    // The dialog's third file type joins the placed models.
    QStringList offered;
    window->dialogs.saveFileDialog = [&](QWidget *, const QString &, const QString &, QString &types) {
        offered = types.split(";;");
        types = offered.value(2);
        return out.path() + "/joined.glb";
    };
    window->menus.acExport->trigger();
    EXPECT_EQ(offered.size(), 3);
    EXPECT_TRUE(offered.value(2).contains("joined")) << offered.join(" | ").toStdString();
    QFile joined(out.path() + "/joined.glb");
    ASSERT_TRUE(joined.open(QIODevice::ReadOnly));
    const QByteArray joinedBytes = joined.readAll();
    EXPECT_TRUE(joinedBytes.contains("\"joined\":[")) << joinedBytes.left(2000).toStdString();
    EXPECT_FALSE(written.contains("\"joined\":["));

    ASSERT_TRUE(window->openModel(file("models/crate.4ds")));
    EXPECT_EQ(window->exports->exportCurrent(out.path() + "/crate.gltf"), out.path() + "/crate.gltf");
    EXPECT_TRUE(QFileInfo::exists(out.path() + "/crate.bin"));
    EXPECT_TRUE(errorBoxes.isEmpty());
    EXPECT_TRUE(window->exports->exportCurrent(out.path() + "/missing/crate.glb").isEmpty());
    EXPECT_EQ(errorBoxes.size(), 1) << "a file that cannot be written is said so";
}

// An export lets the window answer while it runs (the File menu opens, what would open
// or export more waits, a Cancel shows in the status bar); Escape or Cancel stops it,
// leaving no file and an earlier one as it was, and what was opened meanwhile opens.
TEST_F(MainWinTest, AnExportAnswersInputAndEscapeOrCancelStopsIt)
{
    gamewriter::fourds::Model crate;
    crate.meshes = {gamewriter::fourds::box("crate", 0.5f, 1)};
    gamewriter::writeFile(file("models/crate.4ds").toStdString(), gamewriter::fourds::write(crate));
    start({file("missions/a/scene2.bin")});
    QApplication::setActiveWindow(window.get());
    QTemporaryDir out;
    const QString earlier = out.path() + "/a.glb";
    ASSERT_EQ(window->exports->exportCurrent(earlier), earlier);
    auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytesOf(earlier);
    ASSERT_FALSE(before.isEmpty());

    bool answered = false, menuOpened = false, othersWait = false, cancelShown = false;
    QTimer::singleShot(0, window.get(), [&]() {
        answered = window->exports->saving;
        QMenu *fileMenu = window->menuBar()->actions().first()->menu();
        fileMenu->popup(window->mapToGlobal(QPoint(10, 10)));
        menuOpened = fileMenu->isVisible();
        fileMenu->hide();
        othersWait = !window->menus.acOpen->isEnabled() && !window->menus.acExport->isEnabled() &&
                     !window->menus.acExportSelection->isEnabled();
        cancelShown = window->exports->pbExportCancel && window->exports->pbExportCancel->isVisible();
        window->openFile(file("models/crate.4ds")); // waits for the export
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                        Qt::Key_Escape);
    });
    EXPECT_EQ(window->exports->exportCurrent(earlier), QString()) << "cancelled";
    EXPECT_TRUE(answered) << "the window took its events during the export";
    EXPECT_TRUE(menuOpened);
    EXPECT_TRUE(othersWait);
    EXPECT_TRUE(cancelShown);
    EXPECT_EQ(bytesOf(earlier), before) << "the earlier file as it was";
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.glb"})
        << "no partial file or temporary";
    EXPECT_TRUE(errorBoxes.isEmpty()) << "a cancel is no error";
    EXPECT_TRUE(window->statusBar()->currentMessage().contains("cancelled"));
    EXPECT_FALSE(window->exports->pbExportCancel->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([this]() { return window->tabs.bar->count() == 2; }, 5000))
        << "the model asked for during the export opens after it";
    EXPECT_TRUE(window->menus.acExport->isEnabled());

    // The model's tab, stopped by the status bar's Cancel: a new .gltf set is not there.
    QTimer::singleShot(0, window.get(), [&]() { window->exports->pbExportCancel->click(); });
    EXPECT_EQ(window->exports->exportCurrent(out.path() + "/crate.gltf"), QString());
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.glb"});
    EXPECT_EQ(window->exports->exportCurrent(out.path() + "/crate.gltf"), out.path() + "/crate.gltf");
}

// Ctrl+Tab and Ctrl+PageDown step to the next tab, round the end; Ctrl+Shift+Tab and
// Ctrl+PageUp back.
TEST_F(MainWinTest, TheKeyboardStepsThroughTheTabs)
{
    gamewriter::fourds::Model crate;
    gamewriter::fourds::Material painted;
    painted.diffuseName = "red.bmp";
    crate.materials = {painted};
    crate.meshes = {gamewriter::fourds::box("crate", 0.5f, 1)};
    gamewriter::writeFile(file("models/crate.4ds").toStdString(), gamewriter::fourds::write(crate));
    start({file("missions/a/scene2.bin"), file("models/crate.4ds")});
    QApplication::setActiveWindow(window.get());
    QTabBar *tabs = window->tabs.bar;
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->currentIndex(), 1);
    QTest::keyClick(window->engine, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 0) << "round the end";
    QTest::keyClick(window->engine, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 1);
    QTest::keyClick(window->engine, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs->currentIndex(), 0);
    QTest::keyClick(window->engine, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 1);
    // Ctrl+Shift+Tab as X11 gives it: Tab with Shift and Ctrl held.
    QTest::keyClick(window->engine, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs->currentIndex(), 0);
}

// Watching it move: the character's tab offers its walk first, Space plays and pauses,
// a click on the timeline scrubs; the figure is framed by its body, and the frames it
// draws change while it plays.
// A model saved into the data folder, or one taken away, shows in the Data Browser
// without a restart.
TEST_F(MainWinTest, TheDataBrowserFollowsTheDataFolder)
{
    ASSERT_NO_FATAL_FAILURE(makeWindowOnSample());
    ASSERT_NO_FATAL_FAILURE(showOnSample());
    QListView *models = child<QListView>("lvDataModels");
    ASSERT_NE(models, nullptr);
    auto listed = [&](const QString &name) {
        return !models->model()
                    ->match(models->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly)
                    .isEmpty();
    };
    ASSERT_FALSE(listed("newbox.4ds"));
    gamewriter::fourds::Model box;
    box.meshes = {gamewriter::fourds::box("newbox", 0.5f, 0)};
    const QString path = data.path() + "/sample/models/newbox.4ds";
    ASSERT_TRUE(gamewriter::writeFile(path.toStdString(), gamewriter::fourds::write(box)));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return listed("newbox.4ds"); }, 10000)) << "a new model is listed";
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !listed("newbox.4ds"); }, 10000)) << "and goes when it does";
}

// A model tab in a folder of many large animations opens at once: the chooser says they
// are being read (on the workers) while the window answers, and fills once they are in,
// each file read once.
TEST_F(MainWinTest, TheChooserReadsAFoldersAnimationsWithoutHoldingTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(makeWindowOnSample());
    const QString anims = data.path() + "/sample/anims/";
    gamewriter::fiveds::Animation big = gamewriter::fiveds::walk();
    const std::vector<gamewriter::fiveds::Track> walkTracks = big.tracks;
    for (int i = 0; big.tracks.size() < 20000; ++i)
        for (gamewriter::fiveds::Track track : walkTracks) {
            track.name += "_" + std::to_string(i);
            big.tracks.push_back(track);
        }
    const std::vector<std::uint8_t> bytes = gamewriter::fiveds::write(big);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(gamewriter::writeFile(
            (anims + QString("many%1.5ds").arg(i, 2, 10, QChar('0'))).toStdString(), bytes));
    ASSERT_NO_FATAL_FAILURE(showOnSample());
    ASSERT_TRUE(window->openModel(data.path() + "/sample/models/character.4ds"));
    QComboBox *chooser = child<QComboBox>("cbAnimation");
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->itemText(1).startsWith("Reading")) << chooser->itemText(1).toStdString();
    bool answered = false;
    QTimer::singleShot(0, window.get(), [&]() { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !chooser->itemText(1).startsWith("Reading"); }, 20000));
    EXPECT_TRUE(answered);
    ASSERT_EQ(chooser->count(), 1 + 2 + 40) << "no animation, walk, turnsign and the forty";
    EXPECT_TRUE(chooser->itemText(1).startsWith("many")) << "as many frames as walk, by name first";
    EXPECT_EQ(chooser->itemText(1),
              QStringLiteral("many00.5ds \u2014 11 of %1 frames").arg(static_cast<int>(big.tracks.size())));
}

TEST_F(MainWinTest, AModelTabPlaysAnAnimation)
{
    ASSERT_NO_FATAL_FAILURE(makeWindowOnSample());
    ASSERT_NO_FATAL_FAILURE(showOnSample());
    ASSERT_TRUE(window->openModel(data.path() + "/sample/models/character.4ds"));
    COrvikEngineWidget *engine = window->engine;
    ASSERT_NE(engine->modelView, nullptr);
    CModelView &view = *engine->modelView;
    // Framed by the body (1.9 units tall), not by helper boxes around it.
    EXPECT_LT(view.distance, 6.0f);

    QComboBox *chooser = child<QComboBox>("cbAnimation");
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !chooser->itemText(1).startsWith("Reading"); }, 10000));
    ASSERT_GE(chooser->count(), 3);
    EXPECT_EQ(chooser->itemText(1), QStringLiteral("walk.5ds \u2014 11 of 11 frames"));
    EXPECT_TRUE(chooser->itemText(2).endsWith(QStringLiteral("no frame")))
        << chooser->itemText(2).toStdString();
    chooser->setCurrentIndex(1);
    ASSERT_NE(view.animation, nullptr);
    EXPECT_FALSE(view.playing);
    settle();
    EXPECT_GE(chooser->width(), chooser->fontMetrics().horizontalAdvance(chooser->currentText()) + 20)
        << "the chosen animation's label whole, with the arrow beside it";

    QApplication::setActiveWindow(window.get());
    QTest::keyClick(engine, Qt::Key_Space);
    EXPECT_TRUE(view.playing);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return view.timeMs > 100.0f; }, 5000))
        << "time goes on while it plays";
    QTest::keyClick(engine, Qt::Key_Space);
    EXPECT_FALSE(view.playing);
    const float paused = view.timeMs;
    QTest::qWait(100);
    EXPECT_EQ(view.timeMs, paused);

    // A click three quarters along the timeline: frame 18, the second footstep's cue.
    CTimeline *timeline = window->findChild<CTimeline *>();
    ASSERT_NE(timeline, nullptr);
    settle(); // the bar laid out, so that the timeline's width is the one it is drawn at
    const int x = 6 + (timeline->width() - 12) * 3 / 4;
    QTest::mouseClick(timeline, Qt::LeftButton, Qt::NoModifier, QPoint(x, timeline->height() / 2));
    EXPECT_NEAR(view.timeMs, 720.0f, 10.0f);
    EXPECT_TRUE(child<QLabel>("lbAnimationTime")->text().startsWith(QStringLiteral("frame 18 / 24")))
        << child<QLabel>("lbAnimationTime")->text().toStdString();

    const QImage atCue = engine->grabView(false);
    // Its start: a pose that differs from frame 18's as seen from the front (the quarter
    // and three-quarter strides can look alike there).
    settle();
    const int timelineWidth = timeline->width();
    QTest::mouseClick(timeline, Qt::LeftButton, Qt::NoModifier, QPoint(6, timeline->height() / 2));
    EXPECT_LT(view.timeMs, 40.0f);
    EXPECT_NE(engine->grabView(false), atCue) << "another moment, another pose";
    settle();
    EXPECT_EQ(timeline->width(), timelineWidth) << "the timeline keeps its width as the time's text changes";

    // Exported, the chosen animation goes with the model, unless the file type chosen
    // leaves it out.
    QTemporaryDir exported;
    auto animationsIn = [](const QString &gltf) {
        QFile file(gltf);
        return file.open(QIODevice::ReadOnly)
                   ? QJsonDocument::fromJson(file.readAll())["animations"].toArray().size()
                   : -1;
    };
    QString offered;
    window->dialogs.saveFileDialog = [&](QWidget *, const QString &, const QString &, QString &types) {
        offered = types;
        types = QStringLiteral("glTF with separate files, with walk.5ds (*.gltf)");
        return exported.path() + "/with.gltf";
    };
    EXPECT_EQ(window->exports->exportCurrent(), exported.path() + "/with.gltf");
    EXPECT_TRUE(offered.contains("the model without walk.5ds")) << offered.toStdString();
    EXPECT_EQ(animationsIn(exported.path() + "/with.gltf"), 1);
    window->dialogs.saveFileDialog = [&](QWidget *, const QString &, const QString &, QString &types) {
        types = QStringLiteral("glTF binary, the model without walk.5ds (*.glb)");
        return exported.path() + "/alone.gltf";
    };
    EXPECT_EQ(window->exports->exportCurrent(), exported.path() + "/alone.gltf");
    EXPECT_EQ(animationsIn(exported.path() + "/alone.gltf"), 0);

    chooser->setCurrentIndex(0);
    EXPECT_EQ(view.animation, nullptr);
    EXPECT_TRUE(errorBoxes.isEmpty());
}

// The data browser's Animations tab: Enter on an animation opens the model it fits best
// with the animation on it; when two fit equally the user is asked.
TEST_F(MainWinTest, AnAnimationOpensOnTheModelItFits)
{
    ASSERT_NO_FATAL_FAILURE(makeWindowOnSample());
    // A second character: the walk now fits two models equally.
    QFile::copy(data.path() + "/sample/models/character.4ds", data.path() + "/sample/models/twin.4ds");
    QStringList offered;
    window->dialogs.modelChoice = [&](QWidget *, const QStringList &models) {
        offered = models;
        return models.last();
    };
    ASSERT_NO_FATAL_FAILURE(showOnSample());
    QListView *list = child<QListView>("lvDataAnimations");
    ASSERT_NE(list, nullptr);
    child<QTabWidget>("twData")->setCurrentIndex(3);
    EXPECT_EQ(child<QTabWidget>("twData")->tabText(3), "Animations");
    EXPECT_EQ(child<QTabWidget>("twData")->tabToolTip(3), "2 animations");
    const QModelIndexList found =
        list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, "walk.5ds", 1, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    list->setCurrentIndex(found.first());
    QTest::keyClick(list, Qt::Key_Return);
    // The models are read on the workers; the window answers meanwhile.
    EXPECT_TRUE(window->statusBar()->currentMessage().startsWith("Finding the model walk.5ds fits"))
        << window->statusBar()->currentMessage().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([this]() { return window->tabs.bar->count() == 1; }, 10000));
    EXPECT_EQ(offered.size(), 2) << offered.join(' ').toStdString();
    ASSERT_EQ(tabs(), QStringList{"twin.4ds"});
    ASSERT_NE(window->engine->modelView, nullptr);
    ASSERT_NE(window->engine->modelView->animation, nullptr);
    // The chooser may still say how many animations the workers have read.
    EXPECT_TRUE(QTest::qWaitFor(
        [this]() { return child<QComboBox>("cbAnimation")->currentText().startsWith("walk.5ds"); }, 10000))
        << child<QComboBox>("cbAnimation")->currentText().toStdString();

    // The sign's animation fits one model only: no question.
    offered.clear();
    const QModelIndexList sign = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole,
                                                      "turnsign.5ds", 1, Qt::MatchExactly);
    ASSERT_EQ(sign.size(), 1);
    list->setCurrentIndex(sign.first());
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this]() { return window->tabs.bar->count() == 2; }, 10000));
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(tabs(), (QStringList{"twin.4ds", "turnsign.4ds"}));
    EXPECT_TRUE(errorBoxes.isEmpty()) << errorBoxes.join('\n').toStdString();
}

// The sample's roles as a user finds them: the mission opens behind the player, the
// outliner's filter finds the gangster by his role, his record and his script with the
// texts it shows come up, and the logic markers start switched off.
TEST_F(MainWinTest, TheSamplesGangsterShowsHisRoleScriptAndTexts)
{
    makeWindowOnSample();
    showOnSample();
    window->openFile(data.path() + "/sample/missions/sample/scene2.bin");
    ASSERT_TRUE(QTest::qWaitFor([this]() { return window->engine->missions.active != nullptr; }, 20000));
    CMission &mission = *window->engine->missions.active;
    EXPECT_NEAR(mission.camera.z, 0, 1e-3) << "behind the player, who stands at z 4 looking along +z";
    EXPECT_NEAR(mission.camera.y, 0.8f, 1e-3);
    EXPECT_FALSE(child<QCheckBox>("cbRollupBarSettingsLogicPlayer")->isChecked());

    QLineEdit *filter = child<QLineEdit>("leOutlinerFilter");
    filter->setFocus();
    QTest::keyClicks(filter, "kind:enemy");
    QTreeView *outliner = child<QTreeView>("tvOutliner");
    ASSERT_TRUE(QTest::qWaitFor([outliner]() { return outliner->model()->rowCount() > 0; }, 3000));
    QModelIndex gangster;
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int i = 0; i < outliner->model()->rowCount(parent); ++i) {
            const QModelIndex row = outliner->model()->index(i, 0, parent);
            if (row.data().toString() == "gangster01" &&
                outliner->model()->index(i, 1, parent).data().toString() == "enemy")
                gangster = row;
            walk(row);
        }
    };
    walk(QModelIndex());
    ASSERT_TRUE(gangster.isValid()) << "the record's row under Scripted characters";
    EXPECT_EQ(gangster.parent().data().toString(), "Scripted characters (1)");
    outliner->scrollTo(gangster);
    QTest::mouseClick(outliner->viewport(), Qt::LeftButton, Qt::NoModifier,
                      outliner->visualRect(gangster).center());
    ASSERT_EQ(mission.selection.kind, CSelection::OBJECT);
    EXPECT_EQ(mission.selection.object->nameText(), "gangster01");
    QTreeWidget *inspector = child<QTreeWidget>("twInspector");
    const QList<QTreeWidgetItem *> role = inspector->findItems("Role", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(role.size(), 1);
    EXPECT_EQ(role[0]->text(1), "enemy (kind 27)");
    QPlainTextEdit *script = child<QPlainTextEdit>("teScript");
    EXPECT_TRUE(script->isVisible());
    EXPECT_TRUE(
        script->toPlainText().contains("3  subtitle_add 9990501    // 9990501 = \"Great, thanks.\"\n"))
        << script->toPlainText().toStdString();
    EXPECT_FALSE(script->toPlainText().contains("left over")) << "the text ends at its first NUL";

    // A frame without a script hides the panel.
    filter->clear();
    QTest::keyClicks(filter, "name:crate01");
    gangster = QModelIndex();
    QModelIndex crate;
    std::function<void(const QModelIndex &)> find = [&](const QModelIndex &parent) {
        for (int i = 0; i < outliner->model()->rowCount(parent); ++i) {
            const QModelIndex row = outliner->model()->index(i, 0, parent);
            if (row.data().toString() == "crate01")
                crate = row;
            find(row);
        }
    };
    find(QModelIndex());
    ASSERT_TRUE(crate.isValid());
    outliner->scrollTo(crate);
    QTest::mouseClick(outliner->viewport(), Qt::LeftButton, Qt::NoModifier,
                      outliner->visualRect(crate).center());
    EXPECT_FALSE(script->isVisible());
}

// The first view of a mission is the game's: what the game never shows comes with H (or
// the rollup bar's Hidden Data) and stays as left; flight keys reach the view after a
// click on a rollup control, while a text field keeps its letters.
TEST_F(MainWinTest, HiddenDataComesWithOneKeyAndFlightKeysReachTheView)
{
    makeWindowOnSample();
    showOnSample();
    window->openFile(data.path() + "/sample/missions/sample/scene2.bin");
    ASSERT_TRUE(QTest::qWaitFor([this]() { return window->engine->missions.active != nullptr; }, 20000));
    COrvikEngineWidget *view = window->engine;
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get())) << "keys and shortcuts reach an active window";
    QCheckBox *hidden = child<QCheckBox>("cbRollupBarSettingsRendererViewHiddenData");
    EXPECT_FALSE(hidden->isChecked());
    EXPECT_TRUE(child<QCheckBox>("cbRollupBarSettingsRendererCategoryCheck")->isChecked())
        << "each kind's own switch keeps its stored default";
    // Still frames without the statistics text: only what is drawn differs.
    child<QCheckBox>("cbRollupBarSettingsRendererCategoryAnimate")->click();
    view->renderer.overlay = false;
    auto frame = [view]() {
        view->updateGL();
        return view->grabFrameBuffer();
    };
    // The frames compared are of the whole mission: its textures in and the window shown
    // at its size (a busy display maps it late), so that only the switch changes them.
    QImage gameView;
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() {
            gameView = frame();
            return !view->texturesStreaming() && gameView.size() == view->size() &&
                   gameView.pixel(0, 0) != gameView.pixel(gameView.width() / 2, gameView.height() / 2) &&
                   frame() == gameView;
        },
        20000));
    // Another test's window on the shared display may take the activation between steps:
    // the window is made active again before each key, as the user's click on it would.
    auto activate = [this]() {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    };
    auto pressH = [&]() {
        ASSERT_TRUE(activate());
        view->setFocus();
        QTest::keyClick(view, Qt::Key_H);
    };
    pressH();
    EXPECT_TRUE(hidden->isChecked());
    EXPECT_TRUE(window->menus.acHiddenData->isChecked());
    EXPECT_EQ(view->getSetting("RendererView", "HiddenData"), "1");
    const QImage withHidden = frame();
    EXPECT_NE(gameView, withHidden) << "navigation, sectors and helper boxes drawn";
    pressH();
    EXPECT_FALSE(hidden->isChecked());
    EXPECT_EQ(frame(), gameView);

    CCamera *camera = view->renderer.context.camera;
    ASSERT_TRUE(camera);
    QCheckBox *effects = child<QCheckBox>("cbRollupBarSettingsLogicEffects");
    ASSERT_TRUE(activate());
    QTest::mouseClick(effects, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), effects);
    QTest::keyPress(effects, Qt::Key_W);
    EXPECT_TRUE(camera->forward) << "the view flies";
    EXPECT_EQ(QApplication::focusWidget(), view) << "and takes the keys after it";
    QTest::keyRelease(view, Qt::Key_W);
    EXPECT_FALSE(camera->forward);
    QLineEdit *filter = child<QLineEdit>("leOutlinerFilter");
    filter->setFocus();
    QTest::keyClick(filter, Qt::Key_W);
    EXPECT_EQ(filter->text(), "w");
    EXPECT_FALSE(camera->forward);
}

// The overlay's "Maps: ready/total" counts what the tab in front uses: a mission's
// textures, a model's own, the same again after a close and a reopen.
TEST_F(MainWinTest, TheTextureCounterCountsTheTabInFront)
{
    makeWindowOnSample();
    showOnSample();
    COrvikEngineWidget *view = window->engine;
    const QString mission = data.path() + "/sample/missions/sample/scene2.bin";
    auto counts = [view]() {
        view->updateGL();
        return std::make_pair(view->renderer.context.texturesProcessed,
                              view->renderer.context.texturesRegistered);
    };
    auto settled = [&]() {
        EXPECT_TRUE(QTest::qWaitFor([&]() { return counts().first == counts().second; }, 20000));
        return counts();
    };
    window->openFile(mission);
    ASSERT_TRUE(QTest::qWaitFor([view]() { return view->missions.active != nullptr; }, 20000));
    const auto missionCounts = settled();
    EXPECT_GT(missionCounts.second, 5u);
    window->openFile(data.path() + "/sample/models/crate.4ds");
    ASSERT_TRUE(QTest::qWaitFor([view]() { return view->modelView != nullptr; }, 20000));
    const auto crateCounts = settled();
    EXPECT_GE(crateCounts.second, 1u);
    EXPECT_LT(crateCounts.second, missionCounts.second) << "the crate's own textures";
    window->tabs.bar->setCurrentIndex(0);
    EXPECT_EQ(settled(), missionCounts);
    window->closeMission(0);
    window->openFile(mission);
    ASSERT_TRUE(
        QTest::qWaitFor([view]() { return view->missions.active != nullptr && !view->loading; }, 20000));
    window->tabs.bar->setCurrentIndex(window->tabs.bar->count() - 1);
    EXPECT_EQ(settled(), missionCounts) << "not the session's total after a close and a reopen";
}
