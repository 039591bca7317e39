/*
 * Writes 4ds files with the game writer, reads them back through the models system and checks the
 * structures, the exact log lines, the bounds, the picking and, where a GL context exists, the
 * uploaded buffers. The base fixture wires the systems together without GL entry points; the
 * upload fixture runs the same setup and then wires the models again with them. Log lines are
 * collected in one list shared by the tests, so it has to be cleared before each load whose
 * messages are compared. Models are kept by path and shared, so a test that reuses a file name
 * must release the old model or use a new system. The last test does without the fixtures and
 * reads generated files directly.
 */
#include "engine/CFilesystem.h"
#include "engine/CIni.h"
#include "engine/CLogger.h"
#include "engine/Platform.h"
#include "math/CFrustum.h"
#include "models/ArrayBinding.h"
#include "models/CModels.h"
#include "models/Picking.h"
#include "render/CGlExtensions.h"
#include "render/CMaps.h"
#include "render/CRenderer.h"
#include "render/GlPlatform.h"
#include "tests/GlTestContext.h"
#include "tools/gamewriter/BmpWriter.h"
#include "tools/gamewriter/FourDsWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

using namespace gamewriter::fourds;

namespace {

// Outside the fixtures because recordLine() is a free function and has no fixture to write to.
// Lines pile up across tests until SetUp() or the test clears them.
std::vector<std::string> loggedLines;
void recordLine(std::string line) { loggedLines.push_back(line); }

// Reading and diagnostics need no GL: the models system runs without entry points,
// so nothing is uploaded and every line and structure comes from the reader alone.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The callback goes in first, so that messages from the systems set up below are caught as
        // well; the clear at the end then drops them, and a test starts with an empty list.
        log.callback = recordLine;
        filesystem.init(&log);
        settings.init(&filesystem, &log);
        maps.init(&filesystem, &settings, &log);
        // Texture paths are built from this folder, which is why "paint.bmp" is expected as
        // "C:\Mafia\maps\paint.bmp" further down. Nothing has to exist there.
        context.gamePath = "C:\\Mafia";
        maps.renderState = &context;
        setUpModels(models);
        models.setRenderState(&context);
        scratchDir = testing::TempDir() + "models_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(scratchDir);
        loggedLines.clear();
    }
    void TearDown() override
    {
        // The name is still empty when the upload fixture skips before the base setup has run, and
        // then there is no folder to remove.
        if (!scratchDir.empty())
            std::filesystem::remove_all(scratchDir);
    }
    void setUpModels(CModels &system)
    {
        // Passes the current value of gl. Changing gl later has no effect on a system already
        // wired, so this has to be called again.
        system.setSystems(CSystems{&filesystem, &settings, &log, &maps, gl, nullptr, &frustum});
    }
    std::string scratch(const std::string &name) const { return scratchDir + "/" + name; }
    std::string writeModel(const std::string &name, const Model &model)
    {
        return writeBytes(name, write(model));
    }
    std::string writeBytes(const std::string &name, const std::vector<std::uint8_t> &bytes)
    {
        const std::string path = scratch(name);
        // A failed write is reported here, where it happens, and not only as a puzzling load error
        // later. The path is returned either way.
        EXPECT_TRUE(gamewriter::writeFile(path, bytes));
        return path;
    }
    // Loads and sets the instance up the way every owner does.
    int load(const std::string &path, C4dsModelInstance &instance)
    {
        // The instance gets a model index even when loading fails, so setting it up afterwards is
        // valid in both cases. The load's own result is what the caller receives.
        const int result = models.loadModel(path, OPEN_READ, &instance);
        models.models[instance.modelIndex].setUpInstance(&instance);
        return result;
    }
    const C4dsModel &modelOf(const C4dsModelInstance &instance) { return models.models[instance.modelIndex]; }
    CModelResources &resourcesOf(const C4dsModelInstance &instance)
    {
        return models.resources[instance.modelIndex];
    }
    std::vector<std::string> warningsAndErrors() const
    {
        std::vector<std::string> out;
        // rfind with position 0 matches only at the start of a line. Plain information lines are
        // left out, so tests can compare the list exactly.
        for (const std::string &line : loggedLines)
            if (line.rfind("WARNING", 0) == 0 || line.rfind("ERROR", 0) == 0)
                out.push_back(line);
        return out;
    }

    // Members are destroyed in reverse order, so models goes before the systems above whose
    // addresses it was given.
    CLogger log;
    CFilesystem filesystem;
    CIni settings;
    CMaps maps;
    CRenderContext context;
    CFrustum frustum;
    // Stays null in this fixture, which keeps the models system from uploading. The derived
    // fixture points it at its own entry points.
    CGlExtensions *gl = nullptr;
    CModels models;
    std::string scratchDir;
};

// The same with a hidden context and the GL entry points: geometry is uploaded.
class ModelUploadTest : public ModelTest {
protected:
    void SetUp() override
    {
        // Has to come before the base setup: without a context there is nothing to test, and
        // TearDown() then finds no scratch folder to remove.
        if (!context_.valid())
            GTEST_SKIP() << "no OpenGL context available";
        ModelTest::SetUp();
        extensions.init(&filesystem, &settings, &log);
        extensions.load();
        // The base setup has already wired the models with a null pointer, so they are wired again
        // once the entry points are loaded.
        gl = &extensions;
        setUpModels(models);
        models.setRenderState(&context);
        loggedLines.clear();
    }

    GlTestContext context_;
    CGlExtensions extensions;
};

// The tolerance of 1e-4 absorbs rounding from the matrix work; values are given as the three
// minima, then the three maxima.
void expectBox(const CAabb &box, float x0, float y0, float z0, float x1, float y1, float z1)
{
    EXPECT_NEAR(box.min.x, x0, 1e-4);
    EXPECT_NEAR(box.min.y, y0, 1e-4);
    EXPECT_NEAR(box.min.z, z0, 1e-4);
    EXPECT_NEAR(box.max.x, x1, 1e-4);
    EXPECT_NEAR(box.max.y, y1, 1e-4);
    EXPECT_NEAR(box.max.z, z1, 1e-4);
}

} // namespace

TEST_F(ModelTest, VersionIsCheckedAndFailuresAreReportedOnce)
{
    Model model;
    // One below the supported 0x1d, so the reader must stop at the version. Two lines are
    // expected, the reason and then the general failure.
    model.version = 0x1c;
    const std::string path = writeModel("old.4ds", model);
    C4dsModelInstance a, b;
    EXPECT_EQ(load(path, a), MODEL_BAD_VERSION);
    EXPECT_EQ(loggedLines, (std::vector<std::string>{
                               "ERROR: 4ds Model: \"old.4ds\": Invalid 4ds model version: 0x1c, supported PC "
                               "version: 0x1d!",
                               "ERROR: Unable to load model: \"old.4ds\"!"}));
    loggedLines.clear();
    // The second load finds the failed entry by its path: it returns the same error and the same
    // index without logging again. Otherwise every object using a broken model would repeat the
    // message.
    EXPECT_EQ(load(path, b), MODEL_BAD_VERSION);
    EXPECT_TRUE(loggedLines.empty());
    EXPECT_EQ(a.modelIndex, b.modelIndex);

    const std::string missing = scratch("missing.4ds");
    EXPECT_EQ(load(missing, a), MODEL_OPEN_FAILED);
    EXPECT_EQ(loggedLines, (std::vector<std::string>{"ERROR: Unable to load model: \"missing.4ds\"!"}));
    EXPECT_EQ(load(missing, b), MODEL_OPEN_FAILED);
    EXPECT_EQ(loggedLines.size(), 1u);
    // One entry for each path, failed ones included: "old.4ds" and "missing.4ds", each loaded
    // twice.
    EXPECT_EQ(models.models.size(), 2u);

    // Without an instance there is nowhere to put the index, so the call is refused and must not
    // add an entry.
    EXPECT_EQ(models.loadModel(path, OPEN_READ, nullptr), MODEL_NO_INSTANCE);
    EXPECT_EQ(models.models.size(), 2u);

    Model odd;
    odd.magic = {'x', 'y', 'z', 'w'};
    EXPECT_EQ(load(writeModel("magic.4ds", odd), a), MODEL_OK) << "the magic is never checked";
}

TEST_F(ModelTest, MaterialsReadOnlyTheFieldsTheirFlagsCallFor)
{
    Model model;
    // This material has the alpha flag but no diffuse name. Its alpha name must come back empty,
    // while its animation delay is still read.
    Material alphaWithoutDiffuse;
    alphaWithoutDiffuse.flags = MATERIAL_ALPHA_MAP | MATERIAL_ANIMATED;
    alphaWithoutDiffuse.alphaName = "never-written.bmp";
    Material env;
    env.flags = MATERIAL_ENV_MAP | MATERIAL_ALPHA_MAP;
    env.envRatio = 0.25f;
    env.envName = "chrome.bmp";
    env.diffuseName = "paint.bmp";
    env.alphaName = "paint_a.bmp";
    env.opacity = 0.5f;
    model.materials = {alphaWithoutDiffuse, env};
    C4dsModelInstance instance;
    ASSERT_EQ(load(writeModel("mats.4ds", model), instance), MODEL_OK);
    const C4dsModel &loaded = modelOf(instance);
    ASSERT_EQ(loaded.materials.size(), 2u);
    const C4dsMaterial &first = loaded.materials[0];
    const CModelResources &made = resourcesOf(instance);
    ASSERT_EQ(made.materials.size(), 2u);
    EXPECT_TRUE(first.alphaName.empty());
    EXPECT_EQ(first.animationDelay, 1000u);
    // An unset map has to end as NO_TEXTURE, which is a different value from MISSING, the one a
    // refused name gets in the next test.
    EXPECT_EQ(made.materials[0].env, CMaps::NO_TEXTURE) << "registered although the flag is clear";
    EXPECT_EQ(made.materials[0].diffuse, CMaps::NO_TEXTURE);
    const C4dsMaterial &second = loaded.materials[1];
    EXPECT_FLOAT_EQ(second.envRatio, 0.25f);
    EXPECT_EQ(second.envName, "chrome.bmp");
    EXPECT_EQ(second.alphaName, "paint_a.bmp");
    EXPECT_FLOAT_EQ(second.opacity, 0.5f);
    EXPECT_EQ(maps.maps[made.materials[1].diffuse].path, "C:\\Mafia\\maps\\paint.bmp");
    // Each registered map remembers which models asked for it, and the newest user must be this
    // file's full path.
    EXPECT_EQ(maps.maps[made.materials[1].diffuse].users.back(), scratch("mats.4ds"));
    EXPECT_TRUE(loggedLines.empty());
}

// A texture name that climbs out of the maps folder is refused before anything is
// opened: one error line names the model and the name, and the texture draws as missing.
TEST_F(ModelTest, TextureNamesThatLeaveTheMapsFolderAreRefused)
{
    // Covers backslashes and slashes, an absolute path, and a name that first enters a subfolder
    // and then climbs two levels, which leads one level out.
    const char *const names[] = {"..\\..\\..\\..\\..\\..\\..\\etc\\passwd", "../../../etc/hostname",
                                 "/etc/group", "sub\\..\\..\\x.bmp"};
    for (const char *name : names) {
        loggedLines.clear();
        Model model;
        Material material;
        material.diffuseName = name;
        model.materials = {material};
        C4dsModelInstance instance;
        ASSERT_EQ(load(writeModel("escape.4ds", model), instance), MODEL_OK) << name;
        // Resource materials are looked up by the id used in the file, which counts from 1. The
        // model itself still loads.
        EXPECT_EQ(resourcesOf(instance).material(1).diffuse, CMaps::MISSING) << name;
        ASSERT_EQ(loggedLines.size(), 1u) << name;
        EXPECT_EQ(loggedLines[0],
                  std::string("ERROR: 4ds Model: \"escape.4ds\": Texture name leads out of the "
                              "maps folder: \"") +
                      name + "\"!");
        // The refused name must not be left in the texture list either, where a later step could
        // try to open it.
        for (const CMapEntry &entry : maps.maps)
            EXPECT_EQ(entry.path.find("etc"), std::string::npos) << entry.path;
        // The next round writes the same file name. Without the release, the load would be
        // answered from the entry already kept for that path.
        models.releaseModels();
    }
}

TEST_F(ModelTest, TypeErrorsStopLoading)
{
    const struct {
        std::uint8_t type, visual;
        int result;
        const char *line;
    } cases[] = {{1, 7, MODEL_BAD_VISUAL_TYPE, "ERROR: 4ds Model: \"t.4ds\": Invalid mesh visual type: 0x7!"},
                 {2, 0, MODEL_BAD_MESH_TYPE, "ERROR: 4ds Model: \"t.4ds\": Invalid mesh type: 0x2!"},
                 {0x0b, 0, MODEL_BAD_MESH_TYPE, "ERROR: 4ds Model: \"t.4ds\": Invalid mesh type: 0xb!"}};
    int n = 0;
    for (const auto &c : cases) {
        // Each case uses the path "t.4ds" again, so a new system is needed for the file to be read
        // afresh.
        CModels fresh;
        setUpModels(fresh);
        Model model;
        // The bad mesh sits between two good ones: the first shows that what was read before the
        // error is kept, the third that nothing after it is read.
        model.meshes = {quad("first", 1, 0), quad("bad", 1, 0), quad("never", 1, 0)};
        model.meshes[1].type = c.type;
        model.meshes[1].visualType = c.visual;
        const std::string path = scratch("t.4ds");
        gamewriter::writeFile(path, write(model));
        loggedLines.clear();
        C4dsModelInstance instance;
        EXPECT_EQ(fresh.loadModel(path, OPEN_READ, &instance), c.result) << n;
        EXPECT_EQ(loggedLines, (std::vector<std::string>{c.line, "ERROR: Unable to load model: \"t.4ds\"!"}))
            << n;
        const C4dsModel &model2 = fresh.models[instance.modelIndex];
        EXPECT_EQ(model2.meshes[0].name, "first");
        EXPECT_EQ(model2.meshes[2].name, "") << "meshes after the error stay default";
        model2.createInstance(&instance);
        // Matrices come before bounds, because the bounds are worked out in world space. After the
        // second pass the quad spans 10 - 1 = 9 to 10 + 1 = 11 in x.
        model2.updateMatrices(&instance);
        instance.worldMatrix.translate(10, 0, 0);
        model2.updateMatrices(&instance);
        model2.updateBounds(&instance, -1);
        expectBox(instance.bounds, 9, -1, -1, 11, 1, 1);
        ++n;
    }
}

TEST_F(ModelTest, InstanceReferencesShareGeometry)
{
    Model model;
    Mesh source = quad("source", 1, 0);
    // Copied before the ratio of level 0 is set, so the two levels have ratios 50 and 0, and the
    // last one may have 0 without a warning.
    Lod far = source.lods[0];
    far.ratio = 0;
    source.lods[0].ratio = 50;
    source.lods.push_back(far);
    Mesh copy;
    copy.name = "copy";
    copy.visualType = VISUAL_TYPE_SINGLE_MESH;
    // References count from 1, so this names the first mesh, "source".
    copy.instanceRef = 1;
    copy.position = {5, 0, 0};
    Mesh after = quad("after", 2, 0);
    model.meshes = {source, copy, after};
    C4dsModelInstance instance;
    ASSERT_EQ(load(writeModel("ref.4ds", model), instance), MODEL_OK);
    const C4dsModel &loaded = modelOf(instance);
    EXPECT_EQ(loaded.meshes[1].standard.lods.size(), 0u);
    EXPECT_EQ(loaded.meshes[1].singleMesh.lods.size(), 0u) << "a shared mesh has no single-mesh entries";
    EXPECT_EQ(loaded.meshes[2].name, "after");
    // The copy owns no levels, but its instance still needs one entry for each level of the
    // source, which has two. Its bounds are the source's box moved by 5 in x: 4 to 6.
    ASSERT_EQ(instance.meshes[1].lods.size(), 2u);
    expectBox(instance.meshes[1].bounds, 4, -1, 0, 6, 1, 0);
    EXPECT_TRUE(warningsAndErrors().empty());
}

TEST_F(ModelTest, RotationIsStoredWFirstAndLinksAreChecked)
{
    Model model;
    Mesh forward = quad("forward", 1, 0);
    // Parents count from 1, so 2 means the second mesh. A parent must come earlier in the file;
    // for the first mesh this link points forward and is refused.
    forward.parent = 2; // a later mesh
    forward.position = {3, 0, 0};
    Mesh self = quad("self", 1, 0);
    self.parent = 2; // itself
    Mesh child = quad("child", 1, 0);
    child.parent = 2;
    child.position = {0, 1, 0};
    child.rotationWxyz = {0, 0, 1, 0}; // half a turn about y
    model.meshes = {forward, self, child};
    C4dsModelInstance instance;
    ASSERT_EQ(load(writeModel("links.4ds", model), instance), MODEL_OK);
    EXPECT_EQ(warningsAndErrors(),
              (std::vector<std::string>{
                  "WARNING: 4ds Model: \"links.4ds\", Mesh: \"forward\": Invalid mesh link to "
                  "parent mesh!",
                  "WARNING: 4ds Model: \"links.4ds\", Mesh: \"self\": Invalid mesh link to "
                  "parent mesh!"}));
    const C4dsModel &loaded = modelOf(instance);
    // Element 12 is the x translation. The position of 3 is not applied to a mesh whose link was
    // refused, and such a mesh becomes a root.
    EXPECT_EQ(loaded.meshes[0].localMatrix.m[12], 0.0f) << "a bad link keeps the identity";
    EXPECT_EQ(instance.rootMeshes, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(instance.meshes[1].children, (std::vector<std::uint32_t>{2}));
    const CQuaternion &q = loaded.meshes[2].rotation;
    EXPECT_EQ(q.y, 1.0f);
    EXPECT_EQ(q.w, 0.0f);
    // Half a turn about y takes (1, 0, 0) to (-1, 0, 0), and the child's position adds 1 in y,
    // giving (-1, 1, 0). Reading the quaternion with w last would give another result.
    const CVector3 p = CVector3::transformed(CVector3(1, 0, 0), instance.meshes[2].world);
    EXPECT_NEAR(p.x, -1, 1e-5);
    EXPECT_NEAR(p.y, 1, 1e-5);
}

TEST_F(ModelTest, WarningsInReadingOrder)
{
    Model model;
    Mesh lodless;
    lodless.name = "lodless";
    // The meshes below each carry one kind of flaw that is worth a warning but does not stop
    // loading.
    Mesh box01 = quad("box01", 1, 0);
    Lod empty;
    empty.ratio = 0;
    box01.lods[0].ratio = 0; // zero ratio on a level that is not the last
    box01.lods.push_back(empty);
    Mesh degenerate = quad("degen", 1, 0);
    // Three equal corners count as a point and two equal ones as a line, whatever their order, so
    // this gives one of each and a sound face.
    degenerate.lods[0].groups[0].faces = {{5, 5, 5}, {1, 2, 1}, {0, 1, 2}};
    FaceGroup noFaces;
    degenerate.lods[0].groups.push_back(noFaces);
    Mesh morph = quad("morph", 1, 0);
    morph.visualType = VISUAL_TYPE_MORPH; // frame count 0: a one-byte body
    Mesh skin = quad("skin", 1, 0);
    skin.visualType = VISUAL_TYPE_SINGLE_MESH;
    Mesh glow;
    glow.name = "glow";
    glow.visualType = VISUAL_TYPE_GLOW;
    Mesh mirror;
    mirror.name = "mirror";
    mirror.visualType = VISUAL_TYPE_MIRROR;
    Mesh sector;
    sector.name = "sector";
    sector.type = MESH_TYPE_SECTOR;
    sector.vertices = {{0, 0, 0}, {1, 0, 0}};
    sector.faces = {{0, 0, 1}};
    sector.portals.resize(1);
    Mesh target;
    target.name = "target";
    target.type = MESH_TYPE_TARGET;
    Mesh last = quad("last", 1, 0);
    model.meshes = {lodless, box01, degenerate, morph, skin, glow, mirror, sector, target, last};
    C4dsModelInstance instance;
    ASSERT_EQ(load(writeModel("crate.4ds", model), instance), MODEL_OK);
    const std::string w = "WARNING: 4ds Model: \"crate.4ds\", Mesh: ";
    // The whole list is compared, so a missing, extra or reordered warning fails. The order is
    // that of the meshes in the file, and within a mesh that of its parts.
    EXPECT_EQ(
        warningsAndErrors(),
        (std::vector<std::string>{
            w + "\"lodless\": Hasn't any Level of details (visible geometries)!",
            w + "\"box01\", Level of detail: 0: This non-last level has zero LOD ratio. This level won't be "
                "visible!",
            w + "\"box01\", Level of detail: 1: Hasn't any vertices!",
            w + "\"box01\", Level of detail: 1: Hasn't any material groups!",
            w + "\"degen\", Level of detail: 0, Material group: 0: Has degenerated faces! Points: 1, lines: "
                "1!",
            w + "\"degen\", Level of detail: 0, Material group: 1: Hasn't any faces!",
            w + "\"morph\": Hasn't any morph frames!", w + "\"skin\", Level of detail: 0: Hasn't any bones!",
            w + "\"glow\": Hasn't any glows!", w + "\"mirror\": Hasn't any vertices!",
            w + "\"mirror\": Hasn't any faces!",
            w + "\"sector\": Has degenerated faces! Points: 0, lines: 1!",
            w + "\"sector\", Portal: 0: Hasn't any vertices!", w + "\"target\": Hasn't any targets!"}));
    // Names are read from the running position in the file. One body read too short or too long
    // would turn this last name into something else.
    EXPECT_EQ(modelOf(instance).meshes[9].name, "last") << "everything after was read in step";
    // A standard mesh without levels brings the origin into the bounds.
    expectBox(instance.meshes[0].bounds, 0, 0, 0, 0, 0, 0);
}

TEST_F(ModelTest, TruncatedFiles)
{
    Model model;
    model.materials.resize(2);
    model.meshes = {quad("a", 1, 1), quad("b", 1, 1), quad("c", 1, 1)};
    std::vector<std::uint8_t> bytes = write(model);
    // Cut inside mesh "b": its rest reads as zeros, and "c" then starts with mesh type 0.
    std::vector<std::uint8_t> insideMeshes(bytes.begin(), bytes.end() - 260);
    C4dsModelInstance instance;
    // Reading past the end gives zeros and a warning, not a crash. The zero mesh type is what
    // finally stops the load.
    EXPECT_EQ(load(writeBytes("cut.4ds", insideMeshes), instance), MODEL_BAD_MESH_TYPE);
    const std::vector<std::string> lines = warningsAndErrors();
    ASSERT_GE(lines.size(), 3u);
    // Only the start is compared, because the rest of the line depends on the scratch path.
    EXPECT_EQ(lines[0].rfind("WARNING: Read beyond end of file: \"", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 2], "ERROR: 4ds Model: \"cut.4ds\": Invalid mesh type: 0x0!");
    EXPECT_EQ(lines.back(), "ERROR: Unable to load model: \"cut.4ds\"!");

    // Ends right after the material count: nothing after it, loads with no meshes.
    Model header;
    header.materials.resize(3);
    std::vector<std::uint8_t> headerBytes = write(header);
    // Keeps 4 + 2 + 8 + 2 = 16 bytes, the last two being the material count. The count of 3 is
    // therefore still reported, although no material follows.
    headerBytes.resize(4 + 2 + 8 + 2);
    loggedLines.clear();
    EXPECT_EQ(load(writeBytes("header.4ds", headerBytes), instance), MODEL_OK);
    EXPECT_TRUE(modelOf(instance).meshes.empty());
    EXPECT_EQ(modelOf(instance).materialCount, 3);
}

// Many of the game's own models end before their trailing byte, some also before the
// high byte of the last material id, and some carry spare bytes after it; the game loads
// them all. Only a cut anywhere earlier is the file ending early.
TEST_F(ModelTest, TheEndsOfFilesTheGameShips)
{
    Mesh helper;
    helper.type = 6; // a dummy: its body ends with a box, not a material id
    helper.name = "helper";
    struct Case {
        const char *name;
        // endsEarly is the number of bytes cut from the end, and spare holds bytes added after it.
        // missing is the count the reader should report when it accepts the short file.
        std::size_t endsEarly;
        std::vector<std::uint8_t> spare;
        bool endsWithDummy;
        bool error;
        int warnings;
        int missing;
    };
    const std::vector<Case> cases = {
        {"whole", 0, {}, false, false, 0, 0},
        {"no trailing byte", 1, {}, false, false, 0, 1},
        {"no material high byte", 2, {}, false, false, 0, 2},
        {"cut inside the material id", 3, {}, false, true, 0, 0},
        {"two short after a dummy", 2, {}, true, true, 0, 0},
        {"one short after a dummy", 1, {}, true, false, 0, 1},
        {"a spare zero", 0, {0}, false, false, 0, 0},
        {"spare zeros", 0, std::vector<std::uint8_t>(30000, 0), false, false, 0, 0},
        {"spare bytes not zero", 0, {0, 7, 0}, false, false, 1, 0},
    };
    int file = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Model model;
        model.materials.resize(3);
        model.meshes = {quad("a", 1, 1), quad("b", 1, 3)};
        if (c.endsWithDummy)
            model.meshes.push_back(helper);
        model.endsEarly = c.endsEarly;
        model.spare = c.spare;
        loggedLines.clear();
        C4dsModelInstance instance;
        // A new file name for each case, since a model loaded before would be shared by its path.
        // Even the cases with an error line return MODEL_OK.
        EXPECT_EQ(load(writeModel("end" + std::to_string(++file) + ".4ds", model), instance), MODEL_OK);
        const C4dsModel &read = modelOf(instance);
        int errors = 0, warnings = 0;
        for (const std::string &line : warningsAndErrors())
            (line.rfind("ERROR", 0) == 0 ? errors : warnings)++;
        EXPECT_EQ(errors > 0, c.error);
        EXPECT_EQ(warnings, c.warnings);
        // When the file counts as cut short, the end counts checked below have no expected values
        // in the table.
        if (c.error)
            continue;
        EXPECT_EQ(read.missingEndBytes, c.missing);
        EXPECT_EQ(read.spareEndBytes, c.spare.size());
        EXPECT_EQ(read.trailingByte, 0);
        ASSERT_EQ(read.meshes.size(), model.meshes.size());
        // The low byte of a material id cut in half is still read.
        EXPECT_EQ(read.meshes[1].standard.lods[0].groups[0].material, 3);
    }
}

TEST_F(ModelTest, AbsurdCountsNeitherExhaustMemoryNorFloodTheLog)
{
    Model model;
    Mesh mirror;
    mirror.name = "mirror";
    mirror.visualType = VISUAL_TYPE_MIRROR;
    // These counts are written in place of the real list lengths, so the file claims about four
    // billion entries that it does not hold. Allocating by the count alone would exhaust memory.
    mirror.vertexCount = 0xffffffffu;
    mirror.faceCount = 0xfffffff0u;
    Mesh sector;
    sector.type = MESH_TYPE_SECTOR;
    sector.vertexCount = 4000000000u;
    Mesh skin = quad("skin", 1, 0);
    skin.visualType = VISUAL_TYPE_SINGLE_MESH;
    skin.singleLods.resize(1);
    skin.singleLods[0].bones.resize(1);
    skin.singleLods[0].bones[0].weightCount = 0xffffffffu;
    Mesh lod = quad("lod", 1, 0);
    lod.lods[0].vertexCount = 65535;
    lod.lods[0].groups[0].faces.push_back({60000, 1, 2}); // an index past the vertices
    // Each bad mesh gets its own file, so one that stops the load cannot keep the others from
    // being tried.
    for (const Mesh &m : {mirror, sector, skin, lod}) {
        Model one;
        one.materials.resize(1);
        one.meshes = {m, quad("after", 1, 1)};
        std::vector<std::uint8_t> bytes = write(one);
        // Confirms that the file really is small; the limit on the lists below has the same number
        // and depends on it.
        ASSERT_LT(bytes.size(), 2048u);
        loggedLines.clear();
        C4dsModelInstance instance;
        // The result is ignored on purpose: loading may succeed or fail here, as long as the lists
        // and the log stay small.
        load(writeBytes("absurd.4ds", bytes), instance);
        EXPECT_LT(loggedLines.size(), 200u) << m.name;
        const C4dsModel &loaded = modelOf(instance);
        std::size_t listed = 0;
        for (const C4dsMesh &mesh : loaded.meshes)
            listed += mesh.mirror.vertices.size() + mesh.sector.vertices.size() + mesh.standard.lods.size();
        EXPECT_LT(listed, 2048u) << m.name << ": lists never outgrow the file";
        // The file name is used again in the next round, and an entry left under that path would
        // be handed back without reading.
        models.models.clear();
    }
}

TEST_F(ModelTest, SharedModelsAndIndicesSurviveGrowth)
{
    Model model;
    model.meshes = {quad("q", 1, 0)};
    const std::string path = writeModel("shared.4ds", model);
    C4dsModelInstance first, second;
    load(path, first);
    load(path, second);
    EXPECT_EQ(first.modelIndex, second.modelIndex);
    EXPECT_EQ(models.models.size(), 1u);
    // Failed loads take entries too: index 0 is the shared model, 1 to 99 are these fillers, and
    // the next model gets index 100.
    for (int i = 0; i < 99; ++i) {
        C4dsModelInstance filler;
        models.loadModel(scratch("none" + std::to_string(i) + ".4ds"), OPEN_READ, &filler);
    }
    C4dsModelInstance hundredth;
    EXPECT_EQ(load(writeModel("late.4ds", model), hundredth), MODEL_OK);
    EXPECT_EQ(hundredth.modelIndex, 100);
    // The list has grown since the first load and may have moved in memory. Instances hold an
    // index, not a pointer, so the first one still finds its model.
    EXPECT_EQ(modelOf(first).path, path);
    EXPECT_EQ(modelOf(first).meshes[0].name, "q");
}

TEST_F(ModelTest, BoundsOfHelpersAndBillboards)
{
    Model model;
    Mesh board = quad("board", 1, 0);
    board.visualType = VISUAL_TYPE_BILLBOARD;
    board.lods[0].vertices[2].position = {1, 3, 0.5f};
    board.lods[0].vertices[0].position = {-1, -1, -0.5f};
    Mesh dummy;
    dummy.type = MESH_TYPE_DUMMY;
    dummy.name = "dummy";
    dummy.bounds = {{{-1, -2, -3}, {1, 2, 3}}};
    dummy.position = {10, 0, 0};
    Mesh target;
    target.type = MESH_TYPE_TARGET;
    target.links = {1};
    Mesh bone;
    bone.type = MESH_TYPE_BONE;
    model.meshes = {board, dummy, target, bone};
    C4dsModelInstance instance;
    ASSERT_EQ(load(writeModel("helpers.4ds", model), instance), MODEL_OK);
    // The longest side is 4, and the cube keeps the centre (0, 1, 0), so every axis reaches 2 to
    // each side: x from -2 to 2, y from -1 to 3. The board can then turn without leaving its box.
    expectBox(instance.meshes[0].bounds, -2, -1, -2, 2, 3, 2); // 2 x 4 x 1 becomes a 4-cube
    expectBox(instance.meshes[1].bounds, 9, -2, -3, 11, 2, 3);
    // Targets and bones have no box of their own in the file, so they get fixed ones, 0.125 and
    // 0.75 to each side of their origin.
    expectBox(instance.meshes[2].bounds, -0.125f, -0.125f, -0.125f, 0.125f, 0.125f, 0.125f);
    expectBox(instance.meshes[3].bounds, -0.75f, -0.75f, -0.75f, 0.75f, 0.75f, 0.75f);
    // The union of the four: the board gives the smallest x and the largest y, the dummy the rest.
    expectBox(instance.bounds, -2, -2, -3, 11, 3, 3);
}

TEST_F(ModelTest, MovingReparentingAndSectors)
{
    Model model;
    Mesh sector;
    sector.type = MESH_TYPE_SECTOR;
    sector.name = "room";
    sector.bounds = {{{-5, -5, -5}, {5, 5, 5}}};
    Mesh inside = quad("inside", 1, 0);
    // Builds the chain room, inside, glow with parents counted from 1; "loose" stays outside it.
    inside.parent = 1;
    Mesh glow;
    glow.visualType = VISUAL_TYPE_GLOW;
    glow.glows = {{0.5f, 0}};
    glow.parent = 2;
    Mesh loose = quad("loose", 1, 0);
    model.meshes = {sector, inside, glow, loose};
    C4dsModelInstance instance;
    instance.sectorName = "outside";
    ASSERT_EQ(load(writeModel("room.4ds", model), instance), MODEL_OK);
    const C4dsModel &loaded = modelOf(instance);
    EXPECT_EQ(instance.meshes[1].hasGlowChild, 1);

    // A sector's name gets the given prefix, and every mesh below it takes that name. The glow is
    // a grandchild, so this also checks that the name passes through several levels.
    const auto sectors = loaded.collectSectors(&instance, "mission");
    ASSERT_EQ(sectors.size(), 1u);
    EXPECT_EQ(sectors[0].first, "mission.room");
    EXPECT_EQ(instance.meshes[2].sectorName, "mission.room");
    EXPECT_EQ(instance.meshes[3].sectorName, "outside");

    int index = -1;
    EXPECT_EQ(loaded.findMesh("loose", &index), &loaded.meshes[3]);
    EXPECT_EQ(index, 3);
    // Names are compared with their case, so "Loose" finds nothing and the result is null.
    EXPECT_EQ(loaded.findMesh("Loose", &index), nullptr);

    CMatrix4 moved;
    moved.translate(0, 0, 7);
    loaded.setMeshTransform(&instance, 1, &moved);
    EXPECT_FLOAT_EQ(instance.meshes[2].world.m[14], 7.0f) << "children follow";
    // The quad is flat, so after the move by 7 its box has no depth and lies at z = 7.
    expectBox(instance.meshes[1].bounds, -1, -1, 7, 1, 1, 7);

    loaded.setMeshParent(&instance, 3, 2);
    // The reparented mesh must leave the list of roots, or it would be visited twice. It also
    // takes on the moved placement at once.
    EXPECT_EQ(instance.rootMeshes, (std::vector<std::uint32_t>{0}));
    EXPECT_FLOAT_EQ(instance.meshes[3].world.m[14], 7.0f);
    loaded.setMeshParent(&instance, 2, 0);
    // The flag belongs to the parent, so taking the glow away has to clear it on the mesh it used
    // to hang on.
    EXPECT_EQ(instance.meshes[1].hasGlowChild, 0);
}

// A level goes to GL as its unique vertices (and one zero vertex that indices past the
// list point at) with 16-bit indices; a vertex per corner only when asked for (lightmaps),
// and then in their place.
TEST_F(ModelUploadTest, GeometryIsUploadedIndexed)
{
    Model model;
    model.meshes = {box("crate", 1, 0)};
    C4dsModelInstance instance;
    ASSERT_EQ(load(writeModel("crate.4ds", model), instance), MODEL_OK);
    const C4dsLod &lod = modelOf(instance).meshes[0].standard.lods[0];
    CLodBuffers *buffers = resourcesOf(instance).lod(0, 0);
    ASSERT_NE(buffers, nullptr);
    ASSERT_NE(buffers->vertices, 0u);
    ASSERT_NE(buffers->indices, 0u);
    EXPECT_EQ(buffers->corners, 0u);
    auto getParameter =
        reinterpret_cast<PFNGLGETBUFFERPARAMETERIVPROC>(platform::glProcAddress("glGetBufferParameteriv"));
    ASSERT_NE(getParameter, nullptr);
    // Unbinds after asking, so that the query leaves no buffer bound for the calls that follow.
    auto sizeOf = [&](GLenum target, GLuint buffer) {
        GLint size = 0;
        extensions.glBindBuffer(target, buffer);
        getParameter(target, GL_BUFFER_SIZE, &size);
        extensions.glBindBuffer(target, 0);
        return size;
    };
    // The box has 24 vertices, and one zero vertex comes on top: 25 * 32 = 800 bytes. Its 12
    // triangles need 36 indices of 2 bytes, 72 in all.
    EXPECT_EQ(sizeOf(GL_ARRAY_BUFFER, buffers->vertices), (24 + 1) * 32);
    EXPECT_EQ(sizeOf(GL_ELEMENT_ARRAY_BUFFER, buffers->indices), 12 * 3 * 2);
    // These two sizes have to be taken in this order: cornerBufferOf() builds the buffer of 36 *
    // 32 = 1152 bytes and gives up the indexed ones checked above.
    EXPECT_EQ(sizeOf(GL_ARRAY_BUFFER, cornerBufferOf(extensions, lod, *buffers)), 12 * 3 * 32);
    EXPECT_EQ(buffers->vertices, 0u) << "a level with a corner buffer is drawn from it alone";
    EXPECT_EQ(buffers->indices, 0u);
}

TEST_F(ModelUploadTest, OccluderVolumesAreBuiltOnceAndBounded)
{
    C4dsModelInstance instance;
    instance.worldMatrix.translate(0, 10, 0);
    const std::vector<float> vertices = {0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4};
    // Index 99 is past the four vertices. The face still counts, so the volume has 3 faces, and
    // building it must not read outside the list.
    const std::vector<C4dsFaceIndices> faces = {{0, 1, 2}, {0, 2, 3}, {0, 3, 99}};
    models.buildVolume(&instance, vertices, faces);
    EXPECT_EQ(instance.volumeBuilt, 1);
    EXPECT_EQ(instance.volumeFaceCount, 3u);
    // The const form returns a pointer that can be null, the other form a reference, so it is the
    // const one that shows that drawing data exists.
    ASSERT_NE(models.drawingOf(static_cast<const C4dsModelInstance &>(instance)), nullptr);
    const std::uint32_t buffer = models.drawingOf(instance).volumeBuffer;
    EXPECT_NE(buffer, 0u);
    models.buildVolume(&instance, vertices, {{0, 1, 2}});
    EXPECT_EQ(models.drawingOf(instance).volumeBuffer, buffer) << "an instance keeps its first volume";
    models.setVolumeBounds(&instance, vertices);
    // The bounds span the given vertices, moved by the instance's matrix: y from 0 to 3 becomes 10
    // to 13.
    expectBox(instance.bounds, 0, 10, 0, 2, 13, 4);
    // There is no result to check; a null instance only has to be tolerated.
    models.buildVolume(nullptr, vertices, faces);
}

TEST(GroupsSort, KeepsAscendingDistanceAndInsertionOrderForTies)
{
    C4dsMeshGroupsSort sort;
    // Sorted upwards this gives 3, 3, 5, 5, 9 with the indices 1, 4, 0, 2, 3: within each pair the
    // one added first stays in front.
    const float distances[] = {5, 3, 5, 9, 3};
    for (int i = 0; i < 5; ++i) {
        C4dsMeshGroupsSortEntry entry;
        entry.distance = distances[i];
        entry.groupIndex = static_cast<std::uint32_t>(i);
        sort.add(entry);
    }
    std::vector<std::uint32_t> order;
    for (const C4dsMeshGroupsSortEntry &e : sort.ordered())
        order.push_back(e.groupIndex);
    // Drawn from the back of this list: the farthest first, and of two at the same
    // distance the later one first.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 4, 0, 2, 3}));
}

// Every field of a skinned and morphed body lands where it belongs, and the mesh after
// it is read from the right place.
TEST_F(ModelTest, SkinAndMorphPayloads)
{
    Mesh body = quad("body", 1, 0);
    body.visualType = VISUAL_TYPE_SINGLE_MORPH;
    BoneWeights bone;
    // The numbers all differ where it matters, so a transposed matrix or two swapped fields cannot
    // pass by chance.
    bone.matrix = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
    bone.boneId = 9;
    bone.bounds = {Vec3{-1, -2, -3}, Vec3{1, 2, 3}};
    bone.weights = {0.25f, 0.75f};
    // Both bones are the same apart from the id changed on the next line, which shows that the
    // second is read after the first and not on top of it.
    body.singleLods = {SingleMeshLod{0, {Vec3{-4, -5, -6}, Vec3{4, 5, 6}}, {bone, bone}}};
    body.singleLods[0].bones[1].boneId = 10;
    MorphChannel channel;
    channel.vertexCount = 2;
    // Two frames of two vertices each give four entries in one flat list.
    channel.frames = {{Vec3{1, 2, 3}, Vec3{0, 1, 0}},
                      {Vec3{4, 5, 6}, Vec3{0, 0, 1}},
                      {Vec3{7, 8, 9}, Vec3{1, 0, 0}},
                      {Vec3{10, 11, 12}, Vec3{0, -1, 0}}};
    channel.vertexIndices = {3, 1};
    body.morph = Morph{2, {channel}, {Vec3{-7, -8, -9}, Vec3{7, 8, 9}}};
    Model model;
    model.meshes = {body, box("after", 1, 0)};
    C4dsModelInstance instance;
    ASSERT_EQ(load(writeModel("skin.4ds", model), instance), MODEL_OK);
    EXPECT_TRUE(warningsAndErrors().empty());
    const C4dsModel &m = modelOf(instance);
    ASSERT_EQ(m.meshes.size(), 2u);
    // The body is the longest payload here, and a correct name after it shows that exactly its
    // bytes were consumed.
    EXPECT_EQ(m.meshes[1].name, "after");
    const C4dsSingleMesh &skin = m.meshes[0].singleMesh;
    ASSERT_EQ(skin.lods.size(), 1u);
    ASSERT_EQ(skin.lods[0].bones.size(), 2u);
    expectBox(skin.lods[0].bounds, -4, -5, -6, 4, 5, 6);
    const C4dsBoneWeights &b = skin.lods[0].bones[0];
    EXPECT_EQ(b.boneId, 9u);
    EXPECT_EQ(skin.lods[0].bones[1].boneId, 10u);
    EXPECT_EQ(std::vector<float>(b.matrix.m, b.matrix.m + 16),
              std::vector<float>(bone.matrix.begin(), bone.matrix.end()));
    expectBox(b.bounds, -1, -2, -3, 1, 2, 3);
    EXPECT_EQ(b.weights, (std::vector<float>{0.25f, 0.75f}));
    const C4dsMorph &morph = m.meshes[0].morph;
    EXPECT_EQ(morph.frameCount, 2u);
    ASSERT_EQ(morph.channels.size(), 1u);
    ASSERT_EQ(morph.channels[0].frames.size(), 4u);
    EXPECT_EQ(morph.channels[0].frames[2].position.y, 8.0f);
    EXPECT_EQ(morph.channels[0].frames[3].normal.y, -1.0f);
    EXPECT_EQ(morph.channels[0].vertexIndices, (std::vector<std::uint16_t>{3, 1}));
    expectBox(morph.bounds, -7, -8, -9, 7, 8, 9);
}

// A ray meets the triangles of the level of detail drawn now, nearest first; a hidden
// mesh, one the ray passes by and one behind the ray's origin are not met.
TEST_F(ModelTest, RaysMeetTheDrawnTrianglesNearestFirst)
{
    Model model;
    Mesh front = quad("front", 1, 0), back = quad("back", 1, 0), hidden = quad("hidden", 1, 0);
    front.position = {0, 0, 1};
    back.position = {0, 0, -1};
    hidden.position = {0, 0, 2};
    // The back quad comes first in the list, so returning the first mesh met instead of the
    // nearest would fail.
    model.meshes = {back, front, hidden};
    C4dsModelInstance instance;
    ASSERT_EQ(load(writeModel("layers.4ds", model), instance), MODEL_OK);
    instance.meshes[2].hidden = 1;
    CRenderContext drawing; // hidden meshes drawn as lines, not pickable
    const C4dsModel &loaded = modelOf(instance);
    const struct {
        CVector3 origin, direction;
        bool met;
        std::size_t mesh;
        float distance;
    } rays[] = {
        {{0.5f, 0.5f, 5}, {0, 0, -1}, true, 1, 4.0f},  // the front quad, not the hidden one before it
        {{0.5f, 0.5f, -5}, {0, 0, 1}, true, 0, 4.0f},  // from behind: the back quad
        {{3, 0, 5}, {0, 0, -1}, false, 0, 0.0f},       // beside them
        {{0, 0, 0}, {0, 0, 2}, true, 1, 0.5f},         // between them, half a direction to the front
        {{0.2f, 0.2f, 10}, {0, 0, 1}, false, 0, 0.0f}, // away from them
    };
    for (const auto &r : rays) {
        CPickHit hit;
        // Distances are measured in lengths of the direction, which need not be 1: from the origin
        // to z = 1 along (0, 0, 2) is 0.5.
        const bool met = pickInstance(drawing, loaded, instance, CPickRay{r.origin, r.direction}, hit);
        EXPECT_EQ(met, r.met) << r.origin.x << "," << r.origin.y << "," << r.origin.z;
        if (met && r.met) {
            EXPECT_EQ(hit.mesh, r.mesh);
            EXPECT_NEAR(hit.distance, r.distance, 1e-5f);
        }
    }
    // The hidden quad at z = 2 is 3 units from the ray's start, the front one 4, so it wins as
    // soon as it can be met.
    drawing.meshHidden = 1; // hidden meshes drawn as they are: now the nearest
    CPickHit hit;
    ASSERT_TRUE(pickInstance(drawing, loaded, instance, CPickRay{{0.5f, 0.5f, 5}, {0, 0, -1}}, hit));
    EXPECT_EQ(hit.mesh, 2u);
}

// What a ray meets is what is drawn at the Alpha setting: translucent groups are left out
// at 0, drawn opaque at 1 (even a fully transparent one), blended at 2 (where a fully
// transparent one shows nothing), and an alpha-mapped one is left out at 0.
TEST_F(ModelTest, RaysMeetTranslucentGroupsWhereTheyAreDrawn)
{
    const struct {
        const char *what;
        float opacity;
        std::uint32_t flags;
        bool met[3]; // at Alpha 0, 1, 2
    } cases[] = {
        {"opaque", 1.0f, 0, {true, true, true}},
        {"half", 0.5f, 0, {false, true, true}},
        {"clear", 0.0f, 0, {false, true, false}},
        {"alpha map", 1.0f, MATERIAL_ALPHA_MAP, {false, true, true}},
    };
    for (const auto &c : cases) {
        Model model;
        // One default material, altered by each case; the pane names it as number 1.
        model.materials.resize(1);
        model.materials[0].opacity = c.opacity;
        model.materials[0].flags = c.flags;
        model.meshes = {quad("pane", 1, 1)};
        C4dsModelInstance instance;
        ASSERT_EQ(load(writeModel(std::string(c.what) + ".4ds", model), instance), MODEL_OK);
        const C4dsModel &loaded = modelOf(instance);
        for (int alpha = 0; alpha < 3; ++alpha) {
            CRenderContext drawing;
            drawing.shadingAlpha = static_cast<unsigned char>(alpha);
            CPickHit hit;
            EXPECT_EQ(pickInstance(drawing, loaded, instance, CPickRay{{0.5f, 0.5f, 5}, {0, 0, -1}}, hit),
                      c.met[alpha])
                << c.what << " at Alpha " << alpha;
            // The same table is checked against drawnAt(), so picking and the drawing rule cannot
            // drift apart unnoticed.
            EXPECT_EQ(drawnAt(loaded.materials[0], alpha), c.met[alpha]) << c.what << " at Alpha " << alpha;
        }
    }
}

// Real scene models hold occluder frames (type 12): read, kept in the hierarchy, bounded,
// and met by a ray only where they are drawn solid.
TEST_F(ModelTest, OccluderFramesAreReadKeptInTheHierarchyAndPickedWhenSolid)
{
    Model model;
    Mesh house = box("house", 2, 0);
    // The numbers are half sizes: 1.5 around y = 0.5 reaches from -1 to 2, level with the roof of
    // the house.
    Mesh occluder = occluderBox("houseOccluder", {1, 1.5f, 1});
    occluder.parent = 1;
    occluder.position = {0, 0.5f, 0};
    occluder.faces.push_back({0, 1, 8}); // one corner past the eight vertices
    Mesh after;
    after.type = 6;
    after.name = "door";
    after.parent = 2; // hangs on the occluder
    after.position = {0, 1, 0};
    model.meshes = {house, occluder, after};
    C4dsModelInstance instance;
    ASSERT_EQ(load(writeModel("scene.4ds", model), instance), MODEL_OK);
    EXPECT_EQ(warningsAndErrors(),
              std::vector<std::string>{"WARNING: 4ds Model: \"scene.4ds\", Mesh: \"houseOccluder\": Occluder "
                                       "faces name vertices past the list! Faces: 1, vertices: 8!"});
    const C4dsModel &loaded = modelOf(instance);
    ASSERT_EQ(loaded.meshes.size(), 3u);
    EXPECT_TRUE(loaded.meshes[1].isOccluder());
    EXPECT_EQ(loaded.meshes[1].occluder.vertices.size(), 8u);
    // Twelve faces of the box and the bad one added above: a face with an index past the list is
    // kept and only warned about.
    EXPECT_EQ(loaded.meshes[1].occluder.faces.size(), 13u);
    EXPECT_EQ(loaded.meshes[2].name, "door") << "the frame after the occluder is read in its place";
    EXPECT_EQ(instance.meshes[2].parent, 2u);
    // The occluder's 0.5 and the door's own 1 add up, so an occluder passes its placement on like
    // any other parent.
    EXPECT_NEAR(instance.meshes[2].world.m[13], 1.5f, 1e-6f) << "placed under the occluder";
    // Its bounds are its corners (the one past the list is drawn at its origin, inside).
    expectBox(instance.meshes[1].lods[0].bounds, -1, -1, -1, 1, 2, 1);

    // A ray from above meets the house's roof (y = 2) unless the occluder is solid and
    // the house hidden.
    CRenderContext drawing; // occluders drawn as outlines
    const CPickRay down{{0.2f, 10, 0.3f}, {0, -1, 0}};
    CPickHit hit;
    ASSERT_TRUE(pickInstance(drawing, loaded, instance, down, hit));
    EXPECT_EQ(hit.mesh, 0u);
    // Roof and occluder top are both at y = 2, so the house has to be out of the way before a hit
    // can be put down to the occluder.
    instance.meshes[0].hidden = 1;
    drawing.meshHidden = 0;
    EXPECT_FALSE(pickInstance(drawing, loaded, instance, down, hit)) << "outlines are not met";
    drawing.meshOccluders = 1;
    ASSERT_TRUE(pickInstance(drawing, loaded, instance, down, hit));
    EXPECT_EQ(hit.mesh, 1u);
    // From y = 10 down to the occluder's top at y = 2.
    EXPECT_NEAR(hit.distance, 8.0f, 1e-5f);

    // Counts past the file's end are cut to what the bytes left can hold before
    // anything is allocated.
    Model absurd;
    Mesh huge;
    huge.type = 12;
    huge.name = "huge";
    huge.vertexCount = 0xffffffffu;
    huge.faceCount = 0xffffffffu;
    absurd.meshes = {huge};
    C4dsModelInstance other;
    loggedLines.clear();
    EXPECT_EQ(load(writeModel("absurd.4ds", absurd), other), MODEL_OK);
    // Only a few bytes can remain after the two counts, too few for more than one entry, whatever
    // the counts claim.
    EXPECT_LE(modelOf(other).meshes[0].occluder.vertices.size(), 1u);
    EXPECT_LE(modelOf(other).meshes[0].occluder.faces.size(), 1u);
}

// Every model our writer makes for the sample and the city is consistent with itself:
// each face's vertex normals lie on the side its winding faces (the front the viewer
// draws and glTF's importers light), as real models have them.
TEST(WrittenModels, NormalsLieOnTheSideTheWindingFaces)
{
    const std::string root = testing::TempDir() + "written_" + std::to_string(::getpid());
    for (const char *kind : {"sample", "city"}) {
        const std::string folder = root + "/" + kind;
        // Quotes the program and the folder, so that paths with spaces reach the shell as one
        // argument each.
        const std::string command = std::string("'") + QUARLOW_MAKE_SAMPLE + "' " +
                                    (std::string(kind) == "city" ? "--city " : "") + "'" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        int models = 0;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.path().extension() != ".4ds")
                continue;
            platform::CFileBytes bytes;
            ASSERT_EQ(bytes.open(entry.path().string()), platform::FileRead::Whole) << entry.path();
            C4dsModel model;
            model.path = entry.path().string();
            std::vector<std::string> messages;
            std::uint64_t consumed = 0;
            // Calls the reader directly on the bytes, with no models system, textures or GL
            // involved.
            ASSERT_EQ(model.read(bytes.data(), bytes.size(), model.path, messages, consumed), MODEL_OK);
            ++models;
            std::vector<std::string> backwards;
            for (const C4dsMesh &mesh : model.meshes)
                for (const C4dsLod &lod : mesh.standard.lods)
                    for (const C4dsFaceGroup &group : lod.groups)
                        for (const C4dsFaceIndices &f : group.faces) {
                            const C4dsVertex &a = lod.vertices[f.a], &b = lod.vertices[f.b],
                                             &c = lod.vertices[f.c];
                            const float u[3] = {b.position.x - a.position.x, b.position.y - a.position.y,
                                                b.position.z - a.position.z};
                            const float v[3] = {c.position.x - a.position.x, c.position.y - a.position.y,
                                                c.position.z - a.position.z};
                            // The cross product of two edges gives the winding normal. For corners
                            // (0, 0, 0), (1, 0, 0) and (0, 1, 0) it is (0, 0, 1).
                            const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                                u[0] * v[1] - u[1] * v[0]};
                            // Every corner's normal must make a positive dot product with it. Zero
                            // fails too, which also catches faces without area and normals of
                            // length zero.
                            for (const C4dsVertex *corner : {&a, &b, &c})
                                if (n[0] * corner->normal.x + n[1] * corner->normal.y +
                                        n[2] * corner->normal.z <=
                                    0.0f) {
                                    backwards.push_back(mesh.name);
                                    // One bad corner is enough, so a face is counted once and the
                                    // number reported is a number of faces.
                                    break;
                                }
                        }
            EXPECT_TRUE(backwards.empty()) << entry.path() << ": " << backwards.size() << " faces, first in "
                                           << (backwards.empty() ? "" : backwards[0]);
        }
        // Without this, a run that wrote no models would pass with nothing checked.
        EXPECT_GT(models, 4) << kind;
    }
    std::filesystem::remove_all(root);
}
