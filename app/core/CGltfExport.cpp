/*
 * Turns the engine's loaded models and missions into a glTF 2.0 document and writes it as one .glb
 * or as a .gltf with files beside it. addModel and addMission walk the instances, while lower
 * helpers append JSON to arrays whose positions are the glTF indices and put vertex, index and key
 * data into one byte buffer. Look-ups by path, material, geometry and joined shape let repeated
 * content be stored once. State such as nodeOfMesh describes the instance exported last, so skins,
 * animations and actor records must follow its nodes directly. write comes last: it assembles the
 * document, checks the targets and installs the files together.
 */
#include "app/core/CGltfExport.h"
#include "app/core/LogicJson.h"

#include "app/core/CEngineSystems.h"
#include "app/core/Pictures.h"
#include "engine/CFilesystem.h"
#include "engine/FileNames.h"
#include "engine/GameNames.h"
#include "engine/SafeWrite.h"
#include "engine/TextHelpers.h"
#include "models/Skinning.h"
#include "render/CImage.h"
#include "render/CImageAtlas.h"
#include "scene/CMissions.h"
#include "scene/CScene.h"
#include "scene/Selection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <unistd.h>

namespace {

// glTF names component types and buffer view targets by OpenGL's numeric enum values, so these go
// into the accessors and views as they stand.
const int FLOAT = 5126, UNSIGNED_BYTE = 5121, UNSIGNED_SHORT = 5123, UNSIGNED_INT = 5125;
const int ARRAY_BUFFER = 34962, ELEMENT_ARRAY_BUFFER = 34963;
const double PI = 3.141592653589793;

// Grows the buffer to the next multiple of four and adds nothing when it is already there: 18
// bytes become 20, 20 stay 20. glTF wants an accessor to start at a multiple of its component size
// and GLB chunks to end on four bytes, so addView and write pad before they read an offset or a
// length.
void pad(std::vector<std::uint8_t> &bytes, std::uint8_t with = 0)
{
    while (bytes.size() % 4)
        bytes.push_back(with);
}

// A decoded picture as PNG bytes.
std::vector<std::uint8_t> pngOf(const CImage &image) { return pngOf(pictureOf(image)); }

// Puts the values into a JSON array in the order given, with no check of their range: what glTF
// limits has to be clamped by the caller.
QJsonArray numbers(std::initializer_list<double> values)
{
    QJsonArray out;
    for (double v : values)
        out.append(v);
    return out;
}

// Brings a colour or opacity into the 0 to 1 range glTF demands of material factors: 1.7 becomes
// 1, -0.2 becomes 0.
double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Wraps an object as the selection by which the mission's roles look up its actor. The selection
// holds the object's address, so the object has to outlive it.
CSelection selectionOf(const CSceneObject &object)
{
    CSelection s;
    s.kind = CSelection::OBJECT;
    s.object = &object;
    return s;
}

} // namespace

// The vertex lists of a primitive in glTF's terms: mirrored in x, unit normals (a
// normal that has no length points up), V flipped, anything not finite made 0; with
// the positions' bounds, which glTF asks for.
struct CGltfExport::VertexLists {
    // Flat lists that grow in step: three floats of position, three of normal and two of texture
    // coordinates for each vertex added. vertexAttributes takes one count, from the positions, for
    // all three accessors, so nothing may be pushed to one list alone.
    std::vector<float> positions, normals, uvs;
    // The bounds start inside out, so the first vertex sets both ends. With no vertex they stay
    // infinite, which JSON cannot hold; the builders therefore make sure that a vertex exists
    // before they ask for accessors.
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    // Negates x in position and normal, the vertex half of the mirror whose matrix half is
    // mirrored(). The two must stay a pair: with S the mirror, S M S applied to S p gives S M p,
    // the mirrored place of the point. Changing one without the other would tear models apart.
    void add(const C4dsVertex &v)
    {
        const float p[3] = {-v.position.x, v.position.y, v.position.z};
        for (int k = 0; k < 3; ++k) {
            // The bounds are taken from the cleaned value, not the raw one, since glTF wants min
            // and max to match the stored positions.
            const float q = std::isfinite(p[k]) ? p[k] : 0.0f;
            positions.push_back(q);
            lo[k] = std::min(lo[k], q);
            hi[k] = std::max(hi[k], q);
        }
        float n[3] = {-v.normal.x, v.normal.y, v.normal.z};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Written as a negated comparison so that a NaN length, which fails any comparison, also
        // ends up with the upward normal instead of being divided by.
        if (!(length > 1e-6f) || !std::isfinite(length)) {
            n[0] = 0;
            n[1] = 1;
            n[2] = 0;
        } else {
            for (float &c : n)
                c /= length;
        }
        normals.insert(normals.end(), n, n + 3);
        uvs.push_back(std::isfinite(v.uv.x) ? v.uv.x : 0.0f);
        // A coordinate that is not finite counts as 0 before the flip and so is stored as 1; a v
        // of 0.25 is stored as 0.75.
        uvs.push_back(1.0f - (std::isfinite(v.uv.y) ? v.uv.y : 0.0f));
    }
    // Vertices, not floats: 300 stored floats are 100 vertices. Joining also reads it as the index
    // that the next vertex added will get.
    int count() const { return static_cast<int>(positions.size() / 3); }
};

// A mesh whose first level is bound to joints: exported as a glTF skin.
bool skinnedMesh(const C4dsModel &model, std::size_t i)
{
    const C4dsMesh &mesh = model.meshes[i];
    // The mesh has to hold its own geometry (instanceRef 0) and bones on its first level. The
    // vertex limit lets addSkin write 16-bit indices without a test of its own: 65535 vertices
    // have 65534 as their highest index, and 65535 is the value glTF reserves for restarting a
    // primitive.
    return (mesh.visualType == VISUAL_TYPE_SINGLE_MESH || mesh.visualType == VISUAL_TYPE_SINGLE_MORPH) &&
           mesh.isVisual() && mesh.standard.instanceRef == 0 && !mesh.standard.lods.empty() &&
           !mesh.singleMesh.lods.empty() && !mesh.singleMesh.lods[0].bones.empty() &&
           mesh.standard.lods[0].vertices.size() <= 65535;
}

// The engine is held by reference, its type not being copyable, so it has to outlive the exporter.
// The models and the mission exported must be the ones loaded in that engine, because instances
// find their model by index there.
CGltfExport::CGltfExport(CEngineSystems &engine, const CGltfOptions &chosen)
    : systems(engine), options(chosen)
{
}

namespace {
std::size_t lodVerticesOf(const C4dsModel &model, std::size_t mesh)
{
    // The geometry may belong to another mesh that this one shares, so the count is taken from the
    // source. The callers compare it with the length of a lightmap's colour list, which holds four
    // bytes a vertex; no geometry gives 0.
    const C4dsMesh *source = model.geometrySource(mesh);
    return source && !source->standard.lods.empty() ? source->standard.lods[0].vertices.size() : 0;
}
} // namespace

// Turns the game's light power into the unit glTF expects for the type: lux for type 3, candela
// for the others. Example for type 3: a power of 1 gives 683 pi, about 2146 lux, whatever the
// ranges are.
double photometricIntensity(std::uint32_t type, double power, double nearEnd, double farEnd)
{
    // The viewer lights a white surface facing a light with the light's power p (its
    // colour times p), a point or spot light fading linearly from its near to its far
    // range. A renderer that follows KHR_lights_punctual reflects from a white surface
    // E / pi of the illuminance E it receives, E = lux for a directional light and
    // candela / d^2 at distance d for a point light, once lumens are read as watts at
    // 683 lm/W (Blender's importer does so). So: a directional light of p is
    // 683 pi p lux; a point or spot light matches the viewer halfway along its range,
    // d = (near + far) / 2, where the viewer gives p / 2: 683 pi d^2 p / 2 candela (one
    // at the near end of a range that does not grow: 683 pi near^2 p, at least 1 unit).
    const double PHOTOMETRIC = 683.0 * PI;
    // A negative power becomes no light at all, since the extension does not allow a negative
    // intensity.
    power = std::max(0.0, power);
    if (type == 3)
        return PHOTOMETRIC * power;
    // A fading range is matched at its middle. Near 0, far 10 and power 1 give a distance of 5 and
    // so 683 pi * 25 / 2, about 26821 candela.
    if (farEnd > nearEnd) {
        const double halfway = (nearEnd + farEnd) / 2;
        return PHOTOMETRIC * halfway * halfway * power / 2;
    }
    // Reached when far does not exceed near, as when both are 0. The distance is then at least 1,
    // so that a light with no range still shines: power 1 gives about 2146 candela at near 0 and
    // nine times that at near 3.
    const double reach = std::max(1.0, nearEnd);
    return PHOTOMETRIC * reach * reach * power;
}

// Changes the sign of the entries where exactly one of row and column is x, so a translation of
// (5, 2, 3) becomes (-5, 2, 3). The determinant stays the same, so a rotation remains a rotation;
// what turns the faces round is the mirror of the vertices, and for that the index lists swap two
// corners. Applied twice it gives the matrix back.
CMatrix4 CGltfExport::mirrored(const CMatrix4 &m)
{
    // S M S with S = diag(-1, 1, 1, 1): the same x mirror the viewer draws with.
    CMatrix4 out;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            // The matrix is stored column by column, so the translation lies at 12 to 14. The x
            // row and the x column change sign except where they cross, at entry 0.
            const float sign = ((row == 0) != (column == 0)) ? -1.0f : 1.0f;
            out.m[column * 4 + row] = sign * m.m[column * 4 + row];
        }
    return out;
}

// glTF also stores matrices column by column, so the sixteen values go out in their stored order
// once mirrored.
QJsonArray CGltfExport::matrixOf(const CMatrix4 &m) const
{
    const CMatrix4 world = mirrored(m);
    QJsonArray out;
    for (float value : world.m)
        out.append(static_cast<double>(value));
    return out;
}

// Appends to nodes and children together, so the returned index is good for both lists. Child
// links are gathered in children and put into the node objects by write, so a node may still
// receive children after it was added.
int CGltfExport::addNode(const QJsonObject &given)
{
    QJsonObject node = given;
    // The identity is the default: left out.
    const QJsonArray matrix = node.value(QStringLiteral("matrix")).toArray();
    // Only an exact identity is dropped: entries 0, 5, 10 and 15 must be 1 and the others 0. The
    // mirror can leave a -0, which compares equal to 0 and so does not keep the matrix. A node
    // given without a matrix has an empty array here and passes unchanged.
    bool identity = matrix.size() == 16;
    for (int i = 0; identity && i < 16; ++i)
        identity = matrix[i].toDouble() == (i % 5 == 0 ? 1.0 : 0.0);
    if (identity)
        node.remove(QStringLiteral("matrix"));
    nodes.append(node);
    children.emplace_back();
    return nodes.size() - 1;
}

// A negative parent makes the node a root of the scene. Call it once for a node: glTF allows a
// node one parent at most, and nothing here checks for a second.
void CGltfExport::addChild(int parent, int child)
{
    if (parent < 0)
        sceneRoots.append(child);
    else
        children[static_cast<std::size_t>(parent)].append(child);
}

// Copies the bytes to the end of the shared buffer and describes them by a view, returning the
// view's index. The caller's memory is free again afterwards.
int CGltfExport::addView(const void *data, std::size_t bytes, int target)
{
    // The padding has to come before the offset is read. After an index list of 9 shorts (18
    // bytes) the next view starts at 20, where floats may stand.
    pad(bin);
    const std::size_t offset = bin.size();
    const std::uint8_t *from = static_cast<const std::uint8_t *>(data);
    bin.insert(bin.end(), from, from + bytes);
    QJsonObject view{{"buffer", 0},
                     {"byteOffset", static_cast<double>(offset)},
                     {"byteLength", static_cast<double>(bytes)}};
    // Target 0 leaves the key out, as is done for animation keys and inverse bind matrices, which
    // are neither vertex attributes nor indices.
    if (target)
        view["target"] = target;
    bufferViews.append(view);
    return bufferViews.size() - 1;
}

// Adds a view and an accessor over the whole of it. The count is in elements, not components or
// bytes: 100 positions are VEC3, count 100, 1200 bytes. The caller must keep the two in agreement,
// as no test is made here.
int CGltfExport::addAccessor(const void *data, std::size_t bytes, int count, int componentType,
                             const char *type, int target, const QJsonArray &min, const QJsonArray &max)
{
    QJsonObject accessor{{"bufferView", addView(data, bytes, target)},
                         {"componentType", componentType},
                         {"count", count},
                         {"type", QLatin1String(type)}};
    // Byte data for vertices is colour here, so readers are told to map 0..255 onto 0..1.
    if (componentType == UNSIGNED_BYTE && target == ARRAY_BUFFER)
        accessor["normalized"] = true;
    // Bounds are passed as a pair or not at all, since min alone is tested. glTF requires them for
    // positions and for the times of animation samplers.
    if (!min.isEmpty()) {
        accessor["min"] = min;
        accessor["max"] = max;
    }
    accessors.append(accessor);
    return accessors.size() - 1;
}

// Returns an index that is valid as an image and as a texture alike, because wherever one of the
// two lists grows, the other grows with it. materialOf depends on that when it writes the result
// as a texture index. No path, or a picture that will not load, gives -1.
int CGltfExport::imageOf(const std::string &path)
{
    if (path.empty())
        return -1;
    const auto known = imageByPath.find(path);
    if (known != imageByPath.end())
        return known->second;
    // Decoded as the texture loader decodes it: palettes resolved, the colour key made
    // transparent.
    CImage image;
    // The picture reads through the engine's own file system, so it has to be set before load. A
    // failure shows in the result alone, and materialOf then notes the missing name in the
    // material's extras.
    image.filesystem = &systems.filesystem;
    image.log = nullptr;
    int index = -1;
    // load returns 0 on success. A picture without width or height is refused as well, so an image
    // entry always has pixels behind it.
    if (image.load(path, OPEN_READ) == 0 && image.width > 0 && image.height > 0) {
        // pngs runs in parallel with images: write finds the bytes of image i at pngs[i]. Push to
        // both or to neither.
        pngs.push_back(pngOf(image));
        std::string name = fileNameOf(path);
        images.append(QJsonObject{{"name", QString::fromStdString(name)}});
        index = images.size() - 1;
        textures.append(QJsonObject{{"sampler", 0}, {"source", index}});
    }
    // A failure is remembered too, as -1, so a missing file shared by many materials is tried
    // once.
    imageByPath[path] = index;
    return index;
}

// Writes the three lists into the buffer and returns the attribute object for a primitive. The
// sizes are floats times 4 bytes. A second call for the same lists would store them again, so
// callers keep the result and share it among primitives that draw from the same vertices.
QJsonObject CGltfExport::vertexAttributes(const VertexLists &lists)
{
    const int n = lists.count();
    return QJsonObject{
        {"POSITION", addAccessor(lists.positions.data(), lists.positions.size() * 4, n, FLOAT, "VEC3",
                                 ARRAY_BUFFER, numbers({lists.lo[0], lists.lo[1], lists.lo[2]}),
                                 numbers({lists.hi[0], lists.hi[1], lists.hi[2]}))},
        {"NORMAL",
         addAccessor(lists.normals.data(), lists.normals.size() * 4, n, FLOAT, "VEC3", ARRAY_BUFFER)},
        {"TEXCOORD_0", addAccessor(lists.uvs.data(), lists.uvs.size() * 4, n, FLOAT, "VEC2", ARRAY_BUFFER)}};
}

// Stores a picture that has no file of its own, here a lightmap atlas. There is no look-up by
// name, so a call always adds one picture; the texture index is returned.
int CGltfExport::addPicture(const CImage &image, const std::string &name)
{
    pngs.push_back(pngOf(image));
    images.append(QJsonObject{{"name", QString::fromStdString(name)}});
    textures.append(QJsonObject{{"sampler", 0}, {"source", images.size() - 1}});
    return textures.size() - 1;
}

// Writes a mesh without an index list: each face corner becomes a vertex of its own, since a
// vertex shared by two faces can lie at a different place of the atlas for each. The result is not
// kept for reuse, as the atlas belongs to one placement. It returns -1 when there is no geometry
// or no atlas, and addModelNodes then falls back on the plain mesh.
int CGltfExport::lightmappedMeshOf(const C4dsModel &model, int modelIndex, std::size_t meshIndex,
                                   const Lightmap &lightmap)
{
    const C4dsMesh *source = model.geometrySource(meshIndex);
    if (!source || source->standard.lods.empty() || !lightmap.level || lightmap.level->lods.empty())
        return -1;
    const C4dsLod &lod = source->standard.lods[0];
    CImageAtlas atlas;
    std::vector<float> coordinates;
    std::string problem;
    // The coordinates come back as six floats a face, u and v for the corners in the order a, b,
    // c, with the faces counted through all the groups. The fill colour is for the gaps of the
    // atlas.
    if (!buildLightmapAtlas(*lightmap.level, lightmap.level->lods[0], lod, lightmap.fill, atlas, coordinates,
                            problem) ||
        atlas.atlas.width == 0)
        return -1;
    const int atlasTexture = addPicture(atlas.atlas, model.meshes[meshIndex].name + "_lightmap" +
                                                         std::to_string(lightmap.number) + ".png");
    const std::size_t count = lod.vertices.size();
    QJsonArray primitives;
    std::size_t face = 0; // faces counted across the groups, as the coordinates are
    for (const C4dsFaceGroup &group : lod.groups) {
        VertexLists corner;
        std::vector<float> uv1;
        for (const C4dsFaceIndices &f : group.faces) {
            // Corners a, c, b: the game's front faces turn the other way once mirrored.
            const std::uint16_t corners[3] = {f.a, f.c, f.b};
            // The vertices are taken as a, c, b but the atlas coordinates are stored as a, b, c,
            // so the slot has to be swapped back. For face 3 and the second corner written (c),
            // the pair is at 3 * 6 + 2 * 2, floats 22 and 23.
            const int cornerSlot[3] = {0, 2, 1};
            for (int k = 0; k < 3; ++k) {
                // A corner number past the vertex list takes a default vertex instead of reading
                // outside the list.
                corner.add(corners[k] < count ? lod.vertices[corners[k]] : C4dsVertex());
                const std::size_t at = face * 6 + static_cast<std::size_t>(cornerSlot[k]) * 2;
                // Both floats of the pair must exist, so the test looks at the second. A corner
                // without a pair gets 0 for u and, through the flip, 1 for v.
                uv1.push_back(at + 1 < coordinates.size() ? coordinates[at] : 0.0f);
                uv1.push_back(1.0f - (at + 1 < coordinates.size() ? coordinates[at + 1] : 0.0f));
            }
            ++face;
        }
        // A group with no faces gives no primitive, but it has not advanced the face counter
        // either, so later groups still find their coordinates.
        if (corner.positions.empty())
            continue;
        QJsonObject attributes = vertexAttributes(corner);
        attributes["TEXCOORD_1"] =
            addAccessor(uv1.data(), uv1.size() * 4, corner.count(), FLOAT, "VEC2", ARRAY_BUFFER);
        QJsonObject primitive{{"attributes", attributes}, {"mode", 4}};
        // The group's material with the atlas as its occlusion, made once per pair.
        const int base = materialOf(model, modelIndex, group.material);
        // The base material is not altered but copied, because other meshes without this atlas
        // share it. The base can be -1 for a group without a material; the pair is still a valid
        // key and leads to a bare material that carries just the atlas.
        const auto key = std::make_pair(base, atlasTexture);
        auto known = lightmappedMaterial.find(key);
        if (known == lightmappedMaterial.end()) {
            QJsonObject material =
                base >= 0 ? materials[base].toObject() : QJsonObject{{"name", "lightmapped"}};
            // texCoord 1 makes the reader take the atlas coordinates written above as TEXCOORD_1,
            // while the colour texture goes on using TEXCOORD_0.
            material["occlusionTexture"] = QJsonObject{{"index", atlasTexture}, {"texCoord", 1}};
            QJsonObject extras = material["extras"].toObject();
            extras["lightmapLevel"] = lightmap.number;
            material["extras"] = extras;
            materials.append(material);
            known = lightmappedMaterial.emplace(key, materials.size() - 1).first;
        }
        primitive["material"] = known->second;
        primitives.append(primitive);
    }
    if (primitives.isEmpty())
        return -1;
    meshes.append(QJsonObject{{"name", QString::fromStdString(model.meshes[meshIndex].name)},
                              {"primitives", primitives},
                              {"extras", QJsonObject{{"lightmapLevel", lightmap.number}}}});
    return meshes.size() - 1;
}

// Makes a glTF material from the model's material of that number, once for each model and number.
// Numbers count from 1: 0 stands for none, 3 is materials[2]. It returns -1 for none or a number
// beyond the list, and callers then leave the primitive without a material.
int CGltfExport::materialOf(const C4dsModel &model, int modelIndex, std::uint16_t number)
{
    if (number == 0 || number > model.materials.size())
        return -1;
    // The model index is part of the key since the same number means another material in another
    // model.
    const auto key = std::make_pair(modelIndex, static_cast<int>(number));
    const auto known = materialByIndex.find(key);
    if (known != materialByIndex.end())
        return known->second;
    const C4dsMaterial &m = model.materials[number - 1];
    // The metal and roughness factors must be written out: glTF takes 1 for a missing
    // metallicFactor, which would turn these plain diffuse surfaces into metal.
    QJsonObject pbr{{"baseColorFactor", numbers({clamp01(m.diffuse.x), clamp01(m.diffuse.y),
                                                 clamp01(m.diffuse.z), clamp01(m.opacity)})},
                    {"metallicFactor", 0.0},
                    {"roughnessFactor", 1.0}};
    QJsonObject extras;
    if (options.textures && !m.diffuseName.empty()) {
        // Where the model's textures were looked up when it was loaded.
        const std::vector<CModelResources> &made = systems.models.resources;
        // The resources are looked up by model index, beside the models. A model with no entry
        // there gets an empty folder.
        const std::string folder = static_cast<std::size_t>(modelIndex) < made.size()
                                       ? made[static_cast<std::size_t>(modelIndex)].texturesFolder
                                       : std::string();
        const int image = imageOf(mapsPathOf(folder, m.diffuseName));
        if (image >= 0)
            pbr["baseColorTexture"] = QJsonObject{{"index", image}};
        else
            extras["missingTexture"] = QString::fromStdString(m.diffuseName);
    }
    QJsonObject material{
        {"name", QString::fromStdString(fileNameOf(model.path) + "#" + std::to_string(number))},
        {"pbrMetallicRoughness", pbr}};
    if (m.emission.x > 0 || m.emission.y > 0 || m.emission.z > 0)
        material["emissiveFactor"] =
            numbers({clamp01(m.emission.x), clamp01(m.emission.y), clamp01(m.emission.z)});
    // The colour key is tested first, so a material that has it and is also translucent is cut out
    // at half alpha and not blended. The cut works because imageOf has already made the key colour
    // transparent in the picture.
    if (m.flags & MATERIAL_COLOR_KEY) {
        material["alphaMode"] = QStringLiteral("MASK");
        material["alphaCutoff"] = 0.5;
    } else if (m.opacity < 1.0f || (m.flags & (MATERIAL_ALPHA_MAP | MATERIAL_ADDITIVE))) {
        material["alphaMode"] = QStringLiteral("BLEND");
    }
    if (m.flags & MATERIAL_TWO_SIDED)
        material["doubleSided"] = true;
    // What glTF has no field for goes into the extras, with the flags as a plain number at the
    // end, so that a tool reading the file can still tell how the game treats the surface.
    if (m.flags & MATERIAL_ENV_MAP)
        extras["environmentMap"] = QJsonObject{{"texture", QString::fromStdString(m.envName)},
                                               {"ratio", static_cast<double>(m.envRatio)}};
    if (m.flags & MATERIAL_ALPHA_MAP)
        extras["alphaMap"] = QString::fromStdString(m.alphaName);
    if (m.flags & MATERIAL_ADDITIVE)
        extras["additive"] = true;
    if (m.flags & MATERIAL_ANIMATED)
        extras["animated"] = QJsonObject{{"frames", static_cast<double>(m.animationFrames)},
                                         {"delayMs", static_cast<double>(m.animationDelay)}};
    extras["flags"] = static_cast<double>(m.flags);
    material["extras"] = extras;
    // The index is taken from the list after the append, so the key must be stored here and not
    // earlier: imageOf and the extras above do not touch materials, and nothing may be appended in
    // between.
    materials.append(material);
    materialByIndex[key] = materials.size() - 1;
    return materials.size() - 1;
}

// Writes one detail level as an indexed mesh, one primitive for each face group that has faces and
// all of them over the same vertices. Colours, when given, hold four bytes a vertex. The result is
// -1 when the mesh has no geometry or not that level.
int CGltfExport::meshOf(const C4dsModel &model, int modelIndex, std::size_t meshIndex, std::size_t lodIndex,
                        const std::vector<std::uint8_t> *colours)
{
    const C4dsMesh *source = model.geometrySource(meshIndex);
    if (!source || lodIndex >= source->standard.lods.size())
        return -1;
    // Shared geometry is stored once: keyed by the mesh that holds it.
    const std::size_t sourceIndex = static_cast<std::size_t>(source - model.meshes.data());
    // The subtraction above counts on the source being an element of this same model's mesh list.
    // Two meshes that share geometry get the same source index and so the same key.
    const auto key = std::make_tuple(modelIndex, sourceIndex, lodIndex);
    // A coloured mesh belongs to one placement: it neither takes the stored plain mesh nor is
    // stored itself at the end. Otherwise one placement's lighting would show on others.
    if (!colours) {
        const auto known = meshByGeometry.find(key);
        if (known != meshByGeometry.end())
            return known->second;
    }
    const C4dsLod &lod = source->standard.lods[lodIndex];
    const std::size_t count = lod.vertices.size();
    if (joinTooLarge || joinedVertices + count + 1 > JOINED_VERTEX_LIMIT) {
        joinTooLarge = true;
        return false;
    }
    joinedVertices += count + 1;
    bool pastTheEnd = false;
    for (const C4dsFaceGroup &group : lod.groups)
        for (const C4dsFaceIndices &f : group.faces)
            pastTheEnd = pastTheEnd || f.a >= count || f.b >= count || f.c >= count;
    // Corners past the list are drawn at the origin: one zero vertex stands for them.
    const std::size_t total = count + (pastTheEnd ? 1 : 0);
    if (total == 0)
        return -1;
    VertexLists lists;
    // The spare vertex, when needed, comes last and so has the index count. It passes through the
    // same cleaning as the others.
    for (std::size_t i = 0; i < total; ++i)
        lists.add(i < count ? lod.vertices[i] : C4dsVertex());
    const int n = lists.count();
    QJsonObject attributes = vertexAttributes(lists);
    // A colour list too short for the vertices is passed over as a whole, and the mesh goes out
    // without colours.
    if (colours && colours->size() >= count * 4) {
        // Stored blue, green, red and a fourth byte per vertex.
        std::vector<std::uint8_t> rgba;
        rgba.reserve(total * 4);
        // The bytes are put in red, green, blue order and the fourth is replaced by full opacity:
        // a stored 10, 20, 30, x becomes 30, 20, 10, 255. The spare vertex gets black, which keeps
        // the colours as many as the positions, as glTF requires.
        for (std::size_t i = 0; i < total; ++i) {
            if (i < count)
                rgba.insert(rgba.end(),
                            {(*colours)[i * 4 + 2], (*colours)[i * 4 + 1], (*colours)[i * 4], 255});
            else
                rgba.insert(rgba.end(), {0, 0, 0, 255});
        }
        attributes["COLOR_0"] = addAccessor(rgba.data(), rgba.size(), n, UNSIGNED_BYTE, "VEC4", ARRAY_BUFFER);
    }
    QJsonArray primitives;
    for (const C4dsFaceGroup &group : lod.groups) {
        if (group.faces.empty())
            continue;
        // Any corner past the list is led to the spare vertex: with 100 vertices, 250 becomes 100
        // while 99 stays 99.
        auto index = [&](std::uint16_t i) {
            return i < count ? static_cast<std::uint32_t>(i) : static_cast<std::uint32_t>(count);
        };
        // The game's front faces turn the other way once mirrored.
        std::vector<std::uint32_t> corners;
        corners.reserve(group.faces.size() * 3);
        for (const C4dsFaceIndices &f : group.faces)
            corners.insert(corners.end(), {index(f.a), index(f.c), index(f.b)});
        int indices;
        // With 65535 vertices the highest index is 65534, which fits 16 bits and avoids 65535, the
        // value glTF reserves. One vertex more and the indices take 32 bits.
        if (total <= 65535) {
            std::vector<std::uint16_t> small(corners.begin(), corners.end());
            indices = addAccessor(small.data(), small.size() * 2, static_cast<int>(small.size()),
                                  UNSIGNED_SHORT, "SCALAR", ELEMENT_ARRAY_BUFFER);
        } else {
            indices = addAccessor(corners.data(), corners.size() * 4, static_cast<int>(corners.size()),
                                  UNSIGNED_INT, "SCALAR", ELEMENT_ARRAY_BUFFER);
        }
        QJsonObject primitive{{"attributes", attributes}, {"indices", indices}, {"mode", 4}};
        const int material = materialOf(model, modelIndex, group.material);
        if (material >= 0)
            primitive["material"] = material;
        primitives.append(primitive);
    }
    if (primitives.isEmpty())
        return -1;
    // The stored mesh bears the name of the mesh that was exported first; others that share the
    // geometry point to it and keep their own name on their node.
    meshes.append(QJsonObject{{"name", QString::fromStdString(model.meshes[meshIndex].name)},
                              {"primitives", primitives}});
    const int mesh = meshes.size() - 1;
    if (!colours)
        meshByGeometry[key] = mesh;
    return mesh;
}

// Builds a mesh of one primitive from bare points, used for the volumes of occluders. It has no
// material and is not kept for reuse. No faces, no points to draw, or more points than 16-bit
// indices can reach give -1.
int CGltfExport::volumeMeshOf(const std::string &name, const std::vector<CVector3> &vertices,
                              const std::vector<C4dsFaceIndices> &faces)
{
    const std::size_t count = vertices.size();
    bool pastTheEnd = false;
    for (const C4dsFaceIndices &f : faces)
        pastTheEnd = pastTheEnd || f.a >= count || f.b >= count || f.c >= count;
    const std::size_t total = count + (pastTheEnd ? 1 : 0);
    if (faces.empty() || total == 0 || total > 65535)
        return -1;
    VertexLists lists;
    for (std::size_t i = 0; i < total; ++i) {
        // Only the position is filled in; the other fields keep the vertex's defaults and go
        // through the cleaning in VertexLists::add, so the mesh has the same three attributes as
        // any other.
        C4dsVertex v;
        if (i < count)
            v.position = {vertices[i].x, vertices[i].y, vertices[i].z};
        lists.add(v);
    }
    std::vector<std::uint16_t> corners;
    corners.reserve(faces.size() * 3);
    // Corners past the list go to the spare vertex at index count. The limit on the total above
    // keeps that index at 65534 or lower, so the narrowing loses nothing.
    auto index = [&](std::uint16_t i) { return static_cast<std::uint16_t>(i < count ? i : count); };
    for (const C4dsFaceIndices &f : faces)
        corners.insert(corners.end(),
                       {index(f.a), index(f.c), index(f.b)}); // turned as the mirror turns them
    const int indices = addAccessor(corners.data(), corners.size() * 2, static_cast<int>(corners.size()),
                                    UNSIGNED_SHORT, "SCALAR", ELEMENT_ARRAY_BUFFER);
    QJsonObject primitive{{"attributes", vertexAttributes(lists)}, {"indices", indices}, {"mode", 4}};
    meshes.append(QJsonObject{{"name", QString::fromStdString(name)}, {"primitives", QJsonArray{primitive}}});
    return meshes.size() - 1;
}

struct CGltfExport::Joined {
    // Two vertex lists, shared by the primitives drawn from them: the frames without a
    // lightmap, and those with one (their colours, RGBA per vertex, beside them).
    VertexLists lists[2];
    // Belongs to lists[1] alone, four bytes for each of its vertices. joinFrame must extend both
    // by the same number, as joinedMeshOf writes the colours with the list's vertex count.
    std::vector<std::uint8_t> colours;
    // Corners into one of the lists, by glTF material (-1 for none) and list.
    std::map<std::pair<int, bool>, std::vector<std::uint32_t>> corners;
    QJsonArray frames; // the names of what was joined
};

// Decides for each mesh what happens to it: 1 its vertices are joined, 0 it keeps a node of its
// own, 2 it is left out. The instance must have passed ready(), because the model index and the
// parallel mesh lists are used without a test.
std::vector<int> CGltfExport::joinPlan(const C4dsModelInstance &instance,
                                       const std::map<std::size_t, Lightmap> &lightmaps) const
{
    const C4dsModel &model = systems.models.models[static_cast<std::size_t>(instance.modelIndex)];
    // Starts as left out, so frames with nothing to draw (dummies, bones, sectors) and hidden ones
    // need no case of their own.
    std::vector<int> plan(model.meshes.size(), 2);
    for (std::size_t i = 0; i < model.meshes.size(); ++i) {
        const C4dsMesh &mesh = model.meshes[i];
        const C4dsMeshInstance &m = instance.meshes[i];
        // A mesh is hidden either by its instance or by the lowest bit of its culling flags being
        // clear; the option for hidden things lets both through.
        const bool hiddenMesh = m.hidden != 0 || !(mesh.cullingFlags & 1);
        if (hiddenMesh && !options.hidden)
            continue;
        if (mesh.hasStandardBody()) {
            const C4dsMesh *source = model.geometrySource(i);
            // A billboard turns to the camera and a bitmap lightmap needs a mesh and an
            // atlas of its own: neither can stand in a joined mesh (a lightmap of vertex
            // colours can).
            const auto lightmap = lightmaps.find(i);
            // The level behind a lightmap entry can be used without a null test, since lightmapsOf
            // enters a mesh only when it found a level. Type 6 is the kind that needs the atlas.
            const bool joinable = mesh.visualType == VISUAL_TYPE_STANDARD && source &&
                                  !source->standard.lods.empty() &&
                                  (lightmap == lightmaps.end() || lightmap->second.level->type != 6);
            // joinFrame relies on this answer: 1 is given only where the geometry source and its
            // first level exist.
            plan[i] = joinable ? 1 : 0;
        } else if (mesh.isOccluder() && options.hidden) {
            plan[i] = 0;
        }
    }
    return plan;
}

// Adds one frame's first detail level to the joined lists, with its vertices carried through the
// frame's place in the model and then through `to`. It returns whether anything was added. Call it
// only for a frame that joinPlan marked 1, as the geometry is taken without a test.
bool CGltfExport::joinFrame(Joined &joined, const C4dsModelInstance &instance, std::size_t i,
                            const CMatrix4 &to, const std::map<std::size_t, Lightmap> &lightmaps)
{
    const int modelIndex = instance.modelIndex;
    const C4dsModel &model = systems.models.models[static_cast<std::size_t>(modelIndex)];
    const C4dsLod &lod = model.geometrySource(i)->standard.lods[0];
    CMatrix4 place;
    CMatrix4::multiply(&to, &instance.meshes[i].modelSpace, &place);
    // Normals go through the inverse transpose, so that a stretched frame keeps them
    // square to its faces; a placement that mirrors turns the faces' winding.
    const float *e = place.m;
    // Determinant of the upper 3 by 3 part. Below zero the placement mirrors, and the corner order
    // written at the end changes with it.
    const float det = e[0] * (e[5] * e[10] - e[9] * e[6]) - e[4] * (e[1] * e[10] - e[9] * e[2]) +
                      e[8] * (e[1] * e[6] - e[5] * e[2]);
    CMatrix4 inverse;
    const bool invertible = CMatrix4::invert(place, inverse);
    // The index 4 * j + k in the inverse reads it transposed. A frame stretched to twice its width
    // in x has its normals' x halved, which keeps them square to the slanted faces;
    // VertexLists::add brings them back to unit length. A placement that cannot be inverted, such
    // as one flattened to nothing, uses the plain matrix.
    auto moved = [&](const C4dsVertex &v) {
        C4dsVertex out = v;
        const CVector3 p = CVector3::transformed(v.point(), place);
        out.position = {p.x, p.y, p.z};
        const float n[3] = {v.normal.x, v.normal.y, v.normal.z};
        float r[3];
        for (int j = 0; j < 3; ++j)
            r[j] = invertible
                       ? inverse.m[4 * j] * n[0] + inverse.m[4 * j + 1] * n[1] + inverse.m[4 * j + 2] * n[2]
                       : e[j] * n[0] + e[4 + j] * n[1] + e[8 + j] * n[2];
        out.normal = {r[0], r[1], r[2]};
        return out;
    };
    const std::size_t count = lod.vertices.size();
    bool pastTheEnd = false;
    for (const C4dsFaceGroup &group : lod.groups)
        for (const C4dsFaceIndices &f : group.faces)
            pastTheEnd = pastTheEnd || f.a >= count || f.b >= count || f.c >= count;
    // A lightmap of vertex colours, as meshOf takes it: blue, green, red and a fourth
    // byte per vertex.
    const std::vector<std::uint8_t> *colours = nullptr;
    const auto lightmap = lightmaps.find(i);
    // A lightmap whose colours do not cover the vertices is passed over, and the frame is joined
    // among the plain ones.
    if (lightmap != lightmaps.end() && !lightmap->second.level->lods.empty() &&
        lightmap->second.level->lods[0].colours.size() >= 4 * count && count == lodVerticesOf(model, i))
        colours = &lightmap->second.level->lods[0].colours;
    const bool coloured = colours != nullptr;
    // The flag serves as index: 0 is the list without colours, 1 the one with them. A frame goes
    // wholly into one of the two, so its corners need a single base.
    VertexLists &list = joined.lists[coloured];
    // Has to be read before the frame's vertices are added. If the list already holds 120
    // vertices, corner 7 of this frame becomes index 127.
    const std::uint32_t base = static_cast<std::uint32_t>(list.count());
    bool any = false;
    for (const C4dsFaceGroup &group : lod.groups) {
        if (group.faces.empty())
            continue;
        // Waiting for the first group with faces means that a frame without any adds no vertices
        // and makes the method return false.
        if (!any) { // the frame's vertices, once for all its face groups
            for (const C4dsVertex &v : lod.vertices)
                list.add(moved(v));
            if (pastTheEnd) // corners past the list are drawn at the frame's origin
                list.add(moved(C4dsVertex()));
            if (coloured) {
                for (std::size_t k = 0; k < count; ++k)
                    joined.colours.insert(joined.colours.end(), {(*colours)[k * 4 + 2], (*colours)[k * 4 + 1],
                                                                 (*colours)[k * 4], 255});
                // The spare vertex needs its colour too, or the colours of all frames joined later
                // would be shifted by one vertex.
                if (pastTheEnd)
                    joined.colours.insert(joined.colours.end(), {0, 0, 0, 255});
            }
            any = true;
        }
        // Groups of any frame that share a glTF material and a list gather in the same corner
        // list. That is what reduces a joined mesh to one primitive for each such pair, however
        // many frames went in.
        std::vector<std::uint32_t> &corners =
            joined.corners[std::make_pair(materialOf(model, modelIndex, group.material), coloured)];
        // Vertex numbers of the frame made into numbers of the joined list; a corner past the
        // frame's vertices goes to the spare one, which was added directly after them.
        auto index = [&](std::uint16_t k) {
            return base + static_cast<std::uint32_t>(k < count ? k : count);
        };
        // The game's front faces turn the other way once mirrored in x, and back
        // again under a placement that mirrors.
        for (const C4dsFaceIndices &f : group.faces)
            if (det < 0)
                corners.insert(corners.end(), {index(f.a), index(f.b), index(f.c)});
            else
                corners.insert(corners.end(), {index(f.a), index(f.c), index(f.b)});
    }
    return any;
}

// Joins all frames the plan marks 1 into the same space, and lists the names of those that really
// added geometry.
void CGltfExport::joinInto(Joined &joined, const C4dsModelInstance &instance, const std::vector<int> &plan,
                           const CMatrix4 &to, const std::map<std::size_t, Lightmap> &lightmaps)
{
    const C4dsModel &model = systems.models.models[static_cast<std::size_t>(instance.modelIndex)];
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (plan[i] == 1 && joinFrame(joined, instance, i, to, lightmaps))
            joined.frames.append(QString::fromStdString(model.meshes[i].name));
}

// Writes what was gathered as one mesh, with a primitive for each material and list. It returns -1
// when no frame added a face. The names of the joined frames go into the extras, since their own
// nodes are gone.
int CGltfExport::joinedMeshOf(const Joined &joined, const std::string &name)
{
    QJsonObject attributes[2];
    QJsonArray primitives;
    for (const auto &[key, corners] : joined.corners) {
        if (corners.empty())
            continue;
        const int material = key.first;
        const VertexLists &list = joined.lists[key.second];
        // The vertex data is written when the first primitive needs it and shared by the later
        // ones, so a list that no corner refers to never reaches the buffer.
        if (attributes[key.second].isEmpty()) {
            attributes[key.second] = vertexAttributes(list);
            if (key.second)
                attributes[1]["COLOR_0"] = addAccessor(joined.colours.data(), joined.colours.size(),
                                                       list.count(), UNSIGNED_BYTE, "VEC4", ARRAY_BUFFER);
        }
        const int n = static_cast<int>(corners.size());
        int indices;
        // The width of the indices follows the whole list and not the corners of this primitive,
        // as the vertices are shared. Up to 65535 vertices 16 bits are enough.
        if (list.count() <= 65535) {
            std::vector<std::uint16_t> small(corners.begin(), corners.end());
            indices = addAccessor(small.data(), small.size() * 2, n, UNSIGNED_SHORT, "SCALAR",
                                  ELEMENT_ARRAY_BUFFER);
        } else {
            indices = addAccessor(corners.data(), corners.size() * 4, n, UNSIGNED_INT, "SCALAR",
                                  ELEMENT_ARRAY_BUFFER);
        }
        QJsonObject primitive{{"attributes", attributes[key.second]}, {"indices", indices}, {"mode", 4}};
        // -1 in the key means the groups had no material; the primitive is then written without
        // one.
        if (material >= 0)
            primitive["material"] = material;
        primitives.append(primitive);
    }
    if (primitives.isEmpty())
        return -1;
    meshes.append(QJsonObject{{"name", QString::fromStdString(name)},
                              {"primitives", primitives},
                              {"extras", QJsonObject{{"joined", joined.frames}}}});
    return meshes.size() - 1;
}

// Joins one placed model in its own space, so that the node above it can carry the world matrix
// and several placements can use the same mesh. The instance must be ready and the plan must come
// from joinPlan for this same instance.
int CGltfExport::joinedModelOf(const C4dsModelInstance &instance, const std::vector<int> &plan,
                               const std::map<std::size_t, Lightmap> &lightmaps)
{
    // Placements alike share the mesh: the same model, the same frames joined, each frame
    // at the same place in the model. A placement whose lightmap colours a joined frame
    // is alike no other.
    std::string shape(reinterpret_cast<const char *>(&instance.modelIndex), sizeof instance.modelIndex);
    bool coloured = false;
    // The key is made of raw bytes: the model's number, then a byte of plan for each mesh,
    // followed by sixteen floats where it is joined. The places must therefore match to the last
    // bit, and a frame that was moved in one placement gives that placement a mesh of its own.
    for (std::size_t i = 0; i < plan.size(); ++i) {
        shape += static_cast<char>(plan[i]);
        if (plan[i] == 1)
            shape.append(reinterpret_cast<const char *>(instance.meshes[i].modelSpace.m), sizeof(float) * 16);
        coloured = coloured || (plan[i] == 1 && lightmaps.count(i));
    }
    // A coloured placement is led straight to the end of the map, so it takes no stored mesh, and
    // below it is not stored either.
    const auto known = coloured ? joinedByShape.end() : joinedByShape.find(shape);
    if (known != joinedByShape.end())
        return known->second;
    Joined joined;
    joinInto(joined, instance, plan, CMatrix4(), lightmaps);
    const C4dsModel &model = systems.models.models[static_cast<std::size_t>(instance.modelIndex)];
    const int mesh = joinedMeshOf(joined, fileNameOf(model.path));
    // -1 is kept as well, so a model with nothing to join is not gone through again for its next
    // placement.
    if (!coloured)
        joinedByShape[shape] = mesh;
    return mesh;
}

// Writes a node for each mesh that `keep` allows (all when it is null) and leaves in nodeOfMesh
// the node of each, or -1. Skins, animations and actor records read that list, so they must follow
// before the next model. An instance that does not fit its model returns early and leaves the list
// alone, which is why addModel, addSceneObjects and addPlacedNodes clear it first.
void CGltfExport::addModelNodes(int parent, const C4dsModelInstance &instance,
                                const std::map<std::size_t, Lightmap> &lightmaps,
                                const std::vector<bool> *keep)
{
    const CModels &models = systems.models;
    if (instance.modelIndex < 0 || static_cast<std::size_t>(instance.modelIndex) >= models.models.size())
        return;
    const C4dsModel &model = models.models[static_cast<std::size_t>(instance.modelIndex)];
    if (model.result != MODEL_OK || instance.meshes.size() != model.meshes.size())
        return;
    const std::size_t count = model.meshes.size();
    std::vector<int> nodeOf(count, -1);
    for (std::size_t i = 0; i < count; ++i) {
        // A mesh beyond the end of `keep` counts as not wanted.
        if (keep && (i >= keep->size() || !(*keep)[i]))
            continue;
        const C4dsMesh &mesh = model.meshes[i];
        const C4dsMeshInstance &m = instance.meshes[i];
        // Parented as drawing parents it: to an earlier mesh (or a later one a scene
        // object moved it under); one whose parent is left out stands in the model's space.
        const std::uint32_t p = m.parent;
        // The parent's number counts from 1, with 0 for none: 3 means meshes[2]. A mesh that names
        // itself is treated as having no parent, and so is one whose parent `keep` leaves out. The
        // same answer chooses between the local and the model-space matrix further down.
        const bool parented = p != 0 && p - 1 < count && (p - 1 < i || m.overridden) && p - 1 != i &&
                              (!keep || (p - 1 < keep->size() && (*keep)[p - 1]));
        QJsonObject node{{"name", QString::fromStdString(mesh.name)}};
        // The marks come from addModel or markOwnAnimation and must be set before this runs; with
        // an empty list all nodes are written with a matrix.
        if (i < animatedMeshes.size() && animatedMeshes[i]) {
            // glTF forbids a matrix on a node an animation moves: its parts instead.
            double t[3], q[4], s[3];
            partsOf(parented ? m.local : m.modelSpace, t, q, s);
            node["translation"] = QJsonArray{t[0], t[1], t[2]};
            node["rotation"] = QJsonArray{q[0], q[1], q[2], q[3]};
            node["scale"] = QJsonArray{s[0], s[1], s[2]};
        } else {
            node["matrix"] = matrixOf(parented ? m.local : m.modelSpace);
        }
        QJsonObject extras;
        const bool hiddenMesh = m.hidden != 0 || !(mesh.cullingFlags & 1);
        // Skinned meshes are taken out here only while addModel runs. A mission does not set the
        // flag, so there the same meshes are written as plain geometry on their nodes.
        if (skinning && skinnedMesh(model, i)) {
            extras["skinned"] = true; // drawn by the skin's own root node
        } else if (mesh.hasStandardBody() && !(hiddenMesh && !options.hidden)) {
            const auto lightmap = lightmaps.find(i);
            int geometry = -1;
            // An atlas lightmap is tried first, then one of vertex colours if it covers all
            // vertices. If neither yields a mesh, the plain shared geometry below is used, so a
            // faulty lightmap does not cost the mesh itself.
            if (lightmap != lightmaps.end() && lightmap->second.level->type == 6)
                geometry = lightmappedMeshOf(model, instance.modelIndex, i, lightmap->second);
            else if (lightmap != lightmaps.end() && !lightmap->second.level->lods.empty() &&
                     lightmap->second.level->lods[0].colours.size() >= 4 * lodVerticesOf(model, i))
                geometry = meshOf(model, instance.modelIndex, i, 0, &lightmap->second.level->lods[0].colours);
            if (geometry < 0)
                geometry = meshOf(model, instance.modelIndex, i, 0);
            if (lightmap != lightmaps.end())
                extras["lightmapLevel"] = lightmap->second.number;
            if (geometry >= 0)
                node["mesh"] = geometry;
            // glTF has no node that turns to the camera, so the mesh is written as it stands and
            // the axis settings go along as extras.
            if (mesh.visualType == VISUAL_TYPE_BILLBOARD)
                extras["billboard"] =
                    QJsonObject{{"rotationAxis", static_cast<double>(mesh.billboard.rotationAxis)},
                                {"axisLock", mesh.billboard.axisLock != 0}};
            if (mesh.visualType != VISUAL_TYPE_STANDARD && mesh.visualType != VISUAL_TYPE_BILLBOARD)
                extras["visualType"] = static_cast<double>(mesh.visualType);
        } else if (hiddenMesh && mesh.hasStandardBody()) {
            extras["hidden"] = true;
        } else {
            // The order matters: the mesh's type is asked before its visual kind, and the first
            // match gives the word.
            const char *kind = mesh.type == MESH_TYPE_SECTOR   ? "sector"
                               : mesh.type == MESH_TYPE_DUMMY  ? "dummy"
                               : mesh.type == MESH_TYPE_TARGET ? "target"
                               : mesh.type == MESH_TYPE_BONE   ? "bone"
                               : mesh.isGlow()                 ? "glow"
                               : mesh.isMirror()               ? "mirror"
                               : mesh.isOccluder()             ? "occluder"
                                                               : "other";
            extras["kind"] = QLatin1String(kind);
            // The mirror turns the ends of x round, so the new lower end comes from the old upper
            // one: a box from 1 to 4 becomes -4 to -1. Taking min from min would leave the box
            // inside out.
            if (mesh.type == MESH_TYPE_DUMMY)
                extras["bounds"] = QJsonArray{
                    numbers({-mesh.dummy.bounds.max.x, mesh.dummy.bounds.min.y, mesh.dummy.bounds.min.z}),
                    numbers({-mesh.dummy.bounds.min.x, mesh.dummy.bounds.max.y, mesh.dummy.bounds.max.z})};
            if (mesh.type == MESH_TYPE_SECTOR)
                extras["portals"] = static_cast<double>(mesh.sector.portals.size());
            if (mesh.isGlow())
                extras["glows"] = static_cast<double>(mesh.glow.glows.size());
            // Occluders are not drawn by the game: their volume only when hidden things are asked for.
            if (mesh.isOccluder() && options.hidden) {
                const int volume = volumeMeshOf(mesh.name, mesh.occluder.vertices, mesh.occluder.faces);
                if (volume >= 0)
                    node["mesh"] = volume;
            }
        }
        if (!extras.isEmpty())
            node["extras"] = extras;
        nodeOf[i] = addNode(node);
        addChild(parented && nodeOf[p - 1] >= 0 ? nodeOf[p - 1] : parent, nodeOf[i]);
        // The other levels of detail beside it, on request.
        if (options.allLods && mesh.hasStandardBody()) {
            const C4dsMesh *source = model.geometrySource(i);
            if (source && source->standard.lods.size() > 1) {
                QJsonObject group{{"name", QString::fromStdString(mesh.name + "_lods")}};
                // The group node copies whichever form of placement the mesh's node has, matrix or
                // parts, so the other levels stand exactly where the first one does.
                for (const char *part : {"matrix", "translation", "rotation", "scale"})
                    if (node.contains(QLatin1String(part)))
                        group[QLatin1String(part)] = node[QLatin1String(part)];
                const int lods = addNode(group);
                addChild(parented && nodeOf[p - 1] >= 0 ? nodeOf[p - 1] : parent, lods);
                // Level 0 is the mesh of the frame's own node, so the list starts at 1: a frame
                // with three levels gets _lod1 and _lod2 under its group.
                for (std::size_t l = 1; l < source->standard.lods.size(); ++l) {
                    QJsonObject level{
                        {"name", QString::fromStdString(mesh.name + "_lod" + std::to_string(l))},
                        {"extras",
                         QJsonObject{{"ratio", static_cast<double>(source->standard.lods[l].ratio)}}}};
                    const int geometry = meshOf(model, instance.modelIndex, i, l);
                    if (geometry >= 0)
                        level["mesh"] = geometry;
                    addChild(lods, addNode(level));
                }
            }
        }
    }
    // Assigned at the end and as a whole, so the list has one entry for each mesh of this model
    // and nothing of the one before.
    nodeOfMesh = nodeOf;
}

// Exports one model as a root node with its frames, then its skins, then the animations given. The
// order is needed: the marks of animated frames decide how the nodes are written, and skins and
// animations point at node numbers that exist only after that. The path goes to inputs and the
// folder to dataFolders, which outputsAllowed later holds the targets against.
void CGltfExport::addModel(const C4dsModelInstance &instance, const std::string &name,
                           const std::vector<Animation> &played)
{
    if (instance.modelIndex >= 0 &&
        static_cast<std::size_t>(instance.modelIndex) < systems.models.models.size()) {
        const std::string path =
            shownPath(systems.models.models[static_cast<std::size_t>(instance.modelIndex)].path);
        inputs.push_back(path);
        // A model under a "models" folder lies in the game data folder above it.
        const QStringList parts =
            QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absolutePath().split('/');
        // Searches from the deepest folder upwards, so the nearest "models" counts. For
        // /game/Models/cars the parts are "", game, Models and cars, and the folder kept is /game.
        // The loop stops above 0 because the first part is the empty text before the leading
        // slash.
        for (int i = parts.size() - 1; i > 0; --i)
            if (parts[i].compare(QLatin1String("models"), Qt::CaseInsensitive) == 0) {
                const QString above = parts.mid(0, i).join('/');
                dataFolders.push_back(
                    QFile::encodeName(above.isEmpty() ? QStringLiteral("/") : above).toStdString());
                break;
            }
    }
    const int root = addNode(QJsonObject{{"name", QString::fromStdString(name)}});
    addChild(-1, root);
    const C4dsModel *model = instance.modelIndex >= 0 && static_cast<std::size_t>(instance.modelIndex) <
                                                             systems.models.models.size()
                                 ? &systems.models.models[static_cast<std::size_t>(instance.modelIndex)]
                                 : nullptr;
    // Left over from an earlier model these would mark the wrong frames or point at its nodes, so
    // both are emptied even when there is no model to follow.
    animatedMeshes.clear();
    nodeOfMesh.clear();
    if (model) {
        animatedMeshes.assign(model->meshes.size(), false);
        // A frame is marked when any of the animations has a track for it: one moving track is
        // enough to forbid the matrix on its node.
        for (const Animation &a : played)
            if (a.animation) {
                const CAnimationBinding binding = bindAnimation(*a.animation, *model);
                for (std::size_t i = 0; i < binding.trackOfMesh.size(); ++i)
                    animatedMeshes[i] = animatedMeshes[i] || binding.trackOfMesh[i] >= 0;
            }
    }
    // Set around this one call, so that the skinned frames get an empty node, which still serves
    // as a joint, while addSkin draws their geometry.
    skinning = true;
    addModelNodes(root, instance);
    skinning = false;
    if (model) {
        for (std::size_t i = 0; i < model->meshes.size(); ++i)
            if (skinnedMesh(*model, i))
                addSkin(*model, instance.modelIndex, instance, i);
        for (const Animation &a : played)
            if (a.animation)
                addAnimation(*model, a);
    }
    animatedMeshes.clear();
}

// Writes the mesh's first level as a glTF skin on a node of its own at the root of the scene. The
// vertices are moved to their resting place in the model, and the inverse bind matrices are taken
// from that same pose, so at rest the two cancel and the skin looks as modelled. glTF ignores the
// place of a skinned node itself, so it needs no parent.
void CGltfExport::addSkin(const C4dsModel &model, int modelIndex, const C4dsModelInstance &instance,
                          std::size_t mesh)
{
    const C4dsLod &level = model.meshes[mesh].standard.lods[0];
    const std::vector<CSkinVertex> layout = skinLayout(model, mesh, 0);
    // The joints: the mesh's own frame first (its own vertices follow it), then every
    // frame a vertex follows, in the order first met.
    std::vector<int> joints{static_cast<int>(mesh)};
    // Gives a frame's position in the joint list and adds the frame when it is new. A negative
    // number stands for the mesh itself, which is always joint 0.
    auto jointOf = [&](int frame) {
        const int f = frame < 0 ? static_cast<int>(mesh) : frame;
        for (std::size_t k = 0; k < joints.size(); ++k)
            if (joints[k] == f)
                return static_cast<std::uint16_t>(k);
        joints.push_back(f);
        return static_cast<std::uint16_t>(joints.size() - 1);
    };
    VertexLists lists;
    std::vector<std::uint16_t> jointIndices;
    std::vector<float> weights;
    const CMatrix4 &rest = instance.meshes[mesh].modelSpace;
    for (std::size_t v = 0; v < level.vertices.size(); ++v) {
        C4dsVertex moved = level.vertices[v];
        const CVector3 p = CVector3::transformed(moved.point(), rest);
        const float *e = rest.m;
        const float n[3] = {moved.normal.x, moved.normal.y, moved.normal.z};
        moved.position = {p.x, p.y, p.z};
        moved.normal = {e[0] * n[0] + e[4] * n[1] + e[8] * n[2], e[1] * n[0] + e[5] * n[1] + e[9] * n[2],
                        e[2] * n[0] + e[6] * n[1] + e[10] * n[2]};
        lists.add(moved);
        // A vertex for which the layout has no entry gets a default one in place of a read past
        // its end.
        const CSkinVertex s = v < layout.size() ? layout[v] : CSkinVertex();
        const std::uint16_t a = jointOf(s.joint);
        // The second joint is written only if it has a share and is another joint than the first,
        // so no joint stands twice for one vertex. A weight of 0.7 gives 0.7 and 0.3; in the other
        // case the first joint takes all. The sum is 1 either way, as glTF requires.
        if (s.weight < 1.0f && jointOf(s.other) != a) {
            jointIndices.insert(jointIndices.end(), {a, jointOf(s.other), 0, 0});
            weights.insert(weights.end(), {s.weight, 1.0f - s.weight, 0.0f, 0.0f});
        } else {
            jointIndices.insert(jointIndices.end(), {a, 0, 0, 0});
            weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
        }
    }
    // The joint numbers are written with 16 bits, so a longer list cannot be stored. Nothing has
    // been added to the document at this point.
    if (lists.count() == 0 || joints.size() > 65535)
        return;
    QJsonObject attributes = vertexAttributes(lists);
    attributes["JOINTS_0"] = addAccessor(jointIndices.data(), jointIndices.size() * 2, lists.count(),
                                         UNSIGNED_SHORT, "VEC4", ARRAY_BUFFER);
    attributes["WEIGHTS_0"] =
        addAccessor(weights.data(), weights.size() * 4, lists.count(), FLOAT, "VEC4", ARRAY_BUFFER);
    QJsonArray primitives;
    const std::size_t count = level.vertices.size();
    for (const C4dsFaceGroup &group : level.groups) {
        std::vector<std::uint16_t> corners;
        // A face with a corner past the list is left out, since no spare vertex is added here as
        // meshOf does.
        for (const C4dsFaceIndices &f : group.faces)
            if (f.a < count && f.b < count && f.c < count)
                corners.insert(corners.end(), {f.a, f.c, f.b}); // turned as the mirror turns them
        if (corners.empty())
            continue;
        QJsonObject primitive{
            {"attributes", attributes},
            {"indices", addAccessor(corners.data(), corners.size() * 2, static_cast<int>(corners.size()),
                                    UNSIGNED_SHORT, "SCALAR", ELEMENT_ARRAY_BUFFER)},
            {"mode", 4}};
        const int material = materialOf(model, modelIndex, group.material);
        if (material >= 0)
            primitive["material"] = material;
        primitives.append(primitive);
    }
    if (primitives.isEmpty())
        return;
    // Inverse bind matrices: each joint's rest place in the model, inverted, mirrored as
    // every matrix is.
    std::vector<float> inverseBinds;
    // Runs in the order of the joint list, like the matrices beside it: entry k of both belongs to
    // the joint number k that the vertices name.
    QJsonArray jointNodes;
    for (int frame : joints) {
        CMatrix4 inverse;
        CMatrix4::invert(instance.meshes[static_cast<std::size_t>(frame)].modelSpace, inverse);
        // The mirror may be applied after inverting, because S M S inverted is the inverse of M
        // between the same two mirrors. It then undoes exactly the matrix that the joint's node
        // was given.
        const CMatrix4 bind = mirrored(inverse);
        inverseBinds.insert(inverseBinds.end(), bind.m, bind.m + 16);
        // Valid because addModel has just written this model's nodes without leaving any out.
        jointNodes.append(nodeOfMesh[static_cast<std::size_t>(frame)]);
    }
    const int binds = addAccessor(inverseBinds.data(), inverseBinds.size() * 4,
                                  static_cast<int>(joints.size()), FLOAT, "MAT4", 0);
    skins.append(QJsonObject{{"name", QString::fromStdString(model.meshes[mesh].name)},
                             {"joints", jointNodes},
                             {"inverseBindMatrices", binds}});
    meshes.append(
        QJsonObject{{"name", QString::fromStdString(model.meshes[mesh].name)}, {"primitives", primitives}});
    const int node =
        addNode(QJsonObject{{"name", QString::fromStdString(model.meshes[mesh].name + " (skin)")},
                            {"mesh", meshes.size() - 1},
                            {"skin", skins.size() - 1}});
    addChild(-1, node);
}

// Splits a frame's matrix into translation, rotation quaternion (x, y, z, w) and scale after
// mirroring it, so that an animated node stands where its matrix would have put it. The three
// parts together cannot express a shear. addModelNodes and addAnimation both use it, so a resting
// pose and a key with the same values come out alike.
void CGltfExport::partsOf(const CMatrix4 &local, double t[3], double q[4], double s[3]) const
{
    // The mirrored matrix, as matrixOf writes it, taken apart.
    const CMatrix4 world = mirrored(local);
    double m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<double>(world.m[i]);
    for (int k = 0; k < 3; ++k) {
        t[k] = m[12 + k];
        // The scale along an axis is the length of that column, hence never negative at first.
        s[k] = std::sqrt(m[k * 4] * m[k * 4] + m[k * 4 + 1] * m[k * 4 + 1] + m[k * 4 + 2] * m[k * 4 + 2]);
    }
    // A negative determinant means the three columns hold a mirror, which no quaternion can
    // express. For a diagonal of -2, 1, 1 the lengths are 2, 1, 1; with the first sign turned, the
    // scale is -2, 1, 1 and what remains is no rotation at all.
    const double det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                       m[8] * (m[1] * m[6] - m[5] * m[2]);
    if (det < 0)
        s[0] = -s[0]; // a mirroring scale: kept in x, the rest a rotation
    double r[3][3];   // r[row][column]
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r[row][c] = s[c] != 0 ? m[c * 4 + row] / s[c] : (row == c ? 1.0 : 0.0);
    const double trace = r[0][0] + r[1][1] + r[2][2];
    // Four cases, so that the value divided by is taken from a large component and not from one
    // near zero. Without rotation the trace is 3, w is 4 and q is (0, 0, 0, 1). A half turn about
    // y has the diagonal -1, 1, -1 with trace -1, goes to the third case and gives (0, 1, 0, 0).
    if (trace > 0) {
        const double w = std::sqrt(1.0 + trace) * 2;
        q[3] = 0.25 * w;
        q[0] = (r[2][1] - r[1][2]) / w;
        q[1] = (r[0][2] - r[2][0]) / w;
        q[2] = (r[1][0] - r[0][1]) / w;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const double w = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2;
        q[3] = (r[2][1] - r[1][2]) / w;
        q[0] = 0.25 * w;
        q[1] = (r[0][1] + r[1][0]) / w;
        q[2] = (r[0][2] + r[2][0]) / w;
    } else if (r[1][1] > r[2][2]) {
        const double w = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2;
        q[3] = (r[0][2] - r[2][0]) / w;
        q[0] = (r[0][1] + r[1][0]) / w;
        q[1] = 0.25 * w;
        q[2] = (r[1][2] + r[2][1]) / w;
    } else {
        const double w = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2;
        q[3] = (r[1][0] - r[0][1]) / w;
        q[0] = (r[0][2] + r[2][0]) / w;
        q[1] = (r[1][2] + r[2][1]) / w;
        q[2] = 0.25 * w;
    }
    // glTF wants unit quaternions, and columns that are not quite square to each other give a
    // length that is slightly off. A length that is not above zero falls back to no rotation.
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int k = 0; k < 4; ++k)
        q[k] = length > 0 ? q[k] / length : (k == 3 ? 1.0 : 0.0);
}

// Writes an animation as channels on the nodes in nodeOfMesh, so it must run while that list still
// describes this model. Tracks find their frames through the binding; frames without a track or a
// node are passed over.
void CGltfExport::addAnimation(const C4dsModel &model, const Animation &played)
{
    const C5dsAnimation &animation = *played.animation;
    const CAnimationBinding binding = bindAnimation(animation, model);
    QJsonArray channels, samplers;
    // Keys as glTF needs them: times strictly increasing (a repeated frame's later key
    // kept), none after the end frame.
    auto keysOf = [&](const std::vector<std::uint16_t> &frames) {
        // Holds positions in the key list, not frame numbers. Frames 0, 5, 5, 9, 20 with an end
        // frame of 10 give 0, 2, 3: the second 5 replaces the first and the 20 ends the walk. The
        // frames are expected in rising order.
        std::vector<std::size_t> kept;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            if (frames[k] > animation.endFrame)
                break;
            if (!kept.empty() && frames[kept.back()] == frames[k])
                kept.back() = k;
            else
                kept.push_back(k);
        }
        return kept;
    };
    auto channel = [&](int node, const char *path, const std::vector<std::uint16_t> &frames,
                       const std::vector<std::size_t> &kept, const std::vector<float> &values,
                       const char *type) {
        // Needs at least one kept key, because the first and last times are written as bounds; the
        // callers test for that. The values must already hold one entry for each kept key, in the
        // same order.
        std::vector<float> times;
        // Frame numbers become seconds, glTF's unit of time, by way of the length of a frame in
        // milliseconds.
        for (std::size_t k : kept)
            times.push_back(frames[k] * ANIMATION_FRAME_MS / 1000.0f);
        const int input = addAccessor(times.data(), times.size() * 4, static_cast<int>(times.size()), FLOAT,
                                      "SCALAR", 0, QJsonArray{times.front()}, QJsonArray{times.back()});
        const int output =
            addAccessor(values.data(), values.size() * 4, static_cast<int>(times.size()), FLOAT, type, 0);
        samplers.append(QJsonObject{{"input", input}, {"output", output}, {"interpolation", "LINEAR"}});
        channels.append(QJsonObject{{"sampler", samplers.size() - 1},
                                    {"target", QJsonObject{{"node", node}, {"path", path}}}});
    };
    for (std::size_t i = 0; i < model.meshes.size() && i < nodeOfMesh.size(); ++i) {
        const int track = i < binding.trackOfMesh.size() ? binding.trackOfMesh[i] : -1;
        if (track < 0 || nodeOfMesh[i] < 0)
            continue;
        const C5dsTrack &t = animation.tracks[static_cast<std::size_t>(track)];
        // Each key made into the frame's local matrix by the reader's own path, then taken
        // apart as a static node's matrix would be written: the same values at rest.
        auto parts = [&](const CVector3 &position, const CQuaternion &rotation, const CVector3 &scale,
                         double tr[3], double q[4], double sc[3]) {
            CMatrix4 local;
            CMatrix4::compose(&position, &rotation, &scale, &local);
            partsOf(local, tr, q, sc);
        };
        if (!t.rotation.empty()) {
            const std::vector<std::size_t> kept = keysOf(t.rotation.frames);
            std::vector<float> values;
            // The sign chosen for the last key. A quaternion and its negative are the same
            // rotation, so each key after the first is turned to the side of its neighbour; the
            // first one has nothing to be compared with and stays as it is.
            double previous[4] = {0, 0, 0, 1};
            for (std::size_t k : kept) {
                double tr[3], q[4], sc[3];
                parts(CVector3(0, 0, 0), t.rotation.values[k], CVector3(1, 1, 1), tr, q, sc);
                // Neighbours on the shorter arc, as the game plays them.
                const double dot =
                    q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3];
                if (!values.empty() && dot < 0)
                    for (double &c : q)
                        c = -c;
                std::copy(q, q + 4, previous);
                values.insert(values.end(), {float(q[0]), float(q[1]), float(q[2]), float(q[3])});
            }
            if (!kept.empty())
                channel(nodeOfMesh[i], "rotation", t.rotation.frames, kept, values, "VEC4");
        }
        // Position and scale keys alike: the key in its place, the rest at identity.
        auto vectors = [&](const C5dsChannel<CVector3> &keys, bool scale) {
            if (keys.empty())
                return;
            const std::vector<std::size_t> kept = keysOf(keys.frames);
            std::vector<float> values;
            for (std::size_t k : kept) {
                double tr[3], q[4], sc[3];
                parts(scale ? CVector3(0, 0, 0) : keys.values[k], CQuaternion(),
                      scale ? keys.values[k] : CVector3(1, 1, 1), tr, q, sc);
                const double *v = scale ? sc : tr;
                values.insert(values.end(), {float(v[0]), float(v[1]), float(v[2])});
            }
            if (!kept.empty())
                channel(nodeOfMesh[i], scale ? "scale" : "translation", keys.frames, kept, values, "VEC3");
        };
        vectors(t.position, false);
        vectors(t.scale, true);
    }
    // glTF has no timed events, so they go into the animation's extras with frame and seconds. All
    // tracks are listed, also those that no frame of this model matched.
    QJsonArray cues;
    for (const C5dsTrack &t : animation.tracks)
        for (const C5dsEvent &e : t.events)
            cues.append(QJsonObject{{"track", QString::fromStdString(t.name)},
                                    {"frame", e.frame},
                                    {"time", e.frame * ANIMATION_FRAME_MS / 1000.0},
                                    {"event", e.number}});
    if (channels.isEmpty())
        return; // glTF wants at least one channel
    QJsonObject out{
        {"name", QString::fromStdString(played.name)}, {"channels", channels}, {"samplers", samplers}};
    QJsonObject extras{{"endFrame", animation.endFrame}};
    if (!cues.isEmpty())
        extras["events"] = cues;
    out["extras"] = extras;
    animations.append(out);
}

// Marks the frames that the instance's own animation moves, so that addModelNodes writes their
// parts and not a matrix. Call it before the nodes are made; when it returns true, addOwnAnimation
// has to follow once they exist. The marks of the previous instance are dropped in any case.
bool CGltfExport::markOwnAnimation(const C4dsModelInstance &instance)
{
    animatedMeshes.clear();
    if (!instance.animation || !ready(instance))
        return false;
    // Uses the binding the instance already carries, the same tracks it is drawn with, and does
    // not make a new one.
    const std::vector<int> &tracks = instance.animationBinding.trackOfMesh;
    animatedMeshes.assign(instance.meshes.size(), false);
    for (std::size_t i = 0; i < tracks.size() && i < animatedMeshes.size(); ++i)
        animatedMeshes[i] = tracks[i] >= 0;
    return true;
}

// Expects markOwnAnimation to have returned true, since the model index is used without a test
// here. The marks have done their work once the nodes are written and are cleared, so that the
// next model is not written with them.
void CGltfExport::addOwnAnimation(const C4dsModelInstance &instance, const std::string &owner)
{
    animatedMeshes.clear();
    std::string file;
    // The instance knows its animation only by address, so the file name is found by comparing
    // addresses in the loaded list. The clip is called after its owner and that file, or the owner
    // alone when nothing matches.
    for (const auto &known : systems.models.animations)
        if (known.second.get() == instance.animation)
            file = fileNameOf(known.first);
    const C4dsModel &model = systems.models.models[static_cast<std::size_t>(instance.modelIndex)];
    addAnimation(model, {file.empty() ? owner : owner + " " + file, instance.animation});
}

namespace {

// The lightmap level an object gives a mesh: the level the renderer's "Lightmap" setting
// shows, else the first one the object holds; null when it holds none of the two kinds.
const CLightmapLevel *lightmapLevelOf(const CSceneObject &object, int wantedLevel, int &number)
{
    if (!object.lightmap)
        return nullptr;
    const CSceneLightmap &map = *object.lightmap;
    // The first pass accepts just the level asked for, the second takes the lowest that is there.
    // With levels 2 and 3 present, asking for 3 gives 3, while asking for 1 falls through to 2.
    // The number handed back counts from 1, as the setting does.
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < 8; ++k) {
            if (!(map.levelMask & (1u << k)) || (pass == 0 && k != wantedLevel - 1))
                continue;
            const CLightmapLevel &level = map.levels[k];
            if ((level.type == 5 || level.type == 6) && !level.lods.empty()) {
                number = k + 1;
                return &level;
            }
        }
    return nullptr;
}

} // namespace

// The condition for indexing without further tests: the model exists, it loaded, and the instance
// has exactly as many meshes as the model. joinPlan, joinFrame and addOwnAnimation rest on it.
bool CGltfExport::ready(const C4dsModelInstance &instance) const
{
    const CModels &models = systems.models;
    if (instance.modelIndex < 0 || static_cast<std::size_t>(instance.modelIndex) >= models.models.size())
        return false;
    const C4dsModel &model = models.models[static_cast<std::size_t>(instance.modelIndex)];
    return model.result == MODEL_OK && instance.meshes.size() == model.meshes.size();
}

void CGltfExport::addApart(int parent, const C4dsModelInstance &instance,
                           const std::map<std::size_t, Lightmap> &lightmaps, const std::vector<int> &plan)
{
    std::vector<bool> apart(plan.size());
    bool any = false;
    // The assignment stands on the left of the "or" on purpose: with `any` first, the evaluation
    // would stop at the first hit and the later entries of apart would never be set.
    for (std::size_t i = 0; i < plan.size(); ++i)
        any = (apart[i] = plan[i] == 0) || any;
    // With nothing to keep apart no nodes are written, and nodeOfMesh stays as the caller left it.
    if (any)
        addModelNodes(parent, instance, lightmaps, &apart);
}

// Joins a placement's frames into the ground square that `where` lies in, with vertices relative
// to the centre of the square; addCells puts the node back at that centre. `only` picks a single
// frame when it is a valid index, and any larger number means all frames planned as 1.
void CGltfExport::joinInCell(Cells &cells, const CVector3 &where, const C4dsModelInstance &instance,
                             const CMatrix4 &world, const std::vector<int> &plan,
                             const std::map<std::size_t, Lightmap> &lightmaps, const QString &name,
                             std::size_t only)
{
    // A place that is no number, or beyond any square an integer can count, joins the
    // square at the origin instead of making an integer of it.
    const auto square = [](float v) {
        // floor, not a cast, so that squares go on evenly below zero: 2.3 squares from the origin
        // is square 2, and -0.2 is square -1 and not 0.
        const float f = std::floor(v / JOIN_CELL);
        return f > -1e6f && f < 1e6f ? static_cast<int>(f) : 0;
    };
    // Only x and z count; frames above one another share a square whatever their height.
    const auto key = std::make_pair(square(where.x), square(where.z));
    CMatrix4 back;
    // Half a square is added to reach the centre: square 2 is centred at 2.5 squares, square -1 at
    // -0.5. The same sum stands in addCells with the opposite sign, and the two must be changed
    // together.
    back.translate(-(key.first + 0.5f) * JOIN_CELL, 0.0f, -(key.second + 0.5f) * JOIN_CELL);
    CMatrix4 to;
    CMatrix4::multiply(&back, &world, &to);
    Joined &cell = cells[key];
    if (only < plan.size()) {
        joinFrame(cell, instance, only, to, lightmaps);
    } else {
        for (std::size_t i = 0; i < plan.size(); ++i)
            if (plan[i] == 1)
                joinFrame(cell, instance, i, to, lightmaps);
    }
    cell.frames.append(name); // what was joined, by the caller's name for it
}

// Writes the filled squares as nodes under the parent and then empties the set. The matrix carries
// the square's centre, which joinInCell took out of the vertices.
void CGltfExport::addCells(int parent, const std::string &prefix, Cells &cells)
{
    for (auto &[key, cell] : cells) {
        const std::string name = prefix + " " + std::to_string(key.first) + "," + std::to_string(key.second);
        CMatrix4 there;
        there.translate((key.first + 0.5f) * JOIN_CELL, 0.0f, (key.second + 0.5f) * JOIN_CELL);
        QJsonObject node{{"name", QString::fromStdString(name)},
                         {"matrix", matrixOf(there)},
                         {"extras", QJsonObject{{"joined", cell.frames}}}};
        // A square whose frames had no faces gives no mesh and is left without a node.
        const int mesh = joinedMeshOf(cell, name);
        if (mesh < 0)
            continue;
        node["mesh"] = mesh;
        addChild(parent, addNode(node));
    }
    cells.clear();
}

// What a selection of the mission takes: scene model meshes, objects and placed models,
// each with what hangs under it.
struct CGltfExport::Wanted {
    // When this is set, sceneMeshes is all true and the sets stay empty; the walkers ask for it
    // first and do not look the object or placement up.
    bool everything = true;
    std::vector<bool> sceneMeshes;
    std::set<const CSceneObject *> objects;
    std::set<const CCacheObject *> placedModels;
    // A whole group is recorded by its address, and its members are then taken without being
    // entered in placedModels.
    const CCacheObject *group = nullptr;
};

// The export's progress through the objects and placed models: 10 to 90 per cent.
struct CGltfExport::Steps {
    // Both references must stay valid as long as the steps are in use: they point to addMission's
    // parameter and to the exporter. The total starts at 1 so that the percentage never divides by
    // zero.
    const std::function<void(int percent)> &progress;
    std::size_t done = 0, total = 1;
    const CGltfExport &exporter;
    void say() const
    {
        // Whole-number arithmetic: 300 of 1200 steps done gives 10 + 20, so 30 per cent.
        if (progress)
            progress(10 + static_cast<int>(80 * done / total));
    }
    bool stopped() const { return exporter.cancelled(); }
};

CGltfExport::Wanted CGltfExport::wantedOf(const CMission &mission, const CSelection *only)
{
    // What a selection takes: scene model meshes, objects and placed models, each with
    // what hangs under it.
    Wanted w;
    // No selection and an empty one mean the same here: the whole mission.
    w.everything = !only || only->empty();
    std::vector<bool> &sceneMeshes = w.sceneMeshes;
    sceneMeshes.assign(mission.sceneModel.meshes.size(), w.everything);
    std::set<const CSceneObject *> &objects = w.objects;
    std::set<const CCacheObject *> &placedModels = w.placedModels;
    if (!w.everything) {
        // The kinds of selection are brought down to one mesh, one object, one group or one placed
        // model. An untyped object linked to a scene mesh is treated as that mesh, so what hangs
        // on the mesh comes along.
        int mesh = -1;
        const CSceneObject *object = nullptr;
        if (only->kind == CSelection::SCENE_MESH)
            mesh = only->mesh;
        else if (only->kind == CSelection::OBJECT && only->object && !only->object->typed() &&
                 only->object->linkType == LINK_SCENE_MESH)
            mesh = only->object->parentMeshIndex;
        else if (only->kind == CSelection::OBJECT)
            object = only->object;
        else if (only->kind == CSelection::CACHE_GROUP)
            w.group = only->cached;
        else if (only->kind == CSelection::CACHE_INSTANCE && only->cached)
            placedModels.insert(only->cached);
        if (mesh >= 0 && static_cast<std::size_t>(mesh) < sceneMeshes.size()) {
            // The mesh and those whose chain of parents reaches it.
            for (std::size_t i = 0; i < sceneMeshes.size(); ++i) {
                // Walks up from each mesh until it meets the selected one: with 7 under 4 under 2
                // selected, both 7 and 4 are marked, and 2 itself at the first step. Parents count
                // from 1. The number of steps is limited by the number of meshes, so a chain that
                // loops still ends.
                std::size_t at = i;
                for (std::size_t steps = 0; steps <= sceneMeshes.size(); ++steps) {
                    if (at == static_cast<std::size_t>(mesh)) {
                        sceneMeshes[i] = true;
                        break;
                    }
                    const std::uint32_t up = mission.sceneModel.meshes[at].parent;
                    if (up == 0 || up - 1 >= sceneMeshes.size())
                        break;
                    at = up - 1;
                }
            }
            // The objects hung on those meshes.
            for (const CSceneObject &o : mission.scene.objects)
                if (o.typed() && o.linkType == LINK_SCENE_MESH && o.parentMeshIndex >= 0 &&
                    static_cast<std::size_t>(o.parentMeshIndex) < sceneMeshes.size() &&
                    sceneMeshes[static_cast<std::size_t>(o.parentMeshIndex)])
                    objects.insert(&o);
        }
        if (object)
            objects.insert(object);
        // And every object under those, however deep.
        std::vector<const CSceneObject *> pending(objects.begin(), objects.end());
        while (!pending.empty()) {
            const CSceneObject *next = pending.back();
            pending.pop_back();
            for (const CSceneObject *child : next->children)
                if (child && objects.insert(child).second)
                    pending.push_back(child);
        }
    }
    return w;
}

// The lightmaps objects give an instance's meshes; the atlas's gaps take the colour of the
// mesh's ambient light, as drawing fills them.
std::map<std::size_t, CGltfExport::Lightmap>
CGltfExport::lightmapsOf(const C4dsModelInstance &instance, const std::vector<CSceneObject *> &owners) const
{
    // The level currently chosen for the renderer, so the export shows the lightmaps the view
    // shows where an object has that level.
    const int wantedLevel = systems.renderer.context.shadingLightmaps;
    std::map<std::size_t, Lightmap> out;
    for (const CSceneObject *object : owners) {
        // An object lights the mesh that parentMeshIndex names; without a mesh or a lightmap it
        // has nothing to give.
        if (object->parentMeshIndex < 0 || !object->lightmap)
            continue;
        const std::size_t mesh = static_cast<std::size_t>(object->parentMeshIndex);
        Lightmap lightmap;
        lightmap.level = lightmapLevelOf(*object, wantedLevel, lightmap.number);
        if (!lightmap.level || mesh >= instance.meshes.size() || instance.meshes[mesh].lods.empty())
            continue;
        const float *ambient = instance.meshes[mesh].lods[0].ambientLight;
        // 128 stands for a brightness of 1, so 0.5 gives 64, and 2 or more is held at 255. The
        // bytes are packed with red lowest and full opacity on top: an ambient light of (1, 0.5,
        // 0) becomes 0xff004080.
        auto byte = [](float v) {
            return static_cast<std::uint32_t>(std::max(0.0f, std::min(255.0f, v * 128.0f)));
        };
        lightmap.fill = byte(ambient[0]) | (byte(ambient[1]) << 8) | (byte(ambient[2]) << 16) | (0xffu << 24);
        // If two objects light the same mesh, the later one in the list replaces the earlier.
        out[mesh] = lightmap;
    }
    return out;
}

void CGltfExport::addSceneModel(const CMission &mission, const Wanted &w)
{
    const std::vector<bool> &sceneMeshes = w.sceneMeshes;
    const bool everything = w.everything;
    const CModels &models = systems.models;
    // Without a wanted mesh there is not even a root node, so a selection of objects alone leaves
    // no empty scene model behind.
    if (std::find(sceneMeshes.begin(), sceneMeshes.end(), true) == sceneMeshes.end())
        return;
    // The scene model, with the vertex-colour lightmaps its objects give its meshes.
    QJsonArray lightmapLevels;
    const int sceneRoot = addNode(QJsonObject{{"name", "scene.4ds"}});
    addChild(-1, sceneRoot);
    for (const CSceneObject *object : mission.scene.baseObjects)
        if (object->parentMeshIndex >= 0 && object->lightmap &&
            sceneMeshes[static_cast<std::size_t>(object->parentMeshIndex) < sceneMeshes.size()
                            ? static_cast<std::size_t>(object->parentMeshIndex)
                            : 0])
            lightmapLevels.append(
                QJsonObject{{"object", QString::fromStdString(object->nameText())},
                            {"levelMask", static_cast<double>(object->lightmap->levelMask)}});
    const std::map<std::size_t, Lightmap> sceneLightmaps =
        lightmapsOf(mission.sceneModel, mission.scene.baseObjects);
    if (options.merge && ready(mission.sceneModel)) {
        // Each frame joined into the cell of the ground it stands on.
        const C4dsModel &sceneModel = models.models[static_cast<std::size_t>(mission.sceneModel.modelIndex)];
        // The plan has as many entries as sceneMeshes, because both follow the scene model's mesh
        // count and ready() has just compared it with the model's.
        const std::vector<int> plan = joinPlan(mission.sceneModel, sceneLightmaps);
        std::vector<bool> apart(plan.size(), false);
        Cells cells;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            if (!sceneMeshes[i])
                continue;
            // Frames planned 0 are remembered for nodes of their own; those planned 2 get neither
            // a place in a square nor a node.
            apart[i] = plan[i] == 0;
            if (plan[i] != 1)
                continue;
            // Entries 12 to 14 are the frame's translation, so the frame goes to the square its
            // origin lies in, even if its geometry reaches into the next. The scene model is
            // joined without a world matrix, since its model space serves as the world's.
            const float *t = mission.sceneModel.meshes[i].modelSpace.m + 12;
            joinInCell(cells, CVector3(t[0], t[1], t[2]), mission.sceneModel, CMatrix4(), plan,
                       sceneLightmaps, QString::fromStdString(sceneModel.meshes[i].name), i);
        }
        addCells(sceneRoot, "scene.4ds cell", cells);
        // Runs in any case, also when no frame stands apart: it refreshes nodeOfMesh, from which
        // placeActor learns that a joined frame has no node.
        addModelNodes(sceneRoot, mission.sceneModel, sceneLightmaps, &apart);
    } else {
        addModelNodes(sceneRoot, mission.sceneModel, sceneLightmaps, everything ? nullptr : &sceneMeshes);
    }
    if (!lightmapLevels.isEmpty())
        sceneExtras["lightmaps"] = lightmapLevels;
    // Must come directly after the nodes of the scene model. A negative mesh number turns into a
    // huge one by the cast and so fails the range test.
    if (roles)
        for (std::size_t i = 0; i < roles->places.size(); ++i)
            if (roles->places[i].where == CActorPlace::SCENE_MESH &&
                static_cast<std::size_t>(roles->places[i].mesh) < sceneMeshes.size() &&
                sceneMeshes[static_cast<std::size_t>(roles->places[i].mesh)])
                placeActor(static_cast<int>(i), sceneRoot, mission.sceneModel);
}

// An actor record on the node of its frame in `instance` (made just before, its nodes in
// nodeOfMesh); where joining left the frame no node, on an empty node at its place.
void CGltfExport::placeActor(int actor, int parent, const C4dsModelInstance &instance)
{
    const CActorPlace &place = roles->places[static_cast<std::size_t>(actor)];
    const std::size_t mesh = static_cast<std::size_t>(place.mesh);
    if (mesh >= instance.meshes.size())
        return;
    const QJsonObject json = actorJson(roles->logic.actors[static_cast<std::size_t>(actor)], place);
    // -1 when the frame was joined or left out. The record then gets an empty node under the
    // parent, at the frame's place in the model.
    int node = mesh < nodeOfMesh.size() ? nodeOfMesh[mesh] : -1;
    if (node < 0) {
        node = addNode(QJsonObject{
            {"name", QString::fromStdString(roles->logic.actors[static_cast<std::size_t>(actor)].frame)},
            {"matrix", matrixOf(instance.meshes[mesh].modelSpace)}});
        addChild(parent, node);
    }
    // The JSON lists hand out copies, so the node and its extras are taken out, changed and put
    // back. Without the last assignment the record would be lost.
    QJsonObject n = nodes[node].toObject();
    QJsonObject extras = n["extras"].toObject();
    extras["actor"] = json;
    n["extras"] = extras;
    nodes[node] = n;
}

// A light of the scene as a KHR_lights_punctual light on a node under `parent`; ambient
// lights and fog, which glTF has not, go to the scene's extras (only when the whole
// mission is exported: `everyLight`).
void CGltfExport::addLight(const CSceneObject &object, int parent, bool everyLight)
{
    // Expects an object with a light type, which the caller has tested. Missing colour and power
    // count as white and 1. Types 1 to 3 become glTF lights, 4 is gathered as ambient light, 5 as
    // fog, and any other is passed over.
    const CMatrix4 &world = object.instance.worldMatrix;
    const std::uint32_t type = *object.lightType;
    const CVector3 colour = object.lightColor ? *object.lightColor : CVector3(1, 1, 1);
    const double power = object.lightPower ? *object.lightPower : 1.0;
    if (type == 4) {
        if (!everyLight)
            return;
        ambientLights.append(QJsonObject{{"name", QString::fromStdString(object.nameText())},
                                         {"color", numbers({colour.x, colour.y, colour.z})},
                                         {"power", power}});
        return;
    }
    if (type == 5) {
        if (!everyLight)
            return;
        // There is one fog for the scene: a later fog object replaces the earlier one, unlike the
        // ambient lights, which are listed.
        sceneFog = QJsonObject{{"name", QString::fromStdString(object.nameText())},
                               {"color", numbers({colour.x, colour.y, colour.z})},
                               {"near", object.rangeNear ? *object.rangeNear : 0.0},
                               {"far", object.rangeFar ? *object.rangeFar : 0.0}};
        return;
    }
    if (type < 1 || type > 3)
        return;
    // Negative ranges count as 0 and a missing one too. These cleaned values feed the intensity
    // and are recorded in the extras.
    const double nearEnd = object.rangeNear ? std::max(0.0f, *object.rangeNear) : 0.0;
    const double farEnd = object.rangeFar ? std::max(0.0f, *object.rangeFar) : 0.0;
    QJsonObject light{{"name", QString::fromStdString(object.nameText())},
                      {"type", type == 1   ? "point"
                               : type == 2 ? "spot"
                                           : "directional"},
                      {"color", numbers({clamp01(colour.x), clamp01(colour.y), clamp01(colour.z)})},
                      {"intensity", photometricIntensity(type, power, nearEnd, farEnd)},
                      // The game's own values, for a tool that reads them.
                      {"extras", QJsonObject{{"power", power},
                                             {"rangeNear", nearEnd},
                                             {"rangeFar", farEnd},
                                             {"lightType", static_cast<double>(type)}}}};
    // The extension allows a range only above zero and gives none to directional lights; where it
    // is left out, the reach is unlimited.
    if (type != 3 && object.rangeFar && *object.rangeFar > 0)
        light["range"] = static_cast<double>(*object.rangeFar);
    if (type == 2) {
        // The game's cone values are full angles in radians; glTF's are half angles.
        const double outer =
            std::min(PI / 2, std::max(0.001, (object.coneOuter ? *object.coneOuter : 1.0) / 2));
        const double inner =
            std::min(outer * 0.999, std::max(0.0, (object.coneInner ? *object.coneInner : 0.5) / 2));
        light["spot"] = QJsonObject{{"innerConeAngle", inner}, {"outerConeAngle", outer}};
    }
    lights.append(light);
    // glTF lights shine along their node's -z; the game's along +z.
    CMatrix4 turned = world;
    // Turning the signs of the x and the z column is a half turn about the light's own y axis: +z
    // comes to lie on -z without introducing a mirror. The translation column is untouched, so the
    // light stays in its place.
    for (int r = 0; r < 3; ++r) {
        turned.m[0 * 4 + r] = -world.m[0 * 4 + r];
        turned.m[2 * 4 + r] = -world.m[2 * 4 + r];
    }
    const int node = addNode(QJsonObject{
        {"name", QString::fromStdString(object.nameText())},
        {"matrix", matrixOf(turned)},
        {"extensions", QJsonObject{{"KHR_lights_punctual", QJsonObject{{"light", lights.size() - 1}}}}}});
    addChild(parent, node);
}

void CGltfExport::addSceneObjects(const CMission &mission, const Wanted &w, Steps &steps)
{
    const bool everything = w.everything;
    const std::set<const CSceneObject *> &objects = w.objects;
    int objectsRoot = -1;
    // The root is made only if something can hang on it; otherwise the index stays -1 and a
    // selection from elsewhere in the mission shows no empty node.
    if (everything || !objects.empty()) {
        objectsRoot = addNode(QJsonObject{{"name", "scene2.bin"}});
        addChild(-1, objectsRoot);
    }
    for (const CSceneObject &object : mission.scene.objects) {
        if (steps.stopped())
            return;
        // Counted before the object can be skipped, as the total was made from all objects;
        // otherwise the progress would fall short when many are hidden or not wanted.
        ++steps.done;
        if (!object.typed() || (object.hidden && !options.hidden) || (!everything && !objects.count(&object)))
            continue;
        const CMatrix4 &world = object.instance.worldMatrix;
        // A light ends its turn here, so what follows deals with models and with places that
        // merely carry a record.
        if (object.lightType) {
            addLight(object, objectsRoot, everything);
            continue;
        }
        QJsonObject extras;
        if (object.occluder)
            extras["kind"] = QStringLiteral("occluder");
        else if (object.area)
            extras["kind"] = QStringLiteral("area");
        // What the frame is in the game; a sound or a trigger is an empty node at its place.
        const int actor = roles ? roles->actorOf(selectionOf(object)) : -1;
        if (actor >= 0)
            extras["actor"] = actorJson(roles->logic.actors[static_cast<std::size_t>(actor)],
                                        roles->places[static_cast<std::size_t>(actor)]);
        if (const CSoundEmitter *sound = roles ? roles->soundOf(&object) : nullptr)
            extras["sound"] = soundJson(*sound);
        const bool drawn = object.modelName && object.instance.modelIndex >= 0;
        // An object that neither draws anything nor has something to record is left out, rather
        // than written as a nameless point in space.
        if (!drawn && extras.isEmpty())
            continue;
        QJsonObject node{{"name", QString::fromStdString(object.nameText())}, {"matrix", matrixOf(world)}};
        if (object.objectType)
            extras["objectType"] = static_cast<double>(*object.objectType);
        if (object.instance.backdrop)
            extras["backdrop"] = true;
        if (object.lightmap)
            extras["lightmapLevelMask"] = static_cast<double>(object.lightmap->levelMask);
        node["extras"] = extras;
        std::map<std::size_t, Lightmap> objectLightmaps;
        if (drawn)
            objectLightmaps = lightmapsOf(object.instance, object.children);
        // An empty plan doubles as the sign that nothing was joined: the choice of nodes and of
        // the animation below depends on it.
        std::vector<int> plan;
        // A frame that moves cannot be joined: what plays its own animation stays nodes.
        if (drawn && options.merge && ready(object.instance) && !object.instance.animation) {
            plan = joinPlan(object.instance, objectLightmaps);
            const int mesh = joinedModelOf(object.instance, plan, objectLightmaps);
            if (mesh >= 0)
                node["mesh"] = mesh;
        }
        // The node has to be complete at this point, its mesh and extras included, since addNode
        // stores a copy and later changes to `node` would not reach it.
        const int at = addNode(node);
        addChild(objectsRoot, at);
        // addApart may add no nodes at all; without this, placeActor would then put the record on
        // a node of the object before.
        nodeOfMesh.clear();
        // Its own animation goes along, unless joining took its frames.
        const bool plays = drawn && plan.empty() && markOwnAnimation(object.instance);
        if (drawn && !plan.empty())
            addApart(at, object.instance, objectLightmaps, plan);
        else if (drawn)
            addModelNodes(at, object.instance, objectLightmaps);
        // The channels need the node numbers, so the animation is written after addModelNodes, and
        // before anything replaces nodeOfMesh.
        if (plays)
            addOwnAnimation(object.instance, object.nameText());
        // Records on frames inside its model: on those frames' nodes.
        if (roles)
            for (int inside : roles->actorsInside(&object))
                placeActor(inside, at, object.instance);
        if (steps.done % 256 == 0)
            steps.say();
    }
}

// One placed model as a node at its world place, with its frames below and its own animation if it
// has one. The steps keep the order that markOwnAnimation and addOwnAnimation need around
// addModelNodes. The placement must not be null, which the callers test.
void CGltfExport::addPlacedNodes(int parent, const CCacheObject &placed, const std::string &groupName)
{
    const int node = addNode(QJsonObject{{"name", QString::fromStdString(placed.placement->model)},
                                         {"matrix", matrixOf(placed.instance.worldMatrix)}});
    addChild(parent, node);
    nodeOfMesh.clear();
    const bool plays = markOwnAnimation(placed.instance);
    addModelNodes(node, placed.instance);
    if (plays)
        addOwnAnimation(placed.instance, groupName + "/" + placed.placement->model);
}

void CGltfExport::addCache(const CMission &mission, const Wanted &w, Steps &steps)
{
    const bool everything = w.everything;
    const std::set<const CCacheObject *> &placedModels = w.placedModels;
    const CCacheObject *group = w.group;
    if (!everything && !group && placedModels.empty())
        return;
    const int cacheRoot = addNode(QJsonObject{{"name", "cache.bin"}});
    addChild(-1, cacheRoot);
    if (options.merge) {
        // Every placement's vertices are copied into its square: counted before anything is
        // joined, so that a model placed thousands of times is refused, not half made.
        std::uint64_t vertices = joinedVertices;
        // The count uses the same conditions as the joining below, so it stands for exactly the
        // placements that would be taken. One spare vertex is allowed for each frame, for corners
        // past its list.
        for (const CCacheObject &cacheGroup : mission.cache.groups)
            for (const CCacheObject &placed : cacheGroup.members) {
                if (!placed.placement || !ready(placed.instance) ||
                    (!everything && &cacheGroup != group && !placedModels.count(&placed)))
                    continue;
                const C4dsModel &model =
                    systems.models.models[static_cast<std::size_t>(placed.instance.modelIndex)];
                const std::vector<int> plan = joinPlan(placed.instance, {});
                for (std::size_t i = 0; i < plan.size() && vertices <= JOINED_VERTEX_LIMIT; ++i)
                    if (plan[i] == 1)
                        vertices += model.geometrySource(i)->standard.lods[0].vertices.size() + 1;
            }
        // The flag makes write refuse with a message of its own; leaving here avoids building what
        // cannot be written.
        if (vertices > JOINED_VERTEX_LIMIT) {
            joinTooLarge = true;
            return;
        }
    }
    // Shared by all groups, so models of different groups that stand in the same square become one
    // mesh. The squares can therefore be written only after the last group.
    Cells cacheCells;
    for (const CCacheObject &cacheGroup : mission.cache.groups) {
        if (steps.stopped())
            return;
        // A group is entered if it is selected itself or if any one of its members is; the members
        // are then tested one by one.
        bool wanted = everything || &cacheGroup == group;
        for (const CCacheObject &placed : cacheGroup.members)
            wanted = wanted || placedModels.count(&placed);
        if (!wanted) {
            // Members that are passed over still count, which keeps the steps in agreement with
            // the total.
            steps.done += cacheGroup.members.size();
            continue;
        }
        const QString groupName =
            cacheGroup.group ? QString::fromStdString(cacheGroup.group->name) : QString();
        if (options.merge) {
            for (const CCacheObject &placed : cacheGroup.members) {
                ++steps.done;
                if (!placed.placement || !ready(placed.instance) ||
                    (!everything && &cacheGroup != group && !placedModels.count(&placed)))
                    continue;
                // Joined vertices cannot move, so a placement that plays an animation keeps its
                // nodes.
                if (placed.instance.animation) {
                    addPlacedNodes(cacheRoot, placed, groupName.toStdString());
                    continue;
                }
                const std::vector<int> plan = joinPlan(placed.instance, {});
                const QString name = groupName + "/" + QString::fromStdString(placed.placement->model);
                const float *t = placed.instance.worldMatrix.m + 12;
                joinInCell(cacheCells, CVector3(t[0], t[1], t[2]), placed.instance,
                           placed.instance.worldMatrix, plan, {}, name);
                // The frames that cannot be joined need a node at the model's world place, as
                // their matrices are relative to the model. It is made only if there is at least
                // one.
                if (std::find(plan.begin(), plan.end(), 0) != plan.end()) {
                    const int node =
                        addNode(QJsonObject{{"name", QString::fromStdString(placed.placement->model)},
                                            {"matrix", matrixOf(placed.instance.worldMatrix)}});
                    addChild(cacheRoot, node);
                    addApart(node, placed.instance, {}, plan);
                }
            }
            steps.say();
            continue;
        }
        const int at = addNode(QJsonObject{{"name", groupName}});
        addChild(cacheRoot, at);
        for (const CCacheObject &placed : cacheGroup.members) {
            if (steps.stopped())
                return;
            ++steps.done;
            if (!placed.placement || placed.instance.modelIndex < 0)
                continue;
            if (!everything && &cacheGroup != group && !placedModels.count(&placed))
                continue;
            addPlacedNodes(at, placed, groupName.toStdString());
            if (steps.done % 256 == 0)
                steps.say();
        }
    }
    // Without joining the set is empty and this adds nothing.
    addCells(cacheRoot, "cache.bin cell", cacheCells);
}

// Exports a mission, or what a selection takes of it. The roles must be set before the scene model
// and the objects are walked, for these attach the actor records, and the scene's extras are
// filled after the objects, because addLight gathers the ambient lights and the fog on the way.
// Cancelling leaves a part of the mission in the lists; write asks again and refuses.
void CGltfExport::addMission(const CMission &mission, const std::function<void(int percent)> &progress,
                             const CSelection *only)
{
    // The mission's files and folders are noted first of all, so that outputsAllowed knows them
    // even for an export that takes one object.
    for (const char *name : {"scene2.bin", "scene.4ds", "cache.bin"})
        inputs.push_back(shownPath(mission.folder + name));
    inputs.push_back(shownPath(mission.path));
    // The mission's own folder, and the game data folder it lies in.
    dataFolders.push_back(shownPath(mission.folder));
    const std::string game = CFilesystem::gameFolderOfMission(shownPath(mission.path));
    if (!game.empty())
        dataFolders.push_back(game);
    const Wanted wanted = wantedOf(mission, only);
    roles = &mission.roles;
    addSceneModel(mission, wanted);
    if (progress)
        progress(10);
    // The extra 1 keeps the total above zero for a mission without objects. addSceneObjects and
    // addCache advance the same counter one after the other.
    Steps steps{progress, 0, mission.scene.objects.size() + mission.cache.instanceCount() + 1, *this};
    addSceneObjects(mission, wanted, steps);
    addCache(mission, wanted, steps);
    if (cancelled())
        return;
    if (!ambientLights.isEmpty())
        sceneExtras["ambientLights"] = ambientLights;
    if (!sceneFog.isEmpty())
        sceneExtras["fog"] = sceneFog;
    sceneExtras["mission"] = QString::fromStdString(shownPath(mission.path));
    if (!only)
        addLogic(mission);
    if (options.navigation && !only)
        addNavigation(mission.navigation);
    if (progress)
        progress(90);
}

// The mission's own scripts and the texts' language in the scene's extras; each placed
// effect an empty node with its type.
void CGltfExport::addLogic(const CMission &mission)
{
    const CMissionRoles &r = mission.roles;
    // The script texts go out whole; a key is written only if there is something under it.
    if (!r.logic.globalScripts.empty()) {
        QJsonArray scripts;
        for (const CGlobalScript &g : r.logic.globalScripts)
            scripts.append(QJsonObject{{"name", QString::fromStdString(g.name)},
                                       {"script", QString::fromStdString(g.text)}});
        sceneExtras["globalScripts"] = scripts;
    }
    if (r.hasTexts)
        sceneExtras["textLanguage"] = QString::fromStdString(r.texts.language);
    // Without effects there is no root node for them, and as this leaves the method, anything
    // added for other data belongs above it.
    if (!r.hasEffects || r.effects.placements.empty())
        return;
    const int root = addNode(QJsonObject{{"name", "effects.bin"}});
    addChild(-1, root);
    int n = 0;
    for (const CEffectPlacement &e : r.effects.placements) {
        CMatrix4 placement;
        // Copied into the engine's matrix type so that matrixOf can mirror it as it does all other
        // places.
        std::copy(std::begin(e.matrix), std::end(e.matrix), placement.m);
        addChild(root,
                 addNode(QJsonObject{
                     {"name", QStringLiteral("effect %1").arg(n++)},
                     {"matrix", matrixOf(placement)},
                     {"extras", QJsonObject{{"effect", QJsonObject{{"type", double(e.effectType)}}}}}}));
    }
}

// Makes a mesh from up to two overlay batches, the second appended to the first: a primitive of
// lines and one of triangles, whichever have content. Both batches empty give -1, which the node
// helper reads as no mesh.
int CGltfExport::batchMeshOf(const std::string &name, const COverlayBatch &batch, const COverlayBatch *more)
{
    if (batch.empty() && (!more || more->empty()))
        return -1;
    // Plain colours: no light changes them; the triangles are seen through.
    if (navigationMaterials[0] < 0) {
        materials.append(QJsonObject{
            {"name", "navigation lines"},
            {"pbrMetallicRoughness", QJsonObject{{"metallicFactor", 0.0}, {"roughnessFactor", 1.0}}},
            {"emissiveFactor", QJsonArray{0.2, 0.2, 0.2}}});
        navigationMaterials[0] = materials.size() - 1;
        materials.append(QJsonObject{
            {"name", "navigation fill"},
            {"pbrMetallicRoughness", QJsonObject{{"metallicFactor", 0.0}, {"roughnessFactor", 1.0}}},
            {"alphaMode", "BLEND"},
            {"doubleSided", true}});
        navigationMaterials[1] = materials.size() - 1;
    }
    QJsonArray primitives;
    for (int kind = 0; kind < 2; ++kind) {
        const std::vector<float> &first = kind == 0 ? batch.lines : batch.fills;
        const std::vector<float> *second = more ? (kind == 0 ? &more->lines : &more->fills) : nullptr;
        // A vertex is seven floats, three of position and four of colour, so 70 floats are 10
        // vertices.
        const std::size_t inFirst = first.size() / 7;
        const std::size_t n = inFirst + (second ? second->size() / 7 : 0);
        if (n == 0)
            continue;
        std::vector<float> positions, colours;
        positions.reserve(n * 3);
        colours.reserve(n * 4);
        // The buffer grows by exactly this, once: doubling a buffer of hundreds of
        // megabytes would hold both copies for a moment.
        bin.reserve(bin.size() + n * 7 * sizeof(float) + 16);
        float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        // Lines are taken in order, triangles with their last two corners exchanged: the vertices
        // 3, 4, 5 are read as 3, 5, 4. An index beyond the first batch goes on in the second: with
        // 30 vertices in the first, 31 is number 1 of the second.
        for (std::size_t i = 0; i < n; ++i) {
            // Triangles' corners a, c, b: the mirror turns their faces.
            const std::size_t from = kind == 1 ? (i / 3) * 3 + (i % 3 == 0 ? 0 : 3 - i % 3) : i;
            const float *v = from < inFirst ? &first[from * 7] : &(*second)[(from - inFirst) * 7];
            const float p[3] = {-v[0], v[1], v[2]};
            for (int k = 0; k < 3; ++k) {
                const float q = std::isfinite(p[k]) ? p[k] : 0.0f;
                positions.push_back(q);
                lo[k] = std::min(lo[k], q);
                hi[k] = std::max(hi[k], q);
            }
            // The four colour floats go out as they are, opacity included, which the blending
            // material of the fills makes use of.
            colours.insert(colours.end(), v + 3, v + 7);
        }
        QJsonObject attributes{
            {"POSITION",
             addAccessor(positions.data(), positions.size() * 4, static_cast<int>(n), FLOAT, "VEC3",
                         ARRAY_BUFFER, QJsonArray{lo[0], lo[1], lo[2]}, QJsonArray{hi[0], hi[1], hi[2]})},
            {"COLOR_0", addAccessor(colours.data(), colours.size() * 4, static_cast<int>(n), FLOAT, "VEC4",
                                    ARRAY_BUFFER)}};
        primitives.append(QJsonObject{{"attributes", attributes},
                                      {"mode", kind == 0 ? 1 : 4},
                                      {"material", navigationMaterials[kind]}});
    }
    meshes.append(QJsonObject{{"name", QString::fromStdString(name)}, {"primitives", primitives}});
    return meshes.size() - 1;
}

// Writes the mission's navigation data, each file as a node with its records in the extras and,
// where there are any, its lines as a mesh. The points are mirrored one by one, since they are
// stored as numbers that no node matrix would turn.
void CGltfExport::addNavigation(const CMissionNavigation &n)
{
    auto triple = [](const CVector3 &v) { return QJsonArray{-v.x, v.y, v.z}; }; // mirrored as the nodes are
    // Makes a node with an optional mesh (below 0 for none) and optional extras, hangs it on the
    // parent and returns its number, so that the four kinds of check points can be placed under
    // the file's node.
    auto node = [this](int parent, const std::string &name, int mesh, const QJsonObject &extras) {
        QJsonObject json{{"name", QString::fromStdString(name)}};
        if (mesh >= 0)
            json["mesh"] = mesh;
        if (!extras.isEmpty())
            json["extras"] = extras;
        const int index = addNode(json);
        addChild(parent, index);
        return index;
    };
    if (n.hasCheck) {
        const int file = node(-1, "check.bin", -1,
                              QJsonObject{{"neighbourReading", CCheckGraph::readingName(n.check.reading)},
                                          {"points", static_cast<double>(n.check.points.size())},
                                          {"connections", static_cast<double>(n.check.pairCount())},
                                          {"unresolved", static_cast<double>(n.check.unresolved)}});
        const char *kinds[4] = {"pedestrian", "ai", "rail", "other"};
        for (int group = 0; group < 4; ++group) {
            QJsonArray records;
            for (std::size_t i = 0; i < n.check.points.size(); ++i) {
                const CCheckPoint &p = n.check.points[i];
                // One kind is switched on at a time, so the filter itself decides where a point
                // belongs and the rule for its flags is not repeated here. The index written is
                // the point's place in the full list, which the links refer to.
                CCheckFilter only;
                only.pedestrian = group == 0;
                only.ai = group == 1;
                only.rail = group == 2;
                only.other = group == 3;
                if (!only.shows(p.flags))
                    continue;
                // Three lists of numbers rather than an object a link: a point where
                // thousands of links meet costs a few bytes each.
                QJsonArray to, flags, cost;
                // A point's links are a run in the common list: `count` entries from
                // firstConnection on. Entry k of the three lists describes the same link.
                for (std::uint32_t k = 0; k < p.count; ++k) {
                    const CCheckConnection &c = n.check.connections[p.firstConnection + k];
                    to.append(c.to);
                    flags.append(c.flags);
                    cost.append(c.cost);
                }
                const QJsonObject links{{"to", to}, {"flags", flags}, {"cost", cost}};
                records.append(QJsonObject{{"index", static_cast<double>(i)},
                                           {"id", p.id},
                                           {"flags", p.flags},
                                           {"position", triple(p.position)},
                                           {"radius", p.radius / 100.0},
                                           {"connections", links}});
            }
            const std::string name = std::string("check.bin ") + kinds[group];
            const COverlayBatch &linkLines = n.checkLinkLines[group], &points = n.checkPointLines[group];
            // A kind with no records and no lines gets no node; one with records but no lines
            // still gets one, without a mesh.
            if (!records.isEmpty() || !linkLines.empty() || !points.empty())
                node(file, name, batchMeshOf(name, linkLines, &points),
                     QJsonObject{{"kind", kinds[group]}, {"points", records}});
        }
    }
    if (n.hasRoad) {
        QJsonArray crossings, points;
        for (std::size_t i = 0; i < n.road.crossings.size(); ++i) {
            const CRoadCrossing &c = n.road.crossings[i];
            QJsonArray roads;
            // Unused slots of the four are left out, so the slot number is written along: the
            // position in the list does not tell it.
            for (int r = 0; r < 4; ++r)
                if (c.roads[r].used())
                    roads.append(QJsonObject{
                        {"slot", r},
                        {"to", QString::fromStdString(CRoadRef::decode(c.roads[r].otherEnd).text())},
                        {"angle", c.roads[r].angle},
                        {"lanes", c.roads[r].laneCount()}});
            crossings.append(QJsonObject{{"index", static_cast<double>(i)},
                                         {"position", triple(c.position)},
                                         {"trafficLights", c.trafficLights != 0},
                                         {"speed", c.speed},
                                         {"roads", roads}});
        }
        for (std::size_t i = 0; i < n.road.points.size(); ++i) {
            const CRoadPoint &p = n.road.points[i];
            points.append(
                QJsonObject{{"index", static_cast<double>(i)},
                            {"position", triple(p.position)},
                            {"speed", p.speed},
                            {"previous", QString::fromStdString(CRoadRef::decode(p.previous).text())},
                            {"next", QString::fromStdString(CRoadRef::decode(p.next).text())}});
        }
        node(-1, "road.bin", batchMeshOf("road.bin roads", n.roadLines),
             QJsonObject{{"crossings", crossings},
                         {"roadPoints", points},
                         {"speedReading", "metres per second (the game's reading)"}});
    }
    if (n.hasTree) {
        // For the collision data the shapes are given as counts and the geometry as one mesh; the
        // names of the linked frames are read in the local 8-bit encoding.
        QJsonArray links;
        for (const CCollisionLink &link : n.tree.links)
            links.append(QString::fromLocal8Bit(link.name.c_str()));
        node(-1, "tree.klz", batchMeshOf("tree.klz collision", n.treeLines),
             QJsonObject{{"links", links},
                         {"triangles", static_cast<double>(n.tree.triangles.size())},
                         {"boxes", static_cast<double>(n.tree.boxes.size())},
                         {"orientedBoxes", static_cast<double>(n.tree.orientedBoxes.size())},
                         {"extendedBoxes", static_cast<double>(n.tree.extendedBoxes.size())},
                         {"spheres", static_cast<double>(n.tree.spheres.size())},
                         {"cylinders", static_cast<double>(n.tree.cylinders.size())},
                         {"cylinderHeight", "not stored: from the ground to the cell's top"}});
    }
}

namespace {

// The name the files beside a .gltf take after it: its own, or, when it is not text
// (bytes that are no UTF-8), with each such byte written "%XX", so that every glTF
// reader can name them.
QString companionStem(const QString &stem)
{
    // shownName writes a byte that is no UTF-8 as "\x" with two hex digits. If it changed nothing,
    // the name can be used as it is.
    const QString shown = shownName(stem);
    if (shown == stem)
        return stem;
    QString out = shown;
    // Exchanges the two characters "\x" for "%" and goes on searching from there: a stem shown as
    // map\xE9 becomes map%E9. The percent sign is part of the real file name, which is why uriOf
    // must escape it again in the .gltf.
    for (int at = out.indexOf(QLatin1String("\\x")); at >= 0; at = out.indexOf(QLatin1String("\\x"), at))
        out.replace(at, 2, QLatin1Char('%'));
    return out;
}

// A file beside the .gltf as its URI, where "%" starts an escape.
QString uriOf(QString name) { return name.replace(QLatin1Char('%'), QLatin1String("%25")); }

// The hidden list beside a .gltf of the files an export is putting in place and those
// it replaces, kept until the old ones are gone: should the export be killed in between,
// the next one knows them for its own.
QString setListOf(const QString &path)
{
    // For /out/city.gltf this is /out/.city.gltf.set. The name depends on the target alone, so a
    // later export to the same path finds it.
    return QFileInfo(path).absolutePath() + "/." + QFileInfo(path).fileName() + ".set";
}

// Whether a file is a glTF this program wrote: a .glb or .gltf whose asset names us.
// `companions` gets the files beside it that are ours: those it names (its buffers' and
// images' URIs), and those an export stopped halfway listed; `named` those it names.
bool earlierExport(const QString &path, std::vector<QString> *companions = nullptr,
                   std::vector<QString> *named = nullptr)
{
    // Only plain names beside the file: never a path that leads elsewhere.
    auto besides = [&](const QString &name, std::vector<QString> *list) {
        if (list && !name.isEmpty() && !name.contains('/') && !name.contains('\\') &&
            name != QLatin1String("..") && name != QLatin1String(".") &&
            !name.startsWith(QLatin1String("data:")))
            list->push_back(QFileInfo(path).absolutePath() + '/' + name);
    };
    // Read before the target itself is looked at, so the list counts even if no .gltf came to
    // stand there. It must be a regular file and not a link, and at most 1 MiB of it is read.
    const QFileInfo setList(setListOf(path));
    QFile list(setList.filePath());
    if (companions && setList.isFile() && !setList.isSymLink() && list.open(QIODevice::ReadOnly))
        for (const QByteArray &line : list.read(1024 * 1024).split('\n'))
            besides(QFile::decodeName(line), companions);

    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    // The first four bytes tell the two forms apart, whatever the file is called.
    const QByteArray head = file.read(64 * 1024);
    QByteArray json = head;
    if (head.startsWith("glTF")) {
        if (head.size() < 20)
            return false;
        quint32 length = 0;
        // In a .glb the 12-byte header is followed by the length of the JSON chunk, and its text
        // begins at byte 20, after the chunk's type. The length comes from the file, so it is
        // capped before memory is taken for it.
        std::memcpy(&length, head.constData() + 12, 4);
        file.seek(20);
        json = file.read(std::min<qint64>(length, 64 * 1024 * 1024));
    } else {
        file.seek(0);
        json = file.read(64 * 1024 * 1024);
    }
    const QJsonObject document = QJsonDocument::fromJson(json).object();
    // The generator must match the text that write puts into the asset; if one is changed without
    // the other, earlier exports are no longer known as the program's own and will not be
    // replaced.
    if (document["asset"].toObject()["generator"].toString() != QLatin1String("Quarlow"))
        return false;
    for (const char *kind : {"buffers", "images"})
        for (const QJsonValue &entry : document[QLatin1String(kind)].toArray()) {
            // The URIs were escaped by uriOf, so they are decoded before being taken as file
            // names.
            const QString uri = QUrl::fromPercentEncoding(entry.toObject()["uri"].toString().toUtf8());
            besides(uri, companions);
            besides(uri, named);
        }
    return true;
}

} // namespace

// Checks all targets before anything is written. The first entry must be the .glb or .gltf itself
// and the rest the files beside it, since different rules hold for the two. On refusal the reason
// is in `error`.
bool CGltfExport::outputsAllowed(const std::vector<QString> &outputs, std::string &error) const
{
    // Compares what the paths lead to, with links resolved. A file that does not exist has an
    // empty canonical path and so equals nothing, not even itself.
    auto same = [](const QString &a, const QString &b) {
        const QFileInfo x(a), y(b);
        const QString cx = x.canonicalFilePath(), cy = y.canonicalFilePath();
        return !cx.isEmpty() && cx == cy;
    };
    std::vector<QString> ourCompanions;
    const bool targetOurs = earlierExport(outputs.front(), &ourCompanions);
    for (const QString &output : outputs) {
        const QFileInfo info(output);
        const std::string name = QFile::encodeName(output).toStdString();
        error = safewrite::refusalToWrite(name, inputs, dataFolders, "the export");
        if (!error.empty())
            return false;
        // A link is asked for separately because exists() follows it: one that leads nowhere would
        // otherwise pass for a free name.
        if (info.isSymLink() || (info.exists() && !info.isFile())) {
            error = "refused to write " + name + ": it is not a regular file";
            return false;
        }
        if (!info.exists())
            continue;
        // The file named may be replaced when an export wrote it or the user said so; a
        // file beside it only when the export there names it (a re-export's own).
        const bool main = &output == &outputs.front();
        const bool ours = main ? targetOurs
                               : std::any_of(ourCompanions.begin(), ourCompanions.end(),
                                             [&](const QString &c) { return same(c, output); });
        // The user's consent to overwrite covers only the file that was named, not those that the
        // export would put beside it.
        if (!ours && !(main && options.overwrite)) {
            error = "refused to write " + name +
                    (main ? ": it exists and no export wrote it (--force replaces it)"
                          : ": it exists beside the export and no export wrote it");
            return false;
        }
    }
    return true;
}

// Assembles the document from the lists and puts it on disk, choosing the form by the ending of
// the path, in any letter case. It returns false with a message in `error` if the export was
// cancelled, a target is refused or a file cannot be written; the new files take their final names
// only after all were written in full.
bool CGltfExport::write(const std::string &path, std::string &error)
{
    const QString target = QFile::decodeName(QByteArray::fromStdString(path));
    const bool binary = target.endsWith(QLatin1String(".glb"), Qt::CaseInsensitive);
    if (!binary && !target.endsWith(QLatin1String(".gltf"), Qt::CaseInsensitive)) {
        error = "the output must end in .glb or .gltf";
        return false;
    }
    if (cancelled()) {
        error = "the export was cancelled";
        return false;
    }
    if (joinTooLarge) {
        error = "the joined form (--merge) would hold more than " + std::to_string(JOINED_VERTEX_LIMIT) +
                " vertices: its placed models repeat too much geometry to be joined; export without joining";
        return false;
    }
    const QFileInfo info(target);
    // The files beside a .gltf take names its earlier export there does not use (two
    // sets of names in turn), so that until the new .gltf is renamed into place the old
    // one has everything it names, and from then on the new one does.
    std::vector<QString> earlierSet, earlierNamed;
    if (!binary)
        earlierExport(target, &earlierSet, &earlierNamed);
    QString stem = companionStem(info.completeBaseName());
    // If the .gltf now there names city.bin or city_0.png, this export uses city~2.bin and
    // city~2_0.png; the next one finds those in use and goes back to the plain names. Testing one
    // buffer and one picture name is enough to tell which set is in use.
    for (const QString &name : {stem + QStringLiteral(".bin"), stem + QStringLiteral("_0.png")})
        if (std::find(earlierNamed.begin(), earlierNamed.end(), info.absolutePath() + '/' + name) !=
            earlierNamed.end()) {
            stem += QStringLiteral("~2");
            break;
        }
    // The buffer is taken, not copied (it may hold hundreds of megabytes), and given
    // back as it was once the files are written.
    const std::size_t binSize = bin.size();
    std::vector<std::uint8_t> body;
    body.swap(bin);
    // Its destructor runs on all ways out, the early returns for errors among them. It cuts off
    // the pictures and padding that were added here and only then swaps the buffer back.
    struct GiveBack {
        std::vector<std::uint8_t> &bin, &body;
        std::size_t size;
        ~GiveBack()
        {
            body.resize(size);
            bin.swap(body);
        }
    } giveBack{bin, body, binSize};
    QJsonArray imageList;
    std::vector<std::pair<QString, const std::vector<std::uint8_t> *>> besides;
    for (int i = 0; i < images.size(); ++i) {
        QJsonObject image = images[i].toObject();
        if (binary) {
            // In a .glb the pictures lie in the same buffer as the geometry, each as a view of its
            // own that starts on a multiple of four.
            pad(body);
            const std::size_t offset = body.size();
            body.insert(body.end(), pngs[static_cast<std::size_t>(i)].begin(),
                        pngs[static_cast<std::size_t>(i)].end());
            bufferViews.append(
                QJsonObject{{"buffer", 0},
                            {"byteOffset", static_cast<double>(offset)},
                            {"byteLength", static_cast<double>(pngs[static_cast<std::size_t>(i)].size())}});
            image["bufferView"] = bufferViews.size() - 1;
            image["mimeType"] = QStringLiteral("image/png");
        } else {
            const QString file = QStringLiteral("%1_%2.png").arg(stem).arg(i);
            image["uri"] = uriOf(file);
            // Only a pointer to the bytes is kept, so pngs must not change until the files are
            // written.
            besides.emplace_back(file, &pngs[static_cast<std::size_t>(i)]);
        }
        imageList.append(image);
    }
    QJsonArray nodeList;
    for (int i = 0; i < nodes.size(); ++i) {
        QJsonObject node = nodes[i].toObject();
        // glTF does not allow an empty list of children, so a leaf gets no key.
        if (!children[static_cast<std::size_t>(i)].isEmpty())
            node["children"] = children[static_cast<std::size_t>(i)];
        nodeList.append(node);
    }
    // Done before the buffer's length is written, so the length in the document and the length of
    // the .glb's chunk are the same.
    pad(body);
    QJsonObject scene{{"name", "Quarlow export"}, {"nodes", sceneRoots}};
    if (!sceneExtras.isEmpty())
        scene["extras"] = sceneExtras;
    QJsonObject document{{"asset", QJsonObject{{"version", "2.0"}, {"generator", "Quarlow"}}},
                         {"scene", 0},
                         {"scenes", QJsonArray{scene}}};
    // The same holds for the lists that follow: glTF forbids empty arrays at the top level, so
    // each is written only with something in it.
    if (!nodeList.isEmpty())
        document["nodes"] = nodeList;
    if (!meshes.isEmpty())
        document["meshes"] = meshes;
    if (!accessors.isEmpty())
        document["accessors"] = accessors;
    if (!bufferViews.isEmpty())
        document["bufferViews"] = bufferViews;
    if (!body.empty()) {
        QJsonObject buffer{{"byteLength", static_cast<double>(body.size())}};
        // Without a URI the first buffer of a .glb means its binary chunk; a .gltf has to name the
        // file.
        if (!binary)
            buffer["uri"] = uriOf(stem + QStringLiteral(".bin"));
        document["buffers"] = QJsonArray{buffer};
    }
    if (!materials.isEmpty())
        document["materials"] = materials;
    if (!animations.isEmpty())
        document["animations"] = animations;
    if (!skins.isEmpty())
        document["skins"] = skins;
    if (!textures.isEmpty()) {
        document["textures"] = textures;
        // The one sampler to which all textures refer by index 0; without textures it is not
        // needed.
        document["samplers"] = QJsonArray{
            QJsonObject{{"magFilter", 9729}, {"minFilter", 9987}, {"wrapS", 10497}, {"wrapT", 10497}}};
        document["images"] = imageList;
    }
    if (!lights.isEmpty()) {
        // glTF requires that an extension in use be listed by name, besides the object that holds
        // its data.
        document["extensionsUsed"] = QJsonArray{"KHR_lights_punctual"};
        document["extensions"] = QJsonObject{{"KHR_lights_punctual", QJsonObject{{"lights", lights}}}};
    }
    QByteArray json = QJsonDocument(document).toJson(QJsonDocument::Compact);

    // Nothing is written over a game file, through a link or into a device, or over a
    // file of the user's that no export wrote.
    std::vector<QString> outputs{target};
    if (!binary) {
        if (!body.empty())
            outputs.push_back(info.absolutePath() + "/" + stem + QStringLiteral(".bin"));
        for (const auto &beside : besides)
            outputs.push_back(info.absolutePath() + "/" + beside.first);
    }
    if (!outputsAllowed(outputs, error))
        return false;

    // Every file to a temporary name first; renamed into place only when all were
    // written, the .gltf last, so that no moment shows a .gltf beside files of another
    // export.
    std::string why;
    // All files are begun, replaced and removed through this one descriptor, so the work stays in
    // the same folder throughout. It is closed at the end, after the pending files are gone.
    const int folder =
        safewrite::openFolder(QFile::encodeName(info.absolutePath()).toStdString(), false, why);
    if (folder < 0) {
        error = "cannot write " + path + ": " + why;
        return false;
    }
    std::vector<std::unique_ptr<safewrite::CPendingFile>> files;
    // Each file is finished (closed) before the next is opened: a .gltf may have
    // hundreds of PNGs beside it.
    const std::string where = QFile::encodeName(info.absolutePath()).toStdString() + "/";
    // Finishes the file opened last, if there is one. It is called before the next is opened and
    // once more after the last, so that at no time more than one is open for writing.
    auto finishLast = [&]() {
        if (files.empty() || files.back()->finish(why))
            return true;
        error = "cannot write " + where + files.back()->name() + ": " + why;
        return false;
    };
    // Returns null after a failure, with the message already set, and callers stop there. The
    // object remains in the list after its file is finished, because installing needs it.
    auto open = [&](const QString &name) -> safewrite::CPendingFile * {
        if (!finishLast())
            return nullptr;
        files.push_back(std::make_unique<safewrite::CPendingFile>());
        if (!files.back()->begin(folder, QFile::encodeName(name).toStdString(), why)) {
            error = "cannot write " + QFile::encodeName(info.absolutePath() + "/" + name).toStdString() +
                    ": " + why;
            return nullptr;
        }
        return files.back().get();
    };
    auto put = [&](safewrite::CPendingFile *file, const void *data, std::size_t size) {
        if (!file->write(data, size, why)) {
            error = "cannot write " + where + file->name() + ": " + why;
            return false;
        }
        return true;
    };
    bool ok = true;
    const QString targetName = info.fileName();
    if (binary) {
        // The JSON part of a .glb must end on a multiple of four and is filled up with spaces,
        // which a JSON reader ignores. It has to happen before the lengths are taken.
        while (json.size() % 4)
            json.append(' ');
        safewrite::CPendingFile *file = open(targetName);
        ok = file != nullptr;
        const std::uint32_t jsonLength = static_cast<std::uint32_t>(json.size());
        const std::uint32_t binLength = static_cast<std::uint32_t>(body.size());
        // 12 bytes of header, 8 before each chunk, and the chunks: 100 bytes of JSON and 40 of
        // data make 12 + 8 + 100 + 8 + 40 = 168. Without data the second chunk is left out
        // altogether.
        const std::uint32_t total = 12 + 8 + jsonLength + (binLength ? 8 + binLength : 0);
        // The file header (mark, version, total length) and the head of the first chunk (length,
        // type) are written together in one piece.
        const std::uint32_t header[5] = {0x46546C67u, 2u, total, jsonLength, 0x4E4F534Au};
        ok = ok && put(file, header, sizeof header) &&
             put(file, json.constData(), static_cast<std::size_t>(json.size()));
        if (ok && binLength) {
            const std::uint32_t chunk[2] = {binLength, 0x004E4942u};
            ok = put(file, chunk, sizeof chunk) && put(file, body.data(), body.size());
        }
    } else {
        // The .gltf first: the set is put in place with it last.
        safewrite::CPendingFile *file = open(targetName);
        ok = file && put(file, json.constData(), static_cast<std::size_t>(json.size()));
        if (ok && !body.empty()) {
            file = open(stem + QStringLiteral(".bin"));
            ok = file && put(file, body.data(), body.size());
        }
        for (const auto &beside : besides) {
            // The first failure ends the loop, so its message is not replaced by a later one.
            if (!ok)
                break;
            file = open(beside.first);
            ok = file && put(file, beside.second->data(), beside.second->size());
        }
    }
    ok = ok && finishLast();
    // The last moment to stop: up to here the files have temporary names only, and what was there
    // before is untouched.
    if (ok && cancelled()) {
        error = "the export was cancelled";
        ok = false;
    }
    std::vector<safewrite::CPendingFile *> set;
    for (auto &file : files)
        set.push_back(file.get());
    // A set beside a .gltf is listed before it goes in, with the set it replaces.
    const std::string setList = QFile::encodeName(QFileInfo(setListOf(target)).fileName()).toStdString();
    // A single file needs no list, as it goes into place in one step. With several, the list names
    // the new files and the old ones, so both can be recognised if the work is broken off while
    // they are exchanged.
    if (ok && set.size() > 1) {
        QByteArray names;
        for (const auto &file : files)
            names += QByteArray::fromStdString(file->name()) + '\n';
        for (const QString &old : earlierSet)
            names += QFile::encodeName(QFileInfo(old).fileName()) + '\n';
        if (!safewrite::writeWholeFile(where + setList, names.constData(),
                                       static_cast<std::size_t>(names.size()), why)) {
            error = "cannot write " + where + setList + ": " + why;
            ok = false;
        }
    }
    if (ok && !safewrite::installAll(set, why)) {
        error = "cannot write " + where + why;
        ok = false;
    }
    // The earlier set's files that the new one does not name go once it is in place,
    // then the list.
    for (const QString &old : ok ? earlierSet : std::vector<QString>()) {
        const std::string name = QFile::encodeName(QFileInfo(old).fileName()).toStdString();
        // A name that the new set uses again now belongs to a new file and must not be removed.
        const bool kept =
            std::any_of(files.begin(), files.end(), [&](const auto &f) { return f->name() == name; });
        if (!kept && safewrite::whatIsInTheWay(folder, name).empty())
            ::unlinkat(folder, name.c_str(), 0);
    }
    if (set.size() > 1 && safewrite::whatIsInTheWay(folder, setList).empty())
        ::unlinkat(folder, setList.c_str(), 0);
    // Comes before the folder is closed, because the pending files were begun with that
    // descriptor.
    files.clear(); // what was not put in place goes
    ::close(folder);
    return ok;
}
