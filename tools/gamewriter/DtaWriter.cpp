/*
 * Builds an ISD0 archive in memory. write() leaves room for the main header, appends a header, a
 * name and data blocks for each file, then a sorted table of rows pointing back at them, and fills
 * in the main header last, once the table's place and size are known. Blocks may be shrunk by
 * packBlock and encrypted by crypt. Each crypt call starts its key stream afresh, so a reader must
 * decrypt the same pieces that were encrypted here.
 */
#include "tools/gamewriter/DtaWriter.h"

#include <algorithm>
#include <cstring>

namespace gamewriter::dta {

namespace {

void put32(std::vector<std::uint8_t> &out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void put16(std::vector<std::uint8_t> &out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
// Changes only ASCII letters; other bytes stay as they are. The stored name, its sum and its table
// row are all made from this form.
std::string upper(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

// XORs the data in place with an 8-byte stream, the low byte of a first and b from byte 4 on,
// repeating from byte 8. Running it again with the same keys restores the data.
void crypt(std::uint8_t *data, std::size_t count, std::uint32_t k1, std::uint32_t k2)
{
    const std::uint32_t a = k1 ^ 0x39475694u, b = k2 ^ 0x34985762u;
    std::uint8_t stream[8];
    for (int i = 0; i < 4; ++i) {
        stream[i] = static_cast<std::uint8_t>(a >> (8 * i));
        stream[4 + i] = static_cast<std::uint8_t>(b >> (8 * i));
    }
    for (std::size_t i = 0; i < count; ++i)
        data[i] ^= stream[i & 7];
}

// Packs a block greedily into literals, back references and byte runs. Each group of up to 16
// items follows a two-byte flag word, high byte first, whose top bit belongs to the first item; a
// set bit means a reference or a run. Empty input gives empty output.
std::vector<std::uint8_t> packBlock(const std::uint8_t *data, std::size_t count)
{
    std::vector<std::uint8_t> out;
    std::vector<std::int32_t> last(1 << 14, -1); // last position of each 3-byte hash
    std::size_t flagAt = 0;
    // Starts as a full group, so the first item opens a flag word.
    int items = 16;
    unsigned flags = 0;
    // Must be called before the item's own bytes are pushed, since it may first insert a new flag
    // word. The finished word is patched in at flagAt when the next one opens, or at the end.
    auto item = [&](bool reference) {
        if (items == 16) {
            if (!out.empty()) {
                out[flagAt] = static_cast<std::uint8_t>(flags >> 8);
                out[flagAt + 1] = static_cast<std::uint8_t>(flags);
            }
            flagAt = out.size();
            out.push_back(0);
            out.push_back(0);
            items = 0;
            flags = 0;
        }
        if (reference)
            flags |= 1u << (15 - items);
        ++items;
    };
    auto hash = [&](std::size_t i) {
        return ((data[i] << 6) ^ (data[i + 1] << 3) ^ data[i + 2]) & ((1 << 14) - 1);
    };
    std::size_t i = 0;
    while (i < count) {
        std::size_t run = 1;
        // The cap of 4111 keeps run - 16 within 12 bits, so the second byte of a run has a zero
        // upper half and reads as distance 0.
        while (i + run < count && run < 4111 && data[i + run] == data[i])
            ++run;
        std::size_t bestLength = 0, bestDistance = 0;
        if (i + 3 <= count) {
            const int h = hash(i);
            const std::int32_t candidate = last[h];
            // The distance has to fit 12 bits. Different bytes can share a hash, so the match is
            // compared byte by byte; it stops at 18 because length - 3 gets 4 bits.
            if (candidate >= 0 && i - static_cast<std::size_t>(candidate) <= 4095) {
                std::size_t length = 0;
                while (length < 18 && i + length < count && data[candidate + length] == data[i + length])
                    ++length;
                if (length >= 3) {
                    bestLength = length;
                    bestDistance = i - static_cast<std::size_t>(candidate);
                }
            }
            // Stored after the lookup, or the position would find itself at distance 0, the mark
            // of a run.
            last[h] = static_cast<std::int32_t>(i);
        }
        std::size_t step = 1;
        if (run >= 19 && run > bestLength) {
            item(true);
            // A run of 300 gives n = 284 = 0x011c, written as 00 01 1c and the repeated byte.
            const std::size_t n = run - 16;
            out.push_back(0);
            out.push_back(static_cast<std::uint8_t>(n >> 8));
            out.push_back(static_cast<std::uint8_t>(n));
            out.push_back(data[i]);
            step = run;
        } else if (bestLength >= 3) {
            item(true);
            // Distance 100 and length 5 become 06 42: 100 >> 4 = 6, then 4 in the upper half and 5
            // - 3 = 2 in the lower.
            out.push_back(static_cast<std::uint8_t>(bestDistance >> 4));
            out.push_back(static_cast<std::uint8_t>((bestDistance & 15) << 4 | (bestLength - 3)));
            step = bestLength;
        } else {
            item(false);
            out.push_back(data[i]);
        }
        // Positions skipped by a reference or run are recorded too, so later data can match inside
        // them. The bound keeps the three hashed bytes within the block.
        for (std::size_t k = 1; k < step && i + k + 3 <= count; ++k)
            last[hash(i + k)] = static_cast<std::int32_t>(i + k);
        i += step;
    }
    if (!out.empty()) {
        out[flagAt] = static_cast<std::uint8_t>(flags >> 8);
        out[flagAt + 1] = static_cast<std::uint8_t>(flags);
    }
    return out;
}

std::vector<std::uint8_t> write(const std::vector<File> &files, const Options &options)
{
    struct Row {
        std::uint16_t sum = 0, length = 0;
        std::uint32_t headerOffset = 0, dataOffset = 0;
        std::string name;
    };
    std::vector<Row> rows;
    std::vector<std::uint8_t> out = {'I', 'S', 'D', '0'};
    const std::size_t headerAt = out.size();
    // Space for the main header, overwritten at the end.
    out.resize(out.size() + 16);
    // At least 1, as a zero size would divide by zero below and never advance the block loop.
    const std::uint32_t blockSize =
        std::max<std::uint32_t>(1, std::min<std::uint32_t>(options.blockSize, 32768));

    for (const File &file : files) {
        Row row;
        row.name = upper(file.name);
        row.length = static_cast<std::uint16_t>(row.name.size());
        for (unsigned char c : row.name)
            row.sum = static_cast<std::uint16_t>(row.sum + c);
        row.headerOffset = static_cast<std::uint32_t>(out.size());
        // Rounds up: 10 bytes in blocks of 4 make 3 blocks. An empty file has 0 blocks and no
        // data.
        const std::uint32_t blocks =
            static_cast<std::uint32_t>((file.bytes.size() + blockSize - 1) / blockSize);
        std::vector<std::uint8_t> header;
        put32(header, 0);
        put32(header, 0);
        put32(header, 0x5a1c3e00u); // a time stamp: 1 January 2002 or so
        put32(header, 0x01c19300u);
        put32(header, static_cast<std::uint32_t>(file.bytes.size()));
        put32(header, blocks);
        // The low bits hold the name length including its final zero; the top bit tells whether
        // the blocks are encrypted.
        put16(header,
              static_cast<std::uint16_t>((row.name.size() + 1) | (options.encryptBlocks ? 0x8000u : 0u)));
        // The fields above take 26 bytes; zeros fill the rest.
        header.resize(32, 0);
        crypt(header.data(), header.size(), options.k1, options.k2);
        out.insert(out.end(), header.begin(), header.end());
        std::vector<std::uint8_t> name(row.name.begin(), row.name.end());
        name.push_back(0);
        crypt(name.data(), name.size(), options.k1, options.k2);
        out.insert(out.end(), name.begin(), name.end());
        row.dataOffset = static_cast<std::uint32_t>(out.size());

        for (std::size_t start = 0; start < file.bytes.size(); start += blockSize) {
            const std::size_t count = std::min<std::size_t>(blockSize, file.bytes.size() - start);
            // The leading byte says how the block is stored: 0 as is, 1 packed. It is encrypted
            // with the data and counted in the block size, while the size itself is written plain.
            std::vector<std::uint8_t> block = {0};
            std::vector<std::uint8_t> packed;
            if (options.pack)
                packed = packBlock(file.bytes.data() + start, count);
            // Packing must save at least one byte, otherwise the raw bytes are kept.
            if (options.pack && packed.size() < count) {
                block[0] = 1;
                block.insert(block.end(), packed.begin(), packed.end());
            } else {
                block.insert(block.end(), file.bytes.begin() + static_cast<std::ptrdiff_t>(start),
                             file.bytes.begin() + static_cast<std::ptrdiff_t>(start + count));
            }
            if (options.encryptBlocks)
                crypt(block.data(), block.size(), options.k1, options.k2);
            put32(out, static_cast<std::uint32_t>(block.size()));
            out.insert(out.end(), block.begin(), block.end());
        }
        rows.push_back(row);
    }

    // The key equals the first four bytes of a table row read as one little-endian number. Equal
    // keys keep their input order, and the offsets in the rows stay valid because only the rows
    // move.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        return (static_cast<std::uint32_t>(a.length) << 16 | a.sum) <
               (static_cast<std::uint32_t>(b.length) << 16 | b.sum);
    });
    std::vector<std::uint8_t> table;
    for (const Row &row : rows) {
        put16(table, row.sum);
        put16(table, row.length);
        put32(table, row.headerOffset);
        put32(table, row.dataOffset);
        char tail[16] = {};
        // Keeps the last 16 characters: a 20-character name starts at 4. Shorter names are filled
        // with zeros, and one of 16 or more has no final zero.
        const std::size_t from = row.name.size() > 16 ? row.name.size() - 16 : 0;
        std::memcpy(tail, row.name.data() + from, row.name.size() - from);
        table.insert(table.end(), tail, tail + 16);
    }
    // The stream runs on across rows. A row is 28 bytes, so the second one starts at stream byte
    // 4, not 0.
    crypt(table.data(), table.size(), options.k1, options.k2);
    const std::uint32_t tableOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), table.begin(), table.end());

    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(rows.size()));
    put32(header, tableOffset);
    put32(header, static_cast<std::uint32_t>(table.size()));
    put32(header, 0);
    crypt(header.data(), header.size(), options.k1, options.k2);
    // Replaces the reserved bytes in place, so the offsets recorded earlier still hold.
    std::copy(header.begin(), header.end(), out.begin() + static_cast<std::ptrdiff_t>(headerAt));
    return out;
}

} // namespace gamewriter::dta
