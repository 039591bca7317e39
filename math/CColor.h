/*
 * Holds a colour as three floats, zero by default, never clamped.
 */
#pragma once

class CColor {
public:
    float r = 0.0f, g = 0.0f, b = 0.0f;

    CColor() = default;
    CColor(float cr, float cg, float cb) : r(cr), g(cg), b(cb) {}
};
