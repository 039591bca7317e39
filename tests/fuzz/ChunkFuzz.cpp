// scene2.bin and cache.bin through the chunk reader alone: bytes in, a tree and its
// messages out, nothing else linked.

#include "formats/SceneTree.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    CSceneNode root;
    std::vector<std::string> messages;
    std::uint64_t consumed = 0;
    root.read(data, size, "chunks.bin", -1, messages, consumed);
    return 0;
}
