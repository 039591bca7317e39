// The road.bin reader on the input's bytes: a road network, or exactly one ERROR line.

#include "formats/Navigation.h"
#include "tests/fuzz/NavigationFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzNavigationReader<CRoadNetwork>(data, size, [](const CRoadNetwork &road) {
        for (const CRoadPoint &p : road.points)
            (void)CRoadRef::decode(p.next).text();
    });
}
