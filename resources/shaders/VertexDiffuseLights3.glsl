// Quarlow shader source, revision 2026.12.15
#version 110

uniform vec3 colorAmb;
uniform vec3 colorDif;
uniform vec3 lightAmbColor;
uniform vec3 lightFogColor;
uniform vec2 lightFogRange;
uniform mat4 modelWorld;
uniform mat3 modelWorldNormal;
uniform vec3 lightPosition[3];
uniform vec4 lightSpot[3];
uniform vec3 lightColor[3];
uniform vec2 lightCone[3];
uniform vec2 lightRange[3];

varying vec4 fog;
varying vec4 shade;

void main()
{
    vec4 clip = gl_ModelViewProjectionMatrix * gl_Vertex;
    gl_Position = clip;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    fog = clamp(vec4(lightFogColor, length(clip) * 0.65 / lightFogRange.y), 0.0, 1.0);
    vec3 v = (modelWorld * gl_Vertex).xyz;
    vec3 N = modelWorldNormal * gl_Normal;
    N = normalize(N);
    vec3 light = vec3(0.0);
    {
        vec3 L = lightPosition[0] - v;
        float d = length(L);
        L = normalize(L);
        float range = (d <= lightRange[0].x ? 1.0 : (d < lightRange[0].y ? 1.0 - (d - lightRange[0].x) / (lightRange[0].y - lightRange[0].x) : 0.0));
        float spot = 1.0;
        if (lightSpot[0].w != 0.0) {
            float a = acos(max(dot(L, lightSpot[0].xyz), 0.0));
            spot = (a <= lightCone[0].x ? 1.0 : (a < lightCone[0].y ? 1.0 - (a - lightCone[0].x) / (lightCone[0].y - lightCone[0].x) : 0.0));
        }
        light += lightColor[0] * spot * max(dot(L, N), 0.0) * range;
    }
    {
        vec3 L = lightPosition[1] - v;
        float d = length(L);
        L = normalize(L);
        float range = (d <= lightRange[1].x ? 1.0 : (d < lightRange[1].y ? 1.0 - (d - lightRange[1].x) / (lightRange[1].y - lightRange[1].x) : 0.0));
        float spot = 1.0;
        if (lightSpot[1].w != 0.0) {
            float a = acos(max(dot(L, lightSpot[1].xyz), 0.0));
            spot = (a <= lightCone[1].x ? 1.0 : (a < lightCone[1].y ? 1.0 - (a - lightCone[1].x) / (lightCone[1].y - lightCone[1].x) : 0.0));
        }
        light += lightColor[1] * spot * max(dot(L, N), 0.0) * range;
    }
    {
        vec3 L = lightPosition[2] - v;
        float d = length(L);
        L = normalize(L);
        float range = (d <= lightRange[2].x ? 1.0 : (d < lightRange[2].y ? 1.0 - (d - lightRange[2].x) / (lightRange[2].y - lightRange[2].x) : 0.0));
        float spot = 1.0;
        if (lightSpot[2].w != 0.0) {
            float a = acos(max(dot(L, lightSpot[2].xyz), 0.0));
            spot = (a <= lightCone[2].x ? 1.0 : (a < lightCone[2].y ? 1.0 - (a - lightCone[2].x) / (lightCone[2].y - lightCone[2].x) : 0.0));
        }
        light += lightColor[2] * spot * max(dot(L, N), 0.0) * range;
    }
    shade = clamp(gl_Color + vec4(colorAmb * lightAmbColor + colorDif * light, 0.0), 0.0, 2.0);
    gl_FrontColor = shade;
}
