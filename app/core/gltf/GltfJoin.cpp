// The glTF export's joined form: placed models' frames joined by the square of ground they stand in.

#include "app/core/gltf/GltfJoin.h"

#include "app/core/gltf/GltfExportParts.h"

using namespace gltf;

// Frames are looked up in the instance by the model's mesh numbers without a check, so ready()
// must have held for the instance. Each frame starts as 2, left out, and stays so unless a case
// below claims it.
std::vector<int> CGltfJoin::joinPlan(const C4dsModelInstance &instance,
                                     const std::map<std::size_t, CGltfLightmap> &lightmaps) const
{
    const C4dsModel &model = systems.models.models[static_cast<std::size_t>(instance.modelIndex)];
    std::vector<int> plan(model.meshes.size(), 2);
    for (std::size_t i = 0; i < model.meshes.size(); ++i) {
        const C4dsMesh &mesh = model.meshes[i];
        const C4dsMeshInstance &m = instance.meshes[i];
        // A frame is hidden when the instance says so or when bit 0 of its culling flags is clear.
        // With options.hidden set it is classed like any other frame.
        const bool hiddenMesh = m.hidden != 0 || !(mesh.cullingFlags & 1);
        if (hiddenMesh && !options.hidden)
            continue;
        if (mesh.hasStandardBody()) {
            // The geometry may come from elsewhere than the mesh itself, and may be null or have
            // no levels. Such a frame gets 0, so a 1 in the plan promises that joinFrame can read
            // lods[0] unchecked.
            const C4dsMesh *source = model.geometrySource(i);
            // A billboard turns to the camera and a bitmap lightmap needs a mesh and an
            // atlas of its own: neither can stand in a joined mesh (a lightmap of vertex
            // colours can).
            const auto lightmap = lightmaps.find(i);
            const bool joinable = mesh.visualType == VISUAL_TYPE_STANDARD && source &&
                                  !source->standard.lods.empty() &&
                                  (lightmap == lightmaps.end() || lightmap->second.level->type != 6);
            plan[i] = joinable ? 1 : 0;
        } else if (mesh.isOccluder() && options.hidden) {
            // An occluder has no standard body, so it is never joined: it becomes a node when
            // hidden things are exported and otherwise stays at 2.
            plan[i] = 0;
        }
    }
    return plan;
}

// Call this just for frames whose plan is 1, since the geometry source and its first level are
// used untested. When every face group is empty nothing is added and the result is false.
bool CGltfJoin::joinFrame(CGltfJoined &joined, const C4dsModelInstance &instance, std::size_t i,
                          const CMatrix4 &to, const std::map<std::size_t, CGltfLightmap> &lightmaps)
{
    const int modelIndex = instance.modelIndex;
    const C4dsModel &model = systems.models.models[static_cast<std::size_t>(modelIndex)];
    const C4dsLod &lod = model.geometrySource(i)->standard.lods[0];
    CMatrix4 place;
    // The product takes a vertex from the frame's own space through the model's space and then
    // through `to`, so one matrix does for positions and normals alike.
    CMatrix4::multiply(&to, &instance.meshes[i].modelSpace, &place);
    // Normals go through the inverse transpose, so that a stretched frame keeps them
    // square to its faces; a placement that mirrors turns the faces' winding.
    const float *e = place.m;
    // The determinant of the upper 3x3 part; its sign alone matters. A scale of (-1, 1, 1) gives
    // -1, a mirror, while (2, 2, 2) gives 8, none.
    const float det = e[0] * (e[5] * e[10] - e[9] * e[6]) - e[4] * (e[1] * e[10] - e[9] * e[2]) +
                      e[8] * (e[1] * e[6] - e[5] * e[2]);
    CMatrix4 inverse;
    // A frame flattened to no thickness has no inverse, and its normals then go through the matrix
    // itself. Lengths may change either way, as CGltfVertexLists::add makes normals unit again: a
    // stretch by 2 in x turns (1, 1, 0) into (0.5, 1, 0) before that.
    const bool invertible = CMatrix4::invert(place, inverse);
    auto moved = [&](const C4dsVertex &v) {
        C4dsVertex out = v;
        const CVector3 p = CVector3::transformed(v.point(), place);
        out.position = {p.x, p.y, p.z};
        const float n[3] = {v.normal.x, v.normal.y, v.normal.z};
        float r[3];
        for (int j = 0; j < 3; ++j)
            r[j] = invertible
                       ? inverse.m[4 * j] * n[0] + inverse.m[4 * j + 1] * n[1] + inverse.m[4 * j + 2] * n[2]
                       : e[j] * n[0] + e[4 + j] * n[1] + e[8 + j] * n[2];
        out.normal = {r[0], r[1], r[2]};
        return out;
    };
    const std::size_t count = lod.vertices.size();
    // All groups are scanned before any vertex is stored, because the extra vertex for corners
    // past the end must directly follow the frame's own vertices.
    bool pastTheEnd = false;
    for (const C4dsFaceGroup &group : lod.groups)
        for (const C4dsFaceIndices &f : group.faces)
            pastTheEnd = pastTheEnd || f.a >= count || f.b >= count || f.c >= count;
    // A lightmap of vertex colours, as meshOf takes it: blue, green, red and a fourth
    // byte per vertex.
    const std::vector<std::uint8_t> *colours = nullptr;
    const auto lightmap = lightmaps.find(i);
    // The colours count when there are four bytes for each vertex and the level has as many
    // vertices as lodVerticesOf tells; otherwise the frame joins the list without colours.
    if (lightmap != lightmaps.end() && !lightmap->second.level->lods.empty() &&
        lightmap->second.level->lods[0].colours.size() >= 4 * count && count == lodVerticesOf(model, i))
        colours = &lightmap->second.level->lods[0].colours;
    const bool coloured = colours != nullptr;
    CGltfVertexLists &list = joined.lists[coloured];
    // Corners are numbered from the frame's own first vertex, so they are shifted by what the list
    // held before. With 100 vertices there already and a frame of 40, corner 7 becomes 107, and a
    // corner of 50 becomes 140, the extra vertex.
    const std::uint32_t base = static_cast<std::uint32_t>(list.count());
    bool any = false;
    for (const C4dsFaceGroup &group : lod.groups) {
        if (group.faces.empty())
            continue;
        if (!any) { // the frame's vertices, once for all its face groups
            for (const C4dsVertex &v : lod.vertices)
                list.add(moved(v));
            if (pastTheEnd) // corners past the list are drawn at the frame's origin
                list.add(moved(C4dsVertex()));
            if (coloured) {
                // Each vertex added to the coloured list needs its four bytes here, or the colours
                // of later frames would slide onto wrong vertices. Bytes 10, 20, 30 are stored as
                // 30, 20, 10, and the fourth is replaced by 255.
                for (std::size_t k = 0; k < count; ++k)
                    joined.colours.insert(joined.colours.end(), {(*colours)[k * 4 + 2], (*colours)[k * 4 + 1],
                                                                 (*colours)[k * 4], 255});
                if (pastTheEnd)
                    joined.colours.insert(joined.colours.end(), {0, 0, 0, 255});
            }
            any = true;
        }
        // Groups of one material, from this frame or an earlier one, share a corner list and so
        // end in one primitive.
        std::vector<std::uint32_t> &corners =
            joined.corners[std::make_pair(geometry.materialOf(model, modelIndex, group.material), coloured)];
        auto index = [&](std::uint16_t k) {
            return base + static_cast<std::uint32_t>(k < count ? k : count);
        };
        // The game's front faces turn the other way once mirrored in x, and back
        // again under a placement that mirrors.
        for (const C4dsFaceIndices &f : group.faces)
            if (det < 0)
                corners.insert(corners.end(), {index(f.a), index(f.b), index(f.c)});
            else
                corners.insert(corners.end(), {index(f.a), index(f.c), index(f.b)});
    }
    return any;
}

// A frame's name is noted when it really gave faces, so the names in the extras match the geometry
// in the mesh.
void CGltfJoin::joinInto(CGltfJoined &joined, const C4dsModelInstance &instance, const std::vector<int> &plan,
                         const CMatrix4 &to, const std::map<std::size_t, CGltfLightmap> &lightmaps)
{
    const C4dsModel &model = systems.models.models[static_cast<std::size_t>(instance.modelIndex)];
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (plan[i] == 1 && joinFrame(joined, instance, i, to, lightmaps))
            joined.frames.append(QString::fromStdString(model.meshes[i].name));
}

int CGltfJoin::joinedMeshOf(const CGltfJoined &joined, const std::string &name)
{
    QJsonObject attributes[2];
    QJsonArray primitives;
    // Each pair of material and list becomes one primitive. A list's accessors are written at its
    // first use and shared by the later primitives, so a list that no corner uses writes nothing.
    for (const auto &[key, corners] : joined.corners) {
        if (corners.empty())
            continue;
        const int material = key.first;
        const CGltfVertexLists &list = joined.lists[key.second];
        if (attributes[key.second].isEmpty()) {
            attributes[key.second] = geometry.vertexAttributes(list);
            if (key.second)
                attributes[1]["COLOR_0"] = doc.addAccessor(joined.colours.data(), joined.colours.size(),
                                                           list.count(), UNSIGNED_BYTE, "VEC4", ARRAY_BUFFER);
        }
        const int n = static_cast<int>(corners.size());
        int indices;
        // With at most 65535 vertices the highest index is 65534, which fits 16 bits and keeps
        // clear of 65535, a value glTF forbids as an index of that type. Larger lists take 32-bit
        // indices.
        if (list.count() <= 65535) {
            std::vector<std::uint16_t> small(corners.begin(), corners.end());
            indices = doc.addAccessor(small.data(), small.size() * 2, n, UNSIGNED_SHORT, "SCALAR",
                                      ELEMENT_ARRAY_BUFFER);
        } else {
            indices = doc.addAccessor(corners.data(), corners.size() * 4, n, UNSIGNED_INT, "SCALAR",
                                      ELEMENT_ARRAY_BUFFER);
        }
        QJsonObject primitive{{"attributes", attributes[key.second]}, {"indices", indices}, {"mode", 4}};
        // Without a material number the key is left out, and glTF's default material applies.
        if (material >= 0)
            primitive["material"] = material;
        primitives.append(primitive);
    }
    // No corners at all means no mesh, since glTF does not allow one without primitives; callers
    // must test for -1.
    if (primitives.isEmpty())
        return -1;
    doc.meshes.append(QJsonObject{{"name", QString::fromStdString(name)},
                                  {"primitives", primitives},
                                  {"extras", QJsonObject{{"joined", joined.frames}}}});
    return doc.meshes.size() - 1;
}

int CGltfJoin::joinedModelOf(const C4dsModelInstance &instance, const std::vector<int> &plan,
                             const std::map<std::size_t, CGltfLightmap> &lightmaps)
{
    // Placements alike share the mesh: the same model, the same frames joined, each frame
    // at the same place in the model. A placement whose lightmap colours a joined frame
    // is alike no other.
    std::string shape(reinterpret_cast<const char *>(&instance.modelIndex), sizeof instance.modelIndex);
    bool coloured = false;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        // The key is raw bytes: the model's number, one byte of plan per frame, and the 64 bytes
        // of each joined frame's matrix. Matrices must agree bit for bit; a tiny difference just
        // costs a second mesh.
        shape += static_cast<char>(plan[i]);
        if (plan[i] == 1)
            shape.append(reinterpret_cast<const char *>(instance.meshes[i].modelSpace.m), sizeof(float) * 16);
        coloured = coloured || (plan[i] == 1 && lightmaps.count(i));
    }
    // A coloured placement skips both the search and the storing below, so its colours never reach
    // another placement.
    const auto known = coloured ? joinedByShape.end() : joinedByShape.find(shape);
    if (known != joinedByShape.end())
        return known->second;
    CGltfJoined joined;
    // The vertices stay in the model's own space, as the node that uses the mesh carries the
    // placement. A result of -1 is remembered too, which saves joining an empty model again.
    joinInto(joined, instance, plan, CMatrix4(), lightmaps);
    const C4dsModel &model = systems.models.models[static_cast<std::size_t>(instance.modelIndex)];
    const int mesh = joinedMeshOf(joined, fileNameOf(model.path));
    if (!coloured)
        joinedByShape[shape] = mesh;
    return mesh;
}

// The other methods index models and meshes unchecked and rely on this: a model number in range, a
// model that loaded, and as many meshes in the instance as in the model.
bool CGltfJoin::ready(const C4dsModelInstance &instance) const
{
    const CModels &models = systems.models;
    if (instance.modelIndex < 0 || static_cast<std::size_t>(instance.modelIndex) >= models.models.size())
        return false;
    const C4dsModel &model = models.models[static_cast<std::size_t>(instance.modelIndex)];
    return model.result == MODEL_OK && instance.meshes.size() == model.meshes.size();
}

void CGltfJoin::joinInCell(Cells &cells, const CVector3 &where, const C4dsModelInstance &instance,
                           const CMatrix4 &world, const std::vector<int> &plan,
                           const std::map<std::size_t, CGltfLightmap> &lightmaps, const QString &name,
                           std::size_t only)
{
    // A place that is no number, or beyond any square an integer can count, joins the
    // square at the origin instead of making an integer of it.
    const auto square = [](float v) {
        // Rounding down keeps squares equally wide on both sides of zero: with 64 to a square, 130
        // falls in square 2 and -10 in square -1. A NaN fails both comparisons and gives 0.
        const float f = std::floor(v / JOIN_CELL);
        return f > -1e6f && f < 1e6f ? static_cast<int>(f) : 0;
    };
    const auto key = std::make_pair(square(where.x), square(where.z));
    CMatrix4 back;
    // Vertices are stored relative to the square's middle, 160 for square 2, which keeps their
    // numbers small far from the origin. addCells puts the same distance back on the node, so the
    // two must change together.
    back.translate(-(key.first + 0.5f) * JOIN_CELL, 0.0f, -(key.second + 0.5f) * JOIN_CELL);
    CMatrix4 to;
    CMatrix4::multiply(&back, &world, &to);
    CGltfJoined &cell = cells[key];
    // The default of `only` lies past any plan and means all frames marked 1. A frame asked for by
    // number is joined without a look at its plan, so the caller checks that.
    if (only < plan.size()) {
        joinFrame(cell, instance, only, to, lightmaps);
    } else {
        for (std::size_t i = 0; i < plan.size(); ++i)
            if (plan[i] == 1)
                joinFrame(cell, instance, i, to, lightmaps);
    }
    cell.frames.append(name); // what was joined, by the caller's name for it
}

void CGltfJoin::addCells(int parent, const std::string &prefix, Cells &cells)
{
    for (auto &[key, cell] : cells) {
        const std::string name = prefix + " " + std::to_string(key.first) + "," + std::to_string(key.second);
        CMatrix4 there;
        there.translate((key.first + 0.5f) * JOIN_CELL, 0.0f, (key.second + 0.5f) * JOIN_CELL);
        QJsonObject node{{"name", QString::fromStdString(name)},
                         {"matrix", CGltfExport::matrixOf(there)},
                         {"extras", QJsonObject{{"joined", cell.frames}}}};
        const int mesh = joinedMeshOf(cell, name);
        // A square whose frames had no faces has an entry but no mesh; its node is dropped before
        // it reaches the document.
        if (mesh < 0)
            continue;
        node["mesh"] = mesh;
        doc.addChild(parent, doc.addNode(node));
    }
    cells.clear();
}
