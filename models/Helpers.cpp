// Helper boxes, the sorted queue of translucent things, and screen-space glows.

#include "models/ArrayBinding.h"
#include "models/CModels.h"
#include "models/DrawContext.h"

#include "math/CFrustum.h"
#include "render/CGlExtensions.h"
#include "render/CMaps.h"
#include "render/CRenderer.h"
#include "render/CScreenSpace.h"
#include "render/CShaders.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace {
// Draws helper boxes, then the translucent things and glows that have to wait until the rest of
// the scene is there. Boxes are one unit cube stretched to size, drawn at once or queued by
// drawBox. The queue sorts its entries by distance when it is read and draws them from the
// farthest to the nearest. Glows are handled in two steps: test finds out from the depth buffer
// whether each one can be seen, and draw later paints the visible ones as screen-space quads.
// drawDeferred fixes the order of these steps and empties both lists afterwards.
void countBox(CModelTemplate &owner)
{
    CRenderContext *c = countersOf(owner);
    c->drawCalls += 1;
    c->tris += 12;
    c->dummies += 1;
}

// Moves the unit cube onto the box: translate to its centre, scale to its size.
void placeBox(const CVector3 &min, const CVector3 &max)
{
    // Only an exact 0 is replaced; a negative extent passes through and mirrors the cube on that
    // axis, so callers should give min and max in order.
    auto size = [](float v) { return v == 0.0f ? 0.001f : v; };
    glTranslatef((min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2);
    glScalef(size(max.x - min.x), size(max.y - min.y), size(max.z - min.z));
}
} // namespace

void CModelDummyBox::createBuffers()
{
    // A non-zero vertexBuffer marks the upload as done, so a repeated call neither uploads again
    // nor loses the earlier buffer names.
    if (!gl || !gl->glGenBuffers || vertexBuffer)
        return;
    // Position, normal, texture coordinates; faces +y, -y, +z, -z, -x, +x.
    const float h = 0.5f;
    const float v[24][8] = {
        {-h, h, h, 0, 1, 0, 0, 1},    {h, h, h, 0, 1, 0, 1, 1},     {h, h, -h, 0, 1, 0, 1, 0},
        {-h, h, -h, 0, 1, 0, 0, 0},   {h, -h, h, 0, -1, 0, 0, 1},   {-h, -h, h, 0, -1, 0, 1, 1},
        {-h, -h, -h, 0, -1, 0, 1, 0}, {h, -h, -h, 0, -1, 0, 0, 0},  {-h, -h, h, 0, 0, 1, 1, 0},
        {h, -h, h, 0, 0, 1, 0, 0},    {h, h, h, 0, 0, 1, 0, 1},     {-h, h, h, 0, 0, 1, 1, 1},
        {h, -h, -h, 0, 0, -1, 1, 0},  {-h, -h, -h, 0, 0, -1, 0, 0}, {-h, h, -h, 0, 0, -1, 0, 1},
        {h, h, -h, 0, 0, -1, 1, 1},   {-h, -h, -h, -1, 0, 0, 1, 0}, {-h, -h, h, -1, 0, 0, 0, 0},
        {-h, h, h, -1, 0, 0, 0, 1},   {-h, h, -h, -1, 0, 0, 1, 1},  {h, -h, h, 1, 0, 0, 1, 0},
        {h, -h, -h, 1, 0, 0, 0, 0},   {h, h, -h, 1, 0, 0, 0, 1},    {h, h, h, 1, 0, 0, 1, 1}};
    std::uint16_t indices[36];
    for (std::uint16_t k = 0; k < 6; ++k) {
        const std::uint16_t b = static_cast<std::uint16_t>(4 * k);
        const std::uint16_t face[6] = {
            b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2),
            b, static_cast<std::uint16_t>(b + 2), static_cast<std::uint16_t>(b + 3)};
        std::copy(face, face + 6, indices + 6 * k);
    }
    std::vector<CVector3> edges;
    // The edges come as pairs of points for GL_LINES. drawBoxLines draws 24 points, two for each
    // of the cube's 12 edges, so the list has to hold that many.
    CAabb::edgeLines(CVector3(-h, -h, -h), CVector3(h, h, h), edges);
    std::vector<float> outline;
    for (const CVector3 &e : edges)
        outline.insert(outline.end(), {e.x, e.y, e.z});

    vertexBuffer = uploadBuffer(*gl, GL_ARRAY_BUFFER, v, sizeof(v));
    indexBuffer = uploadBuffer(*gl, GL_ELEMENT_ARRAY_BUFFER, indices, sizeof(indices));
    outlineBuffer = uploadBuffer(*gl, GL_ARRAY_BUFFER, outline.data(), outline.size() * sizeof(float));
}

int CModelDummies::init()
{
    passSystemsTo(box);
    passSystemsTo(sphere);
    passSystemsTo(cylinder);
    return 0;
}

void CModelDummies::renderStateChanged()
{
    // The shapes hold a render state of their own and would go on using the earlier one if the
    // change were not handed down.
    box.setRenderState(renderState);
    sphere.setRenderState(renderState);
    cylinder.setRenderState(renderState);
}

void CModelDummies::drawBoxLines(int, int applyView, float lineWidth, const float *colour,
                                 const CVector3 &min, const CVector3 &max)
{
    if (!gl || !box.outlineBuffer)
        return;
    glPushMatrix();
    // With applyView the camera's view is loaded here; otherwise the box is placed relative to
    // whatever matrix the caller has set up. The push and pop keep either choice from reaching the
    // caller.
    if (applyView && renderState && renderState->camera)
        renderState->camera->loadView(true);
    placeBox(min, max);
    if (shaders)
        shaders->apply(CShaders::FAMILY_FIXED, nullptr);
    glColor4fv(colour);
    glLineWidth(lineWidth);
    gl->glBindBuffer(GL_ARRAY_BUFFER, box.outlineBuffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 12, nullptr);
    glDrawArrays(GL_LINES, 0, 24);
    glDisableClientState(GL_VERTEX_ARRAY);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Line width is global GL state, so it goes back to 1 for whatever draws lines next.
    glLineWidth(1);
    countBox(*this);
    glPopMatrix();
}

void CModelDummies::drawBox(int tag, const C4dsModelInstance *model, int applyView, int direct, int texture,
                            const CMatrix4 &world, const CVector3 &min, const CVector3 &max)
{
    // A direct box is drawn now, under the caller's matrix times world. Otherwise world is copied
    // into the entry, because the matrix stack will have changed by the time the queue is drawn.
    if (direct) {
        glPushMatrix();
        glMultMatrixf(world.m);
        drawDirectBox(texture, min, max, applyView, model && model->backdrop);
        glPopMatrix();
        return;
    }
    if (!groupsSort)
        return;
    C4dsMeshGroupsSortEntry entry;
    entry.tag = tag;
    entry.kind = 1;
    // Only the pointer is kept, and the queue reads backdrop through it when drawing, so the
    // instance must outlive the queued entry.
    entry.model = model;
    const CCamera *camera = renderState ? renderState->camera : nullptr;
    if (camera) {
        const float dx = world.m[12] - camera->x, dy = world.m[13] - camera->y, dz = world.m[14] - camera->z;
        entry.distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    entry.applyView = applyView;
    entry.texture = texture;
    entry.world = world;
    entry.min = min;
    entry.max = max;
    groupsSort->add(entry);
}

void CModelDummies::drawDirectBox(int texture, const CVector3 &min, const CVector3 &max, int applyView,
                                  bool backdrop)
{
    if (!gl || !box.vertexBuffer)
        return;
    glPushMatrix();
    if (applyView && renderState && renderState->camera)
        renderState->camera->loadView(!backdrop);
    placeBox(min, max);
    CShadingState state;
    state.blend = 1;
    state.opacity = 0.5f;
    state.textureDif = texture;
    if (shaders)
        shaders->apply(CShaders::FAMILY_DIFFUSE, &state);
    bindInterleaved(*gl, box.vertexBuffer);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, box.indexBuffer);
    // The 36 indices are 6 faces of 2 triangles, read from offset 0 of the bound index buffer.
    glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
    releaseArrays(*gl);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    countBox(*this);
    glPopMatrix();
}

void C4dsMeshGroupsSort::add(const C4dsMeshGroupsSortEntry &entry)
{
    // Appended, and sorted once before drawing: a frame of n queued groups costs
    // n log n, not n squared.
    entries.push_back(entry);
    // The new entry may belong anywhere in the order, so the next call of ordered has to sort
    // again.
    sorted = false;
}

// Sorts only if something was added since the last sort, nearest first. Entries at equal distance
// stay in the order they were added. The returned reference is to the queue itself, so later adds
// change what it shows.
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
    // Walking the ascending list backwards gives far to near, which blending needs: distances 5,
    // 20 and 10 are sorted to 5, 10, 20 and drawn as 20, 10, 5. Entries at equal distance are
    // therefore drawn last added first.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const C4dsMeshGroupsSortEntry &e = *it;
        glPushMatrix();
        const bool backdrop = e.model && e.model->backdrop;
        if (backdrop && c && c->camera)
            c->camera->loadView(false);
        if (e.kind == 1) {
            glMultMatrixf(e.world.m);
            if (dummies)
                dummies->drawDirectBox(e.texture, e.min, e.max, e.applyView, backdrop);
        } else if (e.model && models && e.model->modelIndex >= 0 &&
                   static_cast<std::size_t>(e.model->modelIndex) < models->size() && e.lodData && gl) {
            const C4dsModel &model = (*models)[e.model->modelIndex];
            // The mesh, level and group indices and the state pointer are used as given. Whoever
            // adds an entry must keep them valid, and the model unchanged, until the queue has
            // been drawn.
            const C4dsMeshInstance &m = e.model->meshes[e.meshIndex];
            const C4dsLodInstance &record = m.lods[e.lodIndex];
            const C4dsLod &lod = e.lodData->lods[e.lodIndex];
            glMultMatrixf(e.billboard ? m.billboard.m : m.world.m);
            // The result says whether the level is drawn through indices, and both drawLodCorners
            // calls below need the same answer to read the arrays just bound.
            const bool indexed = bindLodArrays(*gl, lod, record, c ? c->shadingLightmaps : 0);
            const C4dsMaterial &material = e.material ? *e.material : model.prototypeMaterial;
            // Sets up the shading before the draw and decides whether the group is drawn at all; a
            // skipped group leaves the draw and triangle counters alone.
            const CGroupDraw out = material.fillGroupState(*this, e.noMaterial, e.fogExempt, e.billboard != 0,
                                                           m, record, *e.state);
            // Three corners per face: 40 faces give 120 corners, and count / 3 below turns them
            // back into 40 triangles.
            const GLsizei count = static_cast<GLsizei>(3 * lod.groups[e.groupIndex].faces.size());
            const GLenum mode = c && c->mode == 2 ? GL_LINES : GL_TRIANGLES;
            CRenderContext *counters = countersOf(*this);
            if (!out.skip) {
                drawLodCorners(indexed, mode, static_cast<GLint>(e.firstVertex), count);
                counters->drawCalls += 1;
                counters->tris += static_cast<std::uint32_t>(count / 3);
                // The second draw swaps which winding counts as the front, so that back-face
                // culling keeps the sides the first one dropped. GL_CW must be restored, or the
                // entries after this one would be culled the wrong way round.
                if (out.twoSided && c && c->shadingTwoSided) {
                    glFrontFace(GL_CCW);
                    drawLodCorners(indexed, mode, static_cast<GLint>(e.firstVertex), count);
                    glFrontFace(GL_CW);
                    counters->drawCalls += 1;
                    counters->tris += static_cast<std::uint32_t>(count / 3);
                }
            }
            releaseArrays(*gl);
        }
        glPopMatrix();
        // Counts queue entries rather than draw calls, so an entry that drew nothing is included.
        countersOf(*this)->alphaSorted += 1;
    }
}

// Projects each glow's position to a pixel, draws an invisible point there and compares the depth
// before and after. It has to run while the depth buffer still holds what should hide the glows.
// Each glReadPixels waits for the drawing before it, so the cost grows with the number of entries.
void C4dsMeshGlowScreen::test()
{
    const CRenderContext *c = renderState;
    if (entries.empty() || !c || !c->camera || !gl)
        return;
    const CCamera &camera = *c->camera;
    double backdropModelview[16], backdropProjection[16];
    GLint backdropViewport[4];
    // Backdrop glows are projected with the view that loadView(false) sets up, fetched once here
    // for the whole list. Other glows use the matrices stored in the camera.
    glPushMatrix();
    camera.loadView(false);
    glGetDoublev(GL_MODELVIEW_MATRIX, backdropModelview);
    glGetDoublev(GL_PROJECTION_MATRIX, backdropProjection);
    glGetIntegerv(GL_VIEWPORT, backdropViewport);
    glPopMatrix();

    for (C4dsMeshGlowScreenEntry &e : entries) {
        if (!e.model || e.meshIndex >= e.model->meshes.size())
            continue;
        const CMatrix4 &world = e.model->meshes[e.meshIndex].world;
        // The point may change depth but must not show in the picture.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        const bool backdrop = e.model->backdrop;
        gluProject(world.m[12], world.m[13], world.m[14], backdrop ? backdropModelview : camera.modelviewD,
                   backdrop ? backdropProjection : camera.projectionD,
                   backdrop ? backdropViewport : camera.viewport, &e.windowX, &e.windowY, &e.windowZ);
        const GLint px = static_cast<GLint>(std::lround(e.windowX)),
                    py = static_cast<GLint>(std::lround(e.windowY));
        glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &e.depthBefore);
        if (shaders)
            shaders->apply(CShaders::FAMILY_FIXED, nullptr);
        // Three pixels wide, so that the pixel read back is still covered when rounding the window
        // position moves it slightly.
        glPointSize(3);
        glPushMatrix();
        if (backdrop)
            camera.loadView(false);
        glBegin(GL_POINTS);
        glVertex3f(world.m[12], world.m[13], world.m[14]);
        glEnd();
        glPopMatrix();
        glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &e.depthAfter);
        // A point behind a wall fails the depth test: 0.5 before and 0.5 after, so hidden. One
        // that passes changes the value, say from 0.9 to 0.7, so visible. At 0.99999 or more
        // nothing stands at that pixel, and the glow counts as visible even if the point wrote
        // nothing.
        e.visible = (e.depthBefore != e.depthAfter || e.depthBefore >= 0.99999f) ? 1 : 0;
        // Put back the depth the test point may have written.
        if (gl->glWindowPos2f) {
            const float before[9] = {e.depthBefore, e.depthBefore, e.depthBefore,
                                     e.depthBefore, e.depthBefore, e.depthBefore,
                                     e.depthBefore, e.depthBefore, e.depthBefore};
            gl->glWindowPos2f(static_cast<float>(px - 1), static_cast<float>(py - 1));
            // The earlier depth is usually farther than the point's, so the normal test would
            // reject it. GL_LEQUAL is put back for the next entry and later drawing. The block
            // starts one pixel below and left of the centre: px = 100 covers 99 to 101.
            glDepthFunc(GL_ALWAYS);
            glDrawPixels(3, 3, GL_DEPTH_COMPONENT, GL_FLOAT, before);
            glDepthFunc(GL_LEQUAL);
        }
        glPointSize(1);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
}

void C4dsMeshGlowScreen::draw()
{
    const CRenderContext *c = renderState;
    if (entries.empty() || !c || !c->camera || !shaders)
        return;
    const float W = c->camera->width, H = c->camera->height;
    CShadingState state;
    state.mipmapping = 0;
    state.blend = 2;
    // Nothing uses this object by name; it is here for its lifetime, while the quads below are
    // given directly in coordinates from -1 to 1.
    const CScreenSpace screen;
    for (const C4dsMeshGlowScreenEntry &e : entries) {
        if (!e.visible)
            continue;
        for (std::size_t i = 0; i < e.textures.size(); ++i) {
            float f = 1.0f, cxWin = static_cast<float>(e.windowX), cyWin = static_cast<float>(e.windowY);
            // The state is shared by the whole loop, so the opacity a backdrop glow left behind
            // has to be reset.
            state.opacity = 1.0f;
            if (e.model && e.model->backdrop) {
                const float dx = static_cast<float>(e.windowX) - W / 2,
                            dy = static_cast<float>(e.windowY) - H / 2;
                // Backdrop glows fade with distance from the screen centre. With W = 800, a glow
                // 200 pixels out has edge 1 - 200 / 400 = 0.5, and intensity 0.8 makes the opacity
                // 0.4. Past half the width the value is negative and is clamped to 0.
                const float edge = W > 0 ? 1.0f - std::sqrt(dx * dx + dy * dy) / (W / 2) : 0.0f;
                const float intensity = i < e.intensities.size() ? e.intensities[i] : 1.0f;
                state.opacity = std::max(0.0f, edge * intensity);
                const float p = e.positions[i];
                // k slides the texture along the line through the screen centre and the glow: p =
                // 0 gives 0, the centre itself, p = 1 about 0.31, and large p approaches 1, the
                // glow's own place. Negative p lands on the opposite side. The divisor reaches
                // zero near p = -2.2, which the cut at -2 keeps out. positions must hold a value
                // for each texture here.
                const float k = p >= -2.0f ? 1.0f + 1.0f / (-0.455f * p - 1.0f) : 0.0f;
                cxWin = W / 2 + k * dx;
                cyWin = H / 2 + k * dy;
            } else {
                // Here distance shrinks the quad instead of fading it: full size up to 30, nothing
                // beyond 300, and at 165 a factor of 1 - 135 / 270 = 0.5.
                f = e.distance < 30.0f    ? 1.0f
                    : e.distance > 300.0f ? 0.0f
                                          : 1.0f - (e.distance - 30.0f) / 270.0f;
            }
            state.textureDif = e.textures[i];
            shaders->apply(CShaders::FAMILY_DIFFUSE, &state);
            // Window pixels become -1 to 1: 600 in a width of 800 gives 0.5.
            const float cx = W > 0 ? (cxWin - W / 2) / (W / 2) : 0.0f;
            const float cy = H > 0 ? (cyWin - H / 2) / (H / 2) : 0.0f;
            int tw = 0, th = 0;
            // A texture index outside the list leaves the size at 0, so the quad has no area.
            if (maps && e.textures[i] >= 0 && static_cast<std::size_t>(e.textures[i]) < maps->maps.size()) {
                tw = maps->maps[e.textures[i]].width;
                th = maps->maps[e.textures[i]].height;
            }
            const float size = i < e.sizes.size() ? e.sizes[i] : 1.0f;
            // These are half extents on an axis 2 units long, so at factor 1 the quad covers the
            // texture's own pixel size: 128 / 800 = 0.16 each way is 128 pixels in all.
            const float hx = W > 0 ? tw / W * f * size : 0.0f, hy = H > 0 ? th / H * f * size : 0.0f;
            glBegin(GL_QUADS);
            glNormal3f(0, 0, 1);
            glTexCoord2f(0, 1);
            glVertex3f(cx - hx, cy + hy, 0);
            glTexCoord2f(1, 1);
            glVertex3f(cx + hx, cy + hy, 0);
            glTexCoord2f(1, 0);
            glVertex3f(cx + hx, cy - hy, 0);
            glTexCoord2f(0, 0);
            glVertex3f(cx - hx, cy - hy, 0);
            glEnd();
            countersOf(*this)->glows += 1;
        }
    }
}

// The order matters: test must read the depth buffer before the sorted groups can alter it, and
// the glows are painted last so that they lie over those groups. Both lists are cleared so that
// nothing is carried into the next frame.
void CModels::drawDeferred()
{
    glowScreen.test();
    groupsSort.draw();
    groupsSort.clear();
    glowScreen.draw();
    glowScreen.clear();
}
