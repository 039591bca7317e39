/*
 * Checks text and file-name helpers, the application directory, the logger's two outputs and the
 * passage of file names between bytes and Qt strings. Most tests compare literal inputs with
 * literal results and share nothing. The logger test collects callback messages in a string at
 * file level, which it must clear first, and the test of exact names calls useExactFileNames
 * before it converts anything.
 */
#include "engine/TextHelpers.h"
#include "engine/CLogger.h"
#include "engine/FileNames.h"
#include "engine/GameNames.h"
#include "engine/Platform.h"

#include <QFile>
#include <QTextCodec>
#include <QTextDecoder>

#include <gtest/gtest.h>

#include <cstring>

TEST(TextHelpers, NumbersAsText)
{
    EXPECT_EQ(toString(42), "42");
    EXPECT_EQ(toString(-7), "-7");
    EXPECT_EQ(toString(2.5f), "2.5");
    EXPECT_EQ(toString(1.0f), "1");
    // Floats keep six significant digits, as with printf's %g: 1234567 is rounded and gets an
    // exponent, while 0.0001 is the smallest power of ten still written without one.
    EXPECT_EQ(toString(1234567.0f), "1.23457e+06");
    EXPECT_EQ(toString(0.0001f), "0.0001");
    EXPECT_EQ(toHexString(255), "ff");
    EXPECT_EQ(toHexString(0), "0");
    EXPECT_EQ(toHexString(0x1000u), "1000");
}

TEST(TextHelpers, LeadingIntegerOfText)
{
    // Leading blanks and a sign are accepted and reading stops at the first character that is no
    // digit. Text without a leading number gives 0, so it cannot be told from "0".
    struct Case {
        const char *text;
        int value;
    } cases[] = {{"42", 42}, {"  17abc", 17}, {"-3", -3}, {"", 0}, {"abc", 0}, {"+5", 5}, {"12 34", 12}};
    for (const Case &c : cases)
        EXPECT_EQ(toInt(c.text), c.value) << c.text;
}

TEST(TextHelpers, FileNameAfterEitherSeparator)
{
    EXPECT_EQ(fileNameOf("C:\\Games\\Mafia\\models\\tommy.4ds"), "tommy.4ds");
    EXPECT_EQ(fileNameOf("/data/maps/sky.bmp"), "sky.bmp");
    EXPECT_EQ(fileNameOf("a/b\\c"), "c");
    EXPECT_EQ(fileNameOf("plain.bmp"), "plain.bmp");
    EXPECT_EQ(fileNameOf("dir/"), "");
    // The folder keeps its final separator, so folderOf followed by fileNameOf gives the whole
    // path again.
    EXPECT_EQ(folderOf("C:\\Games\\Mafia\\models\\tommy.4ds"), "C:\\Games\\Mafia\\models\\");
    EXPECT_EQ(folderOf("a/b\\c"), "a/b\\");
    EXPECT_EQ(folderOf("scene2.bin"), "") << "a bare name lies in no folder of its own";
}

TEST(Platform, AppDirectoryIsWholeDirectoryOfExecutable)
{
    const std::string dir = platform::appDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_EQ(dir.back(), '/');
    // Holds only while the test executable is built under a path containing "tests"; a directory
    // cut short would lose that part.
    EXPECT_NE(dir.find("tests"), std::string::npos) << dir;
}

TEST(TextHelpers, FormatNeverOverrunsItsBuffer)
{
    char buffer[16];
    std::memset(buffer, 'x', sizeof(buffer));
    // A size of 8 leaves room for 7 characters and the terminator. The result is the count stored,
    // not the 21 characters of the full text that snprintf would report.
    int written = formatText(buffer, 8, "%s and %u", "a long text", 12345u);
    EXPECT_EQ(written, 7);
    EXPECT_STREQ(buffer, "a long ");
    EXPECT_EQ(buffer[8], 'x'); // nothing beyond the given size was touched
    // 1.005 has no exact binary form and is stored slightly low, so the sum rounds to 1.50, not
    // 1.51.
    formatText(buffer, sizeof(buffer), "%.2f GB", 1.005 + 0.5);
    EXPECT_STREQ(buffer, "1.50 GB");
}

namespace {
// Each message is followed by "|", so the expected text also shows where one call ended and the
// next began.
std::string received;
void record(std::string message) { received += message + "|"; }
} // namespace

// The callback gets every message as it came, but for control characters, escaped so
// that no message can start a line of its own; standard error gets the log as the
// console shows it: continuations join their line, control messages stay off.
TEST(Logger, PassesLinesToItsCallbackAndAsShownToStderr)
{
    received.clear();
    testing::internal::CaptureStderr();
    {
        // The logger is destroyed before the captured text is read, so anything it writes on the
        // way out is included.
        CLogger log;
        log.print("dropped without a callback");
        received.clear();
        log.callback = record;
        log.print("Loading Settings...");
        log.print("_aDone.");
        log.print("_m37");
        log.print("_p+");
        log.print("_p0");
        log.print("_f10000");
        log.print("two\nlines");
        log.print("tab\tstays, bell\a goes");
        // A bare "_a" has nothing to append and "_x" is no known prefix, so both reach standard
        // error as ordinary lines.
        log.print("_a");
        log.print("_x plain");
        log.print("Initializing OpenGL Extensions...");
        log.print("_aDone: successfully: 46.");
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(received, "Loading Settings...|_aDone.|_m37|_p+|_p0|_f10000|two\\nlines|"
                        "tab\tstays, bell\\x07 goes|_a|_x plain|"
                        "Initializing OpenGL Extensions...|_aDone: successfully: 46.|");
    EXPECT_EQ(err, "dropped without a callback\nLoading Settings... Done.\ntwo\\nlines\n"
                   "tab\tstays, bell\\x07 goes\n_a\n_x plain\n"
                   "Initializing OpenGL Extensions... Done: successfully: 46.\n");
}

TEST(TextHelpers, GameNamesThatStayInTheirFolder)
{
    // Two dots count only as a whole path component, so "..tommy.bmp" passes, yet "a\\.." is
    // refused although it climbs no higher than the folder. A leading separator or a drive letter
    // is refused as well, even in "c:x.bmp", which has no separator.
    const struct {
        const char *name;
        bool confined;
    } cases[] = {{"tommy.bmp", true},
                 {"sub\\tommy.bmp", true},
                 {"..tommy.bmp", true},
                 {"tommy..bmp", true},
                 {"", true},
                 {"..", false},
                 {"..\\..\\etc\\passwd", false},
                 {"a/../../b", false},
                 {"a\\..", false},
                 {"/etc/passwd", false},
                 {"\\etc\\passwd", false},
                 {"C:\\Windows\\x.bmp", false},
                 {"c:x.bmp", false}};
    for (const auto &c : cases)
        EXPECT_EQ(isConfinedGameName(c.name), c.confined) << c.name;
}

// File names are bytes: any of them goes through Qt's names and back unchanged, text
// split anywhere between two pieces of a stream reads whole, and what must be valid
// text shows the other bytes escaped.
TEST(ExactFileNames, AnyBytesGoThroughQtAndBack)
{
    useExactFileNames();
    // Besides valid UTF-8 there are a stray byte, a sequence cut after its first byte, an encoded
    // surrogate and an overlong form; a plain UTF-8 decoder would replace these and lose the
    // original bytes.
    const QByteArray names[] = {"plain.4ds",      "caf\xc3\xa9.bmp",       "d\xffx/sc\xe9ne2.bin", "\xc3",
                                "a\xed\xa0\x80z", "\xf0\x9f\x98\x80 face", "\xc0\xaf overlong"};
    for (const QByteArray &bytes : names) {
        const QString name = QFile::decodeName(bytes);
        EXPECT_EQ(QFile::encodeName(name), bytes) << bytes.toHex().constData();
        EXPECT_EQ(QString::fromLocal8Bit(bytes).toLocal8Bit(), bytes);
    }
    EXPECT_EQ(QFile::decodeName("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9")) << "UTF-8 reads as UTF-8";
    EXPECT_EQ(shownName(QFile::decodeName("d\xffx")), QStringLiteral("d\\xffx"));
    EXPECT_EQ(shownName(QFile::decodeName("caf\xc3\xa9")), QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_EQ(validUtf8("d\xffx caf\xc3\xa9"), "d\\xffx caf\xc3\xa9");

    // A character cut between two pieces of a stream, at every place.
    const QByteArray text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z\xff";
    // The text has 12 bytes; cuts at 2, 4, 5, 7, 8 and 9 fall inside a character. One decoder must
    // take both pieces, since it holds the unfinished bytes between calls, and each cut needs a
    // fresh one so that nothing carries over.
    for (int cut = 0; cut <= text.size(); ++cut) {
        QTextDecoder decoder(QTextCodec::codecForLocale());
        QString read = decoder.toUnicode(text.left(cut));
        read += decoder.toUnicode(text.mid(cut));
        EXPECT_EQ(read, QFile::decodeName(text)) << cut;
    }
}
