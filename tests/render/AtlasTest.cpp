/*
 * Checks how CImageAtlas packs images into one bitmap and how texture coordinates follow them
 * there. The tests make one-colour images with solid(), pass them to build() and read back the
 * atlas size, the rectangles or the bytes. For large image sets the expected rectangles come from
 * PlainNode, a second packer that searches its tree recursively from the root for each image.
 * Rectangles are indexed by an image's place in the input, not by the order in which it was
 * packed. The last test covers CImage alone.
 */
#include "render/CImageAtlas.h"

#include <gtest/gtest.h>

namespace {
CImage solid(unsigned width, unsigned height, std::uint32_t colour, int channels = 3)
{
    CImage image;
    image.fill(width, height, channels, colour);
    return image;
}

void expectRect(const CAtlasRect &r, unsigned x, unsigned y, unsigned w, unsigned h)
{
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
}
} // namespace

TEST(Atlas, SizesGrowWidthThenHeight)
{
    CImageAtlas atlas;
    atlas.build({solid(8, 8, 0x0000ff)}, 3, 0, 0);
    EXPECT_EQ(atlas.atlas.width, 8u);
    EXPECT_EQ(atlas.atlas.height, 8u);
    expectRect(atlas.rects[0], 0, 0, 8, 8);

    // Two 8 x 8 images do not fit into 8 x 8, and the width doubles before the height: 16 x 8,
    // with the second image at x = 8.
    atlas.build({solid(8, 8, 1), solid(8, 8, 2)}, 3, 0, 0);
    EXPECT_EQ(atlas.atlas.width, 16u);
    EXPECT_EQ(atlas.atlas.height, 8u);
    expectRect(atlas.rects[1], 8, 0, 8, 8);

    // Twelve 2 x 2 images cover 48 of the 64 pixels of an 8 x 8 atlas, so the size must drop back
    // from the 16 x 8 of the previous call.
    std::vector<CImage> twelve(12, solid(2, 2, 0x808080));
    atlas.build(twelve, 3, 0, 0);
    EXPECT_EQ(atlas.atlas.width, 8u);
    EXPECT_EQ(atlas.atlas.height, 8u);
    for (const CAtlasRect &r : atlas.rects)
        EXPECT_EQ(r.width, 2u);
    EXPECT_EQ(atlas.counter, 12);
}

// A 10 x 3 image in a 16 x 16 root is cut out in two steps: the horizontal split leaves a 16 x 3
// strip above a 16 x 13 rest, then the vertical split of the strip leaves the image and 6 x 3 of
// free space beside it.
TEST(Atlas, GuillotineSplitOfAFirstImage)
{
    CImageAtlasNode root;
    root.width = root.height = 16;
    CAtlasRect placed;
    ASSERT_TRUE(root.insert(solid(10, 3, 0), &placed, CImageAtlasNode::DIVIDER_H));
    EXPECT_EQ(root.kind, CImageAtlasNode::DIVIDER_H);
    const CImageAtlasNode &strip = root.children[0], &rest = root.children[1];
    expectRect(CAtlasRect{strip.x, strip.y, strip.width, strip.height}, 0, 0, 16, 3);
    expectRect(CAtlasRect{rest.x, rest.y, rest.width, rest.height}, 0, 3, 16, 13);
    EXPECT_EQ(strip.kind, CImageAtlasNode::DIVIDER_V);
    const CImageAtlasNode &image = strip.children[0], &beside = strip.children[1];
    EXPECT_EQ(image.kind, CImageAtlasNode::IMAGE);
    expectRect(placed, 0, 0, 10, 3);
    expectRect(CAtlasRect{beside.x, beside.y, beside.width, beside.height}, 10, 0, 6, 3);
}

namespace {
// The packing written as plainly as possible: every free space is tried in order.
struct PlainNode {
    PlainNode(unsigned left, unsigned top, unsigned w, unsigned h) : x(left), y(top), width(w), height(h) {}
    unsigned x, y, width, height;
    int kind = CImageAtlasNode::LEAF;
    std::vector<PlainNode> children;
    // Depth-first search that takes the first space found, the first child before the second.
    // `out` is written only on success, and false means nothing below this node can hold the
    // image.
    bool insert(unsigned w, unsigned h, int split, CAtlasRect &out)
    {
        if (kind == CImageAtlasNode::LEAF) {
            if (width == w && height == h) {
                kind = CImageAtlasNode::IMAGE;
                out = CAtlasRect{x, y, w, h};
                return true;
            }
            if (width < w || height < h)
                return false;
            // A leaf that is larger than the image becomes a divider and falls through to the
            // descent below, where its first child, cut to the image's size along one axis, takes
            // the image.
            kind = split;
            if (split == CImageAtlasNode::DIVIDER_H)
                children = {PlainNode{x, y, width, h}, PlainNode{x, y + h, width, height - h}};
            else
                children = {PlainNode{x, y, w, height}, PlainNode{x + w, y, width - w, height}};
        }
        if (kind == CImageAtlasNode::IMAGE)
            return false;
        // Alternating the direction trims the other axis one level down, so a fitting leaf becomes
        // an exact fit after at most two splits. An axis that already matches gives a second child
        // of zero size, which holds nothing.
        const int next =
            kind == CImageAtlasNode::DIVIDER_H ? CImageAtlasNode::DIVIDER_V : CImageAtlasNode::DIVIDER_H;
        return children[0].insert(w, h, next, out) || children[1].insert(w, h, next, out);
    }
};
} // namespace

TEST(Atlas, PlacementsMatchAPlainSearchOfEveryFreeSpace)
{
    // Lightmaps of vertex colours (a thousand 2 x 2 images) and of mixed bitmaps,
    // in every sort order.
    std::vector<std::vector<CImage>> sets(2);
    sets[0].assign(1000, solid(2, 2, 0));
    // A fixed seed and wrapping unsigned arithmetic give the same 300 sizes on each run, 1 to 33
    // wide and 1 to 17 high.
    unsigned seed = 7;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1103515245u + 12345u;
        sets[1].push_back(solid(1 + (seed >> 8) % 33, 1 + (seed >> 20) % 17, 0));
    }
    for (const std::vector<CImage> &images : sets)
        for (int sort = CImageAtlas::SORT_NONE; sort <= CImageAtlas::SORT_AREA; ++sort) {
            CImageAtlas atlas;
            atlas.build(images, 3, 0, sort);
            // The plain packer starts from the size the atlas ended up with, so this test compares
            // placements and not the choice of size.
            PlainNode plain(0, 0, atlas.atlas.width, atlas.atlas.height);
            // First-fit results depend on the order of insertion, so the images go in as
            // placementOrder() lists them, while `i` still names the input image.
            for (std::size_t i : CImageAtlas::placementOrder(images, sort)) {
                CAtlasRect expected;
                ASSERT_TRUE(
                    plain.insert(images[i].width, images[i].height, CImageAtlasNode::DIVIDER_H, expected));
                expectRect(atlas.rects[i], expected.x, expected.y, expected.width, expected.height);
            }
        }
}

// Sorting puts the largest first and keeps equal images in input order: heights 4, 8, 8, 2 give 1,
// 2, 0, 3. The value 9, outside the named orders, sorts by area: 4, 4, 9 give 2, 0, 1.
TEST(Atlas, SortOrders)
{
    std::vector<CImage> images = {solid(1, 4, 0), solid(1, 8, 0), solid(1, 8, 0), solid(1, 2, 0)};
    EXPECT_EQ(CImageAtlas::placementOrder(images, CImageAtlas::SORT_HEIGHT),
              (std::vector<std::size_t>{1, 2, 0, 3}));
    EXPECT_EQ(CImageAtlas::placementOrder(images, CImageAtlas::SORT_NONE),
              (std::vector<std::size_t>{0, 1, 2, 3}));
    std::vector<CImage> areas = {solid(2, 2, 0), solid(4, 1, 0), solid(3, 3, 0)};
    EXPECT_EQ(CImageAtlas::placementOrder(areas, 9), (std::vector<std::size_t>{2, 0, 1}));
    EXPECT_EQ(CImageAtlas::placementOrder(areas, CImageAtlas::SORT_WIDTH),
              (std::vector<std::size_t>{1, 2, 0}));
}

TEST(Atlas, PixelsAndFillLandInPlace)
{
    CImageAtlas atlas;
    atlas.build({solid(8, 8, 0x0000ff), solid(8, 8, 0x00ff00)}, 4, 0x80102030, 0);
    ASSERT_EQ(atlas.atlas.channels, 4);
    // Colours are packed with red in the lowest byte, so 0x0000ff is pure red and 0x00ff00 pure
    // green.
    const std::uint8_t *first = &atlas.atlas.pixels[0];
    EXPECT_EQ(first[0], 0xff); // R of the first image
    EXPECT_EQ(first[3], 255);  // a 3-channel image copies in opaque
    const std::uint8_t *second = &atlas.atlas.pixels[(0 * 16 + 8) * 4];
    EXPECT_EQ(second[1], 0xff);

    // The image covers only 4 x 4 of the 8 x 8 atlas, so the last pixel, (7, 7), must show the
    // fill colour, again lowest byte first.
    atlas.build({solid(4, 4, 0xff)}, 3, 0x00302010, 0);
    EXPECT_EQ(atlas.atlas.width, 8u);
    const std::uint8_t *background = &atlas.atlas.pixels[(7 * 8 + 7) * 3];
    EXPECT_EQ(background[0], 0x10);
    EXPECT_EQ(background[1], 0x20);
    EXPECT_EQ(background[2], 0x30);
}

// The atlas stops growing at 8192 on each side, so a width of 9000 can never be placed.
TEST(Atlas, ImageTooLargeKeepsAZeroRectangle)
{
    CImage huge;
    huge.width = 9000;
    huge.height = 1;
    huge.channels = 3; // no pixels: only the size is looked at when it cannot be placed
    CImageAtlas atlas;
    atlas.build({solid(2, 2, 0), huge, solid(4, 4, 0)}, 3, 0, 0);
    EXPECT_EQ(atlas.atlas.width, 8192u);
    EXPECT_EQ(atlas.atlas.height, 8192u);
    expectRect(atlas.rects[1], 0, 0, 0, 0);
    // The 2 x 2 image left a strip 2 pixels high, too low for this one, which therefore starts at
    // y = 2 in the space below.
    expectRect(atlas.rects[2], 0, 2, 4, 4); // the images after it are still placed
    const std::vector<float> uv = atlas.remapUv({0.5f, 0.5f}, {1u << 16});
    EXPECT_EQ(uv[0], 0.0f);
    EXPECT_EQ(uv[1], 0.0f);
}

TEST(Atlas, RemapIntoThePlacedRectangle)
{
    CImageAtlas atlas;
    atlas.build({solid(8, 8, 0), solid(8, 8, 0)}, 3, 0, 0);
    // The image index is the second 16-bit half of each owner record.
    const std::vector<float> uv = atlas.remapUv({0.0f, 0.0f, 1.0f, 1.0f}, {0u, (1u << 16) | 7u});
    // Coordinates are scaled into the owner's rectangle and divided by the atlas size. For the
    // second image, u = 0.5 gives (8 + 0.5 * 8) / 16 = 0.75, while v stays 0.5 because the image
    // is as high as the atlas. The 7 in the low half has no effect.
    EXPECT_FLOAT_EQ(uv[0], 0.0f);
    EXPECT_FLOAT_EQ(uv[1], 0.0f);
    EXPECT_FLOAT_EQ(uv[2], 1.0f);
    EXPECT_FLOAT_EQ(uv[3], 1.0f);
    const std::vector<float> second = atlas.remapUv({0.5f, 0.5f}, {1u << 16});
    EXPECT_FLOAT_EQ(second[0], 0.75f);
    EXPECT_FLOAT_EQ(second[1], 0.5f);
}

TEST(Image, FillAndNearestResize)
{
    // 3 x 2 pixels of 4 bytes make 24, so the last pixel starts at byte 20 and holds the colour
    // from its lowest byte up.
    CImage image = solid(3, 2, 0x44332211, 4);
    ASSERT_EQ(image.pixels.size(), 24u);
    EXPECT_EQ(image.pixels[20], 0x11);
    EXPECT_EQ(image.pixels[23], 0x44);
    // The buffer is replaced by hand, so channels, width and height must be set to match its 12
    // bytes before resize() reads them.
    image.pixels = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    image.channels = 3;
    image.width = 2;
    image.height = 2;
    image.resize(4, 4);
    ASSERT_EQ(image.pixels.size(), 48u);
    EXPECT_EQ(image.pixels[0], 1);
    EXPECT_EQ(image.pixels[3 * 3], 2);           // (3, 0) from (1, 0)
    EXPECT_EQ(image.pixels[(3 * 4 + 0) * 3], 3); // (0, 3) from (0, 1)
    EXPECT_EQ(image.pixels[(3 * 4 + 3) * 3], 4);
}
