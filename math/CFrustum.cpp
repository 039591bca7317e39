/*
 * Takes six planes from the combined projection and modelview matrix and tests boxes and points
 * against them. updateFrom must run before the tests: with the initial zero planes every sum is 0,
 * which counts as outside while culling is on.
 */
#include "math/CFrustum.h"

#include "math/CMatrix4.h"

#include <cmath>

void CFrustum::updateFrom(const float *projection, const float *modelview)
{
    CMatrix4 c(projection);
    c.multiplyBy(CMatrix4(modelview));
    auto row = [&c](int i, float *r) {
        r[0] = c.m[i];
        r[1] = c.m[4 + i];
        r[2] = c.m[8 + i];
        r[3] = c.m[12 + i];
    };
    float r0[4], r1[4], r2[4], r3[4];
    row(0, r0);
    row(1, r1);
    row(2, r2);
    row(3, r3);
    for (int k = 0; k < 4; ++k) {
        // A point is inside when -w < x < w in clip space; w - x > 0 is therefore row 3 minus row
        // 0.
        planes[0][k] = r3[k] - r0[k]; // right
        planes[1][k] = r3[k] + r0[k]; // left
        planes[2][k] = r3[k] + r1[k]; // bottom
        planes[3][k] = r3[k] - r1[k]; // top
        planes[4][k] = r3[k] - r2[k]; // far
        planes[5][k] = r3[k] + r2[k]; // near
    }
    for (auto &p : planes) {
        // Scaling to a unit normal makes the sums true distances and leaves their signs alone.
        const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (float &v : p)
            v /= length;
    }
}

bool CFrustum::boxOutside(const CAabb &box) const { return boxOutside(box.min, box.max); }

bool CFrustum::boxOutside(const CVector3 &lo, const CVector3 &hi) const
{
    if (!culling)
        return false;
    const float xs[2] = {lo.x, hi.x}, ys[2] = {lo.y, hi.y}, zs[2] = {lo.z, hi.z};
    // Outside means all eight corners lie beyond one same plane, so a box near a frustum corner
    // may be kept though it is not visible.
    for (const auto &p : planes) {
        bool allOutside = true;
        for (int i = 0; i < 8 && allOutside; ++i) {
            const float x = xs[i & 1], y = ys[(i >> 1) & 1], z = zs[(i >> 2) & 1];
            if (p[0] * x + p[1] * y + p[2] * z + p[3] > 0.0f)
                allOutside = false;
        }
        if (allOutside)
            return true;
    }
    return false;
}

bool CFrustum::pointOutside(const CVector3 &point) const
{
    if (!culling)
        return false;
    for (const auto &p : planes)
        if (p[0] * point.x + p[1] * point.y + p[2] * point.z + p[3] <= 0.0f)
            return true;
    return false;
}
