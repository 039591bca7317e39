/*
 * Turns a loaded mission into one JSON object for the command-line tool. missionInfo() gathers the
 * sectors, objects and lights in the scene's own order, adds the cache and octree counts, and ends
 * with the whole chunk tree. It only reads the mission and the models, which must be the ones the
 * objects' model indices refer to. Numbers are passed as doubles, the form JSON numbers take in
 * Qt.
 */
#include "app/cli/MissionInfo.h"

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

} // namespace

QJsonObject missionInfo(const CMission &mission, const CModels &models)
{
    const CScene &scene = mission.scene;
    double viewDistance = 0;
    // The value is read only from a node of size 10. If several qualify the last one counts, and
    // with none the distance is 0.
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
        // A light without a colour is shown as black, whereas a missing type or power is null.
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
    return QJsonObject{{"file", text(mission.path)},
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
}
