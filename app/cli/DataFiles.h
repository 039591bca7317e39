#pragma once

#include <string>
#include <vector>

// quarlow-cli list and extract: what a game data folder serves, loose and archived.
// Neither needs OpenGL.

// True when `path` matches the wildcard pattern ("*" any run of characters, "/"
// included; "?" one character), without regard to case.
bool matchesPattern(const std::string &path, const std::string &pattern);

// Prints every served file that matches one of the patterns (all when none): its path,
// size and source, tab-separated, or a JSON array. Returns the exit code.
int listDataFiles(const std::string &folder, const std::vector<std::string> &patterns, bool json);
// Writes the matching files under `outFolder` with their paths, byte for byte.
int extractDataFiles(const std::string &folder, const std::vector<std::string> &patterns,
                     const std::string &outFolder);
