#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gamewriter::dta {

// One file of an archive: its name as the game stores it ("MODELS\CRATE.4DS"; written
// upper case) and its bytes.
struct File {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

struct Options {
    std::uint32_t k1 = 0, k2 = 0; // the archive's keys, before their fixed mask
    bool pack = true;             // LZ-pack blocks that get smaller by it, store the rest
    bool encryptBlocks = true;    // the files' flag: their blocks are encrypted too
    std::uint32_t blockSize = 32768;
};

// An ISD0 archive holding the files, in the layout the game reads.
std::vector<std::uint8_t> write(const std::vector<File> &files, const Options &options);

// One block's LZ payload (without its mode byte); greedy, with runs of one byte.
std::vector<std::uint8_t> packBlock(const std::uint8_t *data, std::size_t count);

// XORs a region with the key stream of the keys (masked as the game masks them).
void crypt(std::uint8_t *data, std::size_t count, std::uint32_t k1, std::uint32_t k2);

} // namespace gamewriter::dta
