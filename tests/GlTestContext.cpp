#include "tests/GlTestContext.h"

#include "engine/Platform.h"
#include "render/GlPlatform.h"

#include <GL/gl.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The driver's first draw with the leak check paused, as the engine makes it when it
// starts: Mesa keeps a few blocks from its first draw for the life of the process. Made
// here by the driver's own functions, as these tests lie below the layer that fetches
// them.
void warmUpDriver()
{
#if defined(__SANITIZE_ADDRESS__)
    platform::keepLoadedLibraries();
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

} // namespace

GlTestContext::GlTestContext()
{
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    context = std::make_unique<QOpenGLContext>();
    context->setFormat(format);
    if (!context->create())
        return;
    surface = std::make_unique<QOffscreenSurface>();
    surface->setFormat(context->format());
    surface->create();
    current = context->makeCurrent(surface.get());
    if (current)
        warmUpDriver();
}
