#include "engine/CFilesystem.h"
#include "engine/CIni.h"
#include "engine/CLogger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

class IniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        filesystem.init(&log);
        ini.init(&filesystem, &log);
        path = testing::TempDir() + "ini_test_" + std::to_string(::getpid()) + ".ini";
    }
    void TearDown() override { std::remove(path.c_str()); }

    void loadText(const std::string &text)
    {
        std::ofstream(path, std::ios::binary) << text;
        ASSERT_EQ(ini.load(path, OPEN_READ_SETTINGS), 0);
    }
    std::string savedText()
    {
        EXPECT_EQ(ini.save(path, OPEN_WRITE), 2);
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    CLogger log;
    CFilesystem filesystem;
    CIni ini;
    std::string path;
};

} // namespace

TEST_F(IniTest, LinesAreSplitAsTheStateMachineSays)
{
    struct Case {
        const char *line;
        const char *key;
        const char *value;
    } cases[] = {
        {"Speed = 10", "Speed", "10"},
        {"Speed=10", "Speed", "10"},
        {"My Key = v", "My", "v"}, // a key ends at its first blank
        {"a=b=c", "a", "bc"},      // "=" never reaches a value
        {"Path=\"C:\\Games\\Mafia\"", "Path", "C:\\Games\\Mafia"},
        {"Name = two words  ", "Name", "two words  "}, // blanks inside and after stay
        {"Tab\tKey=1", "Tab\tKey", "1"},               // a tab is an ordinary character
        {"Quote='x'y", "Quote", "xy"},
        {"Empty=", "Empty", ""},
        {"NoValue", "NoValue", ""},
        {"=orphan", "", "orphan"},
    };
    for (const Case &c : cases) {
        loadText(std::string("[S]\n") + c.line + "\n");
        int notFound = -1;
        EXPECT_EQ(ini.getValue("S", c.key, &notFound), c.value) << c.line;
        EXPECT_EQ(notFound, 0) << c.line;
    }
}

TEST_F(IniTest, MissingValuesReadEmptyAndFlagNotFound)
{
    loadText("[S]\nA=1\n");
    int notFound = 0;
    EXPECT_EQ(ini.getValue("S", "B", &notFound), "");
    EXPECT_EQ(notFound, 1);
    EXPECT_EQ(ini.getValue("s", "A", &notFound), ""); // names are case-sensitive
    EXPECT_EQ(notFound, 1);
    EXPECT_EQ(ini.getValue("S", "A"), "1");
}

TEST_F(IniTest, RoundTripKeepsOrderAndNormalisesLayout)
{
    loadText("top=1\r\n[First]\r\n; a comment\r\nA = \"x y\"\r\n\r\n\r\n[Second]junk=2\r\nB=3\r\n");
    EXPECT_EQ(ini.getValue("", "top"), "1");
    EXPECT_EQ(ini.getValue("Second", "junk"), "2"); // text after "]" starts an entry
    EXPECT_EQ(savedText(), "top=1\n\n[First]\n; a comment\nA=x y\n\n[Second]\njunk=2\nB=3\n\n");
    // Loading what was saved and saving again changes nothing.
    const std::string once = savedText();
    ASSERT_EQ(ini.load(path, OPEN_READ_SETTINGS), 0);
    EXPECT_EQ(savedText(), once);
}

// Found by fuzzing: a lone "[" opens an unnamed section after a named one; saved
// without a header, its keys came back in the section before it.
TEST_F(IniTest, AnUnnamedSectionAfterANamedOneKeepsItsKeys)
{
    loadText("[Filesystem]\nPath=/tmp\n[\nFog=1\n");
    EXPECT_EQ(ini.getValue("", "Fog"), "1");
    EXPECT_EQ(savedText(), "[Filesystem]\nPath=/tmp\n\n[]\nFog=1\n\n");
    ASSERT_EQ(ini.load(path, OPEN_READ_SETTINGS), 0);
    int missing = 1;
    EXPECT_EQ(ini.getValue("", "Fog", &missing), "1");
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(ini.getValue("Filesystem", "Fog"), "");
}

TEST_F(IniTest, RepeatedSectionsAreSearchedInOrderButOnlyTheFirstIsChanged)
{
    loadText("[R]\nA=1\n[R]\nB=2\n");
    EXPECT_EQ(ini.getValue("R", "B"), "2");
    ini.setValue("R", "B", "9"); // B is in the second section; the first gets its own B
    ini.setValue("R", "A", "5");
    ini.setValue("New", "K", "v");
    EXPECT_EQ(savedText(), "[R]\nA=5\nB=9\n\n[R]\nB=2\n\n[New]\nK=v\n\n");
    EXPECT_EQ(ini.getValue("R", "B"), "9");
}

TEST_F(IniTest, LoadFailureLeavesDocumentUntouched)
{
    ini.setValue("S", "K", "v");
    EXPECT_EQ(ini.load(path + ".missing", OPEN_READ_SETTINGS), 1);
    EXPECT_EQ(ini.getValue("S", "K"), "v");
    EXPECT_EQ(ini.save("/nonexistent-dir/settings.ini", OPEN_WRITE), 3);
}

TEST_F(IniTest, TruncatedLastLineStillCounts)
{
    loadText("[S]\nA=1\nB=2");
    EXPECT_EQ(ini.getValue("S", "B"), "2");
}

// Values holding quotes or "=" (a data path "/games/it's \"q\" =x") are written so that
// they read back exactly; plain values are still written bare.
TEST_F(IniTest, EveryValueReadsBackAsItWasSet)
{
    const struct {
        const char *value;
        const char *written;
    } cases[] = {{"/games/it's \"q\" =x", "\"/games/it's \"\"q\"\" =x\""},
                 {"C:\\Games\\Mafia", "C:\\Games\\Mafia"},
                 {"two words  ", "two words  "},
                 {"  leading", "\"  leading\""},
                 {"\"", "\"\"\"\""},
                 {"a=b", "\"a=b\""},
                 {"", ""}};
    for (const auto &c : cases) {
        ini.sections.clear();
        ini.setValue("Filesystem", "Path", c.value);
        EXPECT_EQ(savedText(), std::string("[Filesystem]\nPath=") + c.written + "\n\n") << c.value;
        ASSERT_EQ(ini.load(path, OPEN_READ_SETTINGS), 0);
        EXPECT_EQ(ini.getValue("Filesystem", "Path"), c.value);
    }
}
