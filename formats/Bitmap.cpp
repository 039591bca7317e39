// BMP files as the game ships them (8, 16 and 24 bits, RLE), and the built-in pictures'
// raw form, decoded into rows of RGBA.

#include "formats/Bitmap.h"

#include "engine/ByteReader.h"
#include "engine/TextHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// Largest side accepted from a file; far above any texture the game ships, and small
// enough that width * height * 4 can never overflow.
const std::int64_t MAX_SIDE = 16384;
// The BMP compression value for pixels whose channel masks stand after the header; readBmp accepts
// it with 16 bits per pixel only.
const std::uint32_t BI_BITFIELDS = 3;

// One colour channel of a 16-bit pixel: where its mask lies, found once per picture.
// The mask's bits must be one run (checked when the header is read).
struct CChannel {
    // `top` is the mask moved down to bit 0, which is also the channel's largest raw value: mask
    // 0x03e0 gives shift 5 and top 31.
    std::uint32_t mask = 0, top = 1;
    int shift = 0;
    explicit CChannel(std::uint32_t bits) : mask(bits)
    {
        // Needs a mask with at least one bit set, or the shift would run on past the 32 bits.
        // oneRun has to accept a mask before it gets here.
        while (!((mask >> shift) & 1))
            ++shift;
        top = mask >> shift;
    }
    // The channel's value scaled to 0..255.
    std::uint8_t of(std::uint32_t pixel) const
    {
        // Adding half of `top` rounds to the nearest value: raw 16 of 31 gives (4080 + 15) / 31 =
        // 132, and raw 31 gives 255. With masks kept within 16 bits the product fits 32 bits.
        return static_cast<std::uint8_t>((((pixel & mask) >> shift) * 255 + top / 2) / top);
    }
};

bool oneRun(std::uint32_t mask)
{
    // Zero is turned away first because the loop below would never find a set bit in it.
    if (mask == 0 || mask > 0xffff)
        return false;
    while (!(mask & 1))
        mask >>= 1;
    // A single run moved down to bit 0 is one less than a power of two, so adding 1 leaves no bit
    // in common: 0x1f & 0x20 is 0, while 0x5 & 0x6 is 4 and fails.
    return (mask & (mask + 1)) == 0;
}
} // namespace

// Returns the object to its freshly built state, except for `problem`, which stays as it was.
// Swapping in empty buffers is left to shrink_to_fit, which asks for the memory back; clear alone
// would keep it.
void CBitmap::reset()
{
    std::memset(signature, 0, sizeof(signature));
    fileSize = dataOffset = infoSize = 0;
    reserved1 = reserved2 = 0;
    bmpWidth = bmpHeight = 0;
    planes = bitsPerPixel = 0;
    compression = imageSize = resolutionX = resolutionY = colorsUsed = colorsImportant = 0;
    masks[0] = masks[1] = masks[2] = 0;
    palette.clear();
    palette.shrink_to_fit();
    pixels.clear();
    pixels.shrink_to_fit();
    width = height = 0;
    channels = 4;
}

int CBitmap::decode(const unsigned char *data, std::size_t size, const std::string &path,
                    std::vector<std::string> &messages, std::uint64_t &consumed)
{
    return decodeAs(false, data, size, path, messages, consumed);
}

int CBitmap::decodeEmbedded(const unsigned char *data, std::size_t size, const std::string &path,
                            std::vector<std::string> &messages, std::uint64_t &consumed)
{
    return decodeAs(true, data, size, path, messages, consumed);
}

// Both public decoders come through here. The reset comes first so that nothing of an earlier
// picture survives, and `consumed` is set for refused files too.
int CBitmap::decodeAs(bool embedded, const unsigned char *data, std::size_t size, const std::string &path,
                      std::vector<std::string> &messages, std::uint64_t &consumed)
{
    reset();
    CBytes in(data, size, path, &messages);
    const std::int64_t total = static_cast<std::int64_t>(size);
    const int result = embedded ? readEmbedded(in, total) : readBmp(in, total);
    consumed = in.consumed();
    return finish(result, !embedded); // only a disk BMP has black as its colour key
}

// A refused file leaves an empty picture: header fields read before the refusal are wiped as well,
// and `problem` with the reason is carried over.
int CBitmap::finish(int result, bool colourKey)
{
    if (result != 0) {
        const std::uint8_t keep = channels;
        const std::string why = problem;
        reset();
        channels = keep;
        problem = why;
        return result;
    }
    if (colourKey)
        applyColourKey();
    return 0;
}

// Goes through the file strictly in order: signature, header, masks, palette, then rows. Each size
// is checked before memory is sized by it, and width, height and pixels are set only once all
// checks have passed.
int CBitmap::readBmp(CBytes &in, std::int64_t total)
{
    problem.clear();
    auto refuse = [this](const std::string &why) {
        problem = why;
        return 1;
    };
    in.bytes(signature, 2);
    if (total < 2)
        return refuse("the file is empty or holds less than a header");
    if (signature[0] != 'B' || signature[1] != 'M') {
        // Say what it is when it is a picture of another kind, saved under .bmp.
        std::uint8_t head[4] = {static_cast<std::uint8_t>(signature[0]),
                                static_cast<std::uint8_t>(signature[1]), 0, 0};
        // The first two bytes are already taken, so two more complete the four that the signatures
        // below are compared with.
        in.bytes(head + 2, 2);
        if (head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G')
            return refuse("not a BMP: it is a PNG (PNG signature)");
        if (head[0] == 0xFF && head[1] == 0xD8)
            return refuse("not a BMP: it is a JPEG (JPEG signature)");
        if (head[0] == 'G' && head[1] == 'I' && head[2] == 'F')
            return refuse("not a BMP: it is a GIF (GIF signature)");
        if (head[0] == 'D' && head[1] == 'D' && head[2] == 'S')
            return refuse("not a BMP: it is a DDS (DDS signature)");
        return refuse("not a BMP: it does not start with \"BM\"");
    }
    // Read one by one in file order, so the padding of the class's own fields plays no part. With
    // the signature these make up the usual 54 header bytes; masks or a palette come next.
    fileSize = in.get<std::uint32_t>();
    reserved1 = in.get<std::uint16_t>();
    reserved2 = in.get<std::uint16_t>();
    dataOffset = in.get<std::uint32_t>();
    infoSize = in.get<std::uint32_t>();
    bmpWidth = in.get<std::int32_t>();
    bmpHeight = in.get<std::int32_t>();
    planes = in.get<std::uint16_t>();
    bitsPerPixel = in.get<std::uint16_t>();
    if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return refuse(std::to_string(bitsPerPixel) + " bits per pixel (8, 16, 24 and 32 are read)");
    compression = in.get<std::uint32_t>();
    // 16-bit pixels may say where their colours lie: masks, not a compression.
    if (compression != 0 && !(compression == BI_BITFIELDS && bitsPerPixel == 16))
        return refuse("compressed (method " + std::to_string(compression) +
                      "); only uncompressed BMPs are read");
    imageSize = in.get<std::uint32_t>();
    resolutionX = in.get<std::uint32_t>();
    resolutionY = in.get<std::uint32_t>();
    colorsUsed = in.get<std::uint32_t>();
    colorsImportant = in.get<std::uint32_t>();
    if (bitsPerPixel == 16) {
        if (compression == BI_BITFIELDS) {
            for (std::uint32_t &mask : masks)
                mask = in.get<std::uint32_t>();
        } else {
            masks[0] = 0x7c00, masks[1] = 0x03e0, masks[2] = 0x001f;
        }
        // CChannel relies on this test, so the default masks and those from the file both pass
        // through it.
        for (std::uint32_t mask : masks)
            if (!oneRun(mask))
                return refuse("its colour mask 0x" + toHexString(mask) + " is no run of bits within 16 bits");
    }
    // In an 8-bit file a count of 0 stands for the full palette of 256 entries, 1024 bytes. Other
    // depths keep 0 and have no palette to read.
    if (bitsPerPixel == 8 && colorsUsed == 0)
        colorsUsed = colorsImportant = 256;

    // A damaged header must not make us allocate or read what the file cannot hold:
    // sizes are checked against the bytes that are really left.
    if (!in.ok())
        return refuse("the file ends inside its header");
    std::int64_t position = static_cast<std::int64_t>(in.position());
    // Widened to 64 bits before multiplying: a count of 0x40000001 would otherwise wrap to 4 bytes
    // and pass.
    if (static_cast<std::int64_t>(colorsUsed) * 4 > total - position)
        return refuse("its palette of " + std::to_string(colorsUsed) +
                      " colours runs past the end of the file");
    palette.resize(static_cast<std::size_t>(colorsUsed) * 4);
    // Runs at any depth with a colour count, which also moves the reader past the palette to the
    // bytes after it. Entries are turned from B, G, R, X to R, G, B, X.
    for (std::uint32_t i = 0; i < colorsUsed; ++i) {
        std::uint8_t bgrx[4];
        in.bytes(bgrx, 4);
        palette[i * 4 + 0] = bgrx[2];
        palette[i * 4 + 1] = bgrx[1];
        palette[i * 4 + 2] = bgrx[0];
        palette[i * 4 + 3] = bgrx[3];
    }

    // Also refuses a negative height, BMP's mark for rows stored from the top, so the rows below
    // can be kept in file order, bottom first. The products that follow rely on these limits.
    if (bmpWidth <= 0 || bmpHeight <= 0 || bmpWidth > MAX_SIDE || bmpHeight > MAX_SIDE)
        return refuse("a size of " + std::to_string(bmpWidth) + " x " + std::to_string(bmpHeight) +
                      " pixels (1 to " + std::to_string(MAX_SIDE) + " a side are read)");
    const std::int64_t w = bmpWidth, h = bmpHeight;
    const std::int64_t bytesPerPixel = bitsPerPixel / 8;
    // Rows in the file are filled up to a multiple of 4 bytes. For a width of 5, 8 bits need 5 +
    // 3, 16 bits 10 + 2 and 24 bits 15 + 1; 32-bit rows always fit.
    std::int64_t padding = 0;
    if (bitsPerPixel == 8 && w % 4 != 0)
        padding = 4 - w % 4;
    else if (bitsPerPixel == 24 && (3 * w) % 4 != 0)
        padding = 4 - (3 * w) % 4;
    else if (bitsPerPixel == 16 && (2 * w) % 4 != 0)
        padding = 2;
    const std::int64_t rowBytes = w * bytesPerPixel + padding;
    // Where a 16-bit file says its pixels start (after a larger header or a list of
    // favourite colours), when that lies ahead.
    if (bitsPerPixel == 16 && dataOffset > in.position() && dataOffset < total)
        in.seek(dataOffset);
    // Taken again because the palette and the seek have moved the reader since the last time.
    position = static_cast<std::int64_t>(in.position());
    if (!in.ok() || rowBytes * h > total - position)
        return refuse("its pixels run past the end of the file");

    width = static_cast<unsigned>(w);
    height = static_cast<unsigned>(h);
    channels = 4;
    // The zeros matter for 8-bit pictures: a pixel whose index has no palette entry keeps them as
    // its black, and alpha stays 0 until applyColourKey sets it.
    pixels.assign(static_cast<std::size_t>(w * h * 4), 0);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
    // Other depths have masks of 0, on which CChannel could not stop, so they get a harmless mask
    // of 1 that is not used.
    const CChannel channels16[3] = {CChannel(bitsPerPixel == 16 ? masks[0] : 1),
                                    CChannel(bitsPerPixel == 16 ? masks[1] : 1),
                                    CChannel(bitsPerPixel == 16 ? masks[2] : 1)};
    const std::size_t paletteEntries = palette.size() / 4;
    for (std::int64_t y = 0; y < h; ++y) {
        // Takes the padding along with the pixels, so the next row starts in the right place; the
        // loop over x never looks at it.
        in.bytes(row.data(), row.size());
        std::uint8_t *out = pixels.data() + y * w * 4;
        for (std::int64_t x = 0; x < w; ++x, out += 4) {
            if (bitsPerPixel == 8) {
                const std::size_t index = row[x];
                // An index beyond the palette reads as black.
                if (index < paletteEntries)
                    std::memcpy(out, &palette[index * 4], 3);
            } else if (bitsPerPixel == 16) {
                // Low byte first: the bytes 0x00, 0x7c make 0x7c00, which with the 5-5-5 masks is
                // full red, 255, 0, 0.
                const std::uint32_t pixel = row[x * 2] | (row[x * 2 + 1] << 8);
                for (int c = 0; c < 3; ++c)
                    out[c] = channels16[c].of(pixel);
                out[3] = 255;
            } else {
                const std::uint8_t *in3 = &row[x * bytesPerPixel];
                out[0] = in3[2];
                out[1] = in3[1];
                out[2] = in3[0];
                // Only 32-bit files bring their own alpha, and applyColourKey leaves it alone.
                out[3] = bitsPerPixel == 32 ? in3[3] : 255;
            }
        }
    }
    return 0;
}

int CBitmap::readEmbedded(CBytes &in, std::int64_t total)
{
    const std::int64_t w = in.get<std::int32_t>(), h = in.get<std::int32_t>();
    // The limits on each side are tested before the product is formed. The 8 is for the two size
    // fields: a 2 x 2 picture needs 16 + 8 = 24 bytes.
    if (w <= 0 || h <= 0 || w > MAX_SIDE || h > MAX_SIDE || w * h * 4 + 8 > total)
        return 1;
    width = static_cast<unsigned>(w);
    height = static_cast<unsigned>(h);
    channels = 4;
    pixels.assign(static_cast<std::size_t>(w * h * 4), 0);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w * 4));
    // With 3 rows, the first one read goes to row 2 and the last to row 0.
    for (std::int64_t r = 0; r < h; ++r) {
        in.bytes(row.data(), row.size());
        // Delivered top row first; stored bottom row first.
        std::uint8_t *out = pixels.data() + (h - 1 - r) * w * 4;
        for (std::int64_t x = 0; x < w; ++x) {
            out[x * 4 + 0] = row[x * 4 + 2];
            out[x * 4 + 1] = row[x * 4 + 1];
            out[x * 4 + 2] = row[x * 4 + 0];
            out[x * 4 + 3] = 255;
        }
    }
    return 0;
}

// Decides alpha from the decoded colours, so it has to run after the rows are filled. 32-bit
// pictures match neither branch.
void CBitmap::applyColourKey()
{
    const std::size_t count = static_cast<std::size_t>(width) * height;
    if (bitsPerPixel == 8) {
        if (palette.size() < 4)
            return;
        // Palette entry 0 is the key, whatever its colour. Colours are compared, not indices, so
        // other entries within 5 per channel vanish too: with a key of 255, 0, 255 the colour 250,
        // 4, 252 is transparent, and 249, 4, 252 is opaque.
        const int kr = palette[0], kg = palette[1], kb = palette[2];
        for (std::size_t i = 0; i < count; ++i) {
            std::uint8_t *p = &pixels[i * 4];
            const bool key = std::abs(p[0] - kr) <= 5 && std::abs(p[1] - kg) <= 5 && std::abs(p[2] - kb) <= 5;
            p[3] = key ? 0 : 255;
        }
    } else if (bitsPerPixel == 24 || bitsPerPixel == 16) {
        // No tolerance here: just exact black becomes transparent.
        for (std::size_t i = 0; i < count; ++i) {
            std::uint8_t *p = &pixels[i * 4];
            p[3] = (p[0] == 0 && p[1] == 0 && p[2] == 0) ? 0 : 255;
        }
    }
}

// Builds a single pixel and lets resize spread it over the whole area. Any channel count but 3
// becomes 4; 0xff0000ff gives opaque red.
void CBitmap::fill(unsigned newWidth, unsigned newHeight, int newChannels, std::uint32_t colour)
{
    reset();
    channels = newChannels == 3 ? 3 : 4;
    width = height = 1;
    pixels.resize(channels);
    for (int c = 0; c < channels; ++c)
        pixels[c] = static_cast<std::uint8_t>((colour >> (8 * c)) & 0xff);
    resize(newWidth, newHeight);
}

// Changes pixels, width and height; the BMP header fields keep the values read. An empty picture
// grows into one of zeros, and a new side of 0 leaves no pixels and skips the divisions.
void CBitmap::resize(unsigned newWidth, unsigned newHeight)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(newWidth) * newHeight * channels);
    if (width > 0 && height > 0 && !out.empty()) {
        const float ratioW = static_cast<float>(width) / static_cast<float>(newWidth);
        const float ratioH = static_cast<float>(height) / static_cast<float>(newHeight);
        for (unsigned y = 0; y < newHeight; ++y) {
            // Halving 4 rows takes rows 0 and 2; doubling 2 takes 0, 0, 1, 1. The min keeps a
            // float that rounds up from reaching one row too far.
            const unsigned sy = std::min(height - 1, static_cast<unsigned>(y * ratioH));
            for (unsigned x = 0; x < newWidth; ++x) {
                const unsigned sx = std::min(width - 1, static_cast<unsigned>(x * ratioW));
                std::memcpy(&out[(static_cast<std::size_t>(y) * newWidth + x) * channels],
                            &pixels[(static_cast<std::size_t>(sy) * width + sx) * channels], channels);
            }
        }
    }
    pixels.swap(out);
    width = newWidth;
    height = newHeight;
}
