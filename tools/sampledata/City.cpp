/*
 * Generates a synthetic city mission from one seed and saves its textures, models, scene, cache
 * and navigation files under a given root. A single random generator is passed by reference
 * through the builders, so adding, dropping or reordering one draw changes everything drawn after
 * it. The builders are otherwise tied together by frame names and vertex counts: the scene refers
 * to meshes of the city model by name, and the collision data is measured from that same model.
 * Textures and props come first because the cache picks from the props found small enough while
 * they were written.
 */
#include "tools/sampledata/City.h"

#include "tools/gamewriter/BmpWriter.h"
#include "tools/gamewriter/FiveDsWriter.h"
#include "tools/gamewriter/FourDsWriter.h"
#include "tools/gamewriter/LogicWriter.h"
#include "tools/gamewriter/NavigationWriter.h"
#include "tools/gamewriter/SceneWriter.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace gamewriter;
using namespace gamewriter::fourds;

namespace {

// Sizes of the city. Blocks of BLOCK units on a side with STREET-wide streets between
// them; street k runs along z at x = k * PITCH + STREET / 2, and street BLOCKS / 2 is
// the middle one.
const int BLOCKS = 20;
// BLOCKS blocks need BLOCKS + 1 streets, one on each outer edge, so the city measures 20 * 52 + 12
// = 1052 units along both x and z.
const float BLOCK = 40.0f, STREET = 12.0f, PITCH = BLOCK + STREET;
// MODEL_OBJECTS must stay at 280 or more, because the actor records of addCityLogic name the first
// 280 of those objects.
const int TEXTURES = 1024, MODELS = 850, MODEL_OBJECTS = 2800, LIGHTS = 340, GROUPS_PER_BLOCK = 3,
          GROUP_MEMBERS = 10;

// The raw generator's output only, so that the same seed writes the same bytes
// whatever the standard library's distributions do.
class Random {
public:
    explicit Random(std::uint32_t seed) : engine(seed) {}
    // The division gives a double in [0, 1), but narrowing to float can round the largest outputs
    // up to 1, so `high` itself is a possible result.
    float uniform(float low, float high)
    {
        return low + (high - low) * static_cast<float>(engine() / 4294967296.0);
    }
    // `n` must be above zero, since it is the divisor; the result runs from 0 to n - 1.
    int below(int n) { return static_cast<int>(engine() % static_cast<std::uint32_t>(n)); }

private:
    std::mt19937 engine;
};

// Pads to at least four digits, so 7 gives "c0007.bmp"; longer numbers are kept whole, and text
// beyond 63 characters is cut off by snprintf.
std::string numbered(const char *prefix, int number, const char *suffix = "")
{
    char text[64];
    std::snprintf(text, sizeof(text), "%s%04d%s", prefix, number, suffix);
    return text;
}

std::string textureName(int i) { return numbered("c", i, ".bmp"); }
std::string modelName(int i) { return numbered("p", i, ".4ds"); }
// The scene, the lightmaps and the collision data find a block's meshes through these names, so a
// suffix changed in cityModel has to change in each of them.
std::string blockName(int i, const char *part) { return numbered("b", i, part); }

// 64 to 512 pixels, most of them small; every other one with a palette.
Bmp texture(int index, Random &random)
{
    // The first match wins: 192 is divisible by 3 but also by 64 and gets 512, and 33 gets 256
    // because 33 % 16 is 1.
    const int size = index % 64 == 0 ? 512 : index % 16 == 1 ? 256 : index % 3 == 0 ? 128 : 64;
    const std::uint32_t a = random.below(0x1000000), b = random.below(0x1000000);
    // Checker squares of 4, 8, 16 or 32 pixels, each of which divides every size above.
    const int cell = 4 << random.below(4);
    Bmp bmp;
    bmp.width = bmp.height = size;
    bmp.pixels.resize(static_cast<std::size_t>(size) * size);
    if (index % 2) {
        bmp.bitsPerPixel = 8;
        for (int i = 0; i < 256; ++i) {
            // Each half of the palette is a ramp of one colour, from about half brightness (k =
            // 128) to full (k = 255): a channel of 200 starts at 200 * 128 / 255 = 100.
            const std::uint32_t from = i < 128 ? a : b, k = static_cast<std::uint32_t>(i % 128) + 128;
            bmp.palette.push_back((((from >> 16) & 0xff) * k / 255 << 16) |
                                  (((from >> 8) & 0xff) * k / 255 << 8) | ((from & 0xff) * k / 255));
        }
    }
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool odd = (x / cell + y / cell) % 2;
            // The shade stays within 0 to 63, so a palette index falls in 0 to 63 or 128 to 191
            // and never crosses into the other colour's ramp; without a palette it flips only the
            // low six bits of the middle byte.
            const std::uint32_t shade = static_cast<std::uint32_t>((x * 7 + y * 13) % 64);
            std::uint32_t &pixel = bmp.pixels[static_cast<std::size_t>(y) * size + x];
            if (index % 2)
                pixel = (odd ? 128 : 0) + shade;
            else
                pixel = (odd ? a : b) ^ (shade << 8);
        }
    return bmp;
}

// Mostly small props; one in twenty is a detailed one of up to 19,200 triangles.
Model prop(int index, Random &random)
{
    const int pick = random.below(100);
    // The ranges are 2 to 8, 8 to 20 and 20 to 40 steps per edge; a box has 12 * n * n triangles,
    // which at 40 gives the 19,200.
    const int n = pick < 70 ? 2 + random.below(7) : pick < 95 ? 8 + random.below(13) : 20 + random.below(21);
    // Braces evaluate their values from left to right, which fixes the order of the three draws;
    // as arguments of an ordinary call their order would be unspecified.
    const Vec3 half{random.uniform(0.3f, 2.5f), random.uniform(0.3f, 3.0f), random.uniform(0.3f, 2.5f)};
    Model model;
    Material first, second;
    // Each prop takes the next pair of textures, and the remainder makes prop 512 start again at
    // texture 0.
    first.diffuseName = textureName((2 * index) % TEXTURES);
    second.diffuseName = textureName((2 * index + 1) % TEXTURES);
    model.materials = {first, second};
    Mesh body;
    body.name = "body";
    body.position = {0, half[1], 0};
    // Each level has about half the steps of the one before, never fewer than one: n = 30 gives
    // 30, 15 and 7, and n = 2 gives 2, 1 and 1.
    const int steps[3] = {n, n > 1 ? n / 2 : 1, n > 3 ? n / 4 : 1};
    const float ratios[3] = {40, 120, 400};
    for (int level = 0; level < 3; ++level) {
        Lod lod = gridBox(half, steps[level], 1);
        lod.ratio = ratios[level];
        body.lods.push_back(lod);
    }
    Mesh top;
    top.name = "top";
    top.position = {0, 2 * half[1] + 0.2f, 0};
    top.lods.push_back(gridBox({half[0] * 0.5f, 0.2f, half[2] * 0.5f}, 1, 2));
    model.meshes = {body, top};
    return model;
}

// Blocks are numbered along x first, then z: block 21 is column 1 of row 1, so its corner lies at
// x = 64, z = 64.
float blockX(int block) { return STREET + (block % BLOCKS) * PITCH; }
float blockZ(int block) { return STREET + (block / BLOCKS) * PITCH; }

// The city's own model: per block a ground plate, two houses and a sector, and the
// streets between the blocks.
Model cityModel(Random &random)
{
    Model model;
    for (int i = 0; i < 24; ++i) {
        Material m;
        m.diffuseName = textureName(i * 37 % TEXTURES);
        model.materials.push_back(m);
    }
    const float length = BLOCKS * PITCH + STREET;
    for (int k = 0; k <= BLOCKS; ++k) {
        Mesh street;
        street.name = numbered("street", k);
        // The centre sits one half height below zero, which puts the street's surface at y = 0,
        // level with the ground plates.
        street.position = {k * PITCH + STREET / 2, -0.05f, length / 2};
        street.lods.push_back(gridBox({STREET / 2, 0.05f, length / 2}, 8, 1));
        model.meshes.push_back(street);
    }
    for (int b = 0; b < BLOCKS * BLOCKS; ++b) {
        const float x = blockX(b), z = blockZ(b);
        Mesh ground;
        ground.name = blockName(b, "_ground");
        ground.position = {x + BLOCK / 2, 0, z + BLOCK / 2};
        Lod plate;
        FaceGroup group;
        group.material = static_cast<std::uint16_t>(2 + b % 4);
        // 24 steps make 25 * 25 = 625 vertices, the count cityScene passes for the ground's
        // lightmap; the two must change together.
        const int n = 24;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                Vertex v;
                v.position = {BLOCK * (static_cast<float>(i) / n - 0.5f), 0,
                              BLOCK * (static_cast<float>(j) / n - 0.5f)};
                v.normal = {0, 1, 0};
                // Texture coordinates run from 0 to 6 across the plate, so the texture repeats six
                // times in 40 units.
                v.u = static_cast<float>(i) / 4;
                v.v = static_cast<float>(j) / 4;
                plate.vertices.push_back(v);
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // Vertices were added row by row along x, n + 1 to a row, so (1, 1) is vertex 26.
                const auto at = [n](int u, int v) { return static_cast<std::uint16_t>(v * (n + 1) + u); };
                // Both triangles of a cell are wound so that the cross product of their edges
                // points up, in agreement with the vertex normals.
                group.faces.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
                group.faces.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
            }
        plate.groups.push_back(group);
        ground.lods.push_back(plate);
        model.meshes.push_back(ground);
        for (int h = 0; h < 2; ++h) {
            const Vec3 half{random.uniform(6, 9), random.uniform(5, 25), random.uniform(6, 9)};
            Mesh house;
            house.name = blockName(b, h ? "_house1" : "_house0");
            // With half widths of at most 9 the houses cover x + 2 to x + 20 and x + 20 to x + 38
            // at their widest, so they can touch but not overlap and stay inside the block. The
            // height above the ground is at most 50, the top of the sector's bounds.
            house.position = {x + (h ? 29.0f : 11.0f), half[1], z + 20};
            // Ten steps give 6 * 11 * 11 vertices, the count the lightmap of the first house is
            // made for in cityScene.
            house.lods.push_back(gridBox(half, 10, static_cast<std::uint16_t>(6 + random.below(18))));
            model.meshes.push_back(house);
        }
        Mesh sector;
        sector.type = 5;
        sector.name = blockName(b, "_sector");
        sector.vertices = {{x, 0, z}, {x + BLOCK, 0, z}, {x + BLOCK, 50, z + BLOCK}};
        sector.faces = {{0, 1, 2}};
        sector.bounds = {Vec3{x, 0, z}, Vec3{x + BLOCK, 50, z + BLOCK}};
        model.meshes.push_back(sector);
    }
    return model;
}

scene::Lightmap vertexLightmap(int vertices, Random &random)
{
    scene::LightmapLod lod;
    lod.vertexCount = static_cast<std::uint16_t>(vertices);
    // The base lies in 120 to 219 and the pattern takes off at most 59, so k stays within 61 to
    // 219 and the red value within 90 to 169; none of them wraps in a byte.
    const std::uint8_t base = static_cast<std::uint8_t>(120 + random.below(100));
    for (int i = 0; i < vertices; ++i) {
        const std::uint8_t k = static_cast<std::uint8_t>(base - (i * 7) % 60);
        lod.colours.push_back({k, k, static_cast<std::uint8_t>(k / 2 + 60), 0});
    }
    // Mask 1 has one bit set, which calls for exactly the one level given here.
    return scene::Lightmap{1, {scene::LightmapLevel{0x21, 5, 1, {lod}}}};
}

// The logic in the numbers of the real city: about 280 actor records (150 physical
// props, 30 doors, 40 scripted characters, 50 triggers, traffic and people), its own
// scripts and some 40 sound emitters.
void addCityLogic(scene::Scene &s, Random &random)
{
    const std::vector<scene::Chunk> root = logic::rootSettings(1.2217305f, 1, 400);
    // The settings go in front of whatever `extra` already holds, and the actors and global
    // scripts are appended behind them.
    s.extra.insert(s.extra.begin(), root.begin(), root.end());
    std::vector<logic::Actor> actors;
    int next = 0;
    // Every call uses up one name, so each record gets its own frame: the player has object0000,
    // the physical props object0001 to object0150, and so on through object0279. These are the
    // names cityScene gives its model objects.
    auto frame = [&next]() { return numbered("object", next++); };
    actors.push_back({frame(), 2, logic::player(logic::Human())});
    for (int i = 0; i < 150; ++i)
        actors.push_back(
            {frame(), 35, logic::physical(random.uniform(20, 60), i % 3 ? 1 : 4, i % 3 ? 14 : 22)});
    logic::Door door;
    for (int i = 0; i < 30; ++i) {
        // The one Door is reused with only this field changed, so even-numbered doors are locked
        // and odd ones are not.
        door.locked = i % 2 == 0;
        actors.push_back({frame(), 6, logic::door(door)});
    }
    logic::Human enemy;
    enemy.humanType = 16;
    enemy.energy = 100;
    for (int i = 0; i < 40; ++i)
        actors.push_back({frame(), 27,
                          logic::enemy(enemy, "dim_flt 0\r\nenemy_talk 8990111\r\nsubtitle_add 9990501\r\n"
                                              "label start\r\nwait 1000\r\ngoto start\r\n")});
    for (int i = 0; i < 50; ++i)
        actors.push_back(
            {frame(), 5, logic::script(i % 2, "detector_waitforuse 2000\r\nconsole_addtext 100\r\n")});
    for (int i = 0; i < 4; ++i)
        actors.push_back({frame(), 12, logic::traffic({{"fordtco", 2}, {"poli", 0.5f}, {"chemaFor", 1}})});
    for (int i = 0; i < 5; ++i)
        actors.push_back(
            {frame(), 18, logic::pedestrians({{"civil01.4ds", 2}, {"civil02.4ds", 1}, {"czena04.4ds", 3}})});
    s.extra.push_back(logic::actors(actors));
    s.extra.push_back(logic::globalScripts({{"GameInitStart", "setcompass 0\r\n"},
                                            {"GameInitEnd", "end\r\n"},
                                            {"TraffSndSect", "wait 100\r\n"}}));
    for (int i = 0; i < 40; ++i) {
        scene::Object sound;
        sound.type = 4;
        sound.name = numbered("sound", i);
        const int b = random.below(BLOCKS * BLOCKS);
        sound.position =
            scene::Vec3{blockX(b) + random.uniform(0, BLOCK), 2, blockZ(b) + random.uniform(0, 6)};
        logic::Sound emitter;
        emitter.file = i % 2 ? "street.wav" : "birds.wav";
        sound.extra = {logic::sound(emitter)};
        s.objects.push_back(sound);
    }
}

scene::Scene cityScene(Random &random)
{
    scene::Scene s;
    s.viewDistance = 400;
    // The ambient light, sun and fog list every block's sector beside the primary one, 401 names
    // in all, while a lamp lists only the sector of its own block.
    std::vector<std::string> everywhere = {"Primary sector"};
    for (int b = 0; b < BLOCKS * BLOCKS; ++b)
        everywhere.push_back(blockName(b, "_sector"));
    for (int i = 0; i < MODEL_OBJECTS; ++i) {
        const int b = random.below(BLOCKS * BLOCKS);
        scene::Object object;
        object.type = 4;
        object.name = numbered("object", i);
        object.model = modelName(random.below(MODELS));
        // Props stay within 6 units of the block's low z edge. The widest reaches about 3.5 from
        // its centre when turned, so it ends before 9.6, while no house begins before 11.
        object.position =
            scene::Vec3{blockX(b) + random.uniform(1, BLOCK - 1), 0, blockZ(b) + random.uniform(1, 6)};
        // A quaternion holds half the turn, so angles up to pi cover the full circle: pi / 4 here
        // turns the object by 90 degrees about y.
        const float angle = random.uniform(0, 3.14159f);
        object.rotationWxyz = std::array<float, 4>{std::cos(angle), 0, std::sin(angle), 0};
        s.objects.push_back(object);
    }
    scene::Object ambient;
    ambient.type = 2;
    ambient.name = "cityAmbient";
    ambient.light = scene::Light{4, {0.4f, 0.4f, 0.45f}, 1, 0, 0, 0, 0, everywhere};
    scene::Object sun;
    sun.type = 2;
    sun.name = "citySun";
    sun.rotationWxyz = std::array<float, 4>{0.8f, -0.5f, 0.3f, 0};
    sun.light = scene::Light{3, {0.8f, 0.75f, 0.6f}, 1, 0, 0, 0, 0, everywhere};
    scene::Object fog;
    fog.type = 2;
    fog.name = "cityFog";
    // The fog's far range equals the view distance set above and the far clip plane set in
    // addCityLogic; keep the three in step.
    fog.light = scene::Light{5, {0.6f, 0.65f, 0.7f}, 1, 0, 0, 150, 400, everywhere};
    s.objects.insert(s.objects.end(), {ambient, sun, fog});
    for (int i = 0; i < LIGHTS; ++i) {
        const int b = random.below(BLOCKS * BLOCKS);
        scene::Object lamp;
        lamp.type = 2;
        lamp.name = numbered("lamp", i);
        lamp.position =
            scene::Vec3{blockX(b) + random.uniform(0, BLOCK), 4, blockZ(b) + random.uniform(0, 3)};
        // Every eighth lamp is a spot light, 43 of the 340; the others are point lights.
        const std::uint32_t kind = i % 8 == 0 ? 2 : 1;
        lamp.rotationWxyz = std::array<float, 4>{0.7071068f, -0.7071068f, 0, 0}; // shines down
        lamp.light = scene::Light{kind, {1, 0.85f, 0.6f}, 1.2f, 0.4f, 0.9f, 1, 15, {blockName(b, "_sector")}};
        s.objects.push_back(lamp);
    }
    // Lightmaps on every ground plate and the first house of every block.
    for (int b = 0; b < BLOCKS * BLOCKS; ++b) {
        // Leaving the type unset makes this a redefinition of the mesh of that name in scene.4ds,
        // which only adds the lightmap.
        scene::Object ground;
        ground.name = blockName(b, "_ground");
        ground.lightmap = vertexLightmap(25 * 25, random);
        scene::Object house;
        house.name = blockName(b, "_house0");
        house.lightmap = vertexLightmap(6 * 11 * 11, random);
        s.objects.insert(s.objects.end(), {ground, house});
    }
    // Must run after the lightmaps if the output is to stay the same, since it draws from the same
    // generator.
    addCityLogic(s, random);
    return s;
}

// Groups of small props along three sides of every block.
std::vector<scene::Group> cityCache(const std::vector<int> &smallModels, Random &random)
{
    std::vector<scene::Group> groups;
    for (int b = 0; b < BLOCKS * BLOCKS; ++b)
        for (int side = 0; side < GROUPS_PER_BLOCK; ++side) {
            scene::Group group;
            group.name = blockName(b, ("_pavement" + std::to_string(side)).c_str());
            // The four edges start as the whole block, and each side then pulls one of them in to
            // leave a strip 2 units wide.
            float x0 = blockX(b), z0 = blockZ(b), x1 = x0 + BLOCK, z1 = z0 + BLOCK;
            if (side == 0)
                z1 = z0 + 2;
            else if (side == 1)
                x1 = x0 + 2;
            else
                x0 = x1 - 2;
            group.corners = {{{x0, z0}, {x1, z0}, {x0, z1}, {x1, z1}}};
            for (int i = 0; i < GROUP_MEMBERS; ++i) {
                // Members sit in the middle of ten equal parts of the strip: t is 0.05, 0.15 and
                // so on, which over 40 units means 2, 6, up to 38.
                const float t = (i + 0.5f) / GROUP_MEMBERS;
                const float x = side == 0 ? x0 + t * (x1 - x0) : (x0 + x1) / 2;
                const float z = side == 0 ? (z0 + z1) / 2 : z0 + t * (z1 - z0);
                const float scale = random.uniform(0.3f, 0.6f);
                // The model is drawn even where a sign replaces it, so the signs do not shift the
                // later draws. With 30 members per block, the sign is always the first member of
                // side 0, 400 in all.
                std::string model =
                    modelName(smallModels[random.below(static_cast<int>(smallModels.size()))]);
                // One in thirty is a sign that turns by itself: a few hundred in all.
                if ((groups.size() * GROUP_MEMBERS + static_cast<std::size_t>(i)) % 30 == 0)
                    model = "turnsign.4ds";
                group.members.push_back(scene::Placed{model, {x, 0, z}, {1, 0, 0, 0}, {scale, scale, scale}});
            }
            groups.push_back(group);
        }
    return groups;
}

// The city's hidden data, laid on its streets: walkways on both pavements of every
// street along z with crossings at every junction, a one-way AI lane each way, a tram
// line with stops down the middle street (check.bin); a crossing at every junction,
// every third with traffic lights, and road points between them (road.bin); a box for
// every house and the first triangles of every block's ground (tree.klz).
void cityNavigation(const Model &city, std::vector<std::uint8_t> &check, std::vector<std::uint8_t> &road,
                    std::vector<std::uint8_t> &tree)
{
    namespace nav = gamewriter::navigation;
    std::vector<nav::CheckPoint> points;
    // Returns the index in `points`, not a reference, because later additions may move the
    // vector's storage. IDs are the index plus one and must fit 16 bits; the present sizes give
    // 5145 points.
    auto point = [&](float x, float z, std::uint16_t flags) {
        nav::CheckPoint p;
        p.position = {x, 0, z};
        p.flags = flags;
        p.id = static_cast<std::uint16_t>(points.size() + 1);
        points.push_back(p);
        return points.size() - 1;
    };
    const float length = BLOCKS * PITCH + STREET;
    // Rounded down, so the last step stays inside the city: 80 walking steps end at z = 1040, and
    // so do 40 driving steps.
    const int walkSteps = static_cast<int>(length / 13), driveSteps = static_cast<int>(length / 26);
    for (int k = 0; k <= BLOCKS; ++k) {
        const float middle = k * PITCH + STREET / 2;
        std::size_t previousLeft = 0, previousRight = 0;
        for (int i = 0; i <= walkSteps; ++i) {
            const float z = 13.0f * i;
            const std::size_t l = point(middle - 5, z, 0x0001), r = point(middle + 5, z, 0x0001);
            if (i > 0) {
                nav::connect(points, previousLeft, l, 0x0001);
                nav::connect(points, previousRight, r, 0x0001);
            }
            // Four steps of 13 units equal one PITCH, so these links recur at every junction.
            if (i % 4 == 0)
                nav::connect(points, l, r, 0x0001); // across the street
            previousLeft = l;
            previousRight = r;
        }
        std::size_t previousUp = 0, previousDown = 0;
        for (int i = 0; i <= driveSteps; ++i) {
            // The first lane is laid towards growing z and the second from the far end back. Since
            // `connect` closes the way from its second point to its first, the order of its
            // arguments sets the driving direction.
            const std::size_t u = point(middle - 2, 26.0f * i, 0x0002),
                              d = point(middle + 2, length - 26.0f * i, 0x0002);
            if (i > 0) {
                nav::connect(points, previousUp, u, 0x0002, true);
                nav::connect(points, previousDown, d, 0x0002, true);
            }
            previousUp = u;
            previousDown = d;
        }
    }
    const float tramX = (BLOCKS / 2) * PITCH + STREET / 2;
    for (int i = 0; i <= BLOCKS; ++i) {
        // Every fourth point is a stop: 0, 4, 8, 12, 16 and 20. Nothing else adds points in this
        // loop, which is why t - 1 is the previous one on the line.
        const std::size_t t = point(tramX, PITCH * i + STREET / 2, i % 4 == 0 ? 0x0008 : 0x0004);
        if (i > 0)
            nav::connect(points, t - 1, t, 0x0004);
    }
    check = nav::writeCheck(points);

    // Crossings row by row (z), then the road points of each stretch along z.
    std::vector<nav::Crossing> crossings;
    std::vector<nav::RoadPoint> roadPoints;
    // The numbering must match the order in which the loops below add crossings, k fastest: (k, m)
    // = (0, 1) is crossing 21.
    auto crossingAt = [](int k, int m) { return static_cast<std::uint16_t>(m * (BLOCKS + 1) + k); };
    for (int m = 0; m <= BLOCKS; ++m)
        for (int k = 0; k <= BLOCKS; ++k) {
            nav::Crossing c;
            c.position = {k * PITCH + STREET / 2, 0, m * PITCH + STREET / 2};
            c.trafficLights = (k + m) % 3 == 0;
            crossings.push_back(c);
        }
    for (int k = 0; k <= BLOCKS; ++k)
        for (int m = 0; m < BLOCKS; ++m) {
            const std::uint16_t from = crossingAt(k, m), to = crossingAt(k, m + 1);
            const std::size_t first = roadPoints.size();
            for (int i = 1; i <= 3; ++i) {
                nav::RoadPoint p;
                p.position = {k * PITCH + STREET / 2 + 2, 0, m * PITCH + STREET / 2 + PITCH * i / 4};
                // Only the last point before a crossing with traffic lights gets the lower speed.
                p.speed = i == 3 && crossings[to].trafficLights ? 8.0f : 13.3f;
                const std::size_t self = roadPoints.size();
                // The top bit marks a road point and its absence a crossing, so point numbers must
                // stay below 0x8000; there are 1260. In the first stretch, from crossing 0 to 21,
                // the points have previous 0, 0x8000, 0x8001 and next 0x8001, 0x8002, 21.
                p.previous = static_cast<std::uint16_t>(i == 1 ? from : 0x8000 | (self - 1));
                p.next = static_cast<std::uint16_t>(i == 3 ? to : 0x8000 | (self + 1));
                p.behind = from;
                p.ahead = to;
                roadPoints.push_back(p);
            }
            // Slot 0 leads towards growing z and slot 2 back again, each naming the stretch's road
            // point nearest its crossing. The other slots, and the outward ones at the city's
            // edges, keep 0xffff. These references hold because `crossings` no longer grows.
            nav::Crossing &start = crossings[from];
            start.firstPoint[0] = static_cast<std::uint16_t>(first);
            start.roads[0].otherEnd = to;
            start.roads[0].length = PITCH;
            nav::Crossing &end = crossings[to];
            end.firstPoint[2] = static_cast<std::uint16_t>(first + 2);
            end.roads[2].otherEnd = from;
            end.roads[2].angle = 3.1415927f;
            end.roads[2].length = PITCH;
        }
    road = nav::writeRoad(crossings, roadPoints);

    nav::Collision collision;
    for (const Mesh &mesh : city.meshes) {
        const bool house = mesh.name.find("_house") != std::string::npos;
        const bool ground = mesh.name.find("_ground") != std::string::npos;
        if (!house && !ground)
            continue;
        // The link number is the index the mesh name is about to take, so it has to be read before
        // the push; streets and sectors get none.
        const std::uint16_t link = static_cast<std::uint16_t>(collision.links.size());
        collision.links.push_back(mesh.name);
        if (ground) {
            const auto &faces = mesh.lods[0].groups[0].faces;
            // The first two faces are the halves of one corner cell, vertices 0, 26, 1 and 0, 25,
            // 26; they index the mesh's own vertices.
            for (std::size_t f = 0; f < 2 && f < faces.size(); ++f)
                collision.triangles.push_back(
                    nav::CollisionTriangle{1, {faces[f][0], faces[f][1], faces[f][2]}, link, {0, -1, 0, 0}});
            continue;
        }
        // The box starts inside out so that the first vertex replaces both limits. Adding the mesh
        // position is enough to reach world coordinates, because cityModel gives houses no
        // rotation or scale.
        nav::CollisionBox box{2, link, {1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
        for (const auto &vertex : mesh.lods[0].vertices)
            for (int a = 0; a < 3; ++a) {
                const float w =
                    vertex.position[static_cast<std::size_t>(a)] + mesh.position[static_cast<std::size_t>(a)];
                box.min[static_cast<std::size_t>(a)] = std::min(box.min[static_cast<std::size_t>(a)], w);
                box.max[static_cast<std::size_t>(a)] = std::max(box.max[static_cast<std::size_t>(a)], w);
            }
        collision.boxes.push_back(box);
    }
    collision.minX = collision.minZ = 0;
    collision.maxX = collision.maxZ = length;
    // Each cell is 1052 / 20 = 52.6 units wide, slightly more than PITCH, so cells and blocks do
    // not line up exactly.
    collision.across = collision.along = BLOCKS;
    // Lies above the tallest house, whose roof is at most at 50.
    collision.cellTop = 60;
    tree = nav::writeCollision(collision);
}

bool save(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes)
{
    if (writeFile(path.string(), bytes))
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
    return false;
}

} // namespace

// Returns false after the first file that cannot be written and saves nothing further, though
// files already written remain. A directory that cannot be created throws instead, as these
// create_directories calls take no error code.
bool writeCity(const std::filesystem::path &root, std::uint32_t seed)
{
    Random random(seed);
    const std::filesystem::path mission = root / "missions" / "city";
    std::filesystem::create_directories(root / "maps");
    std::filesystem::create_directories(root / "models");
    std::filesystem::create_directories(mission);
    bool ok = true;
    for (int i = 0; i < TEXTURES && ok; ++i)
        ok = save(root / "maps" / textureName(i), texture(i, random).bytes());
    std::vector<int> smallModels;
    for (int i = 0; i < MODELS && ok; ++i) {
        const Model model = prop(i, random);
        // 12 * 8 * 8 = 768 triangles is a box of eight steps, so props of up to eight steps count
        // as small.
        if (model.meshes[0].lods[0].groups[0].faces.size() <= 12 * 8 * 8)
            smallModels.push_back(i);
        ok = save(root / "models" / modelName(i), write(model));
    }
    std::filesystem::create_directories(root / "anims");
    // cityCache places this model by its file name, so the two must agree.
    ok = ok && save(root / "models" / "turnsign.4ds", write(turningSign(textureName(7))));
    ok = ok && save(root / "anims" / "turnsign.5ds", fiveds::write(fiveds::spin("panel", {0, 1.2f, 0})));
    const Model city = cityModel(random);
    ok = ok && save(mission / "scene.4ds", write(city));
    ok = ok && save(mission / "scene2.bin", scene::write(scene::scene(cityScene(random))));
    // The && keeps cityCache from running after a failure, when the loop above may have stopped
    // before finding a small model.
    ok = ok && save(mission / "cache.bin", scene::write(scene::cache(cityCache(smallModels, random))));
    std::vector<std::uint8_t> check, road, tree;
    // Needs the same `city` that was saved as scene.4ds, since the collision links and vertex
    // numbers refer to its meshes.
    cityNavigation(city, check, road, tree);
    ok = ok && save(mission / "check.bin", check) && save(mission / "road.bin", road) &&
         save(mission / "tree.klz", tree);
    return ok;
}
