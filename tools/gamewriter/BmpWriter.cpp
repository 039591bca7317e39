/*
 * Builds a BMP image in memory and writes byte lists to disk. Bmp::bytes encodes the pixels into a
 * body first, because the headers in front of it carry its size, then emits the headers, the
 * optional masks and the palette, and appends the body. Sixteen-bit pixels go through pack16 with
 * the masks that colourMasks picks. Header fields are written as set, even when they disagree with
 * the pixels.
 */
#include "tools/gamewriter/BmpWriter.h"

#include <fstream>

namespace gamewriter {

namespace {
// Appends little-endian fields to a vector it only borrows, so that vector must outlive it.
class Out {
public:
    explicit Out(std::vector<std::uint8_t> &b) : bytes(b) {}
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v)
    {
        u8(v & 0xff);
        u8(v >> 8);
    }
    void u32(std::uint32_t v)
    {
        u16(v & 0xffff);
        u16(v >> 16);
    }

private:
    std::vector<std::uint8_t> &bytes;
};
// A colour 0xRRGGBB in 16 bits, each channel scaled to its mask's bits.
std::uint16_t pack16(std::uint32_t rgb, const std::array<std::uint32_t, 3> &masks)
{
    std::uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t mask = masks[c];
        // A zero mask has no set bit for the shift search below to stop at.
        if (mask == 0)
            continue;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        // top is the channel's largest value, and adding 127 rounds to nearest. With 5-6-5 masks,
        // 0xff8000 gives red 31, green (128 * 63 + 127) / 255 = 32 and blue 0, packed as 0xfc00.
        const std::uint32_t top = mask >> shift, value = (rgb >> (16 - 8 * c)) & 0xff;
        pixel |= ((value * top + 127) / 255 << shift) & mask;
    }
    return static_cast<std::uint16_t>(pixel);
}
} // namespace

std::array<std::uint32_t, 3> Bmp::colourMasks() const
{
    // The same test decides whether bytes() writes the masks, so pixels are packed with the masks
    // a reader will find.
    return compression == 3 ? masks : std::array<std::uint32_t, 3>{0x7c00, 0x03e0, 0x001f};
}

std::vector<std::uint8_t> Bmp::bytes() const
{
    std::vector<std::uint8_t> body;
    Out pix(body);
    const int w = width > 0 ? width : 0, h = height > 0 ? height : 0;
    for (int y = 0; y < h; ++y) {
        int rowBytes = 0;
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            // A pixel list that is too short is filled up with 0.
            const std::uint32_t p = i < pixels.size() ? pixels[i] : 0;
            if (bitsPerPixel == 8) {
                pix.u8(p & 0xff);
                rowBytes += 1;
            } else if (bitsPerPixel == 16) {
                pix.u16(pack16(p, colourMasks()));
                rowBytes += 2;
            } else {
                pix.u8(p & 0xff);         // blue
                pix.u8((p >> 8) & 0xff);  // green
                pix.u8((p >> 16) & 0xff); // red
                rowBytes += 3;
                if (bitsPerPixel == 32) {
                    pix.u8(p >> 24);
                    rowBytes += 1;
                }
            }
        }
        // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits take 9 bytes and get 3
        // zeros. At 32 bits they already fit.
        if (bitsPerPixel != 32)
            while (rowBytes % 4) {
                pix.u8(0);
                ++rowBytes;
            }
    }

    const std::uint32_t colorsUsed =
        colorsUsedOverride >= 0
            ? static_cast<std::uint32_t>(colorsUsedOverride)
            : (bitsPerPixel == 8 && palette.size() == 256 ? 0 : static_cast<std::uint32_t>(palette.size()));
    const std::uint32_t paletteBytes =
        static_cast<std::uint32_t>(palette.size()) * 4 + (compression == 3 ? 12 : 0);
    std::vector<std::uint8_t> file;
    Out out(file);
    out.u8('B');
    out.u8('M');
    // 54 is the 14-byte file header plus the 40-byte info header; with 256 palette entries the
    // pixels start at 54 + 1024 = 1078.
    out.u32(54 + paletteBytes + static_cast<std::uint32_t>(body.size()));
    out.u16(0);
    out.u16(0);
    out.u32(54 + paletteBytes);
    out.u32(40);
    out.u32(static_cast<std::uint32_t>(width));
    out.u32(static_cast<std::uint32_t>(height));
    out.u16(1);
    out.u16(bitsPerPixel);
    out.u32(compression);
    out.u32(static_cast<std::uint32_t>(body.size()));
    out.u32(2835);
    out.u32(2835);
    out.u32(colorsUsed);
    out.u32(0);
    if (compression == 3)
        for (std::uint32_t mask : masks)
            out.u32(mask);
    for (std::uint32_t rgb : palette) {
        out.u8(rgb & 0xff);
        out.u8((rgb >> 8) & 0xff);
        out.u8((rgb >> 16) & 0xff);
        out.u8(0);
    }
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

bool writeFile(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    // Binary mode keeps a 0x0a byte from becoming two bytes on Windows.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace gamewriter
