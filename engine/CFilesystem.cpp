/*
 * Serves files by numbered handles, whether they come from loose files, the archives of registered
 * data folders or the platform's resources. A file opened for reading is held whole in its slot,
 * so read, seek and tell work on memory; written bytes gather in the slot's buffer and reach the
 * disk only in close. A data folder must be added before its archives can answer for a missing
 * loose file. Messages go through print, which openAhead diverts into a list for the length of one
 * open. servedFiles lists what a folder offers by the same precedence, loose before archived, and
 * streamServedFile passes one listed file on in pieces without using a slot.
 */
#include "engine/CFilesystem.h"

#include "engine/CIni.h"
#include "engine/CLogger.h"
#include "engine/GameNames.h"
#include "engine/SafeWrite.h"
#include "engine/TextHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string nativePath(const std::string &path) { return shownPath(path); }

std::string lowerCase(const std::string &text) { return asciiLower(text); }

// The file a write goes to: a settings.ini that is a symbolic link stays one, and the
// file it points at is written.
std::string writeTarget(const std::string &path)
{
    struct stat facts;
    // lstat describes the link itself; stat would follow it and S_ISLNK could never be true. A
    // path that does not exist yet is returned unchanged too, so a new file gets the name it was
    // asked for.
    if (::lstat(path.c_str(), &facts) != 0 || !S_ISLNK(facts.st_mode))
        return path;
    // With a null buffer realpath allocates the result itself, so it must be given back with free.
    // It fails when the link's target does not exist, which leads to the readlink below.
    char *real = ::realpath(path.c_str(), nullptr);
    if (real) {
        std::string target = real;
        std::free(real);
        return target;
    }
    // A link to a file that does not exist yet: the file it names.
    char link[4096];
    // readlink writes no terminating NUL, so the text is built from the returned length.
    const ssize_t length = ::readlink(path.c_str(), link, sizeof(link) - 1);
    if (length <= 0)
        return path;
    std::string target(link, static_cast<std::size_t>(length));
    // A relative link counts from the folder that holds it, not from the working folder:
    // "conf/settings.ini" pointing at "../real.ini" gives "conf/../real.ini".
    if (target[0] != '/') {
        const std::size_t cut = path.find_last_of('/');
        target = (cut == std::string::npos ? std::string() : path.substr(0, cut + 1)) + target;
    }
    return target;
}

// A path made absolute (against the working folder) with "/" separators and without
// empty or "." components, so that paths to one file compare equal as text. ".." is
// kept: a name that climbs must still be seen to climb.
std::string absolutePath(const std::string &path)
{
    std::string native = nativePath(path);
    // An empty path stays empty instead of becoming the working folder; addDataFolder relies on
    // this to ignore it.
    if (native.empty())
        return native;
    if (native[0] != '/') {
        char here[4096];
        if (::getcwd(here, sizeof(here)))
            native = std::string(here) + "/" + native;
    }
    std::string out;
    std::size_t start = 0;
    // Splits at each "/" and joins the parts that count: "/a//./b/" yields "", "a", "", ".", "b"
    // and "", which become "/a/b". The result therefore has no slash at its end, and callers that
    // need a folder prefix add one.
    while (start <= native.size()) {
        std::size_t end = native.find('/', start);
        if (end == std::string::npos)
            end = native.size();
        const std::string part = native.substr(start, end - start);
        if (!part.empty() && part != ".")
            out += "/" + part;
        start = end + 1;
    }
    // Only the root itself leaves no parts, and it is the one result that ends in a slash.
    return out.empty() ? "/" : out;
}

} // namespace

int CFilesystem::init(CLogger *logger)
{
    log = logger;
    print("Initializing Filesystem System...");
    print("_aDone.");
    return 0;
}

// While heldMessages is set, lines go to that list and not to the log; with neither a list nor a
// log they are dropped.
void CFilesystem::print(const std::string &line) const
{
    if (heldMessages)
        heldMessages->push_back(line);
    else if (log)
        log->print(line);
}

// Registers a data folder and opens its archives in the order of archiveSearchOrder. That order is
// kept in the folder's list, so it also decides which archive answers first when several hold the
// same name.
void CFilesystem::addDataFolder(const std::string &path,
                                const std::map<std::string, CArchiveKeys> &keyOverrides)
{
    std::string folder = absolutePath(path);
    if (folder.empty())
        return;
    // The slash at the end makes later prefix comparisons match whole folder names: "/g/data/" is
    // no prefix of "/g/data2/maps".
    if (folder.back() != '/')
        folder += '/';
    // The same folder with the same keys is already set up, so its archives are not opened again.
    // With other keys the old entry is dropped below and built anew, which ends the life of its
    // CDataFolder and archives.
    for (const auto &known : dataFolders)
        if (known->folder == folder && known->keyOverrides == keyOverrides)
            return;
    dataFolders.erase(
        std::remove_if(dataFolders.begin(), dataFolders.end(),
                       [&](const std::unique_ptr<CDataFolder> &known) { return known->folder == folder; }),
        dataFolders.end());
    auto data = std::make_unique<CDataFolder>();
    data->folder = folder;
    data->keyOverrides = keyOverrides;
    // The archives by their names, whatever their case ("a2.DTA").
    std::map<std::string, std::string> present;
    // With an error code the iteration ends quietly on a missing or unreadable folder instead of
    // throwing; the folder is then registered without archives.
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string lower = lowerCase(name);
        // The length test keeps out a file named just ".dta", whose title would be empty. Of two
        // names that differ only in case, emplace keeps the one the directory gave first.
        if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dta") == 0)
            present.emplace(lowerCase(name.substr(0, name.size() - 4)), name);
    }
    for (const std::string &title : archiveSearchOrder()) {
        auto file = present.find(lowerCase(title));
        if (file == present.end())
            continue;
        CArchiveKeys keys;
        // Keys given by the caller come before the built-in ones, and an archive with neither is
        // passed over without a message. This lookup compares exact text, unlike the one for the
        // file name; the overload that reads settings stores its titles in upper case.
        auto given = keyOverrides.find(title);
        if (given != keyOverrides.end())
            keys = given->second;
        else if (!knownArchiveKeys(title, keys))
            continue;
        auto archive = std::make_unique<CArchive>();
        std::vector<std::string> errors;
        const bool opened = archive->open(folder + file->second, keys, errors);
        for (const std::string &line : errors)
            print(line);
        // Errors are kept as well as printed, even when the archive did open, so archiveErrors can
        // report them later.
        data->archiveErrors.insert(data->archiveErrors.end(), errors.begin(), errors.end());
        if (opened)
            data->archives.push_back(std::move(archive));
    }
    // The folder is kept even when no archive opened: staysInside and lookedFor need to know it
    // all the same.
    dataFolders.push_back(std::move(data));
}

// Collects archive keys from the "Archives" sections and hands them to the other overload. Titles
// are brought to one form, so "a2.dta" and "A2" both become "A2", and a later entry for the same
// title replaces an earlier one.
void CFilesystem::addDataFolder(const std::string &folder, const CIni &settings)
{
    std::map<std::string, CArchiveKeys> keys;
    for (const CIniSection &section : settings.sections) {
        if (section.name != "Archives")
            continue;
        for (const CIniEntry &entry : section.entries) {
            if (entry.kind != 0)
                continue;
            std::string title = entry.key;
            if (title.size() > 4 && lowerCase(title.substr(title.size() - 4)) == ".dta")
                title.resize(title.size() - 4);
            title = asciiUpper(title);
            CArchiveKeys pair;
            if (parseArchiveKeys(entry.value, pair)) {
                keys[title] = pair;
                continue;
            }
            const std::string line = "WARNING: Archives: \"" + entry.key +
                                     "\": Keys are not two hexadecimal numbers: \"" + entry.value + "\"!";
            // insert reports true only for a line not seen before, so reading the same settings
            // again does not repeat the warning.
            if (saidOnce.insert(line).second)
                print(line);
        }
    }
    addDataFolder(folder, keys);
}

std::vector<std::string> CFilesystem::archiveErrors() const
{
    std::vector<std::string> out;
    for (const auto &data : dataFolders)
        out.insert(out.end(), data->archiveErrors.begin(), data->archiveErrors.end());
    return out;
}

// Describes, for a message, the places where a path is searched: the absolute loose path first,
// then the archives of its data folder in search order, or the fact that none was opened there.
std::string CFilesystem::lookedFor(const std::string &path) const
{
    std::string out = "\"" + absolutePath(path) + "\" (in any case)";
    const CDataFolder *data = dataFolderOf(path);
    if (!data)
        return out;
    if (data->archives.empty())
        return out + ", no archive opened in \"" + data->folder + "\"";
    out += " and in the archives";
    for (std::size_t i = 0; i < data->archives.size(); ++i)
        out += (i ? ", " : " ") + data->archives[i]->name;
    return out;
}

// One sign directly inside the folder is enough: a subfolder with one of the four names or a file
// ending in ".dta", in any case. An empty name stands for the working folder.
bool CFilesystem::looksLikeGameData(const std::string &folder)
{
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder.empty() ? std::string(".") : folder, error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = lowerCase(it->path().filename().string());
        const bool isFolder = it->is_directory(error);
        if ((isFolder && (name == "missions" || name == "models" || name == "maps" || name == "anims")) ||
            (!isFolder && name.size() > 4 && name.compare(name.size() - 4, 4, ".dta") == 0))
            return true;
    }
    return false;
}

// Derives the data folder from a mission's path and returns it only if its contents bear it out;
// otherwise the result is empty. "/g/missions/m1/scene2.bin" gives "/g", provided that holds a
// models or maps folder or a .dta file.
std::string CFilesystem::gameFolderOfMission(const std::string &scene2Path)
{
    const std::string absolute = absolutePath(scene2Path);
    // .../<data>/missions/<name>/scene2.bin (the absolute path has "/" only, so its
    // first part is the empty one before the root's slash)
    std::vector<std::string> parts = pathParts(absolute);
    parts.erase(parts.begin());
    if (parts.size() < 3 || lowerCase(parts[parts.size() - 3]) != "missions")
        return std::string();
    std::string folder;
    // Leaves out the last three parts (missions, the mission's name, the file). Written as i + 3 <
    // size, the test needs no subtraction from an unsigned size.
    for (std::size_t i = 0; i + 3 < parts.size(); ++i)
        folder += "/" + parts[i];
    if (folder.empty())
        folder = "/";
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = lowerCase(it->path().filename().string());
        const bool isFolder = it->is_directory(error);
        // A missions folder is no evidence here, because the path has already named one.
        if ((isFolder && (name == "models" || name == "maps")) ||
            (!isFolder && name.size() > 4 && name.compare(name.size() - 4, 4, ".dta") == 0))
            return folder;
    }
    return std::string();
}

bool CFilesystem::sameFolder(const std::string &a, const std::string &b)
{
    std::error_code error;
    const std::filesystem::path first = absolutePath(a), second = absolutePath(b);
    // equivalent compares what is on disk, so it sees through links and "..". It gives false when
    // a folder does not exist, and then the absolute paths are compared as text.
    if (std::filesystem::equivalent(first, second, error))
        return true;
    std::string x = first.string(), y = second.string();
    while (x.size() > 1 && x.back() == '/')
        x.pop_back();
    while (y.size() > 1 && y.back() == '/')
        y.pop_back();
    return x == y;
}

// Finds the registered folder that contains the path; of nested ones the deepest wins, being the
// longest prefix. The pointer stays valid when further folders are added, but not once
// addDataFolder replaces this one with other keys.
const CDataFolder *CFilesystem::dataFolderOf(const std::string &path) const
{
    // The added slash lets the data folder itself match: "/g/data" becomes "/g/data/", the form in
    // which folders are stored.
    const std::string absolute = absolutePath(path) + "/";
    const CDataFolder *best = nullptr;
    for (const auto &data : dataFolders)
        if (absolute.compare(0, data->folder.size(), data->folder) == 0 &&
            (!best || data->folder.size() > best->folder.size()))
            best = data.get();
    return best;
}

// Looks the path up in its data folder's archives. The first archive holding the name decides: if
// reading it fails, the error is printed and no later archive is tried.
bool CFilesystem::readFromArchives(const std::string &path, platform::CFileBytes &into)
{
    const CDataFolder *data = dataFolderOf(path);
    if (!data || data->archives.empty())
        return false;
    const std::string relative = absolutePath(path).substr(data->folder.size());
    // absolutePath keeps "..", so a name that climbs is still recognisable here and gets no
    // answer.
    if (!isConfinedGameName(relative))
        return false;
    for (const auto &archive : data->archives) {
        const CArchiveEntry *entry = archive->find(relative);
        if (!entry)
            continue;
        std::vector<unsigned char> bytes;
        // The size stated by the entry reserves at most 16 MB (16 << 20 bytes); beyond that the
        // vector grows only as blocks really arrive.
        bytes.reserve(std::min<std::size_t>(entry->size, 16u << 20));
        std::string error;
        bool first = true;
        const bool read = archive->readBlocks(
            *entry,
            [&](const unsigned char *piece, std::size_t count) {
                bytes.insert(bytes.end(), piece, piece + count);
                // needsRest is asked once, about the first block, and can end the read there when
                // the caller has no use for the remainder. Without a needsRest all blocks are
                // taken.
                const bool more = !first || !needsRest || needsRest(path, piece, count);
                first = false;
                return more;
            },
            error);
        if (!read) {
            print(error);
            return false;
        }
        into.adopt(std::move(bytes));
        return true;
    }
    return false;
}

// Lists loose files first, sorted by path, then each archive's files in search order, sorted
// within the archive. A name appears once, under the source that open would take it from.
std::vector<CServedFile> CFilesystem::servedFiles(const std::string &path) const
{
    std::vector<CServedFile> files;
    const CDataFolder *data = dataFolderOf(path);
    std::string folder = absolutePath(path);
    if (folder.back() != '/')
        folder += '/';
    std::set<std::string> seen;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        // A link is served only when it stays in the data folder, as names read from
        // game files are.
        if (it->is_symlink(error) && !platform::liesInside(it->path().string(), folder))
            continue;
        std::string relative = it->path().string().substr(folder.size());
        // The archives themselves are not game files, whether they could be opened or not.
        const std::string lower = lowerCase(relative);
        // Only .dta files directly in the folder are left out; one deeper down is listed like any
        // other file.
        if (it.depth() == 0 && lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dta") == 0)
            continue;
        CServedFile file;
        file.size = static_cast<std::uint64_t>(it->file_size(error));
        file.path = relative;
        file.source = "loose";
        // Loose and archived names both pass through archiveKey, so they are compared in one
        // common form while the list keeps the path as found.
        seen.insert(archiveKey(relative));
        files.push_back(std::move(file));
    }
    std::sort(files.begin(), files.end(),
              [](const CServedFile &a, const CServedFile &b) { return a.path < b.path; });
    // Entry names are relative to the data folder, so archives are listed only when that folder
    // itself is asked for. A subfolder gives its loose files alone.
    if (data && data->folder == folder) {
        for (const auto &archive : data->archives) {
            std::vector<CServedFile> held;
            for (const CArchiveEntry &entry : archive->entries) {
                // The insert fails for a name already met as a loose file or in an earlier
                // archive, and that entry is hidden as it would be for open.
                if (!seen.insert(archiveKey(entry.name)).second)
                    continue;
                CServedFile file;
                file.path = nativePath(entry.name);
                file.size = entry.size;
                file.source = archive->name;
                held.push_back(std::move(file));
            }
            std::sort(held.begin(), held.end(),
                      [](const CServedFile &a, const CServedFile &b) { return a.path < b.path; });
            files.insert(files.end(), held.begin(), held.end());
        }
    }
    return files;
}

// Passes a file from servedFiles to the sink piece by piece, so a large one is never held whole.
// The bytes come from the source named in the list, and false comes with a reason in error.
bool CFilesystem::streamServedFile(const std::string &folder, const CServedFile &file,
                                   const CArchive::CBlockSink &sink, std::string &error)
{
    std::string base = absolutePath(folder);
    if (base.back() != '/')
        base += '/';
    if (!isConfinedGameName(file.path)) {
        error = "the name leads out of the data folder";
        return false;
    }
    if (file.source != "loose") {
        const CDataFolder *data = dataFolderOf(base);
        if (data)
            for (const auto &archive : data->archives)
                if (archive->name == file.source)
                    if (const CArchiveEntry *entry = archive->find(file.path))
                        return archive->readBlocks(*entry, sink, error);
        // Reached when the archive named in the list is not open for this folder or does not hold
        // the file.
        error = "no archive holds it";
        return false;
    }
    const std::string path = base + file.path;
    if (!platform::liesInside(path, base)) {
        error = "it leads out of the data folder";
        return false;
    }
    // O_NONBLOCK keeps the open from waiting for a writer on a named pipe, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. Such files are then turned away by the check
    // below.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat facts;
    // The type is asked of the open descriptor, not of the path, so the answer is about the very
    // file that will be read.
    if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        ::close(descriptor);
        error = "not a regular file";
        return false;
    }
    std::vector<unsigned char> piece(1u << 20);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(descriptor, piece.data(), piece.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = std::strerror(errno);
            ok = false;
        }
        // Zero bytes is the end of the file. A sink that returns false ends the loop too, and this
        // counts as success because ok stays true.
        if (got <= 0 || !sink(piece.data(), static_cast<std::size_t>(got)))
            break;
        bytesRead += static_cast<std::uint64_t>(got);
    }
    ::close(descriptor);
    return ok;
}

// Returns a pointer into fileSlots, which holds only until the next open or close changes that
// vector.
CFileSlot *CFilesystem::slot(int handle)
{
    // Callers only pass handles they opened; an unknown handle reaches nothing. Readers
    // use one handle at a time, so the last one found is tried first.
    if (handle < 1)
        return nullptr;
    // lastSlot may be out of date after a close has shifted the slots, so both its range and the
    // handle found there are checked before it is used.
    if (lastSlot < fileSlots.size() && fileSlots[lastSlot].handle == handle)
        return &fileSlots[lastSlot];
    for (std::size_t i = fileSlots.size(); i-- > 0;) {
        if (fileSlots[i].handle == handle) {
            lastSlot = i;
            return &fileSlots[i];
        }
    }
    return nullptr;
}

// Checks only paths under the models and maps folders of a registered data folder; others pass.
// The resolved file must lie inside the folder if it exists. A missing one passes, so that
// openForReading can go on to the archives.
bool CFilesystem::staysInside(const std::string &asked, const std::string &resolved) const
{
    const std::string absolute = absolutePath(asked);
    for (const auto &data : dataFolders) {
        const std::string &folder = data->folder;
        if (absolute.compare(0, folder.size(), folder) != 0)
            continue;
        const std::string rest = absolute.substr(folder.size());
        // For "/g/data/maps/a.bmp" the rest is "maps/a.bmp" and the top "maps". Without a slash
        // find gives npos, and the whole rest is taken.
        const std::string top = lowerCase(rest.substr(0, rest.find('/')));
        if (top != "models" && top != "maps")
            continue;
        // Names from game files land here; they must stay in the data folder.
        if (!isConfinedGameName(rest) ||
            (::access(resolved.c_str(), F_OK) == 0 && !platform::liesInside(resolved, folder))) {
            print("ERROR: Refused to open: \"" + asked + "\": it leads out of the data folder: \"" + folder +
                  "\"!");
            lastRefusal = "It leads out of the data folder";
            return false;
        }
    }
    return true;
}

// Returns the new handle, or 0 on failure. Some failures also leave a reason in lastRefusal, which
// is cleared at the start of each open.
int CFilesystem::open(const std::string &path, int openMode)
{
    // A handle is spent also when the open fails, so a handle number names one attempt.
    const int handle = ++lastHandle;
    lastRefusal.clear();
    CFileSlot s;
    s.handle = handle;
    s.openMode = openMode;
    s.path = path;
    int result = 0;
    switch (openMode) {
    case OPEN_READ_SETTINGS:
    case OPEN_READ: result = openForReading(s); break;
    // For resources the path is not a file name but the resource's number written as text.
    case OPEN_BITMAP_RESOURCE:
    case OPEN_RAW_RESOURCE: {
        const bool found = openMode == OPEN_BITMAP_RESOURCE
                               ? platform::loadBitmapResource(toInt(path), s.buffer)
                               : platform::loadRawResource(toInt(path), s.buffer);
        // Sizes and positions are handed out as int, so a larger resource is not opened.
        if (found && s.buffer.size() <= 0x7fffffffu) {
            s.size = static_cast<int>(s.buffer.size());
            result = handle;
        }
        break;
    }
    case OPEN_WRITE: result = openForWriting(s); break;
    default: break;
    }
    if (result) {
        fileSlots.push_back(std::move(s));
        lastSlot = fileSlots.size() - 1;
    }
    return result;
}

int CFilesystem::openForReading(CFileSlot &s)
{
    const std::string resolved = paths.resolve(s.path);
    if (!staysInside(s.path, resolved))
        return 0;
    // Recorded before the file is opened, so the list also holds paths whose open then fails.
    if (openedPaths)
        openedPaths->push_back(s.path);
    auto input = std::make_shared<platform::CFileBytes>();
    // Archives are asked only when the loose file is missing. One that exists but cannot be read,
    // or is no regular file, is not replaced by an archived copy.
    platform::FileRead outcome = input->open(resolved);
    // No loose file: the data folder's archives may hold it.
    if (outcome == platform::FileRead::Missing && readFromArchives(s.path, *input))
        outcome = platform::FileRead::Whole;
    switch (outcome) {
    case platform::FileRead::Whole: break;
    // Only a warning: the slot serves the bytes that did arrive, and reads beyond them fail as at
    // any end of file.
    case platform::FileRead::CutShort:
        print("WARNING: File was cut short while it was read: \"" + s.path + "\" (" +
              toString(input->size()) + " of " + toString(input->claimed) + " bytes)!");
        break;
    case platform::FileRead::NotRegular:
        print("ERROR: Not a regular file: \"" + s.path + "\"!");
        lastRefusal = "Not a regular file";
        return 0;
    case platform::FileRead::TooLarge:
        print("ERROR: File too large: \"" + s.path + "\" (" + toString(input->claimed) +
              " bytes, a game file has at most " + toString(platform::CFileBytes::LIMIT) + ")!");
        lastRefusal = "File too large";
        return 0;
    case platform::FileRead::Missing:
    case platform::FileRead::Failed: return 0;
    }
    s.input = input;
    s.size = static_cast<int>(s.input->size());
    return s.handle;
}

// Writes nothing of the content yet. It settles the target and creates and removes a temporary
// file beside it, so that a folder that cannot be written to fails at open and not only at close.
int CFilesystem::openForWriting(CFileSlot &s)
{
    s.target = writeTarget(nativePath(s.path));
    // A fresh file of our own beside the target, which it replaces only once it is
    // whole: a crash or a full disk while writing leaves the previous file as it was,
    // and two programs writing the same file at once each write their own.
    std::string name = s.target + ".XXXXXX";
    // mkstemp replaces the six X's in place, which is why it is given the string's own writable
    // buffer.
    const int descriptor = ::mkstemp(name.data());
    if (descriptor < 0)
        return 0;
    ::close(descriptor);
    std::remove(name.c_str());
    return s.handle;
}

// Ends a handle, and for a written file this is where the content reaches the disk. With a
// closeMode other than CLOSE_NORMAL the written bytes are discarded. A failed write is only
// printed, since nothing is returned. Closing a handle twice does nothing, as numbers are not used
// again.
void CFilesystem::close(int handle, int closeMode)
{
    CFileSlot *s = slot(handle);
    if (!s)
        return;
    if (s->openMode == OPEN_WRITE && closeMode == CLOSE_NORMAL) {
        // By the one writer: whole or not at all, the old file's permissions kept. The
        // target is the file a link there names (the link stays).
        std::string why;
        if (!safewrite::writeWholeFile(s->target, s->buffer.data(), s->buffer.size(), why))
            print("WARNING: Unable to write: \"" + s->path + "\"!");
    }
    // Later slots move down by one, so pointers obtained from slot earlier must not be used after
    // this.
    fileSlots.erase(fileSlots.begin() + (s - fileSlots.data()));
}

void CFilesystem::read(int handle, void *destination, int count)
{
    CFileSlot *s = slot(handle);
    if (!s || !destination || count <= 0)
        return;
    unsigned char *out = static_cast<unsigned char *>(destination);
    switch (s->openMode) {
    case OPEN_READ_SETTINGS:
    case OPEN_READ:
        // A failed read fails the slot for good, so every later read warns and yields
        // zeros, and tell() answers -1 from then on. A read that runs past the end
        // yields zeros for all of its bytes, not only the missing ones.
        if (!s->failed && s->position >= 0 && s->position + count <= s->size) {
            std::memcpy(out, s->input->data() + s->position, static_cast<std::size_t>(count));
            s->position += count;
            bytesRead += static_cast<std::uint64_t>(count);
            break;
        }
        // Counts the bytes that were still there, once per slot: a read of 4 at position 8 of a
        // 10-byte file adds 2. After a seek past the end the difference is negative and counts as
        // 0.
        if (!s->failed)
            bytesRead += static_cast<std::uint64_t>(std::max<long long>(0, s->size - s->position));
        s->failed = true;
        print("WARNING: Read beyond end of file: \"" + s->path + "\"!");
        std::memset(out, 0, static_cast<std::size_t>(count));
        break;
    case OPEN_BITMAP_RESOURCE:
    case OPEN_RAW_RESOURCE: {
        // Unlike files, resources give a partial read without failing or warning: 4 bytes asked at
        // position 8 of 10 yield 2 real bytes and 2 zeros, and the position stops at 10.
        std::memset(out, 0, static_cast<std::size_t>(count));
        const int available = s->size - static_cast<int>(s->position);
        const int copied = std::min(count, available);
        if (copied > 0) {
            std::memcpy(out, s->buffer.data() + s->position, static_cast<std::size_t>(copied));
            s->position += copied;
        }
        break;
    }
    default: break;
    }
}

// Writes into the slot's buffer at the current position. After a seek back it overwrites without
// shortening what follows; after a seek past the end the buffer first grows, so 2 bytes written at
// position 8 of a 4-byte buffer make it 10 bytes long.
void CFilesystem::write(int handle, const void *source, int count)
{
    CFileSlot *s = slot(handle);
    if (!s || s->openMode != OPEN_WRITE || !source || count <= 0)
        return;
    const std::size_t end = static_cast<std::size_t>(s->position) + static_cast<std::size_t>(count);
    if (s->buffer.size() < end)
        s->buffer.resize(end);
    std::memcpy(s->buffer.data() + s->position, source, static_cast<std::size_t>(count));
    s->position = static_cast<long long>(end);
}

int CFilesystem::tell(int handle)
{
    CFileSlot *s = slot(handle);
    if (!s)
        return 0;
    switch (s->openMode) {
    case OPEN_READ_SETTINGS:
    case OPEN_READ: return s->failed ? -1 : static_cast<int>(s->position);
    case OPEN_WRITE:
    case OPEN_BITMAP_RESOURCE:
    case OPEN_RAW_RESOURCE: return static_cast<int>(s->position);
    default: return 0;
    }
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end; other values are
// ignored. How an out-of-range target is treated depends on the mode.
void CFilesystem::seek(int handle, int offset, int origin)
{
    CFileSlot *s = slot(handle);
    if (!s || origin < 0 || origin > 2)
        return;
    switch (s->openMode) {
    case OPEN_READ_SETTINGS:
    case OPEN_READ: {
        // As a stream seeks: not at all once failed; before the start it fails; past
        // the end is allowed, and the next read fails.
        if (s->failed)
            break;
        const long long base = origin == 0 ? 0 : origin == 1 ? s->position : s->size;
        // No message is printed here; the next read finds the slot failed and gives the warning.
        if (base + offset < 0)
            s->failed = true;
        else
            s->position = base + offset;
        break;
    }
    case OPEN_WRITE: {
        // As an output stream: past the end is allowed (the gap is written as zeros),
        // before the start is not.
        const long long base = origin == 0   ? 0
                               : origin == 1 ? s->position
                                             : static_cast<long long>(s->buffer.size());
        // A target outside the range leaves the position as it was. The upper bound keeps it
        // within what tell can return as an int.
        if (base + offset >= 0 && base + offset <= 0x7fffffff)
            s->position = base + offset;
        break;
    }
    case OPEN_BITMAP_RESOURCE:
    case OPEN_RAW_RESOURCE: {
        long long base = origin == 0 ? 0 : origin == 1 ? s->position : s->size;
        // Resources never fail on a seek: the target is pulled to the nearest end, so 5 past the
        // end of a 10-byte resource becomes 10.
        s->position = std::clamp<long long>(base + offset, 0, s->size);
        break;
    }
    default: break;
    }
}

// Opens a file, takes its bytes and closes it again, collecting the messages of the open in the
// result instead of printing them. After a failed open the result still carries the messages that
// tell why.
CFilesystem::CFileAhead CFilesystem::openAhead(const std::string &path, int openMode)
{
    CFileAhead ahead;
    std::vector<std::string> *const before = heldMessages;
    heldMessages = &ahead.messages;
    const int handle = open(path, openMode);
    // The earlier list is put back, not null, so a call made while messages are already being held
    // leaves that state intact.
    heldMessages = before;
    if (!handle)
        return ahead;
    // The bytes are shared with the slot, so they outlive the close below.
    ahead.bytes = contents(handle);
    ahead.openedAs = pathOf(handle);
    close(handle, CLOSE_NORMAL);
    return ahead;
}

// Gives shared ownership of a read file's whole content, whatever the current position. The result
// is null for an unknown handle and for slots opened for writing or on a resource.
std::shared_ptr<const platform::CFileBytes> CFilesystem::contents(int handle)
{
    CFileSlot *s = slot(handle);
    return s && (s->openMode == OPEN_READ || s->openMode == OPEN_READ_SETTINGS) ? s->input : nullptr;
}

std::string CFilesystem::pathOf(int handle)
{
    CFileSlot *s = slot(handle);
    return s ? s->path : std::string();
}

// Gives 0 for a file being written, whatever its buffer holds, and for an unknown handle.
int CFilesystem::size(int handle)
{
    CFileSlot *s = slot(handle);
    if (!s)
        return 0;
    switch (s->openMode) {
    case OPEN_READ_SETTINGS:
    case OPEN_READ:
        // A failed stream cannot tell where its end is.
        return s->failed ? -1 : s->size;
    case OPEN_BITMAP_RESOURCE:
    case OPEN_RAW_RESOURCE: return s->size;
    default: return 0;
    }
}
