// What the page view keeps to draw a held picture as the page's picture
// reduced, with the changing item's change laid in: the page's picture
// reduced, what lets the change through, and what lies beneath it.
#pragma once

#include <cstdint>
#include <vector>

#include "RasterEngine/ImageGraph/ilTypes.h"

class ilSmartImage;

namespace epIllustration {

class Image;
class LayerGroupItem;

// The page's picture reduced over the area drawn small, at one level: kept
// while the page's drawing leaves it, its blocks made again where the page
// is drawn again.
constexpr int kPageViewSmallBlock = 32;
// What lies beneath a changing item is made by blocks of 2^5 pixels of the
// full resolution a side, within one page of the layers' (2^7): a drag
// uncovers thin bands, and a block reads a part of one page of each item
// beneath.
constexpr int kPageViewBeneathShift = 5;

struct PageViewSmall {
    int level = 0;
    ilTile area{0, 0, 0, 0, 0, 1};
    // Rows from the bottom, as the layers', 0xAARRGGBB over white.
    std::vector<uint32_t> pixels;
    // Blocks of kPageViewSmallBlock level pixels a side, row by row; set
    // for one the page drew since it was made, and for one the last
    // making made again.
    int blocksX = 0, blocksY = 0;
    std::vector<uint8_t> stale, remade;
};

// What lets the changing item's change through to the picture, pixel by
// pixel: the share of it the layers above leave (the folders' opacities
// with it), kept while none of them changes; and the last frame made, so
// that a motion makes again only what its output changed.
struct PageViewReducedKept {
    const LayerGroupItem* item = nullptr;
    int level = 0;
    ilTile area{0, 0, 0, 0, 0, 1};
    std::vector<const ilSmartImage*> over;
    std::vector<double> opacities;
    // Rows from the bottom; 1 where nothing lies above. None where no
    // layer lies above: the folders' opacities alone, `all`, everywhere.
    std::vector<float> through;
    float all = 1.0f;
    // False where an item beneath is blended by another rule than normal.
    bool underDrawable = true;
    // Set while the picture handed out is the last frame made: the output
    // it showed and the item's own level then (rows from the bottom).
    bool framed = false;
    std::vector<uint32_t> shownOutput, own;
};

// What the changing item's coverage lies over at the level, over the area
// drawn small: the items beneath it on its way up laid at full resolution
// over the paper, shown over white and reduced as the page's picture is
// (0xAARRGGBB, rows from the bottom). Made by blocks as a drag first needs
// them, where the page's picture does not tell it; kept across drags while
// the items beneath stay as they are, a block made again where one of
// their images is damaged.
struct PageViewBeneath {
    // What the blocks depend on besides the items' pixels: every item
    // beneath (hidden ones too) and the items within it, as they stand.
    struct Item {
        const void* item = nullptr;
        const void* pixels = nullptr;
        int32_t blend = 0;
        double opacity = 0.0;
        bool visible = false;
        bool operator==(const Item&) const = default;
    };
    int level = 0;
    ilTile area{0, 0, 0, 0, 0, 1};
    uint32_t paper = 0;
    std::vector<Item> items;
    // The shown items' outputs, bottom first, as of the last drawing; the
    // images whose damage makes blocks again.
    std::vector<ilSmartImage*> outputs;
    std::vector<Image*> images;
    // Blocks of `side` level pixels on the level's grid, row by row.
    int side = 0, shift = 0, blocksX = 0, blocksY = 0;
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> made;
};

} // namespace epIllustration
