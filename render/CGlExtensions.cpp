#include "render/CGlExtensions.h"

#include "engine/CLogger.h"

int CGlExtensions::init(CFilesystem *fs, CIni *ini, CLogger *logger)
{
    filesystem = fs;
    settings = ini;
    log = logger;
    log->print("Initializing OpenGL Extensions System...");
    log->print("_aDone.");
    return 0;
}

int CGlExtensions::load() { return 0; }
