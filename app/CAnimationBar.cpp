/*
 * Playback controls for the animation on a CModelView: the view holds the state (time, playing,
 * loop, speed) and the widgets only mirror it. follow() fills the chooser and hands over to
 * showAnimation(), which gives the timeline its cues and length and ends in refresh(), the part
 * cheap enough to run for each frame. User input goes the other way: a slot writes to the view,
 * and where the picture may differ it then calls the changed callback. The view may be null, and
 * it is tested before use.
 */
#include "app/CAnimationBar.h"

#include "scene/CModelView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

#include <algorithm>

CTimeline::CTimeline(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("wgTimeline"));
    setMinimumWidth(60);
    setMinimumHeight(26);
    setCursor(Qt::PointingHandCursor);
}

void CTimeline::setLength(float ms)
{
    // A negative length becomes 0, which xAt() takes as no length and so puts everything at the
    // left end.
    lengthMs = std::max(0.0f, ms);
    update();
}

void CTimeline::setCues(const std::vector<std::pair<float, int>> &cues)
{
    cueList = cues;
    update();
}

void CTimeline::setTime(float ms)
{
    // refresh() calls this for each frame, so a playhead that has not moved costs no repaint.
    if (ms == timeMs)
        return;
    timeMs = ms;
    update();
}

// Six pixels stay free at either end, the playhead's radius, so that it is not cut off there. With
// a width of 312 and a length of 1000 ms, 250 ms falls at 6 + 300 * 0.25 = 81. A time past the end
// lands on the right end, and a length of 0 is caught before the division.
int CTimeline::xAt(float ms) const
{
    const int left = 6, right = width() - 6;
    return lengthMs > 0 ? left + static_cast<int>((right - left) * std::min(1.0f, ms / lengthMs)) : left;
}

// The inverse of xAt(): at a width of 312 and 1000 ms, x = 81 gives back 250 ms. The fraction is
// held to 0..1 because a drag can go on beyond the strip's edges; there it yields 0 or the full
// length. A strip too narrow for its margins gives 0 instead of dividing by zero or less.
float CTimeline::msAt(int x) const
{
    const int left = 6, right = width() - 6;
    if (right <= left)
        return 0;
    return lengthMs * std::max(0.0f, std::min(1.0f, static_cast<float>(x - left) / (right - left)));
}

void CTimeline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The line runs 4 pixels below the middle to leave room for the cue numbers above it: at a
    // height of 30 it lies at 19, and the numbers get the top 13 pixels.
    const int mid = height() / 2 + 4;
    p.setPen(QPen(palette().color(QPalette::Mid), 3));
    p.drawLine(xAt(0), mid, xAt(lengthMs), mid);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    p.setFont(small);
    for (const auto &cue : cueList) {
        const int x = xAt(cue.first);
        p.setPen(QPen(QColor(255, 200, 60), 2));
        p.drawLine(x, mid - 6, x, mid + 6);
        p.drawText(QRect(x - 20, 0, 40, mid - 6), Qt::AlignHCenter | Qt::AlignBottom,
                   QString::number(cue.second));
    }
    // Drawn last, so the playhead covers a cue at the same place.
    const int x = xAt(timeMs);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Highlight));
    p.drawEllipse(QPoint(x, mid), 6, 6);
}

// The playhead moves at once, then the bar's slot seeks the view and sets the time again from what
// the view reports. setTime() emits nothing, so this does not loop.
void CTimeline::mousePressEvent(QMouseEvent *event)
{
    timeMs = msAt(event->pos().x());
    update();
    emit scrubbed(timeMs);
}

void CTimeline::mouseMoveEvent(QMouseEvent *event)
{
    // A move event names no button of its own in button(), so the held ones are asked for; each
    // step of a drag then counts as a new press.
    if (event->buttons() & Qt::LeftButton)
        mousePressEvent(event);
}

namespace {

// Below this width the bar leaves out the time, loop and speed.
const int ROOMY_WIDTH = 480;

} // namespace

// Counts just the three widgets that stay in a narrow bar. With the frame's own hint, the time,
// loop and speed could keep the bar too wide to ever reach the width at which resizeEvent() hides
// them.
QSize CAnimationBar::minimumSizeHint() const
{
    QSize size = QFrame::minimumSizeHint();
    int essential = layout() ? layout()->contentsMargins().left() + layout()->contentsMargins().right() : 0;
    for (const QWidget *w : {static_cast<const QWidget *>(cbAnimation), static_cast<const QWidget *>(tbPlay),
                             static_cast<const QWidget *>(timeline)})
        essential += w->minimumSizeHint().width() + (layout() ? layout()->spacing() : 0);
    size.setWidth(std::min(size.width(), essential));
    return size;
}

void CAnimationBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    const bool roomy = width() >= ROOMY_WIDTH;
    // isVisibleTo() tells whether a widget would show if the bar did, so the test also holds while
    // the bar itself is hidden. Only a real change calls setVisible(), as that lays the row out
    // again.
    for (QWidget *w :
         {static_cast<QWidget *>(lbTime), static_cast<QWidget *>(cbLoop), static_cast<QWidget *>(cbSpeed)})
        if (w->isVisibleTo(this) != roomy)
            w->setVisible(roomy);
    // With room, the chooser shows its choices whole ("walk.5ds — 11 of 11 frames").
    const int length = roomy ? longestChoice : 10;
    if (cbAnimation->minimumContentsLength() != length)
        cbAnimation->setMinimumContentsLength(length);
}

CAnimationBar::CAnimationBar(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("frAnimationBar"));
    QHBoxLayout *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    cbAnimation = new QComboBox(this);
    cbAnimation->setObjectName(QStringLiteral("cbAnimation"));
    cbAnimation->setToolTip(
        QStringLiteral("The animation played on the model: those whose tracks drive its frames "
                       "first, with how many of their tracks do"));
    // The chooser's width follows minimumContentsLength instead of its longest item, which lets
    // resizeEvent() and follow() decide it.
    cbAnimation->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbAnimation->setMinimumContentsLength(10);
    tbPlay = new QToolButton(this);
    tbPlay->setObjectName(QStringLiteral("tbAnimationPlay"));
    tbPlay->setToolTip(QStringLiteral("Play or pause (Space)"));
    timeline = new CTimeline(this);
    lbTime = new QLabel(this);
    lbTime->setObjectName(QStringLiteral("lbAnimationTime"));
    cbLoop = new QCheckBox(QStringLiteral("Loop"), this);
    cbLoop->setObjectName(QStringLiteral("cbAnimationLoop"));
    cbLoop->setChecked(true);
    cbSpeed = new QComboBox(this);
    cbSpeed->setObjectName(QStringLiteral("cbAnimationSpeed"));
    cbSpeed->setToolTip(QStringLiteral("Playing speed"));
    // The speed travels as the item's data: the slot below reads it from there and follow() looks
    // it up by value. Index 2 is 1.0.
    for (double speed : {0.25, 0.5, 1.0, 2.0, 4.0})
        cbSpeed->addItem(QStringLiteral("%1\u00d7").arg(speed), speed);
    cbSpeed->setCurrentIndex(2);
    layout->addWidget(cbAnimation);
    layout->addWidget(tbPlay);
    layout->addWidget(timeline, 1);
    layout->addWidget(lbTime);
    layout->addWidget(cbLoop);
    layout->addWidget(cbSpeed);

    connect(cbAnimation, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) {
        if (!view)
            return;
        const QString path = cbAnimation->currentData().toString();
        // choose runs first, so that showAnimation() already sees what it read. When it fails the
        // chooser goes back to row 0, with signals blocked, or this slot would run again for that
        // row.
        if (choose && !choose(path)) {
            QSignalBlocker blocker(cbAnimation);
            cbAnimation->setCurrentIndex(0);
        }
        showAnimation();
        if (changed)
            changed();
    });
    connect(tbPlay, &QToolButton::clicked, this, &CAnimationBar::togglePlaying);
    connect(timeline, &CTimeline::scrubbed, this, [this](float ms) {
        if (!view)
            return;
        // Seek before refresh(), which takes the playhead and the texts from the view's time.
        view->seek(ms);
        refresh();
        if (changed)
            changed();
    });
    connect(cbLoop, &QCheckBox::toggled, this, [this](bool on) {
        if (view)
            view->loop = on;
    });
    connect(cbSpeed, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) {
        if (view)
            view->speed = static_cast<float>(cbSpeed->currentData().toDouble());
    });
}

void CAnimationBar::follow(CModelView *followed, const std::vector<Choice> &choices)
{
    view = followed;
    // Clearing and filling the chooser changes its current row, and without the blocker each
    // change would call choose and read an animation onto the view.
    QSignalBlocker blocker(cbAnimation);
    cbAnimation->clear();
    longestChoice = 10;
    for (const Choice &choice : choices) {
        cbAnimation->addItem(choice.label, choice.path);
        cbAnimation->setItemData(cbAnimation->count() - 1, choice.label, Qt::ToolTipRole);
        longestChoice = std::max(longestChoice, static_cast<int>(choice.label.size()));
    }
    // New choices come without a resize, so the roomy width is set here as well.
    if (width() >= ROOMY_WIDTH)
        cbAnimation->setMinimumContentsLength(longestChoice);
    if (view) {
        const int at = cbAnimation->findData(QString::fromLocal8Bit(view->animationPath.c_str()));
        cbAnimation->setCurrentIndex(at < 0 ? 0 : at);
        // The view's own loop and speed are being shown here; the blockers keep them from being
        // written back to it.
        QSignalBlocker loopBlocker(cbLoop), speedBlocker(cbSpeed);
        cbLoop->setChecked(view->loop);
        // The listed speeds are powers of two, which float and double both hold exactly, so the
        // lookup by value finds them. Any other speed shows as row 2.
        const int speed = cbSpeed->findData(static_cast<double>(view->speed));
        cbSpeed->setCurrentIndex(speed < 0 ? 2 : speed);
    }
    showAnimation();
}

// Sets what changes only with the animation and leaves the moving part to refresh(). Cue frames
// become milliseconds, the unit the timeline works in. Without an animation the cues are empty and
// the length is 0.
void CAnimationBar::showAnimation()
{
    const bool animated = view && view->animation;
    tbPlay->setEnabled(animated);
    timeline->setEnabled(animated);
    std::vector<std::pair<float, int>> cues;
    if (animated)
        for (const C5dsTrack &track : view->animation->tracks)
            if (track.name == "notify") // the game reads cues from this track alone
                for (const C5dsEvent &e : track.events)
                    cues.emplace_back(e.frame * ANIMATION_FRAME_MS, e.number);
    timeline->setCues(cues);
    timeline->setLength(animated ? view->length() : 0);
    refresh();
}

void CAnimationBar::togglePlaying()
{
    if (!view || !view->animation)
        return;
    // Tested before playing is flipped: a paused, unlooped animation standing at its end would
    // otherwise start with nothing left to play.
    if (!view->playing && view->timeMs >= view->length() && !view->loop)
        view->seek(0); // played to its end: again from the start
    view->playing = !view->playing;
    refresh();
    if (changed)
        changed();
}

void CAnimationBar::refresh()
{
    const bool animated = view && view->animation;
    // The icon shows what a click will do, so pause while playing.
    tbPlay->setIcon(
        style()->standardIcon(animated && view->playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    if (!animated) {
        lbTime->setText(QStringLiteral("at rest"));
        timeline->setTime(0);
        return;
    }
    timeline->setTime(view->timeMs);
    const int endFrame = view->animation->endFrame;
    const QString text = QStringLiteral("frame %1 / %2  %3 s")
                             .arg(qRound(view->timeMs / ANIMATION_FRAME_MS))
                             .arg(endFrame)
                             .arg(static_cast<double>(view->timeMs) / 1000.0, 0, 'f', 2);
    // As wide as the animation's longest text, so that the timeline beside it keeps its
    // width (and its cue marks their places) while the figures change.
    const QString widest = QStringLiteral("frame %1 / %1  %2 s")
                               .arg(endFrame)
                               .arg(endFrame * static_cast<double>(ANIMATION_FRAME_MS) / 1000.0, 0, 'f', 2);
    // arg() fills both %1 markers at once, so an end frame of 90 measures "frame 90 / 90" and its
    // seconds.
    const int width = lbTime->fontMetrics().horizontalAdvance(widest) + 8;
    if (lbTime->minimumWidth() != width)
        lbTime->setMinimumWidth(width);
    lbTime->setText(text);
}
