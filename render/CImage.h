#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFilesystem;
class CIni;
class CLogger;

// A decoded picture: rows bottom-up (as OpenGL wants them), each pixel R, G, B(, A).
class CImage {
public:
    int load(const std::string &path, int openMode); // 0 loaded, 1 failed
    void reset();
    // An image of one colour (bytes R, G, B, A from the lowest), 3 or 4 channels.
    void fill(unsigned newWidth, unsigned newHeight, int newChannels, std::uint32_t colour);
    // Nearest-neighbour resize.
    void resize(unsigned newWidth, unsigned newHeight);

    CFilesystem *filesystem = nullptr;
    CIni *settings = nullptr;
    CLogger *log = nullptr;

    // BMP header as read.
    char signature[2] = {0, 0};
    std::uint32_t fileSize = 0;
    std::uint16_t reserved1 = 0, reserved2 = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t infoSize = 0;
    std::int32_t bmpWidth = 0, bmpHeight = 0;
    std::uint16_t planes = 0, bitsPerPixel = 0;
    std::uint32_t compression = 0, imageSize = 0, resolutionX = 0, resolutionY = 0;
    std::uint32_t colorsUsed = 0, colorsImportant = 0;

    std::vector<std::uint8_t> palette; // R, G, B, X per entry
    unsigned width = 0, height = 0;
    std::uint8_t channels = 4;
    std::vector<std::uint8_t> pixels;

private:
    int readBmp(int handle);
    int readEmbedded(int handle);
    void applyColourKey();
};
