#pragma once

// The operating-system services the engine needs, in one place: resources by number,
// a tick counter, machine facts and virtual-key codes, answered on Linux from Qt and
// /proc, so that nothing else in the program talks to the system.

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Built-in resources, addressed by number. A bitmap comes back as width (int32),
// height (int32) and then width * height pixels of blue, green, red, unused, top row
// first; raw data comes back as its bytes. Both return false for a missing number.
bool loadBitmapResource(int number, std::vector<unsigned char> &out);
bool loadRawResource(int number, std::vector<unsigned char> &out);

// A regular disk file read whole into memory at open. Only regular files are read:
// a pipe, a device or a directory would hang the reader or never end. The file is
// opened without blocking, its size taken once and at most that many bytes read, so a
// file that grows meanwhile is read as it was at open; one cut short meanwhile keeps
// what could be read and says so. Nothing stays mapped, so a file changed under us can
// never take the program down.
enum class FileRead { Whole, CutShort, Missing, NotRegular, TooLarge, Failed };
class CFileBytes {
public:
    // What no game file comes near (the largest is under 50 MB).
    static constexpr std::uint64_t LIMIT = 1ull << 30;

    FileRead open(const std::string &path, std::uint64_t limit = LIMIT);
    // Takes bytes that came from elsewhere (a file unpacked from an archive).
    void adopt(std::vector<unsigned char> &&from)
    {
        bytes.reset();
        adopted = std::move(from);
        length = claimed = adopted.size();
    }
    const unsigned char *data() const { return bytes ? bytes.get() : adopted.data(); }
    std::size_t size() const { return length; }
    // The size the file claimed at open (differs from size() when it was cut short).
    std::uint64_t claimed = 0;

private:
    std::unique_ptr<unsigned char[]> bytes;
    std::vector<unsigned char> adopted;
    std::size_t length = 0;
};

// True when `path` (followed through every symbolic link) lies inside `folder` (also
// resolved); false when either does not exist.
bool liesInside(const std::string &path, const std::string &folder);

// Hands memory the C library holds free back to the system (after a mission closes).
void returnFreedMemory();

// Full path of the running executable (empty when unknown).
std::string executablePath();
// Directory of the running executable, with its trailing "/".
std::string appDirectory();

// Milliseconds from an arbitrary start, monotonic; only differences mean anything.
std::uint32_t tickCount();

// Moves the mouse pointer to a position in screen coordinates, by the mover the window
// layer handed down (setCursorMover); nothing happens before it did.
void setCursorPos(int x, int y);
void setCursorMover(void (*mover)(int x, int y));

// Facts about the machine; every text is empty when the source is not there.
std::string processorName();
unsigned long processorThreadCount();
std::string systemVendor();
std::string systemProduct();
std::string operatingSystemName();

struct MemoryStatus {
    bool systemValid = false;
    unsigned long long totalPhys = 0, availPhys = 0;
    unsigned long long totalPageFile = 0, availPageFile = 0;
    unsigned long long totalVirtual = 0, availVirtual = 0;
    bool processValid = false;
    unsigned long pageFaults = 0;
    unsigned long long workingSet = 0, peakWorkingSet = 0;
    unsigned long long pageFileUsage = 0, peakPageFileUsage = 0;
};
MemoryStatus memoryStatus();

// Key codes the camera compares, as the desktop API numbers them.
enum VirtualKey {
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_A = 0x41,
    VK_D = 0x44,
    VK_E = 0x45,
    VK_Q = 0x51,
    VK_S = 0x53,
    VK_W = 0x57,
};
// The virtual-key code of a key event's key (Qt's number for it): letters and digits
// by the layout's key, the four arrows, 0 for anything else.
int virtualKey(int qtKey);

// Game data copied from Windows comes with backslashes and any mix of letter case
// ("MODELS\Tommy.4DS" for models/tommy.4ds). This turns such a path into one that
// opens here: backslashes become "/", and when the exact path does not exist each
// component is matched without regard to case. Directory listings and results are
// cached, because a mission opens thousands of files from the same few folders.
class CGamePathResolver {
public:
    std::string resolve(const std::string &path);
    void clear();

private:
    // The real name in `directory` of a name in lower case, or empty.
    std::string find(const std::string &directory, const std::string &lowerName);

    struct Listing {
        timespec modified{};
        std::time_t listedAt = 0;
        std::map<std::string, std::string> names;
    };
    std::map<std::string, std::string> resolved;
    std::map<std::string, Listing> listings;
};

} // namespace platform
