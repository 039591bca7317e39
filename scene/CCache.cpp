/*
 * Builds the placed models of a cache file into groups and draws them group by group. The scene is
 * set first, then the load reads the chunk tree, makes groups and members from it, and places
 * them; lighting is a later step, once the scene has its lights. Placing also joins the members'
 * boxes into the group's box, which the occlusion and frustum tests use to skip a whole group at
 * once. The groups keep plain pointers into the chunk tree, so the tree must stay as it is while
 * they exist.
 */
#include "scene/CCache.h"

#include "engine/CProgress.h"
#include "math/CFrustum.h"
#include "models/CModels.h"
#include "render/CCamera.h"
#include "render/CGlExtensions.h"
#include "render/CRenderer.h"
#include "render/CShaders.h"
#include "scene/CScene.h"
#include "scene/Occlusion.h"

#include <algorithm>
#include <cmath>

void CCache::setScene(CScene *owner)
{
    // Groups are copies of the prototype, so a scene set after the load does not reach the groups
    // already built; without one, their lighting step does nothing.
    prototype.scene = owner;
    prototype.cache = this;
}

int CCache::load(const std::string &filePath, int mode)
{
    prototype.cache = this; // its objects load and draw with its systems
    path = filePath;
    openMode = mode;
    // A non-zero result does not stop the load: groups are made from whatever chunks the root
    // holds, and the caller gets the result at the end.
    result = loadSceneTree(root, context.filesystem, context.log, path, mode, -1);
    groups.clear();
    // The models the cache places are read ahead on the workers while it is set up here.
    if (context.models) {
        std::vector<std::string> named;
        for (const CSceneNode &chunk : root.children)
            if (chunk.type == NODE_CACHE_GROUP && chunk.cacheGroup)
                for (const CSceneNode &member : chunk.children)
                    if (member.type == NODE_CACHE_INSTANCE && member.cacheInstance)
                        named.push_back(modelPath(member.cacheInstance->model));
        context.models->prefetch(named, openMode);
    }
    for (const CSceneNode &chunk : root.children) {
        if (chunk.type != NODE_CACHE_GROUP || !chunk.cacheGroup)
            continue;
        // This reference holds only until the next push_back, which may move the groups; the same
        // goes for a member and its list.
        groups.push_back(prototype);
        CCacheObject &group = groups.back();
        group.kind = 0;
        group.group = chunk.cacheGroup.get();
        // Building counts as the first half and placing as the second. With 10 chunks that are all
        // groups this runs from 1/20 to 10/20, and the placing loop from 10/20 to 19/20.
        CProgress::tick(groups.size(), root.children.size() * 2);
        for (const CSceneNode &member : chunk.children) {
            if (member.type != NODE_CACHE_INSTANCE || !member.cacheInstance)
                continue;
            CProgress::tick();
            group.members.emplace_back();
            CCacheObject &placed = group.members.back();
            placed.scene = group.scene;
            placed.cache = group.cache;
            placed.kind = 1;
            placed.placement = member.cacheInstance.get();
            if (context.models)
                context.models->loadModel(modelPath(placed.placement->model), openMode, &placed.instance);
        }
    }
    // Members point at their group only once the group list stops growing.
    for (CCacheObject &group : groups)
        for (CCacheObject &placed : group.members)
            placed.parentGroup = &group;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        CProgress::tick(groups.size() + i, groups.size() * 2);
        groups[i].process(LoadStep::PLACE);
    }
    return result;
}

void CCache::applyLights()
{
    // The scene's lights must be built before this, since each member asks the scene to apply
    // them.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        CProgress::tick(i, groups.size());
        groups[i].process(LoadStep::LIGHT);
    }
}

void CCache::addGroups(COcclusion &test, std::vector<std::size_t> &tested)
{
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const CCacheObject &group = groups[i];
        // The group is judged by its box alone, so one member that may reach outside its bounds
        // could be in sight while the box is hidden.
        const auto holdsStill = [this, &group]() {
            for (const CCacheObject &member : group.members)
                if (mayReachOutOfBounds(context.models, member.instance))
                    return false;
            return true;
        };
        // Indices are noted only for boxes the test accepted, in the order of its answers. A
        // caller that added other boxes first must skip their answers before reading these.
        if (group.group && test.add(group.instance.bounds, holdsStill))
            tested.push_back(i);
    }
}

void CCache::draw(int pass)
{
    // Old answers are cleared unless they were made for this frame; a list of the wrong length is
    // replaced too, as it is indexed by group below.
    if (hiddenGroups.size() != groups.size() || !hiddenKnown)
        hiddenGroups.assign(groups.size(), 0);
    if (!hiddenKnown) {
        // Groups in view that what the frame drew so far hides are left out.
        COcclusion test(context, renderState);
        if (test.usable() && pacing.due()) {
            std::vector<std::size_t> tested;
            addGroups(test, tested);
            const std::vector<std::uint8_t> &hidden = test.run();
            pacing.answered(hidden);
            // The test is new, so answer k belongs to tested[k]: with groups 1 and 3 tested and
            // answers 0 and 1, only group 3 is left out.
            for (std::size_t k = 0; k < tested.size(); ++k)
                hiddenGroups[tested[k]] = hidden[k];
        }
    }
    // The answers serve one draw; the next one tests for itself unless they are filled again
    // beforehand.
    hiddenKnown = false;
    CRenderContext *c = renderState;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (hiddenGroups[i]) {
            // Counted here because drawObject, which counts the other groups, is not called for
            // this one.
            if (c)
                ++c->cacheGroupsVisited;
            continue;
        }
        drawObject(groups[i], pass);
    }
}

std::size_t CCache::instanceCount() const
{
    std::size_t n = 0;
    for (const CCacheObject &group : groups)
        n += group.members.size();
    return n;
}

void CCacheObject::process(LoadStep step)
{
    // The cache is used before the kind is looked at, so groups and members both need it set.
    CModels *models = cache->context.models;
    if (kind == 1 && placement) {
        if (step == LoadStep::PLACE) {
            CMatrix4::compose(&placement->position, &placement->rotation, &placement->scale,
                              &instance.localMatrix, &instance.localInverse);
            // Placements are already in world space: the group adds no transform of its own.
            instance.worldMatrix = instance.localMatrix;
            instance.worldInverse = instance.localInverse;
            if (models) {
                models->loadModel(cache->modelPath(placement->model), cache->openMode, &instance);
                if (instance.modelIndex >= 0) {
                    models->models[instance.modelIndex].setUpInstance(&instance);
                    models->bindOwnAnimation(instance, cache->animationPath(placement->model),
                                             cache->openMode);
                }
            }
        } else if (step == LoadStep::LIGHT && scene) {
            instance.sectorName = scene->sectorAt(placement->position);
            if (models && instance.modelIndex >= 0)
                models->models[instance.modelIndex].collectSectors(&instance, std::string());
            scene->applyLights(&instance, -1);
        }
        return;
    }
    if (kind != 0 || !group)
        return;
    if (step == LoadStep::LIGHT) {
        for (CCacheObject &member : members)
            member.process(LoadStep::LIGHT);
        return;
    }
    if (step != LoadStep::PLACE)
        return;
    CAabb &box = instance.bounds;
    // This point at the origin remains only for a group without members. The first member's box
    // replaces it, or a group spanning x 100 to 120 would stretch from 0 to 120.
    box = CAabb(CVector3(0, 0, 0, 1), CVector3(0, 0, 0, 1));
    for (std::size_t i = 0; i < members.size(); ++i) {
        CCacheObject &member = members[i];
        member.process(LoadStep::PLACE);
        const CAabb &b = member.instance.bounds;
        if (i == 0)
            box = b;
        // A zero w marks a box that is not set. Boxes spanning x 2 to 5 and 4 to 9 join to 2 to 9.
        if (b.min.w != 0.0f && b.max.w != 0.0f) {
            box.min.x = std::min(box.min.x, b.min.x);
            box.min.y = std::min(box.min.y, b.min.y);
            box.min.z = std::min(box.min.z, b.min.z);
            box.max.x = std::max(box.max.x, b.max.x);
            box.max.y = std::max(box.max.y, b.max.y);
            box.max.z = std::max(box.max.z, b.max.z);
            box.min.w = box.max.w = 1.0f;
        }
    }
}

void CCache::drawObject(CCacheObject &object, int pass)
{
    CModels *models = context.models;
    if (object.kind == 1) {
        if (!object.placement || !models)
            return;
        models->drawInstance(pass, &object.instance);
        return;
    }
    if (!object.group)
        return;
    CRenderContext *c = renderState;
    if (c)
        ++c->cacheGroupsVisited;
    // Only the group's box is tested here; its members are then passed on without a frustum test
    // of their own.
    if (context.frustum && context.frustum->boxOutside(object.instance.bounds))
        return;
    if (c)
        ++c->cacheGroupsVisible;
    if (c && c->cacheGroups) {
        // Opaque parts still queued are drawn before the GL state is changed by hand for the
        // lines.
        if (models)
            models->groupsSort.drawOpaque();
        if (context.shaders)
            context.shaders->apply(CShaders::FAMILY_FIXED, nullptr);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glPushMatrix();
        if (c->camera)
            c->camera->loadView(true);
        const float y0 = object.instance.bounds.min.y, y1 = object.instance.bounds.max.y;
        // The corners give x and z only, the heights come from the box. Corners 0 and 3 lie
        // opposite each other, so the outline runs 0, 1, 3, 2; four edges at two heights and four
        // uprights make 12 lines.
        const CVector3 *k = object.group->cornerA;
        glColor4f(1, 1, 0, 1);
        glBegin(GL_LINES);
        for (float y : {y0, y1}) {
            const int pairs[4][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}};
            for (const auto &pair : pairs) {
                glVertex3f(k[pair[0]].x, y, k[pair[0]].z);
                glVertex3f(k[pair[1]].x, y, k[pair[1]].z);
            }
        }
        for (int i = 0; i < 4; ++i) {
            glVertex3f(k[i].x, y0, k[i].z);
            glVertex3f(k[i].x, y1, k[i].z);
        }
        glEnd();
        glPopMatrix();
    }
    if (c && c->cacheAABBs && models) {
        static const float colour[4] = {0.8352f, 1, 0, 1};
        models->dummies.drawBoxLines(0, 1, 1.0f, colour, object.instance.bounds.min,
                                     object.instance.bounds.max);
    }
    for (CCacheObject &member : object.members)
        drawObject(member, pass);
}
