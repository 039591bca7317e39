#pragma once

#include "math/CAabb.h"
#include "math/CVector3.h"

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
        EFFECT, // a placement of effects.bin: `index`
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
