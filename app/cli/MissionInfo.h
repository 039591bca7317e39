#pragma once

#include <QJsonObject>

class CMission;
class CModels;
struct CEffects;
struct CTextDatabase;

// A mission as JSON: view distance, sectors, objects, lights, cache and octree
// figures, the chunk tree of its scene2.bin, and the counts of its actors, global
// scripts, sounds and effects (with `records`, every one of them).
QJsonObject missionInfo(const CMission &mission, const CModels &models, bool records);
// An effects.bin and a text database as JSON: counts, with `records` every entry.
QJsonObject effectsInfo(const CEffects &effects, bool records);
QJsonObject textDatabaseInfo(const CTextDatabase &texts, bool records);
