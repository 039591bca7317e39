#pragma once

#include "app/core/gltf/GltfDocument.h"
#include "app/core/gltf/GltfGeometry.h"
#include "math/CMatrix4.h"
#include "math/CVector3.h"

#include <QJsonArray>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class C4dsModelInstance;
class CEngineSystems;
struct CGltfOptions;

// Geometry being joined (merge): a vertex list and corners per glTF material.
struct CGltfJoined {
    // Two vertex lists, shared by the primitives drawn from them: the frames without a
    // lightmap, and those with one (their colours, RGBA per vertex, beside them).
    CGltfVertexLists lists[2];
    std::vector<std::uint8_t> colours;
    // Corners into one of the lists, by glTF material (-1 for none) and list.
    std::map<std::pair<int, bool>, std::vector<std::uint32_t>> corners;
    QJsonArray frames; // the names of what was joined
};

// The joined form of a mission's static geometry (merge): the frames a plan joins, each
// placed model's stored once for every placement alike, or joined by the square of the
// ground they stand in.
class CGltfJoin {
public:
    CGltfJoin(CGltfDocument &document, CGltfGeometry &shapes, CEngineSystems &engine,
              const CGltfOptions &chosen)
        : doc(document), geometry(shapes), systems(engine), options(chosen)
    {
    }
    // Which of an instance's frames a merge joins (1), leaves out (2) or keeps as nodes of
    // their own (0).
    std::vector<int> joinPlan(const C4dsModelInstance &instance,
                              const std::map<std::size_t, CGltfLightmap> &lightmaps) const;
    // Adds frame i of the instance to `joined`, moved by `to` from the model's space;
    // false when it had no faces.
    bool joinFrame(CGltfJoined &joined, const C4dsModelInstance &instance, std::size_t i, const CMatrix4 &to,
                   const std::map<std::size_t, CGltfLightmap> &lightmaps);
    // Adds the frames the plan joins to `joined`, moved by `to` from the model's space.
    void joinInto(CGltfJoined &joined, const C4dsModelInstance &instance, const std::vector<int> &plan,
                  const CMatrix4 &to, const std::map<std::size_t, CGltfLightmap> &lightmaps);
    int joinedMeshOf(const CGltfJoined &joined, const std::string &name);
    // A placed model's joined frames (merge), stored once for every placement alike, or
    // -1; `plan` says which frames it holds.
    int joinedModelOf(const C4dsModelInstance &instance, const std::vector<int> &plan,
                      const std::map<std::size_t, CGltfLightmap> &lightmaps);
    // Whether an instance's model is loaded and matches it.
    bool ready(const C4dsModelInstance &instance) const;
    // Geometry joined by the square of the ground it stands in (merge), by the square's
    // column and row.
    static constexpr float JOIN_CELL = 64.0f;
    using Cells = std::map<std::pair<int, int>, CGltfJoined>;
    // The frames the plan joins (or frame `only` alone), moved by `world` from the model's
    // space, into the square `where` stands in; `name` is what the square's extras call
    // them.
    void joinInCell(Cells &cells, const CVector3 &where, const C4dsModelInstance &instance,
                    const CMatrix4 &world, const std::vector<int> &plan,
                    const std::map<std::size_t, CGltfLightmap> &lightmaps, const QString &name,
                    std::size_t only = SIZE_MAX);
    // A node per square under `parent`, named after `prefix` and the square, at the
    // square's middle; the squares are used up.
    void addCells(int parent, const std::string &prefix, Cells &cells);

private:
    CGltfDocument &doc;
    CGltfGeometry &geometry;
    CEngineSystems &systems;
    const CGltfOptions &options;
    std::map<std::string, int> joinedByShape;
};
