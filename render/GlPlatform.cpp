/*
 * Reaches OpenGL and GLX through the dynamic loader, so the program can start without either
 * library. One lookup table only looks at a driver that is already loaded and serves the queries
 * about the current context; the other loads X11 and GL itself and serves offscreen contexts.
 * Loading through the second is what lets the first find its functions afterwards. Entry points,
 * the frustum and Mesa's memory figure depend on the context current on the calling thread, so a
 * context has to be made current before they are asked for.
 */
#include "render/GlPlatform.h"

#include "math/CFrustum.h"
#include "render/GlCalls.h"

#include <GL/glx.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <type_traits>

namespace platform {

namespace {

// The window system's side of the driver (GLX), fetched from the driver's library the
// programs that draw have loaded; null in those that do not.
struct WindowSystemCalls {
    using ProcAddress = void *(*)(const unsigned char *);
    using CurrentContext = void *(*)();
    ProcAddress procAddress = nullptr;
    CurrentContext currentContext = nullptr;
};

// Looked up once the driver is loaded (by the window system's library, or by
// makeOffscreenGl); before that there can be no context, and nothing is loaded for it.
const WindowSystemCalls &windowSystem()
{
    // The flag is set only once the library is found, so a call made before the driver is loaded
    // gets null pointers and a later call looks again. RTLD_NOLOAD yields a handle only for a
    // library already in the process.
    static WindowSystemCalls calls;
    static bool found = false;
    if (!found) {
        if (void *gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_NOLOAD)) {
            calls.procAddress =
                reinterpret_cast<WindowSystemCalls::ProcAddress>(dlsym(gl, "glXGetProcAddressARB"));
            calls.currentContext =
                reinterpret_cast<WindowSystemCalls::CurrentContext>(dlsym(gl, "glXGetCurrentContext"));
            found = true;
        }
    }
    return calls;
}

bool hasCurrentContext()
{
    const WindowSystemCalls &calls = windowSystem();
    return calls.currentContext && calls.currentContext();
}

// Whether the current context's extension string names `extension` as a whole word.
bool hasExtension(const char *extension)
{
    const char *list = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    const std::size_t length = std::strlen(extension);
    // A match inside a longer name does not count: GL_EXT_texture is found in GL_EXT_texture3D,
    // but the character after it is a 3, so the search goes on behind it. A null list, as without
    // a context, ends the loop at once.
    for (const char *at = list; at && (at = std::strstr(at, extension)) != nullptr; at += length) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends)
            return true;
    }
    return false;
}

} // namespace

void *glProcAddress(const char *name, int major, int minor, const char *extension)
{
    if (!name || !hasCurrentContext())
        return nullptr;
    const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    int haveMajor = 0, haveMinor = 0;
    if (version)
        std::sscanf(version, "%d.%d", &haveMajor, &haveMinor);
    // A context reporting 2.1 fails a request for 3.0 by version, so glGenFramebuffers is then
    // offered only if GL_ARB_framebuffer_object is listed. A version string that is missing or
    // does not parse leaves 0.0, and the extension alone decides.
    const bool byVersion = haveMajor > major || (haveMajor == major && haveMinor >= minor);
    const bool byExtension = extension && hasExtension(extension);
    if ((!byVersion && !byExtension) || !windowSystem().procAddress)
        return nullptr;
    return windowSystem().procAddress(reinterpret_cast<const unsigned char *>(name));
}

unsigned long long videoMemoryBytes()
{
    // Drivers with their own memory publish it here.
    for (int card = 0; card < 8; ++card) {
        // Cards are tried in order and the first with a non-empty line decides. This path needs no
        // context, unlike the query below.
        std::string path = "/sys/class/drm/card" + std::to_string(card) + "/device/mem_info_vram_total";
        std::ifstream file(path);
        std::string text;
        if (std::getline(file, text) && !text.empty())
            return std::strtoull(text.c_str(), nullptr, 10);
    }
    // Mesa's drivers tell the current context's renderer's memory (in megabytes).
    typedef int (*QueryRendererInteger)(int attribute, unsigned int *value);
    const WindowSystemCalls &calls = windowSystem();
    const auto query =
        calls.procAddress
            ? reinterpret_cast<QueryRendererInteger>(calls.procAddress(
                  reinterpret_cast<const unsigned char *>("glXQueryCurrentRendererIntegerMESA")))
            : nullptr;
    const int videoMemory = 0x8187; // GLX_RENDERER_VIDEO_MEMORY_MESA
    unsigned int megabytes = 0;
    // The factors are 64 bits wide because 4096 megabytes are already 2 to the power of 32 bytes,
    // one more than 32 bits can hold. A refused query or a zero answer falls through to "unknown".
    if (query && hasCurrentContext() && query(videoMemory, &megabytes) && megabytes)
        return static_cast<unsigned long long>(megabytes) * 1024ull * 1024ull;
    return 0;
}

namespace {

// The window system's calls an offscreen context needs, from the X and GL libraries.
struct OffscreenCalls {
    // The types come from the X and GLX prototypes inside decltype, which does not evaluate them
    // and so creates no link dependency.
    decltype(&::XOpenDisplay) openDisplay = nullptr;
    decltype(&::XCloseDisplay) closeDisplay = nullptr;
    decltype(&::XFree) free = nullptr;
    decltype(&::glXChooseFBConfig) chooseConfig = nullptr;
    decltype(&::glXCreateNewContext) createContext = nullptr;
    decltype(&::glXDestroyContext) destroyContext = nullptr;
    decltype(&::glXCreatePbuffer) createBuffer = nullptr;
    decltype(&::glXDestroyPbuffer) destroyBuffer = nullptr;
    decltype(&::glXMakeContextCurrent) makeCurrent = nullptr;
    // All or nothing: once this holds, the code below calls through the table without testing
    // single pointers.
    bool complete() const
    {
        return openDisplay && closeDisplay && free && chooseConfig && createContext && destroyContext &&
               createBuffer && destroyBuffer && makeCurrent;
    }
};

const OffscreenCalls &offscreenCalls()
{
    // Filled once, on first use, and failure is kept too: if a library or symbol is absent then,
    // later calls see the same incomplete table.
    static const OffscreenCalls calls = [] {
        OffscreenCalls found;
        void *x = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        void *gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
        if (!x || !gl)
            return found;
        auto take = [](void *library, const char *name, auto &slot) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
        };
        take(x, "XOpenDisplay", found.openDisplay);
        take(x, "XCloseDisplay", found.closeDisplay);
        take(x, "XFree", found.free);
        take(gl, "glXChooseFBConfig", found.chooseConfig);
        take(gl, "glXCreateNewContext", found.createContext);
        take(gl, "glXDestroyContext", found.destroyContext);
        take(gl, "glXCreatePbuffer", found.createBuffer);
        take(gl, "glXDestroyPbuffer", found.destroyBuffer);
        take(gl, "glXMakeContextCurrent", found.makeCurrent);
        return found;
    }();
    return calls;
}

class COffscreenGl : public CGlContext {
public:
    ~COffscreenGl() override
    {
        // Each handle is tested because makeOffscreenGl may give up halfway and destroy a partly
        // filled object. The display goes last, as the other two are released through it.
        const OffscreenCalls &calls = offscreenCalls();
        if (context) {
            // Given up only here: another context (the viewer's) may be current instead.
            if (windowSystem().currentContext && windowSystem().currentContext() == context)
                calls.makeCurrent(display, None, None, nullptr);
            calls.destroyContext(display, context);
        }
        if (buffer)
            calls.destroyBuffer(display, buffer);
        if (display)
            calls.closeDisplay(display);
    }
    bool makeCurrent() override
    {
        return display && context && offscreenCalls().makeCurrent(display, buffer, buffer, context);
    }

    Display *display = nullptr;
    GLXContext context = nullptr;
    GLXPbuffer buffer = 0;
};

} // namespace

std::unique_ptr<CGlContext> makeOffscreenGl()
{
    const OffscreenCalls &calls = offscreenCalls();
    if (!calls.complete())
        return nullptr;
    // Owned from here on, so every early return below also closes the display and frees whatever
    // was created.
    auto made = std::make_unique<COffscreenGl>();
    made->display = calls.openDisplay(nullptr);
    if (!made->display)
        return nullptr;
    // Attribute and value pairs ended by None. The sizes are minimums, and GLX returns the matches
    // sorted with the best first, hence configs[0] below.
    const int wanted[] = {GLX_DRAWABLE_TYPE,
                          GLX_PBUFFER_BIT,
                          GLX_RENDER_TYPE,
                          GLX_RGBA_BIT,
                          GLX_RED_SIZE,
                          8,
                          GLX_GREEN_SIZE,
                          8,
                          GLX_BLUE_SIZE,
                          8,
                          GLX_DEPTH_SIZE,
                          24,
                          None};
    int count = 0;
    GLXFBConfig *configs = calls.chooseConfig(made->display, DefaultScreen(made->display), wanted, &count);
    if (!configs || count <= 0) {
        if (configs)
            calls.free(configs);
        return nullptr;
    }
    const GLXFBConfig config = configs[0];
    // Frees only the array; the configuration handle copied out of it stays valid.
    calls.free(configs);
    // What is drawn goes into framebuffer objects; the buffer only gives the context a place.
    const int size[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
    made->buffer = calls.createBuffer(made->display, config, size);
    // The null share argument gives the context its own textures, buffers and programs, none in
    // common with another context.
    made->context = calls.createContext(made->display, config, GLX_RGBA_TYPE, nullptr, True);
    if (!made->buffer || !made->context || !made->makeCurrent())
        return nullptr;
    return made;
}

// The order must follow the members of CFirstDrawCalls. The compiler would not notice begin
// swapped with clear, or end with finish, since their types agree.
void warmUpGlDriver() { warmUpGlDriverWith({glBegin, glVertex3f, glEnd, glFinish, glClear}); }

void updateFrustumFromGl(CFrustum &frustum)
{
    // Reads whatever matrices are loaded at this moment, so the camera's must be in place; during
    // a CScreenSpace the planes would come from its replacements.
    float projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    frustum.updateFrom(projection, modelview);
}

} // namespace platform
