#pragma once

#include <cmath>
#include <limits>

// A float as an int, truncated as a cast truncates it. A cast of a value outside the
// int range (or of NaN) is undefined, and game files do hold such values (a light's
// power summed to infinity): those give the nearest end of the range, NaN gives 0.
inline int truncatedInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}
