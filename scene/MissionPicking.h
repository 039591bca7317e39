#pragma once

#include "math/CAabb.h"
#include "math/CVector3.h"
#include "models/Picking.h"
#include "scene/Selection.h"

#include <cstddef>

class CMission;
class CModels;
class CRenderContext;
class CSceneObject;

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
