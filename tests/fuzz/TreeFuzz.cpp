// The tree.klz reader on the input's bytes: a record set, or exactly one ERROR line.

#include "scene/Navigation.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    CCollisionTree out;
    std::string error;
    std::vector<std::string> warnings;
    const bool read = out.read(data, size, "fuzz", error, warnings);
    if (read != error.empty() || (!read && error.find('\n') != std::string::npos))
        __builtin_trap(); // a refusal is exactly one line, and only a refusal has one
    if (read) {
        if (out.cells.size() != static_cast<std::size_t>(out.across) * out.along)
            __builtin_trap(); // a cell for every place of the grid
    }
    return 0;
}
