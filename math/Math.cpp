/*
 * Does the arithmetic for placing things in space: matrices are built, combined and inverted,
 * points are carried through them, and axis-aligned boxes are grown around the results. Matrices
 * are column-major as in GL, with the axes in the first three columns and the position in m[12] to
 * m[14]. The calls translate, scale, rotateAxis and multiplyBy multiply their matrix on the right,
 * so the one called last acts first on a point. Boxes meet matrices through CVector3::transformed,
 * which itself rests on translate. Box corners made here get w = 1, and merge takes w = 0 to mean
 * no box.
 */
#include "math/CAabb.h"
#include "math/CMatrix4.h"
#include "math/CVector3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace {
// Kept as a double so that angles are converted in double precision and rounded to float once, at
// the end.
const double PI = 3.141592653589793;

float degrees(double radians) { return static_cast<float>(radians * 180.0 / PI); }
} // namespace

// w takes no part: (3, 4, 0) has length 5 whatever its w.
float CVector3::length() const { return std::sqrt(x * x + y * y + z * z); }

// Moving a copy of M by p leaves M * (p, 1) in the copy's fourth column, where the point is then
// read. p.w is ignored and nothing is divided by m[15], so M should be affine, not a projection.
CVector3 CVector3::transformed(const CVector3 &p, const CMatrix4 &M)
{
    CMatrix4 r = M;
    r.translate(p.x, p.y, p.z);
    return CVector3(r.m[12], r.m[13], r.m[14], 1.0f);
}

std::string CVector3::toString() const
{
    // Default stream formatting: six significant digits, no trailing zeros.
    std::ostringstream out;
    out << x << ", " << y << ", " << z << ", " << w;
    return out.str();
}

// values must point to 16 floats in column order. Null copies nothing and leaves the elements as
// the class initialises them.
CMatrix4::CMatrix4(const float *values)
{
    if (values)
        std::memcpy(m, values, sizeof(m));
}

// The same loop and summation order as the GL matrix stack's product, so the
// rounding of every element matches.
void CMatrix4::multiplyBy(const CMatrix4 &B)
{
    const float *a = m;
    const float *b = B.m;
    // Gathered apart from m because B may be this very matrix: finished elements written into m
    // would then be read again as factors for the rows still to come.
    float p[16];
    for (int i = 0; i < 4; ++i) {
        const float ai0 = a[i], ai1 = a[4 + i], ai2 = a[8 + i], ai3 = a[12 + i];
        p[i] = ai0 * b[0] + ai1 * b[1] + ai2 * b[2] + ai3 * b[3];
        p[4 + i] = ai0 * b[4] + ai1 * b[5] + ai2 * b[6] + ai3 * b[7];
        p[8 + i] = ai0 * b[8] + ai1 * b[9] + ai2 * b[10] + ai3 * b[11];
        p[12 + i] = ai0 * b[12] + ai1 * b[13] + ai2 * b[14] + ai3 * b[15];
    }
    std::memcpy(m, p, sizeof(m));
}

// Only the fourth column changes, and the offset runs along the matrix's own, possibly scaled
// axes: after scale(2, 2, 2) on an identity, translate(1, 0, 0) sets m[12] to 2.
void CMatrix4::translate(float x, float y, float z)
{
    m[12] = m[0] * x + m[4] * y + m[8] * z + m[12];
    m[13] = m[1] * x + m[5] * y + m[9] * z + m[13];
    m[14] = m[2] * x + m[6] * y + m[10] * z + m[14];
    m[15] = m[3] * x + m[7] * y + m[11] * z + m[15];
}

void CMatrix4::scale(float x, float y, float z)
{
    // One factor for each of the first three columns; the fourth is left alone, so the position
    // stays put.
    for (int i = 0; i < 4; ++i) {
        m[i] *= x;
        m[4 + i] *= y;
        m[8 + i] *= z;
    }
}

// The angle is in degrees and axis is 0 for x, 1 for y, 2 for z. On an identity, rotateAxis(90, 2)
// gives m[1] = 1 and m[4] = -1, which turns the x axis onto y.
void CMatrix4::rotateAxis(float angle, int axis)
{
    if (angle == 0.0f)
        return;
    const double radians = angle * PI / 180.0;
    const float s = static_cast<float>(std::sin(radians));
    const float c = static_cast<float>(std::cos(radians));
    CMatrix4 r;
    // The pair is (1, 2) for x, (0, 2) for y and (0, 1) for z. A positive turn about y runs from z
    // to x, against this ascending order, hence the swapped signs there.
    const int a = axis == 0 ? 1 : 0; // first of the two turning coordinates
    const int b = axis == 2 ? 1 : 2; // second one
    const bool yAxis = axis == 1;    // about y the sine changes sides
    r.m[a * 4 + a] = c;
    r.m[b * 4 + b] = c;
    r.m[b * 4 + a] = yAxis ? s : -s; // row a, column b
    r.m[a * 4 + b] = yAxis ? -s : s; // row b, column a
    multiplyBy(r);
}

// Divides by the length first, so q need not be a unit quaternion, but its length must not be
// zero. The signs of the w terms make the turn run opposite to rotateAxis: q = (0, 0, 0.7071,
// 0.7071) gives m[1] = -1 and m[4] = 1, where rotateAxis(90, 2) gives 1 and -1.
CMatrix4 CMatrix4::rotationOf(const CQuaternion &q)
{
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    const float x = q.x / n, y = q.y / n, z = q.z / n, w = q.w / n;
    CMatrix4 r;
    r.m[0] = 1 - 2 * (y * y + z * z);
    r.m[1] = 2 * (x * y - z * w);
    r.m[2] = 2 * (x * z + y * w);
    r.m[4] = 2 * (x * y + z * w);
    r.m[5] = 1 - 2 * (x * x + z * z);
    r.m[6] = 2 * (y * z - x * w);
    r.m[8] = 2 * (x * z - y * w);
    r.m[9] = 2 * (y * z + x * w);
    r.m[10] = 1 - 2 * (x * x + y * y);
    return r;
}

// Builds T * R * S, so a point is scaled, then turned, then moved; a null part is left out. Mi is
// filled only along with M, and keeps its old value if the inversion fails.
void CMatrix4::compose(const CVector3 *t, const CQuaternion *q, const CVector3 *s, CMatrix4 *M, CMatrix4 *Mi)
{
    CMatrix4 r;
    if (t)
        r.translate(t->x, t->y, t->z);
    if (q)
        r.multiplyBy(rotationOf(*q));
    // A zero factor would flatten an axis and make the matrix impossible to invert. A scale of (2,
    // 0, 1) is applied as (2, 0.001, 1), whose determinant is 0.002.
    if (s) {
        // -0.0 compares equal to 0.0 and is replaced the same way.
        auto nonZero = [](float v) { return v == 0.0f ? 0.001f : v; };
        r.scale(nonZero(s->x), nonZero(s->y), nonZero(s->z));
    }
    if (M) {
        *M = r;
        if (Mi)
            invert(*M, *Mi);
    }
}

// M becomes A * B, a null factor counting as none. The product is built in r, so M may be the same
// matrix as A or B.
void CMatrix4::multiply(const CMatrix4 *A, const CMatrix4 *B, CMatrix4 *M, CMatrix4 *Mi)
{
    CMatrix4 r;
    if (A)
        r.multiplyBy(*A);
    if (B)
        r.multiplyBy(*B);
    if (M) {
        *M = r;
        if (Mi)
            invert(*M, *Mi);
    }
}

// Inverts by cofactors: inv is the adjugate, divided by the determinant at the end. For a uniform
// scale of 2, inv[0] is 4 and det is 8, giving 0.5. Mi is written only after everything was read
// from M, so both may be one matrix.
bool CMatrix4::invert(const CMatrix4 &M, CMatrix4 &Mi)
{
    const float *m = M.m;
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];

    // Expands along M's first column with cofactors already computed. Only an exact zero is
    // refused, and Mi is then untouched.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0f)
        return false;
    const float scale = 1.0f / det;
    for (int i = 0; i < 16; ++i)
        Mi.m[i] = inv[i] * scale;
    return true;
}

void CMatrix4::extractParts(const CMatrix4 &M, CMatrix4 &D, int flags)
{
    // This flag wins over the others: axes with their rotation and scale are kept, and only the
    // position is cleared.
    if (flags & PART_LINEAR) {
        D = M;
        D.m[12] = D.m[13] = D.m[14] = 0.0f;
        return;
    }
    // Starts from a default matrix, so a part not asked for stays at its default. D is written
    // last and may be M itself.
    CMatrix4 r;
    if (flags & PART_SCALE) {
        const CVector3 s = scaleOf(M);
        r.m[0] = s.x;
        r.m[5] = s.y;
        r.m[10] = s.z;
    }
    if (flags & PART_TRANSLATION) {
        r.m[12] = M.m[12];
        r.m[13] = M.m[13];
        r.m[14] = M.m[14];
    }
    D = r;
}

// A rotated and scaled axis is a unit column times its factor, so the column's length gives the
// factor back. The sign is lost: a scale of -2 reads as 2.
CVector3 CMatrix4::scaleOf(const CMatrix4 &M)
{
    auto column = [&M](int c) {
        const float *v = M.m + 4 * c;
        return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    };
    return CVector3(column(0), column(1), column(2), 1.0f);
}

void CMatrix4::translatedLocal(const CMatrix4 &M, const CVector3 &v, CMatrix4 &D)
{
    CMatrix4 r = M;
    r.translate(v.x, v.y, v.z);
    D = r;
}

// Turns W about its own axes towards the point c. The angles come from world offsets, so they fit
// a W that carries no rotation yet. Mode 0 aims the y axis within the yz plane, mode 2 the x axis
// within the xy plane, and mode 1 the negative z axis within the xz plane, hence the added half
// turn. For c straight along +x, mode 1 turns by 90 + 180 = 270 degrees.
void CMatrix4::facing(const CMatrix4 &W, const CVector3 &c, int axisMode, CMatrix4 &D)
{
    const float dx = c.x - W.m[12], dy = c.y - W.m[13], dz = c.z - W.m[14];
    CMatrix4 r = W;
    switch (axisMode) {
    case 0: r.rotateAxis(degrees(std::atan2(dz, dy)), 0); break;
    case 1: r.rotateAxis(degrees(std::atan2(dx, dz) + PI), 1); break;
    case 2: r.rotateAxis(degrees(std::atan2(dy, dx)), 2); break;
    default: {
        r.rotateAxis(degrees(std::atan2(dx, dz) + PI), 1);
        // Lengths of zero, infinity or NaN, and ones so small that their inverse overflows, give a
        // zero vector instead of spreading infinities or NaN.
        auto normalised = [](float &x, float &y, float &z) {
            const float len = std::sqrt(x * x + y * y + z * z);
            const float inverse = len > 0.0f ? 1.0f / len : 0.0f;
            if (inverse == 0.0f || !std::isfinite(inverse)) {
                x = y = z = 0.0f;
                return;
            }
            x *= inverse;
            y *= inverse;
            z *= inverse;
        };
        float nx = dx, ny = dy, nz = dz;
        normalised(nx, ny, nz);
        float hx = nx, hy = 0.0f, hz = nz;
        normalised(hx, hy, hz);
        // The cosine between the direction to c and its level part. Rounding can push it just past
        // 1, where acos would give NaN.
        const float dot = std::clamp(hx * nx + hy * ny + hz * nz, -1.0f, 1.0f);
        float elevation = degrees(std::acos(dot));
        // acos gives no sign, so a c below the centre needs its angle negated to tip the negative
        // z axis down.
        if (dy < 0.0f)
            elevation = -elevation;
        r.rotateAxis(elevation, 0);
        break;
    }
    }
    D = r;
}

// Grows b to hold a as well. Only a is tested for being empty; b's corners count whatever their w
// is.
void CAabb::merge(const CAabb &a, CAabb &b)
{
    if (a.min.w == 0.0f || a.max.w == 0.0f)
        return;
    b.min =
        CVector3(std::min(b.min.x, a.min.x), std::min(b.min.y, a.min.y), std::min(b.min.z, a.min.z), 1.0f);
    b.max =
        CVector3(std::max(b.max.x, a.max.x), std::max(b.max.y, a.max.y), std::max(b.max.z, a.max.z), 1.0f);
}

// Starts from the first point, so no artificial extremes are needed. An empty list leaves out as
// it was.
void CAabb::fromPoints(const std::vector<CVector3> &points, CAabb &out)
{
    if (points.empty())
        return;
    CVector3 lo(points[0].x, points[0].y, points[0].z, 1.0f), hi = lo;
    for (const CVector3 &p : points) {
        lo = CVector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z), 1.0f);
        hi = CVector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z), 1.0f);
    }
    out.min = lo;
    out.max = hi;
}

// Unites boxes given as two parallel lists, ignoring entries without a partner. Unlike merge it
// does not look at w, and an empty list leaves out unchanged.
void CAabb::fromBoundLists(const std::vector<CVector3> &minima, const std::vector<CVector3> &maxima,
                           CAabb &out)
{
    if (minima.empty() || maxima.empty())
        return;
    CVector3 lo(minima[0].x, minima[0].y, minima[0].z, 1.0f);
    CVector3 hi(maxima[0].x, maxima[0].y, maxima[0].z, 1.0f);
    const std::size_t count = std::min(minima.size(), maxima.size());
    for (std::size_t i = 0; i < count; ++i) {
        const CVector3 &a = minima[i], &b = maxima[i];
        lo = CVector3(std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z), 1.0f);
        hi = CVector3(std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z), 1.0f);
    }
    out.min = lo;
    out.max = hi;
}

// Boxes the eight transformed corners, so a turned box grows: a unit cube turned 45 degrees about
// y reaches 0.707 instead of 0.5 in x and z.
CAabb CAabb::placed(const CVector3 &min, const CVector3 &max, const CMatrix4 &world)
{
    std::vector<CVector3> points;
    corners(min, max, points);
    for (CVector3 &p : points)
        p = CVector3::transformed(p, world);
    CAabb box;
    fromPoints(points, box);
    return box;
}

void CAabb::corners(const CVector3 &lo, const CVector3 &hi, std::vector<CVector3> &out)
{
    // Copied before out is touched, so lo and hi may be elements of out.
    const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
    out.resize(8);
    // Corners 0 to 3 go round the lower y face and 4 to 7 stand above them in the same order;
    // edgeLines depends on this numbering.
    out[0] = CVector3(x0, y0, z0);
    out[1] = CVector3(x1, y0, z0);
    out[2] = CVector3(x1, y0, z1);
    out[3] = CVector3(x0, y0, z1);
    out[4] = CVector3(x0, y1, z0);
    out[5] = CVector3(x1, y1, z0);
    out[6] = CVector3(x1, y1, z1);
    out[7] = CVector3(x0, y1, z1);
}

// Gives 24 points, two for each of the 12 edges, ready to be drawn as separate lines.
void CAabb::edgeLines(const CVector3 &lo, const CVector3 &hi, std::vector<CVector3> &out)
{
    std::vector<CVector3> c;
    corners(lo, hi, c);
    // Bottom ring, top ring, then the four verticals.
    static const int pairs[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 4}, {3, 7}, {2, 6}, {1, 5}};
    out.clear();
    for (const auto &p : pairs) {
        out.push_back(c[p[0]]);
        out.push_back(c[p[1]]);
    }
}
