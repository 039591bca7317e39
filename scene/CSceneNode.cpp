/*
 * Opens a chunk file through the file service, parses its bytes from memory into the caller's
 * tree, then logs the parser's messages.
 */
#include "scene/CSceneNode.h"

#include "engine/CFilesystem.h"
#include "engine/CLogger.h"

int loadSceneTree(CSceneNode &root, CFilesystem *filesystem, CLogger *logger, const std::string &path,
                  int openMode, int expectedRootType)
{
    root.path = path;
    // No file service gives handle 0, the same outcome as a failed open, with nothing to close.
    const int handle = filesystem ? filesystem->open(path, openMode) : 0;
    if (!handle) {
        root.result = 1;
        return 1;
    }
    // The file's bytes as the service holds them.
    const std::shared_ptr<const platform::CFileBytes> bytes = filesystem->contents(handle);
    std::vector<std::string> said;
    std::uint64_t consumed = 0;
    root.read(bytes ? bytes->data() : nullptr, bytes ? bytes->size() : 0, filesystem->pathOf(handle),
              expectedRootType, said, consumed);
    for (const std::string &line : said) {
        if (logger)
            logger->print(line);
        else
            filesystem->print(line);
    }
    // Parsing ran on memory, so the service's byte count is raised here.
    filesystem->bytesRead += consumed;
    filesystem->close(handle, CLOSE_NORMAL);
    return root.result;
}
