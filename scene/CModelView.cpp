/*
 * Shows one model on its own, with a camera that circles a target point and an optional animation.
 * Loading a model frames it, which sets the target, radius and distance that orbiting, panning and
 * zooming then work from. These three first take the target back from the camera, change one
 * value, and place the camera again. Drawing moves the animation clock on and poses the instance
 * before handing it over, so playback advances only as frames are drawn.
 */
#include "scene/CModelView.h"

#include "engine/Platform.h"
#include "models/CModels.h"
#include "render/CMaps.h"
#include "render/CRenderer.h"

#include <algorithm>
#include <cmath>

namespace {
const double PI = 3.141592653589793;
}

// The view is framed and the speed set even when no model came in. frameAll then falls back to a
// box from -1 to 1, whose radius of about 1.73 gives a speed of 0.06.
int CModelView::load(CModels &owner, const std::string &file, int openMode)
{
    models = &owner;
    path = file;
    result = owner.loadModel(file, openMode, &instance);
    if (instance.modelIndex >= 0) {
        owner.models[static_cast<std::size_t>(instance.modelIndex)].setUpInstance(&instance);
        // Alone, a model has no scene lights: without an ambient light it draws black.
        for (C4dsMeshInstance &mesh : instance.meshes)
            for (C4dsLodInstance &lod : mesh.lods)
                std::copy(ambient, ambient + 3, lod.ambientLight);
    }
    frameAll();
    // The keys fly at the model's scale, not the city's (62 units a second at 1): across
    // the model in about a second, in the speed box's steps.
    camera.speed = std::max(0.01f, std::min(100.0f, std::round(radius / 31.0f * 100.0f) / 100.0f));
    return result;
}

void CModelView::draw()
{
    if (!models)
        return;
    const C4dsModel *model =
        instance.modelIndex >= 0 && static_cast<std::size_t>(instance.modelIndex) < models->models.size()
            ? &models->models[static_cast<std::size_t>(instance.modelIndex)]
            : nullptr;
    if (animation && model) {
        advance();
        // The clock must have moved on first, since the pose is taken at timeMs. A paused
        // animation is posed again at the same moment, which is how a seek becomes visible.
        applyPose(*model, poseAt(*animation, binding, *model, animationFrameAt(*animation, timeMs)),
                  instance);
        instance.posed = 1;
    }
    models->drawAlone(instance, forcedLod);
}

// Whatever was playing is dropped first, so a failed load leaves the model at rest. An empty name
// just removes the animation and counts as success, even without a model. A new animation starts
// paused at 0.
bool CModelView::setAnimation(const std::string &file, int openMode)
{
    const C4dsModel *model = models && instance.modelIndex >= 0 &&
                                     static_cast<std::size_t>(instance.modelIndex) < models->models.size()
                                 ? &models->models[static_cast<std::size_t>(instance.modelIndex)]
                                 : nullptr;
    animation = nullptr;
    animationPath.clear();
    binding = CAnimationBinding();
    playing = false;
    timeMs = 0;
    if (model) {
        // With no animation set, draw() poses nothing, so the last pose would stay on the
        // instance.
        model->updateMatrices(&instance); // at rest
        instance.posed = 0;
    }
    if (file.empty() || !model)
        return file.empty();
    animation = models->loadAnimation(file, openMode);
    if (!animation)
        return false;
    animationPath = file;
    binding = bindAnimation(*animation, *model);
    models->reportUnmatched(file, *model, binding);
    return true;
}

// Without an animation the length is 0, so any seek ends at 0.
void CModelView::seek(float ms) { timeMs = std::max(0.0f, std::min(ms, length())); }

float CModelView::length() const { return animation ? animation->endFrame * ANIMATION_FRAME_MS : 0.0f; }

// The first call after playing starts only notes the tick, so the clock doesn't jump. With an end
// of 1000 ms, going from 990 by 40 ms gives 30 when looping; otherwise it stops at 1000. The
// unsigned difference stays right when the tick counter wraps.
void CModelView::advance()
{
    const std::uint32_t now = platform::tickCount();
    if (playing && lastTick != 0) {
        timeMs += static_cast<float>(now - lastTick) * speed;
        const float end = length();
        if (timeMs >= end) {
            // An end of 0 must not reach fmod, which would give NaN; such an animation stops at
            // once.
            if (loop && end > 0)
                timeMs = std::fmod(timeMs, end);
            else {
                timeMs = end;
                playing = false;
            }
        }
    }
    // 0 means no tick is noted, so time spent paused isn't added on resuming.
    lastTick = playing ? now : 0;
}

void CModelView::frameAll()
{
    // What is drawn decides, not the helpers around it (a character's joints would
    // otherwise bury the figure): the visual meshes' bounds, or all when there are none.
    CAabb box;
    if (models && instance.modelIndex >= 0 &&
        static_cast<std::size_t>(instance.modelIndex) < models->models.size()) {
        const C4dsModel &model = models->models[static_cast<std::size_t>(instance.modelIndex)];
        std::vector<CVector3> corners;
        for (std::size_t i = 0; i < model.meshes.size() && i < instance.meshes.size(); ++i)
            if (model.meshes[i].hasStandardBody() && instance.meshes[i].bounds.min.w != 0.0f) {
                corners.push_back(instance.meshes[i].bounds.min);
                corners.push_back(instance.meshes[i].bounds.max);
            }
        CAabb::fromPoints(corners, box);
    }
    // A w of 0 marks a box that was never filled.
    if (box.min.w == 0.0f || box.max.w == 0.0f)
        box = instance.bounds;
    if (box.min.w == 0.0f || box.max.w == 0.0f)
        box = CAabb(CVector3(-1, -1, -1), CVector3(1, 1, 1));
    target = CVector3((box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, (box.min.z + box.max.z) / 2);
    const float dx = box.max.x - box.min.x, dy = box.max.y - box.min.y, dz = box.max.z - box.min.z;
    radius = std::max(0.05f, std::sqrt(dx * dx + dy * dy + dz * dz) / 2);
    // Dividing by 360 both halves the angle and turns degrees to radians. The sphere around the
    // box then fits the field of view with a tenth to spare: radius 1 at 60 degrees gives 1 / 0.5
    // * 1.1 = 2.2.
    distance = static_cast<float>(radius / std::sin(camera.fov * PI / 360) * 1.1);
    camera.rx = 25.0f;
    camera.ry = 30.0f;
    placeCamera();
}

void CModelView::orbit(float yawDegrees, float pitchDegrees)
{
    // If the camera was moved by other means, the old target would pull it back.
    followCamera();
    camera.ry = std::fmod(camera.ry + yawDegrees, 360.0f);
    // Stops short of straight up or down: 80 plus 20 gives 89.
    camera.rx = std::max(-89.0f, std::min(89.0f, camera.rx + pitchDegrees));
    placeCamera();
}

// Shares are of the distance, so a drag covers the same part of the picture at any zoom: 0.1 at
// distance 5 moves the target by 0.5.
void CModelView::pan(float rightShare, float upShare)
{
    followCamera();
    const double p = camera.rx * PI / 180.0, t = camera.ry * PI / 180.0;
    // The view's right and up directions in the world (see CCamera::move).
    const double rightX = std::cos(t), rightZ = -std::sin(t);
    const double upX = std::sin(t) * std::sin(p), upY = std::cos(p), upZ = std::cos(t) * std::sin(p);
    const double r = static_cast<double>(rightShare) * distance, u = static_cast<double>(upShare) * distance;
    target.x += static_cast<float>(rightX * r + upX * u);
    target.y += static_cast<float>(upY * u);
    target.z += static_cast<float>(rightZ * r + upZ * u);
    placeCamera();
}

void CModelView::zoom(float steps)
{
    followCamera();
    // Each step in takes 15 percent off: two steps from 10 give 7.225, and negative steps back
    // away. The floor keeps the camera from reaching the target.
    distance = std::max(0.01f, distance * std::pow(0.85f, steps));
    placeCamera();
}

// The inverse of placeCamera: the target lies `distance` ahead of wherever the camera now is.
void CModelView::followCamera()
{
    const CVector3 f = camera.forwardVector();
    target = CVector3(camera.x + f.x * distance, camera.y + f.y * distance, camera.z + f.z * distance);
}

// The first mesh with a standard body and levels speaks for the whole model. Returns -1, with a
// count of 0, when there is none.
int CModelView::drawnLod(int *count) const
{
    if (count)
        *count = 0;
    if (!models || !renderState || instance.modelIndex < 0 ||
        static_cast<std::size_t>(instance.modelIndex) >= models->models.size())
        return -1;
    const C4dsModel &model = models->models[static_cast<std::size_t>(instance.modelIndex)];
    for (std::size_t i = 0; i < model.meshes.size() && i < instance.meshes.size(); ++i) {
        const C4dsMesh *source = model.meshes[i].hasStandardBody() ? model.geometrySource(i) : nullptr;
        if (!source || source->standard.lods.empty())
            continue;
        if (count)
            *count = static_cast<int>(source->standard.lods.size());
        // Chosen as drawing chooses it: this view's camera and fixed level, for a moment.
        CRenderContext &context = *renderState;
        CCamera *const cameraWas = context.camera;
        const std::int32_t forcedWas = context.forcedLod;
        context.camera = const_cast<CCamera *>(&camera);
        context.forcedLod = forcedLod;
        const int drawn = selectLod(source->standard, instance.meshes[i], context);
        // The context is shared with other drawing, so both values must be put back before
        // returning.
        context.camera = cameraWas;
        context.forcedLod = forcedWas;
        return drawn;
    }
    return -1;
}

void CModelView::placeCamera()
{
    const CVector3 f = camera.forwardVector();
    camera.x = target.x - f.x * distance;
    camera.y = target.y - f.y * distance;
    camera.z = target.z - f.z * distance;
    // Planes that keep the model in view from close by and from far away.
    camera.defaultNear = camera.near = std::max(0.01f, std::min(radius * 0.01f, distance * 0.05f));
    // At radius 2 and distance 5 the sum gives 28, so the floor of 1000 holds; it is passed once
    // distance and radius together exceed 250.
    camera.defaultFar = camera.far = std::max(1000.0f, (distance + radius) * 4);
}

// On false, `ready` and `total` are left as the caller had them.
bool CModelView::textureCounts(unsigned &ready, unsigned &total) const
{
    const CModelResources *resources = models ? models->resourcesOf(instance) : nullptr;
    if (!resources || !models->maps)
        return false;
    std::vector<bool> used(models->maps->maps.size(), false);
    markTexturesUsed(*resources, used);
    countReady(*models->maps, used, ready, total);
    return true;
}
