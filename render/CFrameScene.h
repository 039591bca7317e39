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
    // True while there is nothing to show (no mission open): the frame then shows
    // how to open one instead of a black view.
    virtual bool empty() const { return false; }
    // True while what it shows moves by itself (animations play): frames keep coming.
    virtual bool animating() const { return false; }
    // The textures what it shows uses: how many have had their turn (read, or failed) of
    // how many. False when it does not count them.
    virtual bool textureCounts(unsigned &ready, unsigned &total) const
    {
        (void)ready;
        (void)total;
        return false;
    }
};
