// The rollup bar: its form, the bindings of its controls to the engine's settings, and
// keeping the two in step.

#include "app/CRollupBar.h"

#include "app/FormBuilding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpacerItem>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>
#include <string>

using namespace form;

namespace {

// The kind of a binding decides how showSettings puts a stored value into the control and how
// guiRendererSetSettings turns the control back into text. BOOLEAN is stored as 0 or 1,
// THREE_STATE as the number of the Qt check state, RADIO as the number of the chosen button and
// SLIDER as its position. DIFFUSE is one setting shared by a check box and a combo box.
enum { BOOLEAN = 0, THREE_STATE = 1, RADIO = 2, SLIDER = 3, DIFFUSE = 4 };

} // namespace

// Builds the form from top to bottom and adds an entry to bindings for each control that mirrors a
// setting. The signals are connected in one loop at the very end, so the starting values given on
// the way are not written out as settings. A new control that gets its binding before that loop is
// connected without further code, provided it is a check box, radio button, slider or combo box.
CRollupBar::CRollupBar(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("frRollupBar"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setFixedWidth(220);
    QVBoxLayout *vlRollupBar = layoutOf<QVBoxLayout>(this, "vlRollupBar");
    QTabWidget *twRollupBar = named<QTabWidget>(this, "twRollupBar");
    vlRollupBar->addWidget(twRollupBar);
    QWidget *wgRollupBarSettings = named<QWidget>(twRollupBar, "wgRollupBarSettings");
    twRollupBar->addTab(wgRollupBarSettings, QStringLiteral("Settings"));
    twRollupBar->setCurrentIndex(0);
    QVBoxLayout *vlRollupBarSettings = layoutOf<QVBoxLayout>(wgRollupBarSettings, "vlRollupBarSettings");
    QScrollArea *saRollupBarSettings = named<QScrollArea>(wgRollupBarSettings, "saRollupBarSettings");
    saRollupBarSettings->setFrameShape(QFrame::NoFrame);
    // With the bar fixed at 220 pixels and no horizontal scroll bar, content wider than the
    // viewport would be cut off with no way to reach it. That is why the small minimum widths and
    // short captions further down matter.
    saRollupBarSettings->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    saRollupBarSettings->setWidgetResizable(true);
    vlRollupBarSettings->addWidget(saRollupBarSettings);
    QWidget *sw = named<QWidget>(saRollupBarSettings, "swRollupBarSettings");
    QVBoxLayout *vlRollupBarSettings2 = layoutOf<QVBoxLayout>(sw, "vlRollupBarSettings2", 6, 11);

    // Camera.
    QGroupBox *camera = groupBox(sw, "gbRollupBarSettingsCamera", "Camera");
    QFormLayout *flCamera = layoutOf<QFormLayout>(camera, "flRollupBarSettingsCamera", 6, 11);
    flCamera->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The camera controls get no entry in bindings, so neither showSettings nor
    // guiRendererSetSettings touches them. Two decimals are needed for the smallest speed button:
    // with one decimal, 0.01 would be rounded to 0.
    dsRollupBarSettingsCameraSpeed = named<QDoubleSpinBox>(camera, "dsRollupBarSettingsCameraSpeed");
    dsRollupBarSettingsCameraSpeed->setDecimals(2);
    dsRollupBarSettingsCameraSpeed->setRange(0, 100);
    dsRollupBarSettingsCameraSpeed->setSingleStep(0.1);
    dsRollupBarSettingsCameraSpeed->setValue(1);
    flCamera->addRow(label(camera, "lbRollupBarSettingsCameraSpeed", "Speed:"),
                     dsRollupBarSettingsCameraSpeed);
    QFrame *speedFrame = named<QFrame>(camera, "frRollupBarSettingsCameraSpeed");
    speedFrame->setFrameShape(QFrame::StyledPanel);
    speedFrame->setFrameShadow(QFrame::Raised);
    QHBoxLayout *speedLayout = layoutOf<QHBoxLayout>(speedFrame, "vlRollupBarSettingsCameraSpeed");
    // Names and captions are matched by index, and speedButtons keeps the same order, slowest
    // first. Changing one of the arrays means changing the other, and the steps of the mouse wheel
    // are meant to have the same five values.
    const char *speedNames[5] = {"pbRollupBarSettingsCameraSpeed0_01", "pbRollupBarSettingsCameraSpeed0_1",
                                 "pbRollupBarSettingsCameraSpeed1", "pbRollupBarSettingsCameraSpeed10",
                                 "pbRollupBarSettingsCameraSpeed100"};
    const char *speedTexts[5] = {"0.01", "0.1", "1", "10", "100"};
    for (int i = 0; i < 5; ++i) {
        speedButtons[i] = named<QPushButton>(speedFrame, speedNames[i]);
        speedButtons[i]->setText(QString::fromLatin1(speedTexts[i]));
        // Checkable lets a button stay pressed to mark the current speed. Nothing here makes the
        // five exclusive, so whoever checks one has to uncheck the others.
        speedButtons[i]->setCheckable(true);
        speedButtons[i]->setMinimumWidth(10);
        speedLayout->addWidget(speedButtons[i]);
    }
    // From here the rows are given by number: addRow made row 0, the buttons span row 1, an empty
    // frame takes row 2 and clipping takes row 3. Another addRow in between would take a number
    // that is used below.
    flCamera->setWidget(1, QFormLayout::SpanningRole, speedFrame);
    flCamera->setWidget(2, QFormLayout::LabelRole, named<QFrame>(camera, "frRollupBarSettingsCamera01"));
    QFrame *clipping = named<QFrame>(camera, "frRollupBarSettingsCameraClipping");
    QHBoxLayout *hlClipping = layoutOf<QHBoxLayout>(clipping, "hlRollupBarSettingsCameraClipping");
    dsRollupBarSettingsCameraClippingNear =
        named<QDoubleSpinBox>(clipping, "dsRollupBarSettingsCameraClippingNear");
    dsRollupBarSettingsCameraClippingNear->setMinimumWidth(20);
    dsRollupBarSettingsCameraClippingNear->setRange(0, 1000000);
    // The spin box keeps its default of two decimals, so 0.01 is the nearest range above zero that
    // it can hold. A smaller entry such as 0.004 would round to 0, which the tool tip gives the
    // meaning of the scene default.
    dsRollupBarSettingsCameraClippingNear->setValue(0.01);
    dsRollupBarSettingsCameraClippingNear->setToolTip(
        QStringLiteral("Near clipping range. Set 0 to scene default."));
    dsRollupBarSettingsCameraClippingFar =
        named<QDoubleSpinBox>(clipping, "dsRollupBarSettingsCameraClippingFar");
    dsRollupBarSettingsCameraClippingFar->setMinimumWidth(20);
    dsRollupBarSettingsCameraClippingFar->setRange(0, 1000000);
    dsRollupBarSettingsCameraClippingFar->setSingleStep(100);
    // Whole units: a far range's hundredths say nothing, and "1000" fits the narrow bar.
    dsRollupBarSettingsCameraClippingFar->setDecimals(0);
    dsRollupBarSettingsCameraClippingFar->setValue(1000);
    dsRollupBarSettingsCameraClippingFar->setToolTip(
        QStringLiteral("Far clipping range. Set 0 to scene default."));
    hlClipping->addWidget(dsRollupBarSettingsCameraClippingNear);
    hlClipping->addWidget(dsRollupBarSettingsCameraClippingFar);
    flCamera->setWidget(3, QFormLayout::LabelRole,
                        label(camera, "lbRollupBarSettingsCameraClipping", "Clipping:"));
    flCamera->setWidget(3, QFormLayout::FieldRole, clipping);
    vlRollupBarSettings2->addWidget(camera);

    // Renderer category.
    QGroupBox *category = groupBox(sw, "gbRollupBarSettingsRendererCategory", "Renderer Category");
    QGridLayout *glCategory = layoutOf<QGridLayout>(category, "glgbRollupBarSettingsRendererCategory", 6, 11);
    // The cell at row 3, column 1 is left free in this table, because the Hidden Data box goes
    // there below with a different settings section.
    const struct {
        const char *name, *text, *key;
        int row, column;
        bool enabled;
    } categories[] = {{"cbRollupBarSettingsRendererCategoryBase", "Base", "Base", 0, 0, true},
                      {"cbRollupBarSettingsRendererCategoryCheck", "Check", "Check", 0, 1, true},
                      {"cbRollupBarSettingsRendererCategoryScene", "Scene", "Scene", 1, 0, true},
                      {"cbRollupBarSettingsRendererCategoryRoad", "Road", "Road", 1, 1, true},
                      {"cbRollupBarSettingsRendererCategoryCache", "Cache", "Cache", 2, 0, true},
                      {"cbRollupBarSettingsRendererCategoryTree", "Tree", "Tree", 2, 1, true},
                      // Models that ask for their own animation play it; off: the rest pose.
                      {"cbRollupBarSettingsRendererCategoryAnimate", "Animate", "Animate", 3, 0, true}};
    for (const auto &c : categories) {
        QCheckBox *box = checkBox(category, c.name, c.text, c.enabled);
        glCategory->addWidget(box, c.row, c.column);
        // The last member of a binding is the number a radio button stands for. The other kinds do
        // not read it, hence the 0.
        bindings.push_back({box, "RendererCategory", c.key, BOOLEAN, 0});
    }
    // What the game never shows, all at once (H); the switches of each kind choose among it.
    cbRollupBarSettingsHiddenData =
        checkBox(category, "cbRollupBarSettingsRendererViewHiddenData", "Hidden Data");
    cbRollupBarSettingsHiddenData->setToolTip(QStringLiteral(
        "Navigation, collision, sectors, occluders, areas, hidden meshes and helper boxes (H); "
        "off, a mission looks as it does in the game"));
    glCategory->addWidget(cbRollupBarSettingsHiddenData, 3, 1);
    // This box sits among the categories but is stored under RendererView. It is also kept in a
    // member, so it can be reached without searching the bindings.
    bindings.push_back({cbRollupBarSettingsHiddenData, "RendererView", "HiddenData", BOOLEAN, 0});
    vlRollupBarSettings2->addWidget(category);

    // What the Check and Tree overlays show: the kinds of waypoints, the collision grid.
    QGroupBox *navigation = groupBox(sw, "gbRollupBarSettingsNavigation", "Navigation");
    QGridLayout *glNavigation = layoutOf<QGridLayout>(navigation, "glRollupBarSettingsNavigation", 6, 11);
    // The section is part of each row because the group mixes two of them: the four waypoint kinds
    // belong to RendererCheck, while Grid belongs to RendererTree.
    const struct {
        const char *name, *text, *section, *key, *tip;
        int row, column;
    } kinds[] = {{"cbRollupBarSettingsNavigationPedestrian", "Pedestrian", "RendererCheck", "Pedestrian",
                  "Check: the walkways of pedestrians", 0, 0},
                 {"cbRollupBarSettingsNavigationAI", "AI", "RendererCheck", "AI",
                  "Check: the ways of AI people and cars", 0, 1},
                 {"cbRollupBarSettingsNavigationRail", "Rail", "RendererCheck", "Rail",
                  "Check: trams, trains and their stops", 1, 0},
                 {"cbRollupBarSettingsNavigationOther", "Other", "RendererCheck", "Other",
                  "Check: special and other points", 1, 1},
                 {"cbRollupBarSettingsNavigationGrid", "Grid", "RendererTree", "Grid",
                  "Tree: the collision grid's cells", 2, 0}};
    for (const auto &k : kinds) {
        QCheckBox *box = checkBox(navigation, k.name, k.text);
        box->setToolTip(QString::fromLatin1(k.tip));
        glNavigation->addWidget(box, k.row, k.column);
        bindings.push_back({box, k.section, k.key, BOOLEAN, 0});
    }
    vlRollupBarSettings2->addWidget(navigation);

    // Markers of what the frames are in the game (off until asked for: the first view is
    // the game's).
    QGroupBox *logic = groupBox(sw, "gbRollupBarSettingsLogic", "Game Logic");
    QGridLayout *glLogic = layoutOf<QGridLayout>(logic, "glRollupBarSettingsLogic", 6, 11);
    // All of these share the RendererLogic section, so a row carries just its key. The hint about
    // Ctrl+click is appended to each tip in the loop and should not be repeated in the table.
    const struct {
        const char *name, *text, *key, *tip;
        int row, column;
    } roles[] = {{"cbRollupBarSettingsLogicPlayer", "Player", "Player", "Where the player starts", 0, 0},
                 {"cbRollupBarSettingsLogicGenerators", "Generators", "Generators",
                  "Pedestrian and traffic generators, with the area they fill", 0, 1},
                 {"cbRollupBarSettingsLogicTriggers", "Triggers", "Triggers",
                  "Script triggers with their boxes", 1, 0},
                 {"cbRollupBarSettingsLogicSounds", "Sounds", "Sounds",
                  "Sound emitters (a selected one shows its radii)", 1, 1},
                 {"cbRollupBarSettingsLogicEffects", "Effects", "Effects",
                  "Smoke, fire and the like of effects.bin", 2, 0}};
    for (const auto &r : roles) {
        QCheckBox *box = checkBox(logic, r.name, r.text);
        box->setToolTip(QString::fromLatin1(r.tip) + QStringLiteral(" (Ctrl+click a marker to inspect it)"));
        glLogic->addWidget(box, r.row, r.column);
        bindings.push_back({box, "RendererLogic", r.key, BOOLEAN, 0});
    }
    vlRollupBarSettings2->addWidget(logic);

    // Renderer settings.
    QGroupBox *renderer = groupBox(sw, "gbRollupBarSettingsRenderer", "Renderer Settings");
    QGridLayout *glRenderer = layoutOf<QGridLayout>(renderer, "glRollupBarSettingsRenderer", 6, 11);
    glRenderer->addWidget(label(renderer, "lbRollupBarSettingsRendererMeshes", "Meshes"), 7, 0);
    glRenderer->addWidget(label(renderer, "lbRollupBarSettingsRendererDummies", "Dummies"), 7, 1);
    // Column 0 holds the meshes and column 1 the dummies, under the captions in row 7. Row numbers
    // only set the order, since the grid gives skipped rows no height; rows 18 and 22 have to stay
    // free for the separators and 19 and 23 for the captions added after the loop. Keys repeat
    // between sections, Glows and AABBs for instance, so a setting is identified by section and
    // key together. Proxies is disabled, yet its binding still lets it show the stored value.
    const struct {
        const char *name, *text, *section, *key;
        int row, column, kind;
        bool enabled;
    } boxes[] = {
        {"cbRollupBarSettingsRendererMeshesInstancing", "Instancing", "Renderer", "Instancing", 8, 0, BOOLEAN,
         true},
        {"cbRollupBarSettingsRendererMeshesGlows", "Glows", "Renderer", "Glows", 9, 0, BOOLEAN, true},
        {"cbRollupBarSettingsRendererMeshesMirrors", "Mirrors", "Renderer", "Mirrors", 10, 0, BOOLEAN, true},
        {"cbRollupBarSettingsRendererMeshesSectors", "Sectors", "Renderer", "Sectors", 12, 0, THREE_STATE,
         true},
        {"cbRollupBarSettingsRendererMeshesHidden", "Hidden", "Renderer", "Hidden", 14, 0, THREE_STATE, true},
        {"cbRollupBarSettingsRendererMeshesOccluders", "Occluders", "Renderer", "Occluders", 15, 0,
         THREE_STATE, true},
        {"cbRollupBarSettingsRendererMeshesAreas", "Areas", "Renderer", "Areas", 17, 0, THREE_STATE, true},
        {"cbRollupBarSettingsRendererDummiesAABBs", "AABBs", "RendererDummies", "AABBs", 8, 1, BOOLEAN, true},
        {"cbRollupBarSettingsRendererDummiesDummies", "Dummies", "RendererDummies", "Dummies", 9, 1, BOOLEAN,
         true},
        {"cbRollupBarSettingsRendererDummiesGlows", "Glows", "RendererDummies", "Glows", 10, 1, BOOLEAN,
         true},
        {"cbRollupBarSettingsRendererDummiesTargets", "Targets", "RendererDummies", "Targets", 12, 1, BOOLEAN,
         true},
        {"cbRollupBarSettingsRendererDummiesBones", "Bones", "RendererDummies", "Bones", 14, 1, BOOLEAN,
         true},
        {"cbRollupBarSettingsRendererDummiesProxies", "Proxies", "RendererDummies", "Proxies", 15, 1, BOOLEAN,
         false},
        {"cbRollupBarSettingsRendererDummiesLights", "Lights", "RendererDummies", "Lights", 17, 1, BOOLEAN,
         true},
        {"cbRollupBarSettingsRendererSceneOctreeGrid", "Octree", "RendererScene", "OctreeGrid", 20, 0,
         BOOLEAN, true},
        {"cbRollupBarSettingsRendererSceneOctreeAABBs", "O. AABBs", "RendererScene", "OctreeAABBs", 20, 1,
         BOOLEAN, true},
        {"cbRollupBarSettingsRendererCacheGroups", "Groups", "RendererCache", "Groups", 25, 0, BOOLEAN, true},
        {"cbRollupBarSettingsRendererCacheGroupsAABBs", "G. AABBs", "RendererCache", "AABBs", 25, 1, BOOLEAN,
         true},
    };
    // What the third state of each three-state box does.
    const std::map<std::string, const char *> threeStateTips = {
        {"Sectors",
         "Checked: sectors as outlines. Shift+click (partly checked): solid. Unchecked: not drawn."},
        {"Hidden", "Checked: hidden meshes as outlines. Shift+click (partly checked): drawn like the others. "
                   "Unchecked: not drawn."},
        {"Occluders", "Checked: occluders as outlines. Shift+click (partly checked): solid (and pickable). "
                      "Unchecked: not drawn."},
        {"Areas", "Checked: areas as outlines. Shift+click (partly checked): solid (and pickable). "
                  "Unchecked: not drawn."},
        {"Alpha", "Checked: alpha maps and translucency blended. Shift+click (partly checked): drawn opaque. "
                  "Unchecked: alpha-mapped and translucent surfaces left out."}};
    for (const auto &b : boxes) {
        QCheckBox *box = checkBox(renderer, b.name, b.text, b.enabled, b.kind == THREE_STATE);
        // The lookup uses at(), which throws when the key is absent. A new three-state box
        // therefore needs an entry in threeStateTips, or building the bar fails. The Alpha entry
        // is not used in this loop but by the shading boxes below.
        if (b.kind == THREE_STATE)
            box->setToolTip(QString::fromLatin1(threeStateTips.at(b.key)));
        glRenderer->addWidget(box, b.row, b.column);
        bindings.push_back({box, b.section, b.key, b.kind, 0});
    }
    QFrame *separator1 = named<QFrame>(renderer, "frRollupBarSettingsRenderer01");
    separator1->setFrameShape(QFrame::HLine);
    glRenderer->addWidget(separator1, 18, 0, 1, 2);
    glRenderer->addWidget(label(renderer, "lbRollupBarSettingsRendererScene", "Scene"), 19, 0);
    QFrame *separator2 = named<QFrame>(renderer, "frRollupBarSettingsRenderer02");
    separator2->setFrameShape(QFrame::HLine);
    glRenderer->addWidget(separator2, 22, 0, 1, 2);
    glRenderer->addWidget(label(renderer, "lbRollupBarSettingsRendererCache", "Cache"), 23, 0);
    vlRollupBarSettings2->addWidget(renderer);

    // Renderer mode.
    QGroupBox *mode = groupBox(sw, "gbRollupBarSettingsRendererMode", "Renderer Mode");
    QHBoxLayout *hlMode = layoutOf<QHBoxLayout>(mode, "hlRollupBarSettingsRendererMode", 0, 11);
    const struct {
        const char *name, *text;
        bool enabled;
    } modes[] = {{"rbRollupBarSettingsRendererModeSolid", "Solid", true},
                 {"rbRollupBarSettingsRendererModePick", "Pick", true},
                 {"rbRollupBarSettingsRendererModeWireframe", "Wireframe", true}};
    // The three buttons share one section and key and differ in the value i, so the order of the
    // table is what gets stored: 0 for Solid, 1 for Pick, 2 for Wireframe. Reordering the rows
    // would change the meaning of settings already saved. Having the same parent makes the buttons
    // exclusive.
    for (int i = 0; i < 3; ++i) {
        QRadioButton *button = radioButton(mode, modes[i].name, modes[i].text, modes[i].enabled);
        hlMode->addWidget(button);
        bindings.push_back({button, "RendererMode", "Mode", RADIO, i});
    }
    vlRollupBarSettings2->addWidget(mode);

    // Shading.
    QGroupBox *shading = groupBox(sw, "gbRollupBarSettingsShading", "Shading Settings");
    QGridLayout *glShading = layoutOf<QGridLayout>(shading, "gridLayout", 6, 11);
    // The section is RendererShading for every row, so it is not in the table. Diffuse has a kind
    // of its own because the combo box below writes the same key.
    const struct {
        const char *name, *text, *key;
        int row, column, kind;
    } shadingBoxes[] = {
        {"cbRollupBarSettingsShadingUse", "Shading", "Use", 0, 0, BOOLEAN},
        {"cbRollupBarSettingsShadingBackdrop", "Backdrop", "Backdrop", 2, 0, BOOLEAN},
        {"cbRollupBarSettingsShadingBillboarding", "Billboarding", "Billboarding", 2, 1, BOOLEAN},
        {"cbRollupBarSettingsShadingFog", "Fog", "Fog", 3, 0, BOOLEAN},
        {"cbRollupBarSettingsShadingTwoSided", "Two Sided", "TwoSided", 3, 1, BOOLEAN},
        {"cbRollupBarSettingsShadingEnv", "Env. Refl.", "Env", 4, 0, BOOLEAN},
        {"cbRollupBarSettingsShadingSorting", "Sorting", "Sorting", 4, 1, BOOLEAN},
        {"cbRollupBarSettingsShadingDiffuse", "Diffuse", "Diffuse", 5, 0, DIFFUSE},
        {"cbRollupBarSettingsShadingAlpha", "Alpha", "Alpha", 5, 1, THREE_STATE}};
    for (const auto &b : shadingBoxes) {
        QCheckBox *box = checkBox(shading, b.name, b.text, true, b.kind == THREE_STATE);
        if (b.kind == THREE_STATE)
            box->setToolTip(QString::fromLatin1(threeStateTips.at(b.key)));
        glShading->addWidget(box, b.row, b.column);
        bindings.push_back({box, "RendererShading", b.key, b.kind, 0});
        // The pointer is kept because both directions of the diffuse setting need this particular
        // box: showSettings handles the setting once, at this control, and guiRendererSetSettings
        // asks it whether the combo box counts.
        if (b.kind == DIFFUSE)
            cbRollupBarSettingsShadingDiffuse = box;
    }
    cbRollupBarSettingsShadingDiffuse2 = named<QComboBox>(shading, "cbRollupBarSettingsShadingDiffuse2");
    // The combo box has a meaning only while the Diffuse box is unchecked, so it starts disabled.
    // showSettings and guiRendererSetSettings enable or disable it from then on.
    cbRollupBarSettingsShadingDiffuse2->setEnabled(false);
    glShading->addWidget(cbRollupBarSettingsShadingDiffuse2, 8, 0, 1, 2);
    // This is a second binding for the key the Diffuse box already has. It is there so that a
    // change of the combo box finds its way into guiRendererSetSettings, where both controls run
    // through the same branch.
    bindings.push_back({cbRollupBarSettingsShadingDiffuse2, "RendererShading", "Diffuse", DIFFUSE, 0});
    // The number in the caption repeats the starting position of the slider set below, and so does
    // the one for lightmaps. Later changes rewrite the captions in guiRendererSetSettings, so a
    // different starting value has to be entered in both places.
    lbRollupBarSettingsShadingMaxLights =
        label(shading, "lbRollupBarSettingsShadingMaxLights", "Max lights (8):");
    glShading->addWidget(lbRollupBarSettingsShadingMaxLights, 9, 0);
    hsRollupBarSettingsShadingMaxLights = named<QSlider>(shading, "hsRollupBarSettingsShadingMaxLights");
    hsRollupBarSettingsShadingMaxLights->setOrientation(Qt::Horizontal);
    hsRollupBarSettingsShadingMaxLights->setRange(0, 8);
    hsRollupBarSettingsShadingMaxLights->setValue(8);
    hsRollupBarSettingsShadingMaxLights->setTickPosition(QSlider::TicksBelow);
    hsRollupBarSettingsShadingMaxLights->setMinimumHeight(25);
    glShading->addWidget(hsRollupBarSettingsShadingMaxLights, 9, 1);
    bindings.push_back({hsRollupBarSettingsShadingMaxLights, "RendererShading", "MaxLights", SLIDER, 0});
    lbRollupBarSettingsShadingLightmaps =
        label(shading, "lbRollupBarSettingsShadingLightmaps", "Lightmap (1):");
    glShading->addWidget(lbRollupBarSettingsShadingLightmaps, 10, 0);
    hsRollupBarSettingsShadingLightmaps = named<QSlider>(shading, "hsRollupBarSettingsShadingLightmaps");
    hsRollupBarSettingsShadingLightmaps->setOrientation(Qt::Horizontal);
    hsRollupBarSettingsShadingLightmaps->setRange(0, 8);
    hsRollupBarSettingsShadingLightmaps->setValue(1);
    hsRollupBarSettingsShadingLightmaps->setMinimumHeight(20);
    glShading->addWidget(hsRollupBarSettingsShadingLightmaps, 10, 1);
    bindings.push_back({hsRollupBarSettingsShadingLightmaps, "RendererShading", "Lightmaps", SLIDER, 0});
    glShading->addWidget(label(shading, "lbRollupBarSettingsShadingFiltering", "Filtering"), 11, 0);
    // The frame gives the filtering buttons a parent of their own. Radio buttons exclude each
    // other among siblings, so this group and the Renderer Mode group each keep their own choice.
    QFrame *filtering = named<QFrame>(shading, "frRollupBarSettingsShadingFiltering");
    QHBoxLayout *hlFiltering = layoutOf<QHBoxLayout>(filtering, "hlRollupBarSettingsShadingFiltering", 6);
    const char *filterNames[3] = {"rbRollupBarSettingsShadingFilteringMaterial",
                                  "rbRollupBarSettingsShadingFilteringMipMap",
                                  "rbRollupBarSettingsShadingFilteringLinear"};
    const char *filterTexts[3] = {"Mater.", "Mipm.", "Linear"};
    for (int i = 0; i < 3; ++i) {
        QRadioButton *button = radioButton(filtering, filterNames[i], filterTexts[i]);
        hlFiltering->addWidget(button);
        // As with the renderer mode, the index is the stored value: 0 for the first button, 1 for
        // the second, 2 for the third. Both groups need exactly three buttons, because
        // showSettings shows any other number as 2.
        bindings.push_back({button, "RendererShading", "Filtering", RADIO, i});
    }
    glShading->addWidget(filtering, 12, 0, 1, 2);
    vlRollupBarSettings2->addWidget(shading);

    // Level of detail.
    QGroupBox *lod = groupBox(sw, "gbRollupBarSettingsLod", "Level of Detail");
    QVBoxLayout *vlLod = layoutOf<QVBoxLayout>(lod, "vlRollupBarSettingsLod", 6, 11);
    // This slider has no binding either, so its position is neither loaded by showSettings nor
    // stored by guiRendererSetSettings.
    hsRollupBarSettingsLod = named<QSlider>(lod, "hsRollupBarSettingsLod");
    hsRollupBarSettingsLod->setOrientation(Qt::Horizontal);
    hsRollupBarSettingsLod->setRange(0, 100);
    hsRollupBarSettingsLod->setValue(100);
    hsRollupBarSettingsLod->setTickPosition(QSlider::TicksBelow);
    hsRollupBarSettingsLod->setMinimumHeight(25);
    vlLod->addWidget(hsRollupBarSettingsLod);
    vlRollupBarSettings2->addWidget(lod);

    // File system.
    QGroupBox *files = groupBox(sw, "gbRollupBarSettingsFilesystem", "Filesystem");
    QFormLayout *flFiles = layoutOf<QFormLayout>(files, "flRollupBarSettingsFilesystem", 6, 11);
    flFiles->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    leRollupBarSettingsFilesystemPath = named<QLineEdit>(files, "leRollupBarSettingsFilesystemPath");
    // The path cannot be typed in; the text shown is the one showSettings reads from the settings.
    leRollupBarSettingsFilesystemPath->setReadOnly(true);
    pathButton = named<QToolButton>(files, "tbRollupBarSettingsFilesystemPath");
    pathButton->setText(QStringLiteral("..."));
    flFiles->addRow(leRollupBarSettingsFilesystemPath, pathButton);
    vlRollupBarSettings2->addWidget(files);
    // The stretching spacer comes last and takes up the spare height, so the groups stay together
    // at the top of a tall window.
    vlRollupBarSettings2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    saRollupBarSettings->setWidget(sw);
    // Each item carries its setting value as data: index 0 is 28 and reads "No Diffuse 0", index 3
    // is 31 and reads "No Diffuse 75", index 4 is 32 and reads "No Diffuse 100". showSettings
    // finds the index as the value minus 28, so the items must stay gapless and in this order.
    for (int i = 28; i <= 32; ++i)
        cbRollupBarSettingsShadingDiffuse2->addItem(QStringLiteral("No Diffuse %1").arg((i - 28) * 25), i);
    cbRollupBarSettingsShadingDiffuse2->setCurrentIndex(3);
    // Check boxes and radio buttons are connected through clicked, which a call to setChecked does
    // not emit, so showSettings does not write them back. Sliders and the combo box report changes
    // made by code as well. When showSettings moves them, guiRendererSetSettings runs at once,
    // stores the value again and, for the two shading sliders, brings the caption up to date.
    for (const Binding &b : bindings) {
        if (QCheckBox *box = qobject_cast<QCheckBox *>(b.control))
            connect(box, &QCheckBox::clicked, this, &CRollupBar::guiRendererSetSettings);
        else if (QRadioButton *button = qobject_cast<QRadioButton *>(b.control))
            connect(button, &QRadioButton::clicked, this, &CRollupBar::guiRendererSetSettings);
        else if (QSlider *slider = qobject_cast<QSlider *>(b.control))
            connect(slider, &QSlider::valueChanged, this, &CRollupBar::guiRendererSetSettings);
        else if (QComboBox *combo = qobject_cast<QComboBox *>(b.control))
            connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                    &CRollupBar::guiRendererSetSettings);
    }
}

// A linear search by address, which is enough for a few dozen controls. The result points into
// bindings, so it must not be held across a change of that list. Null means the object is not
// bound, or that null was passed in.
const CRollupBar::Binding *CRollupBar::bindingOf(QObject *control) const
{
    for (const Binding &b : bindings)
        if (b.control == control)
            return &b;
    return nullptr;
}

// Brings every bound control in line with the stored settings. It does nothing until getSetting
// has been supplied, and it can be called again whenever the settings have changed elsewhere.
void CRollupBar::showSettings()
{
    if (!getSetting)
        return;
    leRollupBarSettingsFilesystemPath->setText(
        QDir::toNativeSeparators(getSetting(QStringLiteral("Filesystem"), QStringLiteral("Path"))));
    for (const Binding &b : bindings) {
        // Text that is empty or not a number becomes 0, which leaves a box unchecked, moves a
        // slider to its left end and picks the first button of a radio group.
        const int value = getSetting(QString::fromLatin1(b.section), QString::fromLatin1(b.key)).toInt();
        switch (b.kind) {
        case BOOLEAN: static_cast<QCheckBox *>(b.control)->setChecked(value != 0); break;
        // The stored number is the Qt check state itself: 0 unchecked, 1 partly checked, 2
        // checked. Anything else, such as 3 or -1, is shown as unchecked instead of being cast to
        // a state that does not exist.
        case THREE_STATE:
            static_cast<QCheckBox *>(b.control)->setCheckState(
                static_cast<Qt::CheckState>(value < 0 || value > 2 ? 0 : value));
            break;
        case RADIO: {
            // The loop meets each button of the group in turn and checks the one whose number
            // matches. Values other than 0 and 1 count as 2, so a stored 7 still selects the third
            // button and the group is never left without a choice. The other buttons need no call,
            // because checking one releases its siblings.
            const int chosen = value == 0 || value == 1 ? value : 2;
            if (b.value == chosen)
                static_cast<QRadioButton *>(b.control)->setChecked(true);
            break;
        }
        // The slider limits the value to its own range. A stored 12 for MaxLights moves it to 8,
        // and if that is a change, its signal stores the 8.
        case SLIDER: static_cast<QSlider *>(b.control)->setValue(value); break;
        case DIFFUSE:
            // Two bindings carry this kind. Only the one of the check box does the work, which
            // covers both controls, and the one of the combo box is passed over.
            if (b.control != cbRollupBarSettingsShadingDiffuse)
                break;
            // The check box has to be set before the combo box. Moving the combo box emits its
            // signal, and guiRendererSetSettings then looks at the check box: were it still
            // checked from before, the slot would store -1 over the value being shown. With a
            // stored 30 the box is unchecked, the combo box goes to index 2 and the slot writes 30
            // again.
            cbRollupBarSettingsShadingDiffuse->setChecked(value == -1);
            cbRollupBarSettingsShadingDiffuse2->setEnabled(value != -1);
            if (value != -1)
                cbRollupBarSettingsShadingDiffuse2->setCurrentIndex(value - 28);
            break;
        default: break;
        }
    }
}

// The one slot behind all bound controls. It finds the binding through sender(), so it works only
// when run by a signal; called directly, it finds no binding and returns. It also returns while
// setSetting has not been supplied.
void CRollupBar::guiRendererSetSettings()
{
    const Binding *b = bindingOf(sender());
    if (!b || !setSetting)
        return;
    QString value;
    switch (b->kind) {
    case BOOLEAN: value = static_cast<QCheckBox *>(b->control)->isChecked() ? "1" : "0"; break;
    case THREE_STATE:
        // Stores the check state as 0, 1 or 2, the same numbers showSettings casts back.
        value = QString::number(static_cast<int>(static_cast<QCheckBox *>(b->control)->checkState()));
        break;
    // Only the button that was clicked sends the signal, so its own number is the new value of the
    // group.
    case RADIO: value = QString::number(b->value); break;
    case SLIDER: value = QString::number(static_cast<QSlider *>(b->control)->value()); break;
    case DIFFUSE:
        // Reached from the check box and from the combo box alike, and the check box decides.
        // Checked, it stores -1 and the combo box is disabled. Unchecked, the combo box is enabled
        // and its current item is stored, so unchecking brings back the earlier choice, for
        // example 31 at index 3.
        if (!cbRollupBarSettingsShadingDiffuse->isChecked()) {
            cbRollupBarSettingsShadingDiffuse2->setEnabled(true);
            // The item's data is stored, not its index: index 1 gives 29.
            value = QString::number(cbRollupBarSettingsShadingDiffuse2->currentData().toInt());
        } else {
            cbRollupBarSettingsShadingDiffuse2->setEnabled(false);
            value = QStringLiteral("-1");
        }
        break;
    default: return;
    }
    setSetting(QString::fromLatin1(b->section), QString::fromLatin1(b->key), value);
    // The captions are updated here and not in showSettings, which relies on the slider's signal
    // to get to this point. If the slider already stands at the stored value, no signal comes and
    // the caption is already right.
    if (b->control == hsRollupBarSettingsShadingMaxLights)
        lbRollupBarSettingsShadingMaxLights->setText(QStringLiteral("Max lights (%1):").arg(value));
    else if (b->control == hsRollupBarSettingsShadingLightmaps)
        lbRollupBarSettingsShadingLightmaps->setText(QStringLiteral("Lightmap (%1):").arg(value));
}
