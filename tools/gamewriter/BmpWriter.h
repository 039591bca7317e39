#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gamewriter {

// An uncompressed Windows BMP as the game's maps folder holds them, built field by
// field so tests can also make damaged ones.
struct Bmp {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bitsPerPixel = 24;
    std::uint32_t compression = 0;
    // Palette entries as 0xRRGGBB (8-bit images); written as B, G, R, 0.
    std::vector<std::uint32_t> palette;
    // 0 writes the palette size (or, for 8 bits, 0 = 256 when the palette is full).
    std::int64_t colorsUsedOverride = -1;
    // Pixels bottom row first: palette indices for 8 bits, 0xAARRGGBB otherwise (16
    // bits: packed into the colour masks, 5-5-5 without compression 3).
    std::vector<std::uint32_t> pixels;
    // Red, green and blue masks of a 16-bit picture, written when compression is 3
    // (BI_BITFIELDS); 5-6-5 is the common choice.
    std::array<std::uint32_t, 3> masks{0xf800, 0x07e0, 0x001f};
    std::array<std::uint32_t, 3> colourMasks() const;

    std::vector<std::uint8_t> bytes() const;
};

// Writes bytes to a file; returns false when it cannot.
bool writeFile(const std::string &path, const std::vector<std::uint8_t> &bytes);

} // namespace gamewriter
