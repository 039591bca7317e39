/*
 * Turns a loaded mission's logic into boxes in the world that the view can draw as lines and pick.
 * roleMarkers builds its list afresh on each call: actors first, then scene objects that carry a
 * sound, then placed effects, with the context's switches deciding what goes in. A marker's target
 * is the mission item behind it, so a picked marker leads back to that item. effectMarker also
 * serves selectionBounds, which keeps a selected effect's box equal to its marker.
 */
#include "scene/RoleMarkers.h"

#include "render/CRenderer.h"
#include "scene/CMissions.h"

#include <cmath>

// Rows follow the order of the MARKER_ enum, because a marker's colour is an index into this
// table.
const float ROLE_MARKER_COLOURS[MARKER_COLOURS][4] = {
    {0.2f, 1.0f, 0.3f, 1.0f}, // player
    {1.0f, 0.6f, 0.1f, 1.0f}, // generators
    {1.0f, 0.9f, 0.2f, 1.0f}, // triggers
    {0.3f, 0.7f, 1.0f, 1.0f}, // sounds
    {0.9f, 0.4f, 1.0f, 1.0f}, // effects
};

namespace {

// low and high are offsets from at.y: 0 and 1.9 stand the box on the point, -0.4 and 0.4 centre it
// there.
CAabb around(const CVector3 &at, float half, float low, float high)
{
    return CAabb(CVector3(at.x - half, at.y + low, at.z - half),
                 CVector3(at.x + half, at.y + high, at.z + half));
}

CVector3 placeOf(const CMatrix4 &world) { return CVector3(world.m[12], world.m[13], world.m[14]); }

bool finite(const CVector3 &p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Gives 0 when no finite number field has this name, which the caller's radius > 0 test reads as
// no area.
float numberField(const std::vector<CLogicField> &fields, const char *name)
{
    for (const CLogicField &f : fields)
        if (f.name == name && f.type == CLogicField::NUMBER && std::isfinite(f.number))
            return static_cast<float>(f.number);
    return 0.0f;
}

} // namespace

bool effectMarker(const CMissionRoles &roles, int index, CAabb &box)
{
    if (index < 0 || static_cast<std::size_t>(index) >= roles.effects.placements.size())
        return false;
    const CVector3 at = roles.effects.placements[static_cast<std::size_t>(index)].position();
    if (!finite(at))
        return false;
    box = around(at, 0.4f, -0.4f, 0.4f);
    return true;
}

std::vector<CRoleMarker> roleMarkers(const CMission &mission, const CRenderContext &c)
{
    std::vector<CRoleMarker> out;
    const CMissionRoles &roles = mission.roles;
    const bool any = c.logicPlayer || c.logicGenerators || c.logicTriggers || c.logicSounds || c.logicEffects;
    if (!any || mission.state != MISSION_LOADED)
        return out;
    // Areas are flat squares on the ground around a generator, at most this wide.
    const float LARGEST_AREA = 5000.0f;
    for (std::size_t i = 0; i < roles.logic.actors.size(); ++i) {
        const CActorRecord &a = roles.logic.actors[i];
        // places is read with the actor's index, so it must run parallel to actors.
        const CActorPlace &place = roles.places[i];
        CMatrix4 world;
        if (!roles.worldOf(static_cast<int>(i), mission.sceneModel, world))
            continue;
        const CVector3 at = placeOf(world);
        if (!finite(at))
            continue;
        CSelection target;
        if (place.where == CActorPlace::SCENE_MESH) {
            target.kind = CSelection::SCENE_MESH;
            target.mesh = place.mesh;
        } else {
            target.kind = CSelection::OBJECT;
            target.object = place.object;
        }
        if (a.kind == ACTOR_PLAYER && c.logicPlayer) {
            out.push_back({around(at, 0.35f, 0.0f, 1.9f), MARKER_PLAYER, target, true});
        } else if ((a.kind == ACTOR_PEDESTRIANS || a.kind == ACTOR_TRAFFIC) && c.logicGenerators) {
            out.push_back({around(at, 0.5f, 0.0f, 1.0f), MARKER_GENERATOR, target, true});
            // A spawn radius of 12 gives a flat square reaching 12 units each way from the
            // generator; a missing one gives none.
            const float radius = std::min(LARGEST_AREA, a.kind == ACTOR_PEDESTRIANS
                                                            ? numberField(a.fields, "areaRadius")
                                                            : numberField(a.fields, "outerSpawnRadius"));
            if (radius > 0)
                out.push_back({around(at, radius, 0.0f, 0.05f), MARKER_GENERATOR, target, false});
        } else if (a.kind == ACTOR_SCRIPT && c.logicTriggers) {
            // The frame's box is placed by the actor's world matrix; without a box, a unit cube
            // centred on the actor's place stands in.
            const CLogicFrame *frame = roles.frameOf(a.frame);
            if (frame && frame->hasBox)
                out.push_back({CAabb::placed(CVector3(frame->box[0], frame->box[1], frame->box[2]),
                                             CVector3(frame->box[3], frame->box[4], frame->box[5]), world),
                               MARKER_TRIGGER, target, true});
            else
                out.push_back({around(at, 0.5f, -0.5f, 0.5f), MARKER_TRIGGER, target, true});
        }
    }
    if (c.logicSounds)
        for (const CSceneObject &object : mission.scene.objects) {
            const CSoundEmitter *sound = roles.soundOf(&object);
            if (!sound)
                continue;
            const CVector3 at = placeOf(object.instance.worldMatrix);
            if (!finite(at))
                continue;
            CSelection target;
            target.kind = CSelection::OBJECT;
            target.object = &object;
            out.push_back({around(at, 0.3f, -0.3f, 0.3f), MARKER_SOUND, target, true});
            // The comparison covers all fields of CSelection, so it holds when the selection is
            // this object with the rest at their defaults. Radii outside 0 to LARGEST_AREA are
            // left out here, not capped as the spawn areas are.
            if (mission.selection == target)
                for (int r : {2, 3})
                    if (std::isfinite(sound->radii[r]) && sound->radii[r] > 0 &&
                        sound->radii[r] < LARGEST_AREA)
                        out.push_back({around(at, sound->radii[r], -sound->radii[r], sound->radii[r]),
                                       MARKER_SOUND, target, false});
        }
    if (c.logicEffects)
        for (std::size_t i = 0; i < roles.effects.placements.size(); ++i) {
            CRoleMarker marker;
            if (!effectMarker(roles, static_cast<int>(i), marker.box))
                continue;
            marker.colour = MARKER_EFFECT;
            marker.target.kind = CSelection::EFFECT;
            // The index is the placement's own, so it stays right when an earlier placement was
            // skipped for a position that is not finite.
            marker.target.index = static_cast<int>(i);
            out.push_back(marker);
        }
    return out;
}
