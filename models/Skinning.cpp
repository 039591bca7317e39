// Skinning on the CPU: 100 characters are posed and skinned in under 2 ms a frame on one
// core (animation_bench), cheap beside llvmpipe's own work, and every shader program
// stays as it is (a skinned family would double them).

#include "models/Skinning.h"

#include "models/C4dsModel.h"

#include <cmath>

// Walks the vertices once with a single cursor, handing out runs in the order of the bone entries.
// With a countWord of 10 and a first entry of 3 unknown and 2 weights, vertices 0 to 9 keep the
// mesh's frame, 10 to 12 follow the joint and 13 to 14 are shared. A mesh or level out of range
// gives an empty layout.
std::vector<CSkinVertex> skinLayout(const C4dsModel &model, std::size_t mesh, std::size_t lod)
{
    std::vector<CSkinVertex> layout;
    if (mesh >= model.meshes.size())
        return layout;
    const C4dsMesh &skinned = model.meshes[mesh];
    if (lod >= skinned.standard.lods.size() || lod >= skinned.singleMesh.lods.size())
        return layout;
    const std::size_t count = skinned.standard.lods[lod].vertices.size();
    layout.assign(count, CSkinVertex());
    const C4dsSingleMeshLod &skin = skinned.singleMesh.lods[lod];
    // The default entries already mean the mesh's own frame, so the first run is simply stepped
    // over. The clamp keeps the cursor inside the layout when the count is too large.
    std::size_t next = std::min<std::size_t>(skin.countWord, count);
    for (const C4dsBoneWeights &bone : skin.bones) {
        // The first frame with the id wins. If none has it, joint stays -1 but the entry's
        // vertices are still counted off, so later entries keep their places.
        int joint = -1;
        for (std::size_t i = 0; i < model.meshes.size() && joint < 0; ++i)
            if (model.meshes[i].type == MESH_TYPE_BONE && model.meshes[i].bone.boneId == bone.boneId)
                joint = static_cast<int>(i);
        int parent = -1;
        if (joint >= 0) {
            // Parents are numbered from 1, so 5 means mesh 4 and 0 means none. A parent that is
            // the skinned mesh itself becomes -1, which stands for the same frame.
            const std::uint16_t p = model.meshes[static_cast<std::size_t>(joint)].parent;
            if (p >= 1 && p - 1u != mesh && p - 1u < model.meshes.size())
                parent = p - 1;
        }
        for (std::uint32_t k = 0; k < bone.unknown && next < count; ++k, ++next)
            layout[next].joint = joint;
        for (std::size_t k = 0; k < bone.weights.size() && next < count; ++k, ++next) {
            layout[next].joint = joint;
            layout[next].other = parent;
            layout[next].weight = bone.weights[k];
        }
    }
    return layout;
}

void skinnedVertices(const C4dsModel &model, std::size_t mesh, std::size_t lod,
                     const C4dsModelInstance &instance, std::vector<float> &out)
{
    // Cleared first, so arguments that do not fit leave an empty buffer, without even the closing
    // vertex.
    out.clear();
    if (mesh >= model.meshes.size() || instance.meshes.size() != model.meshes.size() ||
        lod >= model.meshes[mesh].standard.lods.size())
        return;
    const std::size_t frames = model.meshes.size();
    // The rest pose in model space, as the reader's local matrices chain it.
    std::vector<CMatrix4> rest(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const std::uint16_t p = model.meshes[i].parent;
        // The parent's rest matrix must already be computed, so a parent that does not come before
        // its child is left out of the chain.
        CMatrix4::multiply(p >= 1 && p - 1u < i ? &rest[p - 1u] : nullptr, &model.meshes[i].localMatrix,
                           &rest[i]);
    }
    // Frame j moves a point of the mesh's space by M_j = Mnow^-1 Jnow Jrest^-1 Mrest.
    const CMatrix4 &meshNow = instance.meshes[mesh].modelSpaceInverse;
    std::vector<CMatrix4> moves(frames);
    std::vector<bool> made(frames, false);
    // Builds a frame's matrix when first asked for and keeps it, as many vertices share a joint.
    // The vector never grows, so the pointers stay valid. Null means the mesh's own frame, which
    // moves nothing.
    auto move = [&](int frame) -> const CMatrix4 * {
        if (frame < 0 || static_cast<std::size_t>(frame) >= frames)
            return nullptr;
        const std::size_t j = static_cast<std::size_t>(frame);
        if (!made[j]) {
            CMatrix4 restInverse, a, b;
            CMatrix4::invert(rest[j], restInverse);
            CMatrix4::multiply(&restInverse, &rest[mesh], &a);
            CMatrix4::multiply(&instance.meshes[j].modelSpace, &a, &b);
            CMatrix4::multiply(&meshNow, &b, &moves[j]);
            made[j] = true;
        }
        return &moves[j];
    };
    // Matrices are stored by columns, with the translation in elements 12 to 14. Normals are
    // directions and must not be shifted, so they leave it out.
    auto apply = [](const CMatrix4 *m, const float *p, float *to, bool direction) {
        if (!m) {
            to[0] = p[0], to[1] = p[1], to[2] = p[2];
            return;
        }
        const float *e = m->m;
        for (int r = 0; r < 3; ++r)
            to[r] = e[r] * p[0] + e[4 + r] * p[1] + e[8 + r] * p[2] + (direction ? 0.0f : e[12 + r]);
    };
    const C4dsLod &level = model.meshes[mesh].standard.lods[lod];
    const std::vector<CSkinVertex> layout = skinLayout(model, mesh, lod);
    out.reserve((level.vertices.size() + 1) * 8);
    for (std::size_t i = 0; i < level.vertices.size(); ++i) {
        const C4dsVertex &v = level.vertices[i];
        const float p[3] = {v.position.x, v.position.y, v.position.z},
                    n[3] = {v.normal.x, v.normal.y, v.normal.z};
        float position[3], normal[3];
        // The layout is empty when the skin has no such level; the vertices then come out where
        // they were stored.
        const CSkinVertex s = i < layout.size() ? layout[i] : CSkinVertex();
        apply(move(s.joint), p, position, false);
        apply(move(s.joint), n, normal, true);
        // A full share needs no second frame. With weight 0.75, a joint that puts x at 4 and a
        // parent that puts it at 8 give 5.
        if (s.weight < 1.0f) {
            float p2[3], n2[3];
            apply(move(s.other), p, p2, false);
            apply(move(s.other), n, n2, true);
            for (int k = 0; k < 3; ++k) {
                position[k] = position[k] * s.weight + p2[k] * (1 - s.weight);
                normal[k] = normal[k] * s.weight + n2[k] * (1 - s.weight);
            }
        }
        // Blending two turned normals shortens the result, so it is brought back to unit length. A
        // zero normal is left as it is to avoid dividing by zero.
        const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        if (length > 0)
            for (float &c : normal)
                c /= length;
        appendDrawVertex(out, position, normal, v.uv);
    }
    appendDrawVertex(out, C4dsVertex{});
}
