/*
 * Passes each poll on to the texture list's loading step and hands back the wait it asks for;
 * while no list is set, it reports the idle interval.
 */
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

void CMapsLoader::run(unsigned int *state) { run(state, CMaps::STEP_BUDGET_MS); }

void CMapsLoader::run(unsigned int *state, double budgetMs)
{
    const int interval = maps ? maps->loadPendingMaps(budgetMs) : CMaps::IDLE_INTERVAL_MS;
    if (state)
        *state = static_cast<unsigned int>(interval);
}
