#pragma once

#include "engine/CFilesystem.h"
#include "math/CAabb.h"
#include "math/CMatrix4.h"

#include <cstdint>
#include <string>
#include <vector>

// Typed little-endian reads of a game file, one file-system read per field, so each
// record's read function reads like its field table. Counts from the file are
// checked against the bytes still in the file (or in the chunk being read) before a
// list is sized: a damaged count can never make the reader allocate, or loop over,
// more than the file holds.
class CFieldReader {
public:
    CFieldReader(CFilesystem *filesystem, int handle);

    template <class T> T get()
    {
        T value{};
        filesystem->read(handle, &value, sizeof(T));
        return value;
    }
    template <class T> void into(T &field) { filesystem->read(handle, &field, sizeof(T)); }
    void bytes(void *out, int count) { filesystem->read(handle, out, count); }

    CVector3 vec3();
    CAabb box();
    CMatrix4 matrix();
    // A text with a one-byte length before it (4DS).
    std::string string();
    // A text with a four-byte length before it (cache.bin), read no further than `end`.
    std::string longString(std::int64_t end);

    // The count, but at most one element more than the rest of the file can hold at
    // the given smallest element size. The one extra element lets a truncated file
    // end as the format says (fields past the end read as zeros, with a warning)
    // while a damaged count stays harmless.
    std::size_t fit(std::uint64_t count, std::uint64_t elementSize);
    // At most as many elements as fit between here and the absolute position `end`
    // (the end of the chunk being read, or of the file if that comes first).
    std::size_t fitBefore(std::uint64_t count, std::uint64_t elementSize, std::int64_t end);
    std::int64_t remaining();
    std::int64_t position() { return filesystem->tell(handle); }
    void seek(std::int64_t to) { filesystem->seek(handle, static_cast<int>(to), SEEK_FROM_BEGIN); }

private:
    CFilesystem *filesystem;
    int handle;
    std::int64_t total;
};
