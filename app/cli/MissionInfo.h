#pragma once

#include <QJsonObject>

class CMission;
class CModels;

// A mission as JSON: view distance, sectors, objects, lights, cache and octree
// figures, and the chunk tree of its scene2.bin.
QJsonObject missionInfo(const CMission &mission, const CModels &models);
