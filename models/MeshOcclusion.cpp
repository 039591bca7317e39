// What occlusion tests need of a model's meshes: which of them a frame draws in view,
// with the level it draws, and their depth alone, drawn as the frame draws them.

#include "models/ArrayBinding.h"
#include "models/C4dsModel.h"
#include "models/CModels.h"
#include "models/DrawContext.h"
#include "models/FaceRuns.h"

#include "math/CFrustum.h"
#include "render/CCamera.h"
#include "render/CGlExtensions.h"
#include "render/CRenderer.h"
#include "render/CShaders.h"

namespace {

// Whether a group is drawn opaque wherever it covers, whatever the settings: the
// shaders discard nothing of it and it is never blended or left out.
bool writesDepth(const C4dsModel &model, const C4dsFaceGroup &group)
{
    // The two callers use the answer differently: occlusionCandidates lets one failing group make
    // the whole mesh not solid, while drawDepth leaves out just that group.
    const C4dsMaterial *material = model.materialOf(group.material);
    return !material || material->solid(); // no material: the plain default, solid
}

// The level the frame draws of a plain mesh drawn as usual (not a billboard, a pose's
// or morph's moving vertices, a mesh hidden or shown as lines), or -1.
int drawnLevel(const CRenderContext &c, const C4dsModel &model, const C4dsModelInstance &instance,
               std::size_t index)
{
    // Both public methods choose their level here, so the meshes offered as candidates and the
    // depth drawn for them follow the same tests.
    const C4dsMesh &mesh = model.meshes[index];
    const C4dsMeshInstance &m = instance.meshes[index];
    if (mesh.type != MESH_TYPE_VISUAL || mesh.visualType != VISUAL_TYPE_STANDARD || m.hasGlowChild)
        return -1;
    // A mesh that borrows another's geometry counts only while instancing is switched on.
    if (mesh.standard.instanceRef != 0 && !c.meshInstancing)
        return -1;
    // A meshHidden of 1 lets hidden meshes through as well. Otherwise the mesh must be unhidden
    // and have the lowest culling flag set: flags of 2 fail, flags of 3 pass.
    if (!(c.meshHidden == 1 || (m.hidden == 0 && (mesh.cullingFlags & 1))))
        return -1;
    const C4dsMesh *source = model.geometrySource(index);
    if (!source)
        return -1;
    const int e = selectLod(source->standard, m, c);
    // The level must exist both in the instance's records and in the source geometry, because the
    // callers index both lists with it unchecked.
    if (e < 0 || static_cast<std::size_t>(e) >= m.lods.size() ||
        static_cast<std::size_t>(e) >= source->standard.lods.size())
        return -1;
    return e;
}

} // namespace

void CModels::occlusionCandidates(const C4dsModelInstance &instance,
                                  std::vector<CMeshOcclusionCandidate> &out) const
{
    // Cleared before any test, so an early return leaves an empty list rather than the results of
    // a previous call.
    out.clear();
    const C4dsModel *model = modelOf(instance);
    // Equal mesh counts let one index serve both the model's list and the instance's in the loop
    // below.
    if (!model || model->result != MODEL_OK || instance.meshes.size() != model->meshes.size() ||
        instance.backdrop)
        return;
    const CRenderContext &c = contextOf(drawSystems);
    if (c.mode != 0)
        return;
    for (std::size_t i = 0; i < model->meshes.size(); ++i) {
        const int e = drawnLevel(c, *model, instance, i);
        if (e < 0)
            continue;
        const C4dsLodInstance &record = instance.meshes[i].lods[static_cast<std::size_t>(e)];
        // Bounds with a zero w in either corner are passed over before the frustum sees them.
        // Without a frustum nothing is rejected as out of view.
        if (record.bounds.min.w == 0.0f || record.bounds.max.w == 0.0f ||
            (drawSystems.frustum && drawSystems.frustum->boxOutside(record.bounds)))
            continue;
        CMeshOcclusionCandidate candidate;
        candidate.mesh = i;
        candidate.bounds = record.bounds;
        candidate.solid = true;
        // The source cannot be null here, since drawnLevel gives a level only after finding one.
        const C4dsLod &lod = model->geometrySource(i)->standard.lods[static_cast<std::size_t>(e)];
        // Faces are summed over all groups, including those that write no depth: groups of 10 and
        // 5 faces, the second blended, give 15 faces and a mesh that is not solid.
        for (const C4dsFaceGroup &group : lod.groups) {
            candidate.faces += static_cast<std::uint32_t>(group.faces.size());
            candidate.solid = candidate.solid && writesDepth(*model, group);
        }
        out.push_back(candidate);
    }
}

void CModels::drawDepth(C4dsModelInstance &instance, const std::vector<std::size_t> &meshes)
{
    const C4dsModel *model = modelOf(instance);
    CModelResources *owned = resourcesOf(instance);
    const CRenderContext &c = contextOf(drawSystems);
    if (!model || !owned || !gl || !gl->glBindBuffer || !c.camera || meshes.empty())
        return;
    const CInstanceDrawing &drawing = drawingOf(instance);
    // Queued opaque groups must go out before colour writes are masked below, or they would leave
    // depth but no picture.
    groupsSort.drawOpaque();
    if (shaders)
        shaders->apply(CShaders::FAMILY_FIXED, nullptr);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // Read from GL once, so that the runs chosen below agree with the face culling in force for
    // these draws.
    const bool culled = glIsEnabled(GL_CULL_FACE);
    const CVector3 camera(c.camera->x, c.camera->y, c.camera->z);
    // Kept between calls so its storage is reused instead of allocated for every group.
    thread_local std::vector<CCornerRange> ranges;
    for (std::size_t index : meshes) {
        if (index >= model->meshes.size() || index >= instance.meshes.size())
            continue;
        // The level is worked out again rather than taken from the caller, so a mesh that no
        // longer qualifies is skipped.
        const int e = drawnLevel(c, *model, instance, index);
        if (e < 0)
            continue;
        C4dsMeshInstance &m = instance.meshes[index];
        const C4dsMesh *source = model->geometrySource(index);
        const C4dsLod &lod = source->standard.lods[static_cast<std::size_t>(e)];
        // Buffers are stored under the mesh that owns the geometry, and the pointer difference
        // gives its number. If mesh 7 takes its geometry from mesh 2, the buffers of mesh 2 are
        // used with the placement and drawing of mesh 7.
        CLodBuffers *buffers =
            owned->lod(static_cast<std::size_t>(source - model->meshes.data()), static_cast<std::size_t>(e));
        if (!buffers || (buffers->vertices == 0 && buffers->corners == 0))
            continue;
        glPushMatrix();
        c.camera->loadView(true);
        glMultMatrixf(instance.worldMatrix.m);
        glMultMatrixf(m.modelSpace.m);
        // Read back after all three transforms, because a mirroring anywhere among them reverses
        // which side of a face is seen as its front.
        float modelView[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
        // Stands in when the instance has no drawing for this level, so bindLodArrays always gets
        // a valid reference.
        static const CLodDrawing unlit;
        const CLodDrawing *made = drawing.lod(index, static_cast<std::size_t>(e));
        const bool indexed = bindLodArrays(*gl, lod, *buffers, made ? *made : unlit, c.shadingLightmaps);
        // Counts corners from the start of the level. It has to advance past skipped groups too:
        // after groups of 4 and 2 faces the third starts at 18, whether or not the first two were
        // drawn.
        GLint first = 0;
        for (std::size_t g = 0; g < lod.groups.size(); ++g) {
            const C4dsFaceGroup &group = lod.groups[g];
            const GLsizei n = static_cast<GLsizei>(3 * group.faces.size());
            if (writesDepth(*model, group)) {
                const C4dsMaterial *material = model->materialOf(group.material);
                const bool twoSided = material && (material->flags & MATERIAL_TWO_SIDED) && c.shadingTwoSided;
                // The whole group is the default. Where runs exist, visibleRuns narrows this to
                // what is in view, and an empty result means there is nothing to draw.
                ranges.assign(1, CCornerRange{0, n});
                if (g < buffers->groups.size() && !buffers->groups[g].runs.empty())
                    visibleRuns(buffers->groups[g], m.world, m.worldInverse, drawSystems.frustum, camera,
                                mirrors(modelView), culled && !twoSided, ranges);
                // Not counted: the frame's counters are those of its picture, as with the
                // occlusion queries' boxes.
                if (!ranges.empty())
                    drawLodRanges(*gl, indexed, GL_TRIANGLES, first, ranges.data(), ranges.size());
            }
            first += n;
        }
        releaseArrays(*gl);
        glPopMatrix();
    }
    // The one early return comes before the mask is set, so each path that turns colour writes off
    // reaches this line.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}
