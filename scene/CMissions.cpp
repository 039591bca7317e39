#include "scene/CMissions.h"
#include "scene/Occlusion.h"

#include "render/CMaps.h"

#include "engine/CFilesystem.h"
#include "engine/CIni.h"
#include "engine/CLogger.h"
#include "engine/CProgress.h"
#include "engine/Platform.h"
#include "engine/TextHelpers.h"
#include "models/CModels.h"
#include "render/CRenderer.h"
#include "scene/MissionPicking.h"
#include "scene/RoleMarkers.h"

#include "render/GlCalls.h"

#include <algorithm>
#include <cctype>
#include <cmath>

CMission::CMission()
{
    camera.speed = 1.0f;
    camera.near = camera.defaultNear = 0.01f;
    camera.far = camera.defaultFar = 1000.0f;
    camera.fov = 60.0f;
}

int CMissions::init(const CSystems &given, CModels *modelSystem)
{
    handedDown = given;
    filesystem = given.filesystem;
    settings = given.settings;
    log = given.log;
    maps = given.maps;
    extensions = given.gl;
    shaders = given.shaders;
    frustum = given.frustum;
    models = modelSystem;
    print("Initializing Missions System...");
    print("_aDone.");
    return 0;
}

void CMissions::print(const std::string &line) const
{
    if (log)
        log->print(line);
}

void CMissions::setCamera(CCamera *camera)
{
    if (!renderState)
        return;
    renderState->camera = camera;
    if (camera && camera->width == 0.0f && renderState->viewportWidth > 0) {
        // A new camera takes over the view's size, so its first frame is not a sliver.
        camera->width = static_cast<float>(renderState->viewportWidth);
        camera->height = static_cast<float>(renderState->viewportHeight);
    }
    if (camera)
        camera->applyProjection();
}

std::string CMissions::missionFileProblem(const std::string &path, int openMode) const
{
    const int handle = filesystem ? filesystem->open(path, openMode) : 0;
    if (!handle)
        return filesystem && !filesystem->lastRefusal.empty() ? filesystem->lastRefusal : "Unable to load";
    const int total = filesystem->size(handle);
    std::uint16_t type = 0;
    std::uint32_t size = 0;
    if (total >= 6) {
        filesystem->read(handle, &type, 2);
        filesystem->read(handle, &size, 4);
    }
    filesystem->close(handle, CLOSE_NORMAL);
    // The file is one scene chunk: its type, and a size that covers its own header and
    // stays within the file.
    if (total < 6 || type != NODE_SCENE || size < 6 || size > static_cast<std::uint32_t>(total))
        return "Not a mission (scene2.bin)";
    return std::string();
}

CSceneContext CMissions::sceneContext() const
{
    CSceneContext context;
    static_cast<CSystems &>(context) = handedDown;
    context.models = models;
    return context;
}

// The load's steps, in their order; each says its own lines.

// Reads scene.4ds (on a worker) while this thread reads scene2.bin's chunk tree, whose
// lines are held back for their place after scene.4ds's; answers the tree's reading.
int CMissions::loadSceneModel(CMission &m, std::vector<std::string> &sceneFileLines)
{
    const std::string sceneModelPath = m.folder + "scene.4ds";
    print("Loading: \"" + shownPath(sceneModelPath) + "\"...");
    // The workers read scene.4ds while this thread reads scene2.bin's chunk tree and
    // hands the models it names to them as well; what the tree's reading says is held
    // back for its place, after scene.4ds.
    m.scene.setup(sceneContext(), &m.sceneModel, nullptr, nullptr);
    m.scene.setRenderState(renderState);
    if (models)
        models->prefetch({sceneModelPath}, m.mode);
    if (log)
        log->held = &sceneFileLines;
    const int treeRead = m.scene.readTree(m.path, m.mode);
    if (log)
        log->held = nullptr;
    if (!models || models->loadModel(sceneModelPath, m.mode, &m.sceneModel) != MODEL_OK)
        print("WARNING: Unable to load: \"" + shownPath(sceneModelPath) + "\"!");
    const C4dsModel *sceneModel = models ? models->modelOf(m.sceneModel) : nullptr;
    if (sceneModel)
        sceneModel->setUpInstance(&m.sceneModel);
    m.sceneModel.sectorName = "Primary sector";
    if (sceneModel)
        for (auto &sector : sceneModel->collectSectors(&m.sceneModel, std::string()))
            m.scene.sectors.push_back(sector);
    return treeRead;
}

// Builds and links the scene objects from the tree; false, with the mission failed,
// when the tree could not be read.
bool CMissions::buildScene(CMission &m, int treeRead, const std::vector<std::string> &sceneFileLines)
{
    print("Loading: \"" + shownPath(m.path) + "\"...");
    for (const std::string &line : sceneFileLines)
        print(line);
    m.scene.build();
    if (treeRead != 0) {
        print("ERROR: Unable to load: \"" + shownPath(m.path) + "\"!");
        m.state = MISSION_FAILED;
        return false;
    }
    return true;
}

void CMissions::loadCache(CMission &m)
{
    const std::string cachePath = m.folder + "cache.bin";
    print("Loading: \"" + shownPath(cachePath) + "\"...");
    m.cache.setup(sceneContext(), &m.sceneModel, nullptr, nullptr);
    m.cache.setRenderState(renderState);
    m.cache.setScene(&m.scene);
    if (m.cache.load(cachePath, m.mode) != 0)
        print("WARNING: Unable to load: \"" + shownPath(cachePath) + "\"!");
}

// What objects hide, and the scene model's "wcol" collision meshes.
void CMissions::hideWhatIsHidden(CMission &m)
{
    for (CSceneObject &object : m.scene.objects)
        object.process(LoadStep::HIDE_CHILDREN);
    m.scene.hideMeshes(&m.sceneModel, m.scene.baseObjects);
    // Looked up afresh: loading the objects' models moved the list.
    const C4dsModel *sceneModel = models ? models->modelOf(m.sceneModel) : nullptr;
    if (sceneModel) {
        for (std::size_t j = 0; j < sceneModel->meshes.size() && j < m.sceneModel.meshes.size(); ++j) {
            const std::string name = asciiLower(sceneModel->meshes[j].name);
            if (name.find("wcol") != std::string::npos)
                m.sceneModel.meshes[j].hidden = 1;
        }
    }
}

// The waypoints, roads and collision: each file optional, a damaged one said and left out.
void CMissions::loadNavigation(CMission &m)
{
    if (filesystem) {
        std::vector<std::string> lines;
        m.navigation.load(*filesystem, m.folder, m.mode, lines);
        for (const std::string &line : lines)
            print(line);
        m.navigation.build(models ? models->modelOf(m.sceneModel) : nullptr, &m.sceneModel);
    }
}

// The actors, scripts and sounds of the scene file, its effects and the texts its scripts
// show; a mission whose player is known opens behind the player, looking where it faces.
void CMissions::loadRoles(CMission &m)
{
    if (!filesystem)
        return;
    std::string language = settings ? settings->getValue("Texts", "Language") : std::string();
    if (language.empty())
        language = "en";
    std::vector<std::string> lines;
    m.roles.read(*filesystem, m.path, m.dataFolder, m.mode, language, lines);
    for (const std::string &line : lines)
        print(line);
    if (models)
        m.roles.bind(m.scene, models->modelOf(m.sceneModel), *models);
}

namespace {

// The box of what a mission places: its scene model, its objects' models and its cache
// groups; boxes that are unset or lie beyond any game's world are left out.
bool missionBounds(const CMission &m, CAabb &out)
{
    bool any = false;
    auto add = [&](const CAabb &b) {
        const float limit = 1e7f;
        for (const CVector3 *v : {&b.min, &b.max})
            if (v->w == 0 || !(std::fabs(v->x) < limit && std::fabs(v->y) < limit && std::fabs(v->z) < limit))
                return;
        if (!any)
            out = b;
        else
            CAabb::merge(b, out);
        any = true;
    };
    add(m.sceneModel.bounds);
    for (const CSceneObject &object : m.scene.objects)
        if (object.instance.modelIndex >= 0 && !object.instance.backdrop)
            add(object.instance.bounds);
    for (const CCacheObject &group : m.cache.groups)
        add(group.instance.bounds);
    return any;
}

} // namespace

// Where a mission opens: behind its player, or looking over the whole of it from above
// its edge; the keys fly across it in about ten seconds and the mouse turns gently.
void CMissions::placeFirstView(CMission &m)
{
    m.camera.lookSensitivity = LOOK_DEGREES_PER_PIXEL;
    CAabb box;
    if (!missionBounds(m, box))
        return;
    const double dx = box.max.x - box.min.x, dy = box.max.y - box.min.y, dz = box.max.z - box.min.z;
    const double across = std::sqrt(dx * dx + dy * dy + dz * dz);
    m.camera.speed =
        static_cast<float>(std::max(0.01, std::min(100.0, std::round(across / 620.0 * 100.0) / 100.0)));
    CMatrix4 start;
    if (m.roles.worldOf(m.roles.player, m.sceneModel, start)) {
        // A player's frame that places a model is seen whole, however large.
        const CActorPlace &place = m.roles.places[static_cast<std::size_t>(m.roles.player)];
        float size = 0;
        if (place.where == CActorPlace::OBJECT && place.object->instance.modelIndex >= 0 &&
            place.object->instance.bounds.min.w != 0)
            size = place.object->instance.bounds.max.y - place.object->instance.bounds.min.y;
        m.camera.placeBehind(start, size);
        return;
    }
    m.camera.ry = 0;
    m.camera.rx = 35;
    m.camera.frameBox(box, 0.9f);
}

// The instances that play an animation of their own; the lists no longer grow, so the
// instances stay where they are.
void CMissions::collectAnimated(CMission &m)
{
    for (CSceneObject &object : m.scene.objects)
        if (object.instance.animation)
            m.animated.push_back(&object.instance);
    for (CCacheObject &group : m.cache.groups)
        for (CCacheObject &placed : group.members)
            if (placed.instance.animation)
                m.animated.push_back(&placed.instance);
    m.animationStart = platform::tickCount();
}

int CMissions::load(const std::string &path, int openMode)
{
    missions.push_back(std::make_unique<CMission>());
    activeIndex = static_cast<int>(missions.size()) - 1;
    active = missions.back().get();
    CMission &m = *active;
    setCamera(&m.camera);

    m.path = path;
    m.folder = folderOf(path);
    m.state = MISSION_LOADED;
    m.mode = openMode;

    // Only a scene2.bin is a mission: a picture, a text or an empty file opened by
    // mistake must not become an empty tab that claims to have loaded.
    lastRefusal = missionFileProblem(path, openMode);
    if (!lastRefusal.empty()) {
        // The file service has already said why it would not open a file it refused.
        if (!filesystem || filesystem->lastRefusal != lastRefusal)
            print("ERROR: " + lastRefusal + ": \"" + shownPath(path) + "\"!");
        m.state = MISSION_FAILED;
        return m.state;
    }

    // A mission of another game data folder takes its models and textures from there;
    // the data path setting stays as it is.
    const std::string settingPath = renderState ? renderState->gamePath : std::string();
    m.dataFolder = settingPath;
    const std::string ownFolder = CFilesystem::gameFolderOfMission(path);
    if (renderState && !ownFolder.empty() && !CFilesystem::sameFolder(ownFolder, settingPath)) {
        m.dataFolder = ownFolder;
        print("Using the mission's own game data folder: \"" + ownFolder + "\" (the data path is \"" +
              settingPath + "\").");
    } else if (ownFolder.empty()) {
        print("WARNING: The mission lies in no game data folder; its models and textures are looked for in "
              "the data path: \"" +
              settingPath + "\"!");
    }
    if (filesystem && m.dataFolder != settingPath)
        filesystem->addDataFolder(m.dataFolder);
    struct DataFolderForTheLoad {
        CRenderContext *context;
        std::string previous;
        ~DataFolderForTheLoad()
        {
            if (context)
                context->gamePath = previous;
        }
    } restore{renderState, settingPath};
    if (renderState)
        renderState->gamePath = m.dataFolder;
    // Models read ahead for this load and never asked for are not kept.
    struct ModelsAheadForTheLoad {
        CModels *models;
        ~ModelsAheadForTheLoad()
        {
            if (models)
                models->dropPrefetched();
        }
    } dropAhead{models};

    // Deep loops say they are alive through the job current on this thread; the phases
    // and the checks for a cancel are here, between steps, where stopping leaves a
    // mission that closes like any other.
    CProgress::Current job(progress);
    auto phase = [this](int from, int to) {
        if (progress)
            progress->phase(from, to);
    };
    auto cancelled = [this, &m]() {
        if (!progress || !progress->cancelled)
            return false;
        print("Loading cancelled: \"" + shownPath(m.path) + "\".");
        lastRefusal = "Cancelled";
        m.state = MISSION_CANCELLED;
        return true;
    };

    phase(0, 250);
    std::vector<std::string> sceneFileLines;
    const int treeRead = loadSceneModel(m, sceneFileLines);

    if (cancelled())
        return m.state;
    phase(250, 450);
    if (!buildScene(m, treeRead, sceneFileLines))
        return m.state;

    if (cancelled())
        return m.state;
    phase(450, 650);
    loadCache(m);
    hideWhatIsHidden(m);

    if (cancelled())
        return m.state;
    phase(650, 700);
    print("Generating lights...");
    m.scene.buildLights();
    m.scene.applyLights(&m.sceneModel, -1);
    phase(700, 750);
    m.cache.applyLights();

    if (cancelled())
        return m.state;
    phase(750, 875);
    print("Generating lightmaps...");
    std::size_t lit = 0;
    for (CSceneObject &object : m.scene.objects) {
        CProgress::tick(lit++, m.scene.objects.size());
        object.process(LoadStep::LIGHTMAPS);
    }
    phase(875, 1000);
    m.scene.applyLightmaps(&m.sceneModel, -1, nullptr);

    loadNavigation(m);
    loadRoles(m);
    placeFirstView(m);

    if (cancelled())
        return m.state;
    collectAnimated(m);

    print("Done.");
    print("_f10000");
    if (activeChanged)
        activeChanged(static_cast<int>(missions.size()), activeIndex, m.path);
    return m.state;
}

void CMissions::setActive(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= missions.size()) {
        activeIndex = -1;
        active = nullptr;
        setCamera(nullptr);
    } else {
        activeIndex = index;
        active = missions[index].get();
        setCamera(&active->camera);
    }
    if (activeChanged)
        activeChanged(static_cast<int>(missions.size()), activeIndex, active ? active->path : std::string());
}

void CMissions::close(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= missions.size())
        return;
    // The renderer must not keep looking through a camera that is going away.
    if (renderState && renderState->camera == &missions[index]->camera)
        renderState->camera = nullptr;
    // What only this mission's instances hold on the GL side goes with it.
    if (models) {
        CMission &m = *missions[index];
        models->releaseInstance(m.sceneModel);
        for (CSceneObject &object : m.scene.objects)
            models->releaseInstance(object.instance);
        for (CCacheObject &group : m.cache.groups) {
            models->releaseInstance(group.instance);
            for (CCacheObject &member : group.members)
                models->releaseInstance(member.instance);
        }
    }
    missions.erase(missions.begin() + index);
    releaseUnused();
    if (activeIndex >= index)
        --activeIndex;
    if (activeIndex < 0 || static_cast<std::size_t>(activeIndex) >= missions.size()) {
        activeIndex = -1;
        active = nullptr;
        setCamera(nullptr);
    } else {
        active = missions[activeIndex].get();
        setCamera(&active->camera);
    }
}

void CMissions::releaseUnused()
{
    // Models and textures that nothing open places any more go (a mission or model view
    // that places them again reads them again), and the memory goes back to the system.
    if (models) {
        std::vector<bool> used(models->models.size(), false);
        for (const std::unique_ptr<CMission> &open : missions) {
            CModels::markUsed(open->sceneModel, used);
            for (const CSceneObject &object : open->scene.objects)
                CModels::markUsed(object.instance, used);
            for (const CCacheObject &group : open->cache.groups) {
                CModels::markUsed(group.instance, used);
                for (const CCacheObject &member : group.members)
                    CModels::markUsed(member.instance, used);
            }
        }
        if (markOtherUsers)
            markOtherUsers(used);
        models->releaseUnusedModels(used);
    }
    platform::returnFreedMemory();
}

bool CMissions::testBehindNearest(CMission &m, std::vector<std::size_t> &occluded)
{
    const CRenderContext *c = renderState;
    if (!models || !c || !c->categoryBase || mayReachOutOfBounds(models, m.sceneModel))
        return false;
    COcclusion test(sceneContext(), c);
    if (!test.usable())
        return false;
    if (!m.sceneModelPacing.due()) {
        // Resting after a test that hid little: the later ones rest with it.
        m.cache.hiddenGroups.assign(m.cache.groups.size(), 0);
        m.cache.hiddenKnown = c->categoryCache;
        return true;
    }
    const CNearestOccluders nearest = nearestOccluders(*models, m.sceneModel, test);
    if (nearest.occluders.empty())
        return false;
    // One test for everything the occluders may hide: the scene model's other meshes, the
    // cells of scene objects and the cache groups. Whatever they hide, the whole scene
    // model hides too; one wait for the answers, before the frame has drawn anything.
    std::vector<COctreeNode *> cells;
    if (c->categoryScene)
        m.scene.octreeRoot.addCells(test, cells);
    std::vector<std::size_t> groups;
    if (c->categoryCache)
        m.cache.addGroups(test, groups);
    models->drawDepth(m.sceneModel, nearest.occluders);
    const std::vector<std::uint8_t> &hidden = test.run();
    // Back to the depth buffer the frame began with: only the test saw the occluders.
    glClear(GL_DEPTH_BUFFER_BIT);
    m.sceneModelPacing.answered(hidden);
    std::size_t k = 0;
    for (std::size_t mesh : nearest.tested)
        if (hidden[k++]) {
            m.sceneModel.meshes[mesh].occluded = 1;
            occluded.push_back(mesh);
        }
    for (COctreeNode *cell : cells)
        cell->hidden = hidden[k++];
    m.cache.hiddenGroups.assign(m.cache.groups.size(), 0);
    for (std::size_t group : groups)
        m.cache.hiddenGroups[group] = hidden[k++];
    m.cache.hiddenKnown = c->categoryCache;
    return true;
}

void CMissions::draw(int pass)
{
    if (activeIndex == -1 || !active || active->state != MISSION_LOADED)
        return;
    CMission &m = *active;
    const CRenderContext *c = renderState;
    if (models && !m.animated.empty()) {
        const std::uint32_t now = animationTime ? animationTime(m) : platform::tickCount() - m.animationStart;
        for (C4dsModelInstance *instance : m.animated)
            models->animate(*instance, now, c && c->categoryAnimate);
    }
    // Before anything is drawn, while the depth buffer is as the frame cleared it: what
    // the scene model's nearest solid meshes hide.
    std::vector<std::size_t> occluded;
    const bool testedFirst = testBehindNearest(m, occluded);
    m.scene.drawBackdrop(pass);
    // The scene model is drawn as its file lists it: its meshes are the map itself, where
    // a marking may lie on a road at the very same depth and show by coming later. The
    // objects' and the cache's opaque groups are drawn by their shading, each category
    // after the one before, as before.
    if (models && c && c->categoryBase) {
        models->groupsSort.queueOpaque = false;
        models->drawInstance(pass, &m.sceneModel);
        models->groupsSort.queueOpaque = true;
    }
    for (std::size_t i : occluded)
        m.sceneModel.meshes[i].occluded = 0;
    if (c && c->categoryScene) {
        // Cells that the scene model hides are left out.
        COcclusion test(sceneContext(), c);
        if (!testedFirst && test.usable() && m.scene.octreeRoot.pacing.due())
            m.scene.octreeRoot.testHidden(test);
        m.scene.octreeRoot.draw(pass);
        if (models)
            models->groupsSort.drawOpaque();
    }
    if (c && c->categoryCache)
        m.cache.draw(pass);
    if (models && c && c->categoryScene && c->dummyLights)
        for (CSceneObject *light : m.scene.lights)
            if (!light->instance.backdrop)
                models->dummies.drawBox(pass, &light->instance, 0, 0, CMaps::GLOW,
                                        light->instance.worldMatrix,
                                        CVector3(-LIGHT_MARKER_HALF, -LIGHT_MARKER_HALF, -LIGHT_MARKER_HALF),
                                        CVector3(LIGHT_MARKER_HALF, LIGHT_MARKER_HALF, LIGHT_MARKER_HALF));
    if (models && c)
        for (const CRoleMarker &marker : roleMarkers(m, *c))
            models->dummies.drawBoxLines(pass, 1, 2.0f, ROLE_MARKER_COLOURS[marker.colour], marker.box.min,
                                         marker.box.max);
    if (models)
        models->drawDeferred();
    if (models && !models->dummies.skeleton.empty()) {
        // Characters' joints as lines over their bodies, in the world.
        glPushMatrix();
        if (c && c->camera)
            c->camera->loadView(true);
        models->dummies.drawSkeleton();
        glPopMatrix();
    }
    if (c && (c->categoryCheck || c->categoryRoad || c->categoryTree)) {
        glPushMatrix();
        if (c->camera)
            c->camera->loadView(true);
        CCheckFilter filter;
        filter.pedestrian = c->checkPedestrian;
        filter.ai = c->checkAI;
        filter.rail = c->checkRail;
        filter.other = c->checkOther;
        drawNavigation(m.navigation, c->categoryCheck, c->categoryRoad, c->categoryTree, c->treeGrid, filter,
                       frustum, shaders);
        glPopMatrix();
    }
    CAabb box;
    if (models && selectionBounds(m, *models, m.selection, box)) {
        // The backdrop is drawn around the camera, as if it stood at the origin: so is its
        // selection's box.
        const bool backdrop = (m.selection.kind == CSelection::OBJECT && m.selection.object &&
                               m.selection.object->instance.backdrop);
        if (backdrop && c && c->camera) {
            const CVector3 eye(c->camera->x, c->camera->y, c->camera->z);
            box = CAabb(CVector3(box.min.x + eye.x, box.min.y + eye.y, box.min.z + eye.z),
                        CVector3(box.max.x + eye.x, box.max.y + eye.y, box.max.z + eye.z));
        }
        // Over everything, so that it shows where the object is hidden behind others.
        glDisable(GL_DEPTH_TEST);
        models->dummies.drawBoxLines(pass, 1, 2.0f, SELECTION_COLOUR, box.min, box.max);
        glEnable(GL_DEPTH_TEST);
    }
}

void CMissions::draw()
{
    if (!renderState) {
        draw(0);
        return;
    }
    CGameView gameView(*renderState);
    draw(0);
}

bool CMissions::textureCounts(unsigned &ready, unsigned &total) const
{
    if (!active || !maps || !models)
        return false;
    if (active->state == MISSION_LOADED && active->textures.empty()) {
        // What the mission draws: its models' materials' textures.
        std::vector<bool> used(models->models.size(), false);
        CModels::markUsed(active->sceneModel, used);
        for (const CSceneObject &object : active->scene.objects)
            CModels::markUsed(object.instance, used);
        for (const CCacheObject &group : active->cache.groups)
            for (const CCacheObject &member : group.members)
                CModels::markUsed(member.instance, used);
        active->textures.assign(maps->maps.size(), false);
        for (std::size_t i = 0; i < used.size() && i < models->resources.size(); ++i)
            if (used[i])
                markTexturesUsed(models->resources[i], active->textures);
    }
    countReady(*maps, active->textures, ready, total);
    return true;
}

bool CMissions::animating() const
{
    return active && active->state == MISSION_LOADED && !active->animated.empty() && renderState &&
           renderState->categoryAnimate;
}

const float CMissions::SELECTION_COLOUR[4] = {1.0f, 0.2f, 0.9f, 1.0f};
