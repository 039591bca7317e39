#pragma once

#include "app/core/Pictures.h"

#include <QImage>

#include <cstring>

// A picture as Qt keeps one (RGBA, top row first); a null image for a null picture.
inline QImage qImageOf(const CPicture &picture)
{
    if (picture.isNull())
        return QImage();
    QImage out(picture.width, picture.height, QImage::Format_RGBA8888);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(out.scanLine(y), picture.pixel(0, y), static_cast<std::size_t>(picture.width) * 4);
    return out;
}
