#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The chunk files of the game (scene2.bin, cache.bin, effects.bin): a u16 type, a u32
// size that counts the six header bytes, then the payload, which may hold further
// chunks. A chunk is a view into the file's bytes.
struct CChunk {
    std::uint16_t type = 0;
    std::size_t offset = 0; // of the header, from the start of the file
    std::size_t size = 0;   // of the payload
    const unsigned char *payload = nullptr;
};

const std::size_t CHUNK_HEADER = 6;

// The chunk at `offset`, bounded by `end` (its parent's end): false when its header or
// its size does not fit there.
bool chunkAt(const unsigned char *data, std::size_t offset, std::size_t end, CChunk &out);

// The chunks from `begin` to `end` one after another. False when one does not fit its
// parent; `out` then holds those before it, and `stoppedAt` the offset where it starts.
bool chunksIn(const unsigned char *data, std::size_t begin, std::size_t end, std::vector<CChunk> &out,
              std::size_t *stoppedAt = nullptr);
// The chunks inside a chunk's payload.
inline bool childrenOf(const unsigned char *data, const CChunk &parent, std::vector<CChunk> &out,
                       std::size_t *stoppedAt = nullptr)
{
    const std::size_t begin = parent.offset + CHUNK_HEADER;
    return chunksIn(data, begin, begin + parent.size, out, stoppedAt);
}
