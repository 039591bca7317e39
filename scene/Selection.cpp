/*
 * Answers three questions about a selection: which box it covers, what it is called and what kind
 * of thing it is. Each answer switches on the selection's kind and looks the item up in the
 * mission or its models; the navigation kinds are passed on to the functions of
 * NavigationSelection. A selection holds just indices and pointers, so a lookup here checks them
 * first, and one that finds nothing ends in false, an empty string or a general word.
 */
#include "scene/Selection.h"
#include "scene/RoleMarkers.h"

#include "models/CModels.h"
#include "render/CRenderer.h"
#include "scene/CMissions.h"
#include "scene/NavigationSelection.h"

#include <cmath>

namespace {

// A small box around where a matrix puts the origin.
CAabb pointBox(const CMatrix4 &world)
{
    const float *w = world.m;
    return CAabb(CVector3(w[12] - 0.25f, w[13] - 0.25f, w[14] - 0.25f),
                 CVector3(w[12] + 0.25f, w[13] + 0.25f, w[14] + 0.25f));
}

// The box of one mesh of a placed model: its first level of detail with bounds, else a
// small box where the mesh stands.
bool meshBounds(const C4dsModelInstance &placed, int mesh, CAabb &box)
{
    // False means there is no such mesh; a mesh without bounds still gets a box below.
    if (mesh < 0 || static_cast<std::size_t>(mesh) >= placed.meshes.size())
        return false;
    const C4dsMeshInstance &m = placed.meshes[static_cast<std::size_t>(mesh)];
    // A w of 0 in either corner marks bounds that were not filled in, so that level is passed
    // over.
    for (const C4dsLodInstance &lod : m.lods)
        if (lod.bounds.min.w != 0.0f && lod.bounds.max.w != 0.0f) {
            box = lod.bounds;
            return true;
        }
    box = pointBox(m.world);
    return true;
}

} // namespace

// Kinds with a box of their own return from the switch; objects and cache items set placed and
// share the steps after it. Read box only after a true result.
bool selectionBounds(const CMission &mission, const CModels &models, const CSelection &selection, CAabb &box)
{
    (void)models;
    const C4dsModelInstance *placed = nullptr;
    switch (selection.kind) {
    case CSelection::NONE: return false;
    case CSelection::SCENE_MESH: return meshBounds(mission.sceneModel, selection.mesh, box);
    case CSelection::OBJECT:
        if (!selection.object)
            return false;
        // A redefinition has no place of its own: it stands where the mesh it redefines does.
        if (!selection.object->typed()) {
            // If the redefined mesh cannot be found, the object's own instance below serves
            // instead.
            const C4dsModelInstance *redefined = selection.object->parentInstance();
            if (redefined && meshBounds(*redefined, selection.object->parentMeshIndex, box))
                return true;
        }
        placed = &selection.object->instance;
        break;
    case CSelection::CACHE_GROUP:
    case CSelection::CACHE_INSTANCE: placed = selection.cached ? &selection.cached->instance : nullptr; break;
    case CSelection::EFFECT: return effectMarker(mission.roles, selection.index, box);
    case CSelection::CHECK_POINT:
    case CSelection::CROSSING:
    case CSelection::ROAD_POINT:
    case CSelection::COLLISION: return navigationBounds(mission.navigation, selection, box);
    }
    if (!placed)
        return false;
    // Filled bounds are not enough: they must belong to a model, a built volume or a cache group.
    // Otherwise the selection gets the half-unit cube around its origin.
    if (placed->bounds.min.w != 0.0f && placed->bounds.max.w != 0.0f &&
        (placed->modelIndex >= 0 || placed->volumeBuilt || selection.kind == CSelection::CACHE_GROUP)) {
        box = placed->bounds;
        return true;
    }
    // Lights, dummies and the like: a small box where the object stands.
    box = pointBox(placed->worldMatrix);
    return true;
}

// The first match wins, so the order sets the answer: an object with both a light type and a model
// name is a light, and an untyped one is a redefinition whatever else it holds.
std::string objectKind(const CSceneObject &object)
{
    if (!object.typed())
        return "redefinition";
    if ((object.objectType && *object.objectType == OBJECT_TYPE_LIGHT) || object.lightType)
        return "light";
    if (object.occluder)
        return "occluder";
    if (object.area)
        return "area";
    // tag may be absent, so it is tested before it is dereferenced, as objectType is above.
    if (object.lensValue1 || object.lensValue2 || (object.tag && *object.tag == "LENS"))
        return "lens";
    if (object.modelName)
        return "model";
    return "dummy";
}

// The mesh's type decides first; types not named in the switch go on to the visual tests, where
// glow outranks mirror and mirror outranks billboard.
std::string meshKind(const C4dsMesh &mesh)
{
    switch (mesh.type) {
    case MESH_TYPE_SECTOR: return "sector";
    case MESH_TYPE_DUMMY: return "dummy";
    case MESH_TYPE_TARGET: return "target";
    case MESH_TYPE_BONE: return "bone";
    case MESH_TYPE_OCCLUDER: return "occluder";
    default: break;
    }
    if (mesh.isGlow())
        return "glow";
    if (mesh.isMirror())
        return "mirror";
    if (mesh.visualType == VISUAL_TYPE_BILLBOARD)
        return "billboard";
    return "mesh";
}

std::string selectionKind(const CMission &mission, const CModels &models, const CSelection &selection)
{
    switch (selection.kind) {
    case CSelection::NONE: return std::string();
    case CSelection::SCENE_MESH: {
        const C4dsModel *model = models.modelOf(mission.sceneModel);
        if (model && selection.mesh >= 0 && static_cast<std::size_t>(selection.mesh) < model->meshes.size())
            return meshKind(model->meshes[static_cast<std::size_t>(selection.mesh)]);
        // Without a model, or with an index outside its meshes, the kind falls back to the general
        // word, while selectionName gives an empty string.
        return "mesh";
    }
    case CSelection::OBJECT: return selection.object ? objectKind(*selection.object) : std::string();
    case CSelection::CACHE_GROUP: return "cache group";
    case CSelection::CACHE_INSTANCE: return "cache model";
    case CSelection::EFFECT: return "effect";
    case CSelection::CHECK_POINT:
    case CSelection::CROSSING:
    case CSelection::ROAD_POINT:
    case CSelection::COLLISION: return navigationKindName(mission.navigation, selection);
    }
    return std::string();
}

std::string selectionName(const CMission &mission, const CModels &models, const CSelection &selection)
{
    switch (selection.kind) {
    case CSelection::NONE: return std::string();
    case CSelection::SCENE_MESH: {
        const C4dsModel *model = models.modelOf(mission.sceneModel);
        if (model && selection.mesh >= 0 && static_cast<std::size_t>(selection.mesh) < model->meshes.size())
            return model->meshes[static_cast<std::size_t>(selection.mesh)].name;
        return std::string();
    }
    case CSelection::OBJECT: return selection.object ? selection.object->nameText() : std::string();
    case CSelection::CACHE_GROUP:
        // Either pointer may be null; the name is then empty.
        return selection.cached && selection.cached->group ? selection.cached->group->name : "";
    case CSelection::CACHE_INSTANCE:
        return selection.cached && selection.cached->placement ? selection.cached->placement->model : "";
    case CSelection::EFFECT: {
        const auto &placements = mission.roles.effects.placements;
        if (selection.index < 0 || static_cast<std::size_t>(selection.index) >= placements.size())
            return std::string();
        // Index 3 with effect type 7 reads "effect 3 (type 7)".
        return "effect " + std::to_string(selection.index) + " (type " +
               std::to_string(placements[static_cast<std::size_t>(selection.index)].effectType) + ")";
    }
    case CSelection::CHECK_POINT:
    case CSelection::CROSSING:
    case CSelection::ROAD_POINT:
    case CSelection::COLLISION: return navigationName(mission.navigation, selection);
    }
    // The switch has no default, so a compiler can warn about a Kind left out of it; this return
    // covers values outside the enum.
    return std::string();
}
