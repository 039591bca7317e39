#pragma once

#include "models/C4dsModel.h"
#include "scene/CSceneNode.h"
#include "scene/CScenePart.h"
#include "scene/Occlusion.h"

#include <string>
#include <vector>

class CCache;

// A cache group (kind 0) with its placed models, or one placed model (kind 1). It loads
// and draws with the systems of its cache.
class CCacheObject {
public:
    void process(LoadStep step);

    CScene *scene = nullptr;
    CCache *cache = nullptr;
    const CCacheGroupFields *group = nullptr;
    const CCacheInstanceFields *placement = nullptr;
    C4dsModelInstance instance;
    CCacheObject *parentGroup = nullptr;
    int kind = 0;
    std::vector<CCacheObject> members;
};

// The placed models of a mission's cache.bin, culled group by group.
class CCache : public CScenePart {
public:
    CCache() = default;
    CCache(const CCache &) = delete;
    CCache &operator=(const CCache &) = delete;

    void setScene(CScene *scene);
    int load(const std::string &path, int mode);
    void applyLights();
    // Draws the groups in view; those that what the frame drew so far hides are left
    // out, or those that hiddenGroups marks when a test of the frame filled it.
    void draw(int pass);
    // Takes the boxes of the groups in view whose members hold still to `test`; answers
    // the groups they belong to.
    void addGroups(COcclusion &test, std::vector<std::size_t> &tested);
    std::size_t instanceCount() const;
    // A group in view (its box and its members), or one placed model.
    void drawObject(CCacheObject &object, int pass);

    std::string path;
    int result = 1;
    CSceneNode root;
    std::vector<CCacheObject> groups;
    CCacheObject prototype;
    std::vector<std::uint8_t> hiddenGroups; // this frame's, by an occlusion test
    bool hiddenKnown = false;               // hiddenGroups filled before the draw
    COcclusionPacing pacing;
};
