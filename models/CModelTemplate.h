#pragma once

class C4dsMeshGlowScreen;
class C4dsMeshGroupsSort;
class CFilesystem;
class CFrustum;
class CGlExtensions;
class CIni;
class CLogger;
class CMaps;
class CModelDummies;
class CRenderContext;
class CShaders;
struct CSystems;

// The engine systems the models system and its helpers (helper boxes, the deferred
// queues) work with: a context, not a template in C++'s sense. Model data carries none of them: reading,
// registering, uploading and drawing functions are handed one of these as their context.
class CModelTemplate {
public:
    virtual ~CModelTemplate() = default;
    CModelTemplate() = default;
    CModelTemplate(const CModelTemplate &) = default;
    CModelTemplate &operator=(const CModelTemplate &) = default;

    virtual int init() { return 0; }
    virtual void renderStateChanged() {}

    int setSystems(const CSystems &systems, CModelDummies *dummies = nullptr,
                   C4dsMeshGroupsSort *groupsSort = nullptr, C4dsMeshGlowScreen *glowScreen = nullptr);
    // The systems as they were handed down.
    CSystems systems() const;
    void setRenderState(CRenderContext *renderState);
    // The same pointers handed on to another object.
    int passSystemsTo(CModelTemplate &other) const;

    CFilesystem *filesystem = nullptr;
    CIni *ini = nullptr;
    CLogger *logger = nullptr;
    CMaps *maps = nullptr;
    CGlExtensions *gl = nullptr;
    CShaders *shaders = nullptr;
    CFrustum *frustum = nullptr;
    CModelDummies *dummies = nullptr;
    C4dsMeshGroupsSort *groupsSort = nullptr;
    C4dsMeshGlowScreen *glowScreen = nullptr;
    CRenderContext *renderState = nullptr;
};
