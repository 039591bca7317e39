/*
 * Fills the render context from the settings store, driven by one table that ties a section and
 * key to a fallback, a storage kind and a function that finds the field. A load settles the data
 * path, then moves the stamp on, then walks the table and last corrects two values that are out of
 * range. Entries that are missing get written back on the way. A scoped view then blanks the
 * switches for hidden data while it lives, unless hiddenData is set, and restores them when it
 * ends.
 */
#include "render/CRenderer.h"

#include "engine/CFilesystem.h"
#include "engine/CIni.h"
#include "engine/CLogger.h"
#include "engine/Platform.h"
#include "engine/TextHelpers.h"

#include <cctype>
#include <map>

namespace {

// Must match the real type of the field, which is written through a void pointer: INT32 on a
// one-byte field would overwrite its neighbours.
enum Kind { BYTE, SIGNED_BYTE, INT32 };

struct Setting {
    const char *section;
    const char *key;
    int fallback;
    Kind kind;
    void *(*field)(CRenderContext &);
};

// The lambda captures nothing, so it converts to the plain function pointer the table holds; the
// address is worked out for whichever context is passed in.
#define FIELD(name) [](CRenderContext &c) -> void * { return &c.name; }

// Every renderer setting, in the order settings.ini lists them.
const Setting SETTINGS[] = {
    {"RendererCategory", "Base", 1, BYTE, FIELD(categoryBase)},
    {"RendererCategory", "Scene", 1, BYTE, FIELD(categoryScene)},
    {"RendererCategory", "Cache", 1, BYTE, FIELD(categoryCache)},
    {"RendererCategory", "Check", 1, BYTE, FIELD(categoryCheck)},
    {"RendererCategory", "Road", 1, BYTE, FIELD(categoryRoad)},
    {"RendererCategory", "Tree", 1, BYTE, FIELD(categoryTree)},
    {"RendererCategory", "Animate", 1, BYTE, FIELD(categoryAnimate)},
    {"Renderer", "Instancing", 1, BYTE, FIELD(meshInstancing)},
    {"Renderer", "Glows", 1, BYTE, FIELD(meshGlows)},
    {"Renderer", "Mirrors", 1, BYTE, FIELD(meshMirrors)},
    {"Renderer", "Sectors", 2, BYTE, FIELD(meshSectors)},
    {"Renderer", "Hidden", 2, BYTE, FIELD(meshHidden)},
    {"Renderer", "Occluders", 2, BYTE, FIELD(meshOccluders)},
    {"Renderer", "Areas", 2, BYTE, FIELD(meshAreas)},
    {"RendererDummies", "AABBs", 0, BYTE, FIELD(dummyAABBs)},
    {"RendererDummies", "Dummies", 1, BYTE, FIELD(dummyDummies)},
    {"RendererDummies", "Glows", 0, BYTE, FIELD(dummyGlows)},
    {"RendererDummies", "Targets", 1, BYTE, FIELD(dummyTargets)},
    {"RendererDummies", "Bones", 1, BYTE, FIELD(dummyBones)},
    {"RendererDummies", "Proxies", 1, BYTE, FIELD(dummyProxies)},
    {"RendererDummies", "Lights", 0, BYTE, FIELD(dummyLights)},
    {"RendererScene", "OctreeGrid", 0, BYTE, FIELD(sceneOctreeGrid)},
    {"RendererScene", "OctreeAABBs", 0, BYTE, FIELD(sceneOctreeAABBs)},
    {"RendererCache", "Groups", 0, BYTE, FIELD(cacheGroups)},
    {"RendererCache", "AABBs", 0, BYTE, FIELD(cacheAABBs)},
    {"RendererCheck", "Pedestrian", 1, BYTE, FIELD(checkPedestrian)},
    {"RendererCheck", "AI", 1, BYTE, FIELD(checkAI)},
    {"RendererCheck", "Rail", 1, BYTE, FIELD(checkRail)},
    {"RendererCheck", "Other", 1, BYTE, FIELD(checkOther)},
    {"RendererTree", "Grid", 0, BYTE, FIELD(treeGrid)},
    {"RendererView", "HiddenData", 0, BYTE, FIELD(hiddenData)},
    {"RendererLogic", "Player", 0, BYTE, FIELD(logicPlayer)},
    {"RendererLogic", "Generators", 0, BYTE, FIELD(logicGenerators)},
    {"RendererLogic", "Triggers", 0, BYTE, FIELD(logicTriggers)},
    {"RendererLogic", "Sounds", 0, BYTE, FIELD(logicSounds)},
    {"RendererLogic", "Effects", 0, BYTE, FIELD(logicEffects)},
    {"RendererMode", "Mode", 0, INT32, FIELD(mode)},
    {"RendererShading", "Use", 1, BYTE, FIELD(shadingUse)},
    {"RendererShading", "Backdrop", 1, BYTE, FIELD(shadingBackdrop)},
    {"RendererShading", "Fog", 1, BYTE, FIELD(shadingFog)},
    {"RendererShading", "Billboarding", 1, BYTE, FIELD(shadingBillboarding)},
    {"RendererShading", "TwoSided", 1, BYTE, FIELD(shadingTwoSided)},
    {"RendererShading", "Sorting", 1, BYTE, FIELD(shadingSorting)},
    {"RendererShading", "Alpha", 2, BYTE, FIELD(shadingAlpha)},
    {"RendererShading", "Env", 1, BYTE, FIELD(shadingEnv)},
    {"RendererShading", "Diffuse", -1, SIGNED_BYTE, FIELD(shadingDiffuse)},
    {"RendererShading", "MaxLights", 8, BYTE, FIELD(shadingMaxLights)},
    {"RendererShading", "Lightmaps", 1, BYTE, FIELD(shadingLightmaps)},
    {"RendererShading", "Filtering", 0, INT32, FIELD(filtering)},
};

#undef FIELD

} // namespace

void CRenderer::loadSettings()
{
    if (!systems.settings)
        return;
    std::string path = systems.settings->getValue("Filesystem", "Path");
    // The fallback is stored before the data folder is added, because that call is handed the
    // settings as well as the path.
    if (path.empty()) {
        path = platform::appDirectory();
        systems.settings->setValue("Filesystem", "Path", path);
    }
    context.gamePath = path;
    if (systems.filesystem)
        systems.filesystem->addDataFolder(path, *systems.settings);
    // Cached group states compare this stamp to know when to refill. Two loads within
    // one millisecond must still differ, so it never stands still.
    const std::uint32_t now = platform::tickCount();
    // With the stamp at 5000 and the clock still at 5000 the result is 5001; a clock that has
    // wrapped to a lower number also moves it on by one.
    context.settingsStamp = now > context.settingsStamp ? now : context.settingsStamp + 1;

    for (const Setting &s : SETTINGS) {
        const std::string text = systems.settings->getValue(s.section, s.key);
        int value = s.fallback;
        // An empty value counts as missing: for Sectors the field gets 2 and "2" is written out
        // for the next load.
        if (text.empty())
            systems.settings->setValue(s.section, s.key, toString(s.fallback));
        else
            value = toInt(text);
        void *field = s.field(context);
        switch (s.kind) {
        // Keeps the low eight bits, so 256 becomes 0 and -1 becomes 255, which the range checks
        // after the loop see as too large.
        case BYTE: *static_cast<unsigned char *>(field) = static_cast<unsigned char>(value & 0xff); break;
        // The sign survives the mask: the Diffuse fallback of -1 becomes 255, and the cast turns
        // that back into -1.
        case SIGNED_BYTE: *static_cast<signed char *>(field) = static_cast<signed char>(value & 0xff); break;
        case INT32: *static_cast<std::int32_t *>(field) = value; break;
        }
    }
    if (context.shadingMaxLights > 8) {
        context.shadingMaxLights = 8;
        systems.settings->setValue("RendererShading", "MaxLights", "8");
    }
    // Unlike the light count, a value above the limit goes to 1 and not to 8: 9 gives 1, while 8
    // stays.
    if (context.shadingLightmaps > 8) {
        context.shadingLightmaps = 1;
        systems.settings->setValue("RendererShading", "Lightmaps", "1");
    }
}

namespace {
unsigned char CRenderContext::*const HIDDEN_DATA[] = {
    &CRenderContext::categoryCheck, &CRenderContext::categoryRoad, &CRenderContext::categoryTree,
    &CRenderContext::meshSectors,   &CRenderContext::meshHidden,   &CRenderContext::meshOccluders,
    &CRenderContext::meshAreas,     &CRenderContext::dummyAABBs,   &CRenderContext::dummyDummies,
    &CRenderContext::dummyTargets};
} // namespace

// The values are saved even when hiddenData leaves the switches alone, so the destructor can
// restore them without knowing which case it was.
CGameView::CGameView(CRenderContext &context) : c(context)
{
    // Compares an element count with a byte count, so it relies on one byte per saved switch.
    // HIDDEN_DATA[i] and saved[i] belong together in both loops.
    static_assert(sizeof HIDDEN_DATA / sizeof HIDDEN_DATA[0] == sizeof saved, "one place per switch");
    for (std::size_t i = 0; i < sizeof saved; ++i) {
        saved[i] = c.*HIDDEN_DATA[i];
        if (!c.hiddenData)
            c.*HIDDEN_DATA[i] = 0;
    }
}

CGameView::~CGameView()
{
    for (std::size_t i = 0; i < sizeof saved; ++i)
        c.*HIDDEN_DATA[i] = saved[i];
}
