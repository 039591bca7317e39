// A game data archive (.dta) opened and every file in it read, once with keys that
// leave it unencrypted (so mutations reach the structure directly) and once with the
// keys of A2.dta.

#include "engine/CArchive.h"
#include "tests/fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string path = writeInput("A2.dta", data, size);
    CArchiveKeys plain{0x39475694u, 0x34985762u}, retail;
    knownArchiveKeys("A2", retail);
    for (const CArchiveKeys &keys : {plain, retail}) {
        CArchive archive;
        std::vector<std::string> errors;
        if (!archive.open(path, keys, errors))
            continue;
        std::vector<unsigned char> bytes;
        std::string error;
        for (const CArchiveEntry &entry : archive.entries)
            archive.read(entry, bytes, error);
    }
    return 0;
}
