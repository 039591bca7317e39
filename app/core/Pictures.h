#pragma once

#include <QImage>

class CImage;

// A decoded picture (rows bottom first, as OpenGL wants them; 3 or 4 channels) as Qt
// keeps one: top row first, RGBA. A null image for an empty picture.
QImage pictureOf(const CImage &image);
