#pragma once

#include <QFrame>

#include <functional>
#include <utility>
#include <vector>

class CModelView;
class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;

// The animation's time as a strip: its event cues as ticks with their numbers, the
// playhead, and a click or drag that moves the playhead there.
class CTimeline : public QWidget {
    Q_OBJECT
public:
    explicit CTimeline(QWidget *parent = nullptr);
    void setLength(float ms);
    void setCues(const std::vector<std::pair<float, int>> &cues); // (ms, event number)
    void setTime(float ms);
    float time() const { return timeMs; }
    QSize sizeHint() const override { return QSize(300, 30); }

signals:
    void scrubbed(float ms);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    float msAt(int x) const;
    int xAt(float ms) const;
    float lengthMs = 0, timeMs = 0;
    std::vector<std::pair<float, int>> cueList;
};

// Under a model's view: which animation plays on it (those whose tracks match its
// frames first, with how many), play and pause (Space), the timeline, the frame and
// time, loop and speed.
class CAnimationBar : public QFrame {
    Q_OBJECT
public:
    struct Choice {
        QString label, path; // path empty: no animation
    };
    explicit CAnimationBar(QWidget *parent = nullptr);
    // Follows this view (null: nothing to follow), offering these animations.
    void follow(CModelView *view, const std::vector<Choice> &choices);
    // The playhead and the texts as the view stands now (called after each frame).
    void refresh();
    void togglePlaying();
    // Asked to redraw the view.
    std::function<void()> changed;
    // Asked to read an animation onto the view; false when it could not be read.
    std::function<bool(const QString &path)> choose;

    QComboBox *cbAnimation = nullptr, *cbSpeed = nullptr;
    QToolButton *tbPlay = nullptr;
    QCheckBox *cbLoop = nullptr;
    QLabel *lbTime = nullptr;
    CTimeline *timeline = nullptr;

    // Narrow, the bar keeps the chooser, play and the timeline; the time, loop and
    // speed come back when there is room.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showAnimation();
    CModelView *view = nullptr;
    // The longest choice's length in characters: the chooser's width when there is room.
    int longestChoice = 10;
};
