/*
 * Finds the nearest thing a world-space ray meets in one placed model, trying boxes before
 * triangles. pickInstance walks the meshes, keeps those that would be drawn, and brings their
 * corners into world space, so distances from different meshes compare directly. rayMeetsBox
 * passes by meshes whose bounds are missed, rayTriangle gives distance and corner weights, and
 * groupTest with mixed decides whether the texel at that point lets the ray through. The best hit
 * so far lives in the caller's hit record, and a local flag tells whether that record holds
 * anything yet.
 */
#include "models/Picking.h"

#include "models/C4dsModel.h"
#include "render/CRenderer.h"

#include <algorithm>
#include <cmath>

namespace {

CVector3 minus(const CVector3 &a, const CVector3 &b) { return CVector3(a.x - b.x, a.y - b.y, a.z - b.z); }
CVector3 cross(const CVector3 &a, const CVector3 &b)
{
    return CVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float dot(const CVector3 &a, const CVector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

bool rayMeetsBox(const CPickRay &ray, const CAabb &box, float limit)
{
    // Zero counts as met: it is what rayBox gives for a ray that starts inside the box.
    return rayBox(ray, box, limit) >= 0.0f;
}

float rayBox(const CPickRay &ray, const CAabb &box, float limit)
{
    if (box.min.w == 0.0f || box.max.w == 0.0f)
        return -1.0f;
    // The stretch of the ray inside all the slabs seen so far. Starting at 0 leaves out boxes
    // behind the origin, whose far crossing is negative.
    float nearest = 0.0f, farthest = limit;
    const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    const float lo[3] = {box.min.x, box.min.y, box.min.z}, hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int axis = 0; axis < 3; ++axis) {
        // A ray parallel to this pair of faces has no crossing to compute, and 0 / 0 on a face
        // would give NaN. It lies between the two for its whole length or misses the box.
        if (d[axis] == 0.0f) {
            if (o[axis] < lo[axis] || o[axis] > hi[axis])
                return -1.0f;
            continue;
        }
        // From origin 0 with direction 2, faces at 4 and 8 are crossed at 2 and 4. With direction
        // -2, faces at -8 and -4 give 4 and 2, so the pair is swapped to keep t0 the entry.
        float t0 = (lo[axis] - o[axis]) / d[axis], t1 = (hi[axis] - o[axis]) / d[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        nearest = std::max(nearest, t0);
        farthest = std::min(farthest, t1);
        if (nearest > farthest)
            return -1.0f;
    }
    return nearest;
}

// Both sides of the triangle are met, as the determinant's sign is not tested. For a (0,0,0), b
// (1,0,0), c (0,1,0) and a ray from (0.25,0.25,-1) along +z, the determinant is -1, u and v are
// 0.25 and the distance is 1.
float rayTriangle(const CPickRay &ray, const CVector3 &a, const CVector3 &b, const CVector3 &c,
                  float *weights)
{
    const CVector3 e1 = minus(b, a), e2 = minus(c, a);
    const CVector3 p = cross(ray.direction, e2);
    const float determinant = dot(e1, p);
    if (std::fabs(determinant) < 1e-12f)
        return -1.0f;
    const float inverse = 1.0f / determinant;
    const CVector3 t = minus(ray.origin, a);
    const float u = dot(t, p) * inverse;
    if (u < 0.0f || u > 1.0f)
        return -1.0f;
    const CVector3 q = cross(t, e1);
    const float v = dot(ray.direction, q) * inverse;
    if (v < 0.0f || u + v > 1.0f)
        return -1.0f;
    // Written before the sign of the distance is known, so a triangle behind the origin fills them
    // too. They mean something only when the returned distance is not negative.
    if (weights) {
        weights[0] = u;
        weights[1] = v;
    }
    return dot(e2, q) * inverse;
}

namespace {

// What the shaders test of a face group's material: nothing, the diffuse texture's
// colour key, the alpha map's black, or both; or the group is not drawn at all.
struct GroupTest {
    bool skip = false;
    bool keyed = false, alphaTested = false;
};

GroupTest groupTest(const CRenderContext &context, const C4dsModel &model, const C4dsFaceGroup &group,
                    bool texelsKnown)
{
    GroupTest test;
    const C4dsMaterial *named = model.materialOf(group.material);
    // A group without a material is still met, and none of its texels are tested.
    if (!named)
        return test;
    const C4dsMaterial &material = *named;
    const std::uint32_t flags = material.flags;
    const int alpha = context.shadingAlpha;
    if (!drawnAt(material, alpha)) {
        test.skip = true;
        return test;
    }
    // Without shaders (shading off) nothing is discarded.
    if (!texelsKnown || context.shadingUse == 0)
        return test;
    const bool colourKey = flags & MATERIAL_COLOR_KEY;
    const bool alphaMap = (flags & MATERIAL_ALPHA_MAP) && alpha == 2;
    // An additive material is drawn plainly unless it has both.
    const bool additive = flags & MATERIAL_ADDITIVE;
    // An additive material with just one of the two gets no test and stops the ray everywhere;
    // with both, both tests apply. Any other material is tested for whichever it has. Either flag
    // can be set only when the caller gave a texel callback, so pickInstance can call it without
    // checking again.
    test.keyed = colourKey && (!additive || alphaMap);
    test.alphaTested = alphaMap && (!additive || colourKey);
    return test;
}

CVector3 mixed(const CVector3 &a, const CVector3 &b, const CVector3 &c, const float *w)
{
    const float wa = 1.0f - w[0] - w[1];
    return CVector3(a.x * wa + b.x * w[0] + c.x * w[1], a.y * wa + b.y * w[0] + c.y * w[1],
                    a.z * wa + b.z * w[0] + c.z * w[1]);
}

} // namespace

bool pickInstance(const CRenderContext &context, const C4dsModel &model, const C4dsModelInstance &instance,
                  const CPickRay &ray, CPickHit &hit, const CTexelDiscarded &discarded)
{
    // One index serves both mesh lists below, so their lengths must agree. The hit record stays
    // untouched when nothing is met.
    if (model.result != MODEL_OK || instance.meshes.size() != model.meshes.size())
        return false;
    bool found = false;
    for (std::size_t i = 0; i < model.meshes.size(); ++i) {
        const C4dsMesh &mesh = model.meshes[i];
        const C4dsMeshInstance &m = instance.meshes[i];
        // Occluder frames are met only where they are drawn solid.
        if (mesh.isOccluder() && context.meshOccluders == 1 && !m.lods.empty() &&
            rayMeetsBox(ray, m.lods[0].bounds)) {
            const std::vector<CVector3> &points = mesh.occluder.vertices;
            auto corner = [&](std::uint16_t index) {
                return CVector3::transformed(index < points.size() ? points[index] : CVector3(0, 0, 0),
                                             m.world);
            };
            for (const C4dsFaceIndices &face : mesh.occluder.faces) {
                const float t = rayTriangle(ray, corner(face.a), corner(face.b), corner(face.c));
                // Until something is found the distance in the record means nothing, hence the
                // flag. At equal distances the mesh met first stays.
                if (t >= 0.0f && (!found || t < hit.distance)) {
                    found = true;
                    hit.distance = t;
                    hit.mesh = i;
                }
            }
            continue;
        }
        // A glow's marker, while the glows' markers are drawn.
        if (mesh.isGlow() && context.dummyGlows) {
            // A cube a quarter unit on a side about the mesh's origin. A ray that starts inside it
            // hits at distance 0.
            const float t = rayBox(ray, CAabb::placed(CVector3(-0.125f, -0.125f, -0.125f),
                                                      CVector3(0.125f, 0.125f, 0.125f), m.world));
            if (t >= 0.0f && (!found || t < hit.distance)) {
                found = true;
                hit.distance = t;
                hit.mesh = i;
            }
            continue;
        }
        if (!mesh.hasStandardBody() || (mesh.standard.instanceRef != 0 && !context.meshInstancing))
            continue;
        // A meshHidden of 1 lets hidden meshes be met as well; otherwise the mesh must not be
        // hidden and the lowest culling flag must be set.
        const bool drawnNormally = context.meshHidden == 1 || (m.hidden == 0 && (mesh.cullingFlags & 1));
        if (!drawnNormally)
            continue;
        // The triangles may belong to another mesh, while the placement and bounds stay those of
        // mesh i. That is why the level is checked against both lists below.
        const C4dsMesh *source = model.geometrySource(i);
        if (!source)
            continue;
        const int e = selectLod(source->standard, m, context);
        if (e < 0 || static_cast<std::size_t>(e) >= m.lods.size() ||
            static_cast<std::size_t>(e) >= source->standard.lods.size())
            continue;
        // A turned billboard may leave the box of its unturned corners.
        if (mesh.visualType != VISUAL_TYPE_BILLBOARD && !rayMeetsBox(ray, m.lods[e].bounds))
            continue;
        const C4dsLod &lod = source->standard.lods[e];
        // A billboard is drawn turned to the camera, as drawing turns it.
        CMatrix4 world = m.world;
        if (mesh.visualType == VISUAL_TYPE_BILLBOARD && context.shadingBillboarding && context.camera) {
            // Mode 3 stands for no locked axis; otherwise the mode is the number of the axis kept.
            const int mode = mesh.billboard.axisLock ? static_cast<int>(mesh.billboard.rotationAxis) : 3;
            const CCamera &camera = *context.camera;
            CMatrix4::facing(m.worldNoRotation, CVector3(camera.x, camera.y, camera.z), mode, world);
        }
        // Corners past the vertex list are drawn at the origin; they are met there too.
        auto corner = [&](std::uint16_t index) {
            const CVector3 p = index < lod.vertices.size() ? lod.vertices[index].point() : CVector3(0, 0, 0);
            return CVector3::transformed(p, world);
        };
        auto uv = [&](std::uint16_t index) {
            if (index >= lod.vertices.size())
                return CVector3(0, 0, 0);
            // As drawn: v turned upside down.
            return CVector3(lod.vertices[index].uv.x, -lod.vertices[index].uv.y, 0);
        };
        for (const C4dsFaceGroup &group : lod.groups) {
            const GroupTest test = groupTest(context, model, group, static_cast<bool>(discarded));
            if (test.skip)
                continue;
            for (const C4dsFaceIndices &face : group.faces) {
                float weights[2] = {0, 0};
                const float t = rayTriangle(ray, corner(face.a), corner(face.b), corner(face.c), weights);
                // Nearness is settled before the texel test, so the callback is not asked about
                // triangles that could not win anyway.
                if (t < 0.0f || (found && t >= hit.distance))
                    continue;
                if (test.keyed || test.alphaTested) {
                    const CVector3 st = mixed(uv(face.a), uv(face.b), uv(face.c), weights);
                    // Passing through leaves the record alone, so a triangle farther along the ray
                    // can still be the hit.
                    if ((test.keyed && discarded(group.material, false, st.x, st.y)) ||
                        (test.alphaTested && discarded(group.material, true, st.x, st.y)))
                        continue; // a texel the eye sees through
                }
                found = true;
                hit.distance = t;
                hit.mesh = i;
            }
        }
    }
    return found;
}
