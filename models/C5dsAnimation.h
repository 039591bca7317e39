#pragma once

#include "math/CQuaternion.h"
#include "math/CVector3.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class C4dsModel;
class C4dsModelInstance;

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
    // Reads a file's bytes. False when the file is damaged, with one ERROR line naming
    // `fileName` in `error`; `warnings` gets what was skipped (a channel with a value
    // that is no number). Every offset and count is checked against the bytes before
    // it is followed, and the keys decoded in all stay bounded by the file's size, even
    // when table entries share one body.
    bool read(const unsigned char *data, std::size_t size, const std::string &fileName, std::string &error,
              std::vector<std::string> &warnings);
    float seconds() const { return endFrame * ANIMATION_FRAME_MS / 1000.0f; }
    // The first track of that name (the game plays no second one), or null.
    const C5dsTrack *findTrack(const std::string &name) const;

    std::uint16_t version = 0;
    std::uint64_t stamp = 0;
    std::uint16_t endFrame = 0;
    std::vector<C5dsTrack> tracks;
};

// A frame's local values: what a 4DS frame stores, and what a key replaces.
struct CFramePose {
    CVector3 position{0, 0, 0};
    CQuaternion rotation;
    CVector3 scale{1, 1, 1};
};

// The track's values at a (fractional) frame over `pose`, which holds the rest values
// on entry: position and scale linear, rotation by slerp along the shorter arc, ends
// held; channels the track does not carry keep their rest value.
void sampleTrack(const C5dsTrack &track, float frame, CFramePose &pose);

// Spherical interpolation along the shorter arc (the game's rule: many stored
// neighbours differ in sign only).
CQuaternion slerpShorter(const CQuaternion &a, const CQuaternion &b, float t);

// An animation bound to a model: for each of the model's frames the track that drives
// it (by name, byte for byte, the first track of a name), or -1.
struct CAnimationBinding {
    std::vector<int> trackOfMesh;
    std::size_t matched = 0;            // frames driven
    std::vector<std::string> unmatched; // track names that match no frame
};
CAnimationBinding bindAnimation(const C5dsAnimation &animation, const C4dsModel &model);

// The animation's frame at a time in milliseconds: playback stops at the end frame.
float animationFrameAt(const C5dsAnimation &animation, float ms);

// Each frame's local values at `frame`: the rest values of the 4DS, replaced where a
// track drives the frame.
std::vector<CFramePose> poseAt(const C5dsAnimation &animation, const CAnimationBinding &binding,
                               const C4dsModel &model, float frame);

// Sets the instance's frames to the pose (a local matrix per frame, composed as the
// reader composes the rest values) and updates their matrices; bounds are left as they
// are (an animated instance's bounds cover its motion once, see coverMotion).
void applyPose(const C4dsModel &model, const std::vector<CFramePose> &pose, C4dsModelInstance &instance);

// Widens the instance's bounds (and its frames') to hold every pose of the animation,
// sampled at each of its frames, and leaves it at rest.
void coverMotion(const C4dsModel &model, const C5dsAnimation &animation, const CAnimationBinding &binding,
                 C4dsModelInstance &instance);
