/*
 * Reads a model's fields in order from an open handle, each call starting where the last one
 * stopped.
 */
#include "models/ModelReader.h"

CModelReader::CModelReader(CFilesystem *fs, int h) : filesystem(fs), handle(h), total(fs->size(h)) {}

CVector3 CModelReader::vec3()
{
    float v[3];
    bytes(v, sizeof(v));
    return CVector3(v[0], v[1], v[2], 1.0f);
}

CAabb CModelReader::box()
{
    CAabb b;
    b.min = vec3();
    b.max = vec3();
    return b;
}

CMatrix4 CModelReader::matrix()
{
    CMatrix4 m;
    bytes(m.m, sizeof(m.m));
    return m;
}

std::string CModelReader::string()
{
    const std::uint8_t length = get<std::uint8_t>();
    std::string text(length, '\0');
    if (length)
        bytes(&text[0], length);
    return text;
}

std::int64_t CModelReader::remaining()
{
    // A failed or overlong position counts as nothing left, so fit never casts a negative number.
    const std::int64_t position = filesystem->tell(handle);
    return position < 0 || position > total ? 0 : total - position;
}

std::size_t CModelReader::fit(std::uint64_t count, std::uint64_t elementSize)
{
    if (elementSize == 0)
        return static_cast<std::size_t>(count);
    // One element beyond the room is kept, so an overlong count still runs into the end: with 100
    // bytes left and 12-byte elements, 5000 becomes 9.
    const std::uint64_t room = static_cast<std::uint64_t>(remaining()) / elementSize + 1;
    return static_cast<std::size_t>(count < room ? count : room);
}
