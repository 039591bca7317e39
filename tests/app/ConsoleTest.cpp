/*
 * Prints messages through a CConsoleWidget and reads the results back from the text view, progress
 * bar and taskbar object it was given as targets. The fixture connects them before each test; the
 * tests then look at the document's blocks, one for each shown entry, and at the colours of their
 * fragments. Some messages starting with an underscore extend the last line or drive the bars
 * instead of adding an entry. The last two tests build a console of their own, to leave targets
 * out or to look at the colours alone.
 */
#include "app/CConsoleWidget.h"
#include "app/CTaskbarProgress.h"
#include "tests/QtPrint.h"

#include <QProgressBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Each fragment of the console's document as (text, colour name); "" for no colour.
using Fragments = std::vector<std::pair<QString, QString>>;

// Neighbouring characters of one format share a fragment, so a block in a single colour gives
// exactly one entry.
Fragments fragmentsOf(const QTextBlock &block)
{
    Fragments out;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        const QString color =
            format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color().name() : QString();
        out.emplace_back(fragment.text(), color);
    }
    return out;
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        taskbar.init(&window);
        console.setTargets(&view, &bar, &taskbar, &window);
    }
    QTextBlock lastBlock() { return view.document()->lastBlock(); }

    QWidget window;
    QTextEdit view;
    QProgressBar bar;
    CTaskbarProgress taskbar;
    // Declared last so that it is destroyed first, while the targets it was given still exist.
    CConsoleWidget console;
};

// The console shows blanks as non-breaking spaces, so expected texts are converted before they are
// compared.
const QString nbsp = QString(QChar(0xa0));

} // namespace

TEST_F(ConsoleTest, LinesTakeTheColourOfTheirFirstMatchingKeyword)
{
    struct Case {
        const char *text;
        const char *color;
    } cases[] = {
        {"ERROR: Unable to open \"x\"!", "#ff8080"},
        {"Compiling done but FAILED", "#ff8080"}, // error words win over completion words
        {"WARNING: Read beyond end of file: \"a\"!", "#ffff80"},
        {"Maps Loader: Thread started.", "#80ff80"},
        {"Initializing Maps System...", "#80d4ff"},
        {"Maps Loader", ""}, // "Loader" is not "loading"
        {"just text", ""},
    };
    for (const Case &c : cases) {
        console.print(c.text);
        const Fragments fragments = fragmentsOf(lastBlock());
        ASSERT_EQ(fragments.size(), 1u) << c.text;
        EXPECT_EQ(fragments[0].first, QString(c.text).replace(' ', nbsp)) << c.text;
        EXPECT_EQ(fragments[0].second, QString(c.color)) << c.text;
    }
    // A new document already has one empty block, which the first line fills, so seven lines make
    // seven blocks and not eight.
    EXPECT_EQ(view.document()->blockCount(), 7);
}

TEST_F(ConsoleTest, ContinuationsExtendTheLastLine)
{
    console.print("Initializing Maps System...");
    console.print("_aDone.");
    console.print("Loading OpenGL Extensions...");
    console.print("_aFailed: successfully: 40, failed: 6.");
    ASSERT_EQ(view.document()->blockCount(), 2);
    EXPECT_EQ(view.document()->firstBlock().text(),
              QString("Initializing Maps System...").replace(' ', nbsp) + nbsp + nbsp + nbsp + "Done.");
    const Fragments first = fragmentsOf(view.document()->firstBlock());
    EXPECT_EQ(first.front().second, "#80d4ff");
    // Three blanks come before the added text, but only the last two are in its fragment; the
    // continuation is coloured by its own words and the start of the line keeps its colour.
    EXPECT_EQ(first.back().first, nbsp + nbsp + "Done.");
    EXPECT_EQ(first.back().second, "#80ff80");
    EXPECT_EQ(fragmentsOf(lastBlock()).back().second, "#ff8080"); // it contains "failed"

    console.print("_a"); // too short to continue anything
    EXPECT_EQ(view.document()->blockCount(), 3);
    EXPECT_EQ(lastBlock().text(), "_a");
    console.print("_x");
    EXPECT_EQ(lastBlock().text(), "_x");
}

TEST_F(ConsoleTest, MarkupIsShownLiterallyAndBlanksAndBreaksSurvive)
{
    // Read as rich text, the tags would vanish and the two blanks would collapse into one.
    console.print("a <b>bold</b>  &amp;");
    // "&" is not escaped, so an entity in a line is still read as one.
    EXPECT_EQ(lastBlock().text(), QString("a <b>bold</b>  &").replace(' ', nbsp));
    const int before = view.document()->blockCount();
    console.print("two\nlines");
    EXPECT_EQ(view.document()->blockCount(), before + 1); // one entry, a line break inside
    EXPECT_EQ(lastBlock().text(), QString("two") + QChar(QChar::LineSeparator) + "lines");
}

TEST_F(ConsoleTest, ProgressMessagesDriveBarAndTaskbar)
{
    console.print("_m4");
    // A new QProgressBar has the value -1, so the count is set to 0 before "_p+" adds one.
    console.print("_p0");
    console.print("_p+");
    EXPECT_EQ(bar.maximum(), 4);
    EXPECT_EQ(bar.value(), 1);
    EXPECT_EQ(taskbar.value, 1);
    EXPECT_EQ(taskbar.maximum, 4);
    console.print("_p3");
    EXPECT_EQ(bar.value(), 3);
    EXPECT_EQ(taskbar.value, 3);
    EXPECT_TRUE(view.document()->isEmpty()) << "control messages are not shown";
}

TEST_F(ConsoleTest, FlashStopsAfterTheGivenTime)
{
    console.print("_f50");
    EXPECT_TRUE(console.isFlashing());
    // qWaitFor runs the event loop and returns as soon as the flashing ends; 5000 ms is just the
    // limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !console.isFlashing(); }, 5000));
    EXPECT_TRUE(view.document()->isEmpty());
}

TEST(Console, ControlMessagesAreTextWithoutBarOrWindow)
{
    QTextEdit view;
    CConsoleWidget console;
    console.setTargets(&view, nullptr, nullptr, nullptr);
    console.print("_p5");
    EXPECT_EQ(view.document()->lastBlock().text(), "_p5");
}

TEST(Console, ColourSchemes)
{
    CConsoleWidget console;
    EXPECT_EQ(console.colorScheme, 0);
    console.setColorScheme(1);
    EXPECT_EQ(console.doneColor.name(), "#008000");
    // Scheme 2 takes its colours from the arguments: the first is for done, the second for errors,
    // the fourth for warnings.
    console.setColorScheme(2, QColor("#010203"), QColor("#040506"), QColor("#070809"), QColor("#0a0b0c"));
    EXPECT_EQ(console.doneColor.name(), "#010203");
    EXPECT_EQ(console.warningColor.name(), "#0a0b0c");
    console.setColorScheme(5);
    EXPECT_EQ(console.colorScheme, 2); // unknown schemes change nothing
    EXPECT_EQ(console.errorColor.name(), "#040506");
}
