#pragma once

#include "formats/FiveDs.h"
#include "math/CQuaternion.h"
#include "math/CVector3.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class C4dsModel;
class C4dsModelInstance;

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
