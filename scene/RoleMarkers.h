#pragma once

#include "math/CAabb.h"
#include "scene/Selection.h"

#include <vector>

class CMission;
class CMissionRoles;
class CRenderContext;

// What the view marks of a mission's logic while its switches are on: the player's
// start, generators with their spawn areas, triggers with their boxes, sound emitters
// (with their radii while selected) and placed effects. Each marker is a box in the
// world that is drawn as lines and picked as a box.
struct CRoleMarker {
    CAabb box;
    int colour = 0; // into ROLE_MARKER_COLOURS
    CSelection target;
    bool pickable = true; // areas and radii are drawn, not picked: they would hide what lies inside
};

enum { MARKER_PLAYER, MARKER_GENERATOR, MARKER_TRIGGER, MARKER_SOUND, MARKER_EFFECT, MARKER_COLOURS };
extern const float ROLE_MARKER_COLOURS[MARKER_COLOURS][4];

std::vector<CRoleMarker> roleMarkers(const CMission &mission, const CRenderContext &context);

// The box an effect placement is marked with; false when there is no such placement.
bool effectMarker(const CMissionRoles &roles, int index, CAabb &box);
