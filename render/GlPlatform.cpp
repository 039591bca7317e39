#include "render/GlPlatform.h"

#include "math/CFrustum.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <GL/glx.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace platform {

void *glProcAddress(const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context || !name)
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
    const char *version = reinterpret_cast<const char *>(context->functions()->glGetString(GL_VERSION));
    int haveMajor = 0, haveMinor = 0;
    if (version)
        std::sscanf(version, "%d.%d", &haveMajor, &haveMinor);
    const bool byVersion = haveMajor > major || (haveMajor == major && haveMinor >= minor);
    const bool byExtension = extension && context->hasExtension(QByteArray(extension));
    if (!byVersion && !byExtension)
        return nullptr;
    return reinterpret_cast<void *>(context->getProcAddress(QByteArray(name)));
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
    typedef Bool (*QueryRendererInteger)(int attribute, unsigned int *value);
    const auto query = reinterpret_cast<QueryRendererInteger>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte *>("glXQueryCurrentRendererIntegerMESA")));
    const int videoMemory = 0x8187; // GLX_RENDERER_VIDEO_MEMORY_MESA
    unsigned int megabytes = 0;
    if (query && glXGetCurrentContext() && query(videoMemory, &megabytes) && megabytes)
        return static_cast<unsigned long long>(megabytes) * 1024ull * 1024ull;
    return 0;
}

void updateFrustumFromGl(CFrustum &frustum)
{
    float projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    frustum.updateFrom(projection, modelview);
}

} // namespace platform
