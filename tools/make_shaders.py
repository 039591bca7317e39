#!/usr/bin/env python3
"""Writes the 31 built-in GLSL sources into resources/shaders/.

The light loops are unrolled per light count, so the nine variants of each vertex
family are produced here instead of being kept by hand. Output: CRLF line ends, a
version stamp comment first, then #version 110. Run it after changing a template and
commit what it writes; the build only embeds the files.
"""
import os
import sys

STAMP = "// Quarlow shader source, revision 2026.12.15"
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "shaders")

FOG = "    fog = clamp(vec4(lightFogColor, length(clip) * 0.65 / lightFogRange.y), 0.0, 1.0);"

# Colours leave the vertex stage through "shade" rather than gl_FrontColor: the
# fixed pipeline would clamp gl_FrontColor to 1, and lit colours may reach 2.


def ramp(value, bounds):
    return (f"({value} <= {bounds}.x ? 1.0 : ({value} < {bounds}.y ? "
            f"1.0 - ({value} - {bounds}.x) / ({bounds}.y - {bounds}.x) : 0.0))")


def vertex_lights(n, env):
    lines = [STAMP, "#version 110", "",
             "uniform vec3 colorAmb;", "uniform vec3 colorDif;", "uniform vec3 lightAmbColor;",
             "uniform vec3 lightFogColor;", "uniform vec2 lightFogRange;",
             "uniform mat4 modelWorld;", "uniform mat3 modelWorldNormal;"]
    if env:
        lines.append("uniform vec3 cameraPos;")
    if n > 0:
        lines += [f"uniform vec3 lightPosition[{n}];", f"uniform vec4 lightSpot[{n}];",
                  f"uniform vec3 lightColor[{n}];", f"uniform vec2 lightCone[{n}];",
                  f"uniform vec2 lightRange[{n}];"]
    lines += ["", "varying vec4 fog;", "varying vec4 shade;"]
    if env:
        lines.append("varying vec3 env;")
    lines += ["", "void main()", "{",
              "    vec4 clip = gl_ModelViewProjectionMatrix * gl_Vertex;",
              "    gl_Position = clip;",
              "    gl_TexCoord[0] = gl_MultiTexCoord0;",
              FOG]
    if n > 0 or env:
        lines.append("    vec3 v = (modelWorld * gl_Vertex).xyz;")
        lines.append("    vec3 N = modelWorldNormal * gl_Normal;")
    if n > 0:
        lines.append("    N = normalize(N);")
        lines.append("    vec3 light = vec3(0.0);")
        for i in range(n):
            lines += ["    {",
                      f"        vec3 L = lightPosition[{i}] - v;",
                      "        float d = length(L);",
                      "        L = normalize(L);",
                      f"        float range = {ramp('d', f'lightRange[{i}]')};",
                      "        float spot = 1.0;",
                      f"        if (lightSpot[{i}].w != 0.0) {{",
                      f"            float a = acos(max(dot(L, lightSpot[{i}].xyz), 0.0));",
                      f"            spot = {ramp('a', f'lightCone[{i}]')};",
                      "        }",
                      f"        light += lightColor[{i}] * spot * max(dot(L, N), 0.0) * range;",
                      "    }"]
        lit = "colorAmb * lightAmbColor + colorDif * light"
    else:
        lit = "colorAmb * lightAmbColor"
    if env:
        lines.append("    env = reflect(normalize(v - cameraPos), normalize(N)) * vec3(1.0, 1.0, -1.0);")
    lines += [f"    shade = clamp(gl_Color + vec4({lit}, 0.0), 0.0, 2.0);",
              "    gl_FrontColor = shade;",
              "}"]
    return lines


def vertex_lightmap():
    return [STAMP, "#version 110", "",
            "uniform vec3 lightFogColor;", "uniform vec2 lightFogRange;", "",
            "varying vec4 fog;", "varying vec4 shade;", "",
            "void main()", "{",
            "    vec4 clip = gl_ModelViewProjectionMatrix * gl_Vertex;",
            "    gl_Position = clip;",
            "    gl_TexCoord[0] = gl_MultiTexCoord0;",
            "    gl_TexCoord[3] = gl_MultiTexCoord3;",
            FOG,
            "    shade = clamp(gl_Color, 0.0, 2.0);",
            "    gl_FrontColor = shade;",
            "}"]


def fragment(env, lightmap, alpha, colorkey):
    lines = [STAMP, "#version 110", "", "uniform sampler2D textureDif;"]
    if alpha:
        lines.append("uniform sampler2D textureAlp;")
    if colorkey:
        lines.append("uniform int textureSmooth;")
    if env:
        lines += ["uniform sampler2D textureEnv;", "uniform int envMode;", "uniform float envRatio;"]
    if lightmap:
        lines.append("uniform sampler2D textureLightmap;")
    lines += ["", "varying vec4 fog;", "varying vec4 shade;"]
    if env:
        lines.append("varying vec3 env;")
    lines += ["", "void main()", "{",
              "    vec4 T = texture2D(textureDif, gl_TexCoord[0].xy);",
              "    float alpha = shade.a;"]
    if colorkey:
        lines += ["    if ((textureSmooth == 0 && T.a < 0.8) || (textureSmooth == 1 && T.a == 0.0))",
                  "        discard;",
                  "    alpha *= T.a;"]
    if alpha:
        lines += ["    vec3 mask = texture2D(textureAlp, gl_TexCoord[0].xy).rgb;",
                  "    float A = (mask.r + mask.g + mask.b) / 3.0;",
                  "    if (A == 0.0)",
                  "        discard;",
                  "    alpha *= A;"]
    lines.append("    vec3 rgb = T.rgb * shade.rgb;")
    if lightmap:
        lines.append("    rgb = rgb * texture2D(textureLightmap, gl_TexCoord[3].xy).rgb * 2.0;")
    if env:
        lines += ["    vec3 e = normalize(vec3(env.x, max((env.y - 1.0) * 0.65 + 1.0, 0.0), env.z));",
                  "    vec3 E = texture2D(textureEnv, e.xz / (2.0 * (1.0 + e.y)) + 0.5).rgb;",
                  "    if (envMode == 0)",
                  "        rgb = mix(rgb, E, envRatio);",
                  "    else if (envMode == 1)",
                  "        rgb = rgb * E;",
                  "    else if (envMode == 2)",
                  "        rgb = rgb + E;"]
    lines += ["    gl_FragColor = vec4(mix(rgb, fog.rgb, fog.a), alpha);", "}"]
    return lines


def sources():
    out = []
    for n in range(9):
        out.append((f"VertexDiffuseLights{n}", vertex_lights(n, False)))
    for n in range(9):
        out.append((f"VertexDiffuseEnvLights{n}", vertex_lights(n, True)))
    out.append(("VertexDiffuseLightmap", vertex_lightmap()))
    for kind, env, lightmap in (("", False, False), ("Env", True, False), ("Lightmap", False, True)):
        for suffix, alpha, colorkey in (("", False, False), ("ColorKey", False, True),
                                        ("Alpha", True, False), ("AlphaColorKey", True, True)):
            out.append((f"FragmentDiffuse{kind}{suffix}", fragment(env, lightmap, alpha, colorkey)))
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    listing = sources()
    assert len(listing) == 31
    for name, lines in listing:
        with open(os.path.join(OUT, name + ".glsl"), "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")
    with open(os.path.join(OUT, "order.txt"), "w") as f:
        f.write("\n".join(name for name, _ in listing) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
