#pragma once

// A rotation as x, y, z, w; need not be of unit length (normalised before use).
class CQuaternion {
public:
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    CQuaternion() = default;
    CQuaternion(float qx, float qy, float qz, float qw) : x(qx), y(qy), z(qz), w(qw) {}
};
