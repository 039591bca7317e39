#pragma once

#include "scene/Selection.h"

#include <string>
#include <vector>

class CMission;
class CModels;
class CQuaternion;

// One line of a selection's record: a name and its value, indented by `depth` under the
// line before it of a smaller depth.
struct CRecordLine {
    std::string key, value;
    int depth = 0;
};

// The selection's record as read from the mission's data: name, kind and type, parent
// and children, its transforms, its model (meshes, levels of detail, triangles,
// materials, textures with the missing ones marked), light values, lightmap levels,
// flags, its cache group, a sector's portals.
std::vector<CRecordLine> describeSelection(const CMission &mission, const CModels &models,
                                           const CSelection &selection);

// A turn as "heading, pitch, roll" in degrees: R = Ry(heading) Rx(pitch) Rz(roll), so a
// turn about the up axis alone reads as a heading alone.
std::string headingPitchRoll(const CQuaternion &rotation);

// The record as text, one "key: value" line each, indented two spaces per depth.
std::string recordText(const std::vector<CRecordLine> &record);
