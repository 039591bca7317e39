#pragma once

#include "math/CAabb.h"
#include "math/CMatrix4.h"
#include "math/CVector3.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

// The file formats' one byte reader: little-endian fields over bytes in memory (a file's
// contents, read anywhere, also on a worker thread), so that each record's read function
// reads like its field table.
//
// A read past the end fails the reader for good, and it then yields zeros, so a record
// read field by field can be checked once at its end. Given a name and a message list,
// every failed read adds "WARNING: Read beyond end of file: "<name>"!" to the list, where
// the reader's own notes go too, in reading order, as the file service says it of its
// streams. Counts from a file are checked against the bytes left (`canHold`, `fit`)
// before anything is sized by them.
class CBytes {
public:
    CBytes(const unsigned char *bytes, std::size_t count) : data(bytes), size(bytes ? count : 0) {}
    CBytes(const unsigned char *bytes, std::size_t count, std::string name, std::vector<std::string> *notes)
        : data(bytes), size(bytes ? count : 0), path(std::move(name)), messages(notes)
    {
    }

    bool ok() const { return !failed; }
    // Whether a read went past the end (its bytes came as zeros).
    bool pastTheEnd() const { return failed; }
    std::size_t position() const { return at; }
    std::size_t left() const { return failed || at >= size ? 0 : size - at; }
    // Moves to `to`; a place past the end fails the reader.
    bool seek(std::size_t to)
    {
        if (to > size)
            fail();
        else if (!failed)
            at = to;
        return !failed;
    }
    void skip(std::size_t n) { take(n); }
    // Whether `count` elements of `elementSize` bytes each can be in the bytes left: a
    // count from a file is checked with this before anything is sized by it.
    bool canHold(std::uint64_t count, std::size_t elementSize) const
    {
        return elementSize == 0 ? count == 0 || ok() : count <= left() / elementSize;
    }
    // The count, but at most one element more than the rest of the file can hold at the
    // given smallest element size. The one extra element lets a truncated file end as the
    // format says (fields past the end read as zeros, with a warning) while a damaged
    // count stays harmless.
    std::size_t fit(std::uint64_t count, std::uint64_t elementSize) const;
    // At most as many elements as fit between here and the position `end` (the end of
    // the chunk being read, or of the file if that comes first).
    std::size_t fitBefore(std::uint64_t count, std::uint64_t elementSize, std::uint64_t end) const;

    // The next `n` bytes, or null (the reader failed) when they are not all there.
    const unsigned char *take(std::size_t n)
    {
        if (failed || at > size || n > size - at) {
            fail();
            return nullptr;
        }
        const unsigned char *p = data + at;
        at += n;
        consumedBytes += n;
        return p;
    }
    // `n` bytes into `out`: zeros when they are not all there (see allowShortEnd).
    void bytes(void *out, std::size_t n)
    {
        if (n == 0 || !out)
            return;
        if (!failed && at <= size && n <= size - at) {
            std::memcpy(out, data + at, n);
            at += n;
            consumedBytes += n;
            return;
        }
        readPastTheEnd(out, n);
    }
    // A field of a plain type as the file stores it (little-endian, as are the machines
    // this program runs on).
    template <class T> T get()
    {
        static_assert(std::is_trivially_copyable<T>::value, "a field is read as its bytes");
        T value{};
        bytes(&value, sizeof(T));
        return value;
    }
    template <class T> void into(T &field) { bytes(&field, sizeof(T)); }

    std::uint8_t u8() { return get<std::uint8_t>(); }
    std::uint16_t u16() { return get<std::uint16_t>(); }
    std::uint32_t u32() { return get<std::uint32_t>(); }
    float f32() { return get<float>(); }
    // Three floats, read whole (zeros all when any is missing).
    CVector3 vector()
    {
        float v[3] = {0, 0, 0};
        bytes(v, sizeof v);
        return CVector3(v[0], v[1], v[2]);
    }
    CAabb box()
    {
        CAabb b;
        b.min = vector();
        b.max = vector();
        return b;
    }
    CMatrix4 matrix()
    {
        CMatrix4 out;
        bytes(out.m, sizeof out.m);
        return out;
    }
    // A text field of `width` bytes, cut at its first NUL (what follows it is junk).
    std::string fixedText(std::size_t width)
    {
        const unsigned char *p = take(width);
        if (!p)
            return std::string();
        const void *nul = std::memchr(p, 0, width);
        return std::string(reinterpret_cast<const char *>(p),
                           nul ? static_cast<const unsigned char *>(nul) - p : width);
    }
    // A NUL-terminated text from here (its NUL taken too); false, with nothing taken,
    // when no NUL comes before the end.
    bool cText(std::string &out)
    {
        if (failed || at >= size)
            return false;
        const void *nul = std::memchr(data + at, 0, size - at);
        if (!nul)
            return false;
        const std::size_t length = static_cast<const unsigned char *>(nul) - (data + at);
        out.assign(reinterpret_cast<const char *>(data + at), length);
        at += length + 1;
        consumedBytes += length + 1;
        return true;
    }
    // A text with a one-byte length before it (4DS).
    std::string string();
    // A text with a four-byte length before it (cache.bin), read no further than `end`.
    std::string longString(std::uint64_t end);

    // A message about what is being read, kept in order with the reader's own.
    void note(const std::string &line)
    {
        if (messages)
            messages->push_back(line);
    }
    // Bytes read so far, counted as the file service counts its reads.
    std::uint64_t consumed() const { return consumedBytes; }

    // Lets reads run up to `bytes` past the end without failing: the bytes that are there
    // are read, the missing ones are zeros, and `shortBy` counts them. For formats whose
    // files are known to end early by design; the caller decides afterwards whether what
    // was missing may be missing.
    void allowShortEnd(std::size_t bytes) { shortAllowance = bytes; }
    // How many bytes past the end were read as zeros under allowShortEnd.
    std::size_t shortBy() const { return at > size ? at - size : 0; }

private:
    void fail();
    void readPastTheEnd(void *out, std::size_t n);

    const unsigned char *data;
    std::size_t size, at = 0, shortAllowance = 0;
    bool failed = false;
    std::uint64_t consumedBytes = 0;
    std::string path;
    std::vector<std::string> *messages = nullptr;
};
