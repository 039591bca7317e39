#pragma once

// The platform's side of OpenGL: entry points, the driver's first draw, video memory.

#if defined(__SANITIZE_ADDRESS__)
#include <cstddef>
#include <dlfcn.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>
#endif

#include <memory>

class CFrustum;

namespace platform {

// A hidden OpenGL context of its own (an offscreen buffer of the window system), for
// drawing without a window: the command-line tool and the viewer's thumbnails draw into
// framebuffer objects of theirs on one.
class CGlContext {
public:
    virtual ~CGlContext() = default;
    // Makes it current on this thread; false when that failed.
    virtual bool makeCurrent() = 0;
};

// A new hidden context made current, with the driver loaded as it is needed (the
// program links none); null when there is no display or no driver.
std::unique_ptr<CGlContext> makeOffscreenGl();

// An OpenGL entry point of the current context, or null. On GLX a lookup by name
// answers for any name, so whether the context really offers the function is decided
// from its version and extension strings: it needs version major.minor, or the
// extension when one is named (the list of what each entry point needs is in
// GlEntryPoints.h).
void *glProcAddress(const char *name, int major = 2, int minor = 0, const char *extension = nullptr);

// Sets the frustum's planes from the current context's projection and modelview matrices.
void updateFrustumFromGl(CFrustum &frustum);

// Video memory in bytes as the driver reports it, 0 when unknown.
unsigned long long videoMemoryBytes();

// In sanitizer builds, keeps every library loaded so far loaded until the process ends:
// a GL driver unloaded at exit takes the pointers to the blocks it keeps with it, and
// the leak check would count those as ours, with stacks in a module it can no longer
// name. Elsewhere it does nothing.
inline void keepLoadedLibraries()
{
#if defined(__SANITIZE_ADDRESS__)
    dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *) {
            if (info->dlpi_name && info->dlpi_name[0])
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

// The GL functions the driver's first draw is made with: the fetched ones in the engine,
// the driver's own in test support that lies below this layer.
struct CFirstDrawCalls {
    void (*begin)(unsigned mode);
    void (*vertex)(float x, float y, float z);
    void (*end)();
    void (*finish)();
    void (*clear)(unsigned mask);
};

// Makes the GL driver's first draw on the current context. In sanitizer builds the
// leak check is paused meanwhile: Mesa keeps a few blocks from its first draw for the
// life of the process, and as its code has no frame pointers their stacks end in
// nameless frames that no suppression could single out; the driver is kept loaded
// (keepLoadedLibraries). Elsewhere it does nothing.
inline void warmUpGlDriverWith(const CFirstDrawCalls &gl)
{
#if defined(__SANITIZE_ADDRESS__)
    keepLoadedLibraries();
    __lsan_disable();
    gl.begin(0x0004); // triangles
    gl.vertex(0, 0, 0);
    gl.vertex(1, 0, 0);
    gl.vertex(0, 1, 0);
    gl.end();
    gl.finish();
    gl.clear(0x4000 | 0x0100); // colour and depth
    gl.finish();
    __lsan_enable();
#else
    (void)gl;
#endif
}
// The same with the fetched functions.
void warmUpGlDriver();

} // namespace platform
