// Quarlow shader source, revision 2026.12.15
#version 110

uniform sampler2D textureDif;
uniform sampler2D textureAlp;
uniform sampler2D textureEnv;
uniform int envMode;
uniform float envRatio;

varying vec4 fog;
varying vec4 shade;
varying vec3 env;

void main()
{
    vec4 T = texture2D(textureDif, gl_TexCoord[0].xy);
    float alpha = shade.a;
    vec3 mask = texture2D(textureAlp, gl_TexCoord[0].xy).rgb;
    float A = (mask.r + mask.g + mask.b) / 3.0;
    if (A == 0.0)
        discard;
    alpha *= A;
    vec3 rgb = T.rgb * shade.rgb;
    vec3 e = normalize(vec3(env.x, max((env.y - 1.0) * 0.65 + 1.0, 0.0), env.z));
    vec3 E = texture2D(textureEnv, e.xz / (2.0 * (1.0 + e.y)) + 0.5).rgb;
    if (envMode == 0)
        rgb = mix(rgb, E, envRatio);
    else if (envMode == 1)
        rgb = rgb * E;
    else if (envMode == 2)
        rgb = rgb + E;
    gl_FragColor = vec4(mix(rgb, fog.rgb, fog.a), alpha);
}
