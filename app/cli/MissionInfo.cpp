#include "app/cli/MissionInfo.h"

#include "app/core/LogicJson.h"
#include "engine/TextHelpers.h"
#include "models/CModels.h"
#include "scene/CMissions.h"

#include <QJsonArray>

namespace {

// A missing string becomes an empty one, so an object without a parent shows "" and not null.
QString text(const std::string *value) { return value ? QString::fromLocal8Bit(value->c_str()) : QString(); }
QString text(const std::string &value) { return QString::fromLocal8Bit(value.c_str()); }

QJsonArray triple(const CVector3 &v) { return QJsonArray{double(v.x), double(v.y), double(v.z)}; }

// Calls itself for the children, so the JSON nests just as the nodes do; a leaf has an empty
// array.
QJsonObject chunk(const CSceneNode &node)
{
    QJsonArray children;
    for (const CSceneNode &child : node.children)
        children.append(chunk(child));
    return QJsonObject{
        {"type", text(toHexString(node.type))}, {"size", double(node.size)}, {"children", children}};
}

QJsonObject object(const CSceneObject &o, const CModels &models)
{
    // Stays empty unless the object names a model and has an index for it; a negative index must
    // not reach the array.
    QString model;
    if (o.modelName && o.instance.modelIndex >= 0)
        model = text(fileNameOf(models.models[o.instance.modelIndex].path));
    // The position is the translation of the world matrix, elements 12 to 14, whereas rotation and
    // scale are the object's own values. For an object with a parent they may therefore be
    // relative to different things.
    const CMatrix4 &w = o.instance.worldMatrix;
    const CQuaternion q = o.rotation ? *o.rotation : CQuaternion();
    const CVector3 s = o.scale ? *o.scale : CVector3(1, 1, 1);
    return QJsonObject{{"name", text(o.name)},
                       {"type", o.objectType ? QJsonValue(double(*o.objectType)) : QJsonValue()},
                       {"parent", text(o.parentName)},
                       {"linkType", o.linkType},
                       {"sector", text(o.instance.sectorName)},
                       {"model", model},
                       {"position", QJsonArray{double(w.m[12]), double(w.m[13]), double(w.m[14])}},
                       {"rotation", QJsonArray{double(q.x), double(q.y), double(q.z), double(q.w)}},
                       {"scale", triple(s)},
                       {"hidden", o.hidden},
                       {"lightmap", o.lightmap != nullptr}};
}

// Who and what the frames are: counts always, every record with `records`.
void addRoles(QJsonObject &json, const CMissionRoles &roles, bool records)
{
    QJsonObject byKind;
    for (const auto &kind : roles.logic.kindCounts())
        byKind[QString::number(kind.first)] = double(kind.second);
    json["actors"] = QJsonObject{{"records", double(roles.logic.actors.size())},
                                 {"byKind", byKind},
                                 {"unbound", double(roles.unbound)},
                                 {"damaged", double(roles.logic.damagedRecords)}};
    json["globalScripts"] = double(roles.logic.globalScripts.size());
    json["sounds"] = double(roles.logic.sounds.size());
    if (roles.hasEffects)
        json["effects"] = QJsonObject{{"placements", double(roles.effects.placements.size())}};
    if (roles.hasTexts)
        json["texts"] = QJsonObject{{"language", QString::fromStdString(roles.texts.language)},
                                    {"entries", double(roles.texts.entries.size())}};
    if (roles.logic.version[0] || roles.logic.version[1])
        json["version"] =
            QString::number(roles.logic.version[0]) + "." + QString::number(roles.logic.version[1]);
    if (roles.logic.hasFieldOfView)
        json["fieldOfView"] = double(roles.logic.fieldOfView);
    if (roles.logic.hasClip)
        json["clip"] = QJsonArray{double(roles.logic.clipNear), double(roles.logic.clipFar)};
    QJsonObject frameTypes;
    for (const auto &type : roles.logic.frameTypes)
        frameTypes[QString::number(type.first)] = double(type.second);
    json["frameTypes"] = frameTypes;
    if (!records)
        return;
    QJsonArray actors, scripts, sounds, effects;
    for (std::size_t i = 0; i < roles.logic.actors.size(); ++i)
        actors.append(actorJson(roles.logic.actors[i], roles.places[i]));
    for (const CGlobalScript &g : roles.logic.globalScripts)
        scripts.append(QJsonObject{{"name", QString::fromStdString(g.name)},
                                   {"script", QString::fromStdString(g.text)}});
    for (const CLogicFrame &f : roles.logic.frames) {
        if (f.sound < 0)
            continue;
        QJsonObject sound = soundJson(roles.logic.sounds[static_cast<std::size_t>(f.sound)]);
        sound["name"] = QString::fromStdString(f.name);
        sounds.append(sound);
    }
    for (const CEffectPlacement &e : roles.effects.placements)
        effects.append(QJsonObject{{"type", double(e.effectType)}, {"position", triple(e.position())}});
    json["actorRecords"] = actors;
    json["globalScriptRecords"] = scripts;
    json["soundRecords"] = sounds;
    if (roles.hasEffects)
        json["effectRecords"] = effects;
}

} // namespace

QJsonObject effectsInfo(const CEffects &effects, bool records)
{
    QJsonObject json{{"placements", double(effects.placements.size())}};
    if (records) {
        QJsonArray list;
        for (const CEffectPlacement &e : effects.placements)
            list.append(QJsonObject{{"type", double(e.effectType)}, {"position", triple(e.position())}});
        json["records"] = list;
    }
    return json;
}

QJsonObject textDatabaseInfo(const CTextDatabase &texts, bool records)
{
    QJsonObject json{{"entries", double(texts.entries.size())}};
    if (records) {
        QJsonObject list;
        for (const CTextEntry &e : texts.entries)
            list[QString::number(e.id)] = QString::fromStdString(e.text);
        json["records"] = list;
    }
    return json;
}

QJsonObject missionInfo(const CMission &mission, const CModels &models, bool records)
{
    const CScene &scene = mission.scene;
    double viewDistance = 0;
    for (const CSceneNode &c : scene.root.children)
        if (c.type == NODE_VIEW_DISTANCE && c.size == 10)
            viewDistance = c.values[0];
    QJsonArray sectors, objects, lights;
    for (const auto &sector : scene.sectors)
        sectors.append(text(sector.first));
    for (const CSceneObject &o : scene.objects)
        objects.append(object(o, models));
    for (const CSceneObject *light : scene.lights) {
        QJsonArray reaches;
        for (const std::string *sector : light->lightSectors)
            reaches.append(text(sector));
        const CVector3 colour = light->lightColor ? *light->lightColor : CVector3(0, 0, 0);
        lights.append(
            QJsonObject{{"name", text(light->name)},
                        {"type", light->lightType ? QJsonValue(double(*light->lightType)) : QJsonValue()},
                        {"color", triple(colour)},
                        {"power", light->lightPower ? QJsonValue(double(*light->lightPower)) : QJsonValue()},
                        {"direction", triple(lightDirectionOf(light->instance.worldMatrix))},
                        {"sectors", reaches}});
    }
    std::size_t outside = scene.octreeRoot.outsideItems.size();
    QJsonObject json{{"file", text(mission.path)},
                     {"state", mission.state},
                     {"viewDistance", viewDistance},
                     {"sectors", sectors},
                     {"objects", objects},
                     {"lights", lights},
                     {"cache", QJsonObject{{"groups", double(mission.cache.groups.size())},
                                           {"instances", double(mission.cache.instanceCount())}}},
                     {"octree", QJsonObject{{"cells", double(scene.octreeRoot.nodeCount())},
                                            {"outside", double(outside)}}},
                     {"chunks", chunk(scene.root)}};
    addRoles(json, mission.roles, records);
    return json;
}
