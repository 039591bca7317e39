#include "engine/Platform.h"
#include "engine/CFilesystem.h"
#include "engine/CLogger.h"

#include <Qt>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string loggedText;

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
    ASSERT_EQ(filesystem.fileSlots.size(), 1u);
    EXPECT_EQ(filesystem.fileSlots[0].path, asked);
}

// Paths into a data folder's models and maps come from names in game files: they may
// not climb out of it, neither by ".." nor through a symbolic link. Elsewhere, and in
// the data folder's other folders, paths are the user's own and open as they are.
TEST_F(GamePathTest, NamesFromGameFilesStayInsideTheDataFolder)
{
    const fs::path outside = fs::path(testing::TempDir()) / ("outside_" + std::to_string(::getpid()));
    std::ofstream(outside) << "secret";
    fs::create_directories(root / "maps");
    fs::create_symlink(outside, root / "maps" / "escape.bmp");
    fs::create_symlink(root / "Models" / "Tommy.4DS", root / "maps" / "inner.bmp");
    fs::create_symlink(outside, root / "missions" / "linked.bin");

    std::string &lines = loggedText;
    lines.clear();
    CLogger log;
    log.callback = [](std::string line) { loggedText += line + "\n"; };
    log.mirrorToStderr = false;
    CFilesystem filesystem;
    filesystem.init(&log);
    const std::string data = root.string() + "\\";
    filesystem.addDataFolder(data);
    lines.clear();
    const std::string refused[] = {data + "maps\\..\\..\\" + outside.filename().string(),
                                   data + "maps\\escape.bmp", data + "MODELS\\..\\..\\x.4ds"};
    for (const std::string &path : refused) {
        EXPECT_EQ(filesystem.open(path, OPEN_READ), 0) << path;
        EXPECT_NE(lines.find("ERROR: Refused to open: \"" + path + "\": it leads out of the data folder"),
                  std::string::npos)
            << lines;
    }
    lines.clear();
    EXPECT_GT(filesystem.open(data + "maps\\inner.bmp", OPEN_READ), 0) << "a link that stays inside is fine";
    EXPECT_GT(filesystem.open(data + "missions\\linked.bin", OPEN_READ), 0) << "the user's own path";
    EXPECT_GT(filesystem.open(outside.string(), OPEN_READ), 0);
    EXPECT_EQ(lines, "");
    fs::remove(outside);

    // A sibling folder whose name starts with the data folder's is outside it.
    const fs::path sibling = fs::path(root.string() + "2");
    fs::create_directories(sibling);
    std::ofstream(sibling / "near.bmp") << "near";
    fs::create_symlink(sibling / "near.bmp", root / "maps" / "sibling.bmp");
    EXPECT_FALSE(platform::liesInside((sibling / "near.bmp").string(), root.string()));
    EXPECT_EQ(filesystem.open(data + "maps\\sibling.bmp", OPEN_READ), 0);
    fs::remove_all(sibling);
}

// A file added to a folder, or renamed in case only, after the folder was first
// looked through is found all the same.
TEST_F(GamePathTest, FilesAddedOrRenamedLaterAreFound)
{
    CLogger log;
    log.mirrorToStderr = false;
    CFilesystem filesystem;
    filesystem.init(&log);
    const std::string models = root.string() + "\\models\\";
    EXPECT_GT(filesystem.open(models + "tommy.4ds", OPEN_READ), 0);
    EXPECT_EQ(filesystem.open(models + "new.4ds", OPEN_READ), 0);
    std::ofstream(root / "Models" / "NEW.4ds") << "new";
    EXPECT_GT(filesystem.open(models + "new.4ds", OPEN_READ), 0);
    fs::rename(root / "Models" / "Tommy.4DS", root / "Models" / "TOMMY.4ds");
    EXPECT_GT(filesystem.open(models + "tommy.4ds", OPEN_READ), 0);
}

// On Linux a backslash may be part of a name; paths the engine builds use it as a
// separator. Both meet in one path here.
TEST_F(GamePathTest, BackslashesInLinuxNamesStillResolve)
{
    fs::create_directories(root / "odd\\dir" / "Models");
    std::ofstream(root / "odd\\dir" / "Models" / "a\\b.4ds") << "x";
    platform::CGamePathResolver resolver;
    const std::string base = root.string() + "/odd\\dir";
    EXPECT_EQ(resolver.resolve(base + "\\models\\A\\B.4ds"), base + "/Models/a\\b.4ds");
    EXPECT_EQ(resolver.resolve(base + "/Models/a\\b.4ds"), base + "/Models/a\\b.4ds");
}

TEST(Platform, MovementKeysMapToVirtualKeyCodes)
{
    struct Case {
        int qtKey;
        int code;
    } cases[] = {{Qt::Key_W, 0x57},     {Qt::Key_A, 0x41},    {Qt::Key_S, 0x53},    {Qt::Key_D, 0x44},
                 {Qt::Key_Q, 0x51},     {Qt::Key_E, 0x45},    {Qt::Key_Left, 0x25}, {Qt::Key_Up, 0x26},
                 {Qt::Key_Right, 0x27}, {Qt::Key_Down, 0x28}, {Qt::Key_F1, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(platform::virtualKey(c.qtKey), c.code) << c.qtKey;
}

TEST(Platform, TickCountIsMonotonic)
{
    // Never back, read after read (differences are taken modulo 2^32, as the engine takes
    // them, so a wrap would count as forward), and forward with the time slept.
    std::uint32_t last = platform::tickCount();
    const std::uint32_t first = last;
    for (int i = 0; i < 200000; ++i) {
        const std::uint32_t now = platform::tickCount();
        ASSERT_LT(now - last, 1u << 31) << "read " << i << " went back";
        last = now;
    }
    ::usleep(20000);
    EXPECT_GE(platform::tickCount() - first, 15u);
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
