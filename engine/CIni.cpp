#include "engine/CIni.h"

#include "engine/CFilesystem.h"
#include "engine/CLogger.h"

namespace {
// QUOTED and QUOTE_END read a value that begins with a double quote: inside it every
// character counts, and two double quotes stand for one. That is how values holding
// quotes or "=" are written, so they read back exactly; a value quoted by hand keeps
// its quotes, so files written before quoting existed read unchanged.
enum State { LINE_START, SECTION_NAME, KEY, AFTER_KEY, BEFORE_VALUE, VALUE, COMMENT, QUOTED, QUOTE_END };

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
bool isQuoteOrEquals(char c) { return c == '"' || c == '\'' || c == '='; }

// A value as it is written: bare when the reader gives it back as it is, else between
// double quotes with its own double quotes doubled.
std::string writtenValue(const std::string &value)
{
    const bool bare = value.find_first_of("\"'=") == std::string::npos && (value.empty() || value[0] != ' ');
    if (bare)
        return value;
    std::string quoted = "\"";
    for (char c : value) {
        quoted += c;
        if (c == '"')
            quoted += c;
    }
    return quoted + "\"";
}
} // namespace

int CIni::init(CFilesystem *fs, CLogger *logger)
{
    filesystem = fs;
    log = logger;
    if (log) {
        log->print("Initializing Ini System...");
        log->print("_aDone.");
    }
    return 0;
}

CIniEntry &CIni::appendEntry(const std::string &key, int kind)
{
    if (sections.empty())
        sections.emplace_back();
    CIniEntry entry;
    entry.key = key;
    entry.kind = kind;
    sections.back().entries.push_back(entry);
    return sections.back().entries.back();
}

void CIni::feed(char c)
{
    // The current entry always exists in the states that use it: states 2 to 6 are
    // only entered right after an entry was appended.
    switch (parseState) {
    case LINE_START:
        if (isLineEnd(c)) {
        } else if (c == '[') {
            sections.emplace_back();
            parseState = SECTION_NAME;
        } else if (c == ';') {
            appendEntry("", 1);
            parseState = COMMENT;
        } else if (c == '=') {
            appendEntry("", 0);
            parseState = BEFORE_VALUE;
        } else {
            appendEntry(std::string(1, c), 0);
            parseState = KEY;
        }
        break;
    case SECTION_NAME:
        if (isLineEnd(c) || c == ']')
            parseState = LINE_START;
        else
            sections.back().name += c;
        break;
    case KEY:
        if (c == ' ')
            parseState = AFTER_KEY;
        else if (c == '=')
            parseState = BEFORE_VALUE;
        else if (isLineEnd(c))
            parseState = LINE_START;
        else
            sections.back().entries.back().key += c;
        break;
    case AFTER_KEY:
        if (isLineEnd(c))
            parseState = LINE_START;
        else if (c == '=')
            parseState = BEFORE_VALUE;
        break;
    case BEFORE_VALUE:
        if (isLineEnd(c)) {
            parseState = LINE_START;
        } else if (c == ' ') {
        } else if (c == '"') {
            parseState = QUOTED;
        } else if (isQuoteOrEquals(c)) {
            parseState = VALUE;
        } else {
            sections.back().entries.back().value = std::string(1, c);
            parseState = VALUE;
        }
        break;
    case VALUE:
        if (isLineEnd(c))
            parseState = LINE_START;
        else if (!isQuoteOrEquals(c))
            sections.back().entries.back().value += c;
        break;
    case QUOTED:
        if (isLineEnd(c))
            parseState = LINE_START;
        else if (c == '"')
            parseState = QUOTE_END;
        else
            sections.back().entries.back().value += c;
        break;
    case QUOTE_END:
        if (c == '"') {
            sections.back().entries.back().value += c;
            parseState = QUOTED;
        } else {
            parseState = VALUE;
            feed(c);
        }
        break;
    case COMMENT:
        if (isLineEnd(c))
            parseState = LINE_START;
        else
            sections.back().entries.back().key += c;
        break;
    default: parseState = LINE_START; break;
    }
}

int CIni::load(const std::string &path, int openMode)
{
    if (!filesystem)
        return 1;
    int handle = filesystem->open(path, openMode);
    if (!handle)
        return 1;
    sections.clear();
    parseState = LINE_START;
    const int total = filesystem->size(handle);
    // tell() answers -1 once a read failed, which also ends the loop.
    int position = 0;
    while ((position = filesystem->tell(handle)) >= 0 && position < total) {
        char c = 0;
        filesystem->read(handle, &c, 1);
        feed(c);
    }
    filesystem->close(handle, CLOSE_NORMAL);
    return 0;
}

int CIni::save(const std::string &path, int openMode)
{
    if (!filesystem)
        return 3;
    int handle = filesystem->open(path, openMode);
    if (!handle)
        return 3;
    std::string text;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const CIniSection &section = sections[i];
        // An unnamed section after another one needs its "[]": without it, its keys
        // would be read back into the section before it.
        if (!section.name.empty() || i > 0)
            text += "[" + section.name + "]\n";
        for (const CIniEntry &entry : section.entries) {
            if (entry.kind == 1)
                text += ";" + entry.key + entry.value + "\n";
            else
                text += entry.key + "=" + writtenValue(entry.value) + "\n";
        }
        text += "\n";
    }
    filesystem->write(handle, text.data(), static_cast<int>(text.size()));
    filesystem->close(handle, CLOSE_NORMAL);
    return 2;
}

std::string CIni::getValue(const std::string &section, const std::string &key, int *notFound) const
{
    for (const CIniSection &s : sections) {
        if (s.name != section)
            continue;
        for (const CIniEntry &entry : s.entries) {
            if (entry.key == key) {
                if (notFound)
                    *notFound = 0;
                return entry.value;
            }
        }
    }
    if (notFound)
        *notFound = 1;
    return std::string();
}

void CIni::setValue(const std::string &section, const std::string &key, const std::string &value)
{
    for (CIniSection &s : sections) {
        if (s.name != section)
            continue;
        for (CIniEntry &entry : s.entries) {
            if (entry.key == key) {
                entry.value = value;
                return;
            }
        }
        CIniEntry entry;
        entry.key = key;
        entry.value = value;
        s.entries.push_back(entry);
        return;
    }
    CIniSection added;
    added.name = section;
    CIniEntry entry;
    entry.key = key;
    entry.value = value;
    added.entries.push_back(entry);
    sections.push_back(added);
}
