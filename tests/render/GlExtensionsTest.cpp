/*
 * Checks that loading OpenGL entry points fills the pointers, counts hits and misses and logs each
 * miss by name, then that a frustum can be read back from the fixed-function matrices. The fixture
 * test uses a real context, while the stub lookups below make failures repeatable without one. Log
 * checks go through the shared loggedLines, so each test clears it just before the load it
 * examines.
 */
#include "engine/Platform.h"
#include "math/CFrustum.h"
#include "render/GlPlatform.h"
#include "tests/GlTestContext.h"
#include "tests/render/RenderFixture.h"

#include <cmath>
#include <cstring>

namespace {
void *lacksWindowPos(const char *name, int, int, const char *)
{
    // The stub's own address serves as a non-null marker; it must not be called through a loaded
    // pointer, as the signatures differ.
    return std::strcmp(name, "glWindowPos2f") == 0 ? nullptr : reinterpret_cast<void *>(&lacksWindowPos);
}
void *offersNothing(const char *, int, int, const char *) { return nullptr; }
} // namespace

TEST_F(RenderFixture, EntryPointsOfTheContextAreAllFound)
{
    CGlExtensions fresh;
    fresh.init(&filesystem, &settings, &log);
    loggedLines.clear();
    int found = -1, missing = -1;
    fresh.load(&found, &missing);
    EXPECT_EQ(found, 46);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(loggedLines,
              (std::vector<std::string>{"Loading OpenGL Extensions...", "_aDone: successfully: 46."}));
    EXPECT_NE(fresh.glWindowPos2f, nullptr);
    EXPECT_NE(fresh.glFramebufferTexture2D, nullptr);
}

TEST(GlExtensions, MissingEntryPointsAreNamedAndCounted)
{
    CLogger log;
    log.callback = recordLine;
    CGlExtensions extensions;
    extensions.lookup = lacksWindowPos;
    extensions.init(nullptr, nullptr, &log);
    loggedLines.clear();
    extensions.load();
    EXPECT_EQ(loggedLines,
              (std::vector<std::string>{"Loading OpenGL Extensions...",
                                        "ERROR: Unable to find OpenGL function: \"glWindowPos2f\"!",
                                        "_aFailed: successfully: 45, failed: 1."}));

    // Reusing the object shows that a second load overwrites pointers the first one had set,
    // glActiveTexture among them.
    extensions.lookup = offersNothing;
    loggedLines.clear();
    int found = -1, missing = -1;
    extensions.load(&found, &missing);
    // One heading, 46 errors and one summary make 48 lines, so the errors occupy indices 1 to 46.
    ASSERT_EQ(loggedLines.size(), 48u);
    EXPECT_EQ(loggedLines[1], "ERROR: Unable to find OpenGL function: \"glActiveTexture\"!");
    EXPECT_EQ(loggedLines[46], "ERROR: Unable to find OpenGL function: \"glWindowPos2f\"!");
    EXPECT_EQ(loggedLines[47], "_aFailed: successfully: 0, failed: 46.");
    EXPECT_EQ(found, 0);
    EXPECT_EQ(missing, 46);
    EXPECT_EQ(extensions.glActiveTexture, nullptr);
}

TEST(GlExtensions, NothingIsFoundWithoutAContext)
{
    EXPECT_EQ(platform::glProcAddress("glUseProgram"), nullptr);
}

TEST(Frustum, UpdateReadsTheGlMatricesOfTheCurrentContext)
{
    REQUIRE_GL(gl);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -10);
    CFrustum f;
    platform::updateFrustumFromGl(f);
    // Camera looks down -z from z = 10: the origin is in view, a point behind the camera is not.
    EXPECT_FALSE(f.pointOutside(CVector3(0, 0, 0)));
    EXPECT_TRUE(f.pointOutside(CVector3(0, 0, 11)));
    // The far plane lies at 10 - 100 = -90, so -95 is beyond it.
    EXPECT_TRUE(f.pointOutside(CVector3(0, 0, -95)));
    EXPECT_FALSE(f.boxOutside(CVector3(-1, -1, -1), CVector3(1, 1, 1)));
    // With a slope of 1, the view is at most 11 wide to each side at the box's depth, well short
    // of x = 50.
    EXPECT_TRUE(f.boxOutside(CVector3(50, -1, -1), CVector3(60, 1, 1)));
    // Planes are normalised.
    for (const auto &p : f.planes)
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0f, 1e-5f);
}
