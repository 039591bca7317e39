#pragma once

#include "render/GlEntryPoints.h"

#include "render/GlCalls.h"
#include <GL/glext.h>

class CFilesystem;
class CIni;
class CLogger;

// The OpenGL 2.0 and framebuffer entry points, fetched once from the current
// context. Everything newer than OpenGL 1.1 is called through this table.
class CGlExtensions {
public:
    // An entry point by name, given what it needs of the context; null when the context
    // lacks it.
    typedef void *(*Lookup)(const char *name, int major, int minor, const char *extension);

    int init(CFilesystem *filesystem, CIni *settings, CLogger *log);
    // Fills the table from the current context; logs one error line per missing
    // name and the counted summary.
    void load(int *found = nullptr, int *missing = nullptr);

    CFilesystem *filesystem = nullptr;
    CIni *settings = nullptr;
    CLogger *log = nullptr;

#define QUARLOW_DECLARE_ENTRY(type, name, major, minor, extension) type name = nullptr;
    QUARLOW_GL_ENTRY_POINTS(QUARLOW_DECLARE_ENTRY)
#undef QUARLOW_DECLARE_ENTRY
    // Several ranges of one set of arrays in one call, and occlusion queries: null when
    // the context lacks them.
#define QUARLOW_DECLARE_OPTIONAL(type, member, name, major, minor, extension) type member = nullptr;
    QUARLOW_GL_OPTIONAL_ENTRY_POINTS(QUARLOW_DECLARE_OPTIONAL)
#undef QUARLOW_DECLARE_OPTIONAL
    bool hasQueries() const
    {
        return genQueries && deleteQueries && beginQuery && endQuery && getQueryObjectuiv;
    }
    // How names are looked up; the platform's by default, replaceable in tests.
    Lookup lookup = nullptr;
};
