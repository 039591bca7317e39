#pragma once

// The scene tests' fixtures: the systems a mission needs on a hidden context, frames
// of a mission read back, and a scene of coloured boxes to pick in.

#include "engine/CFilesystem.h"
#include "engine/CIni.h"
#include "engine/CLogger.h"
#include "engine/CWorkers.h"
#include "engine/Platform.h"
#include "engine/TextHelpers.h"
#include "math/CFrustum.h"
#include "models/CModels.h"
#include "render/CGlExtensions.h"
#include "render/CMaps.h"
#include "render/CRenderer.h"
#include "render/CShaders.h"
#include "render/GlPlatform.h"
#include "scene/CMissions.h"
#include "scene/COutline.h"
#include "scene/MissionPicking.h"
#include "scene/Selection.h"
#include "scene/SelectionRecord.h"
#include "tests/GlTestContext.h"
#include "tests/render/RenderFixture.h"
#include "tools/gamewriter/BmpWriter.h"
#include "tools/gamewriter/ByteWriter.h"
#include "tools/gamewriter/FourDsWriter.h"
#include "tools/gamewriter/LogicWriter.h"
#include "tools/gamewriter/NavigationWriter.h"
#include "tools/gamewriter/SceneWriter.h"

#include <gtest/gtest.h>

#include <sstream>

#include <algorithm>
#include <cmath>
#include <map>

#include <QImage>

#include <filesystem>
#include <unistd.h>

using namespace gamewriter;
namespace sc = gamewriter::scene;
namespace logic = gamewriter::logic;

// The systems a mission needs, wired as the engine wires them, on a hidden context.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!gl.valid())
            GTEST_SKIP() << "no OpenGL context available";
        log.callback = recordLine;
        filesystem.init(&log);
        settings.init(&filesystem, &log);
        maps.init(&filesystem, &settings, &log);
        extensions.init(&filesystem, &settings, &log);
        shaders.init(&filesystem, &settings, &log, &maps, &extensions);
        const CSystems systems{&filesystem, &settings, &log, &maps, &extensions, &shaders, &frustum};
        models.setSystems(systems);
        missions.init(systems, &models);
        renderer.init(systems, &missions);
        models.setRenderState(&renderer.context);
        extensions.load();
        shaders.initShaderList();
        maps.loadDummyMaps();
        while (maps.loadPendingMaps() == CMaps::PENDING_INTERVAL_MS) {
        }
        dir = testing::TempDir() + "scene_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(dir + "/models");
        std::filesystem::create_directories(dir + "/missions/m");
        renderer.context.gamePath = dir;
        renderer.resize(64, 64);
        fourds::Model crate;
        crate.meshes = {fourds::box("crate", 1, 0)};
        writeFile(dir + "/models/crate.4ds", fourds::write(crate));
        loggedLines.clear();
    }
    void TearDown() override
    {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    std::string mission() const { return dir + "/missions/m/"; }
    void writeFile(const std::string &path, const std::vector<std::uint8_t> &bytes)
    {
        ASSERT_TRUE(gamewriter::writeFile(path, bytes)) << path;
    }
    void writeScene(const sc::Scene &s) { writeFile(mission() + "scene2.bin", sc::write(sc::scene(s))); }
    void writeSceneModel(const fourds::Model &m) { writeFile(mission() + "scene.4ds", fourds::write(m)); }
    int load() { return missions.load(mission() + "scene2.bin", OPEN_READ); }
    // A scene model of one wall, and the object that lights it with vertex colours.
    sc::Object wallLitByVertexColours()
    {
        fourds::Model m;
        m.meshes = {fourds::quad("wall", 1, 0)};
        writeSceneModel(m);
        sc::LightmapLod colours;
        colours.vertexCount = 4;
        colours.colours.assign(4, {10, 20, 30, 0});
        sc::Object lit;
        lit.name = "wall";
        lit.lightmap = sc::Lightmap{1, {sc::LightmapLevel{0x21, 5, 1, {colours}}}};
        return lit;
    }
    CScene &scene() { return missions.active->scene; }
    CSceneObject *object(const std::string &name)
    {
        for (CSceneObject &o : scene().objects)
            if (o.name && *o.name == name)
                return &o;
        return nullptr;
    }
    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        for (const std::string &line : loggedLines)
            if (line.rfind("ERROR", 0) == 0 || line.rfind("WARNING", 0) == 0)
                out.push_back(line);
        return out;
    }
    // A file of one root chunk read by the chunk reader alone.
    void read(const sc::Chunk &root, CSceneNode &node)
    {
        const std::string path = dir + "/chunks.bin";
        writeFile(path, sc::write(root));
        EXPECT_EQ(loadSceneTree(node, &filesystem, &log, path, OPEN_READ, -1), 0);
    }

    // Declared first so that it is destroyed last: the members below may still need the context
    // while they are torn down.
    GlTestContext gl;
    CLogger log;
    CFilesystem filesystem;
    CIni settings;
    CMaps maps;
    CGlExtensions extensions;
    CShaders shaders;
    CFrustum frustum;
    CModels models;
    CMissions missions;
    CRenderer renderer;
    std::string dir;
};

inline fourds::Model streetModel()
{
    fourds::Model m;
    fourds::Mesh ground = fourds::quad("ground", 10, 0);
    fourds::Mesh wall = fourds::box("wall", 1, 0);
    // The box reaches 1 unit each way from its centre, so the wall spans x 4 to 6 and stands on y
    // 0.
    wall.position = {5, 1, 0};
    fourds::Mesh collision = fourds::box("Street_WCol_1", 1, 0);
    fourds::Mesh sector;
    sector.type = 5;
    sector.name = "room";
    sector.vertices = {{-40, -4, -4}, {-30, -4, -4}, {-30, 4, 4}};
    sector.faces = {{0, 1, 2}};
    // The box around the three vertices above; change both together.
    sector.bounds = {fourds::Vec3{-40, -4, -4}, fourds::Vec3{-30, 4, 4}};
    m.meshes = {ground, wall, collision, sector};
    return m;
}

// A frame of the active mission drawn into an offscreen target; the counters are
// read before the frame ends and zeroes them.
struct MissionFrame {
    // Four bytes a pixel, with the bottom row first as glReadPixels delivers it; depth has the
    // same order with one float a pixel, so pixel (2, 2) of a 64 wide frame is depth[130].
    std::vector<unsigned char> rgba;
    std::vector<float> depth;
    std::uint32_t drawCalls = 0, tris = 0, cacheGroupsVisited = 0, cacheGroupsVisible = 0, octreeVisible = 0,
                  meshesVisible = 0;
    int width = 0, height = 0;
    int brightness(int x, int y) const
    {
        // No range check: x and y must lie inside the frame. The sum runs from 0 to 765.
        const unsigned char *p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return p[0] + p[1] + p[2];
    }
    int alpha(int x, int y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
};

class MissionFrameTest : public SceneTest {
protected:
    // These frames are drawn from the origin looking along +z, not from where a mission
    // first opens.
    int load()
    {
        const int result = SceneTest::load();
        if (missions.active) {
            CCamera &camera = missions.active->camera;
            camera.x = camera.y = camera.z = camera.rx = camera.ry = 0;
        }
        return result;
    }
    MissionFrame frame(int width = 64, int height = 64)
    {
        OffscreenTarget target(extensions, width, height);
        renderer.context.camera = &missions.active->camera;
        renderer.resize(width, height);
        target.clear();
        glEnable(GL_DEPTH_TEST); // as the viewer's context has it
        if (cullFaces)
            glEnable(GL_CULL_FACE); // as the viewer's context has it too
        renderer.beginFrame();
        missions.draw(0);
        MissionFrame out;
        out.width = width;
        out.height = height;
        out.drawCalls = renderer.context.drawCalls;
        out.tris = renderer.context.tris;
        out.octreeVisible = renderer.context.octreeVisible;
        out.meshesVisible = renderer.context.meshesVisible;
        out.cacheGroupsVisited = renderer.context.cacheGroupsVisited;
        out.cacheGroupsVisible = renderer.context.cacheGroupsVisible;
        renderer.context.camera = nullptr; // no overlay in the picture
        renderer.endFrame();
        renderer.context.camera = &missions.active->camera;
        out.rgba.resize(static_cast<size_t>(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
        out.depth.resize(static_cast<size_t>(width) * height);
        glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, out.depth.data());
        // Kept for a look when something is off.
        QImage(out.rgba.data(), width, height, QImage::Format_RGBA8888)
            .mirrored()
            .save(QString::fromStdString(testing::TempDir() + "quarlow_mission_" + std::to_string(++frames) +
                                         ".png"));
        return out;
    }
    int frames = 0;
    bool cullFaces = false; // the target leaves back faces drawn, as these tests were written
    // The camera 3 units in front of the origin, looking back at it.
    void lookAtOrigin()
    {
        CCamera &camera = missions.active->camera;
        camera.x = 0;
        camera.y = 0;
        camera.z = 3;
        camera.ry = 180;
    }
};

// Boxes in front of each other: two scene objects, two placed models of one cache
// group, one mesh of the scene model; each its own flat colour.
struct PickScene {
    enum Colour { NOTHING, RED, GREEN, BLUE, YELLOW, GREY, EDGE };
    static fourds::Model box(const std::string &name, float half, fourds::Vec3 colour)
    {
        fourds::Material flat;
        // The same colour in all three terms, so that the box shows it even where no lamp shines.
        flat.ambient = flat.diffuse = flat.emission = colour;
        fourds::Model m;
        m.materials = {flat};
        // Material numbers count from 1 here, 0 being none, so 1 is the flat material above.
        m.meshes = {fourds::box(name, half, 1)};
        return m;
    }
    static Colour colourAt(const MissionFrame &f, int x, int yFromTop)
    {
        // Callers count rows from the top, the frame from the bottom: in a frame 64 high, row 0
        // becomes 63.
        const int y = f.height - 1 - yFromTop;
        const unsigned char *p = &f.rgba[(static_cast<size_t>(y) * f.width + x) * 4];
        const int r = p[0], g = p[1], b = p[2];
        // Tested before the colours, so only an undrawn pixel is NOTHING; opaque black falls
        // through to EDGE.
        if (f.alpha(x, y) == 0)
            return NOTHING;
        if (r > 120 && g > 120 && b < 60)
            return YELLOW;
        if (r > 120 && g < 60 && b < 60)
            return RED;
        if (g > 120 && r < 60 && b < 60)
            return GREEN;
        if (b > 120 && r < 60 && g < 60)
            return BLUE;
        if (std::abs(r - g) < 30 && std::abs(g - b) < 30 && r > 60)
            return GREY;
        // Whatever fits no band, such as a blend where two boxes meet: (90, 90, 0) is too dark for
        // YELLOW and too uneven for GREY.
        return EDGE;
    }
};
