#pragma once

#include "engine/CFilesystem.h"
#include "engine/CIni.h"
#include "engine/CLogger.h"
#include "render/CGlExtensions.h"
#include "render/CMaps.h"
#include "render/CShaders.h"
#include "tests/GlTestContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Lines the systems under test logged, in order.
extern std::vector<std::string> loggedLines;
void recordLine(std::string line);

// The render systems as the engine wires them, on a hidden GL context.
class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A texture of one colour uploaded straight into the registry; returns its index.
    int solidTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);
    // A scratch directory for written files (removed afterwards).
    std::string scratch(const std::string &name) const;

    GlTestContext gl;
    CLogger log;
    CFilesystem filesystem;
    CIni settings;
    CMaps maps;
    CGlExtensions extensions;
    CShaders shaders;
    std::string scratchDir;
};

// An offscreen RGBA8 target with depth, bound while the object lives.
class OffscreenTarget {
public:
    OffscreenTarget(CGlExtensions &gl, int width, int height);
    ~OffscreenTarget();
    void clear(); // to transparent black
    // A quad at depth z reaching `half` from the centre (1 covers the whole target).
    void drawQuad(float z = 0.0f, float half = 1.0f);
    // The pixel at (x, y), bottom-left origin, as R, G, B, A bytes.
    std::vector<int> pixel(int x, int y) const;
    std::vector<int> centre() const { return pixel(width / 2, height / 2); }

private:
    CGlExtensions &gl;
    int width, height;
    GLuint framebuffer = 0, colour = 0, depth = 0;
};

#define EXPECT_PIXEL_NEAR(actual, r, g, b, a, tolerance)                                                     \
    do {                                                                                                     \
        const std::vector<int> px_ = (actual);                                                               \
        EXPECT_NEAR(px_[0], r, tolerance) << "red";                                                          \
        EXPECT_NEAR(px_[1], g, tolerance) << "green";                                                        \
        EXPECT_NEAR(px_[2], b, tolerance) << "blue";                                                         \
        EXPECT_NEAR(px_[3], a, tolerance) << "alpha";                                                        \
    } while (0)
