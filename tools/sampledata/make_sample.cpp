// Writes a small game data folder of our own: textures in maps/ and models in
// models/ that show every kind of mesh. For trying the viewer and the command-line
// tool where no game data may be used.
//
// Usage: quarlow-make-sample DIR
//        quarlow-make-sample --city DIR [--seed N]   (a city-sized mission, for benchmarks)

#include "engine/CArchive.h"
#include "tools/gamewriter/BmpWriter.h"
#include "tools/gamewriter/DtaWriter.h"
#include "tools/gamewriter/FiveDsWriter.h"
#include "tools/gamewriter/FourDsWriter.h"
#include "tools/gamewriter/LogicWriter.h"
#include "tools/gamewriter/NavigationWriter.h"
#include "tools/gamewriter/SceneWriter.h"
#include "tools/sampledata/City.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace gamewriter;
using namespace gamewriter::fourds;

namespace {

// Colours are 0xRRGGBB. The parity of cell column plus cell row picks between the two: with cell
// 8, pixel (8, 0) gives 1 + 0 and takes a, while (0, 0) and (8, 8) give even sums and take b. cell
// is a divisor, so it must not be 0.
Bmp checker(int size, std::uint32_t a, std::uint32_t b, int cell)
{
    Bmp bmp;
    bmp.width = bmp.height = size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            bmp.pixels.push_back(((x / cell + y / cell) % 2) ? a : b);
    return bmp;
}

// A disc of light for glows: full colour in the middle, fading with the square of the distance to
// black at the circle that touches the picture's edges.
Bmp radial(int size, std::uint32_t colour)
{
    Bmp bmp;
    bmp.width = bmp.height = size;
    const float half = size / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Half a pixel is added so that the distance is taken from pixel centres, which keeps
            // the disc symmetric for an even size. In a 64 pixel picture x = 0 gives -0.98 and x =
            // 63 gives 0.98.
            const float dx = (x + 0.5f - half) / half, dy = (y + 0.5f - half) / half;
            float k = 1.0f - (dx * dx + dy * dy);
            // The corners lie outside the circle: at (0, 0) of a 64 pixel picture k is about
            // -0.94. A negative product must not reach the cast to an unsigned type in scale,
            // where its value would be undefined.
            k = k < 0 ? 0 : k;
            const auto scale = [k](std::uint32_t c) { return static_cast<std::uint32_t>(c * k) & 0xff; };
            // Each channel is moved down to the low byte, scaled alone and moved back, so that no
            // fraction of one channel spills into the next.
            bmp.pixels.push_back((scale(colour >> 16) << 16) | (scale((colour >> 8) & 0xff) << 8) |
                                 scale(colour & 0xff));
        }
    return bmp;
}

// Reports a failure on stderr and returns it instead of stopping. Callers write "save(...) && ok"
// with the call on the left: the other way round, the first failure would make && skip the files
// that follow. The folder must exist by then, so callers create it first.
bool save(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes)
{
    if (writeFile(path.string(), bytes))
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
    return false;
}

// One mesh of each kind, set around a crate at the origin. The numbers in visualType and type
// choose the kind, and the fields filled in differ with it: glows for a light, links for a target,
// bounds for a dummy.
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
    // Meshes name a material by its place in this list counted from one, so the crate box uses 1,
    // the pane 2 and the glow 3. Reordering the list changes what they show.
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
    // Two triangles that share the diagonal from corner 0 to corner 2 make up the rectangle.
    mirror.faces = {{0, 2, 1}, {0, 3, 2}};
    mirror.bounds = {{{-1, 0, 0}, {1, 2, 0}}};
    // Slightly smaller than the crate, which reaches 1 unit from its centre, so the volume stays
    // inside the visible box and hides nothing that the crate itself leaves in view.
    Mesh occluder = occluderBox("crateOccluder", {0.9f, 0.9f, 0.9f});
    // Parents are counted from one as well: this is the crate, which has to stay first in the list
    // below.
    occluder.parent = 1;
    m.meshes = {box1, pane, board, glow, dummy, target, bone, mirror, occluder};
    return m;
}

// Procedural pictures: a value per pixel from a pattern function, 24 bits.
template <class Pattern> Bmp picture(int size, Pattern pattern)
{
    Bmp bmp;
    bmp.width = bmp.height = size;
    // Rows on the outside, columns on the inside: pixels are stored row by row, and pattern is
    // called once for each with x and y from 0 to size - 1.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            bmp.pixels.push_back(pattern(x, y));
    return bmp;
}

// Clamps each channel to 0..255 before packing, so that a base colour plus grain cannot run over
// into the neighbouring channel: rgb(300, 0, -5) gives 0xff0000.
std::uint32_t rgb(int r, int g, int b)
{
    auto c = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return (c(r) << 16) | (c(g) << 8) | c(b);
}

// A repeatable grain in -1..1.
float grain(int x, int y)
{
    // The casts come before the multiplications because unsigned arithmetic wraps around by
    // definition, while the same products in int would overflow, which is undefined.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    // Folds the high bits into the low ones before the last multiplication, as the result is taken
    // from the low 16 bits alone.
    h = (h ^ (h >> 13)) * 1274126177u;
    // The 16 bits run from 0 to 65535, which the division maps to 0..2 and the subtraction to
    // -1..1. At (0, 0) the hash is 0 and the grain exactly -1.
    return static_cast<float>(h & 0xffff) / 32767.5f - 1.0f;
}

Bmp brick()
{
    return picture(128, [](int x, int y) {
        // Courses are 16 pixels high, and odd ones are shifted by half of the 32 pixel brick
        // length. The picture holds 8 courses and 4 bricks, both whole and the first even, so the
        // bond carries on when the texture repeats.
        const int row = y / 16, shift = (row % 2) * 16;
        // Joints are 2 pixels wide. At x = 16 the first course is inside a brick, but in the
        // second, shifted by 16, (16 + 16) % 32 is 0 and a joint stands there.
        const bool mortar = y % 16 < 2 || (x + shift) % 32 < 2;
        const int n = static_cast<int>(grain(x, y) * 14);
        return mortar ? rgb(170 + n, 165 + n, 150 + n) : rgb(140 + n, 62 + n / 2, 45 + n / 2);
    });
}

Bmp plaster()
{
    return picture(128, [](int x, int y) {
        // Two sizes of grain are added: one value per pixel and, since integer division gives 4
        // neighbours the same coordinate, one per block of 4 by 4 pixels. Together they move the
        // colour by at most 18.
        const int n = static_cast<int>(grain(x, y) * 10 + grain(x / 4, y / 4) * 8);
        return rgb(205 + n, 190 + n, 160 + n);
    });
}

Bmp asphalt()
{
    return picture(128, [](int x, int y) {
        const int n = static_cast<int>(grain(x, y) * 18);
        // 8 pixels wide in the middle of 128, and dashed: 16 rows painted, 16 rows bare.
        const bool line = x >= 60 && x < 68 && (y / 16) % 2 == 0; // the centre line
        return line ? rgb(210 + n, 200 + n, 120) : rgb(62 + n, 62 + n, 66 + n);
    });
}

Bmp wood()
{
    return picture(64, [](int x, int y) {
        // Dividing x alone by 8 stretches the grain into streaks 8 pixels wide and one pixel high.
        const int n = static_cast<int>(grain(x / 8, y) * 10);
        // The sine is brought to 0..1 first, so the ring brightens the wood by 0 to 20 and never
        // darkens it. The small share of y makes the rings slant.
        const int ring = static_cast<int>(20 * (0.5f + 0.5f * std::sin(x * 0.6f + y * 0.05f)));
        return rgb(120 + ring + n, 78 + ring / 2 + n, 40 + n);
    });
}

// 8 bits with the colour key in palette entry 0: leaves where a blob covers, key elsewhere.
Bmp foliage()
{
    Bmp bmp;
    bmp.width = bmp.height = 64;
    bmp.bitsPerPixel = 8;
    // The key must be the first entry, as the pixels below use index 0 for the places that are to
    // be cut out. The loop adds 255 greens to complete the 256 entries.
    bmp.palette = {0xff00ff};
    for (int i = 1; i < 256; ++i)
        bmp.palette.push_back(rgb(20 + i / 6, 60 + i / 3, 20 + i / 8));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float dx = (x - 32) / 30.0f, dy = (y - 36) / 28.0f;
            // An ellipse whose limit wanders between 0.75 and 1.25 in blocks of 3 by 3 pixels,
            // which gives the crown a ragged edge.
            const bool crown = dx * dx + dy * dy < 1.0f + 0.25f * grain(x / 3, y / 3);
            const bool trunk = x >= 29 && x < 35 && y < 14;
            // Pixels are palette indices here, not colours. Leaves get 1 to 200, so the added 1
            // keeps them off the key at 0. The crown is tested first, so the trunk shows only
            // where no leaf covers it.
            bmp.pixels.push_back(crown   ? static_cast<std::uint32_t>(1 + ((x * 7 + y * 13) % 200))
                                 : trunk ? 250u
                                         : 0u);
        }
    return bmp;
}

// Takes the mesh by value and returns the changed copy, so calls can be nested around box or quad.
// placed and scaled each replace one field, so the order of nesting does not matter, and a second
// scale replaces the first instead of multiplying it.
Mesh placed(Mesh mesh, float x, float y, float z)
{
    mesh.position = {x, y, z};
    return mesh;
}

Mesh scaled(Mesh mesh, float sx, float sy, float sz)
{
    mesh.scale = {sx, sy, sz};
    return mesh;
}

// A short street at dusk: the camera starts at the origin, at eye height (1.7 units)
// above the street, looking down it (+z).
Model street()
{
    // Sizes given to box and quad are half sizes, and heights follow from the street's surface at
    // y = -1.7. The left house, half height 4 and centred at 2.3, therefore stands on 2.3 - 4 =
    // -1.7.
    Model m;
    Material road, bricks, wall, glass, flare, leaves, post, missing;
    road.diffuseName = "asphalt.bmp";
    bricks.diffuseName = "brick.bmp";
    wall.diffuseName = "plaster.bmp";
    glass.diffuseName = "glass.bmp";
    glass.opacity = 0.5f;
    glass.flags = 0x10000000 | 0x00080000 | 0x00000100; // two-sided, environment map
    glass.envName = "glass.bmp";
    glass.envRatio = 0.5f;
    flare.diffuseName = "flare.bmp";
    flare.flags = 0x80000000; // additive
    leaves.diffuseName = "foliage.bmp";
    leaves.flags = 0x20000000 | 0x10000000; // colour key, two-sided
    post.diffuseName = "wood.bmp";
    missing.diffuseName = "broken.bmp"; // a damaged texture: shows as "Missing"
    // Again counted from one by the meshes: 8 on the sign is the last entry, the damaged texture.
    // A new material belongs at the end, or the numbers after it shift.
    m.materials = {road, bricks, wall, glass, flare, leaves, post, missing};

    Mesh ground = quad("ground", 20, 1);
    // Rotations are quaternions with w first. 0.7071068 is the cosine and sine of 45 degrees, half
    // the angle, so this is a quarter turn about x that lays the upright quad flat.
    ground.rotationWxyz = {0.7071068f, -0.7071068f, 0, 0};
    ground.position = {0, -1.7f, 18};
    // writeNavigation repeats the bounds of the houses, the lamp post and the bollard by hand, so
    // moving or resizing one here means changing its collision there too.
    Mesh left = scaled(placed(box("houseLeft", 1, 2), -9, 2.3f, 14), 4, 4, 8);
    Mesh right = scaled(placed(box("houseRight", 1, 3), 9, 2.3f, 18), 4, 4, 8);
    Mesh far = scaled(placed(box("houseFar", 1, 2), 0, 4.3f, 40), 12, 6, 2);
    // The house wall is at -9 + 4 = -5. The window stands 0.05 in front of it, so the two surfaces
    // do not fight over the same depth.
    Mesh windowLeft = placed(quad("windowLeft", 1, 4), -4.95f, 1.3f, 12);
    windowLeft.rotationWxyz = {0.7071068f, 0, 0.7071068f, 0};
    Mesh windowRight = placed(quad("windowRight", 1, 4), 4.95f, 1.3f, 20);
    windowRight.rotationWxyz = {0.7071068f, 0, -0.7071068f, 0};
    Mesh sign = placed(quad("sign", 0.8f, 8), -4.9f, 0.2f, 18); // names the broken texture
    sign.rotationWxyz = {0.7071068f, 0, 0.7071068f, 0};
    // Half height 2 around 0.3 runs from the street at -1.7 up to 2.3, which puts the glow at 2.5
    // just above the top.
    Mesh lampPost = scaled(placed(box("lampPost", 1, 7), 3.5f, 0.3f, 10), 0.1f, 2, 0.1f);
    Mesh lampGlow;
    lampGlow.name = "lampGlow";
    lampGlow.visualType = 6;
    lampGlow.position = {3.5f, 2.5f, 10};
    lampGlow.glows = {{0.0f, 5}};
    Mesh tree = placed(quad("tree", 2, 6), -3.5f, 0.3f, 24);
    tree.visualType = 4; // a billboard turning about y
    // Two levels of detail: the bollard is a box near by and a smaller box far away.
    Mesh bollard = placed(box("bollard", 0.3f, 7), 2, -1.4f, 6);
    // Only the geometry of this box is taken, so its name is never written. The far level shares
    // the bollard's position and name.
    Lod farLod = box("x", 0.15f, 7).lods[0];
    bollard.lods[0].ratio = 15;
    farLod.ratio = 200;
    bollard.lods.push_back(farLod);
    Mesh mirror;
    mirror.name = "shopMirror";
    mirror.visualType = 8;
    mirror.position = {4.9f, -1.7f, 26};
    mirror.vertices = {{0, 0, -1}, {0, 0, 1}, {0, 2, 1}, {0, 2, -1}};
    mirror.faces = {{0, 2, 1}, {0, 3, 2}};
    mirror.bounds = {{{0, 0, -1}, {0, 2, 1}}};
    // writeMission hides this mesh by name, so the two spellings must stay the same.
    Mesh hidden = placed(box("oldCrate", 0.5f, 7), -2, -1.2f, 4); // hidden by scene2.bin
    // Half height 0.3 around -2 puts the top at -1.7, level with the visible ground.
    Mesh collision = scaled(placed(box("street_WCOL", 1, 1), 0, -2, 18), 20, 0.3f, 20);
    Mesh nearSector;
    nearSector.type = 5;
    nearSector.name = "streetNear";
    nearSector.vertices = {{-20, -2, -4}, {20, -2, -4}, {20, 12, 20}};
    nearSector.faces = {{0, 1, 2}};
    nearSector.bounds = {Vec3{-20, -2, -4}, Vec3{20, 12, 20}};
    // The opening lies at z = 20, the plane where this sector ends and the far one begins.
    nearSector.portals = {Portal{{{-5, -2, 20}, {5, -2, 20}, {5, 8, 20}, {-5, 8, 20}}}};
    // The copy brings along the type, the face and the portal, so both sectors hold the same
    // opening. What differs is replaced below.
    Mesh farSector = nearSector;
    farSector.name = "streetFar";
    farSector.vertices = {{-20, -2, 20}, {20, -2, 20}, {20, 12, 44}};
    farSector.bounds = {Vec3{-20, -2, 20}, Vec3{20, 12, 44}};
    // The volumes that hide what lies behind the houses, as real scene models hold them.
    Mesh leftOccluder = placed(occluderBox("houseLeftOccluder", {3.9f, 3.9f, 7.9f}), -9, 2.3f, 14);
    Mesh farOccluder = placed(occluderBox("houseFarOccluder", {11.9f, 5.9f, 1.9f}), 0, 4.3f, 40);
    // writeMission refers to some of these by name: ground, windowLeft, lampGlow, oldCrate,
    // houseFar and the two sectors. Renaming one here breaks that tie.
    m.meshes = {ground, left,      right,      far,       windowLeft,   windowRight,
                sign,   lampPost,  lampGlow,   tree,      bollard,      mirror,
                hidden, collision, nearSector, farSector, leftOccluder, farOccluder};
    return m;
}

// Halves the first channel on odd vertices, so the light varies over the mesh: 60 becomes 60, 30,
// 60, 30 on four vertices. vertices must match the mesh the lightmap is for, and the fourth byte
// is written as 0 whatever bgr holds there.
scene::LightmapLod vertexColours(std::uint16_t vertices, std::array<std::uint8_t, 4> bgr)
{
    scene::LightmapLod lod;
    lod.vertexCount = vertices;
    for (std::uint16_t i = 0; i < vertices; ++i)
        lod.colours.push_back({static_cast<std::uint8_t>(bgr[0] / (1 + i % 2)), bgr[1], bgr[2], 0});
    return lod;
}

// The street's hidden data: people walk both pavements and cross at the far end, cars
// drive one way in each lane, a tram runs down the middle with a stop, a special place
// waits at the end (check.bin); two crossings, the far one with traffic lights, and the
// road between them (road.bin); collision for the ground, the houses, the lamp and the
// bollard (tree.klz).
bool writeNavigation(const std::filesystem::path &folder)
{
    namespace nav = gamewriter::navigation;
    // The height of the street's surface in street(); paths and crossings lie on it.
    const float ground = -1.7f;
    std::vector<nav::CheckPoint> points;
    // Adds a point and returns its index. The lists below keep indices, not pointers, because the
    // vector may move its elements as it grows. The id is taken before the point is added, so it
    // is 1000 plus that same index.
    auto point = [&](float x, float z, std::uint16_t flags) {
        nav::CheckPoint p;
        p.position = {x, ground, z};
        p.flags = flags;
        p.id = static_cast<std::uint16_t>(1000 + points.size());
        points.push_back(p);
        return points.size() - 1;
    };
    std::vector<std::size_t> left, right, up, down, tram;
    // Nine points on each pavement, 4 units apart, from z = 2 to z = 34.
    for (int i = 0; i < 9; ++i) {
        left.push_back(point(-4, 2 + 4.0f * i, 0x0001));
        right.push_back(point(4, 2 + 4.0f * i, 0x0001));
    }
    // up is filled with rising z and down with falling z, from 34 back to 2. Linking each list
    // from i to i + 1 below thus gives the two lanes opposite directions.
    for (int i = 0; i < 5; ++i) {
        up.push_back(point(-1.5f, 2 + 8.0f * i, 0x0002));
        down.push_back(point(1.5f, 34 - 8.0f * i, 0x0002));
    }
    // Points at z = 0, 12, 24 and 36; the third has a flag of its own, which makes it the stop.
    for (int i = 0; i < 4; ++i)
        tram.push_back(point(0, 12.0f * i, i == 2 ? 0x0008 : 0x0004));
    const std::size_t special = point(-4, 37, 0x0010);
    // Written as i + 1 < size() because size() - 1 would wrap around to a huge number for an empty
    // list. One loop serves both pavements, as they have the same number of points.
    for (std::size_t i = 0; i + 1 < left.size(); ++i) {
        nav::connect(points, left[i], left[i + 1], 0x0001);
        nav::connect(points, right[i], right[i + 1], 0x0001);
    }
    // Point 7 lies at 2 + 4 * 7 = 30, the same z as the crossing with the traffic lights below.
    nav::connect(points, left[7], right[7], 0x0001); // the crossing at z = 30
    for (std::size_t i = 0; i + 1 < up.size(); ++i) {
        // The last argument makes the link one-way; the pavements and the tram leave it out.
        nav::connect(points, up[i], up[i + 1], 0x0002, true);
        nav::connect(points, down[i], down[i + 1], 0x0002, true);
    }
    for (std::size_t i = 0; i + 1 < tram.size(); ++i)
        nav::connect(points, tram[i], tram[i + 1], 0x0004);
    nav::connect(points, left.back(), special, 0x0010);
    bool ok = save(folder / "check.bin", nav::writeCheck(points));

    std::vector<nav::Crossing> crossings(2);
    crossings[0].position = {0, ground, 0};
    crossings[1].position = {0, ground, 30};
    crossings[1].trafficLights = true;
    std::vector<nav::RoadPoint> road;
    for (int i = 0; i < 5; ++i) {
        nav::RoadPoint p;
        p.position = {1.5f, ground, 5 + 5.0f * i};
        p.speed = i == 4 ? 8.0f : 13.3f; // slower before the lights
        // A neighbour is a crossing's index as it stands, or a road point's index with the top bit
        // set. Point 0 has crossing 0 before it, point 2 has 0x8001 and 0x8003 on its two sides,
        // and point 4 has crossing 1 after it.
        p.previous = static_cast<std::uint16_t>(i == 0 ? 0x0000 : 0x8000 | (i - 1));
        p.next = static_cast<std::uint16_t>(i == 4 ? 0x0001 : 0x8000 | (i + 1));
        p.behind = 0x0000;
        p.ahead = 0x0001;
        road.push_back(p);
    }
    // Each crossing names the road point next to it: the first one for the near crossing, the last
    // of the five for the far one. This must follow the number of points made above.
    crossings[0].firstPoint[0] = 0;
    crossings[0].roads[0].otherEnd = 0x0001;
    crossings[0].roads[0].length = 30;
    crossings[1].firstPoint[0] = 4;
    crossings[1].roads[0].otherEnd = 0x0000;
    // Half a turn: seen from the far crossing, the same road leads back towards -z. The length of
    // 30 is the distance between the two crossings.
    crossings[1].roads[0].angle = 3.1415927f;
    crossings[1].roads[0].length = 30;
    ok = save(folder / "road.bin", nav::writeRoad(crossings, road)) && ok;

    nav::Collision c;
    // Shapes refer to these names by index counted from zero, unlike the materials of a model:
    // link 3 is houseFar and 5 is bollard. The names are those of the meshes in street().
    c.links = {"ground", "houseLeft", "houseRight", "houseFar", "lampPost", "bollard"};
    // The last four numbers are a plane, normal and distance: with the normal (0, -1, 0), -y - 1.7
    // = 0 holds at y = -1.7, the ground.
    c.triangles = {nav::CollisionTriangle{1, {0, 2, 1}, 0, {0, -1, 0, -1.7f}},
                   nav::CollisionTriangle{1, {0, 3, 2}, 0, {0, -1, 0, -1.7f}}};
    // The bounds of the houses in street() in world units: the left one is centred at -9, 2.3, 14
    // with half sizes 4, 4, 8, which gives x from -13 to -5 and z from 6 to 22.
    c.boxes = {nav::CollisionBox{2, 1, {-13, -1.7f, 6}, {-5, 6.3f, 22}},
               nav::CollisionBox{2, 2, {5, -1.7f, 10}, {13, 6.3f, 26}}};
    nav::CollisionOrientedBox far;
    far.material = 3;
    far.link = 3;
    far.extended = true;
    far.localMin = {-12, -6, -2};
    far.localMax = {12, 6, 2};
    // The corners above are relative to the box's centre; the last row of the matrix moves it to
    // 0, 4.3, 40.
    far.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 4.3f, 40, 1};
    nav::CollisionOrientedBox bollard; // turned by 45 degrees about y
    bollard.material = 4;
    bollard.link = 5;
    bollard.localMin = {-0.3f, -0.3f, -0.3f};
    bollard.localMax = {0.3f, 0.3f, 0.3f};
    // The cosine and sine of 45 degrees in the first and third rows make the turn, and the last
    // row is the bollard's position in street().
    bollard.matrix = {0.7071068f, 0, -0.7071068f, 0, 0, 1,     0, 0,
                      0.7071068f, 0, 0.7071068f,  0, 2, -1.4f, 6, 1};
    c.orientedBoxes = {far, bollard};
    c.cylinders = {nav::CollisionCylinder{5, 4, 3.5f, 10, 0.15f}};
    c.spheres = {nav::CollisionSphere{6, 4, {3.5f, 2.5f, 10}, 0.4f}};
    // The area takes in the shapes above: the ground reaches from -20 to 20 in x and starts at z =
    // -2, and the far house ends at 40 + 2 = 42.
    c.minX = -20;
    c.maxX = 20;
    c.minZ = -2;
    c.maxZ = 42;
    c.across = 4;
    c.along = 4;
    c.cellTop = 12;
    ok = save(folder / "tree.klz", nav::writeCollision(c)) && ok;
    return ok;
}

// Who and what the street's frames are in the game: the player at its near end, a
// gangster who speaks when met, a locked door, a parked car, people walking, a trigger,
// a fountain's sound, and the mission's own scripts.
void addRoles(scene::Scene &s)
{
    const std::vector<scene::Chunk> root = logic::rootSettings();
    // The root settings go before whatever extra already holds, while the actors and scripts are
    // added at its end.
    s.extra.insert(s.extra.begin(), root.begin(), root.end());
    scene::Object tommy;
    tommy.type = 9;
    tommy.name = "tommy";
    tommy.model = "character.4ds";
    tommy.position = scene::Vec3{1.5f, -1.7f, 4};
    scene::Object gangster;
    gangster.type = 9;
    gangster.name = "gangster01";
    gangster.model = "character.4ds";
    gangster.position = scene::Vec3{-1.5f, -1.7f, 24};
    // Half a turn about y.
    gangster.rotationWxyz = std::array<float, 4>{0, 0, 1, 0}; // faces the player
    scene::Object door;
    door.type = 9;
    door.name = "door01";
    door.model = "crate.4ds";
    door.position = scene::Vec3{-5.8f, -1.2f, 20};
    door.scale = scene::Vec3{0.1f, 1.4f, 0.6f};
    scene::Object car;
    car.type = 9;
    car.name = "parkedCar";
    car.model = "crate.4ds";
    car.position = scene::Vec3{4, -1.2f, 27};
    car.scale = scene::Vec3{1.2f, 0.8f, 2.4f};
    scene::Object people;
    people.type = 6;
    people.name = "genPeople";
    people.position = scene::Vec3{0, -1.7f, 32};
    // The lower corner and then the upper one, relative to the object: around z = 32 the box
    // covers z from 30 to 34.
    people.extra = {logic::dummyBox({-2, 0, -2, 2, 2, 2})};
    scene::Object trigger;
    trigger.type = 6;
    trigger.name = "startTrigger";
    trigger.position = scene::Vec3{0, -1.2f, 8};
    trigger.extra = {logic::dummyBox({-3, 0, -1, 3, 2.5f, 1})};
    scene::Object fountain;
    fountain.type = 4;
    fountain.name = "sndFountain";
    fountain.position = scene::Vec3{-3, -1, 18};
    logic::Sound water;
    water.file = "fountain.wav";
    water.radii = {1, 3, 6, 12};
    fountain.extra = {logic::sound(water)};
    // Added to the objects already there, so writeMission must have filled its list before it
    // calls this function.
    s.objects.insert(s.objects.end(), {tommy, gangster, door, car, people, trigger, fountain});

    logic::Human player;
    logic::Human enemy;
    enemy.humanType = 16;
    enemy.voice = 18;
    enemy.energy = 100;
    enemy.limbs = 20;
    logic::Door locked;
    locked.locked = true;
    // Each entry is tied to a scene object by its name, then gives a type number and the settings
    // for that type. Six of the objects are made above; crate01 comes from writeMission. The
    // numbers passed to the script commands are keys of the text table that writeSample writes.
    s.extra.push_back(logic::actors({
        {"tommy", 2, logic::player(player)},
        {"gangster01", 27,
         logic::enemy(enemy, "dim_flt 0\r\nenemy_talk 8990111\r\nsubtitle_add 9990501\r\nend\r\n",
                      "left over by the editor")},
        {"door01", 6, logic::door(locked)},
        {"parkedCar", 4, logic::car(96)},
        {"genPeople", 18, logic::pedestrians({{"character.4ds", 3}, {"walker.4ds", 1}})},
        {"startTrigger", 5, logic::script(1, "detector_waitforuse 2000\r\nconsole_addtext 100\r\nend\r\n")},
        {"crate01", 35, logic::physical(30)},
    }));
    s.extra.push_back(logic::globalScripts(
        {{"GameInitStart", "setcompass 0\r\nmission_objectives 4051\r\n"}, {"GameInitEnd", "end\r\n"}}));
}

bool writeMission(const std::filesystem::path &folder)
{
    // Also succeeds when the folder is already there, so the tool can be run again on the same
    // place. An error is thrown, not returned.
    std::filesystem::create_directories(folder);
    bool ok = save(folder / "scene.4ds", write(street()));
    scene::Scene s;
    s.viewDistance = 300;
    scene::Object crate;
    crate.type = 4;
    crate.name = "crate01";
    crate.model = "crate.4ds";
    crate.position = scene::Vec3{2, -0.7f, 12};
    scene::Object lamp;
    lamp.type = 4;
    lamp.name = "lamp";
    lamp.model = "crate";
    lamp.position = scene::Vec3{-3, -1.2f, 16};
    lamp.scale = scene::Vec3{0.5f, 0.5f, 0.5f};
    scene::Object shade; // hangs on the lamp
    shade.type = 4;
    shade.name = "shade";
    shade.parent = "lamp";
    shade.model = "crate";
    shade.position = scene::Vec3{0, 3, 0};
    // Has no type or model, just the name of the mesh it changes.
    scene::Object hideCrate; // a redefinition that hides a mesh of scene.4ds
    hideCrate.name = "oldCrate";
    hideCrate.hidden = true;
    scene::Object lens; // the lamp's glow, its lens values set by a tagged object
    lens.type = 4;
    lens.name = "lampLens";
    // The parent is a mesh of scene.4ds, not one of the objects in this list.
    lens.parent = "lampGlow";
    lens.tag = "LENS";
    lens.lens = std::array<float, 2>{0.8f, 0.9f};
    scene::Object moveHouse; // a redefinition that moves one
    moveHouse.name = "houseFar";
    moveHouse.position = scene::Vec3{0, 4.3f, 42};
    // Lights list by name the sectors they shine in. The first two are the sector meshes of
    // street() and must be spelled the same.
    const std::vector<std::string> everywhere = {"streetNear", "streetFar", "Primary sector"};
    scene::Object ambient;
    ambient.type = 2;
    ambient.name = "duskAmbient";
    ambient.light = scene::Light{4, {0.35f, 0.33f, 0.45f}, 1, 0, 0, 0, 0, everywhere};
    scene::Object moon;
    moon.type = 2;
    moon.name = "moonlight";
    moon.rotationWxyz = std::array<float, 4>{0.8f, -0.5f, 0.3f, 0};
    moon.light = scene::Light{3, {0.3f, 0.35f, 0.5f}, 1, 0, 0, 0, 0, everywhere};
    scene::Object bulb;
    bulb.type = 2;
    bulb.name = "lampBulb";
    // The same place as the lampGlow mesh, so the light seems to come from the lamp.
    bulb.position = scene::Vec3{3.5f, 2.5f, 10};
    bulb.light = scene::Light{1, {1, 0.8f, 0.45f}, 1.6f, 0, 0, 2, 14, everywhere};
    scene::Object spot;
    spot.type = 2;
    spot.name = "shopSpot";
    spot.position = scene::Vec3{-4.5f, 3, 20};
    spot.rotationWxyz = std::array<float, 4>{0.7071068f, -0.7071068f, 0, 0}; // shines down
    spot.light = scene::Light{2, {0.6f, 0.9f, 1}, 1.2f, 0.4f, 0.9f, 1, 12, everywhere};
    scene::Object fog;
    fog.type = 2;
    fog.name = "eveningFog";
    fog.light = scene::Light{5, {0.25f, 0.25f, 0.32f}, 1, 0, 0, 30, 120, everywhere};
    scene::Object occluder;
    occluder.type = 4;
    occluder.name = "occluderFar";
    occluder.occluder =
        scene::Volume{{{-6, -1.7f, 38}, {6, -1.7f, 38}, {6, 8, 38}, {-6, 8, 38}}, {{0, 2, 1}, {0, 3, 2}}};
    scene::Object area;
    area.type = 4;
    area.name = "crossingArea";
    // Spans z from 28 to 32 around the far crossing, 0.1 above the street.
    area.area = scene::Volume{{{-3, -1.6f, 28}, {3, -1.6f, 28}, {3, -1.6f, 32}, {-3, -1.6f, 32}},
                              {{0, 2, 1}, {0, 3, 2}}};
    // Lightmaps: vertex colours on the ground (level 1), a bitmap per triangle on the
    // left house's window (level 1) and a second level on the ground.
    scene::Object groundLight;
    groundLight.name = "ground";
    // The leading 3 is 1 | 2 for the two levels that follow; the window below has level 1 alone
    // and a leading 1. The 4 passed to vertexColours is the number of corners of the ground quad.
    groundLight.lightmap =
        scene::Lightmap{3,
                        {scene::LightmapLevel{0x21, 5, 1, {vertexColours(4, {60, 140, 200, 0})}},
                         scene::LightmapLevel{0x21, 5, 2, {vertexColours(4, {90, 90, 90, 0})}}}};
    scene::LightmapLod pane;
    pane.vertexCount = 4;
    pane.bitmaps = {scene::Bitmap{1, 2, 2, {}, {40, 160, 255, 255}},
                    scene::Bitmap{1, 2, 2, {}, {30, 60, 120, 255}}};
    pane.uv = {{{0.5f, 0.5f}}, {{0.5f, 0.5f}}, {{0.5f, 0.5f}},
               {{0.5f, 0.5f}}, {{0.5f, 0.5f}}, {{0.5f, 0.5f}}};
    // Pairs of mesh vertex and bitmap. The quad's triangles are 0, 2, 1 and 0, 3, 2, and each has
    // its own bitmap, so the shared corners 0 and 2 appear twice. That makes six entries for four
    // vertices, and the faces below index these six.
    pane.mapVertices = {{{0, 0}}, {{2, 0}}, {{1, 0}}, {{0, 1}}, {{3, 1}}, {{2, 1}}};
    pane.faces = {{{0, 1, 2}}, {{3, 4, 5}}};
    pane.groups = {{0}};
    scene::Object windowLight;
    windowLight.name = "windowLeft";
    windowLight.lightmap = scene::Lightmap{1, {scene::LightmapLevel{0x21, 6, 1, {pane}}}};
    scene::Object sign; // turns by itself: its model asks for its own animation
    sign.type = 4;
    sign.name = "turnSign01";
    sign.model = "turnsign.4ds";
    sign.position = scene::Vec3{-2.5f, -1.7f, 9};
    scene::Object walker;
    walker.type = 4;
    walker.name = "walker";
    walker.model = "character.4ds";
    walker.position = scene::Vec3{0.5f, -1.7f, 15};
    // Replaces the whole list, so it has to come before addRoles, which appends to it. The file is
    // written after both.
    s.objects = {crate, lamp, shade,    hideCrate, moveHouse,   ambient,     moon, bulb,
                 spot,  fog,  occluder, area,      groundLight, windowLight, sign, walker};
    addRoles(s);
    ok = save(folder / "scene2.bin", scene::write(scene::scene(s))) && ok;
    // A chimney on the far left house smokes.
    ok = save(folder / "effects.bin", logic::effects({{{-5.5f, 7.5f, 33}, 5}})) && ok;

    // Crates, benches and lamps along the pavements.
    std::vector<scene::Group> groups;
    // Files that writeSample puts in models/, in the order of the groups below.
    const char *kinds[3] = {"crate.4ds", "bench.4ds", "streetlamp.4ds"};
    for (int g = 0; g < 3; ++g) {
        scene::Group group;
        group.name = "pavement" + std::to_string(g);
        // The groups change sides: the crates start at x = -4.5, z = 8, the benches at 3.5, 18 and
        // the street lamps at -4.5, 28.
        const float z = 8.0f + 10.0f * g, x = g % 2 ? 3.5f : -4.5f;
        // The near pair of corners, then the far pair, each from low to high x, so this is not a
        // walk round the edge. The members at z + 1, z + 3 and z + 5 fall inside.
        group.corners = {{{x, z}, {x + 1.5f, z}, {x, z + 6}, {x + 1.5f, z + 6}}};
        for (int i = 0; i < 3; ++i)
            group.members.push_back(scene::Placed{
                kinds[g], {x + 0.7f, -1.1f, z + 1 + 2.0f * i}, {1, 0, 0, 0}, {0.6f, 0.6f, 0.6f}});
        groups.push_back(group);
    }
    ok = save(folder / "cache.bin", scene::write(scene::cache(groups))) && ok;
    ok = writeNavigation(folder) && ok;
    return ok;
}

} // namespace

namespace {

// Packs a written game data folder as the retail game ships it: missions in A1.dta,
// models in A2.dta, textures in A6.dta, animations in A3.dta, tables in AA.dta, with the
// retail keys; the loose folders go.
bool packIntoArchives(const std::filesystem::path &root)
{
    const struct {
        const char *folder, *archive;
    } packs[] = {{"missions", "A1"}, {"models", "A2"}, {"maps", "A6"}, {"anims", "A3"}, {"tables", "AA"}};
    for (const auto &pack : packs) {
        std::vector<gamewriter::dta::File> files;
        const std::filesystem::path folder = root / pack.folder;
        // Throws when the folder does not exist, so all five must have been written before packing
        // starts.
        for (const auto &item : std::filesystem::recursive_directory_iterator(folder)) {
            if (!item.is_regular_file())
                continue;
            gamewriter::dta::File file;
            // The name keeps the folder, as in missions\sample\scene.4ds, because it is taken
            // relative to root; the next step turns the slashes into backslashes.
            file.name = std::filesystem::relative(item.path(), root).string();
            std::replace(file.name.begin(), file.name.end(), '/', '\\');
            // Binary mode, as text mode would change line-end bytes on Windows.
            std::ifstream in(item.path(), std::ios::binary);
            file.bytes.assign(std::istreambuf_iterator<char>(in), {});
            files.push_back(std::move(file));
        }
        // A directory is listed in no particular order. Sorting by name keeps the order of files
        // in the archive the same from run to run.
        std::sort(
            files.begin(), files.end(),
            [](const gamewriter::dta::File &a, const gamewriter::dta::File &b) { return a.name < b.name; });
        CArchiveKeys keys;
        knownArchiveKeys(pack.archive, keys);
        gamewriter::dta::Options options;
        options.k1 = keys.k1;
        options.k2 = keys.k2;
        // Returns before the folder is removed, so the loose files survive when their archive
        // cannot be written. Folders packed earlier in the loop are already gone by then.
        if (!save(root / (std::string(pack.archive) + ".dta"), gamewriter::dta::write(files, options)))
            return false;
        std::filesystem::remove_all(folder);
    }
    return true;
}

// Declared ahead because main calls it and its body comes later. The unnamed namespace opened
// again below is the same one, so the two match.
bool writeSample(const std::filesystem::path &root);

} // namespace

// Returns 0 when everything was written, 1 when a file could not be written and 2 for wrong
// arguments.
int main(int argc, char **argv)
{
    bool city = false, archives = false;
    std::uint32_t seed = 1;
    std::string folder;
    bool valid = true;
    // Options and folder may come in any order. --seed takes the argument after it, which must
    // start with a number, as std::stoul throws otherwise. With nothing after it, --seed falls
    // through to the last branch because of its dash, and so does a second folder name. The seed
    // matters only together with --city.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--city")
            city = true;
        else if (argument == "--archives")
            archives = true;
        else if (argument == "--seed" && i + 1 < argc)
            seed = static_cast<std::uint32_t>(std::stoul(argv[++i]));
        else if (folder.empty() && !argument.empty() && argument[0] != '-')
            folder = argument;
        else
            valid = false;
    }
    // Checked before anything is written, so a mistyped option leaves the disk as it was.
    if (!valid || folder.empty()) {
        std::fprintf(stderr, "usage: %s [--city [--seed N]] [--archives] DIR\n", argv[0]);
        return 2;
    }
    bool ok = city ? writeCity(folder, seed) : writeSample(folder);
    // Packing deletes the loose folders, so it is done only when all of them were written in full.
    if (ok && archives)
        ok = packIntoArchives(folder);
    return ok ? 0 : 1;
}

namespace {

// Goes on after a file that cannot be written and reports the failure at the end, so one run shows
// all of the files concerned. Texture names here must match those in the materials of the models,
// and model names those in writeMission.
bool writeSample(const std::filesystem::path &root)
{
    std::filesystem::create_directories(root / "maps");
    std::filesystem::create_directories(root / "models");
    bool ok = save(root / "maps" / "crate.bmp", checker(64, 0xb07030, 0x704010, 8).bytes());
    ok = save(root / "maps" / "glass.bmp", checker(32, 0x60a0ff, 0x3060c0, 16).bytes()) && ok;
    ok = save(root / "maps" / "flare.bmp", radial(64, 0xffe080).bytes()) && ok;
    ok = save(root / "maps" / "brick.bmp", brick().bytes()) && ok;
    ok = save(root / "maps" / "plaster.bmp", plaster().bytes()) && ok;
    ok = save(root / "maps" / "asphalt.bmp", asphalt().bytes()) && ok;
    ok = save(root / "maps" / "wood.bmp", wood().bytes()) && ok;
    ok = save(root / "maps" / "foliage.bmp", foliage().bytes()) && ok;
    // A run-length compressed picture, which the game's textures never are: it is refused.
    Bmp compressed = checker(16, 0xff0000, 0x00ff00, 4);
    compressed.compression = 1;
    const std::vector<std::uint8_t> broken = compressed.bytes();
    // The last material of street() names this file.
    ok = save(root / "maps" / "broken.bmp", broken) && ok;

    Model crate;
    Material wood;
    wood.diffuseName = "crate.bmp";
    crate.materials = {wood};
    crate.meshes = {box("crate", 1, 1)};
    ok = save(root / "models" / "crate.4ds", write(crate)) && ok;
    Model bench;
    Material benchWood;
    benchWood.diffuseName = "wood.bmp";
    bench.materials = {benchWood};
    // The seat reaches up to 0.15 and the back starts at 0.5 - 0.4 = 0.1, so the two overlap and
    // no gap shows between them.
    bench.meshes = {scaled(box("seat", 1, 1), 1.2f, 0.15f, 0.4f),
                    scaled(placed(box("back", 1, 1), 0, 0.5f, 0.35f), 1.2f, 0.4f, 0.05f)};
    ok = save(root / "models" / "bench.4ds", write(bench)) && ok;
    Model streetLamp;
    Material iron, light;
    iron.diffuseName = "wood.bmp";
    light.diffuseName = "flare.bmp";
    light.flags = 0x80000000; // additive
    streetLamp.materials = {iron, light};
    // Half height 1.5 around 1.5 puts the foot of the pole at 0, the model's origin, and its top
    // at 3, just under the glow at 3.1.
    Mesh pole = scaled(placed(box("pole", 1, 1), 0, 1.5f, 0), 0.08f, 1.5f, 0.08f);
    Mesh bulbGlow;
    bulbGlow.name = "bulb";
    bulbGlow.visualType = 6;
    bulbGlow.position = {0, 3.1f, 0};
    bulbGlow.glows = {{0.0f, 2}};
    streetLamp.meshes = {pole, bulbGlow};
    ok = save(root / "models" / "streetlamp.4ds", write(streetLamp)) && ok;
    ok = save(root / "models" / "showcase.4ds", write(showcase())) && ok;
    // A character and its walk; a prop that plays its own animation in the mission.
    std::filesystem::create_directories(root / "anims");
    ok = save(root / "models" / "character.4ds", write(character("plaster.bmp"))) && ok;
    ok = save(root / "anims" / "walk.5ds", fiveds::write(fiveds::walk())) && ok;
    ok = save(root / "models" / "turnsign.4ds", write(turningSign("brick.bmp"))) && ok;
    ok = save(root / "anims" / "turnsign.5ds", fiveds::write(fiveds::spin("panel", {0, 1.2f, 0}))) && ok;
    ok = writeMission(root / "missions" / "sample") && ok;
    // The texts the sample's scripts show, in the game's Western code page.
    std::filesystem::create_directories(root / "tables");
    // The keys are the numbers used by the scripts in addRoles, so both must change together. \x92
    // is the apostrophe in that code page. The escape ends at the t because t is no hexadecimal
    // digit; a letter from a to f there would be read as part of it.
    ok = save(root / "tables" / "textdb_en.def",
              logic::textDatabase({{100, "Mafia"},
                                   {2000, "Open door"},
                                   {4051, "An Offer You Can\x92t Refuse"},
                                   {8990111, "Hey, you! This is our street."},
                                   {9990501, "Great, thanks."}})) &&
         ok;
    return ok;
}

} // namespace
