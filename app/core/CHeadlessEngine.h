#pragma once

#include "app/core/CEngineSystems.h"
#include "app/core/Pictures.h"
#include "render/CCamera.h"
#include "render/GlPlatform.h"

#include <functional>
#include <memory>
#include <string>

// The frame's statistics counters, as they stood before the frame ended.
using CFrameStatistics = CFrameCounters;

// The engine's systems started in the viewer's order on a hidden GL context, for
// the command-line tool and the tests. Its settings live only in memory:
// settings.ini is never read or written.
class CHeadlessEngine : public CEngineSystems {
public:
    ~CHeadlessEngine();
    // False when no OpenGL context could be made. `given` settings (archive keys, a
    // command's --set) are in place before the data folder is opened.
    bool start(const std::string &gamePath, const std::vector<CIniSection> &given = {});
    // The same systems without OpenGL, for reading and checking files: nothing is
    // uploaded or compiled, and nothing can be drawn.
    void startWithoutGraphics(const std::string &gamePath, const std::vector<CIniSection> &given = {});
    // Makes its hidden context current again (after another context was used).
    void makeCurrent();
    // Runs texture loading steps until none is pending.
    void loadAllTextures();
    // Loads a model and sets up an instance of it at the world origin, as every owner does.
    int loadModel(const std::string &path, C4dsModelInstance &instance);
    // Places the camera so that the whole box is in view.
    static void frame(CCamera &camera, const CAabb &box);
    // Draws one frame of the instance through the renderer into an offscreen picture
    // (opaque). Without `overlay` the statistics text and the axis gizmo are left out.
    CPicture render(C4dsModelInstance &instance, CCamera &camera, int width, int height,
                    CFrameStatistics *statistics = nullptr, bool overlay = true);
    // Draws one frame of the active mission, through its own camera, as the viewer does.
    CPicture renderMission(int width, int height, CFrameStatistics *statistics = nullptr,
                           bool overlay = true);
    // Draws one frame of the active mission without reading it back, for measuring:
    // answers the milliseconds until the last GL call returned (the program's own
    // work and the driver's queuing) and, in `totalMs`, until the frame was finished.
    double timeMissionFrame(int width, int height, CFrameStatistics *statistics, double *totalMs);

private:
    void takeSettings(const std::string &gamePath, const std::vector<CIniSection> &given);
    CPicture renderFrame(const std::function<void()> &drawScene, CCamera &camera, int width, int height,
                         CFrameStatistics *statistics, bool overlay);
    // The frame's GL calls into the offscreen target, without waiting for them.
    void drawFrame(const std::function<void()> &drawScene, CCamera &camera, int width, int height,
                   CFrameStatistics *statistics, bool overlay);

    std::unique_ptr<platform::CGlContext> context;
    unsigned framebuffer = 0, colour = 0, depth = 0;
    int targetWidth = 0, targetHeight = 0;
};
