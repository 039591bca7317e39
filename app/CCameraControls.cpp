/*
 * Carries values between the rollup bar's camera fields and the active camera. setSpeed() and
 * setRange() write to the renderer, ask for a redraw and then read the camera back through
 * showSpeed() and showRange(), so the fields show what it really holds. The camera is looked up
 * anew in each call and never kept, so refresh() is enough after another one becomes active.
 * Without an engine or a camera the fields show fixed defaults.
 */
#include "app/CCameraControls.h"

#include "app/COrvikEngineWidget.h"
#include "app/CRollupBar.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

CCameraControls::CCameraControls(CRollupBar &rollupBar, QObject *parent) : QObject(parent), bar(rollupBar) {}

void CCameraControls::setLod(int value)
{
    if (engine)
        engine->setLod(static_cast<float>(value));
}

void CCameraControls::refresh()
{
    showSpeed();
    showRange();
    showLod();
}

void CCameraControls::setSpeed(double speed)
{
    if (engine) {
        engine->renderer.setCameraSpeed(static_cast<float>(speed));
        engine->update();
    }
    showSpeed();
}

void CCameraControls::showSpeed()
{
    const CCamera *camera = engine ? engine->renderer.context.camera : nullptr;
    const float shown = camera ? camera->speed : 1.0f;
    {
        // The box's signal leads back to setSpeed(), and the box rounds to its decimals;
        // unblocked, merely showing a speed could change it.
        const QSignalBlocker blocker(bar.dsRollupBarSettingsCameraSpeed);
        bar.dsRollupBarSettingsCameraSpeed->setValue(static_cast<double>(shown));
    }
    // The button of the speed's step is down: the two small steps when the speed lies
    // within 0.002 of 0.009 or 0.099 (where 0.01 and 0.1 held as floats fall), the others
    // when it is theirs exactly.
    const double speed = static_cast<double>(shown);
    // -1 stands for no step and leaves all five buttons up. A speed of 0.01 is 0.001 away from
    // 0.009, so it presses button 0.
    int match = -1;
    if (std::fabs(speed - 0.009) < 0.002)
        match = 0;
    else if (std::fabs(speed - 0.099) < 0.002)
        match = 1;
    // Starts at 2 because the first two steps were matched by tolerance above.
    for (int i = 2; i < 5 && match < 0; ++i)
        if (shown == COrvikEngineWidget::SPEED_STEPS[i])
            match = i;
    for (int i = 0; i < 5; ++i)
        bar.speedButtons[i]->setChecked(i == match);
}

// Takes both ends from the boxes, whichever of them changed, because the renderer is given the
// range as a pair.
void CCameraControls::setRange()
{
    if (engine) {
        engine->renderer.setCameraRange(
            static_cast<float>(bar.dsRollupBarSettingsCameraClippingNear->value()),
            static_cast<float>(bar.dsRollupBarSettingsCameraClippingFar->value()));
        engine->renderer.loadSettings();
        engine->update();
    }
    showRange();
}

void CCameraControls::showRange()
{
    const CCamera *camera = engine ? engine->renderer.context.camera : nullptr;
    // Both boxes change together; neither may apply a half-updated pair.
    const QSignalBlocker nearBlocker(bar.dsRollupBarSettingsCameraClippingNear);
    const QSignalBlocker farBlocker(bar.dsRollupBarSettingsCameraClippingFar);
    bar.dsRollupBarSettingsCameraClippingNear->setValue(camera ? camera->near : 0.01);
    bar.dsRollupBarSettingsCameraClippingFar->setValue(camera ? camera->far : 1000.0);
}

void CCameraControls::showLod()
{
    const CCamera *camera = engine ? engine->renderer.context.camera : nullptr;
    // The slider holds whole numbers, so a fraction is dropped: 87.6 shows as 87.
    bar.hsRollupBarSettingsLod->setValue(camera ? static_cast<int>(camera->lod) : 100);
}

QString CCameraControls::cameraText() const
{
    const CCamera *camera = engine ? engine->renderer.context.camera : nullptr;
    return camera ? QString::fromStdString(cameraPlaceText(*camera)) : QString();
}

bool CCameraControls::setCameraFromText(const QString &text)
{
    CCamera *camera = engine ? engine->renderer.context.camera : nullptr;
    CCameraPlace place;
    // The text is read into a local place first, so a text that cannot be read leaves the camera
    // as it was. Past this line engine is not null, since the camera came from it.
    if (!camera || !readCameraPlace(text.toStdString(), place))
        return false;
    moveCamera(*camera, place);
    engine->update();
    return true;
}
