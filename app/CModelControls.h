#pragma once

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class CAnimationBar;
class CModelView;
class COrvikEngineWidget;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// What a model's tab shows beside its view: the level of detail to draw and the one
// drawn (after the tabs), the animation it plays (under the view), and Space to play or
// pause it. They follow the tab in front.
class CModelControls : public QObject {
    Q_OBJECT
public:
    // The level's controls go into `tabRow` (its widgets owned by `tabRowOwner`), the
    // animation bar into `viewColumn`; Space is a shortcut of `window`.
    CModelControls(COrvikEngineWidget *engine, QWidget *tabRowOwner, QHBoxLayout *tabRow, QWidget *viewOwner,
                   QVBoxLayout *viewColumn, QWidget *window);
    // The model view of the tab in front, or null when it shows no model.
    std::function<CModelView *()> currentModel;
    // Everything the data folder serves, relative to it, as the data browser lists it.
    std::function<std::vector<std::string>()> servedFiles;
    // Shows what the tab in front asks for (nothing for a mission or a texture).
    void follow();
    // Offers the data folder's animations on the model in front, those that drive most of
    // its frames first; while the workers read them, says how far they are.
    void refreshAnimations();

    QComboBox *lodChoice = nullptr;
    QLabel *lodLabel = nullptr;
    CAnimationBar *animationBar = nullptr;

private:
    void refreshLods();
    void refreshLodLabel();
    COrvikEngineWidget *engine;
};
