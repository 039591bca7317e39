#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Writing files so that nothing else is ever written: every file goes to a fresh
// temporary name beside its target (created exclusively, never through a link) and is
// renamed over the target once it is whole. A symbolic link, a folder, a device or a
// FIFO at a target's name is refused rather than followed or opened, so a write can
// neither leave its folder nor block, and a failure (a full disk, a signal) leaves
// the previous file as it was and no partial file behind.
namespace safewrite {

// The system's words for an errno value ("No space left on device").
std::string reason(int error);

// Opens a folder for writing into; `create` makes it when missing. -1, with the reason
// in `error`, when it cannot be opened. The temporaries that a process which no longer
// runs left there (killed halfway) are swept first.
int openFolder(const std::string &path, bool create, std::string &error);
// Removes the temporaries in an open folder whose process is gone; how many went.
int sweepTemporaries(int folder);
// Opens (with `create`, makes) the folders of a relative path ("a/b/c") one below the
// other under an open folder, following no symbolic link, so that nothing opened can lie
// outside `base`. The descriptor of the last folder, or -1 with the reason.
int openFolderBeneath(int base, const std::string &relative, bool create, std::string &error);

// Why a name in a folder cannot be written over: a link, a folder, a device, ... Empty
// when nothing is there or a regular file is.
std::string whatIsInTheWay(int folder, const std::string &name);

// One file being written under a temporary name in a folder, installed by rename.
class CPendingFile {
public:
    CPendingFile() = default;
    CPendingFile(const CPendingFile &) = delete;
    CPendingFile &operator=(const CPendingFile &) = delete;
    ~CPendingFile(); // an uninstalled file's temporary is removed

    // `folder` stays owned by the caller and must stay open until the file is installed.
    bool begin(int folder, const std::string &name, std::string &error);
    bool write(const void *data, std::size_t count, std::string &error);
    // Flushes and closes the temporary; the target is untouched until install.
    bool finish(std::string &error);
    // Renames the finished temporary over the target.
    bool install(std::string &error);
    void discard();

    const std::string &name() const { return target; }
    int folderDescriptor() const { return folder; }

private:
    int folder = -1, descriptor = -1;
    std::string target, temporary;
    bool installed = false;
    void *remembered = nullptr; // where removeTemporaries finds the temporary
};

// Removes every temporary file not yet put in place.
void removeTemporaries();
// The body of a termination signal's handler (async-signal-safe, on whichever thread
// the signal lands): removes the temporaries and ends the program by the signal, so a
// program stopped halfway leaves nothing behind; while a set of files is being put in
// place, only once that is done.
void stopForSignal(int number);

// Why `target` must not be written by a command that reads `inputs`: it is one of them,
// or it lies in one of `readOnlyFolders` (game data folders, whose files are only ever
// read). Paths are compared as the file system resolves them, links included. Empty
// when it may be written. `reader` names the command in the reason ("the export").
std::string refusalToWrite(const std::string &target, const std::vector<std::string> &inputs,
                           const std::vector<std::string> &readOnlyFolders, const std::string &reader);

// One whole file at `path` (its folder must exist), by the rules above: nothing through
// a link or into a device, and nothing partial. False with the reason in `error`.
bool writeWholeFile(const std::string &path, const void *data, std::size_t count, std::string &error);

// Installs finished files as one set: the first file (the one that names the others,
// a .gltf) is put in place last, by one rename, so that it is never missing and never
// names a file not yet there. For the old set to stay whole meanwhile, the companions
// must take names the old main file does not name (the export alternates them).
// Termination signals wait meanwhile. When a rename fails, the files already replaced
// are given back their previous contents. A signal that stopForSignal handles waits
// until the set is in place.
bool installAll(const std::vector<CPendingFile *> &files, std::string &error);

} // namespace safewrite
