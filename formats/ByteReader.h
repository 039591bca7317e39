#pragma once

#include "math/CMatrix4.h"
#include "math/CVector3.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The file formats' one byte reader: little-endian fields over bytes in memory. A read
// past the end fails the cursor for good, and it then yields zeros, so a record read
// field by field can be checked once at its end.
class CBytes {
public:
    CBytes(const unsigned char *bytes, std::size_t count) : data(bytes), size(count) {}
    std::size_t left() const { return failed ? 0 : size - at; }
    std::size_t position() const { return at; }
    bool ok() const { return !failed; }
    bool seek(std::size_t to)
    {
        if (to > size)
            failed = true;
        else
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
        if (failed)
            return false;
        const void *nul = std::memchr(data + at, 0, size - at);
        if (!nul)
            return false;
        const std::size_t length = static_cast<const unsigned char *>(nul) - (data + at);
        out.assign(reinterpret_cast<const char *>(data + at), length);
        at += length + 1;
        return true;
    }
    const unsigned char *take(std::size_t n)
    {
        if (failed || n > size - at) {
            failed = true;
            return nullptr;
        }
        const unsigned char *p = data + at;
        at += n;
        return p;
    }
    std::uint8_t u8()
    {
        const unsigned char *p = take(1);
        return p ? p[0] : 0;
    }
    std::uint16_t u16()
    {
        const unsigned char *p = take(2);
        return p ? static_cast<std::uint16_t>(p[0] | p[1] << 8) : 0;
    }
    std::uint32_t u32()
    {
        const unsigned char *p = take(4);
        return p ? static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                       static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24
                 : 0;
    }
    float f32()
    {
        const std::uint32_t bits = u32();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    CVector3 vector()
    {
        const float x = f32(), y = f32(), z = f32();
        return CVector3(x, y, z);
    }
    CMatrix4 matrix()
    {
        CMatrix4 out;
        for (float &value : out.m)
            value = f32();
        return out;
    }

private:
    const unsigned char *data;
    std::size_t size, at = 0;
    bool failed = false;
};
