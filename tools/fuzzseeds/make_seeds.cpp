// Writes the seed inputs of the fuzzing harnesses, one folder per reader: a file for
// every chunk type, lightmap type, mesh and visual type and BMP depth our writer
// knows, and the damaged files the tests also use (wrong sizes, absurd counts, files
// cut short, unknown types).
//
// Usage: quarlow-fuzz-seeds DIR   (writes DIR/chunks, mission, model, bmp, ini, archive)

#include "tools/gamewriter/BmpWriter.h"
#include "tools/gamewriter/DtaWriter.h"
#include "tools/gamewriter/FiveDsWriter.h"
#include "tools/gamewriter/FourDsWriter.h"
#include "tools/gamewriter/LogicWriter.h"
#include "tools/gamewriter/NavigationWriter.h"
#include "tools/gamewriter/SceneWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using namespace gamewriter;
namespace fs = std::filesystem;

namespace {

// Shared by everything below: a failed write clears it, nothing sets it back to true, and main
// turns it into the exit status. One unwritable file therefore does not stop the remaining seeds
// from being written.
bool ok = true;

// A failure is reported and remembered in ok instead of being returned, so callers can list their
// files without checking each one.
void save(const fs::path &path, const std::vector<std::uint8_t> &bytes)
{
    if (!writeFile(path.string(), bytes)) {
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        ok = false;
    }
}

// The vector is taken by value, so the caller's bytes stay whole and can be cut again or saved
// elsewhere.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t keep)
{
    // Without the min, a keep larger than the input would make resize pad the file with zeros
    // instead of shortening it.
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

// --- scene2.bin and cache.bin ---------------------------------------------------

scene::Chunk raw(std::uint16_t type, std::vector<std::uint8_t> payload)
{
    // The third field holds child chunks and is empty here. The size is left unset;
    // writeChunkSeeds fills it in afterwards where it wants a false one.
    return scene::Chunk{type, std::move(payload), {}, std::nullopt};
}

// The count agrees with the four colours given. The absurd lightmap in writeChunkSeeds starts from
// this level and falsifies only its counts.
scene::LightmapLod colourLod()
{
    scene::LightmapLod lod;
    lod.vertexCount = 4;
    lod.colours = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}, {1, 2, 3, 0}};
    return lod;
}

// Builds a square of two triangles carrying one 2 by 2 bitmap. The uv and map vertex lists both
// have four entries, so the face corners 0 to 3 stay within them.
scene::LightmapLod bitmapLod(std::uint8_t kind)
{
    scene::LightmapLod lod;
    lod.vertexCount = 4;
    scene::Bitmap bitmap;
    bitmap.kind = kind;
    bitmap.width = bitmap.height = 2;
    // Only kind 0 carries pixels: 2 * 2 texels at 3 bytes each make the 12 bytes. For another kind
    // the pixel list stays empty although width and height are still 2.
    if (kind == 0)
        bitmap.pixels.assign(12, 0x80);
    lod.bitmaps = {bitmap};
    lod.uv = {{{0, 0}}, {{1, 0}}, {{1, 1}}, {{0, 1}}};
    lod.mapVertices = {{{0, 0}}, {{1, 0}}, {{2, 0}}, {{3, 0}}};
    lod.faces = {{{0, 1, 2}}, {{0, 2, 3}}};
    lod.groups = {{0}};
    return lod;
}

// Objects are copied into the list as they are pushed, so a variable can be reused as the template
// of the next object without changing the one already stored. Names repeat on purpose of the data:
// "wall" appears twice, and so does "crate".
std::vector<scene::Object> everyObject()
{
    std::vector<scene::Object> objects;
    scene::Object model;
    model.type = 4;
    model.name = "crate01";
    model.model = "crate.4ds";
    model.position = scene::Vec3{1, 0, 2};
    // The order is w, x, y, z: w and y are both 0.7071068, the cosine and sine of 45 degrees,
    // which makes a quarter turn about the y axis.
    model.rotationWxyz = std::array<float, 4>{0.7071068f, 0, 0.7071068f, 0};
    model.scale = scene::Vec3{2, 2, 2};
    model.extra = {scene::numbers(0x002C, {1, 2, 3})};
    objects.push_back(model);
    // The child inherits the type, model file, transform and extra chunk of crate01, and names
    // that object as its parent. A change to model above therefore changes both objects.
    scene::Object child = model;
    child.name = "child";
    child.parent = "crate01";
    child.tag = "LENS";
    child.lens = std::array<float, 2>{0.5f, 0.7f};
    objects.push_back(child);
    // The type is not set here, so this object keeps the default one, as do the lightmap objects
    // below.
    scene::Object redefinition;
    redefinition.name = "wall";
    redefinition.hidden = true;
    redefinition.position = scene::Vec3{0, 1, 0};
    objects.push_back(redefinition);
    // One light for each type from 1 to 5, named light1 to light5. No object in this scene is
    // called by either of the sector names they list, so these references find nothing here.
    for (std::uint32_t type = 1; type <= 5; ++type) {
        scene::Object light;
        light.type = 2;
        light.name = "light" + std::to_string(type);
        light.position = scene::Vec3{0, 2, 0};
        light.light =
            scene::Light{type, {1, 0.5f, 0.25f}, 1.5f, 0.3f, 0.8f, 1, 20, {"Primary sector", "nowhere"}};
        objects.push_back(light);
    }
    scene::Object occluder;
    occluder.type = 4;
    occluder.name = "occluder";
    occluder.occluder = scene::Volume{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}}};
    objects.push_back(occluder);
    scene::Object area = occluder;
    area.name = "area";
    // The copy brought the occluder volume along. It has to be cleared, or this object would be
    // written with both volumes; the next line then reads the triangle from the original.
    area.occluder.reset();
    area.area = occluder.occluder;
    objects.push_back(area);
    scene::Object colours;
    colours.name = "wall";
    // Two levels of vertex colours and an empty one (type 1, no levels of detail), as
    // the game's files hold.
    colours.lightmap = scene::Lightmap{7,
                                       {scene::LightmapLevel{0x21, 5, 1, {colourLod()}},
                                        scene::LightmapLevel{0x21, 5, 2, {colourLod()}},
                                        scene::LightmapLevel{0x21, 1, 3, {}}}};
    objects.push_back(colours);
    // Two objects of the same name, one with pixels (kind 0) and one without (kind 1).
    for (std::uint8_t kind = 0; kind <= 1; ++kind) {
        scene::Object bitmaps;
        bitmaps.name = "crate";
        bitmaps.lightmap = scene::Lightmap{1, {scene::LightmapLevel{0x21, 6, 1, {bitmapLod(kind)}}}};
        objects.push_back(bitmaps);
    }
    return objects;
}

// Takes the tree that scene::scene builds from the objects and adds further chunks by hand. Each
// call builds a new tree, so a caller may damage its copy without affecting other seeds.
scene::Chunk everySceneChunk()
{
    scene::Scene s;
    s.viewDistance = 250;
    s.objects = everyObject();
    scene::Chunk root = scene::scene(s);
    // The header, the fixed-size records and the containers the reader also knows.
    std::vector<std::uint8_t> header = {1, 0, 2, 0};
    for (char c : std::string("sample"))
        header.push_back(static_cast<std::uint8_t>(c));
    // The loop over the string does not yield its terminator, so the zero is added here. The
    // payload comes to 4 + 6 + 1 = 11 bytes.
    header.push_back(0);
    // The header goes in front of what scene::scene produced, which makes it children[0]. The
    // wrong sizes in writeChunkSeeds are put on children[1], so moving this insertion changes
    // which chunk they damage.
    root.children.insert(root.children.begin(), raw(0x0001, header));
    root.children.push_back(raw(0xAFFF, {1, 0, 2, 0, 3, 0, 0, 0}));
    root.children.push_back(raw(0x3200, std::vector<std::uint8_t>(12, 7)));
    root.children.push_back(raw(0x3010, {5, 0, 0, 0}));
    root.children.push_back(raw(0x3211, std::vector<std::uint8_t>(8, 3)));
    // Each container gets one small child, so that a reader has to descend into it instead of
    // meeting an empty body.
    for (std::uint16_t container : {0xAE20, 0xAE21, 0xAE50})
        root.children.push_back(scene::Chunk{container, {}, {raw(0x1234, {1, 2, 3})}, std::nullopt});
    return root;
}

std::vector<scene::Group> someGroups()
{
    scene::Group group;
    group.name = "pavement";
    // The corners span 0 to 2 by 0 to 6. Read as x and z, they enclose both members, which stand
    // at (1, 1) and (1, 4).
    group.corners = {{{0, 0}, {2, 0}, {0, 6}, {2, 6}}};
    group.members = {scene::Placed{"crate.4ds", {1, 0, 1}, {1, 0, 0, 0}, {1, 1, 1}},
                     scene::Placed{"missing.4ds", {1, 0, 4}, {1, 0, 0, 0}, {0.5f, 0.5f, 0.5f}}};
    // The same group is returned twice, so the cache file holds two entries with equal names and
    // contents.
    return {group, group};
}

// Gathers all files in one list first, so that the loop at the end can write the same bytes to
// both folders.
void writeChunkSeeds(const fs::path &chunks, const fs::path &mission)
{
    const std::vector<std::uint8_t> whole = scene::write(everySceneChunk());
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
        {"every_chunk.bin", whole},
        {"cache.bin", scene::write(scene::cache(someGroups()))},
        {"cut_short.bin", cut(whole, whole.size() / 2)},
        {"empty.bin", {}},
    };
    // A chunk claiming more than its parent holds, and one claiming less than its header.
    scene::Chunk tooLong = everySceneChunk();
    // Only the claimed size is changed; the payload stays as it was. The damage sits on a child
    // instead of the root, so the root before it is still read normally.
    tooLong.children[1].size = 0x7fffffff;
    files.emplace_back("size_too_large.bin", scene::write(tooLong));
    scene::Chunk tooShort = everySceneChunk();
    tooShort.children[1].size = 3;
    files.emplace_back("size_too_small.bin", scene::write(tooShort));
    // A lightmap whose counts claim far more than the chunk holds.
    scene::Object absurd;
    absurd.name = "wall";
    // The level still holds just four colours, while vertexCount claims 65535 and indexCount the
    // largest 32-bit value.
    scene::LightmapLod huge = colourLod();
    huge.vertexCount = 0xffff;
    huge.indexCount = 0xffffffffu;
    absurd.lightmap = scene::Lightmap{0xff, {scene::LightmapLevel{0x21, 6, 1, {huge}}}};
    scene::Scene absurdScene;
    absurdScene.objects = {absurd};
    files.emplace_back("absurd_lightmap.bin", scene::write(scene::scene(absurdScene)));
    // Containers nested far deeper than any real file.
    scene::Chunk deep{0x4000, {}, {}, std::nullopt};
    // Each pass makes the previous chain the only child of a new chunk. The starting chunk and 300
    // wraps give 301 nested chunks, and the 0x4C53 root adds one more level.
    for (int i = 0; i < 300; ++i)
        deep = scene::Chunk{0x4000, {}, {deep}, std::nullopt};
    files.emplace_back("deep.bin", scene::write(scene::Chunk{0x4C53, {}, {deep}, std::nullopt}));
    // The mission folder receives the same files as the chunks folder except cache.bin, which is
    // not a scene but a list of groups.
    for (const auto &file : files) {
        save(chunks / file.first, file.second);
        if (file.first != "cache.bin")
            save(mission / file.first, file.second);
    }
}

// --- 4DS ------------------------------------------------------------------------

using namespace gamewriter::fourds;

// Builds one model with 13 meshes and five materials. Several meshes are made by copying or
// borrowing from earlier ones, so the order of the statements matters as well as the order of the
// final list.
Model everyMesh()
{
    Model m;
    Material plain, env, alpha, animated, keyed;
    plain.diffuseName = "crate.bmp";
    env.flags = 0x00080000;
    env.envName = "env.bmp";
    env.envRatio = 0.5f;
    env.diffuseName = "glass.bmp";
    alpha.flags = 0x40000000;
    alpha.diffuseName = "leaf.bmp";
    alpha.alphaName = "leaf_alpha.bmp";
    animated.flags = 0x04000000;
    animated.diffuseName = "anim00.bmp";
    animated.animation = {4, 0, 100, 0, 0};
    // The three bits combine to 0xB0000000. The literals with the top bit set need an unsigned
    // type, which hexadecimal literals take by themselves when they do not fit an int.
    keyed.flags = 0x20000000 | 0x10000000 | 0x80000000;
    keyed.diffuseName = "missing.bmp";
    m.materials = {plain, env, alpha, animated, keyed};

    Mesh standard = box("standard", 1, 1);
    // Only the level of detail is kept from this half-size box; its name is thrown away. It
    // becomes the second level of the standard mesh.
    Lod far = box("x", 0.5f, 2).lods[0];
    far.ratio = 100;
    standard.lods.push_back(far);
    Mesh billboard = quad("billboard", 1, 3);
    billboard.visualType = 4;
    Mesh single = box("single", 1, 4);
    single.visualType = 2;
    single.singleLods = {SingleMeshLod{
        4, {Vec3{-1, -1, -1}, Vec3{1, 1, 1}}, {BoneWeights{IDENTITY, 8, 1, {}, {0.5f, 1}, std::nullopt}}}};
    Mesh morph = quad("morph", 1, 5);
    morph.visualType = 5;
    morph.morph.frameCount = 2;
    MorphChannel channel;
    channel.vertexCount = 2;
    // One entry per frame and vertex: 2 frames * 2 vertices = 4. Changing frameCount or
    // vertexCount means changing this number too, and vertexIndices must keep one index per
    // vertex.
    channel.frames.assign(4, {Vec3{0, 0, 0}, Vec3{0, 0, 1}});
    channel.vertexIndices = {0, 1};
    morph.morph.channels = {channel};
    // Combines the quad and morph data of morph with the bone data of single, so both have to be
    // complete before this point.
    Mesh singleMorph = morph;
    singleMorph.name = "singleMorph";
    singleMorph.visualType = 3;
    singleMorph.singleLods = single.singleLods;
    Mesh glow;
    glow.name = "glow";
    glow.visualType = 6;
    glow.glows = {{0.0f, 3}, {1.0f, 1}};
    Mesh mirror;
    mirror.name = "mirror";
    mirror.visualType = 8;
    mirror.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    mirror.faces = {{0, 1, 2}};
    mirror.bounds = {Vec3{0, 0, 0}, Vec3{1, 1, 0}};
    Mesh instance = box("instance", 1, 1);
    // Drops the geometry that box made, leaving the instance with nothing but its reference to
    // another mesh.
    instance.lods.clear();
    instance.instanceRef = 1;
    Mesh sector;
    sector.type = 5;
    sector.name = "sector";
    sector.vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 5, 5}};
    sector.faces = {{0, 1, 2}};
    sector.bounds = {Vec3{-5, 0, -5}, Vec3{5, 5, 5}};
    sector.portals = {Portal{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}};
    Mesh dummy;
    dummy.type = 6;
    dummy.name = "dummy";
    dummy.bounds = {Vec3{-1, -1, -1}, Vec3{1, 1, 1}};
    dummy.parent = 1;
    Mesh target;
    target.type = 7;
    target.name = "target";
    // 1 and 2 are within the 13 meshes of this model; 400 is past the end under any numbering, so
    // a reader has to cope with a link that leads nowhere.
    target.links = {1, 2, 400};
    Mesh bone;
    bone.type = 10;
    bone.name = "bone";
    bone.boneId = 3;
    Mesh occluder = occluderBox("occluder", {1, 2, 1});
    occluder.faces.push_back({0, 1, 9}); // a corner past the list
    occluder.parent = 1;
    // Parents, links and instanceRef are plain numbers, so the order of this list decides which
    // mesh they mean. Append new meshes at the end to keep them pointing at the same ones.
    m.meshes = {standard, billboard, single, morph,  singleMorph, glow,    mirror,
                instance, sector,    dummy,  target, bone,        occluder};
    return m;
}

void writeModelSeeds(const fs::path &folder)
{
    const std::vector<std::uint8_t> whole = write(everyMesh());
    save(folder / "every_mesh.4ds", whole);
    // The multiplication comes first because the arithmetic is on integers: a file of 1000 bytes
    // keeps 666, whereas 2 / 3 on its own would be 0.
    save(folder / "cut_short.4ds", cut(whole, whole.size() * 2 / 3));
    // The ends the game's own files have: short of the trailing byte, also of the last
    // material id's high byte, and spare bytes after it.
    for (std::size_t early : {1, 2}) {
        Model shortEnd;
        shortEnd.meshes = {box("b", 1, 0)};
        shortEnd.endsEarly = early;
        save(folder / ("ends_" + std::to_string(early) + "_early.4ds"), write(shortEnd));
    }
    Model spare;
    spare.meshes = {box("b", 1, 0)};
    spare.spare = {0, 0, 0, 1};
    save(folder / "spare_bytes.4ds", write(spare));
    // The rest of the model is the complete one from everyMesh, so the only thing wrong in this
    // file and the next is one header field.
    Model badMagic = everyMesh();
    badMagic.magic = {'4', 'D', 'X', '\0'};
    save(folder / "bad_magic.4ds", write(badMagic));
    Model badVersion = everyMesh();
    badVersion.version = 0x1c;
    save(folder / "bad_version.4ds", write(badVersion));
    // The mesh list is assigned anew before each save, not added to, so each file has a single
    // wrong value. Visual type 7 is the gap between the types 6 and 8 that everyMesh uses.
    Model badTypes;
    Mesh badMesh = box("b", 1, 0);
    badMesh.type = 9;
    Mesh badVisual = box("v", 1, 0);
    badVisual.visualType = 7;
    badTypes.meshes = {badMesh};
    save(folder / "bad_mesh_type.4ds", write(badTypes));
    badTypes.meshes = {badVisual};
    save(folder / "bad_visual_type.4ds", write(badTypes));
    // Counts far beyond the file: the reader must not allocate or loop for them.
    Model absurd;
    Mesh mirror;
    // The mirror and the occluder have no vertices or faces at all behind their claims. At 12
    // bytes for a position, 0xffffffff entries wrap to 0xfffffff4 bytes in 32-bit arithmetic, so a
    // size check has to be made in a wider type or by division.
    mirror.visualType = 8;
    mirror.vertexCount = 0xffffffffu;
    mirror.faceCount = 0xffffffffu;
    Mesh occluder;
    occluder.type = 12;
    occluder.vertexCount = 0xffffffffu;
    occluder.faceCount = 0xffffffffu;
    Mesh lod = quad("lod", 1, 0);
    lod.lods[0].vertexCount = 65535;
    lod.lods[0].groups[0].faceCount = 65535;
    // The model has no materials, so 40 refers to none. The level's own quad data is real, which
    // lets a reader get as far as these counts.
    lod.lods[0].groups[0].material = 40;
    absurd.meshes = {lod, mirror, occluder};
    save(folder / "absurd_counts.4ds", write(absurd));
}

// --- 5DS ------------------------------------------------------------------------

void writeAnimationSeeds(const fs::path &folder)
{
    namespace fd = gamewriter::fiveds;
    const std::vector<std::uint8_t> walk = fd::write(fd::walk());
    save(folder / "walk.5ds", walk);
    save(folder / "cut_short.5ds", cut(walk, walk.size() / 2));
    fd::Animation every = fd::spin("prop");
    // Frames and values must have the same length, three here. Between the last two keys the
    // distance is 10 - 10 = 0, which a reader that interpolates must not divide by.
    every.tracks[0].scale.frames = {0, 10, 10}; // a repeated frame
    every.tracks[0].scale.values = {fd::Vec3{1, 1, 1}, fd::Vec3{2, 2, 2}, fd::Vec3{1, 1, 1}};
    every.tracks[0].events = {{5, 1}, {9, 40}};
    save(folder / "every_channel.5ds", fd::write(every));
    fd::Animation named = fd::walk();
    named.tracks[0].namedEvents = {{3, "door"}, {9, "shout"}};
    // Needs walk to supply at least two tracks, as the index is not checked.
    named.tracks[1].namedEvents = {{4, "step"}};
    save(folder / "named_events.5ds", fd::write(named));
    fd::Animation shared = fd::walk();
    shared.shareFirstBody = true;
    save(folder / "shared_bodies.5ds", fd::write(shared));
    fd::Animation unknown = fd::walk();
    unknown.tracks[0].extraFlags = 0x40;
    save(folder / "unknown_flag.5ds", fd::write(unknown));
    fd::Animation other = fd::walk();
    other.version = 122;
    save(folder / "other_game.5ds", fd::write(other));
    // As the game's: both skeletons' tracks, a header that claims 6 bytes more.
    fd::Animation game = fd::withSecondSkeleton(fd::walk());
    // The file is written once just to learn its length. 18 bytes at the front do not count as
    // payload, so a file of 1018 bytes has 1000 and claims 1006. Setting the field changes a
    // value, not the length, so the second write still matches.
    game.payloadSize = static_cast<std::uint32_t>(fd::write(game).size() - 18 + 6);
    save(folder / "two_skeletons_overclaimed.5ds", fd::write(game));
}

// --- BMP ------------------------------------------------------------------------

Bmp pattern(int width, int height, std::uint16_t bits)
{
    Bmp bmp;
    bmp.width = width;
    bmp.height = height;
    bmp.bitsPerPixel = bits;
    // An 8-bit image needs a palette. Multiplying by 0x010101 repeats the index in all three
    // channels, giving greys: 0x80 becomes 0x808080.
    if (bits == 8)
        for (std::uint32_t i = 0; i < 256; ++i)
            bmp.palette.push_back(i * 0x010101u);
    // A negative height marks a BMP stored from the top row down, so the pixels are counted by its
    // absolute value: 4 by -4 still gives 16. With 8 bits a pixel is the index x + y; otherwise it
    // is a colour, for example 0xff00a050 at x = 4, y = 2.
    const int rows = height < 0 ? -height : height;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            bmp.pixels.push_back(bits == 8 ? static_cast<std::uint32_t>((x + y) & 0xff)
                                           : 0xff000000u | (x * 40) << 8 | y * 40);
    return bmp;
}

void writeBmpSeeds(const fs::path &folder)
{
    for (std::uint16_t bits : {8, 24, 32, 16, 4, 1}) {
        // Depths 16, 4 and 1 are laid out as 24-bit images first, and only the header is altered
        // afterwards. Byte 28 is the low byte of the bit depth, 14 bytes into the info header that
        // follows the 14-byte file header.
        std::vector<std::uint8_t> bytes =
            pattern(5, 3, bits == 8 || bits == 24 || bits == 32 ? bits : 24).bytes();
        if (bits != 8 && bits != 24 && bits != 32)
            bytes[28] = static_cast<std::uint8_t>(bits); // a depth the textures never have
        save(folder / ("depth" + std::to_string(bits) + ".bmp"), bytes);
    }
    // 16 bits as the game's one such texture (5-5-5) and as 5-6-5 by its masks.
    save(folder / "rgb555.bmp", pattern(5, 3, 16).bytes());
    Bmp masked = pattern(6, 2, 16);
    // Compression 3 means that the channel masks are given in the file; without them 16 bits are
    // read as 5-5-5.
    masked.compression = 3;
    save(folder / "rgb565.bmp", masked.bytes());
    save(folder / "top_down.bmp", pattern(4, -4, 24).bytes());
    // Sides that are no power of two, one of them a single pixel: scaled before the upload.
    save(folder / "one_by_24.bmp", pattern(1, 24, 8).bytes());
    save(folder / "odd_sides.bmp", pattern(20, 3, 24).bytes());
    Bmp small = pattern(3, 2, 8);
    // The pixel indices run only to 2 + 1 = 3, so they all stay inside the 16 entries that remain.
    small.palette.resize(16);
    save(folder / "short_palette.bmp", small.bytes());
    Bmp rle = pattern(4, 4, 8);
    // Value 1 announces run-length coding for 8-bit pixels.
    rle.compression = 1;
    save(folder / "compressed.bmp", rle.bytes());
    save(folder / "huge_size.bmp", [] {
        std::vector<std::uint8_t> bytes = pattern(4, 4, 24).bytes();
        // The width is a little-endian 32-bit number at offset 18. Byte 21 stays 0, so the result
        // is 0x00ffffff = 16777215; filling that byte as well would make it -1.
        bytes[18] = bytes[19] = bytes[20] = 0xff; // width of 16 million
        return bytes;
    }());
    const std::vector<std::uint8_t> whole = pattern(16, 16, 24).bytes();
    save(folder / "cut_short.bmp", cut(whole, whole.size() / 2));
    // 14 bytes are exactly the file header, so the file ends before the info header with the sizes
    // begins.
    save(folder / "header_only.bmp", cut(whole, 14));
}

// --- settings.ini -------------------------------------------------------------------

void writeIniSeeds(const fs::path &folder)
{
    // odd.ini puts the unusual forms together: a key before any section, an empty section name, an
    // empty key, a key without a value, an unclosed bracket, two equals signs, blanks around
    // names, a commented-out section, and both kinds of line end.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"settings.ini",
         "[Filesystem]\nPath=C:\\Mafia\n\n[RendererShading]\n; a comment\nFog=1\nMaxLights=3\n"},
        {"every_section.ini",
         "[RendererCategories]\nBase=0\nScene=1\n[RendererMeshes]\nHidden=2\n[RendererDummies]\n"
         "AABBs=1\n[RendererScene]\nOctreeGrid=1\n[RendererCache]\nGroups=1\n[Renderer]\nMode=2\n"
         "Filtering=3\n[RecentMissions]\n1=a\\scene2.bin\n"},
        {"odd.ini", "no section=1\r\n[]\n=empty key\n[A]\nkey\n[B\nx=1=2\n  spaced = yes \n;[C]\n"},
    };
    for (const auto &file : files) {
        // Binary mode keeps the line ends as given. In text mode Windows would write each \n as
        // \r\n and the mixture in odd.ini would be lost.
        std::ofstream out(folder / file.first, std::ios::binary);
        out << file.second;
        // A file that could not be opened also fails this test. The left operand keeps an earlier
        // failure from being overwritten by a later success.
        ok = ok && out.good();
    }
}

// Archives: unencrypted (keys that cancel their mask) and with A2's keys; stored, packed
// and encrypted blocks; a file of many blocks, an empty file, a long name; and the
// damage the reader checks for.
void writeArchiveSeeds(const fs::path &folder)
{
    // Three contents that compress differently, 40000 bytes each: a repeating text, bytes with
    // little pattern, and eight runs of 5000 equal bytes.
    std::vector<std::uint8_t> text, noise, runs;
    for (int i = 0; i < 40000; ++i) {
        // The string has exactly 33 characters, so the index never reaches its terminator.
        text.push_back(static_cast<std::uint8_t>("scene2.bin cache.bin models maps "[i % 33]));
        // The product wraps in unsigned 32-bit arithmetic and its top byte is kept: i = 1 gives
        // 0x9e, i = 2 gives 0x3c. The bytes are the same on every run, which a random generator
        // would not ensure by itself.
        noise.push_back(static_cast<std::uint8_t>((i * 2654435761u) >> 24));
        runs.push_back(static_cast<std::uint8_t>(i / 5000));
    }
    const std::vector<dta::File> files = {
        {"MODELS\\TEXT.4DS", text},
        {"MAPS\\NOISE.BMP", std::vector<std::uint8_t>(noise.begin(), noise.begin() + 3000)},
        {"MISSIONS\\M\\RUNS.BIN", runs},
        {"MAPS\\EMPTY.BMP", {}},
        {"MAPS\\A_NAME_LONGER_THAN_SIXTEEN_CHARACTERS.BMP", {1, 2, 3}}};
    dta::Options plain;
    plain.k1 = 0x39475694u;
    plain.k2 = 0x34985762u;
    // This and the next variant copy plain, so each differs from plain.dta in one option only.
    dta::Options stored = plain;
    stored.pack = false;
    dta::Options small = plain;
    // At 700 bytes a block, 40000 bytes need 58 blocks, the last holding 100.
    small.blockSize = 700;
    dta::Options retail;
    retail.k1 = 0x1417D340u;
    retail.k2 = 0xB6399E19u;
    save(folder / "plain.dta", dta::write(files, plain));
    save(folder / "stored.dta", dta::write(files, stored));
    save(folder / "small_blocks.dta", dta::write(files, small));
    save(folder / "retail_a2.dta", dta::write(files, retail));
    std::vector<std::uint8_t> damaged = dta::write(files, plain);
    damaged.resize(damaged.size() / 2);
    save(folder / "cut_short.dta", damaged);
    save(folder / "empty_archive.dta", dta::write({}, plain));
}

// The navigation files: a small graph with every kind and a one-way link, a road
// network with lights and every reference kind, collision with every primitive; and
// each cut short.
void writeNavigationSeeds(const fs::path &root)
{
    namespace nav = gamewriter::navigation;
    std::vector<nav::CheckPoint> points(5);
    const std::uint16_t kinds[5] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010};
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The points zigzag: x is 0, 4, 8, 12, 16 and z alternates between 0 and 3.
        points[i].position = {static_cast<float>(i) * 4, 0, static_cast<float>(i % 2) * 3};
        points[i].flags = kinds[i];
        // The ids are 1, 4, 7, 10 and 13, so none equals the point's index and a reader that
        // confuses the two shows it. The connect calls below use indices.
        points[i].id = static_cast<std::uint16_t>(i * 3 + 1);
    }
    nav::connect(points, 0, 1, 0x0001);
    nav::connect(points, 1, 2, 0x0002, true);
    nav::connect(points, 2, 3, 0x0004);
    nav::connect(points, 3, 4, 0x0010);
    const std::vector<std::uint8_t> check = nav::writeCheck(points);
    save(root / "check" / "graph.bin", check);
    // Unlike cut, this does not limit the length, so the graph must stay at least 40 bytes long.
    // The same holds for the 300 bytes of the road file below.
    save(root / "check" / "cut.bin", std::vector<std::uint8_t>(check.begin(), check.begin() + 40));

    std::vector<nav::Crossing> crossings(2);
    crossings[0].trafficLights = true;
    crossings[0].firstPoint[0] = 0;
    crossings[0].roads[0].otherEnd = 1;
    crossings[1].position = {20, 0, 0};
    std::vector<nav::RoadPoint> road(2);
    road[0].position = {7, 0, 0};
    // The top bit tells the two kinds of reference apart: 0x8001 is road point 1, 0x0001 is
    // crossing 1. The chain runs from crossing 0 at x = 0 through the points at 7 and 14 to
    // crossing 1 at 20, and the links must agree in both directions.
    road[0].previous = 0x0000;
    road[0].next = 0x8001;
    road[1].position = {14, 0, 0};
    road[1].previous = 0x8000;
    road[1].next = 0x0001;
    const std::vector<std::uint8_t> roads = nav::writeRoad(crossings, road);
    save(root / "road" / "road.bin", roads);
    save(root / "road" / "cut.bin", std::vector<std::uint8_t>(roads.begin(), roads.begin() + 300));

    nav::Collision c;
    c.links = {"ground", "wall"};
    c.triangles = {nav::CollisionTriangle{}, nav::CollisionTriangle{}};
    c.boxes = {nav::CollisionBox{}};
    nav::CollisionOrientedBox extended;
    extended.extended = true;
    c.orientedBoxes = {nav::CollisionOrientedBox{}, extended};
    c.spheres = {nav::CollisionSphere{}};
    c.cylinders = {nav::CollisionCylinder{}};
    c.across = 2;
    c.along = 3;
    const std::vector<std::uint8_t> tree = nav::writeCollision(c);
    save(root / "tree" / "tree.klz", tree);
    save(root / "tree" / "cut.klz", std::vector<std::uint8_t>(tree.begin(), tree.begin() + tree.size() / 2));

    // Coordinates that are no numbers or lie far beyond any world, in each file.
    const float nowhere[3] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              1e36f};
    // Each pass damages fresh copies, so the files of one pass hold only one kind of bad number
    // and the sound originals remain for the next.
    for (int k = 0; k < 3; ++k) {
        const std::string suffix = std::to_string(k);
        std::vector<nav::CheckPoint> lost = points;
        lost[1].position[0] = nowhere[k];
        // The minus sign gives negative infinity and -1e36 as well; NaN stays NaN. 1e36 is still a
        // finite float, but its square is not, so a test for finite input alone does not catch it.
        lost[3].position[2] = -nowhere[k];
        save(root / "check" / ("nowhere" + suffix + ".bin"), nav::writeCheck(lost));
        std::vector<nav::Crossing> far = crossings;
        far[1].position[2] = nowhere[k];
        std::vector<nav::RoadPoint> farPoints = road;
        farPoints[0].position[0] = nowhere[k];
        save(root / "road" / ("nowhere" + suffix + ".bin"), nav::writeRoad(far, farPoints));
        nav::Collision farTree = c;
        farTree.boxes[0].max[0] = nowhere[k];
        farTree.spheres[0].centre[1] = nowhere[k];
        farTree.cylinders[0].x = nowhere[k];
        farTree.minX = nowhere[k];
        save(root / "tree" / ("nowhere" + suffix + ".klz"), nav::writeCollision(farTree));
    }
}

} // namespace

// Every kind of actor record, a damaged one, global scripts, a sound block, an effects
// file whose root claims too little and a text database.
void writeLogicSeeds(const fs::path &dir)
{
    namespace logic = gamewriter::logic;
    scene::Scene s;
    // This assigns the whole list, so it has to come before the actors and scripts are appended
    // below.
    s.extra = logic::rootSettings();
    scene::Object sound;
    sound.type = 4;
    sound.name = "snd";
    sound.extra = {logic::sound(logic::Sound()), logic::dummyBox({0, 0, 0, 1, 1, 1})};
    s.objects = {sound};
    logic::Human human;
    // The number beside each name is the record's type and must match the helper that builds its
    // payload. The last entry breaks this deliberately: it has type 6 like the door, but only 12
    // zero bytes.
    s.extra.push_back(logic::actors({
        {"p", 2, logic::player(human)},
        {"e", 27, logic::enemy(human, "subtitle_add 9990501\r\n", "junk")},
        {"t", 5, logic::script(1, "console_addtext 100\n")},
        {"d", 6, logic::door(logic::Door())},
        {"c", 4, logic::car(30)},
        {"g", 18, logic::pedestrians({{"a.i3d", 1}, {"b.i3d", 2}})},
        {"r", 12, logic::traffic({{"fordtco", 1}})},
        {"x", 35, logic::physical(20)},
        {"w", 8, logic::railway(1, 9.72f)},
        {"u", 25, logic::pumper(0)},
        {"k", 21, logic::dog()},
        {"short", 6, std::vector<std::uint8_t>(12, 0)},
    }));
    s.extra.push_back(logic::globalScripts({{"GameInitStart", "wait 1\n"}}));
    save(dir / "actors.bin", scene::write(scene::scene(s)));
    save(dir / "effects.bin", logic::effects({{{1, 2, 3}, 38}, {{0, 0, 0}, 5}}));
    // The 6 is the size that the root claims, although an effect record follows it.
    save(dir / "effects-claims-nothing.bin", logic::effects({{{1, 2, 3}, 38}}, 6));
    save(dir / "textdb.def", logic::textDatabase({{100, "Mafia"}, {2000, "Open door"}}));
}

int main(int argc, char **argv)
{
    // A wrong call returns 2, which a script can tell from the 1 of a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const fs::path root(argv[1]);
    // The folders must exist before any seed is written, since opening a file does not create its
    // directories. Folders that are already there are no error, so the program can be run again on
    // the same DIR.
    for (const char *reader : {"chunks", "mission", "model", "animation", "bmp", "ini", "archive", "check",
                               "road", "tree", "logic"})
        fs::create_directories(root / reader);
    writeChunkSeeds(root / "chunks", root / "mission");
    writeModelSeeds(root / "model");
    writeAnimationSeeds(root / "animation");
    writeBmpSeeds(root / "bmp");
    writeIniSeeds(root / "ini");
    writeArchiveSeeds(root / "archive");
    // Gets the root instead of one folder because it writes to three: check, road and tree.
    writeNavigationSeeds(root);
    writeLogicSeeds(root / "logic");
    return ok ? 0 : 1;
}
