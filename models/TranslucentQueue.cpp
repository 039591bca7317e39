// The translucent face groups of a frame, queued and drawn farthest first.

#include "models/ArrayBinding.h"
#include "models/CModels.h"
#include "models/DrawContext.h"

#include <algorithm>
#include <cmath>

void C4dsMeshGroupsSort::add(const C4dsMeshGroupsSortEntry &entry)
{
    // Appended, and sorted once before drawing: a frame of n queued groups costs
    // n log n, not n squared.
    entries.push_back(entry);
    // Makes the next ordered() sort again.
    sorted = false;
}

// Sorts nearest first, once for all the groups added since the last call. Equal distances keep the
// order they came in. The result is the queue itself, so a later add() changes what the caller
// holds.
const std::vector<C4dsMeshGroupsSortEntry> &C4dsMeshGroupsSort::ordered()
{
    if (!sorted) {
        // A distance that is not a number sorts as the farthest, so the order stays strict.
        auto key = [](float d) { return std::isnan(d) ? INFINITY : d; };
        std::stable_sort(entries.begin(), entries.end(),
                         [&key](const C4dsMeshGroupsSortEntry &a, const C4dsMeshGroupsSortEntry &b) {
                             return key(a.distance) < key(b.distance);
                         });
        sorted = true;
    }
    return entries;
}

void C4dsMeshGroupsSort::draw()
{
    ordered();
    const CRenderContext *c = renderState;
    // Walked from the back, as the list runs from nearest to farthest. Of two groups at the same
    // distance, the later one is therefore drawn first. The entries stay in the queue afterwards.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const C4dsMeshGroupsSortEntry &e = *it;
        glPushMatrix();
        const bool backdrop = e.model && e.model->backdrop;
        // Without the view's translation a backdrop stays centred on the eye however far the
        // camera moves. This replaces the current matrix, so it must come after the push and
        // before the entry's own matrix is multiplied in.
        if (backdrop && c && c->camera)
            c->camera->loadView(false);
        if (e.kind == 1) {
            glMultMatrixf(e.world.m);
            if (dummies)
                dummies->drawDirectBox(e.texture, e.min, e.max, e.applyView, backdrop);
        } else if (e.model && models && e.model->modelIndex >= 0 &&
                   static_cast<std::size_t>(e.model->modelIndex) < models->size() && e.lodData && e.buffers &&
                   e.textures && e.drawing && gl) {
            const C4dsModel &model = (*models)[e.model->modelIndex];
            const C4dsMeshInstance &m = e.model->meshes[e.meshIndex];
            const C4dsLodInstance &record = m.lods[e.lodIndex];
            const C4dsLod &lod = e.lodData->lods[e.lodIndex];
            glMultMatrixf(e.billboard ? m.billboard.m : m.world.m);
            // Bound and released for each entry: the order follows distance, so neighbours need
            // not share buffers.
            const bool indexed = bindLodArrays(*gl, lod, *e.buffers, *e.drawing, c ? c->shadingLightmaps : 0);
            const C4dsMaterial &material = e.material ? *e.material : model.prototypeMaterial;
            const CGroupDraw out = fillGroupState(material, *this, *e.textures, e.noMaterial, e.fogExempt,
                                                  e.billboard != 0, m, record, *e.drawing, *e.state);
            // Three corners a face: 12 faces give 36 corners, counted below as 12 triangles.
            const GLsizei count = static_cast<GLsizei>(3 * lod.groups[e.groupIndex].faces.size());
            const GLenum mode = c && c->mode == 2 ? GL_LINES : GL_TRIANGLES;
            CRenderContext *counters = countersOf(*this);
            if (!out.skip) {
                drawLodCorners(indexed, mode, static_cast<GLint>(e.firstVertex), count);
                counters->drawCalls += 1;
                counters->tris += static_cast<std::uint32_t>(count / 3);
                if (out.twoSided && c && c->shadingTwoSided) {
                    // The same corners are drawn again with the opposite winding taken as the
                    // front. GL_CW is put back because the groups after this one rely on it.
                    glFrontFace(GL_CCW);
                    drawLodCorners(indexed, mode, static_cast<GLint>(e.firstVertex), count);
                    glFrontFace(GL_CW);
                    counters->drawCalls += 1;
                    counters->tris += static_cast<std::uint32_t>(count / 3);
                }
            }
            // Also reached when the group is skipped, since the arrays were bound before that was
            // known.
            releaseArrays(*gl);
        }
        glPopMatrix();
        // Counts each queued entry, even one for which nothing was drawn.
        countersOf(*this)->alphaSorted += 1;
    }
}
