#include "formats/Navigation.h"
#include "tools/gamewriter/NavigationWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace nav = gamewriter::navigation;

namespace {

// Four points in a square: pedestrian links all round, an AI link one way (closed from
// 3 to 2), a rail link across.
std::vector<nav::CheckPoint> square()
{
    std::vector<nav::CheckPoint> points(4);
    const float places[4][3] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    const std::uint16_t flags[4] = {0x0001, 0x0001, 0x0002, 0x0004};
    for (std::size_t i = 0; i < 4; ++i) {
        points[i].position = {places[i][0], places[i][1], places[i][2]};
        points[i].flags = flags[i];
        points[i].id = static_cast<std::uint16_t>(100 + i * 7);
    }
    nav::connect(points, 0, 1, 0x0001);
    nav::connect(points, 1, 2, 0x0001);
    nav::connect(points, 2, 3, 0x0002, true);
    nav::connect(points, 0, 2, 0x0004);
    return points;
}

struct Read {
    bool ok = false;
    std::string error;
    std::vector<std::string> warnings;
};

template <class T> Read readInto(T &into, const std::vector<std::uint8_t> &bytes, const char *name)
{
    Read r;
    r.ok = into.read(bytes.data(), bytes.size(), name, r.warnings);
    // A refusal is the reader's last line; what it said before it stays with the warnings.
    if (!r.ok && !r.warnings.empty()) {
        r.error = r.warnings.back();
        r.warnings.pop_back();
    }
    return r;
}

nav::Collision collision()
{
    nav::Collision c;
    c.links = {"b0000_ground", "house"};
    c.triangles = {nav::CollisionTriangle{7, {0, 1, 2}, 0, {0, 1, 0, 0}},
                   nav::CollisionTriangle{7, {2, 3, 0}, 0, {0, 1, 0, 0}}};
    c.boxes = {nav::CollisionBox{2, 1, {1, 0, 1}, {3, 4, 5}}};
    nav::CollisionOrientedBox turned;
    turned.matrix = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 1, 5, 1}; // a quarter turn about y, then moved
    turned.localMax = {2, 1, 1};
    turned.localMin = {-2, -1, -1};
    nav::CollisionOrientedBox extended = turned;
    extended.extended = true;
    c.orientedBoxes = {turned, extended};
    c.spheres = {nav::CollisionSphere{4, 1, {0, 2, 0}, 1.5f}};
    c.cylinders = {nav::CollisionCylinder{5, 0, -3, 4, 0.25f}};
    return c;
}

} // namespace

// The waypoint graph reads back point by point; each pair counts once, the one-way
// direction is marked, and neighbours resolve by ID when the IDs allow it.
TEST(Navigation, CheckGraphsReadBackWithTheirReading)
{
    CCheckGraph graph;
    const Read r = readInto(graph, nav::writeCheck(square()), "check.bin");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.warnings.empty());
    ASSERT_EQ(graph.points.size(), 4u);
    EXPECT_EQ(graph.points[2].id, 114);
    EXPECT_FLOAT_EQ(graph.points[2].position.z, 10);
    EXPECT_EQ(graph.connections.size(), 8u);
    EXPECT_EQ(graph.pairCount(), 4u);
    EXPECT_EQ(graph.reading, CCheckGraph::BY_ID);
    EXPECT_EQ(graph.unresolved, 0u);
    int oneWay = 0;
    for (const CCheckConnection &c : graph.connections) {
        EXPECT_GE(c.to, 0);
        if (c.flags & LINK_ONE_WAY) {
            ++oneWay;
            EXPECT_EQ(c.from, 3);
            EXPECT_EQ(c.to, 2);
        }
    }
    EXPECT_EQ(oneWay, 1);
    EXPECT_FLOAT_EQ(graph.connections[graph.points[0].firstConnection].cost, 10) << "the distance";
    EXPECT_STREQ(checkKindName(graph.points[3].flags), "rail");

    // Repeated IDs: the neighbours are read as indices, and said so.
    std::vector<nav::CheckPoint> repeated = square();
    for (nav::CheckPoint &p : repeated) {
        p.id = 1;
        for (nav::CheckConnection &c : p.connections)
            c.neighbour = static_cast<std::uint16_t>(c.neighbour == 100   ? 0
                                                     : c.neighbour == 107 ? 1
                                                     : c.neighbour == 114 ? 2
                                                                          : 9);
    }
    CCheckGraph byIndex;
    const Read indexed = readInto(byIndex, nav::writeCheck(repeated), "check.bin");
    ASSERT_TRUE(indexed.ok);
    EXPECT_EQ(byIndex.reading, CCheckGraph::BY_INDEX);
    EXPECT_EQ(byIndex.unresolved, 1u) << "point 2's link to point 3 names index 9";
    ASSERT_EQ(indexed.warnings.size(), 1u);
    EXPECT_EQ(indexed.warnings[0],
              "WARNING: check.bin: \"check.bin\": 1 connections name no point (read by index)!");
}

TEST(Navigation, RoadNetworksResolveTheirTaggedReferences)
{
    std::vector<nav::Crossing> crossings(2);
    crossings[0].trafficLights = true;
    crossings[1].position = {30, 0, 0};
    crossings[0].firstPoint[0] = 0;
    crossings[0].roads[0].otherEnd = 1;
    crossings[0].roads[0].angle = 0.5f;
    std::vector<nav::RoadPoint> points(2);
    points[0].position = {10, 0, 0};
    points[0].previous = 0x0000; // crossing 0
    points[0].next = 0x8001;     // road point 1
    points[1].position = {20, 0, 0};
    points[1].speed = 8.0f;
    points[1].previous = 0x8000;
    points[1].next = 0x0001;
    CRoadNetwork road;
    const Read r = readInto(road, nav::writeRoad(crossings, points), "road.bin");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.warnings.empty());
    ASSERT_EQ(road.crossings.size(), 2u);
    ASSERT_EQ(road.points.size(), 2u);
    EXPECT_EQ(road.crossings[0].trafficLights, 1);
    EXPECT_TRUE(road.crossings[0].roads[0].used());
    EXPECT_FALSE(road.crossings[0].roads[1].used());
    EXPECT_EQ(road.crossings[0].roads[0].laneCount(), 2);
    EXPECT_FLOAT_EQ(road.crossings[0].roads[0].angle, 0.5f);
    EXPECT_EQ(CRoadRef::decode(road.points[0].next).text(), "road point 1");
    EXPECT_EQ(CRoadRef::decode(road.points[1].next).text(), "crossing 1");
    EXPECT_EQ(CRoadRef::decode(0xffff).text(), "none");
    EXPECT_FLOAT_EQ(speedKmh(road.points[1].speed), 28.8f);
    EXPECT_EQ(road.dangling, 0u);

    // References one past the last crossing and the last road point, and far past: each
    // is counted, none followed.
    points[1].next = 0x8009;
    points[0].previous = 0x0002;
    points[0].next = 0x8002;
    CRoadNetwork broken;
    const Read d = readInto(broken, nav::writeRoad(crossings, points), "road.bin");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(broken.dangling, 3u);
    ASSERT_EQ(d.warnings.size(), 1u);
    EXPECT_FALSE(broken.valid(CRoadRef::decode(0x0002)));
    EXPECT_FALSE(broken.valid(CRoadRef::decode(0x8002)));
    EXPECT_TRUE(broken.valid(CRoadRef::decode(0x0001)));
}

TEST(Navigation, CollisionTreesReadEveryPrimitiveAndCell)
{
    CCollisionTree tree;
    const Read r = readInto(tree, nav::writeCollision(collision()), "tree.klz");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
    EXPECT_EQ(tree.version, 5u);
    ASSERT_EQ(tree.links.size(), 2u);
    EXPECT_EQ(tree.links[1].name, "house");
    EXPECT_EQ(tree.triangles.size(), 2u);
    EXPECT_EQ(tree.triangles[1].vertex[0], 2);
    EXPECT_EQ(tree.triangles[0].property.material, 7);
    ASSERT_EQ(tree.boxes.size(), 1u);
    EXPECT_FLOAT_EQ(tree.boxes[0].max.z, 5);
    ASSERT_EQ(tree.orientedBoxes.size(), 1u);
    ASSERT_EQ(tree.extendedBoxes.size(), 1u);
    EXPECT_FLOAT_EQ(tree.extendedBoxes[0].worldMin.x, 4) << "the local corners through the matrix";
    EXPECT_FLOAT_EQ(tree.extendedBoxes[0].worldMax.z, 7);
    EXPECT_FLOAT_EQ(tree.orientedBoxes[0].inverse.m[12], 5);
    ASSERT_EQ(tree.spheres.size(), 1u);
    EXPECT_FLOAT_EQ(tree.spheres[0].radius, 1.5f);
    ASSERT_EQ(tree.cylinders.size(), 1u);
    EXPECT_FLOAT_EQ(tree.cylinders[0].z, 4);
    EXPECT_EQ(tree.across, 4u);
    ASSERT_EQ(tree.cells.size(), 16u);
    // The cell of x -25..0, z -25..0 names the two triangles (every cell does) and the
    // sphere about the origin; the one of x 0..25, z 0..25 the box too.
    EXPECT_EQ(tree.cells[5].references, (std::vector<std::uint32_t>{0, 32, 0x82000000u}));
    const std::vector<std::uint32_t> &nextCell = tree.cells[10].references;
    EXPECT_NE(std::find(nextCell.begin(), nextCell.end(), 0x81000000u), nextCell.end());
    EXPECT_FLOAT_EQ(tree.cells[5].top, 10);
    EXPECT_EQ(tree.badReferences, 0u);
    EXPECT_EQ(tree.badLinks, 0u);
}

// A damaged file of any kind is one ERROR line naming it, or reads with its faults
// counted; cut at every length, with absurd counts or another magic, none reads outside
// its bytes or allocates what its bytes cannot hold.
TEST(Navigation, DamagedFilesAreRefusedWithOneLine)
{
    const std::vector<std::uint8_t> files[] = {
        nav::writeCheck(square()),
        nav::writeRoad(std::vector<nav::Crossing>(2), std::vector<nav::RoadPoint>(3)),
        nav::writeCollision(collision())};
    const char *names[] = {"check.bin", "road.bin", "tree.klz"};
    auto readAny = [](int kind, const std::vector<std::uint8_t> &bytes) {
        if (kind == 0) {
            CCheckGraph g;
            return readInto(g, bytes, "x");
        }
        if (kind == 1) {
            CRoadNetwork n;
            return readInto(n, bytes, "x");
        }
        CCollisionTree t;
        return readInto(t, bytes, "x");
    };
    for (int kind = 0; kind < 3; ++kind) {
        const std::vector<std::uint8_t> &whole = files[kind];
        for (std::size_t cut = 0; cut < whole.size(); ++cut) {
            const Read r = readAny(
                kind, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
            EXPECT_FALSE(r.ok) << names[kind] << " cut at " << cut;
            EXPECT_EQ(r.error.rfind(std::string("ERROR: ") + names[kind] + ": \"x\": ", 0), 0u) << r.error;
        }
        std::vector<std::uint8_t> absurd = whole;
        for (std::size_t at : {4, 5, 6, 7})
            absurd[at] = 0xff; // the point count, the version, the grid offset
        EXPECT_FALSE(readAny(kind, absurd).ok) << names[kind];
        std::vector<std::uint8_t> magic = whole;
        magic[0] ^= 0x5a;
        EXPECT_FALSE(readAny(kind, magic).ok) << names[kind];
    }
    // A grid of 2^32 - 1 by 2^32 - 1 cells: a count whose bytes no sum may wrap.
    std::vector<std::uint8_t> huge = files[2];
    std::uint32_t grid;
    std::memcpy(&grid, huge.data() + 8, 4);
    ASSERT_LT(grid + 32u, huge.size());
    std::memset(huge.data() + grid + 24, 0xff, 8); // cells across and along
    const Read hugeGrid = readAny(2, huge);
    EXPECT_FALSE(hugeGrid.ok);
    EXPECT_NE(hugeGrid.error.find("cells"), std::string::npos) << hugeGrid.error;
    // A cell that names a primitive past its array is counted, not followed.
    std::vector<std::uint8_t> tree = files[2];
    const std::uint32_t past = 0x82000000u | 24u * 9;
    CCollisionTree good;
    std::vector<std::string> warnings;
    ASSERT_TRUE(good.read(tree.data(), tree.size(), "x", warnings));
    // The last cell's last reference (the sphere's) is the last u32 before its flags.
    const std::size_t at = tree.size() - 8 /* flags, 7 rounded up */ - 4;
    std::memcpy(tree.data() + at, &past, 4);
    CCollisionTree counted;
    ASSERT_TRUE(counted.read(tree.data(), tree.size(), "x", warnings));
    EXPECT_EQ(counted.badReferences, 1u);
    // The last cell claiming more references than its bytes hold is refused before
    // anything is sized by the claim.
    const std::size_t n = good.cells.back().references.size();
    const std::size_t lastCell = files[2].size() - (n + 3) / 4 * 4 - 4 * n - 16;
    std::vector<std::uint8_t> claiming = files[2];
    std::uint32_t claim = 0;
    std::memcpy(&claim, claiming.data() + lastCell, 4);
    ASSERT_EQ(claim, n) << "the last cell's count";
    claim = 1000;
    std::memcpy(claiming.data() + lastCell, &claim, 4);
    const Read refused = readAny(2, claiming);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("A cell's references run past the end of the file"), std::string::npos)
        << refused.error;
}

// Links that share one record are decoded once and keep the reader's memory within the
// file's: a few may share a name, thousands sharing a long one are refused.
TEST(Navigation, CollisionLinksSharingOneNameStayWithinTheFile)
{
    nav::Collision c = collision();
    c.shareFirstLink = true;
    c.links.assign(3, c.links[0]);
    CCollisionTree few;
    const Read shared = readInto(few, nav::writeCollision(c), "x");
    ASSERT_TRUE(shared.ok) << shared.error;
    ASSERT_EQ(few.links.size(), 3u);
    EXPECT_EQ(few.links[2].name, few.links[0].name);
    EXPECT_EQ(few.links[2].kind, few.links[0].kind);

    c.links.assign(20000, std::string(20000, 'n')); // 400 MB of copies from an 80 KB file
    CCollisionTree many;
    const Read r = readInto(many, nav::writeCollision(c), "x");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("names repeat beyond what the file holds"), std::string::npos) << r.error;
    EXPECT_TRUE(many.links.empty());
}

// Links that meet at one point are paired with their way back once, not by a search of
// the hub's links for each of them. (A point stores at most 255 links of its own; the
// links that arrive at it are as many as the file holds.)
TEST(Navigation, ALinksWayBackIsFoundOnceEvenAtAHub)
{
    std::vector<nav::CheckPoint> points(5001);
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i].position = {static_cast<float>(i % 100), 0, static_cast<float>(i / 100)};
        points[i].id = static_cast<std::uint16_t>(i + 1);
    }
    for (std::size_t i = 1; i <= 200; ++i)
        nav::connect(points, 0, i, 0x0001, i % 2 == 0); // both ways, every other one closed one way
    for (std::size_t i = 201; i < points.size(); ++i)
        points[i].connections.push_back({points[0].id, 0x0001, -1}); // to the hub alone
    CCheckGraph graph;
    const Read r = readInto(graph, nav::writeCheck(points), "x");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(graph.pairCount(), 5000u);
    ASSERT_EQ(graph.reverseOf.size(), graph.connections.size());
    std::size_t paired = 0;
    for (std::size_t i = 0; i < graph.connections.size(); ++i) {
        const CCheckConnection &c = graph.connections[i];
        const CCheckConnection *back = graph.reverse(i);
        const bool hubPair = (c.from == 0 && c.to <= 200) || (c.to == 0 && c.from <= 200);
        ASSERT_EQ(back != nullptr, hubPair) << i;
        if (!back)
            continue;
        ++paired;
        EXPECT_EQ(back->from, c.to);
        EXPECT_EQ(back->to, c.from);
    }
    EXPECT_EQ(paired, 400u);
}
