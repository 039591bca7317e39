#pragma once

#include "models/CModelSystems.h"
#include "render/CRenderer.h"

// The renderer's record as drawing code reads it: its settings (defaults when an
// object has no record yet) and the statistics counters it advances.
inline const CRenderContext &contextOf(const CModelSystems &owner)
{
    static const CRenderContext defaults;
    return owner.renderState ? *owner.renderState : defaults;
}

inline CRenderContext *countersOf(const CModelSystems &owner)
{
    static CRenderContext scratch;
    return owner.renderState ? owner.renderState : &scratch;
}
