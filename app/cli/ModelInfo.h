#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <string>

#include <vector>

class C4dsModel;
class C4dsModelInstance;
class C5dsAnimation;
struct CFramePose;

// A loaded model's structure as one JSON object: header, materials, meshes with
// their levels of detail and bodies, and the bounds of an instance at the origin.
QJsonObject modelInfo(const std::string &file, const C4dsModel &model, const C4dsModelInstance &instance);

// An animation's header and tracks (key counts as stored) as one JSON object.
QJsonObject animationInfo(const std::string &file, const C5dsAnimation &animation);
// Each frame's local values in the file's own terms (before any mirroring): name,
// position, rotation as w, x, y, z, scale.
QJsonArray poseInfo(const C4dsModel &model, const std::vector<CFramePose> &pose);
