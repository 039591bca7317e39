// The glTF export's models: their frames as nodes, with their skins and animations.

#include "app/core/gltf/GltfModelNodes.h"

#include "app/core/gltf/GltfExportParts.h"

using namespace gltf;

// Writes one model as a root node with its frames beneath it, then its skins, then the animations
// in `played`. The order is fixed: the animated flags must be known before addModelNodes chooses
// how to write each transform, and skins and animations refer to node indices that only exist once
// addModelNodes has filled `nodeOfMesh`. An instance with no valid model index still gets its
// named root node.
void CGltfExport::addModel(const C4dsModelInstance &instance, const std::string &name,
                           const std::vector<Animation> &played)
{
    if (instance.modelIndex >= 0 &&
        static_cast<std::size_t>(instance.modelIndex) < systems.models.models.size()) {
        const std::string path =
            shownPath(systems.models.models[static_cast<std::size_t>(instance.modelIndex)].path);
        inputs.push_back(path);
        // A model under a "models" folder lies in the game data folder above it.
        const QStringList parts =
            QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absolutePath().split('/');
        // Searched from the innermost folder outwards, so the nearest "models" wins, in any letter
        // case. Part 0 is the empty text before the leading slash, hence the stop at 1.
        // "/g/models/x" splits into "", "g", "models", "x"; the match at 2 gives "/g".
        for (int i = parts.size() - 1; i > 0; --i)
            if (parts[i].compare(QLatin1String("models"), Qt::CaseInsensitive) == 0) {
                const QString above = parts.mid(0, i).join('/');
                // With "/models" the match is at 1 and joining the single empty part before it
                // gives an empty string, so the root "/" is put in its place.
                dataFolders.push_back(
                    QFile::encodeName(above.isEmpty() ? QStringLiteral("/") : above).toStdString());
                break;
            }
    }
    const int root = doc.addNode(QJsonObject{{"name", QString::fromStdString(name)}});
    doc.addChild(-1, root);
    const C4dsModel *model = instance.modelIndex >= 0 && static_cast<std::size_t>(instance.modelIndex) <
                                                             systems.models.models.size()
                                 ? &systems.models.models[static_cast<std::size_t>(instance.modelIndex)]
                                 : nullptr;
    // Both lists belong to the previous model until cleared, and addModelNodes leaves `nodeOfMesh`
    // untouched when it returns early.
    modelNodes.animatedMeshes.clear();
    modelNodes.nodeOfMesh.clear();
    if (model) {
        modelNodes.animatedMeshes.assign(model->meshes.size(), false);
        // A frame counts as animated if even one of the animations has a track for it, since all
        // of them will target the same node.
        for (const CGltfAnimation &a : played)
            if (a.animation) {
                const CAnimationBinding binding = bindAnimation(*a.animation, *model);
                for (std::size_t i = 0; i < binding.trackOfMesh.size(); ++i)
                    modelNodes.animatedMeshes[i] =
                        modelNodes.animatedMeshes[i] || binding.trackOfMesh[i] >= 0;
            }
    }
    // While this is set, addModelNodes leaves the geometry off skinned meshes and only marks them;
    // addSkin below draws them instead. Reset straight after, so that other callers' models keep
    // their meshes on their own nodes.
    modelNodes.skinning = true;
    modelNodes.addModelNodes(root, instance);
    modelNodes.skinning = false;
    if (model) {
        for (std::size_t i = 0; i < model->meshes.size(); ++i)
            if (skinnedMesh(*model, i))
                modelNodes.addSkin(*model, instance.modelIndex, instance, i);
        for (const CGltfAnimation &a : played)
            if (a.animation)
                modelNodes.addAnimation(*model, a);
    }
    // Flags left standing would make the next model's nodes be written in parts by the wrong frame
    // numbers.
    modelNodes.animatedMeshes.clear();
}

// Writes a skinned mesh as its own mesh, skin and node. The vertices are placed in model space at
// rest, and each follows one or two joints, which are frames already written as nodes;
// `nodeOfMesh` must therefore still describe this very instance. Only detail level 0 is used, and
// the mesh must have one.
void CGltfModelNodes::addSkin(const C4dsModel &model, int modelIndex, const C4dsModelInstance &instance,
                              std::size_t mesh)
{
    const C4dsLod &level = model.meshes[mesh].standard.lods[0];
    const std::vector<CSkinVertex> layout = skinLayout(model, mesh, 0);
    // The joints: the mesh's own frame first (its own vertices follow it), then every
    // frame a vertex follows, in the order first met.
    std::vector<int> joints{static_cast<int>(mesh)};
    // Gives a frame's place in `joints`, adding it when new; a negative frame stands for the mesh
    // itself. For mesh 5 with vertices following 7, -1 and 7, the list becomes {5, 7} and the
    // results are 1, 0 and 1.
    auto jointOf = [&](int frame) {
        const int f = frame < 0 ? static_cast<int>(mesh) : frame;
        for (std::size_t k = 0; k < joints.size(); ++k)
            if (joints[k] == f)
                return static_cast<std::uint16_t>(k);
        joints.push_back(f);
        return static_cast<std::uint16_t>(joints.size() - 1);
    };
    CGltfVertexLists lists;
    std::vector<std::uint16_t> jointIndices;
    std::vector<float> weights;
    const CMatrix4 &rest = instance.meshes[mesh].modelSpace;
    for (std::size_t v = 0; v < level.vertices.size(); ++v) {
        // A copy, so the model's own vertex stays as loaded. The normal goes through the upper 3x3
        // part only: it is a direction, and the translation in elements 12 to 14 must not shift
        // it.
        C4dsVertex moved = level.vertices[v];
        const CVector3 p = CVector3::transformed(moved.point(), rest);
        const float *e = rest.m;
        const float n[3] = {moved.normal.x, moved.normal.y, moved.normal.z};
        moved.position = {p.x, p.y, p.z};
        moved.normal = {e[0] * n[0] + e[4] * n[1] + e[8] * n[2], e[1] * n[0] + e[5] * n[1] + e[9] * n[2],
                        e[2] * n[0] + e[6] * n[1] + e[10] * n[2]};
        lists.add(moved);
        // A layout shorter than the vertex list leaves the remaining vertices with the defaults of
        // CSkinVertex.
        const CSkinVertex s = v < layout.size() ? layout[v] : CSkinVertex();
        const std::uint16_t a = jointOf(s.joint);
        // `other` is looked up only when it has a share, so an unused one adds no joint. A weight
        // of 0.75 gives {0.75, 0.25, 0, 0}; when both joints are the same frame, it is named once
        // with full weight. The unused slots point at joint 0, which exists in every skin, with
        // weight 0.
        if (s.weight < 1.0f && jointOf(s.other) != a) {
            jointIndices.insert(jointIndices.end(), {a, jointOf(s.other), 0, 0});
            weights.insert(weights.end(), {s.weight, 1.0f - s.weight, 0.0f, 0.0f});
        } else {
            jointIndices.insert(jointIndices.end(), {a, 0, 0, 0});
            weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
        }
    }
    // Joint indices are stored in 16 bits and would wrap round in a longer list. Leaving here is
    // still clean for the document, as nothing of this skin has been added to it yet.
    if (lists.count() == 0 || joints.size() > 65535)
        return;
    QJsonObject attributes = geometry.vertexAttributes(lists);
    // Four two-byte indices per vertex, but the accessor counts vertices, as it must match the
    // count of the positions.
    attributes["JOINTS_0"] = doc.addAccessor(jointIndices.data(), jointIndices.size() * 2, lists.count(),
                                             UNSIGNED_SHORT, "VEC4", ARRAY_BUFFER);
    attributes["WEIGHTS_0"] =
        doc.addAccessor(weights.data(), weights.size() * 4, lists.count(), FLOAT, "VEC4", ARRAY_BUFFER);
    QJsonArray primitives;
    const std::size_t count = level.vertices.size();
    for (const C4dsFaceGroup &group : level.groups) {
        std::vector<std::uint16_t> corners;
        // A face naming a vertex beyond the level is dropped whole, since glTF indices must stay
        // within the attributes. Mirroring reverses the winding, so face (0, 1, 2) is written 0,
        // 2, 1 to keep its front side.
        for (const C4dsFaceIndices &f : group.faces)
            if (f.a < count && f.b < count && f.c < count)
                corners.insert(corners.end(), {f.a, f.c, f.b}); // turned as the mirror turns them
        if (corners.empty())
            continue;
        // Every group refers to the same vertex accessors and brings only its own indices and
        // material, so the vertices are stored once.
        QJsonObject primitive{
            {"attributes", attributes},
            {"indices", doc.addAccessor(corners.data(), corners.size() * 2, static_cast<int>(corners.size()),
                                        UNSIGNED_SHORT, "SCALAR", ELEMENT_ARRAY_BUFFER)},
            {"mode", 4}};
        // A negative result leaves the key out, and glTF then applies its default material.
        const int material = geometry.materialOf(model, modelIndex, group.material);
        if (material >= 0)
            primitive["material"] = material;
        primitives.append(primitive);
    }
    if (primitives.isEmpty())
        return;
    // Inverse bind matrices: each joint's rest place in the model, inverted, mirrored as
    // every matrix is.
    std::vector<float> inverseBinds;
    QJsonArray jointNodes;
    // Matrices and nodes are appended in the order of `joints`, because one index in JOINTS_0
    // selects from both. At rest a joint's place times its inverse bind matrix cancels out, which
    // leaves the vertices where they were put above.
    for (int frame : joints) {
        CMatrix4 inverse;
        CMatrix4::invert(instance.meshes[static_cast<std::size_t>(frame)].modelSpace, inverse);
        const CMatrix4 bind = CGltfExport::mirrored(inverse);
        inverseBinds.insert(inverseBinds.end(), bind.m, bind.m + 16);
        jointNodes.append(nodeOfMesh[static_cast<std::size_t>(frame)]);
    }
    const int binds = doc.addAccessor(inverseBinds.data(), inverseBinds.size() * 4,
                                      static_cast<int>(joints.size()), FLOAT, "MAT4", 0);
    doc.skins.append(QJsonObject{{"name", QString::fromStdString(model.meshes[mesh].name)},
                                 {"joints", jointNodes},
                                 {"inverseBindMatrices", binds}});
    doc.meshes.append(
        QJsonObject{{"name", QString::fromStdString(model.meshes[mesh].name)}, {"primitives", primitives}});
    // The indices are those of the mesh and skin just appended, so both appends have to come
    // first.
    const int node =
        doc.addNode(QJsonObject{{"name", QString::fromStdString(model.meshes[mesh].name + " (skin)")},
                                {"mesh", doc.meshes.size() - 1},
                                {"skin", doc.skins.size() - 1}});
    // Placed at the top rather than under the mesh's frame: glTF ignores the transform of a
    // skinned mesh's node and poses it by the joints alone.
    doc.addChild(-1, node);
}

// Writes one animation as channels aimed at the nodes in `nodeOfMesh`, with separate channels for
// rotation, position and scale. `played.animation` must not be null, and the nodes must have been
// written with translation, rotation and scale, which requires their `animatedMeshes` flags to
// have been set beforehand.
void CGltfModelNodes::addAnimation(const C4dsModel &model, const CGltfAnimation &played)
{
    const C5dsAnimation &animation = *played.animation;
    const CAnimationBinding binding = bindAnimation(animation, model);
    QJsonArray channels, samplers;
    // Keys as glTF needs them: times strictly increasing (a repeated frame's later key
    // kept), none after the end frame.
    auto keysOf = [&](const std::vector<std::uint16_t> &frames) {
        // Returns positions in the key list, not frames. With an end frame of 10, frames 0, 5, 5,
        // 12 give positions 0 and 2. Stopping at the first key past the end relies on the frames
        // being in ascending order.
        std::vector<std::size_t> kept;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            if (frames[k] > animation.endFrame)
                break;
            if (!kept.empty() && frames[kept.back()] == frames[k])
                kept.back() = k;
            else
                kept.push_back(k);
        }
        return kept;
    };
    auto channel = [&](int node, const char *path, const std::vector<std::uint16_t> &frames,
                       const std::vector<std::size_t> &kept, const std::vector<float> &values,
                       const char *type) {
        std::vector<float> times;
        // Frames become seconds, the unit glTF counts in. `kept` must not be empty, as the first
        // and last times are read below; the callers check this.
        for (std::size_t k : kept)
            times.push_back(frames[k] * ANIMATION_FRAME_MS / 1000.0f);
        // glTF requires the smallest and largest time on a sampler's input. As the times rise
        // strictly, they are simply the first and last.
        const int input =
            doc.addAccessor(times.data(), times.size() * 4, static_cast<int>(times.size()), FLOAT, "SCALAR",
                            0, QJsonArray{times.front()}, QJsonArray{times.back()});
        // The count is the number of times, so `values` must hold exactly one element of `type`
        // for each kept key.
        const int output =
            doc.addAccessor(values.data(), values.size() * 4, static_cast<int>(times.size()), FLOAT, type, 0);
        samplers.append(QJsonObject{{"input", input}, {"output", output}, {"interpolation", "LINEAR"}});
        channels.append(QJsonObject{{"sampler", samplers.size() - 1},
                                    {"target", QJsonObject{{"node", node}, {"path", path}}}});
    };
    for (std::size_t i = 0; i < model.meshes.size() && i < nodeOfMesh.size(); ++i) {
        const int track = i < binding.trackOfMesh.size() ? binding.trackOfMesh[i] : -1;
        // A frame without a track stays at its static transform, and a frame that was given no
        // node has nothing to aim a channel at.
        if (track < 0 || nodeOfMesh[i] < 0)
            continue;
        const C5dsTrack &t = animation.tracks[static_cast<std::size_t>(track)];
        // Each key made into the frame's local matrix by the reader's own path, then taken
        // apart as a static node's matrix would be written: the same values at rest.
        auto parts = [&](const CVector3 &position, const CQuaternion &rotation, const CVector3 &scale,
                         double tr[3], double q[4], double sc[3]) {
            CMatrix4 local;
            CMatrix4::compose(&position, &rotation, &scale, &local);
            partsOf(local, tr, q, sc);
        };
        if (!t.rotation.empty()) {
            const std::vector<std::size_t> kept = keysOf(t.rotation.frames);
            std::vector<float> values;
            // Just a starting value: the first key is not compared with it, because `values` is
            // still empty then.
            double previous[4] = {0, 0, 0, 1};
            for (std::size_t k : kept) {
                double tr[3], q[4], sc[3];
                parts(CVector3(0, 0, 0), t.rotation.values[k], CVector3(1, 1, 1), tr, q, sc);
                // Neighbours on the shorter arc, as the game plays them.
                const double dot =
                    q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3];
                // A quaternion and its negative are the same turn, so the sign is free to choose.
                // After (0, 0, 0, 1), a key near (0, 0, 0.1, -0.99) has a dot product of -0.99 and
                // is written as (0, 0, -0.1, 0.99). The flipped value is what the next key is
                // compared with, so the choice carries along the whole channel.
                if (!values.empty() && dot < 0)
                    for (double &c : q)
                        c = -c;
                std::copy(q, q + 4, previous);
                values.insert(values.end(), {float(q[0]), float(q[1]), float(q[2]), float(q[3])});
            }
            if (!kept.empty())
                channel(nodeOfMesh[i], "rotation", t.rotation.frames, kept, values, "VEC4");
        }
        // Position and scale keys alike: the key in its place, the rest at identity.
        auto vectors = [&](const C5dsChannel<CVector3> &keys, bool scale) {
            if (keys.empty())
                return;
            const std::vector<std::size_t> kept = keysOf(keys.frames);
            std::vector<float> values;
            for (std::size_t k : kept) {
                double tr[3], q[4], sc[3];
                // Going through the same composing and mirroring as a static matrix keeps keyed
                // positions in the mirrored space the nodes use.
                parts(scale ? CVector3(0, 0, 0) : keys.values[k], CQuaternion(),
                      scale ? keys.values[k] : CVector3(1, 1, 1), tr, q, sc);
                const double *v = scale ? sc : tr;
                values.insert(values.end(), {float(v[0]), float(v[1]), float(v[2])});
            }
            if (!kept.empty())
                channel(nodeOfMesh[i], scale ? "scale" : "translation", keys.frames, kept, values, "VEC3");
        };
        vectors(t.position, false);
        vectors(t.scale, true);
    }
    // glTF animations have no events, so they go into the extras. They are gathered from every
    // track, even one bound to no frame of this model, and are written only if the animation has a
    // channel too.
    QJsonArray cues;
    for (const C5dsTrack &t : animation.tracks)
        for (const C5dsEvent &e : t.events)
            cues.append(QJsonObject{{"track", QString::fromStdString(t.name)},
                                    {"frame", e.frame},
                                    {"time", e.frame * ANIMATION_FRAME_MS / 1000.0},
                                    {"event", e.number}});
    if (channels.isEmpty())
        return; // glTF wants at least one channel
    QJsonObject out{
        {"name", QString::fromStdString(played.name)}, {"channels", channels}, {"samplers", samplers}};
    QJsonObject extras{{"endFrame", animation.endFrame}};
    if (!cues.isEmpty())
        extras["events"] = cues;
    out["extras"] = extras;
    doc.animations.append(out);
}

// First half of exporting the animation an instance plays by itself: sets the flags from the
// binding the instance already carries. On true, the caller writes the nodes with addModelNodes
// and then calls addOwnAnimation. On false the flags are left empty, so the nodes get plain
// matrices.
bool CGltfModelNodes::markOwnAnimation(const C4dsModelInstance &instance)
{
    animatedMeshes.clear();
    if (!instance.animation || !join.ready(instance))
        return false;
    const std::vector<int> &tracks = instance.animationBinding.trackOfMesh;
    animatedMeshes.assign(instance.meshes.size(), false);
    // The two lists may differ in length; meshes past the end of the binding stay unanimated.
    for (std::size_t i = 0; i < tracks.size() && i < animatedMeshes.size(); ++i)
        animatedMeshes[i] = tracks[i] >= 0;
    return true;
}

// Second half, after addModelNodes: the channels need the `nodeOfMesh` of this same instance. The
// flags have served by then and are cleared for the next model. The instance must have an
// animation and a valid model index, as both are used unchecked.
void CGltfModelNodes::addOwnAnimation(const C4dsModelInstance &instance, const std::string &owner)
{
    animatedMeshes.clear();
    std::string file;
    // The instance holds only a pointer, so the file name is found by comparing it with the loaded
    // animations. If none matches, the owner's name alone names the animation.
    for (const auto &known : systems.models.animations)
        if (known.second.get() == instance.animation)
            file = fileNameOf(known.first);
    const C4dsModel &model = systems.models.models[static_cast<std::size_t>(instance.modelIndex)];
    addAnimation(model, {file.empty() ? owner : owner + " " + file, instance.animation});
}

// Splits a matrix into translation, a quaternion in x, y, z, w order and scale, such that scaling,
// then turning, then moving rebuilds it. It does the mirroring itself, so pass the unmirrored
// matrix. Shear has no place in these parts and cannot be kept.
void CGltfModelNodes::partsOf(const CMatrix4 &local, double t[3], double q[4], double s[3])
{
    // The mirrored matrix, as matrixOf writes it, taken apart.
    const CMatrix4 world = CGltfExport::mirrored(local);
    double m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<double>(world.m[i]);
    for (int k = 0; k < 3; ++k) {
        t[k] = m[12 + k];
        // The matrix is stored by columns, and the length of each of the first three is the scale
        // along that axis.
        s[k] = std::sqrt(m[k * 4] * m[k * 4] + m[k * 4 + 1] * m[k * 4 + 1] + m[k * 4 + 2] * m[k * 4 + 2]);
    }
    // Lengths are positive and lose a reflection; a negative determinant reveals it. For a
    // diagonal of 1, 1, -1 the scale becomes (-1, 1, 1), and the rotation left over is a half turn
    // about y, which together give the same matrix.
    const double det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                       m[8] * (m[1] * m[6] - m[5] * m[2]);
    if (det < 0)
        s[0] = -s[0]; // a mirroring scale: kept in x, the rest a rotation
    double r[3][3];   // r[row][column]
    // Dividing the scale out leaves a pure rotation. An axis scaled to zero has no direction left,
    // so the identity's column stands in and the division by zero is avoided.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r[row][c] = s[c] != 0 ? m[c * 4 + row] / s[c] : (row == c ? 1.0 : 0.0);
    // Each branch takes its root from a component that is large enough to divide by; `w` is four
    // times that component. The identity has trace 3, so `w` is 4 and q[3] is 1. A half turn about
    // x has trace -1 and takes the second branch: `w` is 4 again and q is (1, 0, 0, 0).
    const double trace = r[0][0] + r[1][1] + r[2][2];
    if (trace > 0) {
        const double w = std::sqrt(1.0 + trace) * 2;
        q[3] = 0.25 * w;
        q[0] = (r[2][1] - r[1][2]) / w;
        q[1] = (r[0][2] - r[2][0]) / w;
        q[2] = (r[1][0] - r[0][1]) / w;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const double w = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2;
        q[3] = (r[2][1] - r[1][2]) / w;
        q[0] = 0.25 * w;
        q[1] = (r[0][1] + r[1][0]) / w;
        q[2] = (r[0][2] + r[2][0]) / w;
    } else if (r[1][1] > r[2][2]) {
        const double w = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2;
        q[3] = (r[0][2] - r[2][0]) / w;
        q[0] = (r[0][1] + r[1][0]) / w;
        q[1] = 0.25 * w;
        q[2] = (r[1][2] + r[2][1]) / w;
    } else {
        const double w = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2;
        q[3] = (r[1][0] - r[0][1]) / w;
        q[0] = (r[0][2] + r[2][0]) / w;
        q[1] = (r[1][2] + r[2][1]) / w;
        q[2] = 0.25 * w;
    }
    // glTF wants unit quaternions, and rounding or shear can leave the length slightly off. A zero
    // length falls back to no rotation.
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int k = 0; k < 4; ++k)
        q[k] = length > 0 ? q[k] / length : (k == 3 ? 1.0 : 0.0);
}

// Writes a node for each frame, or only for those flagged in `keep`, and leaves their indices in
// `nodeOfMesh`, with -1 for frames left out. `lightmaps` is keyed by mesh index. `animatedMeshes`
// and `skinning` are read as they stand, so the caller sets them beforehand.
void CGltfModelNodes::addModelNodes(int parent, const C4dsModelInstance &instance,
                                    const std::map<std::size_t, CGltfLightmap> &lightmaps,
                                    const std::vector<bool> *keep)
{
    const CModels &models = systems.models;
    if (instance.modelIndex < 0 || static_cast<std::size_t>(instance.modelIndex) >= models.models.size())
        return;
    const C4dsModel &model = models.models[static_cast<std::size_t>(instance.modelIndex)];
    // Meshes and their instances are paired by index below, which only works when both lists are
    // equally long.
    if (model.result != MODEL_OK || instance.meshes.size() != model.meshes.size())
        return;
    const std::size_t count = model.meshes.size();
    std::vector<int> nodeOf(count, -1);
    for (std::size_t i = 0; i < count; ++i) {
        // A `keep` list shorter than the model leaves out the meshes beyond its end.
        if (keep && (i >= keep->size() || !(*keep)[i]))
            continue;
        const C4dsMesh &mesh = model.meshes[i];
        const C4dsMeshInstance &m = instance.meshes[i];
        // Parented as drawing parents it: to an earlier mesh (or a later one a scene
        // object moved it under); one whose parent is left out stands in the model's space.
        const std::uint32_t p = m.parent;
        // `p` counts from one: 3 means mesh 2, and 0 means no parent. The result also selects the
        // matrix below, `local` being relative to the parent frame and `modelSpace` to the whole
        // model.
        const bool parented = p != 0 && p - 1 < count && (p - 1 < i || m.overridden) && p - 1 != i &&
                              (!keep || (p - 1 < keep->size() && (*keep)[p - 1]));
        QJsonObject node{{"name", QString::fromStdString(mesh.name)}};
        if (i < animatedMeshes.size() && animatedMeshes[i]) {
            // glTF forbids a matrix on a node an animation moves: its parts instead.
            double t[3], q[4], s[3];
            partsOf(parented ? m.local : m.modelSpace, t, q, s);
            node["translation"] = QJsonArray{t[0], t[1], t[2]};
            node["rotation"] = QJsonArray{q[0], q[1], q[2], q[3]};
            node["scale"] = QJsonArray{s[0], s[1], s[2]};
        } else {
            node["matrix"] = CGltfExport::matrixOf(parented ? m.local : m.modelSpace);
        }
        QJsonObject extras;
        // Hidden either by the instance's own flag or by the mesh's lowest culling bit being
        // clear; flags of 2, for instance, hide it and flags of 3 do not.
        const bool hiddenMesh = m.hidden != 0 || !(mesh.cullingFlags & 1);
        if (skinning && skinnedMesh(model, i)) {
            extras["skinned"] = true; // drawn by the skin's own root node
        } else if (mesh.hasStandardBody() && !(hiddenMesh && !options.hidden)) {
            const auto lightmap = lightmaps.find(i);
            int made = -1;
            // A level of type 6 gets a lightmapped mesh. Other levels can only supply vertex
            // colours, and only if there are four values for each vertex: 100 vertices need at
            // least 400.
            if (lightmap != lightmaps.end() && lightmap->second.level->type == 6)
                made = geometry.lightmappedMeshOf(model, instance.modelIndex, i, lightmap->second);
            else if (lightmap != lightmaps.end() && !lightmap->second.level->lods.empty() &&
                     lightmap->second.level->lods[0].colours.size() >= 4 * lodVerticesOf(model, i))
                made = geometry.meshOf(model, instance.modelIndex, i, 0,
                                       &lightmap->second.level->lods[0].colours);
            // Reached without a lightmap, with one that does not fit, or when building the lit
            // mesh failed; the plain mesh is used in each case.
            if (made < 0)
                made = geometry.meshOf(model, instance.modelIndex, i, 0);
            if (lightmap != lightmaps.end())
                extras["lightmapLevel"] = lightmap->second.number;
            if (made >= 0)
                node["mesh"] = made;
            if (mesh.visualType == VISUAL_TYPE_BILLBOARD)
                extras["billboard"] =
                    QJsonObject{{"rotationAxis", static_cast<double>(mesh.billboard.rotationAxis)},
                                {"axisLock", mesh.billboard.axisLock != 0}};
            if (mesh.visualType != VISUAL_TYPE_STANDARD && mesh.visualType != VISUAL_TYPE_BILLBOARD)
                extras["visualType"] = static_cast<double>(mesh.visualType);
        } else if (hiddenMesh && mesh.hasStandardBody()) {
            // The node stays without its mesh, so frames parented to it keep their place.
            extras["hidden"] = true;
        } else {
            // The first match wins, so the mesh type is tested before the glow, mirror and
            // occluder checks.
            const char *kind = mesh.type == MESH_TYPE_SECTOR   ? "sector"
                               : mesh.type == MESH_TYPE_DUMMY  ? "dummy"
                               : mesh.type == MESH_TYPE_TARGET ? "target"
                               : mesh.type == MESH_TYPE_BONE   ? "bone"
                               : mesh.isGlow()                 ? "glow"
                               : mesh.isMirror()               ? "mirror"
                               : mesh.isOccluder()             ? "occluder"
                                                               : "other";
            extras["kind"] = QLatin1String(kind);
            // Mirroring negates x, which also swaps its ends: a range of 2 to 5 becomes -5 to -2.
            // The new minimum therefore comes from the old maximum.
            if (mesh.type == MESH_TYPE_DUMMY)
                extras["bounds"] = QJsonArray{
                    numbers({-mesh.dummy.bounds.max.x, mesh.dummy.bounds.min.y, mesh.dummy.bounds.min.z}),
                    numbers({-mesh.dummy.bounds.min.x, mesh.dummy.bounds.max.y, mesh.dummy.bounds.max.z})};
            if (mesh.type == MESH_TYPE_SECTOR)
                extras["portals"] = static_cast<double>(mesh.sector.portals.size());
            if (mesh.isGlow())
                extras["glows"] = static_cast<double>(mesh.glow.glows.size());
            // Occluders are not drawn by the game: their volume only when hidden things are asked for.
            if (mesh.isOccluder() && options.hidden) {
                const int volume =
                    geometry.volumeMeshOf(mesh.name, mesh.occluder.vertices, mesh.occluder.faces);
                if (volume >= 0)
                    node["mesh"] = volume;
            }
        }
        if (!extras.isEmpty())
            node["extras"] = extras;
        // Recorded at once, because meshes further on look up their parent's node here.
        nodeOf[i] = doc.addNode(node);
        doc.addChild(parented && nodeOf[p - 1] >= 0 ? nodeOf[p - 1] : parent, nodeOf[i]);
        // The other levels of detail beside it, on request.
        if (options.allLods && mesh.hasStandardBody()) {
            const C4dsMesh *source = model.geometrySource(i);
            if (source && source->standard.lods.size() > 1) {
                QJsonObject group{{"name", QString::fromStdString(mesh.name + "_lods")}};
                // The group stands beside the mesh's node, not under it, so it needs the same
                // transform. A node has either the matrix or the three parts, and whichever is
                // present is copied.
                for (const char *part : {"matrix", "translation", "rotation", "scale"})
                    if (node.contains(QLatin1String(part)))
                        group[QLatin1String(part)] = node[QLatin1String(part)];
                const int lods = doc.addNode(group);
                doc.addChild(parented && nodeOf[p - 1] >= 0 ? nodeOf[p - 1] : parent, lods);
                // Level 0 is skipped, being the one the mesh's own node draws. The levels carry no
                // transform and take their place from the group.
                for (std::size_t l = 1; l < source->standard.lods.size(); ++l) {
                    QJsonObject level{
                        {"name", QString::fromStdString(mesh.name + "_lod" + std::to_string(l))},
                        {"extras",
                         QJsonObject{{"ratio", static_cast<double>(source->standard.lods[l].ratio)}}}};
                    const int made = geometry.meshOf(model, instance.modelIndex, i, l);
                    if (made >= 0)
                        level["mesh"] = made;
                    doc.addChild(lods, doc.addNode(level));
                }
            }
        }
    }
    // Published only when complete, for addSkin and addAnimation to turn mesh indices into nodes.
    nodeOfMesh = nodeOf;
}
