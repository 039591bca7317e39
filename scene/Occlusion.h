#pragma once

#include "math/CAabb.h"
#include "scene/CScenePart.h"

#include <cstdint>
#include <functional>
#include <vector>

class CModels;
class CRenderContext;
class C4dsModelInstance;

// Which boxes in view the frame drawn so far hides. Each box, a little larger than it
// is, is drawn against the depth buffer without writing anything, under an occlusion
// query; a box no sample of which passes holds nothing that could pass either
// (everything in it lies behind the box's faces, and the depth buffer only comes
// nearer), so what it holds may be left out without a pixel changing.
class COcclusion {
public:
    COcclusion(const CSceneContext &context, const CRenderContext *renderState);
    // Whether boxes can be tested at all: queries, a camera, solid drawing, culling on.
    bool usable() const { return canTest; }
    // Takes a box to test; false (nothing to ask) when it is out of view, reaches the
    // camera's near plane (its front faces would be clipped), is not a box of numbers,
    // or, asked last, what it holds does not hold still.
    bool add(const CAabb &box, const std::function<bool()> &holdsStill);
    // Tests the boxes taken, in their order: 1 hidden, 0 not.
    const std::vector<std::uint8_t> &run();

private:
    CSceneContext context; // a copy: callers may hand over a temporary
    const CRenderContext *c;
    bool canTest = false;
    std::vector<CAabb> boxes;
    std::vector<std::uint8_t> hidden;
};

// A test that hides little costs more than it saves (each box is a query, and the
// driver waits for their answers): after one that hid fewer than an eighth of its
// boxes, the next frames draw everything without asking, for a while.
struct COcclusionPacing {
    int rest = 0;
    bool due()
    {
        if (rest <= 0)
            return true;
        --rest;
        return false;
    }
    void answered(const std::vector<std::uint8_t> &hidden)
    {
        std::size_t count = 0;
        for (std::uint8_t h : hidden)
            count += h;
        rest = count * 8 < hidden.size() ? 15 : 0;
    }
};

// The meshes of the instance a frame draws first (the scene model) that may hide much
// of the rest: its nearest large solid ones, to be drawn into the depth buffer alone
// before anything else is drawn. The boxes of its other meshes in view worth a query
// are taken to `test`, in `tested`'s order; no occluders, nothing taken.
struct CNearestOccluders {
    std::vector<std::size_t> occluders, tested;
};
CNearestOccluders nearestOccluders(const CModels &models, const C4dsModelInstance &instance,
                                   COcclusion &test);

// Whether what an instance draws may reach out of its bounds: it moves by itself, it
// stands in a pose, or a billboard of it turns to the camera.
bool mayReachOutOfBounds(const CModels *models, const C4dsModelInstance &instance);
