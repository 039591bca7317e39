// The 5DS reader: a track table, then each track's keyed channels and cues, every
// offset and count checked against the bytes before it is followed.

#include "formats/FiveDs.h"

#include "engine/ByteReader.h"
#include "engine/TextHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

const std::uint32_t KNOWN_FLAGS =
    TRACK_POSITION | TRACK_ROTATION | TRACK_SCALE | TRACK_EVENTS | TRACK_NAMED_EVENTS;

// The payload (what follows the 18-byte header; every offset in the file counts from
// its start), read at offsets.
struct Payload {
    CBytes bytes;
    // A cursor at `offset`, failed when it lies past the end.
    CBytes at(std::size_t offset) const
    {
        CBytes cursor = bytes;
        cursor.seek(offset);
        return cursor;
    }
    bool holds(std::size_t offset, std::size_t count) const { return at(offset).canHold(count, 1); }
    // A NUL-terminated text at `offset`, or false when it runs past the payload.
    bool text(std::size_t offset, std::string &out) const
    {
        CBytes cursor = at(offset);
        return cursor.ok() && cursor.cText(out);
    }
};

struct TrackReader {
    const Payload &payload;
    CBytes in;
    std::size_t &keysLeft; // decoding budget shared by all tracks
    std::string why;       // the reason the file is refused
    std::vector<std::string> &warnings;
    const std::string &where; // "5ds Animation: "<file>", Track: "<name>""

    // Count, frames, a padding word when the count is even, then the values. False with
    // `why` set when the block does not fit or its frames run backwards.
    template <class T, class Value>
    bool channel(const char *kind, std::size_t valueBytes, C5dsChannel<T> &out, Value value)
    {
        if (!in.canHold(2, 1))
            return fail(std::string("the ") + kind + " keys lie past the end");
        const std::size_t count = in.u16();
        const std::size_t frameBytes = 2 * count + (count % 2 == 0 ? 2 : 0);
        if (!in.canHold(frameBytes + valueBytes * count, 1))
            return fail(std::string("the ") + kind + " keys lie past the end");
        if (count > keysLeft)
            return fail("more keys than the file can hold (tracks sharing one body?)");
        keysLeft -= count;
        out.frames.resize(count);
        out.values.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            out.frames[i] = in.u16();
            if (i > 0 && out.frames[i] < out.frames[i - 1])
                return fail(std::string("the ") + kind + " frames run backwards");
        }
        if (count % 2 == 0)
            in.skip(2);
        bool finite = true;
        for (std::size_t i = 0; i < count; ++i)
            out.values[i] = value(in, finite);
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

float finiteChecked(CBytes &in, bool &finite)
{
    const float v = in.f32();
    finite = finite && std::isfinite(v);
    return v;
}

CVector3 vec3Of(CBytes &in, bool &finite)
{
    const float x = finiteChecked(in, finite), y = finiteChecked(in, finite), z = finiteChecked(in, finite);
    return CVector3(x, y, z);
}

// Stored w first; CQuaternion holds x, y, z, w.
CQuaternion quaternionOf(CBytes &in, bool &finite)
{
    const float w = finiteChecked(in, finite), x = finiteChecked(in, finite), y = finiteChecked(in, finite),
                z = finiteChecked(in, finite);
    return CQuaternion(x, y, z, w);
}

} // namespace

bool C5dsAnimation::read(const unsigned char *data, std::size_t size, const std::string &fileName,
                         std::vector<std::string> &messages)
{
    tracks.clear();
    endFrame = 0;
    const std::string file = "5ds Animation: \"" + printableName(fileName) + "\"";
    // Set when the header claims more than the file holds: what fails to read then
    // failed because the file is cut short.
    std::string cutShort;
    auto fail = [&](const std::string &why) {
        messages.push_back("ERROR: " + file + ": " + (cutShort.empty() ? why : cutShort) + "!");
        tracks.clear();
        return false;
    };
    if (!data || size < 18)
        return fail("Too short to be an animation");
    if (std::memcmp(data, "5DS\0", 4) != 0)
        return fail("Not a 5DS animation");
    CBytes header(data + 4, 14);
    version = header.u16();
    if (version != ANIMATION_VERSION)
        return fail("Invalid 5ds animation version: " + toString(version) + ", supported version: 20");
    const std::uint64_t low = header.u32(), high = header.u32();
    stamp = low | high << 32;
    const std::uint32_t claimed = header.u32();
    const std::size_t held = std::min<std::size_t>(claimed, size - 18);
    // One of the game's own files claims a few bytes more than it holds, while all its
    // offsets lie within them: it is read from what is there.
    if (claimed > held)
        cutShort =
            "The file is cut short: its payload of " + toString(claimed) + " bytes has " + toString(held);
    const Payload payload{CBytes(data + 18, held)};
    if (!payload.holds(0, 4))
        return fail("No track table");
    CBytes table = payload.at(0);
    const std::size_t count = table.u16();
    endFrame = table.u16();
    const std::size_t tableEnd = 4 + 8 * count;
    if (!table.canHold(count, 8))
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
        const std::uint32_t nameAt = table.u32(), bodyAt = table.u32();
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
        TrackReader in{payload, payload.at(bodyAt), keysLeft, std::string(), messages, where};
        track.flags = in.in.u32();
        if (track.flags & ~KNOWN_FLAGS)
            return fail("Track \"" + printableName(track.name) + "\" has unknown flags: 0x" +
                        toHexString(track.flags));
        bool ok = true;
        if (track.flags & TRACK_ROTATION)
            ok = in.channel("rotation", 16, track.rotation, quaternionOf);
        if (ok && (track.flags & TRACK_POSITION))
            ok = in.channel("position", 12, track.position, vec3Of);
        if (ok && (track.flags & TRACK_SCALE))
            ok = in.channel("scale", 12, track.scale, vec3Of);
        if (ok && (track.flags & TRACK_EVENTS)) {
            // Count, frames, numbers, and one more word that is always there.
            CBytes cues = in.in;
            const std::size_t n = cues.canHold(2, 1) ? cues.u16() : 0;
            if (!in.in.canHold(4 * n + 4, 1) || n > keysLeft) {
                ok = in.fail("the event cues lie past the end");
            } else {
                keysLeft -= n;
                std::vector<std::uint16_t> frames(n);
                for (std::uint16_t &frame : frames)
                    frame = cues.u16();
                for (std::size_t e = 0; e < n; ++e)
                    track.events.push_back(C5dsEvent{frames[e], cues.u16()});
                in.in.skip(4 * n + 4);
            }
        }
        if (ok && (track.flags & TRACK_NAMED_EVENTS)) {
            CBytes cues = in.in;
            const std::size_t n = cues.canHold(2, 1) ? cues.u16() : 0;
            const std::size_t frames = 2 + 2 * n + (n % 2 == 0 ? 2 : 0);
            if (!in.in.canHold(frames + 4 * n, 1) || n > keysLeft) {
                ok = in.fail("the named events lie past the end");
            } else {
                keysLeft -= n;
                CBytes texts = in.in;
                texts.skip(frames);
                for (std::size_t e = 0; e < n && ok; ++e) {
                    std::string text;
                    if (!payload.text(texts.u32(), text))
                        ok = in.fail("a named event's text lies outside the file");
                    track.namedEvents.emplace_back(cues.u16(), text);
                }
            }
        }
        if (!ok)
            return fail("Track \"" + printableName(track.name) + "\": " + in.why);
    }
    if (claimed > held)
        messages.push_back("WARNING: " + file + ": Its header claims a payload of " + toString(claimed) +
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
