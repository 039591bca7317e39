// A face group's shading: its material, the renderer settings and the lighting of
// its level of detail turned into a cached CShadingState.

#include "models/C4dsModel.h"
#include "models/DrawContext.h"

#include "render/CRenderer.h"
#include "render/CShaders.h"

#include <cstring>

namespace {
// Entries 0-2, 4-6 and 8-10 of the matrix are packed into nine floats, dropping the fourth of each
// column and the whole last column, so `out` needs room for nine. For example c = 1, r = 2 copies
// m[6] to out[5].
void upperLeft3x3(const CMatrix4 &m, float *out)
{
    const int columns[3] = {0, 4, 8};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out[c * 3 + r] = m.m[columns[c] + r];
}

// What lights a face group besides its lights, for the choice of its shader.
enum Lighting { PLAIN, LIGHTMAP, ENVIRONMENT };

// A face group's shader family: a table over what lights it and whether its material
// is colour-keyed and has an alpha map drawn. An additive material draws plainly
// unless it also has both.
int shaderFamily(Lighting lighting, bool colorKey, bool alphaMap, bool additive)
{
    static const int families[3][4] = {
        // neither, colour key, alpha map, both
        {CShaders::FAMILY_DIFFUSE, CShaders::FAMILY_COLOR_KEY, CShaders::FAMILY_ALPHA,
         CShaders::FAMILY_ALPHA_COLOR_KEY},
        {CShaders::FAMILY_LIGHTMAP, CShaders::FAMILY_LIGHTMAP_COLOR_KEY, CShaders::FAMILY_LIGHTMAP_ALPHA,
         CShaders::FAMILY_LIGHTMAP_ALPHA_COLOR_KEY},
        {CShaders::FAMILY_ENV, CShaders::FAMILY_ENV_COLOR_KEY, CShaders::FAMILY_ENV_ALPHA,
         CShaders::FAMILY_ENV_ALPHA_COLOR_KEY}};
    if (lighting == PLAIN && additive && !(colorKey && alphaMap))
        return CShaders::FAMILY_DIFFUSE;
    // The column is a two-bit number: 1 for the colour key plus 2 for the alpha map, so a group
    // with both reads column 3. The table's order must follow both this sum and the order of
    // `Lighting`.
    return families[lighting][(colorKey ? 1 : 0) + (alphaMap ? 2 : 0)];
}

// Settings stamps are tick counts; the cached state keeps its stamp in `owner`.
void *stampOf(const CRenderContext *context)
{
    // The 1 added keeps a stamp of 0, or a missing context, from becoming a null pointer, so a
    // state with a null owner does not pass as filled. The value is only compared here, never
    // followed.
    return reinterpret_cast<void *>(static_cast<std::uintptr_t>(context ? context->settingsStamp : 0) + 1);
}
} // namespace

// Settings 0 and 1 override a translucent material: an opacity of 0.5 becomes 0 under setting 0
// and 1 under setting 1. Under another setting, or at an opacity of 1 or more, the material's own
// value stands.
float drawnOpacity(const C4dsMaterial &material, int alphaSetting)
{
    if (material.opacity < 1.0f && (alphaSetting == 0 || alphaSetting == 1))
        return alphaSetting == 0 ? 0.0f : 1.0f;
    return material.opacity;
}

// Under setting 0 a material with an alpha map is hidden even when its opacity is 1, which the
// opacity test alone would let through.
bool drawnAt(const C4dsMaterial &material, int alphaSetting)
{
    return drawnOpacity(material, alphaSetting) > 0.0f &&
           !((material.flags & MATERIAL_ALPHA_MAP) && alphaSetting == 0);
}

// Works in two stages: what may change from call to call is written first, then the stamp decides
// whether the rest of `state` can be reused or must be refilled. The result is built anew each
// time, so both ways have to set it.
CGroupDraw fillGroupState(const C4dsMaterial &material, const CModelSystems &systems,
                          const CMaterialTextures &textures, bool noMaterial, bool fogExempt, bool billboard,
                          const C4dsMeshInstance &mesh, const C4dsLodInstance &lod,
                          const CLodDrawing &drawing, CShadingState &state, bool applyNow)
{
    const std::uint32_t flags = material.flags;
    const float opacity = material.opacity, envRatio = material.envRatio;
    const CVector3 &ambient = material.ambient, &diffuse = material.diffuse, &emission = material.emission;
    CGroupDraw out;
    const CRenderContext *c = systems.renderState;
    const CRenderContext &settings = contextOf(systems);
    CShaders *const shaders = systems.shaders;
    const bool use = settings.shadingUse != 0, env = settings.shadingEnv != 0;
    const int alpha = settings.shadingAlpha;
    const int level = settings.shadingLightmaps;
    const CCamera *camera = settings.camera;
    // The family is reported even when nothing is applied, so a caller passing `applyNow` as false
    // still learns which one the state was prepared for.
    auto apply = [shaders, &state, &out, applyNow](int family) {
        out.family = family;
        if (shaders && applyNow)
            shaders->apply(family, &state);
    };

    // Every call: the camera for reflections, the billboard's own matrix.
    if ((flags & MATERIAL_ENV_MAP) && use && env && camera) {
        // Written ahead of the stamp test, so reflections follow a moving camera while the rest of
        // the state is reused.
        state.cameraPos[0] = camera->x;
        state.cameraPos[1] = camera->y;
        state.cameraPos[2] = camera->z;
    }
    if (billboard && (((state.flags & MATERIAL_ENV_MAP) && env) || state.lightCount > 0)) {
        state.modelWorld = mesh.billboard;
        upperLeft3x3(mesh.billboard, state.modelWorldNormal);
    }

    // The skip test repeats `drawnAt` on the opacity and flags kept in the state, as `out`
    // remembers nothing of the earlier call.
    if (state.owner == stampOf(c)) {
        if (state.opacity <= 0.0f || ((state.flags & MATERIAL_ALPHA_MAP) && alpha == 0)) {
            out.skip = 1;
            return out;
        }
        out.twoSided = (state.flags & MATERIAL_TWO_SIDED) ? 1 : 0;
        out.blend = use ? state.blend : 0;
        apply(use ? state.tag : CShaders::FAMILY_FIXED_TEXTURED);
        return out;
    }

    state.owner = stampOf(c);
    const std::size_t lights = lod.lightCount();
    // The smallest of the level's lights, the setting and 8: 12 lights under a setting of 10 give
    // 10 here, then 8.
    state.lightCount =
        static_cast<int>(lights < settings.shadingMaxLights ? lights : settings.shadingMaxLights);
    if (state.lightCount > 8)
        state.lightCount = 8;
    // Lightmap levels count from 1, so level 3 reads entry 2. The range is tested first, which
    // keeps level 0 from reading entry -1.
    const bool hasLightmap = level >= 1 && level <= 8 && drawing.lightmapTextures[level - 1] != 0;

    if (noMaterial) {
        state.tag = CShaders::FAMILY_DIFFUSE;
        state.textureDif = settings.shadingDiffuse == -1 ? 2 : settings.shadingDiffuse;
        if (hasLightmap) {
            state.textureLightmap = drawing.lightmapTextures[level - 1];
            state.tag = CShaders::FAMILY_LIGHTMAP;
            // A lightmapped group takes no lights, so the copying loop at the end does nothing for
            // it.
            state.lightCount = 0;
        }
    } else {
        state.tag = CShaders::FAMILY_DIFFUSE;
        // Opacity and flags are stored before the skip below, because the state is already stamped
        // and the next call judges by them.
        state.opacity = drawnOpacity(material, alpha);
        state.flags = static_cast<int>(flags);
        if (!drawnAt(material, alpha)) {
            out.skip = 1;
            return out;
        }
        out.twoSided = (flags & MATERIAL_TWO_SIDED) ? 1 : 0;
        state.textureDif = settings.shadingDiffuse == -1 ? textures.diffuse : settings.shadingDiffuse;
        if (!use) {
            apply(CShaders::FAMILY_FIXED_TEXTURED);
            return out;
        }
        // The blend is settled by the last case that applies: an opacity of 0.5 gives 1 here, and
        // an additive material still ends with 2.
        state.blend = opacity < 1.0f ? 1 : 0;
        state.mipmapping = (flags & MATERIAL_SMOOTH) ? 1 : 0;
        const bool colorKey = flags & MATERIAL_COLOR_KEY;
        const bool alphaMap = (flags & MATERIAL_ALPHA_MAP) && alpha == 2;
        const bool additive = flags & MATERIAL_ADDITIVE;
        if (colorKey && (flags & MATERIAL_SMOOTH))
            state.blend = 1;
        if (alphaMap) {
            state.textureAlp = textures.alpha;
            state.blend = (emission.x > 0 || emission.y > 0 || emission.z > 0) ? 2 : 1;
        }
        if (additive) {
            state.lightFogRange[0] = NO_FOG_START;
            state.lightFogRange[1] = NO_FOG_END;
            state.blend = 2;
        }
        Lighting lighting = PLAIN;
        // A lightmap takes precedence over an environment map when a group could have both.
        if (hasLightmap) {
            lighting = LIGHTMAP;
            state.textureLightmap = drawing.lightmapTextures[level - 1];
            state.lightCount = 0;
        } else if ((flags & MATERIAL_ENV_MAP) && env) {
            lighting = ENVIRONMENT;
            state.textureLightmap = 0;
            state.envRatio = envRatio;
            state.textureEnv = textures.env;
            if (flags & MATERIAL_ENV_MODE_0)
                state.envMode = 0;
            if (flags & MATERIAL_ENV_MODE_1)
                state.envMode = 1;
            if (flags & MATERIAL_ENV_MODE_2)
                state.envMode = 2;
        } else {
            state.textureLightmap = 0;
        }
        state.tag = shaderFamily(lighting, colorKey, alphaMap, additive);
        if (!billboard && (((flags & MATERIAL_ENV_MAP) && env) || state.lightCount > 0)) {
            state.modelWorld = mesh.world;
            upperLeft3x3(mesh.world, state.modelWorldNormal);
        }
        // With a lightmap the base colour is raised by one: no emission gives 1.0, and 0.2 gives
        // 1.2.
        const float lift = hasLightmap ? 1.0f : 0.0f;
        state.colorBase = CColor(emission.x + lift, emission.y + lift, emission.z + lift);
        // The colours are left alone only when the skip flag is set without the force flag; force
        // wins when both are set.
        if (!((flags & MATERIAL_SKIP_COLORS) && !(flags & MATERIAL_FORCE_COLORS))) {
            state.colorAmb = CColor(ambient.x, ambient.y, ambient.z);
            state.colorDif = CColor(diffuse.x, diffuse.y, diffuse.z);
        }
        out.blend = state.blend;
    }

    state.lightAmbColor = CColor(lod.ambientLight[0], lod.ambientLight[1], lod.ambientLight[2]);
    state.lightFogColor = CColor(lod.fogColor[0], lod.fogColor[1], lod.fogColor[2]);
    if (!fogExempt) {
        if (settings.shadingFog && camera) {
            // The level's fog distances act as percentages of the camera's planes: a `fogEnd` of
            // 80 with a far plane of 500 ends the fog at 400.
            state.lightFogRange[0] = lod.fogStart * camera->near * 0.01f;
            state.lightFogRange[1] = lod.fogEnd * camera->far * 0.01f;
        } else {
            state.lightFogRange[0] = NO_FOG_START;
            state.lightFogRange[1] = NO_FOG_END;
        }
    }
    // The level keeps its lights in flat arrays with a different stride for each: light 2 starts
    // at 6 in the positions, 8 in the spots and 4 in the cones.
    for (int i = 0; i < state.lightCount; ++i) {
        std::memcpy(state.lightPosition[i], &lod.lightPositions[i * 3], 3 * sizeof(float));
        std::memcpy(state.lightSpot[i], &lod.lightSpots[i * 4], 4 * sizeof(float));
        std::memcpy(state.lightColor[i], &lod.lightColors[i * 3], 3 * sizeof(float));
        std::memcpy(state.lightCone[i], &lod.lightCones[i * 2], 2 * sizeof(float));
        std::memcpy(state.lightRange[i], &lod.lightRanges[i * 2], 2 * sizeof(float));
    }
    // Comes last, so the shader is handed a state whose fog and lights are already filled.
    apply(state.tag);
    return out;
}
