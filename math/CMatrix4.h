#pragma once

#include "math/CQuaternion.h"
#include "math/CVector3.h"

// Sixteen floats in OpenGL column-major order: m[4c + r] is row r of column c.
//
// Products are computed on the CPU in exactly the order the OpenGL matrix stack
// would compute them (load identity, then translate / multiply / scale / rotate,
// each a right-multiplication, in single precision), so results equal what the
// driver would read back, without needing a current context while loading.
class CMatrix4 {
public:
    enum { PART_TRANSLATION = 1, PART_SCALE = 4, PART_LINEAR = 8 };

    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    CMatrix4() = default;
    explicit CMatrix4(const float *values);

    // M = T(t) * R(q) * S(s); Mi = inverse of M (only written when M is given too).
    // A scale component of exactly 0 is taken as 0.001 so that M stays invertible.
    static void compose(const CVector3 *t, const CQuaternion *q, const CVector3 *s, CMatrix4 *M,
                        CMatrix4 *Mi = nullptr);
    // M = A * B (a missing factor counts as the identity).
    static void multiply(const CMatrix4 *A, const CMatrix4 *B, CMatrix4 *M, CMatrix4 *Mi = nullptr);
    // False, and Mi untouched, when the determinant is exactly 0.
    static bool invert(const CMatrix4 &M, CMatrix4 &Mi);
    static void extractParts(const CMatrix4 &M, CMatrix4 &D, int flags);
    static CVector3 scaleOf(const CMatrix4 &M);
    // D = M * T(v).
    static void translatedLocal(const CMatrix4 &M, const CVector3 &v, CMatrix4 &D);
    // Billboard orientation of the world matrix W towards the camera position c.
    // Axis mode 0, 1, 2 turns about x, y, z only; any other value turns freely.
    static void facing(const CMatrix4 &W, const CVector3 &c, int axisMode, CMatrix4 &D);
    static CMatrix4 rotationOf(const CQuaternion &q);

    // The matrix stack's primitive steps, each a right-multiplication of this matrix.
    void multiplyBy(const CMatrix4 &B);
    void translate(float x, float y, float z);
    void scale(float x, float y, float z);
    // Rotation by an angle in degrees about a coordinate axis (0 = x, 1 = y, 2 = z).
    void rotateAxis(float degrees, int axis);
};
