#include "engine/ByteReader.h"

#include <algorithm>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "fields are read as the file's little-endian bytes, in the machine's own order");

void CBytes::fail()
{
    // The bytes that were still there count as read, once, as the file service counts a
    // stream's last short read.
    if (!failed)
        consumedBytes += left();
    failed = true;
    if (messages) // the text is made only when somebody reads it
        messages->push_back("WARNING: Read beyond end of file: \"" + path + "\"!");
}

void CBytes::readPastTheEnd(void *out, std::size_t n)
{
    if (!failed && at <= size + shortAllowance && n <= size + shortAllowance - at) {
        const std::size_t there = at < size ? std::min(n, size - at) : 0;
        if (there > 0)
            std::memcpy(out, data + at, there);
        std::memset(static_cast<unsigned char *>(out) + there, 0, n - there);
        at += n;
        consumedBytes += there;
        return;
    }
    // As the file service's streams: the whole read yields zeros, not only its missing
    // bytes, and every later read fails as well.
    fail();
    std::memset(out, 0, n);
}

std::size_t CBytes::fit(std::uint64_t count, std::uint64_t elementSize) const
{
    if (elementSize == 0)
        return static_cast<std::size_t>(count);
    const std::uint64_t room = left() / elementSize + 1;
    return static_cast<std::size_t>(count < room ? count : room);
}

std::size_t CBytes::fitBefore(std::uint64_t count, std::uint64_t elementSize, std::uint64_t end) const
{
    end = std::min<std::uint64_t>(end, size);
    const std::uint64_t room = failed || at > end ? 0 : end - at;
    if (elementSize == 0)
        return static_cast<std::size_t>(count);
    // Unlike fit, no element more: nothing of a chunk's lists is read past its end.
    return static_cast<std::size_t>(std::min<std::uint64_t>(count, room / elementSize));
}

std::string CBytes::string()
{
    const std::uint8_t length = u8();
    std::string text(length, '\0');
    if (length)
        bytes(&text[0], length);
    return text;
}

std::string CBytes::longString(std::uint64_t end)
{
    const std::uint32_t length = u32();
    std::string text(fitBefore(length, 1, end), '\0');
    if (!text.empty())
        bytes(&text[0], text.size());
    return text;
}
