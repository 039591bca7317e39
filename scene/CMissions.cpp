#include "scene/CMissions.h"

#include "engine/CLogger.h"

int CMissions::init(CFilesystem *fs, CIni *ini, CLogger *logger, CMaps *textures, CGlExtensions *ext,
                    CShaders *programs, CFrustum *planes, CModels *modelSystem)
{
    filesystem = fs;
    settings = ini;
    log = logger;
    maps = textures;
    extensions = ext;
    shaders = programs;
    frustum = planes;
    models = modelSystem;
    log->print("Initializing Missions System...");
    log->print("_aDone.");
    return 0;
}

int CMissions::load(const std::string &, int) { return 1; }

void CMissions::draw() {}
