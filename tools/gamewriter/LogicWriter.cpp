/*
 * Builds the binary payloads and chunks that describe a scene's logic: actor data, scripts,
 * sounds, effects and the text table. Most functions fill a ByteWriter of their own in a fixed
 * field order and return its bytes, while others return scene::Chunk values for a caller to place
 * in a larger tree. actors() joins the two kinds by wrapping an actor's ready-made bytes in a
 * record with its frame and kind. program() is the shared script layout, used by enemy(), script()
 * and globalScripts(). The functions keep nothing between calls, so they can be called in any
 * order.
 */
#include "tools/gamewriter/LogicWriter.h"

#include "tools/gamewriter/ByteWriter.h"

namespace gamewriter {
namespace logic {

namespace {

void fixed(ByteWriter &w, const std::string &text, std::size_t width)
{
    // Keeps at most width - 1 characters so that the NUL always fits. In a 16-byte field an
    // 8-character name is followed by the NUL and 7 junk bytes, and a 20-character name is cut to
    // 15.
    std::string field = text.substr(0, width - 1);
    field.push_back('\0');
    field.resize(width, '\xCD'); // what follows the NUL is junk in real files
    w.raw(field.data(), width);
}

// Writes the block that opens both player() and enemy(): one byte, two 32-bit words and 16 floats,
// 73 bytes in all. The fields have no tags, so their position alone identifies them.
void humanStats(ByteWriter &w, const Human &h)
{
    w.u8(6);
    w.u32(h.humanType);
    w.u32(h.voice);
    // The single `limbs` value fills four consecutive slots.
    for (float v :
         {h.strength, h.energy, h.limbs, h.limbs, h.limbs, h.limbs, h.reactions, h.speed, h.aggressivity,
          h.intelligence, h.shooting, h.sight, h.hearing, h.driving, h.mass, h.morale})
        w.f32(v);
}

scene::Chunk chunk(std::uint16_t type, std::vector<std::uint8_t> payload)
{
    return scene::Chunk{type, std::move(payload), {}, std::nullopt};
}

} // namespace

std::vector<std::uint8_t> program(const std::string &firstString, const std::string &text,
                                  const std::string &junk)
{
    ByteWriter w;
    w.u8(1);
    // Both strings are preceded by a 32-bit byte count and have no terminator, so an empty first
    // string still takes four bytes.
    w.u32(static_cast<std::uint32_t>(firstString.size()));
    w.raw(firstString.data(), firstString.size());
    std::string body = text;
    // The stated length covers the NUL and the junk too: text "ab" with junk "xyz" is written as
    // length 6. Without junk no NUL is added.
    if (!junk.empty()) {
        body.push_back('\0');
        body += junk;
    }
    w.u32(static_cast<std::uint32_t>(body.size()));
    w.raw(body.data(), body.size());
    return w.bytes;
}

std::vector<std::uint8_t> player(const Human &human)
{
    ByteWriter w;
    humanStats(w, human);
    return w.bytes;
}

std::vector<std::uint8_t> enemy(const Human &human, const std::string &text, const std::string &junk)
{
    ByteWriter w;
    humanStats(w, human);
    // This byte is separate from the one program() begins with, so two bytes of 1 stand between
    // the stats and the first string's length.
    w.u8(1);
    const std::vector<std::uint8_t> p = program("", text, junk);
    w.raw(p.data(), p.size());
    return w.bytes;
}

std::vector<std::uint8_t> script(std::uint32_t inRangeMask, const std::string &text, const std::string &junk)
{
    ByteWriter w;
    w.u8(1);
    w.u32(inRangeMask);
    const std::vector<std::uint8_t> p = program("", text, junk);
    w.raw(p.data(), p.size());
    return w.bytes;
}

std::vector<std::uint8_t> door(const Door &d)
{
    ByteWriter w;
    w.u32(8);
    w.u8(0);
    w.u8(d.eitherSide ? 1 : 0);
    w.u8(0);
    w.f32(d.maxAngle);
    w.u8(d.startsOpen ? 1 : 0);
    w.u8(d.locked ? 1 : 0);
    w.f32(d.openSpeed);
    w.f32(d.closeSpeed);
    fixed(w, d.openSound, 16);
    fixed(w, d.closeSound, 16);
    fixed(w, d.lockedSound, 16);
    w.u8(0);
    return w.bytes;
}

std::vector<std::uint8_t> car(std::size_t packed)
{
    ByteWriter w;
    // Counts what follows the first size field: the 4-byte mark, two 32-bit words and the filler.
    // With `packed` at 100 it is 112, and the whole result is 120 bytes.
    const std::uint32_t size = static_cast<std::uint32_t>(packed + 12);
    w.u32(1);
    w.u32(size);
    w.raw("COMP", 4);
    w.u32(4385);
    w.u32(size);
    // Repeatable filler; the cast keeps the low byte, so the eighth value, 7 * 37 = 259, is
    // written as 3.
    for (std::size_t i = 0; i < packed; ++i)
        w.u8(static_cast<std::uint8_t>(i * 37));
    return w.bytes;
}

std::vector<std::uint8_t> pedestrians(const std::vector<std::pair<std::string, std::uint32_t>> &models,
                                      float areaRadius, std::uint32_t maxAlive)
{
    ByteWriter w;
    w.u32(1);
    w.u8(0);
    w.f32(areaRadius);
    w.f32(100);
    w.f32(50);
    w.f32(90);
    w.f32(50);
    w.u32(maxAlive);
    w.u32(static_cast<std::uint32_t>(models.size()));
    // The names form one array and the numbers a second one, matched by index: two models give 34
    // bytes of names, then two words. A name keeps at most 16 characters.
    for (const auto &m : models)
        fixed(w, m.first, 17);
    for (const auto &m : models)
        w.u32(m.second);
    return w.bytes;
}

std::vector<std::uint8_t> traffic(const std::vector<std::pair<std::string, float>> &vehicles,
                                  std::uint32_t maxCars)
{
    ByteWriter w;
    w.u32(5);
    w.f32(180);
    w.f32(150);
    w.f32(170);
    w.u32(maxCars);
    w.u32(static_cast<std::uint32_t>(vehicles.size()));
    // Unlike the lists in pedestrians(), each vehicle is one contiguous record: 20 + 4 + 4 + 4 =
    // 32 bytes.
    for (const auto &v : vehicles) {
        fixed(w, v.first, 20);
        w.f32(v.second);
        for (int i = 0; i < 4; ++i)
            w.u8(0);
        // rfind with position 0 can match only at the start, so this is a case-sensitive prefix
        // test: "poli01" gives 1, "metropoli" gives 0.
        w.u8(v.first.rfind("poli", 0) == 0 ? 1 : 0);
        w.u8(0);
        w.u8(0);
        w.u8(0xCD);
    }
    return w.bytes;
}

std::vector<std::uint8_t> physical(float mass, std::int32_t soundClass, std::int32_t hitMaterial)
{
    ByteWriter w;
    w.u8(2);
    w.u8(1);
    w.f32(1.0f);
    w.f32(0.5f);
    w.f32(mass);
    w.f32(0.5f);
    w.f32(0.01f);
    // The cast keeps the bit pattern of a negative value, so -1 is written as four 0xFF bytes.
    w.u32(static_cast<std::uint32_t>(soundClass));
    w.u8(1);
    w.u32(static_cast<std::uint32_t>(hitMaterial));
    return w.bytes;
}

std::vector<std::uint8_t> railway(std::uint32_t wagons, float maxSpeed)
{
    ByteWriter w;
    w.u8(0);
    w.u32(wagons);
    w.f32(17);
    w.f32(8);
    w.f32(maxSpeed);
    w.f32(1);
    w.f32(10000);
    return w.bytes;
}

std::vector<std::uint8_t> pumper(std::uint32_t station)
{
    ByteWriter w;
    w.u8(1);
    // Each station gets its own pair of consecutive numbers: station 0 has 666 and 667, station 3
    // has 672 and 673.
    w.u32(666 + 2 * station);
    w.u32(667 + 2 * station);
    w.u32(301004);
    w.u32(station);
    for (std::uint32_t id : {30u, 121u, 122u, 123u, 124u, 125u})
        w.u32(id);
    return w.bytes;
}

std::vector<std::uint8_t> dog()
{
    ByteWriter w;
    w.u8(1);
    for (float v : {1.0f, 5.5f, 4.0f, 100.0f})
        w.f32(v);
    for (int i = 0; i < 5; ++i)
        w.u32(0);
    w.f32(40);
    w.f32(20);
    w.u8(1);
    return w.bytes;
}

scene::Chunk actors(const std::vector<Actor> &list)
{
    scene::Chunk out{0xAE20, {}, {}, std::nullopt};
    for (const Actor &a : list) {
        scene::Chunk record{0xAE21, {}, {}, std::nullopt};
        record.children.push_back(scene::text(0xAE23, a.frame));
        record.children.push_back(scene::word(0xAE22, a.kind));
        record.children.push_back(chunk(0xAE24, a.data));
        out.children.push_back(std::move(record));
    }
    return out;
}

scene::Chunk globalScripts(const std::vector<GlobalScript> &scripts)
{
    scene::Chunk out{0xAE50, {}, {}, std::nullopt};
    // The script's name takes the first string, which enemy() and script() leave empty.
    for (const GlobalScript &s : scripts)
        out.children.push_back(chunk(0xAE51, program(s.name, s.text)));
    return out;
}

scene::Chunk sound(const Sound &s)
{
    scene::Chunk out{0x4060, {}, {}, std::nullopt};
    out.children.push_back(scene::text(0x0010, s.file));
    out.children.push_back(scene::word(0x4061, s.type));
    out.children.push_back(scene::number(0x4062, s.volume));
    out.children.push_back(scene::numbers(0x4064, {1.0f, 1.0f}));
    // Looping is expressed by the presence of an empty chunk; a sound that does not loop has no
    // such chunk at all.
    if (s.loop)
        out.children.push_back(chunk(0x4066, {}));
    out.children.push_back(scene::numbers(0x4068, {s.radii[0], s.radii[1], s.radii[2], s.radii[3]}));
    // One chunk per sector, all of the same type; an empty list adds none.
    for (const std::string &sector : s.sectors)
        out.children.push_back(scene::text(0xB200, sector));
    out.children.push_back(scene::number(0xB800, 1.0f));
    return out;
}

scene::Chunk dummyBox(const std::array<float, 6> &b)
{
    return scene::numbers(0x4050, {b[0], b[1], b[2], b[3], b[4], b[5]});
}

// Returns sibling chunks without a parent, for the caller to add to a root of its own.
std::vector<scene::Chunk> rootSettings(float fieldOfView, float clipNear, float clipFar)
{
    ByteWriter header;
    header.u16(5);
    header.u16(10);
    const std::string banner = "Scene written by the Quarlow game writer";
    header.raw(banner.data(), banner.size());
    header.u8(0);
    return {chunk(0x0001, header.bytes), scene::number(0x3010, fieldOfView),
            scene::numbers(0x3211, {clipNear, clipFar})};
}

std::vector<std::uint8_t> effects(const std::vector<Effect> &list, std::int64_t rootClaims)
{
    scene::Chunk root{0x0064, {}, {}, std::nullopt};
    for (const Effect &e : list) {
        ByteWriter w;
        // An identity matrix with the position in elements 12 to 14, so an effect is placed but
        // neither turned nor scaled.
        const float matrix[16] = {
            1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, e.position[0], e.position[1], e.position[2], 1};
        w.floats(matrix, 16);
        w.u32(e.type);
        root.children.push_back(chunk(0x03E8, w.bytes));
    }
    // Zero counts as a claim; only a negative value leaves the root's size unset.
    if (rootClaims >= 0)
        root.size = static_cast<std::uint32_t>(rootClaims);
    return scene::write(root);
}

std::vector<std::uint8_t> textDatabase(const std::vector<std::pair<std::uint32_t, std::string>> &texts)
{
    std::vector<std::pair<std::uint32_t, std::string>> all = texts;
    // The closing entry is added to a copy and included in the count, so an empty list still
    // yields a table of one entry.
    all.emplace_back(99999999u, "EndOfFile!");
    ByteWriter w;
    w.u32(static_cast<std::uint32_t>(all.size()));
    w.u32(0);
    // Offsets count from the start of the result: 8 bytes of header, then 8 per entry. With the
    // single text "Hi" there are two entries, so "Hi" lies at 24 and the closing text at 27, after
    // two characters and a NUL.
    std::uint32_t offset = static_cast<std::uint32_t>(8 + 8 * all.size());
    for (const auto &t : all) {
        w.u32(t.first);
        w.u32(offset);
        offset += static_cast<std::uint32_t>(t.second.size() + 1);
    }
    // Must run in the same order as the loop above, which worked out the offsets from it.
    for (const auto &t : all) {
        w.raw(t.second.data(), t.second.size());
        w.u8(0);
    }
    return w.bytes;
}

} // namespace logic
} // namespace gamewriter
