#pragma once

#include "models/FaceRuns.h"
#include "render/CShadingState.h"

#include <cstdint>
#include <string>
#include <vector>

// What the models system made of one model's records to draw it: its GL buffers and
// the numbers of its textures in the texture system. The records stay as the file has
// them; this is made from them after reading and given back when the model goes.

// One level of detail: the unique vertices (32 bytes each, then one zero vertex that
// face indices past the list are pointed at) and three 16-bit indices per face, the
// groups one after another. A level whose lightmap is shown needs a vertex per face
// corner instead (lightmap coordinates belong to corners): made when first needed,
// and drawn from from then on in place of the other two.
struct CLodBuffers {
    std::uint32_t vertices = 0, indices = 0, corners = 0;
    std::vector<CGroupRuns> groups; // each face group's runs, for drawing what is in view
};

struct CMeshBuffers {
    std::vector<CLodBuffers> lods; // one per level of the mesh's own standard body
    std::uint32_t mirrorVertices = 0, mirrorIndices = 0;
    // A sector: its box's edges, a position per face corner, then its portals' edges.
    std::uint32_t sectorLines = 0;
    // An occluder: a position per face corner (a corner past the list at the origin).
    std::uint32_t occluderCorners = 0;
};

// A material's environment, diffuse and alpha textures, as the texture system numbers
// them (0 before they are registered).
struct CMaterialTextures {
    int env = 0, diffuse = 0, alpha = 0;
};

struct CModelResources {
    std::vector<CMeshBuffers> meshes;         // one per mesh once uploaded
    std::vector<CMaterialTextures> materials; // one per material once registered
    // The data folder its textures were registered under.
    std::string texturesFolder;

    // The mesh's buffers, or a set of zeros when it has none.
    const CMeshBuffers &mesh(std::size_t index) const
    {
        static const CMeshBuffers none;
        return index < meshes.size() ? meshes[index] : none;
    }
    // The buffers of a level of a mesh's own standard body, or null when it has none.
    CLodBuffers *lod(std::size_t meshIndex, std::size_t lodIndex)
    {
        if (meshIndex >= meshes.size() || lodIndex >= meshes[meshIndex].lods.size())
            return nullptr;
        return &meshes[meshIndex].lods[lodIndex];
    }
    // The textures of material `number` (1-based, as face groups name them), or zeros.
    const CMaterialTextures &material(std::size_t number) const
    {
        static const CMaterialTextures none;
        return number >= 1 && number <= materials.size() ? materials[number - 1] : none;
    }
};

// What the models system made to draw one placed instance, beside the instance's own
// records (its frames, bounds and lights), as CModelResources is beside a model's.

// One level of a mesh of the instance: its lightmaps (a texture and the corners'
// coordinates for each lightmap level), its vertices as a pose moves them (a skinned
// level while it plays) and each face group's shading state, filled when first drawn
// and again when the settings change.
struct CLodDrawing {
    std::uint32_t lightmapBuffers[8] = {};
    std::uint32_t lightmapTextures[8] = {};
    std::uint32_t skinBuffer = 0;
    std::vector<CShadingState> groupStates;
};

struct CInstanceDrawing {
    std::vector<std::vector<CLodDrawing>> meshes; // by mesh, then level
    // The GL buffer of a scene object's occluder or area volume (a corner a vertex).
    std::uint32_t volumeBuffer = 0;
    int shapedFor = -1; // the model index it was shaped for

    CLodDrawing *lod(std::size_t mesh, std::size_t level)
    {
        return mesh < meshes.size() && level < meshes[mesh].size() ? &meshes[mesh][level] : nullptr;
    }
    const CLodDrawing *lod(std::size_t mesh, std::size_t level) const
    {
        return const_cast<CInstanceDrawing *>(this)->lod(mesh, level);
    }
};

class C4dsModel;
class C4dsModelInstance;
class CGlExtensions;
class CMaps;
class CModelSystems;

// Registers every material's environment, diffuse and alpha textures with the texture
// system of `systems`, from the maps folder of the current game data folder.
void registerTextures(const C4dsModel &model, CModelResources &resources, const CModelSystems &systems);
// Asks the texture system to read again the model's textures that failed.
void retryFailedTextures(const CModelResources &resources, CMaps *maps);
// Marks in `used` (indexed by texture number) the textures the model draws with.
void markTexturesUsed(const CModelResources &resources, std::vector<bool> &used);
// Of the textures marked in `used`, how many have had their turn (read, or failed) and
// how many there are; the built-in ones are not counted.
void countReady(const CMaps &maps, const std::vector<bool> &used, unsigned &ready, unsigned &total);
// The model's geometry into GL buffers (with a context current; none without one).
void uploadGeometry(const C4dsModel &model, CModelResources &resources, CGlExtensions *gl);
// Gives back the buffers uploadGeometry (and drawing, for corners) made.
void releaseGeometry(CModelResources &resources, CGlExtensions *gl);
// Shapes the drawing to the instance of the model: a level for each of the instance's,
// a shading state for each face group (what is there already stays).
void shapeDrawing(const C4dsModel &model, const C4dsModelInstance &instance, CInstanceDrawing &drawing);
// Gives back the GL objects of an instance's drawing and empties it.
void releaseDrawing(CInstanceDrawing &drawing, CGlExtensions *gl);
