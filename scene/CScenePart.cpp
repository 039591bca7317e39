/*
 * Hands each scene part its shared systems and render state, and turns model and animation names
 * into paths under the game folder.
 */
#include "scene/CScenePart.h"

#include "engine/CLogger.h"
#include "engine/TextHelpers.h"
#include "render/CRenderer.h"

void CScenePart::setup(const CSceneContext &systems, C4dsModelInstance *model, CSceneNode *chunks,
                       COctreeNode *tree)
{
    context = systems;
    sceneModel = model;
    rootNode = chunks;
    octree = tree;
    // Virtual, and called last so that an override finds the fields above already set.
    init();
}

void CScenePart::setRenderState(CRenderContext *state)
{
    renderState = state;
    applySettings();
}

void CScenePart::log(const std::string &line) const
{
    if (context.log)
        context.log->print(line);
}

namespace {
std::string fileTitle(const std::string &name)
{
    std::string title = fileNameOf(name);
    // Only the last dot is cut: "car.v2.max" gives "car.v2", and a name with no dot stays whole.
    const std::size_t dot = title.find_last_of('.');
    if (dot != std::string::npos)
        title = title.substr(0, dot);
    return title;
}
} // namespace

std::string CScenePart::modelPath(const std::string &name) const
{
    return dataSubfolder(renderState ? renderState->gamePath : std::string(), "models") + fileTitle(name) +
           ".4ds";
}

std::string CScenePart::animationPath(const std::string &name) const
{
    return dataSubfolder(renderState ? renderState->gamePath : std::string(), "anims") + fileTitle(name) +
           ".5ds";
}
