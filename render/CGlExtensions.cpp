/*
 * Fills the table of OpenGL function pointers through one lookup function and reports what the
 * context lacks. init stores the services and has to come first, since load logs through them.
 * load then resolves the required and optional names, has the platform fetch the OpenGL 1.1 and
 * GLU calls, and counts the required names. A missing one is logged and its pointer left null, so
 * loading carries on.
 */
#include "render/CGlExtensions.h"

#include "engine/CLogger.h"
#include "engine/Platform.h"
#include "engine/TextHelpers.h"
#include "render/GlPlatform.h"

int CGlExtensions::init(CFilesystem *fs, CIni *ini, CLogger *logger)
{
    filesystem = fs;
    settings = ini;
    log = logger;
    // A lookup set before init is kept; the platform's fills in only for a null one.
    if (!lookup)
        lookup = platform::glProcAddress;
    log->print("Initializing OpenGL Extensions System...");
    log->print("_aDone.");
    return 0;
}

void CGlExtensions::load(int *foundOut, int *missingOut)
{
    if (!lookup)
        lookup = platform::glProcAddress;
    log->print("Loading OpenGL Extensions...");
// The member's own name is also the string looked up, so the two cannot drift apart; optional
// entries give member and name separately.
#define QUARLOW_LOOKUP_ENTRY(type, name, major, minor, extension)                                            \
    name = reinterpret_cast<type>(lookup(#name, major, minor, extension));
    QUARLOW_GL_ENTRY_POINTS(QUARLOW_LOOKUP_ENTRY)
#undef QUARLOW_LOOKUP_ENTRY
#define QUARLOW_LOOKUP_OPTIONAL(type, member, name, major, minor, extension)                                 \
    member = reinterpret_cast<type>(lookup(#name, major, minor, extension));
    QUARLOW_GL_OPTIONAL_ENTRY_POINTS(QUARLOW_LOOKUP_OPTIONAL)
#undef QUARLOW_LOOKUP_OPTIONAL

    int found = 0, missing = 0;
    // The functions of OpenGL 1.1 and GLU, fetched from the driver as well.
    if (const std::vector<const char *> *absent = platform::loadGlCalls())
        for (const char *name : *absent)
            log->print(std::string("ERROR: Unable to find OpenGL function: \"") + name + "\"!");
#define QUARLOW_COUNT_ENTRY(type, name, major, minor, extension)                                             \
    if (name) {                                                                                              \
        ++found;                                                                                             \
    } else {                                                                                                 \
        ++missing;                                                                                           \
        log->print("ERROR: Unable to find OpenGL function: \"" #name "\"!");                                 \
    }
    QUARLOW_GL_ENTRY_POINTS(QUARLOW_COUNT_ENTRY)
#undef QUARLOW_COUNT_ENTRY

    if (missing == 0)
        log->print("_aDone: successfully: " + toString(found) + ".");
    else
        log->print("_aFailed: successfully: " + toString(found) + ", failed: " + toString(missing) + ".");
    if (foundOut)
        *foundOut = found;
    if (missingOut)
        *missingOut = missing;
}
