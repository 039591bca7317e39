#pragma once

class CFilesystem;
class CFrustum;
class CGlExtensions;
class CIni;
class CLogger;
class CMaps;
class CShaders;

// The engine's systems the systems above the renderer work with, as the wiring hands
// them down once (a test may leave some null).
struct CSystems {
    CFilesystem *filesystem = nullptr;
    CIni *settings = nullptr;
    CLogger *log = nullptr;
    CMaps *maps = nullptr;
    CGlExtensions *gl = nullptr;
    CShaders *shaders = nullptr;
    CFrustum *frustum = nullptr;
};
