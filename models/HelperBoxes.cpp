// Helper boxes: dummies, targets, bones, light markers and the boxes missing models stand in as.

#include "models/ArrayBinding.h"
#include "models/CModels.h"
#include "models/DrawContext.h"

#include "render/CShaders.h"

#include <cmath>

namespace {
// Both drawing paths, drawBoxLines and drawDirectBox, call this after their own GL draw; the
// branch of drawBox that queues an entry does not, so queueing alone changes no counter. The 12
// fits either shape: 36 indices make 12 triangles, and 24 outline points make 12 lines.
void countBox(CModelSystems &owner)
{
    CRenderContext *c = countersOf(owner);
    c->drawCalls += 1;
    c->tris += 12;
    c->dummies += 1;
}

// Moves the unit cube onto the box: translate to its centre, scale to its size.
void placeBox(const CVector3 &min, const CVector3 &max)
{
    // A flat box has an extent of exactly 0 on one axis, and scaling by 0 would make the matrix
    // singular; 0.001 keeps it thin but invertible.
    auto size = [](float v) { return v == 0.0f ? 0.001f : v; };
    // GL applies the later call to the vertices first, so the cube is scaled about its own centre
    // and then moved. For x from 2 to 6 the centre is 4 and the scale 4, and the cube's corner at
    // -0.5 lands on 4 - 2 = 2. Swapping the calls would scale the offset too.
    glTranslatef((min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2);
    glScalef(size(max.x - min.x), size(max.y - min.y), size(max.z - min.z));
}
} // namespace

void CModelDummyBox::createBuffers()
{
    // A vertex buffer that already exists ends the call, so calling again makes no second set.
    if (!gl || !gl->glGenBuffers || vertexBuffer)
        return;
    // Position, normal, texture coordinates; faces +y, -y, +z, -z, -x, +x.
    const float h = 0.5f;
    // Each corner appears three times, once per face it touches, because its normal and texture
    // coordinates differ from face to face.
    const float v[24][8] = {
        {-h, h, h, 0, 1, 0, 0, 1},    {h, h, h, 0, 1, 0, 1, 1},     {h, h, -h, 0, 1, 0, 1, 0},
        {-h, h, -h, 0, 1, 0, 0, 0},   {h, -h, h, 0, -1, 0, 0, 1},   {-h, -h, h, 0, -1, 0, 1, 1},
        {-h, -h, -h, 0, -1, 0, 1, 0}, {h, -h, -h, 0, -1, 0, 0, 0},  {-h, -h, h, 0, 0, 1, 1, 0},
        {h, -h, h, 0, 0, 1, 0, 0},    {h, h, h, 0, 0, 1, 0, 1},     {-h, h, h, 0, 0, 1, 1, 1},
        {h, -h, -h, 0, 0, -1, 1, 0},  {-h, -h, -h, 0, 0, -1, 0, 0}, {-h, h, -h, 0, 0, -1, 0, 1},
        {h, h, -h, 0, 0, -1, 1, 1},   {-h, -h, -h, -1, 0, 0, 1, 0}, {-h, -h, h, -1, 0, 0, 0, 0},
        {-h, h, h, -1, 0, 0, 0, 1},   {-h, h, -h, -1, 0, 0, 1, 1},  {h, -h, h, 1, 0, 0, 1, 0},
        {h, -h, -h, 1, 0, 0, 0, 0},   {h, h, -h, 1, 0, 0, 0, 1},    {h, h, h, 1, 0, 0, 1, 1}};
    std::uint16_t indices[36];
    // Each face owns four consecutive vertices, split into two triangles that share the diagonal.
    // For k = 2, b is 8 and the indices are 8, 9, 10 and 8, 10, 11.
    for (std::uint16_t k = 0; k < 6; ++k) {
        const std::uint16_t b = static_cast<std::uint16_t>(4 * k);
        const std::uint16_t face[6] = {
            b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2),
            b, static_cast<std::uint16_t>(b + 2), static_cast<std::uint16_t>(b + 3)};
        std::copy(face, face + 6, indices + 6 * k);
    }
    std::vector<CVector3> edges;
    // The same unit cube as above, as 12 edges of two points each, so placeBox fits both shapes.
    // drawBoxLines relies on these 24 points.
    CAabb::edgeLines(CVector3(-h, -h, -h), CVector3(h, h, h), edges);
    std::vector<float> outline;
    for (const CVector3 &e : edges)
        outline.insert(outline.end(), {e.x, e.y, e.z});

    vertexBuffer = uploadBuffer(*gl, GL_ARRAY_BUFFER, v, sizeof(v));
    indexBuffer = uploadBuffer(*gl, GL_ELEMENT_ARRAY_BUFFER, indices, sizeof(indices));
    outlineBuffer = uploadBuffer(*gl, GL_ARRAY_BUFFER, outline.data(), outline.size() * sizeof(float));
}

int CModelDummies::init()
{
    passSystemsTo(box);
    passSystemsTo(sphere);
    passSystemsTo(cylinder);
    return 0;
}

void CModelDummies::renderStateChanged()
{
    box.setRenderState(renderState);
    sphere.setRenderState(renderState);
    cylinder.setRenderState(renderState);
}

void CModelDummies::drawBoxLines(int, int applyView, float lineWidth, const float *colour,
                                 const CVector3 &min, const CVector3 &max)
{
    if (!gl || !box.outlineBuffer)
        return;
    drawQueuedOpaque(*this);
    glPushMatrix();
    // Without applyView the box is placed in whatever modelview space is current at the call.
    if (applyView && renderState && renderState->camera)
        renderState->camera->loadView(true);
    placeBox(min, max);
    if (shaders)
        shaders->apply(CShaders::FAMILY_FIXED, nullptr);
    glColor4fv(colour);
    glLineWidth(lineWidth);
    gl->glBindBuffer(GL_ARRAY_BUFFER, box.outlineBuffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    // While a buffer is bound, the null pointer means offset 0 in it; 12 bytes is one position of
    // three floats.
    glVertexPointer(3, GL_FLOAT, 12, nullptr);
    glDrawArrays(GL_LINES, 0, 24);
    glDisableClientState(GL_VERTEX_ARRAY);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The line width is not part of the matrix stack, so the pop below would not put it back.
    glLineWidth(1);
    countBox(*this);
    glPopMatrix();
}

void CModelDummies::drawBox(int tag, const C4dsModelInstance *model, int applyView, int direct, int texture,
                            const CMatrix4 &world, const CVector3 &min, const CVector3 &max)
{
    if (direct) {
        glPushMatrix();
        glMultMatrixf(world.m);
        drawDirectBox(texture, min, max, applyView, model && model->backdrop);
        glPopMatrix();
        return;
    }
    if (!groupsSort)
        return;
    C4dsMeshGroupsSortEntry entry;
    entry.tag = tag;
    entry.kind = 1;
    entry.model = model;
    const CCamera *camera = renderState ? renderState->camera : nullptr;
    if (camera) {
        // Elements 12 to 14 of the matrix are its translation, so the distance is to the origin of
        // the box's space, not to the middle of min and max. A translation of (3, 0, 4) seen from
        // a camera at the origin gives 5.
        const float dx = world.m[12] - camera->x, dy = world.m[13] - camera->y, dz = world.m[14] - camera->z;
        entry.distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    entry.applyView = applyView;
    entry.texture = texture;
    entry.world = world;
    entry.min = min;
    entry.max = max;
    groupsSort->add(entry);
}

void CModelDummies::drawDirectBox(int texture, const CVector3 &min, const CVector3 &max, int applyView,
                                  bool backdrop)
{
    if (!gl || !box.vertexBuffer)
        return;
    // The box is blended at half opacity over what the framebuffer already holds, so queued opaque
    // groups have to be drawn before it.
    drawQueuedOpaque(*this);
    glPushMatrix();
    if (applyView && renderState && renderState->camera)
        renderState->camera->loadView(!backdrop);
    placeBox(min, max);
    CShadingState state;
    state.blend = 1;
    state.opacity = 0.5f;
    state.textureDif = texture;
    if (shaders)
        shaders->apply(CShaders::FAMILY_DIFFUSE, &state);
    bindInterleaved(*gl, box.vertexBuffer);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, box.indexBuffer);
    glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
    releaseArrays(*gl);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    countBox(*this);
    glPopMatrix();
}
