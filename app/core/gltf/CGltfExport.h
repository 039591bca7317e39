#pragma once

#include "app/core/gltf/GltfDocument.h"
#include "app/core/gltf/GltfGeometry.h"
#include "app/core/gltf/GltfJoin.h"
#include "app/core/gltf/GltfMission.h"
#include "app/core/gltf/GltfModelNodes.h"
#include "math/CFaceIndices.h"
#include "math/CMatrix4.h"
#include "math/CVector3.h"

#include <QJsonArray>
#include <QJsonObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

class C4dsModel;
class CImage;
struct CLightmapLevel;
class C4dsModelInstance;
class CEngineSystems;
class CMission;
class CMissionRoles;
class CCacheObject;
class CSceneObject;
class C5dsAnimation;

// A game light's power as KHR_lights_punctual's intensity (type 1 point, 2 spot in
// candela, 3 directional in lux), chosen so that a renderer following the extension
// lights a white surface as the viewer does (directional: everywhere; point and spot:
// halfway along their range, where the game's linear fall-off and glTF's inverse
// square agree).
double photometricIntensity(std::uint32_t type, double power, double nearEnd, double farEnd);

struct CGltfOptions {
    bool allLods = false; // every level of detail, not only the most detailed
    bool textures = true; // the BMPs converted to PNG and embedded
    bool hidden = false;  // hidden objects and meshes too
    // The existing .glb or .gltf named may be replaced although no export wrote it (the
    // command line's --force; the window's save dialog asks first). Files beside a .gltf
    // are replaced only when the earlier export there names them as its own.
    bool overwrite = false;
    // A mission's check.bin, road.bin and tree.klz as line and triangle meshes.
    bool navigation = false;
    // A mission's placed static geometry joined, for tools that slow down with every
    // object (Blender's importer makes one per node): each cache group's placed models
    // as one mesh (a primitive per material) on the group's node, and each placed model's
    // frames as one mesh shared by every placement alike. The most detailed level only;
    // lightmapped, billboard and skinned frames stay nodes of their own, helper frames
    // (dummies, sectors, glows) are left out.
    bool merge = false;
};

// Writes what the engine loaded as glTF 2.0, as the viewer draws it: a model's meshes as
// nodes parented as in the 4DS, or a whole mission (the scene model, the objects that
// draw, the cache's placed models grouped by cache group, the lights), each distinct
// model's geometry stored once and referenced by every node that places it.
//
// The game's world is left-handed (the viewer mirrors x to draw it); glTF's is
// right-handed with Y up. Everything is mirrored in x the same way, so the file looks
// as the viewer shows it, and triangles are wound counter-clockwise as glTF expects.
struct CSelection;

class CGltfExport {
public:
    CGltfExport(CEngineSystems &systems, const CGltfOptions &options);
    // An animation to carry into the file, by the name of its file.
    using Animation = CGltfAnimation;
    // A model at the origin, with the animations played on it (one glTF animation each;
    // the frames they drive written as translation, rotation and scale).
    void addModel(const C4dsModelInstance &instance, const std::string &name,
                  const std::vector<Animation> &animations = {});
    // A loaded mission; `progress` hears 0 to 100. With `only`, just that part of it at
    // its world place: a scene model mesh with the meshes and objects under it, an object
    // (a redefinition: the mesh it redefines) with the objects under it, a cache group or
    // one placed model; the mission's ambient light and fog stay out.
    void addMission(const CMission &mission, const std::function<void(int percent)> &progress = {},
                    const CSelection *only = nullptr);
    // Writes .glb (one binary file) or .gltf (JSON with a .bin and PNGs beside it), by the
    // extension, to a temporary name renamed over the target; false with `error` set
    // when it cannot be written (nothing is left behind then). Refused, before anything
    // is written: a file (or companion) that is one of the export's own inputs, one that
    // is not a regular file (a link, a device, a FIFO), one inside a game data folder, and
    // an existing file that is not an earlier export unless the options allow
    // overwriting.
    bool write(const std::string &path, std::string &error);

    // Set from elsewhere (the window's Cancel) to stop the export: what is being added
    // stops at its next object, and write() then installs nothing and says so.
    const std::atomic<bool> *cancel = nullptr;
    bool cancelled() const { return cancel && cancel->load(); }

    // The game files the export was made from (never written over).
    std::vector<std::string> inputs;
    // The game data folders the export reads from, into which it never writes: the
    // folders the mission or model lie in (added by addMission and addModel) and any a
    // caller adds (the data folder it was told).
    std::vector<std::string> dataFolders;
    // Counts, for tools and tests.
    std::size_t meshCount() const { return static_cast<std::size_t>(doc.meshes.size()); }
    std::size_t nodeCount() const { return static_cast<std::size_t>(doc.nodes.size()); }

    // The most vertices the joined form (merge) holds: past it the export is refused
    // rather than made, since a model placed thousands of times would take gigabytes.
    static const std::uint64_t JOINED_VERTEX_LIMIT = GLTF_JOINED_VERTEX_LIMIT;

    // The x mirror every matrix of the file gets, and a matrix so mirrored as JSON.
    static CMatrix4 mirrored(const CMatrix4 &m);
    static QJsonArray matrixOf(const CMatrix4 &m);

private:
    using VertexLists = CGltfVertexLists;
    bool outputsAllowed(const std::vector<QString> &outputs, std::string &error) const;
    CEngineSystems &systems;
    CGltfOptions options;
    // The document and its buffer, as the parts add to them.
    CGltfDocument doc;
    // Its meshes, materials and pictures, each made once.
    CGltfGeometry geometry{doc, systems, options};
    // The joined form of a mission's static geometry (merge).
    CGltfJoin join{doc, geometry, systems, options};
    // Models' nodes with their skins and animations.
    CGltfModelNodes modelNodes{doc, geometry, join, systems, options};
    // A mission's parts.
    CGltfMissionParts missionParts{doc, geometry, join, modelNodes, systems, options};
};
