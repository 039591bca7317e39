#pragma once

#include "models/C4dsModel.h"
#include "render/CCamera.h"
#include "render/CFrameScene.h"

#include <string>

class CModels;
class CRenderContext;

// One model looked at on its own: placed at the origin, lit by a plain ambient light,
// seen through an orbit camera that circles a target point (the model's centre until
// the user pans). Its levels of detail can be fixed to one for a look at each.
class CModelView : public CFrameScene {
public:
    CModelView() = default;
    CModelView(const CModelView &) = delete;
    CModelView &operator=(const CModelView &) = delete;

    // Reads the model through the models system (its textures go to the texture
    // loader), frames it and sets the camera's speed to its size; answers the model's
    // result (MODEL_OK when it loaded).
    int load(CModels &models, const std::string &path, int openMode);
    void setRenderState(CRenderContext *context) override { renderState = context; }
    void draw() override;
    bool empty() const override { return false; }

    // Home: the whole model in view, seen a little from above and from the side.
    void frameAll();
    // Left drag: turn around the target by degrees; right drag: move the target across
    // the view by a share of the distance; the wheel: steps closer (positive) or away.
    void orbit(float yawDegrees, float pitchDegrees);
    void pan(float rightShare, float upShare);
    void zoom(float steps);
    // The target kept in front of the camera at the same distance after the camera flew
    // with the keys.
    void followCamera();
    // The level of detail the camera draws the model's first mesh with now (-1 when it
    // has no standard mesh), and how many levels that mesh has.
    int drawnLod(int *count = nullptr) const;

    // Plays an animation (read through the models system) on the model, from its start,
    // paused; an empty path takes it off (the model at rest). False when it cannot be read.
    bool setAnimation(const std::string &animationPath, int openMode);
    // Moves the playhead to a time in milliseconds (within the animation).
    void seek(float ms);
    // The length in milliseconds (0 without an animation).
    float length() const;
    bool animating() const override { return animation && playing; }
    bool textureCounts(unsigned &ready, unsigned &total) const override;

    const C5dsAnimation *animation = nullptr;
    std::string animationPath;
    CAnimationBinding binding;
    float timeMs = 0.0f;
    bool playing = false, loop = true;
    float speed = 1.0f;

    std::string path;
    int result = 0;
    C4dsModelInstance instance;
    CCamera camera;
    CVector3 target{0, 0, 0};
    float distance = 10.0f;
    // -1: chosen by distance, as in a mission; else that level (the last one when fewer).
    // A model opens at its most detailed level: the levels' distances are meant for a
    // city, not for a close look.
    int forcedLod = 0;
    float ambient[3] = {1, 1, 1};
    CModels *models = nullptr;
    CRenderContext *renderState = nullptr;

private:
    void placeCamera();
    // Moves the playhead by the time since the last frame while playing.
    void advance();
    std::uint32_t lastTick = 0;
    float radius = 1.0f;
};
