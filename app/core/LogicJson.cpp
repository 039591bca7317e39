/*
 * Converts mission records into Qt JSON values without changing them or keeping state between
 * calls. An actor's object nests its converted fields under "data", and list fields go through
 * that same conversion again, item by item. A sound's object is built straight from its members.
 */
#include "app/core/LogicJson.h"

#include "scene/MissionRoles.h"

#include <QJsonArray>

QJsonObject fieldsJson(const std::vector<CLogicField> &fields)
{
    QJsonObject out;
    for (const CLogicField &f : fields) {
        switch (f.type) {
        case CLogicField::INTEGER:
        // Integers share this case, so both kinds are read from `number`. A repeated name
        // overwrites the earlier value.
        case CLogicField::NUMBER: out[QString::fromStdString(f.name)] = f.number; break;
        case CLogicField::TEXT: out[QString::fromStdString(f.name)] = QString::fromStdString(f.text); break;
        case CLogicField::LIST: {
            QJsonArray items;
            // Recurses once per item, so lists may nest; two items without fields give [{}, {}].
            for (const std::vector<CLogicField> &item : f.items)
                items.append(fieldsJson(item));
            out[QString::fromStdString(f.name)] = items;
            break;
        }
        }
    }
    return out;
}

QJsonObject actorJson(const CActorRecord &a, const CActorPlace &place)
{
    // The script is added after the fields, so it replaces a field named "script".
    QJsonObject data = fieldsJson(a.fields);
    if (a.hasScript)
        data["script"] = QString::fromStdString(a.script);
    QJsonObject out{{"name", QString::fromStdString(a.frame)},
                    {"kind", double(a.kind)},
                    {"kindName", QString::fromStdString(actorKindName(a.kind))},
                    {"bound", place.where != CActorPlace::UNBOUND},
                    {"data", data}};
    // An undamaged record without fields also gets its byte count, since its "data" may otherwise
    // be empty.
    if (a.damaged || a.fields.empty())
        out["bytes"] = double(a.data.size());
    // Written only when true: readers must take a missing key as undamaged.
    if (a.damaged)
        out["damaged"] = true;
    return out;
}

QJsonObject soundJson(const CSoundEmitter &s)
{
    QJsonArray sectors;
    for (const std::string &sector : s.sectors)
        sectors.append(QString::fromStdString(sector));
    return QJsonObject{
        {"file", QString::fromStdString(s.file)},
        {"type", double(s.type)},
        {"volume", double(s.volume)},
        {"loop", s.loop},
        {"radii", QJsonArray{double(s.radii[0]), double(s.radii[1]), double(s.radii[2]), double(s.radii[3])}},
        {"sectors", sectors}};
}
