#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gamewriter {

// A 5DS animation described track by track, as the game stores it: an 18-byte header,
// then the track count, the end frame, a table of name and body offsets, the bodies
// and the names. Overrides let tests write the damaged files real data may hold.
namespace fiveds {

using Vec3 = std::array<float, 3>;
using Quat = std::array<float, 4>; // w, x, y, z, as the file stores it

template <class T> struct Keys {
    std::vector<std::uint16_t> frames;
    std::vector<T> values;
};

struct Event {
    std::uint16_t frame = 0, number = 0;
};

struct Track {
    std::string name;
    Keys<Quat> rotation;
    Keys<Vec3> position, scale;
    std::vector<Event> events;
    // Named events (flag 0x20): frames and texts, the texts written after the names.
    std::vector<std::pair<std::uint16_t, std::string>> namedEvents;
    // Flag bits written besides those of the channels present (unknown bits, for tests).
    std::uint32_t extraFlags = 0;
};

struct Animation {
    std::array<char, 4> magic{'5', 'D', 'S', '\0'};
    std::uint16_t version = 20;
    std::uint64_t stamp = 0;
    std::uint16_t endFrame = 0;
    std::vector<Track> tracks;
    // Every table entry's body offset replaced by the first's (entries sharing one body).
    bool shareFirstBody = false;
    // Every table entry's name offset replaced by the first's (entries sharing one name).
    bool shareFirstName = false;
    std::optional<std::uint32_t> payloadSize;
};

std::vector<std::uint8_t> write(const Animation &animation);

// A walk for character(): the legs and arms swing, the back sways, the base bobs,
// over 24 frames (0.96 s) with footstep cues (1 and 2) on a "notify" track.
Animation walk();
// The game's character animations carry a second skeleton's tracks beside the usual
// ones: every joint again with its last letter replaced by "W" ("base" and "basW"), the
// female characters' joint names. Appends those to `animation`'s tracks.
Animation withSecondSkeleton(Animation animation);
// A prop that turns about y once every 2 s (frames 0, 25, 50) and bobs half a unit up
// from `rest` (the frame's rest position) and back: one track named `frame`.
Animation spin(const std::string &frame, const Vec3 &rest = {0, 0, 0});

} // namespace fiveds
} // namespace gamewriter
