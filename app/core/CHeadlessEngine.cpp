/*
 * Runs the engine with no window: it brings up the systems, loads a model or draws the active
 * mission, and hands back the image as pixels or the time a frame took. One of the two start calls
 * comes first; drawing needs the one that makes a GL context, and that context must be current.
 * Every picture and timing goes through one shared draw step, which renders into an offscreen
 * framebuffer kept between calls and leaves it bound for the caller to read and unbind.
 */
#include "app/core/CHeadlessEngine.h"

#include "app/core/CEngineSystems.h"

#include <algorithm>
#include <chrono>
#include <cmath>

// The body runs before any member or base is destroyed, so this is early enough.
CHeadlessEngine::~CHeadlessEngine()
{
    // The systems' GL objects go with the context; keep it current while they do.
    if (context)
        context->makeCurrent();
}

// Returns false before any system is started when no context can be made.
bool CHeadlessEngine::start(const std::string &gamePath, const std::vector<CIniSection> &given)
{
    context = platform::makeOffscreenGl();
    if (!context)
        return false;

    startSystems();
    takeSettings(gamePath, given);
    models.dummies.box.createBuffers();
    loadAllTextures();
    return true;
}

// The context stays empty here, so makeCurrent and the destructor do nothing, and the box buffers,
// which need GL, are not created.
void CHeadlessEngine::startWithoutGraphics(const std::string &gamePath, const std::vector<CIniSection> &given)
{
    startSystems(false);
    takeSettings(gamePath, given);
    loadAllTextures();
}

void CHeadlessEngine::takeSettings(const std::string &gamePath, const std::vector<CIniSection> &given)
{
    // The tools draw everything the settings ask for; --set RendererView/HiddenData=0
    // gives the game's view.
    settings.setValue("RendererView", "HiddenData", "1");
    // Applied after the HiddenData default so that a given entry can replace it. Entries of any
    // kind other than 0 are skipped.
    for (const CIniSection &section : given)
        for (const CIniEntry &entry : section.entries)
            if (entry.kind == 0)
                settings.setValue(section.name, entry.key, entry.value);
    // Set after the given entries, so gamePath wins over a Filesystem/Path among them. The
    // renderer reads the settings last, once all are in place.
    settings.setValue("Filesystem", "Path", gamePath);
    renderer.loadSettings();
}

void CHeadlessEngine::makeCurrent()
{
    if (context)
        context->makeCurrent();
}

void CHeadlessEngine::loadAllTextures()
{
    // Starting at the pending value makes the loop run at least once. Each run may change the
    // interval through the pointer, and the loop blocks until it is something other than pending.
    unsigned int interval = CMaps::PENDING_INTERVAL_MS;
    while (interval == CMaps::PENDING_INTERVAL_MS)
        mapsLoader.run(&interval);
}

int CHeadlessEngine::loadModel(const std::string &path, C4dsModelInstance &instance)
{
    const int result = models.loadModel(path, OPEN_READ, &instance);
    // The index, not the result code, decides whether there is a model to set the instance up
    // from.
    if (instance.modelIndex >= 0)
        models.models[instance.modelIndex].setUpInstance(&instance);
    return result;
}

void CHeadlessEngine::frame(CCamera &camera, const CAabb &box)
{
    const float cx = (box.min.x + box.max.x) / 2, cy = (box.min.y + box.max.y) / 2,
                cz = (box.min.z + box.max.z) / 2;
    const float dx = box.max.x - box.min.x, dy = box.max.y - box.min.y, dz = box.max.z - box.min.z;
    // Half the box's diagonal is the radius of the sphere around it. The floor of 0.5 keeps a flat
    // or empty box from putting the camera on its centre.
    const float radius = std::max(0.5f, std::sqrt(dx * dx + dy * dy + dz * dz) / 2);
    const double pi = 3.141592653589793;
    // Seen a little from above and from the side, far enough for the whole box.
    camera.rx = 25.0f;
    camera.ry = 30.0f;
    const double p = camera.rx * pi / 180, y = camera.ry * pi / 180;
    // A sphere just touches the edges of the view at radius / sin(fov / 2), and pi / 360 halves
    // the angle while turning it into radians; the 1.1 leaves a margin. A 2 x 2 x 2 box has radius
    // 1.73, so with a fov of 60 the distance is 1.73 / 0.5 * 1.1 = 3.81. The fov must not be zero.
    const double distance = radius / std::sin(camera.fov * pi / 360) * 1.1;
    // The unit view direction, about (0.45, -0.42, 0.79) for these angles. Stepping back along it
    // from the centre puts the camera above the box, looking down at it.
    const double fx = std::sin(y) * std::cos(p), fy = -std::sin(p), fz = std::cos(y) * std::cos(p);
    camera.x = static_cast<float>(cx - fx * distance);
    camera.y = static_cast<float>(cy - fy * distance);
    camera.z = static_cast<float>(cz - fz * distance);
    // The near plane sits at 5% of the gap between camera and sphere: (3.81 - 1.73) * 0.05 = 0.10
    // in the example above.
    camera.defaultNear = camera.near = std::max(0.01f, static_cast<float>(distance - radius) * 0.05f);
    camera.defaultFar = camera.far = std::max(1000.0f, static_cast<float>(distance + radius) * 2);
}

CPicture CHeadlessEngine::render(C4dsModelInstance &instance, CCamera &camera, int width, int height,
                                 CFrameStatistics *statistics, bool overlay)
{
    // The renderer's frame, with this one instance as the scene, drawn as its tab draws it.
    return renderFrame([&]() { models.drawAlone(instance, renderer.context.forcedLod); }, camera, width,
                       height, statistics, overlay);
}

CPicture CHeadlessEngine::renderMission(int width, int height, CFrameStatistics *statistics, bool overlay)
{
    CCamera none;
    // With no active mission a default camera stands in; it lives until the drawing is done.
    CCamera &camera = missions.active ? missions.active->camera : none;
    return renderFrame([&]() { missions.draw(0); }, camera, width, height, statistics, overlay);
}

// Returns the milliseconds spent issuing the frame; totalMs also includes the wait for GL to
// finish it. If issuing ends at 4 ms and GL at 10 ms, the results are 4 and 10. A call with a new
// size also times the framebuffer's set-up.
double CHeadlessEngine::timeMissionFrame(int width, int height, CFrameStatistics *statistics, double *totalMs)
{
    CCamera none;
    CCamera &camera = missions.active ? missions.active->camera : none;
    const auto start = std::chrono::steady_clock::now();
    drawFrame([&]() { missions.draw(0); }, camera, width, height, statistics, false);
    const auto queued = std::chrono::steady_clock::now();
    glFinish();
    const auto finished = std::chrono::steady_clock::now();
    glExtensions.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (totalMs)
        *totalMs = std::chrono::duration<double, std::milli>(finished - start).count();
    return std::chrono::duration<double, std::milli>(queued - start).count();
}

CPicture CHeadlessEngine::renderFrame(const std::function<void()> &drawScene, CCamera &camera, int width,
                                      int height, CFrameStatistics *statistics, bool overlay)
{
    drawFrame(drawScene, camera, width, height, statistics, overlay);
    glFinish();
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height));
    // Reads from the framebuffer that drawFrame left bound. Four bytes per pixel keep the rows
    // free of padding under GL's default pack alignment.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glExtensions.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL's rows start at the bottom. The window shows colour only; the alpha left
    // behind by blending would make a picture viewer mix the image with its background.
    CPicture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(rows.size());
    // Flips the rows: with a height of 3, picture row 0 comes from GL row 2.
    for (int y = 0; y < height; ++y)
        std::copy_n(&rows[stride * static_cast<std::size_t>(height - 1 - y)], stride,
                    &picture.rgba[stride * static_cast<std::size_t>(y)]);
    for (std::size_t i = 3; i < picture.rgba.size(); i += 4)
        picture.rgba[i] = 255;
    return picture;
}

void CHeadlessEngine::drawFrame(const std::function<void()> &drawScene, CCamera &camera, int width,
                                int height, CFrameStatistics *statistics, bool overlay)
{
    // The GL names are generated once; a change of size only gives the same renderbuffers new
    // storage.
    if (width != targetWidth || height != targetHeight || !framebuffer) {
        CGlExtensions &gl = glExtensions;
        if (!framebuffer) {
            gl.glGenFramebuffers(1, &framebuffer);
            gl.glGenRenderbuffers(1, &colour);
            gl.glGenRenderbuffers(1, &depth);
        }
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, colour);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, depth);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        targetWidth = width;
        targetHeight = height;
    }
    glExtensions.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Put back at the end, because the camera passed in may be a caller's local that is gone after
    // the call.
    CCamera *const previous = renderer.context.camera;
    renderer.context.camera = &camera;
    renderer.resize(width, height);

    renderer.beginFrame();
    drawScene();
    const CRenderContext &c = renderer.context;
    // Copied before endFrame, so nothing endFrame does shows up in the figures.
    if (statistics)
        *statistics = c;
    if (!overlay)
        renderer.context.camera = nullptr; // the overlay is drawn only with a camera
    renderer.endFrame();
    renderer.context.camera = previous;
}
