#pragma once

class CFilesystem;
class CGlExtensions;
class CIni;
class CLogger;
class CMaps;

class CShaders {
public:
    int init(CFilesystem *filesystem, CIni *settings, CLogger *log, CMaps *maps, CGlExtensions *extensions);
    // Lists the shader programs; they compile on first use.
    int initShaderList();

    CFilesystem *filesystem = nullptr;
    CIni *settings = nullptr;
    CLogger *log = nullptr;
    CMaps *maps = nullptr;
    CGlExtensions *extensions = nullptr;
};
