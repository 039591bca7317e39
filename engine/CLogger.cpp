#include "engine/CLogger.h"

#include <cstdio>

void CLogger::print(const std::string &text)
{
    if (mirrorToStderr) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (callback)
        callback(text);
}
