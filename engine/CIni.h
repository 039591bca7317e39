#pragma once

#include <string>
#include <vector>

class CFilesystem;
class CLogger;

struct CIniEntry {
    std::string key;
    std::string value;
    int kind = 0; // 0 key/value line, 1 comment (its text kept in key)
};

struct CIniSection {
    std::string name;
    std::vector<CIniEntry> entries;
};

// settings.ini as an in-memory document. The parser is a character state machine
// that never rejects a file: whatever it cannot place lands in a key, a value or a
// comment, so a hand-edited file can never stop the program from starting.
class CIni {
public:
    int init(CFilesystem *filesystem, CLogger *log);

    // 0 loaded, 1 could not open (document untouched).
    int load(const std::string &path, int openMode);
    // 2 written, 3 could not open.
    int save(const std::string &path, int openMode);

    std::string getValue(const std::string &section, const std::string &key, int *notFound = nullptr) const;
    void setValue(const std::string &section, const std::string &key, const std::string &value);

    CFilesystem *filesystem = nullptr;
    CLogger *log = nullptr;
    std::vector<CIniSection> sections;
    int parseState = 0;

private:
    void feed(char c);
    CIniEntry &appendEntry(const std::string &key, int kind);
};
