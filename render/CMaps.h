#pragma once

class CFilesystem;
class CIni;
class CLogger;

// Owns every texture, referred to by index.
class CMaps {
public:
    int init(CFilesystem *filesystem, CIni *settings, CLogger *log);
    // The built-in textures every model can fall back on.
    int loadDummyMaps();
    // Decodes and uploads a few registered textures; returns how many are still pending.
    int loadPendingMaps();

    CFilesystem *filesystem = nullptr;
    CIni *settings = nullptr;
    CLogger *log = nullptr;
};
