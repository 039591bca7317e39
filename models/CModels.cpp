#include "models/CModels.h"

#include "engine/CLogger.h"

void CModelDummyBox::createBuffers() {}

int CModels::init(CFilesystem *fs, CIni *ini, CLogger *logger, CMaps *textures, CGlExtensions *ext,
                  CShaders *programs, CFrustum *planes)
{
    filesystem = fs;
    settings = ini;
    log = logger;
    maps = textures;
    extensions = ext;
    shaders = programs;
    frustum = planes;
    log->print("Initializing Models System...");
    log->print("_aDone.");
    return 0;
}
