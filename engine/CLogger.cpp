#include "engine/CLogger.h"

#include "engine/TextHelpers.h"

#include <cstdio>

bool CLogger::isControl(const std::string &text)
{
    return text.size() >= 2 && text[0] == '_' &&
           (text[1] == 'p' || text[1] == 'm' || text[1] == 'e' || text[1] == 'f');
}

bool CLogger::isContinuation(const std::string &text)
{
    return text.size() >= 3 && text[0] == '_' && text[1] == 'a';
}

CLogger::~CLogger()
{
    if (lineOpen)
        std::fputc('\n', mirrorStream);
}

void CLogger::endLine()
{
    if (lineOpen)
        std::fputc('\n', mirrorStream);
    lineOpen = false;
    std::fflush(mirrorStream);
}

void CLogger::print(const std::string &given)
{
    // A name read from a file may hold a line break or another control character: shown
    // escaped, it can never start a line of its own ("ERROR: ..." forged by a texture's
    // name). Tabs stay, as a layout some lines use.
    bool control = false;
    for (const char c : given)
        control = control || ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f);
    std::string text;
    if (control) {
        text.reserve(given.size() + 8);
        for (const char c : given)
            text += (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f
                        ? printableName(std::string(1, c))
                        : std::string(1, c);
    } else {
        text = given;
    }
    if (held) {
        held->push_back(text);
        return;
    }
    if (mirrorToStderr && !isControl(text)) {
        if (isContinuation(text)) {
            std::size_t start = 2;
            while (start < text.size() && text[start] == ' ')
                ++start;
            std::fputc(lineOpen ? ' ' : '\n', mirrorStream);
            std::fwrite(text.data() + start, 1, text.size() - start, mirrorStream);
        } else {
            if (lineOpen)
                std::fputc('\n', mirrorStream);
            std::fwrite(text.data(), 1, text.size(), mirrorStream);
        }
        lineOpen = true;
        std::fflush(mirrorStream);
    }
    if (callback)
        callback(text);
}
