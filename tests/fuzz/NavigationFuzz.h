#pragma once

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
    std::string error;
    std::vector<std::string> warnings;
    const bool read = out.read(data, size, "fuzz", error, warnings);
    if (read != error.empty() || (!read && error.find('\n') != std::string::npos))
        __builtin_trap(); // a refusal is exactly one line, and only a refusal has one
    if (read)
        check(out);
    return 0;
}
