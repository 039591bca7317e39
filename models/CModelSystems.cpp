/*
 * Copies the engine systems and the models layer's helper pointers into an object, calling its
 * virtual hook once the fields are set, so that an override can use them.
 */
#include "models/CModelSystems.h"

int CModelSystems::setSystems(const CSystems &given, CModelDummies *dummyHelper, C4dsMeshGroupsSort *sorter,
                              C4dsMeshGlowScreen *glowHelper)
{
    static_cast<CSystems &>(*this) = given;
    dummies = dummyHelper;
    groupsSort = sorter;
    glowScreen = glowHelper;
    return init();
}

void CModelSystems::setRenderState(CRenderContext *state)
{
    renderState = state;
    renderStateChanged();
}

int CModelSystems::passSystemsTo(CModelSystems &other) const
{
    // renderState is not handed on here; it goes through setRenderState.
    return other.setSystems(systems(), dummies, groupsSort, glowScreen);
}
