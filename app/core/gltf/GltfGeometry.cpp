// The glTF export's geometry: meshes, materials and pictures.

#include "app/core/gltf/GltfExportParts.h"

using namespace gltf;

// Loads a picture once per path and returns its number, or -1 for an empty path or a picture that
// cannot be loaded. materialOf uses the number as a texture index, which holds as long as images
// and textures are appended in pairs, as here and in addPicture.
int CGltfGeometry::imageOf(const std::string &path)
{
    if (path.empty())
        return -1;
    const auto known = imageByPath.find(path);
    if (known != imageByPath.end())
        return known->second;
    // Decoded as the texture loader decodes it: palettes resolved, the colour key made
    // transparent.
    CImage image;
    image.filesystem = &systems.filesystem;
    image.log = nullptr;
    int index = -1;
    if (image.load(path, OPEN_READ) == 0 && image.width > 0 && image.height > 0) {
        // The PNG bytes are kept in the same order as the document's images.
        pngs.push_back(pngOf(image));
        std::string name = fileNameOf(path);
        doc.images.append(QJsonObject{{"name", QString::fromStdString(name)}});
        index = doc.images.size() - 1;
        doc.textures.append(QJsonObject{{"sampler", 0}, {"source", index}});
    }
    // A failure is remembered as -1 too, so a missing picture is tried only once.
    imageByPath[path] = index;
    return index;
}

// Appends the three accessors that the plain, lightmapped, volume and skinned meshes share. Sizes
// are in bytes, at 4 per float. Only the positions get bounds, because glTF requires them there.
QJsonObject CGltfGeometry::vertexAttributes(const CGltfVertexLists &lists)
{
    const int n = lists.count();
    return QJsonObject{
        {"POSITION", doc.addAccessor(lists.positions.data(), lists.positions.size() * 4, n, FLOAT, "VEC3",
                                     ARRAY_BUFFER, numbers({lists.lo[0], lists.lo[1], lists.lo[2]}),
                                     numbers({lists.hi[0], lists.hi[1], lists.hi[2]}))},
        {"NORMAL",
         doc.addAccessor(lists.normals.data(), lists.normals.size() * 4, n, FLOAT, "VEC3", ARRAY_BUFFER)},
        {"TEXCOORD_0",
         doc.addAccessor(lists.uvs.data(), lists.uvs.size() * 4, n, FLOAT, "VEC2", ARRAY_BUFFER)}};
}

// Unlike imageOf this remembers nothing: each call adds a new picture and texture, and the
// texture's number is returned.
int CGltfGeometry::addPicture(const CImage &image, const std::string &name)
{
    pngs.push_back(pngOf(image));
    doc.images.append(QJsonObject{{"name", QString::fromStdString(name)}});
    doc.textures.append(QJsonObject{{"sampler", 0}, {"source", doc.images.size() - 1}});
    return doc.textures.size() - 1;
}

// Writes the most detailed level without indices, each face corner as a vertex of its own.
// Lightmap coordinates belong to face corners, so two faces sharing a vertex can need different
// ones, which an indexed vertex could not hold. Returns -1 when there is no geometry, no lightmap
// or no usable atlas.
int CGltfGeometry::lightmappedMeshOf(const C4dsModel &model, int modelIndex, std::size_t meshIndex,
                                     const CGltfLightmap &lightmap)
{
    const C4dsMesh *source = model.geometrySource(meshIndex);
    if (!source || source->standard.lods.empty() || !lightmap.level || lightmap.level->lods.empty())
        return -1;
    const C4dsLod &lod = source->standard.lods[0];
    CImageAtlas atlas;
    std::vector<float> coordinates;
    std::string problem;
    if (!buildLightmapAtlas(*lightmap.level, lightmap.level->lods[0], lod, lightmap.fill, atlas, coordinates,
                            problem) ||
        atlas.atlas.width == 0)
        return -1;
    const int atlasTexture = addPicture(atlas.atlas, model.meshes[meshIndex].name + "_lightmap" +
                                                         std::to_string(lightmap.number) + ".png");
    const std::size_t count = lod.vertices.size();
    QJsonArray primitives;
    // It must advance for each face, whatever its group, or the later groups would read their
    // neighbours' coordinates.
    std::size_t face = 0; // faces counted across the groups, as the coordinates are
    for (const C4dsFaceGroup &group : lod.groups) {
        CGltfVertexLists corner;
        std::vector<float> uv1;
        for (const C4dsFaceIndices &f : group.faces) {
            // Corners a, c, b: the game's front faces turn the other way once mirrored.
            const std::uint16_t corners[3] = {f.a, f.c, f.b};
            // The coordinates are stored in the order a, b, c, six floats to a face, while the
            // corners are written a, c, b; this gives each written corner its stored place. For
            // face 2 the second corner written is c, at 2 * 6 + 2 * 2 = 16.
            const int cornerSlot[3] = {0, 2, 1};
            for (int k = 0; k < 3; ++k) {
                corner.add(corners[k] < count ? lod.vertices[corners[k]] : C4dsVertex());
                const std::size_t at = face * 6 + static_cast<std::size_t>(cornerSlot[k]) * 2;
                uv1.push_back(at + 1 < coordinates.size() ? coordinates[at] : 0.0f);
                // The vertical coordinate is flipped, so a stored 0.25 becomes 0.75. A corner
                // without coordinates gets 0 and 1.
                uv1.push_back(1.0f - (at + 1 < coordinates.size() ? coordinates[at + 1] : 0.0f));
            }
            ++face;
        }
        if (corner.positions.empty())
            continue;
        QJsonObject attributes = vertexAttributes(corner);
        attributes["TEXCOORD_1"] =
            doc.addAccessor(uv1.data(), uv1.size() * 4, corner.count(), FLOAT, "VEC2", ARRAY_BUFFER);
        QJsonObject primitive{{"attributes", attributes}, {"mode", 4}};
        // The group's material with the atlas as its occlusion, made once per pair.
        const int base = materialOf(model, modelIndex, group.material);
        // The atlas is new in each call, so a material is reused only between groups of this mesh.
        // A base of -1 is a valid key and leads to a bare material.
        const auto key = std::make_pair(base, atlasTexture);
        auto known = lightmappedMaterial.find(key);
        if (known == lightmappedMaterial.end()) {
            // A copy is changed, not the base itself, which meshes without a lightmap go on using.
            // The copy keeps the base's extras, and texture coordinate set 1 is the TEXCOORD_1
            // written above.
            QJsonObject material =
                base >= 0 ? doc.materials[base].toObject() : QJsonObject{{"name", "lightmapped"}};
            material["occlusionTexture"] = QJsonObject{{"index", atlasTexture}, {"texCoord", 1}};
            QJsonObject extras = material["extras"].toObject();
            extras["lightmapLevel"] = lightmap.number;
            material["extras"] = extras;
            doc.materials.append(material);
            known = lightmappedMaterial.emplace(key, doc.materials.size() - 1).first;
        }
        primitive["material"] = known->second;
        primitives.append(primitive);
    }
    if (primitives.isEmpty())
        return -1;
    // Not entered in meshByGeometry: the mesh carries one particular lightmap, and meshOf must not
    // hand it out as the plain geometry.
    doc.meshes.append(QJsonObject{{"name", QString::fromStdString(model.meshes[meshIndex].name)},
                                  {"primitives", primitives},
                                  {"extras", QJsonObject{{"lightmapLevel", lightmap.number}}}});
    return doc.meshes.size() - 1;
}

// Makes each material once per model and number. It returns -1 when the model has no such
// material, and callers then leave the primitive without one, which glTF draws with its default
// material.
int CGltfGeometry::materialOf(const C4dsModel &model, int modelIndex, std::uint16_t number)
{
    const C4dsMaterial *named = model.materialOf(number);
    if (!named)
        return -1;
    const auto key = std::make_pair(modelIndex, static_cast<int>(number));
    const auto known = materialByIndex.find(key);
    if (known != materialByIndex.end())
        return known->second;
    const C4dsMaterial &m = *named;
    // glTF limits colour factors to 0 to 1, so a diffuse red of 1.3 is written as 1. The metallic
    // factor has to be given, since its default of 1 would make the surface metal.
    QJsonObject pbr{{"baseColorFactor", numbers({clamp01(m.diffuse.x), clamp01(m.diffuse.y),
                                                 clamp01(m.diffuse.z), clamp01(m.opacity)})},
                    {"metallicFactor", 0.0},
                    {"roughnessFactor", 1.0}};
    QJsonObject extras;
    if (options.textures && !m.diffuseName.empty()) {
        // Where the model's textures were looked up when it was loaded.
        const std::vector<CModelResources> &made = systems.models.resources;
        // A negative model index turns into a huge unsigned number, fails the bound and gives an
        // empty folder.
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
    // Keyed is tested first, so a material that is both keyed and blended is cut out. With a
    // cutoff of 0.5, texels the colour key made transparent are discarded and the others drawn
    // solid.
    if (m.keyed()) {
        material["alphaMode"] = QStringLiteral("MASK");
        material["alphaCutoff"] = 0.5;
    } else if (m.blended()) {
        material["alphaMode"] = QStringLiteral("BLEND");
    }
    if (m.flags & MATERIAL_TWO_SIDED)
        material["doubleSided"] = true;
    // Core glTF cannot express the effects from here on, so they are kept as extras.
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
    doc.materials.append(material);
    materialByIndex[key] = doc.materials.size() - 1;
    return doc.materials.size() - 1;
}

// Builds an indexed mesh for one level of detail, with a primitive per face group that has faces,
// and returns its number or -1 when nothing can be made. Without colours the result is shared
// between calls; with colours a new mesh is built each time, since the colours are not part of the
// key.
int CGltfGeometry::meshOf(const C4dsModel &model, int modelIndex, std::size_t meshIndex, std::size_t lodIndex,
                          const std::vector<std::uint8_t> *colours)
{
    const C4dsMesh *source = model.geometrySource(meshIndex);
    if (!source || lodIndex >= source->standard.lods.size())
        return -1;
    // Shared geometry is stored once: keyed by the mesh that holds it.
    const std::size_t sourceIndex = static_cast<std::size_t>(source - model.meshes.data());
    const auto key = std::make_tuple(modelIndex, sourceIndex, lodIndex);
    if (!colours) {
        const auto known = meshByGeometry.find(key);
        if (known != meshByGeometry.end())
            return known->second;
    }
    const C4dsLod &lod = source->standard.lods[lodIndex];
    const std::size_t count = lod.vertices.size();
    // Vertices are charged against the joined form's limit, with one extra for the zero vertex
    // that may be needed, so 8 vertices count as 9. Once the limit is passed the flag stays set
    // and no new geometry is made, though meshes already stored are still returned.
    if (joinTooLarge || joinedVertices + count + 1 > GLTF_JOINED_VERTEX_LIMIT) {
        joinTooLarge = true;
        return -1;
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
    CGltfVertexLists lists;
    for (std::size_t i = 0; i < total; ++i)
        lists.add(i < count ? lod.vertices[i] : C4dsVertex());
    const int n = lists.count();
    QJsonObject attributes = vertexAttributes(lists);
    // A colour list too short for the vertices is ignored and the mesh goes without colours. A
    // stored 10, 20, 30 becomes 30, 20, 10 with full opacity; the fourth byte is not used.
    if (colours && colours->size() >= count * 4) {
        // Stored blue, green, red and a fourth byte per vertex.
        std::vector<std::uint8_t> rgba;
        rgba.reserve(total * 4);
        for (std::size_t i = 0; i < total; ++i) {
            if (i < count)
                rgba.insert(rgba.end(),
                            {(*colours)[i * 4 + 2], (*colours)[i * 4 + 1], (*colours)[i * 4], 255});
            else
                rgba.insert(rgba.end(), {0, 0, 0, 255});
        }
        attributes["COLOR_0"] =
            doc.addAccessor(rgba.data(), rgba.size(), n, UNSIGNED_BYTE, "VEC4", ARRAY_BUFFER);
    }
    QJsonArray primitives;
    for (const C4dsFaceGroup &group : lod.groups) {
        if (group.faces.empty())
            continue;
        // With 8 vertices, a corner naming 8 or more is sent to index 8, the zero vertex added
        // after them.
        auto index = [&](std::uint16_t i) {
            return i < count ? static_cast<std::uint32_t>(i) : static_cast<std::uint32_t>(count);
        };
        // The game's front faces turn the other way once mirrored.
        std::vector<std::uint32_t> corners;
        corners.reserve(group.faces.size() * 3);
        for (const C4dsFaceIndices &f : group.faces)
            corners.insert(corners.end(), {index(f.a), index(f.c), index(f.b)});
        int indices;
        // With 65535 vertices the highest index is 65534. One vertex more would need 65535, which
        // glTF reserves in 16-bit indices, so larger meshes use 32 bits.
        if (total <= 65535) {
            std::vector<std::uint16_t> small(corners.begin(), corners.end());
            indices = doc.addAccessor(small.data(), small.size() * 2, static_cast<int>(small.size()),
                                      UNSIGNED_SHORT, "SCALAR", ELEMENT_ARRAY_BUFFER);
        } else {
            indices = doc.addAccessor(corners.data(), corners.size() * 4, static_cast<int>(corners.size()),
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
    doc.meshes.append(QJsonObject{{"name", QString::fromStdString(model.meshes[meshIndex].name)},
                                  {"primitives", primitives}});
    const int mesh = doc.meshes.size() - 1;
    // A coloured mesh stays out of the table, or later uncoloured uses would show its colours.
    if (!colours)
        meshByGeometry[key] = mesh;
    return mesh;
}

// Makes a mesh of a single primitive from bare positions and faces, with no material and with
// normals and texture coordinates left at the vertex's defaults. Nothing is remembered, so each
// call adds a mesh.
int CGltfGeometry::volumeMeshOf(const std::string &name, const std::vector<CVector3> &vertices,
                                const std::vector<C4dsFaceIndices> &faces)
{
    const std::size_t count = vertices.size();
    bool pastTheEnd = false;
    for (const C4dsFaceIndices &f : faces)
        pastTheEnd = pastTheEnd || f.a >= count || f.b >= count || f.c >= count;
    // The extra zero vertex counts towards the limit, because the indices here are always 16-bit;
    // a larger volume is refused with -1.
    const std::size_t total = count + (pastTheEnd ? 1 : 0);
    if (faces.empty() || total == 0 || total > 65535)
        return -1;
    CGltfVertexLists lists;
    for (std::size_t i = 0; i < total; ++i) {
        C4dsVertex v;
        if (i < count)
            v.position = {vertices[i].x, vertices[i].y, vertices[i].z};
        lists.add(v);
    }
    std::vector<std::uint16_t> corners;
    corners.reserve(faces.size() * 3);
    // The cast loses nothing: the check above keeps each index in use below 65535.
    auto index = [&](std::uint16_t i) { return static_cast<std::uint16_t>(i < count ? i : count); };
    for (const C4dsFaceIndices &f : faces)
        corners.insert(corners.end(),
                       {index(f.a), index(f.c), index(f.b)}); // turned as the mirror turns them
    const int indices = doc.addAccessor(corners.data(), corners.size() * 2, static_cast<int>(corners.size()),
                                        UNSIGNED_SHORT, "SCALAR", ELEMENT_ARRAY_BUFFER);
    QJsonObject primitive{{"attributes", vertexAttributes(lists)}, {"indices", indices}, {"mode", 4}};
    doc.meshes.append(
        QJsonObject{{"name", QString::fromStdString(name)}, {"primitives", QJsonArray{primitive}}});
    return doc.meshes.size() - 1;
}
