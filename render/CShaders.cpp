#include "render/CShaders.h"

#include "engine/CLogger.h"

int CShaders::init(CFilesystem *fs, CIni *ini, CLogger *logger, CMaps *textures, CGlExtensions *ext)
{
    filesystem = fs;
    settings = ini;
    log = logger;
    maps = textures;
    extensions = ext;
    log->print("Initializing Shaders System...");
    log->print("_aDone.");
    return 0;
}

int CShaders::initShaderList() { return 0; }
