#include "app/CTheme.h"

#include <gtest/gtest.h>

TEST(Theme, DerivedColoursOfTheProgramsParameters)
{
    CTheme theme;
    const QString sheet = theme.buildStyleSheet(210, 50, 60, 15, 210, 255, 255, 60, 0, 0, 255, 1);
    EXPECT_FALSE(theme.light);
    EXPECT_EQ(CTheme::text(theme.base), "#30363c");
    // Base plus and minus 1.5 times the grey offsets; the highlight moved by 6 times.
    EXPECT_EQ(CTheme::text(theme.derived[0]), "#4e545a");  // B + 1.5 * 20
    EXPECT_EQ(CTheme::text(theme.derived[8]), "#12181e");  // B - 1.5 * 20
    EXPECT_EQ(CTheme::text(theme.derived[12]), "#5d6369"); // B + 1.5 * 30
    EXPECT_EQ(CTheme::text(theme.derived[11]), "#30363c"); // B itself
    EXPECT_EQ(CTheme::text(theme.derived[2]),
              CTheme::text(CTheme::add(theme.highlight, QColor(12, 12, 12), 6)));
    EXPECT_TRUE(sheet.contains("font-family: \"MS Shell Dlg 2\""));
    EXPECT_TRUE(sheet.contains(":/orvikTheme/gui/orvikTheme/arrow_up.png"));
    EXPECT_FALSE(sheet.contains("arrow_up2.png"));
}

TEST(Theme, ALightBaseTakesTheDarkGlyphsAndTheOtherSign)
{
    CTheme theme;
    const QString sheet = theme.buildStyleSheet(0, 0, 200, 10, 210, 255, 255, 10, 0, 0, 0, 1);
    EXPECT_TRUE(theme.light);
    EXPECT_TRUE(sheet.contains(":/orvikTheme/gui/orvikTheme/arrow_up2.png"));
    EXPECT_TRUE(sheet.contains("checked2.png"));
    EXPECT_FALSE(sheet.contains("arrow_up.png"));
    EXPECT_EQ(CTheme::text(theme.derived[0]), "#b4b4b4"); // 200 - 20
}

TEST(Theme, ChannelsAreClampedToSixHexDigits)
{
    const struct {
        QColor a, b;
        float addFactor, mixFactor;
        const char *added, *mixed;
    } cases[] = {{QColor(250, 5, 128), QColor(20, 20, 20), 1.0f, 0.05f, "#ff1994", "#ee057a"},
                 {QColor(5, 5, 5), QColor(20, 20, 20), -1.0f, 0.4f, "#000000", "#0b0b0b"},
                 {QColor(0, 0, 0), QColor(255, 255, 255), 2.0f, 2.0f, "#ffffff", "#ffffff"}};
    for (const auto &c : cases) {
        EXPECT_EQ(CTheme::text(CTheme::add(c.a, c.b, c.addFactor)), c.added);
        EXPECT_EQ(CTheme::text(CTheme::mix(c.a, c.b, c.mixFactor)), c.mixed);
    }
}
