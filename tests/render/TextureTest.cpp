#include "engine/CWorkers.h"
#include "engine/Platform.h"
#include "render/CMapsLoader.h"
#include "tests/render/RenderFixture.h"
#include "tools/gamewriter/BmpWriter.h"

#include <QImage>

#include <cstring>

using gamewriter::Bmp;

namespace {

// Palette entry i is the grey i, i, i. The step of 37 shares no factor with 256, so indices repeat
// only after 256 pixels and a pixel read from the wrong place shows up.
Bmp grey8(int width, int height)
{
    Bmp bmp;
    bmp.width = width;
    bmp.height = height;
    bmp.bitsPerPixel = 8;
    for (int i = 0; i < 256; ++i)
        bmp.palette.push_back(static_cast<std::uint32_t>(i * 0x010101));
    for (int i = 0; i < width * height; ++i)
        bmp.pixels.push_back(static_cast<std::uint32_t>((i * 37) % 256));
    return bmp;
}

// Channels step by 3, 5 and 7 per pixel, so swapped channels or shifted pixels do not match. The
// top byte starts at 0x80, which gives the 32-bit case an alpha that is neither 0 nor 255: pixel 1
// is 0x80030507.
Bmp rgb(int width, int height, std::uint16_t bits)
{
    Bmp bmp;
    bmp.width = width;
    bmp.height = height;
    bmp.bitsPerPixel = bits;
    for (int i = 0; i < width * height; ++i)
        bmp.pixels.push_back(0x80000000u | static_cast<std::uint32_t>(i * 0x030507));
    return bmp;
}

// The R, G, B, A the decoder should produce for pixel i of a written image.
std::vector<int> expectedPixel(const Bmp &bmp, int i)
{
    const std::uint32_t p = bmp.pixels[i];
    if (bmp.bitsPerPixel == 8) {
        const std::uint32_t c = bmp.palette[p];
        return {int((c >> 16) & 0xff), int((c >> 8) & 0xff), int(c & 0xff), -1};
    }
    // An alpha of -1 means it is not compared: below 32 bits the alpha comes from the colour key,
    // which ColourKeyAlpha covers.
    return {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff),
            bmp.bitsPerPixel == 32 ? int(p >> 24) : -1};
}

class TextureTest : public RenderFixture {
protected:
    std::string write(const std::string &name, const Bmp &bmp)
    {
        const std::string path = scratch(name);
        EXPECT_TRUE(gamewriter::writeFile(path, bmp.bytes()));
        return path;
    }
    std::string writeBytes(const std::string &name, const std::vector<std::uint8_t> &bytes)
    {
        const std::string path = scratch(name);
        EXPECT_TRUE(gamewriter::writeFile(path, bytes));
        return path;
    }
    // Returns 0 for a decoded image and 1 for a failure. The same CImage serves each call, so
    // results must be checked before the next decode.
    int decode(const std::string &path)
    {
        image.filesystem = &filesystem;
        return image.load(path, OPEN_READ);
    }
    CImage image;
};

} // namespace

TEST_F(TextureTest, EachDepthDecodesWithRowPadding)
{
    Bmp bitfields = rgb(5, 2, 16);
    bitfields.compression = 3;
    Bmp shifted = bitfields;
    shifted.masks = {0x001f, 0x07e0, 0xf800}; // blue high, red low
    shifted.pixels = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff, 0x808080, 0x102030, 0, 0, 0, 0};
    // BMP rows are padded to four bytes, and the widths are picked around that. At 8 bits, width 5
    // needs 3 bytes of padding and width 4 none; at 24 bits, width 3 is 9 bytes padded to 12. With
    // more than one row, padding that is not skipped would shift the second row.
    struct Case {
        Bmp bmp;
        const char *what;
    } cases[] = {{grey8(5, 3), "8 bits, width 5"},
                 {grey8(4, 2), "8 bits, width 4"},
                 {rgb(3, 3, 24), "24 bits, width 3"},
                 {rgb(7, 2, 24), "24 bits, width 7"},
                 {rgb(5, 2, 32), "32 bits, width 5"},
                 {rgb(3, 2, 16), "16 bits 5-5-5, width 3"},
                 {rgb(4, 2, 16), "16 bits 5-5-5, width 4"},
                 {bitfields, "16 bits 5-6-5 by its masks, width 5"},
                 {shifted, "16 bits, masks in another order"}};
    for (const Case &c : cases) {
        ASSERT_EQ(decode(write("depth.bmp", c.bmp)), 0) << c.what;
        ASSERT_EQ(image.width, unsigned(c.bmp.width)) << c.what;
        ASSERT_EQ(image.height, unsigned(c.bmp.height)) << c.what;
        EXPECT_EQ(image.channels, 4);
        for (int i = 0; i < c.bmp.width * c.bmp.height; ++i) {
            const std::vector<int> want = expectedPixel(c.bmp, i);
            // Five or six bits a channel keep a colour to within half a step.
            const int within = c.bmp.bitsPerPixel == 16 ? 4 : 0;
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(image.pixels[i * 4 + k], want[k], within)
                    << c.what << " pixel " << i << " channel " << k;
            if (want[3] >= 0) {
                ASSERT_EQ(image.pixels[i * 4 + 3], want[3]) << c.what << " pixel " << i;
            }
        }
    }
    // A good file of any of these kinds must decode without a line in the log.
    EXPECT_TRUE(loggedLines.empty());
}

TEST_F(TextureTest, ColourKeyAlpha)
{
    // 8 bits: within 5 of palette entry 0 is transparent.
    Bmp bmp;
    bmp.width = 4;
    bmp.height = 1;
    bmp.bitsPerPixel = 8;
    bmp.palette = {0x102030, 0x142434, 0x172737, 0xffffff};
    // In a BMP header a colour count of 0 stands for the full 256 entries, so a palette of four
    // has to state its size.
    bmp.colorsUsedOverride = 4;
    bmp.pixels = {0, 1, 2, 3};
    ASSERT_EQ(decode(write("key8.bmp", bmp)), 0);
    // Pixels are four bytes each with alpha last, so pixel i has its alpha at i * 4 + 3.
    EXPECT_EQ(image.pixels[3], 0);
    EXPECT_EQ(image.pixels[7], 0);    // differs by 4 in every channel
    EXPECT_EQ(image.pixels[11], 255); // differs by 7
    EXPECT_EQ(image.pixels[15], 255);

    // 24 bits: exactly pure black is transparent.
    Bmp colour = rgb(3, 1, 24);
    // One step off black in a single channel already stays opaque; the tolerance of the 8-bit key
    // does not apply here.
    colour.pixels = {0x000000, 0x000001, 0x010000};
    ASSERT_EQ(decode(write("key24.bmp", colour)), 0);
    EXPECT_EQ(image.pixels[3], 0);
    EXPECT_EQ(image.pixels[7], 255);
    EXPECT_EQ(image.pixels[11], 255);

    // 16 bits, as 24: black is transparent.
    Bmp bits16 = rgb(2, 1, 16);
    // Colours one step off black are left out here, since five bits a channel cannot hold them
    // apart from black.
    bits16.pixels = {0x000000, 0xffffff};
    ASSERT_EQ(decode(write("key16.bmp", bits16)), 0);
    EXPECT_EQ(image.pixels[3], 0);
    // Full five-bit channels must widen to 255, not to 31 x 8 = 248.
    EXPECT_EQ(std::vector<int>(image.pixels.begin() + 4, image.pixels.end()),
              std::vector<int>({255, 255, 255, 255}));
}

// The first four cases are well-formed files of a kind the decoder refuses. The others are damaged
// by patching bytes of a good file, whose header holds little-endian numbers: width at byte 18,
// height at 22, colour count at 46.
TEST_F(TextureTest, DamagedFilesFailWithoutReadingPastThem)
{
    Bmp rle = grey8(4, 4);
    rle.compression = 1;
    Bmp bits4 = rgb(4, 4, 24);
    bits4.bitsPerPixel = 4;
    Bmp badMask = rgb(4, 4, 16);
    badMask.compression = 3;
    // 0x0550 sets bits 4, 6, 8 and 10, with gaps between them.
    badMask.masks = {0xf800, 0x0550, 0x001f}; // green's bits are no run
    Bmp zeroMask = badMask;
    zeroMask.masks = {0xf800, 0, 0x001f};
    std::vector<std::uint8_t> huge = rgb(4, 4, 24).bytes();
    huge[18] = 0xff; // width 0x7fffff04...
    huge[21] = 0x7f;
    std::vector<std::uint8_t> tall = rgb(4, 4, 24).bytes();
    tall[23] = 0x02; // height 516: rows the file cannot hold
    std::vector<std::uint8_t> negative = rgb(4, 4, 24).bytes();
    negative[22] = 0xfc; // height -4
    negative[23] = negative[24] = negative[25] = 0xff;
    std::vector<std::uint8_t> truncated = rgb(8, 8, 24).bytes();
    // A row of 8 pixels is 24 bytes, so losing 10 cuts into the last stored row only; the rows
    // before it are whole.
    truncated.resize(truncated.size() - 10);
    std::vector<std::uint8_t> palette = grey8(4, 4).bytes();
    palette[46] = palette[47] = palette[48] = 0xff; // colours used: about four billion
    palette[49] = 0xff;
    std::vector<std::uint8_t> header = rgb(4, 4, 24).bytes();
    // Twenty bytes end in the middle of the width field, which takes bytes 18 to 21.
    header.resize(20);

    struct Case {
        std::vector<std::uint8_t> bytes;
        const char *what;
    } cases[] = {{rle.bytes(), "RLE"},
                 {bits4.bytes(), "4 bits"},
                 {badMask.bytes(), "a 16-bit mask that is no run of bits"},
                 {zeroMask.bytes(), "a 16-bit mask of nothing"},
                 {huge, "absurd width"},
                 {tall, "height beyond the data"},
                 {negative, "negative height"},
                 {truncated, "truncated pixels"},
                 {palette, "absurd palette"},
                 {header, "cut header"},
                 {{}, "empty file"}};
    for (const Case &c : cases) {
        EXPECT_EQ(decode(writeBytes("damaged.bmp", c.bytes)), 1) << c.what;
        // A failure must leave no pixels behind, not even the rows that could be read.
        EXPECT_TRUE(image.pixels.empty()) << c.what;
    }
    EXPECT_EQ(decode(scratch("missing.bmp")), 1);
}

TEST_F(TextureTest, PaletteIndexBeyondThePaletteReadsBlack)
{
    Bmp bmp;
    bmp.width = 2;
    bmp.height = 1;
    bmp.bitsPerPixel = 8;
    // The last entry is white, so an index held to the end of the palette would read 255 and not
    // the expected 0.
    bmp.palette = {0x000000, 0xffffff};
    bmp.colorsUsedOverride = 2;
    bmp.pixels = {1, 200};
    ASSERT_EQ(decode(write("index.bmp", bmp)), 0);
    EXPECT_EQ(image.pixels[0], 255);
    EXPECT_EQ(image.pixels[4], 0);
    EXPECT_EQ(image.pixels[5], 0);
}

TEST_F(TextureTest, EmbeddedBitmapIsTurnedBottomUp)
{
    image.filesystem = &filesystem;
    ASSERT_EQ(image.load("36", OPEN_BITMAP_RESOURCE), 0);
    ASSERT_EQ(image.width, 128u);
    ASSERT_EQ(image.height, 128u);
    // "Color Test" fades to grey at the bottom of the picture: the first stored row.
    const std::uint8_t *bottom = &image.pixels[0];
    EXPECT_NEAR(bottom[0], 128, 2);
    EXPECT_NEAR(bottom[1], 128, 2);
    // Row 127 is the last one stored and therefore the top of the picture.
    const std::uint8_t *top = &image.pixels[127 * 128 * 4];
    EXPECT_EQ(top[0], 255); // hue 0: red
    EXPECT_EQ(top[3], 255);
}

TEST_F(TextureTest, RegistryKeysOnTheExactPath)
{
    // The built-in maps take indices 0 to 36, so the first file added gets 37.
    maps.loadDummyMaps();
    EXPECT_EQ(maps.maps.size(), 37u);
    EXPECT_EQ(maps.maps[36].users.back(), "Color Test");
    const int a = maps.addMap("C:\\Mafia\\maps\\wall.bmp", "C:\\Mafia\\models\\house.4ds", OPEN_READ);
    // The same path returns the entry that exists and only adds a user to it. The next path
    // differs in case alone and still gets an entry of its own.
    const int b = maps.addMap("C:\\Mafia\\maps\\wall.bmp", "C:\\Mafia\\models\\shed.4ds", OPEN_READ);
    const int c = maps.addMap("C:\\Mafia\\maps\\WALL.bmp", "shed", OPEN_READ);
    EXPECT_EQ(a, 37);
    EXPECT_EQ(b, a);
    EXPECT_EQ(c, 38);
    EXPECT_EQ(maps.maps[a].users.size(), 2u);
    // A path without a file name adds nothing and returns built-in entry 3, so the size stays at
    // 37 + 2 = 39.
    EXPECT_EQ(maps.addMap("C:\\Mafia\\maps\\", "x", OPEN_READ), 3);
    EXPECT_EQ(maps.addMap("", "x", OPEN_READ), 3);
    EXPECT_EQ(maps.maps.size(), 39u);
}

// A loading step goes on while its time budget lasts, but always loads at least one
// texture; while any are pending the next step comes soon, then the loader idles.
TEST_F(TextureTest, LoadingStepsWithinATimeBudgetThenIdle)
{
    // Dropping the entries made so far lets loadingPosition count just the 25 files.
    maps.maps.clear();
    for (int i = 0; i < 25; ++i)
        maps.addMap(write("t" + std::to_string(i) + ".bmp", rgb(4, 4, 24)), "model.4ds", OPEN_READ);
    loggedLines.clear();
    EXPECT_EQ(maps.loadPendingMaps(0.0), CMaps::PENDING_INTERVAL_MS);
    EXPECT_EQ(maps.loadingPosition, 1u) << "one texture even with no time";
    EXPECT_EQ(maps.loadPendingMaps(0.0), CMaps::PENDING_INTERVAL_MS);
    EXPECT_EQ(maps.loadingPosition, 2u);

    CMapsLoader loader;
    loader.init(&log, &maps);
    // Each texture logs two lines, so the two steps above left four. What init logged after them
    // is dropped to keep the positions checked below.
    loggedLines.erase(loggedLines.begin() + 4, loggedLines.end());
    unsigned int interval = 0;
    loader.run(&interval, 10000.0); // a budget no busy machine runs out of
    EXPECT_EQ(maps.loadingPosition, 25u) << "23 small textures fit in one step";
    EXPECT_EQ(interval, static_cast<unsigned>(CMaps::PENDING_INTERVAL_MS));
    // The step that loads the last texture still reports the pending interval. Only the next one,
    // which finds nothing left, reports idle.
    loader.run(&interval);
    EXPECT_EQ(interval, static_cast<unsigned>(CMaps::IDLE_INTERVAL_MS));
    // Twenty-five textures at two lines each, and one closing line. The second line of texture i
    // is at 2 * i + 1, so texture 24 is at 49.
    ASSERT_EQ(loggedLines.size(), 51u);
    EXPECT_EQ(loggedLines[0], "_m25");
    EXPECT_EQ(loggedLines[1], "_p0");
    EXPECT_EQ(loggedLines[49], "_p24");
    EXPECT_EQ(loggedLines[50], "_p0");
    // Every file is 4 pixels wide, so the width shows that each entry really was decoded.
    for (const CMapEntry &entry : maps.maps)
        EXPECT_EQ(entry.width, 4);
}

TEST_F(TextureTest, FailuresAndOddSizesAreReported)
{
    maps.loadDummyMaps();
    // The built-in maps are loaded first, because pending and failed entries borrow the textures
    // of entries 0 and 1, and because their log lines must not mix with those checked below.
    while (maps.loadPendingMaps() == CMaps::PENDING_INTERVAL_MS) {
    }
    loggedLines.clear();
    Bmp rle = grey8(4, 4);
    rle.compression = 1;
    const int broken = maps.addMap(write("rle.bmp", rle), "C:\\Mafia\\models\\car.4ds", OPEN_READ);
    const int odd = maps.addMap(write("odd.bmp", rgb(100, 64, 24)), "C:\\Mafia\\models\\car.4ds", OPEN_READ);
    const int gone = maps.addMap(scratch("gone.bmp"), "/data/models/tree.4ds", OPEN_READ);
    EXPECT_EQ(maps.maps[odd].texture, maps.maps[0].texture) << "draws as Wait until loaded";
    // As many paced steps as it takes (a busy machine fits fewer textures in a step).
    while (maps.loadPendingMaps() == CMaps::PENDING_INTERVAL_MS) {
    }
    // Progress lines are filtered out. The rest must come in the order the maps were added, with
    // paths cut to the file name whether they use backslashes or slashes.
    std::vector<std::string> errors;
    for (const std::string &line : loggedLines)
        if (line.rfind("ERROR", 0) == 0 || line.rfind("WARNING", 0) == 0)
            errors.push_back(line);
    EXPECT_EQ(
        errors,
        (std::vector<std::string>{
            "ERROR: Unable to load texture: \"rle.bmp\" used by model: \"car.4ds\"! Compressed (method 1); "
            "only uncompressed BMPs are read.",
            "WARNING: Texture: \"odd.bmp\" used by model: \"car.4ds\" hasn't resolution as power of "
            "two! Resolution: 100 x 64.",
            "ERROR: Unable to load texture: \"gone.bmp\" used by model: \"tree.4ds\"!"}));
    EXPECT_EQ(maps.maps[broken].texture, maps.maps[1].texture) << "draws as Missing";
    EXPECT_EQ(maps.maps[gone].texture, maps.maps[1].texture);
    // An odd size is only a warning: the entry gets a texture of its own and keeps its width of
    // 100.
    EXPECT_NE(maps.maps[odd].texture, maps.maps[1].texture);
    EXPECT_EQ(maps.maps[odd].width, 100);
    EXPECT_EQ(maps.bindMap(12345), maps.maps[1].texture) << "an index from nowhere draws as Missing";
}

// The built-in bitmaps are read as the image library reads them: every pixel of every one,
// rows from the top, blue, green, red, 255.
TEST(DummyMaps, BuiltInBitmapsReadAsTheImageLibraryReadsThem)
{
    for (int number = 0; number <= 36; ++number) {
        std::vector<unsigned char> read;
        ASSERT_TRUE(platform::loadBitmapResource(number, read)) << number;
        // Format_RGB32 holds 0xffRRGGBB in each 32-bit pixel, which on a little-endian machine
        // lies in memory as blue, green, red, 255.
        const QImage image =
            QImage(QStringLiteral(":/bitmap/%1").arg(number)).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(image.isNull()) << number;
        std::int32_t width = 0, height = 0;
        std::memcpy(&width, read.data(), 4);
        std::memcpy(&height, read.data() + 4, 4);
        ASSERT_EQ(width, image.width()) << number;
        ASSERT_EQ(height, image.height()) << number;
        // The resource is two 32-bit sizes and then the rows without padding. Checking the length
        // first keeps the row comparisons below inside the buffer.
        ASSERT_EQ(read.size(), 8u + std::size_t(width) * height * 4) << number;
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(std::memcmp(read.data() + 8 + std::size_t(y) * width * 4, image.constScanLine(y),
                                  std::size_t(width) * 4),
                      0)
                << number << " row " << y;
    }
    std::vector<unsigned char> none;
    // 36 is the last built-in number, so 37 must be refused.
    EXPECT_FALSE(platform::loadBitmapResource(37, none));
}

// The overlay finds a character's glyph at column (code - 32) % 16, row (code - 32) / 16.
TEST(DummyMaps, FontSheetCellsHoldTheirCharacters)
{
    for (int sheet : {33, 34}) {
        QImage image(QStringLiteral(":/bitmap/%1").arg(sheet));
        ASSERT_EQ(image.size(), QSize(256, 256));
        auto litPixels = [&image](int code) {
            // 'A' is 65, so its index is 33: column 1, row 2, and the cell starts at x = 16, y =
            // 32.
            const int index = code - 32, cx = (index % 16) * 16, cy = (index / 16) * 16;
            int lit = 0;
            for (int y = cy; y < cy + 16; ++y)
                for (int x = cx; x < cx + 16; ++x)
                    lit += qGray(image.pixel(x, y)) > 128;
            return lit;
        };
        EXPECT_EQ(litPixels(' '), 0) << sheet;
        EXPECT_GT(litPixels('A'), 10) << sheet;
        EXPECT_GT(litPixels('|'), 5) << sheet;
        EXPECT_GT(litPixels(0x8a), 10) << sheet; // Windows-1250 S with caron
        // Codes up to 255 end in row (255 - 32) / 16 = 13. Fourteen rows of 16 pixels reach down
        // to 224, and the sheet goes on to 256.
        EXPECT_EQ(qGray(image.pixel(255, 255)), 0) << "below the fourteen rows the sheet is black";
    }
}

// Textures decoded ahead on worker threads load and log exactly as textures decoded
// at their turn: the same lines in the same order (a read past the end among them),
// the same pictures.
TEST_F(TextureTest, TexturesDecodedAheadLoadAndLogAsWithoutWorkers)
{
    const Bmp good = rgb(8, 8, 24);
    std::vector<std::uint8_t> cut = good.bytes();
    // Half the file still holds the whole header, so this one fails on its pixels and not on its
    // fields.
    cut.resize(cut.size() / 2);
    std::vector<std::uint8_t> header = good.bytes();
    header.resize(20); // ends inside the header: its fields are read past the end
    Bmp eightBits = rgb(4, 4, 8);
    std::vector<std::string> paths;
    // The kinds are interleaved, so failures and good files alternate and a line logged out of
    // turn would show in the comparison.
    for (int i = 0; i < 6; ++i) {
        paths.push_back(write("good" + std::to_string(i) + ".bmp", good));
        paths.push_back(writeBytes("cut" + std::to_string(i) + ".bmp", cut));
        paths.push_back(writeBytes("header" + std::to_string(i) + ".bmp", header));
        paths.push_back(write("odd" + std::to_string(i) + ".bmp", rgb(6, 3, 24)));
        paths.push_back(scratch("missing" + std::to_string(i) + ".bmp"));
        paths.push_back(write("palette" + std::to_string(i) + ".bmp", eightBits));
    }
    auto loadAll = [&](CWorkers *workers) {
        // Both runs must start from the same registry: 37 built-in maps and then the 36 files.
        // Entries left from the first run would make the second list longer.
        maps.loadDummyMaps();
        maps.workers = workers;
        for (const std::string &path : paths)
            maps.addMap(path, "model.4ds", OPEN_READ);
        loggedLines.clear();
        // No time budget means one texture a step, so both runs are paced alike. The built-in maps
        // are still pending here and are part of what is compared.
        while (maps.loadPendingMaps(0.0) == CMaps::PENDING_INTERVAL_MS) {
        }
        // The registry belongs to the fixture and outlives the CWorkers object, a local of the
        // test, so it must not keep the pointer.
        maps.workers = nullptr;
        std::vector<std::string> sizes;
        for (const CMapEntry &entry : maps.maps)
            sizes.push_back(std::to_string(entry.width) + "x" + std::to_string(entry.height) +
                            (entry.failed ? " failed" : ""));
        return std::make_pair(loggedLines, sizes);
    };
    const auto alone = loadAll(nullptr);
    CWorkers workers(2);
    const auto ahead = loadAll(&workers);
    EXPECT_EQ(ahead.first, alone.first);
    EXPECT_EQ(ahead.second, alone.second);
    // Makes sure the header files did log their reads past the end; otherwise two logs without
    // such lines would compare equal and prove nothing about them.
    bool pastTheEnd = false;
    for (const std::string &line : alone.first)
        pastTheEnd = pastTheEnd || line.find("Read beyond end of file") != std::string::npos;
    EXPECT_TRUE(pastTheEnd);
}

// A picture whose sides are not powers of two goes to GL at the sizes GLU's mipmap
// builder would scale it to, scaled by us: GLU's own scaling read past the end of a
// 1 x 24 picture (found by fuzzing). The entry keeps the picture's own size.
TEST_F(TextureTest, SidesThatAreNoPowerOfTwoAreScaledBeforeTheUpload)
{
    // Each side goes to the nearest power of two, and one half way between two goes up: 24 lies
    // between 16 and 32 and becomes 32, 20 becomes 16, 5 becomes 4, 7 becomes 8. The last case is
    // already right and must stay as it is.
    const struct {
        int width, height, uploadedWidth, uploadedHeight;
    } cases[] = {{1, 24, 1, 32}, {6, 6, 8, 8}, {20, 3, 16, 4}, {5, 7, 4, 8}, {8, 16, 8, 16}};
    maps.loadDummyMaps();
    for (const auto &c : cases) {
        Bmp bmp = rgb(c.width, c.height, 24);
        // In a picture of one colour any scaling gives that colour back, so a texel that differs
        // was read from outside the picture.
        bmp.pixels.assign(static_cast<std::size_t>(c.width * c.height), 0x00ff8040u);
        const int index = maps.addMap(
            write("side" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".bmp", bmp),
            "model.4ds", OPEN_READ);
        while (maps.loadPendingMaps() == CMaps::PENDING_INTERVAL_MS) {
        }
        const CMapEntry &entry = maps.maps[index];
        EXPECT_EQ(entry.width, c.width);
        EXPECT_EQ(entry.height, c.height);
        glBindTexture(GL_TEXTURE_2D, entry.texture);
        GLint w = 0, h = 0;
        // Asking GL for the size also makes the buffer below fit what glGetTexImage writes: w * h
        // texels of four bytes, which need no row padding.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        EXPECT_EQ(w, c.uploadedWidth) << c.width << " x " << c.height;
        EXPECT_EQ(h, c.uploadedHeight) << c.width << " x " << c.height;
        std::vector<unsigned char> texels(static_cast<std::size_t>(w * h * 4));
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        EXPECT_EQ(std::vector<int>(texels.begin(), texels.begin() + 4),
                  (std::vector<int>{255, 128, 64, 255}));
        // The last texel is checked too, as it is the one a read past the end would spoil first.
        EXPECT_EQ(std::vector<int>(texels.end() - 4, texels.end()), (std::vector<int>{255, 128, 64, 255}));
    }
}
