#pragma once

#include <string>

// Where settings.ini lives: beside the program where its folder is writable, else
// (an installed program) in the user's configuration folder, quarlow/settings.ini.
std::string settingsFilePath();
std::string settingsFilePath(const std::string &programFolder, bool programFolderWritable,
                             const std::string &configFolder);
// Where settings are read from: the file they are written to; while that does not
// exist yet, a settings.ini beside the program (an installed program's, shipped with it).
std::string settingsReadPath();
std::string settingsReadPath(const std::string &writePath, const std::string &programFolder);
