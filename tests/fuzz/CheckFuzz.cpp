// The check.bin reader on the input's bytes: a waypoint graph, or exactly one ERROR line.

#include "formats/Navigation.h"
#include "tests/fuzz/NavigationFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzNavigationReader<CCheckGraph>(data, size, [](const CCheckGraph &graph) {
        (void)graph.pairCount();
        for (const CCheckConnection &c : graph.connections)
            if (c.to >= static_cast<int>(graph.points.size()) || c.from < 0)
                __builtin_trap(); // every resolved neighbour is a point
    });
}
