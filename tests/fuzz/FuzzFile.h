#pragma once

#include "engine/CFilesystem.h"
#include "engine/CLogger.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// The input as a file, as the readers take their data from disk. In memory where the
// system has a memory file system: a million inputs, each written (and the settings
// saved and synced) once, would otherwise wait on the disk.
inline std::string writeInput(const std::string &name, const std::uint8_t *data, std::size_t size)
{
    static const std::string folder = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                      "/quarlow-fuzz-" + std::to_string(::getpid());
    static const bool made = (std::system(("mkdir -p " + folder).c_str()), true);
    (void)made;
    const std::string path = folder + "/" + name;
    if (FILE *file = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return path;
}

// A quiet log and a file service, made once per process, for the harnesses that need
// no engine.
inline CFilesystem &quietFilesystem(CLogger *&log)
{
    static CLogger quiet;
    static CFilesystem filesystem;
    static const bool ready = (quiet.mirrorToStderr = false, filesystem.init(&quiet), true);
    (void)ready;
    log = &quiet;
    return filesystem;
}
