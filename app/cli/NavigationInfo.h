#pragma once

#include <QJsonObject>

#include <string>
#include <vector>

// quarlow-cli info and check of a mission's check.bin, road.bin and tree.klz.

// The kind of navigation file a path names by its file name ("check.bin", "road.bin",
// "tree.klz", any case), or empty.
std::string navigationKind(const std::string &path);

// A navigation file's bytes as JSON: counts by kind, the readings used where the format
// is uncertain, references that name nothing, and with `records` every record. False
// when the file cannot be read; `messages` gets what the reader said, the refusal last.
bool navigationInfo(const std::string &kind, const std::vector<unsigned char> &bytes, const std::string &name,
                    bool records, QJsonObject &json, std::vector<std::string> &messages);
