// Draws the 37 built-in textures: placeholders with captions, flat greys, the two
// overlay font sheets and two test pictures. Run at build time; writes <index>.bmp
// into the directory given as its argument.
//
// The font sheets are laid out as the overlay addresses them: 256 x 256 pixels,
// 16 columns x 14 rows of 16 x 16 cells holding the Windows-1250 characters 32 to
// 255 row by row from the top left, white on black.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextCodec>

#include <cstdio>
#include <functional>

namespace {

// Paints each texture in memory with a function of its own, gathers the images in one list and
// saves them at the end. An image's place in that list is its file name, so the order in which
// main appends them is the contract with whoever loads the files by number. The captions take 0 to
// 27, the greys 28 to 32, the font sheets 33 and 34, the test pictures 35 and 36. The painting
// functions share no state; the captions and the lightmap test both get their background from
// drawPattern, which leaves the painter's pen and brush changed.
enum Pattern { Flat, Checker, Quarters, Diamonds, Chevrons };

struct Dummy {
    const char *caption;
    QColor background;
    Pattern pattern;
    // White suits the dark backgrounds; an entry with a white background has to give its own
    // colour or the caption vanishes.
    QColor captionColor = Qt::white;
};

// Divides the brightness by 1.4 and keeps the hue. Black stays black, so a pattern on a black
// background would not show.
QColor darker(const QColor &c) { return c.darker(140); }

// The area must start at 0, 0: the fill uses the rectangle itself, but the patterns take only its
// width and height and draw from the origin. Set the pen after calling, since Diamonds and
// Chevrons replace it.
void drawPattern(QPainter &p, const QRect &area, const QColor &color, Pattern pattern)
{
    p.fillRect(area, color);
    const QColor second = darker(color);
    const int w = area.width(), h = area.height();
    switch (pattern) {
    case Flat: break;
    case Checker:
        // Squares whose column and row add up to an odd number are dark: x = 16, y = 0 gives 1 and
        // is filled, x = 16, y = 16 gives 2 and keeps the background.
        for (int y = 0; y < h; y += 16)
            for (int x = 0; x < w; x += 16)
                if (((x + y) / 16) % 2)
                    p.fillRect(x, y, 16, 16, second);
        break;
    case Quarters:
        p.fillRect(0, 0, w / 2, h / 2, second);
        // Subtracting the half instead of using it again gives the odd row or column to this
        // quarter when a side is odd.
        p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, second);
        break;
    case Diamonds:
        p.setPen(Qt::NoPen);
        p.setBrush(second);
        // Each diamond spans its 32-pixel cell from edge to edge, so neighbours touch at their
        // corners; 128 pixels hold 4 by 4 of them.
        for (int y = 0; y < h; y += 32)
            for (int x = 0; x < w; x += 32) {
                QPolygon diamond;
                diamond << QPoint(x + 16, y) << QPoint(x + 32, y + 16) << QPoint(x + 16, y + 32)
                        << QPoint(x, y + 16);
                p.drawPolygon(diamond);
            }
        break;
    case Chevrons:
        p.setPen(QPen(second, 6));
        // Every stroke falls 16 pixels to the middle and rises again. Starting at -16 puts the
        // first tip at y = 0, so the top edge is not left bare.
        for (int y = -16; y < h + 16; y += 24) {
            p.drawLine(0, y, w / 2, y + 16);
            p.drawLine(w / 2, y + 16, w, y);
        }
        break;
    }
}

QImage caption(const Dummy &d)
{
    QImage image(128, 128, QImage::Format_RGB32);
    QPainter p(&image);
    drawPattern(p, image.rect(), d.background, d.pattern);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    // Has to follow drawPattern: after Diamonds there is no pen at all, and the text would not
    // appear.
    p.setPen(d.captionColor);
    p.drawText(image.rect().adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap,
               QString::fromLatin1(d.caption));
    return image;
}

// The level must lie in 0 to 255, the range QColor accepts.
QImage flatGrey(int level)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(level, level, level));
    return image;
}

QImage fontSheet(bool widened)
{
    // The 14 rows take 224 pixels; the lowest 32 stay black.
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    // The overlay advances 7 pixels a character whatever the glyph, so the face is a
    // monospaced one condensed until every glyph's ink fits in 6 columns. Drawn one
    // column in from the cell's left edge, the ink takes columns 1 to 6 and its
    // one-pixel outline 0 to 7: a neighbour's outline never covers a glyph's ink.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(11);
    font.setStretch(85);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(Qt::white);
    QTextCodec *codec = QTextCodec::codecForName("windows-1250");
    for (int code = 32; code < 256; ++code) {
        const int index = code - 32;
        // 'A' is 65, so index 33: column 1, row 2, and the cell starts at x = 17, y = 32.
        const QRect cell((index % 16) * 16 + 1, (index / 16) * 16, 16, 16);
        const char byte = static_cast<char>(code);
        // Without the codec the code is taken as Unicode, which equals Latin-1 here: ASCII stays
        // right, but some characters above 127 differ from Windows-1250.
        const QString glyph = codec ? codec->toUnicode(&byte, 1) : QString(QChar(code));
        // The outline sheet is the glyph drawn at every neighbouring offset.
        const int reach = widened ? 1 : 0;
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                p.drawText(cell.translated(dx, dy), Qt::AlignLeft | Qt::AlignVCenter, glyph);
    }
    return image;
}

QImage lightmapTest()
{
    QImage image(128, 128, QImage::Format_RGB32);
    QPainter p(&image);
    drawPattern(p, image.rect(), QColor(64, 64, 64), Checker);
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(0, 0, 127, 127);
    p.drawLine(127, 0, 0, 127);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    font.setBold(true);
    p.setFont(font);
    const char *digits[4] = {"1", "2", "3", "4"};
    // In reading order, so a flipped or turned mapping shows at once by where the digits land.
    const QRect quarters[4] = {QRect(0, 0, 64, 64), QRect(64, 0, 64, 64), QRect(0, 64, 64, 64),
                               QRect(64, 64, 64, 64)};
    for (int i = 0; i < 4; ++i)
        p.drawText(quarters[i], Qt::AlignCenter, QString::fromLatin1(digits[i]));
    return image;
}

QImage colorTest()
{
    QImage image(128, 128, QImage::Format_RGB888);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            // Dividing by 128 keeps the hue below 1.0, which would be the red of column 0 again.
            const QColor hue = QColor::fromHsvF(x / 128.0, 1.0, 1.0);
            // Dividing by 127 lets the last row reach exactly 1, where all three channels become
            // 128.
            const double fade = y / 127.0; // towards grey at the bottom
            const int r = static_cast<int>(hue.red() * (1 - fade) + 128 * fade);
            const int g = static_cast<int>(hue.green() * (1 - fade) + 128 * fade);
            const int b = static_cast<int>(hue.blue() * (1 - fade) + 128 * fade);
            image.setPixelColor(x, y, QColor(r, g, b));
        }
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    // Must exist before any font is used: Qt draws text through its platform plugin.
    QGuiApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());

    const QColor red(200, 30, 30), orange(230, 120, 20), darkBlue(20, 30, 120), darkGreen(20, 100, 30),
        yellowGreen(150, 190, 30), olive(120, 120, 30), brown(120, 70, 30), green(40, 150, 40),
        blue(40, 70, 190), turquoise(30, 170, 170), yellow(200, 180, 20), petrol(20, 100, 110),
        darkRed(120, 20, 20), purple(120, 40, 140), grey(110, 110, 110), lightBlue(100, 160, 230),
        lightGreen(120, 200, 120);
    // The position is the file number, so a row put in the middle renumbers everything after it,
    // greys and font sheets included. A new row also needs a larger array size.
    const Dummy dummies[28] = {
        {"Please Wait", Qt::black, Flat},
        {"Unable To Load Texture", red, Flat},
        {"No Material", lightBlue, Flat},
        {"No Texture", Qt::white, Flat, blue},
        {"Dummy", blue, Flat},
        {"Unable to load model", red, Checker},
        {"Model has no meshes", orange, Checker},
        {"Axis Aligned Bounding Box Mesh Render", darkBlue, Checker},
        {"Axis Aligned Bounding Box Model Render", darkGreen, Checker},
        {"Glow Mesh", yellowGreen, Checker},
        {"Target Mesh", olive, Checker},
        {"Bone Joint", brown, Checker},
        {"Axis Aligned Bounding Box Collision", green, Quarters},
        {"Bounding Box Collision", blue, Quarters},
        {"Cylinder Collision", orange, Quarters},
        {"Plane Collision", turquoise, Quarters},
        {"Sphere Collision", yellow, Quarters},
        {"Pedestrian Point", petrol, Diamonds},
        {"AI Point", green, Diamonds},
        {"Train Point", olive, Diamonds},
        {"Train Stop Point", darkRed, Diamonds},
        {"AI Special Point", purple, Diamonds},
        {"Other Point", grey, Diamonds},
        {"Cross Point", lightBlue, Diamonds},
        {"Way Point", lightGreen, Diamonds},
        {"Unused Lane", brown, Chevrons},
        {"Traffic Lane", grey, Chevrons},
        {"Parking Lane", blue, Chevrons},
    };

    std::vector<QImage> images;
    for (const Dummy &d : dummies)
        images.push_back(caption(d));
    for (int level : {0, 64, 128, 191, 255})
        images.push_back(flatGrey(level));
    images.push_back(fontSheet(false));
    images.push_back(fontSheet(true));
    images.push_back(lightmapTest());
    images.push_back(colorTest());

    for (size_t i = 0; i < images.size(); ++i) {
        const QString path = out.filePath(QString::number(i) + QStringLiteral(".bmp"));
        // The first failure ends the run; files with lower numbers are already written.
        if (!images[i].save(path, "BMP")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
