#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Writers of a mission's check.bin (waypoint graph), road.bin (road network) and
// tree.klz (static collision), in the layouts the game reads; the fields no reader
// uses are written as the game's own tools leave them (0xCC pads, zeroed pointers).
namespace gamewriter::navigation {

using Vec3 = std::array<float, 3>;

struct CheckConnection {
    std::uint16_t neighbour = 0; // the neighbour's point ID
    std::uint16_t flags = 0x0001;
    float cost = -1; // negative: the distance between the two points
};
struct CheckPoint {
    Vec3 position{0, 0, 0};
    std::uint16_t flags = 0x0001, id = 0, radius = 50;
    std::uint8_t distance = 0, searchRange = 0x1a;
    std::vector<CheckConnection> connections;
    int capacity = -1; // byte 28; -1: the connection count
};
std::vector<std::uint8_t> writeCheck(const std::vector<CheckPoint> &points);
// Joins two points both ways with a connection of `kind`; with `oneWay`, the direction
// from b to a is the closed one.
void connect(std::vector<CheckPoint> &points, std::size_t a, std::size_t b, std::uint16_t kind,
             bool oneWay = false);

struct RoadLane {
    std::uint8_t kind = 2;
    float width = 3.5f;
};
struct RoadSlot {
    std::uint16_t otherEnd = 0xffff; // tagged: 0x8000 | road point, or a crossing
    float length = 0, angle = 0;
    std::uint8_t claim = 0;
    std::uint16_t capacity = 100, cars = 0;
    std::array<RoadLane, 4> lanes{RoadLane{2, 3.5f}, RoadLane{2, 3.5f}, RoadLane{0, 0}, RoadLane{0, 0}};
};
struct Crossing {
    Vec3 position{0, 0, 0};
    bool trafficLights = false;
    float speed = 13.3f;
    std::array<std::uint16_t, 4> firstPoint{0xffff, 0xffff, 0xffff, 0xffff};
    std::array<RoadSlot, 4> roads;
};
struct RoadPoint {
    Vec3 position{0, 0, 0};
    float speed = 13.3f;
    std::uint16_t previous = 0xffff, next = 0xffff, behind = 0xffff, ahead = 0xffff;
};
std::vector<std::uint8_t> writeRoad(const std::vector<Crossing> &crossings,
                                    const std::vector<RoadPoint> &points);

struct CollisionTriangle {
    std::uint8_t material = 1;
    std::array<std::uint16_t, 3> vertex{0, 1, 2};
    std::uint16_t link = 0;
    std::array<float, 4> plane{0, 1, 0, 0};
};
struct CollisionBox {
    std::uint8_t material = 2;
    std::uint32_t link = 0;
    Vec3 min{0, 0, 0}, max{1, 1, 1};
};
struct CollisionOrientedBox {
    std::uint8_t material = 3;
    std::uint32_t link = 0;
    Vec3 localMin{-1, -1, -1}, localMax{1, 1, 1};
    std::array<float, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool extended = false; // an XT-OBB: its world box is written too
};
struct CollisionSphere {
    std::uint8_t material = 4;
    std::uint32_t link = 0;
    Vec3 centre{0, 0, 0};
    float radius = 1;
};
struct CollisionCylinder {
    std::uint8_t material = 5;
    std::uint32_t link = 0;
    float x = 0, z = 0, radius = 0.5f;
};
struct Collision {
    std::vector<std::string> links; // frame names (meshes of scene.4ds)
    bool shareFirstLink = false;    // every table entry points at the first link's record
    std::vector<CollisionTriangle> triangles;
    std::vector<CollisionBox> boxes;
    std::vector<CollisionOrientedBox> orientedBoxes; // OBBs and XT-OBBs
    std::vector<CollisionSphere> spheres;
    std::vector<CollisionCylinder> cylinders;
    float minX = -50, minZ = -50, maxX = 50, maxZ = 50;
    std::uint32_t across = 4, along = 4;
    float cellTop = 10;
};
// Every primitive is referenced by each cell its bounds touch (a triangle by every cell,
// as its place needs the scene's meshes).
std::vector<std::uint8_t> writeCollision(const Collision &collision);

} // namespace gamewriter::navigation
