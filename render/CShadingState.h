#pragma once

#include "math/CColor.h"
#include "math/CMatrix4.h"

// The fog range that stands for "no fog": it starts and ends far beyond any scene.
constexpr float NO_FOG_START = 1000000.0f;
constexpr float NO_FOG_END = 10000000.0f;

// Everything one draw needs from the shader system: textures, blending, colours,
// fog and up to eight lights. Callers fill it; CShaders::apply hands it to GL.
class CShadingState {
public:
    void *owner = nullptr;
    int flags = 0;
    int tag = 0;
    int textureDif = 0;
    int textureAlp = 0;
    int textureEnv = 0;
    unsigned textureLightmap = 0; // a GL texture name, not a texture index
    int mipmapping = 1;
    int blend = 0; // 0 none, 1 alpha, other additive
    float opacity = 1.0f;
    float envRatio = 0.0f;
    int envMode = 0; // 0 mix, 1 multiply, 2 add
    CColor colorAmb{1, 1, 1};
    CColor colorDif{1, 1, 1};
    CColor colorBase{0, 0, 0};
    CColor lightAmbColor{1, 1, 1};
    CColor lightFogColor{0, 0, 0};
    float lightFogRange[2] = {NO_FOG_START, NO_FOG_END};
    int lightCount = 0;
    float lightPosition[8][3] = {};
    float lightSpot[8][4] = {};
    float lightColor[8][3] = {};
    float lightCone[8][2] = {};
    float lightRange[8][2] = {};
    CMatrix4 modelWorld;
    float modelWorldNormal[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float cameraPos[3] = {0, 0, 0};
};
