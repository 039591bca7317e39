#pragma once

#include "math/CAabb.h"
#include "math/CVector3.h"

// The six view planes all culling tests against, in the order right, left,
// bottom, top, far, near. A point is inside a plane when a*x + b*y + c*z + d > 0;
// exactly on the plane counts as outside.
class CFrustum {
public:
    float planes[6][4] = {};
    // Off, nothing is outside: everything is drawn, so that a benchmark can tell
    // what culling saves.
    bool culling = true;

    // Computes the planes from the projection and modelview matrices (column-major, as
    // GL keeps them; the render layer reads them from the current context).
    void updateFrom(const float *projection, const float *modelview);

    bool boxOutside(const CAabb &box) const;
    bool boxOutside(const CVector3 &min, const CVector3 &max) const;
    bool pointOutside(const CVector3 &point) const;
};
