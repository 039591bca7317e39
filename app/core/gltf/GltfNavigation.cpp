// The glTF export of a mission's navigation: check.bin, road.bin and tree.klz as lines and triangles.

#include "app/core/gltf/GltfNavigation.h"

#include "app/core/gltf/GltfExportParts.h"

using namespace gltf;

namespace {

// One mesh of an overlay batch's lines and fills, and of `more`'s after them, or -1 when
// both are empty; `materials` (lines, translucent triangles) are made at the first.
int batchMeshOf(CGltfDocument &doc, int materials[2], const std::string &name, const COverlayBatch &batch,
                const COverlayBatch *more = nullptr)
{
    // Nothing is appended to the document for an empty batch, neither a mesh nor the two
    // materials, and the -1 tells the caller's node to go without a mesh.
    if (batch.empty() && (!more || more->empty()))
        return -1;
    // Plain colours: no light changes them; the triangles are seen through.
    if (materials[0] < 0) {
        // Both materials are made together, so testing the first index is enough. The caller keeps
        // the array between calls, and later meshes reuse the same pair.
        doc.materials.append(QJsonObject{
            {"name", "navigation lines"},
            {"pbrMetallicRoughness", QJsonObject{{"metallicFactor", 0.0}, {"roughnessFactor", 1.0}}},
            {"emissiveFactor", QJsonArray{0.2, 0.2, 0.2}}});
        materials[0] = doc.materials.size() - 1;
        doc.materials.append(QJsonObject{
            {"name", "navigation fill"},
            {"pbrMetallicRoughness", QJsonObject{{"metallicFactor", 0.0}, {"roughnessFactor", 1.0}}},
            {"alphaMode", "BLEND"},
            {"doubleSided", true}});
        materials[1] = doc.materials.size() - 1;
    }
    QJsonArray primitives;
    // The kind also indexes materials: 0 is lines, 1 is filled triangles. Each kind with vertices
    // becomes one primitive of the same mesh, since a primitive has a single mode and material.
    for (int kind = 0; kind < 2; ++kind) {
        const std::vector<float> &first = kind == 0 ? batch.lines : batch.fills;
        const std::vector<float> *second = more ? (kind == 0 ? &more->lines : &more->fills) : nullptr;
        // A vertex is seven floats in a row, x, y, z and then four colour components, so 21 floats
        // are three vertices.
        const std::size_t inFirst = first.size() / 7;
        const std::size_t n = inFirst + (second ? second->size() / 7 : 0);
        // A kind without vertices is left out, because glTF does not allow an accessor with a
        // count of zero.
        if (n == 0)
            continue;
        // Three position floats and four colour floats make up the seven per vertex, 28 bytes,
        // that the reserve of the binary buffer counts on.
        std::vector<float> positions, colours;
        positions.reserve(n * 3);
        colours.reserve(n * 4);
        // The buffer grows by exactly this, once: doubling a buffer of hundreds of
        // megabytes would hold both copies for a moment.
        doc.bin.reserve(doc.bin.size() + n * 7 * sizeof(float) + 16);
        // The bounds start inside out so that the first vertex sets both ends. glTF requires min
        // and max on a POSITION accessor.
        float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        // For fills, the source index swaps the last two corners of each triangle: i = 3, 4, 5
        // reads vertices 3, 5, 4. This relies on the fills of both batches being whole triangles.
        // Lines are read in their own order.
        for (std::size_t i = 0; i < n; ++i) {
            // Triangles' corners a, c, b: the mirror turns their faces.
            const std::size_t from = kind == 1 ? (i / 3) * 3 + (i % 3 == 0 ? 0 : 3 - i % 3) : i;
            // The two batches are read as one list: with 10 vertices in the first, index 12 is
            // vertex 2 of the second.
            const float *v = from < inFirst ? &first[from * 7] : &(*second)[(from - inFirst) * 7];
            // Negating x is the mirror, and it is also what reverses the winding of the triangles.
            const float p[3] = {-v[0], v[1], v[2]};
            for (int k = 0; k < 3; ++k) {
                // A NaN or infinite coordinate is written as 0, as glTF allows neither in an
                // accessor. The bounds are taken from the value written, so they agree with the
                // buffer.
                const float q = std::isfinite(p[k]) ? p[k] : 0.0f;
                positions.push_back(q);
                lo[k] = std::min(lo[k], q);
                hi[k] = std::max(hi[k], q);
            }
            colours.insert(colours.end(), v + 3, v + 7);
        }
        QJsonObject attributes{
            {"POSITION",
             doc.addAccessor(positions.data(), positions.size() * 4, static_cast<int>(n), FLOAT, "VEC3",
                             ARRAY_BUFFER, QJsonArray{lo[0], lo[1], lo[2]}, QJsonArray{hi[0], hi[1], hi[2]})},
            {"COLOR_0", doc.addAccessor(colours.data(), colours.size() * 4, static_cast<int>(n), FLOAT,
                                        "VEC4", ARRAY_BUFFER)}};
        // Mode 1 is separate lines and 4 is separate triangles. There are no indices, so every two
        // or three consecutive vertices form one shape.
        primitives.append(QJsonObject{
            {"attributes", attributes}, {"mode", kind == 0 ? 1 : 4}, {"material", materials[kind]}});
    }
    doc.meshes.append(QJsonObject{{"name", QString::fromStdString(name)}, {"primitives", primitives}});
    return doc.meshes.size() - 1;
}

} // namespace

// The three parts are independent, and each is written only if its flag says that the mission has
// the file.
void addNavigation(CGltfDocument &doc, const CMissionNavigation &n)
{
    // Shared by all the meshes made below; -1 means not made yet.
    int materials[2] = {-1, -1};
    auto batchMesh = [&doc, &materials](const std::string &name, const COverlayBatch &batch,
                                        const COverlayBatch *more = nullptr) {
        return batchMeshOf(doc, materials, name, batch, more);
    };
    auto triple = [](const CVector3 &v) { return QJsonArray{-v.x, v.y, v.z}; }; // mirrored as the nodes are
    // A mesh of -1 and empty extras are left out of the JSON, since a glTF mesh index cannot be
    // negative.
    auto node = [&doc](int parent, const std::string &name, int mesh, const QJsonObject &extras) {
        QJsonObject json{{"name", QString::fromStdString(name)}};
        if (mesh >= 0)
            json["mesh"] = mesh;
        if (!extras.isEmpty())
            json["extras"] = extras;
        const int index = doc.addNode(json);
        doc.addChild(parent, index);
        return index;
    };
    if (n.hasCheck) {
        // This node has no mesh of its own; it is the parent of the group nodes below. Sizes are
        // cast to double because QJsonValue has no constructor for std::size_t.
        const int file = node(-1, "check.bin", -1,
                              QJsonObject{{"neighbourReading", CCheckGraph::readingName(n.check.reading)},
                                          {"points", static_cast<double>(n.check.points.size())},
                                          {"connections", static_cast<double>(n.check.pairCount())},
                                          {"unresolved", static_cast<double>(n.check.unresolved)}});
        // Each group goes through the whole point list, so a record's index is its place in that
        // list and not within its group.
        for (int group = 0; group < CHECK_GROUP_COUNT; ++group) {
            QJsonArray records;
            for (std::size_t i = 0; i < n.check.points.size(); ++i) {
                const CCheckPoint &p = n.check.points[i];
                if (checkGroupOf(p.flags) != group)
                    continue;
                // Three lists of numbers rather than an object a link: a point where
                // thousands of links meet costs a few bytes each.
                QJsonArray to, flags, cost;
                // A point's links are a run in the shared connections array: first 10 and count 3
                // reads 10, 11 and 12. Entry k of the three lists describes the same link, so they
                // must be filled together.
                for (std::uint32_t k = 0; k < p.count; ++k) {
                    const CCheckConnection &c = n.check.connections[p.firstConnection + k];
                    to.append(c.to);
                    flags.append(c.flags);
                    cost.append(c.cost);
                }
                const QJsonObject links{{"to", to}, {"flags", flags}, {"cost", cost}};
                records.append(QJsonObject{{"index", static_cast<double>(i)},
                                           {"id", p.id},
                                           {"flags", p.flags},
                                           {"position", triple(p.position)},
                                           {"radius", p.radius / 100.0},
                                           {"connections", links}});
            }
            const std::string name = std::string("check.bin ") + CHECK_GROUP_NAMES[group];
            const COverlayBatch &linkLines = n.checkLinkLines[group], &points = n.checkPointLines[group];
            // A group with records but no lines still gets its node, only without a mesh.
            if (!records.isEmpty() || !linkLines.empty() || !points.empty())
                node(file, name, batchMesh(name, linkLines, &points),
                     QJsonObject{{"kind", CHECK_GROUP_NAMES[group]}, {"points", records}});
        }
    }
    if (n.hasRoad) {
        QJsonArray crossings, points;
        for (std::size_t i = 0; i < n.road.crossings.size(); ++i) {
            const CRoadCrossing &c = n.road.crossings[i];
            QJsonArray roads;
            // Unused slots are skipped, so the slot number is stored: with slots 0 and 2 in use,
            // the second entry has slot 2.
            for (int r = 0; r < 4; ++r)
                if (c.roads[r].used())
                    roads.append(QJsonObject{
                        {"slot", r},
                        {"to", QString::fromStdString(CRoadRef::decode(c.roads[r].otherEnd).text())},
                        {"angle", c.roads[r].angle},
                        {"lanes", c.roads[r].laneCount()}});
            crossings.append(QJsonObject{{"index", static_cast<double>(i)},
                                         {"position", triple(c.position)},
                                         {"trafficLights", c.trafficLights != 0},
                                         {"speed", c.speed},
                                         {"roads", roads}});
        }
        for (std::size_t i = 0; i < n.road.points.size(); ++i) {
            const CRoadPoint &p = n.road.points[i];
            points.append(
                QJsonObject{{"index", static_cast<double>(i)},
                            {"position", triple(p.position)},
                            {"speed", p.speed},
                            {"previous", QString::fromStdString(CRoadRef::decode(p.previous).text())},
                            {"next", QString::fromStdString(CRoadRef::decode(p.next).text())}});
        }
        node(-1, "road.bin", batchMesh("road.bin roads", n.roadLines),
             QJsonObject{{"crossings", crossings},
                         {"roadPoints", points},
                         {"speedReading", "metres per second (the game's reading)"}});
    }
    if (n.hasTree) {
        QJsonArray links;
        // Link names are decoded in the system's local 8-bit encoding, unlike the other names
        // here, which are taken as UTF-8.
        for (const CCollisionLink &link : n.tree.links)
            links.append(QString::fromLocal8Bit(link.name.c_str()));
        // The collision shapes themselves are present only as drawn geometry; the extras give
        // their counts and the link names.
        node(-1, "tree.klz", batchMesh("tree.klz collision", n.treeLines),
             QJsonObject{{"links", links},
                         {"triangles", static_cast<double>(n.tree.triangles.size())},
                         {"boxes", static_cast<double>(n.tree.boxes.size())},
                         {"orientedBoxes", static_cast<double>(n.tree.orientedBoxes.size())},
                         {"extendedBoxes", static_cast<double>(n.tree.extendedBoxes.size())},
                         {"spheres", static_cast<double>(n.tree.spheres.size())},
                         {"cylinders", static_cast<double>(n.tree.cylinders.size())},
                         {"cylinderHeight", "not stored: from the ground to the cell's top"}});
    }
}
