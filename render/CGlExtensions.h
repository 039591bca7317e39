#pragma once

class CFilesystem;
class CIni;
class CLogger;

// The OpenGL 2.0 and framebuffer entry points, fetched from the current context.
class CGlExtensions {
public:
    int init(CFilesystem *filesystem, CIni *settings, CLogger *log);
    // Fetches the entry points; returns how many are missing.
    int load();

    CFilesystem *filesystem = nullptr;
    CIni *settings = nullptr;
    CLogger *log = nullptr;
};
