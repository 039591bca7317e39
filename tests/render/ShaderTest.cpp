/*
 * Checks the shader programs by drawing with them and by reading what building them logs. A
 * drawing test fills a CShadingState, draws one quad into a small offscreen target and compares
 * the centre pixel with a value worked out by hand. Other tests look at the program table, at the
 * log lines and at the status apply returns. Programs are built on first use and then kept, so a
 * test that counts log lines or swaps a source must do so before that program is first applied.
 */
#include "tests/render/RenderFixture.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cmath>

namespace {

class ShaderTest : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        // A skip in the base SetUp only leaves that function, so without this check the lines
        // below would still run and create GL objects.
        if (IsSkipped())
            return;
        white = solidTexture(255, 255, 255);
        // An odd side puts a pixel's middle on the origin: pixel 16 of 33 has its middle at 16.5,
        // half of 33.
        target = std::make_unique<OffscreenTarget>(extensions, 33, 33); // centre pixel at the origin
    }
    // Draws a quad with the family and state; returns the centre pixel. Fog and light
    // are worked out per vertex, so tests of them draw a quad just around the centre.
    std::vector<int> draw(int family, const CShadingState &state, float half = 1.0f)
    {
        // Clearing first makes a discarded fragment visible: the pixel then reads 0, 0, 0, 0.
        target->clear();
        EXPECT_EQ(shaders.apply(family, &state), 2) << "family " << family;
        target->drawQuad(0.0f, half);
        return target->centre();
    }
    int white = 0;
    std::unique_ptr<OffscreenTarget> target;
};

} // namespace

// The first 72 programs are eight families of nine light counts, 0 to 8. Program 40 is 40 % 9 = 4
// lights in the family that starts at 36. From 72 on, each program is a family of its own.
TEST_F(ShaderTest, AllProgramsCompileAndLinkCleanly)
{
    QOpenGLFunctions *f = QOpenGLContext::currentContext()->functions();
    CShadingState state;
    for (int program = 0; program < CShaders::PROGRAM_COUNT; ++program) {
        state.lightCount = program < 72 ? program % 9 : 0;
        const int family = program < 72 ? program - state.lightCount : program;
        loggedLines.clear();
        EXPECT_EQ(shaders.apply(family, &state), 2) << "program " << program;
        ASSERT_EQ(loggedLines.size(), 2u) << "program " << program << ": " << loggedLines.back();
        EXPECT_EQ(loggedLines[0].rfind("Compiling shaders: \"", 0), 0u);
        EXPECT_EQ(loggedLines[1], "_aDone.");
        const GLuint name = shaders.programs[program].program;
        GLint linked = 0, logLength = 0;
        f->glGetProgramiv(name, GL_LINK_STATUS, &linked);
        f->glGetProgramiv(name, GL_INFO_LOG_LENGTH, &logLength);
        EXPECT_EQ(linked, GL_TRUE) << "program " << program;
        // GL counts the closing null in the length, so a length of 1 is an empty log.
        if (logLength > 1) {
            std::string text(static_cast<size_t>(logLength), '\0');
            f->glGetProgramInfoLog(name, logLength, nullptr, &text[0]);
            EXPECT_EQ(text.find("warning"), std::string::npos) << text;
            EXPECT_EQ(text.find("error"), std::string::npos) << text;
        }
    }
}

// Given no state, apply takes its first argument as a program number and returns its status: 0 not
// built, 1 failed, 2 ready. Family 0 with three lights is program 3, which is why that one is
// asked for afterwards.
TEST_F(ShaderTest, ProgramsAreBuiltOnceOnFirstUse)
{
    CShadingState state;
    state.lightCount = 3;
    EXPECT_EQ(shaders.apply(0, nullptr), 0) << "only reports, builds nothing";
    EXPECT_TRUE(loggedLines.empty());
    shaders.apply(0, &state);
    shaders.apply(0, &state);
    EXPECT_EQ(loggedLines,
              (std::vector<std::string>{
                  "Compiling shaders: \"3: VertexDiffuseLights3\", \"19: FragmentDiffuse\"...", "_aDone."}));
    EXPECT_EQ(shaders.apply(3, nullptr), 2);
    loggedLines.clear();
    state.lightCount = 5; // lightmap families ignore the light count
    shaders.apply(72, &state);
    EXPECT_EQ(loggedLines[0],
              "Compiling shaders: \"18: VertexDiffuseLightmap\", \"27: FragmentDiffuseLightmap\"...");
}

TEST(Shaders, CompileLogJudgement)
{
    // Upper or lower case makes no difference to a bad word, and "No Error." passes even though
    // "error" follows later in the log.
    const struct {
        const char *log;
        bool good;
    } cases[] = {{"", true},
                 {"Compiled fine.", true},
                 {"0:3(12): error: syntax error", false},
                 {"0:5(1): WARNING: unused variable", false},
                 {"No Error. (but the word error appears)", true},
                 {"Errors: none", false}};
    for (const auto &c : cases)
        EXPECT_EQ(CShaders::infoLogIsGood(c.log), c.good) << c.log;
}

TEST_F(ShaderTest, MissingSourceFailsTheProgramOnce)
{
    // Program 4 is family 0 with four lights. Its source has to be swapped before the first apply,
    // because the result of a build is kept.
    shaders.programs[4].vertexFile = "99";
    CShadingState state;
    state.lightCount = 4;
    state.textureDif = white;
    EXPECT_EQ(shaders.apply(0, &state), 1);
    EXPECT_EQ(loggedLines, (std::vector<std::string>{
                               "Compiling shaders: \"99: VertexDiffuseLights4\", \"19: FragmentDiffuse\"...",
                               "ERROR: Unable to open Vertex Shader file: \"99: VertexDiffuseLights4\"!"}));
    // Starting at -1 keeps a query that wrote nothing from passing as program 0.
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0) << "drawing falls back to the fixed pipeline";
    loggedLines.clear();
    EXPECT_EQ(shaders.apply(0, &state), 1);
    EXPECT_TRUE(loggedLines.empty()) << "a failed program is not retried";
}

TEST_F(ShaderTest, ListPairsVertexAndFragmentSources)
{
    // The rows follow from the numbering. Below 72 the fragment source is 19 + program / 9, and
    // the vertex source is program % 9, plus 9 from program 36 on: 71 gives 19 + 7 = 26 and 8 + 9
    // = 17. From 72 the vertex source stays 18 and the fragment source counts up from 27.
    const struct {
        int program;
        const char *vertex, *fragment;
    } cases[] = {{0, "0", "19"},  {8, "8", "19"},   {9, "0", "20"},   {35, "8", "22"},
                 {36, "9", "23"}, {71, "17", "26"}, {72, "18", "27"}, {75, "18", "30"}};
    for (const auto &c : cases) {
        EXPECT_EQ(shaders.programs[c.program].vertexFile, c.vertex) << c.program;
        EXPECT_EQ(shaders.programs[c.program].fragmentFile, c.fragment) << c.program;
        EXPECT_EQ(shaders.programs[c.program].openMode, 4);
    }
    EXPECT_EQ(shaders.programs[63].fragmentName, "FragmentDiffuseEnvAlphaColorKey");
}

TEST_F(ShaderTest, ColourKeyDiscardsByAlpha)
{
    CShadingState state;
    state.textureDif = solidTexture(255, 255, 255, 128); // alpha 0.5
    state.mipmapping = 0;                                // sharp: below 0.8 is cut away
    EXPECT_PIXEL_NEAR(draw(CShaders::FAMILY_COLOR_KEY, state), 0, 0, 0, 0, 1);
    state.mipmapping = 1; // smooth: only alpha 0 is cut away, alpha scales the output
    EXPECT_PIXEL_NEAR(draw(CShaders::FAMILY_COLOR_KEY, state), 255, 255, 255, 128, 2);
    state.textureDif = solidTexture(255, 255, 255, 0);
    EXPECT_PIXEL_NEAR(draw(CShaders::FAMILY_COLOR_KEY, state), 0, 0, 0, 0, 1);
    state.textureDif = solidTexture(255, 255, 255, 210); // 0.82: kept even when sharp
    state.mipmapping = 0;
    EXPECT_PIXEL_NEAR(draw(CShaders::FAMILY_COLOR_KEY, state), 255, 255, 255, 210, 2);
}

TEST_F(ShaderTest, AlphaTextureMeanScalesAlpha)
{
    CShadingState state;
    state.textureDif = white;
    // The mean of the three channels is 255 / 3 = 85, and it goes to alpha alone: the colour stays
    // white.
    state.textureAlp = solidTexture(255, 0, 0);
    EXPECT_PIXEL_NEAR(draw(CShaders::FAMILY_ALPHA, state), 255, 255, 255, 85, 2);
    state.textureAlp = solidTexture(0, 0, 0);
    // With a mean of 0 the colour reads 0 as well, so the fragment was not written at all.
    EXPECT_PIXEL_NEAR(draw(CShaders::FAMILY_ALPHA, state), 0, 0, 0, 0, 1);
}

TEST_F(ShaderTest, LightmapDoublesTheLightmapColour)
{
    // The lightmap is given as a GL texture name, while textureDif takes an index into the
    // registry.
    GLuint lightmap = maps.maps[solidTexture(64, 128, 32)].texture;
    CShadingState state;
    state.textureDif = white;
    state.textureLightmap = lightmap;
    state.colorBase = CColor(1, 1, 1);
    // Each channel is doubled and then capped: 64 gives 128, 128 gives 256 and so 255, 32 gives
    // 64.
    EXPECT_PIXEL_NEAR(draw(CShaders::FAMILY_LIGHTMAP, state), 128, 255, 64, 255, 2);
}

TEST_F(ShaderTest, EnvironmentModes)
{
    CShadingState state;
    state.textureDif = solidTexture(128, 128, 128);
    state.textureEnv = solidTexture(0, 0, 255);
    state.envRatio = 0.5f;
    state.envMode = 0; // mix
    // Half of each: 128 / 2 = 64 for red and green, 64 + 255 / 2 = 192 for blue.
    EXPECT_PIXEL_NEAR(draw(CShaders::FAMILY_ENV, state), 64, 64, 192, 255, 2);
    state.envMode = 1; // multiply
    // The ratio plays no part in multiplying: red is 128 x 0 = 0, where a half mix would have left
    // 64.
    EXPECT_PIXEL_NEAR(draw(CShaders::FAMILY_ENV, state), 0, 0, 128, 255, 2);
    state.envMode = 2; // add
    EXPECT_PIXEL_NEAR(draw(CShaders::FAMILY_ENV, state), 128, 128, 255, 255, 2);
    state.envMode = 7; // unknown: the environment is left out
    EXPECT_PIXEL_NEAR(draw(CShaders::FAMILY_ENV, state), 128, 128, 128, 255, 2);
}

TEST_F(ShaderTest, FogMixesByClipDistance)
{
    CShadingState state;
    state.textureDif = white;
    state.lightFogColor = CColor(1, 0, 0);
    // At the centre the clip-space position is (~0, ~0, 0, 1): length 1.
    state.lightFogRange[1] = 0.65f; // amount 1: all fog
    EXPECT_PIXEL_NEAR(draw(CShaders::FAMILY_DIFFUSE, state, 0.01f), 255, 0, 0, 255, 2);
    // Twice the range gives half the fog. Red is full in both colours, while green and blue fall
    // from 255 to 128.
    state.lightFogRange[1] = 1.3f; // amount 0.5
    EXPECT_PIXEL_NEAR(draw(CShaders::FAMILY_DIFFUSE, state, 0.01f), 255, 128, 128, 255, 3);
}

TEST_F(ShaderTest, LightRangeAndConeRamps)
{
    CShadingState state;
    state.textureDif = white;
    // No ambient light, so the pixel shows what the one light adds.
    state.lightAmbColor = CColor(0, 0, 0);
    state.lightCount = 1;
    state.lightColor[0][0] = state.lightColor[0][1] = state.lightColor[0][2] = 1.0f;
    state.lightPosition[0][2] = 5.0f; // straight above the quad's centre
    state.lightRange[0][0] = 2.0f;
    state.lightRange[0][1] = 8.0f; // distance 5: half way down the ramp
    // The ramp gives (8 - 5) / (8 - 2) = 0.5.
    EXPECT_PIXEL_NEAR(draw(CShaders::FAMILY_DIFFUSE, state, 0.01f), 128, 128, 128, 255, 3);

    state.lightRange[0][0] = 10.0f;
    state.lightRange[0][1] = 20.0f; // inside the inner range: full light
    const float angle = 30.0f * 3.14159265f / 180.0f;
    state.lightSpot[0][0] = std::sin(angle);
    state.lightSpot[0][2] = std::cos(angle);
    state.lightSpot[0][3] = 1.0f;
    state.lightCone[0][0] = 20.0f * 3.14159265f / 180.0f;
    state.lightCone[0][1] = 40.0f * 3.14159265f / 180.0f; // 30 degrees: half way
    // The ramp is linear in the angle: (40 - 30) / (40 - 20) = 0.5. A ramp over cosines would give
    // about 0.58, or 147, well outside the tolerance.
    EXPECT_PIXEL_NEAR(draw(CShaders::FAMILY_DIFFUSE, state, 0.01f), 128, 128, 128, 255, 3);
    state.lightCone[0][1] = 25.0f * 3.14159265f / 180.0f; // outside the outer cone: dark
    EXPECT_PIXEL_NEAR(draw(CShaders::FAMILY_DIFFUSE, state, 0.01f), 0, 0, 0, 255, 2);
}

TEST_F(ShaderTest, LitColourIsClampedAtTwo)
{
    CShadingState state;
    state.textureDif = solidTexture(64, 64, 64); // a quarter
    state.lightAmbColor = CColor(3, 3, 3);       // 3, clamped to 2
    // The clamp acts on the light before the texture is multiplied in: 64 x 2 = 128, where 64 x 3
    // would be 192.
    EXPECT_PIXEL_NEAR(draw(CShaders::FAMILY_DIFFUSE, state), 128, 128, 128, 255, 2);
}

TEST_F(ShaderTest, BlendingAndFixedFunction)
{
    CShadingState state;
    state.textureDif = white;
    state.opacity = 0.5f;
    state.blend = 1;
    target->clear();
    shaders.apply(CShaders::FAMILY_DIFFUSE, &state);
    target->drawQuad();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // Over a cleared target the source is weighted by its own alpha: colour 255 x 0.5 = 128, alpha
    // 255 x 0.5 x 0.5 = 64.
    EXPECT_PIXEL_NEAR(target->centre(), 128, 128, 128, 64, 2);
    // The state still asks for blending, yet the fixed family turns it off and unbinds the
    // program.
    EXPECT_EQ(shaders.apply(CShaders::FAMILY_FIXED, &state), 2);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(shaders.apply(CShaders::FAMILY_FIXED_TEXTURED, &state), 2);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}
