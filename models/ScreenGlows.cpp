// Screen-space glows: tested against the depth buffer, then drawn as sprites; and the
// frame's deferred drawing, which runs the queue and the glows in turn.

#include "models/CModels.h"
#include "models/DrawContext.h"

#include "render/CGlExtensions.h"
#include "render/CMaps.h"
#include "render/CScreenSpace.h"
#include "render/CShaders.h"

#include "render/GlCalls.h"

#include <algorithm>
#include <cmath>

// Finds out for each glow whether its centre is in view: an unseen point is drawn there, and the
// depth of its pixel is read before and after. The depth of whatever may hide a glow must be in
// the buffer by then.
void C4dsMeshGlowScreen::test()
{
    const CRenderContext *c = renderState;
    if (entries.empty() || !c || !c->camera || !gl)
        return;
    const CCamera &camera = *c->camera;
    double backdropModelview[16], backdropProjection[16];
    GLint backdropViewport[4];
    glPushMatrix();
    // Backdrop glows are projected with the matrices of this view, read back once for all of them.
    // The push and pop keep the current modelview for what is drawn later.
    camera.loadView(false);
    glGetDoublev(GL_MODELVIEW_MATRIX, backdropModelview);
    glGetDoublev(GL_PROJECTION_MATRIX, backdropProjection);
    glGetIntegerv(GL_VIEWPORT, backdropViewport);
    glPopMatrix();

    for (C4dsMeshGlowScreenEntry &e : entries) {
        if (!e.model || e.meshIndex >= e.model->meshes.size())
            continue;
        const CMatrix4 &world = e.model->meshes[e.meshIndex].world;
        // The point must leave no colour behind, only depth.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        const bool backdrop = e.model->backdrop;
        gluProject(world.m[12], world.m[13], world.m[14], backdrop ? backdropModelview : camera.modelviewD,
                   backdrop ? backdropProjection : camera.projectionD,
                   backdrop ? backdropViewport : camera.viewport, &e.windowX, &e.windowY, &e.windowZ);
        const GLint px = static_cast<GLint>(std::lround(e.windowX)),
                    py = static_cast<GLint>(std::lround(e.windowY));
        // Each read waits for the drawing queued so far, and there are two for each glow, so the
        // number of entries costs time.
        glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &e.depthBefore);
        if (shaders)
            shaders->apply(CShaders::FAMILY_FIXED, nullptr);
        // Three pixels wide, so the pixel that is read is covered even when rounding is off a
        // little.
        glPointSize(3);
        glPushMatrix();
        if (backdrop)
            camera.loadView(false);
        glBegin(GL_POINTS);
        glVertex3f(world.m[12], world.m[13], world.m[14]);
        glEnd();
        glPopMatrix();
        glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &e.depthAfter);
        // Over a depth of 0.80 a point at 0.70 changes the pixel and the glow shows; one at 0.90
        // leaves it and the glow is hidden. A pixel at the far end of the depth range has nothing
        // in front, so it counts as visible without a change.
        e.visible = (e.depthBefore != e.depthAfter || e.depthBefore >= 0.99999f) ? 1 : 0;
        // Put back the depth the test point may have written.
        if (gl->glWindowPos2f) {
            const float before[9] = {e.depthBefore, e.depthBefore, e.depthBefore,
                                     e.depthBefore, e.depthBefore, e.depthBefore,
                                     e.depthBefore, e.depthBefore, e.depthBefore};
            // The lower left corner of the 3 by 3 block around the point. The old depth lies
            // farther than the one the point wrote, so the usual comparison would refuse it; hence
            // GL_ALWAYS for this one drawing.
            gl->glWindowPos2f(static_cast<float>(px - 1), static_cast<float>(py - 1));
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
    const CScreenSpace screen;
    for (const C4dsMeshGlowScreenEntry &e : entries) {
        if (!e.visible)
            continue;
        for (std::size_t i = 0; i < e.textures.size(); ++i) {
            float f = 1.0f, cxWin = static_cast<float>(e.windowX), cyWin = static_cast<float>(e.windowY);
            // The state is shared by all sprites, so a backdrop glow's opacity has to be undone
            // for the next.
            state.opacity = 1.0f;
            if (e.model && e.model->backdrop) {
                const float dx = static_cast<float>(e.windowX) - W / 2,
                            dy = static_cast<float>(e.windowY) - H / 2;
                // Fades towards the sides: in a window 800 wide, a glow 200 pixels from the centre
                // gets 0.5.
                const float edge = W > 0 ? 1.0f - std::sqrt(dx * dx + dy * dy) / (W / 2) : 0.0f;
                const float intensity = i < e.intensities.size() ? e.intensities[i] : 1.0f;
                state.opacity = std::max(0.0f, edge * intensity);
                const float p = e.positions[i];
                // Places the sprite on the line through the glow and the window's centre: 0 gives
                // the centre, 1 about 0.31 of the way to the glow, -1 a point on the opposite
                // side. The limit of -2 stays clear of the divisor's zero near -2.2.
                const float k = p >= -2.0f ? 1.0f + 1.0f / (-0.455f * p - 1.0f) : 0.0f;
                cxWin = W / 2 + k * dx;
                cyWin = H / 2 + k * dy;
            } else {
                // Shrinks the sprite with distance, leaving its opacity: full size up to 30, half
                // at 165, nothing from 300.
                f = e.distance < 30.0f    ? 1.0f
                    : e.distance > 300.0f ? 0.0f
                                          : 1.0f - (e.distance - 30.0f) / 270.0f;
            }
            state.textureDif = e.textures[i];
            shaders->apply(CShaders::FAMILY_DIFFUSE, &state);
            const float cx = W > 0 ? (cxWin - W / 2) / (W / 2) : 0.0f;
            const float cy = H > 0 ? (cyWin - H / 2) / (H / 2) : 0.0f;
            // Stays 0 for a number outside the list, and the quad then has no area.
            int tw = 0, th = 0;
            if (maps && e.textures[i] >= 0 && static_cast<std::size_t>(e.textures[i]) < maps->maps.size()) {
                tw = maps->maps[e.textures[i]].width;
                th = maps->maps[e.textures[i]].height;
            }
            const float size = i < e.sizes.size() ? e.sizes[i] : 1.0f;
            // Half the sprite's extent on a scale of -1 to 1: a texture 64 wide in a window of 800
            // gives 0.08, so the quad spans 64 pixels at full size.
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

// The order matters: the opaque groups must have left their depth before the glows are tested, and
// the groups drawn after the test cannot hide a glow. The sprites come last, over everything.
// drawOpaque empties its own list; the two clears keep this frame's entries out of the next.
void CModels::drawDeferred()
{
    groupsSort.drawOpaque();
    glowScreen.test();
    groupsSort.draw();
    groupsSort.clear();
    glowScreen.draw();
    glowScreen.clear();
}
