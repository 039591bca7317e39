/*
 * Writes small models and solid-colour textures into a scratch folder, renders them with a
 * headless engine and checks single pixels and the frame statistics. A test builds a model and
 * passes it to draw(), which writes, loads and lights it and ends in redraw(); redraw() renders
 * the current instance into the picture that centre() and the pixel loops read. Settings and
 * camera persist within a test, so a change to either needs only redraw(), while a changed model
 * has to go through draw() again. Settings must go through set(), because the renderer works from
 * values it loads, not from the settings store.
 */
#include "app/QtPicture.h"
#include "app/core/CHeadlessEngine.h"
#include "render/CShaders.h"
#include "tools/gamewriter/BmpWriter.h"
#include "tools/gamewriter/FourDsWriter.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace gamewriter::fourds;

namespace {

// Models written by the test, drawn through the renderer into an offscreen picture.
class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name make the folder unique, so test processes running side
        // by side do not overwrite each other's files.
        root = testing::TempDir() + "drawing_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(root + "/maps");
        std::filesystem::create_directories(root + "/models");
        engine.log.mirrorToStderr = false;
        // A skip returns from here and the test body does not run. TearDown() still does: the
        // picture is null then, so it just removes the folders created above.
        if (!engine.start(root))
            GTEST_SKIP() << "no OpenGL context available";
        solidTexture("red.bmp", 0xff0000);
        solidTexture("green.bmp", 0x00ff00);
        // Fog would shift the colours with distance, and the checks allow only a small tolerance.
        // The value reaches the renderer with the loadSettings() call that follows.
        engine.settings.setValue("RendererShading", "Fog", "0");
        engine.renderer.loadSettings();
        // Looking along +z at the origin from 5 units away.
        camera.z = -5;
    }
    void TearDown() override
    {
        // On a failure the last picture goes beside the folder as root + ".png" and the folder
        // stays too, with the models and textures that led to it. A failure before the first
        // render has no picture, and the folder is removed.
        if (HasFailure() && !last.isNull())
            last.save(QString::fromStdString(root + ".png")); // for a look at what went wrong
        else
            std::filesystem::remove_all(root);
    }
    void solidTexture(const std::string &name, std::uint32_t rgb)
    {
        gamewriter::Bmp bmp;
        bmp.width = bmp.height = 8;
        // Fills all 8 * 8 = 64 pixels with one colour, so texture coordinates and filtering cannot
        // change what a check sees.
        bmp.pixels.assign(64, rgb);
        gamewriter::writeFile(root + "/maps/" + name, bmp.bytes());
    }
    static Material textured(const std::string &name)
    {
        Material m;
        m.diffuseName = name;
        return m;
    }
    void set(const char *section, const char *key, const char *value)
    {
        // Stores the value and makes the renderer read its settings again; storing alone would
        // leave the next frame as it was. The picture changes only when the test redraws.
        engine.settings.setValue(section, key, value);
        engine.renderer.loadSettings();
    }
    // Loads the model (lit by white ambient light) and draws one frame of it.
    CFrameStatistics draw(const Model &model, const std::string &name = "m.4ds")
    {
        // A model already loaded from a path is shared, not read again, so a test that draws a
        // second, changed model has to pass another name, as with "far.4ds" and "wall.4ds".
        const std::string path = root + "/models/" + name;
        gamewriter::writeFile(path, write(model));
        // Starts from a fresh instance, so that no placement or mesh state of the model drawn
        // before carries over.
        instance = C4dsModelInstance();
        engine.loadModel(path, instance);
        engine.loadAllTextures();
        for (C4dsMeshInstance &mesh : instance.meshes)
            for (C4dsLodInstance &lod : mesh.lods)
                std::fill(lod.ambientLight, lod.ambientLight + 3, 1.0f);
        return redraw();
    }
    CFrameStatistics redraw()
    {
        CFrameStatistics s;
        // Renders the instance as it stands at 96 x 96 and keeps the picture in last, replacing
        // the one before. A test that compares two frames has to copy last first.
        last = qImageOf(engine.render(instance, camera, 96, 96, &s, false));
        return s;
    }
    QColor centre() const { return last.pixelColor(48, 48); }

    std::string root;
    CHeadlessEngine engine;
    CCamera camera;
    C4dsModelInstance instance;
    QImage last;
};

// The quad names material 1, the first in the list: material ids count from 1, and 0 means no
// material. With half = 1 it spans -1 to 1 in x and y.
Model oneQuad(const Material &material, float half = 1.0f)
{
    Model m;
    m.materials = {material};
    m.meshes = {quad("quad", half, 1)};
    return m;
}

// Compares each channel on its own. With the default tolerance of 12, a red of 243 still passes
// for 255, and 242 does not.
bool near(const QColor &c, int r, int g, int b, int tolerance = 12)
{
    return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
           std::abs(c.blue() - b) <= tolerance;
}

::testing::AssertionResult colourIs(const QColor &c, int r, int g, int b)
{
    // Returns a result object instead of a bool, so that a failed check prints the colour actually
    // found.
    if (near(c, r, g, b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel is " << c.red() << ", " << c.green() << ", " << c.blue();
}

} // namespace

TEST_F(DrawingTest, TexturedQuadShowsItsTexture)
{
    const CFrameStatistics s = draw(oneQuad(textured("red.bmp")));
    EXPECT_TRUE(colourIs(centre(), 255, 0, 0));
    // Column 2 is near the left border of the 96-pixel picture. Black there shows that the red in
    // the centre comes from the quad and not from a coloured background.
    EXPECT_TRUE(colourIs(last.pixelColor(2, 48), 0, 0, 0)) << "the quad does not fill the view";
    EXPECT_EQ(s.tris, 2u);
    EXPECT_EQ(s.drawCalls, 1u);
    EXPECT_EQ(s.meshesVisible, 1u);
    EXPECT_EQ(s.meshesTotal, 1u);

    set("RendererShading", "Diffuse", "28"); // everything with the "No Diffuse 0" dummy: black
    redraw();
    EXPECT_TRUE(colourIs(centre(), 0, 0, 0));
    set("RendererShading", "Diffuse", "120"); // not a texture: drawn as "Missing", never read past the list
    redraw();
    EXPECT_GT(centre().red(), 100);
}

TEST_F(DrawingTest, LevelOfDetailFollowsTheDistance)
{
    Model model = oneQuad(textured("red.bmp"));
    // A copy of level 0, so both levels look alike in the picture and only the triangle count, 2
    // or 3, tells which was drawn.
    Lod far = model.meshes[0].lods[0];
    far.groups[0].faces.push_back({0, 2, 1}); // three triangles: tells the levels apart
    far.ratio = 0;
    model.meshes[0].lods[0].ratio = 100; // up to 100 * 100 * 0.0005 = 5 units
    model.meshes[0].lods.push_back(far);
    // The switch lies at 5 units: 4.9 is below it and draws level 0 with 2 triangles, 5.1 is past
    // it and draws level 1 with 3.
    camera.z = -4.9f;
    EXPECT_EQ(draw(model).tris, 2u);
    camera.z = -5.1f;
    EXPECT_EQ(redraw().tris, 3u);

    // The far end of the last level is now 100 * 200 * 0.0005 = 10 units. The camera stands at
    // exactly 10, which already counts as too far. A mesh with no level to draw is also left out
    // of meshesTotal.
    model.meshes[0].lods[1].ratio = 200; // (100, 200): nothing from 10 units on
    camera.z = -10.0f;
    const CFrameStatistics s = draw(model, "far.4ds");
    EXPECT_EQ(s.tris, 0u);
    EXPECT_EQ(s.meshesTotal, 0u);
}

TEST_F(DrawingTest, HiddenMeshesByTheHiddenSetting)
{
    Model model = oneQuad(textured("red.bmp"));
    // Clearing the culling flags is what makes the mesh hidden here. At setting 0 it still counts
    // as visible in the statistics, although no triangle of it is drawn.
    model.meshes[0].cullingFlags = 0;
    set("Renderer", "Hidden", "0");
    CFrameStatistics s = draw(model);
    EXPECT_EQ(s.tris, 0u);
    EXPECT_EQ(s.meshesVisible, 1u);
    EXPECT_TRUE(colourIs(centre(), 0, 0, 0));
    set("Renderer", "Hidden", "1");
    s = redraw();
    EXPECT_EQ(s.tris, 2u);
    EXPECT_TRUE(colourIs(centre(), 255, 0, 0));
    set("Renderer", "Hidden", "2"); // light-blue lines over the triangles
    s = redraw();
    EXPECT_EQ(s.drawCalls, 1u);
    EXPECT_FALSE(colourIs(centre(), 255, 0, 0));
    // Counts the line-coloured pixels instead of probing one place, since where a thin line lands
    // depends on rasterisation. The tolerance of 20 also takes in slightly blended ones.
    int blue = 0;
    for (int y = 0; y < last.height(); ++y)
        for (int x = 0; x < last.width(); ++x)
            blue += near(last.pixelColor(x, y), 0, 170, 255, 20);
    EXPECT_GT(blue, 10);
}

TEST_F(DrawingTest, TwoSidedGroupsDrawTwice)
{
    Material both = textured("red.bmp");
    both.flags = MATERIAL_TWO_SIDED;
    CFrameStatistics s = draw(oneQuad(both));
    // One group of two triangles goes out in two draw calls, one for each side, so the statistics
    // count 2 * 2 = 4 triangles.
    EXPECT_EQ(s.drawCalls, 2u);
    EXPECT_EQ(s.tris, 4u);
    // Half a turn at z = 5 looks back along -z, so the quad shows its other side in the centre of
    // the picture.
    camera.ry = 180; // from behind
    camera.z = 5;
    redraw();
    EXPECT_TRUE(colourIs(centre(), 255, 0, 0)) << "the back is drawn too";
    set("RendererShading", "TwoSided", "0");
    s = redraw();
    EXPECT_EQ(s.drawCalls, 1u);
    EXPECT_TRUE(colourIs(centre(), 0, 0, 0)) << "one-sided: the back is culled";
}

TEST_F(DrawingTest, TranslucentGroupsAreSortedFarthestFirst)
{
    Model model;
    Material halfRed = textured("red.bmp");
    halfRed.opacity = 0.5f;
    Material halfGreen = textured("green.bmp");
    halfGreen.opacity = 0.5f;
    model.materials = {halfRed, halfGreen};
    // The meshes are listed near first, the wrong order for blending, so a correct picture can
    // come only from the sorting.
    Mesh nearPane = quad("near", 1, 1); // red, nearer the camera
    nearPane.position = {0, 0, -1};
    Mesh farPane = quad("far", 1, 2); // green, behind it, listed later
    farPane.position = {0, 0, 1};
    model.meshes = {nearPane, farPane};
    CFrameStatistics s = draw(model);
    EXPECT_EQ(s.alphaSorted, 2u);
    // Green first, then red over it: both show, red weighs more.
    const QColor sorted = centre();
    // Green at half opacity over black gives about 128, and red at half opacity over that leaves
    // about (128, 64, 0). The limits are loose, but they fail when the green pane is missing or
    // lies on top.
    EXPECT_GT(sorted.green(), 20);
    EXPECT_GT(sorted.red(), sorted.green()) << sorted.red() << " " << sorted.green();

    // In place, in mesh order: the near red pane is drawn first, and the green one
    // behind it then fails the depth test. That is what sorting is for.
    set("RendererShading", "Sorting", "0");
    s = redraw();
    EXPECT_EQ(s.alphaSorted, 0u);
    EXPECT_EQ(s.drawCalls, 2u);
    // Half of 255 is about 128. Any green here would mean that the far pane was blended in after
    // all.
    EXPECT_TRUE(colourIs(centre(), 128, 0, 0));
}

TEST_F(DrawingTest, BillboardsTurnTowardsTheCamera)
{
    Model model = oneQuad(textured("red.bmp"));
    model.meshes[0].visualType = VISUAL_TYPE_BILLBOARD;
    model.meshes[0].rotationAxis = 1;
    model.meshes[0].axisLock = 1;
    // The camera stands at (-5, 0, 0) and looks along +x. The quad lies in the plane z = 0, so it
    // covers no pixel unless it is turned.
    camera.z = 0;
    camera.x = -5;
    camera.ry = 90; // looking along +x at the quad's edge
    CFrameStatistics s = draw(model);
    EXPECT_EQ(s.billboards, 1u);
    EXPECT_TRUE(colourIs(centre(), 255, 0, 0)) << "turned to face the camera";
    set("RendererShading", "Billboarding", "0");
    s = redraw();
    EXPECT_EQ(s.billboards, 0u);
    EXPECT_TRUE(colourIs(centre(), 0, 0, 0)) << "edge-on when not turned";
}

TEST_F(DrawingTest, GlowsHiddenBehindWallsShowInFrontOfTheSky)
{
    Model model;
    model.materials = {textured("red.bmp")};
    Mesh glow;
    glow.name = "glow";
    glow.visualType = VISUAL_TYPE_GLOW;
    // The second number is the material of the sprite, counted from 1 as for face groups.
    glow.glows = {{0.0f, 1}};
    glow.position = {0, 0, 2};
    model.meshes = {glow};
    CFrameStatistics s = draw(model, "sky.4ds");
    EXPECT_EQ(s.glows, 1u);
    EXPECT_GT(centre().red(), 100);

    // The wall reaches from -2 to 2 at z = 0, between the camera at z = -5 and the glow at z = 2.
    // A glow that is covered is not counted in the statistics.
    Mesh wall = quad("wall", 2, 0);
    model.meshes.push_back(wall); // between the camera and the glow
    s = draw(model, "wall.4ds");
    EXPECT_EQ(s.glows, 0u);

    camera.z = 10; // the glow behind the camera: not visible, no entry
    camera.ry = 0;
    s = draw(model, "sky2.4ds");
    EXPECT_EQ(s.glows, 0u);
}

TEST_F(DrawingTest, MissingModelsAndMeshesShowAsBoxes)
{
    C4dsModelInstance missing;
    // The file does not exist. The failed load still leaves an instance that can be drawn, and its
    // box goes through the queue for translucent groups, hence alphaSorted is 1.
    engine.loadModel(root + "/models/nothing.4ds", missing);
    instance = missing;
    CFrameStatistics s = redraw();
    EXPECT_EQ(s.dummies, 1u);
    EXPECT_EQ(s.alphaSorted, 1u);
    EXPECT_GT(centre().red(), 60) << "a translucent red \"Model Missing\" box";

    set("RendererDummies", "Dummies", "0");
    s = redraw();
    EXPECT_EQ(s.dummies, 0u);
    EXPECT_TRUE(colourIs(centre(), 0, 0, 0));

    set("RendererDummies", "Dummies", "1");
    // A model that loads but has no meshes gets a box as well, so that it does not vanish from the
    // picture without a trace.
    s = draw(Model(), "empty.4ds");
    EXPECT_EQ(s.dummies, 1u) << "\"Mesh Missing\"";
}

TEST_F(DrawingTest, WireframeDrawsLines)
{
    Model model = oneQuad(textured("red.bmp"), 1.5f);
    draw(model);
    EXPECT_TRUE(colourIs(centre(), 255, 0, 0));
    set("RendererMode", "Mode", "2");
    const CFrameStatistics s = redraw();
    EXPECT_EQ(s.drawCalls, 1u);
    // The pixel is 12 columns and 8 rows from the centre, so it lies on neither diagonal of the
    // quad and a line between the two triangles cannot cross it.
    EXPECT_TRUE(colourIs(last.pixelColor(60, 40), 0, 0, 0)) << "the inside is empty";
    int red = 0;
    for (int y = 0; y < last.height(); ++y)
        for (int x = 0; x < last.width(); ++x)
            red += near(last.pixelColor(x, y), 255, 0, 0);
    EXPECT_GT(red, 40) << "but the edges are there";
}

TEST_F(DrawingTest, GroupStatesFollowMaterialsAndSettings)
{
    Model model;
    Material lit = textured("red.bmp");
    Material keyed = textured("red.bmp");
    keyed.flags = MATERIAL_COLOR_KEY | MATERIAL_SMOOTH;
    Material glowing = textured("red.bmp");
    glowing.flags = MATERIAL_ALPHA_MAP;
    glowing.alphaName = "green.bmp";
    glowing.emission = {0, 0, 0.1f};
    Material half = textured("red.bmp");
    half.opacity = 0.5f;
    model.materials = {lit, keyed, glowing, half};
    Mesh mesh = quad("groups", 1, 1);
    for (std::uint16_t material : {2, 3, 4, 0}) {
        // A copy, not a reference: push_back below may move the list's storage. The quad ends up
        // with five groups of the same faces, for materials 1, 2, 3, 4 and 0 in that order.
        FaceGroup group = mesh.lods[0].groups[0];
        group.material = material;
        mesh.lods[0].groups.push_back(group);
    }
    model.meshes = {mesh};
    draw(model);
    // Held by reference, so the checks after each redraw() read the refilled states and not the
    // values of the first frame. The size check must come before the indexing below.
    const std::vector<CShadingState> &states = engine.models.drawingOf(instance).lod(0, 0)->groupStates;
    ASSERT_EQ(states.size(), 5u);
    EXPECT_EQ(states[0].tag, CShaders::FAMILY_DIFFUSE);
    EXPECT_EQ(states[1].tag, CShaders::FAMILY_COLOR_KEY);
    EXPECT_EQ(states[1].blend, 1) << "smooth colour keys blend";
    EXPECT_EQ(states[1].mipmapping, 1);
    EXPECT_EQ(states[2].tag, CShaders::FAMILY_ALPHA);
    EXPECT_EQ(states[2].blend, 2) << "emission makes an alpha texture additive";
    EXPECT_EQ(states[3].blend, 1);
    EXPECT_EQ(states[4].textureDif, 2) << "no material: the \"No Material\" dummy";

    // A lightmap for level 1 turns the groups to the lightmap families at the next refill.
    const std::uint32_t stamp = engine.renderer.context.settingsStamp;
    // Any existing texture will do, as only the choice of shader family is checked. The change
    // goes past the settings, so the next frame still uses the states filled before.
    engine.models.drawingOf(instance).lod(0, 0)->lightmapTextures[0] = engine.maps.maps[0].texture;
    redraw();
    EXPECT_EQ(states[0].tag, CShaders::FAMILY_DIFFUSE) << "cached until the settings change";
    set("RendererShading", "Lightmaps", "1");
    // The changed stamp is what tells the renderer that the cached group states are out of date.
    EXPECT_NE(engine.renderer.context.settingsStamp, stamp);
    redraw();
    EXPECT_EQ(states[0].tag, CShaders::FAMILY_LIGHTMAP);
    EXPECT_EQ(states[1].tag, CShaders::FAMILY_LIGHTMAP_COLOR_KEY);
    EXPECT_FLOAT_EQ(states[0].colorBase.r, 1.0f) << "emission + 1 under a lightmap";
    EXPECT_EQ(states[4].tag, CShaders::FAMILY_LIGHTMAP);
    set("RendererShading", "Lightmaps", "0");
    redraw();
    EXPECT_EQ(states[4].tag, CShaders::FAMILY_DIFFUSE);

    set("RendererShading", "Alpha", "1"); // translucent drawn opaque, but still through the queue
    const CFrameStatistics s = redraw();
    // The material's opacity of 0.5 gives way to 1, while the blend state stays, which keeps the
    // group in the sorted queue.
    EXPECT_FLOAT_EQ(states[3].opacity, 1.0f);
    EXPECT_EQ(states[3].blend, 1);
    EXPECT_GE(s.alphaSorted, 1u);
}

TEST_F(DrawingTest, GlowSpritesOnlyAddLight)
{
    Model model;
    model.materials = {textured("green.bmp"), textured("red.bmp")};
    Mesh wall = quad("wall", 3, 1);
    wall.position = {0, 0, 2};
    Mesh glow;
    glow.name = "glow";
    glow.visualType = VISUAL_TYPE_GLOW;
    glow.glows = {{0.0f, 2}};
    glow.position = {0, 0, 1}; // in front of the wall
    model.meshes = {wall, glow};
    const CFrameStatistics s = draw(model);
    EXPECT_EQ(s.glows, 1u);
    // Adding red (255, 0, 0) to green (0, 255, 0) gives about (255, 255, 0). Ordinary blending or
    // a plain overwrite would lose some of the green.
    const QColor middle = centre();
    EXPECT_GT(middle.red(), 200) << "the red sprite is added";
    EXPECT_GT(middle.green(), 200) << "onto the green wall";
    EXPECT_TRUE(colourIs(last.pixelColor(30, 48), 0, 255, 0)) << "outside the sprite the wall is untouched";
    EXPECT_TRUE(colourIs(last.pixelColor(5, 5), 0, 0, 0)) << "and the sky around it";
}

TEST_F(DrawingTest, BoundingBoxesSitOnTheirObjects)
{
    Model model;
    Mesh dummy;
    dummy.type = MESH_TYPE_DUMMY;
    dummy.bounds = {{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}};
    model.meshes = {dummy};
    set("RendererDummies", "Dummies", "0");
    set("RendererDummies", "AABBs", "1");
    draw(model);
    // Move the object 1.5 to the right (world x shows to the right) and look again.
    instance.worldMatrix = CMatrix4();
    instance.worldMatrix.translate(1.5f, 0, 0);
    // Works out the placement and the boxes again from the moved matrix; changing worldMatrix
    // alone would leave them at the origin.
    engine.models.models[instance.modelIndex].setUpInstance(&instance);
    const CFrameStatistics s = redraw();
    EXPECT_EQ(s.dummies, 2u) << "the mesh's and the model's box";
    // Boxes given in world space are drawn with the plain camera view, not moved again.
    EXPECT_FALSE(colourIs(last.pixelColor(73, 48), 0, 0, 0)) << "a box where the object is";
    EXPECT_TRUE(colourIs(centre(), 0, 0, 0)) << "nothing left at the origin";
}

TEST_F(DrawingTest, MirrorsAreWhiteSurfacesUnlessTheirFacesPointNowhere)
{
    Model model;
    Mesh mirror;
    mirror.name = "mirror";
    mirror.visualType = VISUAL_TYPE_MIRROR;
    mirror.vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    mirror.faces = {{0, 2, 1}, {0, 3, 2}};
    model.meshes = {mirror};
    CFrameStatistics s = draw(model, "mirror.4ds");
    EXPECT_EQ(s.drawCalls, 1u);
    EXPECT_TRUE(colourIs(centre(), 255, 255, 255));

    // Index 40 is past the four vertices. The whole surface is then left undrawn, not just the bad
    // face, yet the mesh still counts as visible.
    model.meshes[0].faces.push_back({0, 1, 40}); // a vertex that is not there
    s = draw(model, "broken.4ds");
    EXPECT_EQ(s.drawCalls, 0u);
    EXPECT_EQ(s.meshesVisible, 1u);
    EXPECT_TRUE(colourIs(centre(), 0, 0, 0));
}

// An occluder frame is drawn as a scene's occluder is: dark blue, outlines by default,
// solid or not at all as "Occluders" says.
TEST_F(DrawingTest, OccluderFramesFollowTheOccludersSetting)
{
    Model model;
    model.meshes = {occluderBox("blocker", {1, 1, 1})};
    CFrameStatistics s = draw(model);
    EXPECT_EQ(s.meshesTotal, 1u);
    int blue = 0;
    for (int y = 0; y < last.height(); ++y)
        for (int x = 0; x < last.width(); ++x)
            blue += near(last.pixelColor(x, y), 0, 0, 128) ? 1 : 0;
    EXPECT_GT(blue, 0) << "outlines show";
    // A quarter of the picture is 96 * 96 / 4 = 2304 pixels. The lower limit shows that something
    // was drawn, the upper one that the faces were not filled.
    EXPECT_LT(blue, 96 * 96 / 4) << "but only outlines";

    set("Renderer", "Occluders", "1");
    s = redraw();
    EXPECT_TRUE(colourIs(centre(), 0, 0, 128));
    EXPECT_EQ(s.tris, 12u);
    set("Renderer", "Occluders", "0");
    s = redraw();
    EXPECT_TRUE(colourIs(centre(), 0, 0, 0));
    EXPECT_EQ(s.tris, 0u);
}

// A character drawn alone (a rendered picture, a thumbnail) shows as its tab shows it:
// the body, with the joints as lines over it when Bones is on, never as joint boxes.
TEST_F(DrawingTest, ACharacterAloneShowsItsSkeletonNotJointBoxes)
{
    set("RendererDummies", "Bones", "0");
    draw(character("green.bmp"), "man.4ds");
    // Kept as the reference without bones, because each later redraw() replaces last.
    const QImage body = last;
    int green = 0;
    // The wide tolerance of 60 accepts shaded parts of the body, down to a green of 195.
    for (int y = 0; y < body.height(); ++y)
        for (int x = 0; x < body.width(); ++x)
            green += near(body.pixelColor(x, y), 0, 255, 0, 60) ? 1 : 0;
    EXPECT_GT(green, 20) << "the body is in view";

    set("RendererDummies", "Bones", "1");
    redraw();
    int skeleton = 0, other = 0;
    for (int y = 0; y < last.height(); ++y)
        for (int x = 0; x < last.width(); ++x) {
            // Looks only at pixels that differ from the picture without bones. Each of them must
            // have the colour of the skeleton lines, so a box or a shifted body would show up in
            // other.
            if (last.pixelColor(x, y) == body.pixelColor(x, y))
                continue;
            (near(last.pixelColor(x, y), 255, 217, 51) ? skeleton : other)++;
        }
    EXPECT_GT(skeleton, 20) << "the joints show as lines";
    EXPECT_EQ(other, 0) << "and nothing else changed: no boxes";

    set("RendererDummies", "Bones", "2"); // boxes, when asked for
    redraw();
    int boxed = 0;
    // Counts changed pixels that are not in the line colour, the very kind that had to be zero
    // with the lines alone.
    for (int y = 0; y < last.height(); ++y)
        for (int x = 0; x < last.width(); ++x)
            boxed +=
                last.pixelColor(x, y) != body.pixelColor(x, y) && !near(last.pixelColor(x, y), 255, 217, 51);
    EXPECT_GT(boxed, 20);
}
