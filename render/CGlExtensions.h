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
    typedef void *(*Lookup)(const char *name);

    int init(CFilesystem *filesystem, CIni *settings, CLogger *log);
    // Fills the table from the current context; logs one error line per missing
    // name and the counted summary.
    void load(int *found = nullptr, int *missing = nullptr);

    CFilesystem *filesystem = nullptr;
    CIni *settings = nullptr;
    CLogger *log = nullptr;

#define QUARLOW_DECLARE_ENTRY(type, name) type name = nullptr;
    QUARLOW_GL_ENTRY_POINTS(QUARLOW_DECLARE_ENTRY)
#undef QUARLOW_DECLARE_ENTRY

    // Drawing several ranges of one set of arrays in one call (OpenGL 1.4): taken when
    // the driver has them, not counted with the table; null, the ranges are drawn one by one.
    PFNGLMULTIDRAWARRAYSPROC multiDrawArrays = nullptr;
    PFNGLMULTIDRAWELEMENTSPROC multiDrawElements = nullptr;
    // Occlusion queries (OpenGL 1.5), likewise optional: without them nothing is taken
    // for hidden that the depth test has not hidden itself.
    PFNGLGENQUERIESPROC genQueries = nullptr;
    PFNGLDELETEQUERIESPROC deleteQueries = nullptr;
    PFNGLBEGINQUERYPROC beginQuery = nullptr;
    PFNGLENDQUERYPROC endQuery = nullptr;
    PFNGLGETQUERYOBJECTUIVPROC getQueryObjectuiv = nullptr;
    bool hasQueries() const
    {
        return genQueries && deleteQueries && beginQuery && endQuery && getQueryObjectuiv;
    }
    // How names are looked up; the platform's by default, replaceable in tests.
    Lookup lookup = nullptr;
};
