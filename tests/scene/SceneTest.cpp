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

namespace {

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
        models.setSystems(&filesystem, &settings, &log, &maps, &extensions, &shaders, &frustum, nullptr,
                          nullptr, nullptr);
        missions.init(&filesystem, &settings, &log, &maps, &extensions, &shaders, &frustum, &models);
        renderer.init(&filesystem, &settings, &log, &maps, &extensions, &shaders, &frustum, &missions);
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
        node.filesystem = &filesystem;
        node.logger = &log;
        EXPECT_EQ(node.loadFile(path, OPEN_READ, -1), 0);
    }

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

fourds::Model streetModel()
{
    fourds::Model m;
    fourds::Mesh ground = fourds::quad("ground", 10, 0);
    fourds::Mesh wall = fourds::box("wall", 1, 0);
    wall.position = {5, 1, 0};
    fourds::Mesh collision = fourds::box("Street_WCol_1", 1, 0);
    fourds::Mesh sector;
    sector.type = 5;
    sector.name = "room";
    sector.vertices = {{-40, -4, -4}, {-30, -4, -4}, {-30, 4, 4}};
    sector.faces = {{0, 1, 2}};
    sector.bounds = {fourds::Vec3{-40, -4, -4}, fourds::Vec3{-30, 4, 4}};
    m.meshes = {ground, wall, collision, sector};
    return m;
}

} // namespace

TEST_F(SceneTest, ChunkTreeKeepsUnknownAndMisplacedChunksRaw)
{
    sc::Object o;
    o.type = 4;
    o.name = "thing";
    o.extra = {sc::numbers(0x7777, {1, 2}), sc::numbers(NODE_POSITION, {1, 2}),
               sc::word(NODE_OBJECT_TYPE, 9)};
    sc::Scene s;
    s.objects = {o};
    s.extra = {sc::text(NODE_NAME, "not a name")};
    CSceneNode root;
    read(sc::scene(s), root);
    ASSERT_EQ(root.children.size(), 2u);
    const CSceneNode &chunk = root.children[0].children[0];
    ASSERT_EQ(chunk.children.size(), 5u);
    EXPECT_EQ(chunk.children[2].raw.size(), 8u) << "unknown type stored raw";
    EXPECT_EQ(chunk.children[3].raw.size(), 8u) << "position of the wrong size stored raw";
    EXPECT_EQ(chunk.children[4].words[0], 9u) << "the chunk after them is read correctly";
    EXPECT_EQ(root.children[1].raw.size(), 11u) << "a name under the root is not a name";
    EXPECT_TRUE(root.children[1].text.empty());
    EXPECT_EQ(chunk.children[3].parent, &chunk);
    EXPECT_EQ(loggedLines, (std::vector<std::string>{"ERROR: Node: \"thing\" (0x20) has abnormal size!"}));
}

TEST_F(SceneTest, SizesRotationAndTexts)
{
    sc::Chunk overlong{NODE_OBJECT, {}, {sc::text(NODE_NAME, "a"), sc::numbers(0x7000, {1})}, 16};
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
    ASSERT_EQ(tree.children[0].children.size(), 2u) << "the next sibling is read from where the child ended";
    const CQuaternion q = tree.children[2].children[0].rotation;
    EXPECT_EQ(std::vector<float>({q.x, q.y, q.z, q.w}), std::vector<float>({0, 0, 0, 1})) << "w comes first";
}

TEST_F(SceneTest, LightmapPayloads)
{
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
        {1,
         {sc::LightmapLevel{0x21, 6, 9, {}}},
         "ERROR: Node: \"o\" (0x40a0), lightmap: 0 has inccorect level number: 9!"},
    };
    for (const auto &c : cases) {
        sc::Object o;
        o.name = "o";
        o.lightmap = sc::Lightmap{c.mask, c.levels};
        loggedLines.clear();
        CSceneNode root;
        read(sc::Chunk{NODE_SCENE, {}, {sc::object(o)}, std::nullopt}, root);
        const CSceneNode &chunk = root.children[0].children[1];
        ASSERT_TRUE(chunk.lightmap);
        if (!c.line) {
            EXPECT_TRUE(chunk.raw.empty());
            EXPECT_TRUE(loggedLines.empty()) << int(c.mask);
            if (c.mask == 5) {
                EXPECT_EQ(chunk.lightmap->levels[0].number, 1);
                EXPECT_EQ(chunk.lightmap->levels[2].number, 3);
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
    occluder.u32(0xffffffffu);
    occluder.u32(0xffffffffu);
    ByteWriter lightmap;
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
        return sc::Bitmap{1, w, h, {}, {0, 0, 255, 255}};
    };
    const sc::Bitmap square = solid(4096, 4096);
    CSceneNode root;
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
    for (std::size_t refused : {0, 1, 2, 4})
        EXPECT_FALSE(root.children[refused].children[1].raw.empty()) << refused;
    const CSceneNode &two = root.children[3].children[1];
    ASSERT_TRUE(two.lightmap);
    EXPECT_TRUE(two.raw.empty());
    ASSERT_EQ(two.lightmap->levels[0].lods.size(), 1u);
    EXPECT_EQ(two.lightmap->levels[0].lods[0].bitmaps[1].pixels.size(), 4096u * 4096u * 3u);
}

TEST_F(SceneTest, LoadSequenceLinksAndWcol)
{
    writeSceneModel(streetModel());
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
    sc::Object hideWall;
    hideWall.name = "wall";
    hideWall.hidden = true;
    sc::Object lost;
    lost.name = "nowhere";
    sc::Scene s;
    s.viewDistance = 321;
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
    for (const std::string &line : loggedLines)
        if (line.rfind("_p", 0) != 0 && line.rfind("_m", 0) != 0)
            lines.push_back(line);
    EXPECT_EQ(lines, expected);

    EXPECT_EQ(object("omni")->linkType, LINK_NONE);
    EXPECT_EQ(object("omni")->instance.sectorName, "Omni sector");
    EXPECT_EQ(object("onWall")->linkType, LINK_SCENE_MESH);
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
    EXPECT_EQ(load(), MISSION_LOADED);
    EXPECT_EQ(errors(),
              (std::vector<std::string>{"ERROR: Unable to load model: \"scene.4ds\"!",
                                        "WARNING: Unable to load: \"" + mission() + "scene.4ds\"!",
                                        "WARNING: Unable to load: \"" + mission() + "cache.bin\"!"}));
    std::filesystem::remove(mission() + "scene2.bin");
    loggedLines.clear();
    EXPECT_EQ(load(), MISSION_FAILED);
    EXPECT_EQ(errors().back(), "ERROR: Unable to load: \"" + mission() + "scene2.bin\"!");
    EXPECT_EQ(missions.missions.size(), 2u);
}

TEST_F(SceneTest, ClosingFollowsTheIndexRules)
{
    writeScene(sc::Scene{});
    for (int i = 0; i < 3; ++i)
        load();
    EXPECT_NE(&missions.missions[0]->camera, &missions.missions[1]->camera) << "the same mission opens twice";
    missions.setActive(1);
    CMission *active = missions.active;
    missions.close(0); // before the active one
    EXPECT_EQ(missions.activeIndex, 0);
    EXPECT_EQ(missions.active, active);
    missions.close(1); // after it
    EXPECT_EQ(missions.activeIndex, 0);
    EXPECT_EQ(renderer.context.camera, &active->camera);
    missions.close(0); // the only one
    EXPECT_EQ(missions.activeIndex, -1);
    EXPECT_EQ(renderer.context.camera, nullptr);
    missions.draw(0); // draws nothing, crashes nothing
}

TEST_F(SceneTest, CacheGroupsAndBoxes)
{
    std::vector<sc::Group> groups(2);
    groups[0].name = "empty";
    groups[1].name = "crates";
    groups[1].members = {sc::Placed{"crate.4ds", {100, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}},
                         sc::Placed{"crate", {104, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}}};
    writeFile(mission() + "cache.bin", sc::write(sc::cache(groups)));
    writeScene(sc::Scene{});
    ASSERT_EQ(load(), MISSION_LOADED);
    const CCache &cache = missions.active->cache;
    ASSERT_EQ(cache.groups.size(), 2u);
    EXPECT_EQ(cache.groups[0].instance.bounds.min.w, 1.0f);
    EXPECT_EQ(cache.groups[0].instance.bounds.max.x, 0.0f);
    EXPECT_NEAR(cache.groups[1].instance.bounds.min.x, 99.0f, 1e-4);
    EXPECT_NEAR(cache.groups[1].instance.bounds.max.x, 105.0f, 1e-4);
    EXPECT_EQ(cache.groups[1].members[0].instance.sectorName, "Primary sector");
    EXPECT_EQ(cache.groups[1].members[1].parentGroup, &cache.groups[1]);
}

TEST_F(SceneTest, OctreeBoundaryAndOrder)
{
    COctreeNode root;
    root.makeRoot();
    C4dsModelInstance inside, outside, boundary;
    inside.worldMatrix.translate(8192, 0, 0);
    outside.worldMatrix.translate(8192.5f, 0, 0);
    for (C4dsModelInstance *i : {&inside, &outside, &boundary})
        i->bounds = CAabb(CVector3(-1, -1, -1), CVector3(1, 1, 1));
    EXPECT_TRUE(root.insert(&inside, true));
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
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(node->items, (std::vector<C4dsModelInstance *>{&boundary}));
    EXPECT_NEAR(node->cell.max.x - node->cell.min.x, 64.0f, 1e-3);
    EXPECT_NEAR(node->cell.max.x, 0.0f, 1e-3);
}

TEST_F(SceneTest, LightsBySectorAndCube)
{
    fourds::Model m;
    fourds::Mesh near = fourds::box("near", 1, 0);
    near.position = {21, 0, 0};
    fourds::Mesh far = fourds::box("far", 1, 0);
    far.position = {21.5f, 0, 0};
    far.scale = {0.4f, 0.4f, 0.4f};
    m.meshes = {near, far};
    writeSceneModel(m);
    sc::Object point;
    point.type = 2;
    point.name = "point";
    point.scale = sc::Vec3{2, 2, 2};
    point.light = sc::Light{1, {1, 1, 1}, 1, 0, 0, 0, 10, {"Primary sector"}};
    sc::Object elsewhere = point;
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
    EXPECT_EQ(hit.lightCount(), 1u) << "within 20 on every axis, and only the light of its sector";
    EXPECT_EQ(missed.lightCount(), 0u);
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
    const C4dsLodInstance &lod = missions.active->sceneModel.meshes[0].lods[0];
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
    const auto isBuffer = reinterpret_cast<PFNGLISBUFFERPROC>(platform::glProcAddress("glIsBuffer"));
    ASSERT_NE(isBuffer, nullptr);
    EXPECT_FALSE(isBuffer(buffer));
    ASSERT_EQ(load(), MISSION_LOADED);
    EXPECT_EQ(models.models.size(), modelsLoaded);
    EXPECT_NE(missions.active->sceneModel.meshes[0].lods[0].lightmapTextures[0], 0u);
}

TEST_F(SceneTest, AMeshLitTwiceKeepsOnlyItsLastLightmap)
{
    // Found by fuzzing: two objects of one name lit the same mesh, and the first
    // lightmap's texture and buffer were overwritten, never freed, not even by a close.
    const sc::Object lit = wallLitByVertexColours();
    sc::Scene s;
    s.objects = {lit, lit};
    writeScene(s);
    GLuint before = 0;
    glGenTextures(1, &before);
    glDeleteTextures(1, &before);
    ASSERT_EQ(load(), MISSION_LOADED);
    const GLuint last = missions.active->sceneModel.meshes[0].lods[0].lightmapTextures[0];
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
    ambient.light = sc::Light{4, {1, 1, 1}, 3e38f, 0, 0, 0, 0, {"Primary sector"}};
    sc::Object again = ambient;
    again.name = "huge2";
    sc::Scene s;
    s.objects = {ambient, again, lit};
    writeScene(s);
    ASSERT_EQ(load(), MISSION_LOADED);
    const C4dsLodInstance &lod = missions.active->sceneModel.meshes[0].lods[0];
    EXPECT_TRUE(std::isinf(lod.ambientLight[0]));
    EXPECT_NE(lod.lightmapTextures[0], 0u);
}

namespace {

// A frame of the active mission drawn into an offscreen target; the counters are
// read before the frame ends and zeroes them.
struct MissionFrame {
    std::vector<unsigned char> rgba;
    std::vector<float> depth;
    std::uint32_t drawCalls = 0, cacheGroupsVisited = 0, cacheGroupsVisible = 0;
    int width = 0, height = 0;
    int brightness(int x, int y) const
    {
        const unsigned char *p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return p[0] + p[1] + p[2];
    }
    int alpha(int x, int y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
};

} // namespace

class MissionFrameTest : public SceneTest {
protected:
    MissionFrame frame(int width = 64, int height = 64)
    {
        OffscreenTarget target(extensions, width, height);
        renderer.context.camera = &missions.active->camera;
        renderer.resize(width, height);
        target.clear();
        glEnable(GL_DEPTH_TEST); // as the viewer's context has it
        renderer.beginFrame();
        missions.draw(0);
        MissionFrame out;
        out.width = width;
        out.height = height;
        out.drawCalls = renderer.context.drawCalls;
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

TEST_F(MissionFrameTest, LightmappedWallIsBrighterWhereItsLightmapIs)
{
    renderer.context.shadingDiffuse = 32; // plain white in place of every texture
    fourds::Model m;
    m.materials = {fourds::Material{}};
    m.meshes = {fourds::quad("wall", 1, 1)}; // a material: lightmapped groups without one are drawn black
    writeSceneModel(m);
    // One bitmap per triangle of the quad, dark and bright, then the other way round.
    auto lightmapped = [](std::uint8_t first, std::uint8_t second) {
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
    for (const CMapEntry &entry : maps.maps)
        registered = registered || entry.path == other + "\\maps\\paint.bmp";
    EXPECT_TRUE(registered) << "the texture is looked for beside the mission's models";

    // Nowhere recognisable: a warning naming the data path in use.
    const std::string loose = dir + "/loose";
    std::filesystem::create_directories(loose);
    writeFile(loose + "/scene2.bin", sc::write(sc::scene(sc::Scene())));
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
    while (maps.loadPendingMaps() == CMaps::PENDING_INTERVAL_MS) {
    }
    auto paintEntry = [&](const std::string &folder) -> const CMapEntry * {
        for (const CMapEntry &entry : maps.maps)
            if (entry.path == folder + "\\maps\\paint.bmp")
                return &entry;
        return nullptr;
    };
    ASSERT_TRUE(paintEntry(dir));
    EXPECT_EQ(paintEntry(dir)->texture, maps.maps[CMaps::MISSING].texture) << "not there yet";

    gamewriter::Bmp bmp;
    bmp.width = bmp.height = 4;
    bmp.pixels.assign(16, 0x808080u);
    writeFile(dir + "/maps/paint.bmp", bmp.bytes());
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
    root.filesystem = &filesystem;
    root.logger = &log;
    EXPECT_EQ(root.loadFile(path, OPEN_READ, -1), 0);
    const CSceneNode *node = &root;
    std::size_t depth = 0;
    while (!node->children.empty()) {
        ASSERT_EQ(node->children.size(), 1u);
        node = &node->children[0];
        ++depth;
    }
    EXPECT_GT(depth, 6u) << "the nesting of real files is read";
    EXPECT_LT(depth, 1000u) << "descent stops at a limit";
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
        o.position = sc::Vec3{1, 0, 0};
        s.objects.push_back(o);
    }
    writeScene(s);
    ASSERT_EQ(load(), MISSION_LOADED);
    const auto &objects = missions.active->scene.objects;
    ASSERT_EQ(objects.size(), static_cast<std::size_t>(n));
    EXPECT_FLOAT_EQ(objects.back().instance.worldMatrix.m[12], static_cast<float>(n));
    EXPECT_EQ(objects.back().realParent, &*std::prev(objects.end(), 2));

    COutline outline;
    outline.build(*missions.active, models);
    CSelection deepest;
    deepest.kind = CSelection::OBJECT;
    deepest.object = &objects.back();
    const int last = outline.rowOf(deepest);
    ASSERT_GE(last, 0);
    int depth = 0;
    for (int up = outline.rows[static_cast<std::size_t>(last)].parent; up >= 0;
         up = outline.rows[static_cast<std::size_t>(up)].parent)
        ++depth;
    EXPECT_EQ(depth, COutline::MAX_DEPTH + 1) << "under the object at the depth limit";
    EXPECT_EQ(
        outline.rows[static_cast<std::size_t>(outline.rows[static_cast<std::size_t>(last)].parent)].name,
        "object" + std::to_string(COutline::MAX_DEPTH - 1))
        << "the top row \"scene2.bin\" stands at depth 0, object0 at 1";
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
    auto modelIndex = [this](const std::string &file) {
        for (std::size_t i = 0; i < models.models.size(); ++i)
            if (fileNameOf(models.models[i].path) == file)
                return static_cast<int>(i);
        return -1;
    };
    const int crate = modelIndex("crate.4ds"), lampModel = modelIndex("lamp.4ds");
    ASSERT_GE(crate, 0);
    ASSERT_GE(lampModel, 0);
    const GLuint lampBuffer = models.models[lampModel].meshes[0].standard.lods[0].buffer;
    const GLuint crateBuffer = models.models[crate].meshes[0].standard.lods[0].buffer;
    const int paintIndex = models.models[lampModel].materials[0].diffuseTexture;
    const GLuint paintTexture = maps.maps[paintIndex].texture;
    ASSERT_TRUE(glIsTexture(paintTexture));
    const auto isBuffer = reinterpret_cast<PFNGLISBUFFERPROC>(platform::glProcAddress("glIsBuffer"));
    ASSERT_NE(isBuffer, nullptr);

    missions.close(0); // the mission with the lamp
    EXPECT_EQ(modelIndex("lamp.4ds"), -1) << "the lamp is no longer in the registry";
    EXPECT_FALSE(isBuffer(lampBuffer));
    EXPECT_FALSE(glIsTexture(paintTexture)) << "its texture went with it";
    EXPECT_TRUE(maps.maps[paintIndex].path.empty());
    EXPECT_EQ(modelIndex("crate.4ds"), crate) << "the other mission still places the crate";
    EXPECT_TRUE(isBuffer(crateBuffer));

    const std::size_t slotCount = models.models.size();
    ASSERT_EQ(load(), MISSION_LOADED);
    while (maps.loadPendingMaps() == CMaps::PENDING_INTERVAL_MS) {
    }
    const int again = modelIndex("lamp.4ds");
    ASSERT_GE(again, 0) << "read again";
    EXPECT_EQ(models.models.size(), slotCount) << "into a released slot";
    const int paintAgain = models.models[again].materials[0].diffuseTexture;
    EXPECT_NE(paintAgain, paintIndex) << "the texture in a new entry";
    EXPECT_EQ(maps.maps[paintAgain].width, 4) << "and loaded";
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
    cut.resize(cut.size() - 40);
    writeFile(mission() + "scene.4ds", cut);
    sc::Chunk shortText{NODE_OBJECT, {}, {sc::Chunk{NODE_NAME, {}, {}, 6}}, std::nullopt};
    writeFile(mission() + "scene2.bin", sc::write(sc::Chunk{NODE_SCENE, {}, {shortText}, std::nullopt}));
    CWorkers workers(2);
    models.workers = &workers;
    ASSERT_EQ(load(), MISSION_LOADED);
    models.workers = nullptr;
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

// ---------------------------------------------------------------- picking, outline, record

namespace {

// Boxes in front of each other: two scene objects, two placed models of one cache
// group, one mesh of the scene model; each its own flat colour.
struct PickScene {
    enum Colour { NOTHING, RED, GREEN, BLUE, YELLOW, GREY, EDGE };
    static fourds::Model box(const std::string &name, float half, fourds::Vec3 colour)
    {
        fourds::Material flat;
        flat.ambient = flat.diffuse = flat.emission = colour;
        fourds::Model m;
        m.materials = {flat};
        m.meshes = {fourds::box(name, half, 1)};
        return m;
    }
    static Colour colourAt(const MissionFrame &f, int x, int yFromTop)
    {
        const int y = f.height - 1 - yFromTop;
        const unsigned char *p = &f.rgba[(static_cast<size_t>(y) * f.width + x) * 4];
        const int r = p[0], g = p[1], b = p[2];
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
        return EDGE;
    }
};

} // namespace

class PickingTest : public MissionFrameTest {
protected:
    void SetUp() override
    {
        MissionFrameTest::SetUp();
        if (IsSkipped())
            return;
        models.init();
        models.dummies.box.createBuffers(); // the selection's box is drawn with them
        writeFile(dir + "/models/red.4ds", fourds::write(PickScene::box("redbox", 1, {1, 0, 0})));
        writeFile(dir + "/models/green.4ds", fourds::write(PickScene::box("greenbox", 1.5f, {0, 1, 0})));
        writeFile(dir + "/models/blue.4ds", fourds::write(PickScene::box("bluebox", 1, {0, 0, 1})));
        writeFile(dir + "/models/yellow.4ds", fourds::write(PickScene::box("yellowbox", 1.5f, {1, 1, 0})));
        fourds::Model pillar = PickScene::box("pillar", 0.7f, {0.6f, 0.6f, 0.6f});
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
        lamp.parent = "Red";
        lamp.position = sc::Vec3{0, 3, 0};
        lamp.light = sc::Light{};
        // A redefinition of the pillar, as real scenes carry a mesh's lightmap in one.
        sc::Object pillarAgain;
        pillarAgain.name = "pillar";
        sc::Scene s;
        s.objects = {red, green, lamp, pillarAgain};
        writeScene(s);
        std::vector<sc::Group> groups(1);
        groups[0].name = "Street";
        groups[0].members = {sc::Placed{"blue", {-3.5f, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}},
                             sc::Placed{"yellow", {-4.5f, -1, 5}, {1, 0, 0, 0}, {1, 1, 1}}};
        writeFile(mission() + "cache.bin", sc::write(sc::cache(groups)));
        ASSERT_EQ(load(), MISSION_LOADED);
    }
    CMission &active() { return *missions.active; }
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
        if (!pickView(active(), models, renderer.context, x + 0.5f, y + 0.5f, static_cast<float>(width),
                      static_cast<float>(height), hit))
            return PickScene::NOTHING;
        const std::string name = selectionName(active(), models, hit.target);
        if (hit.target.kind == CSelection::SCENE_MESH && name == "pillar")
            return PickScene::GREY;
        if (hit.target.kind == CSelection::OBJECT)
            return name == "Red" ? PickScene::RED : name == "Green" ? PickScene::GREEN : PickScene::EDGE;
        if (hit.target.kind == CSelection::CACHE_INSTANCE)
            return name == "blue" ? PickScene::BLUE : name == "yellow" ? PickScene::YELLOW : PickScene::EDGE;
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
        place(0, 0, ry == 0.0f ? -10.0f : 15.0f, ry);
        const MissionFrame f = frame(width, height);
        for (int y = 2; y < height - 2; y += 3)
            for (int x = 2; x < width - 2; x += 3) {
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
    for (int colour = PickScene::NOTHING; colour <= PickScene::GREY; ++colour)
        EXPECT_GT(checked[colour], 3) << "colour " << colour;
}

TEST_F(PickingTest, WhatIsNotDrawnIsNotPicked)
{
    const int width = 160, height = 120;
    place(0, 0, -10, 0);
    // The middle of the view: the red box, the green one behind it.
    CMissionHit hit;
    ASSERT_TRUE(pickView(active(), models, renderer.context, 80, 60, width, height, hit));
    EXPECT_EQ(selectionName(active(), models, hit.target), "Red");
    EXPECT_NEAR(hit.distance, 9.0f, 0.01f) << "the red box's front face, 9 units away";
    EXPECT_NEAR(hit.position.z, -1.0f, 0.01f);

    renderer.context.categoryScene = 0; // scene objects hidden
    EXPECT_FALSE(pickView(active(), models, renderer.context, 80, 60, width, height, hit));
    renderer.context.categoryScene = 1;

    active().camera.far = 5; // both boxes beyond the far plane
    EXPECT_FALSE(pickView(active(), models, renderer.context, 80, 60, width, height, hit));
    active().camera.far = 1000;
    active().camera.near = 9.5f; // the red box's front face nearer than the near plane
    ASSERT_TRUE(pickView(active(), models, renderer.context, 80, 60, width, height, hit));
    EXPECT_GE(hit.distance, 9.5f) << "nothing nearer than the near plane is picked";
    EXPECT_EQ(selectionName(active(), models, hit.target), "Green") << "the box behind the clipped one";
    active().camera.near = 0.01f;

    // A hidden object is drawn only when hidden meshes are shown normally.
    CSceneObject *red = object("Red");
    ASSERT_NE(red, nullptr);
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
        scene.meshes.push_back(fourds::quad("sign", 1.0f, 1));
        scene.meshes.back().visualType = 4; // a billboard turning about y
        scene.meshes.back().position = {0, 20, 0};
        scene.meshes.push_back(fourds::occluderBox("frameOccluder", {1, 1, 1}));
        scene.meshes.back().position = {-20, 0, 40};
        writeSceneModel(scene);
        sc::Object blocker, zone;
        blocker.type = 4;
        blocker.name = "Blocker";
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
        if (!pickView(*missions.active, models, renderer.context, 80, 60, 160, 120, hit))
            return "";
        return selectionName(*missions.active, models, hit.target);
    }
};

TEST_F(VolumePickingTest, VolumesOnlyWhereSolidAndBillboardsTurned)
{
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
        EXPECT_EQ(middle(v.x, 0, v.z, 0), v.name);
        *v.setting = 2;
    }
    // From the side the sign is edge-on in the file; turned to the camera, it is met.
    renderer.context.shadingBillboarding = 1;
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
    masked = fence;
    masked.materials[0].flags = ALPHA_MAP;
    masked.materials[0].diffuseName = "white.bmp";
    masked.materials[0].alphaName = "halves.bmp"; // black on the left: not drawn there
    writeFile(dir + "/models/fence.4ds", fourds::write(fence));
    writeFile(dir + "/models/masked.4ds", fourds::write(masked));
    fourds::Model wall;
    wall.meshes = {fourds::box("wall", 8, 0)};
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
    while (maps.loadPendingMaps() == CMaps::PENDING_INTERVAL_MS) {
    }
    auto picked = [this](float x, float y) {
        CMissionHit hit;
        const CPickRay ray{CVector3(x, y, -10), CVector3(0, 0, 1)};
        if (!pickMission(*missions.active, models, renderer.context, ray, 0.01f, 1000, hit))
            return std::string("nothing");
        return selectionName(*missions.active, models, hit.target);
    };
    // The quads' u runs from 0 on their left (x -1) to 1 on their right.
    EXPECT_EQ(picked(-0.5f, 0), "wall") << "through the clear half";
    EXPECT_EQ(picked(0.5f, 0), "Fence");
    EXPECT_EQ(picked(-0.5f, 4), "wall") << "through the alpha map's black";
    EXPECT_EQ(picked(0.5f, 4), "Masked");
    EXPECT_EQ(picked(0, -4), "wall") << "no markers, no light to meet";
    renderer.context.dummyLights = 1;
    EXPECT_EQ(picked(0, -4), "Lamp");
    EXPECT_EQ(picked(0.4f, -4), "wall") << "beside the marker";
    renderer.context.shadingUse = 0; // no shaders: nothing is discarded
    EXPECT_EQ(picked(-0.5f, 0), "Fence");
    renderer.context.shadingUse = 1;

    // The marker is drawn where it is met.
    CCamera &camera = missions.active->camera;
    camera.x = 0;
    camera.y = -4;
    camera.z = -3;
    camera.rx = camera.ry = 0;
    const MissionFrame lit = frame(32, 32);
    renderer.context.dummyLights = 0;
    const MissionFrame dark = frame(32, 32);
    EXPECT_NE(lit.brightness(16, 16), dark.brightness(16, 16)) << "a marker in the middle of the view";
}

TEST_F(PickingTest, OutlineFiltersAndFindsEveryTarget)
{
    COutline outline;
    outline.build(active(), models);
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
    EXPECT_EQ(lamp.matches, 1u);
    EXPECT_TRUE(lamp.matched[lampRow]);
    EXPECT_FALSE(lamp.matched[outline.rows[lampRow].parent]) << "shown for what it holds";
    const COutlineView all = outline.view(" ");
    EXPECT_FALSE(all.filtered);
    EXPECT_EQ(all.shown, outline.rows.size());
    EXPECT_EQ(all.matches, outline.itemCount());
    EXPECT_EQ(outline.itemCount(), outline.rows.size() - 3);
    EXPECT_EQ(outline.view("no such name").shown, 0u);

    // Words match a name, a kind or a model file; fields narrow a word to one of them;
    // every word must match.
    const struct {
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
    EXPECT_NEAR(redefinitionBox.min.x, 2.8f, 1e-4f);
    EXPECT_NEAR(redefinitionBox.max.x, 4.2f, 1e-4f);
    EXPECT_EQ(redefinitionBox.min.x, meshBox.min.x);
    EXPECT_EQ(redefinitionBox.max.y, meshBox.max.y);
}

TEST_F(PickingTest, TheRecordReadsTheObjectsData)
{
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
    EXPECT_EQ(value(green, "Triangles (most detailed)"), "12");
    EXPECT_EQ(value(green, "World bounds"), "-0.5, -0.5, 3.5 to 2.5, 2.5, 6.5");
    const std::vector<CRecordLine> lamp =
        describeSelection(active(), models, CSelection{CSelection::OBJECT, -1, object("Lamp"), nullptr});
    EXPECT_EQ(value(lamp, "Kind"), "light");
    EXPECT_EQ(value(lamp, "Parent"), "Red");
    EXPECT_EQ(value(lamp, "Sectors"), "Primary sector");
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
    EXPECT_EQ(value(redefinition, "World position"), "3.5, -1, 0");
}

// A turn reads as heading, pitch and roll: one about the up axis alone is a heading alone,
// whatever its size, and a turn made of the three gives them back.
TEST(SelectionRecord, TurnsReadAsHeadingPitchAndRoll)
{
    const double pi = 3.14159265358979323846;
    auto about = [pi](double x, double y, double z, double degrees) {
        const double half = degrees * pi / 360;
        CQuaternion q;
        q.x = static_cast<float>(x * std::sin(half));
        q.y = static_cast<float>(y * std::sin(half));
        q.z = static_cast<float>(z * std::sin(half));
        q.w = static_cast<float>(std::cos(half));
        return q;
    };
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
    const MissionFrame before = frame(160, 120);
    active().selection = CSelection{CSelection::OBJECT, -1, object("Green"), nullptr};
    const MissionFrame after = frame(160, 120);
    int selectionPixels = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const unsigned char *p = &after.rgba[(static_cast<size_t>(y) * 160 + x) * 4];
            if (p[0] > 200 && p[1] < 100 && p[2] > 180)
                ++selectionPixels;
        }
    EXPECT_GT(selectionPixels, 100);
    EXPECT_NE(before.rgba, after.rgba);
}
