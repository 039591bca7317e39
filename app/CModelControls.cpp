/*
 * Keeps the level of detail chooser and the animation bar in step with the model in front.
 * follow() refreshes both after the front tab changes; each asks currentModel() anew and hides its
 * widgets when there is none. A level chosen by the user is written to the model's forcedLod, and
 * a chosen animation is loaded into the model, while each drawn frame refreshes the label and the
 * bar. The list of animations fills by polling, since their files are read in the background.
 */
#include "app/CModelControls.h"

#include "app/CAnimationBar.h"
#include "app/COrvikEngineWidget.h"
#include "engine/TextHelpers.h"
#include "scene/CModelView.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

// currentModel and servedFiles are still empty here, since the owner sets them after construction.
// Calling an empty std::function throws, so each use tests it first.
CModelControls::CModelControls(COrvikEngineWidget *view, QWidget *tabRowOwner, QHBoxLayout *tabRow,
                               QWidget *viewOwner, QVBoxLayout *viewColumn, QWidget *window)
    : QObject(window), engine(view)
{
    // Under a model's view: the animation played on it.
    animationBar = new CAnimationBar(viewOwner);
    viewColumn->addWidget(animationBar);
    animationBar->hide();
    animationBar->changed = [this]() { engine->update(); };
    animationBar->choose = [this](const QString &path) {
        CModelView *model = currentModel ? currentModel() : nullptr;
        if (!model)
            return false;
        // Any GL call made while the animation loads must reach the view's context, and another
        // widget's may be current when the user chooses.
        engine->makeCurrent();
        return model->setAnimation(QFile::encodeName(path).toStdString(), OPEN_READ);
    };
    connect(engine, &COrvikEngineWidget::frameDrawn, animationBar, &CAnimationBar::refresh);
    QAction *playPause = new QAction(window);
    playPause->setObjectName(QStringLiteral("acAnimationPlay"));
    playPause->setShortcut(Qt::Key_Space);
    playPause->setShortcutContext(Qt::WindowShortcut);
    connect(playPause, &QAction::triggered, this, [this]() {
        if (currentModel && currentModel())
            animationBar->togglePlaying();
    });
    // A shortcut works only once its action belongs to a widget; this one is in no menu here, so
    // it is added to the window itself.
    window->addAction(playPause);

    lodChoice = new QComboBox(tabRowOwner);
    lodChoice->setObjectName(QStringLiteral("cbModelLod"));
    lodChoice->setToolTip(QStringLiteral("The level of detail the model is drawn with"));
    lodLabel = new QLabel(tabRowOwner);
    lodLabel->setObjectName(QStringLiteral("lbModelLod"));
    tabRow->addWidget(lodChoice);
    tabRow->addWidget(lodLabel);
    // In a narrow window the level's label gives way, never the tabs.
    lodLabel->setMinimumWidth(0);
    lodChoice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lodChoice->setMinimumContentsLength(6);
    lodChoice->hide();
    lodLabel->hide();
    connect(lodChoice, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) {
        CModelView *model = currentModel ? currentModel() : nullptr;
        if (!model)
            return;
        model->forcedLod = lodChoice->currentData().toInt();
        refreshLodLabel();
        engine->update();
    });
    // By distance, the level drawn can change with each camera move, so the label is read again
    // after every frame.
    connect(engine, &COrvikEngineWidget::frameDrawn, this, &CModelControls::refreshLodLabel);
}

void CModelControls::follow()
{
    refreshLods();
    refreshAnimations();
}

void CModelControls::refreshLods()
{
    CModelView *model = currentModel ? currentModel() : nullptr;
    lodChoice->setVisible(model != nullptr);
    lodLabel->setVisible(model != nullptr);
    if (!model)
        return;
    int count = 0;
    model->drawnLod(&count);
    // Refilling would otherwise run the handler that writes forcedLod: with level 2 forced, adding
    // the first row to the emptied box makes it current and stores -1, so the model's choice is
    // lost before findData() looks for it.
    QSignalBlocker blocker(lodChoice);
    lodChoice->clear();
    lodChoice->addItem(QStringLiteral("LOD: by distance"), -1);
    for (int i = 0; i < count; ++i)
        lodChoice->addItem(QStringLiteral("LOD %1").arg(i), i);
    // Looked up by data, not by position, because row 0 is "by distance" (-1): a forced level 1
    // sits in row 2. A level the model does not offer shows as row 0.
    const int chosen = lodChoice->findData(model->forcedLod);
    lodChoice->setCurrentIndex(chosen < 0 ? 0 : chosen);
    refreshLodLabel();
}

void CModelControls::refreshLodLabel()
{
    CModelView *model = currentModel ? currentModel() : nullptr;
    if (!model)
        return;
    int count = 0;
    const int drawn = model->drawnLod(&count);
    lodLabel->setText(count > 0 ? QStringLiteral("drawn: LOD %1 of %2").arg(drawn).arg(count)
                                : QStringLiteral("no levels of detail"));
}

void CModelControls::refreshAnimations()
{
    CModelView *model = currentModel ? currentModel() : nullptr;
    animationBar->setVisible(model != nullptr);
    if (!model) {
        // Hiding the bar is not enough: it is also given null, so that it does not go on following
        // the model of the tab that was in front.
        animationBar->follow(nullptr, {});
        return;
    }
    std::vector<CAnimationBar::Choice> choices{{QStringLiteral("No animation"), QString()}};
    if (model->instance.modelIndex >= 0) {
        const C4dsModel &shown = engine->models.models[static_cast<std::size_t>(model->instance.modelIndex)];
        // Every animation the data folder serves, as listed when the folder was set: a
        // folder of a hundred thousand files is not walked each time a model tab shows.
        const std::string folder = engine->renderer.context.gamePath;
        std::vector<std::string> full;
        // Names are bytes in the file system's encoding. They are decoded only to compare the
        // ending and to show them; the choose callback encodes the chosen path back with
        // encodeName().
        for (const std::string &relative : servedFiles ? servedFiles() : std::vector<std::string>())
            if (QFile::decodeName(QByteArray::fromStdString(relative))
                    .endsWith(QLatin1String(".5ds"), Qt::CaseInsensitive))
                full.push_back(folder + "/" + relative);
        // Read on the workers, each file once: the window answers while a folder of
        // thousands of animations comes in, and the chooser fills when it is all read.
        engine->models.prefetchAnimations(full, OPEN_READ);
        // The result is the number of files still to be read: with 300 animations and 120 left,
        // the row says "Reading 180 of 300". Zero means all are in, and the ranking below can run.
        if (const std::size_t reading = engine->models.takeReadAnimations()) {
            choices.push_back({QStringLiteral("Reading %1 of %2 animations\u2026")
                                   .arg(full.size() - reading)
                                   .arg(full.size()),
                               QString()});
            animationBar->follow(model, choices);
            // Each round runs this whole method again until nothing is left to read. The captured
            // model may be gone by then, so its pointer is only compared with the one in front and
            // never followed; a change of tab ends the polling.
            QTimer::singleShot(50, this, [this, model]() {
                if (currentModel && currentModel() == model)
                    refreshAnimations();
            });
            return;
        }
        // The ranked order is kept, after "No animation". The row shows the bare file name, such
        // as "walk.5ds — 12 of 20 frames", but carries the full path, which is what loading needs.
        for (const CModels::CFitting &m : engine->models.rankAnimations(shown, full, OPEN_READ)) {
            const QString name = QFile::decodeName(QByteArray::fromStdString(fileNameOf(m.path)));
            choices.push_back(
                {m.matched ? QStringLiteral("%1 — %2 of %3 frames").arg(name).arg(m.matched).arg(m.tracks)
                           : QStringLiteral("%1 — no frame").arg(name),
                 QFile::decodeName(QByteArray::fromStdString(m.path))});
        }
    }
    animationBar->follow(model, choices);
}
