#pragma once

#include "render/CSystems.h"

class C4dsMeshGlowScreen;
class C4dsMeshGroupsSort;
class CModelDummies;
class CRenderContext;

// The engine systems the models system and its helpers (helper boxes, the deferred
// queues) work with, as handed down once, with the models layer's own helpers beside
// them. Model data carries none of them: reading, registering, uploading and drawing
// functions are handed one of these as their context.
class CModelSystems : public CSystems {
public:
    virtual ~CModelSystems() = default;
    CModelSystems() = default;
    CModelSystems(const CModelSystems &) = default;
    CModelSystems &operator=(const CModelSystems &) = default;

    virtual int init() { return 0; }
    virtual void renderStateChanged() {}

    int setSystems(const CSystems &systems, CModelDummies *dummies = nullptr,
                   C4dsMeshGroupsSort *groupsSort = nullptr, C4dsMeshGlowScreen *glowScreen = nullptr);
    // The systems as they were handed down.
    const CSystems &systems() const { return *this; }
    void setRenderState(CRenderContext *renderState);
    // The same pointers handed on to another object.
    int passSystemsTo(CModelSystems &other) const;

    CModelDummies *dummies = nullptr;
    C4dsMeshGroupsSort *groupsSort = nullptr;
    C4dsMeshGlowScreen *glowScreen = nullptr;
    CRenderContext *renderState = nullptr;
};
