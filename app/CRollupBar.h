#pragma once

#include <QFrame>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

// The panel of settings beside the view. Its switches, sliders and choices are bound to
// the renderer's settings by one table, and kept in step with them through the two
// functions handed in; its camera controls (speed, clipping, level of detail) and the
// data folder's button act on the camera and the folder, and are the window's to
// connect.
class CRollupBar : public QFrame {
    Q_OBJECT
public:
    explicit CRollupBar(QWidget *parent);

    // How the bar reads and writes a setting ("RendererShading", "Alpha", ...).
    std::function<QString(const QString &section, const QString &key)> getSetting;
    std::function<void(const QString &section, const QString &key, const QString &value)> setSetting;
    // Shows every bound setting, and the data folder, as the settings hold them.
    void showSettings();

    QCheckBox *cbRollupBarSettingsHiddenData = nullptr;
    QDoubleSpinBox *dsRollupBarSettingsCameraSpeed = nullptr;
    QPushButton *speedButtons[5] = {};
    QDoubleSpinBox *dsRollupBarSettingsCameraClippingNear = nullptr,
                   *dsRollupBarSettingsCameraClippingFar = nullptr;
    QSlider *hsRollupBarSettingsLod = nullptr;
    QLineEdit *leRollupBarSettingsFilesystemPath = nullptr;
    QToolButton *pathButton = nullptr;
    QCheckBox *cbRollupBarSettingsShadingDiffuse = nullptr;
    QComboBox *cbRollupBarSettingsShadingDiffuse2 = nullptr;
    QLabel *lbRollupBarSettingsShadingMaxLights = nullptr, *lbRollupBarSettingsShadingLightmaps = nullptr;
    QSlider *hsRollupBarSettingsShadingMaxLights = nullptr, *hsRollupBarSettingsShadingLightmaps = nullptr;

public slots:
    // Writes the setting of the control that sent it.
    void guiRendererSetSettings();

private:
    // One control and the setting it shows.
    struct Binding {
        QWidget *control;
        const char *section, *key;
        int kind;  // see the .cpp
        int value; // radio buttons: the number they stand for
    };
    const Binding *bindingOf(QObject *control) const;

    std::vector<Binding> bindings;
};
