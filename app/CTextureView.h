#pragma once

#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

class CFilesystem;
class CLogger;

// A texture looked at on its own: the picture in the middle at 1:1 (or fitted, when
// that would not show it whole) on a checkerboard (so that its transparent
// colour-keyed pixels show), zoomed with the wheel around the cursor, moved by
// dragging, fitted with Home; its size, bit depth, palette and colour key, and the
// texel under the cursor, on a bar below it. A picture that cannot be decoded shows
// the "Missing" marker and the engine's error line goes to the console.
class CTextureView : public QWidget {
    Q_OBJECT
public:
    CTextureView(QWidget *parent, const QString &path);
    // Decodes the file through the file service (loose or archived), as the texture
    // loader does; false when it could not be decoded.
    bool load(CFilesystem *filesystem, CLogger *log);
    void fit();
    void setZoom(double zoom, const QPointF &around);
    // The texel under a point of the widget, or (-1, -1) off the picture.
    QPoint texelAt(const QPointF &point) const;
    // The bar's text: the facts, the zoom and the texel under the cursor.
    QString barText() const;

signals:
    // The user asked to save the picture (the view's menu).
    void saveRequested();

public:
    QString path;
    QImage picture;
    QString facts; // "256 x 128, 8 bit, palette of 256, colour key 255,0,255"
    bool failed = false;
    double zoom = 1.0;
    QPointF offset; // the picture's top left corner in the widget

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // Where the picture goes until the user zooms or moves it: 1:1 in the middle, or
    // fitted when 1:1 would cut it.
    void place();
    QPoint lastMouse;
    QPoint hovered{-1, -1}; // the texel under the cursor
    bool userMoved = false;
};
