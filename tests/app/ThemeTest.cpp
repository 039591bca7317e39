#include "app/CTheme.h"

#include <QApplication>
#include <QComboBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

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

// A disabled combo box's text stays legible on its face: the lightest text pixel stands
// out from the face by a contrast ratio of at least 3.5 (WCAG's relative luminance).
TEST(Theme, ADisabledComboBoxStaysLegible)
{
    CTheme theme;
    QWidget window;
    window.setStyleSheet(theme.buildStyleSheet(210, 50, 60, 15, 210, 255, 255, 60, 0, 0, 255, 1));
    QVBoxLayout layout(&window);
    QComboBox combo;
    combo.addItem(QStringLiteral("No Diffuse 75"));
    combo.setEnabled(false);
    layout.addWidget(&combo);
    window.resize(200, 40);
    window.show();
    QApplication::processEvents();
    const QImage picture = combo.grab().toImage();
    auto luminance = [](QRgb c) {
        auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    // The face behind the text: the middle of the text's row, left of it; the text: the
    // lightest pixel of the row band the text sits in, before the arrow.
    const int middle = picture.height() / 2;
    double text = 0, face = 1;
    for (int y = middle - 4; y <= middle + 4; ++y)
        for (int x = 4; x < picture.width() / 2; ++x)
            text = std::max(text, luminance(picture.pixel(x, y)));
    face = luminance(picture.pixel(picture.width() / 2 + 10, middle));
    EXPECT_GE((text + 0.05) / (face + 0.05), 3.5) << "text " << text << ", face " << face;
}
