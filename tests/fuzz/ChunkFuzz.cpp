// scene2.bin and cache.bin through the chunk reader alone.

#include "engine/CFilesystem.h"
#include "engine/CLogger.h"
#include "scene/CSceneNode.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The node is made afresh for each input, while the log and filesystem it points to are
    // statics that outlive it, so no teardown is needed here.
    CLogger *log = nullptr;
    CFilesystem &filesystem = quietFilesystem(log);
    const std::string path = writeInput("chunks.bin", data, size);
    CSceneNode root;
    root.filesystem = &filesystem;
    root.logger = log;
    root.loadFile(path, OPEN_READ, -1);
    return 0;
}
