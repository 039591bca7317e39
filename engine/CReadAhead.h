#pragma once

#include "engine/CFilesystem.h"
#include "engine/CWorkers.h"

#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A file opened ahead on this thread (the file service belongs to it) and read on the
// workers by a reader of plain data. What the opening said is kept for the file's
// turn, so that the log reads as if it had been read then; `opened` is false (and
// `result` empty) when it could not be opened.
template <class Result> struct CReadAhead {
    std::vector<std::string> openMessages;
    bool opened = false;
    std::future<Result> result;

    // `read(bytes, size, openedAs)` gives the Result on a worker; the file's bytes go
    // as soon as it returns.
    template <class Read>
    static CReadAhead start(CFilesystem &filesystem, CWorkers &workers, const std::string &path, int openMode,
                            Read read)
    {
        CReadAhead ahead;
        CFilesystem::CFileAhead file = filesystem.openAhead(path, openMode);
        ahead.openMessages = std::move(file.messages);
        if (!file.bytes)
            return ahead;
        ahead.opened = true;
        ahead.result = workers.run([bytes = std::move(file.bytes), openedAs = std::move(file.openedAs),
                                    read = std::move(read)]() mutable {
            Result out = read(bytes->data(), bytes->size(), openedAs);
            bytes.reset();
            return out;
        });
        return ahead;
    }
};
