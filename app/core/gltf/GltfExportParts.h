#pragma once

// What the parts of the glTF export share: glTF's numbers, a few small helpers, and the
// vertex lists and joined geometry the parts build.

#include "app/core/LogicJson.h"
#include "app/core/gltf/CGltfExport.h"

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

namespace gltf {

constexpr int FLOAT = 5126, UNSIGNED_BYTE = 5121, UNSIGNED_SHORT = 5123, UNSIGNED_INT = 5125;
constexpr int ARRAY_BUFFER = 34962, ELEMENT_ARRAY_BUFFER = 34963;
constexpr double PI = 3.141592653589793;

inline void pad(std::vector<std::uint8_t> &bytes, std::uint8_t with = 0)
{
    while (bytes.size() % 4)
        bytes.push_back(with);
}

// A decoded picture as PNG bytes.
inline std::vector<std::uint8_t> pngOf(const CImage &image) { return ::pngOf(pictureOf(image)); }

inline QJsonArray numbers(std::initializer_list<double> values)
{
    QJsonArray out;
    for (double v : values)
        out.append(v);
    return out;
}

inline double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

inline CSelection selectionOf(const CSceneObject &object)
{
    CSelection s;
    s.kind = CSelection::OBJECT;
    s.object = &object;
    return s;
}

// A mesh whose first level is bound to joints: exported as a glTF skin.
inline bool skinnedMesh(const C4dsModel &model, std::size_t i)
{
    const C4dsMesh &mesh = model.meshes[i];
    return (mesh.visualType == VISUAL_TYPE_SINGLE_MESH || mesh.visualType == VISUAL_TYPE_SINGLE_MORPH) &&
           mesh.isVisual() && mesh.standard.instanceRef == 0 && !mesh.standard.lods.empty() &&
           !mesh.singleMesh.lods.empty() && !mesh.singleMesh.lods[0].bones.empty() &&
           mesh.standard.lods[0].vertices.size() <= 65535;
}

// The vertices of a mesh's most detailed level (of the mesh whose geometry it shares).
inline std::size_t lodVerticesOf(const C4dsModel &model, std::size_t mesh)
{
    const C4dsMesh *source = model.geometrySource(mesh);
    return source && !source->standard.lods.empty() ? source->standard.lods[0].vertices.size() : 0;
}

} // namespace gltf
