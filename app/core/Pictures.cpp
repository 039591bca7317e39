/*
 * Turns bottom-first textures into top-first RGBA pictures, and such pictures into PNG bytes held
 * in memory. Both functions answer with an empty result when they have nothing to give, and what
 * the first returns passes the size check of the second, so the two can be chained.
 */
#include "app/core/Pictures.h"

#include "render/CImage.h"

#include <png.h>

CPicture pictureOf(const CImage &image)
{
    CPicture out;
    if (image.width == 0 || image.height == 0 || image.pixels.empty())
        return out;
    const int channels = image.channels == 3 ? 3 : 4;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    for (unsigned y = 0; y < image.height; ++y) {
        // For a height of 4, output row 0 comes from source row 3. Source rows are taken to lie
        // end to end, without padding.
        const std::uint8_t *row =
            &image.pixels[static_cast<std::size_t>(image.height - 1 - y) * image.width * channels];
        std::uint8_t *line = &out.rgba[static_cast<std::size_t>(y) * image.width * 4];
        for (unsigned x = 0; x < image.width; ++x) {
            for (int c = 0; c < 3; ++c)
                line[x * 4 + c] = row[x * channels + c];
            line[x * 4 + 3] = channels == 4 ? row[x * channels + 3] : 255;
        }
    }
    return out;
}

std::vector<std::uint8_t> pngOf(const CPicture &picture)
{
    // libpng is told only the width and height, never the buffer's length, so a buffer of another
    // size has to be turned away here.
    if (picture.isNull() ||
        picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4)
        return {};
    bool opaque = true;
    for (std::size_t i = 3; i < picture.rgba.size() && opaque; i += 4)
        opaque = picture.rgba[i] == 255;
    std::vector<std::uint8_t> rgb;
    if (opaque) {
        rgb.reserve(picture.rgba.size() / 4 * 3);
        for (std::size_t i = 0; i < picture.rgba.size(); i += 4)
            rgb.insert(rgb.end(), {picture.rgba[i], picture.rgba[i + 1], picture.rgba[i + 2]});
    }
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = opaque ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    const void *pixels = opaque ? static_cast<const void *>(rgb.data()) : picture.rgba.data();
    png_alloc_size_t size = 0;
    // With no buffer, this call only works out the encoded size; the second call writes into a
    // buffer of that size. A row stride of 0 means tightly packed rows.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr) || size == 0)
        return {};
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr))
        return {};
    out.resize(size);
    return out;
}
