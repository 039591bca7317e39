#pragma once

#include "formats/SceneTree.h"

#include <string>

class CFilesystem;
class CLogger;

// Reads scene2.bin or cache.bin at `path` through the file service into `root` and logs
// what the reader said, in its order, where the file's own reads would have said it.
// 0 read (possibly with errors logged), 1 not opened; `root.result` keeps it.
int loadSceneTree(CSceneNode &root, CFilesystem *filesystem, CLogger *logger, const std::string &path,
                  int openMode, int expectedRootType);
