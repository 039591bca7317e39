#include "tests/scene/SceneFixtures.h"

#include <cstring>
#include <limits>

TEST_F(MissionFrameTest, LightmappedWallIsBrighterWhereItsLightmapIs)
{
    renderer.context.shadingDiffuse = 32; // plain white in place of every texture
    fourds::Model m;
    m.materials = {fourds::Material{}};
    m.meshes = {fourds::quad("wall", 1, 1)}; // a material: lightmapped groups without one are drawn black
    writeSceneModel(m);
    // One bitmap per triangle of the quad, dark and bright, then the other way round.
    // The game's files also hold empty levels (type 1, no levels of detail) beside real ones.
    auto lightmapped = [](std::uint8_t first, std::uint8_t second, bool emptyLevel = false) {
        sc::LightmapLod lod;
        lod.vertexCount = 4;
        lod.bitmaps = {sc::Bitmap{1, 1, 1, {}, {first, first, first, 255}},
                       sc::Bitmap{1, 1, 1, {}, {second, second, second, 255}}};
        lod.uv = {{{0.5f, 0.5f}}, {{0.5f, 0.5f}}, {{0.5f, 0.5f}},
                  {{0.5f, 0.5f}}, {{0.5f, 0.5f}}, {{0.5f, 0.5f}}};
        lod.mapVertices = {{{0, 0}}, {{2, 0}}, {{1, 0}}, {{0, 1}}, {{3, 1}}, {{2, 1}}};
        lod.faces = {{{0, 1, 2}}, {{3, 4, 5}}};
        lod.groups = {{0}};
        sc::Object o;
        o.name = "wall";
        o.lightmap = sc::Lightmap{1, {sc::LightmapLevel{0x21, 6, 1, {lod}}}};
        if (emptyLevel) {
            o.lightmap->levelMask = 3;
            o.lightmap->levels.push_back(sc::LightmapLevel{0x21, 1, 2, {}});
        }
        sc::Scene s;
        s.objects = {o};
        return s;
    };
    writeScene(lightmapped(40, 240));
    ASSERT_EQ(load(), MISSION_LOADED);
    lookAtOrigin();
    const MissionFrame a = frame();
    writeScene(lightmapped(240, 40));
    ASSERT_EQ(load(), MISSION_LOADED);
    lookAtOrigin();
    const MissionFrame b = frame();
    // Two points on either side of the quad's diagonal.
    const int x1 = 20, y1 = 19, x2 = 44, y2 = 43;
    EXPECT_GT(a.brightness(x1, y1) + a.brightness(x2, y2), 60) << "the wall is drawn";
    EXPECT_NE(a.brightness(x1, y1) > a.brightness(x2, y2), b.brightness(x1, y1) > b.brightness(x2, y2));
    EXPECT_GT(std::abs(a.brightness(x1, y1) - b.brightness(x1, y1)), 150);

    writeScene(lightmapped(40, 240, true));
    loggedLines.clear();
    ASSERT_EQ(load(), MISSION_LOADED);
    for (const std::string &line : errors())
        EXPECT_NE(line.rfind("ERROR", 0), 0u) << line << ": an empty level is no lightmap, and no error";
    lookAtOrigin();
    const MissionFrame c = frame();
    EXPECT_EQ(c.brightness(x1, y1), a.brightness(x1, y1));
    EXPECT_EQ(c.brightness(x2, y2), a.brightness(x2, y2));
}

// The backdrop is drawn with its own near and far planes and without the depth test,
// so it writes no depth that could hide the scene drawn after it.
TEST_F(MissionFrameTest, TheBackdropLeavesNoDepthBehind)
{
    renderer.context.shadingDiffuse = 32;
    fourds::Model m;
    m.meshes = {fourds::quad("wall", 1, 0)};
    writeSceneModel(m);
    sc::Object sky;
    sky.type = 4;
    sky.name = "sky";
    sky.parent = "Backdrop sector";
    sky.model = "crate";
    sky.position = sc::Vec3{0, 0, -50};
    sky.scale = sc::Vec3{30, 30, 30};
    sc::Scene s;
    s.objects = {sky};
    writeScene(s);
    ASSERT_EQ(load(), MISSION_LOADED);
    lookAtOrigin();
    const MissionFrame f = frame();
    EXPECT_EQ(f.alpha(2, 2), 255) << "the backdrop fills the view around the wall";
    EXPECT_EQ(f.alpha(32, 32), 255);
    EXPECT_GT(f.depth[32 * 64 + 32], 0.99f) << "the wall in front is drawn, at its own depth";
    EXPECT_EQ(f.depth[2 * 64 + 2], 1.0f) << "the backdrop wrote no depth";
    // A pick meets the wall in front, not the backdrop around it; beside the wall, the backdrop.
    CMissionHit hit;
    ASSERT_TRUE(pickView(*missions.active, models, renderer.context, 32, 32, 64, 64, hit));
    EXPECT_EQ(selectionName(*missions.active, models, hit.target), "wall");
    EXPECT_FALSE(hit.backdrop);
    ASSERT_TRUE(pickView(*missions.active, models, renderer.context, 2, 2, 64, 64, hit));
    EXPECT_EQ(selectionName(*missions.active, models, hit.target), "sky");
    EXPECT_TRUE(hit.backdrop);

    // Of two backdrop objects on one ray the nearer is met, whichever the file lists first.
    sc::Object moon = sky;
    moon.name = "moon";
    moon.position = sc::Vec3{0, 0, -25}; // its face 15 from the origin, the sky's 20
    moon.scale = sc::Vec3{10, 10, 10};
    for (bool moonFirst : {false, true}) {
        s.objects = moonFirst ? std::vector<sc::Object>{moon, sky} : std::vector<sc::Object>{sky, moon};
        writeScene(s);
        missions.close(0);
        ASSERT_EQ(load(), MISSION_LOADED);
        lookAtOrigin();
        ASSERT_TRUE(pickView(*missions.active, models, renderer.context, 32, 32, 64, 64, hit));
        EXPECT_EQ(selectionName(*missions.active, models, hit.target), "wall") << "the wall before both";
        ASSERT_TRUE(pickView(*missions.active, models, renderer.context, 4, 32, 64, 64, hit));
        EXPECT_EQ(selectionName(*missions.active, models, hit.target), "moon") << moonFirst;
        EXPECT_TRUE(hit.backdrop);
    }
}

// Records at coordinates that are no numbers or lie far beyond the world (a damaged
// file) are said once per file and neither drawn nor picked; the rest draws as before.
TEST_F(MissionFrameTest, NavigationRecordsNowhereAreNeitherDrawnNorPicked)
{
    namespace nav = gamewriter::navigation;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    fourds::Model m;
    m.meshes = {fourds::quad("ground", 2, 0)};
    writeSceneModel(m);
    writeScene(sc::Scene{});
    std::vector<nav::CheckPoint> points(4);
    points[0].position = {1, 1, -5};
    points[1].position = {nan, 0, 0};
    points[2].position = {0, inf, 0};
    points[3].position = {1e36f, 0, -1e36f};
    nav::connect(points, 0, 3, 0x0001);
    nav::connect(points, 1, 2, 0x0001);
    writeFile(mission() + "check.bin", nav::writeCheck(points));
    std::vector<nav::Crossing> crossings(2);
    crossings[0].position = {0, 0, -30};
    crossings[1].position = {-inf, 0, 0};
    std::vector<nav::RoadPoint> roadPoints(2);
    roadPoints[0].position = {0, 0, -20};
    roadPoints[0].next = 0x0001; // leads to the one nowhere
    roadPoints[1].position = {0, nan, 0};
    writeFile(mission() + "road.bin", nav::writeRoad(crossings, roadPoints));
    nav::Collision collision;
    collision.links = {"ground"};
    collision.boxes = {nav::CollisionBox{}, nav::CollisionBox{}};
    collision.boxes[1].min = {-1e36f, -1e36f, -1e36f}; // around everything, if it were taken
    collision.boxes[1].max = {1e36f, 1e36f, 1e36f};
    collision.spheres = {nav::CollisionSphere{}};
    collision.spheres[0].centre = {nan, 0, 0};
    collision.cylinders = {nav::CollisionCylinder{}, nav::CollisionCylinder{}};
    collision.cylinders[1].x = 1e36f;
    writeFile(mission() + "tree.klz", nav::writeCollision(collision));
    ASSERT_EQ(load(), MISSION_LOADED);
    const CMissionNavigation &n = missions.active->navigation;
    ASSERT_TRUE(n.hasCheck && n.hasRoad && n.hasTree);
    std::vector<std::string> nowhere;
    for (const std::string &line : errors())
        if (line.find("no numbers or lie beyond") != std::string::npos)
            nowhere.push_back(line);
    ASSERT_EQ(nowhere.size(), 3u) << "one line a file";
    EXPECT_NE(nowhere[0].find("check.bin\": 3 points lie"), std::string::npos) << nowhere[0];
    EXPECT_NE(nowhere[1].find("road.bin\": 2 crossings and road points lie"), std::string::npos)
        << nowhere[1];
    EXPECT_NE(nowhere[2].find("tree.klz\": 3 primitives lie"), std::string::npos) << nowhere[2];

    lookAtOrigin();
    renderer.context.categoryCheck = renderer.context.categoryRoad = renderer.context.categoryTree = 1;
    const MissionFrame f = frame();
    EXPECT_GT(f.brightness(32, 32) + f.brightness(20, 20) + f.brightness(44, 44), -1)
        << "drawn without a fault";
    // A ray beside everything that lies somewhere meets nothing: the box around the world
    // is not taken.
    CMissionHit hit;
    CPickRay ray{CVector3(40, 40, 0), CVector3(0, 0, -1, 0)};
    EXPECT_FALSE(pickMission(*missions.active, models, renderer.context, ray, 0.01f, 100, hit))
        << selectionName(*missions.active, models, hit.target);
    // The point that lies somewhere is still picked.
    ray = CPickRay{CVector3(1, 1.3f, 0), CVector3(0, 0, -1, 0)};
    ASSERT_TRUE(pickMission(*missions.active, models, renderer.context, ray, 0.01f, 100, hit));
    EXPECT_EQ(hit.target.kind, CSelection::CHECK_POINT);
    EXPECT_EQ(hit.target.index, 0);
}

// A mission's check.bin, road.bin and tree.klz load with it: drawn behind their
// switches, picked where drawn, in the outline, described with their references named;
// collision triangles lie on the scene mesh they name; a damaged file is one line and no
// overlay.
TEST_F(MissionFrameTest, NavigationFilesDrawPickAndDescribe)
{
    namespace nav = gamewriter::navigation;
    renderer.context.shadingDiffuse = 32;
    fourds::Model m;
    m.meshes = {fourds::quad("ground", 2, 0)};
    m.meshes[0].position = {0, 0, -5};
    writeSceneModel(m);
    writeScene(sc::Scene{});
    std::vector<nav::CheckPoint> points(2);
    points[0].position = {-1, -1, -5};
    points[0].id = 70;
    points[1].position = {1, 1, -5};
    points[1].id = 71;
    points[1].flags = 0x0002;
    nav::connect(points, 0, 1, 0x0002, true);
    writeFile(mission() + "check.bin", nav::writeCheck(points));
    std::vector<nav::Crossing> crossings(1);
    crossings[0].position = {0, 0, -30};
    std::vector<nav::RoadPoint> roadPoints(1);
    roadPoints[0].position = {0, 0, -20};
    roadPoints[0].previous = 0x0000;
    roadPoints[0].next = 0x0000;
    writeFile(mission() + "road.bin", nav::writeRoad(crossings, roadPoints));
    nav::Collision collision;
    collision.links = {"ground"};
    collision.triangles = {nav::CollisionTriangle{9, {0, 2, 1}, 0, {0, 0, 1, 5}}};
    writeFile(mission() + "tree.klz", nav::writeCollision(collision));
    ASSERT_EQ(load(), MISSION_LOADED);
    const CMissionNavigation &n = missions.active->navigation;
    ASSERT_TRUE(n.hasCheck && n.hasRoad && n.hasTree);
    ASSERT_EQ(n.triangleCorners.size(), 3u);
    EXPECT_FLOAT_EQ(n.triangleCorners[0].x, -2) << "corner 0 of the ground's level 0, where the mesh stands";
    EXPECT_FLOAT_EQ(n.triangleCorners[0].z, -5);

    lookAtOrigin();
    CCamera &camera = missions.active->camera;
    camera.z = 0;
    camera.ry = 180; // looking down -z at the ground quad 5 units away
    auto everything = [&](bool on) {
        renderer.context.categoryBase = 0; // the overlays alone
        renderer.context.categoryCheck = renderer.context.categoryRoad = renderer.context.categoryTree = on;
    };
    everything(false);
    const MissionFrame off = frame();
    everything(true);
    const MissionFrame on = frame();
    int changed = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            changed += on.brightness(x, y) != off.brightness(x, y);
    EXPECT_GT(changed, 40) << "markers, links and the translucent triangle";
    EXPECT_EQ(off.brightness(32, 32), 0);

    // Straight at the second point's marker, then at the triangle.
    CMissionHit hit;
    CPickRay ray{CVector3(1, 1.3f, 0), CVector3(0, 0, -1, 0)};
    ASSERT_TRUE(pickMission(*missions.active, models, renderer.context, ray, 0.01f, 100, hit));
    EXPECT_EQ(hit.target.kind, CSelection::CHECK_POINT);
    EXPECT_EQ(hit.target.index, 1);
    EXPECT_EQ(selectionName(*missions.active, models, hit.target), "point 1 (ID 71)");
    const std::string record = recordText(describeSelection(*missions.active, models, hit.target));
    EXPECT_NE(record.find("Kind: ai point"), std::string::npos) << record;
    EXPECT_NE(record.find("point 0 (ID 70): ai, closed this way"), std::string::npos) << record;
    ray = CPickRay{CVector3(1.5f, -1.2f, 0), CVector3(0, 0, -1, 0)}; // inside corners 0, 2, 1
    ASSERT_TRUE(pickMission(*missions.active, models, renderer.context, ray, 0.01f, 100, hit));
    EXPECT_EQ(hit.target.kind, CSelection::COLLISION);
    EXPECT_EQ(
        recordText(describeSelection(*missions.active, models, hit.target)).find("Scene mesh: ground") !=
            std::string::npos,
        true);
    renderer.context.categoryTree = 0;
    ASSERT_FALSE(pickMission(*missions.active, models, renderer.context, ray, 0.01f, 100, hit))
        << "what is not drawn is not picked";

    CSelection roadPoint;
    roadPoint.kind = CSelection::ROAD_POINT;
    roadPoint.index = 0;
    const std::string roadRecord = recordText(describeSelection(*missions.active, models, roadPoint));
    EXPECT_NE(roadRecord.find("Previous: crossing 0"), std::string::npos) << roadRecord;
    COutline outline;
    outline.build(*missions.active, models);
    const int row = outline.rowOf(roadPoint);
    ASSERT_GE(row, 0);
    EXPECT_EQ(outline.rows[static_cast<std::size_t>(outline.rows[static_cast<std::size_t>(row)].parent)].name,
              "road.bin");
    EXPECT_EQ(outline.view("kind:crossing").matches, 1u);

    // A damaged road.bin: one line, the mission opens without that overlay.
    missions.close(missions.activeIndex);
    writeFile(mission() + "road.bin", {2, 0, 0, 0, 9, 0, 0, 0});
    loggedLines.clear();
    ASSERT_EQ(load(), MISSION_LOADED);
    EXPECT_FALSE(missions.active->navigation.hasRoad);
    EXPECT_TRUE(missions.active->navigation.hasCheck);
    EXPECT_EQ(std::count(loggedLines.begin(), loggedLines.end(),
                         "ERROR: road.bin: \"road.bin\": The file ends before its 9 crossings!"),
              1);
}

// The backdrop is drawn around the camera wherever it flies; a backdrop object's
// selection box is drawn there too, where the object is seen.
TEST_F(MissionFrameTest, ABackdropSelectionIsDrawnWhereTheBackdropIs)
{
    models.init();
    models.dummies.box.createBuffers();
    sc::Object moon;
    moon.type = 4;
    moon.name = "moon";
    moon.parent = "Backdrop sector";
    moon.model = "crate";
    moon.position = sc::Vec3{0, 0, -50};
    moon.scale = sc::Vec3{5, 5, 5};
    sc::Scene s;
    s.objects = {moon};
    writeScene(s);
    ASSERT_EQ(load(), MISSION_LOADED);
    CCamera &camera = missions.active->camera;
    camera.x = 300; // far from the origin: the world box would be out of sight
    camera.y = 0;
    camera.z = 0;
    camera.rx = 0;
    camera.ry = 180; // looking along -z, at the moon
    missions.active->selection = CSelection{CSelection::OBJECT, -1, object("moon"), nullptr};
    const MissionFrame f = frame(96, 96);
    int selectionPixels = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            const unsigned char *p = &f.rgba[(static_cast<size_t>(y) * 96 + x) * 4];
            if (p[0] > 200 && p[1] < 100 && p[2] > 180)
                ++selectionPixels;
        }
    EXPECT_GT(selectionPixels, 40);
}

TEST_F(MissionFrameTest, HiddenMeshesAndCulledGroupsDrawNothing)
{
    renderer.context.shadingDiffuse = 32;
    fourds::Model m;
    m.meshes = {fourds::quad("wall", 1, 0)};
    writeSceneModel(m);
    std::vector<sc::Group> groups(2);
    groups[0].members = {sc::Placed{"crate", {0, 0, 0}, {1, 0, 0, 0}, {0.2f, 0.2f, 0.2f}}};
    groups[1].members = {sc::Placed{"crate", {0, 0, 500}, {1, 0, 0, 0}, {1, 1, 1}}}; // behind the camera
    writeFile(mission() + "cache.bin", sc::write(sc::cache(groups)));
    sc::Scene shown;
    writeScene(shown);
    ASSERT_EQ(load(), MISSION_LOADED);
    lookAtOrigin();
    const MissionFrame visible = frame();
    EXPECT_EQ(visible.cacheGroupsVisited, 2u);
    EXPECT_EQ(visible.cacheGroupsVisible, 1u) << "the group behind the camera is culled";
    EXPECT_EQ(visible.drawCalls, 2u) << "the wall and the one crate in view";
    EXPECT_EQ(visible.alpha(20, 44), 255) << "the wall covers the middle of the view";

    sc::Object hide;
    hide.name = "wall";
    hide.hidden = true;
    sc::Scene hidden;
    hidden.objects = {hide};
    writeScene(hidden);
    ASSERT_EQ(load(), MISSION_LOADED);
    lookAtOrigin();
    const MissionFrame without = frame();
    EXPECT_EQ(without.alpha(20, 44), 0) << "the hidden wall leaves the background";
}

// Placed models' opaque groups are held back and drawn by their shading. The picture is
// the one drawn in order: every box at its place with its own texture and lights, an
// occluder drawn at once over the face of a model queued before it, and the scene
// model's meshes as its file lists them (a later one at the same depth shows).
class QueuedOpaqueTest : public MissionFrameTest {
protected:
    void SetUp() override
    {
        MissionFrameTest::SetUp();
        if (IsSkipped())
            return;
        models.init();
        std::filesystem::create_directories(dir + "/maps");
        const std::pair<const char *, std::uint32_t> textures[] = {
            {"red", 0xffff0000}, {"green", 0xff00ff00}, {"blue", 0xff0000ff}};
        for (const auto &[name, pixel] : textures) {
            gamewriter::Bmp bmp;
            bmp.width = bmp.height = 1;
            bmp.pixels = {pixel};
            writeFile(dir + "/maps/" + name + ".bmp", bmp.bytes());
            fourds::Model m;
            m.materials.resize(1);
            m.materials[0].diffuseName = std::string(name) + ".bmp";
            m.materials[0].emission = {1, 1, 1}; // the texture as it is, where no lamp shines
            m.meshes = {fourds::box(name, 0.3f, 1)};
            writeFile(dir + "/models/" + name + ".4ds", fourds::write(m));
        }
    }
    int loadTextured()
    {
        const int state = load();
        while (maps.loadPendingMaps() == CMaps::PENDING_INTERVAL_MS) {
        }
        return state;
    }
    // The view from in front of the origin, looking at it: everything drawn, then culled.
    std::pair<MissionFrame, MissionFrame> everyAndShown(bool culled)
    {
        cullFaces = culled;
        CCamera &camera = missions.active->camera;
        camera.x = 0;
        camera.y = 0.5f;
        camera.z = 10;
        camera.rx = 0;
        camera.ry = 180;
        frustum.culling = false;
        MissionFrame every = frame(96, 64);
        frustum.culling = true;
        return {every, frame(96, 64)};
    }
    static sc::Object placed(const std::string &name, const std::string &model, float x, float y)
    {
        sc::Object o;
        o.type = 4;
        o.name = name;
        o.model = model;
        o.position = sc::Vec3{x, y, 0};
        return o;
    }
};

TEST_F(QueuedOpaqueTest, BoxesOfThreeTexturesLookAsDrawnInOrder)
{
    fourds::Model floor;
    floor.meshes = {fourds::quad("floor", 2, 0)};
    floor.meshes[0].position = {0, 0, -1};
    writeSceneModel(floor);
    sc::Scene s;
    const char *names[] = {"red", "green", "blue"};
    for (int i = 0; i < 9; ++i) // the textures in turn, so that drawing by texture reorders them
        s.objects.push_back(placed("box" + std::to_string(i), names[i % 3],
                                   -1.2f + 1.2f * (i % 3 + i / 3 % 2 * 0.5f) - 0.3f, -1.2f + 1.2f * (i / 3)));
    sc::Object lamp; // lights the boxes near it, so that their programs differ
    lamp.type = 2;
    lamp.name = "lamp";
    lamp.position = sc::Vec3{1, 1, 1};
    lamp.light = sc::Light{1, {1, 0.5f, 0.5f}, 1, 0, 0, 0.5f, 1.5f, {}};
    s.objects.push_back(lamp);
    writeScene(s);
    ASSERT_EQ(loadTextured(), MISSION_LOADED);
    lookAtOrigin();
    renderer.context.shadingSorting = 0; // every group drawn as it comes
    const MissionFrame inOrder = frame();
    renderer.context.shadingSorting = 1;
    const MissionFrame queued = frame();
    EXPECT_EQ(queued.drawCalls, inOrder.drawCalls);
    EXPECT_TRUE(queued.rgba == inOrder.rgba) << "the same picture";
    int red = 0, green = 0, blue = 0;
    for (std::size_t i = 0; i < queued.rgba.size(); i += 4) {
        const int r = queued.rgba[i], g = queued.rgba[i + 1], b = queued.rgba[i + 2];
        red += r > 2 * (g + b) + 20;
        green += g > 2 * (r + b) + 20;
        blue += b > 2 * (r + g) + 20;
    }
    EXPECT_GT(red, 50);
    EXPECT_GT(green, 50);
    EXPECT_GT(blue, 50);
}

TEST_F(QueuedOpaqueTest, AnOccluderDrawnAtOnceShowsOverTheModelQueuedBeforeIt)
{
    renderer.context.shadingDiffuse = 32;
    renderer.context.meshOccluders = 1; // solid: dark blue
    fourds::Model floor;
    floor.meshes = {fourds::quad("floor", 0.1f, 0)};
    floor.meshes[0].position = {0, -5, 0};
    writeSceneModel(floor);
    sc::Object cover = placed("cover", "", 0, 0);
    cover.model.reset();
    // A square on the crate's front face, wound both ways so one of them faces the camera.
    cover.occluder = sc::Volume{{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
                                {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}}};
    sc::Scene s;
    s.objects = {placed("crate", "crate", 0, 0), cover};
    writeScene(s);
    ASSERT_EQ(loadTextured(), MISSION_LOADED);
    lookAtOrigin();
    for (unsigned char sorting : {0, 1}) {
        renderer.context.shadingSorting = sorting;
        const MissionFrame f = frame();
        const unsigned char *p = &f.rgba[(32 * 64 + 32) * 4];
        EXPECT_LT(p[0] + p[1], 20) << "sorting " << int(sorting);
        EXPECT_GT(p[2], 100) << "sorting " << int(sorting);
    }
}

TEST_F(QueuedOpaqueTest, SceneModelMeshesAtOneDepthShowTheLaterOne)
{
    renderer.context.shadingDiffuse = 32;
    const std::uint32_t COLOUR_KEY = 0x20000000;
    fourds::Model m;
    m.materials.resize(2);
    m.materials[0].flags = COLOUR_KEY; // a program drawn after the plain one's when sorted
    m.materials[0].ambient = m.materials[0].diffuse = m.materials[0].emission = {1, 0, 0};
    m.materials[1].ambient = m.materials[1].diffuse = m.materials[1].emission = {0, 1, 0};
    m.meshes = {fourds::quad("road", 3, 1), fourds::quad("marking", 0.5f, 2)};
    writeSceneModel(m);
    writeScene(sc::Scene{});
    ASSERT_EQ(loadTextured(), MISSION_LOADED);
    lookAtOrigin();
    const MissionFrame f = frame();
    const unsigned char *middle = &f.rgba[(32 * 64 + 32) * 4];
    EXPECT_GT(middle[1], 150) << "the marking, listed after the road";
    EXPECT_LT(middle[0], 60);
    const unsigned char *side = &f.rgba[(32 * 64 + 6) * 4];
    EXPECT_GT(side[0], 150) << "the road around it";
}

// Large face groups are drawn by the runs of faces in view and not turned away; the
// picture is the one of every face drawn (the unculled frame), from inside a room of the
// scene model, from outside, and at a placed model that mirrors.
TEST_F(QueuedOpaqueTest, LargeGroupsDrawTheirFacesInViewAndLookTheSame)
{
    renderer.context.shadingDiffuse = 32;
    fourds::Model room;
    room.materials.resize(1);
    room.materials[0].emission = {0.5f, 0.4f, 0.3f};
    fourds::Mesh walls;
    walls.name = "walls";
    walls.lods = {fourds::gridBox({6, 3, 6}, 8, 1)}; // 768 faces in one group
    room.meshes = {walls};
    writeSceneModel(room);
    fourds::Model slab = room;
    slab.materials[0].emission = {0.2f, 0.6f, 0.9f};
    slab.meshes[0].name = "slab";
    slab.meshes[0].lods = {fourds::gridBox({1.5f, 1, 0.5f}, 8, 1)};
    writeFile(dir + "/models/slab.4ds", fourds::write(slab));
    sc::Object plain = placed("plain", "slab", -2, 0), mirrored = placed("mirrored", "slab", 2, 0);
    mirrored.scale = sc::Vec3{-1, 1, 1};
    plain.rotationWxyz = mirrored.rotationWxyz = std::array<float, 4>{0.9239f, 0, 0.3827f, 0};
    sc::Scene s;
    s.objects = {plain, mirrored};
    writeScene(s);
    ASSERT_EQ(loadTextured(), MISSION_LOADED);
    for (bool culled : {false, true}) {
        cullFaces = culled;
        const struct {
            float x, y, z, rx, ry;
        } views[] = {{0, 0, 3, 0, 180},
                     {0, 0, 3, 0, 0},
                     {4, 1, -4, -10, 135},
                     {-5, 2.5f, 5, 20, -60},
                     {0, 0, 20, 0, 180}};
        bool fewer = false;
        for (const auto &v : views) {
            CCamera &camera = missions.active->camera;
            camera.x = v.x;
            camera.y = v.y;
            camera.z = v.z;
            camera.rx = v.rx;
            camera.ry = v.ry;
            frustum.culling = false;
            const MissionFrame every = frame(96, 64);
            frustum.culling = true;
            const MissionFrame inView = frame(96, 64);
            EXPECT_TRUE(inView.rgba == every.rgba)
                << "from " << v.x << ", " << v.z << (culled ? ", back faces culled" : "");
            EXPECT_LE(inView.tris, every.tris);
            fewer = fewer || inView.tris * 2 < every.tris;
        }
        EXPECT_TRUE(fewer) << "most faces are left out somewhere";
    }
}

// Meshes of the scene model that its nearest solid meshes hide are left out, whatever
// their place in its file; a mesh that lets the view through (colour-keyed) hides
// nothing. The picture and the depth left behind are those with every mesh drawn.
TEST_F(QueuedOpaqueTest, SceneModelMeshesHiddenBehindItsNearestAreLeftOut)
{
    renderer.context.shadingDiffuse = 32;
    const auto placedMesh = [](const std::string &name, fourds::Vec3 at, float half, int steps,
                               std::uint16_t material) {
        fourds::Mesh mesh = fourds::box(name, half, material);
        mesh.lods[0] = fourds::gridBox({half, half, half}, steps, material);
        mesh.position = at;
        return mesh;
    };
    // Whatever lets the view through hides nothing behind it.
    const struct {
        const char *what;
        std::uint32_t flags;
        float opacity;
    } seeThrough[] = {{"colour key", 0x20000000, 1},
                      {"translucent", 0, 0.5f},
                      {"alpha map", 0x40000000, 1},
                      {"additive", 0x80000000, 1}};
    for (const auto &material : seeThrough) {
        fourds::Model m;
        m.materials.resize(1);
        m.materials[0].flags = material.flags;
        m.materials[0].opacity = material.opacity;
        m.meshes = {placedMesh("behindHouse", {0, 0, -8}, 1, 4, 0),  // listed before what hides it
                    placedMesh("house", {0, 0, 0}, 2, 1, 0),         // near and solid
                    placedMesh("beside", {5, 0, -8}, 1, 4, 0),       // partly behind the house's edge
                    placedMesh("pane", {-5, 0, 0}, 2, 1, 1),         // near, but lets the view through
                    placedMesh("behindPane", {-9, 0, -8}, 1, 4, 0)}; // behind it
        writeSceneModel(m);
        writeScene(sc::Scene{});
        if (missions.active)
            missions.close(0);
        ASSERT_EQ(loadTextured(), MISSION_LOADED) << material.what;
        for (bool culled : {false, true}) {
            const auto [every, shown] = everyAndShown(culled);
            EXPECT_TRUE(shown.rgba == every.rgba) << material.what << (culled ? ", back faces culled" : "");
            EXPECT_TRUE(shown.depth == every.depth)
                << material.what << ": the occluders' depth is gone again";
            EXPECT_EQ(every.meshesVisible, 5u) << material.what;
            EXPECT_EQ(shown.meshesVisible, 4u)
                << material.what << ": only the mesh behind the house is left out";
            EXPECT_LT(shown.tris, every.tris) << material.what;
        }
    }
}

// A cache group or a cell of scene objects whose box the frame so far hides is left
// out: the picture is the one with everything drawn, with fewer draws.
TEST_F(QueuedOpaqueTest, GroupsAndCellsHiddenBehindTheSceneModelAreLeftOut)
{
    renderer.context.shadingDiffuse = 32;
    fourds::Model block;
    block.meshes = {fourds::box("block", 2, 0)};
    writeSceneModel(block);
    std::vector<sc::Group> groups(3);
    groups[0].members = {sc::Placed{"red", {0, 0, -6}, {1, 0, 0, 0}, {1, 1, 1}}};  // behind the block
    groups[1].members = {sc::Placed{"green", {0, 0, 4}, {1, 0, 0, 0}, {1, 1, 1}}}; // in front of it
    groups[2].members = {sc::Placed{"blue", {4, 0, -3}, {1, 0, 0, 0}, {1, 1, 1}}}; // beside it
    writeFile(mission() + "cache.bin", sc::write(sc::cache(groups)));
    sc::Scene s;
    s.objects = {placed("far", "red", 0, 0), placed("near", "green", 1, -1)};
    s.objects[0].position = sc::Vec3{0, 0, -80}; // alone in its cell, behind the block
    s.objects[1].position = sc::Vec3{-1, 0, 6};  // in front of it
    writeScene(s);
    ASSERT_EQ(loadTextured(), MISSION_LOADED);
    for (bool culled : {false, true}) {
        const auto [every, shown] = everyAndShown(culled);
        EXPECT_TRUE(shown.rgba == every.rgba);
        EXPECT_EQ(every.cacheGroupsVisible, 3u);
        EXPECT_EQ(shown.cacheGroupsVisible, 2u) << "the group behind the block is hidden";
        EXPECT_LT(shown.drawCalls, every.drawCalls);
        EXPECT_EQ(shown.octreeVisible + 1, every.octreeVisible) << "the far object's cell is hidden";
    }
    // From the side nothing is hidden: the tests then rest for a while (every group drawn
    // as culling alone decides), and take up again.
    CCamera &camera = missions.active->camera;
    camera.x = 8;
    camera.z = -2;
    camera.ry = 270;
    EXPECT_EQ(frame(96, 64).cacheGroupsVisible, 3u);
    camera.x = 0;
    camera.z = 10;
    camera.ry = 180;
    int restingFrames = 0;
    while (restingFrames < 30 && frame(96, 64).cacheGroupsVisible == 3u)
        ++restingFrames;
    EXPECT_GT(restingFrames, 5);
    EXPECT_LT(restingFrames, 30) << "the group behind the block is hidden again";
}

// A character in a mission shows as in its model tab: its joints as lines over the body
// (Bones 1, the stored default), not as boxes that hide it.
TEST_F(MissionFrameTest, CharactersJointsAreLinesOverTheirBodies)
{
    renderer.context.shadingDiffuse = 32;
    writeSceneModel(fourds::character("skin.bmp"));
    writeScene(sc::Scene{});
    ASSERT_EQ(load(), MISSION_LOADED);
    lookAtOrigin();
    missions.active->camera.y = 0.9f;
    missions.active->camera.z = 4;
    auto withBones = [&](unsigned char bones) {
        renderer.context.dummyBones = bones;
        return frame(96, 96);
    };
    const MissionFrame body = withBones(BONES_HIDDEN), lines = withBones(BONES_AS_LINES);
    int skeleton = 0, other = 0;
    for (std::size_t i = 0; i + 3 < body.rgba.size(); i += 4) {
        const unsigned char *p = &lines.rgba[i];
        if (std::memcmp(p, &body.rgba[i], 3) != 0)
            (p[0] > 230 && p[1] > 190 && p[1] < 240 && p[2] < 90 ? skeleton : other)++;
    }
    EXPECT_GT(skeleton, 20) << "the joints show as lines";
    EXPECT_EQ(other, 0) << "and nothing else of the picture changed";
}
