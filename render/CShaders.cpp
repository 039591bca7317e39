/*
 * Builds shader programs when they are first needed and sets up the GL state for a draw.
 * initShaderList must come first, as it pairs the vertex and fragment sources of each slot. apply
 * then picks a slot from the family and the number of lights, has it built if its state is still
 * 0, binds the textures and sends the values through uniform, which skips what the program already
 * holds. State 1 marks a program that failed and 2 one that can be used; a failed one falls back
 * to the fixed pipeline.
 */
#include "render/CShaders.h"

#include "engine/CFilesystem.h"
#include "engine/CLogger.h"
#include "engine/TextHelpers.h"
#include "render/CGlExtensions.h"
#include "render/CMaps.h"

#include <cstring>

// The position is the source's number, and that number as text is also the file name readSource
// opens. initShaderList relies on the order: vertex sources 0 to 18, then fragment sources in
// groups of four (plain, colour key, alpha, both).
const char *const SHADER_SOURCE_NAMES[31] = {"VertexDiffuseLights0",
                                             "VertexDiffuseLights1",
                                             "VertexDiffuseLights2",
                                             "VertexDiffuseLights3",
                                             "VertexDiffuseLights4",
                                             "VertexDiffuseLights5",
                                             "VertexDiffuseLights6",
                                             "VertexDiffuseLights7",
                                             "VertexDiffuseLights8",
                                             "VertexDiffuseEnvLights0",
                                             "VertexDiffuseEnvLights1",
                                             "VertexDiffuseEnvLights2",
                                             "VertexDiffuseEnvLights3",
                                             "VertexDiffuseEnvLights4",
                                             "VertexDiffuseEnvLights5",
                                             "VertexDiffuseEnvLights6",
                                             "VertexDiffuseEnvLights7",
                                             "VertexDiffuseEnvLights8",
                                             "VertexDiffuseLightmap",
                                             "FragmentDiffuse",
                                             "FragmentDiffuseColorKey",
                                             "FragmentDiffuseAlpha",
                                             "FragmentDiffuseAlphaColorKey",
                                             "FragmentDiffuseEnv",
                                             "FragmentDiffuseEnvColorKey",
                                             "FragmentDiffuseEnvAlpha",
                                             "FragmentDiffuseEnvAlphaColorKey",
                                             "FragmentDiffuseLightmap",
                                             "FragmentDiffuseLightmapColorKey",
                                             "FragmentDiffuseLightmapAlpha",
                                             "FragmentDiffuseLightmapAlphaColorKey"};

namespace {
// These tests take a family, meaning its slot for zero lights, and not the slot with the lights
// added: 9 is a colour-key family, but 12, the same family with three lights, would not match.
bool isColorKey(int f) { return f == 9 || f == 27 || f == 45 || f == 63 || f == 73 || f == 75; }
bool isAlpha(int f) { return f == 18 || f == 27 || f == 54 || f == 63 || f == 74 || f == 75; }
bool isEnv(int f) { return f == 36 || f == 45 || f == 54 || f == 63; }
bool isLightmap(int f) { return f >= 72 && f <= 75; }

// Indexed by ShaderUniform, so the order here must follow that enum; a swapped pair would send
// values to the wrong uniform.
const char *const UNIFORM_NAMES[U_COUNT] = {
    "colorAmb",      "colorDif",   "lightAmbColor", "lightFogColor",    "lightFogRange",
    "textureSmooth", "textureAlp", "modelWorld",    "modelWorldNormal", "envMode",
    "envRatio",      "textureEnv", "cameraPos",     "textureLightmap",  "textureDif",
    "lightPosition", "lightSpot",  "lightColor",    "lightCone",        "lightRange"};

// How a uniform's floats are handed over.
enum UniformKind { INT1, FLOAT1, FLOAT2, FLOAT3, FLOAT4, MATRIX3, MATRIX4 };
} // namespace

int CShaders::init(CFilesystem *fs, CIni *ini, CLogger *logger, CMaps *textures, CGlExtensions *ext)
{
    filesystem = fs;
    settings = ini;
    log = logger;
    maps = textures;
    extensions = ext;
    log->print("Initializing Shaders System...");
    log->print("_aDone.");
    return 0;
}

int CShaders::initShaderList()
{
    log->print("Initializing Shaders List...");
    // Fresh slots also forget the uniform locations and the remembered values, and let a program
    // that failed be built again.
    programs.assign(PROGRAM_COUNT, CShaderProgram());
    auto pair = [this](int index, int vertex, int fragment) {
        CShaderProgram &p = programs[index];
        p.vertexFile = toString(vertex);
        p.fragmentFile = toString(fragment);
        p.vertexName = SHADER_SOURCE_NAMES[vertex];
        p.fragmentName = SHADER_SOURCE_NAMES[fragment];
    };
    // Each family takes nine slots in a row, one for each light count. With n = 3 and k = 2, slot
    // 21 gets vertex source 3 and fragment source 21, and slot 57 gets vertex source 12 and
    // fragment source 25.
    for (int n = 0; n < 9; ++n) {
        for (int k = 0; k < 4; ++k) {
            pair(k * 9 + n, n, 19 + k);          // plain families: vertex 0..8, fragments 19..22
            pair(36 + k * 9 + n, 9 + n, 23 + k); // environment families: vertex 9..17, fragments 23..26
        }
    }
    // Lightmap families have no light counts: slots 72 to 75 share vertex source 18.
    for (int k = 0; k < 4; ++k)
        pair(72 + k, 18, 27 + k);
    log->print("_aDone.");
    return 0;
}

bool CShaders::readSource(const std::string &file, int openMode, std::string &text)
{
    const int handle = filesystem->open(file, openMode);
    if (!handle)
        return false;
    const int size = filesystem->size(handle);
    // An empty file still counts as read and yields an empty text; only a file that cannot be
    // opened returns false.
    text.assign(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0)
        filesystem->read(handle, &text[0], size);
    filesystem->close(handle, CLOSE_NORMAL);
    return true;
}

// The verdict comes from the info log: no log passes, otherwise infoLogIsGood decides, and a log
// that fails the shader is printed.
bool CShaders::compile(GLuint shader, const std::string &text)
{
    const GLchar *source = text.c_str();
    extensions->glShaderSource(shader, 1, &source, nullptr);
    extensions->glCompileShader(shader);
    GLint length = 0;
    extensions->glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return true;
    std::string info(static_cast<std::size_t>(length), '\0');
    extensions->glGetShaderInfoLog(shader, length, nullptr, &info[0]);
    // The length GL reports includes the terminator, so the text is cut at the first zero byte
    // before it is searched or printed.
    info.resize(info.find('\0') == std::string::npos ? info.size() : info.find('\0'));
    if (infoLogIsGood(info))
        return true;
    log->print(info);
    return false;
}

bool CShaders::infoLogIsGood(const std::string &infoLog)
{
    // Lower case lets "ERROR" and "error" match alike; "No errors found" contains "no error" and
    // passes.
    const std::string lower = asciiLower(infoLog);
    // Drivers fill the log with all sorts of chatter; only errors and warnings
    // fail a shader, and a log saying "no error" is good whatever else it says.
    if (lower.find("no error") != std::string::npos)
        return true;
    return lower.find("error") == std::string::npos && lower.find("warning") == std::string::npos;
}

// Leaves the state at 1 or 2, so apply does not build the slot a second time, even after a
// failure.
void CShaders::build(CShaderProgram &p)
{
    log->print("Compiling shaders: \"" + p.vertexFile + ": " + p.vertexName + "\", \"" + p.fragmentFile +
               ": " + p.fragmentName + "\"...");
    std::string vertexText, fragmentText;
    // Both sources are read before the first GL object is created, so an unreadable file leaves
    // none behind.
    if (!readSource(p.vertexFile, p.openMode, vertexText)) {
        log->print("ERROR: Unable to open Vertex Shader file: \"" + p.vertexFile + ": " + p.vertexName +
                   "\"!");
        p.state = 1;
        return;
    }
    if (!readSource(p.fragmentFile, p.openMode, fragmentText)) {
        log->print("ERROR: Unable to open Fragment Shader file: \"" + p.fragmentFile + ": " + p.fragmentName +
                   "\"!");
        p.state = 1;
        return;
    }
    bool good = true;
    p.vertexShader = extensions->glCreateShader(GL_VERTEX_SHADER);
    // compile stands before "&& good" so that it runs for both shaders; a bad vertex shader does
    // not hide the messages of the fragment shader.
    good = compile(p.vertexShader, vertexText) && good;
    p.fragmentShader = extensions->glCreateShader(GL_FRAGMENT_SHADER);
    good = compile(p.fragmentShader, fragmentText) && good;
    p.program = extensions->glCreateProgram();
    extensions->glAttachShader(p.program, p.vertexShader);
    extensions->glAttachShader(p.program, p.fragmentShader);
    extensions->glLinkProgram(p.program);
    if (good) {
        p.state = 2;
        for (int u = 0; u < U_COUNT; ++u) {
            // A new program starts with its own uniform values, so nothing remembered may carry
            // over. A name the program does not use gets location -1, and uniform then skips it.
            p.uniforms[u] = CUniformSlot();
            p.uniforms[u].location = extensions->glGetUniformLocation(p.program, UNIFORM_NAMES[u]);
        }
        log->print("_aDone.");
    } else {
        p.state = 1;
    }
}

// Returns 2 when the family can draw as asked and 1 when it cannot. Without a shading state, a
// shader family is only queried: the result is the state of its first slot, 0 if that has not been
// built.
int CShaders::apply(int family, const CShadingState *s)
{
    CGlExtensions &gl = *extensions;
    if (family == FAMILY_FIXED || family == FAMILY_FIXED_TEXTURED) {
        gl.glUseProgram(0);
        glColor4f(1, 1, 1, 1);
        glDisable(GL_BLEND);
        // The texture goes to whichever unit is active; the shader path below ends on unit 0 for
        // this reason too.
        if (family == FAMILY_FIXED_TEXTURED && s) {
            glEnable(GL_TEXTURE_2D);
            maps->bindMap(s->textureDif);
        }
        return 2;
    }
    if (family < 0 || family >= PROGRAM_COUNT || programs.size() != PROGRAM_COUNT)
        return 1;
    if (!s)
        return programs[family].state;

    // Shaders sample whether or not this is enabled. It matters when program 0 stands in for a
    // failed one: the mesh is then drawn in its plain colour.
    glDisable(GL_TEXTURE_2D);
    // Clamped to the nine slots of a family: 11 lights become 8, and family 9 with 3 lights uses
    // slot 12.
    const int lights = s->lightCount < 0 ? 0 : (s->lightCount > 8 ? 8 : s->lightCount);
    const int index = family < FAMILY_LIGHTMAP ? family + lights : family;
    if (index >= PROGRAM_COUNT)
        return 1;
    CShaderProgram &p = programs[index];
    if (p.state == 0)
        build(p);
    // With program 0 the calls to uniform below do nothing, while blending, colour and textures
    // are still set.
    const GLuint program = p.state == 2 ? p.program : 0;
    gl.glUseProgram(program);
    auto set = [this, &p](ShaderUniform which, int kind, int count, const float *values) {
        uniform(p, which, kind, count, values);
    };
    // uniform takes floats only, so sampler numbers and modes travel as floats and turn back into
    // integers there.
    auto unit = [&set](ShaderUniform which, float number) { set(which, INT1, 1, &number); };

    // 0 is opaque, 1 mixes by alpha, and other values add the colour, weighted by alpha, to what
    // is already drawn.
    if (s->blend == 0) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, s->blend == 1 ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
    }
    if (!isLightmap(family)) {
        set(U_COLOR_AMB, FLOAT3, 1, &s->colorAmb.r);
        if (lights > 0)
            set(U_COLOR_DIF, FLOAT3, 1, &s->colorDif.r);
        set(U_LIGHT_AMB_COLOR, FLOAT3, 1, &s->lightAmbColor.r);
    }
    // Base colour and opacity travel as the current GL colour, not as uniforms, so they are set on
    // every call.
    glColor4f(s->colorBase.r, s->colorBase.g, s->colorBase.b, s->opacity);
    set(U_LIGHT_FOG_COLOR, FLOAT3, 1, &s->lightFogColor.r);
    set(U_LIGHT_FOG_RANGE, FLOAT2, 1, s->lightFogRange);
    if (isColorKey(family))
        unit(U_TEXTURE_SMOOTH, static_cast<float>(s->mipmapping));

    // Filters belong to the texture object, not to the unit, so each is set after its texture is
    // bound.
    const GLint minFilter = s->mipmapping ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    // The sampler value must equal the unit the texture is bound to: 1 for alpha, 2 for
    // environment, 3 for lightmap and 0 for diffuse.
    if (isAlpha(family)) {
        gl.glActiveTexture(GL_TEXTURE1);
        maps->bindMap(s->textureAlp);
        unit(U_TEXTURE_ALP, 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    }
    auto modelMatrices = [&]() {
        set(U_MODEL_WORLD, MATRIX4, 1, s->modelWorld.m);
        set(U_MODEL_WORLD_NORMAL, MATRIX3, 1, s->modelWorldNormal);
    };
    if (isEnv(family)) {
        unit(U_ENV_MODE, static_cast<float>(s->envMode));
        set(U_ENV_RATIO, FLOAT1, 1, &s->envRatio);
        gl.glActiveTexture(GL_TEXTURE2);
        maps->bindMap(s->textureEnv);
        unit(U_TEXTURE_ENV, 2);
        // With lights the matrices are sent in the lighting block at the end; without them that
        // block is skipped, but the environment shaders still get them here.
        if (lights == 0)
            modelMatrices();
        set(U_CAMERA_POS, FLOAT3, 1, s->cameraPos);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    }
    if (isLightmap(family)) {
        gl.glActiveTexture(GL_TEXTURE3);
        // This is a GL texture name and not an index into the texture list, so it is bound without
        // bindMap.
        glBindTexture(GL_TEXTURE_2D, s->textureLightmap);
        unit(U_TEXTURE_LIGHTMAP, 3);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    // Unit 0 comes last so that it stays active for later code that binds a texture without
    // choosing a unit.
    gl.glActiveTexture(GL_TEXTURE0);
    maps->bindMap(s->textureDif);
    unit(U_TEXTURE_DIF, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);

    // The arrays are sent with exactly as many elements as there are lights, matching the slot
    // chosen by that count.
    if (lights > 0 && !isLightmap(family)) {
        set(U_LIGHT_POSITION, FLOAT3, lights, &s->lightPosition[0][0]);
        set(U_LIGHT_SPOT, FLOAT4, lights, &s->lightSpot[0][0]);
        set(U_LIGHT_COLOR, FLOAT3, lights, &s->lightColor[0][0]);
        set(U_LIGHT_CONE, FLOAT2, lights, &s->lightCone[0][0]);
        set(U_LIGHT_RANGE, FLOAT2, lights, &s->lightRange[0][0]);
        modelMatrices();
    }
    return p.state;
}

// Sends a value only when it differs from the last one sent to this program. GL keeps uniforms per
// program, so the memory holds across program switches as long as changes go through here. The
// program must be the current one, since the glUniform calls act on that.
void CShaders::uniform(CShaderProgram &p, ShaderUniform which, int kind, int count, const float *values)
{
    CUniformSlot &slot = p.uniforms[which];
    if (slot.location < 0 || p.state != 2)
        return;
    // Floats per element, in the order of UniformKind: eight FLOAT3 lights make 24, one MATRIX4
    // makes 16.
    static const int WIDTH[] = {1, 1, 2, 3, 4, 9, 16};
    const std::size_t floats = static_cast<std::size_t>(WIDTH[kind] * count);
    // A value too long to remember is not sent at all.
    if (floats > sizeof(slot.value) / sizeof(float))
        return;
    // Until known is set, even zeros are sent, because the slot's initial content says nothing
    // about what GL holds.
    if (slot.known && std::memcmp(slot.value, values, floats * sizeof(float)) == 0)
        return;
    std::memcpy(slot.value, values, floats * sizeof(float));
    slot.known = true;
    CGlExtensions &gl = *extensions;
    switch (kind) {
    case INT1: gl.glUniform1i(slot.location, static_cast<GLint>(values[0])); break;
    case FLOAT1: gl.glUniform1f(slot.location, values[0]); break;
    case FLOAT2: gl.glUniform2fv(slot.location, count, values); break;
    case FLOAT3: gl.glUniform3fv(slot.location, count, values); break;
    case FLOAT4: gl.glUniform4fv(slot.location, count, values); break;
    // GL_FALSE means the matrices are handed over column by column, as GL stores them.
    case MATRIX3: gl.glUniformMatrix3fv(slot.location, count, GL_FALSE, values); break;
    case MATRIX4: gl.glUniformMatrix4fv(slot.location, count, GL_FALSE, values); break;
    default: break;
    }
}
