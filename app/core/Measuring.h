#pragma once

#include <vector>

class CMission;

// What the engine's benchmark (`quarlow-cli bench`) and the viewer's own
// (`quarlow --bench-open`) share, so that their figures compare: the walk they fly and
// the arithmetic of their figures.

// Puts the mission's camera on its street walk, `t` from 0 (start) to 1 (end): along
// the scene's centre line (its middle street) at eye height, looking ahead.
void placeOnStreetWalk(CMission &mission, float t);

double megabytes(unsigned long long bytes);
// The middle value (the upper of the two middle ones for an even count); 0 for none.
double median(std::vector<double> values);
double percentile95(std::vector<double> values);
