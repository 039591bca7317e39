// Reading, sampling and posing 5DS animations.

#include "models/C5dsAnimation.h"

#include "engine/TextHelpers.h"
#include "models/C4dsModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

std::uint16_t u16At(const unsigned char *p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32At(const unsigned char *p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
float f32At(const unsigned char *p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

const std::uint32_t KNOWN_FLAGS =
    TRACK_POSITION | TRACK_ROTATION | TRACK_SCALE | TRACK_EVENTS | TRACK_NAMED_EVENTS;

// The payload (what follows the 18-byte header; every offset in the file counts from
// its start) with the checks every field read makes.
class Payload {
public:
    Payload(const unsigned char *data, std::size_t size) : p(data), n(size) {}
    bool holds(std::size_t at, std::size_t count) const { return at <= n && count <= n - at; }
    // A NUL-terminated text at `at`, or false when it runs past the payload.
    bool text(std::size_t at, std::string &out) const
    {
        if (at >= n)
            return false;
        const void *end = std::memchr(p + at, 0, n - at);
        if (!end)
            return false;
        out.assign(reinterpret_cast<const char *>(p + at),
                   static_cast<const unsigned char *>(end) - (p + at));
        return true;
    }
    const unsigned char *at(std::size_t offset) const { return p + offset; }
    std::size_t size() const { return n; }

private:
    const unsigned char *p;
    std::size_t n;
};

struct TrackReader {
    const Payload &payload;
    std::size_t at;
    std::size_t &keysLeft; // decoding budget shared by all tracks
    std::string why;       // the reason the file is refused
    std::vector<std::string> &warnings;
    const std::string &where; // "5ds Animation: "<file>", Track: "<name>""

    // Count, frames, a padding word when the count is even, then the values. False with
    // `why` set when the block does not fit or its frames run backwards.
    template <class T, class Value>
    bool channel(const char *kind, std::size_t valueBytes, C5dsChannel<T> &out, Value value)
    {
        if (!payload.holds(at, 2))
            return fail(std::string("the ") + kind + " keys lie past the end");
        const std::size_t count = u16At(payload.at(at));
        at += 2;
        const std::size_t frameBytes = 2 * count + (count % 2 == 0 ? 2 : 0);
        if (!payload.holds(at, frameBytes + valueBytes * count))
            return fail(std::string("the ") + kind + " keys lie past the end");
        if (count > keysLeft)
            return fail("more keys than the file can hold (tracks sharing one body?)");
        keysLeft -= count;
        out.frames.resize(count);
        out.values.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            out.frames[i] = u16At(payload.at(at + 2 * i));
            if (i > 0 && out.frames[i] < out.frames[i - 1])
                return fail(std::string("the ") + kind + " frames run backwards");
        }
        at += frameBytes;
        bool finite = true;
        for (std::size_t i = 0; i < count; ++i) {
            out.values[i] = value(payload.at(at + valueBytes * i));
            for (std::size_t k = 0; k < valueBytes; k += 4)
                finite = finite && std::isfinite(f32At(payload.at(at + valueBytes * i + k)));
        }
        at += valueBytes * count;
        if (!finite) {
            warnings.push_back("WARNING: " + where + ": A " + kind +
                               " key is not a number; the channel is skipped!");
            out = C5dsChannel<T>();
        }
        return true;
    }
    bool fail(const std::string &reason)
    {
        why = reason;
        return false;
    }
};

CVector3 vec3At(const unsigned char *p) { return CVector3(f32At(p), f32At(p + 4), f32At(p + 8)); }

// Stored w first; CQuaternion holds x, y, z, w.
CQuaternion quaternionAt(const unsigned char *p)
{
    return CQuaternion(f32At(p + 4), f32At(p + 8), f32At(p + 12), f32At(p));
}

// The value of a channel at a (fractional) frame: the last key at or before it (the
// later of keys on one frame), interpolated towards the next frame's (again the later).
template <class T, class Mix> T sample(const C5dsChannel<T> &c, float frame, const T &rest, Mix mix)
{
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
    const std::size_t i = static_cast<std::size_t>(after - c.frames.begin()) - 1;
    if (after == end)
        return c.values[i];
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

bool C5dsAnimation::read(const unsigned char *data, std::size_t size, const std::string &fileName,
                         std::string &error, std::vector<std::string> &warnings)
{
    tracks.clear();
    endFrame = 0;
    const std::string file = "5ds Animation: \"" + printableName(fileName) + "\"";
    // Set when the header claims more than the file holds: what fails to read then
    // failed because the file is cut short.
    std::string cutShort;
    auto fail = [&](const std::string &why) {
        error = "ERROR: " + file + ": " + (cutShort.empty() ? why : cutShort) + "!";
        tracks.clear();
        return false;
    };
    if (!data || size < 18)
        return fail("Too short to be an animation");
    if (std::memcmp(data, "5DS\0", 4) != 0)
        return fail("Not a 5DS animation");
    version = u16At(data + 4);
    if (version != ANIMATION_VERSION)
        return fail("Invalid 5ds animation version: " + toString(version) + ", supported version: 20");
    stamp = static_cast<std::uint64_t>(u32At(data + 6)) | static_cast<std::uint64_t>(u32At(data + 10)) << 32;
    const std::uint32_t claimed = u32At(data + 14);
    const std::size_t held = std::min<std::size_t>(claimed, size - 18);
    // One of the game's own files claims a few bytes more than it holds, while all its
    // offsets lie within them: it is read from what is there.
    if (claimed > held)
        cutShort =
            "The file is cut short: its payload of " + toString(claimed) + " bytes has " + toString(held);
    const Payload payload(data + 18, held);
    if (!payload.holds(0, 4))
        return fail("No track table");
    const std::size_t count = u16At(payload.at(0));
    endFrame = u16At(payload.at(2));
    const std::size_t tableEnd = 4 + 8 * count;
    if (!payload.holds(0, tableEnd))
        return fail("The table of " + toString(count) + " tracks lies past the end");
    // An honest file spends at least 14 bytes on a key; shared bodies may be decoded
    // again, within a bound that keeps the work proportional to the file.
    std::size_t keysLeft = held / 2 + 64;
    tracks.resize(count);
    // Each name offset is decoded (and made printable) once: entries that share one name
    // copy it, and the copies may not outgrow the file (a long name shared by thousands
    // of entries would).
    std::unordered_map<std::uint32_t, std::pair<std::size_t, std::string>> named;
    std::uint64_t nameBytes = 0;
    const std::uint64_t nameBudget = 2 * static_cast<std::uint64_t>(size) + 65536;
    for (std::size_t i = 0; i < count; ++i) {
        C5dsTrack &track = tracks[i];
        const std::uint32_t nameAt = u32At(payload.at(4 + 8 * i)), bodyAt = u32At(payload.at(8 + 8 * i));
        auto known = named.find(nameAt);
        if (known == named.end()) {
            if (nameAt < tableEnd || !payload.text(nameAt, track.name))
                return fail("The name of track " + toString(i) +
                            " lies outside the file or is not terminated");
            known = named
                        .emplace(nameAt,
                                 std::make_pair(i, file + ", Track: \"" + printableName(track.name) + "\""))
                        .first;
        } else {
            track.name = tracks[known->second.first].name;
        }
        nameBytes += track.name.size();
        if (nameBytes > nameBudget)
            return fail("Its track names repeat beyond what the file holds");
        const std::string &where = known->second.second;
        if (bodyAt < tableEnd || !payload.holds(bodyAt, 4))
            return fail("The body of track \"" + printableName(track.name) + "\" lies outside the file");
        track.flags = u32At(payload.at(bodyAt));
        if (track.flags & ~KNOWN_FLAGS)
            return fail("Track \"" + printableName(track.name) + "\" has unknown flags: 0x" +
                        toHexString(track.flags));
        TrackReader in{payload, bodyAt + 4u, keysLeft, std::string(), warnings, where};
        bool ok = true;
        if (track.flags & TRACK_ROTATION)
            ok = in.channel("rotation", 16, track.rotation, quaternionAt);
        if (ok && (track.flags & TRACK_POSITION))
            ok = in.channel("position", 12, track.position, vec3At);
        if (ok && (track.flags & TRACK_SCALE))
            ok = in.channel("scale", 12, track.scale, vec3At);
        if (ok && (track.flags & TRACK_EVENTS)) {
            // Count, frames, numbers, and one more word that is always there.
            const std::size_t n = payload.holds(in.at, 2) ? u16At(payload.at(in.at)) : 0;
            if (!payload.holds(in.at, 4 * n + 4) || n > keysLeft) {
                ok = in.fail("the event cues lie past the end");
            } else {
                keysLeft -= n;
                for (std::size_t e = 0; e < n; ++e)
                    track.events.push_back(C5dsEvent{u16At(payload.at(in.at + 2 + 2 * e)),
                                                     u16At(payload.at(in.at + 2 + 2 * (n + e)))});
                in.at += 4 * n + 4;
            }
        }
        if (ok && (track.flags & TRACK_NAMED_EVENTS)) {
            const std::size_t n = payload.holds(in.at, 2) ? u16At(payload.at(in.at)) : 0;
            const std::size_t frames = 2 + 2 * n + (n % 2 == 0 ? 2 : 0);
            if (!payload.holds(in.at, frames + 4 * n) || n > keysLeft) {
                ok = in.fail("the named events lie past the end");
            } else {
                keysLeft -= n;
                for (std::size_t e = 0; e < n && ok; ++e) {
                    std::string text;
                    if (!payload.text(u32At(payload.at(in.at + frames + 4 * e)), text))
                        ok = in.fail("a named event's text lies outside the file");
                    track.namedEvents.emplace_back(u16At(payload.at(in.at + 2 + 2 * e)), text);
                }
            }
        }
        if (!ok)
            return fail("Track \"" + printableName(track.name) + "\": " + in.why);
    }
    if (claimed > held)
        warnings.push_back("WARNING: " + file + ": Its header claims a payload of " + toString(claimed) +
                           " bytes, the file holds " + toString(held) +
                           "; everything it names lies within them.");
    return true;
}

const C5dsTrack *C5dsAnimation::findTrack(const std::string &name) const
{
    for (const C5dsTrack &t : tracks)
        if (t.name == name)
            return &t;
    return nullptr;
}

CQuaternion slerpShorter(const CQuaternion &a, const CQuaternion &b, float t)
{
    float bx = b.x, by = b.y, bz = b.z, bw = b.w;
    float d = a.x * bx + a.y * by + a.z * bz + a.w * bw;
    if (d < 0) {
        bx = -bx, by = -by, bz = -bz, bw = -bw;
        d = -d;
    }
    float wa = 1 - t, wb = t;
    if (d < 0.9995f) {
        const float angle = std::acos(std::min(d, 1.0f));
        const float s = std::sin(angle);
        wa = std::sin((1 - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    CQuaternion q(a.x * wa + bx * wb, a.y * wa + by * wb, a.z * wa + bz * wb, a.w * wa + bw * wb);
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length > 0) {
        q.x /= length, q.y /= length, q.z /= length, q.w /= length;
    }
    return q;
}

void sampleTrack(const C5dsTrack &track, float frame, CFramePose &pose)
{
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
    model.updateMatrices(&instance);
    instance.bounds = whole;
    for (std::size_t i = 0; i < instance.meshes.size(); ++i) {
        instance.meshes[i].bounds = meshBounds[i];
        for (std::size_t l = 0; l < instance.meshes[i].lods.size(); ++l)
            instance.meshes[i].lods[l].bounds = lodBounds[i][l];
    }
}
