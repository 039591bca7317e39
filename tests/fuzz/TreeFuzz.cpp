// The tree.klz reader on the input's bytes: the collision, or exactly one ERROR line.

#include "formats/Navigation.h"
#include "tests/fuzz/NavigationFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzNavigationReader<CCollisionTree>(data, size, [](const CCollisionTree &tree) {
        if (tree.cells.size() != static_cast<std::size_t>(tree.across) * tree.along)
            __builtin_trap(); // a cell for every place of the grid
    });
}
