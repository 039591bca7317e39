#pragma once

#include "math/CVector3.h"

#include <vector>

class CMatrix4;

class CAabb {
public:
    CVector3 min, max;

    CAabb() = default;
    CAabb(const CVector3 &lo, const CVector3 &hi) : min(lo), max(hi) {}

    // Grows b to contain a; a box with an unset bound (w == 0) adds nothing.
    static void merge(const CAabb &a, CAabb &b);
    // Box of the points; out untouched when the list is empty.
    static void fromPoints(const std::vector<CVector3> &points, CAabb &out);
    // min of the minima, max of the maxima (over the length of the shorter list).
    static void fromBoundLists(const std::vector<CVector3> &minima, const std::vector<CVector3> &maxima,
                               CAabb &out);
    static void corners(const CVector3 &min, const CVector3 &max, std::vector<CVector3> &out);
    // The world box of a local box placed by a matrix: the box of its eight corners moved.
    static CAabb placed(const CVector3 &min, const CVector3 &max, const CMatrix4 &world);
    // 24 vertices, two per edge, for GL_LINES.
    static void edgeLines(const CVector3 &min, const CVector3 &max, std::vector<CVector3> &out);
};
