/*
 * Turns an Animation into the bytes of a 5DS file and builds sample animations to feed it. write()
 * lays out the payload in memory, taking a track's block from body(), which sends its keyed
 * channels through channel(), and puts the header in front once the payload's size is known. The
 * table near the payload's start is filled after the blocks and strings, because it holds their
 * offsets. walk() and spin() build Animation values with turn() for their rotation keys, and
 * withSecondSkeleton() extends such a value before it is written. No state is kept between calls.
 */
#include "tools/gamewriter/FiveDsWriter.h"

#include "tools/gamewriter/ByteWriter.h"

#include <cmath>

namespace gamewriter {
namespace fiveds {

namespace {

// A channel block: count, frame numbers, a padding word when the count is even (the
// values then start 4-byte aligned), the values.
template <class T> void channel(ByteWriter &out, const Keys<T> &keys)
{
    // The count comes from `frames` alone, so `values` must hold exactly one entry per frame or
    // whatever follows is read from the wrong place.
    out.u16(static_cast<std::uint16_t>(keys.frames.size()));
    for (std::uint16_t f : keys.frames)
        out.u16(f);
    // Two keys take 2 + 4 bytes and need the extra word to reach 8; three keys take 2 + 6 and are
    // already there.
    if (keys.frames.size() % 2 == 0)
        out.u16(0);
    for (const T &v : keys.values)
        out.floats(v.data(), static_cast<int>(v.size()));
}

// `textAt`: where each named event's text lies in the payload (zeros while the layout is
// measured).
std::vector<std::uint8_t> body(const Track &t, const std::vector<std::uint32_t> &textAt)
{
    ByteWriter out;
    // The blocks below are chosen by flag bit, not by list, so an extra bit of 0x02 on a track
    // without position keys writes an empty channel: a zero count and its padding word.
    std::uint32_t flags = t.extraFlags;
    if (!t.rotation.frames.empty())
        flags |= 0x04;
    if (!t.position.frames.empty())
        flags |= 0x02;
    if (!t.scale.frames.empty())
        flags |= 0x08;
    if (!t.events.empty())
        flags |= 0x10;
    if (!t.namedEvents.empty())
        flags |= 0x20;
    out.u32(flags);
    // Rotation comes before position although its bit is the higher one; the blocks carry no tags,
    // so their order is part of the format.
    if (flags & 0x04)
        channel(out, t.rotation);
    if (flags & 0x02)
        channel(out, t.position);
    if (flags & 0x08)
        channel(out, t.scale);
    if (flags & 0x10) {
        out.u16(static_cast<std::uint16_t>(t.events.size()));
        for (const Event &e : t.events)
            out.u16(e.frame);
        for (const Event &e : t.events)
            out.u16(e.number);
        // Closes the block on a 4-byte boundary: two events take 2 + 4 + 4 bytes, and this word
        // makes 12.
        out.u16(0);
    }
    if (flags & 0x20) {
        // Count, frames, a padding word when the count is even, the text offsets.
        out.u16(static_cast<std::uint16_t>(t.namedEvents.size()));
        for (const auto &e : t.namedEvents)
            out.u16(e.first);
        if (t.namedEvents.size() % 2 == 0)
            out.u16(0);
        // A missing offset is still written as a zero word, so the block has the same length in
        // both passes of write().
        for (std::size_t i = 0; i < t.namedEvents.size(); ++i)
            out.u32(i < textAt.size() ? textAt[i] : 0);
    }
    return out.bytes;
}

Quat turn(float degrees, const Vec3 &axis)
{
    // A quaternion holds half the angle, hence 360 rather than 180 in the conversion to radians.
    // `axis` must have unit length; turn(180, y) gives about {0, 0, 1, 0}.
    const float half = degrees * 3.14159265f / 360.0f;
    return {std::cos(half), axis[0] * std::sin(half), axis[1] * std::sin(half), axis[2] * std::sin(half)};
}

} // namespace

std::vector<std::uint8_t> write(const Animation &a)
{
    // Payload: count, end frame, table, then the bodies (each 4-byte aligned from the
    // payload's start), then the names, then the named events' texts. The bodies are
    // laid out once to learn where the texts go, then written with their offsets.
    std::vector<std::vector<std::uint32_t>> textAt(a.tracks.size());
    ByteWriter payload;
    std::vector<std::uint32_t> bodyAt, nameAt;
    // The second pass sees the text offsets gathered at the end of the first. They stay valid
    // because no length depends on an offset's value.
    for (int pass = 0; pass < 2; ++pass) {
        payload = ByteWriter();
        bodyAt.clear();
        nameAt.clear();
        payload.u16(static_cast<std::uint16_t>(a.tracks.size()));
        payload.u16(a.endFrame);
        const std::size_t table = payload.bytes.size();
        // Room for two 32-bit offsets per track. With two tracks the table covers bytes 4 to 19
        // and the first body starts at 20.
        payload.bytes.resize(table + 8 * a.tracks.size());
        for (std::size_t i = 0; i < a.tracks.size(); ++i) {
            if (a.shareFirstBody && !bodyAt.empty())
                break; // one body, named by every entry
            while (payload.bytes.size() % 4)
                payload.u8(0);
            bodyAt.push_back(static_cast<std::uint32_t>(payload.bytes.size()));
            const std::vector<std::uint8_t> b = body(a.tracks[i], textAt[i]);
            payload.raw(b.data(), b.size());
        }
        for (const Track &t : a.tracks) {
            // The shared name is stored once, but its offset is repeated so that nameAt keeps one
            // entry per track; bodyAt holds a single entry when bodies are shared.
            if (a.shareFirstName && !nameAt.empty()) {
                nameAt.push_back(nameAt[0]);
                continue;
            }
            nameAt.push_back(static_cast<std::uint32_t>(payload.bytes.size()));
            payload.raw(t.name.data(), t.name.size());
            payload.u8(0);
        }
        for (std::size_t i = 0; i < a.tracks.size(); ++i) {
            textAt[i].clear();
            for (const auto &e : a.tracks[i].namedEvents) {
                textAt[i].push_back(static_cast<std::uint32_t>(payload.bytes.size()));
                payload.raw(e.second.data(), e.second.size());
                payload.u8(0);
            }
        }
        // Each entry is the name offset, then the body offset, low byte first: 0x0114 becomes 14
        // 01 00 00.
        for (std::size_t i = 0; i < a.tracks.size(); ++i) {
            const std::uint32_t values[2] = {nameAt[i], a.shareFirstBody ? bodyAt[0] : bodyAt[i]};
            for (int k = 0; k < 2; ++k)
                for (int b = 0; b < 4; ++b)
                    payload.bytes[table + 8 * i + 4 * k + b] =
                        static_cast<std::uint8_t>(values[k] >> (8 * b));
        }
    }
    ByteWriter out;
    out.raw(a.magic.data(), 4);
    out.u16(a.version);
    out.u32(static_cast<std::uint32_t>(a.stamp));
    out.u32(static_cast<std::uint32_t>(a.stamp >> 32));
    // An override changes only the size the header states; the payload itself is still written
    // whole.
    out.u32(a.payloadSize.value_or(static_cast<std::uint32_t>(payload.bytes.size())));
    out.raw(payload.bytes.data(), payload.bytes.size());
    return out.bytes;
}

Animation walk()
{
    Animation a;
    a.endFrame = 24;
    a.stamp = 0x01d2b4f75e3a1c00ull;
    const Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    // A limb swinging about x: forward at 0, back at 12, forward again at 24.
    auto swing = [&](const char *name, float amplitude) {
        Track t;
        t.name = name;
        t.rotation.frames = {0, 6, 12, 18, 24};
        // The last key repeats the first, so the cycle closes without a jump. An amplitude of 30
        // gives 30, 0, -30, 0, 30 degrees, and a negative one starts the limb at the opposite end,
        // which sets left against right and arms against legs.
        t.rotation.values = {turn(amplitude, x), turn(0, x), turn(-amplitude, x), turn(0, x),
                             turn(amplitude, x)};
        return t;
    };
    a.tracks = {swing("l_thigh", 30), swing("r_thigh", -30), swing("l_shin", 15),  swing("r_shin", -15),
                swing("l_arm", -25),  swing("r_arm", 25),    swing("l_elbow", 10), swing("r_elbow", -10)};
    Track back;
    back.name = "back1";
    back.rotation.frames = {0, 12, 24};
    back.rotation.values = {turn(4, z), turn(-4, z), turn(4, z)};
    a.tracks.push_back(back);
    Track base;
    base.name = "base";
    base.position.frames = {0, 6, 12, 18, 24};
    // The base is highest at frames 6 and 18, where the swinging limbs pass through zero, and
    // lowest where they are furthest apart.
    base.position.values = {Vec3{0, 0.95f, 0}, Vec3{0, 1.0f, 0}, Vec3{0, 0.95f, 0}, Vec3{0, 1.0f, 0},
                            Vec3{0, 0.95f, 0}};
    base.rotation.frames = {0, 24};
    base.rotation.values = {turn(0, y), turn(0, y)};
    a.tracks.push_back(base);
    Track notify;
    notify.name = "notify";
    notify.events = {{6, 1}, {18, 2}};
    a.tracks.push_back(notify);
    return a;
}

Animation spin(const std::string &frame, const Vec3 &rest)
{
    Animation a;
    a.endFrame = 50;
    Track t;
    t.name = frame;
    const Vec3 y{0, 1, 0};
    t.rotation.frames = {0, 25, 50};
    // The last key has w = -1, the same orientation as the first with the sign reversed. Blending
    // the components from frame 25 to 50 therefore passes through 270 degrees and keeps turning
    // the same way.
    t.rotation.values = {turn(0, y), turn(180, y), turn(360, y)};
    t.position.frames = {0, 25, 50};
    // The keys hold whole positions, not offsets from the rest, so `rest` is part of each one: a
    // height of 1 gives 1, 1.5, 1.
    t.position.values = {rest, Vec3{rest[0], rest[1] + 0.5f, rest[2]}, rest};
    a.tracks = {t};
    return a;
}

Animation withSecondSkeleton(Animation animation)
{
    // Taken before the loop because the loop appends to the same list; testing the live size would
    // make twins of the twins without end.
    const std::size_t count = animation.tracks.size();
    for (std::size_t i = 0; i < count; ++i) {
        Track twin = animation.tracks[i];
        // The test for an empty name also guards back() below, which needs at least one character.
        if (twin.name.empty() || !twin.events.empty())
            continue; // the cue track is one for both
        twin.name.back() = 'W';
        animation.tracks.push_back(twin);
    }
    return animation;
}

} // namespace fiveds
} // namespace gamewriter
