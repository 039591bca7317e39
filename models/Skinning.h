#pragma once

#include <cstddef>
#include <vector>

class C4dsModel;
class C4dsModelInstance;

// One vertex of a skinned level: the frames that move it (mesh indices; -1 the skinned
// mesh's own frame) and the share of the first.
struct CSkinVertex {
    int joint = -1, other = -1;
    float weight = 1.0f;
};

// How a single-mesh level's skin binds its vertices. The file's two counts beside the
// weights are not documented for certain; this program reads them as follows, in this
// one place: the level's first `countWord` vertices follow the mesh's own frame; then,
// bone entry by bone entry, `unknown` vertices follow that entry's joint alone, and
// `weightCount` more are shared between the joint (by their weight) and the joint's
// parent frame. A joint is the model's joint frame (type 10) with the entry's bone id.
// Vertices past the counts follow the mesh's own frame.
std::vector<CSkinVertex> skinLayout(const C4dsModel &model, std::size_t mesh, std::size_t lod);

// The level's vertices moved by the instance's current frame matrices relative to the
// rest pose (at rest they come out as stored), interleaved as the level's own buffer:
// position, normal, u, -v per vertex, then one zero vertex.
void skinnedVertices(const C4dsModel &model, std::size_t mesh, std::size_t lod,
                     const C4dsModelInstance &instance, std::vector<float> &out);
