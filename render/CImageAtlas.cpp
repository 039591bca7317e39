#include "render/CImageAtlas.h"

#include <algorithm>
#include <map>

void CImageAtlasNode::updateRoom()
{
    freeWidth = std::max(children[0].roomWidth(), children[1].roomWidth());
    freeHeight = std::max(children[0].roomHeight(), children[1].roomHeight());
}

bool CImageAtlasNode::insert(const CAtlasImage &image, CAtlasRect *outRect, int splitMode,
                             CImageAtlasNode **placed)
{
    if (image.width > roomWidth() || image.height > roomHeight())
        return false;
    if (kind == LEAF) {
        if (width == image.width && height == image.height) {
            kind = IMAGE;
            if (counter)
                placement = (*counter)++;
            if (outRect)
                *outRect = CAtlasRect{x, y, width, height};
            if (owner)
                owner->copyIn(image, x, y);
            if (placed)
                *placed = this;
            return true;
        }
        if (width < image.width || height < image.height)
            return false;
        kind = splitMode;
        children = std::make_unique<CImageAtlasNode[]>(2);
        auto child = [this](int i, unsigned cx, unsigned cy, unsigned cw, unsigned ch) {
            CImageAtlasNode &node = children[i];
            node.owner = owner;
            node.counter = counter;
            node.x = cx;
            node.y = cy;
            node.width = cw;
            node.height = ch;
            node.parent = this;
        };
        if (kind == DIVIDER_H) {
            child(0, x, y, width, image.height);
            child(1, x, y + image.height, width, height - image.height);
        } else {
            child(0, x, y, image.width, height);
            child(1, x + image.width, y, width - image.width, height);
        }
    }
    if (kind == DIVIDER_H || kind == DIVIDER_V) {
        const int next = kind == DIVIDER_H ? DIVIDER_V : DIVIDER_H;
        const bool done = children[0].insert(image, outRect, next, placed) ||
                          children[1].insert(image, outRect, next, placed);
        updateRoom();
        return done;
    }
    return false;
}

bool CImageAtlasNode::insertFrom(CImageAtlasNode *start, const CAtlasImage &image, CAtlasRect *outRect,
                                 CImageAtlasNode **placed)
{
    // Depth first from `start`: its own subtree, then whatever follows it under each
    // of its ancestors. A node is split the other way from its parent, the root across.
    for (CImageAtlasNode *node = start; node;) {
        const int mode = node->parent && node->parent->kind == DIVIDER_H ? DIVIDER_V : DIVIDER_H;
        if (node->insert(image, outRect, mode, placed))
            return true;
        while (node->parent && node == &node->parent->children[1])
            node = node->parent;
        node = node->parent ? &node->parent->children[1] : nullptr;
    }
    return false;
}

bool CImageAtlas::placeAll(CImageAtlasNode &root, const std::vector<CAtlasImage> &images,
                           const std::vector<std::size_t> &order, std::vector<CAtlasRect> &rects,
                           bool stopOnFailure)
{
    // Free spaces only ever shrink or fill, so every space before the one an image of
    // a given size went into stays too small for that size: the next image of the
    // same size is searched for from there. With the many equal images of a lightmap
    // this makes packing linear instead of quadratic, and the places are the same.
    std::map<std::pair<unsigned, unsigned>, CImageAtlasNode *> resume;
    for (std::size_t i : order) {
        const CAtlasImage &image = images[i];
        CImageAtlasNode *&from = resume[{image.width, image.height}];
        CImageAtlasNode *placed = nullptr;
        if (CImageAtlasNode::insertFrom(from ? from : &root, image, &rects[i], &placed))
            from = placed;
        else if (stopOnFailure)
            return false;
        // Otherwise an image that does not fit keeps an empty rectangle and the rest
        // are still placed.
    }
    return true;
}

std::vector<std::size_t> CImageAtlas::placementOrder(const std::vector<CAtlasImage> &images, int sortMode)
{
    std::vector<std::size_t> order;
    if (images.empty())
        return order;
    auto key = [&images, sortMode](std::size_t i) -> unsigned long long {
        const CAtlasImage &image = images[i];
        if (sortMode == SORT_WIDTH)
            return image.width;
        if (sortMode == SORT_HEIGHT)
            return image.height;
        return static_cast<unsigned long long>(image.width) * image.height;
    };
    order.push_back(0);
    for (std::size_t i = 1; i < images.size(); ++i) {
        if (sortMode == SORT_NONE) {
            order.push_back(i);
            continue;
        }
        auto before =
            std::find_if(order.begin(), order.end(), [&](std::size_t j) { return key(j) < key(i); });
        order.insert(before, i);
    }
    return order;
}

void CImageAtlas::buildViews(const std::vector<CAtlasImage> &images, int channels, std::uint32_t fillColour,
                             int sortMode)
{
    atlas.reset();
    root = CImageAtlasNode();
    counter = 0;
    rects.clear();
    const std::vector<std::size_t> order = placementOrder(images, sortMode);

    // Sizes smaller in area than all the images together, or narrower or lower than
    // one of them, cannot hold them all; they are not tried.
    unsigned long long area = 0;
    unsigned widest = 0, tallest = 0;
    for (const CAtlasImage &image : images) {
        area += static_cast<unsigned long long>(image.width) * image.height;
        widest = std::max(widest, image.width);
        tallest = std::max(tallest, image.height);
    }
    for (unsigned w = 8, h = 8; w <= LARGEST && h <= LARGEST;) {
        if (static_cast<unsigned long long>(w) * h < area || w < widest || h < tallest) {
            if (w == h)
                w *= 2;
            else
                h *= 2;
            continue;
        }
        CImageAtlasNode trial;
        trial.width = w;
        trial.height = h;
        rects.assign(images.size(), CAtlasRect());
        if (placeAll(trial, images, order, rects, true)) {
            // The size that holds them all: its trial already placed every image, so
            // the pixels are copied to where it put them.
            atlas.fill(w, h, channels, fillColour);
            root = std::move(trial);
            if (root.children)
                for (int c = 0; c < 2; ++c)
                    root.children[c].parent = &root;
            root.owner = this;
            root.counter = &counter;
            for (std::size_t i : order) {
                ++counter;
                copyIn(images[i], rects[i].x, rects[i].y);
            }
            return;
        }
        if (w == h)
            w *= 2;
        else
            h *= 2;
    }

    // Nothing holds them all: the largest size takes what fits.
    atlas.fill(LARGEST, LARGEST, channels, fillColour);
    root.owner = this;
    root.counter = &counter;
    root.width = LARGEST;
    root.height = LARGEST;
    rects.assign(images.size(), CAtlasRect());
    placeAll(root, images, order, rects, false);
}

void CImageAtlas::copyIn(const CAtlasImage &source, unsigned x, unsigned y)
{
    const unsigned dc = atlas.channels, sc = source.channels;
    if (!source.pixels || source.size < static_cast<std::size_t>(source.width) * source.height * sc)
        return;
    for (unsigned j = 0; j < source.height; ++j) {
        for (unsigned i = 0; i < source.width; ++i) {
            const unsigned ax = x + i, ay = y + j;
            if (ax >= atlas.width || ay >= atlas.height)
                continue;
            const std::uint8_t *in = source.pixels + (static_cast<std::size_t>(j) * source.width + i) * sc;
            std::uint8_t *out = &atlas.pixels[(static_cast<std::size_t>(ay) * atlas.width + ax) * dc];
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            if (dc == 4)
                out[3] = sc == 4 ? in[3] : 255;
        }
    }
}

std::vector<float> CImageAtlas::remapUv(const std::vector<float> &uvs,
                                        const std::vector<std::uint32_t> &owners) const
{
    std::vector<float> out(uvs.size());
    const float W = static_cast<float>(atlas.width), H = static_cast<float>(atlas.height);
    for (std::size_t k = 0; k + 1 < uvs.size(); k += 2) {
        const std::size_t pair = k / 2;
        const std::size_t owner = pair < owners.size() ? (owners[pair] >> 16) & 0xffff : rects.size();
        // An owner outside the list collapses to the atlas origin, like an image that did not fit.
        const CAtlasRect rect = owner < rects.size() ? rects[owner] : CAtlasRect();
        out[k] = rect.width / W * uvs[k] + rect.x / W;
        out[k + 1] = rect.height / H * uvs[k + 1] + rect.y / H;
    }
    return out;
}
