#include "app/CTextureView.h"

#include "app/core/Pictures.h"

#include "engine/CFilesystem.h"
#include "engine/CLogger.h"
#include "render/CImage.h"
#include "render/CMaps.h"

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

CTextureView::CTextureView(QWidget *parent, const QString &file) : QWidget(parent), path(file)
{
    setObjectName(QStringLiteral("wgTextureView"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(64, 64);
}

bool CTextureView::load(CFilesystem *filesystem, CLogger *log)
{
    CImage image;
    image.filesystem = filesystem;
    image.log = log;
    QString native = path;
    native.replace('/', '\\');
    failed = image.load(QFile::encodeName(native).toStdString(), OPEN_READ) != 0;
    if (!failed) {
        picture = pictureOf(image);
        failed = picture.isNull();
    }
    if (!failed) {
        QString key;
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
        missing.log = nullptr;
        if (missing.load(std::to_string(CMaps::MISSING), OPEN_BITMAP_RESOURCE) == 0)
            picture = pictureOf(missing);
        facts = QStringLiteral("could not be decoded (the console says why)");
    }
    fitted = false;
    update();
    return !failed;
}

void CTextureView::fit()
{
    if (picture.isNull() || width() <= 0 || height() <= 0)
        return;
    const double sx = (width() - 20.0) / picture.width(), sy = (height() - 50.0) / picture.height();
    zoom = std::max(1.0 / 64, std::min(sx, sy));
    offset = QPointF((width() - picture.width() * zoom) / 2, (height() - 30 - picture.height() * zoom) / 2);
    fitted = true;
    update();
}

void CTextureView::setZoom(double newZoom, const QPointF &around)
{
    newZoom = std::max(1.0 / 64, std::min(64.0, newZoom));
    // The picture's point under `around` stays under it.
    const QPointF inPicture = (around - offset) / zoom;
    zoom = newZoom;
    offset = around - inPicture * zoom;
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
        painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom < 1.0);
        painter.drawImage(target, picture);
    }
    painter.setPen(QColor(230, 230, 230));
    painter.drawText(QRect(8, height() - 26, width() - 16, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1   zoom %2%").arg(facts).arg(qRound(zoom * 100)));
}

void CTextureView::wheelEvent(QWheelEvent *event)
{
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0)
        return;
    setZoom(zoom * std::pow(1.25, steps), event->position());
    event->accept();
}

void CTextureView::mousePressEvent(QMouseEvent *event) { lastMouse = event->pos(); }

void CTextureView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton)))
        return;
    offset += event->pos() - lastMouse;
    lastMouse = event->pos();
    update();
}

void CTextureView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Home) {
        fit();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CTextureView::resizeEvent(QResizeEvent *)
{
    // 1:1 in the middle when it first shows.
    if (!fitted && !picture.isNull()) {
        zoom = 1.0;
        offset = QPointF(std::round((width() - picture.width()) / 2.0),
                         std::round((height() - 30 - picture.height()) / 2.0));
        fitted = true;
    }
}
