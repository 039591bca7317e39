/*
 * Draws the view one frame at a time: it times the frame, clears the screen, moves the camera, has
 * the scene draw, then adds the overlay and zeroes the counters. init comes first, with a GL
 * context current; until then renderFrame and resize return at once. Key input sets direction
 * flags and mouse input sets angles on the current camera, and the next beginFrame turns them into
 * the view. The scene, textures and shaders get the address of the one context held here, so the
 * renderer must stay in place while they use it.
 */
#include "render/CRenderer.h"
#include "render/GlPlatform.h"

#include "engine/CLogger.h"
#include "engine/Platform.h"
#include "math/CFrustum.h"
#include "render/CFrameScene.h"
#include "render/CMaps.h"
#include "render/CShaders.h"

#include "render/GlCalls.h"

#include <cstring>

// Assigning through the base class resets the frame's figures alone; settings, timing and the
// texture counters in the same object keep their values.
void CRenderContext::zeroFrameCounters() { static_cast<CFrameCounters &>(*this) = CFrameCounters(); }

void CRenderContext::setInfo(int slot, const std::string &text)
{
    if (slot < 0 || slot >= INFO_SLOTS)
        return;
    // One byte is kept for the terminator, which memcpy does not add: a text of 250 bytes keeps
    // its first 199.
    const std::size_t length = text.size() < INFO_SIZE - 1 ? text.size() : INFO_SIZE - 1;
    std::memcpy(systemInfo[slot], text.data(), length);
    systemInfo[slot][length] = '\0';
}

int CRenderer::init(const CSystems &given, CFrameScene *frameScene)
{
    systems = given;
    scene = frameScene;
    systems.log->print("Initializing Renderer System...");

    glShadeModel(GL_SMOOTH);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    // Equal depth passes, so a second pass over the same triangles is not rejected.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    // Clockwise triangles count as front faces; the counterclockwise ones are culled.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    collectSystemInfo();
    systems.log->print("_aDone.");

    if (scene)
        scene->setRenderState(&context);
    if (systems.maps)
        systems.maps->renderState = &context;
    if (systems.shaders)
        systems.shaders->renderState = &context;
    state = 0;
    return 0;
}

void CRenderer::updateTiming()
{
    const std::uint32_t now = platform::tickCount();
    // Two frames within one tick would make the divisor below zero, so fps and step keep their
    // last values.
    if (now == context.currentTick) {
        context.timePassed = false;
        return;
    }
    context.timePassed = true;
    context.currentTick = now;
    context.fps = 1000.0f / static_cast<float>(now - context.previousTick);
    context.fpsIdle = !context.framesFlowing;
    // The step grows with the frame's duration, so movement keeps its pace: 20 ms gives 50 fps and
    // a step of 1.24. Below 3 fps, as after a long wait, it is that of a 17 ms frame (0.062 * 17 =
    // 1.054), or the camera would leap.
    context.step = context.fps < 3.0f ? 1.054f : 62.0f / context.fps;
    context.previousTick = now;
    // Once a second, whatever the frame rate (a city at a few frames a second would
    // otherwise show a figure minutes old).
    if (!context.memorySampled || now - context.lastMemorySample >= 1000) {
        sampleMemory();
        context.lastMemorySample = now;
        context.memorySampled = true;
    }
}

int CRenderer::renderFrame()
{
    if (state == 1)
        return 0;
    // A frame drawn while a load or a save goes on (the window answers meanwhile) leaves
    // the state as it was: a crash report then says what the engine was busy with.
    const std::sig_atomic_t before = context.engineState;
    const bool busy = before == ENGINE_LOADING || before == ENGINE_SAVING;
    if (!busy)
        context.engineState = ENGINE_RENDERING;
    const bool moved = beginFrame();
    if (scene)
        scene->draw();
    // The overlay counts the textures of what this tab shows, not of the session.
    unsigned ready = 0, total = 0;
    if (scene && scene->textureCounts(ready, total)) {
        context.texturesProcessed = ready;
        context.texturesRegistered = total;
    }
    if (scene && !context.camera && scene->empty())
        drawEmptyHint();
    endFrame();
    // Set after the frame for the next updateTiming, which derives fpsIdle from it.
    context.framesFlowing = moved || (scene && scene->animating());
    if (!busy)
        context.engineState = ENGINE_RENDERED;
    return moved ? 2 : 1;
}

bool CRenderer::beginFrame()
{
    // The order matters: the camera step uses the new timing, the view is applied after the move
    // so that this frame shows it, and the frustum is taken from GL once the view is there.
    updateTiming();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const bool moved = cameraKey(0, 2);
    CCamera *camera = context.camera;
    if (camera) {
        camera->applyView();
        camera->readBackMatrices();
    }
    if (systems.frustum)
        platform::updateFrustumFromGl(*systems.frustum);
    return moved;
}

void CRenderer::endFrame()
{
    if (context.camera && overlay) {
        drawStatistics();
        drawAxes();
    }
    // Zeroed only after the overlay has drawn the figures.
    context.zeroFrameCounters();
}

void CRenderer::resize(int width, int height)
{
    if (state == 1)
        return;
    context.viewportWidth = width;
    context.viewportHeight = height;
    CCamera *camera = context.camera;
    if (!camera)
        return;
    camera->width = static_cast<float>(width);
    // A height of 0, as from a collapsed window, becomes 1 so that a width-to-height ratio stays
    // finite.
    camera->height = static_cast<float>(height == 0 ? 1 : height);
    camera->viewportX = camera->viewportY = 0;
    camera->applyProjection();
}

bool CRenderer::cameraKey(int key, int event)
{
    CCamera *camera = context.camera;
    if (!camera)
        return false;
    switch (event) {
    case 1:
        // The last key pressed replaces the direction before it, and releasing a key stops
        // movement whichever key it was. The flags only take effect at event 2, which beginFrame
        // sends once a frame.
        camera->clearMovement();
        switch (key) {
        case platform::VK_UP:
        case platform::VK_W: camera->forward = true; break;
        case platform::VK_DOWN:
        case platform::VK_S: camera->backward = true; break;
        case platform::VK_LEFT:
        case platform::VK_A: camera->left = true; break;
        case platform::VK_RIGHT:
        case platform::VK_D: camera->right = true; break;
        case platform::VK_Q: camera->down = true; break;
        case platform::VK_E: camera->up = true; break;
        default: break;
        }
        return false;
    case 0: camera->clearMovement(); return false;
    case 2: return camera->move(context.step);
    default: return false;
    }
}

void CRenderer::cameraLook(int sx, int sy, bool dragging)
{
    CCamera *camera = context.camera;
    if (!camera)
        return;
    if (!dragging) {
        if (camera->dragging) {
            // The pointer returns to where the drag began, so turning the view does
            // not walk it across the screen.
            platform::setCursorPos(camera->dragStartX, camera->dragStartY);
            camera->dragging = false;
        }
        // Followed between drags too, so that a drag's first difference is counted from the last
        // position seen, not from an old one.
        camera->lastMouseX = sx;
        camera->lastMouseY = sy;
        return;
    }
    if (!camera->dragging) {
        camera->dragging = true;
        camera->dragStartX = sx;
        camera->dragStartY = sy;
    }
    const int dx = camera->lastMouseX - sx, dy = camera->lastMouseY - sy;
    camera->lastDeltaX = dx;
    camera->lastDeltaY = dy;
    camera->lastMouseX = sx;
    camera->lastMouseY = sy;
    // Keeps angles within -180 to 180, correcting once, which is enough for turns under 360
    // degrees a call. With a sensitivity of 0.2, moving 10 pixels right gives dx = -10 and adds 2
    // degrees: 179 becomes 181, then -179.
    auto wrap = [](float angle) {
        if (angle > 180.0f)
            angle -= 360.0f;
        else if (angle < -180.0f)
            angle += 360.0f;
        return angle;
    };
    camera->rx = wrap(camera->rx - camera->lookSensitivity * static_cast<float>(dy));
    camera->ry = wrap(camera->ry - camera->lookSensitivity * static_cast<float>(dx));
    camera->rz = 0.0f;
}

// This setter and the two below change the current camera only; with none, the value is dropped
// and not kept for a later one.
void CRenderer::setCameraSpeed(float speed)
{
    if (context.camera)
        context.camera->speed = speed;
}

void CRenderer::setCameraLod(float lod)
{
    if (context.camera)
        context.camera->lod = lod;
}

void CRenderer::setCameraRange(float near, float far)
{
    if (context.camera)
        context.camera->setRange(near, far);
}
