/*
 * Checks the matrix, box and number helpers against values worked out by hand, then replays the
 * matrix products on the GL matrix stack and compares the two. The samples share one composed
 * matrix, so its parts are known when they are taken out again. Several cases plant a marker value
 * in an output first, to tell an output left alone from one that was written.
 */
#include "math/CAabb.h"
#include "math/CMatrix4.h"
#include "math/Numbers.h"
#include "tests/GlTestContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The tolerance is relative for elements above 1 in size and absolute below that: at 1e-6 an
// expected 40 may be off by 4e-5, an expected 0 by 1e-6.
void expectMatrixNear(const CMatrix4 &a, const float *b, float tolerance, const char *what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b[i], tolerance * std::max(1.0f, std::fabs(b[i]))) << what << " element " << i;
}

// Its three scales differ and its rotation is about no single axis, so swapped axes or a
// transposed result would show. The quaternion's squared length is 1.02, slightly off unit.
CMatrix4 sampleMatrix()
{
    CVector3 t(3.0f, -2.0f, 7.5f);
    CQuaternion q(0.3f, -0.5f, 0.2f, 0.8f);
    CVector3 s(1.5f, 0.5f, 2.0f);
    CMatrix4 m;
    CMatrix4::compose(&t, &q, &s, &m);
    return m;
}

} // namespace

TEST(Math, ComposeMapsScaleThenRotationThenTranslation)
{
    CVector3 t(10, 20, 30);
    CQuaternion q(0, 1, 0, 0); // a half turn about y
    CVector3 s(2, 2, 2);
    CMatrix4 m, mi;
    CMatrix4::compose(&t, &q, &s, &m, &mi);
    // The point's x is scaled to 2, turned to -2 and moved to 8. Translating first would give 11,
    // then 22, then -22.
    const CVector3 p = CVector3::transformed(CVector3(1, 0, 0), m);
    // The table's matrix rotates by the conjugate in GL's convention; a half turn is its own conjugate.
    EXPECT_NEAR(p.x, 10 - 2, 1e-5);
    EXPECT_NEAR(p.y, 20, 1e-5);
    EXPECT_NEAR(p.z, 30, 1e-5);
    EXPECT_EQ(p.w, 1.0f);
    const CVector3 back = CVector3::transformed(p, mi);
    EXPECT_NEAR(back.x, 1, 1e-5);
    EXPECT_NEAR(back.y, 0, 1e-5);
    EXPECT_NEAR(back.z, 0, 1e-5);

    CMatrix4 identity;
    // A null part counts as no change. The comparison is by bytes, so even a negative zero in the
    // result would fail.
    CMatrix4::compose(nullptr, nullptr, nullptr, &identity);
    EXPECT_EQ(std::memcmp(identity.m, CMatrix4().m, sizeof(identity.m)), 0);
}

TEST(Math, ZeroScaleStaysInvertible)
{
    // A scale of either zero becomes 0.001, which keeps the inverse finite at 1000. The 42 planted
    // in the inverse shows that it really is written.
    for (float zero : {0.0f, -0.0f}) {
        CVector3 s(zero, 1, 1);
        CMatrix4 m, mi;
        mi.m[0] = 42;
        CMatrix4::compose(nullptr, nullptr, &s, &m, &mi);
        EXPECT_FLOAT_EQ(m.m[0], 0.001f);
        EXPECT_FLOAT_EQ(mi.m[0], 1000.0f);
    }
}

TEST(Math, InvertRefusesOnlyAnExactlySingularMatrix)
{
    // A zero on the diagonal makes the determinant exactly 0: the call returns false and the 7
    // already in the output stays.
    CMatrix4 singular, out;
    singular.m[5] = 0.0f;
    out.m[0] = 7.0f;
    EXPECT_FALSE(CMatrix4::invert(singular, out));
    EXPECT_EQ(out.m[0], 7.0f);

    // The determinant here is 1e-20, so a check against a small threshold would wrongly refuse a
    // matrix that has a usable inverse.
    CMatrix4 tiny;
    tiny.m[5] = 1e-20f;
    EXPECT_TRUE(CMatrix4::invert(tiny, out));
    EXPECT_FLOAT_EQ(out.m[5], 1e20f);
}

TEST(Math, ExtractParts)
{
    const CMatrix4 m = sampleMatrix();
    CMatrix4 d;
    // With the linear part asked for, elements 0 to 11 are copied exactly, and the translation
    // comes out zero although its flag is set too.
    CMatrix4::extractParts(m, d, CMatrix4::PART_LINEAR | CMatrix4::PART_TRANSLATION | CMatrix4::PART_SCALE);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(d.m[i], m.m[i]);
    EXPECT_EQ(d.m[12], 0.0f);
    EXPECT_EQ(d.m[14], 0.0f);

    // Without the linear part the rotation is dropped: the scales stand alone on the diagonal and
    // the translation is kept.
    CMatrix4::extractParts(m, d, CMatrix4::PART_TRANSLATION | CMatrix4::PART_SCALE);
    EXPECT_NEAR(d.m[0], 1.5f, 1e-5);
    EXPECT_NEAR(d.m[5], 0.5f, 1e-5);
    EXPECT_NEAR(d.m[10], 2.0f, 1e-5);
    EXPECT_EQ(d.m[1], 0.0f);
    EXPECT_EQ(d.m[12], 3.0f);
    EXPECT_EQ(d.m[15], 1.0f);

    CMatrix4::extractParts(m, d, 0);
    EXPECT_EQ(std::memcmp(d.m, CMatrix4().m, sizeof(d.m)), 0);
}

TEST(Math, VectorText)
{
    // The text includes w, but the length leaves it out: 3, 4, 0 gives 5 whatever the 99 is.
    EXPECT_EQ(CVector3(1, 2.5f, 0, 1).toString(), "1, 2.5, 0, 1");
    EXPECT_FLOAT_EQ(CVector3(3, 4, 0, 99).length(), 5.0f);
}

TEST(Math, BoxesGrowAndIgnoreUnsetBounds)
{
    // A w of 0 in min marks a box as unset, so merging it must not stretch the target to -5..5.
    CAabb target;
    CAabb unset(CVector3(-5, -5, -5, 0), CVector3(5, 5, 5));
    CAabb::merge(unset, target);
    EXPECT_EQ(target.min.x, 0.0f);
    EXPECT_EQ(target.max.x, 0.0f);

    CAabb::merge(CAabb(CVector3(1, 2, 3), CVector3(4, 5, 6)), target);
    EXPECT_EQ(target.min.x, 0.0f); // a default box grows from the origin
    EXPECT_EQ(target.max.z, 6.0f);

    // An empty list leaves the box as it was. A single point replaces it instead of growing it, so
    // max.y falls from 9 to -2, and min.w becomes 1 to mark the box as set.
    CAabb points(CVector3(9, 9, 9), CVector3(9, 9, 9));
    CAabb::fromPoints({}, points);
    EXPECT_EQ(points.min.x, 9.0f);
    CAabb::fromPoints({CVector3(1, -2, 3, 0)}, points);
    EXPECT_EQ(points.min.y, -2.0f);
    EXPECT_EQ(points.max.y, -2.0f);
    EXPECT_EQ(points.min.w, 1.0f);

    CAabb lists;
    CAabb::fromBoundLists({CVector3(0, 0, 0), CVector3(-1, 5, 0), CVector3(-9, -9, -9)},
                          {CVector3(1, 1, 1), CVector3(2, 0, 0)}, lists);
    EXPECT_EQ(lists.min.x, -1.0f); // only as many entries as the shorter list
    EXPECT_EQ(lists.max.x, 2.0f);
}

TEST(Math, CornersAndEdges)
{
    std::vector<CVector3> corners, edges;
    CAabb::corners(CVector3(0, 0, 0), CVector3(1, 2, 3), corners);
    ASSERT_EQ(corners.size(), 8u);
    EXPECT_EQ(corners[2].x, 1.0f);
    EXPECT_EQ(corners[2].z, 3.0f);
    EXPECT_EQ(corners[4].y, 2.0f);
    CAabb::edgeLines(CVector3(0, 0, 0), CVector3(1, 2, 3), edges);
    // Twelve edges, each a pair of consecutive points; the four verticals are the last eight
    // entries, from 16 on.
    ASSERT_EQ(edges.size(), 24u);
    for (size_t i = 0; i < edges.size(); i += 2) {
        int differing =
            (edges[i].x != edges[i + 1].x) + (edges[i].y != edges[i + 1].y) + (edges[i].z != edges[i + 1].z);
        EXPECT_EQ(differing, 1) << "edge " << i / 2 << " runs along one axis";
    }
    EXPECT_EQ(edges[16].y, 0.0f); // verticals start on the bottom face
    EXPECT_EQ(edges[17].y, 2.0f);
}

// The products must be what the GL matrix stack computes, step for step.
TEST(Math, AgreesWithTheGlMatrixStack)
{
    REQUIRE_GL(gl);
    glMatrixMode(GL_MODELVIEW);
    float read[16];

    CVector3 t(3.0f, -2.0f, 7.5f);
    CQuaternion q(0.3f, -0.5f, 0.2f, 0.8f);
    CVector3 s(1.5f, 0.0f, 2.0f);
    CMatrix4 composed;
    CMatrix4::compose(&t, &q, &s, &composed);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(t.x, t.y, t.z);
    glMultMatrixf(CMatrix4::rotationOf(q).m);
    // Compose turns the zero y scale into 0.001, so GL has to be given that value to arrive at the
    // same matrix.
    glScalef(s.x, 0.001f, s.z);
    glGetFloatv(GL_MODELVIEW_MATRIX, read);
    glPopMatrix();
    expectMatrixNear(composed, read, 1e-6f, "compose");

    const CMatrix4 a = sampleMatrix();
    CMatrix4 b;
    CVector3 t2(-1, 4, 2);
    CQuaternion q2(-0.7f, 0.1f, 0.4f, 0.2f);
    CMatrix4::compose(&t2, &q2, nullptr, &b);
    CMatrix4 product;
    CMatrix4::multiply(&a, &b, &product);
    glPushMatrix();
    glLoadIdentity();
    glMultMatrixf(a.m);
    glMultMatrixf(b.m);
    glGetFloatv(GL_MODELVIEW_MATRIX, read);
    glPopMatrix();
    expectMatrixNear(product, read, 1e-6f, "multiply");

    CMatrix4 moved;
    // The offset is along the matrix's own axes, as with a glTranslatef issued after it, not along
    // the world's.
    CMatrix4::translatedLocal(a, CVector3(0.5f, -3, 12), moved);
    glPushMatrix();
    glLoadIdentity();
    glMultMatrixf(a.m);
    glTranslatef(0.5f, -3, 12);
    glGetFloatv(GL_MODELVIEW_MATRIX, read);
    glPopMatrix();
    expectMatrixNear(moved, read, 1e-6f, "translatedLocal");

    const CVector3 camera(40, 25, -13);
    // Mode 0 turns about x and mode 2 about z; 1 and 3 turn about y, and 3 then tilts about x as
    // well.
    for (int mode : {0, 1, 2, 3}) {
        CMatrix4 faced;
        CMatrix4::facing(a, camera, mode, faced);
        const double dx = camera.x - a.m[12], dy = camera.y - a.m[13], dz = camera.z - a.m[14];
        glPushMatrix();
        glLoadIdentity();
        glMultMatrixf(a.m);
        if (mode == 0)
            glRotatef(static_cast<float>(std::atan2(dz, dy) * 180.0 / M_PI), 1, 0, 0);
        else if (mode == 2)
            glRotatef(static_cast<float>(std::atan2(dy, dx) * 180.0 / M_PI), 0, 0, 1);
        else
            glRotatef(static_cast<float>((std::atan2(dx, dz) + M_PI) * 180.0 / M_PI), 0, 1, 0);
        if (mode == 3) {
            const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
            const double hl = std::sqrt(dx * dx + dz * dz);
            // The acos gives the angle above the horizontal without its sign, which dy supplies
            // below. With this camera dx is 37, dy 27 and dz -20.5, so the tilt is about 32.5
            // degrees.
            double elevation = std::acos((dx * dx + dz * dz) / (len * hl)) * 180.0 / M_PI;
            glRotatef(static_cast<float>(dy < 0 ? -elevation : elevation), 1, 0, 0);
        }
        glGetFloatv(GL_MODELVIEW_MATRIX, read);
        glPopMatrix();
        expectMatrixNear(faced, read, 1e-5f, ("facing mode " + std::to_string(mode)).c_str());
    }
}

TEST(Math, FacingTurnsABillboardTowardsTheCamera)
{
    CMatrix4 world;
    world.translate(5, 0, 5);
    CMatrix4 faced;
    // The camera is 10 units along +z, so the turn is atan2(0, 10) + pi, a half turn, and the
    // point one unit ahead lands at z = 6.
    CMatrix4::facing(world, CVector3(5, 0, 15), 1, faced);
    // Axis 1 turns about y by atan2(dx, dz) + pi, so the local -z axis points at the camera.
    const CVector3 ahead = CVector3::transformed(CVector3(0, 0, -1), faced);
    EXPECT_NEAR(ahead.x, 5, 1e-5);
    EXPECT_NEAR(ahead.z, 6, 1e-5);

    CMatrix4::facing(world, CVector3(5, 0, 5), 7, faced); // camera at the billboard: no NaN
    for (float v : faced.m)
        EXPECT_FALSE(std::isnan(v));
}

TEST(Numbers, TruncatedIntCutsLikeACastAndSaturatesBeyond)
{
    // Casting a NaN or a float beyond int's range is undefined in C++, so these cases need fixed
    // answers. The lowest int is written as a subtraction because 2147483648 does not fit an int.
    const struct {
        float value;
        int expected;
    } cases[] = {
        {2.9f, 2},
        {-2.9f, -2},
        {320.0f, 320},
        {3e9f, 2147483647},
        {-3e9f, -2147483647 - 1},
        {std::numeric_limits<float>::infinity(), 2147483647},
        {-std::numeric_limits<float>::infinity(), -2147483647 - 1},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(truncatedInt(c.value), c.expected) << c.value;
}
