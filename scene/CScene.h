#pragma once

#include "models/C4dsModel.h"
#include "render/CImageAtlas.h"
#include "scene/COctreeNode.h"
#include "scene/CSceneNode.h"
#include "scene/CScenePart.h"

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

enum { OBJECT_TYPE_LIGHT = 2 };
enum { LINK_NONE = 0, LINK_SCENE_MESH = 1, LINK_OBJECT = 2, LINK_OBJECT_MESH = 3 };

// One object of scene2.bin. Its values point into its chunk of the scene's tree; a
// null pointer means the chunk was absent, a null objectType marks a redefinition of
// a mesh of the scene model. It loads with the systems of its scene.
class CSceneObject {
public:
    void fill(const CSceneNode &chunk);
    void process(LoadStep step);
    bool typed() const { return objectType != nullptr; }
    std::string nameText() const { return name ? *name : std::string(); }

    CScene *scene = nullptr;
    const std::uint32_t *objectType = nullptr;
    const std::string *name = nullptr, *parentName = nullptr, *modelName = nullptr;
    const CVector3 *position = nullptr, *scale = nullptr;
    const CQuaternion *rotation = nullptr;
    bool hidden = false;
    const std::string *tag = nullptr;
    const float *lensValue1 = nullptr, *lensValue2 = nullptr;
    const std::uint32_t *lightType = nullptr;
    const CVector3 *lightColor = nullptr;
    const float *lightPower = nullptr, *coneInner = nullptr, *coneOuter = nullptr, *rangeNear = nullptr,
                *rangeFar = nullptr;
    std::vector<const std::string *> lightSectors;
    const CSceneLightmap *lightmap = nullptr;
    const CSceneVolume *occluder = nullptr, *area = nullptr;
    C4dsModelInstance instance;
    CSceneObject *realParent = nullptr;
    int linkType = LINK_NONE;
    // -1 until linked to a mesh: an object hung on another object names no mesh.
    int parentMeshIndex = -1;
    std::vector<CSceneObject *> children;
    // The model instance whose mesh `parentMeshIndex` this object hangs on (or, for a
    // redefinition, redefines): the scene model's, a parent object's, or none.
    C4dsModelInstance *parentInstance() const;

private:
    void link();
    void transformsAndModels();
    // PLACE, SECTORS and LIGHT: this object, then what hangs under it, depth first.
    void processTree(LoadStep step);
    void insertIntoOctree();
    void sectors();
    void hideChildren();
    void lensTags();
    const C4dsModel *modelOf(const C4dsModelInstance *instance) const;
};

// The scene of one mission: the chunk tree of its scene2.bin and the objects built
// from it.
class CScene : public CScenePart {
public:
    CScene();
    CScene(const CScene &) = delete;
    CScene &operator=(const CScene &) = delete;

    int init() override;
    void applySettings() override;
    int load(const std::string &path, int mode);
    // The two halves of load: the chunk tree read (and the models it names handed to
    // the workers), then the objects built from it.
    int readTree(const std::string &path, int mode);
    void build();
    // The first object of the list before `self` named `name` (typed ones only, if so
    // asked): status 0; none before it: status 3 (2 when `self` is not in the list).
    // Looked up through an index of the names, built at the first call after the list
    // changed, so linking a scene of n objects takes n lookups, not n scans.
    CSceneObject *findObject(const std::string &name, bool typedOnly, const CSceneObject *self, int *status);
    std::string sectorAt(const CVector3 &point) const;
    void drawBackdrop(int pass);

    void buildLights();
    void applyLights(C4dsModelInstance *instance, int mesh);
    void applyLight(const CSceneObject &light, C4dsModelInstance *instance, int mesh);
    void applyLightmaps(C4dsModelInstance *instance, int mesh, CSceneObject *owner);
    void applyLightmap(const CSceneObject &object, C4dsModelInstance *instance, int mesh);
    // Scene model meshes hidden by objects: every object of `list` whose parent mesh
    // is i and that is hidden hides mesh i of `instance`.
    void hideMeshes(C4dsModelInstance *instance, const std::vector<CSceneObject *> &list);

    std::string path;
    int result = 1;
    CSceneNode root;
    COctreeNode octreeRoot;
    std::list<CSceneObject> objects; // a list: the other lists point into it
    std::vector<CSceneObject *> baseObjects, primaryObjects, backdropObjects;
    std::vector<std::pair<std::string, CAabb>> sectors;
    std::vector<CSceneObject *> lights;
    CSceneObject prototype;

private:
    struct NameEntry {
        std::size_t first = SIZE_MAX, firstTyped = SIZE_MAX; // places in the list
        CSceneObject *object = nullptr, *typedObject = nullptr;
    };
    std::unordered_map<std::string, NameEntry> objectsByName;
    std::unordered_map<const CSceneObject *, std::size_t> placeOfObject;
    std::size_t indexedObjects = SIZE_MAX;
    void applyViewDistance();
    void buildObjects();
    void prefetchModels();
};

bool isSectorLinkName(const std::string &name);

// The way a light placed by `world` shines: its own +z in the world, unit length.
// (A spot's cone is tested against the opposite, from the light back along its axis.)
CVector3 lightDirectionOf(const CMatrix4 &world);

// One level of detail of a lightmap level laid out for a mesh level: the atlas of its
// pictures (vertex colours become a small picture per face) and its coordinates, two per
// face corner, faces in the order of the mesh level's face groups. False, with the end of
// the error line in `problem`, when the lightmap does not match the mesh. `fill` is the
// colour of the atlas where no picture lies.
bool buildLightmapAtlas(const CLightmapLevel &level, const CLightmapLod &lod, const C4dsLod &mesh,
                        std::uint32_t fill, CImageAtlas &atlas, std::vector<float> &coordinates,
                        std::string &problem);
