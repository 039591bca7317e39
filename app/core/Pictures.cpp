#include "app/core/Pictures.h"

#include "render/CImage.h"

QImage pictureOf(const CImage &image)
{
    if (image.width == 0 || image.height == 0 || image.pixels.empty())
        return QImage();
    const int channels = image.channels == 3 ? 3 : 4;
    QImage out(static_cast<int>(image.width), static_cast<int>(image.height), QImage::Format_RGBA8888);
    for (unsigned y = 0; y < image.height; ++y) {
        const std::uint8_t *row =
            &image.pixels[static_cast<std::size_t>(image.height - 1 - y) * image.width * channels];
        std::uint8_t *line = out.scanLine(static_cast<int>(y));
        for (unsigned x = 0; x < image.width; ++x) {
            for (int c = 0; c < 3; ++c)
                line[x * 4 + c] = row[x * channels + c];
            line[x * 4 + 3] = channels == 4 ? row[x * channels + 3] : 255;
        }
    }
    return out;
}
