#pragma once

#include <cstdint>

// A triangle as three indices into a vertex list (4DS meshes, lightmaps, volumes).
struct CFaceIndices {
    std::uint16_t a = 0, b = 0, c = 0;
};
