#pragma once

#include "app/core/gltf/GltfDocument.h"
#include "app/core/gltf/GltfGeometry.h"
#include "app/core/gltf/GltfJoin.h"
#include "math/CMatrix4.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

class C4dsModel;
class C4dsModelInstance;
class C5dsAnimation;
class CEngineSystems;
struct CGltfOptions;

// An animation to carry into the file, by the name of its file.
struct CGltfAnimation {
    std::string name;
    const C5dsAnimation *animation = nullptr;
};

// A model's frames as nodes parented as in the model, with their meshes, the skins of
// a lone model's skinned levels, and the animations played on them.
class CGltfModelNodes {
public:
    CGltfModelNodes(CGltfDocument &document, CGltfGeometry &shapes, CGltfJoin &joined, CEngineSystems &engine,
                    const CGltfOptions &chosen)
        : doc(document), geometry(shapes), join(joined), systems(engine), options(chosen)
    {
    }
    // The nodes of an instance's meshes under `parent`, parented as in the model.
    void addModelNodes(int parent, const C4dsModelInstance &instance,
                       const std::map<std::size_t, CGltfLightmap> &lightmaps = {},
                       const std::vector<bool> *keep = nullptr);
    // A local matrix as glTF's translation, rotation and scale, mirrored as matrixOf
    // mirrors it (rotation as x, y, z, w).
    static void partsOf(const CMatrix4 &m, double t[3], double q[4], double s[3]);
    void addAnimation(const C4dsModel &model, const CGltfAnimation &animation);
    // A placed model that plays its own animation (a mission's turning sign): its frames
    // the animation moves are written as parts (before its nodes are added), and the
    // animation on its nodes (after), named after `owner` and the animation's file.
    bool markOwnAnimation(const C4dsModelInstance &instance);
    void addOwnAnimation(const C4dsModelInstance &instance, const std::string &owner);
    // A skinned level as a glTF skin: the level's vertices at rest in the model's space on
    // a root node of its own (glTF ignores a skinned mesh's parents), bound to the
    // frames' nodes with JOINTS_0 / WEIGHTS_0, inverse bind matrices from the rest pose.
    void addSkin(const C4dsModel &model, int modelIndex, const C4dsModelInstance &instance, std::size_t mesh);
    // Set while a lone model is added: its skinned meshes become glTF skins.
    bool skinning = false;
    // While a model's nodes are added: its frames that an animation drives (written as
    // parts, not as a matrix), and the node each frame became.
    std::vector<bool> animatedMeshes;
    std::vector<int> nodeOfMesh;

private:
    CGltfDocument &doc;
    CGltfGeometry &geometry;
    CGltfJoin &join;
    CEngineSystems &systems;
    const CGltfOptions &options;
};
