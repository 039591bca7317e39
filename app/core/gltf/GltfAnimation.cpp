// The glTF export's models with their skins and animations.

#include "app/core/gltf/GltfExportParts.h"

using namespace gltf;

// The steps depend on each other: the frames the animations drive are marked before the nodes are
// built, because glTF does not let an animated node carry a matrix, and skins and animations come
// last because they name their targets by node number through nodeOfMesh. A model index out of
// range still gives an empty named root at the top of the scene, with no skins or animations.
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
        // Searched from the deepest folder up, so the nearest match wins, and index 0 is left out
        // because it is the empty part before the leading slash. For /games/one/MODELS/cars the
        // match is at 3 and /games/one is recorded; for /models nothing is left above it, so the
        // root is recorded instead.
        for (int i = parts.size() - 1; i > 0; --i)
            if (parts[i].compare(QLatin1String("models"), Qt::CaseInsensitive) == 0) {
                const QString above = parts.mid(0, i).join('/');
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
    // Both lists are indexed by the model's mesh numbers, so entries left from an earlier model
    // would point at the wrong frames and nodes.
    animatedMeshes.clear();
    nodeOfMesh.clear();
    if (model) {
        animatedMeshes.assign(model->meshes.size(), false);
        for (const Animation &a : played)
            if (a.animation) {
                const CAnimationBinding binding = bindAnimation(*a.animation, *model);
                // A frame counts as animated when at least one of the animations has a track for
                // it; -1 in trackOfMesh means no track.
                for (std::size_t i = 0; i < binding.trackOfMesh.size(); ++i)
                    animatedMeshes[i] = animatedMeshes[i] || binding.trackOfMesh[i] >= 0;
            }
    }
    // The flag is raised for this call alone, so a later call to addModelNodes does not inherit
    // it.
    skinning = true;
    addModelNodes(root, instance);
    skinning = false;
    if (model) {
        // Each skin becomes a node of its own beside the model's root; its joints are the frame
        // nodes just built.
        for (std::size_t i = 0; i < model->meshes.size(); ++i)
            if (skinnedMesh(*model, i))
                addSkin(*model, instance.modelIndex, instance, i);
        for (const Animation &a : played)
            if (a.animation)
                addAnimation(*model, a);
    }
    animatedMeshes.clear();
}

// Writes one skinned mesh in the model's rest pose. The vertices are moved into model space, each
// is tied to one or two frames, and the inverse bind matrices undo the frames' rest places, so at
// rest the skin stands where the plain mesh would. It needs nodeOfMesh filled for the frames used
// as joints, and a mesh that passed skinnedMesh, since the first level is read without a check.
void CGltfExport::addSkin(const C4dsModel &model, int modelIndex, const C4dsModelInstance &instance,
                          std::size_t mesh)
{
    const C4dsLod &level = model.meshes[mesh].standard.lods[0];
    const std::vector<CSkinVertex> layout = skinLayout(model, mesh, 0);
    // The joints: the mesh's own frame first (its own vertices follow it), then every
    // frame a vertex follows, in the order first met.
    std::vector<int> joints{static_cast<int>(mesh)};
    // Gives a frame's position in the joint list, appending it when new; a negative frame stands
    // for the mesh's own, at 0. For mesh 4, asking for frames 7, -1, 9 and 7 gives 1, 0, 2 and 1.
    auto jointOf = [&](int frame) {
        const int f = frame < 0 ? static_cast<int>(mesh) : frame;
        for (std::size_t k = 0; k < joints.size(); ++k)
            if (joints[k] == f)
                return static_cast<std::uint16_t>(k);
        joints.push_back(f);
        return static_cast<std::uint16_t>(joints.size() - 1);
    };
    VertexLists lists;
    std::vector<std::uint16_t> jointIndices;
    std::vector<float> weights;
    const CMatrix4 &rest = instance.meshes[mesh].modelSpace;
    for (std::size_t v = 0; v < level.vertices.size(); ++v) {
        C4dsVertex moved = level.vertices[v];
        const CVector3 p = CVector3::transformed(moved.point(), rest);
        const float *e = rest.m;
        const float n[3] = {moved.normal.x, moved.normal.y, moved.normal.z};
        moved.position = {p.x, p.y, p.z};
        // Only the upper three by three part of the matrix is applied: a normal is a direction, so
        // the translation must not move it.
        moved.normal = {e[0] * n[0] + e[4] * n[1] + e[8] * n[2], e[1] * n[0] + e[5] * n[1] + e[9] * n[2],
                        e[2] * n[0] + e[6] * n[1] + e[10] * n[2]};
        lists.add(moved);
        const CSkinVertex s = v < layout.size() ? layout[v] : CSkinVertex();
        const std::uint16_t a = jointOf(s.joint);
        // Two influences are written only when the weight is shared between different joints: a
        // weight of 0.75 gives 0.75 and 0.25. If both name the same joint it gets the full 1,
        // because glTF allows a joint only one non-zero weight per vertex. The second frame is
        // looked up only when the weight is below 1, so a frame without influence adds no joint.
        if (s.weight < 1.0f && jointOf(s.other) != a) {
            jointIndices.insert(jointIndices.end(), {a, jointOf(s.other), 0, 0});
            weights.insert(weights.end(), {s.weight, 1.0f - s.weight, 0.0f, 0.0f});
        } else {
            jointIndices.insert(jointIndices.end(), {a, 0, 0, 0});
            weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
        }
    }
    // Joint numbers are stored in 16 bits. Leaving here, before the first accessor is added, keeps
    // the buffer free of data nothing refers to.
    if (lists.count() == 0 || joints.size() > 65535)
        return;
    // The attributes are made once and shared by the primitives below; each face group adds only
    // its indices and material.
    QJsonObject attributes = geometry.vertexAttributes(lists);
    attributes["JOINTS_0"] = doc.addAccessor(jointIndices.data(), jointIndices.size() * 2, lists.count(),
                                             UNSIGNED_SHORT, "VEC4", ARRAY_BUFFER);
    attributes["WEIGHTS_0"] =
        doc.addAccessor(weights.data(), weights.size() * 4, lists.count(), FLOAT, "VEC4", ARRAY_BUFFER);
    QJsonArray primitives;
    const std::size_t count = level.vertices.size();
    for (const C4dsFaceGroup &group : level.groups) {
        std::vector<std::uint16_t> corners;
        // A triangle with a corner past the vertex list is dropped whole here, unlike in meshOf,
        // which sends such corners to a zero vertex.
        for (const C4dsFaceIndices &f : group.faces)
            if (f.a < count && f.b < count && f.c < count)
                corners.insert(corners.end(), {f.a, f.c, f.b}); // turned as the mirror turns them
        if (corners.empty())
            continue;
        QJsonObject primitive{
            {"attributes", attributes},
            {"indices", doc.addAccessor(corners.data(), corners.size() * 2, static_cast<int>(corners.size()),
                                        UNSIGNED_SHORT, "SCALAR", ELEMENT_ARRAY_BUFFER)},
            {"mode", 4}};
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
    for (int frame : joints) {
        CMatrix4 inverse;
        // A frame resting at x = 2 has an inverse that moves by -2, which the mirror turns into 2;
        // that cancels the -2 its mirrored node carries, leaving the vertex in place.
        CMatrix4::invert(instance.meshes[static_cast<std::size_t>(frame)].modelSpace, inverse);
        const CMatrix4 bind = mirrored(inverse);
        inverseBinds.insert(inverseBinds.end(), bind.m, bind.m + 16);
        jointNodes.append(nodeOfMesh[static_cast<std::size_t>(frame)]);
    }
    // Sixteen floats per joint, in the same order as the joint nodes, since glTF pairs the two
    // lists by position. The target is 0 because this is neither vertex nor index data.
    const int binds = doc.addAccessor(inverseBinds.data(), inverseBinds.size() * 4,
                                      static_cast<int>(joints.size()), FLOAT, "MAT4", 0);
    doc.skins.append(QJsonObject{{"name", QString::fromStdString(model.meshes[mesh].name)},
                                 {"joints", jointNodes},
                                 {"inverseBindMatrices", binds}});
    doc.meshes.append(
        QJsonObject{{"name", QString::fromStdString(model.meshes[mesh].name)}, {"primitives", primitives}});
    // The mesh and skin numbers are those of the entries just appended, so nothing may be added to
    // either list in between. The node goes among the scene's roots because glTF places a skinned
    // mesh by its joints and ignores the node's own transform.
    const int node =
        doc.addNode(QJsonObject{{"name", QString::fromStdString(model.meshes[mesh].name + " (skin)")},
                                {"mesh", doc.meshes.size() - 1},
                                {"skin", doc.skins.size() - 1}});
    doc.addChild(-1, node);
}

// Turns each track bound to a frame with a node into up to three channels, for rotation,
// translation and scale, each with its own key times. It reads nodeOfMesh, so the nodes of this
// same model must be the last ones built, and the animation pointer must not be null.
void CGltfExport::addAnimation(const C4dsModel &model, const Animation &played)
{
    const C5dsAnimation &animation = *played.animation;
    const CAnimationBinding binding = bindAnimation(animation, model);
    QJsonArray channels, samplers;
    // Keys as glTF needs them: times strictly increasing (a repeated frame's later key
    // kept), none after the end frame.
    auto keysOf = [&](const std::vector<std::uint16_t> &frames) {
        std::vector<std::size_t> kept;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            // Stopping at the first key past the end relies on the frames being in ascending
            // order. With an end frame of 30, frames 0, 5, 5, 12 and 40 keep the keys 0, 2 and 3.
            if (frames[k] > animation.endFrame)
                break;
            if (!kept.empty() && frames[kept.back()] == frames[k])
                kept.back() = k;
            else
                kept.push_back(k);
        }
        return kept;
    };
    // Adds one sampler and the channel that uses it. At least one key must be kept, since the
    // first and last times are read as the bounds glTF requires on key times, and the values must
    // hold one element per kept key.
    auto channel = [&](int node, const char *path, const std::vector<std::uint16_t> &frames,
                       const std::vector<std::size_t> &kept, const std::vector<float> &values,
                       const char *type) {
        std::vector<float> times;
        for (std::size_t k : kept)
            times.push_back(frames[k] * ANIMATION_FRAME_MS / 1000.0f);
        const int input =
            doc.addAccessor(times.data(), times.size() * 4, static_cast<int>(times.size()), FLOAT, "SCALAR",
                            0, QJsonArray{times.front()}, QJsonArray{times.back()});
        const int output =
            doc.addAccessor(values.data(), values.size() * 4, static_cast<int>(times.size()), FLOAT, type, 0);
        samplers.append(QJsonObject{{"input", input}, {"output", output}, {"interpolation", "LINEAR"}});
        channels.append(QJsonObject{{"sampler", samplers.size() - 1},
                                    {"target", QJsonObject{{"node", node}, {"path", path}}}});
    };
    for (std::size_t i = 0; i < model.meshes.size() && i < nodeOfMesh.size(); ++i) {
        const int track = i < binding.trackOfMesh.size() ? binding.trackOfMesh[i] : -1;
        // A frame without a track stays at rest, and one that was given no node has nothing to
        // target.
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
            double previous[4] = {0, 0, 0, 1};
            for (std::size_t k : kept) {
                double tr[3], q[4], sc[3];
                parts(CVector3(0, 0, 0), t.rotation.values[k], CVector3(1, 1, 1), tr, q, sc);
                // Neighbours on the shorter arc, as the game plays them.
                const double dot =
                    q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3];
                // A quaternion and its negative are the same rotation, so the sign can be chosen
                // freely: after 0, 0, 0, 1 a key of 0, 0, 0, -1 is written as 0, 0, 0, 1. The
                // first key is left as it is, because the starting value is only a placeholder.
                // Each key is compared with its predecessor as written, after any flip.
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
                parts(scale ? CVector3(0, 0, 0) : keys.values[k], CQuaternion(),
                      scale ? keys.values[k] : CVector3(1, 1, 1), tr, q, sc);
                const double *v = scale ? sc : tr;
                values.insert(values.end(), {float(v[0]), float(v[1]), float(v[2])});
            }
            // When each key lies past the end frame nothing is kept, and no channel is made.
            if (!kept.empty())
                channel(nodeOfMesh[i], scale ? "scale" : "translation", keys.frames, kept, values, "VEC3");
        };
        vectors(t.position, false);
        vectors(t.scale, true);
    }
    // Core glTF has no animation events, so they travel as extras. They are gathered from each
    // track, including those bound to no frame.
    QJsonArray cues;
    for (const C5dsTrack &t : animation.tracks)
        for (const C5dsEvent &e : t.events)
            cues.append(QJsonObject{{"track", QString::fromStdString(t.name)},
                                    {"frame", e.frame},
                                    {"time", e.frame * ANIMATION_FRAME_MS / 1000.0},
                                    {"event", e.number}});
    // The gathered events are dropped along with it, as they have no animation to hang on.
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

// The first half of a pair around the building of a placed model's nodes: it marks the frames its
// running animation drives, and addOwnAnimation writes that animation afterwards. False means
// there is nothing to write, and the marks are then left empty.
bool CGltfExport::markOwnAnimation(const C4dsModelInstance &instance)
{
    animatedMeshes.clear();
    if (!instance.animation || !join.ready(instance))
        return false;
    const std::vector<int> &tracks = instance.animationBinding.trackOfMesh;
    animatedMeshes.assign(instance.meshes.size(), false);
    for (std::size_t i = 0; i < tracks.size() && i < animatedMeshes.size(); ++i)
        animatedMeshes[i] = tracks[i] >= 0;
    return true;
}

// Clears the marks so the next model starts without them, then writes the animation against the
// nodes in nodeOfMesh. The instance must have an animation and a valid model index, as neither is
// checked here.
void CGltfExport::addOwnAnimation(const C4dsModelInstance &instance, const std::string &owner)
{
    animatedMeshes.clear();
    std::string file;
    // The instance holds only a pointer, so the file name is found by comparing addresses among
    // the loaded animations. With no match the owner's name stands alone.
    for (const auto &known : systems.models.animations)
        if (known.second.get() == instance.animation)
            file = fileNameOf(known.first);
    const C4dsModel &model = systems.models.models[static_cast<std::size_t>(instance.modelIndex)];
    addAnimation(model, {file.empty() ? owner : owner + " " + file, instance.animation});
}
