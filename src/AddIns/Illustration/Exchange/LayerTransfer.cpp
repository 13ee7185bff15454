/*
 * Holds the pixel, blend mode and layer property conversions shared by layer import and export. A
 * LayerRaster is a rectangle of four-byte pixels placed on the canvas, with a fill colour standing
 * for everything outside it. The pixel helpers work in place, and the blend mode functions map one
 * internal numbering to PSD and TIFF codes and back, with 0 for whatever they do not know. Layer
 * properties travel in a LayerItemInfo, which is read from one item and applied to another.
 */
#include "AddIns/Illustration/Exchange/LayerTransfer.h"

#include <cstring>

#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/LibPSD/LibPSD.h"
#include "Kernel/DataModel/Group.h"

namespace epIllustration {

// Negative sizes become 0, and old pixels are not kept: the whole buffer is reset to zero. The
// fill is left alone. Widening to size_t before multiplying keeps large sizes from overflowing 32
// bits.
void LayerRaster::resize(int32_t x0, int32_t y0, int32_t w, int32_t h)
{
    x = x0;
    y = y0;
    width = w > 0 ? w : 0;
    height = h > 0 ? h : 0;
    pixels.assign(size_t(width) * size_t(height) * 4, 0);
}

const uint8_t* LayerRaster::at(int32_t cx, int32_t cy) const
{
    // With x = 10 and width = 5, columns 10 to 14 are inside. An empty raster answers with the
    // fill everywhere.
    if (cx < x || cy < y || cx - x >= width || cy - y >= height)
        return fill;
    return row(cy - y) + size_t(cx - x) * 4;
}

// Exchanges bytes 0 and 2, so a second call restores the pixels.
void SwapBRGAToRGBA(uint32_t* pixels, int count)
{
    uint8_t* p = reinterpret_cast<uint8_t*>(pixels);
    for (int i = 0; i < count; ++i, p += 4) {
        const uint8_t t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
}

void SwapRGBAToARGB(uint32_t* pixels, int count)
{
    uint8_t* p = reinterpret_cast<uint8_t*>(pixels);
    for (int i = 0; i < count; ++i, p += 4) {
        // All four bytes are read first, since each store overwrites one that is still needed: 1 2
        // 3 4 becomes 4 1 2 3. Unlike the swap above, this does not undo itself.
        const uint8_t b0 = p[0], b1 = p[1], b2 = p[2], b3 = p[3];
        p[0] = b3;
        p[1] = b0;
        p[2] = b1;
        p[3] = b2;
    }
}

void unpremultiplyPixels(uint8_t* p, size_t count)
{
    // A table of every (alpha, colour) pair: a whole layer costs no division.
    static const std::vector<uint8_t> table = [] {
        // The index is alpha * 256 + colour, 65536 entries in all, filled on the first call.
        std::vector<uint8_t> t(256 * 256);
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned c = 0; c < 256; ++c)
                t[a * 256 + c] = unpremultiply(uint8_t(c), uint8_t(a));
        return t;
    }();
    for (size_t i = 0; i < count; ++i, p += 4) {
        // Alpha picks one row of 256 for the pixel's three colours and is itself left unchanged.
        const uint8_t* row = table.data() + size_t(p[3]) * 256;
        p[0] = row[p[0]];
        p[1] = row[p[1]];
        p[2] = row[p[2]];
    }
}

void premultiplyPixels(uint8_t* p, size_t count)
{
    for (size_t i = 0; i < count; ++i, p += 4)
        for (int c = 0; c < 3; ++c)
            p[c] = premultiply(p[c], p[3]);
}

// Keys are four characters long, so the trailing spaces count. Modes outside 2 to 13 become
// "norm".
uint32_t psdBlendKeyForMode(int32_t mode)
{
    using qdrx::libPSD::psdKey;
    switch (mode) {
    case 2: return psdKey("mul ");
    case 3: return psdKey("dark");
    case 4: return psdKey("idiv");
    case 5: return psdKey("lite");
    case 6: return psdKey("scrn");
    case 7: return psdKey("div ");
    case 8: return psdKey("over");
    case 9: return psdKey("sLit");
    case 10: return psdKey("hLit");
    case 11: return psdKey("hue ");
    case 12: return psdKey("sat ");
    case 13: return psdKey("colr");
    default: return psdKey("norm");
    }
}

// The argument follows the PSD library's numbering, not the internal one: its 9 is mode 4 here.
// The results cover the same modes, 2 to 13, that have their own keys above.
int32_t modeForPsdBlendMode(int32_t m)
{
    switch (m) {
    case 1: return 2;
    case 2: return 3;
    case 9: return 4;
    case 7: return 5;
    case 8: return 6;
    case 6: return 7;
    case 10: return 8;
    case 16: return 9;
    case 5: return 10;
    case 11: return 11;
    case 12: return 12;
    case 14: return 13;
    default: return 0;
    }
}

// Multiply, screen and overlay keep the codes older files carry; the other
// modes take codes from 16 up, so that every mode survives a round trip.
const int32_t kTiffModeCodeBase = 16;
// Bounds both directions below, so the codes above the base run from 17 to 31.
const int32_t kLastBlendMode = 15;

// Mode 3 becomes 16 + 3 = 19, while mode 2 keeps the old code 1. Modes outside 1 to 15 are written
// as 0.
int32_t tiffBlendCodeForMode(int32_t mode)
{
    switch (mode) {
    case 2: return 1;
    case 6: return 3;
    case 8: return 4;
    default: return mode > 0 && mode <= kLastBlendMode ? kTiffModeCodeBase + mode : 0;
    }
}

// Code 19 gives mode 3 again. Codes between the old ones and the base, such as 10, give 0.
int32_t modeForTiffBlendCode(int32_t code)
{
    switch (code) {
    case 1: return 2;
    case 3: return 6;
    case 4: return 8;
    default:
        return code > kTiffModeCodeBase && code <= kTiffModeCodeBase + kLastBlendMode ? code - kTiffModeCodeBase : 0;
    }
}

std::string multibyteName(const krString::IString& name)
{
    const char* text = name.asMultibyte();
    // A std::string must not be built from a null pointer, so null becomes an empty name.
    return text ? std::string(text) : std::string();
}

krString::IString nameFromMultibyte(const std::string& text)
{
    return krString::IString(text.c_str(), krString::MultibyteEncoding);
}

// Fields that cannot be read keep the caller's values: a null item changes nothing, and an item
// that is no layer gives at most its order.
void readLayerItemInfo(epKernel::Instance* item, LayerItemInfo& out)
{
    if (!item)
        return;
    if (LayerGroup* folder = LayerGroup::getAsLayerGroup(item->getMembership()))
        out.order = folder->getOrderValue(item);
    LayerGroupItem* layer = LayerGroupItem::getLayerGroupItem(item);
    if (!layer)
        return;
    out.visible = layer->getVisibility();
    out.locked = layer->getLockState();
    out.opacity = layer->getOpacity();
    out.blendMode = layer->getBlendMode();
    out.name = layer->getDisplayName();
}

// The order in the info is not applied here; an item's place is fixed when it is created.
void applyLayerItemInfo(LayerGroupItem& item, const LayerItemInfo& info)
{
    item.setVisibility(info.visible);
    item.setOpacity(info.opacity);
    item.setDisplayName(info.name, -1, true);
    // The entity name takes a number the folder does not hold yet ("Layer 1"
    // beside another "Layer 1" becomes "Layer 4"): the name as written is
    // kept as the display name then.
    if (item.getDisplayName() != info.name)
        item.setDisplayName(info.name, -1, false);
    item.setLockState(info.locked);
    item.setBlendMode(info.blendMode);
}

// Null when the folder could not be made. The info's order decides the place, and the other
// properties follow once the layer item is found.
epKernel::Instance* createLayerFolderFromInfo(LayerGroup& group, const LayerItemInfo& info)
{
    epKernel::Instance* made = group.createLayerFolder(info.order);
    if (LayerGroupItem* item = made ? LayerGroupItem::getLayerGroupItem(made) : nullptr)
        applyLayerItemInfo(*item, info);
    return made;
}

}  // namespace epIllustration
