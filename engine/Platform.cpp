#include "engine/Platform.h"

#include "engine/ByteReader.h"
#include "engine/TextHelpers.h"

#include "engine/CProgress.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace platform {

namespace {

QString resourceName(const char *kind, int number)
{
    return QStringLiteral(":/%1/%2").arg(QLatin1String(kind)).arg(number);
}

std::string readFirstLine(const char *path)
{
    std::ifstream in(path);
    std::string line;
    if (in)
        std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// "key : value" or "key= value" lines of /proc files and os-release.
std::string findValue(const char *path, const std::string &key, char separator)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t cut = line.find(separator);
        if (cut == std::string::npos)
            continue;
        std::string name = line.substr(0, cut);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        if (name != key)
            continue;
        std::string value = line.substr(cut + 1);
        std::size_t start = value.find_first_not_of(" \t\"");
        std::size_t end = value.find_last_not_of(" \t\"\r");
        return start == std::string::npos ? std::string() : value.substr(start, end - start + 1);
    }
    return std::string();
}

// Sizes in /proc are "1234 kB".
unsigned long long kilobytes(const char *path, const std::string &key)
{
    std::string text = findValue(path, key, ':');
    return text.empty() ? 0 : std::strtoull(text.c_str(), nullptr, 10) * 1024ull;
}

std::string lowerCase(const std::string &text) { return asciiLower(text); }

bool exists(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

bool loadBitmapResource(int number, std::vector<unsigned char> &out)
{
    // The built-in bitmaps are uncompressed 24- or 32-bit BMP files, drawn at build time.
    QFile file(resourceName("bitmap", number));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    if (size < 54 || data[0] != 'B' || data[1] != 'M')
        return false;
    CBytes header(data, 54);
    header.seek(10);
    const std::uint32_t offset = header.u32();
    header.seek(18);
    const std::int32_t width = header.get<std::int32_t>();
    const std::int32_t storedHeight = header.get<std::int32_t>();
    header.skip(2); // planes
    const unsigned bits = header.u16();
    const std::uint32_t compression = header.u32();
    if (width <= 0 || width > 4096 || storedHeight == 0 || storedHeight < -4096 || storedHeight > 4096 ||
        (bits != 24 && bits != 32) || compression != 0)
        return false;
    const std::int32_t height = storedHeight < 0 ? -storedHeight : storedHeight;
    const std::size_t pixelBytes = bits / 8;
    const std::size_t stride = (static_cast<std::size_t>(width) * pixelBytes + 3) & ~std::size_t(3);
    if (offset > size || (size - offset) / stride < static_cast<std::size_t>(height))
        return false;
    // Rows top first, each pixel blue, green, red, 255: the layout the texture reader takes.
    out.assign(8 + static_cast<std::size_t>(width) * height * 4, 0);
    std::memcpy(out.data(), &width, 4);
    std::memcpy(out.data() + 4, &height, 4);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::int32_t row =
            storedHeight > 0 ? height - 1 - y : y; // positive heights are stored bottom first
        const unsigned char *in = data + offset + static_cast<std::size_t>(row) * stride;
        unsigned char *to = out.data() + 8 + static_cast<std::size_t>(y) * width * 4;
        for (std::int32_t x = 0; x < width; ++x, in += pixelBytes, to += 4) {
            to[0] = in[0];
            to[1] = in[1];
            to[2] = in[2];
            to[3] = 0xff;
        }
    }
    return true;
}

bool loadRawResource(int number, std::vector<unsigned char> &out)
{
    QFile file(resourceName("rcdata", number));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    out.assign(bytes.begin(), bytes.end());
    return true;
}

std::string executablePath()
{
    // The whole path, however long: cutting it at a fixed length would put
    // settings.ini into some other directory.
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string appDirectory()
{
    const std::string path = executablePath();
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::uint32_t tickCount()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

namespace {
void (*cursorMover)(int, int) = nullptr;
}

void setCursorMover(void (*mover)(int x, int y)) { cursorMover = mover; }

void setCursorPos(int x, int y)
{
    if (cursorMover)
        cursorMover(x, y);
}

std::string processorName() { return findValue("/proc/cpuinfo", "model name", ':'); }

unsigned long processorThreadCount()
{
    long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<unsigned long>(count) : std::thread::hardware_concurrency();
}

std::string systemVendor() { return readFirstLine("/sys/class/dmi/id/sys_vendor"); }

std::string systemProduct() { return readFirstLine("/sys/class/dmi/id/product_name"); }

std::string operatingSystemName()
{
    std::string name = findValue("/etc/os-release", "PRETTY_NAME", '=');
    if (name.empty()) {
        struct utsname info;
        if (::uname(&info) == 0)
            name = std::string(info.sysname) + " " + info.release;
    }
    return name;
}

MemoryStatus memoryStatus()
{
    MemoryStatus status;
    status.totalPhys = kilobytes("/proc/meminfo", "MemTotal");
    status.availPhys = kilobytes("/proc/meminfo", "MemAvailable");
    if (status.totalPhys) {
        status.systemValid = true;
        status.totalPageFile = status.totalPhys + kilobytes("/proc/meminfo", "SwapTotal");
        status.availPageFile = status.availPhys + kilobytes("/proc/meminfo", "SwapFree");
    }
    // The process's address space: its limit (or the 47-bit user space) and what is mapped.
    struct rlimit limit;
    unsigned long long space = 1ull << 47;
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        space = limit.rlim_cur;
    unsigned long long mapped = kilobytes("/proc/self/status", "VmSize");
    status.totalVirtual = space;
    status.availVirtual = mapped < space ? space - mapped : 0;

    struct rusage usage;
    if (::getrusage(RUSAGE_SELF, &usage) == 0) {
        status.processValid = true;
        status.pageFaults = static_cast<unsigned long>(usage.ru_minflt + usage.ru_majflt);
    }
    status.workingSet = kilobytes("/proc/self/status", "VmRSS");
    status.peakWorkingSet = kilobytes("/proc/self/status", "VmHWM");
    status.pageFileUsage = kilobytes("/proc/self/status", "VmData");
    status.peakPageFileUsage = std::max(status.pageFileUsage, kilobytes("/proc/self/status", "VmPeak"));
    return status;
}

int virtualKey(int key)
{
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key; // Qt numbers letters and digits by their upper-case ASCII code, as the key codes do
    switch (key) {
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    default: return 0;
    }
}

std::string CGamePathResolver::resolve(const std::string &path)
{
    const std::string native = shownPath(path);
    if (native.empty() || exists(native))
        return native;
    auto known = resolved.find(path);
    if (known != resolved.end()) {
        if (exists(known->second))
            return known->second;
        resolved.erase(known); // renamed or removed since: look again
    }

    // Component by component, each matched exactly or else without regard to case. A
    // backslash is a separator as the game writes paths, but on Linux it may also be
    // part of a name ("odd\\dir"): when a component is nowhere to be found, it is tried
    // once more joined to the next one by a backslash.
    const std::vector<std::string> parts = pathParts(path);
    std::string current = path[0] == '/' || path[0] == '\\' ? "/" : "";
    bool any = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string part = parts[i];
        if (part.empty() || part == ".")
            continue;
        auto join = [&current](const std::string &name) {
            return current.empty() || current.back() == '/' ? current + name : current + "/" + name;
        };
        std::string found;
        for (std::size_t next = i;; ++next) {
            if (part == ".." || exists(join(part))) {
                found = part;
            } else {
                found = find(current.empty() ? "." : current, lowerCase(part));
            }
            if (!found.empty() || next + 1 >= parts.size()) {
                i = next;
                break;
            }
            part += "\\" + parts[next + 1];
        }
        if (found.empty())
            return native; // let the caller's open fail on the path it asked for
        current = join(found);
        any = true;
    }
    if (!any)
        return native;
    resolved[path] = current;
    return current;
}

void CGamePathResolver::clear()
{
    resolved.clear();
    listings.clear();
}

std::string CGamePathResolver::find(const std::string &directory, const std::string &lowerName)
{
    struct stat facts;
    const bool present = ::stat(directory.c_str(), &facts) == 0;
    auto known = listings.find(directory);
    // A folder changes its modification time when a name is added, removed or
    // renamed in it; only then is it listed again. The clock behind that time moves in
    // ticks of a few milliseconds, so a listing taken within a second of the folder's
    // last change may have missed a change made in the same tick: a name missing from
    // such a listing is looked for once more.
    if (known != listings.end() && present && known->second.modified.tv_sec == facts.st_mtim.tv_sec &&
        known->second.modified.tv_nsec == facts.st_mtim.tv_nsec) {
        auto match = known->second.names.find(lowerName);
        if (match != known->second.names.end())
            return match->second;
        if (known->second.listedAt > facts.st_mtim.tv_sec + 1)
            return std::string();
    }
    Listing &listing = listings[directory];
    listing.names.clear();
    listing.modified = present ? facts.st_mtim : timespec{};
    listing.listedAt = std::time(nullptr);
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        // Two names that differ only in case: keep the first in sorted order, so the pick is stable.
        std::string key = lowerCase(name);
        auto existing = listing.names.find(key);
        if (existing == listing.names.end() || name < existing->second)
            listing.names[key] = name;
    }
    auto match = listing.names.find(lowerName);
    return match == listing.names.end() ? std::string() : match->second;
}

} // namespace platform

platform::FileRead platform::CFileBytes::open(const std::string &path, std::uint64_t limit)
{
    bytes.reset();
    adopted.clear();
    length = 0;
    claimed = 0;
    // Without blocking: opening a pipe for reading would otherwise wait for a writer.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Failed;
    struct stat facts;
    FileRead result = FileRead::Whole;
    if (::fstat(descriptor, &facts) != 0)
        result = FileRead::Failed;
    else if (!S_ISREG(facts.st_mode))
        result = FileRead::NotRegular;
    else if (static_cast<std::uint64_t>(facts.st_size) > limit)
        result = FileRead::TooLarge;
    if (result != FileRead::Whole) {
        claimed = result == FileRead::TooLarge ? static_cast<std::uint64_t>(facts.st_size) : 0;
        ::close(descriptor);
        return result;
    }
    claimed = static_cast<std::uint64_t>(facts.st_size);
    // Not zero-filled first: every byte kept is read from the file.
    bytes.reset(new unsigned char[claimed ? claimed : 1]);
    // In slices, so that a long job reading a large file (a city's scene.4ds) can say
    // between them that it is alive.
    constexpr std::uint64_t SLICE = 4u << 20;
    while (length < claimed) {
        CProgress::tick();
        const ssize_t got = ::pread(descriptor, bytes.get() + length, std::min(claimed - length, SLICE),
                                    static_cast<off_t>(length));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result = FileRead::Failed;
            break;
        }
        if (got == 0) {
            result = FileRead::CutShort;
            break;
        }
        length += static_cast<std::size_t>(got);
    }
    ::close(descriptor);
    if (result == FileRead::Failed) {
        bytes.reset();
        length = 0;
    }
    return result;
}

bool platform::liesInside(const std::string &path, const std::string &folder)
{
    char *realFile = ::realpath(path.c_str(), nullptr);
    char *realFolder = ::realpath(folder.c_str(), nullptr);
    bool inside = false;
    if (realFile && realFolder) {
        std::string base = realFolder;
        if (base.empty() || base.back() != '/')
            base += '/';
        inside = std::strncmp(realFile, base.c_str(), base.size()) == 0;
    }
    std::free(realFile);
    std::free(realFolder);
    return inside;
}

void platform::returnFreedMemory() { ::malloc_trim(0); }
