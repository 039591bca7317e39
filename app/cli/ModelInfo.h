#pragma once

#include <QJsonObject>

#include <string>

class C4dsModel;
class C4dsModelInstance;

// A loaded model's structure as one JSON object: header, materials, meshes with
// their levels of detail and bodies, and the bounds of an instance at the origin.
QJsonObject modelInfo(const std::string &file, const C4dsModel &model, const C4dsModelInstance &instance);
