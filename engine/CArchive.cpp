#include "engine/CArchive.h"

#include "engine/ByteReader.h"
#include "engine/TextHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::uint32_t MAGIC = 0x30445349; // "ISD0"
const std::uint32_t KEY_MASK_1 = 0x39475694, KEY_MASK_2 = 0x34985762;
const std::size_t ENTRY_BYTES = 28, HEADER_BYTES = 32;
const std::size_t BLOCK_OUTPUT = 32768;
// As for loose files: no game file comes near it.
const std::uint32_t MAX_FILE_SIZE = 1u << 30;
// The longest single step of the LZ code: a run of ((15 << 8) | 255) + 16 bytes.
const std::size_t LONGEST_STEP = 4111;

std::string upper(const std::string &text) { return asciiUpper(text); }

// The archive's name without folder and ".dta", upper case.
std::string archiveTitle(const std::string &name)
{
    std::string title = fileNameOf(name);
    const std::string up = upper(title);
    if (up.size() > 4 && up.compare(up.size() - 4, 4, ".DTA") == 0)
        title.resize(title.size() - 4);
    return upper(title);
}

} // namespace

bool knownArchiveKeys(const std::string &archiveName, CArchiveKeys &keys)
{
    static const struct {
        const char *name;
        std::uint32_t k1, k2;
    } table[] = {
        {"A8", 0x6A63FA71, 0xEC45D8CE}, {"B8", 0x79E21CDB, 0xB60F823F}, {"A2", 0x1417D340, 0xB6399E19},
        {"A6", 0x728E2DB9, 0x5055DA68}, {"A0", 0x7F3D9B74, 0xEC48FE17}, {"AB", 0x7F3D9B74, 0xEC48FE17},
        {"A1", 0xE7375F59, 0x0900210E}, {"A3", 0xA94B8D3C, 0x771F3888}, {"A4", 0xA94B8D3C, 0x771F3888},
        {"AC", 0xA94B8D3C, 0x771F3888}, {"AA", 0xD4AD90C6, 0x67DA216E}, {"A5", 0x4F4BB0C6, 0xEA340420},
        {"A7", 0xF4F03A72, 0xE266FE62}, {"A9", 0x959D1117, 0x5B763446}};
    const std::string title = archiveTitle(archiveName);
    for (const auto &row : table) {
        if (title == row.name) {
            keys.k1 = row.k1;
            keys.k2 = row.k2;
            return true;
        }
    }
    return false;
}

bool parseArchiveKeys(const std::string &text, CArchiveKeys &keys)
{
    std::uint32_t values[2] = {};
    int found = 0;
    std::size_t i = 0;
    while (i < text.size() && found < 2) {
        while (i < text.size() &&
               (text[i] == ' ' || text[i] == '\t' || text[i] == ',' || text[i] == ';' || text[i] == ':'))
            ++i;
        if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
            i += 2;
        std::uint64_t value = 0;
        int digits = 0;
        for (; i < text.size(); ++i, ++digits) {
            const char c = text[i];
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (digit < 0)
                break;
            value = value * 16 + static_cast<std::uint64_t>(digit);
            if (value > 0xffffffffu)
                return false;
        }
        if (digits == 0)
            return false;
        values[found++] = static_cast<std::uint32_t>(value);
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (found != 2 || i != text.size())
        return false;
    keys.k1 = values[0];
    keys.k2 = values[1];
    return true;
}

const std::vector<std::string> &archiveSearchOrder()
{
    static const std::vector<std::string> order = {"A8", "B8", "A2", "A6", "A0", "A1", "A3",
                                                   "AC", "A4", "AA", "A5", "A7", "A9", "AB"};
    return order;
}

std::string normalisedArchiveName(const std::string &name)
{
    // "MODELS\\.\\DOT.4DS" and "MODELS\\\\DOUBLE.4DS" name the same files as without the
    // "." or the doubled separator: one form, so that listing and reading agree.
    std::string out;
    out.reserve(name.size());
    for (const std::string &part : pathParts(name)) {
        if (part.empty() || part == ".")
            continue;
        if (!out.empty())
            out += '\\';
        out += part;
    }
    return out;
}

std::string archiveKey(const std::string &name) { return shownPath(asciiLower(normalisedArchiveName(name))); }

int unpackArchiveBlock(const unsigned char *in, std::size_t count, unsigned char *out)
{
    // `out` has room for a whole block; a step is checked before it is written, so a
    // damaged block can never write past it.
    std::size_t p = 0, written = 0;
    while (p < count) {
        if (p + 2 > count)
            return -1;
        const unsigned flags = static_cast<unsigned>(in[p] << 8 | in[p + 1]);
        p += 2;
        for (int bit = 15; bit >= 0 && p < count; --bit) {
            if (!(flags >> bit & 1u)) {
                if (written >= BLOCK_OUTPUT)
                    return -1;
                out[written++] = in[p++];
                continue;
            }
            if (p + 2 > count)
                return -1;
            const unsigned b0 = in[p], b1 = in[p + 1];
            p += 2;
            const std::size_t distance = b0 << 4 | b1 >> 4;
            const unsigned n = b1 & 15u;
            if (distance != 0) {
                const std::size_t length = n + 3;
                if (distance > written || written + length > BLOCK_OUTPUT)
                    return -1;
                // Byte by byte: the source may overlap what is being written.
                const unsigned char *from = out + written - distance;
                for (std::size_t k = 0; k < length; ++k)
                    out[written + k] = from[k];
                written += length;
            } else {
                if (p + 2 > count)
                    return -1;
                const std::size_t length = ((n << 8) | in[p]) + 16;
                const unsigned char value = in[p + 1];
                p += 2;
                if (written + length > BLOCK_OUTPUT)
                    return -1;
                std::memset(out + written, value, length);
                written += length;
            }
        }
    }
    static_assert(LONGEST_STEP < BLOCK_OUTPUT, "a step fits a block");
    return static_cast<int>(written);
}

CArchive::~CArchive()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

bool CArchive::readAt(std::uint64_t offset, void *destination, std::size_t count) const
{
    if (offset > fileSize || count > fileSize - offset)
        return false;
    unsigned char *out = static_cast<unsigned char *>(destination);
    while (count > 0) {
        const ssize_t got = ::pread(descriptor, out, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false; // cut short since it was opened
        out += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

void CArchive::decrypt(unsigned char *data, std::size_t count) const
{
    std::size_t i = 0;
    std::uint64_t word = 0;
    std::memcpy(&word, stream, 8);
    for (; i + 8 <= count; i += 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, data + i, 8);
        chunk ^= word;
        std::memcpy(data + i, &chunk, 8);
    }
    for (; i < count; ++i)
        data[i] ^= stream[i & 7];
}

std::string CArchive::fail(const CArchiveEntry &entry, const std::string &what) const
{
    return "ERROR: Archive: \"" + name + "\", File: \"" + entry.name + "\": " + what + "!";
}

bool CArchive::open(const std::string &path, const CArchiveKeys &keys, std::vector<std::string> &errors)
{
    name = fileNameOf(path);
    entries.clear();
    index.clear();
    if (descriptor >= 0)
        ::close(descriptor);
    auto refuse = [&](const std::string &what) {
        errors.push_back("ERROR: Archive: \"" + name + "\": " + what + "!");
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
        return false;
    };
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return refuse("Unable to open");
    struct stat facts;
    if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode))
        return refuse("Not a regular file");
    fileSize = static_cast<std::uint64_t>(facts.st_size);

    const std::uint32_t k1 = keys.k1 ^ KEY_MASK_1, k2 = keys.k2 ^ KEY_MASK_2;
    for (int i = 0; i < 4; ++i) {
        stream[i] = static_cast<unsigned char>(k1 >> (8 * i));
        stream[4 + i] = static_cast<unsigned char>(k2 >> (8 * i));
    }

    unsigned char head[20];
    if (!readAt(0, head, sizeof(head)))
        return refuse("Too short to be an archive");
    if (CBytes(head, 4).u32() != MAGIC)
        return refuse("Not an ISD0 archive");
    decrypt(head + 4, 16);
    CBytes fields(head + 4, 16);
    const std::uint32_t fileCount = fields.u32(), tableOffset = fields.u32(), tableSize = fields.u32();
    if (static_cast<std::uint64_t>(fileCount) * ENTRY_BYTES != tableSize)
        return refuse("File table size does not match its file count (wrong keys?)");
    if (static_cast<std::uint64_t>(tableOffset) + tableSize > fileSize)
        return refuse("File table lies outside the archive (wrong keys?)");
    std::vector<unsigned char> table(tableSize);
    if (!readAt(tableOffset, table.data(), table.size()))
        return refuse("Unable to read the file table");
    decrypt(table.data(), table.size());

    struct Candidate {
        CArchiveEntry entry;
        std::uint32_t headerOffset;
        std::uint16_t nameLength;
        std::uint32_t row;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(fileCount);
    for (std::uint32_t i = 0; i < fileCount; ++i) {
        CBytes row(table.data() + static_cast<std::size_t>(i) * ENTRY_BYTES, ENTRY_BYTES);
        row.skip(2);
        const std::uint16_t nameLength = row.u16();
        const std::uint32_t headerOffset = row.u32(), dataOffset = row.u32();
        const std::string tail = row.fixedText(16);
        CArchiveEntry entry;
        entry.name = tail; // until the header gives the whole name
        const std::string which = "file " + std::to_string(i + 1) + " (\"..." + tail + "\")";
        unsigned char header[HEADER_BYTES];
        if (nameLength < 1 || nameLength > 255) {
            errors.push_back("ERROR: Archive: \"" + name + "\": Name length " + std::to_string(nameLength) +
                             " of " + which + " is out of range!");
            continue;
        }
        if (!readAt(headerOffset, header, sizeof(header))) {
            errors.push_back("ERROR: Archive: \"" + name + "\": Header of " + which +
                             " lies outside the archive!");
            continue;
        }
        decrypt(header, sizeof(header));
        CBytes fixed(header, sizeof(header));
        fixed.skip(8);
        entry.timeStamp = fixed.get<decltype(entry.timeStamp)>();
        entry.size = fixed.u32();
        entry.blockCount = fixed.u32();
        entry.encrypted = (fixed.u16() & 0x8000u) != 0;
        char fullName[256];
        if (!readAt(static_cast<std::uint64_t>(headerOffset) + HEADER_BYTES, fullName, nameLength)) {
            errors.push_back("ERROR: Archive: \"" + name + "\": Name of " + which +
                             " lies outside the archive!");
            continue;
        }
        decrypt(reinterpret_cast<unsigned char *>(fullName), nameLength);
        entry.name = normalisedArchiveName(std::string(fullName, strnlen(fullName, nameLength)));
        if (entry.name.empty()) {
            errors.push_back("ERROR: Archive: \"" + name + "\": Name of " + which + " is empty!");
            continue;
        }
        entry.dataOffset = dataOffset;
        // Every block takes at least its 4-byte prefix.
        if (dataOffset > fileSize ||
            static_cast<std::uint64_t>(entry.blockCount) * 4 > fileSize - dataOffset) {
            errors.push_back(fail(entry, "Data lies outside the archive"));
            continue;
        }
        if (entry.size > MAX_FILE_SIZE) {
            errors.push_back(
                fail(entry, "File is larger than any game file (" + std::to_string(entry.size) + " bytes)"));
            continue;
        }
        if (static_cast<std::uint64_t>(entry.blockCount) * BLOCK_OUTPUT < entry.size) {
            errors.push_back(fail(entry, "File is larger than its blocks can hold"));
            continue;
        }
        candidates.push_back({std::move(entry), headerOffset, nameLength, i});
    }

    // Each file owns the bytes from its header up to the next file's header (or the
    // table, or the end): its name and blocks must lie there. Entries that point into
    // another's bytes would let one archive unpack the same blocks again and again.
    std::vector<std::uint64_t> boundaries{tableOffset, fileSize};
    std::map<std::uint32_t, std::size_t> firstAt;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        boundaries.push_back(candidates[i].headerOffset);
        firstAt.emplace(candidates[i].headerOffset, i);
    }
    std::sort(boundaries.begin(), boundaries.end());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        Candidate &c = candidates[i];
        CArchiveEntry &entry = c.entry;
        const std::size_t first = firstAt[c.headerOffset];
        if (first != i) {
            errors.push_back(fail(entry, "Table entry " + std::to_string(c.row + 1) +
                                             " shares its header with entry " +
                                             std::to_string(candidates[first].row + 1)));
            continue;
        }
        entry.spanEnd =
            *std::upper_bound(boundaries.begin(), boundaries.end(), std::uint64_t(c.headerOffset));
        const std::uint64_t ownStart =
            static_cast<std::uint64_t>(c.headerOffset) + HEADER_BYTES + c.nameLength;
        if (entry.dataOffset < ownStart ||
            entry.dataOffset + static_cast<std::uint64_t>(entry.blockCount) * 4 > entry.spanEnd) {
            errors.push_back(fail(entry, "Data lies outside the file's place in the archive"));
            continue;
        }
        const std::string key = archiveKey(entry.name);
        if (index.count(key))
            continue; // the first of two entries of one name wins, as in a search
        index.emplace(key, entries.size());
        entries.push_back(std::move(entry));
    }
    return true;
}

const CArchiveEntry *CArchive::find(const std::string &wanted) const
{
    auto found = index.find(archiveKey(wanted));
    return found == index.end() ? nullptr : &entries[found->second];
}

bool CArchive::read(const CArchiveEntry &entry, std::vector<unsigned char> &out, std::string &error) const
{
    out.clear();
    // Grown block by block: a damaged header may claim far more than its blocks hold.
    out.reserve(std::min<std::size_t>(entry.size, 16u << 20));
    const bool whole = readBlocks(
        entry,
        [&out](const unsigned char *data, std::size_t count) {
            out.insert(out.end(), data, data + count);
            return true;
        },
        error);
    if (!whole)
        out.clear();
    return whole;
}

bool CArchive::readBlocks(const CArchiveEntry &entry, const CBlockSink &sink, std::string &error) const
{
    if (descriptor < 0) {
        error = fail(entry, "Archive is not open");
        return false;
    }
    std::size_t written = 0;
    std::uint64_t position = entry.dataOffset;
    std::vector<unsigned char> block(0xffff);
    std::vector<unsigned char> unpacked(BLOCK_OUTPUT);
    for (std::uint32_t b = 0; b < entry.blockCount; ++b) {
        unsigned char prefix[4];
        if (position + 4 > entry.spanEnd || !readAt(position, prefix, 4)) {
            error = fail(entry, "Block " + std::to_string(b + 1) + " lies outside the archive");
            return false;
        }
        const std::size_t stored = CBytes(prefix, 4).u16();
        position += 4;
        if (position + stored > entry.spanEnd || !readAt(position, block.data(), stored)) {
            error = fail(entry, "Block " + std::to_string(b + 1) + " is longer than the bytes left");
            return false;
        }
        position += stored;
        if (stored == 0)
            continue;
        if (entry.encrypted)
            decrypt(block.data(), stored);
        const unsigned mode = block[0];
        const unsigned char *payload = block.data() + 1;
        std::size_t length = stored - 1;
        if (mode >= 8) {
            error = fail(entry, "Sound blocks are not supported");
            return false;
        }
        if (mode == 1) {
            const int got = unpackArchiveBlock(payload, length, unpacked.data());
            if (got < 0) {
                error = fail(entry, "Block " + std::to_string(b + 1) + " is damaged");
                return false;
            }
            payload = unpacked.data();
            length = static_cast<std::size_t>(got);
        } else if (length > BLOCK_OUTPUT) {
            error = fail(entry, "Block " + std::to_string(b + 1) + " holds more than 32768 bytes");
            return false;
        }
        if (length > entry.size - written) {
            error = fail(entry,
                         "Blocks hold more than the file's size of " + std::to_string(entry.size) + " bytes");
            return false;
        }
        written += length;
        if (length > 0 && !sink(payload, length))
            return true;
    }
    if (written != entry.size) {
        error = fail(entry, "Blocks hold " + std::to_string(written) + " of the file's " +
                                std::to_string(entry.size) + " bytes");
        return false;
    }
    return true;
}
