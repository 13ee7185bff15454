#include "AddIns/Illustration/Exchange/PhotoshopExporter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "AddIns/Illustration/Exchange/SaveProblem.h"
#include "AddIns/Illustration/GraphOperators/OpacityOperator.h"
#include "AddIns/Illustration/LibPSD/LibPSD.h"
#include "Base/OS/ProtectedWrite.h"
#include "RasterEngine/ImageGraph/ColorSpaces.h"

namespace epIllustration {

const char kPsdBackgroundRecordName[] = "Background (Quillcraft Vereroru) ";
const char kPsdPageGroupRecordName[] = "Layers (Quillcraft Vereroru) ";

namespace {

using qdrx::libPSD::psdKey;

// The blend modes of the page's luminance masks.
constexpr int32_t kLuminanceMaskMode = 14, kInverseLuminanceMaskMode = 15;


// Big-endian output to a stream that remembers the first failed write or
// seek, so that a save can tell whether every byte arrived.
class PsdOut {
public:
    explicit PsdOut(std::FILE* f) : m_f(f) {}
    bool ok() const { return m_ok; }
    void bytes(const void* p, size_t n)
    {
        if (m_ok && n && std::fwrite(p, 1, n, m_f) != n)
            fail();
    }
    void fail()
    {
        if (m_ok)
            noteSaveError(errno);
        m_ok = false;
    }
    void u8(uint8_t v) { bytes(&v, 1); }
    void u16(uint16_t v)
    {
        const uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
        bytes(b, 2);
    }
    void u32(uint32_t v)
    {
        const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        bytes(b, 4);
    }
    void key(const char (&k)[5]) { u32(psdKey(k)); }
    int64_t tell()
    {
        const long p = m_ok ? std::ftell(m_f) : -1;
        if (p < 0)
            fail();
        return p;
    }
    void patch32(int64_t at, uint64_t v)
    {
        if (!m_ok)
            return;
        if (v > 0xFFFFFFFFull) {
            m_ok = false;
            return;
        }
        const long back = std::ftell(m_f);
        if (back < 0 || std::fseek(m_f, long(at), SEEK_SET) != 0) {
            fail();
            return;
        }
        u32(uint32_t(v));
        if (std::fseek(m_f, back, SEEK_SET) != 0)
            fail();
    }

private:
    std::FILE* m_f;
    bool m_ok = true;
};

// The opacity level the page composites the layer at: nearly clear is
// clear, nearly opaque is opaque, the rest the level the page's opacity
// pass fills with, from the page's own value (a level truncated drew the
// layer a level fainter; a value narrowed first rounds 0.7 and 0.9 a level
// down from the page).
uint8_t opacityByte(double o)
{
    if (!(o >= 0.002))
        return 0;
    if (o >= 0.998)
        return 255;
    return OpacityOperator::fillValue(o);
}

bool isMaskMode(int32_t mode) { return mode == kLuminanceMaskMode || mode == kInverseLuminanceMaskMode; }

// A folder that holds only a layer and the luminance mask over it is that
// layer with its mask, as the mask command makes them; the folder's own
// attributes must fit on the one record.
bool maskedLayer(const LayerTreeSource& tree, const LayerTreeSource::Child& folder, ExportItemInfo& out)
{
    const std::vector<LayerTreeSource::Child> kids = tree.children(folder.node);
    if (kids.size() != 2 || kids[0].folder || kids[1].folder || !isMaskMode(kids[0].info.blendMode) ||
        isMaskMode(kids[1].info.blendMode))
        return false;
    const LayerItemInfo& f = folder.info;
    const LayerItemInfo& l = kids[1].info;
    // Two modes, or two opacities, do not make one: the folder is a group
    // with the mask then.
    if ((f.blendMode != 0 && l.blendMode != 0) || (opacityByte(f.opacity) != 255 && opacityByte(l.opacity) != 255))
        return false;
    out.node = kids[1].node;
    out.info = l;
    out.info.blendMode = l.blendMode != 0 ? l.blendMode : f.blendMode;
    out.info.opacity = f.opacity * l.opacity;
    out.info.visible = f.visible && l.visible;
    out.info.locked = f.locked || l.locked;
    out.mask = kids[0].node;
    out.maskInverse = kids[0].info.blendMode == kInverseLuminanceMaskMode;
    out.maskEnabled = kids[0].info.visible;
    out.maskOpacity = float(kids[0].info.opacity);
    return true;
}

// A luminance mask masks what lies under it in its folder: those items
// go into a group whose layer mask it is (the folder's own group when the
// mask is its top item).
void takeGroupMask(const LayerTreeSource::Child& top, ExportItemInfo& group)
{
    group.mask = top.node;
    group.maskInverse = top.info.blendMode == kInverseLuminanceMaskMode;
    group.maskEnabled = top.info.visible;
    group.maskOpacity = float(top.info.opacity);
}

// The items of a group (at `group` in the list, or none for the root).
void collectExportItems(const LayerTreeSource& tree, std::vector<LayerTreeSource::Child> kids, size_t group,
                        int32_t& id, std::vector<ExportItemInfo>& reversed);

void closeExportGroup(int32_t& id, std::vector<ExportItemInfo>& reversed)
{
    ++id;
    ExportItemInfo end;
    end.kind = 3;
    end.layerId = id++;
    end.info.opacity = 0.0;
    reversed.push_back(end);
}

void collectExportItems(const LayerTreeSource& tree, std::vector<LayerTreeSource::Child> kids, size_t group,
                        int32_t& id, std::vector<ExportItemInfo>& reversed)
{
    if (group < reversed.size() && !kids.empty() && !kids[0].folder && isMaskMode(kids[0].info.blendMode)) {
        takeGroupMask(kids[0], reversed[group]);
        kids.erase(kids.begin());
    }
    for (size_t k = 0; k < kids.size(); ++k) {
        const LayerTreeSource::Child& c = kids[k];
        if (!c.folder && isMaskMode(c.info.blendMode)) {
            // A group of its own for what lies under the mask.
            ExportItemInfo masked;
            masked.kind = 1;
            masked.layerId = id++;
            masked.info.name = c.info.name;
            reversed.push_back(masked);
            collectExportItems(tree, std::vector<LayerTreeSource::Child>(kids.begin() + std::ptrdiff_t(k), kids.end()),
                               reversed.size() - 1, id, reversed);
            closeExportGroup(id, reversed);
            return;
        }
        ExportItemInfo e;
        e.node = c.node;
        e.info = c.info;
        e.layerId = id++;
        if (c.folder && maskedLayer(tree, c, e)) {
            reversed.push_back(e);
            continue;
        }
        if (!c.folder) {
            e.kind = 0;
            reversed.push_back(e);
            continue;
        }
        e.kind = 1;
        reversed.push_back(e);
        collectExportItems(tree, tree.children(c.node), reversed.size() - 1, id, reversed);
        closeExportGroup(id, reversed);
    }
}

// The name bytes of a record: a length byte, at most 255 bytes, zeros up to
// a multiple of four.
std::vector<uint8_t> recordName(const std::string& text)
{
    const size_t n = std::min<size_t>(text.size(), 255);
    std::vector<uint8_t> out(1 + n);
    out[0] = uint8_t(n);
    std::memcpy(out.data() + 1, text.data(), n);
    while (out.size() % 4 != 0)
        out.push_back(0);
    return out;
}

std::string defaultRecordName(const ExportItemInfo& e, size_t index)
{
    if (e.kind == 3)
        return "</Layer group>";
    char buf[32];
    std::snprintf(buf, sizeof buf, e.kind == 1 ? "Group %03u" : "Layer %03u", unsigned(index));
    return buf;
}

void blendingRanges(PsdOut& o)
{
    o.u32(40);
    for (int i = 0; i < 10; ++i)
        o.u32(0x0000FFFFu);
}

void psdBlock(PsdOut& o, const char (&k)[5], uint32_t length)
{
    o.key("8BIM");
    o.key(k);
    o.u32(length);
}

struct ChannelPatch {
    int64_t lengthField[5] = {0, 0, 0, 0, 0};
};

// One record; its four channel length fields are patched later.
void writeRecord(PsdOut& o, const ExportItemInfo& e, size_t index, int32_t width, int32_t height, bool isBackground,
                 ChannelPatch& patch)
{
    const bool pixels = e.kind == 0;
    const bool masked = (pixels || e.kind == 1) && e.mask;
    o.u32(0);
    o.u32(0);
    o.u32(uint32_t(pixels ? height : 0));
    o.u32(uint32_t(pixels ? width : 0));
    o.u16(masked ? 5 : 4);
    static const int16_t ids[5] = {-1, 0, 1, 2, -2};
    for (int c = 0; c < (masked ? 5 : 4); ++c) {
        o.u16(uint16_t(ids[c]));
        patch.lengthField[c] = o.tell();
        o.u32(2);
    }
    o.key("8BIM");
    o.u32(isBackground ? psdKey("norm") : psdBlendKeyForMode(e.info.blendMode));
    o.u8(opacityByte(e.info.opacity));
    o.u8(0);
    uint8_t flags = uint8_t((e.info.locked ? 1 : 0) | (e.info.visible ? 0 : 2));
    if (e.kind == 3)
        flags = 0x18;
    else if (e.kind == 1)
        flags |= 0x18;
    else
        flags |= 0x08;
    o.u8(flags);
    o.u8(0);
    const int64_t extraField = o.tell();
    o.u32(0);
    const int64_t extraStart = o.tell();
    if (masked) {
        // Over the whole canvas, as the layer's channels are; a clear mask
        // pixel shows the layer (hides it for an inverse mask).
        o.u32(20);
        o.u32(0);
        o.u32(0);
        o.u32(uint32_t(height));
        o.u32(uint32_t(width));
        o.u8(e.maskInverse ? 0 : 255);
        o.u8(e.maskEnabled ? 0 : 2);
        o.u16(0);
    } else
        o.u32(0);   // no layer mask
    blendingRanges(o);
    std::string text;
    if (isBackground)
        text = kPsdBackgroundRecordName;
    else if (e.pageGroup)
        text = kPsdPageGroupRecordName;
    else if (e.kind != 3 && !e.info.name.isEmpty())
        text = multibyteName(e.info.name);
    if (text.empty())
        text = defaultRecordName(e, index);
    const std::vector<uint8_t> name = recordName(text);
    o.bytes(name.data(), name.size());
    if (!isBackground && e.node && e.kind != 3) {
        const unsigned n = std::min(e.info.name.length(), 126u);
        const uint32_t length = (4 + 2 * n + 3) & ~3u;
        psdBlock(o, "luni", length);
        o.u32(n);
        for (uint32_t i = 0; i < (length - 4) / 2; ++i)
            o.u16(i < n ? uint16_t(e.info.name[i]) : 0);
    }
    psdBlock(o, "lnsr", 4);
    o.u32(psdKey(pixels ? "layr" : "lset"));
    psdBlock(o, "lyid", 4);
    o.u32(uint32_t(e.layerId));
    if (e.kind == 1) {
        psdBlock(o, "lsct", 12);
        o.u32(1);
        o.key("8BIM");
        o.u32(psdBlendKeyForMode(e.info.blendMode));
    } else if (e.kind == 3) {
        psdBlock(o, "lsct", 4);
        o.u32(3);
    }
    psdBlock(o, "lspf", 4);
    o.u32(e.info.locked ? 0x80000000u : 0);
    o.patch32(extraField, uint64_t(o.tell() - extraStart));
}

// Packs one plane (rows from the top) as RLE, or raw when a row does not
// pack into twice its width plus two; returns the channel's bytes.
uint64_t writeChannel(PsdOut& o, const std::vector<uint8_t>& plane, int32_t width, int32_t height)
{
    std::vector<uint8_t> packed;
    std::vector<uint16_t> counts(static_cast<size_t>(height));
    std::vector<uint8_t> row(size_t(width) * 2 + 2);
    bool raw = false;
    for (int32_t r = 0; r < height && !raw; ++r) {
        const int32_t n = qdrx::libPSD::packBits(plane.data() + size_t(r) * size_t(width), width, row.data(),
                                                int32_t(row.size()));
        if (n < 0 || n > 0xFFFF)
            raw = true;
        else {
            counts[size_t(r)] = uint16_t(n);
            packed.insert(packed.end(), row.begin(), row.begin() + n);
        }
    }
    if (raw) {
        o.u16(0);
        o.bytes(plane.data(), plane.size());
        return 2 + plane.size();
    }
    o.u16(1);
    for (uint16_t c : counts)
        o.u16(c);
    o.bytes(packed.data(), packed.size());
    return 2 + 2 * uint64_t(height) + packed.size();
}

// The canvas-sized straight-colour pixels of a source, rows from the bottom.
std::vector<uint8_t> canvasPixels(const LayerRaster& src, int32_t width, int32_t height)
{
    std::vector<uint8_t> px(size_t(width) * size_t(height) * 4, 0);
    const int32_t x0 = std::max(src.x, 0), y0 = std::max(src.y, 0);
    const int32_t x1 = std::min<int64_t>(int64_t(src.x) + src.width, width) > x0
                           ? int32_t(std::min<int64_t>(int64_t(src.x) + src.width, width))
                           : x0;
    const int32_t y1 = std::min<int64_t>(int64_t(src.y) + src.height, height) > y0
                           ? int32_t(std::min<int64_t>(int64_t(src.y) + src.height, height))
                           : y0;
    for (int32_t y = y0; y < y1; ++y)
        std::memcpy(px.data() + (size_t(y) * size_t(width) + size_t(x0)) * 4, src.at(x0, y), size_t(x1 - x0) * 4);
    unpremultiplyPixels(px.data(), px.size() / 4);
    return px;
}

std::vector<uint8_t> psdPlane(const std::vector<uint8_t>& px, int32_t width, int32_t height, int byte)
{
    std::vector<uint8_t> out(size_t(width) * size_t(height));
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* src = px.data() + size_t(height - 1 - r) * size_t(width) * 4;
        uint8_t* dst = out.data() + size_t(r) * size_t(width);
        for (int32_t x = 0; x < width; ++x)
            dst[x] = src[size_t(x) * 4 + size_t(byte)];
    }
    return out;
}

// The mask's plane, rows from the top: what the compositor keeps of the
// layer under a luminance mask pixel p (premultiplied, at the mask's
// opacity): its luminance plus what its alpha leaves clear.
std::vector<uint8_t> maskPlane(const LayerRaster& src, int32_t width, int32_t height, float opacity, bool inverse)
{
    std::vector<uint8_t> out(size_t(width) * size_t(height));
    const float o = std::clamp(opacity, 0.0f, 1.0f);
    for (int32_t r = 0; r < height; ++r) {
        const int32_t y = height - 1 - r;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = src.at(x, y);
            unsigned word = 0;
            for (int k = 0; k < 4; ++k)
                word |= unsigned(std::lround(p[k] * o)) << (8 * k);
            unsigned char lum = 0;
            ConvertRGBAtoLuminance(&word, &lum, 1);
            const unsigned keep = (unsigned(lum) + 255u - (word >> 24)) & 0xFFu;
            out[size_t(r) * size_t(width) + size_t(x)] = uint8_t(inverse ? 255u - keep : keep);
        }
    }
    return out;
}

// The page blends its layers among themselves and lays the result on the
// paper; readers blend every record with what lies under it. A group of
// normal mode around the layers, right over the paper record, is blended
// apart and then laid on the paper in the readers too.
void psdExportWrapInPageGroup(std::vector<ExportItemInfo>& items)
{
    int32_t id = 2;
    for (const ExportItemInfo& e : items)
        id = std::max(id, e.layerId);
    ExportItemInfo group;
    group.kind = 1;
    group.pageGroup = true;
    group.layerId = id + 1;
    ExportItemInfo end;
    end.kind = 3;
    end.layerId = id + 2;
    end.info.opacity = 0.0;
    items.insert(items.begin(), end);
    items.push_back(group);
}

int32_t resolutionOf(double value, int32_t unit)
{
    const double ppi = unit == 3 ? value * 2.54 : value;
    return ppi >= 0.5 && ppi < 2147483647.0 ? int32_t(std::lround(ppi)) : 0;
}

}  // namespace

std::vector<ExportItemInfo> krPhotoshopFileExporter::buildExportItems(const LayerTreeSource& tree)
{
    std::vector<ExportItemInfo> reversed;
    int32_t id = 3;
    collectExportItems(tree, tree.children(nullptr), SIZE_MAX, id, reversed);
    return std::vector<ExportItemInfo>(reversed.rbegin(), reversed.rend());
}

bool krPhotoshopFileExporter::savePSDImg(const krOS::Filename& file, LayerTreeSource& tree,
                                         const krFileMetadata* metadata, bool withBackground)
{
    m_width = tree.canvasWidth();
    m_height = tree.canvasHeight();
    std::vector<ExportItemInfo> items = buildExportItems(tree);
    LayerTreeSource::Child background;
    const bool hasBackground = withBackground && tree.background(background);
    if (hasBackground && !items.empty())
        psdExportWrapInPageGroup(items);
    LayerRaster merged;
    const bool hasMerged = tree.composite(merged);
    return doSave(file, items, metadata, hasBackground ? &background : nullptr, hasMerged ? &merged : nullptr,
                  &tree);
}

bool krPhotoshopFileExporter::savePSDImg(const krOS::Filename& file, const LayerRaster& image,
                                         const krFileMetadata* metadata)
{
    m_width = image.width;
    m_height = image.height;
    LayerRaster placed = image;
    placed.x = 0;
    placed.y = 0;
    ExportItemInfo item;
    item.kind = 0;
    item.layerId = 3;
    item.image = &placed;
    return doSave(file, {item}, metadata, nullptr, &placed, nullptr);
}

bool krPhotoshopFileExporter::doSave(const krOS::Filename& file, const std::vector<ExportItemInfo>& items,
                                     const krFileMetadata* metadata, const LayerTreeSource::Child* background,
                                     const LayerRaster* merged, LayerTreeSource* tree)
{
    const int32_t w = m_width, h = m_height;
    if ((items.empty() && !background) || w < 1 || h < 1 || w > qdrx::libPSD::kPSDMaxDimension ||
        h > qdrx::libPSD::kPSDMaxDimension || items.size() + 1 > 32767 || file.isEmpty())
        return false;
    m_horizontalResolution = m_verticalResolution = 100;
    if (metadata && (metadata->getResolutionUnit() == 2 || metadata->getResolutionUnit() == 3)) {
        const int32_t hr = resolutionOf(metadata->getXResolution(), metadata->getResolutionUnit());
        const int32_t vr = resolutionOf(metadata->getYResolution(), metadata->getResolutionUnit());
        if (hr > 0 && vr > 0 && hr <= 0x7FFF && vr <= 0x7FFF) {
            m_horizontalResolution = hr;
            m_verticalResolution = vr;
        }
    }

    krOS::ProtectedWrite pw(file);
    if (!pw.init()) {
        noteSaveError(errno);
        std::printf("Error opening PSD filename: %s\n", file.name().asUTF8());
        return false;
    }
    std::FILE* f = std::fopen(pw.getTempFilename().name().asUTF8(), "w+b");
    if (!f) {
        noteSaveError(errno);
        std::printf("Error opening PSD filename: %s\n", file.name().asUTF8());
        return false;
    }
    // A layered document whose composite is not opaque everywhere keeps its
    // transparency as the merged image's fourth channel; a merged document
    // stays a picture over white.
    bool mergedAlpha = false;
    if (merged && tree)
        for (int32_t y = 0; y < h && !mergedAlpha; ++y)
            for (int32_t x = 0; x < w && !mergedAlpha; ++x)
                mergedAlpha = merged->at(x, y)[3] != 255;
    const int mergedChannels = mergedAlpha ? 4 : 3;
    PsdOut o(f);
    o.key("8BPS");
    o.u16(1);
    const uint8_t zeros[6] = {};
    o.bytes(zeros, 6);
    o.u16(uint16_t(mergedChannels));
    o.u32(uint32_t(h));
    o.u32(uint32_t(w));
    o.u16(8);
    o.u16(3);
    o.u32(0);   // colour mode data
    o.u32(42);  // image resources: resolution (28 bytes) and layer state (14)
    o.key("8BIM");
    o.u16(1005);
    o.u16(0);
    o.u32(16);
    o.u32(uint32_t(m_horizontalResolution) << 16);
    o.u16(1);
    o.u16(1);
    o.u32(uint32_t(m_verticalResolution) << 16);
    o.u16(1);
    o.u16(1);
    o.key("8BIM");
    o.u16(1024);
    o.u16(0);
    o.u32(2);
    o.u16(background ? 1 : 0);

    const int64_t sectionField = o.tell();
    o.u32(0);
    const int64_t layerInfoField = o.tell();
    o.u32(0);
    // A negative count says that the merged image's fourth channel is its
    // transparency (and its colour matted against white).
    const int32_t records = int32_t(items.size() + (background ? 1 : 0));
    o.u16(uint16_t(int16_t(mergedAlpha ? -records : records)));
    ExportItemInfo bg;
    if (background) {
        bg.node = background->node;
        bg.kind = 0;
        bg.layerId = 2;
        bg.info = background->info;
    }
    std::vector<ChannelPatch> patches(items.size() + 1);
    if (background)
        writeRecord(o, bg, 0, w, h, true, patches[0]);
    // The page's group (its divider first) takes no number of the default
    // names: a layer keeps the name it had without it.
    const size_t groupFirst = !items.empty() && items.back().pageGroup ? 1 : 0;
    for (size_t i = 0; i < items.size(); ++i)
        writeRecord(o, items[i], i + 1 - (i >= groupFirst ? groupFirst : 0), w, h, false, patches[i + 1]);

    auto channelData = [&](const ExportItemInfo& e, ChannelPatch& patch) {
        LayerRaster rendered;
        const LayerRaster* src = e.image;
        if (e.kind == 0 && e.node && tree && tree->render(e.node, rendered))
            src = &rendered;
        auto maskChannel = [&] {
            LayerRaster maskPixels;
            if (!tree || !tree->render(e.mask, maskPixels))
                maskPixels = LayerRaster();
            o.patch32(patch.lengthField[4],
                      writeChannel(o, maskPlane(maskPixels, w, h, e.maskOpacity, e.maskInverse), w, h));
        };
        if (e.kind != 0) {
            // Groups and their ends: four empty raw channels, and a
            // group's mask.
            for (int c = 0; c < 4; ++c)
                o.u16(0);
            if (e.kind == 1 && e.mask)
                maskChannel();
            return;
        }
        static const LayerRaster transparent;
        if (!src)
            src = &transparent;
        const std::vector<uint8_t> px = canvasPixels(*src, w, h);
        static const int bytes[4] = {3, 0, 1, 2};
        for (int c = 0; c < 4; ++c)
            o.patch32(patch.lengthField[c], writeChannel(o, psdPlane(px, w, h, bytes[c]), w, h));
        if (e.mask)
            maskChannel();
    };
    if (background)
        channelData(bg, patches[0]);
    for (size_t i = 0; i < items.size(); ++i)
        channelData(items[i], patches[i + 1]);
    int64_t end = o.tell();
    if ((end - layerInfoField - 4) % 2 != 0) {
        o.u8(0);
        end = o.tell();
    }
    o.patch32(layerInfoField, uint64_t(end - layerInfoField - 4));
    o.u32(0);   // global layer mask
    o.patch32(sectionField, uint64_t(o.tell() - sectionField - 4));

    // Merged image: RLE rows of red, green and blue over white, then the
    // transparency where there is one. The readers take a merged image with
    // transparency as matted against white and remove the matte, so its
    // colour is the premultiplied colour plus what alpha leaves of white.
    std::vector<uint8_t> mergedPx(size_t(w) * size_t(h) * 4, 0);
    if (merged) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                std::memcpy(mergedPx.data() + (size_t(y) * size_t(w) + size_t(x)) * 4, merged->at(x, y), 4);
    }
    for (size_t i = 0; i < mergedPx.size(); i += 4)
        for (int c = 0; c < 3; ++c) {
            const unsigned v = unsigned(mergedPx[i + size_t(c)]) + 255u - mergedPx[i + 3];
            mergedPx[i + size_t(c)] = uint8_t(v > 255u ? 255u : v);
        }
    o.u16(1);
    const int64_t table = o.tell();
    for (int64_t i = 0; i < int64_t(h) * mergedChannels; ++i)
        o.u16(0);
    std::vector<uint8_t> row(size_t(w) * 2 + 2);
    std::vector<uint16_t> counts;
    bool packedAll = true;
    for (int c = 0; c < mergedChannels && packedAll; ++c) {
        const std::vector<uint8_t> p = psdPlane(mergedPx, w, h, c);
        for (int32_t r = 0; r < h; ++r) {
            const int32_t n =
                qdrx::libPSD::packBits(p.data() + size_t(r) * size_t(w), w, row.data(), int32_t(row.size()));
            if (n < 0 || n > 0xFFFF) {
                packedAll = false;
                break;
            }
            counts.push_back(uint16_t(n));
            o.bytes(row.data(), size_t(n));
        }
    }
    if (packedAll && o.ok()) {
        const long back = std::ftell(f);
        if (back < 0 || std::fseek(f, long(table), SEEK_SET) != 0)
            packedAll = false;
        for (uint16_t c : counts)
            o.u16(c);
        if (back < 0 || std::fseek(f, back, SEEK_SET) != 0)
            packedAll = false;
    }
    const bool wrote = o.ok() && packedAll;
    const bool closed = std::fclose(f) == 0;
    if (!closed)
        noteSaveError(errno);
    if (!wrote || !closed) {
        pw.invalidate();
        return false;
    }
    if (!pw.finalize()) {
        noteSaveError(errno);
        return false;
    }
    return true;
}

bool writeFileProtected(const krOS::Filename& file, const std::vector<uint8_t>& bytes)
{
    krOS::ProtectedWrite pw(file);
    if (!pw.init()) {
        noteSaveError(errno);
        return false;
    }
    std::FILE* f = std::fopen(pw.getTempFilename().name().asUTF8(), "wb");
    if (!f) {
        noteSaveError(errno);
        return false;
    }
    const bool wrote = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!wrote)
        noteSaveError(errno);
    const bool closed = std::fclose(f) == 0;
    if (!closed)
        noteSaveError(errno);
    if (!wrote || !closed) {
        pw.invalidate();
        return false;
    }
    if (!pw.finalize()) {
        noteSaveError(errno);
        return false;
    }
    return true;
}

}  // namespace epIllustration
