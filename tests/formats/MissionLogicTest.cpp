/*
 * Builds game files in memory with the gamewriter helpers and checks what the readers for mission
 * logic, effects, text databases and script text references make of them. No file on disk is
 * involved: the writer's bytes go straight into a read call, which fills its object and a list of
 * messages whose prefix tells an error from a warning. Damaged input is made by overwriting bytes
 * at fixed offsets of good output, so a change to the writer's layout also moves what those
 * patches hit. The checks then separate damage that costs one record from damage that refuses the
 * whole input.
 */
#include "formats/MissionLogic.h"
#include "tools/gamewriter/LogicWriter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace scene = gamewriter::scene;
namespace logic = gamewriter::logic;

namespace {

// Returns the first field of that name, or null when there is none. The pointer leads into the
// caller's vector, so that vector must outlive it and stay unchanged.
const CLogicField *field(const std::vector<CLogicField> &fields, const std::string &name)
{
    for (const CLogicField &f : fields)
        if (f.name == name)
            return &f;
    return nullptr;
}

// A missing field gives -12345, a value no check here expects, so the comparison fails with a
// readable number instead of following a null pointer.
double number(const CActorRecord &r, const std::string &name)
{
    const CLogicField *f = field(r.fields, name);
    return f ? f->number : -12345;
}

std::string text(const CActorRecord &r, const std::string &name)
{
    const CLogicField *f = field(r.fields, name);
    return f ? f->text : "<none>";
}

struct Read {
    CMissionLogic logic;
    std::vector<std::string> messages;
    bool ok = false;
};

// Takes the scene through the writer and back through the reader. The file name is fixed because
// the reader quotes it in its messages, and the damaged-record test looks for exactly that name.
Read readScene(const scene::Scene &s)
{
    const std::vector<std::uint8_t> bytes = scene::write(scene::scene(s));
    Read out;
    out.ok = out.logic.read(bytes.data(), bytes.size(), "missions/test/scene2.bin", out.messages);
    return out;
}

// rfind with position 0 can match only at the start, so this counts messages that begin with
// "ERROR: " and ignores warnings and lines that merely contain the word.
int errors(const std::vector<std::string> &messages)
{
    return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                          [](const std::string &m) { return m.rfind("ERROR: ", 0) == 0; }));
}

} // namespace

TEST(MissionLogic, EveryCountedKindReadsBackByItsLayout)
{
    // humanType is left unset for the player and is expected to read back as 1, while the
    // gangster's 16 is set explicitly.
    logic::Human tommy;
    tommy.energy = 300;
    logic::Human gangster;
    gangster.humanType = 16;
    gangster.energy = 100;
    gangster.mass = 75;
    logic::Door lockedDoor;
    lockedDoor.locked = true;
    scene::Scene s;
    s.extra = logic::rootSettings(1.2217305f, 1, 1000);
    scene::Object soundFrame;
    soundFrame.type = 4;
    soundFrame.name = "snd_fountain";
    soundFrame.position = scene::Vec3{1, 2, 3};
    logic::Sound fountain;
    fountain.file = "fountain.wav";
    fountain.radii = {2, 4, 8, 16};
    soundFrame.extra = {logic::sound(fountain)};
    scene::Object dummy;
    dummy.type = 6;
    dummy.name = "gen_people";
    dummy.extra = {logic::dummyBox({-1, -2, -3, 1, 2, 3})};
    s.objects = {soundFrame, dummy};
    // The order matters: the checks below address the records by position, so a new one belongs at
    // the end, with the count of 13 raised. "clock" carries no data, and "strange" has a kind with
    // no name of its own.
    s.extra.push_back(logic::actors({
        {"tommy", ACTOR_PLAYER, logic::player(tommy)},
        {"gangster1", ACTOR_ENEMY, logic::enemy(gangster, "subtitle_add 9990501\r\n", "editor memory")},
        {"trigger1", ACTOR_SCRIPT, logic::script(16, "console_addtext 100\n")},
        {"door1", ACTOR_DOOR, logic::door(lockedDoor)},
        {"car1", ACTOR_CAR, logic::car(40)},
        {"gen_people", ACTOR_PEDESTRIANS, logic::pedestrians({{"czena04.i3d", 3}, {"civil60.I3D", 1}})},
        {"gen_cars", ACTOR_TRAFFIC, logic::traffic({{"fordtco", 2.5f}, {"poli", 0.5f}})},
        {"crate1", ACTOR_PHYSICAL, logic::physical(30)},
        {"tram1", ACTOR_RAILWAY, logic::railway(1, 9.72f)},
        {"pumper1", ACTOR_PUMPER, logic::pumper(1)},
        {"dog1", ACTOR_DOG, logic::dog()},
        {"clock", ACTOR_CLOCK, {}},
        {"strange", 99, {1, 2, 3}},
    }));
    s.extra.push_back(logic::globalScripts({{"GameInitStart", "wait 100\n"}, {"TraffSndSect", "end\n"}}));
    const Read r = readScene(s);
    ASSERT_TRUE(r.ok);
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(r.messages.empty()) << r.messages.front();
    const CMissionLogic &m = r.logic;
    ASSERT_EQ(m.actors.size(), 13u);
    EXPECT_EQ(m.version[0], 5);
    EXPECT_EQ(m.version[1], 10);
    EXPECT_NEAR(m.fieldOfView, 1.2217305f, 1e-6);
    EXPECT_EQ(m.clipFar, 1000.0f);

    EXPECT_EQ(number(m.actors[0], "energy"), 300);
    EXPECT_EQ(number(m.actors[0], "humanType"), 1);
    EXPECT_EQ(number(m.actors[1], "mass"), 75);
    EXPECT_EQ(number(m.actors[1], "humanType"), 16);
    EXPECT_EQ(m.actors[1].script, "subtitle_add 9990501\r\n") << "cut at its first NUL";
    EXPECT_EQ(number(m.actors[2], "inRangeMask"), 16);
    EXPECT_EQ(m.actors[2].script, "console_addtext 100\n");
    EXPECT_EQ(number(m.actors[3], "locked"), 1);
    EXPECT_EQ(text(m.actors[3], "lockedSound"), "d_woodlo.wav") << "junk after the NUL is no part of it";
    EXPECT_EQ(text(m.actors[4], "state"), "compressed, 40 bytes");
    const CLogicField *models = field(m.actors[5].fields, "models");
    // Stops the test on null, since the lines below dereference the pointer.
    ASSERT_TRUE(models);
    ASSERT_EQ(models->items.size(), 2u);
    // Each item is itself a list of fields, so the same lookup works one level down.
    EXPECT_EQ(field(models->items[0], "model")->text, "czena04.i3d");
    EXPECT_EQ(field(models->items[0], "weight")->number, 3);
    EXPECT_EQ(field(models->items[1], "model")->text, "civil60.I3D");
    const CLogicField *vehicles = field(m.actors[6].fields, "vehicles");
    ASSERT_TRUE(vehicles);
    ASSERT_EQ(vehicles->items.size(), 2u);
    EXPECT_EQ(field(vehicles->items[1], "model")->text, "poli");
    EXPECT_EQ(field(vehicles->items[1], "police")->number, 1);
    EXPECT_EQ(number(m.actors[7], "mass"), 30);
    // number() returns a double; narrowing it back lets the value be compared with 9.72f at float
    // precision.
    EXPECT_FLOAT_EQ(static_cast<float>(number(m.actors[8], "maxSpeed")), 9.72f);
    EXPECT_EQ(number(m.actors[9], "station"), 1);
    EXPECT_EQ(number(m.actors[10], "attackRadius"), 20);
    EXPECT_TRUE(m.actors[11].fields.empty());
    // A kind without a name is shown by its number, and its bytes are kept as they came.
    EXPECT_EQ(actorKindName(m.actors[12].kind), "kind 99");
    EXPECT_EQ(m.actors[12].data, (std::vector<unsigned char>{1, 2, 3}));

    ASSERT_EQ(m.globalScripts.size(), 2u);
    EXPECT_EQ(m.globalScripts[0].name, "GameInitStart");
    EXPECT_EQ(m.globalScripts[1].text, "end\n");

    ASSERT_EQ(m.sounds.size(), 1u);
    EXPECT_EQ(m.sounds[0].file, "fountain.wav");
    EXPECT_EQ(m.sounds[0].radii[3], 16);
    EXPECT_TRUE(m.sounds[0].loop);
    ASSERT_EQ(m.frames.size(), 2u);
    EXPECT_EQ(m.frames[0].name, "snd_fountain");
    EXPECT_EQ(m.frames[0].sound, 0);
    EXPECT_EQ(m.frames[0].position.z, 3);
    EXPECT_TRUE(m.frames[1].hasBox);
    EXPECT_EQ(m.frames[1].box[5], 3);
    // Objects are counted by type: one sound frame of type 4 and one dummy of type 6. at() throws
    // on a missing type, which also fails the test.
    EXPECT_EQ(m.frameTypes.at(4), 1u);
    EXPECT_EQ(m.frameTypes.at(6), 1u);
}

// Each case puts the damaged record between two good ones, so reading "crate" correctly proves
// that the reader found the start of the next record.
TEST(MissionLogic, ADamagedRecordIsOneErrorAndTheRestIsRead)
{
    struct Case {
        const char *what;
        logic::Actor damaged;
        const char *says;
    };
    std::vector<std::uint8_t> longScript = logic::script(0, "console_addtext 100\n");
    longScript[10] = 0xff; // the script's length, now beyond the data
    longScript[11] = 0xff;
    std::vector<std::uint8_t> manyModels = logic::pedestrians({{"a.i3d", 1}});
    // Bytes 29 and 32 are the lowest and highest of a little-endian 32-bit count, so 1 becomes
    // 0x7f0000ff, still positive if taken as signed.
    manyModels[29] = 0xff; // a count the data cannot hold
    manyModels[32] = 0x7f;
    const Case cases[] = {
        {"short door",
         {"door1", ACTOR_DOOR, std::vector<std::uint8_t>(12, 0)},
         "holds 12 bytes where a door needs at least 70"},
        {"script past its data",
         {"trigger", ACTOR_SCRIPT, longScript},
         "its script runs past the end of its data"},
        {"too many models", {"gen", ACTOR_PEDESTRIANS, manyModels}, "models where its data holds"},
    };
    for (const Case &c : cases) {
        scene::Scene s;
        s.extra.push_back(logic::actors(
            {{"before", ACTOR_CLOCK, {}}, c.damaged, {"crate", ACTOR_PHYSICAL, logic::physical(20)}}));
        const Read r = readScene(s);
        ASSERT_TRUE(r.ok) << c.what;
        ASSERT_EQ(r.messages.size(), 1u) << c.what;
        EXPECT_EQ(errors(r.messages), 1) << c.what;
        // Messages count records from 1, so actors[1] is reported as record 2.
        EXPECT_NE(
            r.messages[0].find("\"missions/test/scene2.bin\": actor record 2 \"" + c.damaged.frame + "\""),
            std::string::npos)
            << r.messages[0];
        EXPECT_NE(r.messages[0].find(c.says), std::string::npos) << r.messages[0];
        ASSERT_EQ(r.logic.actors.size(), 3u) << c.what;
        // The damaged record keeps its place in the list, which is why "crate" is still at index
        // 2.
        EXPECT_TRUE(r.logic.actors[1].damaged);
        EXPECT_EQ(r.logic.actors[1].data, c.damaged.data) << "its bytes are kept";
        EXPECT_EQ(number(r.logic.actors[2], "mass"), 20) << c.what;
    }

    // A record that claims more than its list holds ends the list with one line.
    scene::Scene s;
    scene::Chunk list = logic::actors({{"ok", ACTOR_CLOCK, {}}, {"cut", ACTOR_CLOCK, {}}});
    // Only the stated size changes, not the contents. Where the next record would start is then
    // unknown, so unlike the cases above the cut record is not kept and one actor remains.
    list.children[1].size = 5000;
    s.extra.push_back(list);
    const Read r = readScene(s);
    EXPECT_EQ(r.logic.actors.size(), 1u);
    EXPECT_EQ(errors(r.messages), 1);
}

TEST(MissionLogic, EffectsAreReadWithinTheRootAsTheGameReadsThem)
{
    std::vector<std::string> messages;
    CEffects effects;
    const std::vector<std::uint8_t> two = logic::effects({{{1, 2, 3}, 38}, {{4, 5, 6}, 5}});
    ASSERT_TRUE(effects.read(two.data(), two.size(), "effects.bin", messages));
    ASSERT_EQ(effects.placements.size(), 2u);
    EXPECT_EQ(effects.placements[0].effectType, 38u);
    EXPECT_EQ(effects.placements[1].position().y, 5);
    EXPECT_TRUE(messages.empty());

    // A root that claims only its header: the records after it are not the game's.
    const std::vector<std::uint8_t> claimsNothing = logic::effects({{{1, 2, 3}, 38}}, 6);
    // The same object is read again: its two earlier placements must be gone, so a read replaces
    // what was there before.
    ASSERT_TRUE(effects.read(claimsNothing.data(), claimsNothing.size(), "effects.bin", messages));
    EXPECT_TRUE(effects.placements.empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("WARNING: ", 0), 0u);

    messages.clear();
    std::vector<std::uint8_t> wrongRoot = two;
    // A changed first byte makes the read fail, whereas records beyond the root's claimed size
    // only bring a warning.
    wrongRoot[0] = 0x65;
    EXPECT_FALSE(effects.read(wrongRoot.data(), wrongRoot.size(), "effects.bin", messages));
    EXPECT_EQ(errors(messages), 1);
}

TEST(MissionLogic, TextDatabasesDecodeTheirCodePageAndSeekByOffset)
{
    std::vector<std::string> messages;
    CTextDatabase db;
    // Byte 0x92 is the right single quotation mark in windows-1252, hence U+2019 below. The "~" is
    // passed through unchanged, and as no hex digit it also ends the \x92 escape.
    const std::vector<std::uint8_t> english =
        logic::textDatabase({{100, "Mafia"}, {2000, "Open door"}, {9990501, "Great, thanks\x92~Bye"}});
    ASSERT_TRUE(db.read(english.data(), english.size(), "textdb_en.def", codePageOfLanguage("en"), messages));
    EXPECT_TRUE(messages.empty());
    ASSERT_TRUE(db.find(9990501));
    EXPECT_EQ(*db.find(9990501), "Great, thanks\u2019~Bye");
    // This ID is not in the list given above, yet it finds a closing entry; 101, which is absent
    // as well, gives null.
    EXPECT_EQ(*db.find(99999999), "EndOfFile!");
    EXPECT_FALSE(db.find(101));

    // In windows-1251 these five bytes are U+041C, U+0430, U+0444, U+0456 and U+044F. Read as
    // windows-1252 they would be accented Latin letters and signs, so the check shows that the
    // language picks the code page.
    const std::vector<std::uint8_t> ukrainian = logic::textDatabase({{95, "\xcc\xe0\xf4\xb3\xff"}});
    ASSERT_TRUE(
        db.read(ukrainian.data(), ukrainian.size(), "textdb_ua.def", codePageOfLanguage("ua"), messages));
    EXPECT_EQ(*db.find(95), "\u041c\u0430\u0444\u0456\u044f");

    std::vector<std::uint8_t> outside = english;
    outside[12] = 0xff; // the first text's offset, past the end
    outside[13] = 0xff;
    // One bad offset loses only its own text, so the read still succeeds. The messages have not
    // been cleared since the first read, so the single error also shows that the two good
    // databases brought none.
    ASSERT_TRUE(db.read(outside.data(), outside.size(), "textdb_en.def", "windows-1252", messages));
    EXPECT_FALSE(db.find(100));
    EXPECT_EQ(errors(messages), 1);

    messages.clear();
    std::vector<std::uint8_t> tooMany = english;
    // 0x40 in the top byte of the little-endian count adds 1,073,741,824. Unlike a bad offset,
    // this refuses the whole database.
    tooMany[3] = 0x40; // a count of a billion entries
    EXPECT_FALSE(db.read(tooMany.data(), tooMany.size(), "textdb_en.def", "windows-1252", messages));
    EXPECT_EQ(errors(messages), 1);
}

TEST(MissionLogic, ScriptsNameTextsByNumberInTheCommandsThatTakeThem)
{
    // The cases cover leading blanks and mixed case, a number in a comment, a command after
    // "event", and a second argument that is no text. Numbers after commands such as wait or
    // setcompass are not text IDs, and neither is one with a fraction.
    const struct {
        const char *script;
        std::vector<std::uint32_t> ids;
    } cases[] = {
        {"subtitle_add 9990501\r\n", {9990501}},
        {"  Console_AddText 100 // 200 is a comment\n", {100}},
        {"event use_ab 2000\n", {2000}},
        {"human_talk 8990111, 2\nsetcompass 100\n", {8990111}},
        {"wait 9990501\nfindactor 5, zlodej\n", {}},
        {"mission_objectives 4051.5\n", {}},
    };
    for (const auto &c : cases) {
        std::vector<std::uint32_t> ids;
        for (const CTextReference &ref : textReferences(c.script))
            ids.push_back(ref.id);
        EXPECT_EQ(ids, c.ids) << c.script;
    }
    const std::string script = "x\nsubtitle_add 9990501\n";
    const std::vector<CTextReference> refs = textReferences(script);
    ASSERT_EQ(refs.size(), 1u);
    // The offset counts from the start of the whole script, not of its line: 2 characters for
    // "x\n" and 13 for "subtitle_add " give 15, with a length of 7.
    EXPECT_EQ(script.substr(refs[0].offset, refs[0].length), "9990501");
}
