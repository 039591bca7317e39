#pragma once

#include "engine/CFilesystem.h"
#include "engine/CLogger.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// The folder of this process's input files. In memory where the system has a memory
// file system: a million inputs, each written (and the settings saved and synced)
// once, would otherwise wait on the disk. It goes when the process ends normally,
// since memory is what it takes.
inline const std::string &inputFolder()
{
    static const std::string folder = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                      "/quarlow-fuzz-" + std::to_string(::getpid());
    static const bool made = (std::filesystem::create_directories(folder), std::atexit([] {
                                  std::error_code ignored;
                                  std::filesystem::remove_all(inputFolder(), ignored);
                              }),
                              true);
    (void)made;
    return folder;
}

// The input as a file, as the readers take their data from disk.
inline std::string writeInput(const std::string &name, const std::uint8_t *data, std::size_t size)
{
    const std::string &folder = inputFolder();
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
