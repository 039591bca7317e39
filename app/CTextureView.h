#pragma once

#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

class CFilesystem;
class CLogger;

// A texture looked at on its own: the picture at 1:1 on a checkerboard (so that its
// transparent colour-keyed pixels show), zoomed with the wheel around the cursor,
// moved by dragging, fitted with Home; its size, bit depth, palette and colour key
// written below it. A picture that cannot be decoded shows the "Missing" marker and
// the engine's error line goes to the console.
class CTextureView : public QWidget {
    Q_OBJECT
public:
    CTextureView(QWidget *parent, const QString &path);
    // Decodes the file through the file service (loose or archived), as the texture
    // loader does; false when it could not be decoded.
    bool load(CFilesystem *filesystem, CLogger *log);
    void fit();
    void setZoom(double zoom, const QPointF &around);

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

private:
    QPoint lastMouse;
    bool fitted = false;
};
