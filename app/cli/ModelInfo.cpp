/*
 * Turns loaded models, animations and poses into JSON values; it opens no files and leaves the
 * objects it describes unchanged. For a model, modelInfo gathers what the file-local helpers
 * return for each material and each mesh that was read, then adds further keys that depend on how
 * the load ended. animationInfo reports key counts per track, and poseInfo the values of one pose,
 * paired with the model's meshes by index. Names go through fromLocal8Bit, because they are held
 * as bytes and JSON needs Unicode.
 */
#include "app/cli/ModelInfo.h"

#include "engine/TextHelpers.h"
#include "models/C4dsModel.h"
#include "models/C5dsAnimation.h"

#include <QJsonArray>

#include <algorithm>

namespace {
QJsonArray triple(const CVector3 &v) { return QJsonArray{double(v.x), double(v.y), double(v.z)}; }

QJsonObject material(const C4dsMaterial &m)
{
    return QJsonObject{{"flags", double(m.flags)},
                       {"ambient", triple(m.ambient)},
                       {"diffuse", triple(m.diffuse)},
                       {"emission", triple(m.emission)},
                       {"opacity", double(m.opacity)},
                       {"envRatio", double(m.envRatio)},
                       {"envName", QString::fromLocal8Bit(m.envName.c_str())},
                       {"diffuseName", QString::fromLocal8Bit(m.diffuseName.c_str())},
                       {"alphaName", QString::fromLocal8Bit(m.alphaName.c_str())}};
}

// The keys after "lods" depend on the mesh, so a reader of the JSON has to test for them. "lods"
// itself is written in each case and is an empty array when the mesh has no standard body.
QJsonObject mesh(const C4dsMesh &m)
{
    // The quaternion is written x, y, z, w here, while poseInfo writes w first. Whoever compares
    // the two outputs has to reorder one of them.
    QJsonObject out{{"name", QString::fromLocal8Bit(m.name.c_str())},
                    {"type", double(m.type)},
                    {"visualType", double(m.visualType)},
                    {"parent", double(m.parent)},
                    {"position", triple(m.position)},
                    {"scale", triple(m.scale)},
                    {"rotation", QJsonArray{double(m.rotation.x), double(m.rotation.y), double(m.rotation.z),
                                            double(m.rotation.w)}},
                    {"cullingFlags", double(m.cullingFlags)},
                    {"instanceRef", double(m.standard.instanceRef)}};
    QJsonArray lods;
    if (m.hasStandardBody()) {
        for (const C4dsLod &lod : m.standard.lods) {
            QJsonArray groups;
            for (const C4dsFaceGroup &g : lod.groups)
                groups.append(
                    QJsonObject{{"faces", double(g.faces.size())}, {"material", double(g.material)}});
            lods.append(QJsonObject{
                {"ratio", double(lod.ratio)}, {"vertices", double(lod.vertices.size())}, {"groups", groups}});
        }
    }
    out["lods"] = lods;
    // These tests are separate ifs and not a chain, so a mesh that passes several of them gets the
    // keys of each.
    if (m.isGlow())
        out["glows"] = double(m.glow.glows.size());
    if (m.isMirror()) {
        out["mirrorVertices"] = double(m.mirror.vertices.size());
        out["mirrorFaces"] = double(m.mirror.faces.size());
    }
    if (m.type == MESH_TYPE_SECTOR) {
        out["sectorVertices"] = double(m.sector.vertices.size());
        out["sectorFaces"] = double(m.sector.faces.size());
        out["portals"] = double(m.sector.portals.size());
    }
    if (m.isOccluder()) {
        out["occluderVertices"] = double(m.occluder.vertices.size());
        out["occluderFaces"] = double(m.occluder.faces.size());
    }
    if (m.type == MESH_TYPE_TARGET)
        out["targetLinks"] = double(m.target.links.size());
    if (m.type == MESH_TYPE_BONE)
        out["boneId"] = double(m.bone.boneId);
    return out;
}
} // namespace

QJsonObject modelInfo(const std::string &file, const C4dsModel &model, const C4dsModelInstance &instance)
{
    QJsonArray materials, meshes;
    for (const C4dsMaterial &m : model.materials)
        materials.append(material(m));
    // Only what was read: a model whose reading stopped has default meshes after the
    // last one read, and the box drawn in its place is no bounds of its own.
    const std::size_t read = std::min(model.meshesRead, model.meshes.size());
    // The bound is the smaller of the two counts, so the index stays inside the vector: with
    // meshesRead 5 and 3 meshes held, i runs from 0 to 2.
    for (std::size_t i = 0; i < read; ++i)
        meshes.append(mesh(model.meshes[i]));
    QJsonObject out{{"file", QString::fromLocal8Bit(fileNameOf(file).c_str())},
                    {"result", model.result},
                    {"version", double(model.version)},
                    {"materials", materials},
                    {"meshes", meshes}};
    if (model.result == MODEL_OK) {
        out["ownAnimation"] = model.asksForOwnAnimation();
        // How the file ends, where it ends otherwise than the format says.
        if (model.missingEndBytes)
            out["missingEndBytes"] = model.missingEndBytes;
        // Like missingEndBytes, this key is written only when its count is not zero, so a file
        // that ends where expected has neither.
        if (model.spareEndBytes)
            out["spareEndBytes"] = static_cast<double>(model.spareEndBytes);
    }
    if (model.result == MODEL_OPEN_FAILED)
        out.remove("version"); // nothing was read
    if (model.result == MODEL_OK)
        out["bounds"] =
            QJsonObject{{"min", triple(instance.bounds.min)}, {"max", triple(instance.bounds.max)}};
    return out;
}

QJsonObject animationInfo(const std::string &file, const C5dsAnimation &animation)
{
    QJsonArray tracks;
    for (const C5dsTrack &t : animation.tracks)
        tracks.append(QJsonObject{{"name", QString::fromLocal8Bit(t.name.c_str())},
                                  {"rotationKeys", double(t.rotation.frames.size())},
                                  {"positionKeys", double(t.position.frames.size())},
                                  {"scaleKeys", double(t.scale.frames.size())},
                                  {"events", double(t.events.size() + t.namedEvents.size())}});
    // endFrame becomes a double before the multiplication, so parts of a second survive. If a
    // frame lasted 40 ms, an endFrame of 60 would give 2.4 seconds.
    return QJsonObject{{"file", QString::fromLocal8Bit(fileNameOf(file).c_str())},
                       {"version", double(animation.version)},
                       {"endFrame", double(animation.endFrame)},
                       {"seconds", double(animation.endFrame) * ANIMATION_FRAME_MS / 1000.0},
                       {"tracks", tracks}};
}

QJsonArray poseInfo(const C4dsModel &model, const std::vector<CFramePose> &pose)
{
    QJsonArray out;
    // Pose and mesh belong together by index alone. The loop ends with the shorter list, so a pose
    // longer than the model is cut and meshes without a pose are left out.
    for (std::size_t i = 0; i < pose.size() && i < model.meshes.size(); ++i) {
        const CFramePose &p = pose[i];
        out.append(QJsonObject{{"name", QString::fromLocal8Bit(model.meshes[i].name.c_str())},
                               {"position", triple(p.position)},
                               {"rotation", QJsonArray{double(p.rotation.w), double(p.rotation.x),
                                                       double(p.rotation.y), double(p.rotation.z)}},
                               {"scale", triple(p.scale)}});
    }
    return out;
}
