/*
 * Lists or extracts what a data folder serves. Both commands open the folder through a file system
 * of their own, remember the archive errors, and let matchingFiles() choose the files by wildcard.
 * Listing prints the choice to standard output, while log lines, progress and errors go to
 * standard error. Extraction takes one file at a time through a pending file that is installed
 * only when whole; a file that fails is counted and the rest still go on. An archive that could
 * not be opened makes either command return 1 even if every file it did see went well.
 */
#include "app/cli/DataFiles.h"

#include "engine/CFilesystem.h"
#include "engine/CIni.h"
#include "engine/CLogger.h"
#include "engine/GameNames.h"
#include "engine/SafeWrite.h"
#include "engine/TextHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <unistd.h>

namespace {

char lower(char c) { return asciiLower(c); }

void printLine(std::string line)
{
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
}

} // namespace

std::vector<CServedFile> matchingFiles(CFilesystem &filesystem, const std::string &folder,
                                       const std::vector<std::string> &patterns)
{
    std::vector<CServedFile> out;
    for (const CServedFile &file : filesystem.servedFiles(folder)) {
        // Without patterns every file is wanted. With several, one match is enough, and a file
        // that matches more than one is still added once.
        bool wanted = patterns.empty();
        for (const std::string &pattern : patterns)
            wanted = wanted || matchesPattern(file.path, pattern);
        if (wanted)
            out.push_back(file);
    }
    return out;
}

// Walks both strings together and remembers the last "*" passed. On a mismatch that star takes one
// more character and matching resumes right after it. With "a*bd" and "abcbd", the star first
// takes nothing and "b" matches, but "c" is not "d"; the star then grows to "b" and to "bc", after
// which "bd" matches to the end.
bool matchesPattern(const std::string &path, const std::string &pattern)
{
    // Backtracking over the last "*" only: linear enough for paths.
    std::size_t p = 0, w = 0, star = std::string::npos, resume = 0;
    while (p < path.size()) {
        // A backslash in the pattern also matches "/", so patterns may be typed with either
        // separator.
        if (w < pattern.size() && (pattern[w] == '?' || lower(pattern[w]) == lower(path[p]) ||
                                   (pattern[w] == '\\' && path[p] == '/'))) {
            ++p;
            ++w;
        } else if (w < pattern.size() && pattern[w] == '*') {
            star = w++;
            resume = p;
        } else if (star != std::string::npos) {
            // Earlier stars need no second try: whatever they could take, the last one can take as
            // well.
            w = star + 1;
            p = ++resume;
        } else {
            return false;
        }
    }
    // The path is used up, so only stars, which may stand for nothing, can be left: "maps*"
    // matches "maps", "maps?" does not.
    while (w < pattern.size() && pattern[w] == '*')
        ++w;
    return w == pattern.size();
}

int listDataFiles(const std::string &folder, const CIni &settings, const std::vector<std::string> &patterns,
                  bool json)
{
    CLogger log;
    log.callback = printLine;
    log.mirrorToStderr = false;
    CFilesystem filesystem;
    // The log is attached before the folder is added, so that messages about archives that fail to
    // open are printed.
    filesystem.log = &log;
    filesystem.addDataFolder(folder, settings);
    // An archive that cannot be opened (said as the folder is opened) hides its files:
    // the command fails.
    const std::vector<std::string> archiveErrors = filesystem.archiveErrors();
    const std::vector<CServedFile> files = matchingFiles(filesystem, folder, patterns);
    if (json) {
        // JSON text is UTF-8: a name that is not says its other bytes as \xNN.
        QJsonArray array;
        for (const CServedFile &file : files)
            array.append(QJsonObject{{"path", QString::fromStdString(validUtf8(file.path))},
                                     {"size", static_cast<double>(file.size)},
                                     {"source", QString::fromStdString(validUtf8(file.source))}});
        const QByteArray text = QJsonDocument(array).toJson(QJsonDocument::Indented);
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    } else {
        for (const CServedFile &file : files)
            std::printf("%s\t%llu\t%s\n", printableName(file.path).c_str(),
                        static_cast<unsigned long long>(file.size), printableName(file.source).c_str());
    }
    // The files that could be seen have been printed by now; the exit code alone tells a script
    // that the list may be incomplete.
    return archiveErrors.empty() ? 0 : 1;
}

int extractDataFiles(const std::string &folder, const CIni &settings,
                     const std::vector<std::string> &patterns, const std::string &outFolder)
{
    CLogger log;
    log.callback = printLine;
    log.mirrorToStderr = false;
    CFilesystem filesystem;
    filesystem.log = &log;
    filesystem.addDataFolder(folder, settings);
    const std::vector<std::string> archiveErrors = filesystem.archiveErrors();
    std::string why;
    // A folder descriptor, negative on failure. Each file's parent is opened relative to it, so it
    // stays open until the loop is done.
    const int out = safewrite::openFolder(outFolder, true, why);
    if (out < 0) {
        std::fprintf(stderr, "ERROR: Unable to write into \"%s\": %s!\n", printableName(outFolder).c_str(),
                     why.c_str());
        return 1;
    }
    const std::vector<CServedFile> files = matchingFiles(filesystem, folder, patterns);
    // The progress line rewrites itself with a carriage return and an erase code, which would only
    // litter a log file or a pipe.
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    int failed = 0;
    std::size_t done = 0;
    // Reports one file and counts it as failed. On a terminal the cursor still stands on the
    // progress line, hence the leading newline. Call it at most once for a file, as the closing
    // count subtracts the failures from the number of files.
    auto refuse = [&](const CServedFile &file, const char *what, const std::string &reason) {
        std::fprintf(stderr, "%sERROR: %s: \"%s\": %s!\n", terminal ? "\n" : "", what,
                     printableName(file.path).c_str(), printableName(reason).c_str());
        ++failed;
    };
    for (const CServedFile &file : files) {
        ++done;
        if (terminal)
            std::fprintf(stderr, "\r\033[KExtracting %zu of %zu: %s", done, files.size(),
                         printableName(file.path).c_str());
        // An archive may name anything; nothing may land outside the output folder.
        if (!isConfinedGameName(file.path)) {
            refuse(file, "Refused to extract", "the name leads out of the output folder");
            continue;
        }
        // "maps/a/b.bmp" splits into the parent "maps/a" and the name "b.bmp"; a name without a
        // slash has an empty parent and goes straight into the output folder.
        const std::size_t slash = file.path.find_last_of('/');
        const std::string parent = slash == std::string::npos ? std::string() : file.path.substr(0, slash);
        const std::string name = slash == std::string::npos ? file.path : file.path.substr(slash + 1);
        // From here on each way out of this round has to close this descriptor.
        const int into = safewrite::openFolderBeneath(out, parent, true, why);
        if (into < 0) {
            refuse(file, "Refused to extract", why);
            continue;
        }
        safewrite::CPendingFile target;
        std::string error;
        bool ok = target.begin(into, name, error);
        if (!ok) {
            ::close(into);
            refuse(file, "Refused to extract", error);
            continue;
        }
        // Kept apart from the reader's error, so that a failed write, such as on a full disk, is
        // the reason reported and fails the file whatever the stream returned.
        std::string writeError;
        ok = filesystem.streamServedFile(
            folder, file,
            [&](const unsigned char *data, std::size_t count) {
                return target.write(data, count, writeError);
            },
            error);
        if (!writeError.empty()) {
            ok = false;
            error = writeError;
        }
        // Each step runs only if the one before succeeded, so a file cut short is never installed.
        // The parent folder is closed only after the install or the discard.
        ok = ok && target.finish(error) && target.install(error);
        if (!ok)
            target.discard();
        ::close(into);
        // Such a text is already a full error line: it is printed as it stands, and a plain reason
        // replaces it so that the line below does not nest one "ERROR: " inside another.
        if (!ok && error.rfind("ERROR: ", 0) == 0) {
            // The archive's own line says what is wrong with the entry.
            std::fprintf(stderr, "%s%s\n", terminal ? "\n" : "", printableName(error).c_str());
            error = "its archive entry cannot be read";
        }
        if (!ok)
            refuse(file, "Unable to extract", error);
    }
    ::close(out);
    if (terminal && !files.empty())
        std::fputc('\n', stderr);
    // With 10 files chosen and 2 failed this says 8.
    std::fprintf(stderr, "%zu files extracted to \"%s\"%s\n", files.size() - static_cast<std::size_t>(failed),
                 printableName(outFolder).c_str(),
                 failed                   ? ", some failed"
                 : !archiveErrors.empty() ? ", an archive could not be opened"
                                          : "");
    return failed || !archiveErrors.empty() ? 1 : 0;
}
