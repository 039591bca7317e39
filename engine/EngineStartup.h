#pragma once

class CFilesystem;
class CFrustum;
class CGlExtensions;
class CIni;
class CLogger;
class CMaps;
class CMapsLoader;
class CMissions;
class CModels;
class CRenderer;
class CShaders;

// The engine's systems, by reference to wherever they live.
struct CEngineSystems {
    CLogger &log;
    CFilesystem &filesystem;
    CIni &settings;
    CMaps &maps;
    CMapsLoader &mapsLoader;
    CGlExtensions &glExtensions;
    CShaders &shaders;
    CFrustum &frustum;
    CModels &models;
    CMissions &missions;
    CRenderer &renderer;
};

// Initialises every system in the fixed order (each gets the ones before it), then
// loads the OpenGL entry points, lists the shader programs and loads the built-in
// textures. Needs the GL context current.
void startSystems(const CEngineSystems &systems);
