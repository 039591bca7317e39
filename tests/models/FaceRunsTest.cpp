#include "models/FaceRuns.h"
#include "math/CFrustum.h"
#include "math/CMatrix4.h"
#include "models/C4dsModel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {
// A flat strip of `faces` triangles in the plane z = 0, wound so that their winding
// normals point along +z, from x = 0 to x = faces.
C4dsLod strip(int faces)
{
    C4dsLod lod;
    for (int i = 0; i <= faces; ++i)
        for (float y : {0.0f, 1.0f}) {
            C4dsVertex v;
            v.position = {static_cast<float>(i), y, 0};
            lod.vertices.push_back(v);
        }
    C4dsFaceGroup group;
    for (int i = 0; i < faces; ++i) {
        const std::uint16_t a = static_cast<std::uint16_t>(2 * i);
        group.faces.push_back({a, static_cast<std::uint16_t>(a + 2), static_cast<std::uint16_t>(a + 1)});
    }
    lod.groups = {group};
    return lod;
}

// A frustum of one plane: everything with x < limit is outside.
CFrustum rightOf(float limit)
{
    CFrustum f;
    for (auto &plane : f.planes) {
        plane[0] = plane[1] = plane[2] = 0;
        plane[3] = 1;
    }
    f.planes[0][0] = 1;
    f.planes[0][3] = -limit;
    return f;
}
} // namespace

TEST(FaceRuns, SmallGroupsStayWholeAndLargeOnesAreCut)
{
    EXPECT_TRUE(faceRunsOf(strip(FACE_RUN_SPLIT - 1))[0].runs.empty());
    const std::vector<CGroupRuns> runs = faceRunsOf(strip(3 * FACE_RUN + 5));
    ASSERT_EQ(runs[0].runs.size(), 4u);
    EXPECT_EQ(runs[0].runs[3].firstFace, 3 * FACE_RUN);
    EXPECT_EQ(runs[0].runs[3].faceCount, 5u);
    EXPECT_TRUE(runs[0].runs[0].cone);
}

TEST(FaceRuns, RunsOutOfViewOrTurnedAwayAreLeftOut)
{
    const CGroupRuns group = faceRunsOf(strip(4 * FACE_RUN))[0];
    const CMatrix4 identity;
    CFrustum everywhere = rightOf(-1e9f);
    std::vector<CCornerRange> out;
    const std::int32_t all = static_cast<std::int32_t>(3 * 4 * FACE_RUN);
    const struct {
        const char *what;
        CVector3 camera;
        bool mirrored, culled;
        std::vector<CCornerRange> expected;
    } cases[] = {
        // GL culls a face seen from the side of its winding normal (+z here).
        {"from behind the culled side", {2, 0.5f, -500}, false, true, {{0, all}}},
        {"from the culled side", {2, 0.5f, 500}, false, true, {}},
        {"from the culled side, two-sided", {2, 0.5f, 500}, false, false, {{0, all}}},
        {"from the culled side, mirrored", {2, 0.5f, 500}, true, true, {{0, all}}},
        // Edge-on, the faces are not all turned away.
        {"in their plane", {-3, 0.5f, 0}, false, true, {{0, all}}},
    };
    for (const auto &c : cases) {
        visibleRuns(group, identity, identity, &everywhere, c.camera, c.mirrored, c.culled, out);
        ASSERT_EQ(out.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].first, c.expected[i].first) << c.what;
            EXPECT_EQ(out[i].count, c.expected[i].count) << c.what;
        }
    }
    // Left of x = 2 FACE_RUN + 1 is out of view: the first two runs go, the rest is
    // one range.
    CFrustum right = rightOf(2.0f * FACE_RUN + 1);
    visibleRuns(group, identity, identity, &right, CVector3(2, 0.5f, -5), false, true, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].first, static_cast<std::int32_t>(3 * 2 * FACE_RUN));
    EXPECT_EQ(out[0].count, static_cast<std::int32_t>(3 * 2 * FACE_RUN));
    // Culling off (a benchmark's reference frame): every face.
    right.culling = false;
    visibleRuns(group, identity, identity, &right, CVector3(2, 0.5f, 500), false, true, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].count, all);
}

TEST(FaceRuns, DamagedCornersNeverHideARun)
{
    C4dsLod lod = strip(FACE_RUN_SPLIT);
    lod.groups[0].faces[3].b = 60000; // past the list: drawn at the origin
    lod.vertices[5].position.x = NAN;
    const CGroupRuns group = faceRunsOf(lod)[0];
    const CMatrix4 identity;
    CFrustum right = rightOf(1e6f); // everything is out of view
    std::vector<CCornerRange> out;
    visibleRuns(group, identity, identity, &right, CVector3(2, 0.5f, 500), false, true, out);
    ASSERT_EQ(out.size(), 1u) << "the sound run is left out";
    EXPECT_EQ(out[0].first, 0) << "the run with the damaged corners is drawn";
    EXPECT_EQ(out[0].count, static_cast<std::int32_t>(3 * FACE_RUN));
}

// Runs whose faces turn two ways (a roof: half of them 40 degrees one way from +z,
// half the other) are left out only where the camera sees the back of every face.
TEST(FaceRuns, ARunIsTurnedAwayOnlyWhenAllItsFacesAre)
{
    C4dsLod lod;
    C4dsFaceGroup group;
    const float angle = 40 * 3.14159265f / 180;
    for (int k = 0; k < static_cast<int>(FACE_RUN_SPLIT); ++k) {
        const float a = k % 2 ? angle : -angle;
        const float tx = std::cos(a),
                    tz = -std::sin(a); // along the face; its winding normal is (sin a, 0, cos a)
        const std::uint16_t base = static_cast<std::uint16_t>(lod.vertices.size());
        for (const auto &p :
             {std::array<float, 3>{tx * k, 0, tz * k}, std::array<float, 3>{tx * (k + 1), 0, tz * (k + 1)},
              std::array<float, 3>{tx * k, 1, tz * k}}) {
            C4dsVertex v;
            v.position = {p[0], p[1], p[2]};
            lod.vertices.push_back(v);
        }
        group.faces.push_back(
            {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2)});
    }
    lod.groups = {group};
    const CGroupRuns runs = faceRunsOf(lod)[0];
    const CMatrix4 identity;
    CFrustum everywhere = rightOf(-1e9f);
    std::vector<CCornerRange> out;
    visibleRuns(runs, identity, identity, &everywhere, CVector3(0, 0.5f, 1000), false, true, out);
    EXPECT_TRUE(out.empty()) << "straight in front of both halves: every face culled";
    // 60 degrees to the side: the faces turned 40 degrees the other way show their front.
    const float side = 60 * 3.14159265f / 180;
    visibleRuns(runs, identity, identity, &everywhere,
                CVector3(1000 * std::sin(side), 0.5f, 1000 * std::cos(side)), false, true, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].count, static_cast<std::int32_t>(3 * FACE_RUN_SPLIT));
}
