/*
 * Decodes check.bin, road.bin and tree.klz from bytes in memory into vectors of plain records,
 * then tests how those records refer to one another. Each read() clears its object first and holds
 * the stored counts against the bytes left before it makes room for them. A file that fails such a
 * test gives one ERROR line, an empty object and false. References that lead nowhere, leftover
 * bytes and coordinates out of range are only tallied into WARNING lines, and the read still
 * returns true. So a caller that got true may still hold references without a target.
 */
#include "formats/Navigation.h"

#include "engine/ByteReader.h"
#include "engine/TextHelpers.h"

#include <cstring>
#include <unordered_map>

namespace {

// One line for the records of a file that lie nowhere.
void sayUnplaced(const char *file, const std::string &name, std::size_t count, const char *what,
                 std::vector<std::string> &messages)
{
    // A count of zero says nothing, so callers hand over their tally untested.
    if (count)
        messages.push_back(std::string("WARNING: ") + file + ": \"" + printableName(name) +
                           "\": " + std::to_string(count) + " " + what +
                           " at coordinates that are no numbers or lie beyond 10,000,000 units; they are "
                           "neither drawn nor picked!");
}

// Only builds the text; the caller adds it to the messages. The exclamation mark is put on here,
// so `what` comes without closing punctuation.
std::string refusal(const char *file, const std::string &name, const std::string &what)
{
    return std::string("ERROR: ") + file + ": \"" + printableName(name) + "\": " + what + "!";
}

} // namespace

// ---- check.bin ----

const char *CCheckGraph::readingName(Reading reading) { return reading == BY_ID ? "id" : "index"; }

// checkKindOf() casts the row number to CheckKind, so the rows must stay in the order of that
// enum. The order is also the precedence when several flag bits are set. Stations have a kind of
// their own but share the rail group.
const CCheckKindRow CHECK_KINDS[CHECK_KIND_COUNT] = {{CHECK_PEDESTRIAN, "pedestrian", CHECK_GROUP_PEDESTRIAN},
                                                     {CHECK_AI, "ai", CHECK_GROUP_AI},
                                                     {CHECK_RAIL, "rail", CHECK_GROUP_RAIL},
                                                     {CHECK_STATION, "station", CHECK_GROUP_RAIL},
                                                     {CHECK_SPECIAL, "special", CHECK_GROUP_OTHER},
                                                     {0, "other", CHECK_GROUP_OTHER}};

const char *const CHECK_GROUP_NAMES[CHECK_GROUP_COUNT] = {"pedestrian", "ai", "rail", "other"};

// The first row whose bit is set wins: flags with both the pedestrian and the AI bit give
// pedestrian. With no bit matched the loop stops at CHECK_KIND_OTHER without testing that row,
// whose flag of 0 could not match anyway.
CheckKind checkKindOf(std::uint16_t flags)
{
    int k = 0;
    while (k < CHECK_KIND_OTHER && !(flags & CHECK_KINDS[k].flag))
        ++k;
    return static_cast<CheckKind>(k);
}

const char *checkKindName(std::uint16_t flags) { return CHECK_KINDS[checkKindOf(flags)].name; }

CheckGroup checkGroupOf(std::uint16_t flags) { return CHECK_KINDS[checkKindOf(flags)].group; }

// The points come first and carry only the number of their connections; the connections of all
// points follow in one run. chooseReading() has to come before findReverses(), which works on the
// targets it sets, and both come before the warnings that quote their results.
bool CCheckGraph::read(const unsigned char *data, std::size_t size, const std::string &name,
                       std::vector<std::string> &messages)
{
    const std::uint32_t MAGIC = 0x01ABCEDF;
    // These sizes must equal what the loops below take per record; a connection is 2 + 2 + 4 = 8
    // bytes. A field added to a loop has to be added here too, or the size checks no longer hold.
    const std::size_t POINT_BYTES = 30, CONNECTION_BYTES = 8;
    *this = CCheckGraph();
    CBytes in(data, size);
    if (in.u32() != MAGIC || !in.ok()) {
        messages.push_back(refusal("check.bin", name, "Not a waypoint file (magic 0x01ABCEDF)"));
        return false;
    }
    const std::uint32_t count = in.u32();
    // Dividing the bytes left avoids a product that could overflow, and keeps a damaged count from
    // asking for a huge allocation. With 100 bytes left, 100 / 30 allows 3 points.
    if (!in.ok() || count > in.left() / POINT_BYTES) {
        messages.push_back(refusal("check.bin", name,
                                   "The file ends before its " + std::to_string(count) + " points (" +
                                       std::to_string(size) + " bytes)"));
        return false;
    }
    points.resize(count);
    std::size_t total = 0;
    for (CCheckPoint &p : points) {
        p.position = in.vector();
        p.flags = in.u16();
        p.id = in.u16();
        p.radius = in.u16();
        p.distance = in.u8();
        p.searchRange = in.u8();
        for (std::uint8_t &b : p.descriptor)
            b = in.u8();
        in.skip(4); // room for a pointer of the program that saved it
        p.capacity = in.u8();
        p.count = in.u8();
        // The running total is where this point's share of `connections` begins. Counts of 2, 0
        // and 3 give starts of 0, 2 and 2 and a total of 5; a point without connections has the
        // same start as the one after it.
        p.firstConnection = static_cast<std::uint32_t>(total);
        total += p.count;
        countMismatches += p.capacity != p.count;
    }
    // Only now is the total known, so the connections can be checked as a whole before room is
    // made for them. The points are already filled at this stage, hence the reset on failure.
    if (total > in.left() / CONNECTION_BYTES) {
        messages.push_back(refusal("check.bin", name,
                                   "The file ends before its " + std::to_string(total) + " connections (" +
                                       std::to_string(in.left()) + " bytes left)"));
        *this = CCheckGraph();
        return false;
    }
    connections.resize(total);
    // The file does not store which point a connection leaves from; that follows from its place in
    // the run. The index therefore goes through 0 to total - 1 without a gap, in the order of the
    // bytes.
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::uint32_t k = 0; k < points[i].count; ++k) {
            CCheckConnection &c = connections[points[i].firstConnection + k];
            c.neighbour = in.u16();
            c.flags = in.u16();
            c.cost = in.f32();
            c.from = static_cast<int>(i);
        }
    if (in.left() > 0)
        messages.push_back("WARNING: check.bin: \"" + printableName(name) +
                           "\": " + std::to_string(in.left()) + " bytes after the last connection!");
    chooseReading();
    findReverses();
    if (countMismatches)
        messages.push_back("WARNING: check.bin: \"" + printableName(name) +
                           "\": " + std::to_string(countMismatches) +
                           " points whose connection capacity differs from their count (the count is read)!");
    if (unresolved)
        messages.push_back("WARNING: check.bin: \"" + printableName(name) +
                           "\": " + std::to_string(unresolved) + " connections name no point (read by " +
                           readingName(reading) + ")!");
    std::size_t unplaced = 0;
    for (const CCheckPoint &p : points)
        unplaced += !placed(p);
    sayUnplaced("check.bin", name, unplaced, "points lie", messages);
    return true;
}

// A connection's neighbour may be a point's id or its index, and one reading is chosen for the
// whole graph. Ids are taken only if they are all different and every neighbour is one of them.
// With ids 10, 20, 30 and neighbours 20 and 30, the targets are points 1 and 2. If one neighbour
// were 2, everything would be read by index: 2 is then point 2, while 20 leads nowhere and becomes
// -1.
void CCheckGraph::chooseReading()
{
    std::unordered_map<std::uint16_t, int> byId;
    bool unique = true;
    // emplace() returns false in `second` for an id already present, and one such duplicate rules
    // out reading by id. It stands left of the && so that it runs for every point.
    for (std::size_t i = 0; i < points.size(); ++i)
        unique = byId.emplace(points[i].id, static_cast<int>(i)).second && unique;
    bool allKnown = true;
    for (const CCheckConnection &c : connections)
        allKnown = allKnown && byId.count(c.neighbour);
    reading = unique && allKnown ? BY_ID : BY_INDEX;
    unresolved = 0;
    for (CCheckConnection &c : connections) {
        // at() cannot throw here, because BY_ID is chosen only when every neighbour was found in
        // the map. Unresolved connections therefore occur only when reading by index.
        if (reading == BY_ID)
            c.to = byId.at(c.neighbour);
        else
            c.to = c.neighbour < points.size() ? static_cast<int>(c.neighbour) : -1;
        unresolved += c.to < 0;
    }
}

std::size_t CCheckGraph::pairCount() const
{
    // A pair stored both ways counts once: the direction from the lower index is the
    // one counted, and a connection whose reverse is missing counts alone.
    std::size_t pairs = 0;
    // Connections 0 to 1, 1 to 0 and 2 to 1 make two pairs: the first counts by its direction, the
    // second is dropped because its reverse exists, the third counts because nothing leads from 1
    // to 2.
    for (const CCheckConnection &c : connections) {
        if (c.to < 0)
            continue;
        if (c.from < c.to) {
            ++pairs;
            continue;
        }
        // A connection from a point to itself is its own reverse, so without the second test it
        // would never count.
        pairs += !reverse(static_cast<std::size_t>(&c - connections.data())) || c.from == c.to;
    }
    return pairs;
}

void CCheckGraph::findReverses()
{
    // The first connection of each (from, to), then each connection's way back.
    std::unordered_map<std::uint64_t, int> first;
    first.reserve(connections.size());
    // Packs both indices into one number, `from` in the upper 32 bits: 1 to 2 becomes
    // 0x0000000100000002. Going through uint32_t first keeps a sign from spreading into the upper
    // half.
    auto key = [](int from, int to) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(from)) << 32 |
               static_cast<std::uint32_t>(to);
    };
    // Unresolved connections are left out, so no key is made from -1. Where the same two points
    // are connected twice in one direction, emplace() keeps the earlier connection.
    for (std::size_t i = 0; i < connections.size(); ++i)
        if (connections[i].to >= 0)
            first.emplace(key(connections[i].from, connections[i].to), static_cast<int>(i));
    // Runs parallel to `connections`; -1 stands for no way back. It holds indices, so adding,
    // removing or reordering connections makes it stale until this method runs again.
    reverseOf.assign(connections.size(), -1);
    for (std::size_t i = 0; i < connections.size(); ++i) {
        const CCheckConnection &c = connections[i];
        if (c.to < 0)
            continue;
        const auto back = first.find(key(c.to, c.from));
        if (back != first.end())
            reverseOf[i] = back->second;
    }
}

// ---- road.bin ----

CRoadRef CRoadRef::decode(std::uint16_t value)
{
    // The top bit tells the two lists apart and the lower 15 bits are the index: 0x0005 is
    // crossing 5, 0x8005 is road point 5. 0xffff means no reference and must be tested first, or
    // it would come out as road point 32767.
    CRoadRef ref;
    if (value == 0xffff)
        return ref;
    ref.kind = value & 0x8000 ? ROAD_POINT : CROSSING;
    ref.index = value & 0x7fff;
    return ref;
}

std::string CRoadRef::text() const
{
    switch (kind) {
    case CROSSING: return "crossing " + std::to_string(index);
    case ROAD_POINT: return "road point " + std::to_string(index);
    default: return "none";
    }
}

// A crossing's road always has its full set of lane records in the file; those of kind 0 do not
// count as lanes.
int CRoadSlot::laneCount() const
{
    int n = 0;
    for (const CRoadLane &lane : lanes)
        n += lane.kind != 0;
    return n;
}

// A reference to nothing is valid, so an open end of a road is not reported as dangling.
bool CRoadNetwork::valid(const CRoadRef &ref) const
{
    if (ref.kind == CRoadRef::CROSSING)
        return static_cast<std::size_t>(ref.index) < crossings.size();
    if (ref.kind == CRoadRef::ROAD_POINT)
        return static_cast<std::size_t>(ref.index) < points.size();
    return true;
}

bool CRoadNetwork::read(const unsigned char *data, std::size_t size, const std::string &name,
                        std::vector<std::string> &messages)
{
    // A crossing is 28 bytes of its own plus four roads of 52, each road being 20 bytes and four
    // lanes of 8: 28 + 4 * 52 = 236. The bytes passed over by skip() are part of these sums, and
    // dropping a skip would shift every field after it.
    const std::size_t CROSSING_BYTES = 236, POINT_BYTES = 24;
    *this = CRoadNetwork();
    CBytes in(data, size);
    const std::uint32_t version = in.u32();
    if (!in.ok() || version != 2) {
        messages.push_back(refusal(
            "road.bin", name, "Not a road network of version 2 (version " + std::to_string(version) + ")"));
        return false;
    }
    const std::uint32_t crossingCount = in.u32();
    if (!in.ok() || crossingCount > in.left() / CROSSING_BYTES) {
        messages.push_back(refusal(
            "road.bin", name, "The file ends before its " + std::to_string(crossingCount) + " crossings"));
        return false;
    }
    crossings.resize(crossingCount);
    for (CRoadCrossing &c : crossings) {
        c.position = in.vector();
        c.trafficLights = in.u8();
        in.skip(3);
        c.speed = in.f32();
        for (std::uint16_t &first : c.firstPoint)
            first = in.u16();
        for (CRoadSlot &slot : c.roads) {
            slot.otherEnd = in.u16();
            in.skip(2);
            slot.length = in.f32();
            slot.angle = in.f32();
            slot.claim = in.u8();
            in.skip(1);
            slot.capacity = in.u16();
            slot.cars = in.u16();
            in.skip(2);
            for (CRoadLane &lane : slot.lanes) {
                lane.reservedA = in.u8();
                lane.reservedB = in.u8();
                lane.kind = in.u8();
                in.skip(1);
                lane.width = in.f32();
            }
        }
    }
    const std::uint32_t pointCount = in.u32();
    if (!in.ok() || pointCount > in.left() / POINT_BYTES) {
        // The crossings were already read by now; they are dropped so that a refused file does not
        // leave half a network behind.
        messages.push_back(refusal(
            "road.bin", name, "The file ends before its " + std::to_string(pointCount) + " road points"));
        *this = CRoadNetwork();
        return false;
    }
    points.resize(pointCount);
    for (CRoadPoint &p : points) {
        p.position = in.vector();
        p.speed = in.f32();
        p.previous = in.u16();
        p.next = in.u16();
        p.behind = in.u16();
        p.ahead = in.u16();
    }
    if (in.left() > 0)
        messages.push_back("WARNING: road.bin: \"" + printableName(name) +
                           "\": " + std::to_string(in.left()) + " bytes after the last road point!");
    // Only tallies; a dangling value stays in its record as it was read, so whoever follows one
    // has to ask valid() first.
    auto check = [this](std::uint16_t value) { dangling += !valid(CRoadRef::decode(value)); };
    for (const CRoadCrossing &c : crossings) {
        for (int s = 0; s < 4; ++s) {
            // firstPoint holds a plain road point index without the top bit, which decode() would
            // take for a crossing. The bit is set for the check only: 7 becomes 0x8007, road point
            // 7. 0xffff is passed on unchanged and still means none.
            check(c.firstPoint[s] == 0xffff ? 0xffff : static_cast<std::uint16_t>(c.firstPoint[s] | 0x8000));
            check(c.roads[s].otherEnd);
        }
    }
    for (const CRoadPoint &p : points)
        for (std::uint16_t value : {p.previous, p.next, p.behind, p.ahead})
            check(value);
    if (dangling)
        messages.push_back("WARNING: road.bin: \"" + printableName(name) + "\": " + std::to_string(dangling) +
                           " references to no crossing or road point!");
    std::size_t unplaced = 0;
    for (const CRoadCrossing &c : crossings)
        unplaced += !placed(c);
    for (const CRoadPoint &p : points)
        unplaced += !placed(p);
    sayUnplaced("road.bin", name, unplaced, "crossings and road points lie", messages);
    return true;
}

// ---- tree.klz ----

bool CCollisionTree::read(const unsigned char *data, std::size_t size, const std::string &name,
                          std::vector<std::string> &messages)
{
    *this = CCollisionTree();
    CBytes in(data, size);
    // Reports, clears the object and returns false, so every refusal below is a single return. The
    // text is complete before the reset, which is why it may quote members such as `version`.
    auto fail = [&](const std::string &what) {
        messages.push_back(refusal("tree.klz", name, what));
        *this = CCollisionTree();
        return false;
    };
    const unsigned char *magic = in.take(4);
    if (!magic || std::memcmp(magic, "GifC", 4) != 0)
        return fail("Not a collision file (magic GifC)");
    version = in.u32();
    if (version != 5)
        return fail("Collision version " + std::to_string(version) + " is not the game's (5)");
    const std::uint32_t gridOffset = in.u32(), linkCount = in.u32();
    in.skip(8);
    if (!in.ok() || linkCount > in.left() / 4)
        return fail("The file ends before its " + std::to_string(linkCount) + " links");
    // Both this and gridOffset count from the start of the file. The link records have to lie
    // between them, and since gridOffset is held to the file's size, the search for a name's end
    // stays inside the data.
    const std::size_t tableEnd = in.position() + static_cast<std::size_t>(linkCount) * 4;
    if (gridOffset < tableEnd || gridOffset > size)
        return fail("The grid lies outside the file");
    std::vector<std::uint32_t> linkOffsets(linkCount);
    for (std::uint32_t &offset : linkOffsets)
        offset = in.u32();
    links.resize(linkCount);
    // Links that share an offset share a record: each is decoded once, and the names'
    // copies may not outgrow the file (a long name shared by thousands of links would).
    std::unordered_map<std::uint32_t, std::size_t> firstAt;
    std::uint64_t nameBytes = 0;
    // For a file of 1,000 bytes this allows 67,536 bytes of names. Names at different offsets may
    // also overlap in the file, so the budget is charged for every link and not just for copies.
    const std::uint64_t nameBudget = 2 * static_cast<std::uint64_t>(size) + 65536;
    for (std::size_t i = 0; i < linkCount; ++i) {
        // A link lies between the table and the grid, its name ends inside it.
        if (linkOffsets[i] < tableEnd || static_cast<std::uint64_t>(linkOffsets[i]) + 4 > gridOffset)
            return fail("Link " + std::to_string(i) + " lies outside the links' place");
        // Remembers the first link at each offset. Offsets 100, 140, 100 decode links 0 and 1 and
        // make link 2 a copy of link 0.
        const auto known = firstAt.emplace(linkOffsets[i], i);
        if (known.second) {
            in.seek(linkOffsets[i]);
            links[i].kind = in.u32();
            const unsigned char *text = data + in.position();
            // What remains between the kind just read and the grid. It may be zero when the record
            // ends right at the grid; memchr() then finds nothing and the file is refused.
            const std::size_t room = gridOffset - in.position();
            const void *end = std::memchr(text, 0, room);
            if (!end)
                return fail("The name of link " + std::to_string(i) + " has no end");
            links[i].name.assign(reinterpret_cast<const char *>(text),
                                 static_cast<std::size_t>(static_cast<const unsigned char *>(end) - text));
        } else {
            links[i] = links[known.first->second];
        }
        nameBytes += links[i].name.size();
        if (nameBytes > nameBudget)
            return fail("The links' names repeat beyond what the file holds");
    }

    // The links may be stored in any order and repeated ones are not read again, so the reader can
    // stand anywhere before the grid and has to be placed.
    in.seek(gridOffset);
    minX = in.f32();
    minZ = in.f32();
    maxX = in.f32();
    maxZ = in.f32();
    cellWidth = in.f32();
    cellLength = in.f32();
    across = in.u32();
    along = in.u32();
    in.skip(16);
    std::uint32_t counts[7];
    for (int i = 0; i < 6; ++i) {
        counts[i] = in.u32();
        in.skip(4);
    }
    counts[6] = in.u32(); // world vertices
    in.skip(4);
    if (!in.ok())
        return fail("The file ends inside the grid's header");
    // The counts come in a different order from the records: extended boxes are counted before
    // boxes but stored after them, and spheres are stored last of the primitives. The loops below
    // follow the stored order and must not be sorted to match this one.
    const std::uint32_t triangleCount = counts[0], extendedCount = counts[1], boxCount = counts[2],
                        sphereCount = counts[3], orientedCount = counts[4], cylinderCount = counts[5],
                        vertexCount = counts[6];
    // Each kind's records against what is left, before anything is made; the cells
    // first, as their count is a product whose bytes could wrap the sum below.
    const std::uint64_t cellsWanted = static_cast<std::uint64_t>(across) * along;
    // Two 32-bit numbers multiplied in 64 bits cannot wrap. 16 is the least a cell takes: its
    // reference count, 8 skipped bytes and its top.
    if (cellsWanted > in.left() / 16)
        return fail("The file ends before its grid's " + std::to_string(cellsWanted) + " cells (" +
                    std::to_string(in.left()) + " bytes left)");
    // The factors are the record sizes the loops below consume, for example 184 for an extended
    // box: 4 + 4 + four vectors of 12 + two matrices of 64. The two lone fours are the words
    // skipped after the boundaries and after the vertices. The cells' references are not included;
    // each cell checks its own.
    const std::uint64_t needed =
        (static_cast<std::uint64_t>(across) + 1 + along + 1) * 4 + 4 +
        static_cast<std::uint64_t>(triangleCount) * 32 + static_cast<std::uint64_t>(boxCount) * 32 +
        static_cast<std::uint64_t>(extendedCount) * 184 + static_cast<std::uint64_t>(cylinderCount) * 20 +
        static_cast<std::uint64_t>(orientedCount) * 160 + static_cast<std::uint64_t>(sphereCount) * 24 +
        static_cast<std::uint64_t>(vertexCount) * 12 + 4 + cellsWanted * 16;
    if (needed > in.left())
        return fail("The file ends before its grid and primitives (" + std::to_string(needed) +
                    " bytes wanted, " + std::to_string(in.left()) + " left)");
    // One boundary more than cells: 3 cells across have 4.
    xBounds.resize(static_cast<std::size_t>(across) + 1);
    for (float &x : xBounds)
        x = in.f32();
    zBounds.resize(static_cast<std::size_t>(along) + 1);
    for (float &z : zBounds)
        z = in.f32();
    // The comparison is written as "not greater", so a value that is no number fails it as well as
    // an equal or falling one.
    for (std::vector<float> *bounds : {&xBounds, &zBounds})
        for (std::size_t i = 1; i < bounds->size(); ++i)
            if (!((*bounds)[i] > (*bounds)[i - 1]))
                return fail("The cells' boundaries do not increase");
    in.skip(4);
    // The four bytes that open every primitive's record, whatever its kind; it has to be called
    // before the record's other fields are read.
    auto property = [&in]() {
        CCollisionProperty p;
        p.kind = in.u8();
        p.sort = in.u8();
        p.flags = in.u8();
        p.material = in.u8();
        return p;
    };
    triangles.resize(triangleCount);
    for (CCollisionTriangle &t : triangles) {
        t.property = property();
        // Vertex and link numbers alternate in the file, so they cannot be read as two separate
        // runs.
        for (int k = 0; k < 3; ++k) {
            t.vertex[k] = in.u16();
            t.link[k] = in.u16();
        }
        for (float &value : t.plane)
            value = in.f32();
    }
    boxes.resize(boxCount);
    for (CCollisionBox &b : boxes) {
        b.property = property();
        b.link = in.u32();
        b.min = in.vector();
        b.max = in.vector();
    }
    // Extended and oriented boxes share one type. Only the extended ones store world corners, and
    // the `extended` mark is what tells placed() to look at them.
    extendedBoxes.resize(extendedCount);
    for (COrientedBox &b : extendedBoxes) {
        b.property = property();
        b.link = in.u32();
        b.extended = true;
        b.worldMin = in.vector();
        b.worldMax = in.vector();
        b.localMin = in.vector();
        b.localMax = in.vector();
        b.matrix = in.matrix();
        b.inverse = in.matrix();
    }
    cylinders.resize(cylinderCount);
    for (CCollisionCylinder &c : cylinders) {
        c.property = property();
        c.link = in.u32();
        c.x = in.f32();
        c.z = in.f32();
        c.radius = in.f32();
    }
    orientedBoxes.resize(orientedCount);
    for (COrientedBox &b : orientedBoxes) {
        b.property = property();
        b.link = in.u32();
        b.localMin = in.vector();
        b.localMax = in.vector();
        b.matrix = in.matrix();
        b.inverse = in.matrix();
    }
    spheres.resize(sphereCount);
    for (CCollisionSphere &s : spheres) {
        s.property = property();
        s.link = in.u32();
        s.centre = in.vector();
        s.radius = in.f32();
    }
    worldVertices.resize(vertexCount);
    for (CVector3 &v : worldVertices)
        v = in.vector();
    in.skip(4);
    cells.resize(static_cast<std::size_t>(cellsWanted));
    // What a reference's top byte names, and the size of one record of that kind.
    auto fits = [this](std::uint32_t reference) {
        // The top byte is the kind and the lower 24 bits are a byte offset into that kind's
        // records, not an index. 0x81000040 is a box at offset 64, and 64 / 32 makes it box 2,
        // which needs at least three boxes. All tags below 0x80 mean triangles.
        const std::uint32_t tag = reference >> 24, offset = reference & 0xffffffu;
        std::size_t records = 0, bytes = 0;
        if (tag < 0x80) {
            records = triangles.size();
            bytes = 32;
        } else if (tag == 0x80) {
            records = extendedBoxes.size();
            bytes = 184;
        } else if (tag == 0x81) {
            records = boxes.size();
            bytes = 32;
        } else if (tag == 0x82) {
            records = spheres.size();
            bytes = 24;
        } else if (tag == 0x83) {
            records = orientedBoxes.size();
            bytes = 160;
        } else if (tag == 0x84) {
            records = cylinders.size();
            bytes = 20;
        } else {
            return false;
        }
        // An offset that is no multiple of the record size would point into the middle of a
        // record, so it fits nothing either.
        return offset % bytes == 0 && offset / bytes < records;
    };
    for (CCollisionCell &cell : cells) {
        const std::uint32_t references = in.u32();
        in.skip(8); // pointers of the program that saved it
        cell.top = in.f32();
        // Each reference takes 5 bytes, 4 for itself and 1 for its flag, so the count is held
        // against that before the list is made.
        if (!in.ok() || references > in.left() / 5)
            return fail("A cell's references run past the end of the file");
        cell.references.resize(references);
        for (std::uint32_t &reference : cell.references) {
            reference = in.u32();
            // A reference that fits nothing is counted but stays in the cell's list.
            badReferences += !fits(reference);
        }
        in.skip(references);               // a flag byte per reference
        // 5 references have 5 flag bytes and 3 of padding. The outer remainder turns the 4 that a
        // full multiple would give into 0.
        in.skip((4 - references % 4) % 4); // to a multiple of four
        if (!in.ok())
            return fail("A cell runs past the end of the file");
    }
    auto linkKnown = [this](std::uint32_t link) { return link < links.size(); };
    // WORLD_VERTEX_LINK in the first link says that the triangle's vertices are in worldVertices
    // and belong to no frame, so it is not a bad link.
    for (const CCollisionTriangle &t : triangles)
        badLinks += t.link[0] != WORLD_VERTEX_LINK && !linkKnown(t.link[0]);
    for (const CCollisionBox &b : boxes)
        badLinks += !linkKnown(b.link);
    for (const std::vector<COrientedBox> *list : {&extendedBoxes, &orientedBoxes})
        for (const COrientedBox &b : *list)
            badLinks += !linkKnown(b.link);
    for (const CCollisionCylinder &c : cylinders)
        badLinks += !linkKnown(c.link);
    for (const CCollisionSphere &s : spheres)
        badLinks += !linkKnown(s.link);
    if (badReferences)
        messages.push_back("WARNING: tree.klz: \"" + printableName(name) +
                           "\": " + std::to_string(badReferences) + " cell references to no primitive!");
    if (badLinks)
        messages.push_back("WARNING: tree.klz: \"" + printableName(name) + "\": " + std::to_string(badLinks) +
                           " primitives linked to no frame!");
    std::size_t unplaced = 0;
    // Only triangles made of world vertices have coordinates in this file that can be tested.
    // Indices past the end of the vertex list are passed over, and the break counts a triangle
    // once however many of its corners are out of range.
    for (const CCollisionTriangle &t : triangles)
        if (t.link[0] == WORLD_VERTEX_LINK)
            for (std::uint16_t v : t.vertex)
                if (v < worldVertices.size() && !isPlace(worldVertices[v])) {
                    ++unplaced;
                    break;
                }
    for (const CCollisionBox &b : boxes)
        unplaced += !placed(b);
    for (const std::vector<COrientedBox> *list : {&extendedBoxes, &orientedBoxes})
        for (const COrientedBox &b : *list)
            unplaced += !placed(b);
    for (const CCollisionCylinder &c : cylinders)
        unplaced += !placed(c);
    for (const CCollisionSphere &s : spheres)
        unplaced += !placed(s);
    sayUnplaced("tree.klz", name, unplaced, "primitives lie", messages);
    return true;
}

// Tests every value of the matrix along with the corners, as one value that is no number would
// spoil any point put through it. The world corners count only for extended boxes, because the
// reader does not fill them for the others.
bool placed(const COrientedBox &b)
{
    for (float v : b.matrix.m)
        if (!isPlace(v))
            return false;
    return isPlace(b.localMin) && isPlace(b.localMax) &&
           (!b.extended || (isPlace(b.worldMin) && isPlace(b.worldMax)));
}
