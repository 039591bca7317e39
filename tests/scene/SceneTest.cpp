/*
 * Builds small scene, model, cache and table files with the sc, fourds, logic and gamewriter
 * helpers, loads them, and checks the chunk tree, object links, lighting, GL objects and log lines
 * that result. Some tests call read() on one chunk and look only at the CSceneNode tree; other
 * tests write files into the fixture's folders and open them through missions, which fills models,
 * maps and renderer. Those fixture objects and loggedLines last for a whole test, so files must be
 * written before the load that reads them, and loggedLines is cleared where only later lines
 * count. Many sizes and indexes rest on two rules of the format: a chunk starts with a six-byte
 * header that its size includes, and children keep the order of the file.
 */
#include "tests/scene/SceneFixtures.h"

TEST_F(SceneTest, ChunkTreeKeepsUnknownAndMisplacedChunksRaw)
{
    sc::Object o;
    o.type = 4;
    o.name = "thing";
    // The object's type and name chunks are written ahead of these, so the extras become children
    // 2, 3 and 4 of its node. Two four-byte numbers make an eight-byte payload, too short for a
    // position, which needs three floats.
    o.extra = {sc::numbers(0x7777, {1, 2}), sc::numbers(NODE_POSITION, {1, 2}),
               sc::word(NODE_OBJECT_TYPE, 9)};
    sc::Scene s;
    s.objects = {o};
    s.extra = {sc::text(NODE_NAME, "not a name")};
    CSceneNode root;
    read(sc::scene(s), root);
    // The root holds one list chunk for all objects, then the scene's extra chunk, so the object
    // itself is children[0].children[0]. The size checks use ASSERT because the indexing after
    // them would run past the vector if a child were absent.
    ASSERT_EQ(root.children.size(), 2u);
    const CSceneNode &chunk = root.children[0].children[0];
    ASSERT_EQ(chunk.children.size(), 5u);
    EXPECT_EQ(chunk.children[2].raw.size(), 8u) << "unknown type stored raw";
    EXPECT_EQ(chunk.children[3].raw.size(), 8u) << "position of the wrong size stored raw";
    EXPECT_EQ(chunk.children[4].words[0], 9u) << "the chunk after them is read correctly";
    // The text has ten characters and is stored with its terminator, hence 11 raw bytes. What a
    // chunk means depends on its parent: the same type that names an object is plain bytes
    // directly under the root.
    EXPECT_EQ(root.children[1].raw.size(), 11u) << "a name under the root is not a name";
    EXPECT_TRUE(root.children[1].text.empty());
    // Nodes point back at their parent, so this pointer has to name the parent's final place in
    // the tree. It would dangle if the parent's node were moved after its children were read.
    EXPECT_EQ(chunk.children[3].parent, &chunk);
    // Only the position is reported. The unknown type and the misplaced name are kept raw without
    // a log line, so the reader treats just a known chunk of the wrong size as an error.
    EXPECT_EQ(loggedLines, (std::vector<std::string>{"ERROR: Node: \"thing\" (0x20) has abnormal size!"}));
}

TEST_F(SceneTest, SizesRotationAndTexts)
{
    // The real length is 24: 6 for the header, 8 for the name chunk ("a" and its terminator after
    // a header) and 10 for the chunk with one number. The declared 16 ends inside the second
    // child, which starts at 14 and runs on to 24.
    sc::Chunk overlong{NODE_OBJECT, {}, {sc::text(NODE_NAME, "a"), sc::numbers(0x7000, {1})}, 16};
    // A size of 6 covers the header alone, so the name chunk has no byte left even for a
    // terminator. The object therefore stays nameless, and the log line names it with an empty
    // string.
    sc::Chunk shortText{NODE_OBJECT, {}, {sc::Chunk{NODE_NAME, {}, {}, 6}}, std::nullopt};
    sc::Chunk rotation{NODE_OBJECT, {}, {sc::numbers(NODE_ROTATION, {1, 0, 0, 0})}, std::nullopt};
    sc::Chunk objects{NODE_OBJECTS, {}, {overlong, sc::word(0x3010, 5)}, std::nullopt};
    sc::Chunk root{NODE_SCENE, {}, {objects, shortText, rotation}, std::nullopt};
    CSceneNode tree;
    read(root, tree);
    const std::vector<std::string> expected = {"ERROR: Node: \"a\" (0x4010) has incorrect size: 16!",
                                               "ERROR: Node: \"\" (0x10) has abnormal size!"};
    EXPECT_EQ(loggedLines, expected);
    ASSERT_EQ(tree.children.size(), 3u);
    // The reader goes on at byte 24, where the last child really ended, and not at the declared
    // 16. Going on at 16 would take bytes from the middle of the 0x7000 chunk for a header and
    // lose the word chunk behind it.
    ASSERT_EQ(tree.children[0].children.size(), 2u) << "the next sibling is read from where the child ended";
    const CQuaternion q = tree.children[2].children[0].rotation;
    EXPECT_EQ(std::vector<float>({q.x, q.y, q.z, q.w}), std::vector<float>({0, 0, 0, 1})) << "w comes first";
}

TEST_F(SceneTest, LightmapPayloads)
{
    // Each bit of the mask announces one level, and the levels in the file follow the set bits.
    // Mask 5 is binary 101, so its two stored levels go to slots 0 and 2; mask 3 fills slots 0 and
    // 1. The brace lists give version, type, level number and levels of detail.
    const struct {
        std::uint8_t mask;
        std::vector<sc::LightmapLevel> levels;
        const char *line; // nullptr: decoded
    } cases[] = {
        {0, {}, nullptr},
        {5, {sc::LightmapLevel{0x21, 5, 1, {}}, sc::LightmapLevel{0x21, 5, 3, {}}}, nullptr},
        {3,
         {sc::LightmapLevel{0x21, 5, 1, {}}, sc::LightmapLevel{0x20, 5, 2, {}}},
         "ERROR: Node: \"o\" (0x40a0), lightmap: 1 has inccorect version: 0x20!"},
        {1,
         {sc::LightmapLevel{0x21, 7, 1, {}}},
         "ERROR: Node: \"o\" (0x40a0), lightmap: 0 has inccorect type: 0x7!"},
        {3, {sc::LightmapLevel{0x21, 5, 1, {}}, sc::LightmapLevel{0x21, 1, 2, {}}}, nullptr},
        {1,
         {sc::LightmapLevel{0x21, 1, 1, {sc::LightmapLod{}}}},
         "ERROR: Node: \"o\" (0x40a0), lightmap: 0 has inccorect type: 0x1!"},
        {1,
         {sc::LightmapLevel{0x21, 6, 9, {}}},
         "ERROR: Node: \"o\" (0x40a0), lightmap: 0 has inccorect level number: 9!"},
    };
    for (const auto &c : cases) {
        sc::Object o;
        o.name = "o";
        o.lightmap = sc::Lightmap{c.mask, c.levels};
        // The log gathers lines over the whole test, so without this a refused case would still
        // show its line when the next case is compared.
        loggedLines.clear();
        CSceneNode root;
        read(sc::Chunk{NODE_SCENE, {}, {sc::object(o)}, std::nullopt}, root);
        // This object has no type chunk, so its name is child 0 and the lightmap child 1.
        const CSceneNode &chunk = root.children[0].children[1];
        // The lightmap exists on the node even when its payload was refused, so its presence does
        // not tell whether it was decoded. The raw bytes do: they are empty after a decode and
        // hold the payload after a refusal.
        ASSERT_TRUE(chunk.lightmap);
        if (!c.line) {
            EXPECT_TRUE(chunk.raw.empty());
            EXPECT_TRUE(loggedLines.empty()) << int(c.mask);
            if (c.mask == 5) {
                EXPECT_EQ(chunk.lightmap->levels[0].number, 1);
                EXPECT_EQ(chunk.lightmap->levels[2].number, 3);
                // Bit 1 of the mask is clear, so slot 1 keeps its default number of 0 and no
                // stored level is shifted into it.
                EXPECT_EQ(chunk.lightmap->levels[1].number, 0);
            }
        } else {
            EXPECT_EQ(loggedLines, (std::vector<std::string>{c.line}));
            EXPECT_EQ(chunk.raw.size(), chunk.size - 6u) << "the whole payload is kept raw";
        }
    }
}

TEST_F(SceneTest, AbsurdCountsStayWithinTheChunk)
{
    // Four-billion counts in a small occluder and in a lightmap level.
    ByteWriter occluder;
    // These two counts are the entire payload, eight bytes in all. The reader has to bound its
    // vectors by the bytes the chunk holds; trusting the counts would ask for billions of elements
    // before the first read failed.
    occluder.u32(0xffffffffu);
    occluder.u32(0xffffffffu);
    ByteWriter lightmap;
    // A mask with one level, then version 0x21 and type 6, then the huge count. The payload is 16
    // bytes long in total, so there is no room for more than a token number of levels of detail.
    lightmap.u8(1);
    lightmap.u8(0x21);
    lightmap.u8(6);
    lightmap.u32(0xffffffffu);
    lightmap.f32(0);
    lightmap.f32(0);
    lightmap.u8(1);
    sc::Chunk object{NODE_OBJECT,
                     {},
                     {sc::Chunk{NODE_OCCLUDER, occluder.bytes, {}, std::nullopt},
                      sc::Chunk{NODE_LIGHTMAP, lightmap.bytes, {}, std::nullopt}},
                     std::nullopt};
    CSceneNode root;
    read(sc::Chunk{NODE_SCENE, {}, {object}, std::nullopt}, root);
    const CSceneNode &chunk = root.children[0];
    ASSERT_TRUE(chunk.children[0].volume);
    // The limits are upper bounds and not exact sizes, so a reader may keep a few elements or
    // none. What matters is that the vectors stay in proportion to the chunk.
    EXPECT_LE(chunk.children[0].volume->vertices.size(), 3u * 2);
    EXPECT_LE(chunk.children[0].volume->faces.size(), 2u);
    ASSERT_GE(chunk.children.size(), 2u);
    ASSERT_TRUE(chunk.children[1].lightmap);
    EXPECT_LE(chunk.children[1].lightmap->levels[0].lods.size(), 2u);
}

TEST_F(SceneTest, LightmapBitmapsNoAtlasCouldHoldAreRefused)
{
    // Found by fuzzing: a solid-colour bitmap stores 17 bytes and claims up to 4096 x
    // 4096 pixels, so a few hundred bytes of them asked for gigabytes; and one taller
    // than the largest atlas (8192) made a full-size atlas of nothing for every level
    // of detail that held one. One solid bitmap may claim 4096 x 4096 pixels, a file's
    // together 8192 x 8192, and no bitmap may be wider or taller than 8192.
    const auto object = [](const std::string &name, std::vector<sc::Bitmap> bitmaps) {
        sc::LightmapLod lod;
        lod.bitmaps = bitmaps;
        sc::Object o;
        o.name = name;
        o.lightmap = sc::Lightmap{1, {sc::LightmapLevel{0x21, 6, 1, {lod}}}};
        return sc::object(o);
    };
    const auto solid = [](std::uint32_t w, std::uint32_t h) {
        // Kind 1 stores a single colour in place of pixels, so the size it claims costs nothing in
        // the file. Kind 0, used for "wide" below, stores three bytes for each pixel.
        return sc::Bitmap{1, w, h, {}, {0, 0, 255, 255}};
    };
    const sc::Bitmap square = solid(4096, 4096);
    CSceneNode root;
    // The order of the objects matters because the total is counted over the whole file. The first
    // three are refused and use up nothing. "two" takes two squares of 4096 x 4096, and "three"
    // takes two more, which is exactly 8192 x 8192; its third square, bitmap 2, is the first
    // beyond the total. Counted per object, three squares would have fitted.
    read(sc::Chunk{NODE_SCENE,
                   {},
                   {object("alone", {solid(4096, 4097)}), object("tall", {solid(2, 8193)}),
                    object("wide", {sc::Bitmap{0, 8193, 1, std::vector<std::uint8_t>(8193 * 3, 7), {}}}),
                    object("two", {square, square}), object("three", {square, square, square})},
                   std::nullopt},
         root);
    const std::string opening = " (0x40a0), lightmap: 0, lod: 0, bitmap: ";
    EXPECT_EQ(
        errors(),
        (std::vector<std::string>{
            "ERROR: Node: \"alone\"" + opening +
                "0 is a solid colour of 4096 x 4097 pixels, more than the file's lightmaps may hold!",
            "ERROR: Node: \"tall\"" + opening + "0 of 2 x 8193 pixels is larger than any lightmap atlas!",
            "ERROR: Node: \"wide\"" + opening + "0 of 8193 x 1 pixels is larger than any lightmap atlas!",
            "ERROR: Node: \"three\"" + opening +
                "2 is a solid colour of 4096 x 4096 pixels, more than the file's lightmaps may hold!"}));
    ASSERT_EQ(root.children.size(), 5u);
    // One refused bitmap makes the whole lightmap chunk stay raw, including the two good squares
    // of "three" that were read before it.
    for (std::size_t refused : {0, 1, 2, 4})
        EXPECT_FALSE(root.children[refused].children[1].raw.empty()) << refused;
    const CSceneNode &two = root.children[3].children[1];
    ASSERT_TRUE(two.lightmap);
    EXPECT_TRUE(two.raw.empty());
    ASSERT_EQ(two.lightmap->levels[0].lods.size(), 1u);
    // An accepted solid bitmap is expanded to three bytes for each pixel, here 50,331,648 bytes
    // from one stored colour. That growth is the cost the limits hold down.
    EXPECT_EQ(two.lightmap->levels[0].lods[0].bitmaps[1].pixels.size(), 4096u * 4096u * 3u);
}

TEST_F(SceneTest, LoadSequenceLinksAndWcol)
{
    writeSceneModel(streetModel());
    // The objects cover the kinds of parent a scene can name: a sector, a mesh of scene.4ds, an
    // object, a mesh inside an object's model ("onWall.crate"), and an object that comes later in
    // the file.
    sc::Object omni;
    omni.type = 4;
    omni.name = "omni";
    omni.parent = "Omni sector";
    omni.model = "crate";
    sc::Object onWall;
    onWall.type = 4;
    onWall.name = "onWall";
    onWall.parent = "wall";
    onWall.model = "models\\crate.4ds";
    onWall.position = sc::Vec3{0, 2, 0};
    sc::Object child;
    child.type = 4;
    child.name = "child";
    child.parent = "onWall";
    sc::Object meshChild;
    meshChild.type = 4;
    meshChild.name = "meshChild";
    meshChild.parent = "onWall.crate";
    sc::Object early;
    early.type = 4;
    early.name = "early";
    early.parent = "late";
    sc::Object late;
    late.type = 4;
    late.name = "late";
    // An object without a type places nothing new. It redefines the frame of the same name, here
    // hiding the street's wall; when no such frame exists, as with "nowhere" below, the
    // redefinition is logged as an error.
    sc::Object hideWall;
    hideWall.name = "wall";
    hideWall.hidden = true;
    sc::Object lost;
    lost.name = "nowhere";
    sc::Scene s;
    s.viewDistance = 321;
    // File order decides which links work, because a parent is looked up among the frames known so
    // far. "child" follows "onWall" and links to it; "early" stands before "late", so its link
    // fails and it stays unlinked.
    s.objects = {omni, onWall, child, meshChild, early, late, hideWall, lost};
    writeScene(s);

    // Named in the engine's form, as the viewer names it (backslashes); the lines say it
    // in the platform's.
    std::string enginePath = mission() + "scene2.bin";
    std::replace(enginePath.begin(), enginePath.end(), '/', '\\');
    EXPECT_EQ(missions.load(enginePath, OPEN_READ), MISSION_LOADED);
    const std::string m = mission();
    const std::vector<std::string> expected = {
        "Loading: \"" + m + "scene.4ds\"...",
        "Loading: \"" + m + "scene2.bin\"...",
        "ERROR: Invalid scene object link: object: \"early\", parent: \"late\"!",
        "ERROR: Invalid scene object redefinition link: object: \"nowhere\", parent: \"<object without "
        "parent>\"!",
        "Loading: \"" + m + "cache.bin\"...",
        "WARNING: Unable to load: \"" + m + "cache.bin\"!",
        "Generating lights...",
        "Generating lightmaps...",
        "Done.",
        "_f10000"};
    std::vector<std::string> lines;
    // Lines that begin with _p or _m are left out of the comparison. All other lines must match in
    // text and order, so a new log line anywhere in the load sequence has to be added to the
    // expected list.
    for (const std::string &line : loggedLines)
        if (line.rfind("_p", 0) != 0 && line.rfind("_m", 0) != 0)
            lines.push_back(line);
    EXPECT_EQ(lines, expected);

    EXPECT_EQ(object("omni")->linkType, LINK_NONE);
    // A sector as parent gives no link, since a sector has no transform to inherit here; its name
    // is kept in the instance instead.
    EXPECT_EQ(object("omni")->instance.sectorName, "Omni sector");
    EXPECT_EQ(object("onWall")->linkType, LINK_SCENE_MESH);
    // The object's own position is (0, 2, 0), so the 5 and the remaining 1 come from the wall.
    // Elements 12 to 14 of the matrix hold the translation.
    EXPECT_FLOAT_EQ(object("onWall")->instance.worldMatrix.m[12], 5.0f);
    EXPECT_FLOAT_EQ(object("onWall")->instance.worldMatrix.m[13], 3.0f);
    EXPECT_EQ(object("child")->linkType, LINK_OBJECT);
    EXPECT_EQ(object("meshChild")->linkType, LINK_OBJECT_MESH);
    EXPECT_EQ(object("early")->linkType, LINK_NONE);
    EXPECT_EQ(object("late")->instance.sectorName, "Primary sector") << "no sector box holds the origin";
    EXPECT_EQ(renderer.context.camera, &missions.active->camera);
    EXPECT_FLOAT_EQ(missions.active->camera.defaultFar, 321.0f);

    const C4dsModelInstance &street = missions.active->sceneModel;
    EXPECT_EQ(street.meshes[1].hidden, 1) << "hidden by a redefinition";
    EXPECT_EQ(street.meshes[2].hidden, 1) << "wcol in any case";
    EXPECT_EQ(street.meshes[0].hidden, 0);
}

TEST_F(SceneTest, WithoutSceneModelOrSceneFile)
{
    writeScene(sc::Scene{});
    // A mission opens without its scene.4ds and cache.bin, each absence being only logged. The
    // scene2.bin file is the one it cannot do without, as the second load shows.
    EXPECT_EQ(load(), MISSION_LOADED);
    EXPECT_EQ(errors(),
              (std::vector<std::string>{"ERROR: Unable to load model: \"scene.4ds\"!",
                                        "WARNING: Unable to load: \"" + mission() + "scene.4ds\"!",
                                        "WARNING: Unable to load: \"" + mission() + "cache.bin\"!"}));
    std::filesystem::remove(mission() + "scene2.bin");
    loggedLines.clear();
    EXPECT_EQ(load(), MISSION_FAILED);
    EXPECT_EQ(errors().back(), "ERROR: Unable to load: \"" + mission() + "scene2.bin\"!");
    // A failed load leaves an entry in the list as well: one for the mission that opened and one
    // for the one that failed. Code that walks the list must expect entries that never loaded.
    EXPECT_EQ(missions.missions.size(), 2u);
}

TEST_F(SceneTest, ClosingFollowsTheIndexRules)
{
    writeScene(sc::Scene{});
    for (int i = 0; i < 3; ++i)
        load();
    EXPECT_NE(&missions.missions[0]->camera, &missions.missions[1]->camera) << "the same mission opens twice";
    // With three missions open and the middle one active, the closes below cover an index before
    // the active one, one after it, and the active one itself.
    missions.setActive(1);
    CMission *active = missions.active;
    missions.close(0); // before the active one
    // Removing entry 0 moves the active mission from index 1 to 0, so the index has to go down
    // with it. The mission object itself stays where it is in memory, which keeps the active
    // pointer and the renderer's camera pointer valid.
    EXPECT_EQ(missions.activeIndex, 0);
    EXPECT_EQ(missions.active, active);
    missions.close(1); // after it
    EXPECT_EQ(missions.activeIndex, 0);
    EXPECT_EQ(renderer.context.camera, &active->camera);
    missions.close(0); // the only one
    EXPECT_EQ(missions.activeIndex, -1);
    // The camera lives inside the mission, so the renderer's pointer must be cleared when the last
    // mission goes, or the next draw would read freed memory.
    EXPECT_EQ(renderer.context.camera, nullptr);
    missions.draw(0); // draws nothing, crashes nothing
}

TEST_F(SceneTest, CacheGroupsAndBoxes)
{
    std::vector<sc::Group> groups(2);
    groups[0].name = "empty";
    groups[1].name = "crates";
    // One name has the extension and the other lacks it, and both find the crate. The crate
    // reaches 1 to each side, so centres at 100 and 104 give a group box from 99 to 105 on x.
    groups[1].members = {sc::Placed{"crate.4ds", {100, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}},
                         sc::Placed{"crate", {104, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}}};
    writeFile(mission() + "cache.bin", sc::write(sc::cache(groups)));
    writeScene(sc::Scene{});
    ASSERT_EQ(load(), MISSION_LOADED);
    const CCache &cache = missions.active->cache;
    ASSERT_EQ(cache.groups.size(), 2u);
    // A group without members gets a plain box at zero. Inverted or infinite limits, the usual
    // start for growing a box, must not be left in it.
    EXPECT_EQ(cache.groups[0].instance.bounds.min.w, 1.0f);
    EXPECT_EQ(cache.groups[0].instance.bounds.max.x, 0.0f);
    EXPECT_NEAR(cache.groups[1].instance.bounds.min.x, 99.0f, 1e-4);
    EXPECT_NEAR(cache.groups[1].instance.bounds.max.x, 105.0f, 1e-4);
    EXPECT_EQ(cache.groups[1].members[0].instance.sectorName, "Primary sector");
    // Members point at their group inside the cache's own vector, so that vector must not grow or
    // be copied once the pointers are set.
    EXPECT_EQ(cache.groups[1].members[1].parentGroup, &cache.groups[1]);
}

TEST_F(SceneTest, OctreeBoundaryAndOrder)
{
    COctreeNode root;
    root.makeRoot();
    C4dsModelInstance inside, outside, boundary;
    // All three instances get the same box around zero, so only the translation tells them apart.
    // The root's edge at 8192 still belongs to it, while 8192.5 lies beyond.
    inside.worldMatrix.translate(8192, 0, 0);
    outside.worldMatrix.translate(8192.5f, 0, 0);
    for (C4dsModelInstance *i : {&inside, &outside, &boundary})
        i->bounds = CAabb(CVector3(-1, -1, -1), CVector3(1, 1, 1));
    EXPECT_TRUE(root.insert(&inside, true));
    // Insert also returns true for an instance outside the root; it is put on the separate
    // outsideItems list and not dropped.
    EXPECT_TRUE(root.insert(&outside, true));
    EXPECT_TRUE(root.insert(&boundary, true));
    EXPECT_EQ(root.outsideItems, (std::vector<C4dsModelInstance *>{&outside}));
    // The origin lies on the root's middle planes: it goes to the first child that
    // holds it, and from there always to the last (it is their upper corner).
    const COctreeNode *node = &root.children[0];
    int depth = 1;
    while (!node->children.empty()) {
        node = &node->children[7];
        ++depth;
    }
    // The root spans 16384 units and each step down halves the cell. A child of the root counts as
    // depth 1 with 8192 units, so depth 8 has 16384 / 256 = 64, here the cell from -64 to 0.
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(node->items, (std::vector<C4dsModelInstance *>{&boundary}));
    EXPECT_NEAR(node->cell.max.x - node->cell.min.x, 64.0f, 1e-3);
    EXPECT_NEAR(node->cell.max.x, 0.0f, 1e-3);
}

TEST_F(SceneTest, LightsBySectorAndCube)
{
    fourds::Model m;
    fourds::Mesh near = fourds::box("near", 1, 0);
    // The box reaches 1 to each side, so this mesh spans 20 to 22 on x and just touches the
    // light's reach of 20. The other one, scaled by 0.4 at 21.5, spans 21.1 to 21.9 and stays out
    // of reach.
    near.position = {21, 0, 0};
    fourds::Mesh far = fourds::box("far", 1, 0);
    far.position = {21.5f, 0, 0};
    far.scale = {0.4f, 0.4f, 0.4f};
    m.meshes = {near, far};
    writeSceneModel(m);
    sc::Object point;
    point.type = 2;
    point.name = "point";
    // The light's scale multiplies its range, so the stored far range of 10 becomes 20.
    point.scale = sc::Vec3{2, 2, 2};
    point.light = sc::Light{1, {1, 1, 1}, 1, 0, 0, 0, 10, {"Primary sector"}};
    sc::Object elsewhere = point;
    // Identical to the first light in place and range, but bound to another sector. If sectors
    // were ignored, the near mesh would count two lights.
    elsewhere.name = "elsewhere";
    elsewhere.light->sectors = {"another"};
    sc::Object fog1, fog2, amb1, amb2;
    fog1.type = fog2.type = amb1.type = amb2.type = 2;
    fog1.name = "fog1";
    fog1.light = sc::Light{5, {1, 0, 0}, 1, 0, 0, 5, 50, {"Primary sector"}};
    fog2.name = "fog2";
    fog2.light = sc::Light{5, {0, 1, 0}, 1, 0, 0, 6, 60, {"Primary sector"}};
    amb1.name = "amb1";
    amb1.light = sc::Light{4, {0.25f, 0, 0}, 1, 0, 0, 0, 0, {"Primary sector"}};
    amb2 = amb1;
    amb2.name = "amb2";
    sc::Scene s;
    s.objects = {point, elsewhere, fog1, fog2, amb1, amb2};
    writeScene(s);
    ASSERT_EQ(load(), MISSION_LOADED);
    const C4dsModelInstance &street = missions.active->sceneModel;
    const C4dsLodInstance &hit = street.meshes[0].lods[0], &missed = street.meshes[1].lods[0];
    // The fogs and ambient lights of the same sector also reach this mesh but are not counted
    // here; they go into its fog and ambient fields.
    EXPECT_EQ(hit.lightCount(), 1u) << "within 20 on every axis, and only the light of its sector";
    EXPECT_EQ(missed.lightCount(), 0u);
    // Each counted light adds two ranges, near and then far, so one light gives two entries and
    // index 1 is its far range.
    ASSERT_EQ(hit.lightRanges.size(), 2u);
    EXPECT_FLOAT_EQ(hit.lightRanges[1], 20.0f);
    EXPECT_FLOAT_EQ(hit.fogStart, 6.0f) << "the later fog wins";
    EXPECT_FLOAT_EQ(hit.ambientLight[0], 0.5f) << "ambient lights add up";
}

TEST_F(SceneTest, LightmapsFillTheirLevels)
{
    fourds::Model m;
    m.meshes = {fourds::quad("wall", 1, 0)};
    writeSceneModel(m);
    // Type 6 with the faces in another order and one face naming a map vertex that
    // is not there; type 5 on level 3 with fewer colours than vertices.
    sc::LightmapLod bitmaps;
    bitmaps.vertexCount = 4;
    bitmaps.groupCount = 1;
    bitmaps.bitmaps = {sc::Bitmap{1, 2, 2, {}, {0, 0, 255, 255}}};
    bitmaps.uv = {{{0, 0}}, {{1, 0}}, {{1, 1}}, {{0, 1}}};
    bitmaps.mapVertices = {{{0, 0}}, {{1, 0}}, {{2, 0}}, {{3, 0}}};
    // The quad's faces are listed here in reverse winding and in another order than a plain 0, 1,
    // 2 run, so a lightmap face has to be matched to the mesh face by its vertices and not by its
    // position in the list.
    bitmaps.faces = {{{0, 3, 2}}, {{0, 2, 1}}};
    bitmaps.groups = {{0}};
    sc::LightmapLod colours;
    colours.vertexCount = 4;
    colours.colours = {{{0, 0, 255, 0}}, {{0, 255, 0, 0}}};
    sc::Object lit;
    lit.name = "wall";
    lit.lightmap =
        sc::Lightmap{5, {sc::LightmapLevel{0x21, 6, 1, {bitmaps}}, sc::LightmapLevel{0x21, 5, 3, {colours}}}};
    sc::Scene s;
    s.objects = {lit};
    writeScene(s);
    ASSERT_EQ(load(), MISSION_LOADED);
    EXPECT_EQ(errors().size(), 1u) << "only the missing cache";
    const CLodDrawing &lod = *models.drawingOf(missions.active->sceneModel).lod(0, 0);
    EXPECT_NE(lod.lightmapTextures[0], 0u);
    EXPECT_EQ(lod.lightmapTextures[1], 0u);
    EXPECT_NE(lod.lightmapTextures[2], 0u);
    EXPECT_NE(lod.lightmapBuffers[0], 0u);

    // Closing the mission gives its lightmaps back to GL; opening it again makes new
    // ones, and reads the model again into the registry slot it had.
    const GLuint texture = lod.lightmapTextures[0], buffer = lod.lightmapBuffers[0];
    ASSERT_TRUE(glIsTexture(texture));
    const std::size_t modelsLoaded = models.models.size();
    missions.close(0);
    EXPECT_FALSE(glIsTexture(texture));
    // Buffer objects came to OpenGL after version 1.1, so glIsBuffer is fetched at run time, while
    // glIsTexture can be called directly.
    const auto isBuffer = reinterpret_cast<PFNGLISBUFFERPROC>(platform::glProcAddress("glIsBuffer"));
    ASSERT_NE(isBuffer, nullptr);
    EXPECT_FALSE(isBuffer(buffer));
    ASSERT_EQ(load(), MISSION_LOADED);
    EXPECT_EQ(models.models.size(), modelsLoaded);
    EXPECT_NE(models.drawingOf(missions.active->sceneModel).lod(0, 0)->lightmapTextures[0], 0u);
}

TEST_F(SceneTest, AMeshLitTwiceKeepsOnlyItsLastLightmap)
{
    // Found by fuzzing: two objects of one name lit the same mesh, and the first
    // lightmap's texture and buffer were overwritten, never freed, not even by a close.
    const sc::Object lit = wallLitByVertexColours();
    sc::Scene s;
    // Both objects redefine the same wall, so the second lightmap replaces the first on the same
    // mesh and level. The first one's GL objects have to be freed at that moment, as nothing
    // refers to them afterwards.
    s.objects = {lit, lit};
    writeScene(s);
    GLuint before = 0;
    // A name is taken and given back only to learn roughly where the next names will start. The
    // loop at the end tests 64 names from there; names that were never used are no textures
    // either, so testing too many does no harm.
    glGenTextures(1, &before);
    glDeleteTextures(1, &before);
    ASSERT_EQ(load(), MISSION_LOADED);
    const GLuint last = models.drawingOf(missions.active->sceneModel).lod(0, 0)->lightmapTextures[0];
    // Without this check the loop below would also pass if no lightmap had been made at all.
    ASSERT_NE(last, 0u);
    missions.close(0);
    // Every texture the mission made is gone with it.
    for (GLuint name = before; name < before + 64; ++name)
        EXPECT_FALSE(glIsTexture(name)) << name << " (the last lightmap was " << last << ")";
}

TEST_F(SceneTest, LightmapUnderAnAmbientLightSummedToInfinity)
{
    // Found by fuzzing: two huge ambient lights add up to an infinite ambient, which
    // the lightmap's fill colour converted to an int.
    const sc::Object lit = wallLitByVertexColours();
    sc::Object ambient;
    ambient.type = 2;
    ambient.name = "huge";
    // Each light alone fits a float, whose largest value is about 3.4e38, but the sum of 6e38 does
    // not and becomes infinite. Converting that to an int is undefined in C++, so the fill colour
    // has to be limited while it is still a float.
    ambient.light = sc::Light{4, {1, 1, 1}, 3e38f, 0, 0, 0, 0, {"Primary sector"}};
    sc::Object again = ambient;
    again.name = "huge2";
    sc::Scene s;
    s.objects = {ambient, again, lit};
    writeScene(s);
    ASSERT_EQ(load(), MISSION_LOADED);
    const C4dsLodInstance &lod = missions.active->sceneModel.meshes[0].lods[0];
    EXPECT_TRUE(std::isinf(lod.ambientLight[0]));
    EXPECT_NE(models.drawingOf(missions.active->sceneModel).lod(0, 0)->lightmapTextures[0], 0u);
}

// A mission of another game data folder takes its models and textures from there, and
// says so; one that lies in no game data folder is opened with the data path and a
// warning that names it.
TEST_F(SceneTest, AMissionOfAnotherDataFolderUsesThatFolder)
{
    const std::string other = dir + "/other";
    std::filesystem::create_directories(other + "/models");
    std::filesystem::create_directories(other + "/maps");
    std::filesystem::create_directories(other + "/missions/town");
    fourds::Model box;
    fourds::Material paint;
    paint.diffuseName = "paint.bmp";
    box.materials = {paint};
    // The last argument is the material number, counted from 1, with 0 meaning none. This box uses
    // the paint material, which makes the load register paint.bmp.
    box.meshes = {fourds::box("box", 1, 1)};
    writeFile(other + "/models/box.4ds", fourds::write(box));
    sc::Object placed;
    placed.type = 9;
    placed.name = "placed";
    placed.model = "box";
    sc::Scene scene;
    scene.objects = {placed};
    writeFile(other + "/missions/town/scene2.bin", sc::write(sc::scene(scene)));

    renderer.context.gamePath = dir; // the data path: a folder without box.4ds
    // The folder is worked out from the mission's path, whose parent folders hold models and maps
    // next to missions.
    ASSERT_EQ(missions.load(other + "/missions/town/scene2.bin", OPEN_READ), MISSION_LOADED);
    EXPECT_NE(std::find(loggedLines.begin(), loggedLines.end(),
                        "Using the mission's own game data folder: \"" + other + "\" (the data path is \"" +
                            dir + "\")."),
              loggedLines.end());
    for (const std::string &line : errors())
        EXPECT_EQ(line.find("box.4ds"), std::string::npos) << line;
    EXPECT_EQ(missions.active->dataFolder, other);
    EXPECT_EQ(renderer.context.gamePath, dir) << "the setting stays";
    bool registered = false;
    // The file paint.bmp is never written, so the texture cannot load; the path under which it was
    // registered is what shows the folder. Registered paths use backslashes after the folder.
    for (const CMapEntry &entry : maps.maps)
        registered = registered || entry.path == other + "\\maps\\paint.bmp";
    EXPECT_TRUE(registered) << "the texture is looked for beside the mission's models";

    // Nowhere recognisable: a warning naming the data path in use.
    const std::string loose = dir + "/loose";
    std::filesystem::create_directories(loose);
    writeFile(loose + "/scene2.bin", sc::write(sc::scene(sc::Scene())));
    // Cleared so that the search finds only what the loose mission logs.
    loggedLines.clear();
    ASSERT_EQ(missions.load(loose + "/scene2.bin", OPEN_READ), MISSION_LOADED);
    EXPECT_NE(
        std::find(loggedLines.begin(), loggedLines.end(),
                  "WARNING: The mission lies in no game data folder; its models and textures are looked for "
                  "in the data path: \"" +
                      dir + "\"!"),
        loggedLines.end());
    // The data path's own missions open without a word about folders.
    writeScene(sc::Scene());
    loggedLines.clear();
    ASSERT_EQ(load(), MISSION_LOADED);
    for (const std::string &line : loggedLines)
        EXPECT_EQ(line.find("data folder"), std::string::npos) << line;
}

// A texture that failed is read again when a mission that uses it opens again, and a
// scene model met again under another data path registers its textures there.
TEST_F(SceneTest, FailedTexturesAreTriedAgain)
{
    fourds::Model m;
    fourds::Material paint;
    paint.diffuseName = "paint.bmp";
    m.materials = {paint};
    m.meshes = {fourds::quad("wall", 1, 1)};
    writeSceneModel(m);
    writeScene(sc::Scene());
    std::filesystem::create_directories(dir + "/maps");
    ASSERT_EQ(load(), MISSION_LOADED);
    // Loading a mission only queues its textures. Each call handles part of the queue and returns
    // the interval while more is waiting, so the loop ends once nothing is pending; checking a
    // texture before that would test an unfinished state.
    while (maps.loadPendingMaps() == CMaps::PENDING_INTERVAL_MS) {
    }
    // The result points into the maps vector, which may grow on a load, so the entry is looked up
    // afresh for each check and the pointer is not kept.
    auto paintEntry = [&](const std::string &folder) -> const CMapEntry * {
        for (const CMapEntry &entry : maps.maps)
            if (entry.path == folder + "\\maps\\paint.bmp")
                return &entry;
        return nullptr;
    };
    ASSERT_TRUE(paintEntry(dir));
    // A texture that cannot be read borrows the GL texture of the MISSING entry, so comparing the
    // two tells failure from success.
    EXPECT_EQ(paintEntry(dir)->texture, maps.maps[CMaps::MISSING].texture) << "not there yet";

    gamewriter::Bmp bmp;
    bmp.width = bmp.height = 4;
    bmp.pixels.assign(16, 0x808080u);
    writeFile(dir + "/maps/paint.bmp", bmp.bytes());
    // The first copy of the mission is still open, so the entry exists already. A second open has
    // to queue the failed entry again; finding it in the list is not reason enough to leave it
    // alone.
    ASSERT_EQ(load(), MISSION_LOADED); // the same mission once more
    while (maps.loadPendingMaps() == CMaps::PENDING_INTERVAL_MS) {
    }
    EXPECT_NE(paintEntry(dir)->texture, maps.maps[CMaps::MISSING].texture) << "read again, and found";
    EXPECT_EQ(paintEntry(dir)->width, 4);

    // A mission in no data folder, whose scene model was met under one data path, looks
    // for its textures under the next one.
    const std::string loose = dir + "/loose/", moved = dir + "/moved";
    std::filesystem::create_directories(loose);
    std::filesystem::create_directories(moved + "/maps");
    writeFile(loose + "scene.4ds", fourds::write(m));
    writeFile(loose + "scene2.bin", sc::write(sc::scene(sc::Scene())));
    writeFile(moved + "/maps/paint.bmp", bmp.bytes());
    ASSERT_EQ(missions.load(loose + "scene2.bin", OPEN_READ), MISSION_LOADED);
    // Nothing is registered under the new folder until the data path changes. The next load meets
    // a scene model that is already in the registry, so its texture paths have to be worked out
    // again even though the model file was read before.
    EXPECT_FALSE(paintEntry(moved));
    renderer.context.gamePath = moved;
    ASSERT_EQ(missions.load(loose + "scene2.bin", OPEN_READ), MISSION_LOADED);
    ASSERT_TRUE(paintEntry(moved));
    while (maps.loadPendingMaps() == CMaps::PENDING_INTERVAL_MS) {
    }
    EXPECT_EQ(paintEntry(moved)->width, 4);
}

// A file of nested containers far deeper than any game file: the reader stops
// descending at its limit and keeps the rest as the deepest chunk's raw bytes, instead
// of recursing until the stack runs out.
TEST_F(SceneTest, DeeplyNestedChunksStopAtTheNestingLimit)
{
    const std::size_t levels = 200000;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(levels * 6);
    for (std::size_t i = 0; i < levels; ++i) {
        // Every chunk is a bare header, so chunk i holds the (levels - i) headers from its own to
        // the end. The outermost size is 1,200,000 and the innermost 6. Type and size are written
        // with the low byte first.
        const std::uint32_t size = static_cast<std::uint32_t>((levels - i) * 6);
        const std::uint16_t type = i == 0 ? NODE_SCENE : NODE_OBJECTS;
        bytes.insert(bytes.end(),
                     {static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(type >> 8),
                      static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                      static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)});
    }
    const std::string path = dir + "/nested.bin";
    writeFile(path, bytes);
    CSceneNode root;
    // Reaching the limit does not count as a failure: the load returns 0, and the bytes that were
    // not descended into are still there.
    EXPECT_EQ(loadSceneTree(root, &filesystem, &log, path, OPEN_READ, -1), 0);
    const CSceneNode *node = &root;
    std::size_t depth = 0;
    while (!node->children.empty()) {
        ASSERT_EQ(node->children.size(), 1u);
        node = &node->children[0];
        ++depth;
    }
    EXPECT_GT(depth, 6u) << "the nesting of real files is read";
    EXPECT_LT(depth, 1000u) << "descent stops at a limit";
    // The node at this depth has a size of (levels - depth) * 6, and its own header is not part of
    // the raw bytes. At a depth of 100, for instance, that would be 199,900 * 6 - 6 = 1,199,394
    // bytes, so no byte is lost.
    EXPECT_EQ(node->raw.size(), (levels - depth) * 6 - 6) << "the rest is kept raw";
}

// An object tagged "LENS" writes its two lens values into the glow values of every
// level of the mesh it hangs on.
TEST_F(SceneTest, LensTagsSetTheGlowValuesOfTheirMesh)
{
    fourds::Model m;
    m.meshes = {fourds::box("lamp", 1, 0), fourds::box("other", 1, 0)};
    writeSceneModel(m);
    sc::Object lens;
    lens.type = 4;
    lens.name = "lampLens";
    lens.parent = "lamp";
    lens.tag = "LENS";
    lens.lens = std::array<float, 2>{0.8f, 0.9f};
    // The copy keeps the same lens values and differs in name, parent and tag. The other mesh
    // keeping its default of 1.0 therefore shows that the tag decides, and not the presence of
    // lens values.
    sc::Object untagged = lens;
    untagged.name = "otherLens";
    untagged.parent = "other";
    untagged.tag = "NOPE";
    sc::Scene s;
    s.objects = {lens, untagged};
    writeScene(s);
    ASSERT_EQ(load(), MISSION_LOADED);
    const C4dsModelInstance &street = missions.active->sceneModel;
    ASSERT_FALSE(street.meshes[0].lods.empty());
    for (const C4dsLodInstance &lod : street.meshes[0].lods) {
        EXPECT_FLOAT_EQ(lod.glowValues[0], 0.8f);
        EXPECT_FLOAT_EQ(lod.glowValues[1], 0.9f);
    }
    EXPECT_FLOAT_EQ(street.meshes[1].lods[0].glowValues[0], 1.0f) << "another tag changes nothing";
}

// Placed cache models are lit by the scene's lights like scene objects.
TEST_F(SceneTest, CacheModelsAreLitByTheScenesLights)
{
    std::vector<sc::Group> groups(1);
    // The light stands at the origin with a range of 10. The first crate spans 1 to 3 on x and is
    // reached; the second, around 200, is far outside.
    groups[0].members = {sc::Placed{"crate", {2, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}},
                         sc::Placed{"crate", {200, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}}};
    writeFile(mission() + "cache.bin", sc::write(sc::cache(groups)));
    sc::Object point;
    point.type = 2;
    point.name = "point";
    point.light = sc::Light{1, {1, 1, 1}, 1, 0, 0, 0, 10, {"Primary sector"}};
    sc::Scene s;
    s.objects = {point};
    writeScene(s);
    ASSERT_EQ(load(), MISSION_LOADED);
    const CCache &cache = missions.active->cache;
    ASSERT_EQ(cache.groups.size(), 1u);
    ASSERT_EQ(cache.groups[0].members.size(), 2u);
    EXPECT_EQ(cache.groups[0].members[0].instance.meshes[0].lods[0].lightCount(), 1u) << "near the light";
    EXPECT_EQ(cache.groups[0].members[1].instance.meshes[0].lods[0].lightCount(), 0u) << "far from it";
}

// A file may hang hundreds of thousands of objects one under the other: the mission
// loads with every object where its chain of parents puts it, and the outline shows the
// chain down to its depth limit, the rest under the object at that depth.
TEST_F(SceneTest, AChainOfObjectsDeeperThanAnyStackLoads)
{
    const int n = 200000;
    sc::Scene s;
    for (int i = 0; i < n; ++i) {
        sc::Object o;
        o.type = 6;
        o.name = "object" + std::to_string(i);
        if (i > 0)
            o.parent = "object" + std::to_string(i - 1);
        // Each object stands 1 to the right of its parent, so object i ends up at x = i + 1 and
        // the last at 200000. Floats hold whole numbers of this size exactly, so the sum gathers
        // no rounding error along the chain.
        o.position = sc::Vec3{1, 0, 0};
        s.objects.push_back(o);
    }
    writeScene(s);
    ASSERT_EQ(load(), MISSION_LOADED);
    const auto &objects = missions.active->scene.objects;
    ASSERT_EQ(objects.size(), static_cast<std::size_t>(n));
    EXPECT_FLOAT_EQ(objects.back().instance.worldMatrix.m[12], static_cast<float>(n));
    // The full chain is kept in the scene itself. The depth limit applies only to the outline's
    // rows, so the real parent is still the object just before.
    EXPECT_EQ(objects.back().realParent, &*std::prev(objects.end(), 2));

    COutline outline;
    outline.build(*missions.active, models);
    CSelection deepest;
    deepest.kind = CSelection::OBJECT;
    deepest.object = &objects.back();
    const int last = outline.rowOf(deepest);
    ASSERT_GE(last, 0);
    int depth = 0;
    // Climbs from the last object's row to the top row, whose parent is negative. The last object
    // hangs under a row at MAX_DEPTH, which makes MAX_DEPTH + 1 steps.
    for (int up = outline.rows[static_cast<std::size_t>(last)].parent; up >= 0;
         up = outline.rows[static_cast<std::size_t>(up)].parent)
        ++depth;
    EXPECT_EQ(depth, COutline::MAX_DEPTH + 1) << "under the object at the depth limit";
    EXPECT_EQ(
        outline.rows[static_cast<std::size_t>(outline.rows[static_cast<std::size_t>(last)].parent)].name,
        "object" + std::to_string(COutline::MAX_DEPTH - 1))
        << "the top row \"scene2.bin\" stands at depth 0, object0 at 1";
    // No other object's name contains this text, so one match shows that an object below the depth
    // limit can still be found and is listed once.
    EXPECT_EQ(outline.view("object199999").matches, 1u);
}

// Closing a mission gives back the models and textures that no open mission uses any
// more; what another open mission places stays, and a model placed again is read again.
TEST_F(SceneTest, ClosingReleasesWhatNoOpenMissionUses)
{
    std::filesystem::create_directories(dir + "/maps");
    std::filesystem::create_directories(dir + "/missions/n");
    gamewriter::Bmp bmp;
    bmp.width = bmp.height = 4;
    bmp.pixels.assign(16, 0x808080u);
    writeFile(dir + "/maps/paint.bmp", bmp.bytes());
    fourds::Model lamp;
    fourds::Material paint;
    paint.diffuseName = "paint.bmp";
    lamp.materials = {paint};
    lamp.meshes = {fourds::box("lamp", 1, 1)};
    writeFile(dir + "/models/lamp.4ds", fourds::write(lamp));
    // Makes a cache file with one group that places the named models at the origin, so the two
    // missions differ only in which models they use: both place the crate, only the first the
    // lamp.
    auto placing = [](std::vector<std::string> names) {
        std::vector<sc::Group> groups(1);
        for (const std::string &name : names)
            groups[0].members.push_back(sc::Placed{name, {0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}});
        return sc::write(sc::cache(groups));
    };
    writeScene(sc::Scene{});
    writeFile(mission() + "cache.bin", placing({"crate", "lamp"}));
    writeFile(dir + "/missions/n/scene2.bin", sc::write(sc::scene(sc::Scene{})));
    writeFile(dir + "/missions/n/cache.bin", placing({"crate"}));
    ASSERT_EQ(load(), MISSION_LOADED);
    ASSERT_EQ(missions.load(dir + "/missions/n/scene2.bin", OPEN_READ), MISSION_LOADED);
    while (maps.loadPendingMaps() == CMaps::PENDING_INTERVAL_MS) {
    }
    // Searches by file name and gives -1 when the model is gone, so a released slot shows as
    // absent even if its place in the vector remains.
    auto modelIndex = [this](const std::string &file) {
        for (std::size_t i = 0; i < models.models.size(); ++i)
            if (fileNameOf(models.models[i].path) == file)
                return static_cast<int>(i);
        return -1;
    };
    const int crate = modelIndex("crate.4ds"), lampModel = modelIndex("lamp.4ds");
    ASSERT_GE(crate, 0);
    ASSERT_GE(lampModel, 0);
    // Buffer and texture names are noted before the close, since the lamp's entries can no longer
    // be asked for them afterwards.
    const GLuint lampBuffer = models.resources[lampModel].lod(0, 0)->vertices;
    const GLuint crateBuffer = models.resources[crate].lod(0, 0)->vertices;
    const int paintIndex = models.resources[lampModel].material(1).diffuse;
    const GLuint paintTexture = maps.maps[paintIndex].texture;
    ASSERT_TRUE(glIsTexture(paintTexture));
    const auto isBuffer = reinterpret_cast<PFNGLISBUFFERPROC>(platform::glProcAddress("glIsBuffer"));
    ASSERT_NE(isBuffer, nullptr);

    const std::size_t entriesOpen = maps.maps.size();
    missions.close(0); // the mission with the lamp
    EXPECT_EQ(modelIndex("lamp.4ds"), -1) << "the lamp is no longer in the registry";
    EXPECT_FALSE(isBuffer(lampBuffer));
    EXPECT_FALSE(glIsTexture(paintTexture)) << "its texture went with it";
    // A released texture at the end of the list may be cut off, and one in the middle leaves an
    // entry with an empty path. Both count as released, so the index is checked against the size
    // before it is used.
    EXPECT_TRUE(static_cast<std::size_t>(paintIndex) >= maps.maps.size() ||
                maps.maps[paintIndex].path.empty());
    // Open missions refer to models and textures by index, so releasing one must not move the
    // others. The crate keeps its index and its buffer.
    EXPECT_EQ(modelIndex("crate.4ds"), crate) << "the other mission still places the crate";
    EXPECT_TRUE(isBuffer(crateBuffer));

    // Counted after the close, so an equal count after the next load means the lamp did not add a
    // slot.
    const std::size_t slotCount = models.models.size();
    ASSERT_EQ(load(), MISSION_LOADED);
    while (maps.loadPendingMaps() == CMaps::PENDING_INTERVAL_MS) {
    }
    const int again = modelIndex("lamp.4ds");
    ASSERT_GE(again, 0) << "read again";
    EXPECT_EQ(models.models.size(), slotCount) << "into a released slot";
    const int paintAgain = models.resources[again].material(1).diffuse;
    ASSERT_GE(paintAgain, 0);
    EXPECT_EQ(maps.maps[paintAgain].width, 4) << "loaded again";
    EXPECT_EQ(paintAgain, paintIndex) << "in the place it left at the end, not behind it";
    EXPECT_EQ(maps.maps.size(), entriesOpen) << "opening and closing leaves the list as long as it was";
    for (const std::string &line : errors())
        EXPECT_EQ(line.find("texture"), std::string::npos) << line;
}

// Models read ahead on worker threads log exactly what a load without workers logs, in
// the same order (opening, reading, the registry's own lines), and load the same.
TEST_F(SceneTest, ModelsReadAheadLoadAndLogAsWithoutWorkers)
{
    fourds::Model good;
    good.meshes = {fourds::box("good", 1, 0)};
    const std::vector<std::uint8_t> bytes = fourds::write(good);
    // The models cover the ways a read can end: cut off after 100 bytes, absent, of another
    // version, without any geometry, and named by a path that climbs out of the models folder. The
    // crate is asked for twice, and some names return in the cache, so repeated requests are
    // compared too.
    writeFile(dir + "/models/cut.4ds", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 100));
    fourds::Model old = good;
    old.version = 0x1c;
    writeFile(dir + "/models/old.4ds", fourds::write(old));
    fourds::Model empty;
    fourds::Mesh nothing;
    nothing.name = "nothing";
    empty.meshes = {nothing};
    writeFile(dir + "/models/empty.4ds", fourds::write(empty));
    sc::Scene s;
    for (const char *name : {"crate", "cut", "missing", "old", "empty", "crate", "..\\..\\outside"}) {
        sc::Object o;
        o.type = 4;
        o.name = std::string("o_") + name;
        o.model = name;
        s.objects.push_back(o);
    }
    writeScene(s);
    std::vector<sc::Group> groups(1);
    for (const char *name : {"empty", "cut", "other", "crate"})
        groups[0].members.push_back(sc::Placed{name, {0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}});
    writeFile(mission() + "cache.bin", sc::write(sc::cache(groups)));

    auto loadOnce = [this](CWorkers *workers) {
        // Releases all models first, so that both runs read every file from disk. Without it the
        // second run would find the models in the registry and log fewer lines.
        models.releaseModels();
        models.workers = workers;
        loggedLines.clear();
        EXPECT_EQ(load(), MISSION_LOADED);
        std::vector<std::string> results;
        for (const CSceneObject &o : scene().objects)
            results.push_back(std::to_string(o.instance.modelIndex) + ":" +
                              std::to_string(o.instance.result));
        for (const CCacheObject &placed : missions.active->cache.groups[0].members)
            results.push_back(std::to_string(placed.instance.modelIndex) + ":" +
                              std::to_string(placed.instance.result));
        missions.close(missions.activeIndex);
        // The pool is a local of the test while models belongs to the fixture, so the pointer is
        // taken back before the pool is destroyed.
        models.workers = nullptr;
        return std::make_pair(loggedLines, results);
    };
    const auto alone = loadOnce(nullptr);
    CWorkers workers(2);
    const auto ahead = loadOnce(&workers);
    EXPECT_EQ(ahead.first, alone.first);
    EXPECT_EQ(ahead.second, alone.second);
    const std::string all = [&]() {
        std::string joined;
        for (const std::string &line : alone.first)
            joined += line + "\n";
        return joined;
    }();
    // Two runs that log nothing would also be equal, so these checks make sure that the damaged
    // and the outdated model were really read and reported.
    EXPECT_NE(all.find("The file ends early"), std::string::npos) << all;
    EXPECT_NE(all.find("Invalid 4ds model version"), std::string::npos) << all;
}

// scene.4ds is read on a worker while scene2.bin's chunk tree is read here, but the log
// keeps the order of a load on one thread: all of scene.4ds's lines, then scene2.bin's.
TEST_F(SceneTest, TheLogKeepsSceneModelLinesBeforeTheChunkTreesLines)
{
    fourds::Model m;
    m.meshes = {fourds::box("wall", 1, 0)};
    std::vector<std::uint8_t> cut = fourds::write(m);
    // Taking 40 bytes off the end makes scene.4ds log an error while it is read on the worker. The
    // name chunk of size 6 does the same for scene2.bin, so both files have lines that could be
    // mixed up.
    cut.resize(cut.size() - 40);
    writeFile(mission() + "scene.4ds", cut);
    sc::Chunk shortText{NODE_OBJECT, {}, {sc::Chunk{NODE_NAME, {}, {}, 6}}, std::nullopt};
    writeFile(mission() + "scene2.bin", sc::write(sc::Chunk{NODE_SCENE, {}, {shortText}, std::nullopt}));
    CWorkers workers(2);
    models.workers = &workers;
    ASSERT_EQ(load(), MISSION_LOADED);
    models.workers = nullptr;
    // Gives the index of the first line that contains the text, or -1. The two error lines are
    // asserted to exist, since comparing positions means nothing for a line that was never logged.
    auto at = [this](const std::string &part) {
        for (std::size_t i = 0; i < loggedLines.size(); ++i)
            if (loggedLines[i].find(part) != std::string::npos)
                return static_cast<long>(i);
        return -1L;
    };
    const long sceneModel = at("scene.4ds\"..."), pastTheEnd = at("The file ends early"),
               sceneFile = at("scene2.bin\"..."), chunkError = at("has abnormal size");
    ASSERT_GE(pastTheEnd, 0);
    ASSERT_GE(chunkError, 0);
    EXPECT_LT(sceneModel, pastTheEnd);
    EXPECT_LT(pastTheEnd, sceneFile);
    EXPECT_LT(sceneFile, chunkError);
}

// Actor records name frames of the whole scene: scene objects, frames of scene.4ds and
// frames inside a placed model; the roles show in the outline and the record, and a
// mission with a player opens behind it.
TEST_F(SceneTest, ActorsFindTheirFramesWhereverTheGameLooks)
{
    fourds::Model street;
    street.meshes = {fourds::quad("ground", 10, 0), fourds::box("frontDoor", 1, 0)};
    writeSceneModel(street);
    sc::Scene s;
    sc::Object tommy;
    tommy.type = 9;
    tommy.name = "tommy";
    tommy.model = "crate.4ds";
    tommy.position = sc::Vec3{10, 0, 20};
    // A turn of 90 degrees about y, with w stored first: 0.7071068 is both the cosine and the sine
    // of 45 degrees.
    tommy.rotationWxyz = std::array<float, 4>{0.7071068f, 0, 0.7071068f, 0}; // its +z turned to -x
    sc::Object house;
    house.type = 9;
    house.name = "house";
    house.model = "crate.4ds";
    house.position = sc::Vec3{-5, 0, 0};
    s.objects = {tommy, house};
    logic::Door door;
    door.locked = true;
    logic::Human gangster;
    std::vector<std::uint8_t> shortDoor(10, 0);
    // Each record gives a frame name, a kind and its data. The names lead to an object, a mesh of
    // scene.4ds, a mesh inside a placed model, and twice to nothing; the last record is also too
    // short for a door.
    s.extra.push_back(logic::actors({
        {"tommy", 2, logic::player(logic::Human())},
        {"frontDoor", 6, logic::door(door)},
        {"house.crate", 27, logic::enemy(gangster, "subtitle_add 9990501\r\n")},
        {"nowhere", 34, {}},
        {"brokenDoor", 6, shortDoor},
    }));
    writeScene(s);
    std::filesystem::create_directories(dir + "/tables");
    writeFile(dir + "/tables/textdb_en.def", logic::textDatabase({{9990501, "Great, thanks."}}));
    ASSERT_EQ(load(), MISSION_LOADED);
    std::vector<std::string> said;
    for (const std::string &line : errors())
        if (line.rfind("ERROR", 0) == 0)
            said.push_back(line);
    ASSERT_EQ(said.size(), 1u) << "the damaged record, and the mission still opens";
    // Records are numbered from 1 in the log, while roles.places counts from 0.
    EXPECT_NE(said[0].find("actor record 5 \"brokenDoor\" (door)"), std::string::npos) << said[0];

    const CMissionRoles &roles = missions.active->roles;
    // Every record gets a place in file order, also the damaged one and those whose frame is not
    // found. The places therefore line up with the records by index, and the two without a frame
    // are counted in unbound.
    ASSERT_EQ(roles.places.size(), 5u);
    EXPECT_EQ(roles.places[0].where, CActorPlace::OBJECT);
    EXPECT_EQ(roles.places[0].object, object("tommy"));
    EXPECT_EQ(roles.places[1].where, CActorPlace::SCENE_MESH);
    EXPECT_EQ(roles.places[1].mesh, 1);
    EXPECT_EQ(roles.places[2].where, CActorPlace::OBJECT_MESH);
    EXPECT_EQ(roles.places[2].object, object("house"));
    EXPECT_EQ(roles.places[3].where, CActorPlace::UNBOUND);
    EXPECT_EQ(roles.unbound, 2u);

    // Behind and above the player, looking the way it faces (-x).
    const CCamera &camera = missions.active->camera;
    // The player stands at (10, 0, 20) and faces -x, so behind it is +x: the camera is 4 units
    // back at x = 14 and 2.5 up, on the same z.
    EXPECT_NEAR(camera.x, 14, 1e-3);
    EXPECT_NEAR(camera.y, 2.5f, 1e-3);
    EXPECT_NEAR(camera.z, 20, 1e-3);
    EXPECT_NEAR(camera.ry, -90, 1e-3);
    EXPECT_GT(camera.rx, 0) << "looking a little down";

    COutline outline;
    outline.build(*missions.active, models);
    std::vector<std::string> doorRows;
    const COutlineView doors = outline.view("kind:door");
    for (std::size_t i = 0; i < outline.rows.size(); ++i)
        if (doors.matched[i])
            doorRows.push_back(outline.rows[i].name + " | " + outline.rows[i].kind);
    // The bound door shows twice, once as the mesh it names and once as its record, while the
    // unbound one has only its record. The bytes C2 B7 are the middle dot in UTF-8. The group
    // title below counts records, hence 2 and not 3.
    EXPECT_EQ(doorRows, (std::vector<std::string>{"frontDoor | mesh \xC2\xB7 door", "frontDoor | door",
                                                  "brokenDoor | door, unbound"}));
    bool grouped = false;
    for (const COutlineRow &row : outline.rows)
        grouped = grouped || row.name == "Doors (2)";
    EXPECT_TRUE(grouped);
    EXPECT_EQ(outline.view("role:").matches, 5u + 2u) << "every record and the bound frames' own rows";

    CSelection doorMesh;
    doorMesh.kind = CSelection::SCENE_MESH;
    doorMesh.mesh = 1;
    const std::string doorRecord = recordText(describeSelection(*missions.active, models, doorMesh));
    EXPECT_NE(doorRecord.find("Role: door (kind 6)\n  Version: 8\n"), std::string::npos) << doorRecord;
    EXPECT_NE(doorRecord.find("  Locked: 1\n"), std::string::npos) << doorRecord;
    CSelection houseObject;
    houseObject.kind = CSelection::OBJECT;
    houseObject.object = object("house");
    const std::string houseRecord = recordText(describeSelection(*missions.active, models, houseObject));
    // The record names the crate mesh inside the house, yet it is shown when the house object is
    // selected, under a heading that gives the full frame name.
    EXPECT_NE(houseRecord.find("Frame inside: house.crate\n  Role: enemy (kind 27)\n"), std::string::npos)
        << houseRecord;
    // The enemy's script mentions only the number 9990501; the sentence comes from the text table
    // written above.
    EXPECT_NE(houseRecord.find("Text 9990501: Great, thanks.\n"), std::string::npos) << houseRecord;
}

// A mission without a player opens looking over all of it from outside, however far from
// the origin it lies, flying across it in about ten seconds and turning gently.
TEST_F(SceneTest, AMissionWithoutAPlayerOpensOverItsWholeScene)
{
    fourds::Model interior;
    // The room reaches 20 to each side of its centre, so its top is at y = 30, its corners lie
    // 34.6 from the middle, and its full diagonal is about 69.3 units. The limits below come from
    // these numbers.
    interior.meshes = {fourds::box("room", 20, 0)};
    interior.meshes[0].position = {2500, 10, -1800}; // as far out as real interiors lie
    writeSceneModel(interior);
    writeScene(sc::Scene());
    ASSERT_EQ(load(), MISSION_LOADED);
    const CCamera &camera = missions.active->camera;
    const CVector3 centre(2500, 10, -1800);
    const float dx = centre.x - camera.x, dy = centre.y - camera.y, dz = centre.z - camera.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    EXPECT_GT(distance, 20 * std::sqrt(3.0f)) << "outside the room's box";
    EXPECT_GT(camera.y, 10 + 20) << "above it";
    const CVector3 f = camera.forwardVector();
    // The dot product of the unit view direction and the unit direction to the centre is the
    // cosine of the angle between them; above 0.99 means the camera points within about 8 degrees
    // of the middle.
    EXPECT_GT((f.x * dx + f.y * dy + f.z * dz) / distance, 0.99f) << "looking at its middle";
    EXPECT_NEAR(camera.speed, 0.11f, 0.005f) << "across its 69 units in about ten seconds";
    EXPECT_EQ(camera.lookSensitivity, CMissions::LOOK_DEGREES_PER_PIXEL);
}
