// Reading a 4DS file, field by field in file order.

#include "formats/FourDs.h"

#include "engine/ByteReader.h"
#include "engine/TextHelpers.h"

#include <algorithm>

namespace {

// Smallest size in the file of each kind of list element, for sizing checks.
const std::uint64_t VERTEX_BYTES = 32;
const std::uint64_t FACE_BYTES = 6;
const std::uint64_t VEC3_BYTES = 12;
// Flags 4, three colours 36, opacity 4, and 1 byte for the diffuse name at its shortest, 45 in
// all. The environment, alpha and animation fields depend on the flags, so a minimum can't count
// them.
const std::uint64_t MATERIAL_BYTES = 45;
// Type, parent, position, scale, rotation, culling flags and the two strings at their shortest: 46
// bytes. The visual type and the render flags are left out because a frame of another type doesn't
// have them.
const std::uint64_t MESH_BYTES = 1 + 2 + 12 + 12 + 16 + 1 + 1 + 1;
const std::uint64_t LOD_BYTES = 4 + 2 + 1;
const std::uint64_t GROUP_BYTES = 2 + 2;
const std::uint64_t SINGLE_LOD_BYTES = 1 + 4 + 24;
const std::uint64_t BONE_BYTES = 64 + 4 + 4 + 4 + 24;
// A channel without vertices ends right after its 2-byte vertex count, so the smallest channel is
// no bigger than that.
const std::uint64_t CHANNEL_BYTES = 2;
const std::uint64_t MORPH_FRAME_BYTES = 24;
const std::uint64_t GLOW_BYTES = 6;
const std::uint64_t PORTAL_BYTES = 1 + 28;

std::string hex(unsigned value) { return toHexString(value); }

// Faces with three equal indices are points, with exactly two equal ones lines.
void countDegenerate(const std::vector<C4dsFaceIndices> &faces, int &points, int &lines)
{
    points = lines = 0;
    for (const C4dsFaceIndices &f : faces) {
        // Points are tested first, since three equal indices would pass the line test too. So
        // (3,3,3) adds one point, while (3,3,7) and (3,7,3) add one line each.
        if (f.a == f.b && f.b == f.c)
            ++points;
        else if (f.a == f.b || f.b == f.c || f.a == f.c)
            ++lines;
    }
}

void readFaces(CBytes &in, std::vector<C4dsFaceIndices> &faces, std::uint64_t count)
{
    // The block copy below writes straight into the vector's memory, so padding or a wider index
    // type would shift every face after the first. This stops the build instead.
    static_assert(sizeof(C4dsFaceIndices) == FACE_BYTES, "a face is read as the file's 6 bytes");
    faces.resize(in.fit(count, FACE_BYTES));
    const std::size_t listBytes = faces.size() * FACE_BYTES;
    if (!faces.empty() && in.canHold(listBytes, 1)) {
        in.bytes(faces.data(), listBytes);
        return;
    }
    // Reached when the list is empty or the bytes left can't hold it whole; reading index by index
    // keeps the ones the file still has.
    for (C4dsFaceIndices &f : faces) {
        in.into(f.a);
        in.into(f.b);
        in.into(f.c);
    }
}

void readPositions(CBytes &in, std::vector<CVector3> &vertices, std::uint64_t count)
{
    vertices.resize(in.fit(count, VEC3_BYTES));
    for (CVector3 &v : vertices)
        v = in.vector();
}

// The counted vertices and faces of a mirror or a sector, with their warnings.
void readSurface(CBytes &in, const C4dsMessageContext &where, std::uint32_t &vertexCount,
                 std::uint32_t &faceCount, std::vector<CVector3> &vertices,
                 std::vector<C4dsFaceIndices> &faces)
{
    // Both counts stand before both lists, so they are read together, and an empty list still gets
    // its warning. The counts stay as stored; the vectors may be sized differently by in.fit, so
    // loops should go by the vectors.
    in.into(vertexCount);
    in.into(faceCount);
    if (vertexCount == 0)
        in.note(meshWarning(where, ": Hasn't any vertices!"));
    if (faceCount == 0)
        in.note(meshWarning(where, ": Hasn't any faces!"));
    readPositions(in, vertices, vertexCount);
    readFaces(in, faces, faceCount);
    int points = 0, lines = 0;
    countDegenerate(faces, points, lines);
    if (points || lines)
        in.note(meshWarning(where, ": Has degenerated faces! Points: " + toString(points) +
                                       ", lines: " + toString(lines) + "!"));
}

} // namespace

// The caller's `rest` brings its own punctuation: ": Hasn't any faces!" for the whole mesh, or ",
// Level of detail: 0: ..." to name a place inside it.
std::string meshWarning(const C4dsMessageContext &where, const std::string &rest)
{
    return "WARNING: 4ds Model: \"" + where.file + "\", Mesh: \"" + where.mesh + "\"" + rest;
}

// Fields the flags leave out are not in the file and keep what the object held before, which is
// the prototype's value when C4dsFile::read calls this. An unanimated material thus keeps the
// prototype's delay.
int C4dsMaterial::read(CBytes &in)
{
    in.into(flags);
    ambient = in.vector();
    diffuse = in.vector();
    emission = in.vector();
    in.into(opacity);
    if (flags & MATERIAL_ENV_MAP) {
        in.into(envRatio);
        envName = in.string();
    }
    diffuseName = in.string();
    // The alpha name is stored only when the flag is set and a diffuse name came before it.
    // Reading it on the flag alone would take the next field's bytes for a string and shift
    // everything after it.
    if ((flags & MATERIAL_ALPHA_MAP) && !diffuseName.empty())
        alphaName = in.string();
    if (flags & MATERIAL_ANIMATED) {
        in.into(animationFrames);
        in.into(animationFlags);
        in.into(animationDelay);
        in.into(animationValue1);
        in.into(animationValue2);
    }
    return 0;
}

int C4dsStandardMesh::read(CBytes &in, const C4dsMessageContext &where)
{
    in.into(instanceRef);
    // A mesh that shares another's geometry stores nothing more of the body, so lods stays as it
    // was. C4dsFile::geometrySource follows the reference later, once the whole list is read.
    if (instanceRef != 0)
        return 0;
    in.into(lodCount);
    if (lodCount == 0)
        in.note(meshWarning(where, ": Hasn't any Level of details (visible geometries)!"));
    lods.resize(in.fit(lodCount, LOD_BYTES));
    for (std::size_t l = 0; l < lods.size(); ++l) {
        C4dsLod &lod = lods[l];
        const std::string level = ", Level of detail: " + toString(l);
        in.into(lod.ratio);
        // The last level may have a zero ratio. With lodCount 3, zeros at levels 0 and 1 are
        // warned about and one at level 2 is not. The stored count is used, so a shortened list
        // doesn't make an earlier level look like the last.
        if (lod.ratio == 0.0f && l + 1 < lodCount)
            in.note(meshWarning(
                where, level + ": This non-last level has zero LOD ratio. This level won't be visible!"));
        in.into(lod.vertexCount);
        if (lod.vertexCount == 0)
            in.note(meshWarning(where, level + ": Hasn't any vertices!"));
        lod.vertices.resize(in.fit(lod.vertexCount, VERTEX_BYTES));
        // The whole list in one copy where the file holds it (the layouts agree);
        // otherwise field by field, so that a file ending inside a vertex keeps the
        // fields it has and zeros for the rest.
        const std::size_t listBytes = lod.vertices.size() * VERTEX_BYTES;
        if (!lod.vertices.empty() && in.canHold(listBytes, 1)) {
            in.bytes(lod.vertices.data(), listBytes);
        } else {
            for (C4dsVertex &v : lod.vertices) {
                // The two declarators are evaluated left to right, so the position is read before
                // the normal. As arguments of one call their order would not be fixed.
                const CVector3 position = in.vector(), normal = in.vector();
                v.position = {position.x, position.y, position.z};
                v.normal = {normal.x, normal.y, normal.z};
                float uv[2];
                in.bytes(uv, sizeof(uv));
                v.uv = {uv[0], uv[1]};
            }
        }
        in.into(lod.groupCount);
        if (lod.groupCount == 0)
            in.note(meshWarning(where, level + ": Hasn't any material groups!"));
        lod.groups.resize(in.fit(lod.groupCount, GROUP_BYTES));
        for (std::size_t g = 0; g < lod.groups.size(); ++g) {
            C4dsFaceGroup &group = lod.groups[g];
            const std::string at = level + ", Material group: " + toString(g);
            in.into(group.faceCount);
            if (group.faceCount == 0) {
                in.note(meshWarning(where, at + ": Hasn't any faces!"));
            }
            // The material number follows the faces it applies to, so it can't be read together
            // with the face count.
            readFaces(in, group.faces, group.faceCount);
            int points = 0, lines = 0;
            countDegenerate(group.faces, points, lines);
            if (points || lines)
                in.note(meshWarning(where, at + ": Has degenerated faces! Points: " + toString(points) +
                                               ", lines: " + toString(lines) + "!"));
            in.into(group.material);
        }
    }
    return 0;
}

// The skin stores no level count of its own: it is taken from `body`, which must have been read
// first. A body with three levels of its own gives three skin records; one that refers to another
// mesh gives none.
int C4dsSingleMesh::read(CBytes &in, const C4dsMessageContext &where, const C4dsStandardMesh &body)
{
    const std::size_t count = body.instanceRef == 0 ? body.lods.size() : 0;
    lods.resize(in.fit(count, SINGLE_LOD_BYTES));
    for (std::size_t l = 0; l < lods.size(); ++l) {
        C4dsSingleMeshLod &lod = lods[l];
        in.into(lod.boneCount);
        if (lod.boneCount == 0)
            in.note(meshWarning(where, ", Level of detail: " + toString(l) + ": Hasn't any bones!"));
        in.into(lod.countWord);
        lod.bounds = in.box();
        lod.bones.resize(in.fit(lod.boneCount, BONE_BYTES));
        for (C4dsBoneWeights &bone : lod.bones) {
            bone.matrix = in.matrix();
            in.into(bone.unknown);
            in.into(bone.weightCount);
            in.into(bone.boneId);
            bone.bounds = in.box();
            // The weights directly follow their own bone's record, so they are read inside the
            // bone loop and not after it.
            bone.weights.resize(in.fit(bone.weightCount, 4));
            for (float &w : bone.weights)
                in.into(w);
        }
    }
    return 0;
}

int C4dsMorph::read(CBytes &in, const C4dsMessageContext &where)
{
    in.into(frameCount);
    // With no frames the part ends after this one byte: channel count, bounds and values are not
    // in the file, and reading them would eat into the next frame.
    if (frameCount == 0) {
        in.note(meshWarning(where, ": Hasn't any morph frames!"));
        return 0;
    }
    in.into(channelCount);
    in.into(unknown);
    channels.resize(in.fit(channelCount, CHANNEL_BYTES));
    for (std::size_t c = 0; c < channels.size(); ++c) {
        C4dsMorphChannel &channel = channels[c];
        in.into(channel.vertexCount);
        // One flat list holds the vertices of all frames, at most 255 * 65535 = 16,711,425
        // records. For 10 frames of 40 vertices it has 400. The frame count isn't zero here, so
        // zero records means a channel without vertices.
        const std::uint64_t records = static_cast<std::uint64_t>(frameCount) * channel.vertexCount;
        if (records == 0) {
            in.note(meshWarning(where, ", Level of detail: " + toString(c) + ": Hasn't any vertices!"));
            // An empty channel has neither the extra byte nor the vertex indices, so the next
            // channel starts right here.
            continue;
        }
        channel.frames.resize(in.fit(records, MORPH_FRAME_BYTES));
        for (C4dsMorphFrame &frame : channel.frames) {
            frame.position = in.vector();
            frame.normal = in.vector();
        }
        in.into(channel.unknown);
        channel.vertexIndices.resize(in.fit(channel.vertexCount, 2));
        for (std::uint16_t &index : channel.vertexIndices)
            in.into(index);
    }
    // The bounds and the four values are stored once, after all the channels, even when there are
    // none.
    bounds = in.box();
    in.bytes(values, sizeof(values));
    return 0;
}

int C4dsBillboard::read(CBytes &in, const C4dsMessageContext &)
{
    in.into(rotationAxis);
    in.into(axisLock);
    return 0;
}

int C4dsGlow::read(CBytes &in, const C4dsMessageContext &where)
{
    in.into(glowCount);
    if (glowCount == 0)
        in.note(meshWarning(where, ": Hasn't any glows!"));
    glows.resize(in.fit(glowCount, GLOW_BYTES));
    for (C4dsGlowElement &g : glows) {
        in.into(g.value);
        in.into(g.material);
    }
    return 0;
}

int C4dsMirror::read(CBytes &in, const C4dsMessageContext &where)
{
    bounds = in.box();
    in.bytes(values, sizeof(values));
    matrix = in.matrix();
    colour = in.vector();
    in.into(distance);
    // The counted lists come last in a mirror, while a sector has its bounds and portals after
    // them.
    readSurface(in, where, vertexCount, faceCount, vertices, faces);
    return 0;
}

int C4dsSector::read(CBytes &in, const C4dsMessageContext &where)
{
    in.bytes(words, sizeof(words));
    readSurface(in, where, vertexCount, faceCount, vertices, faces);
    bounds = in.box();
    in.into(portalCount);
    portals.resize(in.fit(portalCount, PORTAL_BYTES));
    for (std::size_t p = 0; p < portals.size(); ++p) {
        C4dsPortal &portal = portals[p];
        in.into(portal.vertexCount);
        if (portal.vertexCount == 0)
            in.note(meshWarning(where, ", Portal: " + toString(p) + ": Hasn't any vertices!"));
        // The seven words sit between the portal's vertex count and its vertices, so the count has
        // to be kept until they are read.
        in.bytes(portal.words, sizeof(portal.words));
        readPositions(in, portal.vertices, portal.vertexCount);
    }
    return 0;
}

int C4dsDummy::read(CBytes &in, const C4dsMessageContext &)
{
    bounds = in.box();
    return 0;
}

int C4dsTarget::read(CBytes &in, const C4dsMessageContext &where)
{
    in.into(unknown);
    in.into(linkCount);
    if (linkCount == 0)
        in.note(meshWarning(where, ": Hasn't any targets!"));
    links.resize(in.fit(linkCount, 2));
    for (std::uint16_t &l : links)
        in.into(l);
    return 0;
}

int C4dsOccluder::read(CBytes &in, const C4dsMessageContext &where)
{
    readSurface(in, where, vertexCount, faceCount, vertices, faces);
    // Drawing and picking put a corner past the list at the origin; the file is
    // still worth a word, once per frame.
    std::size_t bad = 0;
    // The limit is the list as held, not the stored count. With 8 vertices index 7 is fine and 8
    // is not; a face counts once however many of its corners are out of range.
    for (const C4dsFaceIndices &f : faces)
        if (f.a >= vertices.size() || f.b >= vertices.size() || f.c >= vertices.size())
            ++bad;
    if (bad)
        in.note(meshWarning(where, ": Occluder faces name vertices past the list! Faces: " + toString(bad) +
                                       ", vertices: " + toString(vertices.size()) + "!"));
    return 0;
}

int C4dsBone::read(CBytes &in, const C4dsMessageContext &)
{
    matrix = in.matrix();
    in.into(boneId);
    return 0;
}

// Reads one frame: type, common fields, then the body its type calls for. The record has no length
// to skip by, so an unknown type ends the reading with an error code. The body readers all return
// 0, which is why their answers are not looked at.
int C4dsMesh::read(CBytes &in, const std::string &modelPath)
{
    const std::string file = fileNameOf(modelPath);
    type = in.get<std::uint8_t>();
    if (type == MESH_TYPE_VISUAL) {
        visualType = in.get<std::uint8_t>();
        // The check comes before any other field is read, since the layout of the body hangs on
        // this byte. Type 1 or 7, for example, is refused here.
        switch (visualType) {
        case VISUAL_TYPE_STANDARD:
        case VISUAL_TYPE_SINGLE_MESH:
        case VISUAL_TYPE_SINGLE_MORPH:
        case VISUAL_TYPE_BILLBOARD:
        case VISUAL_TYPE_MORPH:
        case VISUAL_TYPE_GLOW:
        case VISUAL_TYPE_MIRROR: break;
        default:
            in.note("ERROR: 4ds Model: \"" + file + "\": Invalid mesh visual type: 0x" + hex(visualType) +
                    "!");
            return MODEL_BAD_VISUAL_TYPE;
        }
        in.into(renderFlags1);
        in.into(renderFlags2);
    }
    if (type != MESH_TYPE_VISUAL && type != MESH_TYPE_SECTOR && type != MESH_TYPE_DUMMY &&
        type != MESH_TYPE_TARGET && type != MESH_TYPE_BONE && type != MESH_TYPE_OCCLUDER) {
        in.note("ERROR: 4ds Model: \"" + file + "\": Invalid mesh type: 0x" + hex(type) + "!");
        return MODEL_BAD_MESH_TYPE;
    }
    in.into(parent);
    position = in.vector();
    scale = in.vector();
    float wxyz[4];
    in.bytes(wxyz, sizeof(wxyz)); // w comes first in the file
    // The constructor takes x, y, z, w, the order in which the member's default {0, 0, 0, 1} is
    // the identity.
    rotation = CQuaternion(wxyz[1], wxyz[2], wxyz[3], wxyz[0]);
    in.into(cullingFlags);
    name = in.string();
    userParameters = in.string();

    // The name is known only from here on, so the two type errors above can give the file alone.
    const C4dsMessageContext where{file, name};
    switch (type) {
    case MESH_TYPE_VISUAL:
        switch (visualType) {
        case VISUAL_TYPE_STANDARD: standard.read(in, where); break;
        // The standard body goes first, both because it comes first in the file and because the
        // skin takes its number of levels from it. A morph part follows after these.
        case VISUAL_TYPE_SINGLE_MESH:
            standard.read(in, where);
            singleMesh.read(in, where, standard);
            break;
        case VISUAL_TYPE_SINGLE_MORPH:
            standard.read(in, where);
            singleMesh.read(in, where, standard);
            morph.read(in, where);
            break;
        case VISUAL_TYPE_BILLBOARD:
            standard.read(in, where);
            billboard.read(in, where);
            break;
        case VISUAL_TYPE_MORPH:
            standard.read(in, where);
            morph.read(in, where);
            break;
        case VISUAL_TYPE_GLOW: glow.read(in, where); break;
        case VISUAL_TYPE_MIRROR: mirror.read(in, where); break;
        }
        break;
    case MESH_TYPE_SECTOR: sector.read(in, where); break;
    case MESH_TYPE_DUMMY: dummy.read(in, where); break;
    case MESH_TYPE_TARGET: target.read(in, where); break;
    case MESH_TYPE_BONE: bone.read(in, where); break;
    case MESH_TYPE_OCCLUDER: occluder.read(in, where); break;
    }
    return 0;
}

// Each condition rules out a frame that ends with something else: an instance ends with its
// reference, a body without levels with the level count, and a last level without groups with the
// group count. The list must also have been read to its end.
bool C4dsFile::endsWithMaterialId() const
{
    if (meshes.empty() || meshesRead != meshes.size())
        return false;
    const C4dsMesh &last = meshes.back();
    return last.type == MESH_TYPE_VISUAL && last.visualType == VISUAL_TYPE_STANDARD &&
           last.standard.instanceRef == 0 && !last.standard.lods.empty() &&
           !last.standard.lods.back().groups.empty();
}

int C4dsFile::read(const unsigned char *data, std::size_t size, const std::string &openedAs,
                   std::vector<std::string> &messages, std::uint64_t &consumed)
{
    const std::string file = fileNameOf(path);
    CBytes in(data, size, openedAs, &messages);
    in.allowShortEnd(2);
    // The name index is emptied before anything can fail. After an early return findMesh then
    // walks the list instead of using positions from an earlier read.
    meshByName.clear();
    meshesIndexed = 0;
    missingEndBytes = 0;
    spareEndBytes = 0;
    // Every return after this point has to be preceded by finish, so that `consumed` and `result`
    // are set on failure too.
    auto finish = [&](int code) {
        consumed = in.consumed();
        result = code;
        return result;
    };
    in.into(magic);
    in.into(version);
    if (version != MODEL_VERSION) {
        in.note("ERROR: 4ds Model: \"" + file + "\": Invalid 4ds model version: 0x" + hex(version) +
                ", supported PC version: 0x1d!");
        return finish(MODEL_BAD_VERSION);
    }
    in.bytes(stamp, sizeof(stamp));
    in.into(materialCount);
    // Elements start as copies of the prototype, so nothing from an earlier read shows through
    // where a record leaves fields out.
    materials.assign(in.fit(materialCount, MATERIAL_BYTES), prototypeMaterial);
    for (C4dsMaterial &material : materials)
        material.read(in);

    in.into(meshCount);
    meshes.assign(in.fit(meshCount, MESH_BYTES), prototypeMesh);
    meshesRead = 0;
    for (C4dsMesh &mesh : meshes) {
        const int code = mesh.read(in, path);
        // If the third frame fails, meshesRead stays 2 and the list keeps its full size. The
        // parent check, the local matrices and the name index are skipped.
        if (code != 0)
            return finish(code);
        ++meshesRead;
    }
    in.into(trailingByte);
    finish(MODEL_OK);
    missingEndBytes = static_cast<std::uint8_t>(in.shortBy());
    // Two bytes short is by design only where they are the last material id's high
    // byte and the trailing byte; anywhere else the file was cut.
    const bool cut = in.pastTheEnd() || (missingEndBytes == 2 && !endsWithMaterialId());
    // A cut file still answers MODEL_OK and goes through the steps below; the ERROR line tells the
    // caller. Zeroing missingEndBytes keeps 1 and 2 for the accepted short endings.
    if (cut) {
        missingEndBytes = 0;
        // A file cut short: one line that says so instead of a warning per read.
        const std::string pastEnd = "WARNING: Read beyond end of file: ";
        // rfind from position 0 can match only at the start of the text, so this is a prefix test.
        // It goes over the whole list, including lines that were there before this call.
        messages.erase(std::remove_if(messages.begin(), messages.end(),
                                      [&](const std::string &m) { return m.rfind(pastEnd, 0) == 0; }),
                       messages.end());
        in.note("ERROR: 4ds Model: \"" + file + "\": The file ends early: " + std::to_string(size) +
                " bytes, more were needed; what is missing reads as zeros!");
    } else if (missingEndBytes == 0) {
        // With 100 bytes of which 3 are left, `spare` points at byte 97. With none left the range
        // is empty and any_of is false, so there is no warning.
        spareEndBytes = static_cast<std::uint64_t>(in.left());
        const unsigned char *spare = data + (size - spareEndBytes);
        if (std::any_of(spare, data + size, [](unsigned char b) { return b != 0; }))
            in.note("WARNING: 4ds Model: \"" + file + "\": " + std::to_string(spareEndBytes) +
                    " bytes follow the end of the model, not all of them zero!");
    }

    for (std::size_t i = 0; i < meshes.size(); ++i) {
        C4dsMesh &mesh = meshes[i];
        // A parent number may be at most i: frame 4 accepts 0 to 4 and warns about 5, and frame 0
        // accepts just 0. A refused frame gets no local matrix composed but stays in the list and
        // in the name index.
        if (mesh.parent > i) {
            in.note("WARNING: 4ds Model: \"" + file + "\", Mesh: \"" + mesh.name +
                    "\": Invalid mesh link to parent mesh!");
            continue;
        }
        CMatrix4::compose(&mesh.position, &mesh.rotation, &mesh.scale, &mesh.localMatrix);
    }
    meshByName.clear();
    meshByName.reserve(meshes.size());
    // emplace leaves an existing key alone, so the first frame of a repeated name wins, as it does
    // in findMesh's walk through the list.
    for (std::size_t i = 0; i < meshes.size(); ++i)
        meshByName.emplace(meshes[i].name, static_cast<int>(i));
    meshesIndexed = meshes.size();
    return MODEL_OK;
}

bool C4dsMesh::hasStandardBody() const
{
    return type == MESH_TYPE_VISUAL &&
           (visualType == VISUAL_TYPE_STANDARD || visualType == VISUAL_TYPE_SINGLE_MESH ||
            visualType == VISUAL_TYPE_SINGLE_MORPH || visualType == VISUAL_TYPE_BILLBOARD ||
            visualType == VISUAL_TYPE_MORPH);
}

// References are 1-based: at index 4, a reference of 3 gives meshes[2], while 5 is the mesh itself
// and gives null. One step is followed, so the answer may itself be a mesh that holds a reference.
const C4dsMesh *C4dsFile::geometrySource(std::size_t index) const
{
    if (index >= meshes.size())
        return nullptr;
    const C4dsMesh &mesh = meshes[index];
    const std::uint16_t ref = mesh.standard.instanceRef;
    if (ref == 0)
        return &mesh;
    // A reference to nothing (or to the mesh itself) shares no geometry.
    if (ref > meshes.size() || ref - 1u == index)
        return nullptr;
    return &meshes[ref - 1u];
}

const C4dsMesh *C4dsFile::findMesh(const std::string &meshName, int *index) const
{
    // The index is trusted while the number of frames matches. Code that renames or reorders
    // frames without changing their number has to rebuild meshByName, or lookups give the old
    // positions.
    if (meshesIndexed == meshes.size() && !meshByName.empty()) {
        const auto found = meshByName.find(meshName);
        if (found == meshByName.end())
            return nullptr;
        if (index)
            *index = found->second;
        return &meshes[static_cast<std::size_t>(found->second)];
    }
    // Used when no index matches the list, for instance after a read stopped by a bad frame. When
    // nothing is found `*index` is left untouched, here as in the lookup above.
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        if (meshes[i].name == meshName) {
            if (index)
                *index = static_cast<int>(i);
            return &meshes[i];
        }
    }
    return nullptr;
}
