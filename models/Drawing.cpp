// Drawing model instances: culling, level of detail, every kind of mesh, and the
// hand-over of translucent groups and glows to the deferred queues.

#include "models/ArrayBinding.h"
#include "models/C4dsModel.h"
#include "models/CModels.h"
#include "models/DrawContext.h"
#include "models/FaceRuns.h"
#include "models/Skinning.h"

#include "math/CFrustum.h"
#include "render/CGlExtensions.h"
#include "render/CMaps.h"
#include "render/CRenderer.h"
#include "render/CShaders.h"

#include <algorithm>
#include <cmath>

namespace {

// Chooses the GL primitive for the same corner data, which does not change with the mode. In mode
// 2 GL takes the corners in pairs: the six corners of two triangles give three segments, not two
// closed outlines.
GLenum triangleMode(const CRenderContext &c) { return c.mode == 2 ? GL_LINES : GL_TRIANGLES; }

// Measures to the origin of the world matrix (its translation, elements 12 to 14), not to the
// nearest point of the bounds, so a large mesh can be near while its origin is far. Without a
// camera the answer is 0, which makes selectLod take the first level with a positive ratio.
float distanceToCamera(const CRenderContext &c, const CMatrix4 &world)
{
    if (!c.camera)
        return 0.0f;
    const float dx = world.m[12] - c.camera->x, dy = world.m[13] - c.camera->y,
                dz = world.m[14] - c.camera->z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Without a frustum nothing counts as outside, so a caller that sets none gets everything drawn.
// The box must be in world space.
bool outside(const CModelSystems &owner, const CAabb &box)
{
    return owner.frustum && owner.frustum->boxOutside(box);
}

// Takes corners, not faces, and divides by three whatever primitive was drawn. The draw functions
// here call it once per pass over the geometry, so a two-sided group adds its triangles twice.
void countDraw(const CModelSystems &owner, unsigned vertices)
{
    CRenderContext *c = countersOf(owner);
    c->drawCalls += 1;
    c->tris += vertices / 3;
}

// Counts a mirror, sector or helper mesh as considered and, when the bounds of its
// one record are in view, as visible; returns that record then, else null.
const C4dsLodInstance *visibleRecord(const CModelSystems &owner, const C4dsMeshInstance &m)
{
    // The total goes up before the test, so a mesh out of view still counts as considered. The
    // pointer returned points into the instance's own level list and holds until that list
    // changes.
    CRenderContext *counters = countersOf(owner);
    counters->meshesTotal += 1;
    if (m.lods.empty() || outside(owner, m.lods[0].bounds))
        return nullptr;
    counters->meshesVisible += 1;
    return &m.lods[0];
}

// A volume kept as a position per face corner (an occluder, an area), in one colour:
// triangles, or where `mode` says lines.
void drawCorners(const CModelSystems &ctx, std::uint32_t buffer, std::uint32_t faces, GLenum mode,
                 const float colour[4])
{
    // The queued groups are drawn with shading of their own, so the queue has to be emptied before
    // the fixed family, the colour and the buffer are set below.
    drawQueuedOpaque(ctx);
    if (ctx.shaders)
        ctx.shaders->apply(CShaders::FAMILY_FIXED, nullptr);
    glDisable(GL_BLEND);
    glColor4fv(colour);
    ctx.gl->glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    // The buffer must be bound first: GL then reads the null pointer as offset 0 into it. The
    // stride of 12 is three floats of position with nothing between them.
    glVertexPointer(3, GL_FLOAT, 12, nullptr);
    glDrawArrays(mode, 0, static_cast<GLsizei>(3 * faces));
    glDisableClientState(GL_VERTEX_ARRAY);
    // While a buffer stays bound, GL reads a later array pointer as an offset into it, so the
    // binding is taken back here.
    ctx.gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

} // namespace

// Answers the index of the first level whose distance limit exceeds the mesh's distance, so the
// order of the levels in the model decides. With a factor of 100, ratios 400 and 1000 give limits
// of 20 and 50: at distance 15 level 0 is taken, at 30 level 1, and at 60 the answer is -1.
int selectLod(const C4dsStandardMesh &source, const C4dsMeshInstance &meshInstance, const CRenderContext &c)
{
    // A forced level past the end is held to the last one: level 5 of a mesh with three levels
    // gives 2. Distance plays no part then, so the mesh cannot fade out by being far.
    if (c.forcedLod >= 0 && !source.lods.empty())
        return static_cast<int>(
            std::min<std::size_t>(static_cast<std::size_t>(c.forcedLod), source.lods.size() - 1));
    const float lodFactor = c.camera ? c.camera->lod : 100.0f;
    const float d = distanceToCamera(c, meshInstance.world);
    const std::size_t count = source.lods.size();
    for (std::size_t i = 0; i < count; ++i) {
        const float ratio = source.lods[i].ratio;
        const float limit = ratio * lodFactor * 0.0005f;
        // A ratio of 0 gives a limit of 0, which no distance is below. In the last level it
        // therefore means no limit at all; in an earlier level the scan just passes over it.
        if (d < limit || (ratio == 0.0f && i + 1 == count))
            return static_cast<int>(i);
    }
    // Too far for every level, or no levels at all. Callers must test for this before they index
    // with the result; drawStandard draws nothing then.
    return -1;
}

namespace {

void drawStandard(const CModelSystems &ctx, const C4dsStandardMesh &part, int pass,
                  C4dsModelInstance &instance, std::size_t meshIndex, const C4dsModel &model,
                  CModelResources &resources, CInstanceDrawing &drawing);
void drawGlow(const CModelSystems &ctx, const C4dsGlow &part, int pass, C4dsModelInstance &instance,
              std::size_t meshIndex, const CModelResources &resources);
void drawMirror(const CModelSystems &ctx, const C4dsMirror &part, int pass, C4dsModelInstance &instance,
                std::size_t meshIndex, const CMeshBuffers &buffers);
void drawSector(const CModelSystems &ctx, const C4dsSector &part, int pass, C4dsModelInstance &instance,
                std::size_t meshIndex, const CMeshBuffers &buffers);
void drawDummy(const CModelSystems &ctx, const C4dsDummy &part, int pass, C4dsModelInstance &instance,
               std::size_t meshIndex);
void drawOccluder(const CModelSystems &ctx, const C4dsOccluder &part, int pass, C4dsModelInstance &instance,
                  std::size_t meshIndex, const CMeshBuffers &buffers);
void drawTarget(const CModelSystems &ctx, int pass, C4dsModelInstance &instance, std::size_t meshIndex);
void drawBone(const CModelSystems &ctx, const C4dsModel &model, int pass, C4dsModelInstance &instance,
              std::size_t meshIndex);

// Draws one mesh by its kind, inside a matrix push and pop of its own so that no mesh moves the
// next. It relies on drawModel having multiplied in the instance's world matrix and having checked
// that meshIndex is valid for the instance too.
void drawMesh(const CModelSystems &ctx, const C4dsMesh &mesh, int pass, C4dsModelInstance &instance,
              std::size_t meshIndex, const C4dsModel &model, CModelResources &resources,
              CInstanceDrawing &drawing)
{
    C4dsMeshInstance &m = instance.meshes[meshIndex];
    const CRenderContext &c = contextOf(ctx);
    glPushMatrix();
    // Places the mesh within its model, on top of the instance's placement already in the
    // modelview. Parents are not walked here: meshes are drawn from a flat list, so this matrix
    // must already hold the whole chain.
    glMultMatrixf(m.modelSpace.m);
    if (mesh.type == MESH_TYPE_VISUAL) {
        switch (mesh.visualType) {
        case VISUAL_TYPE_STANDARD:
        case VISUAL_TYPE_SINGLE_MESH:
        case VISUAL_TYPE_SINGLE_MORPH:
        case VISUAL_TYPE_MORPH:
            drawStandard(ctx, mesh.standard, pass, instance, meshIndex, model, resources, drawing);
            break;
        case VISUAL_TYPE_BILLBOARD:
            // The facing matrix is built in world space, so the camera's view has to replace the
            // modelview that the model and the mesh were multiplied into. Without a camera, or
            // with the setting off, the mesh is drawn as it was placed.
            if (c.shadingBillboarding && c.camera) {
                glPushMatrix();
                c.camera->loadView(true);
                // Modes 0 and up name the axis a locked billboard turns about; 3 stands for no
                // lock. drawStandard works out the same number for the sorted queue, so the two
                // must be changed together.
                const int mode = mesh.billboard.axisLock ? static_cast<int>(mesh.billboard.rotationAxis) : 3;
                CMatrix4::facing(m.worldNoRotation, CVector3(c.camera->x, c.camera->y, c.camera->z), mode,
                                 m.billboard);
                glMultMatrixf(m.billboard.m);
                drawStandard(ctx, mesh.standard, pass, instance, meshIndex, model, resources, drawing);
                glPopMatrix();
            } else {
                drawStandard(ctx, mesh.standard, pass, instance, meshIndex, model, resources, drawing);
            }
            break;
        // Glows issue no draw call of their own here; they are handed to the screen-space queue,
        // which is why this branch passes no mesh buffers.
        case VISUAL_TYPE_GLOW: drawGlow(ctx, mesh.glow, pass, instance, meshIndex, resources); break;
        case VISUAL_TYPE_MIRROR:
            drawMirror(ctx, mesh.mirror, pass, instance, meshIndex, resources.mesh(meshIndex));
            break;
        default: break;
        }
    } else if (mesh.type == MESH_TYPE_SECTOR) {
        drawSector(ctx, mesh.sector, pass, instance, meshIndex, resources.mesh(meshIndex));
    } else if (mesh.type == MESH_TYPE_DUMMY) {
        drawDummy(ctx, mesh.dummy, pass, instance, meshIndex);
    } else if (mesh.type == MESH_TYPE_TARGET) {
        drawTarget(ctx, pass, instance, meshIndex);
    } else if (mesh.type == MESH_TYPE_BONE) {
        drawBone(ctx, model, pass, instance, meshIndex);
    } else if (mesh.isOccluder()) {
        drawOccluder(ctx, mesh.occluder, pass, instance, meshIndex, resources.mesh(meshIndex));
    }
    glPopMatrix();
}

// Picks the level, culls it, and then sends each face group one of three ways: to the sorted queue
// when translucent, to the opaque queue when it can wait, or to GL at once. Geometry may come from
// another mesh of the model, while placement, flags, bounds and lightmaps come from this one.
void drawStandard(const CModelSystems &ctx, const C4dsStandardMesh &part, int pass,
                  C4dsModelInstance &instance, std::size_t meshIndex, const C4dsModel &model,
                  CModelResources &resources, CInstanceDrawing &drawing)
{
    const CRenderContext &c = contextOf(ctx);
    CRenderContext *counters = countersOf(ctx);
    const C4dsMesh &mesh = model.meshes[meshIndex];
    C4dsMeshInstance &m = instance.meshes[meshIndex];
    const bool billboardMode = mesh.visualType == VISUAL_TYPE_BILLBOARD && c.shadingBillboarding;
    if (part.instanceRef != 0 && !c.meshInstancing)
        return;
    // The mesh whose geometry is drawn, which may be this mesh or another. Below, sourceMesh picks
    // faces and buffers, and meshIndex picks what belongs to this placement; mixing them up would
    // give shared geometry the wrong lightmap or matrix.
    const C4dsMesh *sourceMesh = model.geometrySource(meshIndex);
    if (!sourceMesh)
        return;
    const C4dsStandardMesh &source = sourceMesh->standard;
    const int e = selectLod(source, m, contextOf(ctx));
    // Covers both the -1 of a mesh that is too far and an instance with fewer level records than
    // the source has levels. It must stand before the indexing below.
    if (e < 0 || static_cast<std::size_t>(e) >= m.lods.size())
        return;
    C4dsLodInstance &lodRecord = m.lods[e];
    // Looked up by this mesh and not by the source, since two meshes sharing geometry have
    // separate lightmaps and shading states.
    CLodDrawing *const made = drawing.lod(meshIndex, static_cast<std::size_t>(e));
    if (!made)
        return;
    CLodDrawing &lodDrawing = *made;
    const C4dsLod &lod = source.lods[e];
    // Counted from here on, so meshes dropped above (too far, no source, instancing off) are
    // missing from the total, while those culled next are in it.
    counters->meshesTotal += 1;
    if (outside(ctx, lodRecord.bounds))
        return;
    if (m.occluded) {
        // Nearer meshes hide all of it this frame: not drawn, not counted as visible.
        if (c.dummyAABBs && ctx.dummies)
            ctx.dummies->drawBox(pass, &instance, 1, 0, CMaps::AABB_MESH, m.world, lodRecord.bounds.min,
                                 lodRecord.bounds.max);
        return;
    }
    counters->meshesVisible += 1;
    if (billboardMode)
        counters->billboards += 1;
    // The pointer difference is the source mesh's index in the model. Meshes that share geometry
    // arrive at the same buffers this way.
    CLodBuffers *const buffers = resources.lod(static_cast<std::size_t>(sourceMesh - model.meshes.data()),
                                               static_cast<std::size_t>(e));
    // One of the two layouts, indexed vertices or plain corners, is enough to draw from. With
    // neither there is nothing to bind, though the mesh has been counted as visible by now.
    if (!ctx.gl || !ctx.gl->glBindBuffer || !buffers || (buffers->vertices == 0 && buffers->corners == 0))
        return;

    // A skinned level in a pose is drawn from its vertices as the pose moves them, by the
    // level's own indices (a level drawn by corners for its lightmap stays as stored).
    const bool skinned =
        instance.posed && sourceMesh == &mesh && buffers->indices != 0 && buffers->corners == 0 &&
        (mesh.visualType == VISUAL_TYPE_SINGLE_MESH || mesh.visualType == VISUAL_TYPE_SINGLE_MORPH);
    const bool fogExempt = mesh.renderFlags2 & 0x80;
    // With meshHidden at 1 hidden meshes are drawn like the rest. Otherwise a mesh needs hidden at
    // 0 and the lowest culling flag set; one that fails is left out at setting 0, drawn as blue
    // lines at 2, and drawn in flat blue with the usual primitive at other values.
    const bool drawnNormally = c.meshHidden == 1 || (m.hidden == 0 && (mesh.cullingFlags & 1));
    // Opaque groups wait for the frame's others and are drawn by their shading (the
    // translucent ones are queued anyway); a pose's vertices are streamed for this draw
    // only, and a backdrop is drawn on its own.
    const bool queueOpaque = c.shadingSorting && ctx.groupsSort && ctx.groupsSort->queueOpaque &&
                             drawnNormally && !skinned && !instance.backdrop &&
                             lodDrawing.groupStates.size() >= lod.groups.size();
    // Says whether the bound arrays are drawn through an index buffer; drawLodRanges needs it to
    // match what was bound. It means nothing for queued groups, for which no arrays are bound
    // here.
    bool indexed = false;
    if (!queueOpaque) {
        // Drawn now: what was queued before it comes first, as it came first.
        drawQueuedOpaque(ctx);
        if (skinned) {
            std::vector<float> moved;
            skinnedVertices(model, meshIndex, static_cast<std::size_t>(e), instance, moved);
            // The buffer is made on the first posed draw and kept with the instance's level. Its
            // contents are replaced whole on each draw, so one pose leaves nothing behind for the
            // next.
            if (lodDrawing.skinBuffer == 0)
                ctx.gl->glGenBuffers(1, &lodDrawing.skinBuffer);
            ctx.gl->glBindBuffer(GL_ARRAY_BUFFER, lodDrawing.skinBuffer);
            ctx.gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(moved.size() * sizeof(float)),
                                 moved.data(), GL_STREAM_DRAW);
            bindInterleaved(*ctx.gl, lodDrawing.skinBuffer);
            ctx.gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers->indices);
            // Holds without a check because a level without indices was not accepted as skinned
            // above.
            indexed = true;
        } else {
            indexed = bindLodArrays(*ctx.gl, lod, *buffers, lodDrawing, c.shadingLightmaps);
        }
    }
    bool modelViewTaken = false;
    float modelView[16];
    // Reads the modelview back from GL at most once for the mesh, and not at all when no group
    // asks. The groups share one matrix, so the copy serves them all.
    const auto takeModelView = [&]() {
        if (!modelViewTaken)
            glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
        modelViewTaken = true;
    };
    // Large groups of a plain mesh drawn where it stands are drawn by the runs in view.
    const bool runsAllowed = mesh.visualType == VISUAL_TYPE_STANDARD && !billboardMode && !skinned &&
                             !instance.backdrop && c.camera != nullptr;
    // The zero vector is just a filler: runs are tested against this point only when there is a
    // camera.
    const CVector3 camera = c.camera ? CVector3(c.camera->x, c.camera->y, c.camera->z) : CVector3();
    thread_local std::vector<CCornerRange> ranges; // kept from draw to draw: no allocation per mesh
    int facesCulled = -1;                          // not asked yet
    // Where the current group's corners start within the level. Groups lie one after another: if
    // the first has 10 faces it takes corners 0 to 29 and the second starts at 30.
    GLint first = 0;
    for (std::size_t i = 0; i < lod.groups.size(); ++i) {
        const C4dsFaceGroup &group = lod.groups[i];
        const GLsizei n = static_cast<GLsizei>(3 * group.faces.size());
        CGroupDraw out;
        const C4dsMaterial *material = nullptr;
        if (drawnNormally) {
            const C4dsMaterial *named = model.materialOf(group.material);
            const bool noMaterial = !named;
            // A group without a material still needs one to fill its shading state from, so the
            // model's prototype takes its place for that call. The pointer is set back to null
            // afterwards, because the sorted entry derives its noMaterial mark from it.
            material = noMaterial ? &model.prototypeMaterial : named;
            if (i < lodDrawing.groupStates.size())
                out = fillGroupState(*material, ctx, resources.material(group.material), noMaterial,
                                     fogExempt, billboardMode, m, lodRecord, lodDrawing,
                                     lodDrawing.groupStates[i], !queueOpaque);
            if (noMaterial)
                material = nullptr;
        } else {
            // A hidden mesh shown by the setting gets no material: the fixed family and one flat
            // blue, set before the draw further down.
            if (ctx.shaders)
                ctx.shaders->apply(CShaders::FAMILY_FIXED, nullptr);
            glColor4f(0.0f, 0.6667f, 1.0f, 1.0f);
        }
        const bool skipped = out.skip || (!drawnNormally && c.meshHidden == 0);
        if (!skipped) {
            // A mesh with a glow child is sorted even when its group does not blend. The entry
            // keeps addresses into the instance, its drawing record and the model's resources, so
            // none of these may move or go before the queue is drawn. With sorting off,
            // translucent groups fall through and are drawn at once in file order.
            if ((out.blend != 0 || m.hasGlowChild) && c.shadingSorting && ctx.groupsSort && drawnNormally &&
                i < lodDrawing.groupStates.size()) {
                C4dsMeshGroupsSortEntry entry;
                entry.tag = pass;
                entry.noMaterial = material == nullptr;
                entry.fogExempt = fogExempt;
                entry.kind = 0;
                // Taken from the mesh's origin, so all groups of a mesh tie and keep the order in
                // which they are added.
                entry.distance = distanceToCamera(c, m.world);
                entry.groupIndex = static_cast<std::uint32_t>(i);
                entry.meshIndex = static_cast<std::uint32_t>(meshIndex);
                entry.state = &lodDrawing.groupStates[i];
                entry.drawing = &lodDrawing;
                entry.firstVertex = static_cast<std::uint32_t>(first);
                entry.lodIndex = static_cast<std::uint32_t>(e);
                // Shifted by one so that 0 can mean no billboard: axis 2 is stored as 3, and a
                // free-turning billboard as 4.
                entry.billboard = billboardMode
                                      ? static_cast<std::uint8_t>(
                                            (mesh.billboard.axisLock ? mesh.billboard.rotationAxis : 3) + 1)
                                      : 0;
                entry.material = material;
                entry.lodData = &source;
                entry.buffers = buffers;
                entry.textures = &resources.material(group.material);
                entry.model = &instance;
                ctx.groupsSort->add(entry);
            } else {
                // Outlines are forced just for hidden meshes under setting 2. A queued group is
                // drawn normally by definition, so it takes the primitive of the current mode.
                const GLenum mode =
                    queueOpaque || drawnNormally || c.meshHidden != 2 ? triangleMode(c) : GL_LINES;
                const bool twoSided = out.twoSided && c.shadingTwoSided;
                // The whole group, or those of its runs this frame shows.
                ranges.assign(1, CCornerRange{0, n});
                // Runs replace the whole-group range set above, with offsets counted from the
                // group's first corner. A group without runs keeps the whole range. The list can
                // come back empty, and then the group is neither queued nor drawn.
                if (runsAllowed && i < buffers->groups.size() && !buffers->groups[i].runs.empty()) {
                    takeModelView();
                    if (facesCulled < 0) // as GL has it now: nothing is taken for culled that GL draws
                        facesCulled = glIsEnabled(GL_CULL_FACE) ? 1 : 0;
                    // Runs may be dropped for facing away only when GL would drop them too:
                    // culling on, real triangles and a single side. Lines have no facing, and a
                    // two-sided group shows its backs. The modelview is needed because a mirroring
                    // matrix reverses the winding.
                    visibleRuns(buffers->groups[i], m.world, m.worldInverse, ctx.frustum, camera,
                                mirrors(modelView), facesCulled == 1 && mode == GL_TRIANGLES && !twoSided,
                                ranges);
                }
                if (queueOpaque) {
                    // By the time the queue is drawn the matrix stack has moved on, so the matrix
                    // travels with the entry.
                    takeModelView();
                    C4dsOpaqueGroupEntry entry;
                    std::copy(modelView, modelView + 16, entry.modelView);
                    entry.family = out.family;
                    entry.lightmap = lodDrawing.groupStates[i].textureLightmap;
                    // Packs the model above bit 32, the source mesh from bit 8 and the level in
                    // the low 8 bits: model 3, mesh 5, level 2 gives 12884903170. A level must
                    // stay below 256 or it would run into the mesh's bits. The inner cast to 32
                    // bits keeps a negative index from spreading its sign over the upper half.
                    entry.source = static_cast<std::uint64_t>(static_cast<std::uint32_t>(instance.modelIndex))
                                       << 32 |
                                   static_cast<std::uint64_t>(sourceMesh - model.meshes.data()) << 8 |
                                   static_cast<std::uint64_t>(e);
                    entry.lod = &lod;
                    entry.buffers = buffers;
                    entry.drawing = &lodDrawing;
                    entry.state = &lodDrawing.groupStates[i];
                    entry.mode = mode;
                    entry.twoSided = out.twoSided != 0;
                    // One entry per range, alike in all but the corners. Ranges count from the
                    // group, so the group's start is added to place them in the level.
                    for (const CCornerRange &range : ranges) {
                        entry.first = first + range.first;
                        entry.count = range.count;
                        ctx.groupsSort->addOpaque(entry);
                    }
                } else if (!ranges.empty()) {
                    GLsizei corners = 0;
                    for (const CCornerRange &range : ranges)
                        corners += range.count;
                    drawLodRanges(*ctx.gl, indexed, mode, first, ranges.data(), ranges.size());
                    countDraw(ctx, static_cast<unsigned>(corners));
                    // The second pass reverses which winding counts as front, so with culling on
                    // it shows the faces the first pass left out. Clockwise is put back at once,
                    // because the draws that follow expect it.
                    if (twoSided) {
                        glFrontFace(GL_CCW);
                        drawLodRanges(*ctx.gl, indexed, mode, first, ranges.data(), ranges.size());
                        glFrontFace(GL_CW);
                        countDraw(ctx, static_cast<unsigned>(corners));
                    }
                }
            }
        }
        // Moves on for skipped and queued groups as well; otherwise all later groups of the level
        // would be drawn from the wrong corners.
        first += n;
    }
    // Arrays were bound only on the immediate path, so only that path lets them go.
    if (!queueOpaque)
        releaseArrays(*ctx.gl);

    // The bounds are in world space, hence applyView 1; the 0 after it sends the box to the sorted
    // pass.
    if (c.dummyAABBs && ctx.dummies)
        ctx.dummies->drawBox(pass, &instance, 1, 0, CMaps::AABB_MESH, m.world, lodRecord.bounds.min,
                             lodRecord.bounds.max);
}

// Gathers the sprites of one glow mesh into a single entry for the screen-space queue, which is
// tested and drawn after the opaque pass.
void drawGlow(const CModelSystems &ctx, const C4dsGlow &part, int pass, C4dsModelInstance &instance,
              std::size_t meshIndex, const CModelResources &resources)
{
    const CRenderContext &c = contextOf(ctx);
    CRenderContext *counters = countersOf(ctx);
    C4dsMeshInstance &m = instance.meshes[meshIndex];
    counters->meshesTotal += 1;
    const CVector3 position(m.world.m[12], m.world.m[13], m.world.m[14]);
    // A glow is tested as a point at its origin, having no level bounds to test. It drops out as
    // soon as that point leaves the view, however large its sprites are.
    if (ctx.frustum && ctx.frustum->pointOutside(position))
        return;
    counters->meshesVisible += 1;
    // This box is given around the mesh's own origin, so applyView is 0 and the world matrix
    // places it, unlike the world-space bounds boxes.
    if (c.dummyGlows && ctx.dummies)
        ctx.dummies->drawBox(pass, &instance, 0, 0, CMaps::GLOW, m.world, CVector3(-0.125f, -0.125f, -0.125f),
                             CVector3(0.125f, 0.125f, 0.125f));
    if (c.meshGlows && !part.glows.empty() && ctx.glowScreen) {
        C4dsMeshGlowScreenEntry entry;
        // The four lists run in parallel: index i in each describes the same sprite, so every pass
        // must add to all of them.
        for (std::size_t i = 0; i < part.glows.size(); ++i) {
            const C4dsGlowElement &g = part.glows[i];
            // Material numbers start at 1, with 0 for none. With three materials, 1 to 3 are known
            // and 4 is not; an unknown one gets texture number 2, which keeps the lists equally
            // long.
            const bool known = g.material != 0 && g.material <= resources.materials.size();
            entry.textures.push_back(known ? resources.material(g.material).diffuse : 2);
            entry.positions.push_back(g.value);
            static const C4dsLodInstance defaults;
            // For a glow mesh the level records hold one set of values per sprite, not levels of
            // detail. A sprite beyond the records takes the default values.
            const float *values = i < m.lods.size() ? m.lods[i].glowValues : defaults.glowValues;
            entry.sizes.push_back(values[0]);
            entry.intensities.push_back(values[1]);
        }
        entry.distance = distanceToCamera(c, m.world);
        entry.meshIndex = static_cast<std::uint32_t>(meshIndex);
        // Kept as an address, so the instance must stay in place until the glow queue has been
        // emptied.
        entry.model = &instance;
        ctx.glowScreen->add(entry);
    }
}

// Draws the mirror's surface in plain white from its own index buffer, at once and not through a
// queue. With the setting off, the mesh is still counted and its bounds box can still be shown.
void drawMirror(const CModelSystems &ctx, const C4dsMirror &part, int pass, C4dsModelInstance &instance,
                std::size_t meshIndex, const CMeshBuffers &buffers)
{
    const CRenderContext &c = contextOf(ctx);
    C4dsMeshInstance &m = instance.meshes[meshIndex];
    const C4dsLodInstance *record = visibleRecord(ctx, m);
    if (!record)
        return;
    if (c.meshMirrors && ctx.gl && ctx.gl->glBindBuffer && buffers.mirrorVertices && buffers.mirrorIndices) {
        // Comes before any state is set, since drawing the queue changes shading and bindings.
        drawQueuedOpaque(ctx);
        if (ctx.shaders)
            ctx.shaders->apply(CShaders::FAMILY_FIXED, nullptr);
        glColor4f(1, 1, 1, 1);
        ctx.gl->glBindBuffer(GL_ARRAY_BUFFER, buffers.mirrorVertices);
        ctx.gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers.mirrorIndices);
        ctx.gl->glClientActiveTexture(GL_TEXTURE0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 12, nullptr);
        // Indices are 16 bits wide, so they reach vertices 0 to 65535. The null pointer is an
        // offset into the bound index buffer.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(3 * part.faces.size()), GL_UNSIGNED_SHORT, nullptr);
        countDraw(ctx, static_cast<unsigned>(3 * part.faces.size()));
        glDisableClientState(GL_VERTEX_ARRAY);
        ctx.gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
        ctx.gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    if (c.dummyAABBs && ctx.dummies)
        ctx.dummies->drawBox(pass, &instance, 1, 0, CMaps::AABB_MESH, m.world, record->bounds.min,
                             record->bounds.max);
}

// One buffer holds three parts in a row: 24 corners for the outline of a box, three corners per
// face, then two corners per portal vertex. The draws below step through it with offsets, so they
// depend on that order.
void drawSector(const CModelSystems &ctx, const C4dsSector &part, int pass, C4dsModelInstance &instance,
                std::size_t meshIndex, const CMeshBuffers &buffers)
{
    const CRenderContext &c = contextOf(ctx);
    C4dsMeshInstance &m = instance.meshes[meshIndex];
    const C4dsLodInstance *record = visibleRecord(ctx, m);
    if (!record)
        return;
    if (c.meshSectors != 0 && ctx.gl && ctx.gl->glBindBuffer && buffers.sectorLines) {
        drawQueuedOpaque(ctx);
        const GLenum mode = (c.meshSectors == 2 || c.mode == 2) ? GL_LINES : GL_TRIANGLES;
        if (ctx.shaders)
            ctx.shaders->apply(CShaders::FAMILY_FIXED, nullptr);
        ctx.gl->glBindBuffer(GL_ARRAY_BUFFER, buffers.sectorLines);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 12, nullptr);
        glColor4f(1, 0, 0, 1);
        glLineWidth(3);
        // Twelve box edges with two ends each make the 24 corners. They are lines in every mode,
        // so the counters are advanced by hand, with 12 added for the edges.
        glDrawArrays(GL_LINES, 0, 24);
        countersOf(ctx)->drawCalls += 1;
        countersOf(ctx)->tris += 12;
        glColor4f(1, 0.5f, 0, 1);
        glLineWidth(1);
        const GLsizei faceVertices = static_cast<GLsizei>(3 * part.faces.size());
        glDrawArrays(mode, 24, faceVertices);
        countDraw(ctx, static_cast<unsigned>(faceVertices));
        glColor4f(0, 1, 0, 1);
        glLineWidth(2);
        // Portals follow the faces. With 10 faces the first one starts at corner 54; if it has 4
        // vertices it takes 8 corners and the next starts at 62.
        GLint offset = 24 + faceVertices;
        for (const C4dsPortal &portal : part.portals) {
            const GLsizei n = static_cast<GLsizei>(portal.vertices.size());
            glDrawArrays(mode, offset, 2 * n);
            countersOf(ctx)->drawCalls += 1;
            countersOf(ctx)->tris += static_cast<std::uint32_t>(n);
            offset += 2 * n;
        }
        // Line width is global GL state, so it goes back to 1 for whatever draws lines next.
        glLineWidth(1);
        glDisableClientState(GL_VERTEX_ARRAY);
        ctx.gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    if (c.dummyAABBs && ctx.dummies)
        ctx.dummies->drawBox(pass, &instance, 1, 0, CMaps::AABB_MESH, m.world, record->bounds.min,
                             record->bounds.max);
}

// An occluder frame looks as a scene object's occluder does: dark blue, under the
// "Occluders" setting (0 off, 1 solid, 2 outlines).
void drawOccluder(const CModelSystems &ctx, const C4dsOccluder &part, int pass, C4dsModelInstance &instance,
                  std::size_t meshIndex, const CMeshBuffers &buffers)
{
    const CRenderContext &c = contextOf(ctx);
    C4dsMeshInstance &m = instance.meshes[meshIndex];
    const C4dsLodInstance *record = visibleRecord(ctx, m);
    // The record is asked for first, so an occluder counts as considered, and as visible when in
    // view, even with the setting off. Leaving here also skips the bounds box, unlike mirrors and
    // sectors.
    if (!record || c.meshOccluders == 0 || !ctx.gl || !ctx.gl->glBindBuffer || !buffers.occluderCorners)
        return;
    const GLenum mode = c.meshOccluders == 2 ? GL_LINES : triangleMode(c);
    drawCorners(ctx, buffers.occluderCorners, static_cast<std::uint32_t>(part.faces.size()), mode,
                OCCLUDER_COLOR);
    // drawCorners does not touch the counters, so its caller does.
    countDraw(ctx, static_cast<unsigned>(3 * part.faces.size()));
    if (c.dummyAABBs && ctx.dummies)
        ctx.dummies->drawBox(pass, &instance, 1, 0, CMaps::AABB_MESH, m.world, record->bounds.min,
                             record->bounds.max);
}

// Dummies, targets and bones: a helper box when their setting is on.
void drawHelper(const CModelSystems &ctx, int pass, C4dsModelInstance &instance, std::size_t meshIndex,
                bool enabled, int texture, const CVector3 &min, const CVector3 &max)
{
    // Shows up to two boxes: the helper's own, given in the mesh's space and placed by its world
    // matrix, and the bounds box, given in world space. The second depends on dummyAABBs alone, so
    // it can appear while the helper itself is off.
    const CRenderContext &c = contextOf(ctx);
    C4dsMeshInstance &m = instance.meshes[meshIndex];
    const C4dsLodInstance *record = visibleRecord(ctx, m);
    if (!record)
        return;
    if (enabled && ctx.dummies)
        ctx.dummies->drawBox(pass, &instance, 0, 0, texture, m.world, min, max);
    if (c.dummyAABBs && ctx.dummies)
        ctx.dummies->drawBox(pass, &instance, 1, 0, CMaps::AABB_MESH, m.world, record->bounds.min,
                             record->bounds.max);
}

void drawDummy(const CModelSystems &ctx, const C4dsDummy &part, int pass, C4dsModelInstance &instance,
               std::size_t meshIndex)
{
    drawHelper(ctx, pass, instance, meshIndex, contextOf(ctx).dummyDummies, CMaps::DUMMY, part.bounds.min,
               part.bounds.max);
}

void drawTarget(const CModelSystems &ctx, int pass, C4dsModelInstance &instance, std::size_t meshIndex)
{
    // Targets have no size of their own, so they get a fixed cube 0.25 on a side before the mesh's
    // scale.
    drawHelper(ctx, pass, instance, meshIndex, contextOf(ctx).dummyTargets, CMaps::TARGET,
               CVector3(-0.125f, -0.125f, -0.125f), CVector3(0.125f, 0.125f, 0.125f));
}

// Bones 1: a line from the joint to its parent, drawn over the body once the frame is
// in (as a skeleton); 2: a box, as other helpers.
void drawBone(const CModelSystems &ctx, const C4dsModel &model, int pass, C4dsModelInstance &instance,
              std::size_t meshIndex)
{
    const unsigned char bones = contextOf(ctx).dummyBones;
    drawHelper(ctx, pass, instance, meshIndex, bones == BONES_AS_BOXES, CMaps::BONE,
               CVector3(-0.75f, -0.75f, -0.75f), CVector3(0.75f, 0.75f, 0.75f));
    // Counted from 1, with 0 for no parent: a value of 3 means mesh 2 of the list.
    const std::uint16_t parent = model.meshes[meshIndex].parent;
    // A parent is accepted only when it comes before the bone in the list, which also proves its
    // index valid for the instance. The explicit test for 0 matters to the reader, as 0 - 1u wraps
    // to a huge number. The line joins world positions, so both world matrices must be up to date.
    if (bones == BONES_AS_LINES && ctx.dummies && !instance.backdrop && parent != 0 &&
        parent - 1u < meshIndex && visibleRecord(ctx, instance.meshes[meshIndex]))
        ctx.dummies->addSkeletonLine(instance.meshes[meshIndex].world, instance.meshes[parent - 1u].world);
}

} // namespace

// Draws an instance in full: placement, a marker box when there is nothing to show, the meshes in
// file order, then the bounds. The caller must have the camera's view in the modelview, since the
// world matrix is multiplied onto it. The result is 0 whether or not anything was drawn.
int drawModel(const CModelSystems &ctx, const C4dsModel &model, CModelResources &resources,
              CInstanceDrawing &drawing, int pass, C4dsModelInstance *instance)
{
    // Meshes are paired with their instance records by index alone, so a count that differs, as
    // when an instance was set up for another model, stops the draw here.
    if (!instance || instance->meshes.size() != model.meshes.size())
        return 0;
    if (outside(ctx, instance->bounds))
        return 0;
    const CRenderContext &c = contextOf(ctx);
    glPushMatrix();
    glMultMatrixf(instance->worldMatrix.m);
    // Tells two cases apart by texture: a model that failed to load, and one that loaded with no
    // meshes. Either way the box reaches 1 unit from the instance's origin along each axis, and it
    // shows only with the dummies setting on.
    if ((model.result != MODEL_OK || model.meshes.empty()) && c.dummyDummies && ctx.dummies)
        ctx.dummies->drawBox(pass, instance, 0, 0,
                             model.result != MODEL_OK ? CMaps::MODEL_MISSING : CMaps::MESH_MISSING,
                             instance->worldMatrix, CVector3(-1, -1, -1), CVector3(1, 1, 1));
    // Meshes of a model whose loading stopped were never uploaded: only the box shows.
    if (model.result == MODEL_OK) {
        for (std::size_t i = 0; i < model.meshes.size(); ++i)
            drawMesh(ctx, model.meshes[i], pass, *instance, i, model, resources, drawing);
    }
    if (c.dummyAABBs && ctx.dummies)
        ctx.dummies->drawBox(pass, instance, 1, 0, CMaps::AABB_MODEL, instance->worldMatrix,
                             instance->bounds.min, instance->bounds.max);
    glPopMatrix();
    return 0;
}

// Draws a volume built for a scene object, which has no model meshes behind it. The pass number is
// not used.
void CModels::drawVolume(int, const C4dsModelInstance *instance)
{
    if (!instance || outside(*this, instance->bounds))
        return;
    const CRenderContext &c = contextOf(*this);
    GLenum mode = triangleMode(c);
    // Kind 1 follows the occluder setting and kind 2 the area setting: 0 hides it, 2 forces
    // outlines. Other kinds have no switch and follow the global mode.
    if (instance->volumeKind == 1 || instance->volumeKind == 2) {
        const int setting = instance->volumeKind == 1 ? c.meshOccluders : c.meshAreas;
        if (setting == 0)
            return;
        if (setting == 2)
            mode = GL_LINES;
    }
    const CInstanceDrawing *drawing = drawingOf(*instance);
    if (!gl || !gl->glBindBuffer || !drawing || !drawing->volumeBuffer)
        return;
    // Queued groups go out before this volume's matrix is multiplied in and its colour set.
    groupsSort.drawOpaque();
    glPushMatrix();
    glMultMatrixf(instance->worldMatrix.m);
    drawCorners(*this, drawing->volumeBuffer, instance->volumeFaceCount, mode, instance->volumeColor);
    glPopMatrix();
}
