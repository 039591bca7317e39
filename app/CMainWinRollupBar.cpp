// The camera controls of the rollup bar, which act on the camera, not on settings.

#include "app/CMainWin.h"

#include "app/COrvikEngineWidget.h"
#include "app/CRollupBar.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>

namespace {

// Indexed in step with rollupBar->speedButtons: entry i is the speed button i sets, and the match
// numbers in guiCameraSetSpeed count the same way.
const float SPEEDS[5] = {0.01f, 0.1f, 1.0f, 10.0f, 100.0f};

} // namespace

void CMainWin::updateWindowByEngineSettings()
{
    if (!engine)
        return;
    engine->log.print("Updating Gui Settings...");
    refreshCameraControls();
    rollupBar->showSettings();
    engine->log.print("_aDone.");
}

void CMainWin::guiCameraSetSpeed()
{
    // Null when called directly rather than by a signal; nothing is then chosen and the call only
    // shows the camera's speed.
    QObject *from = sender();
    bool chosen = false;
    double speed = 1;
    for (int i = 0; i < 5; ++i)
        if (from == rollupBar->speedButtons[i]) {
            speed = SPEEDS[i];
            chosen = true;
        }
    if (from == rollupBar->dsRollupBarSettingsCameraSpeed) {
        speed = rollupBar->dsRollupBarSettingsCameraSpeed->value();
        chosen = true;
    }
    if (chosen && engine) {
        engine->renderer.setCameraSpeed(static_cast<float>(speed));
        engine->update();
    }
    // Read back after the set, so the box and buttons show what the camera holds; with no engine
    // or camera they show 1.
    const CCamera *camera = engine ? engine->renderer.context.camera : nullptr;
    const double shown = camera ? camera->speed : 1.0;
    {
        // Without this, setValue could signal a change and re-enter this slot with the box as
        // sender.
        const QSignalBlocker blocker(rollupBar->dsRollupBarSettingsCameraSpeed);
        rollupBar->dsRollupBarSettingsCameraSpeed->setValue(shown);
    }
    for (QPushButton *button : rollupBar->speedButtons)
        button->setChecked(false);
    int match = -1;
    // The camera's float widened to double isn't exactly 0.01 or 0.1, so these two take a
    // tolerance: 0.01f lies about 0.001 from 0.009. 1, 10 and 100 are exact in float.
    if (std::fabs(shown - 0.009) < 0.002)
        match = 0;
    else if (std::fabs(shown - 0.099) < 0.002)
        match = 1;
    else if (shown == 1.0)
        match = 2;
    else if (shown == 10.0)
        match = 3;
    else if (shown == 100.0)
        match = 4;
    // A speed between the steps, such as 5, leaves every button unchecked.
    if (match >= 0)
        rollupBar->speedButtons[match]->setChecked(true);
}
