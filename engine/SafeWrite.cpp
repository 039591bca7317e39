/*
 * Puts files in place by writing each one under a temporary name in its target's folder and
 * renaming it over the target. A CPendingFile runs through begin, write, finish and install in
 * that order, and discard clears away whatever was not installed. writeWholeFile drives one file
 * through these steps, while installAll takes files already finished and swaps them in as a set.
 * Names are used relative to an open folder descriptor, which must outlive the pending file. A
 * process-wide table of slots tells stopForSignal which temporaries to delete, and the installing
 * and pendingSignal counters make it wait while a set is being swapped.
 */
#include "engine/SafeWrite.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safewrite {

namespace {

// The path as the file system resolves it (every link followed); empty when it is not there.
std::string resolved(const std::string &path)
{
    // With a null buffer realpath allocates the result itself, so it is copied and then freed
    // here.
    char *real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return std::string();
    std::string out = real;
    std::free(real);
    return out;
}

// "x.bin" gives ".", "/x.bin" gives "/" and "a/b/x.bin" gives "a/b".
std::string folderPart(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : path.substr(0, slash);
}

} // namespace

// The target need not exist yet, so the folder test resolves the folder it would go into, and only
// the input test resolves the target itself.
std::string refusalToWrite(const std::string &target, const std::vector<std::string> &inputs,
                           const std::vector<std::string> &readOnlyFolders, const std::string &reader)
{
    const std::string where = resolved(folderPart(target));
    for (const std::string &folder : readOnlyFolders) {
        std::string real = resolved(folder);
        if (real.empty() || where.empty())
            continue;
        // Both sides end in a slash so that the match stops at a whole component: "/data/game/"
        // covers "/data/game/maps/" and "/data/game/" itself, but not "/data/game2/".
        if (real.back() != '/')
            real += '/';
        if ((where + '/').compare(0, real.size(), real) == 0)
            return "refused to write " + target + ": it lies in the game data folder " +
                   real.substr(0, real.size() - 1) + ", whose files are only ever read";
    }
    // Empty for a target that is not there yet. Without the test for that below, it would equal
    // any input that does not resolve either.
    const std::string self = resolved(target);
    for (const std::string &input : inputs)
        if (!self.empty() && self == resolved(input))
            return "refused to write " + target + ": it is a file " + reader + " reads";
    return std::string();
}

namespace {

// The name is likely to be free but not certain to be, so callers create it exclusively and try
// again with a new one on EEXIST. The counter separates two calls that fall in the same clock
// tick.
std::string temporaryName(const std::string &name)
{
    static std::atomic<unsigned> counter{0};
    const auto now =
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    const unsigned long long mixed = now * 6364136223846793005ull +
                                     static_cast<unsigned long long>(::getpid()) * 1442695040888963407ull +
                                     counter.fetch_add(1);
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tail;
    unsigned long long value = mixed;
    // Takes the lowest base-36 digit first and drops everything above the eighth. makerOf relies
    // on this length and on these characters.
    for (int i = 0; i < 8; ++i, value /= 36)
        tail += digits[value % 36];
    // Hidden, and named after its target, so a stray one says where it came from, and
    // after the process that made it, so that once that process is gone it can be swept.
    return "." + name + "." + std::to_string(::getpid()) + "-" + tail + ".part";
}

// The process that made a temporary of ours (".NAME.PID-XXXXXXXX.part"), or 0 when the
// name is not one of ours.
long makerOf(const char *entry)
{
    const std::size_t length = std::strlen(entry);
    static const char suffix[] = ".part";
    // 8 + 6 - 1 = 13, since sizeof also counts the terminating NUL of the suffix.
    const std::size_t tail = 8 + sizeof suffix - 1; // "XXXXXXXX.part"
    if (entry[0] != '.' || length < tail + 4 ||
        std::strcmp(entry + length - (sizeof suffix - 1), suffix) != 0)
        return 0;
    const std::size_t dash = length - tail - 1;
    if (entry[dash] != '-')
        return 0;
    for (std::size_t i = dash + 1; i < dash + 9; ++i)
        if (!std::isdigit(static_cast<unsigned char>(entry[i])) &&
            !std::islower(static_cast<unsigned char>(entry[i])))
            return 0;
    // Walks back over the process number. In ".a.gltf.412-0k3zq81b.part", 25 characters long, dash
    // is 25 - 13 - 1 = 11 and start stops at 8, just after the dot.
    std::size_t start = dash;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(entry[start - 1])))
        --start;
    // Nine digits at most keep the number within a 32-bit process id. A start below 2 leaves no
    // room for both the leading dot and the dot before the number.
    if (start == dash || dash - start > 9 || start < 2 || entry[start - 1] != '.')
        return 0;
    return std::strtol(entry + start, nullptr, 10);
}

// The termination signals wait while a set of files is being put in place.
class CSignalsHeld {
public:
    CSignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&held, signal);
        // The mask belongs to the calling thread alone. A signal can still land on another thread,
        // which is why installAll also raises the installing counter.
        active = ::pthread_sigmask(SIG_BLOCK, &held, &before) == 0;
    }
    ~CSignalsHeld()
    {
        // Puts back the exact earlier mask, so a signal that was already blocked before stays
        // blocked. One that arrived meanwhile is delivered here.
        if (active)
            ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }

private:
    sigset_t before;
    bool active = false;
};

// The temporaries that exist now, where a signal handler can find them: slots of fixed
// size, claimed and given back without locks.
struct CTemporarySlot {
    std::atomic<int> state{0}; // 0 free, 1 being filled, 2 a file
    // The folder and name are written only in state 1 and read only in state 2, so no reader meets
    // a half-written name.
    int folder = -1;
    char name[256] = {};
};
CTemporarySlot temporaries[1024];
std::atomic<bool> stopping{false};
// installing counts the sets being swapped at this moment, on whatever thread. pendingSignal holds
// the number of a signal that came meanwhile, 0 for none, and a later signal replaces an earlier
// one.
std::atomic<int> installing{0}, pendingSignal{0};

CTemporarySlot *remember(int folder, const std::string &name)
{
    // The copy includes the terminating NUL, so 255 characters is the longest name that fits.
    if (name.size() >= sizeof(CTemporarySlot::name))
        return nullptr;
    for (CTemporarySlot &slot : temporaries) {
        // Set anew for each slot, because a failed exchange overwrites it with the state it found.
        int expected = 0;
        if (!slot.state.compare_exchange_strong(expected, 1))
            continue;
        slot.folder = folder;
        std::memcpy(slot.name, name.c_str(), name.size() + 1);
        // Published last: whoever reads 2 also sees the finished folder and name.
        slot.state.store(2);
        return &slot;
    }
    return nullptr; // not remembered: only a signal would miss it
}

void forget(void *slot)
{
    if (slot)
        static_cast<CTemporarySlot *>(slot)->state.store(0);
}

} // namespace

// Runs inside a signal handler, so it does nothing but atomic loads and unlinkat: no locks and no
// allocation.
void removeTemporaries()
{
    for (CTemporarySlot &slot : temporaries)
        if (slot.state.load() == 2)
            ::unlinkat(slot.folder, slot.name, 0);
}

void stopForSignal(int number)
{
    // Ending now would leave the set half swapped. The handler just notes the number, and
    // installAll calls back here once the set is done.
    if (installing.load()) {
        pendingSignal.store(number);
        return;
    }
    // Set before the sweep, because begin creates its file first and tests this afterwards. A file
    // made too late for the sweep is therefore removed by begin itself.
    stopping.store(true);
    removeTemporaries();
    ::signal(number, SIG_DFL);
    ::raise(number);
}

std::string reason(int error) { return std::strerror(error); }

int openFolder(const std::string &path, bool create, std::string &error)
{
    // The folder the user named is taken as it is, links and all, with what leads to it.
    for (std::size_t at = path.find('/', 1); create; at = path.find('/', at + 1)) {
        // For "a/b/c" the steps are "a", "a/b" and, when no slash is left, the whole path. The
        // search starts at 1 so that a leading slash makes no empty step.
        const std::string step = path.substr(0, at);
        // EEXIST also comes back when the name is a plain file; the open with O_DIRECTORY below
        // then fails and reports it.
        if (!step.empty() && ::mkdir(step.c_str(), 0777) != 0 && errno != EEXIST) {
            error = reason(errno);
            return -1;
        }
        if (at == std::string::npos)
            break;
    }
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        error = reason(errno);
    else
        sweepTemporaries(folder);
    return folder;
}

int sweepTemporaries(int folder)
{
    // closedir closes the descriptor it was given, so the listing works on a duplicate and the
    // caller's folder stays open.
    const int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR *entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0)
            ::close(listing);
        return 0;
    }
    // Names are collected first and removed after the listing is closed, so the folder does not
    // change while it is being read.
    std::vector<std::string> stale;
    while (const dirent *entry = ::readdir(entries)) {
        const long maker = makerOf(entry->d_name);
        // A process that is there (ours, or another export writing beside us) keeps its
        // temporaries; kill() answers ESRCH only when no such process exists.
        if (maker > 0 && ::kill(static_cast<pid_t>(maker), 0) != 0 && errno == ESRCH)
            stale.emplace_back(entry->d_name);
    }
    ::closedir(entries);
    int swept = 0;
    for (const std::string &name : stale) {
        struct stat facts;
        // Only a regular file goes: a link or folder that merely has such a name is left alone and
        // not counted.
        if (::fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(facts.st_mode) &&
            ::unlinkat(folder, name.c_str(), 0) == 0)
            ++swept;
    }
    return swept;
}

int openFolderBeneath(int base, const std::string &relative, bool create, std::string &error)
{
    // Starting from a duplicate lets the loop close current at each step without ever closing the
    // caller's base. An empty relative path returns this duplicate, which the caller must close.
    int current = ::fcntl(base, F_DUPFD_CLOEXEC, 0);
    if (current < 0) {
        error = reason(errno);
        return -1;
    }
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string part = relative.substr(start, end - start);
        start = end + 1;
        // "a//./b" opens just "a" and "b", and a leading slash still starts at base.
        if (part.empty() || part == ".")
            continue;
        // ".." is a real folder entry and not a link, so O_NOFOLLOW would let it through.
        if (part == "..") {
            error = "the name climbs out of its folder";
            ::close(current);
            return -1;
        }
        if (create && ::mkdirat(current, part.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "\"" + part + "\": " + reason(errno);
            ::close(current);
            return -1;
        }
        // O_NOFOLLOW guards only the last component of a path. Opening one component per call
        // makes it hold for all of them.
        const int next = ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Saved first, because the look at what is in the way makes a system call that can
            // change errno.
            const int why = errno;
            const std::string way = whatIsInTheWay(current, part);
            // When the name is missing or is a folder after all, the obstacle explains nothing and
            // the system's own reason is given instead.
            error = "\"" + part + "\": " + (way.empty() || way == "it is a folder" ? reason(why) : way);
            ::close(current);
            return -1;
        }
        ::close(current);
        current = next;
    }
    return current;
}

std::string whatIsInTheWay(int folder, const std::string &name)
{
    struct stat facts;
    // Looks at the name itself; following a link would describe the file behind it and the link
    // would go unnoticed.
    if (::fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return std::string();
    if (S_ISLNK(facts.st_mode))
        return "it is a symbolic link";
    if (S_ISDIR(facts.st_mode))
        return "it is a folder";
    if (!S_ISREG(facts.st_mode))
        return "it is not a regular file";
    return std::string();
}

CPendingFile::~CPendingFile() { discard(); }

bool CPendingFile::begin(int into, const std::string &name, std::string &error)
{
    // Lets one object be used again. It must come before the folder changes, since an earlier
    // temporary is removed through the old descriptor.
    discard();
    folder = into;
    target = name;
    installed = false;
    const std::string way = whatIsInTheWay(folder, target);
    if (!way.empty()) {
        error = way;
        return false;
    }
    // The new file keeps the permissions of the one it replaces.
    struct stat facts;
    const bool existing = ::fstatat(folder, target.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0;
    // Another round happens only when the name was taken (EEXIST), each time with a fresh name.
    // Any other error ends the attempt at once.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = temporaryName(target);
        // Remembered before it exists: a signal that lands while the file is being made
        // must find it.
        remembered = remember(folder, temporary);
        descriptor =
            ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Kept before forget and the tests below, which decide between trying again and giving up.
        const int why = errno;
        if (descriptor < 0) {
            forget(remembered);
            remembered = nullptr;
        } else if (stopping.load()) {
            ::unlinkat(folder, temporary.c_str(), 0); // another thread is ending the program
        }
        if (descriptor < 0 && why != EEXIST) {
            error = reason(why);
            temporary.clear();
            return false;
        }
    }
    if (descriptor < 0) {
        error = "no temporary name is free";
        temporary.clear();
        return false;
    }
    // The umask trims the mode given to openat but not the one given to fchmod. The mask drops the
    // file type: 0100640 becomes 0640.
    if (existing)
        ::fchmod(descriptor, facts.st_mode & 07777);
    return true;
}

bool CPendingFile::write(const void *data, std::size_t count, std::string &error)
{
    const unsigned char *from = static_cast<const unsigned char *>(data);
    while (count > 0) {
        if (descriptor < 0) {
            error = "the file is not open";
            return false;
        }
        // May take fewer bytes than asked: if 6 of 10 go out, the next round starts 6 further on
        // with 4 left.
        const ssize_t written = ::write(descriptor, from, count);
        if (written < 0 && errno == EINTR)
            continue;
        // A result of 0 sets no errno and would repeat forever, so it is reported as a full disk.
        if (written <= 0) {
            error = written < 0 ? reason(errno) : reason(ENOSPC);
            return false;
        }
        from += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool CPendingFile::finish(std::string &error)
{
    if (descriptor < 0) {
        error = "the file is not open";
        return false;
    }
    // A full disk may only show when the data reaches it.
    bool ok = ::fsync(descriptor) == 0;
    // Taken before close can overwrite it. If both calls fail, the reason from fsync is the one
    // reported.
    int why = errno;
    if (::close(descriptor) != 0 && ok) {
        ok = false;
        why = errno;
    }
    // Given up even when close failed, since the number may already belong to a file another
    // thread opened. install reads -1 as closed.
    descriptor = -1;
    if (!ok)
        error = reason(why);
    return ok;
}

bool CPendingFile::install(std::string &error)
{
    if (temporary.empty() || descriptor >= 0) {
        error = "the file is not finished";
        return false;
    }
    // Asked again because something else may have taken the name since begin.
    const std::string way = whatIsInTheWay(folder, target);
    if (!way.empty()) {
        error = way;
        return false;
    }
    // Both names lie in the same folder, so the rename stays within one file system and swaps the
    // target in a single step.
    if (::renameat(folder, temporary.c_str(), folder, target.c_str()) != 0) {
        error = reason(errno);
        return false;
    }
    // The slot is given back only after the rename, so until then a signal can still find the
    // temporary. Clearing the name keeps a later discard from touching anything.
    forget(remembered);
    remembered = nullptr;
    temporary.clear();
    installed = true;
    return true;
}

// Can be called at any time and more than once; after install there is no temporary name left, so
// the target stays.
void CPendingFile::discard()
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
    if (!temporary.empty() && folder >= 0)
        ::unlinkat(folder, temporary.c_str(), 0);
    // Comes after the unlink: the other way round, a signal in between would miss a file that
    // still exists.
    forget(remembered);
    remembered = nullptr;
    temporary.clear();
}

namespace {
bool installSet(const std::vector<CPendingFile *> &files, std::string &error);
}

bool writeWholeFile(const std::string &path, const void *data, std::size_t count, std::string &error)
{
    const std::size_t slash = path.rfind('/');
    const std::string folderPath = slash == std::string::npos ? std::string(".")
                                   : slash == 0               ? std::string("/")
                                                              : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int folder = openFolder(folderPath, false, error);
    if (folder < 0)
        return false;
    bool written = false;
    {
        // The inner block ends the file's life before the folder is closed, because its destructor
        // removes a failed temporary through that descriptor.
        CPendingFile file;
        written = file.begin(folder, name, error) && file.write(data, count, error) && file.finish(error) &&
                  file.install(error);
    }
    ::close(folder);
    return written;
}

bool installAll(const std::vector<CPendingFile *> &files, std::string &error)
{
    bool done = true;
    {
        const CSignalsHeld held;
        // A counter and not a flag, since several threads may be installing sets at once.
        installing.fetch_add(1);
        done = installSet(files, error);
        // Lowered before the signals are let through again, so one that was held on this thread
        // finds no set in progress and ends the program at once.
        installing.fetch_sub(1);
    }
    // Taking the number and clearing it in one step lets just one thread act on it. If another set
    // is still being swapped, stopForSignal stores it again for that thread.
    const int signal = pendingSignal.exchange(0);
    if (signal)
        stopForSignal(signal);
    return done;
}

namespace {

bool installSet(const std::vector<CPendingFile *> &files, std::string &error)
{
    if (files.empty())
        return true;
    // What each target held before, under a second name, until the set is in place.
    struct Previous {
        int folder;
        std::string target, backup;
    };
    std::vector<Previous> previous;
    auto cleanUp = [&]() {
        for (const Previous &p : previous)
            if (!p.backup.empty())
                ::unlinkat(p.folder, p.backup.c_str(), 0);
    };
    for (CPendingFile *file : files) {
        Previous p{file->folderDescriptor(), file->name(), std::string()};
        struct stat facts;
        if (::fstatat(p.folder, p.target.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(facts.st_mode)) {
            for (int attempt = 0; attempt < 100; ++attempt) {
                // A backup gets the same form of name as a temporary, so if the process is killed
                // outright, a later sweep of the folder finds it too.
                const std::string name = temporaryName(p.target);
                // A hard link copies no data: the old contents stay reachable under this name
                // after the rename replaces the target.
                if (::linkat(p.folder, p.target.c_str(), p.folder, name.c_str(), 0) == 0) {
                    p.backup = name;
                    break;
                }
                if (errno != EEXIST)
                    break;
            }
        }
        previous.push_back(std::move(p));
    }
    // Indexes into files and previous alike, which run in the same order.
    std::vector<std::size_t> done;
    // Each target replaced so far gets its previous file back (or goes, when it had
    // none).
    auto rollBack = [&]() {
        for (std::size_t i : done) {
            const Previous &p = previous[i];
            if (!p.backup.empty())
                ::renameat(p.folder, p.backup.c_str(), p.folder, p.target.c_str());
            else
                ::unlinkat(p.folder, p.target.c_str(), 0);
        }
        // Removes the backups of targets that were not replaced. Those renamed back no longer
        // exist under their backup names, and the failed unlink is ignored.
        cleanUp();
    };
    // The companions first, the main file last, each by one rename: the main file under
    // its name is at every instant the old one or the new one, never missing, and the
    // new one appears only once everything it names is in place.
    for (std::size_t i = 1; i <= files.size(); ++i) {
        // With three files the order is 1, 2, 0; with a single file, 1 % 1 gives 0 straight away.
        const std::size_t index = i % files.size(); // the main file last
        std::string why;
        if (!files[index]->install(why)) {
            error = files[index]->name() + ": " + why;
            rollBack();
            // Files already installed have no temporary any more, so this affects only the rest.
            for (CPendingFile *file : files)
                file->discard();
            return false;
        }
        done.push_back(index);
    }
    cleanUp();
    return true;
}

} // namespace

} // namespace safewrite
