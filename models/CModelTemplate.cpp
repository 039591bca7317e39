#include "models/CModelTemplate.h"

int CModelTemplate::setSystems(CFilesystem *fs, CIni *settings, CLogger *log, CMaps *textures,
                               CGlExtensions *ext, CShaders *programs, CFrustum *planes,
                               CModelDummies *dummyHelper, C4dsMeshGroupsSort *sorter,
                               C4dsMeshGlowScreen *glowHelper)
{
    filesystem = fs;
    ini = settings;
    logger = log;
    maps = textures;
    gl = ext;
    shaders = programs;
    frustum = planes;
    dummies = dummyHelper;
    groupsSort = sorter;
    glowScreen = glowHelper;
    return init();
}

void CModelTemplate::setRenderState(CRenderContext *state)
{
    renderState = state;
    renderStateChanged();
}

int CModelTemplate::passSystemsTo(CModelTemplate &other) const
{
    return other.setSystems(filesystem, ini, logger, maps, gl, shaders, frustum, dummies, groupsSort,
                            glowScreen);
}
