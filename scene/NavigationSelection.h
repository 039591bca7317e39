#pragma once

#include "models/Picking.h"
#include "scene/Selection.h"
#include "scene/SelectionRecord.h"

#include <functional>
#include <string>
#include <vector>

class CRenderContext;
struct CMissionNavigation;

// Finding one's way through a mission's navigation records: what a view ray meets of
// the overlays drawn, each record's box, name, kind and record.

// Offers every record of the drawn overlays the ray meets, with its distance along it.
void pickNavigation(const CMissionNavigation &navigation, const CRenderContext &context, const CPickRay &ray,
                    const std::function<void(float t, const CSelection &target)> &offer);
bool navigationBounds(const CMissionNavigation &navigation, const CSelection &selection, CAabb &box);
// "point 12 (ID 1012)", "crossing 1", "road point 3", "box 2 (houseLeft)".
std::string navigationName(const CMissionNavigation &navigation, const CSelection &selection);
// "pedestrian point", "crossing", "road point", "collision box", ...
std::string navigationKindName(const CMissionNavigation &navigation, const CSelection &selection);
// The record with its references resolved to names ("road point 1234", "crossing 17",
// the scene mesh a collision primitive lies on).
std::vector<CRecordLine> describeNavigation(const CMissionNavigation &navigation,
                                            const CSelection &selection);
