#include "formats/Chunks.h"

bool chunkAt(const unsigned char *data, std::size_t offset, std::size_t end, CChunk &out)
{
    if (offset > end || end - offset < CHUNK_HEADER)
        return false;
    const unsigned char *p = data + offset;
    const std::size_t size = static_cast<std::size_t>(p[2]) | static_cast<std::size_t>(p[3]) << 8 |
                             static_cast<std::size_t>(p[4]) << 16 | static_cast<std::size_t>(p[5]) << 24;
    if (size < CHUNK_HEADER || size > end - offset)
        return false;
    out.type = static_cast<std::uint16_t>(p[0] | p[1] << 8);
    out.offset = offset;
    out.size = size - CHUNK_HEADER;
    out.payload = p + CHUNK_HEADER;
    return true;
}

bool chunksIn(const unsigned char *data, std::size_t begin, std::size_t end, std::vector<CChunk> &out,
              std::size_t *stoppedAt)
{
    out.clear();
    std::size_t at = begin;
    while (at < end) {
        CChunk chunk;
        if (!chunkAt(data, at, end, chunk)) {
            if (stoppedAt)
                *stoppedAt = at;
            return false;
        }
        out.push_back(chunk);
        at += CHUNK_HEADER + chunk.size;
    }
    return true;
}
