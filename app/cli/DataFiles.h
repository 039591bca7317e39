#pragma once

#include <string>
#include <vector>

class CFilesystem;
class CIni;
struct CServedFile;

// quarlow-cli list and extract: what a game data folder serves, loose and archived.
// Neither needs OpenGL.

// True when `path` matches the wildcard pattern ("*" any run of characters, "/"
// included; "?" one character), without regard to case.
bool matchesPattern(const std::string &path, const std::string &pattern);
// The files the data folder serves (loose and archived, paths relative to it) that
// match one of the patterns (all when none), in the order the file service lists them.
std::vector<CServedFile> matchingFiles(CFilesystem &filesystem, const std::string &folder,
                                       const std::vector<std::string> &patterns);

// Prints every served file that matches one of the patterns (all when none): its path,
// size and source, tab-separated, or a JSON array. Returns the exit code.
// `settings` give the archives' keys ([Archives]).
int listDataFiles(const std::string &folder, const CIni &settings, const std::vector<std::string> &patterns,
                  bool json);
// Writes the matching files under `outFolder` with their paths, byte for byte. Nothing
// is written outside it: no folder or file there is followed when it is a link, a
// file's place taken by something else than a regular file is refused, and each file
// is written under a temporary name and renamed once whole, so a full disk or a
// failure leaves no partial file.
int extractDataFiles(const std::string &folder, const CIni &settings,
                     const std::vector<std::string> &patterns, const std::string &outFolder);
