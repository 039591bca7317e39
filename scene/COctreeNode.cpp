/*
 * Sorts model instances into a tree of cubes, so that drawing can pass over cells that are out of
 * view or hidden. makeRoot sets the world cube, then insert sends each instance down to a cell of
 * side 64, splitting cells as it goes and carrying bounds back up. Before a draw, testHidden may
 * mark cells by occlusion; draw reads and clears those marks. The instances are held by pointer
 * and never deleted here.
 */
#include "scene/COctreeNode.h"
#include "scene/Occlusion.h"

#include "math/CFrustum.h"
#include "models/CModels.h"
#include "render/CRenderer.h"

#include <cmath>

COctreeNode::COctreeNode()
    : box(CVector3(0, 0, 0, 0), CVector3(0, 0, 0, 0)), outsideBox(CVector3(0, 0, 0, 1), CVector3(0, 0, 0, 1))
{
}

void COctreeNode::makeRoot()
{
    cell = CAabb(CVector3(-8192, -8192, -8192, 1), CVector3(8192, 8192, 8192, 1));
    box = CAabb(CVector3(0, 0, 0, 1), CVector3(0, 0, 0, 1));
    outsideBox = box;
    items.clear();
    outsideItems.clear();
    children.clear();
}

bool COctreeNode::insert(C4dsModelInstance *instance, bool force)
{
    // Only the position in the world matrix picks the cell, so the matrix and the bounds must be
    // current before this call. The bounds may reach past the cell, hence the separate box.
    const float *w = instance->worldMatrix.m;
    const float px = w[12], py = w[13], pz = w[14];
    if (px < cell.min.x || py < cell.min.y || pz < cell.min.z || px > cell.max.x || py > cell.max.y ||
        pz > cell.max.z) {
        if (!force)
            return false;
        outsideItems.push_back(instance);
        if (outsideItems.size() == 1)
            outsideBox = instance->bounds;
        else
            CAabb::merge(instance->bounds, outsideBox);
        return true;
    }
    // Halving 16384 eight times gives 64, so objects lie eight levels below the root.
    const float side = std::floor((cell.max.x - cell.min.x) + 0.5f);
    if (side <= 64.0f) {
        items.push_back(instance);
        if (items.size() == 1)
            box = instance->bounds;
        else
            CAabb::merge(instance->bounds, box);
        return true;
    }
    if (children.empty()) {
        const CVector3 lo = cell.min, hi = cell.max;
        const CVector3 m((hi.x - lo.x) * 0.5f + lo.x, (hi.y - lo.y) * 0.5f + lo.y,
                         (hi.z - lo.z) * 0.5f + lo.z);
        children.resize(8);
        for (int i = 0; i < 8; ++i) {
            COctreeNode &child = children[i];
            // Children take the parent's CScenePart state, which drawing relies on, when they are
            // made; this code does not pass later changes on to them.
            static_cast<CScenePart &>(child) = static_cast<const CScenePart &>(*this);
            // Child 5 has bits 1 and 4 set: under the root it spans 0 to 8192 in x and y and -8192
            // to 0 in z.
            const bool highX = i & 1, highZ = i & 2, highY = i & 4;
            child.cell = CAabb(CVector3(highX ? m.x : lo.x, highY ? m.y : lo.y, highZ ? m.z : lo.z, 1),
                               CVector3(highX ? hi.x : m.x, highY ? hi.y : m.y, highZ ? hi.z : m.z, 1));
        }
    }
    COctreeNode *receiver = nullptr;
    // Cells include their faces, so a position on a shared face goes to the lowest-numbered child.
    // The position is known to lie in this cell, so child 7 takes what the first seven refuse.
    for (int i = 0; i < 7 && !receiver; ++i)
        if (children[i].insert(instance, false))
            receiver = &children[i];
    if (!receiver) {
        receiver = &children[7];
        receiver->insert(instance, false);
    }
    if (receiver->items.size() == 1)
        box = receiver->box;
    else
        CAabb::merge(receiver->box, box);
    return true;
}

std::size_t COctreeNode::nodeCount() const
{
    std::size_t n = 1;
    for (const COctreeNode &child : children)
        n += child.nodeCount();
    return n;
}

void COctreeNode::drawLines(const CAabb &lines, const float *colour)
{
    if (context.models)
        context.models->dummies.drawBoxLines(0, 1, 1.0f, colour, lines.min, lines.max);
}

void COctreeNode::draw(int pass)
{
    CRenderContext *c = renderState;
    if (c)
        ++c->octreeVisited;
    static const float gridColour[4] = {0, 1, 0.5f, 1}, boxColour[4] = {0, 1, 1, 1};
    if (c && c->sceneOctreeGrid)
        drawLines(cell, gridColour);
    const bool shown = !hidden;
    hidden = 0;
    if (shown && box.min.w != 0.0f && !(context.frustum && context.frustum->boxOutside(box))) {
        if (c)
            ++c->octreeVisible;
        if (c && c->sceneOctreeAABBs)
            drawLines(box, boxColour);
        for (std::vector<C4dsModelInstance *> *list : {&outsideItems, &items})
            for (C4dsModelInstance *instance : *list)
                if (context.models)
                    context.models->drawInstance(pass, instance);
    }
    // Children are visited even when this cell is skipped: each tests its own box and clears its
    // own mark, which holds for one draw.
    for (COctreeNode &child : children)
        child.draw(pass);
}

void COctreeNode::testHidden(COcclusion &test)
{
    std::vector<COctreeNode *> cells;
    addCells(test, cells);
    const std::vector<std::uint8_t> &answers = test.run();
    pacing.answered(answers);
    // Answer k belongs to cell k, since addCells keeps a cell only when the test took its box.
    for (std::size_t k = 0; k < cells.size(); ++k)
        cells[k]->hidden = answers[k];
}

void COctreeNode::addCells(COcclusion &test, std::vector<COctreeNode *> &cells)
{
    std::vector<COctreeNode *> pending{this};
    while (!pending.empty()) {
        COctreeNode *node = pending.back();
        pending.pop_back();
        for (COctreeNode &child : node->children)
            pending.push_back(&child);
        // Cells of the smallest side hold the objects; the root's outside list is drawn as it is.
        if (node->items.empty() || !node->children.empty() || !node->outsideItems.empty())
            continue;
        const auto holdsStill = [this, node]() {
            for (const C4dsModelInstance *instance : node->items)
                if (mayReachOutOfBounds(context.models, *instance))
                    return false;
            return true;
        };
        if (test.add(node->box, holdsStill))
            cells.push_back(node);
    }
}
