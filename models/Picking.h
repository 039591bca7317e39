#pragma once

#include "math/CAabb.h"
#include "math/CVector3.h"

#include <cmath>
#include <cstddef>
#include <functional>

class C4dsModel;
class C4dsModelInstance;
class CRenderContext;

// A ray in world space; the direction need not be of unit length (distances are in
// its lengths).
struct CPickRay {
    CVector3 origin, direction;
};

// Whether the shaders discard the texel at (s, t) of the diffuse texture of material
// `number` (1-based) by its colour key, or with `alphaMap` the black of its alpha map.
// Answered by whoever knows the model's textures; the records hold only their names.
using CTexelDiscarded = std::function<bool(std::size_t number, bool alphaMap, float s, float t)>;

struct CPickHit {
    float distance = 0.0f; // along the ray, in direction lengths
    std::size_t mesh = 0;  // the mesh of the model that was met
};

// The nearest point where the ray meets a triangle of the instance as it is drawn now:
// the meshes with a standard body, each at the level of detail the camera of `context`
// selects, without the meshes drawn only as helper lines (hidden ones) or not at all
// (instances, when instancing is off), and the glows' markers while they are drawn.
// With `discarded`, the texels the shaders discard (colour-keyed, or black in an alpha
// map) are passed through, as the eye sees through them. False when the ray meets none.
bool pickInstance(const CRenderContext &context, const C4dsModel &model, const C4dsModelInstance &instance,
                  const CPickRay &ray, CPickHit &hit, const CTexelDiscarded &discarded = nullptr);

// Whether the ray meets the box before `limit` lengths (a slab test), so that most
// meshes and groups are passed by without looking at their triangles. An unset box
// (w 0) is never met.
bool rayMeetsBox(const CPickRay &ray, const CAabb &box, float limit = INFINITY);
// Where the ray enters the box (0 when it starts inside), or a negative number when it
// does not meet it before `limit`.
float rayBox(const CPickRay &ray, const CAabb &box, float limit = INFINITY);

// Möller and Trumbore's test: the distance along the ray to the triangle, or a
// negative number when the ray misses it (or runs along its plane).
// With `weights`, the hit's weights of b and c (a's is the rest), to mix what the
// corners carry.
float rayTriangle(const CPickRay &ray, const CVector3 &a, const CVector3 &b, const CVector3 &c,
                  float *weights = nullptr);
