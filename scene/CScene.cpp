// The scene of a mission: objects from scene2.bin, their links, transforms and
// sectors, the backdrop pass, and the lights and lightmaps applied at load.

#include "scene/CScene.h"

#include "engine/CLogger.h"
#include "engine/CProgress.h"
#include "engine/TextHelpers.h"
#include "math/CFrustum.h"
#include "math/Numbers.h"
#include "models/ArrayBinding.h"
#include "models/CModels.h"
#include "render/CGlExtensions.h"
#include "render/CImageAtlas.h"
#include "render/CRenderer.h"
#include "render/GlPlatform.h"

#include "render/GlCalls.h"

#include <algorithm>
#include <cmath>

// Turns the node tree read from a mission into linked, placed and lit objects. load() reads the
// tree, then fills one CSceneObject per object node with pointers into that tree, so the tree must
// outlive the objects. link() resolves names into three root lists and per-object children, and
// processTree() carries transforms, sectors and light down from those roots. Lights depend on the
// world matrices and sector names found by placing, and lightmaps on the ambient light that the
// lights leave in each lod, so the order is link, place, light, lightmap. findObject() and
// sectorAt() answer the lookups in between.
CVector3 lightDirectionOf(const CMatrix4 &W)
{
    // Computed along -z, as the shader's spot vector is, and turned round: negation
    // is exact, so both agree to the bit.
    const CVector3 behind = CVector3::transformed(CVector3(0, 0, -1), W);
    // Taking the translation off again leaves only the turned axis. With no rotation and a
    // translation of (5, 0, 0), the point is (5, 0, -1), the difference (0, 0, -1), and the result
    // points along +z.
    float dx = behind.x - W.m[12], dy = behind.y - W.m[13], dz = behind.z - W.m[14];
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A matrix that collapses the axis, such as one with zero scale, gives length 0. Skipping the
    // division then returns a zero vector rather than NaN.
    if (length > 0) {
        dx /= length;
        dy /= length;
        dz /= length;
    }
    return CVector3(-dx, -dy, -dz);
}

// These names mean that something hangs under no mesh or object: link() makes such an object a
// primary root, and transformsAndModels() detaches such a mesh. "Backdrop sector" is left out
// because link() must also mark the instance for it.
bool isSectorLinkName(const std::string &name)
{
    return name.empty() || name == "Primary sector" || name == "Omni sector" || name == "Near sector";
}

namespace {
// A missing name reads as empty, which isSectorLinkName() accepts, so a typed object without a
// parent becomes a primary root and not an error.
std::string textOf(const std::string *text) { return text ? *text : std::string(); }
} // namespace

// ---------------------------------------------------------------- objects

void CSceneObject::fill(const CSceneNode &chunk)
{
    // The members receive addresses inside the chunk, not copies. A value whose node has an
    // unexpected size is ignored, so its member keeps what the prototype gave it; users therefore
    // test for null. When a node type repeats, the last accepted one wins, except for light
    // sectors, which add up.
    for (const CSceneNode &c : chunk.children) {
        switch (c.type) {
        case NODE_OBJECT_TYPE:
            if (c.size == 10)
                objectType = &c.words[0];
            break;
        case NODE_NAME: name = &c.text; break;
        case NODE_POSITION:
            if (c.size == 18)
                position = &c.vector;
            break;
        case NODE_ROTATION:
            if (c.size == 22)
                rotation = &c.rotation;
            break;
        case NODE_SCALE:
            if (c.size == 18)
                scale = &c.vector;
            break;
        case NODE_PARENT:
            // The parent's name sits one level down, as a name node inside the parent node.
            // Without it parentName stays as it was.
            if (const CSceneNode *n = c.firstChild(NODE_NAME))
                parentName = &n->text;
            break;
        case NODE_MODEL:
            modelName = &c.text;
            // Loaded this early because link() looks up meshes by name in the models of other
            // objects. Setting up the instance waits for transformsAndModels(), when its matrices
            // are known.
            if (scene->context.models)
                scene->context.models->loadModel(scene->modelPath(c.text), scene->openMode, &instance);
            break;
        case NODE_HIDDEN:
            if (c.size == 6)
                hidden = true;
            break;
        case NODE_TAG:
            if (c.size == 10)
                tag = &c.text;
            break;
        case NODE_LIGHT:
            for (const CSceneNode &l : c.children) {
                switch (l.type) {
                case NODE_LIGHT_TYPE:
                    if (l.size == 10)
                        lightType = &l.words[0];
                    break;
                case NODE_LIGHT_COLOR:
                    if (l.size == 18)
                        lightColor = &l.vector;
                    break;
                case NODE_LIGHT_POWER:
                    if (l.size == 10)
                        lightPower = &l.values[0];
                    break;
                case NODE_LIGHT_CONE:
                    if (l.size == 14) {
                        coneInner = &l.values[0];
                        coneOuter = &l.values[1];
                    }
                    break;
                case NODE_LIGHT_RANGE:
                    if (l.size == 14) {
                        rangeNear = &l.values[0];
                        rangeFar = &l.values[1];
                    }
                    break;
                // A light may name several sectors, and applyLight() lets it reach a mesh in any
                // one of them. With no name it reaches nothing.
                case NODE_LIGHT_SECTOR: lightSectors.push_back(&l.text); break;
                default: break;
                }
            }
            break;
        case NODE_OCCLUDER:
            // The node keeps ownership of the volume, and the object only borrows it, as it does
            // the area and the lightmap below.
            if (c.volume)
                occluder = c.volume.get();
            break;
        case NODE_AREA:
            if (c.volume)
                area = c.volume.get();
            break;
        case NODE_LIGHTMAP:
            if (c.lightmap)
                lightmap = c.lightmap.get();
            break;
        case NODE_LENS:
            for (const CSceneNode &l : c.children) {
                if (l.size != 10)
                    continue;
                if (l.type == NODE_LENS_VALUE_1)
                    lensValue1 = &l.values[0];
                else if (l.type == NODE_LENS_VALUE_2)
                    lensValue2 = &l.values[0];
            }
            break;
        default: break;
        }
    }
}

// Gathers every reason a model cannot be used into one null: no model store, no instance, an index
// that is negative or past the end, or a model that did not load properly. Callers then need a
// single test.
const C4dsModel *CSceneObject::modelOf(const C4dsModelInstance *of) const
{
    CModels *models = scene->context.models;
    if (!models || !of || of->modelIndex < 0 ||
        static_cast<std::size_t>(of->modelIndex) >= models->models.size())
        return nullptr;
    const C4dsModel &model = models->models[of->modelIndex];
    return model.result == MODEL_OK ? &model : nullptr;
}

// Gives the instance that parentMeshIndex counts into. A link to a whole object yields null on
// purpose, since no mesh is involved; such children read realParent directly.
C4dsModelInstance *CSceneObject::parentInstance() const
{
    if (linkType == LINK_SCENE_MESH)
        return scene->sceneModel;
    if (linkType == LINK_OBJECT_MESH && realParent)
        return &realParent->instance;
    return nullptr;
}

// The first three steps walk the whole subtree, so they are to be started on roots only. Starting
// them on each object would handle a child once for every ancestor, adding its lights and its
// octree entry repeatedly. The other steps touch this object alone and are run for each object
// separately.
void CSceneObject::process(LoadStep step)
{
    switch (step) {
    case LoadStep::PLACE:
    case LoadStep::SECTORS:
    case LoadStep::LIGHT: processTree(step); return;
    default: break;
    }
    CProgress::tick();
    switch (step) {
    case LoadStep::LINK: link(); break;
    case LoadStep::HIDE_CHILDREN: hideChildren(); break;
    case LoadStep::LENS_TAGS: lensTags(); break;
    case LoadStep::LIGHTMAPS:
        // Mesh -1 stands for all meshes, and passing this as owner makes the object's own children
        // the candidates, not the scene's base objects.
        if (scene)
            scene->applyLightmaps(&instance, -1, this);
        break;
    default: break;
    }
}

void CSceneObject::processTree(LoadStep step)
{
    // Depth first through the children, each object before what hangs under it, walked
    // with a list of our own: a file may hang hundreds of thousands of objects one under
    // the other, deeper than any thread's stack.
    auto own = [step](CSceneObject *object) {
        CProgress::tick();
        switch (step) {
        case LoadStep::PLACE: object->transformsAndModels(); break;
        case LoadStep::SECTORS: object->sectors(); break;
        case LoadStep::LIGHT:
            // An untyped object only redefines a mesh of another instance, so it is passed over
            // here; that mesh is lit along with the instance it belongs to.
            if (object->scene && object->typed() && object->modelName)
                object->scene->applyLights(&object->instance, -1);
            break;
        default: break;
        }
    };
    // One level of the walk: the object and the index of its next unvisited child.
    struct Visit {
        CSceneObject *object;
        std::size_t next;
    };
    std::vector<Visit> path{{this, 0}};
    // The loop handles only children, so the starting object is done here. For A with children B
    // and C, the step runs on A, B, C, while the octree receives B, C, A.
    own(this);
    while (!path.empty()) {
        CSceneObject *object = path.back().object;
        // The index is advanced in place and both values are copied out before push_back, which
        // may move the elements of path and would leave a reference dangling.
        const std::size_t next = path.back().next++;
        if (next < object->children.size()) {
            CSceneObject *child = object->children[next];
            own(child);
            path.push_back({child, 0});
            continue;
        }
        // Placed into the octree once what hangs under it is placed.
        if (step == LoadStep::PLACE)
            object->insertIntoOctree();
        path.pop_back();
    }
}

// Instances marked as backdrop stay out, since drawBackdrop() works from its own list. An object
// with no model, occluder or area has nothing to be found in the tree, though its children are
// still inserted on their own.
void CSceneObject::insertIntoOctree()
{
    if (!instance.backdrop && (modelName || occluder || area) && scene)
        scene->octreeRoot.insert(&instance, true);
}

// Tries the targets in a fixed order: a sector, the backdrop, a mesh of the scene model, a whole
// object, then "object.mesh". A typed object is linked by its parent's name. An untyped one is
// linked by its own name, because it stands for an existing mesh that it redefines.
void CSceneObject::link()
{
    const std::string linkName = typed() ? textOf(parentName) : textOf(name);
    if (isSectorLinkName(linkName)) {
        scene->primaryObjects.push_back(this);
        return;
    }
    if (linkName == "Backdrop sector") {
        instance.backdrop = 1;
        scene->backdropObjects.push_back(this);
        return;
    }
    // Zero means resolved, and any other value sends the search on to the next kind of target. It
    // stays 1 when the scene model is unusable and becomes 2 when that model lacks the mesh.
    int status = 1;
    if (const C4dsModel *model = modelOf(scene->sceneModel)) {
        int index = -1;
        if (model->findMesh(linkName, &index)) {
            linkType = LINK_SCENE_MESH;
            parentMeshIndex = index;
            // Base objects hang on the scene model. Besides being roots for placing, they are the
            // lightmap candidates when applyLightmaps() is given no owner.
            scene->baseObjects.push_back(this);
            status = 0;
        } else {
            status = 2;
        }
    }
    if (typed() && status != 0) {
        // Only objects earlier in the list can be returned. Parents therefore always precede their
        // children, links cannot form a cycle, and the walk in processTree() ends.
        if (CSceneObject *found = scene->findObject(linkName, true, this, &status)) {
            linkType = LINK_OBJECT;
            realParent = found;
            found->children.push_back(this);
            // One pass is enough to hand the mark down through any depth, because the parent comes
            // earlier in the list and has already been linked.
            if (found->instance.backdrop)
                instance.backdrop = 1;
        }
    }
    if (status != 0) {
        // Split at the last dot, so object names may contain dots themselves: "car.v1.door" gives
        // object "car.v1" and mesh "door". Without a dot the whole text is the object and the mesh
        // name is empty.
        const std::size_t dot = linkName.find_last_of('.');
        const std::string objectPart = dot == std::string::npos ? linkName : linkName.substr(0, dot);
        const std::string meshPart = dot == std::string::npos ? std::string() : linkName.substr(dot + 1);
        // A typed object accepts only a typed owner, while an untyped one takes the first object
        // of that name. Success sets status to 0, so the branches below must raise it again when
        // the model or the mesh is missing.
        if (CSceneObject *found = scene->findObject(objectPart, typed(), this, &status)) {
            const C4dsModel *model = modelOf(&found->instance);
            int index = -1;
            if (!model) {
                status = 1;
            } else if (model->findMesh(meshPart, &index)) {
                linkType = LINK_OBJECT_MESH;
                parentMeshIndex = index;
                realParent = found;
                found->children.push_back(this);
                if (found->instance.backdrop)
                    instance.backdrop = 1;
                status = 0;
            } else {
                status = 2;
            }
        }
    }
    // A failed link is logged but the object is kept as a primary root. If typed it is then placed
    // by its local matrix alone; if untyped it has no target mesh and overrides nothing.
    if (status != 0) {
        realParent = nullptr;
        linkType = LINK_NONE;
        scene->primaryObjects.push_back(this);
        scene->log(std::string("ERROR: Invalid scene object ") + (typed() ? "" : "redefinition ") +
                   "link: object: \"" + (name ? *name : std::string("<object without name>")) +
                   "\", parent: \"" + (parentName ? *parentName : std::string("<object without parent>")) +
                   "\"!");
    }
}

// A typed object gets matrices of its own, built on its parent's. An untyped one writes into a
// mesh of the instance it is linked to. The parent must be done first, which the order in
// processTree() provides.
void CSceneObject::transformsAndModels()
{
    CModels *models = scene->context.models;
    if (!typed()) {
        C4dsModelInstance *target = parentInstance();
        const C4dsModel *model = modelOf(target);
        // The index is checked against both lists, because the mesh is read from the model and
        // written in the instance.
        if (name && model && parentMeshIndex >= 0 &&
            static_cast<std::size_t>(parentMeshIndex) < model->meshes.size() &&
            static_cast<std::size_t>(parentMeshIndex) < target->meshes.size()) {
            const C4dsMesh &mesh = model->meshes[parentMeshIndex];
            target->meshes[parentMeshIndex].overridden = 1;
            // Whatever the object leaves out is taken from the model's mesh, so one that gives
            // only a position keeps the mesh's rotation and scale.
            CMatrix4::compose(position ? position : &mesh.position, rotation ? rotation : &mesh.rotation,
                              scale ? scale : &mesh.scale, &instance.localMatrix);
            if (linkType == LINK_SCENE_MESH && parentName) {
                int index = -1;
                // setMeshParent() takes 0 for no parent and otherwise the mesh index plus one, so
                // the mesh at index 4 is passed as 5. A name that matches no mesh leaves the
                // parent unchanged.
                if (isSectorLinkName(*parentName))
                    model->setMeshParent(target, parentMeshIndex, 0);
                else if (model->findMesh(*parentName, &index))
                    model->setMeshParent(target, parentMeshIndex, static_cast<std::uint32_t>(index + 1));
            }
            if (position || rotation || scale)
                model->setMeshTransform(target, parentMeshIndex, &instance.localMatrix);
        }
    } else {
        CMatrix4::compose(position, rotation, scale, &instance.localMatrix, &instance.localInverse);
        const CMatrix4 *parentWorld = nullptr;
        // Hanging on a mesh uses that mesh's world matrix, not the one of the instance it belongs
        // to; a link to a whole object uses the instance's.
        if (linkType == LINK_SCENE_MESH || linkType == LINK_OBJECT_MESH) {
            C4dsModelInstance *from = parentInstance();
            if (from && parentMeshIndex >= 0 &&
                static_cast<std::size_t>(parentMeshIndex) < from->meshes.size())
                parentWorld = &from->meshes[parentMeshIndex].world;
        } else if (linkType == LINK_OBJECT && realParent) {
            parentWorld = &realParent->instance.worldMatrix;
        }
        if (parentWorld) {
            CMatrix4::multiply(parentWorld, &instance.localMatrix, &instance.worldMatrix,
                               &instance.worldInverse);
        } else {
            // With no parent, local space is world space, so both the matrix and its inverse are
            // taken over as they are.
            instance.worldMatrix = instance.localMatrix;
            instance.worldInverse = instance.localInverse;
        }
    }
    if (modelName && models) {
        models->loadModel(scene->modelPath(*modelName), scene->openMode, &instance);
        // A negative index means that no model was assigned, so there is nothing to set up. For a
        // typed object the world matrix already has its final value at this point.
        if (instance.modelIndex >= 0) {
            models->models[instance.modelIndex].setUpInstance(&instance);
            models->bindOwnAnimation(instance, scene->animationPath(*modelName), scene->openMode);
        }
    }
    // An object carrying both volumes becomes an occluder, as the area is looked at only in the
    // else branch. volumeKind tells them apart later: 1 for an occluder, 2 for an area.
    if (models && occluder) {
        models->buildVolume(&instance, occluder->vertices, occluder->faces);
        models->setVolumeBounds(&instance, occluder->vertices);
        std::copy(OCCLUDER_COLOR, OCCLUDER_COLOR + 4, instance.volumeColor);
        instance.volumeKind = 1;
    } else if (models && area) {
        models->buildVolume(&instance, area->vertices, area->faces);
        models->setVolumeBounds(&instance, area->vertices);
        instance.volumeColor[0] = 0.5f, instance.volumeColor[1] = 0, instance.volumeColor[2] = 0.5f;
        instance.volumeColor[3] = 1;
        instance.volumeKind = 2;
    }
}

// Picks the sector by the most direct source: a sector named as parent, the position when there is
// no parent, else the sector of the parent object or mesh. World matrices must be final, and a
// parent has to be handled before its children.
void CSceneObject::sectors()
{
    if (!typed())
        return;
    const std::string parentText = textOf(parentName);
    if (parentText == "Primary sector" || parentText == "Backdrop sector" || parentText == "Omni sector" ||
        parentText == "Near sector") {
        instance.sectorName = parentText;
    } else if (parentText.empty()) {
        const float *w = instance.worldMatrix.m;
        instance.sectorName = scene->sectorAt(CVector3(w[12], w[13], w[14]));
    } else if (linkType == LINK_OBJECT && realParent) {
        instance.sectorName = realParent->instance.sectorName;
    } else if (C4dsModelInstance *from = parentInstance()) {
        if (parentMeshIndex >= 0 && static_cast<std::size_t>(parentMeshIndex) < from->meshes.size())
            instance.sectorName = from->meshes[parentMeshIndex].sectorName;
    }
    if (const C4dsModel *model = modelOf(&instance)) {
        // The boxes found in this model are appended after the object's own lookup, so they can
        // catch only objects handled later, including its children.
        for (auto &sector : model->collectSectors(&instance, textOf(name)))
            scene->sectors.push_back(sector);
    }
}

// Runs on the owner of the meshes: each hidden child linked to one of them switches that mesh off
// in this instance.
void CSceneObject::hideChildren()
{
    if (typed() && modelName)
        scene->hideMeshes(&instance, children);
}

// Works only for an object linked to a mesh, since the values go into that mesh's lods. Either
// value may be missing, and its slot then keeps what it had.
void CSceneObject::lensTags()
{
    if (!tag || *tag != "LENS")
        return;
    C4dsModelInstance *from = parentInstance();
    if (!from || parentMeshIndex < 0 || static_cast<std::size_t>(parentMeshIndex) >= from->meshes.size())
        return;
    for (C4dsLodInstance &lod : from->meshes[parentMeshIndex].lods) {
        if (lensValue1)
            lod.glowValues[0] = *lensValue1;
        if (lensValue2)
            lod.glowValues[1] = *lensValue2;
    }
}

// ---------------------------------------------------------------- the scene

CScene::CScene() { octreeRoot.makeRoot(); }

// Must run before build(): each object starts as a copy of the prototype, and fill() uses the
// scene pointer without testing it.
int CScene::init()
{
    octreeRoot.setup(context, sceneModel, nullptr, nullptr);
    prototype.scene = this;
    return 0;
}

void CScene::applySettings() { octreeRoot.setRenderState(renderState); }

// The returned result is that of reading the tree; build() reports no status of its own.
int CScene::load(const std::string &filePath, int mode)
{
    readTree(filePath, mode);
    build();
    return result;
}

int CScene::readTree(const std::string &filePath, int mode)
{
    path = filePath;
    // Kept because build() loads models and animations later and passes the same mode.
    openMode = mode;
    result = loadSceneTree(root, context.filesystem, context.log, path, mode, -1);
    prefetchModels();
    return result;
}

void CScene::build()
{
    applyViewDistance();
    buildObjects();
}

// If several nodes give a distance, each call replaces the one before and the last stays. Without
// a camera nothing is set.
void CScene::applyViewDistance()
{
    CCamera *camera = renderState ? renderState->camera : nullptr;
    for (const CSceneNode &c : root.children) {
        if (c.type != NODE_VIEW_DISTANCE || c.size != 10 || !camera)
            continue;
        camera->setClipping(0, 0, 0.01f, c.values[0]);
    }
}

void CScene::prefetchModels()
{
    // The models the objects name are read ahead on the workers while this thread goes
    // on with the load.
    if (context.models) {
        // Paths are made with modelPath() and the same mode as in fill(), so that what is read
        // ahead is what will be asked for. A model named by several objects appears several times.
        std::vector<std::string> named;
        for (const CSceneNode &group : root.children)
            if (group.type == NODE_OBJECTS)
                for (const CSceneNode &chunk : group.children)
                    if (chunk.type == NODE_OBJECT)
                        for (const CSceneNode &c : chunk.children)
                            if (c.type == NODE_MODEL)
                                named.push_back(modelPath(c.text));
        context.models->prefetch(named, openMode);
    }
}

void CScene::buildObjects()
{
    objects.clear();
    // findObject() compares only the number of objects. A second build with the same count, say
    // 200 and again 200, would otherwise keep an index pointing at the old objects.
    indexedObjects = SIZE_MAX; // the names are indexed afresh
    for (const CSceneNode &group : root.children) {
        if (group.type != NODE_OBJECTS)
            continue;
        for (const CSceneNode &chunk : group.children) {
            if (chunk.type != NODE_OBJECT)
                continue;
            objects.push_back(prototype);
            objects.back().fill(chunk);
        }
    }
    // Linking waits until the list is complete, because it stores addresses of its elements and
    // loads no further objects. It follows list order, which lets a child rely on its parent being
    // linked.
    for (CSceneObject &object : objects)
        object.process(LoadStep::LINK);
    // Placing the objects is most of the work: the bar follows it.
    std::size_t placed = 0;
    // Counts roots only. A root with a large subtree moves the bar by one, and the tick inside
    // processTree() keeps it alive meanwhile.
    const std::size_t roots = baseObjects.size() + primaryObjects.size() + backdropObjects.size();
    for (std::vector<CSceneObject *> *list : {&baseObjects, &primaryObjects, &backdropObjects}) {
        for (CSceneObject *object : *list) {
            CProgress::tick(placed++, roots);
            object->process(LoadStep::PLACE);
            // Runs once the whole subtree is placed, as sectors are looked up by world position.
            // Later roots can then fall into the sectors this one added.
            object->process(LoadStep::SECTORS);
        }
    }
    for (CSceneObject &object : objects)
        object.process(LoadStep::LENS_TAGS);
}

// Gives what a scan from the front that stops at self would give, without scanning. Only the first
// holder of a name matters: if it is not before self, no later one is. For the names a, b, a and
// self at place 2, "a" finds place 0; for self at place 0, "b" finds nothing and status becomes 3.
CSceneObject *CScene::findObject(const std::string &objectName, bool typedOnly, const CSceneObject *self,
                                 int *status)
{
    if (indexedObjects != objects.size()) {
        objectsByName.clear();
        placeOfObject.clear();
        objectsByName.reserve(objects.size());
        placeOfObject.reserve(objects.size());
        std::size_t place = 0;
        for (CSceneObject &object : objects) {
            placeOfObject.emplace(&object, place);
            if (object.name) {
                NameEntry &entry = objectsByName[*object.name];
                // For duplicate names the first one is kept. The first typed holder is recorded
                // separately, as it may come later than the first of any kind.
                if (!entry.object) {
                    entry.first = place;
                    entry.object = &object;
                }
                if (object.typed() && !entry.typedObject) {
                    entry.firstTyped = place;
                    entry.typedObject = &object;
                }
            }
            ++place;
        }
        indexedObjects = objects.size();
    }
    const auto self_ = placeOfObject.find(self);
    // A self that is null or not in the list sets no limit, so the whole list is open to the
    // search.
    const std::size_t limit = self_ == placeOfObject.end() ? SIZE_MAX : self_->second;
    const auto found = objectsByName.find(objectName);
    if (found != objectsByName.end()) {
        const std::size_t place = typedOnly ? found->second.firstTyped : found->second.first;
        if (place < limit) {
            if (status)
                *status = 0;
            return typedOnly ? found->second.typedObject : found->second.object;
        }
    }
    // As a scan of the list would end: at the object itself, or past the end.
    if (status)
        *status = self_ == placeOfObject.end() ? 2 : 3;
    return nullptr;
}

// The box edges count as inside, and where boxes overlap the one collected first wins. A point in
// no box belongs to the primary sector.
std::string CScene::sectorAt(const CVector3 &p) const
{
    for (const auto &sector : sectors) {
        const CAabb &b = sector.second;
        if (p.x >= b.min.x && p.y >= b.min.y && p.z >= b.min.z && p.x <= b.max.x && p.y <= b.max.y &&
            p.z <= b.max.z)
            return sector.first;
    }
    return "Primary sector";
}

void CScene::drawBackdrop(int pass)
{
    CCamera *camera = renderState ? renderState->camera : nullptr;
    if (!renderState || !renderState->shadingBackdrop || !camera)
        return;
    // Saved because the backdrop needs a range of its own; both values are put back before the
    // view is applied again.
    const float nearWas = camera->near, farWas = camera->far;
    camera->setRange(10, 10000);
    // The backdrop turns with the camera but never moves.
    camera->loadView(false);
    // The frustum is computed from GL's current matrices, so this has to follow loading the view.
    // Otherwise the backdrop would be culled against the previous view.
    camera->readBackMatrices();
    if (context.frustum)
        platform::updateFrustumFromGl(*context.frustum);
    // With the test off, GL writes no depth either, so whatever is drawn afterwards covers the
    // backdrop however near it was drawn.
    glDisable(GL_DEPTH_TEST);
    if (context.models) {
        for (CSceneObject *object : backdropObjects)
            context.models->drawInstance(pass, &object->instance);
        // Deferred parts of the backdrop are drawn here, while its view is loaded and the depth
        // test is still off.
        context.models->drawDeferred();
    }
    glEnable(GL_DEPTH_TEST);
    camera->setRange(nearWas, farWas);
    // Matrices and frustum are renewed together, or the rest of the frame would be culled with the
    // backdrop's range and unmoved view.
    camera->applyView();
    camera->readBackMatrices();
    if (context.frustum)
        platform::updateFrustumFromGl(*context.frustum);
}

void CScene::hideMeshes(C4dsModelInstance *instance, const std::vector<CSceneObject *> &list)
{
    if (!instance)
        return;
    // Each object once (a city's scene model has tens of thousands of frames and objects).
    for (const CSceneObject *o : list)
        if (o->hidden && o->parentMeshIndex >= 0 &&
            static_cast<std::size_t>(o->parentMeshIndex) < instance->meshes.size())
            instance->meshes[static_cast<std::size_t>(o->parentMeshIndex)].hidden = 1;
}

// ---------------------------------------------------------------- lights

void CScene::buildLights()
{
    // The whole list is gathered before any mesh is lit, since a light can reach objects anywhere.
    // Lighting adds to what the lods already hold, so it belongs once after the instances are set
    // up.
    lights.clear();
    for (CSceneObject &object : objects)
        if (object.objectType && *object.objectType == OBJECT_TYPE_LIGHT)
            lights.push_back(&object);
    for (std::vector<CSceneObject *> *list : {&baseObjects, &primaryObjects, &backdropObjects})
        for (CSceneObject *object : *list)
            object->process(LoadStep::LIGHT);
}

void CScene::applyLights(C4dsModelInstance *instance, int mesh)
{
    if (!instance)
        return;
    // A mesh index limits the work to that mesh; a negative one means all of them.
    if (mesh >= 0) {
        for (const CSceneObject *light : lights)
            applyLight(*light, instance, mesh);
        return;
    }
    for (std::size_t i = 0; i < instance->meshes.size(); ++i) {
        CProgress::tick(); // called per object too: the bar is moved by the callers' loops
        for (const CSceneObject *light : lights)
            applyLight(*light, instance, static_cast<int>(i));
    }
}

// Adds one light to each lod of a mesh, provided the mesh's sector is among those the light names.
// This needs the sector names settled beforehand.
void CScene::applyLight(const CSceneObject &light, C4dsModelInstance *instance, int mesh)
{
    if (!instance || mesh < 0 || static_cast<std::size_t>(mesh) >= instance->meshes.size())
        return;
    C4dsMeshInstance &target = instance->meshes[mesh];
    bool reaches = false;
    for (const std::string *sector : light.lightSectors)
        reaches = reaches || *sector == target.sectorName;
    if (!reaches)
        return;
    // Every value is required whatever the type, even where a type uses neither cone nor range. A
    // power of exactly zero drops the light altogether.
    if (!light.lightType || !light.lightColor || !light.lightPower || !light.coneInner || !light.coneOuter ||
        !light.rangeNear || !light.rangeFar || *light.lightPower == 0.0f)
        return;
    const float power = *light.lightPower;
    const CVector3 &colour = *light.lightColor;
    const CMatrix4 &W = light.instance.worldMatrix;
    for (C4dsLodInstance &h : target.lods) {
        switch (*light.lightType) {
        case 4:
            // Ambient light sums over lights: a colour component of 0.5 at power 0.8 adds 0.4, and
            // a second such light brings it to 0.8.
            h.ambientLight[0] += colour.x * power;
            h.ambientLight[1] += colour.y * power;
            h.ambientLight[2] += colour.z * power;
            break;
        case 5:
            // Fog is replaced and not summed, so the last fog light reaching the mesh decides.
            h.fogColor[0] = colour.x;
            h.fogColor[1] = colour.y;
            h.fogColor[2] = colour.z;
            h.fogStart = *light.rangeNear;
            h.fogEnd = *light.rangeFar;
            break;
        case 3: {
            // A source a million units away along the light's axis makes its rays practically
            // parallel. The ranges below start at ten million, so at ordinary scales no mesh lies
            // far enough away for fading to begin.
            const CVector3 far = CVector3::transformed(CVector3(0, 0, -1000000), W);
            // The five lists grow together, by 3, 4, 3, 2 and 2 floats per light, so light i sits
            // at the same place in each. Both branches that add a light must keep this step.
            h.lightPositions.insert(h.lightPositions.end(), {far.x, far.y, far.z});
            h.lightSpots.insert(h.lightSpots.end(), {0, 0, -1, 0});
            h.lightColors.insert(h.lightColors.end(), {colour.x * power, colour.y * power, colour.z * power});
            h.lightCones.insert(h.lightCones.end(), {*light.coneInner * 0.5f, *light.coneOuter * 0.5f});
            h.lightRanges.insert(h.lightRanges.end(), {10000000.0f, 100000000.0f});
            break;
        }
        default: {
            const CVector3 p(W.m[12], W.m[13], W.m[14]);
            const CVector3 s3 = CMatrix4::scaleOf(W);
            // The largest axis scale stretches the range, so a light scaled unevenly is never cut
            // too short. Scale (1, 2, 1) with a far range of 10 gives a radius of 20.
            const float s = std::max(s3.x, std::max(s3.y, s3.z));
            const float r = s * *light.rangeFar;
            const CAabb &b = h.bounds;
            // Compares the box around the light's sphere with the lod's bounds, which must be in
            // world space like p. With p.x at 0 and a radius of 20, a lod starting at x = 25 is
            // skipped. The break leaves only the switch, so the next lod is still tested.
            if (b.max.x < p.x - r || b.min.x > p.x + r || b.max.y < p.y - r || b.min.y > p.y + r ||
                b.max.z < p.z - r || b.min.z > p.z + r)
                break;
            const CVector3 d = lightDirectionOf(W);
            h.lightPositions.insert(h.lightPositions.end(), {p.x, p.y, p.z});
            // The sign is turned back, giving the direction along the light's own -z. The fourth
            // value is 1 for type 2 and 0 for the rest.
            h.lightSpots.insert(h.lightSpots.end(), {-d.x, -d.y, -d.z, *light.lightType == 2 ? 1.0f : 0.0f});
            h.lightColors.insert(h.lightColors.end(), {colour.x * power, colour.y * power, colour.z * power});
            // Both cone values are stored halved: 60 becomes 30.
            h.lightCones.insert(h.lightCones.end(), {*light.coneInner * 0.5f, *light.coneOuter * 0.5f});
            h.lightRanges.insert(h.lightRanges.end(), {s * *light.rangeNear, r});
            break;
        }
        }
    }
}

// ---------------------------------------------------------------- lightmaps

void CScene::applyLightmaps(C4dsModelInstance *instance, int mesh, CSceneObject *owner)
{
    if (!instance)
        return;
    // Mesh indices count into the given instance, so the candidates must be linked to that same
    // instance: an object's children for its own, base objects for the scene model.
    const std::vector<CSceneObject *> &candidates = owner ? owner->children : baseObjects;
    // The lightmapped objects by the mesh they light, in list order within a mesh, so
    // meshes are lit in order and each object is looked at once.
    std::vector<std::pair<std::size_t, const CSceneObject *>> lit;
    for (const CSceneObject *o : candidates)
        if (o->lightmap && o->parentMeshIndex >= 0 &&
            static_cast<std::size_t>(o->parentMeshIndex) < instance->meshes.size() &&
            (mesh < 0 || o->parentMeshIndex == mesh))
            lit.emplace_back(static_cast<std::size_t>(o->parentMeshIndex), o);
    // Stability matters when several objects light one mesh: they keep their list order, and the
    // last one's lightmap is the one that stays.
    std::stable_sort(lit.begin(), lit.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &entry : lit) {
        CProgress::tick();
        applyLightmap(*entry.second, instance, static_cast<int>(entry.first));
    }
}

namespace {

static_assert(LIGHTMAP_BITMAP_LARGEST == CImageAtlas::LARGEST, "a kept bitmap must fit an atlas");

// Replaces texture and buffer through the references, so the caller's slots always name what is
// live. Without buffer support, or with an empty atlas, it returns early and leaves both as they
// were.
void uploadLightmap(CGlExtensions *gl, const CImage &atlas, const std::vector<float> &coordinates,
                    std::uint32_t &texture, std::uint32_t &buffer)
{
    if (!gl || !gl->glGenBuffers || atlas.width == 0 || atlas.height == 0)
        return;
    // A mesh that several objects light gets the last one's lightmap; the ones before
    // it must not stay behind in the driver, where nothing would ever free them.
    if (texture) {
        const GLuint previous = texture;
        glDeleteTextures(1, &previous);
        texture = 0;
    }
    releaseBuffer(*gl, buffer);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, static_cast<GLint>(atlas.width), static_cast<GLint>(atlas.height),
                      GL_RGB, GL_UNSIGNED_BYTE, atlas.pixels.data());
    texture = name;
    buffer = uploadBuffer(*gl, GL_ARRAY_BUFFER, coordinates.data(), coordinates.size() * sizeof(float));
}

} // namespace

// Fills the atlas and six floats per face, a u and v for each of three corners. When the counts
// disagree it returns false before touching either, with the end of a log line in problem.
bool buildLightmapAtlas(const CLightmapLevel &level, const CLightmapLod &L, const C4dsLod &G,
                        std::uint32_t fill, CImageAtlas &atlas, std::vector<float> &coordinates,
                        std::string &problem)
{
    if (L.vertexCount != G.vertices.size()) {
        problem = ": Has different material vertices count! Lightmap: " + toString(L.vertexCount) +
                  ", Mesh: " + toString(G.vertices.size()) + ".";
        return false;
    }
    // Faces of all groups are joined in group order, and a face's place in this list is its place
    // in coordinates.
    std::vector<C4dsFaceIndices> F;
    for (const C4dsFaceGroup &group : G.groups)
        F.insert(F.end(), group.faces.begin(), group.faces.end());
    const std::size_t T = F.size();
    if (level.type == 5) {
        // One 2 x 2 image per face, its corners' colours (the last one twice);
        // all of them views of one block of pixels.
        std::vector<std::uint8_t> pixels(T * 12);
        // The views hold raw pointers into pixels, so that block is sized once beforehand and must
        // live until the atlas is built.
        std::vector<CAtlasImage> images(T);
        std::vector<float> uvs;
        std::vector<std::uint32_t> owners;
        uvs.reserve(T * 6);
        owners.reserve(T * 3);
        for (std::size_t f = 0; f < T; ++f) {
            std::uint8_t *image = &pixels[f * 12];
            const std::uint16_t corners[3] = {F[f].a, F[f].b, F[f].c};
            for (int c = 0; c < 4; ++c) {
                const std::size_t v = corners[c < 3 ? c : 2];
                // A colour the list does not hold is black.
                const bool held = v * 4 + 3 < L.colours.size();
                // Colours take four bytes per vertex and the first three are copied in reverse
                // order; the fourth is unused. Vertex 5 owns bytes 20 to 23, and the image
                // receives 22, 21, 20.
                image[c * 3 + 0] = held ? L.colours[v * 4 + 2] : 0;
                image[c * 3 + 1] = held ? L.colours[v * 4 + 1] : 0;
                image[c * 3 + 2] = held ? L.colours[v * 4 + 0] : 0;
            }
            CAtlasImage &view = images[f];
            view.width = view.height = 2;
            view.channels = 3;
            view.pixels = image;
            view.size = 12;
            // Corners a and b sample the centres of the two texels in the first row. Corner c
            // samples midway between the two texels of the second row, which is why its colour is
            // stored twice.
            uvs.insert(uvs.end(), {0.25f, 0.25f, 0.75f, 0.25f, 0.5f, 0.75f});
            // The upper 16 bits name the image a coordinate belongs to, so face 3 gives 3 << 16 =
            // 196608.
            const std::uint32_t owner = static_cast<std::uint32_t>(f) << 16;
            owners.insert(owners.end(), {owner, owner, owner});
        }
        atlas.buildViews(images, 3, fill, 0);
        coordinates = atlas.remapUv(uvs, owners);
    } else {
        if (L.groupCount != G.groups.size()) {
            problem = ": Has different material groups count! Lightmap: " + toString(L.groupCount) +
                      ", Mesh: " + toString(G.groups.size()) + ".";
            return false;
        }
        if (L.indexCount / 3 != T) {
            problem = ": Has different faces count! Lightmap: " + toString(L.indexCount / 3) +
                      ", Mesh: " + toString(T) + ".";
            return false;
        }
        std::vector<CAtlasImage> views(L.bitmaps.size());
        for (std::size_t b = 0; b < L.bitmaps.size(); ++b) {
            const CLightmapBitmap &bitmap = L.bitmaps[b];
            views[b].width = bitmap.width;
            views[b].height = bitmap.height;
            views[b].channels = bitmap.channels;
            views[b].pixels = bitmap.pixels.data();
            views[b].size = bitmap.pixels.size();
        }
        atlas.buildViews(views, 3, fill, 2);
        const std::vector<float> mapped = atlas.remapUv(L.mapUv, L.mapVertices);
        // Starts at zero so that a mesh face without a matching lightmap face still has defined
        // coordinates.
        coordinates.assign(6 * T, 0.0f);
        const std::size_t mapCount = L.mapVertices.size();
        for (const C4dsFaceIndices &face : L.faces) {
            // A face naming a map vertex that is not there matches no mesh face.
            if (face.a >= mapCount || face.b >= mapCount || face.c >= mapCount)
                continue;
            // The low 16 bits of a map vertex give the mesh vertex it stands for: 0x00030007 means
            // vertex 7.
            const std::uint32_t v0 = L.mapVertices[face.a] & 0xffff, v1 = L.mapVertices[face.b] & 0xffff,
                                v2 = L.mapVertices[face.c] & 0xffff;
            for (std::size_t f = 0; f < T; ++f) {
                // The corners must agree in order too, since coordinates are copied corner by
                // corner; the same triangle starting from another corner does not match.
                if (F[f].a != v0 || F[f].b != v1 || F[f].c != v2)
                    continue;
                const std::uint16_t m[3] = {face.a, face.b, face.c};
                for (int c = 0; c < 3; ++c) {
                    // For face 2, corner 1, the pair goes to 2 * 6 + 2 = 14 and 15.
                    coordinates[f * 6 + c * 2] = mapped[m[c] * 2u];
                    coordinates[f * 6 + c * 2 + 1] = mapped[m[c] * 2u + 1];
                }
                break;
            }
        }
    }
    return true;
}

// Works through up to eight levels, each with its own texture and buffer slot. A mismatch is
// logged and skips only that level or lod, so the others are still built.
void CScene::applyLightmap(const CSceneObject &object, C4dsModelInstance *instance, int mesh)
{
    CModels *models = context.models;
    if (!models || !object.lightmap || !instance || instance->modelIndex < 0 ||
        static_cast<std::size_t>(instance->modelIndex) >= models->models.size() || mesh < 0 ||
        static_cast<std::size_t>(mesh) >= instance->meshes.size())
        return;
    const C4dsModel &model = models->models[instance->modelIndex];
    // The geometry may come from another mesh than the one being lit. Vertex checks and the corner
    // buffer go by this source, while lods, textures and coordinates go by the mesh itself.
    const C4dsMesh *source = model.geometrySource(static_cast<std::size_t>(mesh));
    if (!source)
        return;
    C4dsMeshInstance &target = instance->meshes[mesh];
    const std::string who = object.name ? *object.name : std::string("<object without name>");
    const CSceneLightmap &map = *object.lightmap;
    for (int k = 0; k < 8; ++k) {
        // Bit k announces level k, so a mask of 5 selects levels 0 and 2.
        if (!(map.levelMask & (1u << k)))
            continue;
        const CLightmapLevel &level = map.levels[k];
        if (level.empty())
            continue;
        const std::string opening = "ERROR: Lightmap object: \"" + who + "\", Level: " + toString(k);
        if (level.lodCount != target.lods.size()) {
            log(opening + ": Has different lods count! Lightmap: " + toString(level.lodCount) +
                ", Mesh: " + toString(target.lods.size()) + ".");
            continue;
        }
        for (std::size_t j = 0; j < level.lods.size() && j < target.lods.size(); ++j) {
            const CLightmapLod &L = level.lods[j];
            if (j >= source->standard.lods.size())
                break;
            const C4dsLod &G = source->standard.lods[j];
            C4dsLodInstance &h = target.lods[j];
            auto byte = [](float v) { return static_cast<std::uint32_t>(truncatedInt(v * 128.0f)) & 0xffu; };
            // The atlas background follows the lod's ambient light, with 0.5 becoming 64 and 1.0
            // becoming 128, and the top byte full. Lights therefore have to be applied before
            // lightmaps.
            const std::uint32_t fill = byte(h.ambientLight[0]) | (byte(h.ambientLight[1]) << 8) |
                                       (byte(h.ambientLight[2]) << 16) | (0xffu << 24);
            CImageAtlas atlas;
            std::vector<float> coordinates;
            std::string problem;
            if (!buildLightmapAtlas(level, L, G, fill, atlas, coordinates, problem)) {
                log(opening + ", Lod: " + toString(j) + problem);
                continue;
            }
            CLodDrawing *drawn = models->drawingOf(*instance).lod(static_cast<std::size_t>(mesh), j);
            if (!drawn)
                continue;
            uploadLightmap(context.gl, atlas.atlas, coordinates, drawn->lightmapTextures[k],
                           drawn->lightmapBuffers[k]);
            // Lightmap coordinates belong to face corners: the level is drawn from its
            // corner buffer while the lightmap is shown, made now rather than in a frame.
            CModelResources *made = models->resourcesOf(*instance);
            CLodBuffers *buffers =
                made ? made->lod(static_cast<std::size_t>(source - model.meshes.data()), j) : nullptr;
            // The corner buffer is needed only if a texture was really made; the slot stays 0 when
            // nothing could be uploaded. Its place is found by subtracting the start of the mesh
            // array from the source mesh.
            if (drawn->lightmapTextures[k] != 0 && context.gl && buffers)
                cornerBufferOf(*context.gl, G, *buffers);
        }
    }
}
