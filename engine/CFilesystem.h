#pragma once

#include "engine/CArchive.h"
#include "engine/Platform.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CIni;
class CLogger;

// Open modes: 1 and 2 read a disk file (held in memory while open), 3 a numbered bitmap resource, 4 a
// numbered raw resource, 5 write a disk file.
enum {
    OPEN_READ_SETTINGS = 1,
    OPEN_READ = 2,
    OPEN_BITMAP_RESOURCE = 3,
    OPEN_RAW_RESOURCE = 4,
    OPEN_WRITE = 5,
};
enum {
    CLOSE_NORMAL = 6,
    CLOSE_RELEASE = 7,
};
enum {
    SEEK_FROM_BEGIN = 0,
    SEEK_FROM_CURRENT = 1,
    SEEK_FROM_END = 2,
};

struct CFileSlot {
    int handle = 0;
    int openMode = 0;
    std::string path;
    // A disk file being read, whole in memory. It reads like a stream: once a read
    // runs past the end the slot has failed, and stays so.
    std::shared_ptr<const platform::CFileBytes> input;
    bool failed = false;
    // Resources being read, and a disk file being written: its bytes are kept here and
    // written out whole on a normal close.
    std::vector<unsigned char> buffer;
    long long position = 0;
    int size = 0;
    // Writing: the file is written to a fresh file of its own beside its target and
    // replaces the target only once it is whole.
    std::string target;
};

// A game data folder and the archives found in it, in the order they are searched.
struct CDataFolder {
    std::string folder; // absolute, "/" separators, ending in "/"
    std::map<std::string, CArchiveKeys> keyOverrides;
    std::vector<std::unique_ptr<CArchive>> archives;
    // What opening its archives said (an archive cut short, of another release, ...),
    // kept so that a tool that started quietly can still say it.
    std::vector<std::string> archiveErrors;
};

// A file a data folder serves: its path under the folder ("/" separators), its size
// and where it comes from ("loose", or the archive's file name).
struct CServedFile {
    std::string path;
    std::uint64_t size = 0;
    std::string source;
};

// The one door for bytes: disk files and built-in resources behind small integer
// handles. Handles count up for the whole run and are never handed out twice, so a
// stale handle can never read somebody else's file; a closed file's slot is dropped.
class CFilesystem {
public:
    int init(CLogger *log);

    int open(const std::string &path, int openMode);
    void close(int handle, int closeMode);
    void read(int handle, void *destination, int count);
    void write(int handle, const void *source, int count);
    int tell(int handle);
    void seek(int handle, int offset, int origin);
    int size(int handle);
    // A disk file opened ahead of its turn, to be read elsewhere (a worker thread): its
    // whole bytes (null when it could not be opened), the path it was opened by, and what
    // the service said while opening it, held back for the file's turn.
    struct CFileAhead {
        std::shared_ptr<const platform::CFileBytes> bytes;
        std::string openedAs;
        std::vector<std::string> messages;
    };
    CFileAhead openAhead(const std::string &path, int openMode);
    // The whole bytes of a disk file open for reading, and the path it was opened by:
    // they stay valid after the close, so a reader on another thread can take them.
    std::shared_ptr<const platform::CFileBytes> contents(int handle);
    std::string pathOf(int handle);

    // A game data folder. The names that game files give (textures, models) are
    // looked up in its "models" and "maps" folders, and a path there is opened only
    // when it stays inside the data folder: no ".." and no symbolic link that leads out.
    // The game's archives in it (A2.dta and the like) are opened, with the keys of the
    // retail release or those given here by archive name; a path under the folder that
    // is no loose file is then looked for in them, in the game's order.
    void addDataFolder(const std::string &folder,
                       const std::map<std::string, CArchiveKeys> &keyOverrides = {});
    // The game data folder as the settings give it: the keys of other releases'
    // archives come from their [Archives] section ("A2=1417D340 B6399E19"). A key that
    // is no pair of hexadecimal numbers is said once, however often this is called.
    void addDataFolder(const std::string &folder, const CIni &settings);
    // The game data folder a mission's scene2.bin belongs to: the folder above its
    // "missions/<name>/" that holds models, maps or archives; empty when there is none.
    static std::string gameFolderOfMission(const std::string &scene2Path);
    // Whether a folder holds what a game data folder holds: a missions, models, maps or
    // anims folder, or archives.
    static bool looksLikeGameData(const std::string &folder);
    // True when two folder paths name the same folder.
    static bool sameFolder(const std::string &a, const std::string &b);
    // The data folder a path lies in, or null.
    const CDataFolder *dataFolderOf(const std::string &path) const;
    // Every file a data folder serves: its loose files, then what its archives hold
    // that no loose file or earlier archive already gives.
    std::vector<CServedFile> servedFiles(const std::string &folder) const;
    // The archive errors of every data folder added, in the order they were said.
    std::vector<std::string> archiveErrors() const;
    // Where a path is looked for, for a message about a file found nowhere: the path
    // itself (in any case) and, under a data folder, the archives that folder serves.
    std::string lookedFor(const std::string &path) const;
    // A served file's bytes (a path under the data folder, as servedFiles gives it), in
    // pieces as they are read (an archived file block by block), so that no file needs
    // to be held whole; false with the reason in `error`.
    bool streamServedFile(const std::string &folder, const CServedFile &file,
                          const CArchive::CBlockSink &sink, std::string &error);

    // Asked with an archived file's first block before the rest is unpacked: false when
    // that block shows already that the file will be refused (a model of another
    // version), and the file is then served as that block alone. Unset, every file is
    // unpacked whole.
    std::function<bool(const std::string &path, const unsigned char *head, std::size_t count)> needsRest;

    CLogger *log = nullptr;
    // Bytes read from disk files so far, for measuring.
    std::uint64_t bytesRead = 0;
    // Why the last open failed when the service said so itself in an ERROR line ("Not a
    // regular file", ...); empty when it failed silently (a missing file) or succeeded.
    mutable std::string lastRefusal;
    // When set, the path of every disk file opened for reading is appended to it.
    std::vector<std::string> *openedPaths = nullptr;
    // When set, the service's messages are appended to it instead of being logged (a
    // file opened ahead of its turn says its messages when its turn comes).
    std::vector<std::string> *heldMessages = nullptr;
    // The slots of the files open now. ("slots" would collide with the Qt keyword.)
    std::vector<CFileSlot> fileSlots;

    // Says a line as the service's own: held back while heldMessages is set, else logged
    // (a reader of a file's bytes says its warnings through it, where the file's own
    // reads would have said them).
    void print(const std::string &line) const;

private:
    CFileSlot *slot(int handle);
    int openForReading(CFileSlot &s);
    int openForWriting(CFileSlot &s);
    // False (with an ERROR line) for a path into a data folder's models or maps that
    // leaves the data folder.
    bool staysInside(const std::string &asked, const std::string &resolved) const;
    // The file from the archives of the data folder the path lies in; false when none holds it.
    bool readFromArchives(const std::string &path, platform::CFileBytes &into);

    int lastHandle = 0;
    std::size_t lastSlot = 0;
    std::vector<std::unique_ptr<CDataFolder>> dataFolders;
    platform::CGamePathResolver paths;
    std::set<std::string> saidOnce;
};
