/*
 * Builds small missions on disk, loads them and checks that what a pick names agrees with what the
 * renderer draws. The fixtures write models, scene objects and cache groups first and load last,
 * since the load reads those files. Tests then move the mission's camera or change switches in the
 * shared render context, and compare a pick's selection with a rendered frame or a known name. The
 * same kind of selection is also carried into the outline, the bounds and the text record, so one
 * target can be followed through all of them. Camera and context values persist between steps of a
 * test, so the order of the steps matters.
 */
#include "tests/scene/SceneFixtures.h"

// Lays out five coloured boxes so that each colour stands for one target: Red and Green are scene
// objects, blue and yellow cache instances, and the grey pillar a mesh of the scene model itself.
// Red hides part of Green, and blue part of yellow, which lets the tests check which of two is
// nearer.
class PickingTest : public MissionFrameTest {
protected:
    void SetUp() override
    {
        MissionFrameTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // rest of the setup would still run.
        if (IsSkipped())
            return;
        models.init();
        models.dummies.box.createBuffers(); // the selection's box is drawn with them
        // The number is half the box's side: the red box spans -1 to 1 on each axis around its
        // place, and the green one 1.5 either way.
        writeFile(dir + "/models/red.4ds", fourds::write(PickScene::box("redbox", 1, {1, 0, 0})));
        writeFile(dir + "/models/green.4ds", fourds::write(PickScene::box("greenbox", 1.5f, {0, 1, 0})));
        writeFile(dir + "/models/blue.4ds", fourds::write(PickScene::box("bluebox", 1, {0, 0, 1})));
        writeFile(dir + "/models/yellow.4ds", fourds::write(PickScene::box("yellowbox", 1.5f, {1, 1, 0})));
        fourds::Model pillar = PickScene::box("pillar", 0.7f, {0.6f, 0.6f, 0.6f});
        // Beside the red box: with a half side of 0.7 it spans x 2.8 to 4.2, clear of red's right
        // face at x 1.
        pillar.meshes[0].position = {3.5f, -1, 0};
        // An occluder frame, as real scene models hold them, well away from the rest.
        pillar.meshes.push_back(fourds::occluderBox("pillarOccluder", {0.5f, 0.5f, 0.5f}));
        pillar.meshes.back().position = {0, 40, 0};
        writeSceneModel(pillar);
        sc::Object red, green, lamp;
        red.type = 4;
        red.name = "Red";
        red.model = "red";
        red.position = sc::Vec3{0, 0, 0};
        green.type = 4;
        green.name = "Green";
        green.model = "green";
        green.position = sc::Vec3{1, 1, 5};
        lamp.type = 2;
        lamp.name = "Lamp";
        // Being Red's child, the lamp appears under Red in the outline and names it as parent in
        // its record.
        lamp.parent = "Red";
        lamp.position = sc::Vec3{0, 3, 0};
        lamp.light = sc::Light{};
        // A redefinition of the pillar, as real scenes carry a mesh's lightmap in one.
        sc::Object pillarAgain;
        // Only the name is given. It ties this object to the mesh "pillar", from which the tests
        // expect it to take its position and bounds.
        pillarAgain.name = "pillar";
        sc::Scene s;
        s.objects = {red, green, lamp, pillarAgain};
        writeScene(s);
        std::vector<sc::Group> groups(1);
        groups[0].name = "Street";
        // Blue spans x -4.5 to -2.5 and yellow -6 to -3, so a ray along z at x -3.5, y 0 meets
        // blue's front at z -1 and then yellow's at z 3.5.
        groups[0].members = {sc::Placed{"blue", {-3.5f, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}},
                             sc::Placed{"yellow", {-4.5f, -1, 5}, {1, 0, 0, 0}, {1, 1, 1}}};
        writeFile(mission() + "cache.bin", sc::write(sc::cache(groups)));
        // Must come after every file is written. A fatal failure here also keeps the test body
        // from running, so active() is not reached without a mission.
        ASSERT_EQ(load(), MISSION_LOADED);
    }
    CMission &active() { return *missions.active; }
    // Sets position and heading and keeps the view level. Heading 0 looks along +z and 180 along
    // -z. The near and far planes are left as they are, so a test that changes them has to put
    // them back itself.
    void place(float x, float y, float z, float ry)
    {
        CCamera &camera = active().camera;
        camera.x = x;
        camera.y = y;
        camera.z = z;
        camera.rx = 0;
        camera.ry = ry;
    }
    // What the pick names at the pixel: the colour of the box it should be.
    PickScene::Colour picked(int x, int y, int width, int height)
    {
        CMissionHit hit;
        // The half pixel aims at the pixel's centre, the point whose colour the frame shows; a
        // whole number would aim at its corner, which four pixels share.
        if (!pickView(active(), models, renderer.context, x + 0.5f, y + 0.5f, static_cast<float>(width),
                      static_cast<float>(height), hit))
            return PickScene::NOTHING;
        const std::string name = selectionName(active(), models, hit.target);
        // The kind is checked with the name because the redefinition is called "pillar" too; as an
        // OBJECT it would end up as EDGE below.
        if (hit.target.kind == CSelection::SCENE_MESH && name == "pillar")
            return PickScene::GREY;
        if (hit.target.kind == CSelection::OBJECT)
            return name == "Red" ? PickScene::RED : name == "Green" ? PickScene::GREEN : PickScene::EDGE;
        if (hit.target.kind == CSelection::CACHE_INSTANCE)
            return name == "blue" ? PickScene::BLUE : name == "yellow" ? PickScene::YELLOW : PickScene::EDGE;
        // EDGE stands for any unexpected target. The caller skips pixels seen as EDGE, so this
        // value can't equal the colour it compares with and the assertion fails.
        return PickScene::EDGE;
    }
};

// From the front and from behind, every pixel names the box drawn there (the nearest
// of those in front of each other) and an empty pixel names nothing.
TEST_F(PickingTest, APixelNamesTheBoxDrawnThere)
{
    const int width = 160, height = 120;
    std::map<int, int> checked;
    for (float ry : {0.0f, 180.0f}) {
        // From z -10 red and blue are the near boxes; from z 15, looking back, green and yellow
        // are, so the nearest box changes while the scene stays the same.
        place(0, 0, ry == 0.0f ? -10.0f : 15.0f, ry);
        const MissionFrame f = frame(width, height);
        // The margin of 2 keeps the neighbours read below inside the frame: the first x is 2 and
        // its left neighbour 1. A step of 3 samples about a ninth of the pixels.
        for (int y = 2; y < height - 2; y += 3)
            for (int x = 2; x < width - 2; x += 3) {
                // The colour comes from the rendered frame, not from a table, so the pick is held
                // to what was really drawn.
                const PickScene::Colour seen = PickScene::colourAt(f, x, y);
                // Pixels on an outline may fall either way.
                if (seen == PickScene::EDGE || PickScene::colourAt(f, x - 1, y) != seen ||
                    PickScene::colourAt(f, x + 1, y) != seen || PickScene::colourAt(f, x, y - 1) != seen ||
                    PickScene::colourAt(f, x, y + 1) != seen)
                    continue;
                ASSERT_EQ(picked(x, y, width, height), seen) << "at " << x << "," << y << " seen from " << ry;
                ++checked[seen];
            }
    }
    // Guards against a loop that skipped everything: each colour needs at least four compared
    // pixels, and one that was not seen reads as 0 from the map. This relies on EDGE lying outside
    // the range NOTHING to GREY, as its count stays 0.
    for (int colour = PickScene::NOTHING; colour <= PickScene::GREY; ++colour)
        EXPECT_GT(checked[colour], 3) << "colour " << colour;
}

// Walks one central ray through the things that can stop a box from being drawn: its category, the
// near and far planes and a hidden mesh. Each switch is put back before the next step, so that one
// cause is tested at a time.
TEST_F(PickingTest, WhatIsNotDrawnIsNotPicked)
{
    const int width = 160, height = 120;
    place(0, 0, -10, 0);
    // The middle of the view: the red box, the green one behind it.
    CMissionHit hit;
    // 80, 60 is the exact centre of a 160 x 120 view, so the ray runs straight along the camera's
    // axis.
    ASSERT_TRUE(pickView(active(), models, renderer.context, 80, 60, width, height, hit));
    EXPECT_EQ(selectionName(active(), models, hit.target), "Red");
    // The camera is at z -10 and red's front face at z -1, hence 9.
    EXPECT_NEAR(hit.distance, 9.0f, 0.01f) << "the red box's front face, 9 units away";
    EXPECT_NEAR(hit.position.z, -1.0f, 0.01f);

    renderer.context.categoryScene = 0; // scene objects hidden
    EXPECT_FALSE(pickView(active(), models, renderer.context, 80, 60, width, height, hit));
    renderer.context.categoryScene = 1;

    // Red begins 9 units away and green 13.5, both past 5.
    active().camera.far = 5; // both boxes beyond the far plane
    EXPECT_FALSE(pickView(active(), models, renderer.context, 80, 60, width, height, hit));
    active().camera.far = 1000;
    // The plane now cuts into the red box, whose back face is still in range at 11. The pick is
    // nevertheless expected to name Green at 13.5: looking into a clipped box, its inner back face
    // does not count as a hit.
    active().camera.near = 9.5f; // the red box's front face nearer than the near plane
    ASSERT_TRUE(pickView(active(), models, renderer.context, 80, 60, width, height, hit));
    EXPECT_GE(hit.distance, 9.5f) << "nothing nearer than the near plane is picked";
    EXPECT_EQ(selectionName(active(), models, hit.target), "Green") << "the box behind the clipped one";
    place(-3.5f, 0, -10, 0); // the cache's blue box in front, its yellow one behind
    ASSERT_TRUE(pickView(active(), models, renderer.context, 80, 60, width, height, hit));
    EXPECT_EQ(selectionName(active(), models, hit.target), "yellow") << "nor a placed model nearer than it";
    // Back to a close near plane, so blue's front at 9 units counts again before yellow's at 13.5.
    active().camera.near = 0.01f;
    ASSERT_TRUE(pickView(active(), models, renderer.context, 80, 60, width, height, hit));
    EXPECT_EQ(selectionName(active(), models, hit.target), "blue");
    place(0, 0, -10, 0);

    // A hidden object is drawn only when hidden meshes are shown normally.
    CSceneObject *red = object("Red");
    ASSERT_NE(red, nullptr);
    // The flag is set on this object's own loaded instance, after the load. Whether it has an
    // effect depends on meshHidden, which is why both values are tried.
    red->instance.meshes[0].hidden = 1;
    renderer.context.meshHidden = 0;
    ASSERT_TRUE(pickView(active(), models, renderer.context, 80, 60, width, height, hit));
    EXPECT_EQ(selectionName(active(), models, hit.target), "Green") << "the box behind shows through";
    renderer.context.meshHidden = 1;
    ASSERT_TRUE(pickView(active(), models, renderer.context, 80, 60, width, height, hit));
    EXPECT_EQ(selectionName(active(), models, hit.target), "Red");
}

// Occluders and areas (scene objects' volumes and a scene model's occluder frame) are
// met only where they are drawn solid; a billboard where it is drawn, turned to the
// camera (seen edge-on, unturned, it would be missed).
class VolumePickingTest : public MissionFrameTest {
protected:
    void SetUp() override
    {
        MissionFrameTest::SetUp();
        if (IsSkipped())
            return;
        models.init();
        fourds::Model scene = PickScene::box("floor", 0.5f, {0.6f, 0.6f, 0.6f});
        // The sign stands in the x-y plane, so it faces a viewer looking along z and shows no
        // surface to one looking along x.
        scene.meshes.push_back(fourds::quad("sign", 1.0f, 1));
        scene.meshes.back().visualType = 4; // a billboard turning about y
        scene.meshes.back().position = {0, 20, 0};
        scene.meshes.push_back(fourds::occluderBox("frameOccluder", {1, 1, 1}));
        // The three volumes sit at x 0, 20 and -20 near z 40, and the sign at height 20, so that a
        // central ray towards one meets none of the others.
        scene.meshes.back().position = {-20, 0, 40};
        writeSceneModel(scene);
        sc::Object blocker, zone;
        blocker.type = 4;
        blocker.name = "Blocker";
        // Two triangles over four corners make a flat square 4 units wide, turned across the view
        // of a camera in front of it at z 30.
        blocker.occluder =
            sc::Volume{{{-2, -2, 40}, {2, -2, 40}, {2, 2, 40}, {-2, 2, 40}}, {{0, 2, 1}, {0, 3, 2}}};
        zone.type = 4;
        zone.name = "Zone";
        zone.area =
            sc::Volume{{{18, -2, 40}, {22, -2, 40}, {22, 2, 40}, {18, 2, 40}}, {{0, 2, 1}, {0, 3, 2}}};
        sc::Scene s;
        s.objects = {blocker, zone};
        writeScene(s);
        ASSERT_EQ(load(), MISSION_LOADED);
    }
    // The name of what the middle of a 160 x 120 view from the place shows, or "".
    std::string middle(float x, float y, float z, float ry)
    {
        CCamera &camera = missions.active->camera;
        camera.x = x;
        camera.y = y;
        camera.z = z;
        camera.rx = 0;
        camera.ry = ry;
        CMissionHit hit;
        // A miss gives an empty string, so one comparison covers both "nothing there" and the
        // wrong thing there. The camera's position and heading are replaced at each call and carry
        // nothing over.
        if (!pickView(*missions.active, models, renderer.context, 80, 60, 160, 120, hit))
            return "";
        return selectionName(*missions.active, models, hit.target);
    }
};

TEST_F(VolumePickingTest, VolumesOnlyWhereSolidAndBillboardsTurned)
{
    // Each row holds the address of the live switch in the renderer's context, so writing through
    // it changes what the next pick sees. The x puts the camera right in front of the volume, 10
    // units short of z 40, with the floor behind it.
    const struct {
        float x, z;
        unsigned char *setting;
        const char *name;
    } volumes[] = {{0, 30, &renderer.context.meshOccluders, "Blocker"},
                   {20, 30, &renderer.context.meshAreas, "Zone"},
                   {-20, 30, &renderer.context.meshOccluders, "frameOccluder"}};
    for (const auto &v : volumes) {
        for (unsigned char drawn : {0, 2}) { // off, and drawn as lines
            *v.setting = drawn;
            EXPECT_EQ(middle(v.x, 0, v.z, 0), "") << v.name << " drawn as " << int(drawn);
        }
        *v.setting = 1; // drawn solid
        // The same view that gave nothing for 0 and 2 now gives the name, so the earlier misses
        // were due to the switch and not to the aim.
        EXPECT_EQ(middle(v.x, 0, v.z, 0), v.name);
        *v.setting = 2;
    }
    // From the side the sign is edge-on in the file; turned to the camera, it is met.
    renderer.context.shadingBillboarding = 1;
    // Heading 90 looks along +x and -90 along -x, so both calls look at the sign from 10 units
    // away, from opposite sides.
    EXPECT_EQ(middle(-10, 20, 0, 90), "sign");
    EXPECT_EQ(middle(10, 20, 0, -90), "sign");
    renderer.context.shadingBillboarding = 0;
    EXPECT_EQ(middle(-10, 20, 0, 90), "") << "drawn unturned, edge-on";
}

// A pick passes where the eye sees through, the clear texels of a colour-keyed texture
// and the black of an alpha map, and meets a light at its marker while the lights'
// markers are drawn.
TEST_F(MissionFrameTest, PicksPassClearTexelsAndMeetLightMarkers)
{
    models.init();
    models.dummies.box.createBuffers();
    std::filesystem::create_directories(dir + "/maps");
    gamewriter::Bmp halves; // left black (a 24-bit picture's key), right white
    // Two texels are enough: one to see through and one to hit, with a single border at u 0.5.
    halves.width = 2;
    halves.height = 1;
    halves.pixels = {0xff000000, 0xffffffff};
    writeFile(dir + "/maps/halves.bmp", halves.bytes());
    gamewriter::Bmp white = halves;
    white.pixels = {0xffffffff, 0xffffffff};
    writeFile(dir + "/maps/white.bmp", white.bytes());
    const std::uint32_t COLOUR_KEY = 0x20000000, ALPHA_MAP = 0x40000000;
    fourds::Model fence, masked;
    fence.materials.resize(1);
    fence.materials[0].flags = COLOUR_KEY;
    fence.materials[0].diffuseName = "halves.bmp";
    fence.meshes = {fourds::quad("fence", 1, 1)};
    // The copy keeps the geometry and replaces the flags, so the two quads differ just in how
    // their texture makes them clear. The alpha map reuses the half black picture, while the
    // colour picture is white all over.
    masked = fence;
    masked.materials[0].flags = ALPHA_MAP;
    masked.materials[0].diffuseName = "white.bmp";
    masked.materials[0].alphaName = "halves.bmp"; // black on the left: not drawn there
    writeFile(dir + "/models/fence.4ds", fourds::write(fence));
    writeFile(dir + "/models/masked.4ds", fourds::write(masked));
    fourds::Model wall;
    wall.meshes = {fourds::box("wall", 8, 0)};
    // A backstop for rays that pass a quad: with a half side of 8 its front is at z 4 and it
    // covers y -8 to 8, which takes in the rays at -4, 0 and 4.
    wall.meshes[0].position = {0, 0, 12};
    writeSceneModel(wall);
    sc::Object fenceObject, maskedObject, lamp;
    fenceObject.type = maskedObject.type = 4;
    fenceObject.name = "Fence";
    fenceObject.model = "fence";
    fenceObject.position = sc::Vec3{0, 0, 0};
    maskedObject.name = "Masked";
    maskedObject.model = "masked";
    maskedObject.position = sc::Vec3{0, 4, 0};
    lamp.type = 2;
    lamp.name = "Lamp";
    lamp.position = sc::Vec3{0, -4, 0};
    lamp.light = sc::Light{};
    sc::Scene s;
    s.objects = {fenceObject, maskedObject, lamp};
    writeScene(s);
    ASSERT_EQ(load(), MISSION_LOADED);
    // Runs the map loading until it no longer returns the pending interval. The picks below depend
    // on the pictures' texels, so they have to wait for it.
    while (maps.loadPendingMaps() == CMaps::PENDING_INTERVAL_MS) {
    }
    auto picked = [this](float x, float y) {
        CMissionHit hit;
        // The rays run parallel to z instead of through a camera, so x and y are directly the
        // point met on a quad.
        const CPickRay ray{CVector3(x, y, -10), CVector3(0, 0, 1)};
        if (!pickMission(*missions.active, models, renderer.context, ray, 0.01f, 1000, hit))
            return std::string("nothing");
        return selectionName(*missions.active, models, hit.target);
    };
    // The quads' u runs from 0 on their left (x -1) to 1 on their right.
    EXPECT_EQ(picked(-0.5f, 0), "wall") << "through the clear half";
    // x 0.5 gives u (0.5 + 1) / 2 = 0.75, the white texel; x -0.5 gives 0.25, the black one.
    EXPECT_EQ(picked(0.5f, 0), "Fence");
    EXPECT_EQ(picked(-0.5f, 4), "wall") << "through the alpha map's black";
    EXPECT_EQ(picked(0.5f, 4), "Masked");
    EXPECT_EQ(picked(0, -4), "wall") << "no markers, no light to meet";
    renderer.context.dummyLights = 1;
    EXPECT_EQ(picked(0, -4), "Lamp");
    // The marker is therefore less than 0.4 wide on this side, while the light's centre is met.
    EXPECT_EQ(picked(0.4f, -4), "wall") << "beside the marker";
    renderer.context.shadingUse = 0; // no shaders: nothing is discarded
    // The same ray passed to the wall while shaders were in use. Without them the clear half is
    // drawn, and so it is picked too.
    EXPECT_EQ(picked(-0.5f, 0), "Fence");
    renderer.context.shadingUse = 1;

    // The marker is drawn where it is met.
    CCamera &camera = missions.active->camera;
    // Puts the marker at (0, -4, 0) three units straight ahead, in the middle of the small frame.
    camera.x = 0;
    camera.y = -4;
    camera.z = -3;
    camera.rx = camera.ry = 0;
    // Taken while the lights' switch is still on from the picks above; the next line turns it off,
    // so the marker is the difference between the two frames.
    const MissionFrame lit = frame(32, 32);
    renderer.context.dummyLights = 0;
    const MissionFrame dark = frame(32, 32);
    EXPECT_NE(lit.brightness(16, 16), dark.brightness(16, 16)) << "a marker in the middle of the view";
}

// Checks the tree of rows built from the mission: what hangs under what, how a filter marks and
// keeps rows, and that a selection leads to its row and back.
TEST_F(PickingTest, OutlineFiltersAndFindsEveryTarget)
{
    COutline outline;
    outline.build(active(), models);
    // The redefinition counts as an object beside Red, Green and Lamp; the scene model's own two
    // meshes are in neither number.
    EXPECT_EQ(outline.countText(), "4 objects, 2 cached");
    // Top rows, then what hangs under them.
    ASSERT_EQ(outline.roots.size(), 3u);
    EXPECT_EQ(outline.rows[outline.roots[0]].name, "scene.4ds");
    EXPECT_EQ(outline.rows[outline.roots[1]].name, "scene2.bin");
    EXPECT_EQ(outline.rows[outline.roots[2]].name, "cache.bin");
    const int lampRow = outline.rowOf(CSelection{CSelection::OBJECT, -1, object("Lamp"), nullptr});
    ASSERT_GE(lampRow, 0);
    EXPECT_EQ(outline.rows[lampRow].kind, "light");
    EXPECT_EQ(outline.rows[outline.rows[lampRow].parent].name, "Red") << "under its parent object";
    // A reference, because the selection carries the cached object's address; a copy would have a
    // different one.
    const CCacheObject &yellow = active().cache.groups[0].members[1];
    const int yellowRow = outline.rowOf(CSelection{CSelection::CACHE_INSTANCE, -1, nullptr, &yellow});
    ASSERT_GE(yellowRow, 0);
    EXPECT_EQ(outline.rows[yellowRow].kind, "cache model");
    EXPECT_EQ(outline.rows[outline.rows[yellowRow].parent].name, "Street");

    // Matches keep their ancestors; case does not count.
    const COutlineView lamp = outline.view("LAM");
    EXPECT_EQ(lamp.shown, 3u) << "scene2.bin, Red, Lamp";
    EXPECT_TRUE(lamp.contains(lampRow));
    EXPECT_TRUE(lamp.contains(outline.rows[lampRow].parent));
    EXPECT_FALSE(lamp.contains(yellowRow));
    ASSERT_EQ(lamp.roots.size(), 1u);
    // Shown and matched are separate: three rows are visible, but Lamp alone fits the text.
    EXPECT_EQ(lamp.matches, 1u);
    EXPECT_TRUE(lamp.matched[lampRow]);
    EXPECT_FALSE(lamp.matched[outline.rows[lampRow].parent]) << "shown for what it holds";
    // A filter of blanks counts as no filter, so every row stays.
    const COutlineView all = outline.view(" ");
    EXPECT_FALSE(all.filtered);
    EXPECT_EQ(all.shown, outline.rows.size());
    EXPECT_EQ(all.matches, outline.itemCount());
    // The three file rows at the top are not items; the group row "Street" is counted.
    EXPECT_EQ(outline.itemCount(), outline.rows.size() - 3);
    EXPECT_EQ(outline.view("no such name").shown, 0u);

    // Words match a name, a kind or a model file; fields narrow a word to one of them;
    // every word must match.
    const struct {
        // Expected names stand in row order, since the loop below gathers them by rising index. In
        // the fields, an underscore stands for a space, so Cache_Model means the kind "cache
        // model", and "kind:model" leaves that kind out because kinds match whole.
        const char *filter;
        std::vector<std::string> names;
    } cases[] = {
        {"light", {"Lamp"}},
        {"kind:light", {"Lamp"}},
        {"kind:ligh", {}}, // a kind is matched whole
        {"model:gre", {"Green"}},
        {"model:blue", {"blue"}},
        {"BLUE", {"blue"}},
        {"name:lamp", {"Lamp"}},
        {"kind:model", {"Red", "Green"}},
        {"KIND:Cache_Model", {"blue", "yellow"}},
        {"kind:model red", {"Red"}},
        {"kind:redefinition", {"pillar"}},
        {"model:lamp", {}},
    };
    for (const auto &c : cases) {
        const COutlineView v = outline.view(c.filter);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < outline.rows.size(); ++i)
            if (v.matched[i])
                names.push_back(outline.rows[i].name);
        EXPECT_EQ(names, c.names) << c.filter;
        EXPECT_EQ(v.matches, c.names.size()) << c.filter;
        EXPECT_TRUE(v.filtered) << c.filter;
    }

    // Every pickable thing has its row.
    const int pillarRow = outline.rowOf(CSelection{CSelection::SCENE_MESH, 0, nullptr, nullptr});
    ASSERT_GE(pillarRow, 0);
    EXPECT_EQ(outline.rows[pillarRow].name, "pillar");
    EXPECT_EQ(outline.rows[pillarRow].target, (CSelection{CSelection::SCENE_MESH, 0, nullptr, nullptr}));
    const int occluderRow = outline.rowOf(CSelection{CSelection::SCENE_MESH, 1, nullptr, nullptr});
    ASSERT_GE(occluderRow, 0);
    EXPECT_EQ(outline.rows[occluderRow].name, "pillarOccluder");
    EXPECT_EQ(outline.rows[occluderRow].kind, "occluder");

    // A redefinition hangs under the mesh it redefines and stands where it stands.
    const CSelection redefinition{CSelection::OBJECT, -1, object("pillar"), nullptr};
    const int redefinitionRow = outline.rowOf(redefinition);
    ASSERT_GE(redefinitionRow, 0);
    EXPECT_EQ(outline.rows[redefinitionRow].parent, pillarRow);
    CAabb meshBox, redefinitionBox;
    ASSERT_TRUE(
        selectionBounds(active(), models, CSelection{CSelection::SCENE_MESH, 0, nullptr, nullptr}, meshBox));
    ASSERT_TRUE(selectionBounds(active(), models, redefinition, redefinitionBox));
    // 3.5 less and plus the half side 0.7. The tolerance is for float rounding; the comparisons
    // with the mesh's own box that follow are exact, as both should be the same bounds.
    EXPECT_NEAR(redefinitionBox.min.x, 2.8f, 1e-4f);
    EXPECT_NEAR(redefinitionBox.max.x, 4.2f, 1e-4f);
    EXPECT_EQ(redefinitionBox.min.x, meshBox.min.x);
    EXPECT_EQ(redefinitionBox.max.y, meshBox.max.y);
}

TEST_F(PickingTest, TheRecordReadsTheObjectsData)
{
    // Gives the first line with the key. A missing key turns into "(absent)", so a failed
    // comparison says that the line was not there instead of showing an empty value.
    auto value = [](const std::vector<CRecordLine> &record, const std::string &key) {
        for (const CRecordLine &line : record)
            if (line.key == key)
                return line.value;
        return std::string("(absent)");
    };
    const std::vector<CRecordLine> green =
        describeSelection(active(), models, CSelection{CSelection::OBJECT, -1, object("Green"), nullptr});
    EXPECT_EQ(value(green, "Kind"), "model");
    EXPECT_EQ(value(green, "Type"), "4");
    EXPECT_EQ(value(green, "World position"), "1, 1, 5");
    EXPECT_EQ(value(green, "Model"), "green");
    // Six faces of two triangles each.
    EXPECT_EQ(value(green, "Triangles (most detailed)"), "12");
    // The half side 1.5 around (1, 1, 5): 1 - 1.5 = -0.5 up to 2.5 in x and y, and 3.5 to 6.5 in
    // z.
    EXPECT_EQ(value(green, "World bounds"), "-0.5, -0.5, 3.5 to 2.5, 2.5, 6.5");
    const std::vector<CRecordLine> lamp =
        describeSelection(active(), models, CSelection{CSelection::OBJECT, -1, object("Lamp"), nullptr});
    EXPECT_EQ(value(lamp, "Kind"), "light");
    EXPECT_EQ(value(lamp, "Parent"), "Red");
    EXPECT_EQ(value(lamp, "Sectors"), "Primary sector");
    // As text, each line reads "key: value", and the light's own values are indented by two
    // spaces, which the searches below rely on.
    const std::string text = recordText(lamp);
    EXPECT_NE(text.find("Name: Lamp\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Power: 1\n"), std::string::npos) << text;
    const CCacheObject &blue = active().cache.groups[0].members[0];
    const std::vector<CRecordLine> cached =
        describeSelection(active(), models, CSelection{CSelection::CACHE_INSTANCE, -1, nullptr, &blue});
    EXPECT_EQ(value(cached, "Group"), "Street");
    EXPECT_EQ(value(cached, "World position"), "-3.5, 0, 0");
    const std::vector<CRecordLine> occluder =
        describeSelection(active(), models, CSelection{CSelection::SCENE_MESH, 1, nullptr, nullptr});
    EXPECT_EQ(value(occluder, "Kind"), "occluder");
    EXPECT_EQ(value(occluder, "Type"), "12");
    EXPECT_EQ(value(occluder, "Occluder"), "8 vertices, 12 faces");
    const std::vector<CRecordLine> redefinition =
        describeSelection(active(), models, CSelection{CSelection::OBJECT, -1, object("pillar"), nullptr});
    EXPECT_EQ(value(redefinition, "Kind"), "redefinition");
    EXPECT_EQ(value(redefinition, "Redefines"), "mesh \"pillar\" of scene.4ds");
    // The object was written without a position; this is the mesh's.
    EXPECT_EQ(value(redefinition, "World position"), "3.5, -1, 0");
}

// A turn reads as heading, pitch and roll: one about the up axis alone is a heading alone,
// whatever its size, and a turn made of the three gives them back.
TEST(SelectionRecord, TurnsReadAsHeadingPitchAndRoll)
{
    const double pi = 3.14159265358979323846;
    auto about = [pi](double x, double y, double z, double degrees) {
        // A quaternion holds half the angle, so degrees are divided by 360 and not 180: 140
        // degrees gives 70 degrees, about 1.222 radians, with y near 0.940 and w near 0.342.
        const double half = degrees * pi / 360;
        CQuaternion q;
        q.x = static_cast<float>(x * std::sin(half));
        q.y = static_cast<float>(y * std::sin(half));
        q.z = static_cast<float>(z * std::sin(half));
        q.w = static_cast<float>(std::cos(half));
        return q;
    };
    // The Hamilton product, in which order counts: a times b turns by b first and then by a. The
    // last case thus rolls, then pitches, then heads, and another order would give other angles.
    auto product = [](const CQuaternion &a, const CQuaternion &b) {
        CQuaternion q;
        q.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
        q.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
        q.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
        q.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
        return q;
    };
    auto angles = [](const std::string &text) {
        std::vector<double> out;
        std::stringstream in(text);
        std::string part;
        // Splits at the commas. stod skips the space after each one and throws on a part that
        // doesn't start with a number, which fails the test.
        while (std::getline(in, part, ','))
            out.push_back(std::stod(part));
        return out;
    };
    const struct {
        CQuaternion turn;
        std::vector<double> expected;
    } cases[] = {
        {about(0, 1, 0, 140), {140, 0, 0}},
        {about(0, 1, 0, -40.4), {-40.4, 0, 0}},
        {about(1, 0, 0, 30), {0, 30, 0}},
        {about(0, 0, 1, 45), {0, 0, 45}},
        {product(product(about(0, 1, 0, 100), about(1, 0, 0, 20)), about(0, 0, 1, -10)), {100, 20, -10}},
    };
    for (const auto &c : cases) {
        const std::string text = headingPitchRoll(c.turn);
        const std::vector<double> got = angles(text);
        ASSERT_EQ(got.size(), 3u) << text;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 0.01) << text;
    }
}

// The selected object's box is drawn over everything in a colour of its own.
TEST_F(PickingTest, TheSelectionIsDrawnAsABoxOfItsOwnColour)
{
    place(0, 0, -10, 0);
    // Has to be taken before the selection is set, as the frame without the box.
    const MissionFrame before = frame(160, 120);
    active().selection = CSelection{CSelection::OBJECT, -1, object("Green"), nullptr};
    const MissionFrame after = frame(160, 120);
    int selectionPixels = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const unsigned char *p = &after.rgba[(static_cast<size_t>(y) * 160 + x) * 4];
            // Strong red and blue with little green. No box in the scene is of that colour: the
            // pillar's channels are equal, and red, green, blue and yellow each lack red or blue.
            if (p[0] > 200 && p[1] < 100 && p[2] > 180)
                ++selectionPixels;
        }
    EXPECT_GT(selectionPixels, 100);
    EXPECT_NE(before.rgba, after.rgba);
}

// The game's logic is marked only while its switches are on; a marker is drawn and
// picked, an effect as a selection of its own.
TEST_F(MissionFrameTest, LogicMarkersShowAndPickOnlyWhenAskedFor)
{
    models.init();
    models.dummies.box.createBuffers();
    fourds::Model ground;
    // A wide backstop at z 30, so a ray that meets no marker still names something and a miss
    // can't be mistaken for a failed pick.
    ground.meshes = {fourds::quad("ground", 20, 0)};
    ground.meshes[0].position = {0, 0, 30};
    writeSceneModel(ground);
    sc::Object trigger, speaker;
    trigger.type = 6;
    trigger.name = "startTrigger";
    trigger.position = sc::Vec3{0, 0, 0};
    trigger.extra = {logic::dummyBox({-1, -1, -1, 1, 1, 1})};
    speaker.type = 4;
    speaker.name = "speaker";
    speaker.position = sc::Vec3{0, 5, 0};
    speaker.extra = {logic::sound(logic::Sound())};
    sc::Scene s;
    s.objects = {trigger, speaker};
    // The actor entry refers to the trigger by the object's name, so the two strings must stay
    // equal.
    s.extra = {logic::actors({{"startTrigger", 5, logic::script(0, "end\n")}})};
    writeScene(s);
    // The effect lies in a file of its own and has no name, so its selection is called by its
    // index and type.
    writeFile(mission() + "effects.bin", logic::effects({{{0, -5, 0}, 38}}));
    ASSERT_EQ(load(), MISSION_LOADED);
    auto picked = [this](float x, float y) {
        CMissionHit hit;
        const CPickRay ray{CVector3(x, y, -10), CVector3(0, 0, 1)};
        if (!pickMission(*missions.active, models, renderer.context, ray, 0.01f, 1000, hit))
            return std::string("nothing");
        return selectionName(*missions.active, models, hit.target);
    };
    // Pointers to members, so a row names a switch without being bound to one context. The markers
    // stand 5 units apart in y, which keeps a ray at one clear of the others.
    const struct {
        float y;
        unsigned char CRenderContext::*setting;
        const char *name;
    } markers[] = {{0, &CRenderContext::logicTriggers, "startTrigger"},
                   {5, &CRenderContext::logicSounds, "speaker"},
                   {-5, &CRenderContext::logicEffects, "effect 0 (type 38)"}};
    CCamera &camera = missions.active->camera;
    camera.rx = camera.ry = 0;
    camera.z = -6;
    for (const auto &m : markers) {
        EXPECT_EQ(picked(0, m.y), "ground") << m.name << ": no marker while its switch is off";
        camera.x = 0;
        camera.y = m.y;
        const MissionFrame off = frame(32, 32);
        renderer.context.*m.setting = 1;
        EXPECT_EQ(picked(0, m.y), m.name);
        // The trigger's box reaches from -1 to 1, so x 1.5 passes it.
        EXPECT_EQ(picked(1.5f, m.y), "ground") << m.name << ": beside it";
        const MissionFrame on = frame(32, 32);
        EXPECT_NE(on.rgba, off.rgba) << m.name << ": drawn";
        renderer.context.*m.setting = 0;
    }
    // Built by hand from kind and index. All three switches are off again by now, so the record
    // does not depend on the marker being drawn.
    CSelection effect;
    effect.kind = CSelection::EFFECT;
    effect.index = 0;
    EXPECT_NE(recordText(describeSelection(*missions.active, models, effect)).find("Effect type: 38\n"),
              std::string::npos);
}
