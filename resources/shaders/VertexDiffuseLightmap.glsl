// Quarlow shader source, revision 2026.12.15
#version 110

uniform vec3 lightFogColor;
uniform vec2 lightFogRange;

varying vec4 fog;
varying vec4 shade;

void main()
{
    vec4 clip = gl_ModelViewProjectionMatrix * gl_Vertex;
    gl_Position = clip;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_TexCoord[3] = gl_MultiTexCoord3;
    fog = clamp(vec4(lightFogColor, length(clip) * 0.65 / lightFogRange.y), 0.0, 1.0);
    shade = clamp(gl_Color, 0.0, 2.0);
    gl_FrontColor = shade;
}
