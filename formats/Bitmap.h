#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CBytes;

// A decoded picture: rows bottom-up (as OpenGL wants them), each pixel R, G, B(, A),
// with the BMP header it was read from.
class CBitmap {
public:
    // Decodes a disk BMP's bytes (black is the colour key): a read past the end goes to
    // `messages`, naming the file as `path`; `consumed` counts the bytes read. 0 decoded,
    // 1 refused (`problem` says why when it can).
    int decode(const unsigned char *data, std::size_t size, const std::string &path,
               std::vector<std::string> &messages, std::uint64_t &consumed);
    // Decodes a built-in picture's bytes: width, height, then rows of B, G, R, X from the
    // top, no colour key.
    int decodeEmbedded(const unsigned char *data, std::size_t size, const std::string &path,
                       std::vector<std::string> &messages, std::uint64_t &consumed);
    void reset();
    // An image of one colour (bytes R, G, B, A from the lowest), 3 or 4 channels.
    void fill(unsigned newWidth, unsigned newHeight, int newChannels, std::uint32_t colour);
    // Nearest-neighbour resize.
    void resize(unsigned newWidth, unsigned newHeight);

    // BMP header as read.
    char signature[2] = {0, 0};
    // Why the last read refused the file (empty when it did not, or did not say).
    std::string problem;
    std::uint32_t fileSize = 0;
    std::uint16_t reserved1 = 0, reserved2 = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t infoSize = 0;
    std::int32_t bmpWidth = 0, bmpHeight = 0;
    std::uint16_t planes = 0, bitsPerPixel = 0;
    std::uint32_t compression = 0, imageSize = 0, resolutionX = 0, resolutionY = 0;
    std::uint32_t colorsUsed = 0, colorsImportant = 0;
    // 16 bits: where red, green and blue lie in a pixel (5-5-5 unless the file gives
    // its own masks, as 5-6-5 files do).
    std::uint32_t masks[3] = {0, 0, 0};

    std::vector<std::uint8_t> palette; // R, G, B, X per entry
    unsigned width = 0, height = 0;
    std::uint8_t channels = 4;
    std::vector<std::uint8_t> pixels;

private:
    int decodeAs(bool embedded, const unsigned char *data, std::size_t size, const std::string &path,
                 std::vector<std::string> &messages, std::uint64_t &consumed);
    int readBmp(CBytes &in, std::int64_t total);
    int readEmbedded(CBytes &in, std::int64_t total);
    // After reading: what a failure leaves, and the colour key of a disk BMP.
    int finish(int result, bool colourKey);
    void applyColourKey();
};
