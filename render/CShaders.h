#pragma once

#include "render/CShadingState.h"

#include "render/GlCalls.h"

#include <string>
#include <vector>

class CFilesystem;
class CGlExtensions;
class CIni;
class CLogger;
class CMaps;
class CRenderContext;

// A uniform of the programs, by the name the shader sources give it.
enum ShaderUniform {
    U_COLOR_AMB,
    U_COLOR_DIF,
    U_LIGHT_AMB_COLOR,
    U_LIGHT_FOG_COLOR,
    U_LIGHT_FOG_RANGE,
    U_TEXTURE_SMOOTH,
    U_TEXTURE_ALP,
    U_MODEL_WORLD,
    U_MODEL_WORLD_NORMAL,
    U_ENV_MODE,
    U_ENV_RATIO,
    U_TEXTURE_ENV,
    U_CAMERA_POS,
    U_TEXTURE_LIGHTMAP,
    U_TEXTURE_DIF,
    U_LIGHT_POSITION,
    U_LIGHT_SPOT,
    U_LIGHT_COLOR,
    U_LIGHT_CONE,
    U_LIGHT_RANGE,
    U_COUNT
};

// What a program's uniform was last given, so an unchanged value is not handed to
// the driver again (each upload makes it validate the program's constants anew).
struct CUniformSlot {
    GLint location = -1;
    bool known = false;
    float value[32] = {};
};

struct CShaderProgram {
    int openMode = 4;
    int state = 0; // 0 not built, 1 failed, 2 ready
    std::string vertexFile, fragmentFile;
    std::string vertexName, fragmentName;
    GLuint vertexShader = 0, fragmentShader = 0, program = 0;
    // Looked up once after linking; the values a draw gave last.
    CUniformSlot uniforms[U_COUNT];
};

// The 76 programs (19 vertex x 12 fragment pairings), compiled on first use from
// the built-in sources, and the per-draw application of a CShadingState.
class CShaders {
public:
    enum {
        FAMILY_DIFFUSE = 0,
        FAMILY_COLOR_KEY = 9,
        FAMILY_ALPHA = 18,
        FAMILY_ALPHA_COLOR_KEY = 27,
        FAMILY_ENV = 36,
        FAMILY_ENV_COLOR_KEY = 45,
        FAMILY_ENV_ALPHA = 54,
        FAMILY_ENV_ALPHA_COLOR_KEY = 63,
        FAMILY_LIGHTMAP = 72,
        FAMILY_LIGHTMAP_COLOR_KEY = 73,
        FAMILY_LIGHTMAP_ALPHA = 74,
        FAMILY_LIGHTMAP_ALPHA_COLOR_KEY = 75,
        FAMILY_FIXED = -1,
        FAMILY_FIXED_TEXTURED = -2,
        PROGRAM_COUNT = 76,
    };

    int init(CFilesystem *filesystem, CIni *settings, CLogger *log, CMaps *maps, CGlExtensions *extensions);
    int initShaderList();
    // Picks, builds if needed and applies the program for the family; returns its state.
    int apply(int family, const CShadingState *state);
    // Whether a compile log lets the shader pass: "no error" always does; otherwise
    // any "error" or "warning" (in any letter case) fails it.
    static bool infoLogIsGood(const std::string &infoLog);

    CFilesystem *filesystem = nullptr;
    CIni *settings = nullptr;
    CLogger *log = nullptr;
    CMaps *maps = nullptr;
    CGlExtensions *extensions = nullptr;
    CRenderContext *renderState = nullptr;
    std::vector<CShaderProgram> programs;

private:
    void build(CShaderProgram &program);
    bool readSource(const std::string &file, int openMode, std::string &text);
    bool compile(GLuint shader, const std::string &text);
    // Hands `count` floats (or, for `integer`, one int) to a uniform unless it holds them.
    void uniform(CShaderProgram &program, ShaderUniform which, int kind, int count, const float *values);
};

// Names of the 31 built-in sources, by resource number.
extern const char *const SHADER_SOURCE_NAMES[31];
