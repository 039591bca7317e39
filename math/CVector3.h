#pragma once

#include <string>

class CMatrix4;

// A point, scale or bound. w is 1 for every vector that holds a value; a vector
// whose w is 0 (zero-filled) is an unset bound that CAabb::merge ignores.
class CVector3 {
public:
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    CVector3() = default;
    CVector3(float vx, float vy, float vz, float vw = 1.0f) : x(vx), y(vy), z(vz), w(vw) {}

    float length() const;
    // M * (x, y, z, 1), with w = 1.
    static CVector3 transformed(const CVector3 &p, const CMatrix4 &m);
    // "x, y, z, w" in the default text form of each float.
    std::string toString() const;
};
