// Writes a small game data folder of our own: textures in maps/ and models in
// models/ that show every kind of mesh. For trying the viewer and the command-line
// tool where no game data may be used.
//
// Usage: quarlow-make-sample DIR

#include "tools/gamewriter/BmpWriter.h"
#include "tools/gamewriter/FourDsWriter.h"
#include "tools/gamewriter/SceneWriter.h"

#include <cstdio>
#include <filesystem>
#include <string>

using namespace gamewriter;
using namespace gamewriter::fourds;

namespace {

Bmp checker(int size, std::uint32_t a, std::uint32_t b, int cell)
{
    Bmp bmp;
    bmp.width = bmp.height = size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            bmp.pixels.push_back(((x / cell + y / cell) % 2) ? a : b);
    return bmp;
}

Bmp radial(int size, std::uint32_t colour)
{
    Bmp bmp;
    bmp.width = bmp.height = size;
    const float half = size / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (x + 0.5f - half) / half, dy = (y + 0.5f - half) / half;
            float k = 1.0f - (dx * dx + dy * dy);
            k = k < 0 ? 0 : k;
            const auto scale = [k](std::uint32_t c) { return static_cast<std::uint32_t>(c * k) & 0xff; };
            bmp.pixels.push_back((scale(colour >> 16) << 16) | (scale((colour >> 8) & 0xff) << 8) |
                                 scale(colour & 0xff));
        }
    return bmp;
}

bool save(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes)
{
    if (writeFile(path.string(), bytes))
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
    return false;
}

Model showcase()
{
    Model m;
    Material crate;
    crate.diffuseName = "crate.bmp";
    Material glass;
    glass.diffuseName = "glass.bmp";
    glass.opacity = 0.5f;
    glass.flags = 0x10000000; // two-sided
    Material flare;
    flare.diffuseName = "flare.bmp";
    flare.flags = 0x80000000; // additive
    m.materials = {crate, glass, flare};

    Mesh box1 = box("crate", 1, 1);
    Mesh pane = quad("glass", 1, 2);
    pane.position = {0, 1, -2.5f};
    Mesh board = quad("board", 0.75f, 1);
    board.visualType = 4; // billboard turning about y
    board.position = {3, 1, 0};
    Mesh glow;
    glow.name = "light";
    glow.visualType = 6;
    glow.position = {0, 2, 0};
    glow.glows = {{0.0f, 3}};
    Mesh dummy;
    dummy.type = 6;
    dummy.name = "spawn";
    dummy.position = {-3, 0, 0};
    dummy.bounds = {{{-0.5f, 0, -0.5f}, {0.5f, 2, 0.5f}}};
    Mesh target;
    target.type = 7;
    target.name = "aim";
    target.position = {-3, 0, 2};
    target.links = {1};
    Mesh bone;
    bone.type = 10;
    bone.name = "joint";
    bone.position = {3, 0, 2};
    Mesh mirror;
    mirror.name = "mirror";
    mirror.visualType = 8;
    mirror.position = {0, 0, 3};
    mirror.vertices = {{-1, 0, 0}, {1, 0, 0}, {1, 2, 0}, {-1, 2, 0}};
    mirror.faces = {{0, 2, 1}, {0, 3, 2}};
    mirror.bounds = {{{-1, 0, 0}, {1, 2, 0}}};
    m.meshes = {box1, pane, board, glow, dummy, target, bone, mirror};
    return m;
}

// A small street: ground, two buildings, a collision mesh (hidden) and a sector.
Model street()
{
    Model m;
    Material ground, wall;
    ground.diffuseName = "glass.bmp";
    wall.diffuseName = "crate.bmp";
    m.materials = {ground, wall};
    // A mission's camera starts at the origin: the street lies 1.7 units below it.
    Mesh floor = quad("ground", 20, 1);
    floor.rotationWxyz = {0.7071068f, -0.7071068f, 0, 0};
    floor.position = {0, -1.7f, 10};
    Mesh left = box("houseLeft", 3, 2);
    left.position = {-8, 1.3f, 10};
    Mesh right = box("houseRight", 3, 2);
    right.position = {8, 1.3f, 14};
    Mesh collision = box("street_wcol", 4, 1);
    Mesh sector;
    sector.type = 5;
    sector.name = "street";
    sector.vertices = {{-20, -2, -10}, {20, -2, -10}, {20, 10, 30}};
    sector.faces = {{0, 1, 2}};
    sector.bounds = {Vec3{-20, -2, -10}, Vec3{20, 10, 30}};
    m.meshes = {floor, left, right, collision, sector};
    return m;
}

bool writeMission(const std::filesystem::path &folder)
{
    std::filesystem::create_directories(folder);
    bool ok = save(folder / "scene.4ds", write(street()));
    scene::Scene s;
    s.viewDistance = 400;
    scene::Object crate;
    crate.type = 4;
    crate.name = "crate01";
    crate.model = "crate.4ds";
    crate.position = scene::Vec3{2, -0.7f, 8};
    scene::Object lamp;
    lamp.type = 4;
    lamp.name = "lamp";
    lamp.model = "crate";
    lamp.position = scene::Vec3{-3, -1.2f, 16};
    lamp.scale = scene::Vec3{0.5f, 0.5f, 0.5f};
    scene::Object shade;
    shade.type = 4;
    shade.name = "shade";
    shade.parent = "lamp";
    shade.model = "crate";
    shade.position = scene::Vec3{0, 3, 0};
    scene::Object moved;
    moved.name = "houseRight";
    moved.position = scene::Vec3{9, 3, 18};
    scene::Object ambient;
    ambient.type = 2;
    ambient.name = "ambient";
    ambient.light = scene::Light{4, {0.45f, 0.42f, 0.5f}, 1, 0, 0, 0, 0, {"street", "Primary sector"}};
    scene::Object bulb;
    bulb.type = 2;
    bulb.name = "bulb";
    bulb.position = scene::Vec3{-2, 4, 12};
    bulb.light = scene::Light{1, {1, 0.8f, 0.4f}, 1.5f, 0, 0, 2, 15, {"street", "Primary sector"}};
    s.objects = {crate, lamp, shade, moved, ambient, bulb};
    ok = save(folder / "scene2.bin", scene::write(scene::scene(s))) && ok;
    std::vector<scene::Group> groups;
    for (int g = 0; g < 2; ++g) {
        scene::Group group;
        group.name = "group" + std::to_string(g);
        const float x = g == 0 ? -6 : 4;
        group.corners = {{{x, 20}, {x + 4, 20}, {x, 24}, {x + 4, 24}}};
        for (int i = 0; i < 3; ++i)
            group.members.push_back(scene::Placed{
                "crate.4ds", {x + 1.2f * i, -1.1f, 21.0f + i}, {1, 0, 0, 0}, {0.6f, 0.6f, 0.6f}});
        groups.push_back(group);
    }
    ok = save(folder / "cache.bin", scene::write(scene::cache(groups))) && ok;
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    std::filesystem::create_directories(root / "maps");
    std::filesystem::create_directories(root / "models");
    bool ok = save(root / "maps" / "crate.bmp", checker(64, 0xb07030, 0x704010, 8).bytes());
    ok = save(root / "maps" / "glass.bmp", checker(32, 0x60a0ff, 0x3060c0, 16).bytes()) && ok;
    ok = save(root / "maps" / "flare.bmp", radial(64, 0xffe080).bytes()) && ok;

    Model crate;
    Material wood;
    wood.diffuseName = "crate.bmp";
    crate.materials = {wood};
    crate.meshes = {box("crate", 1, 1)};
    ok = save(root / "models" / "crate.4ds", write(crate)) && ok;
    ok = save(root / "models" / "showcase.4ds", write(showcase())) && ok;
    ok = writeMission(root / "missions" / "sample") && ok;
    return ok ? 0 : 1;
}
