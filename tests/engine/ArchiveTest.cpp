#include "engine/CArchive.h"
#include "engine/CFilesystem.h"
#include "engine/CIni.h"
#include "engine/CLogger.h"
#include "tools/gamewriter/BmpWriter.h"
#include "tools/gamewriter/DtaWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;
using gamewriter::dta::File;
using gamewriter::dta::Options;

namespace {

std::string loggedText;

std::vector<std::uint8_t> bytesOf(const std::string &text) { return {text.begin(), text.end()}; }

// Text that packs well, noise that does not, long runs of one byte: every block mode.
std::vector<std::uint8_t> mixedBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out;
    const std::string words = "scene2.bin cache.bin models maps lightmap sector ";
    while (out.size() < size) {
        switch (random() % 3) {
        case 0:
            for (int i = 0; i < 200; ++i)
                out.push_back(static_cast<std::uint8_t>(words[random() % words.size()]));
            break;
        case 1:
            for (int i = 0; i < 300; ++i)
                out.push_back(static_cast<std::uint8_t>(random()));
            break;
        default: out.insert(out.end(), 16 + random() % 5000, static_cast<std::uint8_t>(random())); break;
        }
    }
    out.resize(size);
    return out;
}

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::path(testing::TempDir()) / ("archives_" + std::to_string(::getpid()) + "_" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root);
        loggedText.clear();
        log.callback = [](std::string line) { loggedText += line + "\n"; };
        log.mirrorToStderr = false;
        filesystem.init(&log);
        loggedText.clear();
    }
    void TearDown() override { fs::remove_all(root); }

    std::string writeArchive(const std::string &name, const std::vector<File> &files, Options options)
    {
        const std::string path = (root / name).string();
        EXPECT_TRUE(gamewriter::writeFile(path, gamewriter::dta::write(files, options)));
        return path;
    }
    static Options keysOf(const std::string &archive)
    {
        CArchiveKeys keys;
        EXPECT_TRUE(knownArchiveKeys(archive, keys));
        Options options;
        options.k1 = keys.k1;
        options.k2 = keys.k2;
        return options;
    }

    fs::path root;
    CLogger log;
    CFilesystem filesystem;
};

} // namespace

// Every block kind the game writes reads back byte for byte: stored and packed,
// encrypted or not, empty files, files of many blocks, odd block sizes.
TEST_F(ArchiveTest, FilesReadBackExactlyInEveryLayout)
{
    const std::vector<File> files = {{"MODELS\\CRATE.4DS", mixedBytes(200000, 1)},
                                     {"maps\\empty.bmp", {}},
                                     {"MISSIONS\\FREERIDE\\SCENE2.BIN", mixedBytes(32768, 2)},
                                     {"MAPS\\A_VERY_LONG_TEXTURE_NAME_INDEED.BMP", mixedBytes(7, 3)}};
    const struct {
        bool pack, encrypt;
        std::uint32_t blockSize;
    } layouts[] = {{true, true, 32768}, {false, true, 32768}, {true, false, 32768}, {true, true, 1000}};
    for (const auto &layout : layouts) {
        Options options = keysOf("A2");
        options.pack = layout.pack;
        options.encryptBlocks = layout.encrypt;
        options.blockSize = layout.blockSize;
        const std::string path = writeArchive("A2.dta", files, options);
        CArchive archive;
        std::vector<std::string> errors;
        ASSERT_TRUE(archive.open(path, {options.k1, options.k2}, errors));
        EXPECT_TRUE(errors.empty()) << errors.front();
        ASSERT_EQ(archive.entries.size(), files.size());
        for (const File &file : files) {
            // Found whatever the case and the slash.
            std::string asked = file.name;
            for (char &c : asked)
                c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const CArchiveEntry *entry = archive.find(asked);
            ASSERT_NE(entry, nullptr) << file.name;
            std::vector<unsigned char> bytes;
            std::string error;
            ASSERT_TRUE(archive.read(*entry, bytes, error)) << error;
            EXPECT_TRUE(bytes == file.bytes)
                << file.name << " pack " << layout.pack << " block " << layout.blockSize;
        }
        EXPECT_EQ(archive.find("models/missing.4ds"), nullptr);
    }
}

TEST_F(ArchiveTest, LzCodesUnpackAsDescribed)
{
    unsigned char out[32768];
    // Flags 0x6000: literal 'a', a reference 1 byte back of 3 + 2 bytes, a run of
    // 16 + 0x010 bytes of 'z', then literals to the end of the payload.
    const unsigned char payload[] = {0x60, 0x00, 'a', 0x00, 0x12, 0x00, 0x00, 0x10, 'z', 'b', 'c'};
    const int count = unpackArchiveBlock(payload, sizeof(payload), out);
    ASSERT_EQ(count, 1 + 5 + 32 + 2);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), static_cast<std::size_t>(count)),
              "aaaaaa" + std::string(32, 'z') + "bc");
    // Damaged codes: a reference before the block's start, a cut-short reference,
    // a lone byte where a flag word belongs, more than 32,768 bytes.
    const unsigned char before[] = {0x80, 0x00, 0x00, 0x20};
    const unsigned char cut[] = {0x80, 0x00, 0x00};
    const unsigned char lone[] = {0x00, 0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h',
                                  'i',  'j',  'k', 'l', 'm', 'n', 'o', 'p', 0x00};
    std::vector<unsigned char> tooLong = {0xff, 0xff};
    for (int i = 0; i < 9; ++i) // nine runs of 4,111 bytes
        tooLong.insert(tooLong.end(), {0x00, 0x0f, 0xff, 'x'});
    // A reference one byte further back than what is written; the block's last byte
    // and one past it.
    const unsigned char oneBefore[] = {0x40, 0x00, 'a', 0x00, 0x20};
    EXPECT_EQ(unpackArchiveBlock(oneBefore, sizeof(oneBefore), out), -1);
    std::vector<unsigned char> full = {0xff, 0x00}; // eight runs, then a literal
    for (int i = 0; i < 8; ++i)                     // runs of 4,096: 32,768 bytes in all
        full.insert(full.end(), {0x00, 0x0f, 0xf0, 'x'});
    std::vector<unsigned char> room(32768 + 64, 0);
    EXPECT_EQ(unpackArchiveBlock(full.data(), full.size(), room.data()), 32768) << "exactly a block";
    full.push_back('y');
    EXPECT_EQ(unpackArchiveBlock(full.data(), full.size(), room.data()), -1) << "one byte past the block";
    EXPECT_EQ(room[32768], 0) << "nothing written past the block";
    EXPECT_EQ(unpackArchiveBlock(before, sizeof(before), out), -1);
    EXPECT_EQ(unpackArchiveBlock(cut, sizeof(cut), out), -1);
    EXPECT_EQ(unpackArchiveBlock(lone, sizeof(lone), out), -1);
    EXPECT_EQ(unpackArchiveBlock(tooLong.data(), tooLong.size(), out), -1);
}

TEST(ArchiveKeys, TableAndSettingsText)
{
    CArchiveKeys keys;
    ASSERT_TRUE(knownArchiveKeys("a2.DTA", keys));
    EXPECT_EQ(keys.k1, 0x1417D340u);
    EXPECT_EQ(keys.k2, 0xB6399E19u);
    ASSERT_TRUE(knownArchiveKeys("/games/mafia/AB.dta", keys));
    EXPECT_EQ(keys.k1, 0x7F3D9B74u);
    EXPECT_FALSE(knownArchiveKeys("A2_backup.dta", keys));
    const struct {
        const char *text;
        bool valid;
        std::uint32_t k1, k2;
    } cases[] = {{"1417D340 B6399E19", true, 0x1417D340, 0xB6399E19},
                 {"0x1417d340,0xb6399e19", true, 0x1417D340, 0xB6399E19},
                 {"  1 2  ", true, 1, 2},
                 {"1417D340", false, 0, 0},
                 {"1417D340 B6399E19 3", false, 0, 0},
                 {"123456789 1", false, 0, 0},
                 {"xyz abc", false, 0, 0}};
    for (const auto &c : cases) {
        CArchiveKeys parsed;
        EXPECT_EQ(parseArchiveKeys(c.text, parsed), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(parsed.k1, c.k1) << c.text;
            EXPECT_EQ(parsed.k2, c.k2) << c.text;
        }
    }
}

// Damage of every kind a careful reader checks for gives an error line naming the archive
// (and the file, where it is one file); the rest of the archive stays readable.
TEST_F(ArchiveTest, DamagedArchivesGiveErrorLinesAndNeverReadOutside)
{
    const Options options = keysOf("A6");
    const std::vector<File> files = {{"MAPS\\ONE.BMP", mixedBytes(70000, 4)},
                                     {"MAPS\\TWO.BMP", bytesOf("two")}};
    const std::vector<std::uint8_t> good = gamewriter::dta::write(files, options);
    auto openBytes = [&](const std::vector<std::uint8_t> &bytes, std::vector<std::string> &errors,
                         CArchive &archive) {
        const std::string path = (root / "A6.dta").string();
        gamewriter::writeFile(path, bytes);
        return archive.open(path, {options.k1, options.k2}, errors);
    };
    // Whole-archive damage: the archive is refused with one line.
    const struct {
        const char *what;
        std::vector<std::uint8_t> bytes;
        const char *line;
    } refused[] = {
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 10),
         "Too short to be an archive"},
        {"wrong magic",
         [&] {
             auto b = good;
             b[3] = '1';
             return b;
         }(),
         "Not an ISD0 archive"},
        {"table outside", std::vector<std::uint8_t>(good.begin(), good.end() - 20),
         "File table lies outside"},
    };
    for (const auto &c : refused) {
        CArchive archive;
        std::vector<std::string> errors;
        EXPECT_FALSE(openBytes(c.bytes, errors, archive)) << c.what;
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_EQ(errors[0].rfind(std::string("ERROR: Archive: \"A6.dta\": ") + c.line, 0), 0u) << errors[0];
    }
    CArchive wrongKeys;
    std::vector<std::string> errors;
    const std::string path = (root / "A6.dta").string();
    gamewriter::writeFile(path, good);
    EXPECT_FALSE(wrongKeys.open(path, {1, 2}, errors)) << "other keys decrypt to nonsense";

    // One file's blocks damaged: that file fails with a line naming it, the other reads.
    CArchive archive;
    errors.clear();
    ASSERT_TRUE(openBytes(good, errors, archive));
    const std::size_t oneData = archive.find("maps/one.bmp")->dataOffset;
    const std::size_t twoData = archive.find("maps/two.bmp")->dataOffset;
    const struct {
        const char *what;
        const char *file, *other;
        std::size_t at;
        std::uint8_t value;
        bool modeByte;
        const char *line;
    } blocks[] = {{"block longer than the bytes left", "MAPS\\TWO.BMP", "maps/one.bmp", twoData, 0xff, false,
                   "Block 1 is longer than the bytes left"},
                  {"sound block", "MAPS\\ONE.BMP", "maps/two.bmp", oneData + 4, 8, true,
                   "Sound blocks are not supported"},
                  {"file larger than its blocks", "MAPS\\TWO.BMP", "maps/one.bmp", twoData + 4, 1, true,
                   "Blocks hold 1 of the file's 3 bytes"}};
    for (const auto &c : blocks) {
        std::vector<std::uint8_t> bytes = good;
        std::uint8_t value = c.value;
        if (c.modeByte) // the mode byte is encrypted with the first byte of the key stream
            gamewriter::dta::crypt(&value, 1, options.k1, options.k2);
        else
            bytes[c.at + 1] = c.value;
        bytes[c.at] = value;
        CArchive damaged;
        std::vector<std::string> lines;
        ASSERT_TRUE(openBytes(bytes, lines, damaged)) << c.what;
        std::vector<unsigned char> out;
        std::string error;
        EXPECT_FALSE(damaged.read(*damaged.find(c.file), out, error)) << c.what;
        EXPECT_EQ(error, std::string("ERROR: Archive: \"A6.dta\", File: \"") + c.file + "\": " + c.line + "!")
            << c.what;
        EXPECT_TRUE(damaged.read(*damaged.find(c.other), out, error)) << c.what;
    }
}

// An archive whose table points several files at one file's bytes (its blocks, or its
// header) would unpack the same blocks again and again: only the file that owns them
// stays; a file's blocks never run into the next file's bytes.
TEST_F(ArchiveTest, FilesThatShareAnotherFilesBytesAreRefused)
{
    const Options options = keysOf("A2");
    const std::vector<File> files = {{"MODELS\\A.4DS", mixedBytes(70000, 7)},
                                     {"MODELS\\B.4DS", mixedBytes(5000, 8)},
                                     {"MODELS\\C.4DS", mixedBytes(5000, 9)}};
    const std::vector<std::uint8_t> good = gamewriter::dta::write(files, options);
    auto u32At = [](const std::vector<std::uint8_t> &b, std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    std::vector<std::uint8_t> head(good.begin() + 4, good.begin() + 20);
    gamewriter::dta::crypt(head.data(), head.size(), options.k1, options.k2);
    const std::uint32_t count = u32At(head, 0), tableOffset = u32At(head, 4);
    ASSERT_EQ(count, 3u);
    // Rows change within the decrypted table, which is encrypted again as one region.
    auto withRows = [&](const std::function<void(std::vector<std::uint8_t> & table)> &change) {
        std::vector<std::uint8_t> bytes = good;
        std::vector<std::uint8_t> table(bytes.begin() + tableOffset,
                                        bytes.begin() + tableOffset + count * 28);
        gamewriter::dta::crypt(table.data(), table.size(), options.k1, options.k2);
        change(table);
        gamewriter::dta::crypt(table.data(), table.size(), options.k1, options.k2);
        std::copy(table.begin(), table.end(), bytes.begin() + tableOffset);
        return bytes;
    };
    auto rowOf = [&](const std::vector<std::uint8_t> &table, const std::string &tail) {
        for (std::size_t r = 0; r < count; ++r)
            if (std::string(reinterpret_cast<const char *>(table.data() + r * 28 + 12)).rfind(tail, 0) == 0)
                return r * 28;
        ADD_FAILURE() << tail;
        return std::size_t(0);
    };
    const struct {
        const char *what;
        std::vector<std::uint8_t> bytes;
        const char *line;
    } cases[] = {
        {"data of B and C point at A's blocks", withRows([&](std::vector<std::uint8_t> &t) {
             const std::uint32_t aData = u32At(t, rowOf(t, "MODELS\\A") + 8);
             for (const char *other : {"MODELS\\B", "MODELS\\C"})
                 std::memcpy(t.data() + rowOf(t, other) + 8, &aData, 4);
         }),
         "Data lies outside the file's place in the archive"},
        {"B and C share A's header", withRows([&](std::vector<std::uint8_t> &t) {
             const std::size_t a = rowOf(t, "MODELS\\A");
             for (const char *other : {"MODELS\\B", "MODELS\\C"})
                 std::memcpy(t.data() + rowOf(t, other) + 4, t.data() + a + 4, 8);
         }),
         "shares its header with entry"},
    };
    for (const auto &c : cases) {
        const std::string path = (root / "A2.dta").string();
        gamewriter::writeFile(path, c.bytes);
        CArchive archive;
        std::vector<std::string> errors;
        ASSERT_TRUE(archive.open(path, {options.k1, options.k2}, errors)) << c.what;
        ASSERT_EQ(archive.entries.size(), 1u) << c.what;
        std::vector<unsigned char> out;
        std::string error;
        EXPECT_TRUE(archive.read(*archive.find("models/a.4ds"), out, error)) << error;
        EXPECT_EQ(out, files[0].bytes) << c.what;
        ASSERT_EQ(errors.size(), 2u) << c.what;
        for (const std::string &line : errors)
            EXPECT_NE(line.find(c.line), std::string::npos) << c.what << ": " << line;
    }
    // Blocks are read as they are unpacked; the reader may stop after the first.
    const std::string path = (root / "A2.dta").string();
    gamewriter::writeFile(path, good);
    CArchive archive;
    std::vector<std::string> errors;
    ASSERT_TRUE(archive.open(path, {options.k1, options.k2}, errors));
    std::vector<std::size_t> pieces;
    std::string error;
    EXPECT_TRUE(archive.readBlocks(
        *archive.find("models/a.4ds"),
        [&](const unsigned char *, std::size_t n) {
            pieces.push_back(n);
            return pieces.size() < 2;
        },
        error));
    EXPECT_EQ(pieces, (std::vector<std::size_t>{32768, 32768}));
}

// A name longer than the 255 bytes a name may have, and blocks that hold more than
// the file's size: the entry is refused, its neighbours stay readable.
TEST_F(ArchiveTest, NamesAndSizesOutOfBoundsAreRefused)
{
    const Options options = keysOf("A2");
    const std::vector<File> files = {{"MODELS\\A.4DS", mixedBytes(5000, 3)},
                                     {"MODELS\\B.4DS", bytesOf("bee")}};
    const std::vector<std::uint8_t> good = gamewriter::dta::write(files, options);
    auto u32At = [](const std::uint8_t *b) {
        std::uint32_t v;
        std::memcpy(&v, b, 4);
        return v;
    };
    std::vector<std::uint8_t> head(good.begin() + 4, good.begin() + 20);
    gamewriter::dta::crypt(head.data(), head.size(), options.k1, options.k2);
    const std::uint32_t tableOffset = u32At(head.data() + 4);
    std::vector<std::uint8_t> table(good.begin() + tableOffset, good.begin() + tableOffset + 2 * 28);
    gamewriter::dta::crypt(table.data(), table.size(), options.k1, options.k2);
    const std::size_t rowB =
        std::string(reinterpret_cast<const char *>(table.data() + 12), 16).find("B.4DS") != std::string::npos
            ? 0
            : 28;
    const std::string path = (root / "A2.dta").string();

    // The name length of B's row: 300.
    std::vector<std::uint8_t> longName = good, rows = table;
    rows[rowB + 2] = 300 & 0xff;
    rows[rowB + 3] = 300 >> 8;
    gamewriter::dta::crypt(rows.data(), rows.size(), options.k1, options.k2);
    std::copy(rows.begin(), rows.end(), longName.begin() + tableOffset);
    gamewriter::writeFile(path, longName);
    CArchive named;
    std::vector<std::string> errors;
    ASSERT_TRUE(named.open(path, {options.k1, options.k2}, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Name length 300"), std::string::npos) << errors[0];
    EXPECT_NE(named.find("models/a.4ds"), nullptr);

    // B's header says 1 byte; its block holds 3.
    std::vector<std::uint8_t> small = good;
    const std::uint32_t headerB = u32At(table.data() + rowB + 4);
    std::vector<std::uint8_t> header(small.begin() + headerB, small.begin() + headerB + 32);
    gamewriter::dta::crypt(header.data(), header.size(), options.k1, options.k2);
    header[16] = 1;
    gamewriter::dta::crypt(header.data(), header.size(), options.k1, options.k2);
    std::copy(header.begin(), header.end(), small.begin() + headerB);
    gamewriter::writeFile(path, small);
    CArchive sized;
    errors.clear();
    ASSERT_TRUE(sized.open(path, {options.k1, options.k2}, errors));
    std::vector<unsigned char> out;
    std::string error;
    EXPECT_FALSE(sized.read(*sized.find("models/b.4ds"), out, error));
    EXPECT_EQ(error, "ERROR: Archive: \"A2.dta\", File: \"MODELS\\B.4DS\": Blocks hold more than the file's "
                     "size of 1 bytes!");
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(sized.read(*sized.find("models/a.4ds"), out, error));
}

// The file service looks for a loose file first, then in the archives in the game's
// order; callers see the same bytes, sizes and read-past-end behaviour either way.
TEST_F(ArchiveTest, TheFileServiceReadsArchivesBehindLooseFiles)
{
    writeArchive("A2.dta",
                 {{"MODELS\\CRATE.4DS", bytesOf("crate from A2")}, {"MODELS\\BOTH.4DS", bytesOf("A2")}},
                 keysOf("A2"));
    writeArchive("a8.DTA", {{"MODELS\\BOTH.4DS", bytesOf("patched in A8")}}, keysOf("A8"));
    writeArchive("A1.dta", {{"MISSIONS\\FREERIDE\\SCENE2.BIN", bytesOf("mission")}}, keysOf("A1"));
    fs::create_directories(root / "maps");
    std::ofstream(root / "maps" / "loose.bmp") << "loose";
    writeArchive("A6.dta", {{"MAPS\\LOOSE.BMP", bytesOf("archived")}}, keysOf("A6"));
    // Names with a "." part or a doubled separator, as some tools write them.
    writeArchive("A3.dta",
                 {{"MODELS\\.\\DOT.4DS", bytesOf("dot")}, {"MODELS\\\\DOUBLE.4DS", bytesOf("double")}},
                 keysOf("A3"));

    const std::string data = root.string();
    filesystem.addDataFolder(data);
    EXPECT_EQ(loggedText, "");
    auto contents = [&](const std::string &path) {
        const int h = filesystem.open(path, OPEN_READ);
        if (!h)
            return std::string("(none)");
        std::string text(static_cast<std::size_t>(filesystem.size(h)), '\0');
        filesystem.read(h, text.data(), static_cast<int>(text.size()));
        filesystem.close(h, CLOSE_NORMAL);
        return text;
    };
    EXPECT_EQ(contents(data + "\\models\\Crate.4ds"), "crate from A2");
    EXPECT_EQ(contents(data + "\\models\\both.4ds"), "patched in A8") << "A8 comes before A2";
    EXPECT_EQ(contents(data + "/missions/freeride/scene2.bin"), "mission");
    EXPECT_EQ(contents(data + "\\maps\\loose.bmp"), "loose") << "a loose file comes first";
    EXPECT_EQ(contents(data + "\\models\\missing.4ds"), "(none)");
    EXPECT_EQ(contents(data + "/models/dot.4ds"), "dot");
    EXPECT_EQ(contents(data + "/models/double.4ds"), "double");
    EXPECT_EQ(contents(data + "\\models\\..\\missions\\freeride\\scene2.bin"), "(none)");

    // Reading past the end warns and zero-fills as for a disk file.
    const int h = filesystem.open(data + "\\models\\crate.4ds", OPEN_READ);
    char buffer[20];
    std::memset(buffer, 'x', sizeof(buffer));
    loggedText.clear();
    filesystem.read(h, buffer, 20);
    EXPECT_EQ(std::string(buffer, 20), std::string(20, '\0'));
    EXPECT_EQ(loggedText, "WARNING: Read beyond end of file: \"" + data + "\\models\\crate.4ds\"!\n");
    EXPECT_EQ(filesystem.tell(h), -1);

    // What the folder serves: loose files first, then each archive's own, the archives
    // themselves not among them.
    std::vector<std::string> served;
    for (const CServedFile &file : filesystem.servedFiles(data))
        served.push_back(file.path + " " + std::to_string(file.size) + " " + file.source);
    const std::vector<std::string> expected = {
        "maps/loose.bmp 5 loose",     "MODELS/BOTH.4DS 13 a8.DTA",
        "MODELS/CRATE.4DS 13 A2.dta", "MISSIONS/FREERIDE/SCENE2.BIN 7 A1.dta",
        "MODELS/DOT.4DS 3 A3.dta",    "MODELS/DOUBLE.4DS 6 A3.dta"};
    EXPECT_EQ(served, expected);
}

// A file whose first block shows already that it will be refused is served as that
// block alone: the rest of it is never unpacked.
TEST_F(ArchiveTest, AFileRefusedOnItsFirstBlockIsNotUnpackedFurther)
{
    std::vector<std::uint8_t> large(40u << 20, 0); // packs to a few kilobytes
    large[4] = 0x1c;                               // a header of another version
    std::vector<std::uint8_t> fine = large;
    fine[4] = 0x1d;
    writeArchive("A2.dta", {{"MODELS\\OTHER.4DS", large}, {"MODELS\\FINE.4DS", fine}}, keysOf("A2"));
    const std::string data = root.string();
    filesystem.addDataFolder(data);
    std::vector<std::string> asked;
    filesystem.needsRest = [&](const std::string &path, const unsigned char *head, std::size_t count) {
        asked.push_back(path);
        return count >= 5 && head[4] == 0x1d;
    };
    auto sizeOf = [&](const std::string &path) {
        const int h = filesystem.open(path, OPEN_READ);
        const int size = filesystem.size(h);
        filesystem.close(h, CLOSE_NORMAL);
        return size;
    };
    EXPECT_EQ(sizeOf(data + "/models/other.4ds"), 32768);
    EXPECT_EQ(sizeOf(data + "/models/fine.4ds"), static_cast<int>(fine.size()));
    EXPECT_EQ(asked, (std::vector<std::string>{data + "/models/other.4ds", data + "/models/fine.4ds"}));
}

// Other releases: keys given by archive name replace the table's.
TEST_F(ArchiveTest, KeysFromTheSettingsOpenOtherReleases)
{
    Options options;
    options.k1 = 0x01020304;
    options.k2 = 0x05060708;
    writeArchive("A2.dta", {{"MODELS\\X.4DS", bytesOf("x")}}, options);
    filesystem.addDataFolder(root.string());
    EXPECT_NE(loggedText.find("ERROR: Archive: \"A2.dta\""), std::string::npos) << loggedText;
    EXPECT_EQ(filesystem.open(root.string() + "/models/x.4ds", OPEN_READ), 0);
    loggedText.clear();
    filesystem.addDataFolder(root.string(), {{"A2", {0x01020304, 0x05060708}}});
    EXPECT_EQ(loggedText, "");
    EXPECT_GT(filesystem.open(root.string() + "/models/x.4ds", OPEN_READ), 0);

    // The same from the settings' [Archives] (any case, with or without ".dta"); a key
    // that is no pair is said once, however often the settings are taken.
    CFilesystem fresh;
    fresh.init(&log);
    CIni settings;
    settings.setValue("Archives", "a2.DTA", "0x01020304, 0x05060708");
    settings.setValue("Archives", "A6", "not keys");
    loggedText.clear();
    for (int i = 0; i < 3; ++i)
        fresh.addDataFolder(root.string(), settings);
    EXPECT_EQ(loggedText, "WARNING: Archives: \"A6\": Keys are not two hexadecimal numbers: \"not keys\"!\n");
    EXPECT_GT(fresh.open(root.string() + "/models/x.4ds", OPEN_READ), 0);
}
