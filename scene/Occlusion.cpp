#include "scene/Occlusion.h"

#include "math/CFrustum.h"
#include "models/CModels.h"
#include "render/CCamera.h"
#include "render/CGlExtensions.h"
#include "render/CRenderer.h"
#include "render/CShaders.h"

#include <algorithm>
#include <cmath>

COcclusion::COcclusion(const CSceneContext &given, const CRenderContext *renderState)
    : context(given), c(renderState)
{
    canTest = context.gl && context.gl->hasQueries() && c && c->camera && c->mode == 0 && context.frustum &&
              context.frustum->culling;
}

bool COcclusion::add(const CAabb &given, const std::function<bool()> &holdsStill)
{
    if (!canTest || given.min.w == 0.0f || given.max.w == 0.0f || context.frustum->boxOutside(given))
        return false;
    const float margin =
        0.01f * std::max({given.max.x - given.min.x, given.max.y - given.min.y, given.max.z - given.min.z}) +
        0.01f;
    const CAabb box(CVector3(given.min.x - margin, given.min.y - margin, given.min.z - margin),
                    CVector3(given.max.x + margin, given.max.y + margin, given.max.z + margin));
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
    boxes.push_back(box);
    return true;
}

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
    const bool culling = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE); // both sides: a sample of either passing counts
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glPushMatrix();
    c->camera->loadView(true);
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const CVector3 &a = boxes[k].min, &b = boxes[k].max;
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
    for (std::size_t k = 0; k < boxes.size(); ++k) {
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
    for (const C4dsMesh &mesh : model->meshes)
        if (mesh.type == MESH_TYPE_VISUAL && mesh.visualType == VISUAL_TYPE_BILLBOARD)
            return true;
    return false;
}
