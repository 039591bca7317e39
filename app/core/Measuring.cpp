/*
 * Moves a mission's camera along a straight line through its scene and boils lists of measured
 * values down to single figures. The list functions take their vector by value, so sorting leaves
 * the caller's order alone.
 */
#include "app/core/Measuring.h"

#include "scene/CMissions.h"

#include <algorithm>

void placeOnStreetWalk(CMission &mission, float t)
{
    CAabb box = mission.sceneModel.bounds;
    // Bounds whose minimum has w 0 give way to a fixed box, on which z runs from -45 to 45.
    if (box.min.w == 0.0f)
        box = CAabb(CVector3(-50, 0, -50, 1), CVector3(50, 10, 50, 1));
    CCamera &camera = mission.camera;
    camera.x = (box.min.x + box.max.x) / 2;
    camera.y = box.min.y + 1.7f;
    camera.z = box.min.z + (box.max.z - box.min.z) * (0.05f + 0.9f * t);
    camera.rx = 0;
    camera.ry = 0;
}

double megabytes(unsigned long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile95(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 95 / 100)];
}
