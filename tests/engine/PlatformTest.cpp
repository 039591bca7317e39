#include "engine/Platform.h"
#include "engine/CFilesystem.h"
#include "engine/CLogger.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class GamePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::path(testing::TempDir()) / ("gamepaths_" + std::to_string(::getpid()));
        fs::create_directories(root / "Models");
        fs::create_directories(root / "missions" / "FREERIDE");
        std::ofstream(root / "Models" / "Tommy.4DS") << "tommy";
        std::ofstream(root / "missions" / "FREERIDE" / "scene2.bin") << "scene";
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
};

} // namespace

TEST_F(GamePathTest, WindowsPathsResolveWhateverTheirCase)
{
    platform::CGamePathResolver resolver;
    const std::string base = root.string();
    EXPECT_EQ(resolver.resolve(base + "\\models\\tommy.4ds"), base + "/Models/Tommy.4DS");
    EXPECT_EQ(resolver.resolve(base + "\\MISSIONS\\freeride\\SCENE2.BIN"),
              base + "/missions/FREERIDE/scene2.bin");
    EXPECT_EQ(resolver.resolve(base + "/Models/Tommy.4DS"), base + "/Models/Tommy.4DS");
    // A name that is not there at all comes back as asked, so opening it fails normally.
    EXPECT_EQ(resolver.resolve(base + "\\models\\missing.4ds"), base + "/models/missing.4ds");
}

TEST_F(GamePathTest, FilesystemOpensGamePathsButKeepsTheNameItWasGiven)
{
    CLogger log;
    CFilesystem filesystem;
    filesystem.init(&log);
    const std::string asked = root.string() + "\\MODELS\\TOMMY.4ds";
    const int h = filesystem.open(asked, OPEN_READ);
    ASSERT_GT(h, 0);
    EXPECT_EQ(filesystem.size(h), 5);
    EXPECT_EQ(filesystem.fileSlots[h - 1].path, asked);
}

TEST(Platform, MovementKeysMapToVirtualKeyCodes)
{
    struct Case {
        int qtKey;
        int code;
    } cases[] = {{Qt::Key_W, 0x57},     {Qt::Key_A, 0x41},    {Qt::Key_S, 0x53},    {Qt::Key_D, 0x44},
                 {Qt::Key_Q, 0x51},     {Qt::Key_E, 0x45},    {Qt::Key_Left, 0x25}, {Qt::Key_Up, 0x26},
                 {Qt::Key_Right, 0x27}, {Qt::Key_Down, 0x28}, {Qt::Key_F1, 0}};
    for (const Case &c : cases) {
        QKeyEvent event(QEvent::KeyPress, c.qtKey, Qt::NoModifier);
        EXPECT_EQ(platform::virtualKey(&event), c.code) << c.qtKey;
    }
}

TEST(Platform, TickCountIsMonotonic)
{
    const std::uint32_t first = platform::tickCount();
    ::usleep(20000);
    const std::uint32_t second = platform::tickCount();
    EXPECT_GE(second - first, 15u);
}

TEST(Platform, SystemFactsAreReadableOnLinux)
{
    EXPECT_GT(platform::processorThreadCount(), 0u);
    EXPECT_FALSE(platform::operatingSystemName().empty());
    const platform::MemoryStatus memory = platform::memoryStatus();
    EXPECT_TRUE(memory.systemValid);
    EXPECT_GT(memory.totalPhys, memory.availPhys);
    EXPECT_GT(memory.workingSet, 0u);
    EXPECT_GE(memory.peakWorkingSet, memory.workingSet);
}
