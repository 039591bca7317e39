// Draws the theme's small images at build time: for the generated theme the glyphs
// arrow_up, arrow_right, arrow_down, arrow_left, close, radio, checked and
// indeterminate, light (for a dark base) and, with a "2" suffix, dark (for a light
// base); for the classic sheet its border pieces, input frame and marks.
// Usage: quarlow-make-theme-images OUT_DIR (writes OUT_DIR/orvikTheme and OUT_DIR/classicTheme).

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// The fill is required because a new QImage starts with uninitialised pixels; without it, whatever
// the glyph leaves unpainted would be garbage instead of transparent.
QImage blank(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Direction counts clockwise quarter turns from up: 0 up, 1 right, 2 down, 3 left.
QImage arrow(int direction, const QColor &colour)
{
    QImage image = blank(9, 9);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    QPolygonF triangle;
    triangle << QPointF(1, 6) << QPointF(8, 6) << QPointF(4.5, 2); // pointing up
    // Painter transforms apply to points in reverse order of the calls: the centre moves to the
    // origin, the triangle turns, then it moves back. With direction 1 the tip (4.5, 2) becomes
    // (0, -2.5), then (2.5, 0), and lands at (7, 4.5), pointing right.
    p.translate(4.5, 4.5);
    p.rotate(90.0 * direction);
    p.translate(-4.5, -4.5);
    p.drawPolygon(triangle);
    return image;
}

QImage closeMark(const QColor &colour)
{
    QImage image = blank(10, 10);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Round caps add half the pen width beyond each end, so the strokes span about 1.2 to 8.8 and
    // stay inside the 10 pixel image.
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2, 2), QPointF(8, 8));
    p.drawLine(QPointF(8, 2), QPointF(2, 8));
    return image;
}

QImage radioMark(const QColor &colour)
{
    QImage image = blank(11, 11);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(5.5, 5.5), 2.5, 2.5);
    return image;
}

QImage checkMark(const QColor &colour)
{
    QImage image = blank(11, 11);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(2, 5.5);
    path.lineTo(4.5, 8);
    path.lineTo(9, 2.5);
    // The painter's default brush is empty, so the open path is only stroked, not filled as a
    // triangle.
    p.drawPath(path);
    return image;
}

QImage dashMark(const QColor &colour)
{
    QImage image = blank(11, 11);
    QPainter p(&image);
    // Without antialiasing the bar covers whole pixels, columns 2 to 8 and rows 5 to 6, and keeps
    // sharp edges.
    p.fillRect(QRect(2, 5, 7, 2), colour);
    return image;
}

// A 9 x 9 border piece of the classic look: light and dark edges, raised or sunken.
QImage border(bool sunken, bool thick, bool flat)
{
    QImage image(9, 9, QImage::Format_ARGB32);
    image.fill(QColor(0xd4, 0xd0, 0xc8));
    QPainter p(&image);
    // For a flat piece the light edge takes the face colour and disappears, leaving just the two
    // darker sides: bottom and right when raised, top and left when sunken.
    const QColor light = flat ? QColor(0xd4, 0xd0, 0xc8) : QColor(255, 255, 255);
    const QColor dark(0x80, 0x80, 0x80), darker(0x40, 0x40, 0x40);
    const QColor topLeft = sunken ? darker : light, bottomRight = sunken ? light : darker;
    p.setPen(topLeft);
    p.drawLine(0, 0, 8, 0);
    p.drawLine(0, 0, 0, 8);
    // Drawn second, so this colour wins the two shared corners, (8, 0) and (0, 8).
    p.setPen(bottomRight);
    p.drawLine(0, 8, 8, 8);
    p.drawLine(8, 0, 8, 8);
    p.setPen(dark);
    if (!flat) {
        p.drawLine(1, 7, 7, 7);
        p.drawLine(7, 1, 7, 7);
    }
    if (thick) {
        p.setPen(Qt::black);
        // A one pixel pen outlines a rectangle one pixel beyond its size, so 8 by 8 reaches column
        // and row 8, the image's last.
        p.drawRect(0, 0, 8, 8);
    }
    return image;
}

QImage inputFrame()
{
    QImage image(6, 6, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(0, 0, 5, 0);
    p.drawLine(0, 0, 0, 5);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawLine(1, 1, 4, 1);
    p.drawLine(1, 1, 1, 4);
    p.setPen(QColor(0xd4, 0xd0, 0xc8));
    // Starting at 1 keeps the grey ends at (0, 5) and (5, 0). What remains white is the 3 x 3
    // middle, pixels 2 to 4 each way.
    p.drawLine(1, 5, 5, 5);
    p.drawLine(5, 1, 5, 5);
    return image;
}

// The program's icon: a street lamp's glow over a dark blue tile.
QImage icon()
{
    QImage image = blank(64, 64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(48, 54, 70));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    QRadialGradient glow(QPointF(40, 20), 18);
    glow.setColorAt(0, QColor(255, 235, 170));
    // Alpha reaches zero at radius 18, the same as the ellipse below, so the glow fades out with
    // no visible rim.
    glow.setColorAt(1, QColor(255, 200, 100, 0));
    p.setBrush(glow);
    p.drawEllipse(QPointF(40, 20), 18, 18);
    p.setBrush(QColor(30, 30, 34));
    p.drawRect(QRectF(38, 22, 4, 34));
    p.setPen(QPen(QColor(235, 240, 245), 3));
    // Without this reset the ring would be filled with the post's colour. The line that follows
    // starts within the ring's 3 pixel stroke, so the two join.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(22, 36), 10, 10);
    p.drawLine(QPointF(28, 43), QPointF(33, 50));
    return image;
}

// Reports a failure on stderr and returns false rather than exiting, so the caller can go on to
// the next image.
bool save(const QImage &image, const QString &path)
{
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    // Checked after the application object is built, since that removes the options Qt itself
    // handles from argc. Exit code 2 marks wrong usage, 1 a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("orvikTheme"));
    out.mkpath(QStringLiteral("classicTheme"));
    // Stays true only while every save succeeds. Each save stands to the left of &&, so it still
    // runs after an earlier failure and one run reports all unwritable files.
    bool ok = true;
    const struct {
        const char *suffix;
        QColor colour;
    } variants[] = {{"", QColor(235, 240, 245)}, {"2", QColor(30, 30, 35)}};
    for (const auto &v : variants) {
        // The trailing slash matters because names are appended as plain text: folder, "arrow_up",
        // "2" and ".png" give orvikTheme/arrow_up2.png.
        const QString folder = out.filePath(QStringLiteral("orvikTheme/"));
        const QString suffix = QString::fromLatin1(v.suffix) + QStringLiteral(".png");
        // The order must match the direction numbers arrow() takes, as the index serves for both.
        const char *arrows[4] = {"arrow_up", "arrow_right", "arrow_down", "arrow_left"};
        for (int d = 0; d < 4; ++d)
            ok = save(arrow(d, v.colour), folder + arrows[d] + suffix) && ok;
        ok = save(closeMark(v.colour), folder + "close" + suffix) && ok;
        ok = save(radioMark(v.colour), folder + "radio" + suffix) && ok;
        ok = save(checkMark(v.colour), folder + "checked" + suffix) && ok;
        ok = save(dashMark(v.colour), folder + "indeterminate" + suffix) && ok;
    }
    // QImage::save does not create directories, so this has to come before the icon is written.
    out.mkpath(QStringLiteral("icon"));
    ok = save(icon(), out.filePath(QStringLiteral("icon/quarlow.png"))) && ok;
    const QString classic = out.filePath(QStringLiteral("classicTheme/"));
    // Position sets the file number, so reordering changes which piece a name refers to: 0 and 1
    // are plain, 2 and 3 thick, 4 and 5 flat, each pair raised then sunken.
    const QImage borders[6] = {border(false, false, false), border(true, false, false),
                               border(false, true, false),  border(true, true, false),
                               border(false, false, true),  border(true, false, true)};
    for (int i = 0; i < 6; ++i)
        ok = save(borders[i], classic + QStringLiteral("border%1.png").arg(i, 2, 10, QLatin1Char('0'))) && ok;
    ok = save(inputFrame(), classic + "input00.png") && ok;
    ok = save(arrow(2, Qt::black), classic + "arrow00.png") && ok;
    ok = save(checkMark(Qt::black), classic + "check00.png") && ok;
    ok = save(dashMark(QColor(0x80, 0x80, 0x80)), classic + "check01.png") && ok;
    ok = save(closeMark(Qt::black), classic + "close00.png") && ok;
    ok = save(radioMark(Qt::black), classic + "radio00.png") && ok;
    ok = save(radioMark(QColor(0x80, 0x80, 0x80)), classic + "radio01.png") && ok;
    // The tab pieces repeat borders 0 and 5 under their own names.
    ok = save(border(false, false, false), classic + "tab00.png") && ok;
    ok = save(border(true, false, true), classic + "tab01.png") && ok;
    return ok ? 0 : 1;
}
