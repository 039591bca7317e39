#include "app/CDockLayout.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QMainWindow>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

QString CDockLayout::screenKind() const
{
    const QScreen *screen =
        window.windowHandle() ? window.windowHandle()->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1920;
    return screenWidth < 1600 ? QStringLiteral("small") : QStringLiteral("large");
}

void CDockLayout::arrange()
{
    if (!browser || !outliner || !inspector)
        return;
    if (screenKind() == QLatin1String("small")) {
        // One column on the right: the Data Browser and the Outliner as tabs over the
        // Inspector, wide enough for names and values; the view keeps the rest.
        // (The Inspector lies under the Outliner already: splitting a tabbed dock would
        // make the Inspector a tab too.)
        window.addDockWidget(Qt::RightDockWidgetArea, browser);
        window.tabifyDockWidget(outliner, browser);
        outliner->raise();
        window.resizeDocks({outliner}, {300}, Qt::Horizontal);
        window.resizeDocks({outliner, inspector}, {3, 2}, Qt::Vertical);
    } else {
        window.resizeDocks({browser, outliner}, {290, 280}, Qt::Horizontal);
        window.resizeDocks({outliner, inspector}, {3, 2}, Qt::Vertical);
    }
}

void CDockLayout::restoreLater(const QByteArray &state, const QString &stateScreen)
{
    // A layout left on a screen of the other kind (a desktop's docks on either side, on a
    // laptop) keeps which docks are open but is arranged again for this screen.
    QTimer::singleShot(0, &window, [this, state, stateScreen]() {
        if (!state.isEmpty() && window.restoreState(state)) {
            // A layout saved before the screen's kind was noted: two columns of docks on
            // a small screen can only have come from a large one.
            const bool twoColumns = browser && outliner && !browser->isFloating() &&
                                    !outliner->isFloating() &&
                                    window.dockWidgetArea(browser) != window.dockWidgetArea(outliner);
            const QString kind = screenKind();
            if (stateScreen == kind ||
                (stateScreen.isEmpty() && !(kind == QLatin1String("small") && twoColumns)))
                return;
        }
        arrange();
    });
}

void CDockLayout::windowResized(const QResizeEvent &event)
{
    // The view has room to give once it is wider than both of them.
    if (event.oldSize().width() <= 0 || event.size().width() <= event.oldSize().width() || !browser)
        return;
    const int comfortable = 280;
    for (QDockWidget *dock : {outliner, inspector, browser})
        if (dock && dock->isVisible() && !dock->isFloating() && dock->width() < comfortable - 20 &&
            window.centralWidget() && window.centralWidget()->width() > 2 * comfortable + dock->width())
            window.resizeDocks({dock}, {comfortable}, Qt::Horizontal);
}
