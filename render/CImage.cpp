/*
 * Opens a picture through the file service, gets its bytes either as shared contents or by reading
 * them into a buffer, and passes them to the inherited decoder, whose result it returns.
 */
#include "render/CImage.h"

#include "engine/CFilesystem.h"

#include <algorithm>

int CImage::load(const std::string &path, int openMode)
{
    // Comes before the checks, so that an early return does not leave the previous picture in
    // place.
    reset();
    if (!filesystem)
        return 1;
    if (openMode != OPEN_READ_SETTINGS && openMode != OPEN_READ && openMode != OPEN_BITMAP_RESOURCE)
        return 1;
    const int handle = filesystem->open(path, openMode);
    if (!handle)
        return 1;
    // The bytes as the service holds them (a built-in bitmap's as it reads them out).
    std::vector<unsigned char> resource;
    // Holding this pointer keeps the bytes that data refers to alive through decoding.
    const std::shared_ptr<const platform::CFileBytes> file = filesystem->contents(handle);
    const unsigned char *data = file ? file->data() : nullptr;
    std::size_t size = file ? file->size() : 0;
    if (!file) {
        // A negative size counts as 0, which would otherwise turn into a huge unsigned length.
        resource.resize(static_cast<std::size_t>(std::max(0, filesystem->size(handle))));
        if (!resource.empty())
            filesystem->read(handle, resource.data(), static_cast<int>(resource.size()));
        data = resource.data();
        size = resource.size();
    }
    std::vector<std::string> said;
    std::uint64_t consumed = 0;
    const int result = openMode == OPEN_BITMAP_RESOURCE
                           ? decodeEmbedded(data, size, filesystem->pathOf(handle), said, consumed)
                           : decode(data, size, filesystem->pathOf(handle), said, consumed);
    for (const std::string &line : said)
        filesystem->print(line); // where the file's own reads would have said it
    // Shared contents are taken without a read call, so the bytes the decoder used are added here.
    if (file)
        filesystem->bytesRead += consumed;
    filesystem->close(handle, CLOSE_NORMAL);
    return result;
}
