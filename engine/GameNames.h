#pragma once

#include <string>

// True when a name taken from a game file stays inside the folder it is looked up in:
// no ".." component and no absolute form ("/x", "\\x", "C:x"), with either separator.
bool isConfinedGameName(const std::string &name);

// The path a model's texture name is looked up at: in the maps folder of the game data
// folder. Empty when the name would leave that folder.
std::string mapsPathOf(const std::string &gameFolder, const std::string &name);
