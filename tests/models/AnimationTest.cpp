#include "engine/CFilesystem.h"
#include "engine/CIni.h"
#include "engine/CLogger.h"
#include "math/CFrustum.h"
#include "models/C5dsAnimation.h"
#include "models/CModels.h"
#include "models/Skinning.h"
#include "render/CMaps.h"
#include "render/CRenderer.h"
#include "tools/gamewriter/FiveDsWriter.h"
#include "tools/gamewriter/FourDsWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace fd = gamewriter::fiveds;
namespace fs4 = gamewriter::fourds;

namespace {

// Everything one read gives back, so that a test can check the result, the error and the warnings
// together.
struct Read {
    bool ok = false;
    std::string error;
    std::vector<std::string> warnings;
    C5dsAnimation animation;
};

Read readBytes(const std::vector<std::uint8_t> &bytes)
{
    Read r;
    r.ok = r.animation.read(bytes.data(), bytes.size(), "a.5ds", r.warnings);
    // A refusal is the reader's last line; what it said before it stays with the warnings.
    if (!r.ok && !r.warnings.empty()) {
        r.error = r.warnings.back();
        r.warnings.pop_back();
    }
    return r;
}

// Goes through the writer's bytes, so the writer and the reader are tested as a pair; damage the
// writer cannot express is patched into the bytes and given to readBytes.
Read readAnimation(const fd::Animation &a) { return readBytes(fd::write(a)); }

// Uses EXPECT because gtest's ASSERT macros return without a value and so work only in void
// functions. After a failed read the test is marked as failed but still gets the model back.
C4dsModel readModel(const fs4::Model &model)
{
    const std::vector<std::uint8_t> bytes = fs4::write(model);
    C4dsModel out;
    out.path = "m.4ds";
    std::vector<std::string> messages;
    std::uint64_t consumed = 0;
    EXPECT_EQ(out.read(bytes.data(), bytes.size(), "m.4ds", messages, consumed), MODEL_OK);
    return out;
}

// A rotation about a unit axis, w first as the file stores it. Degrees times pi / 360 is the half
// angle in radians: 90 degrees about y gives about (0.707, 0, 0.707, 0).
fd::Quat about(float degrees, float x, float y, float z)
{
    const float half = degrees * 3.14159265f / 360.0f;
    return {std::cos(half), x * std::sin(half), y * std::sin(half), z * std::sin(half)};
}

} // namespace

TEST(Animation, ReadsWhatTheWriterWrote)
{
    const Read r = readAnimation(fd::walk());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.animation.version, 20);
    EXPECT_EQ(r.animation.endFrame, 24);
    EXPECT_FLOAT_EQ(r.animation.seconds(), 0.96f);
    ASSERT_EQ(r.animation.tracks.size(), 11u);
    const C5dsTrack &thigh = r.animation.tracks[0];
    EXPECT_EQ(thigh.name, "l_thigh");
    EXPECT_EQ(thigh.flags, TRACK_ROTATION);
    EXPECT_EQ(thigh.rotation.frames, (std::vector<std::uint16_t>{0, 6, 12, 18, 24}));
    // Stored w first.
    const fd::Quat stored = about(30, 1, 0, 0);
    EXPECT_FLOAT_EQ(thigh.rotation.values[0].w, stored[0]);
    EXPECT_FLOAT_EQ(thigh.rotation.values[0].x, stored[1]);
    const C5dsTrack *base = r.animation.findTrack("base");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->flags, TRACK_ROTATION | TRACK_POSITION);
    EXPECT_EQ(base->position.frames.size(), 5u); // an odd count: no padding word
    EXPECT_EQ(base->rotation.frames.size(), 2u); // an even count: a padding word
    EXPECT_FLOAT_EQ(base->position.values[1].y, 1.0f);
    const C5dsTrack *notify = r.animation.findTrack("notify");
    ASSERT_NE(notify, nullptr);
    ASSERT_EQ(notify->events.size(), 2u);
    EXPECT_EQ(notify->events[1].frame, 18);
    EXPECT_EQ(notify->events[1].number, 2);

    // Named events, no shipped file's: an even count has a padding word before the
    // text offsets, an odd one none.
    fd::Animation named = fd::walk();
    named.tracks[0].namedEvents = {{3, "door"}, {9, "shout"}};
    named.tracks[1].namedEvents = {{1, "a"}, {2, "bb"}, {4, "ccc"}};
    const Read n = readAnimation(named);
    ASSERT_TRUE(n.ok) << n.error;
    EXPECT_EQ(n.animation.tracks[0].flags, TRACK_ROTATION | TRACK_NAMED_EVENTS);
    using Named = std::vector<std::pair<std::uint16_t, std::string>>;
    EXPECT_EQ(n.animation.tracks[0].namedEvents, (Named{{3, "door"}, {9, "shout"}}));
    EXPECT_EQ(n.animation.tracks[1].namedEvents, (Named{{1, "a"}, {2, "bb"}, {4, "ccc"}}));
}

// A damaged file is one ERROR line naming it, whatever the damage; shared bodies are
// read, within a bound.
TEST(Animation, DamagedFilesAreRefusedWithOneLine)
{
    const std::vector<std::uint8_t> good = fd::write(fd::walk());
    auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        std::vector<std::uint8_t> out = good;
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        return out;
    };
    fd::Animation unknownFlag = fd::walk();
    unknownFlag.tracks[2].extraFlags = 0x40;
    fd::Animation backwards = fd::walk();
    backwards.tracks[0].rotation.frames = {0, 12, 6, 18, 24};
    fd::Animation forged = fd::walk(); // a name that would start a line of its own
    forged.tracks[0].name = "l_thigh\nERROR: forged";
    forged.tracks[0].extraFlags = 0x80;
    fd::Animation hd2 = fd::walk();
    hd2.version = 122;
    // The first body's rotation count: huge (its frames past the end too), or one
    // whose frames fit in the file while its values do not.
    const std::uint32_t firstBody = 18u + good[18 + 8] + (good[18 + 9] << 8);
    const std::size_t framesFit = (good.size() - (firstBody + 6)) / 4;
    ASSERT_LT(framesFit, 0xffffu);
    const struct {
        const char *what;
        std::vector<std::uint8_t> bytes;
        const char *error;
    } cases[] = {
        {"too short", std::vector<std::uint8_t>(good.begin(), good.begin() + 10),
         "Too short to be an animation"},
        {"magic", patched(0, {'4', 'D', 'S', 0}), "Not a 5DS animation"},
        {"version", fd::write(hd2), "Invalid 5ds animation version: 122, supported version: 20"},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 40), "The file is cut short"},
        {"table", patched(18, {0xff, 0x7f}), "The table of 32767 tracks lies past the end"},
        {"name in table", patched(18 + 4, {4, 0, 0, 0}), "The name of track 0 lies outside the file"},
        {"body outside", patched(18 + 8, {0xff, 0xff, 0, 0}),
         "The body of track \"l_thigh\" lies outside the file"},
        // Offset 8 is the body offset itself: read as flags it is 8, a scale channel.
        {"body in the table", patched(18 + 8, {8, 0, 0, 0}),
         "The body of track \"l_thigh\" lies outside the file"},
        {"keys past the end", patched(firstBody + 4, {0xff, 0xff}), "the rotation keys lie past the end"},
        {"values past the end",
         patched(firstBody + 4,
                 {static_cast<std::uint8_t>(framesFit & 0xff), static_cast<std::uint8_t>(framesFit >> 8)}),
         "the rotation keys lie past the end"},
        {"flags", fd::write(unknownFlag), "Track \"l_shin\" has unknown flags: 0x44"},
        {"backwards", fd::write(backwards), "Track \"l_thigh\": the rotation frames run backwards"},
        {"forged line", fd::write(forged), "Track \"l_thigh\\nERROR: forged\" has unknown flags: 0x84"},
    };
    for (const auto &c : cases) {
        Read r = readBytes(c.bytes);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error.rfind("ERROR: 5ds Animation: \"a.5ds\": ", 0), 0u) << c.what << ": " << r.error;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.what << ": " << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.what;
        EXPECT_TRUE(r.animation.tracks.empty()) << c.what;
    }
    // A header that claims more than the file holds, while everything it names lies
    // within the file (one of the game's own animations: 6 bytes more), reads with one
    // warning, whatever the claim.
    for (std::uint32_t more : {6u, 1u << 30}) {
        fd::Animation overclaimed = fd::walk();
        overclaimed.payloadSize = static_cast<std::uint32_t>(good.size() - 18) + more;
        const Read r = readAnimation(overclaimed);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.animation.tracks.size(), 11u);
        ASSERT_EQ(r.warnings.size(), 1u);
        EXPECT_EQ(
            r.warnings[0].rfind("WARNING: 5ds Animation: \"a.5ds\": Its header claims a payload of ", 0), 0u)
            << r.warnings[0];
    }

    // Many entries sharing one body decode, and the work stays bounded: 2,000 entries
    // on one body of 2,000 keys would be 4 million keys from a 40 KB file.
    fd::Animation shared;
    shared.endFrame = 10;
    fd::Track big;
    big.name = "big";
    for (std::uint16_t f = 0; f < 2000; ++f) {
        big.position.frames.push_back(f);
        big.position.values.push_back({0, 0, 0});
    }
    shared.tracks.assign(2000, big);
    shared.shareFirstBody = true;
    const Read bounded = readAnimation(shared);
    EXPECT_FALSE(bounded.ok);
    EXPECT_NE(bounded.error.find("more keys than the file can hold"), std::string::npos) << bounded.error;
    shared.tracks.resize(3);
    EXPECT_TRUE(readAnimation(shared).ok) << "a few entries may share a body";

    // Entries sharing one name: a few read, thousands sharing a long one would copy far
    // more than the file holds and are refused.
    fd::Animation named;
    named.endFrame = 10;
    fd::Track t;
    t.name = "base";
    t.position.frames = {0};
    t.position.values = {{0, 0, 0}};
    named.tracks.assign(3, t);
    named.shareFirstName = true;
    const Read few = readAnimation(named);
    ASSERT_TRUE(few.ok) << few.error;
    EXPECT_EQ(few.animation.tracks[2].name, "base");
    named.tracks.assign(5000, t);
    named.tracks[0].name.assign(100000, 'n');
    named.shareFirstBody = true;
    const Read many = readAnimation(named);
    EXPECT_FALSE(many.ok);
    EXPECT_NE(many.error.find("Its track names repeat beyond what the file holds"), std::string::npos)
        << many.error;

    // A value that is no number skips its channel with a warning; the file still reads.
    fd::Animation nan = fd::walk();
    nan.tracks[1].rotation.values[2][1] = std::numeric_limits<float>::quiet_NaN();
    const Read skipped = readAnimation(nan);
    ASSERT_TRUE(skipped.ok) << skipped.error;
    EXPECT_TRUE(skipped.animation.tracks[1].rotation.empty());
    ASSERT_EQ(skipped.warnings.size(), 1u);
    EXPECT_NE(skipped.warnings[0].find("Track: \"r_thigh\""), std::string::npos) << skipped.warnings[0];
}

TEST(Animation, SamplingFollowsTheGamesRules)
{
    fd::Animation a;
    a.endFrame = 20;
    fd::Track t;
    t.name = "t";
    t.position.frames = {2, 10, 10, 14};
    // The first and last keys differ from the rest value and from each other.
    t.position.values = {fd::Vec3{1, 0, 0}, fd::Vec3{5, 0, 0}, fd::Vec3{8, 0, 0}, fd::Vec3{3, 0, 0}};
    // Neighbours of opposite sign: the shorter arc is 90 degrees, not 270.
    const fd::Quat q0 = about(0, 0, 1, 0), q1 = about(90, 0, 1, 0);
    t.rotation.frames = {0, 10};
    t.rotation.values = {q0, {-q1[0], -q1[1], -q1[2], -q1[3]}};
    a.tracks = {t};
    const Read r = readAnimation(a);
    ASSERT_TRUE(r.ok) << r.error;
    const C5dsTrack &track = r.animation.tracks[0];
    auto at = [&](float frame) {
        CFramePose pose;
        pose.scale = CVector3(2, 2, 2); // a rest value no key replaces
        pose.position = CVector3(-7, 0, 0);
        sampleTrack(track, frame, pose);
        return pose;
    };
    EXPECT_FLOAT_EQ(at(0).position.x, 1) << "before the first key: its value";
    EXPECT_FLOAT_EQ(at(6).position.x, 4.5f) << "linear towards the later of the repeated frame's keys";
    EXPECT_FLOAT_EQ(at(10).position.x, 8) << "on a repeated frame the later key wins";
    EXPECT_FLOAT_EQ(at(12).position.x, 5.5f);
    EXPECT_FLOAT_EQ(at(30).position.x, 3) << "after the last key: its value";
    EXPECT_FLOAT_EQ(at(12).scale.x, 2) << "an untracked channel keeps its rest value";
    const CQuaternion half = at(5).rotation;
    const float angle = 2 * std::acos(std::fabs(half.w)) * 180 / 3.14159265f;
    EXPECT_NEAR(angle, 45, 1e-3) << "halfway along the shorter arc";
    EXPECT_FLOAT_EQ(animationFrameAt(r.animation, 400), 10);
    EXPECT_FLOAT_EQ(animationFrameAt(r.animation, 10000), 20) << "playback stops at the end frame";
}

// One path for rest values and keys: the model posed at a time equals the same model
// whose frames rest at that time's values, matrix for matrix.
TEST(Animation, APoseIsTheModelAtRestWithThatTimesValues)
{
    const fs4::Model character = fs4::character("skin.bmp");
    const C4dsModel model = readModel(character);
    const Read r = readAnimation(fd::walk());
    ASSERT_TRUE(r.ok);
    const CAnimationBinding binding = bindAnimation(r.animation, model);
    EXPECT_EQ(binding.matched, 11u);
    EXPECT_TRUE(binding.unmatched.empty());
    // The times cover the start, a point between keys (130 ms is frame 3.25), a key frame (480 ms
    // is frame 12) and a time past the end of the 960 ms.
    for (float ms : {0.0f, 130.0f, 480.0f, 5000.0f}) {
        const std::vector<CFramePose> pose =
            poseAt(r.animation, binding, model, animationFrameAt(r.animation, ms));
        C4dsModelInstance posed;
        model.setUpInstance(&posed);
        applyPose(model, pose, posed);

        fs4::Model atRest = character;
        // The pose has one entry for each mesh, in the model's mesh order, and the written model
        // keeps that order, so one index serves both. The rotation is turned from named fields
        // into w-first order.
        for (std::size_t i = 0; i < atRest.meshes.size(); ++i) {
            atRest.meshes[i].position = {pose[i].position.x, pose[i].position.y, pose[i].position.z};
            atRest.meshes[i].rotationWxyz = {pose[i].rotation.w, pose[i].rotation.x, pose[i].rotation.y,
                                             pose[i].rotation.z};
            atRest.meshes[i].scale = {pose[i].scale.x, pose[i].scale.y, pose[i].scale.z};
        }
        const C4dsModel rest = readModel(atRest);
        C4dsModelInstance still;
        rest.setUpInstance(&still);
        // Compared by bytes, with no tolerance: a pose that built its matrices by another sequence
        // of operations could differ in the last bit and fail here.
        for (std::size_t i = 0; i < model.meshes.size(); ++i)
            EXPECT_EQ(std::memcmp(posed.meshes[i].world.m, still.meshes[i].world.m, sizeof(float) * 16), 0)
                << model.meshes[i].name << " at " << ms << " ms";
    }
    // At frame 12 the left thigh has swung back: the foot lies behind the hips (-z).
    C4dsModelInstance instance;
    model.setUpInstance(&instance);
    applyPose(model, poseAt(r.animation, binding, model, 12), instance);
    int foot = -1;
    model.findMesh("l_foot", &foot);
    ASSERT_GE(foot, 0);
    // The resting height along z comes from a fresh instance, since the one above has already been
    // posed.
    const float restZ = [&] {
        C4dsModelInstance still;
        model.setUpInstance(&still);
        return still.meshes[static_cast<std::size_t>(foot)].world.m[14];
    }();
    EXPECT_GT(std::fabs(instance.meshes[static_cast<std::size_t>(foot)].world.m[14] - restZ), 0.1f);
}

// The game's character animations carry the female skeleton's tracks too ("basW"):
// they drive nothing on a male model and change nothing of its pose.
TEST(Animation, ASecondSkeletonsTracksDriveNothing)
{
    const C4dsModel model = readModel(fs4::character("skin.bmp"));
    const Read one = readAnimation(fd::walk()), two = readAnimation(fd::withSecondSkeleton(fd::walk()));
    ASSERT_TRUE(one.ok && two.ok) << two.error;
    ASSERT_GT(two.animation.tracks.size(), one.animation.tracks.size());
    const CAnimationBinding plain = bindAnimation(one.animation, model),
                            both = bindAnimation(two.animation, model);
    // The extra tracks must alter neither the number of matches nor which track drives which mesh;
    // each of them ends up in the unmatched list.
    EXPECT_EQ(both.matched, plain.matched);
    EXPECT_EQ(both.trackOfMesh, plain.trackOfMesh);
    EXPECT_EQ(both.unmatched.size(), two.animation.tracks.size() - one.animation.tracks.size());
    for (const std::string &name : both.unmatched)
        EXPECT_EQ(name.back(), 'W') << name;
    const std::vector<CFramePose> a = poseAt(one.animation, plain, model, 12),
                                  b = poseAt(two.animation, both, model, 12);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(CFramePose)), 0) << model.meshes[i].name;
}

// An animated instance's bounds hold every pose, so culling never drops it mid-motion.
TEST(Animation, BoundsCoverTheMotion)
{
    fs4::Model prop;
    prop.meshes = {fs4::box("arm", 1, 0)};
    // Moving one vertex out to x = 3 makes the box lopsided: at rest it reaches about -1 on the
    // other side, so only a turn can bring the bounds to -3.
    prop.meshes[0].lods[0].vertices[0].position = {3, 0, 0}; // reaches out along x
    const C4dsModel model = readModel(prop);
    const Read r = readAnimation(fd::spin("arm"));
    ASSERT_TRUE(r.ok);
    const CAnimationBinding binding = bindAnimation(r.animation, model);
    C4dsModelInstance instance;
    model.setUpInstance(&instance);
    EXPECT_LT(instance.bounds.min.x, -0.9f);
    EXPECT_GT(instance.bounds.min.x, -1.1f);
    coverMotion(model, r.animation, binding, instance);
    EXPECT_LT(instance.bounds.min.x, -2.9f) << "turned half round, the arm reaches -x";
    EXPECT_GT(instance.bounds.max.y, 1.4f) << "and it bobs up";
    // The level's own bounds have to widen too, not just the instance's: a quarter turn carries
    // the long arm from x to -z.
    EXPECT_LT(instance.meshes[0].lods[0].bounds.min.z, -2.9f);
    // Widening the bounds goes through the motion but must not leave the instance in one of its
    // poses.
    EXPECT_FLOAT_EQ(instance.meshes[0].world.m[13], 0) << "left at rest";
}

// A skinned level follows its joints: at rest its vertices are as stored; posed, a
// vertex bound to a joint moves as the joint does, one of the mesh's own stays.
TEST(Animation, SkinnedVerticesFollowTheirJoints)
{
    const C4dsModel model = readModel(fs4::character("skin.bmp"));
    ASSERT_EQ(model.meshes[0].name, "base");
    // The layout has one entry for each stored vertex, naming the mesh that vertex follows, or -1
    // for the skinned mesh itself.
    const std::vector<CSkinVertex> layout = skinLayout(model, 0, 0);
    ASSERT_EQ(layout.size(), model.meshes[0].standard.lods[0].vertices.size());
    EXPECT_EQ(layout[0].joint, -1) << "the hips follow the mesh itself";
    int thigh = -1;
    model.findMesh("l_thigh", &thigh);
    // Finds the first vertex tied to the thigh. If there is none the loop stops at the size, and
    // the assertion after it keeps that from being used as an index.
    std::size_t onThigh = 0;
    while (onThigh < layout.size() && layout[onThigh].joint != thigh)
        ++onThigh;
    ASSERT_LT(onThigh, layout.size());

    C4dsModelInstance instance;
    model.setUpInstance(&instance);
    std::vector<float> moved;
    skinnedVertices(model, 0, 0, instance, moved);
    const std::vector<C4dsVertex> &stored = model.meshes[0].standard.lods[0].vertices;
    // Eight floats for each vertex, position first, with room for one vertex more than the level
    // stores.
    ASSERT_EQ(moved.size(), (stored.size() + 1) * 8);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_NEAR(moved[i * 8], stored[i].position.x, 1e-5f);
        EXPECT_NEAR(moved[i * 8 + 1], stored[i].position.y, 1e-5f);
    }

    const Read walk = readAnimation(fd::walk());
    const CAnimationBinding binding = bindAnimation(walk.animation, model);
    // The same instance goes from rest to frame 12; the call after this fills moved again from its
    // new matrices.
    applyPose(model, poseAt(walk.animation, binding, model, 12), instance);
    skinnedVertices(model, 0, 0, instance, moved);
    // Where the thigh's joint now takes the stored point, in the mesh's space.
    const CVector3 p = stored[onThigh].point();
    CVector3 inModel = CVector3::transformed(p, instance.meshes[0].modelSpace);
    // The link between vertex and joint is taken at rest, so a second, unposed instance supplies
    // the resting matrices.
    C4dsModelInstance rest;
    model.setUpInstance(&rest);
    CMatrix4 restInverse;
    CMatrix4::invert(rest.meshes[static_cast<std::size_t>(thigh)].modelSpace, restInverse);
    // The stored point goes from mesh space to model space and then into the thigh's own space,
    // all at rest. There it stays fixed while the thigh moves, so the posed thigh matrix below
    // carries it to its new place, and the mesh's posed inverse brings it back into mesh space.
    const CVector3 atRestOnJoint =
        CVector3::transformed(CVector3::transformed(p, rest.meshes[0].modelSpace), restInverse);
    inModel =
        CVector3::transformed(atRestOnJoint, instance.meshes[static_cast<std::size_t>(thigh)].modelSpace);
    const CVector3 expected = CVector3::transformed(inModel, instance.meshes[0].modelSpaceInverse);
    EXPECT_NEAR(moved[onThigh * 8], expected.x, 1e-4f);
    EXPECT_NEAR(moved[onThigh * 8 + 1], expected.y, 1e-4f);
    EXPECT_NEAR(moved[onThigh * 8 + 2], expected.z, 1e-4f);
    // Without a visible move the comparisons above would also pass for a skin that had never left
    // its rest position.
    EXPECT_GT(std::fabs(moved[onThigh * 8 + 2] - stored[onThigh].position.z), 0.05f) << "the leg swung";
    EXPECT_FLOAT_EQ(moved[0], stored[0].position.x) << "the hips stay";
}
