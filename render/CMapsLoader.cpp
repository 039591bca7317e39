#include "render/CMapsLoader.h"

#include "engine/CLogger.h"
#include "render/CMaps.h"

int CMapsLoader::init(CLogger *logger, CMaps *textures)
{
    log = logger;
    maps = textures;
    log->print("Initializing Maps Loader System...");
    log->print("_aDone.");
    return 0;
}

void CMapsLoader::run(int *interval)
{
    const int pending = maps ? maps->loadPendingMaps() : 0;
    if (interval)
        *interval = pending > 0 ? 100 : 1000;
}
