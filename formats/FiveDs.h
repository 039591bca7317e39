#pragma once

#include "math/CQuaternion.h"
#include "math/CVector3.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The animation version this program plays (the game's; 122 and 123 are other games').
const std::uint16_t ANIMATION_VERSION = 20;

// A game frame lasts 40 ms (25 a second); the file has no rate of its own.
constexpr float ANIMATION_FRAME_MS = 40.0f;

enum : std::uint32_t {
    TRACK_POSITION = 0x02,
    TRACK_ROTATION = 0x04,
    TRACK_SCALE = 0x08,
    TRACK_EVENTS = 0x10,
    TRACK_NAMED_EVENTS = 0x20,
};

// One keyed channel: frame numbers (ascending, a frame may repeat: the later key wins)
// and a value per key.
template <class T> struct C5dsChannel {
    std::vector<std::uint16_t> frames;
    std::vector<T> values;
    bool empty() const { return frames.empty(); }
};

struct C5dsEvent {
    std::uint16_t frame = 0, number = 0;
};

// One track: it drives the model frame of the same name. A key holds the frame's whole
// local value for its channel, in the terms of the 4DS frame's own rest values.
struct C5dsTrack {
    std::string name;
    std::uint32_t flags = 0;
    C5dsChannel<CQuaternion> rotation;
    C5dsChannel<CVector3> position, scale;
    std::vector<C5dsEvent> events;
    std::vector<std::pair<std::uint16_t, std::string>> namedEvents;
};

// A 5DS animation as read: plain data, no system touched.
class C5dsAnimation {
public:
    // Reads a file's bytes; `messages` gets what was skipped (a channel with a value that
    // is no number) and, when the file is damaged, one ERROR line naming `fileName` last,
    // and the answer is false. Every offset and count is checked against the bytes before
    // it is followed, and the keys decoded in all stay bounded by the file's size, even
    // when table entries share one body.
    bool read(const unsigned char *data, std::size_t size, const std::string &fileName,
              std::vector<std::string> &messages);
    float seconds() const { return endFrame * ANIMATION_FRAME_MS / 1000.0f; }
    // The first track of that name (the game plays no second one), or null.
    const C5dsTrack *findTrack(const std::string &name) const;

    std::uint16_t version = 0;
    std::uint64_t stamp = 0;
    std::uint16_t endFrame = 0;
    std::vector<C5dsTrack> tracks;
};
