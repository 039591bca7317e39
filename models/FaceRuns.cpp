#include "models/FaceRuns.h"

#include "math/CFrustum.h"
#include "math/CMatrix4.h"
#include "models/C4dsModel.h"

#include <algorithm>
#include <cmath>

namespace {
struct Vec {
    double x, y, z;
};
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(Vec a) { return std::sqrt(dot(a, a)); }

// A corner as it is drawn: an index past the list names the origin.
Vec corner(const C4dsLod &lod, std::uint16_t index)
{
    if (index >= lod.vertices.size())
        return {0, 0, 0};
    const C4dsVertex::Float3 &p = lod.vertices[index].position;
    return {p.x, p.y, p.z};
}

CFaceRun runOf(const C4dsLod &lod, const C4dsFaceGroup &group, std::uint32_t first, std::uint32_t count)
{
    CFaceRun run;
    run.firstFace = first;
    run.faceCount = count;
    Vec lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY}, sum{0, 0, 0};
    std::vector<Vec> normals;
    normals.reserve(count);
    bool bounded = true;
    for (std::uint32_t f = first; f < first + count; ++f) {
        const C4dsFaceIndices &face = group.faces[f];
        const Vec a = corner(lod, face.a), b = corner(lod, face.b), c = corner(lod, face.c);
        for (const Vec &p : {a, b, c}) {
            bounded = bounded && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        const Vec n = cross(sub(b, a), sub(c, a));
        const double l = length(n);
        if (l > 0 && std::isfinite(l)) {
            normals.push_back({n.x / l, n.y / l, n.z / l});
            sum = {sum.x + n.x / l, sum.y + n.y / l, sum.z + n.z / l};
        }
    }
    run.min = CVector3(static_cast<float>(lo.x), static_cast<float>(lo.y), static_cast<float>(lo.z));
    run.max = CVector3(static_cast<float>(hi.x), static_cast<float>(hi.y), static_cast<float>(hi.z));
    const Vec centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    run.centre =
        CVector3(static_cast<float>(centre.x), static_cast<float>(centre.y), static_cast<float>(centre.z));
    // Half the box's diagonal, a little more for the rounding of what is drawn.
    run.radius = static_cast<float>(length(sub(hi, centre)) * 1.001 + 1e-4);
    // A corner that is not a number (a damaged file) leaves the run drawn whatever the view.
    run.bounded = bounded && std::isfinite(run.radius);
    const double l = length(sum);
    if (!run.bounded || normals.empty() || !(l > 0))
        return run;
    const Vec axis{sum.x / l, sum.y / l, sum.z / l};
    double cosSpread = 1;
    for (const Vec &n : normals)
        cosSpread = std::min(cosSpread, dot(n, axis));
    // Faces that turn more than about 78 degrees from the axis: a cone that wide is
    // seldom turned away as a whole.
    if (cosSpread < 0.2)
        return run;
    // A little wider than measured, for the rounding of the normals.
    const double spread = std::acos(std::min(1.0, cosSpread)) + 1e-3;
    run.axis = CVector3(static_cast<float>(axis.x), static_cast<float>(axis.y), static_cast<float>(axis.z));
    run.cosSpread = static_cast<float>(std::cos(spread));
    run.sinSpread = static_cast<float>(std::sin(spread));
    run.cone = true;
    return run;
}

// Every face of the run shows GL its culled side from `eye` (in the mesh's space): GL
// culls a face whose corners run counter-clockwise on screen, which is one seen from the
// side its winding normal points to, or from the other side when the modelview mirrors
// (as the view does, turning the game's left-handed world into GL's).
bool turnedAway(const CFaceRun &run, const CVector3 &eye, bool mirrored)
{
    if (!run.cone)
        return false;
    const double sign = mirrored ? -1 : 1;
    const Vec u{sign * run.axis.x, sign * run.axis.y, sign * run.axis.z};
    const Vec v{eye.x - run.centre.x, eye.y - run.centre.y, eye.z - run.centre.z};
    const double along = dot(u, v), across = length(cross(u, v)), distance = length(v);
    // The smallest distance of the eye in front of any face's plane, over every normal
    // in the cone and every point of the sphere, must be positive, with room for rounding.
    return along * run.cosSpread - across * run.sinSpread > run.radius + 1e-3 * (distance + run.radius);
}

bool outsideView(const CFaceRun &run, const CMatrix4 &world, const CFrustum &frustum)
{
    if (!run.bounded)
        return false;
    CVector3 lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    for (int i = 0; i < 8; ++i) {
        const CVector3 p((i & 1) ? run.max.x : run.min.x, (i & 2) ? run.max.y : run.min.y,
                         (i & 4) ? run.max.z : run.min.z);
        const CVector3 q = CVector3::transformed(p, world);
        lo = CVector3(std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z));
        hi = CVector3(std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z));
    }
    // Widened a little: a face just on the edge of the view stays.
    const float margin = 1e-3f * std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 1.0f});
    return frustum.boxOutside(CVector3(lo.x - margin, lo.y - margin, lo.z - margin),
                              CVector3(hi.x + margin, hi.y + margin, hi.z + margin));
}

} // namespace

bool mirrors(const float *m)
{
    const double det = double(m[0]) * (double(m[5]) * m[10] - double(m[9]) * m[6]) -
                       double(m[4]) * (double(m[1]) * m[10] - double(m[9]) * m[2]) +
                       double(m[8]) * (double(m[1]) * m[6] - double(m[5]) * m[2]);
    return det < 0;
}

namespace {
} // namespace

std::vector<CGroupRuns> faceRunsOf(const C4dsLod &lod)
{
    std::vector<CGroupRuns> out(lod.groups.size());
    for (std::size_t g = 0; g < lod.groups.size(); ++g) {
        const C4dsFaceGroup &group = lod.groups[g];
        const std::uint32_t faces = static_cast<std::uint32_t>(group.faces.size());
        if (faces < FACE_RUN_SPLIT)
            continue;
        for (std::uint32_t first = 0; first < faces; first += FACE_RUN)
            out[g].runs.push_back(runOf(lod, group, first, std::min(FACE_RUN, faces - first)));
    }
    return out;
}

void visibleRuns(const CGroupRuns &group, const CMatrix4 &world, const CMatrix4 &worldInverse,
                 const CFrustum *frustum, const CVector3 &camera, bool mirrored, bool culledFaces,
                 std::vector<CCornerRange> &out)
{
    out.clear();
    const bool frustumTest = frustum && frustum->culling;
    // An unculled frame (a benchmark's reference) draws every face, as it always did.
    const bool faceTest = culledFaces && frustumTest;
    const CVector3 eye = CVector3::transformed(camera, worldInverse);
    for (const CFaceRun &run : group.runs) {
        if ((faceTest && turnedAway(run, eye, mirrored)) ||
            (frustumTest && outsideView(run, world, *frustum)))
            continue;
        const std::int32_t first = static_cast<std::int32_t>(3 * run.firstFace),
                           count = static_cast<std::int32_t>(3 * run.faceCount);
        if (!out.empty() && out.back().first + out.back().count == first)
            out.back().count += count;
        else
            out.push_back({first, count});
    }
}
