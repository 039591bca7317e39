#pragma once

#include "formats/MissionLogic.h"
#include "math/CMatrix4.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class CFilesystem;
class CMission;
class CModels;
class CScene;
class CSceneObject;
class C4dsModel;
class C4dsModelInstance;
struct CSelection;

// Where an actor record's frame is in the loaded mission.
struct CActorPlace {
    enum Where { UNBOUND, OBJECT, SCENE_MESH, OBJECT_MESH };
    Where where = UNBOUND;
    const CSceneObject *object = nullptr; // OBJECT, OBJECT_MESH: the scene object (its model for a mesh)
    int mesh = -1;                        // SCENE_MESH, OBJECT_MESH: the frame in its model
};

// A mission's logic as loaded: the records of its scene2.bin, its effects.bin and the
// data folder's text database, and where each record's frame is.
class CMissionRoles {
public:
    CMissionLogic logic;
    bool hasLogic = false;
    CEffects effects;
    bool hasEffects = false;
    CTextDatabase texts;
    bool hasTexts = false;

    std::vector<CActorPlace> places; // by actor record
    std::size_t unbound = 0;
    int player = -1; // the first player record, when bound

    // Reads the logic of `scenePath`, the effects.bin beside it and the text database of
    // `language` under the data folder; each file there or not. `lines` gets what they say.
    void read(CFilesystem &filesystem, const std::string &scenePath, const std::string &dataFolder,
              int openMode, const std::string &language, std::vector<std::string> &lines);
    // Finds each record's frame among the scene objects, the scene model's frames and the
    // frames of placed models ("instance.child"), names compared as stored.
    void bind(const CScene &scene, const C4dsModel *sceneModel, const CModels &models);

    // The record whose frame a selection is, or -1.
    int actorOf(const CSelection &selection) const;
    // The records on frames inside the model a scene object places.
    std::vector<int> actorsInside(const CSceneObject *object) const;
    // The sound emitter of a scene object's frame, or null.
    const CSoundEmitter *soundOf(const CSceneObject *object) const;
    // What the scene file adds to a frame of that name (its box, its sound), or null.
    const CLogicFrame *frameOf(const std::string &name) const;
    // Where a record's frame stands in the world, when it is bound.
    bool worldOf(int actor, const C4dsModelInstance &sceneModel, CMatrix4 &out) const;

private:
    std::unordered_map<const CSceneObject *, int> actorByObject;
    std::unordered_map<int, int> actorBySceneMesh;
    std::unordered_multimap<const CSceneObject *, int> actorsByPlacedModel;
    std::unordered_map<const CSceneObject *, int> soundByObject;
    std::unordered_map<std::string, std::size_t> logicFrameByName;
};

// A script as the inspector shows it: each line after its number, and after a line
// whose commands show texts by number, each number's text from `texts` (or "(no text)")
// as a comment of the script language.
std::string scriptListing(const std::string &script, const CTextDatabase *texts);
// The listing of the script of the record whose frame `selection` is (or of the first
// record inside it with a script); empty when there is none.
std::string selectionScript(const CMission &mission, const CSelection &selection);

// A field's name in words ("lockedSound" gives "Locked sound").
std::string fieldLabel(const std::string &name);
// A field's value as the inspector and messages show it.
std::string fieldValue(const CLogicField &field);
