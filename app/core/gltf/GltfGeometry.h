#pragma once

#include "app/core/gltf/GltfDocument.h"
#include "formats/FourDs.h"
#include "math/CFaceIndices.h"
#include "math/CVector3.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

class C4dsModel;
class CEngineSystems;
class CImage;
struct CGltfOptions;
struct CLightmapLevel;

// The vertex lists of a primitive in glTF's terms: mirrored in x, unit normals (a
// normal that has no length points up), V flipped, anything not finite made 0; with
// the positions' bounds, which glTF asks for.
struct CGltfVertexLists {
    std::vector<float> positions, normals, uvs;
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    void add(const C4dsVertex &v)
    {
        const float p[3] = {-v.position.x, v.position.y, v.position.z};
        for (int k = 0; k < 3; ++k) {
            const float q = std::isfinite(p[k]) ? p[k] : 0.0f;
            positions.push_back(q);
            lo[k] = std::min(lo[k], q);
            hi[k] = std::max(hi[k], q);
        }
        float n[3] = {-v.normal.x, v.normal.y, v.normal.z};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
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
        uvs.push_back(1.0f - (std::isfinite(v.uv.y) ? v.uv.y : 0.0f));
    }
    int count() const { return static_cast<int>(positions.size() / 3); }
};

// A lightmap a mesh is drawn with: the level, and the colour of its atlas's gaps.
struct CGltfLightmap {
    const CLightmapLevel *level = nullptr;
    int number = 0;
    std::uint32_t fill = 0;
};

// The export's meshes, materials and pictures, each written into the document once and
// found again by what it was made from: a model's level, its material, a texture file.
// The most vertices the joined form (merge) holds: past it the export is refused rather
// than made, since a model placed thousands of times would take gigabytes.
constexpr std::uint64_t GLTF_JOINED_VERTEX_LIMIT = 16u * 1024u * 1024u;

class CGltfGeometry {
public:
    CGltfGeometry(CGltfDocument &document, CEngineSystems &engine, const CGltfOptions &chosen)
        : doc(document), systems(engine), options(chosen)
    {
    }
    // POSITION (with its bounds), NORMAL and TEXCOORD_0 accessors of the lists.
    QJsonObject vertexAttributes(const CGltfVertexLists &lists);
    int meshOf(const C4dsModel &model, int modelIndex, std::size_t mesh, std::size_t lod,
               const std::vector<std::uint8_t> *colours = nullptr);
    // A volume's faces (an occluder frame), positions only, no material.
    int volumeMeshOf(const std::string &name, const std::vector<CVector3> &vertices,
                     const std::vector<CFaceIndices> &faces);
    // A mesh of its own for a bitmap-lightmapped level: a vertex per face corner with the
    // lightmap's coordinates as TEXCOORD_1 and its atlas as the occlusion texture.
    int lightmappedMeshOf(const C4dsModel &model, int modelIndex, std::size_t mesh,
                          const CGltfLightmap &lightmap);
    int materialOf(const C4dsModel &model, int modelIndex, std::uint16_t material);
    // The image of the texture file at `path` (decoded once), or -1 when it cannot be read.
    int imageOf(const std::string &path);
    // A picture as an image and a texture of its own; the texture's number.
    int addPicture(const CImage &image, const std::string &name);

    std::vector<std::vector<std::uint8_t>> pngs; // by image
    std::uint64_t joinedVertices = 0;            // vertices stored so far, joined or not
    bool joinTooLarge = false;                   // a join would have passed GLTF_JOINED_VERTEX_LIMIT

private:
    CGltfDocument &doc;
    CEngineSystems &systems;
    const CGltfOptions &options;
    std::map<std::tuple<int, std::size_t, std::size_t>, int> meshByGeometry;
    std::map<std::pair<int, int>, int> materialByIndex;
    std::map<std::pair<int, int>, int> lightmappedMaterial; // (material, atlas texture)
    std::map<std::string, int> imageByPath;
};
