/*
 * Appends floats, length-prefixed strings and raw bytes to the writer's byte list.
 */
#include "tools/gamewriter/ByteWriter.h"

#include <cstring>

namespace gamewriter {

void ByteWriter::f32(float v)
{
    std::uint32_t bits;
    // Copies the bit pattern, so u32 fixes the byte order.
    std::memcpy(&bits, &v, 4);
    u32(bits);
}

void ByteWriter::string(const std::string &text)
{
    // A longer text is cut to 255 bytes, the most the u8 length can hold.
    const std::size_t length = text.size() > 255 ? 255 : text.size();
    u8(static_cast<std::uint8_t>(length));
    raw(text.data(), length);
}

void ByteWriter::raw(const void *data, std::size_t count)
{
    const auto *p = static_cast<const std::uint8_t *>(data);
    bytes.insert(bytes.end(), p, p + count);
}

} // namespace gamewriter
