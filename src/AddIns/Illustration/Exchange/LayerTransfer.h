// What the layered picture formats share: the attribute record of one
// layer, layer pixels apart from the document, the byte swizzles, the
// colour conversions and the blend-mode codes of both formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Base/Utility/String.h"
#include "drawdeck_export.h"

namespace epKernel {
class Instance;
}

namespace epIllustration {

class LayerGroup;
class LayerGroupItem;

struct DRAWDECK_API LayerItemInfo {
    int32_t order = 0;
    krString::IString name;
    bool visible = true;
    // As the page keeps it: the level it composites at comes from this.
    double opacity = 1.0;
    bool locked = false;
    int32_t blendMode = 0;
};

// Pixels of one layer at canvas coordinates, lower-left origin: rows from
// the bottom, four bytes per pixel (byte 0 red ... byte 3 alpha), colours
// premultiplied. Outside its box a layer shows `fill`.
struct DRAWDECK_API LayerRaster {
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint8_t fill[4] = {0, 0, 0, 0};
    std::vector<uint8_t> pixels;

    void resize(int32_t x0, int32_t y0, int32_t w, int32_t h);
    uint8_t* row(int32_t r) { return pixels.data() + size_t(r) * size_t(width) * 4; }
    const uint8_t* row(int32_t r) const { return pixels.data() + size_t(r) * size_t(width) * 4; }
    // The pixel at canvas position (cx, cy), the fill outside the box.
    const uint8_t* at(int32_t cx, int32_t cy) const;
};

// Byte 0 and byte 2 of each of count pixels exchanged in place.
DRAWDECK_API void SwapBRGAToRGBA(uint32_t* pixels, int count);
// New bytes 0..3 = old bytes 3, 0, 1, 2.
DRAWDECK_API void SwapRGBAToARGB(uint32_t* pixels, int count);

// Straight colour from premultiplied, the exact inverse of premultiply():
// premultiply(unpremultiply(c, a), a) == c for every c <= a.
inline uint8_t unpremultiply(uint8_t c, uint8_t a)
{
    if (a == 0)
        return 0;
    if (a == 255)
        return c;
    const unsigned v = (unsigned(c) * 255u + a / 2u) / a;
    return uint8_t(v > 255u ? 255u : v);
}
inline uint8_t premultiply(uint8_t v, uint8_t a) { return uint8_t((unsigned(v) * a + 127u) / 255u); }
// Four-byte pixels in place, alpha in byte 3.
DRAWDECK_API void unpremultiplyPixels(uint8_t* pixels, size_t count);
DRAWDECK_API void premultiplyPixels(uint8_t* pixels, size_t count);

// Photoshop blend keys of the layer blend modes ("norm" for the modes the
// format has no key for) and the modes of the keys the reader knows.
DRAWDECK_API uint32_t psdBlendKeyForMode(int32_t mode);
DRAWDECK_API int32_t modeForPsdBlendMode(int32_t psdBlendMode);
// The blend codes of layered TIFF files.
DRAWDECK_API int32_t tiffBlendCodeForMode(int32_t mode);
DRAWDECK_API int32_t modeForTiffBlendCode(int32_t code);

// Layer text in the current multibyte code page and back.
DRAWDECK_API std::string multibyteName(const krString::IString& name);
DRAWDECK_API krString::IString nameFromMultibyte(const std::string& text);

// The record of the layer-tree item bound to the instance; `order` only
// when the instance lies in a layer folder.
DRAWDECK_API void readLayerItemInfo(epKernel::Instance* item, LayerItemInfo& out);
// The record's visibility, opacity, name, lock and blend mode on the item.
DRAWDECK_API void applyLayerItemInfo(LayerGroupItem& item, const LayerItemInfo& info);
// A layer folder made in the group at info.order with the record's
// attributes.
DRAWDECK_API epKernel::Instance* createLayerFolderFromInfo(LayerGroup& group, const LayerItemInfo& info);

}  // namespace epIllustration
