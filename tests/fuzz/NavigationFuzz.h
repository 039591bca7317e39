#pragma once

#include "OneLineRefusal.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One of a mission's navigation readers on a fuzzer's input: records, or exactly one
// ERROR line; `check` looks at what a successful read gave.
template <class TRecords, class TCheck>
int fuzzNavigationReader(const std::uint8_t *data, std::size_t size, TCheck check)
{
    TRecords out;
    std::vector<std::string> messages;
    const bool read = out.read(data, size, "fuzz", messages);
    if (!refusedInOneLine(read, messages))
        __builtin_trap(); // a refusal is exactly one line, the last, and only a refusal has one
    if (read)
        check(out);
    return 0;
}
