// Sampling and posing 5DS animations, and binding them to models.

#include "models/C5dsAnimation.h"

#include "models/C4dsModel.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>

namespace {

// The value of a channel at a (fractional) frame: the last key at or before it (the
// later of keys on one frame), interpolated towards the next frame's (again the later).
template <class T, class Mix> T sample(const C5dsChannel<T> &c, float frame, const T &rest, Mix mix)
{
    // Entries count only where both a frame and a value exist, so lists of different length are
    // read up to the shorter one. The binary searches below need the frames in ascending order.
    const std::size_t n = std::min(c.frames.size(), c.values.size());
    if (n == 0)
        return rest;
    const auto end = c.frames.begin() + static_cast<std::ptrdiff_t>(n);
    const auto after = std::upper_bound(
        c.frames.begin(), end, frame, [](float f, std::uint16_t key) { return f < static_cast<float>(key); });
    if (after == c.frames.begin()) {
        // Before the first key: its value (the last of the keys on that frame).
        const auto first = std::upper_bound(c.frames.begin(), end, c.frames[0]);
        return c.values[static_cast<std::size_t>(first - c.frames.begin()) - 1];
    }
    // The key before the first one past `frame`. With keys on frames 0, 10, 10, 20 and frame 12,
    // `after` points at 20 and i is 2, the later of the two keys on frame 10.
    const std::size_t i = static_cast<std::size_t>(after - c.frames.begin()) - 1;
    if (after == end)
        return c.values[i];
    // Key j lies beyond `frame` and key i does not, so their frames differ and the division below
    // is not by zero. Between keys on 10 and 20, frame 12 gives t = 2 / 10 = 0.2.
    const std::size_t j =
        static_cast<std::size_t>(std::upper_bound(after, end, *after) - c.frames.begin()) - 1;
    const float t = (frame - c.frames[i]) / static_cast<float>(c.frames[j] - c.frames[i]);
    return mix(c.values[i], c.values[j], t);
}

CVector3 lerp(const CVector3 &a, const CVector3 &b, float t)
{
    return CVector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

} // namespace

CQuaternion slerpShorter(const CQuaternion &a, const CQuaternion &b, float t)
{
    float bx = b.x, by = b.y, bz = b.z, bw = b.w;
    float d = a.x * bx + a.y * by + a.z * bz + a.w * bw;
    // q and -q stand for the same rotation. A negative dot product means b is the farther of the
    // two, so its sign is turned to take the shorter way.
    if (d < 0) {
        bx = -bx, by = -by, bz = -bz, bw = -bw;
        d = -d;
    }
    float wa = 1 - t, wb = t;
    // Near d = 1 the sine goes to zero and the division would lose its meaning, so the linear
    // weights stay. For d = 0 and t = 0.5 both weights are sin 45° / sin 90°, about 0.707.
    if (d < 0.9995f) {
        const float angle = std::acos(std::min(d, 1.0f));
        const float s = std::sin(angle);
        wa = std::sin((1 - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    CQuaternion q(a.x * wa + bx * wb, a.y * wa + by * wb, a.z * wa + bz * wb, a.w * wa + bw * wb);
    // Linear weights cut across the arc and give a length a little under one, so the result is
    // brought back to unit length; a zero quaternion is returned as it is.
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length > 0) {
        q.x /= length, q.y /= length, q.z /= length, q.w /= length;
    }
    return q;
}

void sampleTrack(const C5dsTrack &track, float frame, CFramePose &pose)
{
    // The value already in the pose is handed in as the rest value, so a channel without keys
    // writes back what was there.
    pose.rotation = sample(track.rotation, frame, pose.rotation, slerpShorter);
    pose.position = sample(track.position, frame, pose.position, lerp);
    pose.scale = sample(track.scale, frame, pose.scale, lerp);
}

CAnimationBinding bindAnimation(const C5dsAnimation &animation, const C4dsModel &model)
{
    CAnimationBinding binding;
    binding.trackOfMesh.assign(model.meshes.size(), -1);
    // Frames are found through the model's name index, and names already seen through a
    // set of their own: animations of tens of thousands of tracks bind in linear time.
    std::unordered_set<std::string_view> seen;
    seen.reserve(animation.tracks.size());
    for (std::size_t t = 0; t < animation.tracks.size(); ++t) {
        const std::string &name = animation.tracks[t].name;
        // A repeated name counts neither as matched nor as unmatched. The set holds views of the
        // track names, which stay valid as the animation is not changed here.
        if (!seen.insert(name).second)
            continue; // the game plays only the first track of a name
        int frame = -1;
        if (!model.findMesh(name, &frame)) {
            binding.unmatched.push_back(name);
            continue;
        }
        binding.trackOfMesh[static_cast<std::size_t>(frame)] = static_cast<int>(t);
        ++binding.matched;
    }
    return binding;
}

float animationFrameAt(const C5dsAnimation &animation, float ms)
{
    // The end frame is a limit, not a point to wrap at: a caller that loops takes the time modulo
    // the length first, as CModels::animate does.
    const float frame = ms / ANIMATION_FRAME_MS;
    return std::max(0.0f, std::min(frame, static_cast<float>(animation.endFrame)));
}

std::vector<CFramePose> poseAt(const C5dsAnimation &animation, const CAnimationBinding &binding,
                               const C4dsModel &model, float frame)
{
    std::vector<CFramePose> pose(model.meshes.size());
    for (std::size_t i = 0; i < model.meshes.size(); ++i) {
        const C4dsMesh &mesh = model.meshes[i];
        pose[i].position = mesh.position;
        pose[i].rotation = mesh.rotation;
        pose[i].scale = mesh.scale;
        const int track = i < binding.trackOfMesh.size() ? binding.trackOfMesh[i] : -1;
        if (track >= 0 && static_cast<std::size_t>(track) < animation.tracks.size())
            sampleTrack(animation.tracks[static_cast<std::size_t>(track)], frame, pose[i]);
    }
    return pose;
}

void applyPose(const C4dsModel &model, const std::vector<CFramePose> &pose, C4dsModelInstance &instance)
{
    // Poses and frames are paired by index, so a pose of another size is not applied and the
    // instance stays as it was.
    if (pose.size() != model.meshes.size())
        return;
    std::vector<CMatrix4> locals(pose.size());
    for (std::size_t i = 0; i < pose.size(); ++i) {
        if (model.meshes[i].parent > i) {
            locals[i] = model.meshes[i].localMatrix; // a broken link keeps its rest matrix
            continue;
        }
        // Composed as the reader composes a frame's rest values: one path for both.
        CMatrix4::compose(&pose[i].position, &pose[i].rotation, &pose[i].scale, &locals[i]);
    }
    model.updateMatrices(&instance, &locals);
}

void coverMotion(const C4dsModel &model, const C5dsAnimation &animation, const CAnimationBinding &binding,
                 C4dsModelInstance &instance)
{
    if (binding.matched == 0 || instance.meshes.size() != model.meshes.size())
        return;
    std::vector<CAabb> meshBounds;
    std::vector<std::vector<CAabb>> lodBounds;
    CAabb whole = instance.bounds;
    // A box whose min.w is 0 counts as empty: it adds nothing, and as the target it is replaced by
    // the first box that is not empty.
    auto grow = [](CAabb &into, const CAabb &box) {
        if (box.min.w == 0.0f)
            return;
        if (into.min.w == 0.0f) {
            into = box;
            return;
        }
        into = CAabb(CVector3(std::min(into.min.x, box.min.x), std::min(into.min.y, box.min.y),
                              std::min(into.min.z, box.min.z)),
                     CVector3(std::max(into.max.x, box.max.x), std::max(into.max.y, box.max.y),
                              std::max(into.max.z, box.max.z)));
    };
    for (const C4dsMeshInstance &m : instance.meshes) {
        meshBounds.push_back(m.bounds);
        lodBounds.emplace_back();
        for (const C4dsLodInstance &lod : m.lods)
            lodBounds.back().push_back(lod.bounds);
    }
    // Every frame, but at most 256 poses however long the animation.
    const int steps = std::min<int>(animation.endFrame, 256);
    // Both ends are sampled. An end frame of 10 gives frames 0 to 10 one by one; with 512 there
    // are 256 steps, and s = 1 falls on frame 2.
    for (int s = 0; s <= steps; ++s) {
        const float frame = steps == 0 ? 0.0f : animation.endFrame * static_cast<float>(s) / steps;
        applyPose(model, poseAt(animation, binding, model, frame), instance);
        model.updateBounds(&instance, -1);
        grow(whole, instance.bounds);
        for (std::size_t i = 0; i < instance.meshes.size(); ++i) {
            grow(meshBounds[i], instance.meshes[i].bounds);
            for (std::size_t l = 0; l < instance.meshes[i].lods.size(); ++l)
                grow(lodBounds[i][l], instance.meshes[i].lods[l].bounds);
        }
    }
    // Called without local matrices, this puts the rest pose back. The collected bounds are
    // written after the loop because updateBounds has left those of the last pose in the instance.
    model.updateMatrices(&instance);
    instance.bounds = whole;
    for (std::size_t i = 0; i < instance.meshes.size(); ++i) {
        instance.meshes[i].bounds = meshBounds[i];
        for (std::size_t l = 0; l < instance.meshes[i].lods.size(); ++l)
            instance.meshes[i].lods[l].bounds = lodBounds[i][l];
    }
}
