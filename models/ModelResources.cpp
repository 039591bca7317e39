// Making a model's records drawable: its textures registered with the texture system,
// its geometry in GL buffers; and giving both back.

#include "models/ModelResources.h"

#include "engine/CLogger.h"
#include "engine/CProgress.h"
#include "engine/GameNames.h"
#include "engine/TextHelpers.h"
#include "models/ArrayBinding.h"
#include "models/C4dsModel.h"
#include "render/CGlExtensions.h"
#include "render/CMaps.h"
#include "render/CRenderer.h"

// The folder and one zeroed entry per material are set before the texture system is looked for, so
// without one the entries still exist and hold 0. Entry i belongs to the model's material i, which
// CModelResources::material reaches as number i + 1.
void registerTextures(const C4dsModel &model, CModelResources &resources, const CModelSystems &systems)
{
    resources.texturesFolder = systems.renderState ? systems.renderState->gamePath : std::string();
    resources.materials.assign(model.materials.size(), CMaterialTextures());
    CMaps *maps = systems.maps;
    if (!maps)
        return;
    // All three are registered whatever the flags say; an empty name gives "No Texture".
    // A name that would leave the maps folder ("..\\..\\etc\\passwd") is never opened.
    auto add = [&](const std::string &name) {
        const std::string path = mapsPathOf(resources.texturesFolder, name);
        if (!path.empty())
            return maps->addMap(path, model.path, model.openMode);
        // The log is optional; the refused name gets the MISSING number with or without it.
        if (systems.log)
            systems.log->print("ERROR: 4ds Model: \"" + fileNameOf(model.path) +
                               "\": Texture name leads out of the maps folder: \"" + name + "\"!");
        // The cast is needed because the lambda's return type is deduced, and both returns must
        // have the same type.
        return static_cast<int>(CMaps::MISSING);
    };
    for (std::size_t i = 0; i < model.materials.size(); ++i) {
        const C4dsMaterial &material = model.materials[i];
        CMaterialTextures &textures = resources.materials[i];
        textures.env = add(material.envName);
        textures.diffuse = add(material.diffuseName);
        textures.alpha = add(material.alphaName);
    }
}

void retryFailedTextures(const CModelResources &resources, CMaps *maps)
{
    if (!maps)
        return;
    // The stored numbers stay as they are. A texture shared by several materials is asked for once
    // per use.
    for (const CMaterialTextures &textures : resources.materials)
        for (int index : {textures.env, textures.diffuse, textures.alpha})
            maps->retryMap(index);
}

void markTexturesUsed(const CModelResources &resources, std::vector<bool> &used)
{
    // Entries are only ever set to true, so several models can be gathered into one vector. The
    // caller sizes it: with 10 entries, texture 12 is ignored rather than making the vector grow.
    for (const CMaterialTextures &textures : resources.materials)
        for (int index : {textures.env, textures.diffuse, textures.alpha})
            if (index >= 0 && static_cast<std::size_t>(index) < used.size())
                used[static_cast<std::size_t>(index)] = true;
}

void countReady(const CMaps &maps, const std::vector<bool> &used, unsigned &ready, unsigned &total)
{
    // Both counts start again on each call, so the sum over several models comes from marking them
    // all in `used` first. Three marked textures past the built-in ones, two of them ready, give 2
    // of 3.
    ready = total = 0;
    for (std::size_t i = CMaps::DUMMY_COUNT; i < used.size(); ++i)
        if (used[i]) {
            ++total;
            ready += maps.ready(static_cast<int>(i)) ? 1 : 0;
        }
}

void uploadGeometry(const C4dsModel &model, CModelResources &resources, CGlExtensions *gl)
{
    // This replaces the old records along with the GL names in them, so buffers from an earlier
    // upload must go through releaseGeometry first. It comes before the GL test so that each mesh
    // has a record even when nothing can be uploaded.
    resources.meshes.assign(model.meshes.size(), CMeshBuffers());
    if (!gl || !gl->glGenBuffers)
        return;
    auto upload = [gl](GLenum target, const void *data, std::size_t bytes) {
        return uploadBuffer(*gl, target, data, bytes);
    };
    std::vector<float> data;
    // A position per face corner (a corner past the list at the origin, so nothing is
    // read outside the list), appended to `data`.
    auto addCorners = [&data](const std::vector<CVector3> &vertices,
                              const std::vector<C4dsFaceIndices> &faces) {
        static const CVector3 origin(0, 0, 0);
        for (const C4dsFaceIndices &f : faces)
            for (std::uint16_t index : {f.a, f.b, f.c}) {
                const CVector3 &v = index < vertices.size() ? vertices[index] : origin;
                data.insert(data.end(), {v.x, v.y, v.z});
            }
    };
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        CProgress::tick();
        const C4dsMesh &mesh = model.meshes[m];
        CMeshBuffers &buffers = resources.meshes[m];
        // A mesh that borrows its geometry gets no buffers of its own; drawing finds them under
        // the mesh that geometrySource returns.
        if (mesh.hasStandardBody() && mesh.standard.instanceRef == 0) {
            buffers.lods.resize(mesh.standard.lods.size());
            for (std::size_t l = 0; l < mesh.standard.lods.size(); ++l) {
                const C4dsLod &lod = mesh.standard.lods[l];
                data.clear();
                // The extra one leaves room for the zero vertex added after the real ones.
                data.reserve((lod.vertices.size() + 1) * DRAW_VERTEX_FLOATS);
                for (const C4dsVertex &v : lod.vertices)
                    appendDrawVertex(data, v);
                // An index past the vertex list (a damaged file) names a corner at the
                // origin: the triangle collapses, nothing is read outside the buffer.
                const std::uint16_t outside = static_cast<std::uint16_t>(lod.vertices.size());
                std::vector<std::uint16_t> indices;
                // The order of groups and faces is kept and no face is dropped, because drawing
                // finds a group by adding up the corners of those before it. With 3 vertices, a
                // face of 0, 1, 7 is written as 0, 1, 3.
                for (const C4dsFaceGroup &group : lod.groups)
                    for (const C4dsFaceIndices &face : group.faces)
                        for (std::uint16_t index : {face.a, face.b, face.c})
                            indices.push_back(index < lod.vertices.size() ? index : outside);
                // Has to follow directly after the real vertices: its position in the buffer is
                // then lod.vertices.size(), the value `outside` holds.
                appendDrawVertex(data, C4dsVertex{});
                buffers.lods[l].vertices = upload(GL_ARRAY_BUFFER, data.data(), data.size() * sizeof(float));
                buffers.lods[l].indices =
                    upload(GL_ELEMENT_ARRAY_BUFFER, indices.data(), indices.size() * sizeof(std::uint16_t));
                buffers.lods[l].groups = faceRunsOf(lod);
            }
        } else if (mesh.isMirror()) {
            const C4dsMirror &mirror = mesh.mirror;
            data.clear();
            for (const CVector3 &v : mirror.vertices)
                data.insert(data.end(), {v.x, v.y, v.z});
            buffers.mirrorVertices = upload(GL_ARRAY_BUFFER, data.data(), data.size() * sizeof(float));
            std::vector<std::uint16_t> indices;
            // One bad index rejects the whole mirror, unlike the levels above, where single
            // indices are redirected. With 4 vertices, a face of 1, 2, 4 fails because 4 is not
            // below 4. The vertex buffer is uploaded either way.
            bool inside = true;
            for (const C4dsFaceIndices &f : mirror.faces) {
                indices.insert(indices.end(), {f.a, f.b, f.c});
                const std::size_t n = mirror.vertices.size();
                inside = inside && f.a < n && f.b < n && f.c < n;
            }
            // Faces naming vertices past the list would make the draw read outside the
            // vertex buffer; such a mirror gets no index buffer and is not drawn.
            if (inside)
                buffers.mirrorIndices =
                    upload(GL_ELEMENT_ARRAY_BUFFER, indices.data(), indices.size() * sizeof(std::uint16_t));
        } else if (mesh.type == MESH_TYPE_SECTOR) {
            // Three parts share one buffer with no stored offsets, so whoever draws it must work
            // them out from the counts: 24 points for the box's edges, three per face, then two
            // per portal vertex. With 10 faces the portal lines start at point 24 + 30 = 54.
            const C4dsSector &sector = mesh.sector;
            data.clear();
            std::vector<CVector3> edges;
            CAabb::edgeLines(sector.bounds.min, sector.bounds.max, edges);
            auto add = [&data](const CVector3 &v) { data.insert(data.end(), {v.x, v.y, v.z}); };
            for (const CVector3 &v : edges)
                add(v);
            addCorners(sector.vertices, sector.faces);
            for (const C4dsPortal &portal : sector.portals) {
                const std::size_t n = portal.vertices.size();
                // Each portal becomes a closed outline of separate lines: four vertices give 0-1,
                // 1-2, 2-3 and 3-0, the remainder wrapping the last one round. An empty portal
                // never enters the loop, so there is no division by zero.
                for (std::size_t j = 1; j <= n; ++j) {
                    add(portal.vertices[j - 1]);
                    add(portal.vertices[j % n]);
                }
            }
            buffers.sectorLines = upload(GL_ARRAY_BUFFER, data.data(), data.size() * sizeof(float));
        } else if (mesh.isOccluder()) {
            data.clear();
            addCorners(mesh.occluder.vertices, mesh.occluder.faces);
            // An occluder without faces keeps buffer name 0 instead of getting an empty buffer.
            if (!data.empty())
                buffers.occluderCorners = upload(GL_ARRAY_BUFFER, data.data(), data.size() * sizeof(float));
        }
    }
}

void releaseGeometry(CModelResources &resources, CGlExtensions *gl)
{
    // Deleting needs the GL functions. Without them the records are still cleared below, and after
    // that mesh() answers with zeros and lod() with null.
    if (gl) {
        auto release = [gl](std::uint32_t &name) { releaseBuffer(*gl, name); };
        for (CMeshBuffers &mesh : resources.meshes) {
            for (CLodBuffers &lod : mesh.lods) {
                release(lod.vertices);
                release(lod.indices);
                release(lod.corners);
            }
            release(mesh.mirrorVertices);
            release(mesh.mirrorIndices);
            release(mesh.sectorLines);
            release(mesh.occluderCorners);
        }
    }
    resources.meshes.clear();
}

void shapeDrawing(const C4dsModel &model, const C4dsModelInstance &instance, CInstanceDrawing &drawing)
{
    // Lists are resized only where their length differs, so calling this again for the same
    // instance keeps the GL names and shading states already there.
    if (drawing.meshes.size() != instance.meshes.size())
        drawing.meshes.resize(instance.meshes.size());
    for (std::size_t i = 0; i < instance.meshes.size(); ++i) {
        std::vector<CLodDrawing> &lods = drawing.meshes[i];
        if (lods.size() != instance.meshes[i].lods.size())
            lods.resize(instance.meshes[i].lods.size());
        // The group counts come from the mesh that owns the geometry, so a borrowing mesh gets
        // states that match the groups it will draw.
        const C4dsMesh *source =
            i < model.meshes.size() && model.meshes[i].hasStandardBody() ? model.geometrySource(i) : nullptr;
        if (!source)
            continue;
        // Stops at the shorter list: with three levels in the instance and two in the source, the
        // third gets no states sized here.
        for (std::size_t j = 0; j < lods.size() && j < source->standard.lods.size(); ++j)
            if (lods[j].groupStates.size() != source->standard.lods[j].groups.size())
                lods[j].groupStates.resize(source->standard.lods[j].groups.size());
    }
}

void releaseDrawing(CInstanceDrawing &drawing, CGlExtensions *gl)
{
    if (gl) {
        for (std::vector<CLodDrawing> &lods : drawing.meshes)
            for (CLodDrawing &lod : lods) {
                releaseBuffer(*gl, lod.skinBuffer);
                // Matches the eight lightmap slots of CLodDrawing, each with its own coordinate
                // buffer and texture.
                for (int k = 0; k < 8; ++k) {
                    releaseBuffer(*gl, lod.lightmapBuffers[k]);
                    if (lod.lightmapTextures[k]) {
                        const GLuint texture = lod.lightmapTextures[k];
                        glDeleteTextures(1, &texture);
                    }
                }
            }
        releaseBuffer(*gl, drawing.volumeBuffer);
    }
    // Puts every field back to its default, with no meshes and shapedFor at -1, so the drawing
    // must go through shapeDrawing before its levels can be found again.
    drawing = CInstanceDrawing();
}
