#pragma once

#include "math/CAabb.h"
#include "math/CVector3.h"
#include "models/Picking.h"

#include <cstddef>
#include <string>

class C4dsMesh;
class CCacheObject;
class CMission;
class CModels;
class CRenderContext;
class CSceneObject;

// What the user has selected in a mission: one of the scene model's meshes, a scene
// object, a cache group or one of its placed models. The pointers stay valid while
// the mission is open.
struct CSelection {
    // The last four are records of the mission's navigation files: a point of check.bin,
    // a crossing or road point of road.bin, a collision primitive of tree.klz.
    enum Kind {
        NONE,
        SCENE_MESH,
        OBJECT,
        CACHE_GROUP,
        CACHE_INSTANCE,
        CHECK_POINT,
        CROSSING,
        ROAD_POINT,
        COLLISION
    };
    // What kind of collision primitive `index` counts in.
    enum Part { TRIANGLE, BOX, ORIENTED_BOX, EXTENDED_BOX, SPHERE, CYLINDER };
    Kind kind = NONE;
    int mesh = -1; // SCENE_MESH: the mesh of the scene model
    const CSceneObject *object = nullptr;
    const CCacheObject *cached = nullptr;
    int index = -1; // navigation records: the record's place in its list
    int part = -1;  // COLLISION: a Part

    bool empty() const { return kind == NONE; }
    bool navigation() const { return kind >= CHECK_POINT; }
    bool operator==(const CSelection &o) const
    {
        return kind == o.kind && mesh == o.mesh && object == o.object && cached == o.cached &&
               index == o.index && part == o.part;
    }
    bool operator!=(const CSelection &o) const { return !(*this == o); }
};

// The nearest thing drawn along a view ray.
struct CMissionHit {
    CSelection target;
    std::size_t mesh = 0;  // the mesh of the target's model that was met
    float distance = 0.0f; // from the ray's origin, in world units
    CVector3 position;     // where it was met
    bool backdrop = false; // met among the backdrop objects, drawn behind everything
};

// The nearest point along the ray where something the active settings draw meets it:
// the scene model's meshes, the scene objects in the octree (models, and occluders
// and areas where they are drawn solid) and the cache's placed models, each at the
// level of detail drawn, between the clipping planes `near` and `far` (in the ray's
// depth lengths, see CCamera::viewRay). When nothing is met, the backdrop objects
// are tried, as they are drawn behind everything. `context` gives the settings and
// the camera the levels of detail are chosen by.
bool pickMission(const CMission &mission, const CModels &models, const CRenderContext &context,
                 const CPickRay &ray, float near, float far, CMissionHit &hit);

// The same through a point of the view: (px, py) from the top left of a view of
// viewWidth by viewHeight, seen by the mission's camera.
bool pickView(const CMission &mission, const CModels &models, const CRenderContext &context, float px,
              float py, float viewWidth, float viewHeight, CMissionHit &hit);

// The marker a light is drawn as while the lights' markers are on: a small box where
// it stands, in the world.
CAabb lightMarker(const CSceneObject &light);
const float LIGHT_MARKER_HALF = 0.25f;

// The world box the selection covers (a point-sized box for objects without a model);
// false for an empty selection.
bool selectionBounds(const CMission &mission, const CModels &models, const CSelection &selection, CAabb &box);

// The selection's name and kind as the outliner shows them ("lamp01", "model").
std::string selectionName(const CMission &mission, const CModels &models, const CSelection &selection);
std::string selectionKind(const CMission &mission, const CModels &models, const CSelection &selection);
// The kind of a scene object read from what it holds: "light", "occluder", "area",
// "lens", "model", "dummy", or "redefinition" for an untyped object.
std::string objectKind(const CSceneObject &object);
// The kind of a model's mesh: "mesh", "billboard", "glow", "mirror", "sector", "dummy",
// "target" or "bone".
std::string meshKind(const C4dsMesh &mesh);
