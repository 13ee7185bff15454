// What every road of the page view reads of its page: its look apart from
// the layers' pixels, its items and their images, the images' damage and
// the rectangles it is drawn by, the items' stack, and its chains kept
// computing the whole canvas.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/Entity.h"
#include "RasterEngine/ImageGraph/ilTypes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace epKernel {
class Instance;
}
namespace epSupport {
class ReferenceCount;
}

namespace epIllustration {

class Image;
class LayerGroupItem;
class RootLayerGroup;

// A premultiplied pixel, red in the low byte, over white, as the picture's
// opaque 0xAARRGGBB.
inline uint32_t pageViewOverWhite(uint32_t p)
{
    const uint32_t r = p & 0xffu, g = (p >> 8) & 0xffu, b = (p >> 16) & 0xffu, a = p >> 24;
    const uint32_t under = 255 - a;
    return 0xff000000u | (std::min(255u, r + under) << 16) | (std::min(255u, g + under) << 8) |
           std::min(255u, b + under);
}

// A row of them: four at a time where the processor has the lanes for it,
// the same pixels as one by one (the refinement writes the whole page so).
inline void pageViewOverWhiteRow(uint32_t* to, const uint32_t* from, int n)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i channel = _mm_set1_epi32(0xff), opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
    for (; x + 4 <= n; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
        const __m128i under = _mm_sub_epi32(channel, _mm_srli_epi32(p, 24));
        // Each sum is below 511, its upper half zero: the 16-bit least
        // against 255 (0 above) clamps it and keeps the zero.
        const __m128i r = _mm_min_epi16(_mm_add_epi32(_mm_and_si128(p, channel), under), channel);
        const __m128i g = _mm_min_epi16(_mm_add_epi32(_mm_and_si128(_mm_srli_epi32(p, 8), channel), under), channel);
        const __m128i b = _mm_min_epi16(_mm_add_epi32(_mm_and_si128(_mm_srli_epi32(p, 16), channel), under), channel);
        const __m128i out =
            _mm_or_si128(_mm_or_si128(opaque, _mm_slli_epi32(r, 16)), _mm_or_si128(_mm_slli_epi32(g, 8), b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), out);
    }
#endif
    for (; x < n; ++x)
        to[x] = pageViewOverWhite(from[x]);
}

// What the picture shows apart from the layers' pixels, whose changes
// come with damage: a change here is a change of the whole picture.
struct PageViewLook {
    int width = 0, height = 0;
    uint32_t paper = 0;
    int texture = 0;
    bool operator==(const PageViewLook&) const = default;
};

PageViewLook pageViewLookOf(RootLayerGroup* root);

// The group and the items below it, the group first.
void pageViewItemsOf(LayerGroupItem* item, std::vector<LayerGroupItem*>& out);

// Every image of the items.
void pageViewImagesOf(const std::vector<LayerGroupItem*>& items, std::vector<Image*>& out);

// Walking every member of a page of many curves for its few images costs
// more than a frame may: the list is kept until an item's membership
// changes or an item goes.
struct PageViewWatch : krRTB::SignalClient {
    bool stale = true;
    void onModified(epKernel::EntityModification& m)
    {
        if (m.getType() == epKernel::Entity::eMembership)
            stale = true;
    }
    void onDestroyed(const epSupport::ReferenceCount*) { stale = true; }
};

// The images' damage within the canvas, each image's rectangles apart, so
// that dabs far from each other are not drawn with the page between them.
// The chains' outputs are kept and evaluated before the picture is drawn:
// only the damage itself is read.
void pageViewDamageOf(const std::vector<Image*>& images, int width, int height, std::vector<ilTile>& out);

// As few rectangles as cost little: two are drawn as one where their bound
// is not much more than both, but a dab far from another is not drawn with
// all the page between them.
void pageViewMerge(std::vector<ilTile>& out);

// How the page's items are stacked and blended: a change here (a blend
// mode, an item moved, made or gone) may change the picture anywhere
// without damage to the layers' images. Opacity and visibility damage what
// they change.
struct PageViewStack {
    struct Item {
        const void* instance = nullptr;
        int32_t blend = 0;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> items;
    bool operator==(const PageViewStack&) const = default;
};

PageViewStack pageViewStackOf(const kr::vector<epKernel::Instance*>& children);

// Keeps every chain of the page computing the whole canvas at zoom 1, so
// that an evaluation redraws only what was damaged and the root's output
// holds the layers' composite between updates. With afresh, or where a
// chain computes another area, its output is cleared and computed again.
// True when a chain was set.
bool pageViewKeepChains(RootLayerGroup* root, const kr::vector<epKernel::Instance*>& children, int width,
                        int height, bool afresh);

} // namespace epIllustration
