#pragma once

#include "render/CImage.h"

#include <cstdint>
#include <memory>
#include <vector>

class CFilesystem;
class CIni;
class CImageAtlas;
class CLogger;

struct CAtlasRect {
    unsigned x = 0, y = 0, width = 0, height = 0;
};

// An image to place: its size and, for copying, its pixels (rows of `channels` bytes).
// A lightmap of vertex colours is hundreds of thousands of 2 x 2 images, so they are
// views of pixels held elsewhere rather than images of their own.
struct CAtlasImage {
    CAtlasImage() = default;
    CAtlasImage(const CImage &image) // NOLINT: an image is placed as itself
        : width(image.width), height(image.height), channels(image.channels), pixels(image.pixels.data()),
          size(image.pixels.size())
    {
    }
    unsigned width = 0, height = 0;
    std::uint8_t channels = 3;
    const std::uint8_t *pixels = nullptr;
    std::size_t size = 0;
};

// A node of the guillotine tree: free space, a divider, or a placed image.
class CImageAtlasNode {
public:
    enum Kind { LEAF = 0, DIVIDER_H = 1, DIVIDER_V = 2, IMAGE = 3 };

    CImageAtlas *owner = nullptr; // null while searching for a size: nothing is copied
    int *counter = nullptr;
    unsigned x = 0, y = 0, width = 0, height = 0;
    int kind = LEAF;
    int placement = 0;
    CImageAtlasNode *parent = nullptr;
    // The two halves of a divider, made together.
    std::unique_ptr<CImageAtlasNode[]> children;

    // Places the image in the first free space of this subtree (depth first) that is
    // large enough; `placed`, when given, receives the node that now holds it.
    bool insert(const CAtlasImage &image, CAtlasRect *outRect, int splitMode,
                CImageAtlasNode **placed = nullptr);
    // The same search over the whole tree, but starting at `start`: every free space
    // before it (depth first) is known to be too small for the image.
    static bool insertFrom(CImageAtlasNode *start, const CAtlasImage &image, CAtlasRect *outRect,
                           CImageAtlasNode **placed);

private:
    // At least the widest and the tallest free space left in this subtree (not
    // necessarily the same one). A subtree where the image is wider or taller than
    // both cannot take it, so the search skips it: without this, every insertion
    // walked every placed image, and a lightmap of a thousand faces took seconds to
    // pack. Only nodes a search passes through are brought up to date; above them
    // the figures may be too large, which costs time but never a place.
    unsigned roomWidth() const { return kind == LEAF ? width : kind == IMAGE ? 0 : freeWidth; }
    unsigned roomHeight() const { return kind == LEAF ? height : kind == IMAGE ? 0 : freeHeight; }
    void updateRoom();
    unsigned freeWidth = 0, freeHeight = 0;
};

// Packs many small images (lightmaps) into one, and maps texture coordinates into it.
class CImageAtlas {
public:
    enum { SORT_NONE = 0, SORT_WIDTH = 1, SORT_HEIGHT = 2, SORT_AREA = 3 };
    // The width and height of the largest atlas; an image wider or taller is never placed.
    static constexpr unsigned LARGEST = 8192;

    void build(const std::vector<CImage> &images, int channels, std::uint32_t fillColour, int sortMode)
    {
        buildViews(std::vector<CAtlasImage>(images.begin(), images.end()), channels, fillColour, sortMode);
    }
    void buildViews(const std::vector<CAtlasImage> &images, int channels, std::uint32_t fillColour,
                    int sortMode);
    // (u, v) pairs; owners hold the input image index in the second 16-bit half of each record.
    std::vector<float> remapUv(const std::vector<float> &uvs, const std::vector<std::uint32_t> &owners) const;
    // The order images are placed in for a sort mode (descending key, ties in input order).
    static std::vector<std::size_t> placementOrder(const std::vector<CAtlasImage> &images, int sortMode);
    static std::vector<std::size_t> placementOrder(const std::vector<CImage> &images, int sortMode)
    {
        return placementOrder(std::vector<CAtlasImage>(images.begin(), images.end()), sortMode);
    }

    void copyIn(const CAtlasImage &source, unsigned x, unsigned y);
    // Places the images in order, each rectangle at the image's index.
    static bool placeAll(CImageAtlasNode &root, const std::vector<CAtlasImage> &images,
                         const std::vector<std::size_t> &order, std::vector<CAtlasRect> &rects,
                         bool stopOnFailure);

    CFilesystem *filesystem = nullptr;
    CIni *settings = nullptr;
    CLogger *log = nullptr;
    CImage atlas;
    CImageAtlasNode root;
    int counter = 0;
    std::vector<CAtlasRect> rects;
};
