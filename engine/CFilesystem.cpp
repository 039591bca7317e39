#include "engine/CFilesystem.h"

#include <cstdio>

#include "engine/CLogger.h"
#include "engine/TextHelpers.h"

#include <algorithm>
#include <cstring>

int CFilesystem::init(CLogger *logger)
{
    log = logger;
    if (log) {
        log->print("Initializing Filesystem System...");
        log->print("_aDone.");
    }
    return 0;
}

CFileSlot *CFilesystem::slot(int handle)
{
    // Callers only pass handles they opened; the check keeps a caller's mistake
    // from becoming a wild read.
    if (handle < 1 || handle > static_cast<int>(fileSlots.size()))
        return nullptr;
    return &fileSlots[handle - 1];
}

int CFilesystem::open(const std::string &path, int openMode)
{
    fileSlots.emplace_back();
    const int handle = static_cast<int>(fileSlots.size());
    CFileSlot &s = fileSlots.back();
    s.openMode = openMode;
    s.path = path;

    switch (openMode) {
    case OPEN_READ_SETTINGS:
    case OPEN_READ: {
        s.input = std::make_unique<platform::CFileBytes>();
        if (!s.input->open(paths.resolve(path)) || s.input->size() > 0x7fffffffu) {
            close(handle, CLOSE_RELEASE);
            return 0;
        }
        s.position = 0;
        s.size = static_cast<int>(s.input->size());
        return handle;
    }
    case OPEN_BITMAP_RESOURCE:
    case OPEN_RAW_RESOURCE: {
        const bool found = openMode == OPEN_BITMAP_RESOURCE
                               ? platform::loadBitmapResource(toInt(path), s.buffer)
                               : platform::loadRawResource(toInt(path), s.buffer);
        if (!found) {
            s.buffer.clear();
            return 0;
        }
        s.position = 0;
        s.size = static_cast<int>(s.buffer.size());
        return handle;
    }
    case OPEN_WRITE: {
        std::string native = path;
        std::replace(native.begin(), native.end(), '\\', '/');
        // A new file beside the old one, which it replaces only once it is whole: a
        // crash or a full disk while writing leaves the previous file as it was.
        s.target = native;
        s.temporary = native + ".new";
        s.output =
            std::make_unique<std::ofstream>(s.temporary, std::ios::out | std::ios::binary | std::ios::trunc);
        if (!s.output->is_open()) {
            close(handle, CLOSE_RELEASE);
            return 0;
        }
        return handle;
    }
    default: return 0;
    }
}

void CFilesystem::close(int handle, int closeMode)
{
    CFileSlot *s = slot(handle);
    if (!s)
        return;
    switch (s->openMode) {
    case OPEN_READ_SETTINGS:
    case OPEN_READ:
        s->input.reset();
        s->position = 0;
        s->size = 0;
        break;
    case OPEN_WRITE:
        if (s->output) {
            bool whole = false;
            if (closeMode == CLOSE_NORMAL) {
                s->output->flush();
                whole = s->output->good();
                s->output->close();
                whole = whole && !s->output->fail() && platform::syncFile(s->temporary);
            }
            s->output.reset();
            if (whole && std::rename(s->temporary.c_str(), s->target.c_str()) == 0)
                break;
            std::remove(s->temporary.c_str());
            if (closeMode == CLOSE_NORMAL && log)
                log->print("WARNING: Unable to write: \"" + s->path + "\"!");
        }
        break;
    case OPEN_BITMAP_RESOURCE:
    case OPEN_RAW_RESOURCE:
        s->buffer.clear();
        s->buffer.shrink_to_fit();
        s->position = 0;
        s->size = 0;
        break;
    default: break;
    }
    s->openMode = 0;
}

void CFilesystem::read(int handle, void *destination, int count)
{
    CFileSlot *s = slot(handle);
    if (!s || !destination || count <= 0)
        return;
    unsigned char *out = static_cast<unsigned char *>(destination);
    switch (s->openMode) {
    case OPEN_READ_SETTINGS:
    case OPEN_READ:
        if (!s->input)
            return;
        // A failed read fails the slot for good, so every later read warns and yields
        // zeros, and tell() answers -1 from then on. A read that runs past the end
        // yields zeros for all of its bytes, not only the missing ones.
        if (!s->failed && s->position >= 0 && s->position + count <= s->size) {
            std::memcpy(out, s->input->data() + s->position, static_cast<std::size_t>(count));
            s->position += count;
            bytesRead += static_cast<std::uint64_t>(count);
            break;
        }
        if (!s->failed)
            bytesRead += static_cast<std::uint64_t>(std::max<long long>(0, s->size - s->position));
        s->failed = true;
        if (log)
            log->print("WARNING: Read beyond end of file: \"" + s->path + "\"!");
        std::memset(out, 0, static_cast<std::size_t>(count));
        break;
    case OPEN_BITMAP_RESOURCE:
    case OPEN_RAW_RESOURCE: {
        std::memset(out, 0, static_cast<std::size_t>(count));
        const int available = s->size - static_cast<int>(s->position);
        const int copied = std::min(count, available);
        if (copied > 0) {
            std::memcpy(out, s->buffer.data() + s->position, static_cast<std::size_t>(copied));
            s->position += copied;
        }
        break;
    }
    default: break;
    }
}

void CFilesystem::write(int handle, const void *source, int count)
{
    CFileSlot *s = slot(handle);
    if (!s || s->openMode != OPEN_WRITE || !s->output || !source || count <= 0)
        return;
    s->output->write(static_cast<const char *>(source), count);
}

int CFilesystem::tell(int handle)
{
    CFileSlot *s = slot(handle);
    if (!s)
        return 0;
    switch (s->openMode) {
    case OPEN_READ_SETTINGS:
    case OPEN_READ: return !s->input ? 0 : s->failed ? -1 : static_cast<int>(s->position);
    case OPEN_WRITE: return s->output ? static_cast<int>(s->output->tellp()) : 0;
    case OPEN_BITMAP_RESOURCE:
    case OPEN_RAW_RESOURCE: return static_cast<int>(s->position);
    default: return 0;
    }
}

void CFilesystem::seek(int handle, int offset, int origin)
{
    CFileSlot *s = slot(handle);
    if (!s || origin < 0 || origin > 2)
        return;
    static const std::ios::seekdir directions[3] = {std::ios::beg, std::ios::cur, std::ios::end};
    switch (s->openMode) {
    case OPEN_READ_SETTINGS:
    case OPEN_READ: {
        // As a stream seeks: not at all once failed; before the start it fails; past
        // the end is allowed, and the next read fails.
        if (!s->input || s->failed)
            break;
        const long long base = origin == 0 ? 0 : origin == 1 ? s->position : s->size;
        if (base + offset < 0)
            s->failed = true;
        else
            s->position = base + offset;
        break;
    }
    case OPEN_WRITE:
        if (s->output)
            s->output->seekp(offset, directions[origin]);
        break;
    case OPEN_BITMAP_RESOURCE:
    case OPEN_RAW_RESOURCE: {
        long long base = origin == 0 ? 0 : origin == 1 ? s->position : s->size;
        s->position = std::clamp<long long>(base + offset, 0, s->size);
        break;
    }
    default: break;
    }
}

int CFilesystem::size(int handle)
{
    CFileSlot *s = slot(handle);
    if (!s)
        return 0;
    switch (s->openMode) {
    case OPEN_READ_SETTINGS:
    case OPEN_READ:
        // A failed stream cannot tell where its end is.
        return !s->input ? 0 : s->failed ? -1 : s->size;
    case OPEN_BITMAP_RESOURCE:
    case OPEN_RAW_RESOURCE: return s->size;
    default: return 0;
    }
}
