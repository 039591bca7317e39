/*
 * Holds the slower and composite reads behind the inline fast path: what happens at the end of the
 * data, and how counts are cut to what is left. Each composite read goes through the same basic
 * read, so one failure makes all later values zero.
 */
#include "formats/FieldReader.h"

#include <algorithm>

CFieldReader::CFieldReader(const unsigned char *bytes, std::size_t size, std::string name,
                           std::vector<std::string> *notes)
    : total(static_cast<std::int64_t>(size)), data(bytes), path(std::move(name)), messages(notes)
{
}

void CFieldReader::readPastTheEnd(void *out, int count)
{
    // With 100 bytes, an allowance of 4 and the position at 98, a read of 6 gets 2 real bytes and
    // 4 zeros, and shortBy then gives 4. A read of 7 fails.
    if (!failed && memoryPosition + count <= total + shortAllowance) {
        const std::int64_t there =
            std::max<std::int64_t>(0, std::min<std::int64_t>(count, total - memoryPosition));
        if (there > 0)
            std::memcpy(out, data + memoryPosition, static_cast<std::size_t>(there));
        std::memset(static_cast<unsigned char *>(out) + there, 0, static_cast<std::size_t>(count - there));
        memoryPosition += count;
        bytesConsumed += static_cast<std::uint64_t>(there);
        return;
    }
    // As the file service's streams: the whole read yields zeros, not only its missing
    // bytes, and every later read fails as well.
    if (!failed)
        bytesConsumed += static_cast<std::uint64_t>(std::max<std::int64_t>(0, total - memoryPosition));
    failed = true;
    note("WARNING: Read beyond end of file: \"" + path + "\"!");
    std::memset(out, 0, static_cast<std::size_t>(count));
}

void CFieldReader::seek(std::int64_t to)
{
    if (failed)
        return;
    // A position past the end is accepted here; it is the next read that fails.
    if (to < 0)
        failed = true;
    else
        memoryPosition = to;
}

CVector3 CFieldReader::vec3()
{
    float v[3];
    bytes(v, sizeof(v));
    // Three floats come from the file; the fourth component is always 1.
    return CVector3(v[0], v[1], v[2], 1.0f);
}

CAabb CFieldReader::box()
{
    CAabb b;
    b.min = vec3();
    b.max = vec3();
    return b;
}

CMatrix4 CFieldReader::matrix()
{
    CMatrix4 m;
    bytes(m.m, sizeof(m.m));
    return m;
}

std::string CFieldReader::string()
{
    const std::uint8_t length = get<std::uint8_t>();
    std::string text(length, '\0');
    if (length)
        bytes(&text[0], length);
    return text;
}

// After a failure position() is -1, so this gives 0, as it does beyond the end.
std::int64_t CFieldReader::remaining()
{
    const std::int64_t here = position();
    return here < 0 || here > total ? 0 : total - here;
}

std::size_t CFieldReader::fit(std::uint64_t count, std::uint64_t elementSize)
{
    if (elementSize == 0)
        return static_cast<std::size_t>(count);
    // With 10 bytes left and elements of 4, this allows 3, while fitBefore allows 2.
    const std::uint64_t room = static_cast<std::uint64_t>(remaining()) / elementSize + 1;
    return static_cast<std::size_t>(count < room ? count : room);
}

std::size_t CFieldReader::fitBefore(std::uint64_t count, std::uint64_t elementSize, std::int64_t end)
{
    if (end > total)
        end = total;
    const std::int64_t here = position();
    const std::int64_t left = here < 0 || here > end ? 0 : end - here;
    if (elementSize == 0)
        return static_cast<std::size_t>(count);
    // Unlike fit, no element more: nothing of a chunk's lists is read past its end.
    const std::uint64_t room = static_cast<std::uint64_t>(left) / elementSize;
    return static_cast<std::size_t>(count < room ? count : room);
}

std::string CFieldReader::longString(std::int64_t end)
{
    const std::uint32_t length = get<std::uint32_t>();
    // Cut to the bytes before `end`, so a damaged length gives a shorter text instead of a huge
    // allocation.
    std::string text(fitBefore(length, 1, end), '\0');
    if (!text.empty())
        bytes(&text[0], static_cast<int>(text.size()));
    return text;
}
