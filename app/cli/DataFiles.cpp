#include "app/cli/DataFiles.h"

#include "engine/CFilesystem.h"
#include "engine/CLogger.h"
#include "engine/TextHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void printLine(std::string line)
{
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
}

std::vector<CServedFile> matchingFiles(CFilesystem &filesystem, const std::string &folder,
                                       const std::vector<std::string> &patterns)
{
    std::vector<CServedFile> out;
    for (const CServedFile &file : filesystem.servedFiles(folder)) {
        bool wanted = patterns.empty();
        for (const std::string &pattern : patterns)
            wanted = wanted || matchesPattern(file.path, pattern);
        if (wanted)
            out.push_back(file);
    }
    return out;
}

} // namespace

bool matchesPattern(const std::string &path, const std::string &pattern)
{
    // Backtracking over the last "*" only: linear enough for paths.
    std::size_t p = 0, w = 0, star = std::string::npos, resume = 0;
    while (p < path.size()) {
        if (w < pattern.size() && (pattern[w] == '?' || lower(pattern[w]) == lower(path[p]) ||
                                   (pattern[w] == '\\' && path[p] == '/'))) {
            ++p;
            ++w;
        } else if (w < pattern.size() && pattern[w] == '*') {
            star = w++;
            resume = p;
        } else if (star != std::string::npos) {
            w = star + 1;
            p = ++resume;
        } else {
            return false;
        }
    }
    while (w < pattern.size() && pattern[w] == '*')
        ++w;
    return w == pattern.size();
}

int listDataFiles(const std::string &folder, const std::vector<std::string> &patterns, bool json)
{
    CLogger log;
    log.callback = printLine;
    log.mirrorToStderr = false;
    CFilesystem filesystem;
    filesystem.log = &log;
    filesystem.addDataFolder(folder);
    const std::vector<CServedFile> files = matchingFiles(filesystem, folder, patterns);
    if (json) {
        QJsonArray array;
        for (const CServedFile &file : files)
            array.append(QJsonObject{{"path", QString::fromLocal8Bit(file.path.c_str())},
                                     {"size", static_cast<double>(file.size)},
                                     {"source", QString::fromLocal8Bit(file.source.c_str())}});
        const QByteArray text = QJsonDocument(array).toJson(QJsonDocument::Indented);
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    } else {
        for (const CServedFile &file : files)
            std::printf("%s\t%llu\t%s\n", printableName(file.path).c_str(),
                        static_cast<unsigned long long>(file.size), printableName(file.source).c_str());
    }
    return 0;
}

int extractDataFiles(const std::string &folder, const std::vector<std::string> &patterns,
                     const std::string &outFolder)
{
    CLogger log;
    log.callback = printLine;
    log.mirrorToStderr = false;
    CFilesystem filesystem;
    filesystem.log = &log;
    filesystem.addDataFolder(folder);
    const std::vector<CServedFile> files = matchingFiles(filesystem, folder, patterns);
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    int failed = 0;
    std::size_t done = 0;
    for (const CServedFile &file : files) {
        ++done;
        if (terminal)
            std::fprintf(stderr, "\r\033[KExtracting %zu of %zu: %s", done, files.size(),
                         printableName(file.path).c_str());
        // An archive may name anything; nothing may land outside the output folder.
        if (!isConfinedGameName(file.path)) {
            std::fprintf(stderr,
                         "%sERROR: Refused to extract: \"%s\": the name leads out of the output folder!\n",
                         terminal ? "\n" : "", printableName(file.path).c_str());
            ++failed;
            continue;
        }
        std::vector<unsigned char> bytes;
        const std::filesystem::path target = std::filesystem::path(outFolder) / file.path;
        std::error_code error;
        std::filesystem::create_directories(target.parent_path(), error);
        bool ok = filesystem.readServedFile(folder, file, bytes);
        if (ok) {
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            ok = static_cast<bool>(out.flush());
        }
        if (!ok) {
            std::fprintf(stderr, "%sERROR: Unable to extract: \"%s\"!\n", terminal ? "\n" : "",
                         printableName(file.path).c_str());
            ++failed;
        }
    }
    if (terminal && !files.empty())
        std::fputc('\n', stderr);
    std::fprintf(stderr, "%zu files extracted to \"%s\"%s\n", files.size() - static_cast<std::size_t>(failed),
                 outFolder.c_str(), failed ? ", some failed" : "");
    return failed ? 1 : 0;
}
