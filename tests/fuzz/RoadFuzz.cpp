// The road.bin reader on the input's bytes: a record set, or exactly one ERROR line.

#include "scene/Navigation.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    CRoadNetwork out;
    std::string error;
    std::vector<std::string> warnings;
    const bool read = out.read(data, size, "fuzz", error, warnings);
    if (read != error.empty() || (!read && error.find('\n') != std::string::npos))
        __builtin_trap(); // a refusal is exactly one line, and only a refusal has one
    if (read) {
        for (const CRoadPoint &p : out.points)
            (void)CRoadRef::decode(p.next).text();
    }
    return 0;
}
