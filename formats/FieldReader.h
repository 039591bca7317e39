#pragma once

#include "math/CAabb.h"
#include "math/CMatrix4.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Typed little-endian reads of a game file's bytes, so each record's read function
// reads like its field table. Counts from the file are
// checked against the bytes still in the file (or in the chunk being read) before a
// list is sized: a damaged count can never make the reader allocate, or loop over,
// more than the file holds.
class CFieldReader {
public:
    // Reads bytes held in memory (a file's contents, taken to read anywhere, also on a
    // worker thread), as a file of the service reads: a read past the end yields zeros,
    // fails the reader for good, and adds "WARNING: Read beyond end of file: "<path>"!"
    // to `messages`, where the reader's other notes go too, in reading order.
    CFieldReader(const unsigned char *data, std::size_t size, std::string path,
                 std::vector<std::string> *messages);

    template <class T> T get()
    {
        T value{};
        read(&value, sizeof(T));
        return value;
    }
    template <class T> void into(T &field) { read(&field, sizeof(T)); }
    void bytes(void *out, int count) { read(out, count); }
    // True when the next `count` bytes are there to read (so a record of several fields
    // may be read in one go: nothing can fail part way).
    bool holds(std::int64_t count) const { return !failed && memoryPosition + count <= total; }
    // A message about what is being read, kept in order with the reader's own.
    void note(const std::string &line)
    {
        if (messages)
            messages->push_back(line);
    }
    // Bytes read from memory so far, counted as the file service counts its reads.
    std::uint64_t consumed() const { return bytesConsumed; }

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
    // Whether a read went past the end (its bytes came as zeros).
    bool pastTheEnd() const { return failed; }
    // Lets reads from memory run up to `bytes` past the end without failing: the bytes
    // that are there are read, the missing ones are zeros, and `shortBy` counts them.
    // For formats whose files are known to end early by design; the caller decides
    // afterwards whether what was missing may be missing.
    void allowShortEnd(int bytes) { shortAllowance = bytes > 0 ? bytes : 0; }
    // How many bytes past the end were read as zeros under allowShortEnd.
    std::int64_t shortBy() const { return memoryPosition > total ? memoryPosition - total : 0; }
    std::int64_t position() const { return failed ? -1 : memoryPosition; }
    void seek(std::int64_t to);

private:
    void read(void *out, int count)
    {
        if (count <= 0 || !out)
            return;
        if (!failed && memoryPosition + count <= total) {
            std::memcpy(out, data + memoryPosition, static_cast<std::size_t>(count));
            memoryPosition += count;
            bytesConsumed += static_cast<std::uint64_t>(count);
            return;
        }
        readPastTheEnd(out, count);
    }
    void readPastTheEnd(void *out, int count);

    std::int64_t total = 0;
    const unsigned char *data = nullptr;
    std::int64_t memoryPosition = 0;
    std::int64_t shortAllowance = 0;
    bool failed = false;
    std::uint64_t bytesConsumed = 0;
    std::string path;
    std::vector<std::string> *messages = nullptr;
};
