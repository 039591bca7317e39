#include "math/CFrustum.h"
#include "math/CMatrix4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// With identity matrices the frustum is the cube -1..1 on every axis.
CFrustum cube()
{
    CFrustum f;
    const CMatrix4 identity;
    f.updateFrom(identity.m, identity.m);
    return f;
}
} // namespace

TEST(Frustum, PlanesInTheirOrder)
{
    const CFrustum f = cube();
    const float expected[6][4] = {{-1, 0, 0, 1}, {1, 0, 0, 1},  {0, 1, 0, 1},
                                  {0, -1, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 1}};
    for (int p = 0; p < 6; ++p)
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(f.planes[p][k], expected[p][k]) << "plane " << p;
}

TEST(Frustum, BoxAndPointTests)
{
    const CFrustum f = cube();
    struct Case {
        CVector3 min, max;
        bool outside;
        const char *what;
    } cases[] = {
        {CVector3(-0.5f, -0.5f, -0.5f), CVector3(0.5f, 0.5f, 0.5f), false, "inside"},
        {CVector3(0.5f, -0.5f, -0.5f), CVector3(3, 0.5f, 0.5f), false, "straddles the right plane"},
        {CVector3(2, -0.5f, -0.5f), CVector3(3, 0.5f, 0.5f), true, "right of the frustum"},
        {CVector3(-0.5f, -0.5f, 1), CVector3(0.5f, 0.5f, 2), true, "touching a plane from outside"},
        {CVector3(-3, -3, -3), CVector3(3, 3, 3), false, "encloses the frustum"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(f.boxOutside(CAabb(c.min, c.max)), c.outside) << c.what;

    EXPECT_FALSE(f.pointOutside(CVector3(0, 0, 0)));
    EXPECT_TRUE(f.pointOutside(CVector3(1, 0, 0))); // exactly on a plane counts as outside
    EXPECT_TRUE(f.pointOutside(CVector3(0, -1.5f, 0)));
}

TEST(Frustum, BoxBeyondACornerIsKeptAsVisible)
{
    // Turn the cube 45 degrees about z: seen from above it is a diamond with a
    // corner at x = sqrt(2). A box just past that corner lies outside, but each of
    // the two planes meeting there has one of its corners on the inner side.
    CMatrix4 view;
    view.rotateAxis(45.0f, 2);
    CFrustum f;
    f.updateFrom(CMatrix4().m, view.m);
    EXPECT_FALSE(f.boxOutside(CVector3(1.5f, -1.0f, -0.5f), CVector3(2.0f, 1.0f, 0.5f)));
    EXPECT_TRUE(f.pointOutside(CVector3(1.5f, 0, 0)));
}
