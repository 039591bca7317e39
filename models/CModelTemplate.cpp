/*
 * Carries the shared engine pointers from object to object: setSystems stores them and runs init,
 * systems packs seven of them up again, and passSystemsTo hands those on together with the three
 * helpers. The render state travels apart, through setRenderState.
 */
#include "models/CModelTemplate.h"

#include "render/CSystems.h"

int CModelTemplate::setSystems(const CSystems &given, CModelDummies *dummyHelper, C4dsMeshGroupsSort *sorter,
                               C4dsMeshGlowScreen *glowHelper)
{
    filesystem = given.filesystem;
    ini = given.settings;
    logger = given.log;
    maps = given.maps;
    gl = given.gl;
    shaders = given.shaders;
    frustum = given.frustum;
    dummies = dummyHelper;
    groupsSort = sorter;
    glowScreen = glowHelper;
    // Comes last, so an override of init finds the pointers already stored.
    return init();
}

void CModelTemplate::setRenderState(CRenderContext *state)
{
    renderState = state;
    renderStateChanged();
}

CSystems CModelTemplate::systems() const
{
    CSystems out;
    out.filesystem = filesystem;
    out.settings = ini;
    out.log = logger;
    out.maps = maps;
    out.gl = gl;
    out.shaders = shaders;
    out.frustum = frustum;
    return out;
}

int CModelTemplate::passSystemsTo(CModelTemplate &other) const
{
    return other.setSystems(systems(), dummies, groupsSort, glowScreen);
}
