/*
 * Sets up the render systems on a hidden GL context for each test and gives tests textures of one
 * colour and an offscreen target to draw into and read back. The systems are initialised in order
 * of dependence, from the logger to the shaders, which receive the maps and extensions. Log lines
 * from all of them collect in the global loggedLines, which SetUp() empties last so that a test
 * sees only its own.
 */
#include "tests/render/RenderFixture.h"

#include <GL/glu.h>

#include <filesystem>
#include <unistd.h>

std::vector<std::string> loggedLines;

void recordLine(std::string line) { loggedLines.push_back(line); }

void RenderFixture::SetUp()
{
    // The skip returns from SetUp() at once, so the systems stay uninitialised and scratchDir
    // stays empty; a derived SetUp() has to test IsSkipped() before going on.
    if (!gl.valid())
        GTEST_SKIP() << "no OpenGL context available";
    loggedLines.clear();
    log.callback = recordLine;
    filesystem.init(&log);
    settings.init(&filesystem, &log);
    maps.init(&filesystem, &settings, &log);
    extensions.init(&filesystem, &settings, &log);
    shaders.init(&filesystem, &settings, &log, &maps, &extensions);
    // The shaders work with these extensions, so the entry points are looked up before the shader
    // list is set up.
    extensions.load();
    shaders.initShaderList();
    // The process id and test name keep test processes running side by side out of each other's
    // directories.
    scratchDir = testing::TempDir() + "render_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(scratchDir);
    loggedLines.clear();
}

void RenderFixture::TearDown()
{
    // TearDown() also runs after a skipped SetUp(), when no directory was made.
    if (!scratchDir.empty())
        std::filesystem::remove_all(scratchDir);
}

std::string RenderFixture::scratch(const std::string &name) const { return scratchDir + "/" + name; }

int RenderFixture::solidTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 16; ++i)
        pixels.insert(pixels.end(), {r, g, b, a});
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter needs a full mipmap chain; with the 4 x 4 level alone the
    // texture would be incomplete and could not be sampled.
    gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    CMapEntry entry;
    // The registry's size before the push makes the name unique and is also the index returned.
    entry.path = "solid" + std::to_string(maps.maps.size());
    entry.users.push_back("test");
    entry.width = entry.height = 4;
    entry.texture = texture;
    maps.maps.push_back(entry);
    return static_cast<int>(maps.maps.size() - 1);
}

OffscreenTarget::OffscreenTarget(CGlExtensions &extensions, int w, int h)
    : gl(extensions), width(w), height(h)
{
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glGenRenderbuffers(1, &colour);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, colour);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    gl.glGenRenderbuffers(1, &depth);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, depth);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    // Identity matrices make vertex coordinates run from -1 to 1 across the target, which
    // drawQuad() relies on. Depth testing and culling start disabled, so a test that needs them
    // must enable them itself.
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

// Drawing returns to the default framebuffer. This calls through the extensions given to the
// constructor, so they and the context must outlive the target.
OffscreenTarget::~OffscreenTarget() { gl.glBindFramebuffer(GL_FRAMEBUFFER, 0); }

void OffscreenTarget::clear()
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void OffscreenTarget::drawQuad(float z, float h)
{
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glTexCoord2f(0, 0);
    glVertex3f(-h, -h, z);
    glTexCoord2f(1, 0);
    glVertex3f(h, -h, z);
    glTexCoord2f(1, 1);
    glVertex3f(h, h, z);
    glTexCoord2f(0, 1);
    glVertex3f(-h, h, z);
    glEnd();
}

std::vector<int> OffscreenTarget::pixel(int x, int y) const
{
    // One RGBA pixel is exactly four bytes, so row alignment adds no padding to the read.
    unsigned char rgba[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}
