#include "render/GlPlatform.h"

#include "math/CFrustum.h"
#include "render/GlCalls.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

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

const WindowSystemCalls &windowSystem()
{
    static const WindowSystemCalls calls = [] {
        WindowSystemCalls found;
        if (void *gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL)) {
            found.procAddress =
                reinterpret_cast<WindowSystemCalls::ProcAddress>(dlsym(gl, "glXGetProcAddressARB"));
            found.currentContext =
                reinterpret_cast<WindowSystemCalls::CurrentContext>(dlsym(gl, "glXGetCurrentContext"));
        }
        return found;
    }();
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
    for (const char *at = list; at && (at = std::strstr(at, extension)) != nullptr; at += length) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends)
            return true;
    }
    return false;
}

} // namespace

void *glProcAddress(const char *name)
{
    if (!name || !hasCurrentContext())
        return nullptr;
    // What each function needs: a core version, or an extension that brings the
    // same unsuffixed name.
    struct Need {
        const char *prefix;
        int major, minor;
        const char *extension;
    };
    static const Need needs[] = {
        {"glActiveTexture", 1, 3, nullptr},
        {"glClientActiveTexture", 1, 3, nullptr},
        {"glWindowPos", 1, 4, nullptr},
        {"glGenBuffers", 1, 5, nullptr},
        {"glDeleteBuffers", 1, 5, nullptr},
        {"glBindBuffer", 1, 5, nullptr},
        {"glBufferData", 1, 5, nullptr},
        {"glGenFramebuffers", 3, 0, "GL_ARB_framebuffer_object"},
        {"glBindFramebuffer", 3, 0, "GL_ARB_framebuffer_object"},
        {"glGenRenderbuffers", 3, 0, "GL_ARB_framebuffer_object"},
        {"glBindRenderbuffer", 3, 0, "GL_ARB_framebuffer_object"},
        {"glRenderbufferStorage", 3, 0, "GL_ARB_framebuffer_object"},
        {"glFramebufferRenderbuffer", 3, 0, "GL_ARB_framebuffer_object"},
        {"glFramebufferTexture2D", 3, 0, "GL_ARB_framebuffer_object"},
    };
    int major = 2, minor = 0; // shaders, uniforms and draw buffers are OpenGL 2.0
    const char *extension = nullptr;
    for (const Need &need : needs) {
        if (std::strncmp(name, need.prefix, std::strlen(need.prefix)) == 0) {
            major = need.major;
            minor = need.minor;
            extension = need.extension;
            break;
        }
    }
    const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    int haveMajor = 0, haveMinor = 0;
    if (version)
        std::sscanf(version, "%d.%d", &haveMajor, &haveMinor);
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
    if (query && hasCurrentContext() && query(videoMemory, &megabytes) && megabytes)
        return static_cast<unsigned long long>(megabytes) * 1024ull * 1024ull;
    return 0;
}

void warmUpGlDriver()
{
#if defined(__SANITIZE_ADDRESS__)
    keepLoadedLibraries();
    __lsan_disable();
    glBegin(GL_TRIANGLES);
    glVertex3f(0, 0, 0);
    glVertex3f(1, 0, 0);
    glVertex3f(0, 1, 0);
    glEnd();
    glFinish();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFinish();
    __lsan_enable();
#endif
}

void updateFrustumFromGl(CFrustum &frustum)
{
    float projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    frustum.updateFrom(projection, modelview);
}

} // namespace platform
