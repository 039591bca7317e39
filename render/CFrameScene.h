#pragma once

class CRenderContext;

// What a frame draws between the frustum update and the overlay. The renderer lies
// below the models and the missions, so the layer that owns them hands it this much
// and no more.
class CFrameScene {
public:
    virtual ~CFrameScene() = default;
    // Called once by the renderer's init with the context every drawing class shares.
    virtual void setRenderState(CRenderContext *context) = 0;
    virtual void draw() = 0;
};
