// The opaque face groups of a frame, drawn by their shading once all are in.

#include "models/ArrayBinding.h"
#include "models/CModels.h"
#include "models/DrawContext.h"

#include "render/CShaders.h"

#include <algorithm>
#include <tuple>

namespace {
// The program a family selects for a state, as the shader system chooses it.
int programOf(int family, const CShadingState &state)
{
    if (family < 0 || family >= CShaders::FAMILY_LIGHTMAP)
        return family;
    return family + std::clamp(state.lightCount, 0, 8);
}

// Groups that share a program and textures come next to each other, and among those
// the ones drawn from the same buffers; among equals the order they came in stays.
auto shadingKey(const C4dsOpaqueGroupEntry &e)
{
    const CShadingState &s = *e.state;
    const bool alpha = e.family >= 0 && s.textureAlp != 0;
    const bool env = e.family >= CShaders::FAMILY_ENV && e.family < CShaders::FAMILY_LIGHTMAP;
    return std::make_tuple(e.program, s.textureDif, e.lightmap, alpha ? s.textureAlp : 0,
                           env ? s.textureEnv : 0, e.source);
}
} // namespace

void C4dsMeshGroupsSort::addOpaque(const C4dsOpaqueGroupEntry &entry)
{
    opaque.push_back(entry);
    opaque.back().program = programOf(entry.family, *entry.state);
}

void C4dsMeshGroupsSort::drawOpaque()
{
    if (opaque.empty())
        return;
    opaqueOrder.resize(opaque.size());
    for (std::size_t i = 0; i < opaque.size(); ++i)
        opaqueOrder[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(opaqueOrder.begin(), opaqueOrder.end(), [this](std::uint32_t a, std::uint32_t b) {
        return shadingKey(opaque[a]) < shadingKey(opaque[b]);
    });

    const CRenderContext *c = renderState;
    const int lightmapLevel = c ? c->shadingLightmaps : 0;
    const bool twoSidedShown = c && c->shadingTwoSided;
    CRenderContext *counters = countersOf(*this);
    glPushMatrix();
    const CLodBuffers *boundBuffers = nullptr;
    const CLodDrawing *boundDrawing = nullptr;
    std::uint32_t boundLightmap = 0;
    bool indexed = false;
    std::vector<CCornerRange> &ranges = opaqueRanges;
    for (std::size_t at = 0; at < opaqueOrder.size();) {
        const C4dsOpaqueGroupEntry &e = opaque[opaqueOrder[at]];
        if (!gl)
            break;
        // The ranges of one group (its runs in view) lie next to each other: one draw.
        ranges.clear();
        std::size_t next = at;
        GLsizei corners = 0;
        for (; next < opaqueOrder.size() && opaque[opaqueOrder[next]].state == e.state; ++next) {
            const C4dsOpaqueGroupEntry &part = opaque[opaqueOrder[next]];
            ranges.push_back({part.first - e.first, part.count});
            corners += part.count;
        }
        at = next;
        // The same level stays bound from one group to the next, unless a lightmap's
        // coordinates (a placement's own) come or go with it.
        if (e.buffers != boundBuffers ||
            (e.drawing != boundDrawing && (e.lightmap != 0 || boundLightmap != 0))) {
            if (boundBuffers)
                releaseArrays(*gl);
            indexed = bindLodArrays(*gl, *e.lod, *e.buffers, *e.drawing, lightmapLevel);
            boundBuffers = e.buffers;
            boundDrawing = e.drawing;
            boundLightmap = e.lightmap;
        }
        glLoadMatrixf(e.modelView);
        if (shaders)
            shaders->apply(e.family, e.state);
        drawLodRanges(*gl, indexed, e.mode, e.first, ranges.data(), ranges.size());
        counters->drawCalls += 1;
        counters->tris += static_cast<std::uint32_t>(corners / 3);
        if (e.twoSided && twoSidedShown) {
            glFrontFace(GL_CCW);
            drawLodRanges(*gl, indexed, e.mode, e.first, ranges.data(), ranges.size());
            glFrontFace(GL_CW);
            counters->drawCalls += 1;
            counters->tris += static_cast<std::uint32_t>(corners / 3);
        }
    }
    if (boundBuffers)
        releaseArrays(*gl);
    glPopMatrix();
    // What draws next finds the shading the last group to come left, as it would have
    // had the groups been drawn as they came (a helper line drawn without a texture of
    // its own shows the one left bound).
    if (shaders && gl)
        shaders->apply(opaque.back().family, opaque.back().state);
    opaque.clear();
}
