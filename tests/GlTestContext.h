#pragma once

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <memory>

// A hidden GL context made current for the lifetime of the object. Tests that need
// GL construct one and skip when it could not be made.
class GlTestContext {
public:
    GlTestContext();
    bool valid() const { return current; }

private:
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    bool current = false;
};

#define REQUIRE_GL(ctx)                                                                                      \
    GlTestContext ctx;                                                                                       \
    if (!ctx.valid())                                                                                        \
    GTEST_SKIP() << "no OpenGL context available"
