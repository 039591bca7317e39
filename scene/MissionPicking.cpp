/*
 * Finds the nearest thing that a view ray meets in a loaded mission. The ray is built from the
 * camera, then each enabled category offers its hits to one shared search, whose best distance so
 * far shortens the box tests that follow. Distances are multiples of the ray's direction until the
 * very end, when they become world units. Backdrop objects get a search of their own, and only
 * when the first one met nothing.
 */
#include "scene/MissionPicking.h"
#include "scene/RoleMarkers.h"

#include "models/CModels.h"
#include "render/CRenderer.h"
#include "scene/CMissions.h"
#include "scene/NavigationSelection.h"

#include <cmath>

namespace {

float lengthOf(const CVector3 &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The ray against the triangles of an occluder or area drawn solid.
bool pickVolume(const CSceneVolume &volume, const C4dsModelInstance &instance, const CPickRay &ray,
                float &distance)
{
    bool found = false;
    // Vertices are flat x, y, z triples: 24 floats give 8 points, so index 7 reads floats 21 to
    // 23, while index 8 falls back to the local origin instead of reading past the end.
    const std::size_t count = volume.vertices.size() / 3;
    auto corner = [&](std::uint16_t i) {
        const CVector3 p = i < count ? CVector3(volume.vertices[i * 3], volume.vertices[i * 3 + 1],
                                                volume.vertices[i * 3 + 2])
                                     : CVector3(0, 0, 0);
        return CVector3::transformed(p, instance.worldMatrix);
    };
    for (const CFaceIndices &face : volume.faces) {
        const float t = rayTriangle(ray, corner(face.a), corner(face.b), corner(face.c));
        // A negative t counts as a miss. `distance` is written only on a hit, so the caller may
        // use it only when this returns true.
        if (t >= 0.0f && (!found || t < distance)) {
            found = true;
            distance = t;
        }
    }
    return found;
}

// The state of one pick. `hit` refers to the caller's result and its distance means nothing until
// `found` is set, which is why each comparison with it checks `found` first.
struct Search {
    const CMission &mission;
    const CModels &models;
    const CRenderContext &context;
    const CPickRay &ray;
    float near, far;
    CMissionHit &hit;
    bool found = false;

    // Keeps the hit when it lies between the planes and before the best so far.
    void offer(float t, const CSelection &target, std::size_t mesh)
    {
        // With a best of 12, a hit at 12 is refused and one at 11.5 replaces it: on a tie the
        // thing offered first stays, so the order of the categories matters.
        if (t < near || t > far || (found && t >= hit.distance))
            return;
        found = true;
        hit.target = target;
        hit.mesh = mesh;
        hit.distance = t;
    }
    // The farthest distance still of interest, given to the box tests so that whatever lies wholly
    // behind the best hit is skipped.
    float limit() const { return found ? hit.distance : far; }

    void instance(const C4dsModelInstance &placed, const CSelection &target)
    {
        const C4dsModel *model = models.modelOf(placed);
        CPickHit met;
        if (model && pickInstance(context, *model, placed, ray, met, models.seeThrough(placed, context)))
            offer(met.distance, target, met.mesh);
    }

    // Instances carry no link back to their object here, so the owner is found by address in a
    // scan of the whole object list.
    const CSceneObject *ownerOf(const C4dsModelInstance *placed) const
    {
        for (const CSceneObject &object : mission.scene.objects)
            if (&object.instance == placed)
                return &object;
        return nullptr;
    }

    void octreeItem(const C4dsModelInstance *placed)
    {
        if (!rayMeetsBox(ray, placed->bounds, limit()))
            return;
        CSelection target;
        target.kind = CSelection::OBJECT;
        if (!placed->volumeBuilt) {
            // The object that owns the instance is looked up only once it is met.
            const C4dsModel *model = models.modelOf(*placed);
            CPickHit met;
            // These are the same limits that offer() checks, tested early so that the owner scan
            // runs only for a hit that would win.
            if (!model ||
                !pickInstance(context, *model, *placed, ray, met, models.seeThrough(*placed, context)) ||
                met.distance < near || met.distance > far || (found && met.distance >= hit.distance))
                return;
            target.object = ownerOf(placed);
            if (target.object)
                offer(met.distance, target, met.mesh);
            return;
        }
        // Here the owner is needed before the test, because the volume's triangles belong to the
        // object and not to the instance.
        const CSceneObject *owner = ownerOf(placed);
        if (!owner)
            return;
        target.object = owner;
        // Occluders and areas are met only where they are drawn solid.
        const bool occluder = placed->volumeKind == 1;
        const int setting = occluder ? context.meshOccluders : context.meshAreas;
        const CSceneVolume *volume = occluder ? owner->occluder : owner->area;
        float t = 0.0f;
        // A volume has no model meshes, so its hit reports mesh 0.
        if (setting == 1 && volume && pickVolume(*volume, *placed, ray, t))
            offer(t, target, 0);
    }

    // The two item lists are tested against separate boxes, and children against their own, so a
    // miss on this node's box rules out neither its outside items nor its children. A child whose
    // box has a min.w of 0 is passed over with everything below it.
    void octree(const COctreeNode &node)
    {
        if (!node.items.empty() && rayMeetsBox(ray, node.box, limit()))
            for (const C4dsModelInstance *placed : node.items)
                octreeItem(placed);
        if (!node.outsideItems.empty() && rayMeetsBox(ray, node.outsideBox, limit()))
            for (const C4dsModelInstance *placed : node.outsideItems)
                octreeItem(placed);
        for (const COctreeNode &child : node.children)
            if (child.box.min.w != 0.0f && rayMeetsBox(ray, child.box, limit()))
                octree(child);
    }
};

} // namespace

CAabb lightMarker(const CSceneObject &light)
{
    // The cube is set up in the light's own space, 0.5 on a side, and placed by its world matrix,
    // so it follows the light's scale as well as its position.
    return CAabb::placed(CVector3(-LIGHT_MARKER_HALF, -LIGHT_MARKER_HALF, -LIGHT_MARKER_HALF),
                         CVector3(LIGHT_MARKER_HALF, LIGHT_MARKER_HALF, LIGHT_MARKER_HALF),
                         light.instance.worldMatrix);
}

bool pickMission(const CMission &mission, const CModels &models, const CRenderContext &context,
                 const CPickRay &ray, float near, float far, CMissionHit &hit)
{
    if (mission.state != MISSION_LOADED)
        return false;
    Search search{mission, models, context, ray, near, far, hit};
    if (context.categoryBase) {
        CSelection target;
        target.kind = CSelection::SCENE_MESH;
        search.instance(mission.sceneModel, target);
        // The mesh is known only after the search, yet a scene mesh selection is identified by it.
        // It is copied while the hit is still the scene model's, before a later category can
        // replace the target.
        if (search.found)
            search.hit.target.mesh = static_cast<int>(search.hit.mesh);
    }
    if (context.categoryScene)
        search.octree(mission.scene.octreeRoot);
    if (context.categoryScene && context.dummyLights)
        for (const CSceneObject *light : mission.scene.lights) {
            if (light->instance.backdrop)
                continue;
            const float t = rayBox(ray, lightMarker(*light), search.limit());
            if (t >= 0.0f)
                search.offer(t, CSelection{CSelection::OBJECT, -1, light, nullptr}, 0);
        }
    for (const CRoleMarker &marker : roleMarkers(mission, context)) {
        if (!marker.pickable)
            continue;
        const float t = rayBox(ray, marker.box, search.limit());
        if (t >= 0.0f)
            search.offer(t, marker.target, 0);
    }
    if (context.categoryCache)
        for (const CCacheObject &group : mission.cache.groups) {
            // Two box tests, group then member, come before the costly model test. The first
            // relies on the group's box enclosing its members.
            if (!rayMeetsBox(ray, group.instance.bounds, search.limit()))
                continue;
            for (const CCacheObject &placed : group.members) {
                CSelection target;
                target.kind = CSelection::CACHE_INSTANCE;
                target.cached = &placed;
                if (rayMeetsBox(ray, placed.instance.bounds, search.limit()))
                    search.instance(placed.instance, target);
            }
        }
    pickNavigation(mission.navigation, context, ray,
                   [&search](float t, const CSelection &target) { search.offer(t, target, 0); });
    // The backdrop turns with the camera but never moves: it is seen from the origin,
    // between its own planes, behind all else.
    if (!search.found && context.shadingBackdrop && !mission.scene.backdropObjects.empty()) {
        // Only the direction is kept, so the camera's position has no effect on what is met.
        const CPickRay fromOrigin{CVector3(0, 0, 0), ray.direction};
        // This search may write to the same `hit`, since the first one found nothing and left it
        // untouched.
        Search backdrop{mission, models, context, fromOrigin, 10.0f, 10000.0f, hit};
        for (const CSceneObject *object : mission.scene.backdropObjects) {
            CSelection target;
            target.kind = CSelection::OBJECT;
            target.object = object;
            backdrop.instance(object->instance, target);
        }
        if (backdrop.found) {
            hit.backdrop = true;
            hit.position =
                CVector3(fromOrigin.direction.x * hit.distance, fromOrigin.direction.y * hit.distance,
                         fromOrigin.direction.z * hit.distance);
            // Done after the position, which needs the unscaled value: with a direction of length
            // 2 and a distance of 5, the point lies 5 directions along the ray and the reported
            // distance is 10.
            hit.distance *= lengthOf(ray.direction);
            return true;
        }
    }
    // A false return leaves the caller's `hit` as it was passed in, because only an accepted offer
    // writes to it.
    if (!search.found)
        return false;
    hit.backdrop = false;
    hit.position =
        CVector3(ray.origin.x + ray.direction.x * hit.distance, ray.origin.y + ray.direction.y * hit.distance,
                 ray.origin.z + ray.direction.z * hit.distance);
    hit.distance *= lengthOf(ray.direction);
    return true;
}

bool pickView(const CMission &mission, const CModels &models, const CRenderContext &context, float px,
              float py, float viewWidth, float viewHeight, CMissionHit &hit)
{
    const CCamera &camera = mission.camera;
    CPickRay ray;
    camera.viewRay(px, py, viewWidth, viewHeight, ray.origin, ray.direction);
    return pickMission(mission, models, context, ray, camera.near, camera.far, hit);
}
