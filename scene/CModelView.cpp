#include "scene/CModelView.h"

#include "models/CModels.h"
#include "render/CRenderer.h"

#include <algorithm>
#include <cmath>

namespace {
const double PI = 3.141592653589793;
}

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
    return result;
}

void CModelView::draw()
{
    if (!models)
        return;
    const std::int32_t forcedWas = renderState ? renderState->forcedLod : -1;
    if (renderState)
        renderState->forcedLod = forcedLod;
    models->drawInstance(0, &instance);
    models->drawDeferred();
    if (renderState)
        renderState->forcedLod = forcedWas;
}

void CModelView::frameAll()
{
    CAabb box = instance.bounds;
    if (box.min.w == 0.0f || box.max.w == 0.0f)
        box = CAabb(CVector3(-1, -1, -1), CVector3(1, 1, 1));
    target = CVector3((box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, (box.min.z + box.max.z) / 2);
    const float dx = box.max.x - box.min.x, dy = box.max.y - box.min.y, dz = box.max.z - box.min.z;
    radius = std::max(0.05f, std::sqrt(dx * dx + dy * dy + dz * dz) / 2);
    distance = static_cast<float>(radius / std::sin(camera.fov * PI / 360) * 1.1);
    camera.rx = 25.0f;
    camera.ry = 30.0f;
    placeCamera();
}

void CModelView::orbit(float yawDegrees, float pitchDegrees)
{
    followCamera();
    camera.ry = std::fmod(camera.ry + yawDegrees, 360.0f);
    camera.rx = std::max(-89.0f, std::min(89.0f, camera.rx + pitchDegrees));
    placeCamera();
}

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
    distance = std::max(0.01f, distance * std::pow(0.85f, steps));
    placeCamera();
}

void CModelView::followCamera()
{
    const CVector3 f = camera.forwardVector();
    target = CVector3(camera.x + f.x * distance, camera.y + f.y * distance, camera.z + f.z * distance);
}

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
        const int drawn = C4dsStandardMesh::selectLod(source->standard, instance.meshes[i], context);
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
    camera.defaultFar = camera.far = std::max(1000.0f, (distance + radius) * 4);
}
