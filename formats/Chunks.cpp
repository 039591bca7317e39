/*
 * Walks a run of chunks laid end to end, turning each header into a view of the bytes without
 * copying them. chunksIn steps from chunk to chunk and leaves the bounds checks to chunkAt, so the
 * caller's bytes must outlive the views.
 */
#include "formats/Chunks.h"

#include "engine/ByteReader.h"

bool chunkAt(const unsigned char *data, std::size_t offset, std::size_t end, CChunk &out)
{
    if (offset > end || end - offset < CHUNK_HEADER)
        return false;
    const unsigned char *p = data + offset;
    CBytes header(p, CHUNK_HEADER);
    const std::uint16_t type = header.u16();
    const std::size_t size = header.u32();
    // A size below 6 could not cover its own header; refusing it also guarantees that chunksIn
    // moves forward at every step.
    if (size < CHUNK_HEADER || size > end - offset)
        return false;
    out.type = type;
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
        // A stored size of 10 gives a payload of 4, and the next chunk starts 10 bytes on.
        at += CHUNK_HEADER + chunk.size;
    }
    return true;
}
