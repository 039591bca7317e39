#pragma once

#include "math/CVector3.h"

#include <cstdint>
#include <vector>

class CFrustum;
class CMatrix4;
struct C4dsLod;

// A large face group is kept as runs of consecutive faces, each with its bounds and the
// cone its faces' normals lie in, so that a frame can leave out the runs it would not
// show: those outside the view, and those whose every face turns its back to the camera
// (which GL would cull). What is left is drawn in the file's order, so the picture is
// the one the whole group gives.
struct CFaceRun {
    std::uint32_t firstFace = 0, faceCount = 0; // within the group
    CVector3 min, max;                          // of its corners, in the mesh's space
    CVector3 centre;                            // of the sphere around them
    float radius = 0.0f;
    bool bounded = true; // false: a corner is not a number, the run is always drawn
    // The faces' winding normals (b - a) x (c - a) all lie within `spread` of `axis`
    // (cosine and sine of the angle); without one (`cone` false) the run is never
    // taken as turned away.
    CVector3 axis;
    float cosSpread = 1.0f, sinSpread = 0.0f;
    bool cone = false;
};

struct CGroupRuns {
    std::vector<CFaceRun> runs; // empty: the group is drawn whole
};

// Faces per run, and the fewest faces a group must have to be split.
constexpr std::uint32_t FACE_RUN = 32, FACE_RUN_SPLIT = 2 * FACE_RUN;

// The runs of every group of a level (empty for the small ones).
std::vector<CGroupRuns> faceRunsOf(const C4dsLod &lod);

// Where a group is drawn from: corner ranges, first corner and count, relative to the
// group's first corner.
struct CCornerRange {
    std::int32_t first = 0, count = 0;
};

// The corner ranges of a group's runs worth drawing this frame, neighbours joined, into
// `out`: runs whose world bounds are outside `frustum` are left out, and, when
// `culledFaces` is true (solid faces culled by GL, drawn once with its default
// winding), runs turned away from `camera` (world space) seen through `world`
// (`worldInverse` its inverse) under a modelview that `mirrored` or not.
void visibleRuns(const CGroupRuns &group, const CMatrix4 &world, const CMatrix4 &worldInverse,
                 const CFrustum *frustum, const CVector3 &camera, bool mirrored, bool culledFaces,
                 std::vector<CCornerRange> &out);

// Whether a column-major matrix's upper 3 x 3 turns space inside out (a negative
// determinant): faces then run the other way round on screen.
bool mirrors(const float *matrix);
