#pragma once

#include <string>
#include <vector>

// Whether the reader's lines hold an ERROR line exactly when it refused the file: then
// one line, the last.
inline bool refusedInOneLine(bool read, const std::vector<std::string> &messages)
{
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const bool error = messages[i].compare(0, 6, "ERROR:") == 0;
        if (error && (read || i + 1 != messages.size() || messages[i].find('\n') != std::string::npos))
            return false;
    }
    return read || (!messages.empty() && messages.back().compare(0, 6, "ERROR:") == 0);
}
