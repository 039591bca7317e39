#include "render/CImageAtlas.h"

#include <algorithm>

void CImageAtlasNode::updateRoom()
{
    freeWidth = std::max(children[0]->roomWidth(), children[1]->roomWidth());
    freeHeight = std::max(children[0]->roomHeight(), children[1]->roomHeight());
}

bool CImageAtlasNode::insert(const CImage &image, CAtlasRect *outRect, int splitMode)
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
            return true;
        }
        if (width < image.width || height < image.height)
            return false;
        kind = splitMode;
        auto child = [this](unsigned cx, unsigned cy, unsigned cw, unsigned ch) {
            auto node = std::make_unique<CImageAtlasNode>();
            node->owner = owner;
            node->counter = counter;
            node->x = cx;
            node->y = cy;
            node->width = cw;
            node->height = ch;
            children.push_back(std::move(node));
        };
        if (kind == DIVIDER_H) {
            child(x, y, width, image.height);
            child(x, y + image.height, width, height - image.height);
        } else {
            child(x, y, image.width, height);
            child(x + image.width, y, width - image.width, height);
        }
    }
    if (kind == DIVIDER_H || kind == DIVIDER_V) {
        const int next = kind == DIVIDER_H ? DIVIDER_V : DIVIDER_H;
        const bool placed =
            children[0]->insert(image, outRect, next) || children[1]->insert(image, outRect, next);
        updateRoom();
        return placed;
    }
    return false;
}

std::vector<std::size_t> CImageAtlas::placementOrder(const std::vector<CImage> &images, int sortMode)
{
    std::vector<std::size_t> order;
    if (images.empty())
        return order;
    auto key = [&images, sortMode](std::size_t i) -> unsigned long long {
        const CImage &image = images[i];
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

void CImageAtlas::build(const std::vector<CImage> &images, int channels, std::uint32_t fillColour,
                        int sortMode)
{
    atlas.reset();
    root = CImageAtlasNode();
    counter = 0;
    rects.clear();
    const std::vector<std::size_t> order = placementOrder(images, sortMode);

    unsigned width = 8192, height = 8192;
    for (unsigned w = 8, h = 8; w <= 8192 && h <= 8192;) {
        CImageAtlasNode trial;
        trial.width = w;
        trial.height = h;
        bool all = true;
        for (std::size_t i : order)
            if (!(all = trial.insert(images[i], nullptr, CImageAtlasNode::DIVIDER_H)))
                break;
        if (all) {
            width = w;
            height = h;
            break;
        }
        if (w == h)
            w *= 2;
        else
            h *= 2;
    }

    atlas.fill(width, height, channels, fillColour);
    root.owner = this;
    root.counter = &counter;
    root.width = width;
    root.height = height;
    rects.assign(images.size(), CAtlasRect());
    for (std::size_t i : order)
        root.insert(images[i], &rects[i], CImageAtlasNode::DIVIDER_H);
}

void CImageAtlas::copyIn(const CImage &source, unsigned x, unsigned y)
{
    const unsigned dc = atlas.channels, sc = source.channels;
    if (source.pixels.size() < static_cast<std::size_t>(source.width) * source.height * sc)
        return;
    for (unsigned j = 0; j < source.height; ++j) {
        for (unsigned i = 0; i < source.width; ++i) {
            const unsigned ax = x + i, ay = y + j;
            if (ax >= atlas.width || ay >= atlas.height)
                continue;
            const std::uint8_t *in = &source.pixels[(static_cast<std::size_t>(j) * source.width + i) * sc];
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
