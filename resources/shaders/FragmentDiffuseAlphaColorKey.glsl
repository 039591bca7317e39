// Quarlow shader source, revision 2026.12.15
#version 110

uniform sampler2D textureDif;
uniform sampler2D textureAlp;
uniform int textureSmooth;

varying vec4 fog;
varying vec4 shade;

void main()
{
    vec4 T = texture2D(textureDif, gl_TexCoord[0].xy);
    float alpha = shade.a;
    if ((textureSmooth == 0 && T.a < 0.8) || (textureSmooth == 1 && T.a == 0.0))
        discard;
    alpha *= T.a;
    vec3 mask = texture2D(textureAlp, gl_TexCoord[0].xy).rgb;
    float A = (mask.r + mask.g + mask.b) / 3.0;
    if (A == 0.0)
        discard;
    alpha *= A;
    vec3 rgb = T.rgb * shade.rgb;
    gl_FragColor = vec4(mix(rgb, fog.rgb, fog.a), alpha);
}
