/*
 * Turns a base, a highlight and a text colour, plus two strengths, into one Qt style sheet. The
 * base's brightness first decides between a dark and a light variant; grey offsets scaled by
 * contrast or gradient then give sixteen numbered shades, and small helpers turn those numbers
 * into colour, gradient and image text for the rules. Rules are appended from general to specific,
 * and where two are equally specific Qt lets the later one win, so their order is part of the
 * result. Each build overwrites the stored colours but reads offsets and blends as they stand, so
 * changes to those take effect at the next build.
 */
#include "app/CTheme.h"

#include <algorithm>

namespace {

// The cast drops the fraction before the clamp, so 62.9 becomes 62, -3.5 becomes 0 and 300 becomes
// 255.
int channel(float value) { return std::clamp(static_cast<int>(value), 0, 255); }

// One selector list for the general rule. buildStyleSheet() derives the disabled list by replacing
// its commas, so commas may only separate selectors here.
const char *const COMMON =
    "QMainWindow, QDialog, QMessageBox, QMenu, QMenuBar, QStatusBar, QGroupBox, QFrame, QListView, "
    "QTreeView, "
    "QListWidget, QTreeWidget, QScrollArea, QTabWidget, QTabBar, QLabel, QProgressBar, "
    "QPushButton, QToolButton, QComboBox, QLineEdit, QTextEdit, QPlainTextEdit, QDateEdit, "
    "QSpinBox, QDoubleSpinBox, QCheckBox, QRadioButton";

} // namespace

CTheme::CTheme()
{
    // Equal red, green and blue make an offset shift brightness by the same amount in each
    // channel, short of clamping. The position matters: buildStyleSheet() picks these by index.
    const int greys[10] = {20, 5, 12, 30, 10, 0, 15, 100, 50, 80};
    for (int i = 0; i < 10; ++i)
        offsets[i] = QColor(greys[i], greys[i], greys[i], 255);
}

QColor CTheme::add(const QColor &a, const QColor &b, float x)
{
    return QColor(channel(a.red() + x * b.red()), channel(a.green() + x * b.green()),
                  channel(a.blue() + x * b.blue()), 255);
}

QColor CTheme::mix(const QColor &a, const QColor &b, float x)
{
    return QColor(channel((1 - x) * a.red() + x * b.red()), channel((1 - x) * a.green() + x * b.green()),
                  channel((1 - x) * a.blue() + x * b.blue()), 255);
}

QString CTheme::text(const QColor &colour)
{
    // Padded to two digits: 5 must give "05", or the colour would come out with too few digits.
    auto hex = [](int v) { return QStringLiteral("%1").arg(std::clamp(v, 0, 255), 2, 16, QLatin1Char('0')); };
    return "#" + hex(colour.red()) + hex(colour.green()) + hex(colour.blue());
}

QString CTheme::buildStyleSheet(int baseHue, int baseSaturation, int baseValue, int contrastParameter,
                                int highlightHue, int highlightSaturation, int highlightValue,
                                int gradientParameter, int textHue, int textSaturation, int textValue,
                                int flag)
{
    // Qt expects hues of 0 to 359 (or -1 for no hue) and saturations and values of 0 to 255;
    // anything else yields an invalid colour.
    base = QColor::fromHsv(baseHue, baseSaturation, baseValue);
    highlight = QColor::fromHsv(highlightHue, highlightSaturation, highlightValue);
    textColour = QColor::fromHsv(textHue, textSaturation, textValue);
    // Parameters count in tenths: 5 means a factor of 0.5, which turns the offset of 20 into a
    // shift of 10.
    contrast = contrastParameter * 0.1f;
    gradient = gradientParameter * 0.1f;
    // A base value of 127 still counts as dark and 128 as light. This picks the direction of the
    // shifts, the blend weights and the set of images.
    light = base.value() > 127;

    // Offsets: 0 (20), 1 (5), 2 (12), 3 (30), 4 (10), 5 (0), 6 (15), 7 (100), 8 (50), 9 (80).
    const float s = light ? -1.0f : 1.0f;
    const QColor &B = base, &H = highlight;
    QColor *D = derived - 1; // D[1] ... D[16] as the table numbers them
    // Shades 1 and 2 are the raised face. With a grey base of 50 and contrast 0.5 they are 60 and
    // 52; with a light base of 200, s turns the shift round and they are 190 and 198.
    D[1] = add(B, offsets[0], s * contrast);
    D[2] = add(B, offsets[1], s * contrast);
    // Shades 3 and 4 lie the same distance above and below the highlight and form the hover face.
    // They follow gradient and not s, so the brighter one comes first in both variants.
    D[3] = add(H, offsets[2], gradient);
    D[4] = add(H, offsets[2], -gradient);
    // Shades 5 and 6, the focus face, are the raised face tinted with the hover face: 20% of it in
    // the dark variant, 40% in the light one.
    D[5] = mix(D[1], D[3], light ? blends[1] : blends[0]);
    D[6] = mix(D[2], D[4], light ? blends[1] : blends[0]);
    // Shades 7 and 8 are the pressed face, both darker than the highlight for a positive gradient.
    // 8 is the less dark one, hence the order 8, 7 where they are used.
    D[7] = add(H, offsets[3], -gradient);
    D[8] = add(H, offsets[4], -gradient);
    // Shades 9 to 12 are sunken surfaces, shifted against the raised face: a base of 50 with
    // contrast 0.5 gives 40 for shade 9, where shade 1 is 60.
    D[9] = add(B, offsets[0], -s * contrast);
    D[10] = add(B, offsets[1], -s * contrast);
    D[11] = add(B, offsets[6], -s * contrast);
    // offsets[5] is 0 as constructed, so this shade equals the base whatever the contrast.
    D[12] = add(B, offsets[5], -s * contrast);
    // Shades 13 to 16 are borders for the normal, hover, focus and pressed states, in that order.
    D[13] = add(B, offsets[3], s * contrast);
    D[14] = add(H, offsets[8], s * contrast);
    // In the light variant the weight is 1.0, so the focus border equals the hover border; in the
    // dark one it is 60% of the way there.
    D[15] = mix(D[13], D[14], light ? blends[3] : blends[2]);
    D[16] = add(H, offsets[0], s * contrast);

    auto d = [&](int n) { return text(D[n]); };
    const QString down = QStringLiteral("x1:0, y1:0, x2:0, y2:1");
    const QString across = QStringLiteral("x1:0, y1:0, x2:1, y2:0");
    auto g2 = [&](const QString &a, const QString &b, const QString &direction = QString()) {
        return QStringLiteral("qlineargradient(%1, stop: 0 %2, stop: 1 %3)")
            .arg(direction.isEmpty() ? down : direction, a, b);
    };
    // Four stops with a hard edge in the middle. For channels of 60 and 50 it runs from 60 to 55,
    // jumps to 50 and climbs back to 55, which gives the face a glossy look.
    auto g4 = [&](int a, int b, const QString &direction = QString()) {
        return QStringLiteral("qlineargradient(%1, stop: 0 %2, stop: 0.4999 %3, stop: 0.5 %4, stop: 1 %5)")
            .arg(direction.isEmpty() ? down : direction, d(a), text(mix(D[a], D[b], 0.5f)), d(b),
                 text(mix(D[b], D[a], 0.5f)));
    };
    const QString images = QStringLiteral(":/orvikTheme/gui/orvikTheme/");
    // The light variant uses a second set of images with a 2 in the name: "close" becomes
    // close2.png there and close.png in the dark one.
    const QString suffix = light ? QStringLiteral("2.png") : QStringLiteral(".png");
    auto image = [&](const char *name) { return "url(" + images + name + suffix + ")"; };
    // The face set of buttons and handles, for a selector and its states.
    auto face = [&](const QString &selector, const QString &direction = QString()) {
        // The selector must be a single one: a state is appended to the end of the text, so in a
        // list only the last entry would get it. The states weigh the same, so a pressed button
        // under the mouse looks pressed only because that rule comes after hover and focus.
        QString out;
        out += selector + " { background: " + g4(1, 2, direction) + "; border: 1px outset " + d(13) +
               "; border-radius: 1px; }\n";
        out +=
            selector + ":hover { background: " + g4(3, 4, direction) + "; border-color: " + d(14) + "; }\n";
        out += selector + ":focus, " + selector + ":default { background: " + g4(5, 6, direction) +
               "; border-color: " + d(15) + "; }\n";
        out += selector + ":pressed, " + selector + ":checked { background: " + g4(8, 7, direction) +
               "; border-color: " + d(16) + "; border-style: inset; }\n";
        return out;
    };

    QString sheet;
    const QString common = QString::fromLatin1(COMMON);
    sheet += common + " { background-color: " + text(base) + "; color: " + text(textColour) +
             "; font-size: 8pt; font-family: \"MS Shell Dlg 2\"; }\n";
    QString disabled = common;
    // "A, B" becomes "A:disabled, B:disabled": the replacement serves all entries but the last,
    // which gets its state from the text appended below.
    disabled.replace(QStringLiteral(","), QStringLiteral(":disabled,"));
    sheet += disabled + ":disabled { color: #808080; }\n";

    // Menus and the menu bar.
    sheet += "QMenu { background: " + g2(d(1), d(2)) + "; border: 1px outset " + d(15) +
             "; border-radius: 1px; }\n";
    sheet += "QMenu::item { background: transparent; min-width: 100px; padding: 4px 10px 4px 25px; }\n";
    sheet += "QMenu::item:selected, QListView::item:selected { background: " + g4(3, 4) +
             "; border: 1px outset " + d(15) + "; }\n";
    sheet += "QMenu::item:pressed, QListView::item:hover { background: " + g4(8, 7) + "; border: 1px inset " +
             d(16) + "; }\n";
    sheet += "QMenu::indicator { left: 4px; }\n";
    sheet += "QMenu::separator { background: " + d(15) + "; height: 1px; margin: 4px 10px; }\n";
    sheet += "QMenuBar { background: " + g4(1, 2) + "; border-bottom: 1px outset " + d(13) + "; }\n";
    sheet += "QMenuBar::item { background: transparent; border-right: 1px solid " + d(2) +
             "; padding: 4px 10px; }\n";
    sheet += "QMenuBar::item:selected { background: " + g4(3, 4) + "; border: 1px outset " + d(15) + "; }\n";
    sheet += "QMenuBar::item:pressed { background: " + g4(8, 7) + "; border: 1px inset " + d(16) + "; }\n";
    sheet += "QStatusBar { background: " + g2(d(9), d(10)) + "; border-top: 1px inset " + d(13) + "; }\n";

    // Group boxes and scroll areas.
    sheet += "QGroupBox { border: 1px inset " + d(13) + "; border-radius: 1px; margin-top: 7px; }\n";
    sheet += "QGroupBox::title { subcontrol-origin: margin; left: 10px; }\n";
    sheet += "QScrollArea { border: 1px inset " + d(13) + "; }\n";
    // The viewport between the area and its content is transparent as well.
    sheet +=
        "QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget { background: transparent; }\n";

    // Scroll bars.
    sheet += "QScrollBar:vertical { background: " + g2(d(11), d(12), across) +
             "; width: 15px; padding: 15px 0; }\n";
    sheet +=
        "QScrollBar:horizontal { background: " + g2(d(11), d(12)) + "; height: 15px; padding: 0 15px; }\n";
    sheet += face(QStringLiteral("QScrollBar::handle:vertical"), across);
    sheet += face(QStringLiteral("QScrollBar::handle:horizontal"));
    // Comes after face() so that it can take away two of the borders set there; the handle then
    // fills the bar's full width.
    sheet += "QScrollBar::handle:vertical { min-height: 15px; border-left: none; border-right: none; }\n";
    sheet += "QScrollBar::handle:horizontal { min-width: 15px; border-top: none; border-bottom: none; }\n";
    sheet += "QScrollBar::handle:disabled { background: transparent; border: none; }\n";
    // The border is there but transparent, so hover and pressed only recolour it and the button
    // keeps its size.
    sheet += "QScrollBar::add-line, QScrollBar::sub-line { background: transparent; border: 1px outset "
             "transparent; }\n";
    // With margin as the origin the button is placed at the bar's outer edge, in the space the
    // padding keeps free.
    sheet += "QScrollBar::add-line:vertical { height: 13px; subcontrol-position: bottom; subcontrol-origin: "
             "margin; "
             "border-top: 1px solid " +
             d(2) + "; }\n";
    sheet +=
        "QScrollBar::sub-line:vertical { height: 13px; subcontrol-position: top; subcontrol-origin: margin; "
        "border-bottom: 1px solid " +
        d(2) + "; }\n";
    sheet += "QScrollBar::add-line:horizontal { width: 13px; subcontrol-position: right; subcontrol-origin: "
             "margin; "
             "border-left: 1px solid " +
             d(2) + "; }\n";
    sheet += "QScrollBar::sub-line:horizontal { width: 13px; subcontrol-position: left; subcontrol-origin: "
             "margin; "
             "border-right: 1px solid " +
             d(2) + "; }\n";
    sheet += "QScrollBar::add-line:hover, QScrollBar::sub-line:hover { background: " + g4(3, 4) +
             "; border-color: " + d(14) + "; }\n";
    sheet += "QScrollBar::add-line:pressed, QScrollBar::sub-line:pressed { background: " + g4(8, 7) +
             "; border-color: " + d(16) + "; border-style: inset; }\n";
    sheet += "QScrollBar::up-arrow { image: " + image("arrow_up") + "; }\n";
    sheet += "QScrollBar::right-arrow { image: " + image("arrow_right") + "; }\n";
    sheet += "QScrollBar::down-arrow { image: " + image("arrow_down") + "; }\n";
    sheet += "QScrollBar::left-arrow { image: " + image("arrow_left") + "; }\n";
    sheet += "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n";

    // Tabs.
    sheet += "QTabWidget::pane { border: 1px outset " + d(13) + "; }\n";
    sheet +=
        "QTabBar::tab { background: " + g4(1, 2) + "; border: 1px outset " + d(13) +
        "; padding: 2px 5px; min-width: 25px; border-top-left-radius: 2px; border-top-right-radius: 2px; }\n";
    // Tabs at the sides swap the two paddings and take their minimum along the height, as their
    // text runs vertically.
    sheet += "QTabBar::tab:left, QTabBar::tab:right { padding: 5px 2px; min-height: 15px; min-width: 0; }\n";
    // The selected tab has a thicker top border while the others are pushed down by 2 pixels in
    // the next rule, so it stands out above the row.
    sheet += "QTabBar::tab:selected { border-top-width: 2px; padding-top: 5px; background: " + g4(5, 6) +
             "; border-color: " + d(15) + "; }\n";
    sheet += "QTabBar::tab:!selected { margin-top: 2px; }\n";
    // As heavy as the selected rule and placed after it, so a selected tab under the mouse takes
    // the hover colours as well.
    sheet += "QTabBar::tab:hover { background: " + g4(3, 4) + "; border-color: " + d(14) + "; }\n";
    sheet += "QTabBar::close-button { image: " + image("close") + "; }\n";
    sheet += "QTabBar::close-button:hover, QTabBar::close-button:selected { background: " + g4(3, 4) +
             "; border: 1px outset " + d(14) + "; }\n";
    sheet +=
        "QTabBar::close-button:pressed { background: " + g4(8, 7) + "; border: 1px inset " + d(16) + "; }\n";

    // Undoes the opaque background of the general rule, which would otherwise cover the gradient
    // of whatever a label sits on.
    sheet += "QLabel { background: transparent; }\n";

    // Progress bars.
    sheet += "QProgressBar { border: 1px inset " + d(13) +
             "; text-align: center; background: " + g2(d(9), d(10)) + "; }\n";
    sheet += "QProgressBar::chunk { background: " + g4(3, 4) + "; border: 1px outset " + d(14) + "; }\n";
    sheet += "QProgressBar::chunk:vertical { background: " + g4(3, 4, across) + "; }\n";

    // Buttons.
    sheet += "QPushButton { padding: 2px 3px; }\n";
    sheet +=
        "QToolButton, QLineEdit, QDateEdit, QSpinBox, QDoubleSpinBox, QComboBox { padding: 0 0 1px 0; }\n";
    sheet += "QComboBox:!editable { padding: 0 3px 1px 3px; }\n";
    // One call for each selector, because face() cannot take a list.
    for (const char *selector :
         {"QPushButton", "QToolButton", "QSpinBox::up-button", "QSpinBox::down-button",
          "QDoubleSpinBox::up-button", "QDoubleSpinBox::down-button", "QDateEdit::up-button",
          "QDateEdit::down-button", "QComboBox:editable::drop-down"})
        sheet += face(QString::fromLatin1(selector));
    sheet +=
        "QSpinBox::up-arrow, QDoubleSpinBox::up-arrow, QDateEdit::up-arrow { image: " + image("arrow_up") +
        "; height: 6px; }\n";
    sheet += "QSpinBox::down-arrow, QDoubleSpinBox::down-arrow, QDateEdit::down-arrow { image: " +
             image("arrow_down") + "; height: 6px; }\n";

    // Input fields.
    const QString inputs =
        QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QListView, QTreeView, QListWidget, "
                       "QTreeWidget, QDateEdit, QSpinBox, QDoubleSpinBox, QComboBox");
    // Adds a state to each entry of a list: "A, B" with ":hover" gives "A:hover, B:hover". The
    // separator must be a comma and one space, as in inputs.
    auto each = [&](const QString &list, const QString &state) {
        QStringList parts = list.split(QStringLiteral(", "));
        for (QString &part : parts)
            part += state;
        return parts.join(QStringLiteral(", "));
    };
    sheet += inputs + " { background: " + g2(d(9), d(10)) + "; border: 1px inset " + d(13) +
             "; border-radius: 1px; }\n";
    sheet += each(inputs, QStringLiteral(":hover")) + " { border-color: " + d(14) + "; }\n";
    // Focus moves from shades 9 and 10 to 11 and 12, which lie nearer the base when contrast is
    // positive, so the field is set off less strongly while in use.
    sheet += each(inputs, QStringLiteral(":focus")) + " { background: " + g2(d(11), d(12)) +
             "; border-color: " + d(15) + "; }\n";
    sheet += each(inputs, QStringLiteral(":pressed")) + " { border-color: " + d(16) + "; }\n";

    // The non-editable combo box looks like a button.
    sheet += face(QStringLiteral("QComboBox:!editable"));
    sheet += "QComboBox:!editable::drop-down { background: transparent; border: none; }\n";
    sheet += "QComboBox::down-arrow { image: " + image("arrow_down") + "; }\n";

    // Radio and check box indicators.
    sheet += "QRadioButton::indicator, QCheckBox::indicator { background: " + g2(d(9), d(10)) +
             "; border: 1px inset " + d(13) +
             "; min-width: 11px; min-height: 11px; width: 11px; height: 11px; }\n";
    // 11 pixels and a border pixel on both sides make 13, so a radius of 6 rounds the radio button
    // to a circle.
    sheet +=
        "QRadioButton::indicator { border-radius: 6px; }\nQCheckBox::indicator { border-radius: 1px; }\n";
    sheet += "QRadioButton::indicator:hover, QCheckBox::indicator:hover { background: " + g2(d(3), d(4)) +
             "; border-color: " + d(14) + "; }\n";
    sheet += "QRadioButton::indicator:focus, QCheckBox::indicator:focus { background: " + g2(d(6), d(5)) +
             "; border-color: " + d(15) + "; }\n";
    sheet += "QRadioButton::indicator:pressed, QCheckBox::indicator:pressed { background: " + g2(d(7), d(8)) +
             "; border-color: " + d(16) + "; }\n";
    // Shades 4 and 3 in reverse of the hover order put the darker end on top, which makes a
    // checked indicator look pushed in.
    sheet += "QRadioButton::indicator:checked { background: " + g2(d(4), d(3)) + "; border: 2px inset " +
             d(14) + "; image: " + image("radio") + "; }\n";
    sheet += "QCheckBox::indicator:checked { background: " + g2(d(4), d(3)) + "; border: 2px inset " + d(14) +
             "; image: " + image("checked") + "; }\n";
    sheet += "QCheckBox::indicator:indeterminate { background: " + g2(d(6), d(5)) +
             "; border-color: " + d(15) + "; image: " + image("indeterminate") + "; }\n";

    // Sliders.
    sheet += "QSlider::groove { border: 1px inset " + d(13) + "; }\n";
    sheet += "QSlider::groove:horizontal { background: " + g2(d(9), d(10)) + "; height: 4px; }\n";
    sheet += "QSlider::groove:vertical { background: " + g2(d(9), d(10), across) + "; width: 4px; }\n";
    // The colour grows towards the highlight at the right end here, and at the top end in the
    // vertical rule below.
    sheet += "QSlider::sub-page:horizontal { background: " + g2(d(9), text(H), across) +
             "; margin: 1px 0 1px 1px; }\n";
    sheet += "QSlider::add-page:vertical { background: " + g2(text(H), d(9)) + "; margin: 1px 1px 0 1px; }\n";
    sheet += face(QStringLiteral("QSlider::handle"));
    // The negative margin lets the handle reach 8 pixels beyond the 4 pixel groove on either side;
    // without it the handle would be confined to the groove.
    sheet += "QSlider::handle:horizontal { width: 6px; margin: -8px 0; }\n";
    sheet += "QSlider::handle:vertical { height: 6px; margin: 0 -8px; }\n";
    // A combo box's face stays blue when disabled: the disabled grey is lightened for it
    // to stay legible there.
    sheet += "QComboBox:disabled { color: #a8b0bc; }\n";
    (void)flag; // the program always passes 1: the sheet above
    return sheet;
}
