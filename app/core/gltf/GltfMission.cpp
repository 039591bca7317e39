// The glTF export of a mission: the scene model, objects, lights, placed models and logic.

#include "app/core/gltf/GltfExportParts.h"
#include "app/core/gltf/GltfNavigation.h"

using namespace gltf;

namespace {

// The lightmap level an object gives a mesh: the level the renderer's "CGltfLightmap" setting
// shows, else the first one the object holds; null when it holds none of the two kinds.
const CLightmapLevel *lightmapLevelOf(const CSceneObject &object, int wantedLevel, int &number)
{
    if (!object.lightmap)
        return nullptr;
    const CSceneLightmap &map = *object.lightmap;
    // The first pass accepts just the wanted level, counted from 1; the second takes the lowest
    // usable one. With levels 1 and 3 present, a wish for 3 finds k = 2, while a wish for 2 or 0
    // falls through to k = 0.
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < 8; ++k) {
            if (!(map.levelMask & (1u << k)) || (pass == 0 && k != wantedLevel - 1))
                continue;
            const CLightmapLevel &level = map.levels[k];
            // A level of another type, or one without data, is passed over, so a caller may read
            // the level's first entry. `number` is written just here and keeps its old value when
            // null is returned.
            if ((level.type == 5 || level.type == 6) && !level.lods.empty()) {
                number = k + 1;
                return &level;
            }
        }
    return nullptr;
}

} // namespace

// What a selection of the mission takes: scene model meshes, objects and placed models,
// each with what hangs under it.
struct CGltfMissionParts::Wanted {
    // When this is set the object and placed model sets stay empty, so users of them must test it
    // first.
    bool everything = true;
    // One flag for each mesh of the scene model, by mesh index.
    std::vector<bool> sceneMeshes;
    // Objects and placed models are known by address, so the mission must stay unchanged while
    // these sets are in use.
    std::set<const CSceneObject *> objects;
    std::set<const CCacheObject *> placedModels;
    // A whole cache group that was chosen. Its members are not put in placedModels, so a member is
    // wanted when its group is this one or when it is in that set.
    const CCacheObject *group = nullptr;
};

// The export's progress through the objects and placed models: 10 to 90 per cent.
struct CGltfMissionParts::Steps {
    const std::function<void(int percent)> &progress;
    // `total` must not be 0, as say() divides by it.
    std::size_t done = 0, total = 1;
    const CGltfMissionParts &parts;
    void say() const
    {
        // With 128 of 512 steps done this tells 10 + 80 * 128 / 512 = 30. Multiplying before
        // dividing matters, as whole numbers would otherwise give 0 until the end.
        if (progress)
            progress(10 + static_cast<int>(80 * done / total));
    }
    bool stopped() const { return parts.cancelled(); }
};

CGltfMissionParts::Wanted CGltfMissionParts::wantedOf(const CMission &mission, const CSelection *only)
{
    // What a selection takes: scene model meshes, objects and placed models, each with
    // what hangs under it.
    Wanted w;
    // No selection and an empty one both take the whole scene. In that case the flags below are
    // all true and the search for dependants is skipped.
    w.everything = !only || only->empty();
    std::vector<bool> &sceneMeshes = w.sceneMeshes;
    sceneMeshes.assign(mission.sceneModel.meshes.size(), w.everything);
    std::set<const CSceneObject *> &objects = w.objects;
    std::set<const CCacheObject *> &placedModels = w.placedModels;
    if (!w.everything) {
        int mesh = -1;
        const CSceneObject *object = nullptr;
        // Choosing an object that is not typed and hangs on a scene mesh is the same as choosing
        // that mesh, so both lead to one mesh index. Any other object is taken by itself.
        if (only->kind == CSelection::SCENE_MESH)
            mesh = only->mesh;
        else if (only->kind == CSelection::OBJECT && only->object && !only->object->typed() &&
                 only->object->linkType == LINK_SCENE_MESH)
            mesh = only->object->parentMeshIndex;
        else if (only->kind == CSelection::OBJECT)
            object = only->object;
        else if (only->kind == CSelection::CACHE_GROUP)
            w.group = only->cached;
        else if (only->kind == CSelection::CACHE_INSTANCE && only->cached)
            placedModels.insert(only->cached);
        if (mesh >= 0 && static_cast<std::size_t>(mesh) < sceneMeshes.size()) {
            // The mesh and those whose chain of parents reaches it.
            for (std::size_t i = 0; i < sceneMeshes.size(); ++i) {
                std::size_t at = i;
                // The walk up the parents is bounded by the number of meshes, so that a chain that
                // runs in a circle ends too.
                for (std::size_t steps = 0; steps <= sceneMeshes.size(); ++steps) {
                    if (at == static_cast<std::size_t>(mesh)) {
                        sceneMeshes[i] = true;
                        break;
                    }
                    // Parents are counted from 1, with 0 for none: a parent of 3 leads to index 2.
                    // A number past the list ends the chain like a root does.
                    const std::uint32_t up = mission.sceneModel.meshes[at].parent;
                    if (up == 0 || up - 1 >= sceneMeshes.size())
                        break;
                    at = up - 1;
                }
            }
            // The objects hung on those meshes.
            for (const CSceneObject &o : mission.scene.objects)
                if (o.typed() && o.linkType == LINK_SCENE_MESH && o.parentMeshIndex >= 0 &&
                    static_cast<std::size_t>(o.parentMeshIndex) < sceneMeshes.size() &&
                    sceneMeshes[static_cast<std::size_t>(o.parentMeshIndex)])
                    objects.insert(&o);
        }
        if (object)
            objects.insert(object);
        // And every object under those, however deep.
        std::vector<const CSceneObject *> pending(objects.begin(), objects.end());
        // A child is queued just when it was new to the set, so an object reached by two ways is
        // handled once and a loop among children comes to an end.
        while (!pending.empty()) {
            const CSceneObject *next = pending.back();
            pending.pop_back();
            for (const CSceneObject *child : next->children)
                if (child && objects.insert(child).second)
                    pending.push_back(child);
        }
    }
    return w;
}

// The lightmaps objects give an instance's meshes; the atlas's gaps take the colour of the
// mesh's ambient light, as drawing fills them.
std::map<std::size_t, CGltfLightmap>
CGltfMissionParts::lightmapsOf(const C4dsModelInstance &instance,
                               const std::vector<CSceneObject *> &owners) const
{
    // The renderer's setting decides which level is exported, so the result follows what the view
    // is set to show.
    const int wantedLevel = systems.renderer.context.shadingLightmaps;
    std::map<std::size_t, CGltfLightmap> out;
    for (const CSceneObject *object : owners) {
        if (object->parentMeshIndex < 0 || !object->lightmap)
            continue;
        const std::size_t mesh = static_cast<std::size_t>(object->parentMeshIndex);
        CGltfLightmap lightmap;
        lightmap.level = lightmapLevelOf(*object, wantedLevel, lightmap.number);
        // An entry made here always has a level, which joinPlan and joinFrame rely on when they
        // follow the pointer untested. The mesh index is checked before the ambient light is read
        // from the first level of detail.
        if (!lightmap.level || mesh >= instance.meshes.size() || instance.meshes[mesh].lods.empty())
            continue;
        const float *ambient = instance.meshes[mesh].lods[0].ambientLight;
        // A light of 1.0 becomes 128, and from about 2.0 up it stays at 255; negative values
        // become 0.
        auto byte = [](float v) {
            return static_cast<std::uint32_t>(std::max(0.0f, std::min(255.0f, v * 128.0f)));
        };
        // The first component goes in the lowest byte and the top byte is 255. An ambient light of
        // (1, 0.5, 0) gives 128, 64 and 0, packed as 0xFF004080.
        lightmap.fill = byte(ambient[0]) | (byte(ambient[1]) << 8) | (byte(ambient[2]) << 16) | (0xffu << 24);
        // Where two owners name the same mesh, the later one in the list wins.
        out[mesh] = lightmap;
    }
    return out;
}

void CGltfMissionParts::addSceneModel(const CMission &mission, const Wanted &w)
{
    const std::vector<bool> &sceneMeshes = w.sceneMeshes;
    const bool everything = w.everything;
    const CModels &models = systems.models;
    // With no mesh chosen there is not even a root node. Past this point the list holds at least
    // one flag, which the fall back to index 0 below needs.
    if (std::find(sceneMeshes.begin(), sceneMeshes.end(), true) == sceneMeshes.end())
        return;
    // The scene model, with the vertex-colour lightmaps its objects give its meshes.
    QJsonArray lightmapLevels;
    const int sceneRoot = doc.addNode(QJsonObject{{"name", "scene.4ds"}});
    doc.addChild(-1, sceneRoot);
    for (const CSceneObject *object : mission.scene.baseObjects)
        if (object->parentMeshIndex >= 0 && object->lightmap &&
            sceneMeshes[static_cast<std::size_t>(object->parentMeshIndex) < sceneMeshes.size()
                            ? static_cast<std::size_t>(object->parentMeshIndex)
                            : 0])
            lightmapLevels.append(
                QJsonObject{{"object", QString::fromStdString(object->nameText())},
                            {"levelMask", static_cast<double>(object->lightmap->levelMask)}});
    const std::map<std::size_t, CGltfLightmap> sceneLightmaps =
        lightmapsOf(mission.sceneModel, mission.scene.baseObjects);
    if (options.merge && join.ready(mission.sceneModel)) {
        // Each frame joined into the cell of the ground it stands on.
        const C4dsModel &sceneModel = models.models[static_cast<std::size_t>(mission.sceneModel.modelIndex)];
        // A chosen frame goes one of three ways: 1 joins a square, 0 is flagged in `apart` to get
        // a node, and 2 is left out of both.
        const std::vector<int> plan = join.joinPlan(mission.sceneModel, sceneLightmaps);
        std::vector<bool> apart(plan.size(), false);
        Cells cells;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            if (!sceneMeshes[i])
                continue;
            apart[i] = plan[i] == 0;
            if (plan[i] != 1)
                continue;
            // Elements 12 to 14 of the matrix are its translation, so the frame's own origin picks
            // the square, even when its faces reach past the edge. The scene model has no
            // placement of its own, hence the plain CMatrix4 for `world`.
            const float *t = mission.sceneModel.meshes[i].modelSpace.m + 12;
            join.joinInCell(cells, CVector3(t[0], t[1], t[2]), mission.sceneModel, CMatrix4(), plan,
                            sceneLightmaps, QString::fromStdString(sceneModel.meshes[i].name), i);
        }
        join.addCells(sceneRoot, "scene.4ds cell", cells);
        // The filter is handed over even when it is all false: a null pointer would ask for every
        // frame and draw the joined ones twice.
        modelNodes.addModelNodes(sceneRoot, mission.sceneModel, sceneLightmaps, &apart);
    } else {
        modelNodes.addModelNodes(sceneRoot, mission.sceneModel, sceneLightmaps,
                                 everything ? nullptr : &sceneMeshes);
    }
    if (!lightmapLevels.isEmpty())
        doc.sceneExtras["lightmaps"] = lightmapLevels;
    // Actors come after the model's nodes because placeActor looks their frames up in nodeOfMesh.
    // A mesh of -1 turns into a huge unsigned number and fails the range test.
    if (roles)
        for (std::size_t i = 0; i < roles->places.size(); ++i)
            if (roles->places[i].where == CActorPlace::SCENE_MESH &&
                static_cast<std::size_t>(roles->places[i].mesh) < sceneMeshes.size() &&
                sceneMeshes[static_cast<std::size_t>(roles->places[i].mesh)])
                placeActor(static_cast<int>(i), sceneRoot, mission.sceneModel);
}

// An actor record on the node of its frame in `instance` (made just before, its nodes in
// nodeOfMesh); where joining left the frame no node, on an empty node at its place.
void CGltfMissionParts::placeActor(int actor, int parent, const C4dsModelInstance &instance)
{
    // `roles` is used untested, so callers check it first.
    const CActorPlace &place = roles->places[static_cast<std::size_t>(actor)];
    const std::size_t mesh = static_cast<std::size_t>(place.mesh);
    if (mesh >= instance.meshes.size())
        return;
    const QJsonObject json = actorJson(roles->logic.actors[static_cast<std::size_t>(actor)], place);
    // The list may be shorter than the mesh number or hold -1; both mean that the frame has no
    // node.
    int node = mesh < modelNodes.nodeOfMesh.size() ? modelNodes.nodeOfMesh[mesh] : -1;
    if (node < 0) {
        // The matrix is the frame's place within the model, so `parent` must be the node that
        // carries the instance's own placement.
        node = doc.addNode(QJsonObject{
            {"name", QString::fromStdString(roles->logic.actors[static_cast<std::size_t>(actor)].frame)},
            {"matrix", CGltfExport::matrixOf(instance.meshes[mesh].modelSpace)}});
        doc.addChild(parent, node);
    }
    // Qt's JSON values are copies, so the node is taken out, changed and stored back; without the
    // last step the record would be lost. Extras that the node already has are kept.
    QJsonObject n = doc.nodes[node].toObject();
    QJsonObject extras = n["extras"].toObject();
    extras["actor"] = json;
    n["extras"] = extras;
    doc.nodes[node] = n;
}

// A light of the scene as a KHR_lights_punctual light on a node under `parent`; ambient
// lights and fog, which glTF has not, go to the scene's extras (only when the whole
// mission is exported: `everyLight`).
void CGltfMissionParts::addLight(const CSceneObject &object, int parent, bool everyLight)
{
    const CMatrix4 &world = object.instance.worldMatrix;
    // The type is read without a test, so this may be called just for objects that have one.
    // Colour and power fall back to white and 1.
    const std::uint32_t type = *object.lightType;
    const CVector3 colour = object.lightColor ? *object.lightColor : CVector3(1, 1, 1);
    const double power = object.lightPower ? *object.lightPower : 1.0;
    // Ambient lights are gathered in a member and reach the document at the end of add().
    if (type == 4) {
        if (!everyLight)
            return;
        ambientLights.append(QJsonObject{{"name", QString::fromStdString(object.nameText())},
                                         {"color", numbers({colour.x, colour.y, colour.z})},
                                         {"power", power}});
        return;
    }
    // There is room for one fog: a later fog object replaces an earlier one.
    if (type == 5) {
        if (!everyLight)
            return;
        sceneFog = QJsonObject{{"name", QString::fromStdString(object.nameText())},
                               {"color", numbers({colour.x, colour.y, colour.z})},
                               {"near", object.rangeNear ? *object.rangeNear : 0.0},
                               {"far", object.rangeFar ? *object.rangeFar : 0.0}};
        return;
    }
    if (type < 1 || type > 3)
        return;
    // A missing or negative distance counts as 0, both for the intensity and in the extras.
    const double nearEnd = object.rangeNear ? std::max(0.0f, *object.rangeNear) : 0.0;
    const double farEnd = object.rangeFar ? std::max(0.0f, *object.rangeFar) : 0.0;
    QJsonObject light{{"name", QString::fromStdString(object.nameText())},
                      {"type", type == 1   ? "point"
                               : type == 2 ? "spot"
                                           : "directional"},
                      {"color", numbers({clamp01(colour.x), clamp01(colour.y), clamp01(colour.z)})},
                      {"intensity", photometricIntensity(type, power, nearEnd, farEnd)},
                      // The game's own values, for a tool that reads them.
                      {"extras", QJsonObject{{"power", power},
                                             {"rangeNear", nearEnd},
                                             {"rangeFar", farEnd},
                                             {"lightType", static_cast<double>(type)}}}};
    // glTF demands a range above zero and gives directional lights none, so the key is left out in
    // those cases.
    if (type != 3 && object.rangeFar && *object.rangeFar > 0)
        light["range"] = static_cast<double>(*object.rangeFar);
    // The outer half angle is kept from 0.001 to a quarter turn: a cone of 1.0 gives 0.5, one of
    // 4.0 is cut from 2.0 to PI / 2, and a missing one counts as 1.0.
    if (type == 2) {
        // The game's cone values are full angles in radians; glTF's are half angles.
        const double outer =
            std::min(PI / 2, std::max(0.001, (object.coneOuter ? *object.coneOuter : 1.0) / 2));
        // glTF wants the inner angle to be smaller than the outer. With an inner cone of 1.2 and
        // an outer of 1.0, the halves 0.6 and 0.5 become 0.4995 and 0.5.
        const double inner =
            std::min(outer * 0.999, std::max(0.0, (object.coneInner ? *object.coneInner : 0.5) / 2));
        light["spot"] = QJsonObject{{"innerConeAngle", inner}, {"outerConeAngle", outer}};
    }
    // The light is stored before its node is made, as the node refers to it as the last of the
    // list.
    doc.lights.append(light);
    // glTF lights shine along their node's -z; the game's along +z.
    CMatrix4 turned = world;
    // Both x and z are turned round, which is a half turn about the light's own y axis. Reversing
    // z alone would make the matrix a mirror. The translation is left as it is.
    for (int r = 0; r < 3; ++r) {
        turned.m[0 * 4 + r] = -world.m[0 * 4 + r];
        turned.m[2 * 4 + r] = -world.m[2 * 4 + r];
    }
    const int node = doc.addNode(QJsonObject{
        {"name", QString::fromStdString(object.nameText())},
        {"matrix", CGltfExport::matrixOf(turned)},
        {"extensions", QJsonObject{{"KHR_lights_punctual", QJsonObject{{"light", doc.lights.size() - 1}}}}}});
    doc.addChild(parent, node);
}

void CGltfMissionParts::addSceneObjects(const CMission &mission, const Wanted &w, Steps &steps)
{
    const bool everything = w.everything;
    const std::set<const CSceneObject *> &objects = w.objects;
    // This stays -1 when nothing is wanted; then no object passes the filter in the loop, so it is
    // never used as a parent.
    int objectsRoot = -1;
    if (everything || !objects.empty()) {
        objectsRoot = doc.addNode(QJsonObject{{"name", "scene2.bin"}});
        doc.addChild(-1, objectsRoot);
    }
    for (const CSceneObject &object : mission.scene.objects) {
        if (steps.stopped())
            return;
        // Counted before the filter, so that skipped objects move the progress on too.
        ++steps.done;
        if (!object.typed() || (object.hidden && !options.hidden) || (!everything && !objects.count(&object)))
            continue;
        const CMatrix4 &world = object.instance.worldMatrix;
        // An object with a light type becomes a light and nothing else: no model, actor or sound
        // is written for it.
        if (object.lightType) {
            addLight(object, objectsRoot, everything);
            continue;
        }
        QJsonObject extras;
        if (object.occluder)
            extras["kind"] = QStringLiteral("occluder");
        else if (object.area)
            extras["kind"] = QStringLiteral("area");
        // What the frame is in the game; a sound or a trigger is an empty node at its place.
        const int actor = roles ? roles->actorOf(selectionOf(object)) : -1;
        if (actor >= 0)
            extras["actor"] = actorJson(roles->logic.actors[static_cast<std::size_t>(actor)],
                                        roles->places[static_cast<std::size_t>(actor)]);
        if (const CSoundEmitter *sound = roles ? roles->soundOf(&object) : nullptr)
            extras["sound"] = soundJson(*sound);
        const bool drawn = object.modelName && object.instance.modelIndex >= 0;
        // An object with no model is kept for its kind, actor or sound. The extras added further
        // down come after this test, so they cannot keep an object alone.
        if (!drawn && extras.isEmpty())
            continue;
        QJsonObject node{{"name", QString::fromStdString(object.nameText())},
                         {"matrix", CGltfExport::matrixOf(world)}};
        if (object.objectType)
            extras["objectType"] = static_cast<double>(*object.objectType);
        if (object.instance.backdrop)
            extras["backdrop"] = true;
        if (object.lightmap)
            extras["lightmapLevelMask"] = static_cast<double>(object.lightmap->levelMask);
        node["extras"] = extras;
        std::map<std::size_t, CGltfLightmap> objectLightmaps;
        // The lightmaps of a model's meshes hang on the object's children, each naming its mesh by
        // parentMeshIndex.
        if (drawn)
            objectLightmaps = lightmapsOf(object.instance, object.children);
        // An empty plan serves below as the sign that the object was not joined.
        std::vector<int> plan;
        // A frame that moves cannot be joined: what plays its own animation stays nodes.
        if (drawn && options.merge && join.ready(object.instance) && !object.instance.animation) {
            plan = join.joinPlan(object.instance, objectLightmaps);
            // The joined mesh goes on the object's own node, whose matrix places it, so equal
            // objects can share one mesh. A result of -1 leaves the node without a mesh, though
            // the plan still decides which frames get nodes.
            const int mesh = join.joinedModelOf(object.instance, plan, objectLightmaps);
            if (mesh >= 0)
                node["mesh"] = mesh;
        }
        const int at = doc.addNode(node);
        doc.addChild(objectsRoot, at);
        // Cleared for each object, because addApart may make no nodes; placeActor would otherwise
        // find the node numbers of the object before.
        modelNodes.nodeOfMesh.clear();
        // Its own animation goes along, unless joining took its frames.
        const bool plays = drawn && plan.empty() && modelNodes.markOwnAnimation(object.instance);
        // After joining, just the frames with 0 in the plan become child nodes; without it, the
        // whole model does.
        if (drawn && !plan.empty())
            addApart(at, object.instance, objectLightmaps, plan);
        else if (drawn)
            modelNodes.addModelNodes(at, object.instance, objectLightmaps);
        // The animation is marked before the model's nodes are made and written after them, when
        // there are nodes for it to move.
        if (plays)
            modelNodes.addOwnAnimation(object.instance, object.nameText());
        // Records on frames inside its model: on those frames' nodes.
        if (roles)
            for (int inside : roles->actorsInside(&object))
                placeActor(inside, at, object.instance);
        if (steps.done % 256 == 0)
            steps.say();
    }
}

void CGltfMissionParts::addPlacedNodes(int parent, const CCacheObject &placed, const std::string &groupName)
{
    // The placement is read without a test; both callers skip entries that have none.
    const int node = doc.addNode(QJsonObject{{"name", QString::fromStdString(placed.placement->model)},
                                             {"matrix", CGltfExport::matrixOf(placed.instance.worldMatrix)}});
    doc.addChild(parent, node);
    // The node numbers of the model before must not reach this one's animation.
    modelNodes.nodeOfMesh.clear();
    const bool plays = modelNodes.markOwnAnimation(placed.instance);
    modelNodes.addModelNodes(node, placed.instance);
    if (plays)
        modelNodes.addOwnAnimation(placed.instance, groupName + "/" + placed.placement->model);
}

void CGltfMissionParts::addCache(const CMission &mission, const Wanted &w, Steps &steps)
{
    const bool everything = w.everything;
    const std::set<const CCacheObject *> &placedModels = w.placedModels;
    const CCacheObject *group = w.group;
    // Returning here keeps an empty cache.bin node out of a selection that holds nothing from the
    // cache.
    if (!everything && !group && placedModels.empty())
        return;
    const int cacheRoot = doc.addNode(QJsonObject{{"name", "cache.bin"}});
    doc.addChild(-1, cacheRoot);
    if (options.merge) {
        // Every placement's vertices are copied into its square: counted before anything is
        // joined, so that a model placed thousands of times is refused, not half made.
        std::uint64_t vertices = geometry.joinedVertices;
        // The tests match those of the joining loop below, so whatever is joined there has been
        // counted here. Animated placements are counted as well although they become nodes, so the
        // sum can be too high but not too low.
        for (const CCacheObject &cacheGroup : mission.cache.groups)
            for (const CCacheObject &placed : cacheGroup.members) {
                if (!placed.placement || !join.ready(placed.instance) ||
                    (!everything && &cacheGroup != group && !placedModels.count(&placed)))
                    continue;
                const C4dsModel &model =
                    systems.models.models[static_cast<std::size_t>(placed.instance.modelIndex)];
                const std::vector<int> plan = join.joinPlan(placed.instance, {});
                // The one added per frame stands for the extra vertex joinFrame may store.
                // Counting stops once the limit of 16,777,216 is passed: 10,000 placements of a
                // single frame with 2,000 vertices come to 20,010,000 and are refused.
                for (std::size_t i = 0; i < plan.size() && vertices <= GLTF_JOINED_VERTEX_LIMIT; ++i)
                    if (plan[i] == 1)
                        vertices += model.geometrySource(i)->standard.lods[0].vertices.size() + 1;
            }
        if (vertices > GLTF_JOINED_VERTEX_LIMIT) {
            // The flag tells the caller why the cache is missing, as this method returns nothing.
            geometry.joinTooLarge = true;
            return;
        }
    }
    Cells cacheCells;
    for (const CCacheObject &cacheGroup : mission.cache.groups) {
        if (steps.stopped())
            return;
        // A group is visited when it was chosen itself or when at least one member was; its
        // members are then tested one by one.
        bool wanted = everything || &cacheGroup == group;
        for (const CCacheObject &placed : cacheGroup.members)
            wanted = wanted || placedModels.count(&placed);
        if (!wanted) {
            // Members of a skipped group still count as done, or the progress would fall short of
            // its end.
            steps.done += cacheGroup.members.size();
            continue;
        }
        const QString groupName =
            cacheGroup.group ? QString::fromStdString(cacheGroup.group->name) : QString();
        if (options.merge) {
            for (const CCacheObject &placed : cacheGroup.members) {
                ++steps.done;
                if (!placed.placement || !join.ready(placed.instance) ||
                    (!everything && &cacheGroup != group && !placedModels.count(&placed)))
                    continue;
                // Joined vertices cannot move, so an animated placement gets nodes of its own,
                // straight under the cache's root.
                if (placed.instance.animation) {
                    addPlacedNodes(cacheRoot, placed, groupName.toStdString());
                    continue;
                }
                const std::vector<int> plan = join.joinPlan(placed.instance, {});
                const QString name = groupName + "/" + QString::fromStdString(placed.placement->model);
                // The placement's translation picks the square for the whole model, so its frames
                // are not split among neighbouring squares.
                const float *t = placed.instance.worldMatrix.m + 12;
                join.joinInCell(cacheCells, CVector3(t[0], t[1], t[2]), placed.instance,
                                placed.instance.worldMatrix, plan, {}, name);
                // A node is made just when some frame must stay apart; otherwise the placement
                // leaves nothing behind but its part of the square.
                if (std::find(plan.begin(), plan.end(), 0) != plan.end()) {
                    const int node = doc.addNode(
                        QJsonObject{{"name", QString::fromStdString(placed.placement->model)},
                                    {"matrix", CGltfExport::matrixOf(placed.instance.worldMatrix)}});
                    doc.addChild(cacheRoot, node);
                    addApart(node, placed.instance, {}, plan);
                }
            }
            steps.say();
            continue;
        }
        // Without merging each wanted group gets a node, and its placed models hang under that.
        const int at = doc.addNode(QJsonObject{{"name", groupName}});
        doc.addChild(cacheRoot, at);
        for (const CCacheObject &placed : cacheGroup.members) {
            if (steps.stopped())
                return;
            ++steps.done;
            if (!placed.placement || placed.instance.modelIndex < 0)
                continue;
            if (!everything && &cacheGroup != group && !placedModels.count(&placed))
                continue;
            addPlacedNodes(at, placed, groupName.toStdString());
            if (steps.done % 256 == 0)
                steps.say();
        }
    }
    // Squares collect geometry from all groups, so they are written after the last one. Without
    // merging there are none and this adds nothing.
    join.addCells(cacheRoot, "cache.bin cell", cacheCells);
}

void CGltfMissionParts::add(const CMission &mission, const std::function<void(int percent)> &progress,
                            const CSelection *only, const std::atomic<bool> *stop)
{
    // Set before any work, since Steps::stopped() asks cancelled() during the loops.
    cancel = stop;
    const Wanted wanted = wantedOf(mission, only);
    // Must come before the scene model, whose actors are placed through it. It points into the
    // mission and is valid just as long as that is.
    roles = &mission.roles;
    addSceneModel(mission, wanted);
    if (progress)
        progress(10);
    // The added 1 keeps the total above zero for a mission without objects or placed models.
    Steps steps{progress, 0, mission.scene.objects.size() + mission.cache.instanceCount() + 1, *this};
    addSceneObjects(mission, wanted, steps);
    addCache(mission, wanted, steps);
    // The loops return early when stopped, so the document may be half filled here; the rest is
    // then not added.
    if (cancelled())
        return;
    // Filled by addLight while the objects are written, so this cannot move above addSceneObjects.
    if (!ambientLights.isEmpty())
        doc.sceneExtras["ambientLights"] = ambientLights;
    if (!sceneFog.isEmpty())
        doc.sceneExtras["fog"] = sceneFog;
    doc.sceneExtras["mission"] = QString::fromStdString(shownPath(mission.path));
    if (!only)
        addLogic(mission);
    if (options.navigation && !only)
        addNavigation(doc, mission.navigation);
    if (progress)
        progress(90);
}

// The mission's own scripts and the texts' language in the scene's extras; each placed
// effect an empty node with its type.
void CGltfMissionParts::addLogic(const CMission &mission)
{
    const CMissionRoles &r = mission.roles;
    if (!r.logic.globalScripts.empty()) {
        QJsonArray scripts;
        for (const CGlobalScript &g : r.logic.globalScripts)
            scripts.append(QJsonObject{{"name", QString::fromStdString(g.name)},
                                       {"script", QString::fromStdString(g.text)}});
        doc.sceneExtras["globalScripts"] = scripts;
    }
    if (r.hasTexts)
        doc.sceneExtras["textLanguage"] = QString::fromStdString(r.texts.language);
    if (!r.hasEffects || r.effects.placements.empty())
        return;
    const int root = doc.addNode(QJsonObject{{"name", "effects.bin"}});
    doc.addChild(-1, root);
    // Effects are numbered by their order in the list, starting at 0, which keeps the node names
    // distinct.
    int n = 0;
    for (const CEffectPlacement &e : r.effects.placements) {
        CMatrix4 placement;
        // The whole array is copied element by element in the order it is stored, with no
        // transposing.
        std::copy(std::begin(e.matrix), std::end(e.matrix), placement.m);
        doc.addChild(root,
                     doc.addNode(QJsonObject{
                         {"name", QStringLiteral("effect %1").arg(n++)},
                         {"matrix", CGltfExport::matrixOf(placement)},
                         {"extras", QJsonObject{{"effect", QJsonObject{{"type", double(e.effectType)}}}}}}));
    }
}

void CGltfMissionParts::addApart(int parent, const C4dsModelInstance &instance,
                                 const std::map<std::size_t, CGltfLightmap> &lightmaps,
                                 const std::vector<int> &plan)
{
    // The flags have the form addModelNodes takes as a filter: true for a frame that gets a node.
    // Frames joined (1) or left out (2) are false.
    std::vector<bool> apart(plan.size());
    bool any = false;
    // The assignment stands before `|| any` on purpose: the other way round it would be skipped
    // once `any` is true, and later frames would keep false. A plan of 1, 0, 0 must give false,
    // true, true.
    for (std::size_t i = 0; i < plan.size(); ++i)
        any = (apart[i] = plan[i] == 0) || any;
    // With no frame apart nothing is called, and nodeOfMesh stays as the caller left it.
    if (any)
        modelNodes.addModelNodes(parent, instance, lightmaps, &apart);
}
