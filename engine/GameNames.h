#pragma once

#include <string>

// True when a name taken from a game file stays inside the folder it is looked up in:
// no ".." component and no absolute form ("/x", "\\x", "C:x"), with either separator.
bool isConfinedGameName(const std::string &name);
