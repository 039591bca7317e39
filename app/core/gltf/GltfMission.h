#pragma once

#include "app/core/gltf/GltfDocument.h"
#include "app/core/gltf/GltfGeometry.h"
#include "app/core/gltf/GltfJoin.h"
#include "app/core/gltf/GltfModelNodes.h"

#include <QJsonArray>
#include <QJsonObject>

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

class C4dsModelInstance;
class CCacheObject;
class CEngineSystems;
class CMission;
class CMissionRoles;
class CSceneObject;
struct CGltfOptions;
struct CSelection;

// A loaded mission in the document: the scene model, the objects that draw with their
// lights, the cache's placed models by cache group, the mission's logic in the nodes'
// and the scene's extras, and its navigation when asked for.
class CGltfMissionParts {
public:
    CGltfMissionParts(CGltfDocument &document, CGltfGeometry &shapes, CGltfJoin &joined,
                      CGltfModelNodes &nodes, CEngineSystems &engine, const CGltfOptions &chosen)
        : doc(document), geometry(shapes), join(joined), modelNodes(nodes), systems(engine), options(chosen)
    {
    }
    // The mission, or with `only` just that part of it at its world place; `progress`
    // hears 10 to 90; stops at the next object once `cancel` is set.
    void add(const CMission &mission, const std::function<void(int percent)> &progress,
             const CSelection *only, const std::atomic<bool> *cancel);

private:
    bool cancelled() const { return cancel && cancel->load(); }
    struct Wanted;
    struct Steps;
    static Wanted wantedOf(const CMission &mission, const CSelection *only);
    void addSceneModel(const CMission &mission, const Wanted &wanted);
    void addLight(const CSceneObject &object, int parent, bool everyLight);
    void addSceneObjects(const CMission &mission, const Wanted &wanted, Steps &steps);
    void addCache(const CMission &mission, const Wanted &wanted, Steps &steps);
    std::map<std::size_t, CGltfLightmap> lightmapsOf(const C4dsModelInstance &instance,
                                                     const std::vector<CSceneObject *> &owners) const;
    // Nodes under `parent` for the frames the plan keeps apart.
    void addApart(int parent, const C4dsModelInstance &instance,
                  const std::map<std::size_t, CGltfLightmap> &lightmaps, const std::vector<int> &plan);
    using Cells = CGltfJoin::Cells;
    // A placed model as a node under `parent` with its frames' nodes (and the animation
    // it plays by itself, if any).
    void addPlacedNodes(int parent, const CCacheObject &placed, const std::string &groupName);
    void addLogic(const CMission &mission);
    void placeActor(int actor, int parent, const C4dsModelInstance &instance);
    // The logic of the mission being exported, for the nodes' extras.
    const CMissionRoles *roles = nullptr;

    const std::atomic<bool> *cancel = nullptr;
    QJsonArray ambientLights; // a mission's, for the scene's extras
    QJsonObject sceneFog;
    CGltfDocument &doc;
    CGltfGeometry &geometry;
    CGltfJoin &join;
    CGltfModelNodes &modelNodes;
    CEngineSystems &systems;
    const CGltfOptions &options;
};
