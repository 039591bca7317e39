#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CImage;

// A picture in memory: rows top first, four bytes a pixel (red, green, blue, alpha).
struct CPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;

    bool isNull() const { return width <= 0 || height <= 0; }
    const std::uint8_t *pixel(int x, int y) const
    {
        return &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)) *
                     4];
    }
};

// A decoded texture (rows bottom first, as OpenGL wants them; 3 or 4 channels) as a
// picture; a null picture for an empty one.
CPicture pictureOf(const CImage &image);

// The picture as the bytes of a PNG file: RGB when every pixel is opaque, else RGBA.
// Empty for a null picture or when it could not be encoded.
std::vector<std::uint8_t> pngOf(const CPicture &picture);
