#include "engine/CFilesystem.h"
#include "engine/CLogger.h"
#include "engine/Platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string lines;
void collect(std::string message) { lines += message + "\n"; }

class FilesystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lines.clear();
        log.callback = collect;
        filesystem.init(&log);
        lines.clear();
        path = testing::TempDir() + "fs_test_" + std::to_string(::getpid()) + ".bin";
        std::ofstream(path, std::ios::binary) << "0123456789";
    }
    void TearDown() override { std::remove(path.c_str()); }

    CLogger log;
    CFilesystem filesystem;
    std::string path;
};

} // namespace

TEST_F(FilesystemTest, HandlesAreNeverReusedAndReadIndependently)
{
    const int a = filesystem.open(path, OPEN_READ);
    const int b = filesystem.open(path, OPEN_READ);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    char x[3] = {}, y[5] = {};
    filesystem.read(a, x, 3);
    filesystem.read(b, y, 5);
    filesystem.read(a, x, 3);
    EXPECT_EQ(std::string(x, 3), "345");
    EXPECT_EQ(std::string(y, 5), "01234");
    EXPECT_EQ(filesystem.tell(a), 6);
    EXPECT_EQ(filesystem.size(a), 10);
    filesystem.close(a, CLOSE_NORMAL);
    const int c = filesystem.open(path, OPEN_READ);
    EXPECT_GT(c, b); // a failed or closed slot is never handed out again
    EXPECT_EQ(filesystem.open(path + ".missing", OPEN_READ), 0);
    EXPECT_GT(filesystem.open(path, OPEN_READ), c + 1);
    EXPECT_EQ(filesystem.open(path, 9), 0);
}

TEST_F(FilesystemTest, ReadingPastTheEndWarnsZeroFillsAndStaysFailed)
{
    const int h = filesystem.open(path, OPEN_READ);
    char buffer[8];
    filesystem.seek(h, 6, SEEK_FROM_BEGIN);
    std::memset(buffer, 'x', sizeof(buffer));
    filesystem.read(h, buffer, 8);
    EXPECT_EQ(std::string(buffer, 8), std::string(8, '\0'));
    EXPECT_EQ(lines, "WARNING: Read beyond end of file: \"" + path + "\"!\n");
    EXPECT_EQ(filesystem.tell(h), -1); // a reader looping up to an end position must stop on this
    std::memset(buffer, 'x', sizeof(buffer));
    filesystem.seek(h, 0, SEEK_FROM_BEGIN);
    filesystem.read(h, buffer, 1);
    EXPECT_EQ(buffer[0], '\0');
    const std::string warning = "WARNING: Read beyond end of file: \"" + path + "\"!\n";
    EXPECT_EQ(lines, warning + warning);
}

TEST_F(FilesystemTest, SeeksFollowStreamRules)
{
    struct Case {
        int offset, origin;
        int tell;        // after the seek
        const char *two; // the next two bytes, "" when that read fails
    };
    const Case cases[] = {
        {3, SEEK_FROM_BEGIN, 3, "34"},   {-2, SEEK_FROM_END, 8, "89"},
        {10, SEEK_FROM_BEGIN, 10, ""},   {12, SEEK_FROM_BEGIN, 12, ""},
        {-1, SEEK_FROM_BEGIN, -1, ""},   {-11, SEEK_FROM_END, -1, ""},
        {2, SEEK_FROM_CURRENT, 2, "23"}, {0, 3, 0, "01"}, // an unknown origin is ignored
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " from " + std::to_string(c.origin));
        lines.clear();
        const int h = filesystem.open(path, OPEN_READ);
        filesystem.seek(h, c.offset, c.origin);
        EXPECT_EQ(filesystem.tell(h), c.tell);
        char two[2] = {'x', 'x'};
        filesystem.read(h, two, 2);
        const bool fails = *c.two == '\0';
        EXPECT_EQ(std::string(two, 2), fails ? std::string(2, '\0') : std::string(c.two));
        EXPECT_EQ(lines.empty(), !fails);
        // A failed handle can tell neither its position nor its size.
        EXPECT_EQ(filesystem.tell(h), fails ? -1 : c.tell + 2);
        EXPECT_EQ(filesystem.size(h), fails ? -1 : 10);
        filesystem.close(h, CLOSE_NORMAL);
    }
}

TEST_F(FilesystemTest, WriteModeTruncatesAndHasNoSize)
{
    const int w = filesystem.open(path, OPEN_WRITE);
    ASSERT_GT(w, 0);
    filesystem.write(w, "abc", 3);
    EXPECT_EQ(filesystem.tell(w), 3);
    EXPECT_EQ(filesystem.size(w), 0);
    filesystem.close(w, CLOSE_NORMAL);
    const int r = filesystem.open(path, OPEN_READ);
    EXPECT_EQ(filesystem.size(r), 3);
    EXPECT_EQ(filesystem.open("/nonexistent-dir/x", OPEN_WRITE), 0);
}

// A file being written replaces the old one only when it is whole.
TEST_F(FilesystemTest, WritingReplacesTheOldFileOnlyWhenWhole)
{
    auto contents = [this]() {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const int w = filesystem.open(path, OPEN_WRITE);
    filesystem.write(w, "half", 4);
    EXPECT_EQ(contents(), "0123456789") << "the old file is untouched while the new one is written";
    filesystem.close(w, CLOSE_RELEASE); // abandoned, as by a failure
    EXPECT_EQ(contents(), "0123456789");
    EXPECT_FALSE(std::ifstream(path + ".new").good()) << "no half-written file is left behind";

    const int again = filesystem.open(path, OPEN_WRITE);
    filesystem.write(again, "whole", 5);
    filesystem.close(again, CLOSE_NORMAL);
    EXPECT_EQ(contents(), "whole");
    EXPECT_FALSE(std::ifstream(path + ".new").good());
    EXPECT_TRUE(lines.empty());
}

// Two programs writing one settings file at once each write a fresh file of their
// own, so the result is always one writer's whole file; a temporary name left lying
// around (even a link to somewhere else) is never used; a file that is a link stays
// one and the file it names is written.
TEST_F(FilesystemTest, WritersNeverShareOrFollowATemporaryFile)
{
    auto contents = [](const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string victim = path + ".victim";
    std::ofstream(victim) << "victim";
    ASSERT_EQ(::symlink(victim.c_str(), (path + ".new").c_str()), 0);

    const int a = filesystem.open(path, OPEN_WRITE);
    const int b = filesystem.open(path, OPEN_WRITE);
    filesystem.write(a, "the first writer's longer text", 30);
    filesystem.write(b, "second", 6);
    filesystem.close(a, CLOSE_NORMAL);
    filesystem.close(b, CLOSE_NORMAL);
    EXPECT_EQ(contents(path), "second");
    EXPECT_EQ(contents(victim), "victim");
    EXPECT_TRUE(lines.empty()) << lines;

    const std::string link = path + ".link";
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    const int c = filesystem.open(link, OPEN_WRITE);
    filesystem.write(c, "through", 7);
    filesystem.close(c, CLOSE_NORMAL);
    struct stat facts;
    ASSERT_EQ(::lstat(link.c_str(), &facts), 0);
    EXPECT_TRUE(S_ISLNK(facts.st_mode));
    EXPECT_EQ(contents(path), "through");
    std::remove(link.c_str());
    std::remove((path + ".new").c_str());
    std::remove(victim.c_str());
}

// Pipes, devices and folders are never read (a pipe would block, a device never end),
// nor files larger than any game file; each refusal says why.
TEST_F(FilesystemTest, OnlyRegularFilesOfAGameFilesSizeAreRead)
{
    const std::string fifo = path + ".fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = path + ".large";
    {
        std::ofstream create(large);
    }
    ASSERT_EQ(::truncate(large.c_str(), static_cast<off_t>(platform::CFileBytes::LIMIT + 1)), 0); // sparse
    const struct {
        std::string path;
        std::string error;
    } cases[] = {{fifo, "ERROR: Not a regular file: \"" + fifo + "\"!\n"},
                 {"/dev/zero", "ERROR: Not a regular file: \"/dev/zero\"!\n"},
                 {testing::TempDir(), "ERROR: Not a regular file: \"" + testing::TempDir() + "\"!\n"},
                 {large, "ERROR: File too large: \"" + large +
                             "\" (1073741825 bytes, a game file has at most "
                             "1073741824)!\n"}};
    for (const auto &c : cases) {
        lines.clear();
        for (int mode : {OPEN_READ, OPEN_READ_SETTINGS})
            EXPECT_EQ(filesystem.open(c.path, mode), 0) << c.path;
        EXPECT_EQ(lines, c.error + c.error);
    }
    std::remove(fifo.c_str());
    std::remove(large.c_str());
}

// A file is read whole when it is opened: cut short by another program afterwards, it
// still reads as it was (where a mapped file would end the program with SIGBUS).
TEST_F(FilesystemTest, AFileCutShortAfterOpeningReadsAsItWasOpened)
{
    const int h = filesystem.open(path, OPEN_READ);
    ASSERT_GT(h, 0);
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    char all[10];
    filesystem.read(h, all, 10);
    EXPECT_EQ(std::string(all, 10), "0123456789");
    EXPECT_TRUE(lines.empty());
}

// Closed files give their slot back, while handles go on counting up.
TEST_F(FilesystemTest, ClosedSlotsAreDroppedButHandlesStillCountUp)
{
    const int kept = filesystem.open(path, OPEN_READ);
    int last = kept;
    for (int i = 0; i < 1000; ++i) {
        const int h = filesystem.open(path, OPEN_READ);
        EXPECT_GT(h, last);
        last = h;
        filesystem.close(h, CLOSE_NORMAL);
        EXPECT_EQ(filesystem.open(path + ".missing", OPEN_READ), 0);
        ++last;
    }
    EXPECT_EQ(filesystem.fileSlots.size(), 1u);
    char c = 0;
    filesystem.read(kept, &c, 1);
    EXPECT_EQ(c, '0');
    filesystem.read(last, &c, 1);
    EXPECT_EQ(c, '0') << "a closed handle reads nothing";
}

TEST_F(FilesystemTest, RawResourceReadsAreClampedAndPadded)
{
    const int h = filesystem.open("900", OPEN_RAW_RESOURCE);
    ASSERT_GT(h, 0);
    const std::string text = "shader text 0123456789";
    EXPECT_EQ(filesystem.size(h), static_cast<int>(text.size()));

    char buffer[10];
    filesystem.seek(h, -4, SEEK_FROM_END);
    filesystem.read(h, buffer, 10); // 4 left: 4 bytes, then 6 zeros
    EXPECT_EQ(std::string(buffer, 10), std::string("6789") + std::string(6, '\0'));
    EXPECT_EQ(filesystem.tell(h), filesystem.size(h));

    filesystem.seek(h, -100, SEEK_FROM_BEGIN);
    EXPECT_EQ(filesystem.tell(h), 0);
    filesystem.seek(h, 5, SEEK_FROM_CURRENT);
    EXPECT_EQ(filesystem.tell(h), 5);
    filesystem.seek(h, 1000, SEEK_FROM_BEGIN);
    EXPECT_EQ(filesystem.tell(h), filesystem.size(h));
    filesystem.seek(h, 0, 3); // unknown origin: ignored
    EXPECT_EQ(filesystem.tell(h), filesystem.size(h));
    filesystem.read(h, buffer, 10);
    EXPECT_EQ(std::string(buffer, 10), std::string(10, '\0'));
    EXPECT_TRUE(lines.empty()) << "resources never warn";

    EXPECT_EQ(filesystem.open("901", OPEN_RAW_RESOURCE), 0);
}

TEST_F(FilesystemTest, BitmapResourceComesAsSizeAndBlueGreenRedPixels)
{
    const int h = filesystem.open("900", OPEN_BITMAP_RESOURCE);
    ASSERT_GT(h, 0);
    ASSERT_EQ(filesystem.size(h), 8 + 3 * 2 * 4);
    std::int32_t width = 0, height = 0;
    filesystem.read(h, &width, 4);
    filesystem.read(h, &height, 4);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    unsigned char pixels[24];
    filesystem.read(h, pixels, 24);
    // Top row first: red, green, blue; then the second row.
    const unsigned char expected[6][3] = {{0, 0, 255},  {0, 255, 0},  {255, 0, 0},
                                          {30, 20, 10}, {60, 50, 40}, {90, 80, 70}};
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(pixels[i * 4 + c], expected[i][c]) << "pixel " << i << " channel " << c;

    EXPECT_EQ(filesystem.open("9999", OPEN_BITMAP_RESOURCE), 0);
    filesystem.close(h, CLOSE_NORMAL);
    EXPECT_EQ(filesystem.size(h), 0);
}

TEST_F(FilesystemTest, StaleAndInvalidHandlesDoNothing)
{
    char c = 'x';
    filesystem.read(0, &c, 1);
    filesystem.read(12345, &c, 1);
    filesystem.seek(-1, 0, SEEK_FROM_BEGIN);
    EXPECT_EQ(filesystem.tell(77), 0);
    EXPECT_EQ(filesystem.size(77), 0);
    EXPECT_EQ(c, 'x');
}
