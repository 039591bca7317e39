/*
 * Ties a mission's logic records to the scene and presents them as text. read() loads the logic,
 * the effects and the text database; bind() then matches actors and sounds to scene objects and
 * meshes by name, filling the lookup tables that the queries use. The tables hold pointers into
 * the scene's object list and indices into the logic, so bind() has to run again when either is
 * rebuilt. The functions at the end turn scripts and fields into readable listings.
 */
#include "scene/MissionRoles.h"

#include "engine/CFilesystem.h"
#include "engine/TextHelpers.h"
#include "models/CModels.h"
#include "scene/CMissions.h"
#include "scene/CScene.h"
#include "scene/Selection.h"

#include <algorithm>
#include <cmath>

namespace {

// A file beside the mission or in the data folder, when it is there: a missing file says
// nothing, one that is there and cannot be read says why.
CFilesystem::CFileAhead bytesOf(CFilesystem &filesystem, const std::string &path, int openMode,
                                std::vector<std::string> &lines)
{
    std::vector<std::string> said;
    // Messages are diverted to a local list while the file is opened, then the former target is
    // put back, so a caller that was already holding messages keeps its own list.
    std::vector<std::string> *before = filesystem.heldMessages;
    filesystem.heldMessages = &said;
    CFilesystem::CFileAhead file = filesystem.openAhead(path, openMode);
    filesystem.heldMessages = before;
    lines.insert(lines.end(), said.begin(), said.end());
    return file;
}

const unsigned char *dataOf(const CFilesystem::CFileAhead &file)
{
    // Needs a file whose `bytes` is not null; read() checks that before each call.
    return reinterpret_cast<const unsigned char *>(file.bytes->data());
}

} // namespace

// The three files are independent: one that is absent does not stop the others, and its flag keeps
// the value it had. The text database is tried only when both the data folder and the language are
// known, for example "textdb_en.def" for "en".
void CMissionRoles::read(CFilesystem &filesystem, const std::string &scenePath, const std::string &dataFolder,
                         int openMode, const std::string &language, std::vector<std::string> &lines)
{
    const CFilesystem::CFileAhead scene = bytesOf(filesystem, scenePath, openMode, lines);
    if (scene.bytes)
        hasLogic = logic.read(dataOf(scene), scene.bytes->size(), shownPath(scenePath), lines);
    const std::string effectsPath = folderOf(scenePath) + "effects.bin";
    const CFilesystem::CFileAhead placed = bytesOf(filesystem, effectsPath, openMode, lines);
    if (placed.bytes)
        hasEffects = effects.read(dataOf(placed), placed.bytes->size(), shownPath(effectsPath), lines);
    if (!dataFolder.empty() && !language.empty()) {
        const std::string textsPath = dataSubfolder(dataFolder, "tables") + "textdb_" + language + ".def";
        const CFilesystem::CFileAhead file = bytesOf(filesystem, textsPath, openMode, lines);
        if (file.bytes) {
            hasTexts = texts.read(dataOf(file), file.bytes->size(), shownPath(textsPath),
                                  codePageOfLanguage(language), lines);
            texts.language = language;
        }
    }
}

void CMissionRoles::bind(const CScene &scene, const C4dsModel *sceneModel, const CModels &models)
{
    // Earlier bindings are dropped first, so the call can be repeated. `places` runs parallel to
    // `logic.actors`, one entry per actor at the same index.
    places.assign(logic.actors.size(), CActorPlace());
    unbound = 0;
    player = -1;
    actorByObject.clear();
    actorBySceneMesh.clear();
    actorsByPlacedModel.clear();
    soundByObject.clear();
    std::unordered_map<std::string, const CSceneObject *> objectByName;
    objectByName.reserve(scene.objects.size());
    // Redefinitions, which have no type, are left out. When two objects share a name, emplace
    // keeps the first in list order.
    for (const CSceneObject &object : scene.objects)
        if (object.name && object.typed())
            objectByName.emplace(*object.name, &object);
    for (std::size_t i = 0; i < logic.actors.size(); ++i) {
        const std::string &frame = logic.actors[i].frame;
        CActorPlace &place = places[i];
        int mesh = -1;
        const auto object = objectByName.find(frame);
        // The order decides between equal names: a scene object wins over a mesh of the scene
        // model, and the dotted form is tried only when both fail.
        if (object != objectByName.end()) {
            place.where = CActorPlace::OBJECT;
            place.object = object->second;
        } else if (sceneModel && sceneModel->findMesh(frame, &mesh)) {
            place.where = CActorPlace::SCENE_MESH;
            place.mesh = mesh;
        } else {
            // "instance.child": a frame inside the model a scene object places.
            const std::size_t dot = frame.find('.');
            // The split is at the first dot: "car.door.handle" looks for the object "car" and then
            // for the mesh "door.handle" in its model. With no dot there is no owner, hence no
            // model, and the actor stays unbound.
            const auto owner =
                dot == std::string::npos ? objectByName.end() : objectByName.find(frame.substr(0, dot));
            const C4dsModel *model =
                owner != objectByName.end() ? models.modelOf(owner->second->instance) : nullptr;
            if (model && model->findMesh(frame.substr(dot + 1), &mesh)) {
                place.where = CActorPlace::OBJECT_MESH;
                place.object = owner->second;
                place.mesh = mesh;
            }
        }
        const int actor = static_cast<int>(i);
        switch (place.where) {
        case CActorPlace::UNBOUND: ++unbound; break;
        case CActorPlace::OBJECT: actorByObject.emplace(place.object, actor); break;
        case CActorPlace::SCENE_MESH: actorBySceneMesh.emplace(place.mesh, actor); break;
        case CActorPlace::OBJECT_MESH: actorsByPlacedModel.emplace(place.object, actor); break;
        }
        // The first player actor that found a place is taken; an unbound one is passed over, and
        // `player` stays -1 when none is bound.
        if (player < 0 && logic.actors[i].kind == ACTOR_PLAYER && place.where != CActorPlace::UNBOUND)
            player = actor;
    }
    logicFrameByName.clear();
    for (std::size_t i = 0; i < logic.frames.size(); ++i)
        logicFrameByName.emplace(logic.frames[i].name, i);
    for (const CLogicFrame &frame : logic.frames) {
        const auto object = objectByName.find(frame.name);
        // A negative sound index means that the frame has no sound, so soundOf() can use the
        // stored index without testing its sign.
        if (frame.sound >= 0 && object != objectByName.end())
            soundByObject.emplace(object->second, frame.sound);
    }
}

int CMissionRoles::actorOf(const CSelection &selection) const
{
    // An actor bound to a mesh inside a placed model is not reported for the object that places
    // it; actorsInside() lists those.
    if (selection.kind == CSelection::OBJECT) {
        const auto found = actorByObject.find(selection.object);
        return found != actorByObject.end() ? found->second : -1;
    }
    if (selection.kind == CSelection::SCENE_MESH) {
        const auto found = actorBySceneMesh.find(selection.mesh);
        return found != actorBySceneMesh.end() ? found->second : -1;
    }
    return -1;
}

std::vector<int> CMissionRoles::actorsInside(const CSceneObject *object) const
{
    std::vector<int> out;
    const auto range = actorsByPlacedModel.equal_range(object);
    for (auto it = range.first; it != range.second; ++it)
        out.push_back(it->second);
    return out;
}

const CSoundEmitter *CMissionRoles::soundOf(const CSceneObject *object) const
{
    const auto found = soundByObject.find(object);
    // The pointer leads into the logic's own list and holds only until that list changes.
    return found != soundByObject.end() ? &logic.sounds[static_cast<std::size_t>(found->second)] : nullptr;
}

const CLogicFrame *CMissionRoles::frameOf(const std::string &name) const
{
    const auto found = logicFrameByName.find(name);
    return found != logicFrameByName.end() ? &logic.frames[found->second] : nullptr;
}

bool CMissionRoles::worldOf(int actor, const C4dsModelInstance &sceneModel, CMatrix4 &out) const
{
    // On a false return `out` is left unchanged.
    if (actor < 0 || static_cast<std::size_t>(actor) >= places.size())
        return false;
    const CActorPlace &place = places[static_cast<std::size_t>(actor)];
    switch (place.where) {
    case CActorPlace::UNBOUND: return false;
    case CActorPlace::OBJECT: out = place.object->instance.worldMatrix; return true;
    case CActorPlace::SCENE_MESH:
        // The index was found in the model, while the matrices belong to the instance, so it is
        // checked against the instance's own mesh count.
        if (static_cast<std::size_t>(place.mesh) >= sceneModel.meshes.size())
            return false;
        out = sceneModel.meshes[static_cast<std::size_t>(place.mesh)].world;
        return true;
    case CActorPlace::OBJECT_MESH:
        if (static_cast<std::size_t>(place.mesh) >= place.object->instance.meshes.size())
            return false;
        out = place.object->instance.meshes[static_cast<std::size_t>(place.mesh)].world;
        return true;
    }
    return false;
}

std::string scriptListing(const std::string &script, const CTextDatabase *texts)
{
    const std::vector<CTextReference> refs = textReferences(script);
    std::string out;
    std::size_t at = 0, line = 1, ref = 0;
    const int width =
        static_cast<int>(std::to_string(std::count(script.begin(), script.end(), '\n') + 1).size());
    while (at < script.size()) {
        std::size_t end = script.find('\n', at);
        if (end == std::string::npos)
            end = script.size();
        std::string text = script.substr(at, end - at);
        // Lines end at the line feed, so the carriage return of a Windows line ending would
        // otherwise stay in the listing.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        std::string number = std::to_string(line++);
        out +=
            std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(number.size()))), ' ') +
            number + "  " + text;
        std::string said;
        // `ref` carries on from line to line, so each reference is printed once, after the line it
        // lies in. This relies on the references coming in ascending offset. Two on one line read:
        // // 12 = "Hello"; 13 = (no text).
        for (; ref < refs.size() && refs[ref].offset < end; ++ref) {
            const std::string *found = texts ? texts->find(refs[ref].id) : nullptr;
            said += (said.empty() ? "    // " : "; ") + std::to_string(refs[ref].id) + " = " +
                    (found ? "\"" + *found + "\"" : std::string("(no text)"));
        }
        out += said + "\n";
        // Skips the line feed. A script that ends in one stops the loop here, so no empty last
        // line is listed.
        at = end + 1;
    }
    return out;
}

std::string selectionScript(const CMission &mission, const CSelection &selection)
{
    const CMissionRoles &roles = mission.roles;
    std::vector<int> candidates;
    const int own = roles.actorOf(selection);
    if (own >= 0)
        candidates.push_back(own);
    if (selection.kind == CSelection::OBJECT)
        for (int inside : roles.actorsInside(selection.object))
            candidates.push_back(inside);
    // The selection's own actor comes first, then those inside its model. The first with a script
    // wins, and the result is empty when none has one.
    for (int actor : candidates) {
        const CActorRecord &a = roles.logic.actors[static_cast<std::size_t>(actor)];
        if (a.hasScript)
            return scriptListing(a.script, roles.hasTexts ? &roles.texts : nullptr);
    }
    return std::string();
}

std::string fieldLabel(const std::string &name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // The first character is handled apart, which also makes the look back at name[i - 1]
        // below valid. "maxAngle" becomes "Max angle" and "sound2" becomes "Sound 2".
        if (i == 0)
            out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        else if (c >= 'A' && c <= 'Z')
            out += std::string(" ") + asciiLower(c);
        else if (c >= '0' && c <= '9' && !(name[i - 1] >= '0' && name[i - 1] <= '9'))
            out += std::string(name.compare(0, 2, "at") == 0 && i == 2 ? " byte " : " ") + c;
        else
            out += c;
    }
    return out;
}

std::string fieldValue(const CLogicField &field)
{
    switch (field.type) {
    case CLogicField::INTEGER: return toString(static_cast<long long>(field.number));
    case CLogicField::NUMBER: {
        std::string text = toString(static_cast<float>(field.number));
        // This field is held in radians, so degrees are added in brackets: 0.5 is about 28.65
        // degrees. The two escaped bytes are the degree sign in UTF-8. Infinite or NaN values get
        // no conversion.
        if (field.name == "maxAngle" && std::isfinite(field.number))
            text +=
                " (" + toString(static_cast<float>(field.number * 180.0 / 3.14159265358979)) + "\xC2\xB0)";
        return text;
    }
    case CLogicField::TEXT: return field.text;
    // A list is shown by its length alone, not by its items.
    case CLogicField::LIST: return std::to_string(field.items.size());
    }
    return std::string();
}
