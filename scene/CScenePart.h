#pragma once

#include "render/CSystems.h"

#include <string>

class C4dsModelInstance;
class CModels;
class CRenderContext;
class CScene;
class CSceneNode;
class COctreeNode;

// The engine systems every scene-side object may need, the models system besides;
// objects are made by copying a prototype that already carries them.
struct CSceneContext : CSystems {
    CModels *models = nullptr;
};

// The steps scene objects and cache objects go through while a mission loads, in the
// order CMissions::load takes them, under its log lines:
//   "Loading: ...scene2.bin..."   objects: LINK, then PLACE and SECTORS down each
//                                 tree, then LENS_TAGS
//   "Loading: ...cache.bin..."    cache groups: PLACE (each member, then the group's box)
//                                 objects: HIDE_CHILDREN
//   "Generating lights..."        objects: LIGHT down each tree; cache groups: LIGHT
//   "Generating lightmaps..."     objects: LIGHTMAPS
enum class LoadStep { LINK, PLACE, SECTORS, HIDE_CHILDREN, LENS_TAGS, LIGHTMAPS, LIGHT };

// A part of a mission's scene (the scene, its objects, the cache and its objects) and
// the context the parts share: the systems they load and draw with.
class CScenePart {
public:
    virtual ~CScenePart() = default;
    CScenePart() = default;
    CScenePart(const CScenePart &) = default;
    CScenePart &operator=(const CScenePart &) = default;

    virtual int init() { return 0; }
    virtual void applySettings() {}

    void setup(const CSceneContext &systems, C4dsModelInstance *sceneModel, CSceneNode *rootNode,
               COctreeNode *octree);
    void setRenderState(CRenderContext *state);
    void log(const std::string &line) const;
    // game path + "\models\" + the file title of `name` + ".4ds"
    std::string modelPath(const std::string &name) const;
    // game path + "\anims\" + the file title of `name` + ".5ds": where the animation a
    // model asks for is looked for (the game's own folder is not known for certain).
    std::string animationPath(const std::string &name) const;

    CSceneContext context;
    CRenderContext *renderState = nullptr;
    C4dsModelInstance *sceneModel = nullptr;
    CSceneNode *rootNode = nullptr;
    COctreeNode *octree = nullptr;
    int openMode = 0;
};
