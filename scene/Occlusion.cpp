/*
 * Finds which boxes the depth buffer already covers by counting the samples that pass when they
 * are drawn, and picks the meshes of one instance worth drawing early to cover others. COcclusion
 * collects boxes in add(), then run() draws them in one batch, reads the answers and empties the
 * list. Answers match the accepted boxes by index, so a caller keeps its own list in the order in
 * which add() returned true. nearestOccluders fills such a list, and the occluders it returns must
 * have their depth drawn before run() for them to count.
 */
#include "scene/Occlusion.h"

#include "math/CFrustum.h"
#include "models/CModels.h"
#include "models/DrawContext.h"
#include "render/CCamera.h"
#include "render/CGlExtensions.h"
#include "render/CRenderer.h"
#include "render/CShaders.h"

#include <algorithm>
#include <cmath>

COcclusion::COcclusion(const CSceneContext &given, const CRenderContext *renderState)
    : context(given), c(renderState)
{
    // Settled once here, so a later change of mode or culling is not noticed. The pointer tests
    // come before the calls through them, and add() and run() rely on that.
    canTest = context.gl && context.gl->hasQueries() && c && c->camera && c->mode == 0 && context.frustum &&
              context.frustum->culling;
}

bool COcclusion::add(const CAabb &given, const std::function<bool()> &holdsStill)
{
    // A w of 0 marks a corner that was never set. canTest goes first because it guarantees the
    // frustum pointer.
    if (!canTest || given.min.w == 0.0f || given.max.w == 0.0f || context.frustum->boxOutside(given))
        return false;
    // One percent of the longest side plus a constant: a 10 x 4 x 3 box grows by 0.11 on each
    // side. The constant gives even a flat or point-like box some thickness.
    const float margin =
        0.01f * std::max({given.max.x - given.min.x, given.max.y - given.min.y, given.max.z - given.min.z}) +
        0.01f;
    const CAabb box(CVector3(given.min.x - margin, given.min.y - margin, given.min.z - margin),
                    CVector3(given.max.x + margin, given.max.y + margin, given.max.z + margin));
    // One NaN or infinity makes the whole sum non-finite. A NaN would otherwise pass the camera
    // test below, since comparisons with it are false.
    if (!std::isfinite(box.min.x + box.min.y + box.min.z + box.max.x + box.max.y + box.max.z))
        return false;
    // The near plane lies within about twice the near distance of the camera.
    const CCamera &camera = *c->camera;
    const float reach = 2.0f * camera.near + margin;
    if (camera.x > box.min.x - reach && camera.x < box.max.x + reach && camera.y > box.min.y - reach &&
        camera.y < box.max.y + reach && camera.z > box.min.z - reach && camera.z < box.max.z + reach)
        return false;
    if (!holdsStill())
        return false;
    // Refused boxes take no slot, so indexes follow the accepted calls.
    boxes.push_back(box);
    return true;
}

// Returns a reference to the member, which the next run overwrites.
const std::vector<std::uint8_t> &COcclusion::run()
{
    hidden.assign(boxes.size(), 0);
    if (boxes.empty())
        return hidden;
    CGlExtensions &gl = *context.gl;
    std::vector<GLuint> queries(boxes.size());
    gl.genQueries(static_cast<GLsizei>(queries.size()), queries.data());
    if (context.shaders)
        context.shaders->apply(CShaders::FAMILY_FIXED, nullptr);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    // Face culling alone is read and put back. The masks end switched on, while texturing and
    // blending stay off after the call.
    const bool culling = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE); // both sides: a sample of either passing counts
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // With depth writes on, one box could hide the next. The depth test itself is not enabled
    // here, and without it every sample would pass.
    glDepthMask(GL_FALSE);
    glPushMatrix();
    c->camera->loadView(true);
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const CVector3 &a = boxes[k].min, &b = boxes[k].max;
        // Opposite faces share a winding, so one of them faces inward; this works because culling
        // is off.
        const float quads[6][4][3] = {{{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z}},
                                      {{a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}},
                                      {{a.x, a.y, a.z}, {a.x, b.y, a.z}, {a.x, b.y, b.z}, {a.x, a.y, b.z}},
                                      {{b.x, a.y, a.z}, {b.x, b.y, a.z}, {b.x, b.y, b.z}, {b.x, a.y, b.z}},
                                      {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, a.y, b.z}, {a.x, a.y, b.z}},
                                      {{a.x, b.y, a.z}, {b.x, b.y, a.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}}};
        gl.beginQuery(GL_SAMPLES_PASSED, queries[k]);
        glBegin(GL_QUADS);
        for (const auto &quad : quads)
            for (const auto &p : quad)
                glVertex3f(p[0], p[1], p[2]);
        glEnd();
        gl.endQuery(GL_SAMPLES_PASSED);
    }
    glPopMatrix();
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (culling)
        glEnable(GL_CULL_FACE);
    // Results are read in a second loop because asking for one waits for the GPU; by now the whole
    // batch has been issued.
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        // Starting at 1 means a query that writes no answer counts as visible.
        GLuint samples = 1;
        gl.getQueryObjectuiv(queries[k], GL_QUERY_RESULT, &samples);
        hidden[k] = samples == 0 ? 1 : 0;
    }
    gl.deleteQueries(static_cast<GLsizei>(queries.size()), queries.data());
    boxes.clear();
    return hidden;
}

bool mayReachOutOfBounds(const CModels *models, const C4dsModelInstance &instance)
{
    if (instance.animation || instance.posed)
        return true;
    const C4dsModel *model = models ? models->modelOf(instance) : nullptr;
    if (!model)
        return false;
    // The visual type is consulted only for visual meshes.
    for (const C4dsMesh &mesh : model->meshes)
        if (mesh.type == MESH_TYPE_VISUAL && mesh.visualType == VISUAL_TYPE_BILLBOARD)
            return true;
    return false;
}

namespace {
// How much of the view a box may hide at most, as the angle across its two smaller
// sides seen from its nearest point: flat ground hides nothing above it, a house
// beside the camera much.
float hidingPower(const CAabb &box, const CVector3 &eye)
{
    // After sorting, the first two are the smaller sides. A 10 x 8 x 20 box 50 away scores
    // sqrt(80) / 50, about 0.18.
    float sides[3] = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
    std::sort(sides, sides + 3);
    // Zero along an axis where the eye lies within the box's span. The floor of 1 below avoids
    // dividing by zero when the eye is inside.
    const float dx = std::max({box.min.x - eye.x, 0.0f, eye.x - box.max.x});
    const float dy = std::max({box.min.y - eye.y, 0.0f, eye.y - box.max.y});
    const float dz = std::max({box.min.z - eye.z, 0.0f, eye.z - box.max.z});
    const float distance = std::max(std::sqrt(dx * dx + dy * dy + dz * dz), 1.0f);
    return std::sqrt(sides[0] * sides[1]) / distance;
}
} // namespace

CNearestOccluders nearestOccluders(const CModels &models, const C4dsModelInstance &instance, COcclusion &test)
{
    // At most this many occluders, of at most so many faces in all: their depth is drawn
    // once more. Meshes of fewer faces than a box are not worth a query.
    const std::size_t MAX_OCCLUDERS = 24;
    const std::uint32_t OCCLUDER_FACES = 32768, TESTED_FACES = 64;
    const float MIN_POWER = 0.12f; // a house 13 m across up to about 100 m away
    CNearestOccluders out;
    const CRenderContext &c = contextOf(models.drawSystems);
    if (!test.usable() || !c.camera)
        return out;
    std::vector<CMeshOcclusionCandidate> candidates;
    models.occlusionCandidates(instance, candidates);
    const CVector3 eye(c.camera->x, c.camera->y, c.camera->z);
    std::vector<std::pair<float, std::size_t>> ranked;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (!candidates[k].solid)
            continue;
        const float power = hidingPower(candidates[k].bounds, eye);
        if (power >= MIN_POWER && std::isfinite(power))
            ranked.emplace_back(power, k);
    }
    // The index breaks ties, so equal scores keep a fixed order.
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
    });
    std::vector<std::uint8_t> isOccluder(candidates.size(), 0);
    std::uint32_t faces = 0;
    for (const auto &entry : ranked) {
        const CMeshOcclusionCandidate &candidate = candidates[entry.second];
        // Skips rather than stops: after 30000 faces a mesh of 5000 is passed over, but a later
        // one of 2000 still fits.
        if (out.occluders.size() == MAX_OCCLUDERS || faces + candidate.faces > OCCLUDER_FACES)
            continue;
        out.occluders.push_back(candidate.mesh);
        isOccluder[entry.second] = 1;
        faces += candidate.faces;
    }
    if (out.occluders.empty())
        return out;
    // add() stands last in the condition because it stores the box, which keeps `tested` in step
    // with the test's list.
    for (std::size_t k = 0; k < candidates.size(); ++k)
        if (!isOccluder[k] && candidates[k].faces >= TESTED_FACES &&
            test.add(candidates[k].bounds, [] { return true; }))
            out.tested.push_back(candidates[k].mesh);
    return out;
}
