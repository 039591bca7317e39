#include "engine/SafeWrite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// alike here.
std::string contents(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put(const fs::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class SafeWriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep parallel runs and the tests of this fixture out
        // of each other's directory.
        root = fs::path(testing::TempDir()) / ("safewrite_" + std::to_string(::getpid()) + "_" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        std::string error;
        folder = safewrite::openFolder(root.string(), false, error);
        // A fatal failure here keeps the test body from running with a bad descriptor; 0 is a
        // valid one, hence not "greater than 0".
        ASSERT_GE(folder, 0) << error;
    }
    void TearDown() override
    {
        ::close(folder);
        fs::remove_all(root);
    }
    // Stops at the first step that fails and drops its error text, so callers learn only that
    // staging failed. A staged file does not yet stand at its name; that takes installAll.
    bool stage(safewrite::CPendingFile &file, const std::string &name, const std::string &text)
    {
        std::string error;
        return file.begin(folder, name, error) && file.write(text.data(), text.size(), error) &&
               file.finish(error);
    }
    std::vector<std::string> names() const
    {
        // Hidden names are listed too, so a leftover temporary would show up as an extra entry.
        // Iteration order is unspecified, hence the sort before comparing.
        std::vector<std::string> out;
        for (const auto &entry : fs::directory_iterator(root))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path root;
    int folder = -1;
};

} // namespace

// A set of files replaces the previous set whole; when one of them cannot be put in
// place, every file of the set is as it was before, and no temporary stays.
TEST_F(SafeWriteTest, ASetIsReplacedWholeOrNotAtAll)
{
    put(root / "a.gltf", "old json");
    put(root / "a.bin", "old buffer");
    {
        safewrite::CPendingFile main, buffer, picture;
        ASSERT_TRUE(stage(main, "a.gltf", "new json"));
        ASSERT_TRUE(stage(buffer, "a.bin", "new buffer"));
        ASSERT_TRUE(stage(picture, "a_0.png", "picture"));
        // Something takes the picture's place meanwhile: the set cannot be completed.
        fs::create_directory(root / "a_0.png");
        std::string error;
        // The folder appeared only after staging, so begin had accepted the name and the obstacle
        // is first met here, with two other files in the same set.
        EXPECT_FALSE(safewrite::installAll({&main, &buffer, &picture}, error));
        EXPECT_NE(error.find("a_0.png"), std::string::npos) << error;
    }
    EXPECT_EQ(contents(root / "a.gltf"), "old json");
    EXPECT_EQ(contents(root / "a.bin"), "old buffer");
    // Here a_0.png is the obstructing folder, not the staged picture.
    EXPECT_EQ(names(), (std::vector<std::string>{"a.bin", "a.gltf", "a_0.png"}));

    fs::remove(root / "a_0.png");
    {
        safewrite::CPendingFile main, buffer, picture;
        ASSERT_TRUE(stage(main, "a.gltf", "new json"));
        ASSERT_TRUE(stage(buffer, "a.bin", "new buffer"));
        ASSERT_TRUE(stage(picture, "a_0.png", "picture"));
        std::string error;
        EXPECT_TRUE(safewrite::installAll({&main, &buffer, &picture}, error)) << error;
    }
    EXPECT_EQ(contents(root / "a.gltf"), "new json");
    EXPECT_EQ(contents(root / "a.bin"), "new buffer");
    EXPECT_EQ(names(), (std::vector<std::string>{"a.bin", "a.gltf", "a_0.png"}));
}

// What stands at a file's name and is no regular file is refused, never followed or
// opened; a file that is dropped leaves nothing behind and the old file as it was.
TEST_F(SafeWriteTest, NothingButARegularFileIsWrittenOver)
{
    put(root / "target.txt", "target");
    // One link leads to an existing file and the other to nothing, so the refusal must rest on the
    // link itself, not on its target.
    ASSERT_EQ(::symlink((root / "target.txt").c_str(), (root / "link").c_str()), 0);
    ASSERT_EQ(::symlink((root / "nowhere").c_str(), (root / "dangling").c_str()), 0);
    // Opening a FIFO for writing normally waits for a reader, so code that opened the name before
    // checking its type would hang here.
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    fs::create_directory(root / "folder");
    const struct {
        const char *name, *why;
    } refused[] = {{"link", "it is a symbolic link"},
                   {"dangling", "it is a symbolic link"},
                   {"fifo", "it is not a regular file"},
                   {"folder", "it is a folder"}};
    for (const auto &c : refused) {
        safewrite::CPendingFile file;
        std::string error;
        EXPECT_FALSE(file.begin(folder, c.name, error)) << c.name;
        EXPECT_EQ(error, c.why) << c.name;
    }
    EXPECT_EQ(contents(root / "target.txt"), "target");
    EXPECT_FALSE(fs::exists(root / "nowhere"));
    {
        // Fully staged but never installed: leaving the block is what discards it.
        safewrite::CPendingFile dropped;
        ASSERT_TRUE(stage(dropped, "target.txt", "half"));
    }
    EXPECT_EQ(contents(root / "target.txt"), "target");

    // Folders beneath a folder are made, but never through a link.
    std::string error;
    const int made = safewrite::openFolderBeneath(folder, "x/y", true, error);
    EXPECT_GE(made, 0) << error;
    ::close(made);
    EXPECT_TRUE(fs::is_directory(root / "x" / "y"));
    // The link's target lies inside the root, yet it is still refused; the error names only the
    // offending component, not the whole path.
    ASSERT_EQ(::symlink((root / "folder").c_str(), (root / "x" / "through").c_str()), 0);
    EXPECT_EQ(safewrite::openFolderBeneath(folder, "x/through/z", true, error), -1);
    EXPECT_EQ(error, "\"through\": it is a symbolic link");
    EXPECT_FALSE(fs::exists(root / "folder" / "z"));
    // With x in place, this path would climb to the parent of the root.
    EXPECT_EQ(safewrite::openFolderBeneath(folder, "x/../..", true, error), -1);
}

// A writer killed halfway leaves its temporary; the next write into that folder sweeps
// it, while the temporaries of a writer that still runs and the user's own hidden files
// stay.
TEST_F(SafeWriteTest, TemporariesOfAKilledWriterAreSwept)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Dies as a killed process would: its temporary never removed.
        safewrite::CPendingFile left;
        std::string error;
        left.begin(folder, "a.gltf", error);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    safewrite::CPendingFile running;
    ASSERT_TRUE(stage(running, "b.gltf", "being written"));
    put(root / ".notes.part", "mine");
    put(root / ".x.12-abc.part", "mine too");
    ASSERT_EQ(names().size(), 4u);

    std::string error;
    const int again = safewrite::openFolder(root.string(), false, error);
    ASSERT_GE(again, 0) << error;
    ::close(again);
    const std::vector<std::string> left = names();
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0], ".b.gltf." + std::to_string(::getpid()) + "-" + left[0].substr(left[0].size() - 13))
        << "this process's temporary stays";
    EXPECT_EQ(left[1], ".notes.part");
    EXPECT_EQ(left[2], ".x.12-abc.part");
}
