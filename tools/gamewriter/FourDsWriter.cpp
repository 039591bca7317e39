/*
 * Serialises a model description into one byte vector and builds sample models and meshes to feed
 * it. write() emits the header, the materials, the meshes and a trailing byte in that order, and
 * mesh() picks the body layout from the mesh type and, for type 1, the visual type. Counts and
 * optional parts precede the data they govern, so the order of the output calls is the format
 * itself. The builders only fill in structures; parents, links and materials are 16-bit numbers
 * that count from 1 in list order, so the order in which meshes are appended matters.
 */
#include "tools/gamewriter/FourDsWriter.h"

#include "tools/gamewriter/ByteWriter.h"

#include <algorithm>

namespace gamewriter {
namespace fourds {

namespace {

// These bits of a material's flags decide whether optional fields are present, so setting one
// changes the record's length and not just its look.
const std::uint32_t ENV_MAP = 0x00080000, ANIMATED = 0x04000000, ALPHA_MAP = 0x40000000;

// A box's faces: outward normal n and axes u, v with u x v = n. The game's data is
// mirrored, so a front face runs counter-clockwise seen from outside.
const Vec3 BOX_FACES[6][3] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                              {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                              {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};

void vec3(ByteWriter &out, const Vec3 &v) { out.floats(v.data(), 3); }
void box3(ByteWriter &out, const Box &b)
{
    vec3(out, b[0]);
    vec3(out, b[1]);
}
void faces(ByteWriter &out, const std::vector<Face> &list)
{
    for (const Face &f : list)
        for (std::uint16_t i : f)
            out.u16(i);
}

// The diffuse name is written even when empty, and the alpha name depends on it: with ALPHA_MAP
// set but no diffuse name, the alpha name is left out altogether.
void material(ByteWriter &out, const Material &m)
{
    out.u32(m.flags);
    vec3(out, m.ambient);
    vec3(out, m.diffuse);
    vec3(out, m.emission);
    out.f32(m.opacity);
    if (m.flags & ENV_MAP) {
        out.f32(m.envRatio);
        out.string(m.envName);
    }
    out.string(m.diffuseName);
    if ((m.flags & ALPHA_MAP) && !m.diffuseName.empty())
        out.string(m.alphaName);
    if (m.flags & ANIMATED) {
        out.u32(m.animation[0]);
        // Only this value is narrowed to 16 bits, which makes the animation block 4 + 2 + 4 + 4 +
        // 4 = 18 bytes long.
        out.u16(static_cast<std::uint16_t>(m.animation[1]));
        out.u32(m.animation[2]);
        out.u32(m.animation[3]);
        out.u32(m.animation[4]);
    }
}

// A nonzero instanceRef is the whole body: the mesh borrows its geometry, and no level count
// follows. Otherwise each level carries its vertices, 32 bytes apiece (eight floats), and then its
// face groups.
void standard(ByteWriter &out, const Mesh &m)
{
    out.u16(m.instanceRef);
    if (m.instanceRef != 0)
        return;
    out.u8(static_cast<std::uint8_t>(m.lods.size()));
    for (const Lod &lod : m.lods) {
        out.f32(lod.ratio);
        // The override replaces the stated number while the loop below still writes the full list,
        // so the two can be made to disagree on purpose. The face count further down works alike.
        out.u16(lod.vertexCount.value_or(static_cast<std::uint16_t>(lod.vertices.size())));
        for (const Vertex &v : lod.vertices) {
            vec3(out, v.position);
            vec3(out, v.normal);
            out.f32(v.u);
            out.f32(v.v);
        }
        out.u8(static_cast<std::uint8_t>(lod.groups.size()));
        for (const FaceGroup &g : lod.groups) {
            out.u16(g.faceCount.value_or(static_cast<std::uint16_t>(g.faces.size())));
            faces(out, g.faces);
            out.u16(g.material);
        }
    }
}

// Skin records for the levels standard() has just written. No count of its own is stored, so there
// must be exactly one record per entry of lods: a level without one gets an empty record (no
// bones, zero bounds), and surplus singleLods are ignored. An instance has no levels here and
// writes nothing.
void singleMesh(ByteWriter &out, const Mesh &m)
{
    if (m.instanceRef != 0)
        return;
    for (std::size_t l = 0; l < m.lods.size(); ++l) {
        const SingleMeshLod lod = l < m.singleLods.size() ? m.singleLods[l] : SingleMeshLod();
        out.u8(static_cast<std::uint8_t>(lod.bones.size()));
        out.u32(lod.ownCount);
        box3(out, lod.bounds);
        for (const BoneWeights &b : lod.bones) {
            out.floats(b.matrix.data(), 16);
            out.u32(b.fullCount);
            out.u32(b.weightCount.value_or(static_cast<std::uint32_t>(b.weights.size())));
            out.u32(b.boneId);
            box3(out, b.bounds);
            for (float w : b.weights)
                out.f32(w);
        }
    }
}

// A frame count of 0 ends the part after a single byte, which is how a mesh without a morph is
// stored. The frame lists are written as they stand, so each channel must hold frameCount *
// vertexCount pairs: 1 frame of 2 vertices needs 2 pairs.
void morph(ByteWriter &out, const Morph &m)
{
    out.u8(m.frameCount);
    if (m.frameCount == 0)
        return;
    out.u8(static_cast<std::uint8_t>(m.channels.size()));
    out.u8(0);
    for (const MorphChannel &c : m.channels) {
        out.u16(c.vertexCount);
        // A channel without vertices consists of its count alone; neither the zero byte nor the
        // indices follow it.
        if (static_cast<unsigned>(m.frameCount) * c.vertexCount == 0)
            continue;
        for (const auto &frame : c.frames) {
            vec3(out, frame[0]);
            vec3(out, frame[1]);
        }
        out.u8(0);
        for (std::uint16_t i : c.vertexIndices)
            out.u16(i);
    }
    box3(out, m.bounds);
    for (int i = 0; i < 4; ++i)
        out.f32(0);
}

// Writes the part common to all mesh types, then the body the type calls for. A type the switch
// doesn't know gets the common part only.
void mesh(ByteWriter &out, const Mesh &m)
{
    out.u8(m.type);
    // Only type 1 has these three bytes, so the parent number sits at offset 1 in other types and
    // at offset 4 here.
    if (m.type == 1) {
        out.u8(m.visualType);
        out.u8(m.renderFlags1);
        out.u8(m.renderFlags2);
    }
    out.u16(m.parent);
    vec3(out, m.position);
    vec3(out, m.scale);
    out.floats(m.rotationWxyz.data(), 4);
    out.u8(m.cullingFlags);
    out.string(m.name);
    out.string(m.userParameters);
    // These two counts serve the mirror, sector and occluder bodies, which keep plain positions in
    // the mesh itself; the standard body takes its counts from each level.
    const std::uint32_t vertexCount = m.vertexCount.value_or(static_cast<std::uint32_t>(m.vertices.size()));
    const std::uint32_t faceCount = m.faceCount.value_or(static_cast<std::uint32_t>(m.faces.size()));
    switch (m.type) {
    case 1:
        switch (m.visualType) {
        case 0: standard(out, m); break;
        case 2:
            standard(out, m);
            singleMesh(out, m);
            break;
        // The order is fixed: the skin records rely on the level count from standard(), and the
        // morph part comes last. For an instance the first two shrink to the reference, but the
        // morph part is still written.
        case 3:
            standard(out, m);
            singleMesh(out, m);
            morph(out, m.morph);
            break;
        case 4:
            standard(out, m);
            out.u32(m.rotationAxis);
            out.u8(m.axisLock);
            break;
        case 5:
            standard(out, m);
            morph(out, m.morph);
            break;
        case 6:
            out.u8(static_cast<std::uint8_t>(m.glows.size()));
            for (const Glow &g : m.glows) {
                out.f32(g.value);
                out.u16(g.material);
            }
            break;
        case 8:
            box3(out, m.bounds);
            for (int i = 0; i < 4; ++i)
                out.f32(0);
            out.floats(IDENTITY.data(), 16);
            vec3(out, {0, 0, 0});
            out.f32(0);
            out.u32(vertexCount);
            out.u32(faceCount);
            for (const Vec3 &v : m.vertices)
                vec3(out, v);
            faces(out, m.faces);
            break;
        default: break; // an invalid visual type: the reader stops before any body
        }
        break;
    case 5:
        out.u32(0);
        out.u32(0);
        out.u32(vertexCount);
        out.u32(faceCount);
        for (const Vec3 &v : m.vertices)
            vec3(out, v);
        faces(out, m.faces);
        box3(out, m.bounds);
        out.u8(static_cast<std::uint8_t>(m.portals.size()));
        // Each portal is a corner count, seven zero words (28 bytes) and then its corners.
        for (const Portal &p : m.portals) {
            out.u8(static_cast<std::uint8_t>(p.vertices.size()));
            for (int i = 0; i < 7; ++i)
                out.u32(0);
            for (const Vec3 &v : p.vertices)
                vec3(out, v);
        }
        break;
    case 6: box3(out, m.bounds); break;
    case 7:
        out.u16(0);
        out.u8(static_cast<std::uint8_t>(m.links.size()));
        for (std::uint16_t l : m.links)
            out.u16(l);
        break;
    case 10:
        out.floats(m.boneMatrix.data(), 16);
        out.u32(m.boneId);
        break;
    case 12:
        out.u32(vertexCount);
        out.u32(faceCount);
        for (const Vec3 &v : m.vertices)
            vec3(out, v);
        faces(out, m.faces);
        break;
    default: break;
    }
}

} // namespace

std::vector<std::uint8_t> write(const Model &model)
{
    ByteWriter out;
    out.raw(model.magic.data(), 4);
    out.u16(model.version);
    out.u32(model.stamp[0]);
    out.u32(model.stamp[1]);
    out.u16(static_cast<std::uint16_t>(model.materials.size()));
    for (const Material &m : model.materials)
        material(out, m);
    out.u16(static_cast<std::uint16_t>(model.meshes.size()));
    for (const Mesh &m : model.meshes)
        mesh(out, m);
    out.u8(model.trailingByte);
    std::vector<std::uint8_t> bytes = std::move(out.bytes);
    // The cut comes before the spare bytes are added, so it takes from the model's own end.
    // Limiting it to the size keeps the subtraction from wrapping below zero; a larger endsEarly
    // leaves nothing but the spare bytes.
    bytes.resize(bytes.size() - std::min<std::size_t>(model.endsEarly, bytes.size()));
    bytes.insert(bytes.end(), model.spare.begin(), model.spare.end());
    return bytes;
}

Mesh quad(const std::string &name, float half, std::uint16_t materialIndex)
{
    Mesh m;
    m.name = name;
    Lod lod;
    // Its front face looks along -z (the winding, as the box's, runs counter-clockwise
    // seen from the front in the file's own terms), and so do its normals.
    lod.vertices = {{{-half, -half, 0}, {0, 0, -1}, 0, 0},
                    {{half, -half, 0}, {0, 0, -1}, 1, 0},
                    {{half, half, 0}, {0, 0, -1}, 1, 1},
                    {{-half, half, 0}, {0, 0, -1}, 0, 1}};
    FaceGroup group;
    // From corner 0, the edges to corners 2 and 1 are (2h, 2h, 0) and (2h, 0, 0) for half size h;
    // their cross product points along -z, in agreement with the normals.
    group.faces = {{0, 2, 1}, {0, 3, 2}};
    group.material = materialIndex;
    lod.groups.push_back(group);
    m.lods.push_back(lod);
    return m;
}

// Every side gets four vertices of its own, because corners shared between sides would need
// several normals and texture coordinates. That makes 24 vertices and 12 triangles in a single
// group.
Mesh box(const std::string &name, float half, std::uint16_t materialIndex)
{
    Mesh m;
    m.name = name;
    Lod lod;
    FaceGroup group;
    group.material = materialIndex;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto &f : BOX_FACES) {
        const std::uint16_t base = static_cast<std::uint16_t>(lod.vertices.size());
        for (const auto &c : corners) {
            Vertex v;
            // The side's centre plus or minus its two axes. For half = 1, the first side's corner
            // (-1, -1) is (1, 0, 0) - (0, 0, -1) - (0, 1, 0) = (1, -1, 1).
            for (int k = 0; k < 3; ++k)
                v.position[k] = half * (f[0][k] + c[0] * f[1][k] + c[1] * f[2][k]);
            v.normal = f[0];
            v.u = (c[0] + 1) / 2;
            v.v = (c[1] + 1) / 2;
            lod.vertices.push_back(v);
        }
        // Corners 0, 1, 2 span the edges 2u and 2u + 2v, whose cross product is 4n, so the
        // triangle faces outwards. Reordering the corners or the axes of BOX_FACES would turn it
        // round.
        group.faces.push_back(
            {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2)});
        group.faces.push_back(
            {base, static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3)});
    }
    lod.groups.push_back(group);
    m.lods.push_back(lod);
    return m;
}

// n must be at least 1, since grid positions are divided by it. Above 73 the triangles outgrow the
// 16-bit face count that standard() writes: 73 gives 63948 and 74 gives 65712. The half sizes must
// be positive, as a negative one mirrors the box and reverses its winding.
Lod gridBox(const Vec3 &half, int n, std::uint16_t materialIndex)
{
    Lod lod;
    FaceGroup group;
    group.material = materialIndex;
    for (const auto &f : BOX_FACES) {
        const int base = static_cast<int>(lod.vertices.size());
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                // Maps grid steps to -1..1: with n = 2, i = 0, 1, 2 gives a = -1, 0, 1.
                const float a = 2.0f * i / n - 1, b = 2.0f * j / n - 1;
                Vertex v;
                for (int k = 0; k < 3; ++k)
                    v.position[k] = half[k] * (f[0][k] + a * f[1][k] + b * f[2][k]);
                v.normal = f[0];
                v.u = static_cast<float>(i) / n;
                v.v = static_cast<float>(j) / n;
                lod.vertices.push_back(v);
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // Rows are n + 1 vertices long, one more than the squares in them: with n = 2,
                // at(1, 2) is base + 2 * 3 + 1 = base + 7.
                const auto at = [&](int x, int y) {
                    return static_cast<std::uint16_t>(base + y * (n + 1) + x);
                };
                group.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                group.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
    }
    lod.groups.push_back(group);
    return lod;
}

// Works from one joint table in two passes: the first builds the skinned body and its bone
// entries, the second the joint frames. Table order ties them together, as a row's number is the
// bone id in both. Parents must come before their children, because both passes look a parent up
// among the entries already handled.
Model character(const std::string &texture)
{
    Model model;
    Material skin;
    skin.diffuseName = texture;
    model.materials = {skin};
    // Joint positions relative to their parents (the base frame is at the hips).
    const struct {
        const char *name;
        const char *parent;
        Vec3 position;
        Vec3 half;   // the body part hung on it: a box from the joint downwards (or up)
        float along; // where the box's centre lies from the joint, in y
    } joints[] = {{"back1", "base", {0, 0.1f, 0}, {0.17f, 0.075f, 0.1f}, 0.075f},
                  {"back2", "back1", {0, 0.15f, 0}, {0.19f, 0.075f, 0.11f}, 0.075f},
                  {"back3", "back2", {0, 0.15f, 0}, {0.22f, 0.1f, 0.12f}, 0.1f},
                  {"neck", "back3", {0, 0.2f, 0}, {0.1f, 0.13f, 0.11f}, 0.15f},
                  {"l_shoulder", "back3", {0.2f, 0.15f, 0}, {0.06f, 0.05f, 0.06f}, 0},
                  {"l_arm", "l_shoulder", {0.1f, 0, 0}, {0.05f, 0.15f, 0.05f}, -0.15f},
                  {"l_elbow", "l_arm", {0, -0.3f, 0}, {0.045f, 0.15f, 0.045f}, -0.15f},
                  {"l_hand", "l_elbow", {0, -0.3f, 0}, {0.04f, 0.06f, 0.02f}, -0.06f},
                  {"r_shoulder", "back3", {-0.2f, 0.15f, 0}, {0.06f, 0.05f, 0.06f}, 0},
                  {"r_arm", "r_shoulder", {-0.1f, 0, 0}, {0.05f, 0.15f, 0.05f}, -0.15f},
                  {"r_elbow", "r_arm", {0, -0.3f, 0}, {0.045f, 0.15f, 0.045f}, -0.15f},
                  {"r_hand", "r_elbow", {0, -0.3f, 0}, {0.04f, 0.06f, 0.02f}, -0.06f},
                  {"l_thigh", "base", {0.1f, -0.05f, 0}, {0.08f, 0.22f, 0.08f}, -0.22f},
                  {"l_shin", "l_thigh", {0, -0.45f, 0}, {0.065f, 0.2f, 0.065f}, -0.2f},
                  {"l_foot", "l_shin", {0, -0.4f, 0}, {0.05f, 0.025f, 0.11f}, 0.025f},
                  {"r_thigh", "base", {-0.1f, -0.05f, 0}, {0.08f, 0.22f, 0.08f}, -0.22f},
                  {"r_shin", "r_thigh", {0, -0.45f, 0}, {0.065f, 0.2f, 0.065f}, -0.2f},
                  {"r_foot", "r_shin", {0, -0.4f, 0}, {0.05f, 0.025f, 0.11f}, 0.025f}};
    static_assert(sizeof(joints) / sizeof(joints[0]) == 18, "the 18 joints of every character");

    // The skinned body in the base frame's space, at rest: the hips first (the mesh's own
    // vertices), then one box per joint, bound to that joint alone.
    Lod body;
    FaceGroup group;
    group.material = 1;
    // Appends a box of 24 vertices to the shared body, moved to its centre, with face indices
    // shifted by the vertices already there. It returns the number added, which the caller records
    // as the count bound to that joint.
    auto addBox = [&](const Vec3 &centre, const Vec3 &half) {
        const Lod part = gridBox(half, 1, 1);
        const std::uint16_t base = static_cast<std::uint16_t>(body.vertices.size());
        for (Vertex v : part.vertices) {
            for (int k = 0; k < 3; ++k)
                v.position[k] += centre[k];
            body.vertices.push_back(v);
        }
        for (const Face &f : part.groups[0].faces)
            group.faces.push_back({static_cast<std::uint16_t>(base + f[0]),
                                   static_cast<std::uint16_t>(base + f[1]),
                                   static_cast<std::uint16_t>(base + f[2])});
        return static_cast<std::uint32_t>(part.vertices.size());
    };
    SingleMeshLod skinLod;
    // This call must stay first: the mesh's own vertices lead the list, and each joint's follow in
    // table order. Joint j therefore owns the 24 vertices from 24 * (j + 1), so the neck (j = 3)
    // has 96 to 119.
    skinLod.ownCount = addBox({0, 0, 0}, {0.18f, 0.1f, 0.11f});
    std::vector<Vec3> at(18); // each joint's place in the base frame
    for (std::size_t j = 0; j < 18; ++j) {
        // "base" isn't in the table, so its children keep this zero origin. The others add up
        // along the chain: the neck lies at y = 0.1 + 0.15 + 0.15 + 0.2 = 0.6.
        Vec3 parent{0, 0, 0};
        for (std::size_t p = 0; p < j; ++p)
            if (std::string(joints[p].name) == joints[j].parent)
                parent = at[p];
        at[j] = {parent[0] + joints[j].position[0], parent[1] + joints[j].position[1],
                 parent[2] + joints[j].position[2]};
        BoneWeights bone;
        bone.boneId = static_cast<std::uint32_t>(j);
        // Rows 14 and 17 are the feet, whose boxes are pushed 0.05 forward along z. The numbers
        // are table positions, so they have to follow if rows are added or moved.
        bone.fullCount =
            addBox({at[j][0], at[j][1] + joints[j].along, at[j][2] + (j == 14 || j == 17 ? 0.05f : 0)},
                   joints[j].half);
        // What the file keeps beside it: the joint's rest place, inverted.
        bone.matrix[12] = -at[j][0];
        // No joint is turned at rest, so negating the translation inverts the whole matrix; a rest
        // rotation would need a true inverse.
        bone.matrix[13] = -at[j][1];
        bone.matrix[14] = -at[j][2];
        bone.bounds = {Vec3{-0.25f, -0.25f, -0.25f}, Vec3{0.25f, 0.25f, 0.25f}};
        skinLod.bones.push_back(bone);
    }
    // Chosen by hand to enclose every box above, such as the head's top at 0.6 + 0.15 + 0.13 =
    // 0.88; larger parts need larger bounds.
    skinLod.bounds = {Vec3{-0.4f, -0.95f, -0.2f}, Vec3{0.4f, 0.9f, 0.2f}};
    // The group is copied here, so every addBox() call has to come before this.
    body.groups.push_back(group);

    Mesh base;
    base.name = "base";
    base.visualType = 3; // single morph: skinned, with a morph (a face's expressions)
    base.lods = {body};
    base.position = {0, 0.95f, 0}; // the hips
    base.singleLods = {skinLod};
    MorphChannel face;
    face.vertexCount = 2;
    // One frame of two vertices, taken from the hips box. The positions equal those at rest, so
    // the morph is present in the data without moving either vertex.
    face.frames = {{body.vertices[0].position, Vec3{0, 0, 1}}, {body.vertices[1].position, Vec3{0, 0, 1}}};
    face.vertexIndices = {0, 1};
    base.morph.frameCount = 1;
    base.morph.channels = {face};
    base.morph.bounds = skinLod.bounds;
    // The base has to be the first mesh: the frames below find their parents by position, and
    // "notify" names it directly as number 1.
    model.meshes.push_back(base);

    // Gives the number other meshes use to refer to this one, counted from 1; 0 means no such mesh
    // so far, which as a parent stands for none. Of equal names the first wins.
    auto indexOf = [&model](const std::string &name) {
        for (std::size_t i = 0; i < model.meshes.size(); ++i)
            if (model.meshes[i].name == name)
                return static_cast<std::uint16_t>(i + 1);
        return static_cast<std::uint16_t>(0);
    };
    for (std::size_t j = 0; j < 18; ++j) {
        Mesh joint;
        joint.type = 10;
        joint.name = joints[j].name;
        joint.parent = indexOf(joints[j].parent);
        joint.position = joints[j].position;
        // Must match the boneId of the same row's skin entry. Joint j becomes mesh j + 2, as the
        // base is number 1.
        joint.boneId = static_cast<std::uint32_t>(j);
        model.meshes.push_back(joint);
    }
    Mesh notify; // the frame the event cues' track names
    notify.type = 6;
    notify.name = "notify";
    notify.parent = 1;
    notify.bounds = {Vec3{-0.05f, -0.05f, -0.05f}, Vec3{0.05f, 0.05f, 0.05f}};
    model.meshes.push_back(notify);
    Mesh target;
    target.type = 7;
    target.name = "target1";
    target.parent = indexOf("neck");
    target.position = {0, 0.1f, 0.5f};
    // Links use the same numbering as parents, so the neck is 5 here.
    target.links = {indexOf("neck")};
    model.meshes.push_back(target);
    return model;
}

Model turningSign(const std::string &texture)
{
    Model model;
    Material paint;
    paint.diffuseName = texture;
    model.materials = {paint};
    Mesh post;
    post.name = "post";
    post.lods = {gridBox({0.05f, 1.0f, 0.05f}, 1, 1)};
    // The post is 2 high and centred on its origin, so raising it by 1 stands it on y = 0.
    post.position = {0, 1.0f, 0};
    Mesh panel;
    panel.name = "panel";
    // The post is mesh 1 and must stay first in the list. The panel's position is relative to it,
    // putting its centre at 1 + 1.2 = 2.2; an animation of the panel has to use {0, 1.2, 0} as its
    // rest position.
    panel.parent = 1;
    panel.lods = {gridBox({0.6f, 0.3f, 0.04f}, 1, 1)};
    panel.position = {0, 1.2f, 0};
    model.meshes = {post, panel};
    model.trailingByte = 1;
    return model;
}

Mesh occluderBox(const std::string &name, const Vec3 &half)
{
    Mesh m;
    m.type = 12;
    m.name = name;
    // The bits of i choose the signs: bit 0 for x, bit 1 for y, bit 2 for z, so corner 5 is (+x,
    // -y, +z). The face list depends on this numbering. Corners are shared between sides, as an
    // occluder stores no normals.
    for (int i = 0; i < 8; ++i)
        m.vertices.push_back(
            {(i & 1) ? half[0] : -half[0], (i & 2) ? half[1] : -half[1], (i & 4) ? half[2] : -half[2]});
    // Each side's corners in the order that makes its winding face outwards.
    m.faces = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
               {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    return m;
}

} // namespace fourds
} // namespace gamewriter
