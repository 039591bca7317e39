#include "tests/GlTestContext.h"

#include "engine/Platform.h"
#include "render/GlPlatform.h"

#include <GL/gl.h>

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
        // The driver's own functions: this support lies below the layer that fetches them.
        platform::warmUpGlDriverWith({::glBegin, ::glVertex3f, ::glEnd, ::glFinish, ::glClear});
}
