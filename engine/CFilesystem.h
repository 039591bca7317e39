#pragma once

#include "engine/Platform.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class CLogger;

// Open modes: 1 and 2 read a disk file (held in memory while open), 3 a numbered bitmap resource, 4 a
// numbered raw resource, 5 write a disk file.
enum {
    OPEN_READ_SETTINGS = 1,
    OPEN_READ = 2,
    OPEN_BITMAP_RESOURCE = 3,
    OPEN_RAW_RESOURCE = 4,
    OPEN_WRITE = 5,
};
enum {
    CLOSE_NORMAL = 6,
    CLOSE_RELEASE = 7,
};
enum {
    SEEK_FROM_BEGIN = 0,
    SEEK_FROM_CURRENT = 1,
    SEEK_FROM_END = 2,
};

struct CFileSlot {
    int openMode = 0;
    std::string path;
    // A disk file being read, whole in memory. It reads like a stream: once a read
    // runs past the end the slot has failed, and stays so.
    std::unique_ptr<platform::CFileBytes> input;
    bool failed = false;
    std::unique_ptr<std::ofstream> output;
    std::vector<unsigned char> buffer;
    long long position = 0;
    int size = 0;
    // Writing: the file is written beside its target and replaces it on a normal close.
    std::string target, temporary;
};

// The one door for bytes: disk files and built-in resources behind small integer
// handles. A handle is a slot index + 1 and is never reused, so a stale handle can
// never read somebody else's file.
class CFilesystem {
public:
    int init(CLogger *log);

    int open(const std::string &path, int openMode);
    void close(int handle, int closeMode);
    void read(int handle, void *destination, int count);
    void write(int handle, const void *source, int count);
    int tell(int handle);
    void seek(int handle, int offset, int origin);
    int size(int handle);

    CLogger *log = nullptr;
    // Bytes read from disk files so far, for measuring.
    std::uint64_t bytesRead = 0;
    // "slots" would collide with the Qt keyword of the same name.
    std::vector<CFileSlot> fileSlots;

private:
    CFileSlot *slot(int handle);
    platform::CGamePathResolver paths;
};
