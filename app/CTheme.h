#pragma once

#include <QColor>
#include <QString>

// The window's look: one style sheet computed from a few colour parameters, so the
// same rules give darker or lighter variants.
class CTheme {
public:
    CTheme();

    QString buildStyleSheet(int baseHue, int baseSaturation, int baseValue, int contrast, int highlightHue,
                            int highlightSaturation, int highlightValue, int gradient, int textHue,
                            int textSaturation, int textValue, int flag);

    // a + x * b and (1 - x) * a + x * b per channel, truncated and kept to 0-255, opaque.
    static QColor add(const QColor &a, const QColor &b, float x);
    static QColor mix(const QColor &a, const QColor &b, float x);
    // "#rrggbb" in lower-case hexadecimal.
    static QString text(const QColor &colour);

    QColor base, textColour, highlight;
    float contrast = 0.0f, gradient = 0.0f;
    QColor offsets[10];
    float blends[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    QColor derived[16];
    bool light = false;
};
