#pragma once

#include "math/CAabb.h"
#include "scene/CScenePart.h"
#include "scene/Occlusion.h"

#include <cstdint>
#include <vector>

// A cell of the scene's fixed world cube. Objects go only into cells of side 64 or,
// when they lie outside the cube, into the root's outside list.
class COctreeNode : public CScenePart {
public:
    COctreeNode();
    // The root: the cube from -8192 to 8192 with its box set at the origin.
    void makeRoot();
    bool insert(C4dsModelInstance *instance, bool force);
    void draw(int pass);
    // Takes the boxes of the cells in view whose objects hold still to `test`, and
    // marks the cells its answers hide: their objects are left out of the next draw.
    void testHidden(COcclusion &test);
    // The first half of that: takes the boxes, answers the cells they belong to.
    void addCells(COcclusion &test, std::vector<COctreeNode *> &cells);
    // Counts for tools: every node, and the instances stored anywhere.
    std::size_t nodeCount() const;

    CAabb cell;
    CAabb box;
    std::vector<C4dsModelInstance *> items;
    CAabb outsideBox;
    std::vector<C4dsModelInstance *> outsideItems;
    std::vector<COctreeNode> children;
    std::uint8_t hidden = 0; // for the next draw, by testHidden
    COcclusionPacing pacing; // the root's, for its tests

private:
    void drawLines(const CAabb &lines, const float *colour);
};
