#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gamewriter {

// Little-endian, packed fields appended to a byte list.
class ByteWriter {
public:
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v)
    {
        u8(static_cast<std::uint8_t>(v & 0xff));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        u16(static_cast<std::uint16_t>(v & 0xffff));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void f32(float v);
    void floats(const float *v, int count)
    {
        for (int i = 0; i < count; ++i)
            f32(v[i]);
    }
    // A u8 length and the text, no terminator.
    void string(const std::string &text);
    void raw(const void *data, std::size_t count);

    std::vector<std::uint8_t> bytes;
};

} // namespace gamewriter
