#include "engine/Platform.h"
#include "math/CFrustum.h"
#include "render/CFrameScene.h"
#include "render/CRenderer.h"
#include "render/CScreenSpace.h"
#include "tests/render/RenderFixture.h"

#include "engine/TextHelpers.h"

#include <QCursor>

#include <QImage>
#include <QTest>
#include <cmath>

namespace {

class RendererTest : public RenderFixture {
protected:
    // The base SetUp() has to finish first, since the renderer receives pointers to the systems it
    // initialises. After a skip there is nothing usable to hand over.
    void SetUp() override
    {
        RenderFixture::SetUp();
        if (IsSkipped())
            return;
        renderer.init(CSystems{&filesystem, &settings, &log, &maps, &extensions, &shaders, &frustum},
                      nullptr);
        maps.loadDummyMaps();
        // Repeats until the result is no longer the waiting interval, so that pending textures are
        // not still being loaded when a test starts to draw.
        while (maps.loadPendingMaps() == CMaps::PENDING_INTERVAL_MS) {
        }
        loggedLines.clear();
    }
    void withCamera(float width = 320, float height = 240)
    {
        // The camera is attached before the resize because resize() also stores the view size in
        // it.
        renderer.context.camera = &camera;
        renderer.resize(static_cast<int>(width), static_cast<int>(height));
    }
    // Mouse moves as the view reports them: screen position and whether the right button is held.
    void look(int x, int y, bool dragging) { renderer.cameraLook(x, y, dragging); }

    CFrustum frustum;
    CRenderer renderer;
    CCamera camera;
};

} // namespace

// Fly-to lands above what it frames and outside it, looking down at its middle, whichever
// way the camera looked before (up at a flat crossing, level, steeply down).
TEST(CameraFraming, LooksDownAtTheBoxFromAboveAndOutside)
{
    // A flat box whose middle is (0, 0, -6), the point used for the direction check below.
    const CAabb crossing(CVector3(-2, -0.1f, -8), CVector3(2, 0.1f, -4));
    for (const float pitch : {-40.0f, 0.0f, 60.0f}) {
        CCamera camera;
        camera.rx = pitch;
        camera.ry = 30;
        camera.frameBox(crossing, 0.5f);
        EXPECT_GE(camera.rx, CCamera::FRAME_PITCH) << pitch;
        EXPECT_GE(camera.rx, pitch) << "a steeper view is kept";
        EXPECT_FLOAT_EQ(camera.ry, 30) << "the heading is kept";
        EXPECT_GT(camera.y, crossing.max.y) << pitch;
        const bool inside = camera.x > crossing.min.x && camera.x < crossing.max.x &&
                            camera.z > crossing.min.z && camera.z < crossing.max.z &&
                            camera.y < crossing.max.y;
        EXPECT_FALSE(inside) << pitch;
        // The middle of the box lies straight ahead.
        const CVector3 f = camera.forwardVector();
        const float tx = 0 - camera.x, ty = 0 - camera.y, tz = -6 - camera.z;
        const float length = std::sqrt(tx * tx + ty * ty + tz * tz);
        // Both vectors have length 1, so their dot product is the cosine of the angle between
        // them; 1e-4 below 1 allows less than one degree off.
        EXPECT_NEAR(f.x * tx / length + f.y * ty / length + f.z * tz / length, 1.0f, 1e-4f) << pitch;
    }
}

// Behind a player: a character's height is seen from four units behind and 2.5 above,
// looking the way it faces; a frame taller than a character from as far again in
// proportion, so that it does not fill the view.
TEST(CameraFraming, BehindThePlayerFarEnoughToSeeIt)
{
    CMatrix4 facingX;
    facingX.m[0] = 0, facingX.m[2] = -1, facingX.m[8] = 1, facingX.m[10] = 0; // +z turned to +x
    facingX.m[12] = 10, facingX.m[13] = 1, facingX.m[14] = 20;
    const struct {
        float size, behind, above;
    } cases[] = {{0, 4, 2.5f}, {1.8f, 4, 2.5f}, {2.9f, 4, 2.5f}, {6, 8, 5}, {std::nanf(""), 4, 2.5f}};
    for (const auto &c : cases) {
        CCamera camera;
        camera.placeBehind(facingX, c.size);
        EXPECT_NEAR(camera.x, 10 - c.behind, 1e-4f) << c.size;
        EXPECT_NEAR(camera.y, 1 + c.above, 1e-4f) << c.size;
        EXPECT_NEAR(camera.z, 20, 1e-4f) << c.size;
        EXPECT_NEAR(camera.ry, 90, 1e-3f) << c.size;
    }
}

// A camera's place as the user types it: three numbers move the camera, five also turn
// it; anything else is refused and leaves the place as it was. The text written back
// reads again as the same place.
TEST(CameraPlace, ReadsThreeOrFiveFiniteNumbers)
{
    const struct {
        const char *text;
        bool read = false, turned = false;
        float x = 0, y = 0, z = 0, rx = 0, ry = 0;
    } cases[] = {
        {"1,2,3", true, false, 1, 2, 3, 0, 0},
        {" 1.5 , -2 ,3e2 ,10, +20 ", true, true, 1.5f, -2, 300, 10, 20},
        {"0,0,0,-90,180", true, true, 0, 0, 0, -90, 180},
        {"1,2", false},
        {"1,2,3,4", false},
        {"1,2,3,4,5,6", false},
        {"", false},
        {"1,,3", false},
        {"a,b,c", false},
        {"1,2,3x", false},
        {"nan,0,0", false},
        {"1,inf,0", false},
        {"1,+-2,3", false},
        {"1;2;3", false},
        {"1 2,3,4", false},
    };
    for (const auto &c : cases) {
        CCameraPlace place;
        // A marker value: a refused text must leave it at 7.
        place.x = 7;
        ASSERT_EQ(readCameraPlace(c.text, place), c.read) << c.text;
        if (!c.read) {
            EXPECT_EQ(place.x, 7.0f) << c.text;
            continue;
        }
        EXPECT_EQ(place.turned, c.turned) << c.text;
        const float got[5] = {place.x, place.y, place.z, place.rx, place.ry};
        const float want[5] = {c.x, c.y, c.z, c.rx, c.ry};
        for (int k = 0; k < 5; ++k)
            EXPECT_FLOAT_EQ(got[k], want[k]) << c.text << " number " << k;
    }
    CCamera camera;
    camera.rx = 12.5f;
    camera.ry = -33.25f;
    CCameraPlace place;
    // With three numbers `turned` is false, so moveCamera() sets the position and leaves 12.5 and
    // -33.25 alone.
    ASSERT_TRUE(readCameraPlace("4,5,6", place));
    moveCamera(camera, place);
    EXPECT_EQ(cameraPlaceText(camera), "4,5,6,12.5,-33.25") << "three numbers keep the angles";
    // These need enough digits to survive the trip through text: six significant digits would turn
    // -1234567 into -1234570. The comparison is therefore exact and not approximate.
    camera.x = 0.1f;
    camera.z = -1234567.0f;
    ASSERT_TRUE(readCameraPlace(cameraPlaceText(camera), place));
    EXPECT_EQ(place.x, 0.1f);
    EXPECT_EQ(place.z, -1234567.0f);
}

// Each call must return quietly while context.camera is null. The fixture's own camera is not
// attached, so its far distance has to stay at the default of 1000.
TEST_F(RendererTest, NothingHappensWithoutACamera)
{
    renderer.cameraKey(platform::VK_W, 1);
    EXPECT_FALSE(renderer.cameraKey(0, 2));
    renderer.cameraLook(10, 10, true);
    renderer.setCameraRange(5, 2);
    renderer.resize(100, 0);
    EXPECT_EQ(camera.far, 1000.0f);
    CRenderer fresh;
    EXPECT_EQ(fresh.renderFrame(), 0) << "not initialised: nothing drawn";
}

// The second argument of cameraKey() selects the action: 1 presses a key, 0 releases it, and 2
// moves the camera by one step, returning whether any movement was active.
TEST_F(RendererTest, KeysSetOneMovementAndAnyReleaseStopsIt)
{
    withCamera();
    renderer.cameraKey(platform::VK_W, 1);
    EXPECT_TRUE(camera.forward);
    renderer.cameraKey(platform::VK_D, 1); // W still held, D pressed: only right
    EXPECT_FALSE(camera.forward);
    EXPECT_TRUE(camera.right);
    renderer.cameraKey(platform::VK_D, 0);
    EXPECT_FALSE(camera.right || camera.forward) << "releasing D stops all movement although W is held";
    EXPECT_FALSE(renderer.cameraKey(0, 2));

    // The remaining keys, each paired with the camera flag it must set. They are pressed one after
    // another without a release, so each press also has to replace the movement before it.
    const struct {
        int key;
        bool CCamera::*flag;
    } keys[] = {{platform::VK_UP, &CCamera::forward},    {platform::VK_S, &CCamera::backward},
                {platform::VK_DOWN, &CCamera::backward}, {platform::VK_A, &CCamera::left},
                {platform::VK_LEFT, &CCamera::left},     {platform::VK_RIGHT, &CCamera::right},
                {platform::VK_Q, &CCamera::down},        {platform::VK_E, &CCamera::up}};
    for (const auto &k : keys) {
        renderer.cameraKey(k.key, 1);
        EXPECT_TRUE(camera.*k.flag) << k.key;
    }
    renderer.cameraKey(0x70, 1); // any other key clears all six
    EXPECT_FALSE(camera.forward || camera.backward || camera.left || camera.right || camera.down ||
                 camera.up);
}

// One move covers speed * step = 2 * 1.5 = 3 units. At heading 90 forward is +x, so x becomes 3;
// at heading 0 left is -x, which brings it back to 0.
TEST_F(RendererTest, MovementFollowsTheViewDirection)
{
    withCamera();
    camera.speed = 2.0f;
    camera.ry = 90.0f;
    renderer.context.step = 1.5f;
    renderer.cameraKey(platform::VK_W, 1);
    EXPECT_TRUE(renderer.cameraKey(0, 2));
    EXPECT_NEAR(camera.x, 3.0f, 1e-5);
    EXPECT_NEAR(camera.z, 0.0f, 1e-5);
    renderer.cameraKey(platform::VK_E, 1);
    camera.rx = 0.0f;
    renderer.cameraKey(0, 2);
    EXPECT_NEAR(camera.y, 3.0f, 1e-5) << "up moves against the camera's down vector";
    renderer.cameraKey(platform::VK_A, 1);
    camera.ry = 0.0f;
    renderer.cameraKey(0, 2);
    EXPECT_NEAR(camera.x, 0.0f, 1e-5);
}

// The step is 62 / fps, so 100 fps would give 0.62. At 2 fps the formula would give 31 and throw
// the camera far ahead, so the step is held at 1.054 instead.
TEST_F(RendererTest, TimingStepIsCappedAtSlowFrameRates)
{
    renderer.context.previousTick = platform::tickCount() - 500; // half a second ago: 2 fps
    renderer.updateTiming();
    // Only an upper bound, because a busy machine can let more than the 500 ms pass and lower the
    // rate further.
    EXPECT_LE(renderer.context.fps, 2.01f);
    EXPECT_FLOAT_EQ(renderer.context.step, 1.054f);
    EXPECT_TRUE(renderer.context.timePassed);
    renderer.context.previousTick = renderer.context.currentTick - 10; // 100 fps
    // Moving the stored tick back guarantees that the clock has advanced, even if both updates
    // fall within the same millisecond; otherwise timePassed could be false.
    renderer.context.currentTick -= 1;
    renderer.updateTiming(); // the clock has moved past a tick set back by one
    ASSERT_TRUE(renderer.context.timePassed);
    EXPECT_GT(renderer.context.fps, 3.0f);
    EXPECT_NEAR(renderer.context.step, 62.0f / renderer.context.fps, 1e-4);
}

// Without dragging, a call only records the position. While dragging, a pixel turns the camera by
// one degree here, and lastDeltaX is the old position minus the new one, hence -10 for a move to
// the right.
TEST_F(RendererTest, MouseLookTurnsWrapsAndReturnsThePointer)
{
    withCamera();
    look(100, 100, false);
    look(110, 100, true); // 10 pixels right
    EXPECT_FLOAT_EQ(camera.ry, 10.0f);
    EXPECT_EQ(camera.lastDeltaX, -10);
    look(110, 90, true); // 10 pixels up
    EXPECT_FLOAT_EQ(camera.rx, -10.0f);
    EXPECT_EQ(camera.rz, 0.0f);
    // 175 + 10 = 185 passes the half turn and wraps to -175, so the heading stays within -180 to
    // 180.
    camera.ry = 175.0f;
    look(120, 90, true);
    EXPECT_FLOAT_EQ(camera.ry, -175.0f);
    // The pointer is moved by what the window layer hands down, as the viewer does.
    platform::setCursorMover([](int x, int y) { QCursor::setPos(x, y); });
    // The pointer is first put somewhere else, so finding it at (110, 100) afterwards proves that
    // it was moved. That is the position of the first call with the button held, not the (100,
    // 100) reported before it.
    QCursor::setPos(400, 300);
    look(400, 300, false); // drag over: the pointer goes back to where it began
    EXPECT_FALSE(camera.dragging);
    // The window system may report the new position late, so the check polls for up to five
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([] { return QCursor::pos() == QPoint(110, 100); }, 5000))
        << "the pointer is at " << QCursor::pos().x() << ", " << QCursor::pos().y();
    // The mover is shared by the whole process, so it is removed before other tests run.
    platform::setCursorMover(nullptr);
}

TEST_F(RendererTest, RangeAndResize)
{
    withCamera();
    camera.defaultNear = 0.5f;
    camera.defaultFar = 800.0f;
    // Zero selects the camera's default for that distance.
    renderer.setCameraRange(0, 0);
    EXPECT_FLOAT_EQ(camera.near, 0.5f);
    EXPECT_FLOAT_EQ(camera.far, 800.0f);
    // A far distance below the near one is raised to near + 0.01, which keeps the depth range from
    // being empty or reversed.
    renderer.setCameraRange(5, 2);
    EXPECT_FLOAT_EQ(camera.near, 5.0f);
    EXPECT_FLOAT_EQ(camera.far, 5.01f);
    camera.setClipping(0, 0, 2.0f, 1.0f); // a scene far below its near is raised
    EXPECT_FLOAT_EQ(camera.near, 2.0f);
    EXPECT_FLOAT_EQ(camera.far, 2.01f);

    // A minimised window can report height 0. It is raised to 1, because dividing the width by 0
    // would put infinities into the projection matrix.
    renderer.resize(640, 0);
    EXPECT_EQ(camera.height, 1.0f);
    float projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    for (float v : projection)
        EXPECT_TRUE(std::isfinite(v));
    renderer.setCameraSpeed(3.0f);
    renderer.setCameraLod(40.0f);
    EXPECT_EQ(camera.speed, 3.0f);
    EXPECT_EQ(camera.lod, 40.0f);
}

TEST_F(RendererTest, SettingsDefaultsAndLimits)
{
    renderer.loadSettings();
    int keys = 0;
    for (const CIniSection &section : settings.sections)
        keys += static_cast<int>(section.entries.size());
    EXPECT_EQ(keys, 50) << "an empty document gets every key with its default";
    const CRenderContext &c = renderer.context;
    EXPECT_EQ(c.meshSectors, 2);
    EXPECT_EQ(c.dummyAABBs, 0);
    EXPECT_EQ(c.shadingAlpha, 2);
    EXPECT_EQ(c.shadingDiffuse, -1);
    EXPECT_EQ(c.gamePath, platform::appDirectory());
    EXPECT_EQ(settings.getValue("RendererMode", "Mode"), "0");

    const struct {
        const char *key, *value;
        int read;
        const char *written;
    } cases[] = {{"MaxLights", "12", 8, "8"},   {"MaxLights", "-1", 8, "8"}, {"MaxLights", "3", 3, "3"},
                 {"Lightmaps", "9", 1, "1"},    {"Lightmaps", "4", 4, "4"},  {"Diffuse", "28", 28, "28"},
                 {"Diffuse", "7abc", 7, "7abc"}};
    for (const auto &k : cases) {
        settings.setValue("RendererShading", k.key, k.value);
        const std::uint32_t before = c.settingsStamp;
        renderer.loadSettings();
        const int read = std::string(k.key) == "MaxLights"   ? c.shadingMaxLights
                         : std::string(k.key) == "Lightmaps" ? c.shadingLightmaps
                                                             : c.shadingDiffuse;
        EXPECT_EQ(read, k.read) << k.key << "=" << k.value;
        EXPECT_EQ(settings.getValue("RendererShading", k.key), k.written) << k.key << "=" << k.value;
        EXPECT_GE(c.settingsStamp, before);
    }
    settings.setValue("Filesystem", "Path", "/games/mafia/");
    renderer.loadSettings();
    EXPECT_EQ(c.gamePath, "/games/mafia/");
}

// Every figure on the overlay gets a different value where possible, so that two swapped fields
// would show up in the text. An empty information entry, as in slot 19, prints as "n/a".
TEST_F(RendererTest, OverlayLinesForAKnownContext)
{
    withCamera(800, 600);
    camera.x = 1.5f;
    camera.y = -2.0f;
    camera.z = 3.25f;
    camera.rx = 10.0f;
    camera.ry = -20.0f;
    CRenderContext &c = renderer.context;
    c.fps = 61.5f;
    c.tris = 1200;
    c.drawCalls = 34;
    c.dummies = 5;
    c.alphaSorted = 6;
    c.glows = 7;
    c.billboards = 8;
    c.octreeVisible = 1;
    c.octreeVisited = 2;
    c.cacheGroupsVisible = 3;
    c.cacheGroupsVisited = 4;
    c.meshesVisible = 9;
    c.meshesTotal = 10;
    c.texturesProcessed = 37;
    c.texturesRegistered = 40;
    c.setInfo(1, "4.5 (Compatibility Profile) Mesa");
    c.setInfo(2, "4.50");
    c.setInfo(4, "llvmpipe");
    c.setInfo(5, "Vendor");
    c.setInfo(6, "Product");
    c.setInfo(7, "Some CPU");
    c.setInfo(8, "16.00");
    c.setInfo(9, "8.50");
    c.setInfo(16, "123.45");
    c.setInfo(19, "");
    c.setInfo(20, "Debian GNU/Linux 12 (bookworm)");
    c.threadCount = 2;
    std::string fps, counters;
    const std::vector<std::string> lines = renderer.statisticsLines(&fps, &counters);
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "CamPos: 1.50 -2.00 3.25, CamRot: 10.00 -20.00 0.00, Near: 0.01, Far: 1000.00, Fov: 60.00, "
            "Res: 800 x 600",
            "Fps: 61.50, Tris: 1200, DrawCalls: 34, Dummies: 5, AlphaSorted: 6, Glows: 7, Billboards: 8",
            "SceneOctree: 1/2, CacheGroups: 3/4, Meshes: 9/10, Maps: 37/40",
            "Orvik Engine: v0.3.2014.1016, OpenGL: 4.5 (Compatibility Profile) Mesa, GLSL: 4.50, llvmpipe",
            "WorkingSet: 123.45 MB, TotalPhys: 16.00 GB, AvailPhys: 8.50 GB, TotalVideoPhys: n/a",
            "Some CPU, Threads: 2", "Vendor, Product", "Debian GNU/Linux 12 (bookworm)"}));
    // The rate text is padded with one space for each character of the counters. Lines end at the
    // right edge and glyphs have equal advances, so the rate can be drawn in its own colour and
    // still land in its place.
    EXPECT_EQ(fps, "Fps: 61.50" + std::string(counters.size(), ' '));

    // Long texts are cut to fit their 200-byte buffers.
    c.setInfo(4, std::string(500, 'r'));
    // 199 characters and the terminating zero fill the buffer.
    EXPECT_EQ(std::string(c.systemInfo[4]).size(), 199u);
    EXPECT_EQ(renderer.statisticsLines()[3].size(), 199u);

    // An unknown vendor or model leaves no lone comma; both unknown, no line.
    c.setInfo(5, "");
    EXPECT_EQ(renderer.statisticsLines()[6], "Product");
    // With both names gone the line is dropped and the operating system line moves up into index
    // 6.
    c.setInfo(6, "");
    EXPECT_EQ(renderer.statisticsLines()[6], "Debian GNU/Linux 12 (bookworm)");
}

// These values depend on the machine, so except for the version number they are only checked for
// being present.
TEST_F(RendererTest, SystemInformationIsCollected)
{
    const CRenderContext &c = renderer.context;
    EXPECT_STREQ(c.systemInfo[0], "0.3.2014.1016");
    EXPECT_NE(std::string(c.systemInfo[1]), "");
    EXPECT_NE(std::string(c.systemInfo[20]), "");
    EXPECT_GT(c.threadCount, 0u);
    renderer.sampleMemory();
    EXPECT_NE(std::string(c.systemInfo[8]), "");
    EXPECT_NE(std::string(c.systemInfo[16]), "");
}

namespace {
// Pixels of one overlay line's band (rows counted from the top) that are in a colour.
int countPixels(const std::vector<unsigned char> &rgba, int width, int height, int top, int bottom,
                bool (*match)(const unsigned char *))
{
    int count = 0;
    for (int row = top; row < bottom; ++row) {
        // glReadPixels returns the bottom row first, while overlay rows are counted from the top,
        // so the row is flipped.
        const int y = height - 1 - row;
        for (int x = 0; x < width; ++x)
            count += match(&rgba[(static_cast<size_t>(y) * width + x) * 4]);
    }
    return count;
}
// The three colour tests exclude each other: orange needs green above 90, red needs it below 60,
// and white needs blue above 200. Dim edge pixels of a glyph count as none of them.
bool isOrange(const unsigned char *p) { return p[0] > 200 && p[1] > 90 && p[1] < 170 && p[2] < 60; }
bool isWhite(const unsigned char *p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool isRed(const unsigned char *p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }
} // namespace

// A crash report says what the engine was busy with: a frame drawn during a load or a
// save (the window answers meanwhile) does not make it "Rendering".
// A frame drawn on demand after a pause (a paused model tab, a still camera) measured the
// pause; it says the view is idle, and frames that follow each other show their rate.
TEST_F(RendererTest, AFrameAfterAPauseSaysTheViewIsIdle)
{
    OffscreenTarget target(extensions, 64, 64);
    withCamera(64, 64);
    auto frameAfter = [&](int ms) {
        // Waits on the clock the renderer itself measures with. The unsigned difference stays
        // right even if the tick counter wraps around.
        const std::uint32_t start = platform::tickCount();
        while (platform::tickCount() - start < static_cast<std::uint32_t>(ms)) {
        }
        renderer.renderFrame();
        return renderer.statisticsLines()[1];
    };
    // This frame gives the next one a tick to measure from, so the 20 ms that follow are a pause
    // between two frames.
    frameAfter(5);
    EXPECT_EQ(frameAfter(20).rfind("Fps: idle, Tris: ", 0), 0u) << frameAfter(0);
    renderer.cameraKey(platform::VK_W, 1); // flying: frames follow each other
    // The result is dropped because the interval before this frame began while the camera was
    // still; the next frame follows one drawn in flight.
    frameAfter(5);
    const std::string flying = frameAfter(5);
    EXPECT_EQ(flying.rfind("Fps: ", 0), 0u);
    EXPECT_EQ(flying.find("idle"), std::string::npos) << flying;
    renderer.cameraKey(platform::VK_W, 0);
}

// Idle and loaded become rendered after a frame, while loading and saving must come through
// unchanged.
TEST_F(RendererTest, AFrameDuringALoadOrASaveKeepsTheirState)
{
    OffscreenTarget target(extensions, 64, 64);
    withCamera(64, 64);
    const struct {
        int before, after;
    } cases[] = {{ENGINE_IDLE, ENGINE_RENDERED},
                 {ENGINE_LOADED, ENGINE_RENDERED},
                 {ENGINE_LOADING, ENGINE_LOADING},
                 {ENGINE_SAVING, ENGINE_SAVING}};
    for (const auto &c : cases) {
        renderer.context.engineState = c.before;
        EXPECT_EQ(renderer.renderFrame(), 1);
        EXPECT_EQ(renderer.context.engineState, c.after) << c.before;
    }
}

TEST_F(RendererTest, RenderedFrameCarriesTheOverlayTopRight)
{
    // A line holds at most 199 characters of 7 pixels, 1393 in all, which leaves at least 200
    // pixels free on the left.
    const int width = 1600, height = 200; // wide enough that no line reaches the left edge
    OffscreenTarget target(extensions, width, height);
    withCamera(width, height);
    EXPECT_EQ(renderer.renderFrame(), 1);
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
    // Four bytes per pixel keep each row a multiple of four, so the default pack alignment adds no
    // padding and the buffer can be indexed as width * height * 4.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Kept for a look when something is off.
    QImage(rgba.data(), width, height, QImage::Format_RGBA8888)
        .mirrored()
        .save(QString::fromStdString(testing::TempDir() + "quarlow_overlay.png"));
    // Text in the top right, nothing in the top left, where the lines do not reach.
    int topRight = 0, topLeft = 0;
    // Both corners are scanned in one pass over 100 rows and 60 columns, with the right-hand index
    // counted inwards from the edge.
    for (int row = 0; row < 100; ++row) {
        const int y = height - 1 - row;
        for (int x = 0; x < 60; ++x) {
            topRight += isWhite(&rgba[(static_cast<size_t>(y) * width + width - 1 - x) * 4]);
            topLeft += isWhite(&rgba[(static_cast<size_t>(y) * width + x) * 4]);
        }
    }
    EXPECT_GT(topRight, 50);
    EXPECT_EQ(topLeft, 0);

    // The frame line (second line, 12 pixels down) takes its rate's colour.
    const struct {
        float fps;
        bool (*match)(const unsigned char *);
        bool expected;
    } rates[] = {
        {4.0f, isOrange, true}, {1.0f, isRed, true}, {30.0f, isOrange, false}, {30.0f, isRed, false}};
    for (const auto &r : rates) {
        target.clear();
        renderer.context.fps = r.fps;
        renderer.context.fpsIdle = false; // frames following each other at that rate
        // The overlay is drawn on its own, because a whole frame would measure the time again and
        // replace the rate set above.
        renderer.drawStatistics();
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // Lines are 12 pixels high, so rows 12 to 23 hold the second line and rows 0 to 11 the
        // camera line.
        const int coloured = countPixels(rgba, width, height, 12, 24, r.match);
        EXPECT_EQ(coloured > 5, r.expected) << "fps " << r.fps << ": " << coloured;
        EXPECT_GT(countPixels(rgba, width, height, 12, 24, isWhite), 50) << "the counters stay white";
        EXPECT_EQ(countPixels(rgba, width, height, 0, 12, r.match), 0) << "the camera line is white";
    }
}

// Every glyph keeps its ink inside its 7-pixel advance, so a wide letter is neither
// cut by its right neighbour nor spills into it.
TEST_F(RendererTest, WideGlyphsFitTheirAdvance)
{
    const int width = 64, height = 32;
    OffscreenTarget target(extensions, width, height);
    withCamera(width, height);
    // Draws a text on an empty target and returns the number of white pixels in each column, so
    // two drawings can be compared column by column.
    auto draw = [&](const char *line) {
        target.clear();
        const CScreenSpace screen;
        // Moves the origin to the bottom-left corner. The target spans two units across 64 pixels,
        // so a scale of 2 * 16 / 64 = 0.5 makes one unit 16 pixels wide.
        glTranslatef(-1, -1, 0);
        glScalef(2.0f * 16.0f / width, 2.0f * 16.0f / height, 1); // one unit is one 16-pixel cell
        glTranslatef(1, 0.5f, 0);                                 // the first glyph starts at x = 16
        CShadingState text;
        text.textureDif = 33;
        text.textureAlp = 34;
        text.mipmapping = 0;
        text.blend = 1;
        shaders.apply(CShaders::FAMILY_ALPHA, &text);
        renderer.drawText(line, false);
        std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // White ink per column.
        std::vector<int> columns(width, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                columns[x] += isWhite(&rgba[(static_cast<size_t>(y) * width + x) * 4]);
        return columns;
    };
    // The last entry is a single byte above 127, so a glyph outside ASCII is measured too.
    for (const char *wide : {"m", "M", "W", "w", "@", "%", "\xa9"}) {
        const std::vector<int> alone = draw(wide);
        int inside = 0, outside = 0;
        // Columns 16 to 22 are the seven pixels of the first glyph's advance; ink in any other
        // column has spilled out.
        for (int x = 0; x < width; ++x)
            (x >= 16 && x < 23 ? inside : outside) += alone[x];
        EXPECT_GT(inside, 5) << wide;
        EXPECT_EQ(outside, 0) << wide << " reaches past its advance";
        // With a second glyph following, the first one's seven columns must stay exactly as they
        // were when it stood alone. A difference means the neighbour painted over it or leaked
        // into it.
        for (const char *next : {"W", "M", "#"}) {
            const std::vector<int> pair = draw((std::string(wide) + next).c_str());
            for (int x = 16; x < 23; ++x)
                EXPECT_EQ(pair[x], alone[x]) << wide << next << " column " << x - 16;
        }
    }
}

namespace {
// A scene with nothing open, as the missions are before the first is loaded.
class EmptyScene : public CFrameScene {
public:
    void setRenderState(CRenderContext *) override {}
    void draw() override {}
    bool empty() const override { return open == 0; }
    int open = 0;
};
} // namespace

TEST_F(RendererTest, WithoutAMissionTheViewSaysHowToOpenOne)
{
    EmptyScene scene;
    renderer.scene = &scene;
    const int width = 640, height = 200;
    OffscreenTarget target(extensions, width, height);
    // No camera is attached, which must not stop the frame from being drawn. The last check counts
    // white over the whole target, so overlay text would fail it too.
    renderer.resize(width, height);
    // Counts white pixels in a rectangle whose upper bounds are excluded. Here y runs from the
    // bottom, so the title is expected in the 20 rows just above the middle.
    auto whiteAround = [&](int x0, int x1, int y0, int y1) {
        std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += isWhite(&rgba[(static_cast<size_t>(y) * width + x) * 4]);
        return count;
    };
    target.clear();
    EXPECT_EQ(renderer.renderFrame(), 1);
    EXPECT_GT(whiteAround(width / 2 - 60, width / 2 + 60, height / 2, height / 2 + 20), 40)
        << "the title, centred";
    EXPECT_EQ(whiteAround(0, 40, 0, height), 0) << "nothing at the edges";
    scene.open = 1;
    target.clear();
    renderer.renderFrame();
    EXPECT_EQ(whiteAround(0, width, 0, height), 0) << "a scene with something open draws no hint";
    // The scene is a local object and the renderer outlives it, so the pointer is cleared before
    // the scene goes away.
    renderer.scene = nullptr;
}
