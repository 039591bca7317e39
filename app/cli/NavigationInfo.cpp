#include "app/cli/NavigationInfo.h"
#include "engine/TextHelpers.h"

#include "formats/Navigation.h"

#include <QJsonArray>

#include <map>

namespace {

// A float as JSON prints it in the digits it holds (13.3, not 13.300000190734863).
double number(float value) { return QString::number(static_cast<double>(value), 'g', 7).toDouble(); }

// Rounds to seven digits through number, unlike the helper of the same name in ModelInfo.cpp,
// which writes the float's whole double value: 0.1f comes out as 0.1 here and as
// 0.10000000149011612 there.
QJsonArray triple(const CVector3 &v) { return QJsonArray{number(v.x), number(v.y), number(v.z)}; }

// Pads with zeros to at least four digits and does not cut longer values: 255 gives "0x00ff" and
// 0x12345 gives "0x12345".
QString hex(unsigned value) { return QStringLiteral("0x%1").arg(value, 4, 16, QLatin1Char('0')); }

// Entries whose count is zero are written too, so the kinds the callers put in beforehand show up
// in the JSON even when nothing of that kind exists.
QJsonObject countsOf(const std::map<std::string, int> &counts)
{
    QJsonObject out;
    for (const auto &entry : counts)
        out[QString::fromStdString(entry.first)] = entry.second;
    return out;
}

void checkInfo(const CCheckGraph &graph, bool records, QJsonObject &json)
{
    // Every kind is counted, the others only when there are some; links are of no station.
    std::map<std::string, int> points, connections;
    for (int k = 0; k < CHECK_KIND_OTHER; ++k) {
        points[CHECK_KINDS[k].name] = 0;
        if (k != CHECK_KIND_STATION)
            connections[CHECK_KINDS[k].name] = 0;
    }
    for (const CCheckPoint &p : graph.points)
        ++points[checkKindName(p.flags)];
    // Each pair once, by the kind of its lower point's direction; one-way pairs are those
    // with exactly one direction closed.
    int oneWay = 0;
    for (const CCheckConnection &c : graph.connections) {
        if (c.to < 0 || c.from > c.to)
            continue;
        const std::string kind = checkKindName(static_cast<std::uint16_t>(c.flags & ~CHECK_STATION));
        ++connections[kind];
        const CCheckConnection *back = graph.reverse(static_cast<std::size_t>(&c - graph.connections.data()));
        const bool backFound = back != nullptr, backClosed = back && (back->flags & LINK_ONE_WAY);
        oneWay += backFound && ((c.flags & LINK_ONE_WAY) != 0) != backClosed;
    }
    json["points"] = static_cast<double>(graph.points.size());
    json["connections"] = static_cast<double>(graph.pairCount());
    json["connectionsStored"] = static_cast<double>(graph.connections.size());
    json["pointsByKind"] = countsOf(points);
    json["connectionsByKind"] = countsOf(connections);
    json["oneWay"] = oneWay;
    json["neighbourReading"] = CCheckGraph::readingName(graph.reading);
    json["unresolved"] = static_cast<double>(graph.unresolved);
    json["countMismatches"] = static_cast<double>(graph.countMismatches);
    if (!records)
        return;
    QJsonArray list;
    for (std::size_t i = 0; i < graph.points.size(); ++i) {
        const CCheckPoint &p = graph.points[i];
        QJsonArray links;
        for (std::uint32_t k = 0; k < p.count; ++k) {
            const CCheckConnection &c = graph.connections[p.firstConnection + k];
            links.append(QJsonObject{{"neighbour", c.neighbour},
                                     {"to", c.to},
                                     {"flags", hex(c.flags)},
                                     {"kind", checkKindName(c.flags)},
                                     {"oneWay", (c.flags & LINK_ONE_WAY) != 0},
                                     {"cost", number(c.cost)}});
        }
        list.append(QJsonObject{{"index", static_cast<double>(i)},
                                {"id", p.id},
                                {"position", triple(p.position)},
                                {"flags", hex(p.flags)},
                                {"kind", checkKindName(p.flags)},
                                {"radius", p.radius / 100.0},
                                {"connections", links}});
    }
    json["records"] = list;
}

// Fills json from a road network that has been read: totals first, then with records the crossings
// and the road points as two lists inside "records".
void roadInfo(const CRoadNetwork &road, bool records, QJsonObject &json)
{
    // Counts the crossings that have traffic lights, not the lights themselves: a crossing whose
    // trafficLights is 3 adds 1.
    int lights = 0;
    for (const CRoadCrossing &c : road.crossings)
        lights += c.trafficLights != 0;
    json["crossings"] = static_cast<double>(road.crossings.size());
    json["roadPoints"] = static_cast<double>(road.points.size());
    json["trafficLights"] = lights;
    json["dangling"] = static_cast<double>(road.dangling);
    json["speedReading"] = QStringLiteral("metres per second (the game's reading); km/h = 3.6 times");
    if (!records)
        return;
    // Turns a packed 16-bit reference into text. One that does not lead to anything in this
    // network keeps its text and gets " (missing)" added, so broken references can be searched for
    // in the output.
    auto name = [&road](std::uint16_t value) {
        const CRoadRef ref = CRoadRef::decode(value);
        return QString::fromStdString(road.valid(ref) ? ref.text() : ref.text() + " (missing)");
    };
    QJsonArray crossings;
    for (std::size_t i = 0; i < road.crossings.size(); ++i) {
        const CRoadCrossing &c = road.crossings[i];
        QJsonArray roads;
        // A crossing has four fixed slots, and unused ones are left out. The slot number is
        // therefore written with each road: with slots 0 and 2 in use, the list has two entries,
        // marked 0 and 2.
        for (int s = 0; s < 4; ++s) {
            const CRoadSlot &slot = c.roads[s];
            if (!slot.used())
                continue;
            // firstPoint is stored without the high bit that the reference passed to name carries,
            // so it is set here: 5 becomes 0x8005. The value 0xffff is passed on unchanged.
            roads.append(
                QJsonObject{{"slot", s},
                            {"to", name(slot.otherEnd)},
                            {"firstPoint", name(c.firstPoint[s] == 0xffff
                                                    ? 0xffff
                                                    : static_cast<std::uint16_t>(c.firstPoint[s] | 0x8000))},
                            {"angle", number(slot.angle)},
                            {"length", number(slot.length)},
                            {"lanes", slot.laneCount()}});
        }
        crossings.append(QJsonObject{{"index", static_cast<double>(i)},
                                     {"position", triple(c.position)},
                                     {"trafficLights", c.trafficLights != 0},
                                     {"speed", number(c.speed)},
                                     {"speedKmh", number(speedKmh(c.speed))},
                                     {"roads", roads}});
    }
    QJsonArray points;
    for (std::size_t i = 0; i < road.points.size(); ++i) {
        const CRoadPoint &p = road.points[i];
        points.append(QJsonObject{{"index", static_cast<double>(i)},
                                  {"position", triple(p.position)},
                                  {"speed", number(p.speed)},
                                  {"speedKmh", number(speedKmh(p.speed))},
                                  {"previous", name(p.previous)},
                                  {"next", name(p.next)},
                                  {"behind", name(p.behind)},
                                  {"ahead", name(p.ahead)}});
    }
    json["records"] = QJsonObject{{"crossings", crossings}, {"roadPoints", points}};
}

// Fills json from a collision tree that has been read. Triangles get a list of their own in
// "records", while boxes, spheres and cylinders share "volumes" and are told apart by "kind".
void treeInfo(const CCollisionTree &tree, bool records, QJsonObject &json)
{
    json["links"] = static_cast<double>(tree.links.size());
    json["primitives"] = QJsonObject{{"triangles", static_cast<double>(tree.triangles.size())},
                                     {"boxes", static_cast<double>(tree.boxes.size())},
                                     {"orientedBoxes", static_cast<double>(tree.orientedBoxes.size())},
                                     {"extendedBoxes", static_cast<double>(tree.extendedBoxes.size())},
                                     {"spheres", static_cast<double>(tree.spheres.size())},
                                     {"cylinders", static_cast<double>(tree.cylinders.size())}};
    json["worldVertices"] = static_cast<double>(tree.worldVertices.size());
    // The corners of the grid are pairs of x and z; there is no height in them.
    json["grid"] = QJsonObject{{"across", static_cast<double>(tree.across)},
                               {"along", static_cast<double>(tree.along)},
                               {"min", QJsonArray{number(tree.minX), number(tree.minZ)}},
                               {"max", QJsonArray{number(tree.maxX), number(tree.maxZ)}}};
    json["badReferences"] = static_cast<double>(tree.badReferences);
    json["badLinks"] = static_cast<double>(tree.badLinks);
    // These texts are fixed and do not come from the file. They describe how the bytes were
    // interpreted, so a change in how the tree is read has to be repeated here by hand.
    json["readings"] = QJsonObject{
        {"cellTop", "the float at byte 12 of a cell's header"},
        {"referenceTag",
         "top byte below 0x80 a triangle, 0x80 XT-OBB, 0x81 AABB, 0x82 sphere, 0x83 OBB, 0x84 cylinder"},
        {"cylinderHeight", "not stored: drawn from the ground to the cell's top"}};
    if (!records)
        return;
    QJsonArray links;
    for (const CCollisionLink &link : tree.links)
        links.append(QJsonObject{{"kind", static_cast<double>(link.kind)},
                                 {"name", QString::fromLocal8Bit(link.name.c_str())}});
    // An index past the end gives "(none)" instead of reading outside the vector: with 3 links, 0
    // to 2 have names and 3 or more does not.
    auto linkName = [&tree](std::uint32_t link) {
        return link < tree.links.size() ? QString::fromLocal8Bit(tree.links[link].name.c_str())
                                        : QStringLiteral("(none)");
    };
    QJsonArray triangles, volumes;
    // The link of the first corner names the whole triangle. WORLD_VERTEX_LINK is tested before
    // linkName is called, because it is a marker and not an index into the links.
    for (const CCollisionTriangle &t : tree.triangles)
        triangles.append(QJsonObject{{"vertices", QJsonArray{t.vertex[0], t.vertex[1], t.vertex[2]}},
                                     {"link", t.link[0] == CCollisionTree::WORLD_VERTEX_LINK
                                                  ? QStringLiteral("(world vertices)")
                                                  : linkName(t.link[0])},
                                     {"material", t.property.material}});
    for (const CCollisionBox &b : tree.boxes)
        volumes.append(QJsonObject{{"kind", "box"},
                                   {"link", linkName(b.link)},
                                   {"material", b.property.material},
                                   {"min", triple(b.min)},
                                   {"max", triple(b.max)}});
    // Both lists hold the same type, so one loop over pointers serves them without copying. The
    // kind is taken from each box's own extended flag and not from the list it was found in.
    for (const std::vector<COrientedBox> *list : {&tree.orientedBoxes, &tree.extendedBoxes})
        for (const COrientedBox &b : *list)
            volumes.append(QJsonObject{
                {"kind", b.extended ? "extended box" : "oriented box"},
                {"link", linkName(b.link)},
                {"material", b.property.material},
                {"localMin", triple(b.localMin)},
                {"localMax", triple(b.localMax)},
                {"at", QJsonArray{number(b.matrix.m[12]), number(b.matrix.m[13]), number(b.matrix.m[14])}}});
    for (const CCollisionSphere &s : tree.spheres)
        volumes.append(QJsonObject{{"kind", "sphere"},
                                   {"link", linkName(s.link)},
                                   {"material", s.property.material},
                                   {"centre", triple(s.centre)},
                                   {"radius", number(s.radius)}});
    // The centre has two numbers, x and z, where a sphere's has three, and there is no height; the
    // "cylinderHeight" text above says why.
    for (const CCollisionCylinder &c : tree.cylinders)
        volumes.append(QJsonObject{{"kind", "cylinder"},
                                   {"link", linkName(c.link)},
                                   {"material", c.property.material},
                                   {"centre", QJsonArray{number(c.x), number(c.z)}},
                                   {"radius", number(c.radius)}});
    json["records"] = QJsonObject{{"links", links}, {"triangles", triangles}, {"volumes", volumes}};
}

} // namespace

// Only the file name counts, not the folder: "maps/CHECK.BIN" gives "check.bin". The result is in
// lower case because navigationInfo compares it exactly, and an empty result doubles as the answer
// no to whether a path is a navigation file.
std::string navigationKind(const std::string &path)
{
    const std::string name = asciiLower(fileNameOf(path));
    return name == "check.bin" || name == "road.bin" || name == "tree.klz" ? name : std::string();
}

bool navigationInfo(const std::string &kind, const std::vector<unsigned char> &bytes, const std::string &name,
                    bool records, QJsonObject &json, std::vector<std::string> &messages)
{
    json["file"] = QString::fromLocal8Bit(name.c_str());
    if (kind == "check.bin") {
        CCheckGraph graph;
        if (!graph.read(bytes.data(), bytes.size(), name, messages))
            return false;
        checkInfo(graph, records, json);
    } else if (kind == "road.bin") {
        CRoadNetwork road;
        if (!road.read(bytes.data(), bytes.size(), name, messages))
            return false;
        roadInfo(road, records, json);
    } else {
        CCollisionTree tree;
        if (!tree.read(bytes.data(), bytes.size(), name, messages))
            return false;
        treeInfo(tree, records, json);
    }
    return true;
}
