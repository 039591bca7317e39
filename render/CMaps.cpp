#include "render/CMaps.h"

#include "engine/CLogger.h"

int CMaps::init(CFilesystem *fs, CIni *ini, CLogger *logger)
{
    filesystem = fs;
    settings = ini;
    log = logger;
    log->print("Initializing Maps System...");
    log->print("_aDone.");
    return 0;
}

int CMaps::loadDummyMaps() { return 0; }

int CMaps::loadPendingMaps() { return 0; }
