/*
 * Builds the chunk trees of the scene and cache formats and flattens them to bytes. The builders
 * turn plain structs into Chunk values and produce no file image until write() walks the finished
 * tree, so a caller can still add or alter chunks before that. Small leaf helpers encode one
 * payload each, and object(), scene() and cache() nest the results. Children come out in the order
 * they were pushed, after the payload of their parent.
 */
#include "tools/gamewriter/SceneWriter.h"

#include "tools/gamewriter/ByteWriter.h"

namespace gamewriter {
namespace scene {

namespace {

// Collects payload and children in a temporary body, because the size in front of them is known
// only once they are complete. The size includes the 6 bytes of type and size: a word() leaf has 4
// payload bytes and size 10, and a parent holding just that leaf has size 16.
void append(const Chunk &chunk, ByteWriter &out)
{
    ByteWriter body;
    body.raw(chunk.payload.data(), chunk.payload.size());
    for (const Chunk &child : chunk.children)
        append(child, body);
    out.u16(chunk.type);
    // An explicit size changes this number alone. The bytes that follow stay the same, and the
    // parents still count the real ones.
    out.u32(chunk.size ? *chunk.size : static_cast<std::uint32_t>(body.bytes.size() + 6));
    out.raw(body.bytes.data(), body.bytes.size());
}

Chunk leaf(std::uint16_t type, const ByteWriter &w) { return Chunk{type, w.bytes, {}, std::nullopt}; }

// Stores a length and the characters without a terminator, unlike text(), which ends in a zero
// byte and stores no length of its own.
void longText(ByteWriter &w, const std::string &text)
{
    w.u32(static_cast<std::uint32_t>(text.size()));
    w.raw(text.data(), text.size());
}

} // namespace

std::vector<std::uint8_t> write(const Chunk &root)
{
    ByteWriter out;
    append(root, out);
    return out.bytes;
}

Chunk text(std::uint16_t type, const std::string &value)
{
    ByteWriter w;
    w.raw(value.data(), value.size());
    w.u8(0);
    return leaf(type, w);
}

Chunk word(std::uint16_t type, std::uint32_t value)
{
    ByteWriter w;
    w.u32(value);
    return leaf(type, w);
}

Chunk number(std::uint16_t type, float value) { return numbers(type, {value}); }

Chunk numbers(std::uint16_t type, std::initializer_list<float> values)
{
    ByteWriter w;
    for (float v : values)
        w.f32(v);
    return leaf(type, w);
}

// Face indices are written as given, with no check against the number of vertices.
Chunk volume(std::uint16_t type, const Volume &v)
{
    ByteWriter w;
    w.u32(static_cast<std::uint32_t>(v.vertices.size()));
    for (const Vec3 &p : v.vertices)
        w.floats(p.data(), 3);
    w.u32(static_cast<std::uint32_t>(v.faces.size()));
    for (const auto &f : v.faces)
        for (std::uint16_t i : f)
            w.u16(i);
    return leaf(type, w);
}

// Packs all levels into one payload without inner chunks, so a count that differs from its data
// would shift the meaning of everything after it. levelMask is not compared with the number of
// levels.
Chunk lightmap(const Lightmap &map)
{
    ByteWriter w;
    w.u8(map.levelMask);
    for (const LightmapLevel &level : map.levels) {
        w.u8(level.version);
        w.u8(level.type);
        w.u32(static_cast<std::uint32_t>(level.lods.size()));
        w.f32(0);
        w.f32(0);
        w.u8(level.number);
        for (const LightmapLod &lod : level.lods) {
            w.u16(lod.vertexCount);
            w.u16(static_cast<std::uint16_t>(level.type == 5 ? lod.colours.size() : lod.bitmaps.size()));
            w.u16(lod.groupCount);
            // A vertex colour LOD ends after its colours; map vertices, faces and groups are left
            // out even if they are filled in.
            if (level.type == 5) {
                for (const auto &c : lod.colours)
                    w.raw(c.data(), 4);
                continue;
            }
            for (const Bitmap &b : lod.bitmaps) {
                w.u8(b.kind);
                // The solid colour goes before the dimensions and the pixels after them, hence two
                // separate tests. pixels is copied whole, so its length has to agree with width
                // and height.
                if (b.kind == 1)
                    w.raw(b.bgra.data(), 4);
                w.u32(0);
                w.u32(b.width);
                w.u32(b.height);
                if (b.kind == 0)
                    w.raw(b.pixels.data(), b.pixels.size());
            }
            w.u32(static_cast<std::uint32_t>(lod.uv.size()));
            for (const auto &uv : lod.uv)
                w.floats(uv.data(), 2);
            // This list has no count of its own. The uv count stands for both, so the two must be
            // equally long.
            for (const auto &mv : lod.mapVertices) {
                w.u16(mv[0]);
                w.u16(mv[1]);
            }
            // Counts indices, not faces: two faces give 6. Setting indexCount replaces the number
            // but not the faces written.
            w.u32(lod.indexCount ? *lod.indexCount : static_cast<std::uint32_t>(lod.faces.size() * 3));
            for (const auto &f : lod.faces)
                for (std::uint16_t i : f)
                    w.u16(i);
            // The number of groups was written above from groupCount, not from this list, so the
            // caller must keep the two equal.
            for (const auto &group : lod.groups) {
                w.u32(static_cast<std::uint32_t>(group.size()));
                for (std::uint16_t v : group)
                    w.u16(v);
            }
        }
    }
    return leaf(0x40A0, w);
}

// Adds a child only for what is set, so an Object with just a name and a lightmap yields two
// children.
Chunk object(const Object &o)
{
    Chunk c{0x4010, {}, {}, std::nullopt};
    if (o.type)
        c.children.push_back(word(0x4011, *o.type));
    if (o.name)
        c.children.push_back(text(0x0010, *o.name));
    if (o.position)
        c.children.push_back(numbers(0x0020, {(*o.position)[0], (*o.position)[1], (*o.position)[2]}));
    if (o.rotationWxyz) {
        const auto &q = *o.rotationWxyz;
        c.children.push_back(numbers(0x0022, {q[0], q[1], q[2], q[3]}));
    }
    if (o.scale)
        c.children.push_back(numbers(0x002D, {(*o.scale)[0], (*o.scale)[1], (*o.scale)[2]}));
    // The parent's name has the same chunk type as the object's own name; the 0x4020 wrapper tells
    // them apart.
    if (o.parent)
        c.children.push_back(Chunk{0x4020, {}, {text(0x0010, *o.parent)}, std::nullopt});
    if (o.model)
        c.children.push_back(text(0x2012, *o.model));
    // The presence of this chunk is the value, so it has no payload and takes 6 bytes.
    if (o.hidden)
        c.children.push_back(Chunk{0x4033, {}, {}, std::nullopt});
    if (o.tag) {
        ByteWriter w;
        std::string four = *o.tag;
        // Exactly four bytes are written: "ab" is filled up with two zeros, and a longer tag is
        // cut.
        four.resize(4, '\0');
        w.raw(four.data(), 4);
        c.children.push_back(leaf(0x4090, w));
    }
    if (o.light) {
        const Light &l = *o.light;
        Chunk light{0x4040, {}, {}, std::nullopt};
        light.children.push_back(word(0x4041, l.type));
        light.children.push_back(numbers(0x0026, {l.color[0], l.color[1], l.color[2]}));
        light.children.push_back(number(0x4042, l.power));
        light.children.push_back(numbers(0x4043, {l.coneInner, l.coneOuter}));
        light.children.push_back(numbers(0x4044, {l.rangeNear, l.rangeFar}));
        for (const std::string &sector : l.sectors)
            light.children.push_back(text(0x4046, sector));
        c.children.push_back(light);
    }
    if (o.occluder)
        c.children.push_back(volume(0x4083, *o.occluder));
    if (o.area)
        c.children.push_back(volume(0xB151, *o.area));
    if (o.lightmap)
        c.children.push_back(lightmap(*o.lightmap));
    if (o.lens)
        c.children.push_back(
            Chunk{0xB110, {}, {number(0xB112, (*o.lens)[0]), number(0xB113, (*o.lens)[1])}, std::nullopt});
    for (const Chunk &extra : o.extra)
        c.children.push_back(extra);
    return c;
}

Chunk scene(const Scene &s)
{
    Chunk root{0x4C53, {}, {}, std::nullopt};
    if (s.viewDistance)
        root.children.push_back(number(0x3011, *s.viewDistance));
    // This chunk is added even when the scene has no objects.
    Chunk objects{0x4000, {}, {}, std::nullopt};
    for (const Object &o : s.objects)
        objects.children.push_back(object(o));
    root.children.push_back(objects);
    for (const Chunk &extra : s.extra)
        root.children.push_back(extra);
    return root;
}

// The version is the root's payload and the groups are its children, which puts the version first
// in the file.
Chunk cache(const std::vector<Group> &groups)
{
    Chunk root{0x01F4, {}, {}, std::nullopt};
    ByteWriter version;
    version.u32(1);
    root.payload = version.bytes;
    for (const Group &g : groups) {
        ByteWriter w;
        longText(w, g.name);
        // The first corner is written once on its own ahead of the outline, where each corner
        // appears twice. With the name's length, a group's payload takes 80 bytes besides the name
        // itself.
        w.f32(g.corners[0][0]);
        w.f32(g.corners[0][1]);
        w.f32(0);
        for (const auto &corner : g.corners) {
            w.f32(corner[0]);
            w.f32(corner[1]);
            w.f32(corner[0]);
            w.f32(corner[1]);
        }
        Chunk group{0x03E8, w.bytes, {}, std::nullopt};
        for (const Placed &p : g.members) {
            ByteWriter m;
            longText(m, p.model);
            m.floats(p.position.data(), 3);
            m.floats(p.rotationWxyz.data(), 4);
            m.floats(p.scale.data(), 3);
            m.f32(0);
            m.f32(0);
            m.f32(0);
            m.f32(0);
            group.children.push_back(Chunk{0x07D0, m.bytes, {}, std::nullopt});
        }
        root.children.push_back(group);
    }
    return root;
}

} // namespace scene
} // namespace gamewriter
