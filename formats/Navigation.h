#pragma once

#include "math/CMatrix4.h"
#include "math/CVector3.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A mission's hidden data beside scene2.bin: the waypoint graph people, cars and trams
// walk (check.bin), the traffic road network (road.bin) and the static collision
// (tree.klz). Each reader takes a file's bytes and fills plain records; every count is
// checked against the bytes left before anything is allocated, every reference against
// what it refers to. A damaged file is refused with one ERROR line naming it; smaller
// faults are counted and said as warnings. Positions are in the game's world space, as
// scene2.bin's placements are.

// ---- check.bin ----

enum : std::uint16_t {
    CHECK_PEDESTRIAN = 0x0001,
    CHECK_AI = 0x0002,
    CHECK_RAIL = 0x0004,
    CHECK_STATION = 0x0008,
    CHECK_SPECIAL = 0x0010,
};
// Connection flags: one kind bit (the first four of the point categories' values), and
// the direction that may not be travelled.
enum : std::uint16_t { LINK_ONE_WAY = 0x0080 };

struct CCheckPoint {
    CVector3 position;
    std::uint16_t flags = 0, id = 0;
    std::uint16_t radius = 0; // hundredths of a unit
    std::uint8_t distance = 0, searchRange = 0;
    std::uint8_t descriptor[4] = {};
    std::uint8_t capacity = 0, count = 0; // byte 28 and byte 29 (the count that is read)
    std::uint32_t firstConnection = 0;    // into CCheckGraph::connections
};

struct CCheckConnection {
    std::uint16_t neighbour = 0, flags = 0;
    float cost = 0;
    int from = -1, to = -1; // point indices; `to` -1 when the neighbour names no point
};

struct CCheckGraph {
    // How a connection names its neighbour, which the format leaves open: the game
    // searches the points by ID, some readers take an array index. Chosen per file, in
    // `chooseReading`: by ID when the IDs are unique and every neighbour is one of them,
    // otherwise by index.
    enum Reading { BY_ID, BY_INDEX };
    std::vector<CCheckPoint> points;
    std::vector<CCheckConnection> connections;
    Reading reading = BY_ID;
    std::size_t unresolved = 0;                      // connections whose neighbour names no point
    std::size_t countMismatches = 0;                 // points whose bytes 28 and 29 differ
    static const char *readingName(Reading reading); // "id", "index"

    // What the file says goes to `messages` in reading order; false for a file that
    // cannot be read, its last line then the one ERROR line that says why
    // ("ERROR: check.bin: "NAME": ...!"). The road and collision readers do the same.
    bool read(const unsigned char *data, std::size_t size, const std::string &name,
              std::vector<std::string> &messages);
    // Connections counted once per pair of points (both directions are stored).
    std::size_t pairCount() const;
    // Per connection, the first stored the other way (from its `to` back to its `from`),
    // or -1: found once, so a point where thousands of links meet costs no search each.
    std::vector<int> reverseOf;
    const CCheckConnection *reverse(std::size_t connection) const
    {
        return connection < reverseOf.size() && reverseOf[connection] >= 0
                   ? &connections[static_cast<std::size_t>(reverseOf[connection])]
                   : nullptr;
    }

private:
    void chooseReading();
    void findReverses();
};

// The kinds of waypoints and links, by the first of their flags in this order: what they
// are called and the group the viewer shows them by (stations with the rails, special
// ones with the others). Colours, counts, filters and the export go by this one table.
enum CheckKind {
    CHECK_KIND_PEDESTRIAN,
    CHECK_KIND_AI,
    CHECK_KIND_RAIL,
    CHECK_KIND_STATION,
    CHECK_KIND_SPECIAL,
    CHECK_KIND_OTHER,
    CHECK_KIND_COUNT
};
enum CheckGroup {
    CHECK_GROUP_PEDESTRIAN,
    CHECK_GROUP_AI,
    CHECK_GROUP_RAIL,
    CHECK_GROUP_OTHER,
    CHECK_GROUP_COUNT
};
struct CCheckKindRow {
    std::uint16_t flag; // 0 for the others
    const char *name;
    CheckGroup group;
};
extern const CCheckKindRow CHECK_KINDS[CHECK_KIND_COUNT];
extern const char *const CHECK_GROUP_NAMES[CHECK_GROUP_COUNT]; // "pedestrian", "ai", "rail", "other"
CheckKind checkKindOf(std::uint16_t flags);
// "pedestrian", "ai", "rail", "station", "special", or "other".
const char *checkKindName(std::uint16_t flags);
CheckGroup checkGroupOf(std::uint16_t flags);

// ---- road.bin ----

// A reference into the road network: crossings and road points share one 16-bit space.
struct CRoadRef {
    enum Kind { NONE, CROSSING, ROAD_POINT };
    Kind kind = NONE;
    int index = -1;
    static CRoadRef decode(std::uint16_t value);
    std::string text() const; // "crossing 17", "road point 1234", "none"
};

struct CRoadLane {
    std::uint8_t reservedA = 0, reservedB = 0, kind = 0;
    float width = 0;
};

struct CRoadSlot {
    std::uint16_t otherEnd = 0xffff;
    float length = 0, angle = 0; // angle in radians
    std::uint8_t claim = 0;
    std::uint16_t capacity = 0, cars = 0;
    CRoadLane lanes[4];
    bool used() const { return otherEnd != 0xffff; }
    int laneCount() const; // lanes of a kind other than 0
};

struct CRoadCrossing {
    CVector3 position;
    std::uint8_t trafficLights = 0;
    float speed = 0; // as stored (metres per second by the game's reading)
    std::uint16_t firstPoint[4] = {0xffff, 0xffff, 0xffff, 0xffff};
    CRoadSlot roads[4]; // the roads that leave it
};

struct CRoadPoint {
    CVector3 position;
    float speed = 0;
    std::uint16_t previous = 0xffff, next = 0xffff, behind = 0xffff, ahead = 0xffff;
};

struct CRoadNetwork {
    std::vector<CRoadCrossing> crossings;
    std::vector<CRoadPoint> points;
    std::size_t dangling = 0; // references to a crossing or road point that is not there
    bool read(const unsigned char *data, std::size_t size, const std::string &name,
              std::vector<std::string> &messages);
    bool valid(const CRoadRef &ref) const;
};

// km/h from the stored speed, read as metres per second (the game's own reading).
inline float speedKmh(float stored) { return stored * 3.6f; }

// ---- tree.klz ----

struct CCollisionLink {
    std::uint32_t kind = 0;
    std::string name; // a frame of the scene (a mesh of scene.4ds)
};

// The word every primitive starts with: its kind, sort info, flags and surface material.
struct CCollisionProperty {
    std::uint8_t kind = 0, sort = 0, flags = 0, material = 0;
};

struct CCollisionTriangle {
    CCollisionProperty property;
    std::uint16_t vertex[3] = {}, link[3] = {}; // vertex of LOD 0 of the linked mesh
    float plane[4] = {};
};
struct CCollisionBox { // AABB: world corners
    CCollisionProperty property;
    std::uint32_t link = 0;
    CVector3 min, max;
};
struct COrientedBox { // OBB, and XT-OBB with its world box too
    CCollisionProperty property;
    std::uint32_t link = 0;
    bool extended = false;
    CVector3 worldMin, worldMax; // XT-OBB only
    CVector3 localMin, localMax;
    CMatrix4 matrix, inverse;
};
struct CCollisionCylinder { // vertical; the file stores no height
    CCollisionProperty property;
    std::uint32_t link = 0;
    float x = 0, z = 0, radius = 0;
};
struct CCollisionSphere {
    CCollisionProperty property;
    std::uint32_t link = 0;
    CVector3 centre;
    float radius = 0;
};
struct CCollisionCell {
    float top = 0; // the cell's top height (read at +12 of its header)
    std::vector<std::uint32_t> references;
};

struct CCollisionTree {
    enum { WORLD_VERTEX_LINK = 0x7fff };
    std::uint32_t version = 0;
    std::vector<CCollisionLink> links;
    float minX = 0, minZ = 0, maxX = 0, maxZ = 0, cellWidth = 0, cellLength = 0;
    std::uint32_t across = 0, along = 0; // cells in x and z
    std::vector<float> xBounds, zBounds;
    std::vector<CCollisionTriangle> triangles;
    std::vector<CCollisionBox> boxes;
    std::vector<COrientedBox> extendedBoxes, orientedBoxes;
    std::vector<CCollisionCylinder> cylinders;
    std::vector<CCollisionSphere> spheres;
    std::vector<CVector3> worldVertices;
    std::vector<CCollisionCell> cells; // across × along, row by row (z × across + x)
    std::size_t badReferences = 0;     // cell references of no known kind or outside their array
    std::size_t badLinks = 0;          // primitives whose link is no link of the file
    bool read(const unsigned char *data, std::size_t size, const std::string &name,
              std::vector<std::string> &messages);
};

// Where a record lies, when it lies anywhere: every coordinate a number within
// PLACE_LIMIT of the origin (the game's world spans a few thousand units). Records
// elsewhere (NaN, infinity, 1e36: a damaged file) are kept, said once per file, and
// neither drawn nor picked.
const float PLACE_LIMIT = 1e7f;
inline bool isPlace(float v) { return v >= -PLACE_LIMIT && v <= PLACE_LIMIT; } // false for NaN
inline bool isPlace(const CVector3 &p) { return isPlace(p.x) && isPlace(p.y) && isPlace(p.z); }
inline bool placed(const CCheckPoint &p) { return isPlace(p.position); }
inline bool placed(const CRoadCrossing &c) { return isPlace(c.position); }
inline bool placed(const CRoadPoint &p) { return isPlace(p.position); }
inline bool placed(const CCollisionBox &b) { return isPlace(b.min) && isPlace(b.max); }
bool placed(const COrientedBox &b);
inline bool placed(const CCollisionCylinder &c) { return isPlace(c.x) && isPlace(c.z) && isPlace(c.radius); }
inline bool placed(const CCollisionSphere &s) { return isPlace(s.centre) && isPlace(s.radius); }
