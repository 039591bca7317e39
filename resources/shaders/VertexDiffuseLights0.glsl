// Quarlow shader source, revision 2026.12.15
#version 110

uniform vec3 colorAmb;
uniform vec3 colorDif;
uniform vec3 lightAmbColor;
uniform vec3 lightFogColor;
uniform vec2 lightFogRange;
uniform mat4 modelWorld;
uniform mat3 modelWorldNormal;

varying vec4 fog;
varying vec4 shade;

void main()
{
    vec4 clip = gl_ModelViewProjectionMatrix * gl_Vertex;
    gl_Position = clip;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    fog = clamp(vec4(lightFogColor, length(clip) * 0.65 / lightFogRange.y), 0.0, 1.0);
    shade = clamp(gl_Color + vec4(colorAmb * lightAmbColor, 0.0), 0.0, 2.0);
    gl_FrontColor = shade;
}
