#pragma once

#include "formats/Bitmap.h"

#include <string>

class CFilesystem;
class CIni;
class CLogger;

// A picture read through the file service: a texture of the data folder, or one of the
// program's built-in pictures.
class CImage : public CBitmap {
public:
    int load(const std::string &path, int openMode); // 0 loaded, 1 failed

    CFilesystem *filesystem = nullptr;
    CIni *settings = nullptr;
    CLogger *log = nullptr;
};
