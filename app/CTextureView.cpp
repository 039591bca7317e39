/*
 * Decodes one image file into a QImage and shows it in a widget where it can be zoomed, dragged
 * and read texel by texel. Loading fills the picture and a line of facts, then places the picture
 * automatically; resizes repeat that placement until a zoom or drag sets userMoved, and fitting
 * clears the flag again. Painting, hit testing and zooming share one mapping, widget point =
 * offset + picture point * zoom, so a change to it must be made in all three. The lowest BAR
 * pixels hold the text and are left out when the picture is placed.
 */
#include "app/CTextureView.h"
#include "engine/FileNames.h"

#include "app/QtPicture.h"

#include "engine/CFilesystem.h"
#include "engine/CLogger.h"
#include "render/CImage.h"
#include "render/CMaps.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

CTextureView::CTextureView(QWidget *parent, const QString &file) : QWidget(parent), path(file)
{
    setObjectName(QStringLiteral("wgTextureView"));
    // Lets a click or Tab give the view the keyboard; without focus keyPressEvent would not get
    // Home.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(64, 64);
    setMouseTracking(true); // the texel under the cursor
}

namespace {

// The height of the bar at the bottom, and the margin kept around a placed picture.
const int BAR = 28;
const int MARGIN = 10;

} // namespace

bool CTextureView::load(CFilesystem *filesystem, CLogger *log)
{
    CImage image;
    image.filesystem = filesystem;
    image.log = log;
    const QString native = inGameForm(path);
    // The loader returns 0 on success. An image that loads but converts to a null QImage counts as
    // failed too.
    failed = image.load(QFile::encodeName(native).toStdString(), OPEN_READ) != 0;
    if (!failed) {
        picture = qImageOf(pictureOf(image));
        failed = picture.isNull();
    }
    if (!failed) {
        QString key;
        // Palette entries take four bytes, so the size check makes the three reads of entry 0
        // valid, and 1024 bytes are reported below as a palette of 256.
        if (image.bitsPerPixel == 8 && image.palette.size() >= 4)
            key = QStringLiteral("colour key %1,%2,%3 (palette entry 0)")
                      .arg(image.palette[0])
                      .arg(image.palette[1])
                      .arg(image.palette[2]);
        else if (image.bitsPerPixel == 24)
            key = QStringLiteral("colour key 0,0,0");
        facts = QStringLiteral("%1 x %2, %3 bit").arg(image.width).arg(image.height).arg(image.bitsPerPixel);
        if (!image.palette.empty())
            facts += QStringLiteral(", palette of %1").arg(image.palette.size() / 4);
        if (!key.isEmpty())
            facts += ", " + key;
    } else {
        if (log)
            log->print("ERROR: Unable to load texture: \"" + QFile::encodeName(path).toStdString() + "\"!");
        // The engine's own marker for a texture that could not be read.
        CImage missing;
        missing.filesystem = filesystem;
        // The failure is already logged, so the marker loads silently. failed stays true while the
        // marker shows, which keeps barText() from reading its texels and the menu from saving it.
        missing.log = nullptr;
        if (missing.load(std::to_string(CMaps::MISSING), OPEN_BITMAP_RESOURCE) == 0)
            picture = qImageOf(pictureOf(missing));
        facts = QStringLiteral("could not be decoded (the console says why)");
    }
    userMoved = false;
    place();
    return !failed;
}

void CTextureView::fit()
{
    if (picture.isNull() || width() <= 0 || height() <= 0)
        return;
    // The smaller ratio wins so that both sides fit. An 800 x 400 picture in a 400 x 300 widget
    // gives 380 / 800 = 0.475 and 252 / 400 = 0.63, so zoom is 0.475 and offset is (10, 41). Small
    // pictures are enlarged here, unlike in place().
    const double sx = (width() - 2.0 * MARGIN) / picture.width(),
                 sy = (height() - BAR - 2.0 * MARGIN) / picture.height();
    zoom = std::max(1.0 / 64, std::min(sx, sy));
    offset = QPointF((width() - picture.width() * zoom) / 2, (height() - BAR - picture.height() * zoom) / 2);
    userMoved = false;
    update();
}

void CTextureView::place()
{
    if (picture.isNull() || width() <= 0 || height() <= 0)
        return;
    if (picture.width() + 2 * MARGIN > width() || picture.height() + 2 * MARGIN > height() - BAR) {
        fit();
        return;
    }
    zoom = 1.0;
    // Rounded so that at 1:1 texels land on whole pixels instead of being drawn half a pixel off
    // when the spare space is odd.
    offset = QPointF(std::round((width() - picture.width()) / 2.0),
                     std::round((height() - BAR - picture.height()) / 2.0));
    update();
}

void CTextureView::setZoom(double newZoom, const QPointF &around)
{
    // The lower limit also keeps zoom above zero, which the divisions by it here and in texelAt()
    // depend on.
    newZoom = std::max(1.0 / 64, std::min(64.0, newZoom));
    // The picture's point under `around` stays under it.
    const QPointF inPicture = (around - offset) / zoom;
    // The old zoom and offset must be used up before this line. With offset (100, 50) and zoom 1,
    // the point (150, 90) is texel (50, 40); at zoom 2 the offset becomes (50, 10), which puts
    // that texel back at (150, 90).
    zoom = newZoom;
    offset = around - inPicture * zoom;
    userMoved = true;
    update();
}

void CTextureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(30, 30, 34));
    if (!picture.isNull()) {
        const QRectF target(offset, QSizeF(picture.width() * zoom, picture.height() * zoom));
        // A checkerboard under the picture shows where it is transparent.
        QPixmap checker(16, 16);
        checker.fill(QColor(200, 200, 200));
        QPainter cells(&checker);
        cells.fillRect(0, 0, 8, 8, QColor(150, 150, 150));
        cells.fillRect(8, 8, 8, 8, QColor(150, 150, 150));
        cells.end();
        painter.fillRect(target, QBrush(checker));
        // Smoothing is for shrinking only; enlarged texels keep hard edges so that single ones can
        // be told apart.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom < 1.0);
        painter.drawImage(target, picture);
    }
    // The facts on a bar of their own, legible over any picture.
    const QRect bar(0, height() - BAR, width(), BAR);
    painter.fillRect(bar, QColor(20, 20, 24, 235));
    painter.setPen(QColor(230, 230, 230));
    painter.drawText(bar.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, barText());
}

QPoint CTextureView::texelAt(const QPointF &point) const
{
    if (picture.isNull() || zoom <= 0)
        return QPoint(-1, -1);
    const QPointF inPicture = (point - offset) / zoom;
    // floor rather than a plain cast: -0.5 would be cut to 0 and report a texel just outside the
    // left or top edge as the first one.
    const int x = static_cast<int>(std::floor(inPicture.x())),
              y = static_cast<int>(std::floor(inPicture.y()));
    if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height())
        return QPoint(-1, -1);
    return QPoint(x, y);
}

QString CTextureView::barText() const
{
    QString text = QStringLiteral("%1   zoom %2%").arg(facts).arg(qRound(zoom * 100));
    // valid() guards the read, since hovered is only refreshed by mouse events and may not suit
    // the present picture.
    if (hovered.x() >= 0 && !failed && picture.valid(hovered)) {
        const QColor c = picture.pixelColor(hovered);
        // Rows counted from the top, as image editors count them.
        text += QStringLiteral("   texel %1,%2: RGBA %3,%4,%5,%6")
                    .arg(hovered.x())
                    .arg(hovered.y())
                    .arg(c.red())
                    .arg(c.green())
                    .arg(c.blue())
                    .arg(c.alpha());
    }
    return text;
}

void CTextureView::wheelEvent(QWheelEvent *event)
{
    // One wheel notch is 120 units, so two notches forward from 1.0 give 1.25 * 1.25 = 1.5625, and
    // two back return to 1.0.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0)
        return;
    setZoom(zoom * std::pow(1.25, steps), event->position());
    event->accept();
}

void CTextureView::mousePressEvent(QMouseEvent *event) { lastMouse = event->pos(); }

void CTextureView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint texel = texelAt(event->pos());
    if (texel != hovered) {
        hovered = texel;
        // Only the bar depends on the hovered texel, so the picture is not repainted for a mere
        // mouse move.
        update(0, height() - BAR, width(), BAR);
    }
    if (!(event->buttons() & (Qt::LeftButton | Qt::MiddleButton)))
        return;
    offset += event->pos() - lastMouse;
    // Moved along with each event, so the next one adds only its own step and not the whole drag
    // again.
    lastMouse = event->pos();
    userMoved = true;
    update();
}

void CTextureView::leaveEvent(QEvent *)
{
    hovered = QPoint(-1, -1);
    update();
}

void CTextureView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *save =
        menu.addAction(QStringLiteral("Save As PNG..."), this, [this]() { emit saveRequested(); });
    save->setEnabled(!failed);
    menu.addAction(QStringLiteral("Fit (Home)"), this, [this]() { fit(); });
    menu.exec(event->globalPos());
}

void CTextureView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Home) {
        fit();
        return;
    }
    // Other keys go to the base class, which ignores them so that they can reach the parent
    // widget.
    QWidget::keyPressEvent(event);
}

void CTextureView::resizeEvent(QResizeEvent *)
{
    // Until the user moves it, the picture stays in the middle of whatever size the
    // tab is given (the first sizes come before the layout settles).
    if (!userMoved)
        place();
}
