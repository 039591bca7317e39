#pragma once

#include <QJsonObject>

#include <vector>

struct CActorPlace;
struct CActorRecord;
struct CLogicField;
struct CSoundEmitter;

// A mission's logic as JSON, the same for `quarlow-cli info` and the export's extras:
// a record's fields by their lowerCamelCase names (lists as arrays of objects).
QJsonObject fieldsJson(const std::vector<CLogicField> &fields);
// An actor record: its frame's name, kind and kind's name, whether it is bound, and its
// data (with its script); a record whose bytes did not read keeps their count.
QJsonObject actorJson(const CActorRecord &actor, const CActorPlace &place);
QJsonObject soundJson(const CSoundEmitter &sound);
