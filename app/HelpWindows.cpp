// The windows of the Help menu: the keyboard shortcuts, About, and the image atlas
// packer's self-test.

#include "app/HelpWindows.h"

#include "engine/CLogger.h"
#include "engine/Version.h"
#include "render/CImage.h"
#include "render/CImageAtlas.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>

#include <vector>

// The picture goes from the packer's pixels through a QImage into the label's pixmap, which no
// longer depends on the atlas once this returns. Does not wait for the window to close.
QWidget *showAtlasTest(CLogger *log)
{
    std::vector<CImage> images(12);
    for (int i = 0; i < 12; ++i) {
        // Whole-number steps from black towards white: i = 1 gives 21, i = 11 gives 233, so the
        // last square stays short of 255.
        const std::uint32_t g = static_cast<std::uint32_t>(i * 255 / 12);
        // The same grey goes into the three low bytes, so their order does not matter; i = 1 gives
        // 0xff151515.
        images[i].fill(2, 2, 3, g | (g << 8) | (g << 16) | 0xff000000u);
    }
    CImageAtlas atlas;
    atlas.build(images, 3, 0xff965050u, 0);
    if (log)
        log->print("12");
    const CImage &picture = atlas.atlas;
    // Wraps the atlas's pixels without copying them, so `atlas` must outlive `shown`. The row
    // length is passed because the rows are packed tightly, while QImage would otherwise expect
    // each to fill a multiple of four bytes: a width of 5 has rows of 15 bytes, not 16.
    QImage shown(picture.pixels.data(), static_cast<int>(picture.width), static_cast<int>(picture.height),
                 static_cast<int>(picture.width * 3), QImage::Format_RGB888);
    // Without a parent the label is a window of its own, and no widget deletes it. Closing it only
    // hides it, as WA_DeleteOnClose is not set.
    QLabel *window = new QLabel;
    window->setObjectName(QStringLiteral("lbAtlasTest"));
    window->setAttribute(Qt::WA_QuitOnClose, false); // closing the main window still ends the program
    // The atlas's rows start at the bottom, as OpenGL wants them.
    window->setPixmap(QPixmap::fromImage(shown.mirrored()));
    window->move(50, 50);
    window->resize(static_cast<int>(picture.width), static_cast<int>(picture.height));
    window->show();
    return window;
}

// Returns once the box is dismissed; exec() runs an event loop of its own until then.
void showShortcuts(QWidget *parent)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("mbShortcuts"));
    box.setWindowTitle(QStringLiteral("Keyboard Shortcuts - Quarlow"));
    box.setTextFormat(Qt::RichText);
    // Text only: no key is bound here, so a shortcut changed elsewhere must be changed in this
    // table too.
    box.setText(QStringLiteral(
        "<table cellspacing=4>"
        "<tr><td><b>W</b> / <b>Up</b>, <b>S</b> / <b>Down</b></td><td>fly forward, back</td></tr>"
        "<tr><td><b>A</b> / <b>Left</b>, <b>D</b> / <b>Right</b></td><td>fly left, right</td></tr>"
        "<tr><td><b>Q</b>, <b>E</b></td><td>fly down, up</td></tr>"
        "<tr><td>right mouse button, drag</td><td>look around</td></tr>"
        "<tr><td>mouse wheel</td><td>camera speed up or down a step</td></tr>"
        "<tr><td><b>Ctrl</b>+left click (a left click in Pick mode)</td><td>select what is under the "
        "cursor</td></tr>"
        "<tr><td><b>F</b>, double click in the outliner</td><td>fly to the selection</td></tr>"
        "<tr><td><b>Escape</b></td><td>clear the selection</td></tr>"
        "<tr><td><b>Ctrl+C</b></td><td>copy the selection's record</td></tr>"
        "<tr><td><b>H</b></td><td>show or hide what the game never shows (navigation, collision, "
        "sectors, occluders, helper boxes)</td></tr>"
        "<tr><td><b>Ctrl+G</b></td><td>go to a position</td></tr>"
        "<tr><td><b>Ctrl+Shift+C</b></td><td>copy the camera as X,Y,Z,RX,RY</td></tr>"
        "<tr><td><b>Ctrl+O</b></td><td>open a mission's scene2.bin</td></tr>"
        "<tr><td><b>Ctrl+Shift+O</b></td><td>open a mission from the game data</td></tr>"
        "<tr><td><b>Ctrl+E</b></td><td>export the mission or model as glTF</td></tr>"
        "<tr><td><b>Ctrl+Shift+E</b></td><td>export the selection as glTF</td></tr>"
        "<tr><td>in a model's tab: <b>Space</b>, a click or drag on the timeline</td><td>play or "
        "pause the animation, move to that moment</td></tr>"
        "<tr><td><b>F12</b></td><td>save a screenshot</td></tr>"
        "<tr><td><b>Ctrl+Tab</b>, <b>Ctrl+Shift+Tab</b></td><td>next, previous tab</td></tr>"
        "<tr><td>in a model's tab: left drag, right drag, wheel, <b>Home</b></td><td>turn around it, move "
        "it, zoom, frame it</td></tr>"
        "<tr><td><b>Ctrl+W</b></td><td>close the mission</td></tr>"
        "<tr><td><b>Ctrl+Q</b></td><td>exit</td></tr>"
        "<tr><td><b>F1</b></td><td>this list</td></tr></table>"));
    box.exec();
}

void showAbout(QWidget *parent, const QString &renderer)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("mbAbout"));
    box.setWindowTitle(QStringLiteral("About Quarlow"));
    box.setTextFormat(Qt::RichText);
    // One arg() call with all four values fills the places in a single pass, so a "%1" inside a
    // value is left as it is. The renderer's name is escaped because the box reads rich text,
    // where a "<" could start a tag. qVersion() gives the Qt library running now, not the one
    // compiled against.
    box.setText(QStringLiteral("<b>Quarlow</b> %1<br>A viewer for the game data of Mafia (2002).<br><br>"
                               "Orvik Engine %2<br>Qt %3<br>OpenGL %4")
                    .arg(QApplication::applicationVersion(), QString::fromLatin1(ENGINE_VERSION),
                         QString::fromLatin1(qVersion()), renderer.toHtmlEscaped()));
    box.exec();
}
