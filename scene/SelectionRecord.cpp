/*
 * Builds the list of key and value lines that describes a selection, and lays such a list out as
 * text. describeSelection picks a describe function by the selection's kind, then adds the
 * mission's logic tied to it and last its world bounds. They all append to one Record, so the
 * order of the calls is the order of the lines, and a line's depth places it under the nearest
 * shallower line above it. recordText turns that depth into indentation.
 */
#include "scene/SelectionRecord.h"

#include "engine/TextHelpers.h"

#include "models/CModels.h"
#include "render/CMaps.h"
#include "scene/CMissions.h"
#include "scene/NavigationSelection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const double PI = 3.141592653589793;

// Keeps at most six significant digits: 0.5 stays "0.5", while 1234567 becomes "1.23457e+06". The
// text is for reading, not for getting the exact value back. The longest result of this format
// fits well within the buffer.
std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string vector3(float x, float y, float z) { return number(x) + ", " + number(y) + ", " + number(z); }
std::string vector3(const CVector3 &v) { return vector3(v.x, v.y, v.z); }

// w comes last, which is the order the "Rotation (x, y, z, w)" labels promise.
std::string quaternion(const CQuaternion &q)
{
    return number(q.x) + ", " + number(q.y) + ", " + number(q.z) + ", " + number(q.w);
}

std::string worldPosition(const CMatrix4 &m) { return vector3(m.m[12], m.m[13], m.m[14]); }

// Collects lines in the order they are added. A heading has to be added before its details, since
// nothing but position and depth ties them together.
struct Record {
    std::vector<CRecordLine> lines;
    void add(const std::string &key, const std::string &value, int depth = 0)
    {
        lines.push_back(CRecordLine{key, value, depth});
    }
};

// An empty result means the material names no texture here, and describeModel leaves it out.
// Otherwise the name is kept even when the map is missing, so that the reader sees what was asked
// for.
std::string textureState(const CModels &models, int index, const std::string &name)
{
    const CMaps *maps = models.maps;
    if (name.empty())
        return std::string();
    // Indices below DUMMY_COUNT count as missing too: they do not stand for a map loaded for this
    // name.
    if (!maps || index < CMaps::DUMMY_COUNT || static_cast<std::size_t>(index) >= maps->maps.size())
        return name + " (missing)";
    const CMapEntry &entry = maps->maps[static_cast<std::size_t>(index)];
    if (entry.failed)
        return name + " (missing)";
    // A width of 0 without a failure means the size is not known, so the name stands alone.
    if (entry.width > 0)
        return name + " (" + std::to_string(entry.width) + "x" + std::to_string(entry.height) + ")";
    return name;
}

// Writes the "Model" line at depth 0 and the rest beneath it. A model that did not load gets a
// "State" line and nothing more, because its counts would say nothing.
void describeModel(Record &out, const CModels &models, const C4dsModelInstance &instance,
                   const std::string &file)
{
    out.add("Model", file);
    const C4dsModel *model = models.modelOf(instance);
    const CModelResources *made = models.resourcesOf(instance);
    if (!model || model->result != MODEL_OK) {
        out.add("State", "not loaded", 1);
        return;
    }
    std::size_t lods = 0, triangles = 0;
    for (std::size_t i = 0; i < model->meshes.size(); ++i) {
        const C4dsMesh &mesh = model->meshes[i];
        if (!mesh.hasStandardBody())
            continue;
        // A mesh's geometry may come from another mesh, so the counts go through geometrySource.
        // Triangles are added for each mesh that uses them: two meshes sharing a source of 100
        // triangles add 200.
        const C4dsMesh *source = model->geometrySource(i);
        if (!source || source->standard.lods.empty())
            continue;
        // The model's figure is that of its mesh with the most levels; the triangles below come
        // from level 0 alone.
        lods = std::max(lods, source->standard.lods.size());
        for (const C4dsFaceGroup &group : source->standard.lods[0].groups)
            triangles += group.faces.size();
    }
    out.add("Meshes", std::to_string(model->meshes.size()), 1);
    out.add("Levels of detail", std::to_string(lods), 1);
    out.add("Triangles (most detailed)", std::to_string(triangles), 1);
    out.add("Materials", std::to_string(model->materials.size()), 1);
    for (std::size_t i = 0; i < model->materials.size(); ++i) {
        const C4dsMaterial &material = model->materials[i];
        // Stands in when no resources were made for the instance, so the names are still listed.
        // It is static because numbers may refer into it after this statement ends.
        static const CModelResources none;
        // Materials are numbered from 1 here and in the label below, while the model's list starts
        // at 0.
        const CMaterialTextures &numbers = (made ? *made : none).material(i + 1);
        std::string textures;
        // Joins the textures that have a name, as in "a.bmp (64x64); b.bmp (missing)".
        for (const std::string &t : {textureState(models, numbers.diffuse, material.diffuseName),
                                     textureState(models, numbers.alpha, material.alphaName),
                                     textureState(models, numbers.env, material.envName)})
            if (!t.empty())
                textures += (textures.empty() ? "" : "; ") + t;
        out.add("Material " + std::to_string(i + 1), textures.empty() ? "no texture" : textures, 2);
    }
}

void describeMesh(Record &out, const CMission &mission, const CModels &models, int index)
{
    const C4dsModel *model = models.modelOf(mission.sceneModel);
    // The index is used on both lists below, so it must lie within both; otherwise no line is
    // added.
    if (!model || index < 0 || static_cast<std::size_t>(index) >= model->meshes.size() ||
        static_cast<std::size_t>(index) >= mission.sceneModel.meshes.size())
        return;
    const C4dsMesh &mesh = model->meshes[static_cast<std::size_t>(index)];
    const C4dsMeshInstance &m = mission.sceneModel.meshes[static_cast<std::size_t>(index)];
    out.add("Name", mesh.name);
    out.add("Kind", meshKind(mesh));
    out.add("Type", std::to_string(mesh.type) +
                        (mesh.isVisual() ? " / visual " + std::to_string(mesh.visualType) : ""));
    out.add("Model", "scene.4ds");
    // Parents are numbered from 1, with 0 for none: parent 3 is meshes[2]. A number past the list
    // also reads as "(the model)".
    const std::uint32_t parent = m.parent;
    out.add("Parent",
            parent >= 1 && parent <= model->meshes.size() ? model->meshes[parent - 1].name : "(the model)");
    out.add("Children", std::to_string(m.children.size()));
    // Position, rotation and scale are the mesh's own values; the world position further down
    // comes from the placed matrix, which is why the two can differ.
    out.add("Position", vector3(mesh.position));
    out.add("Rotation (x, y, z, w)", quaternion(mesh.rotation));
    out.add("Heading, pitch, roll (degrees)", headingPitchRoll(mesh.rotation));
    out.add("Scale", vector3(mesh.scale));
    out.add("World position", worldPosition(m.world));
    if (mesh.hasStandardBody()) {
        // The levels listed are those of the mesh whose geometry is used, which need not be this
        // one.
        const C4dsMesh *source = model->geometrySource(static_cast<std::size_t>(index));
        if (source) {
            out.add("Levels of detail", std::to_string(source->standard.lods.size()));
            for (std::size_t i = 0; i < source->standard.lods.size(); ++i) {
                const C4dsLod &lod = source->standard.lods[i];
                std::size_t triangles = 0;
                for (const C4dsFaceGroup &group : lod.groups)
                    triangles += group.faces.size();
                out.add("LOD " + std::to_string(i),
                        std::to_string(triangles) + " triangles, ratio " + number(lod.ratio), 1);
            }
        }
    }
    if (mesh.type == MESH_TYPE_SECTOR)
        out.add("Portals", std::to_string(mesh.sector.portals.size()));
    if (mesh.isOccluder())
        out.add("Occluder", std::to_string(mesh.occluder.vertices.size()) + " vertices, " +
                                std::to_string(mesh.occluder.faces.size()) + " faces");
    out.add("Hidden", m.hidden ? "yes" : "no");
}

// Most values of a scene object are optional. A line is left out when its value is absent, so an
// absent scale is not mistaken for one that was set; type and parent say so in words instead.
void describeObject(Record &out, const CModels &models, const CSceneObject &o)
{
    out.add("Name", o.nameText());
    out.add("Kind", objectKind(o));
    out.add("Type", o.objectType ? std::to_string(*o.objectType) : std::string("none (redefinition)"));
    out.add("Parent", o.parentName ? *o.parentName : std::string("(none)"));
    out.add("Children", std::to_string(o.children.size()));
    if (o.position)
        out.add("Position", vector3(*o.position));
    if (o.rotation) {
        out.add("Rotation (x, y, z, w)", quaternion(*o.rotation));
        out.add("Heading, pitch, roll (degrees)", headingPitchRoll(*o.rotation));
    }
    if (o.scale)
        out.add("Scale", vector3(*o.scale));
    if (o.typed()) {
        // A typed object has a place of its own. An untyped one does not, so its world position is
        // taken from the mesh it redefines, and without such a mesh there is no line for it.
        out.add("World position", worldPosition(o.instance.worldMatrix));
    } else if (const C4dsModelInstance *target = o.parentInstance()) {
        // A redefinition changes a mesh of a placed model: that mesh, and where it stands.
        const C4dsModel *model = models.modelOf(*target);
        // A negative index turns into a huge number here, but nothing is read with it: the
        // condition below checks the sign and both lists first.
        const std::size_t mesh = static_cast<std::size_t>(o.parentMeshIndex);
        if (model && o.parentMeshIndex >= 0 && mesh < model->meshes.size() && mesh < target->meshes.size()) {
            // The mesh belongs to another object's model when the link says so and that object is
            // known; in other cases the owner is given as the scene model.
            const std::string owner = o.linkType == LINK_OBJECT_MESH && o.realParent
                                          ? "object \"" + o.realParent->nameText() + "\""
                                          : std::string("scene.4ds");
            out.add("Redefines", "mesh \"" + model->meshes[mesh].name + "\" of " + owner);
            out.add("World position", worldPosition(target->meshes[mesh].world));
        }
    }
    if (o.modelName)
        describeModel(out, models, o.instance, *o.modelName);
    // The same test as in objectKind, so what is called a light there gets this block here.
    if (o.lightType || (o.objectType && *o.objectType == OBJECT_TYPE_LIGHT)) {
        out.add("Light", "");
        if (o.lightType)
            out.add("Type", std::to_string(*o.lightType), 1);
        if (o.lightColor)
            out.add("Colour", vector3(*o.lightColor), 1);
        if (o.lightPower)
            out.add("Power", number(*o.lightPower), 1);
        // Cone and range are pairs: with one half absent the line is left out.
        if (o.coneInner && o.coneOuter)
            out.add("Cone", number(*o.coneInner) + ", " + number(*o.coneOuter), 1);
        if (o.rangeNear && o.rangeFar)
            out.add("Range", number(*o.rangeNear) + ", " + number(*o.rangeFar), 1);
        std::string sectors;
        // Null entries are skipped. If no name remains, the line reads "(all)".
        for (const std::string *sector : o.lightSectors)
            if (sector)
                sectors += (sectors.empty() ? "" : ", ") + *sector;
        out.add("Sectors", sectors.empty() ? "(all)" : sectors, 1);
    }
    if (o.lightmap) {
        out.add("Lightmap levels", std::to_string(o.lightmap->levelMask));
        for (const CLightmapLevel &level : o.lightmap->levels) {
            // A level numbered 0 without LODs is an unused entry, not a level to list.
            if (level.number == 0 && level.lods.empty())
                continue;
            std::string sizes;
            // The bitmap sizes of all LODs run together in one list: two LODs with a bitmap each
            // read "bitmaps, 2 LODs, 64x64, 32x32".
            for (const CLightmapLod &lod : level.lods)
                for (const CLightmapBitmap &bitmap : lod.bitmaps)
                    sizes += (sizes.empty() ? "" : ", ") + std::to_string(bitmap.width) + "x" +
                             std::to_string(bitmap.height);
            out.add("Level " + std::to_string(level.number),
                    (level.type == 5 ? std::string("vertex colours") : std::string("bitmaps")) + ", " +
                        std::to_string(level.lods.size()) + " LODs" + (sizes.empty() ? "" : ", " + sizes),
                    1);
        }
    }
    if (o.occluder)
        out.add("Occluder", std::to_string(o.occluder->vertexCount) + " vertices, " +
                                std::to_string(o.occluder->faceCount) + " faces");
    if (o.area)
        out.add("Area", std::to_string(o.area->vertexCount) + " vertices, " +
                            std::to_string(o.area->faceCount) + " faces");
    out.add("Hidden", o.hidden ? "yes" : "no");
    if (o.tag)
        out.add("Tag", *o.tag);
    // One of the two values is enough for the line; the other then reads 0.
    if (o.lensValue1 || o.lensValue2)
        out.add("LENS values",
                number(o.lensValue1 ? *o.lensValue1 : 0) + ", " + number(o.lensValue2 ? *o.lensValue2 : 0));
    if (o.instance.backdrop)
        out.add("Backdrop", "yes");
    if (!o.instance.sectorName.empty())
        out.add("Sector", o.instance.sectorName);
}

// Goes by what the cached object holds, not by the selection's kind: kind 0 with a group is a
// group, anything else needs a placement. With neither, no line is added.
void describeCached(Record &out, const CModels &models, const CCacheObject &c)
{
    if (c.kind == 0 && c.group) {
        out.add("Name", c.group->name);
        out.add("Kind", "cache group");
        out.add("Placed models", std::to_string(c.members.size()));
        out.add("Point", vector3(c.group->point));
        out.add("Value", number(c.group->value));
        out.add("Bounds", vector3(c.instance.bounds.min) + " to " + vector3(c.instance.bounds.max));
        return;
    }
    if (!c.placement)
        return;
    out.add("Name", c.placement->model);
    out.add("Kind", "cache model");
    // Without a known parent group the value is empty, and recordText then writes the key alone.
    out.add("Group", c.parentGroup && c.parentGroup->group ? c.parentGroup->group->name : std::string());
    out.add("Position", vector3(c.placement->position));
    out.add("Rotation (x, y, z, w)", quaternion(c.placement->rotation));
    out.add("Heading, pitch, roll (degrees)", headingPitchRoll(c.placement->rotation));
    out.add("Scale", vector3(c.placement->scale));
    out.add("World position", worldPosition(c.instance.worldMatrix));
    describeModel(out, models, c.instance, c.placement->model);
    if (!c.instance.sectorName.empty())
        out.add("Sector", c.instance.sectorName);
}

} // namespace

// Gives the angles in degrees as "heading, pitch, roll": heading turns about y, pitch about x,
// roll about z. For x 0, y 0.7071068, z 0, w 0.7071068, r02 is 1 and r22 is 0, so the heading is
// 90 and the text "90, 0, 0".
std::string headingPitchRoll(const CQuaternion &r)
{
    double x = r.x, y = r.y, z = r.z, w = r.w;
    // The matrix formulas below hold for unit quaternions alone, so the length is divided out. An
    // all-zero quaternion is left as it is, which avoids dividing by 0 and gives three zero
    // angles.
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n > 0) {
        x /= n;
        y /= n;
        z /= n;
        w /= n;
    }
    // The rotation matrix's entries that the three angles come from.
    const double r02 = 2 * (x * z + w * y), r22 = 1 - 2 * (x * x + y * y);
    const double r12 = 2 * (y * z - w * x);
    const double r10 = 2 * (x * y + w * z), r11 = 1 - 2 * (x * x + z * z);
    // Rounding can push r12 slightly past 1 or -1, where asin would give NaN; the pitch is then a
    // quarter turn with the matching sign.
    const double pitch = std::fabs(r12) >= 1 ? std::copysign(PI / 2, -r12) : std::asin(-r12);
    double heading, roll;
    // Near a quarter turn of pitch the four entries used here all shrink towards 0, and their
    // ratios would be mostly rounding noise. The limit leaves out pitches within about 0.026
    // degrees of straight up or down.
    if (std::fabs(r12) < 0.9999999) {
        heading = std::atan2(r02, r22);
        roll = std::atan2(r10, r11);
    } else {
        // Looking straight up or down: heading and roll turn about the same axis; all of
        // it is given to the heading.
        const double r00 = 1 - 2 * (y * y + z * z), r20 = 2 * (x * z - w * y);
        // With roll taken as 0, r00 is the cosine of the heading and r20 its negative sine.
        heading = std::atan2(-r20, r00);
        roll = 0;
    }
    auto degrees = [](double a) {
        const float d = static_cast<float>(a * 180 / PI);
        return d == 0.0f ? 0.0f : d; // no "-0"
    };
    return vector3(degrees(heading), degrees(pitch), degrees(roll));
}

namespace {

// A list gets a line of its own, then one line per entry a step deeper. Lists inside an entry are
// not opened further; they go through fieldValue like other fields.
void describeFields(Record &out, const std::vector<CLogicField> &fields, int depth)
{
    for (const CLogicField &f : fields) {
        out.add(fieldLabel(f.name), fieldValue(f), depth);
        if (f.type != CLogicField::LIST)
            continue;
        for (const std::vector<CLogicField> &item : f.items) {
            // An entry reads as its name (its first text) and the rest of its fields.
            std::string key, value;
            for (const CLogicField &e : item) {
                // The first text that is not empty becomes the key, wherever it stands in the
                // entry; later texts join the value with their labels. A text "car01" and a field
                // labelled "Weight" that reads 5 give "car01: weight 5".
                if (key.empty() && e.type == CLogicField::TEXT) {
                    key = e.text;
                    continue;
                }
                value += (value.empty() ? "" : ", ") + asciiLower(fieldLabel(e.name)) + " " + fieldValue(e);
            }
            out.add(key, value, depth + 1);
        }
    }
}

// index must be a valid place in roles.logic.actors, as it is not checked here. The role stands at
// depth and its details one or two steps deeper, so the same code serves the selection's own actor
// and those inside it.
void describeActor(Record &out, const CMissionRoles &roles, int index, int depth)
{
    const CActorRecord &a = roles.logic.actors[static_cast<std::size_t>(index)];
    out.add("Role", actorKindName(a.kind) + " (kind " + std::to_string(a.kind) + ")", depth);
    if (a.damaged)
        out.add("Damaged",
                "its data does not read as its kind's; its " + std::to_string(a.data.size()) +
                    " bytes are kept",
                depth + 1);
    // Data without fields to show for it is written as hexadecimal, up to 32 bytes so that the
    // line stays readable.
    if (a.fields.empty() && !a.data.empty()) {
        std::string bytes;
        // The shift gives the first digit and the mask the second: a byte of 63 has 3 and 15,
        // which reads "3f".
        for (std::size_t i = 0; i < a.data.size() && i < 32; ++i)
            bytes += (i ? " " : "") + std::string(1, "0123456789abcdef"[a.data[i] >> 4]) +
                     "0123456789abcdef"[a.data[i] & 15];
        if (a.data.size() > 32)
            bytes += " \xE2\x80\xA6";
        out.add("Data", std::to_string(a.data.size()) + " bytes: " + bytes, depth + 1);
    }
    describeFields(out, a.fields, depth + 1);
    if (a.hasScript) {
        // Counts line ends, plus one for a last line without its own: "a\nb" and "a\nb\n" both
        // have 2 lines. An empty script is handled first, because back() needs at least one
        // character.
        const std::size_t lines =
            a.script.empty() ? 0
                             : static_cast<std::size_t>(std::count(a.script.begin(), a.script.end(), '\n')) +
                                   (a.script.back() == '\n' ? 0 : 1);
        out.add("Script", std::to_string(lines) + " lines", depth + 1);
        for (const CTextReference &ref : textReferences(a.script)) {
            // An id that is not found, or a mission without texts, still gets its line, so the
            // script's references can all be seen.
            const std::string *text = roles.hasTexts ? roles.texts.find(ref.id) : nullptr;
            out.add("Text " + std::to_string(ref.id), text ? *text : "(no text)", depth + 2);
        }
    }
}

// Adds what the mission's logic ties to the selection, after the selection's own lines. The actor
// is looked up for selections of any kind; sounds and the actors inside belong to scene objects
// alone, hence the return between them.
void describeRoles(Record &out, const CMission &mission, const CSelection &selection)
{
    const CMissionRoles &roles = mission.roles;
    const int actor = roles.actorOf(selection);
    if (actor >= 0)
        describeActor(out, roles, actor, 0);
    if (selection.kind != CSelection::OBJECT)
        return;
    if (const CSoundEmitter *sound = roles.soundOf(selection.object)) {
        out.add("Sound", sound->file);
        out.add("Type", std::to_string(sound->type), 1);
        out.add("Volume", toString(sound->volume), 1);
        out.add("Loop", sound->loop ? "yes" : "no", 1);
        out.add("Radii",
                toString(sound->radii[0]) + ", " + toString(sound->radii[1]) + ", " +
                    toString(sound->radii[2]) + ", " + toString(sound->radii[3]),
                1);
        for (const std::string &sector : sound->sectors)
            out.add("Sector", sector, 1);
    }
    // An object may hold several such actors. Each gets a line with its frame's name at depth 0,
    // and its role starts one step below.
    for (int inside : roles.actorsInside(selection.object)) {
        out.add("Frame inside", roles.logic.actors[static_cast<std::size_t>(inside)].frame);
        describeActor(out, roles, inside, 1);
    }
}

} // namespace

// A null pointer or an index out of range adds no lines of its own instead of failing, so a caller
// need not check the selection first.
std::vector<CRecordLine> describeSelection(const CMission &mission, const CModels &models,
                                           const CSelection &selection)
{
    Record out;
    switch (selection.kind) {
    case CSelection::NONE: break;
    case CSelection::SCENE_MESH: describeMesh(out, mission, models, selection.mesh); break;
    case CSelection::OBJECT:
        if (selection.object)
            describeObject(out, models, *selection.object);
        break;
    case CSelection::CACHE_GROUP:
    case CSelection::CACHE_INSTANCE:
        if (selection.cached)
            describeCached(out, models, *selection.cached);
        break;
    case CSelection::EFFECT:
        if (selection.index >= 0 &&
            static_cast<std::size_t>(selection.index) < mission.roles.effects.placements.size()) {
            const CEffectPlacement &e =
                mission.roles.effects.placements[static_cast<std::size_t>(selection.index)];
            out.add("Name", "effect " + std::to_string(selection.index));
            out.add("Kind", "effect (effects.bin)");
            out.add("Effect type", std::to_string(e.effectType));
            out.add("Position", vector3(e.position()));
        }
        break;
    case CSelection::CHECK_POINT:
    case CSelection::CROSSING:
    case CSelection::ROAD_POINT:
    case CSelection::COLLISION:
        // The navigation lines keep the depth they come with.
        for (const CRecordLine &line : describeNavigation(mission.navigation, selection))
            out.lines.push_back(line);
        break;
    }
    describeRoles(out, mission, selection);
    // box is read only after selectionBounds returns true; a selection without bounds simply ends
    // without this line.
    CAabb box;
    if (selectionBounds(mission, models, selection, box))
        out.add("World bounds", vector3(box.min) + " to " + vector3(box.max));
    return out.lines;
}

// Writes "key: value" with two spaces per depth, so "Type" with "2" at depth 1 becomes "  Type:
// 2". An empty value drops the colon, which leaves headings such as "Light" bare. depth must not
// be negative, since the cast would turn it into a huge count of spaces.
std::string recordText(const std::vector<CRecordLine> &record)
{
    std::string text;
    for (const CRecordLine &line : record) {
        text.append(static_cast<std::size_t>(line.depth) * 2, ' ');
        text += line.key;
        if (!line.value.empty())
            text += ": " + line.value;
        text += '\n';
    }
    return text;
}
