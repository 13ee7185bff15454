#include "AddIns/Illustration/Exchange/PhotoshopImporter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/Exchange/LayerTree.h"
#include "AddIns/Illustration/LibPSD/LibPSD.h"
#include "Base/Utility/CheckedSize.h"
#include "Base/Utility/String.h"
#include "Kernel/ExtensionSystem/AddIn.h"

namespace epIllustration {

namespace lp = qdrx::libPSD;

namespace {

krString::IString psdWarningText(const char* key, const char* english)
{
    return epKernel::AddIn::LclzGetLocalizedString(getAddIn(), krString::CString(key),
                                                   krString::IString(english, krString::UTF8Encoding));
}

constexpr uint64_t kMostPixelsPerStoredByte = 1032;   // deflate's limit; RLE packs 64
constexpr int32_t kPsdImportLuminanceMask = 14;         // the page's blend mode of a mask layer

// Whether the file is large enough to store a document of the declared
// size: every document carries its merged image, and no compression of the
// format stores more than kMostPixelsPerStoredByte pixels in a byte. A
// larger claim is damage, refused before the canvas takes that size.
bool psdImportSizeHeld(const krOS::Filename& file, const lp::PSDDocumentMeta& meta)
{
    struct stat st {};
    if (stat(file.name().asUTF8(), &st) != 0 || st.st_size < 0)
        return false;
    uint64_t pixels = 0, held = UINT64_MAX;   // past 64 bits, a file holds any count
    krUtil::checkedProduct(held, uint64_t(st.st_size) + 1, kMostPixelsPerStoredByte);
    return krUtil::checkedProduct(pixels, meta.width, meta.height) && pixels <= held;
}

// Words for a document size no file of the format holds, naming it: a side
// out of the format's range, or more pixels than the file's bytes store.
// Empty for a size that is possible.
std::string psdImportImpossibleSize(const krOS::Filename& file, const lp::PSDDocumentMeta& meta)
{
    const uint64_t w = meta.width, h = uint32_t(meta.height);
    const std::string size = std::to_string(w) + " x " + std::to_string(h) + " pixels";
    const uint64_t most = uint64_t(lp::kPSDMaxDimension);
    if (w == 0 || h == 0 || w > most || h > most)
        return "The document's size, " + size + ", is impossible: each side holds 1 to " + std::to_string(most) +
               " pixels.";
    if (!psdImportSizeHeld(file, meta)) {
        struct stat st {};
        const std::string bytes = stat(file.name().asUTF8(), &st) == 0 ? std::to_string(st.st_size) : "few";
        return "The document's size, " + size + ", is impossible: the file's " + bytes +
               " bytes cannot hold so many pixels. The file is damaged.";
    }
    return std::string();
}

// Words for a layer stored in a compression the reader does not take,
// naming the layer and the compression; empty when its channels use none.
std::string psdImportUnreadCompression(lp::PSDFile* file, uint32_t index, const lp::PSDLayerMeta& l)
{
    for (uint32_t c = 0; c < l.channels.size(); ++c) {
        const int32_t method = lp::layerChannelCompression(file, index, c);
        if (method > 3)
            return "The layer \"" + l.name + "\" is stored in compression " + std::to_string(method) +
                   ", which cannot be read (raw, run-length and zip data can).";
    }
    return std::string();
}

// Words for a channel whose stored bytes no compression decodes to the
// pixels of its box; empty when they may.
std::string psdImportChannelTooShort(const lp::PSDLayerMeta& l, uint32_t index, const lp::PSDChannelInfo& c,
                                     int64_t w, int64_t h)
{
    if (uint64_t(c.dataLength) * kMostPixelsPerStoredByte + kMostPixelsPerStoredByte >= uint64_t(w) * uint64_t(h))
        return std::string();
    return lp::layerWords(l, index) + "'s " + lp::channelWords(c.id) + " holds " + std::to_string(c.dataLength) +
           (c.dataLength == 1 ? " byte" : " bytes") + ", too few for its " + std::to_string(w) + " x " +
           std::to_string(h) + " pixels in any compression. The file is damaged.";
}

// Decodes the layer's channels into a raster of the layer's box cut to the
// document, placed where the document lands centred on the canvas. False
// when a channel is damaged or claims more pixels than its bytes can hold,
// with words for it in `why` where the reader gave none: the memory taken
// is bounded by what the file stores.
bool psdImportDecodeLayer(lp::PSDFile* file, uint32_t index, const lp::PSDLayerMeta& l, int32_t docWidth,
                          int32_t docHeight, int32_t canvasWidth, int32_t canvasHeight, LayerRaster& out,
                          std::string& why)
{
    const int32_t offsetX = (canvasWidth - docWidth) / 2, offsetY = (canvasHeight - docHeight) / 2;
    out.resize(offsetX, offsetY, 0, 0);
    const int64_t w = int64_t(l.right) - l.left, h = int64_t(l.bottom) - l.top;
    if (w <= 0 || h <= 0)
        return true;
    size_t n = 0;
    if (!krUtil::checkedProduct(n, w, h))
        return false;
    for (const lp::PSDChannelInfo& c : l.channels)
        if (c.id >= -1 && c.id <= 2 && !(why = psdImportChannelTooShort(l, index, c, w, h)).empty())
            return false;
    std::vector<uint8_t> planes[4];   // transparency, red, green, blue
    for (uint32_t c = 0; c < l.channels.size(); ++c) {
        const int16_t id = l.channels[c].id;
        if (id < -1 || id > 2)
            continue;
        std::vector<uint8_t>& p = planes[id + 1];
        p.assign(size_t(n), 0);
        if (!lp::readLayerChannel(file, index, c, p.data(), p.size()))
            return false;
    }
    const uint8_t* red = planes[1].empty() ? nullptr : planes[1].data();
    const uint8_t* green = planes[2].empty() ? nullptr : planes[2].data();
    const uint8_t* blue = planes[3].empty() ? nullptr : planes[3].data();
    if (red && (!green || !blue))
        green = blue = red;
    else if (!red) {
        const uint8_t* grey = green ? green : blue;
        red = green = blue = grey;
    }
    if (!red)
        return true;
    // The layer's box cut to the document, rows and columns from the top left.
    const int64_t x0 = std::max<int64_t>(l.left, 0), x1 = std::min<int64_t>(l.right, docWidth);
    const int64_t y0 = std::max<int64_t>(l.top, 0), y1 = std::min<int64_t>(l.bottom, docHeight);
    if (x0 >= x1 || y0 >= y1)
        return true;
    out.resize(int32_t(offsetX + x0), int32_t(offsetY + (docHeight - y1)), int32_t(x1 - x0), int32_t(y1 - y0));
    const uint8_t* alpha = planes[0].empty() ? nullptr : planes[0].data();
    std::vector<uint32_t> words(static_cast<size_t>(w));
    for (int64_t docRow = y0; docRow < y1; ++docRow) {
        const size_t off = size_t(docRow - l.top) * size_t(w);
        lp::mergeChannels(size_t(w), blue + off, green + off, red + off, alpha ? alpha + off : nullptr, words.data(),
                          true);
        uint8_t* dst = out.row(int32_t(y1 - 1 - docRow));
        for (int64_t cx = x0; cx < x1; ++cx) {
            const uint32_t v = words[size_t(cx - l.left)];
            uint8_t* p = dst + size_t(cx - x0) * 4;
            p[0] = uint8_t(v >> 16);
            p[1] = uint8_t(v >> 8);
            p[2] = uint8_t(v);
            p[3] = uint8_t(v >> 24);
        }
    }
    return true;
}

// The layer's mask (channel -2) as the page keeps a mask: a layer of the
// document's size, placed as the layers are, whose pixels are black at the
// alpha that hides what the mask hides. False without a mask, or when its
// channel is damaged or claims more pixels than its bytes can hold.
bool psdImportDecodeMask(lp::PSDFile* file, uint32_t index, const lp::PSDLayerMeta& l, int32_t docWidth,
                         int32_t docHeight, int32_t canvasWidth, int32_t canvasHeight, LayerRaster& out,
                         bool& damaged, std::string& why)
{
    damaged = false;
    if (l.maskLength < 18 || docWidth < 1 || docHeight < 1)
        return false;
    uint32_t channel = uint32_t(l.channels.size());
    for (uint32_t c = 0; c < l.channels.size(); ++c)
        if (l.channels[c].id == -2)
            channel = c;
    if (channel == l.channels.size())
        return false;
    const lp::PSDRect& r = l.maskRect;
    const int64_t w = std::max<int64_t>(int64_t(r.right) - r.left, 0), h = std::max<int64_t>(int64_t(r.bottom) - r.top, 0);
    const uint64_t n = uint64_t(w) * uint64_t(h);
    std::vector<uint8_t> plane;
    if (n > 0) {
        if (w > lp::kPSDMaxDimension || h > lp::kPSDMaxDimension) {
            why = lp::layerWords(l, index) + "'s mask box, " + lp::impossibleBoxWords(r);
            damaged = true;
            return false;
        }
        if (!(why = psdImportChannelTooShort(l, index, l.channels[channel], w, h)).empty()) {
            damaged = true;
            return false;
        }
        plane.assign(size_t(n), 0);
        if (!lp::readLayerChannel(file, index, channel, plane.data(), plane.size())) {
            damaged = true;
            return false;
        }
    }
    out.resize((canvasWidth - docWidth) / 2, (canvasHeight - docHeight) / 2, docWidth, docHeight);
    for (int32_t docRow = 0; docRow < docHeight; ++docRow) {
        uint8_t* dst = out.row(docHeight - 1 - docRow);
        for (int32_t x = 0; x < docWidth; ++x) {
            uint8_t keep = l.maskDefaultColor;
            if (docRow >= r.top && docRow < r.bottom && x >= r.left && x < r.right)
                keep = plane[size_t(docRow - r.top) * size_t(w) + size_t(x - r.left)];
            uint8_t* p = dst + size_t(x) * 4;
            p[0] = p[1] = p[2] = 0;
            p[3] = uint8_t(255 - keep);
        }
    }
    return true;
}

// A flattened document's merged picture as one opaque raster placed like a
// layer that covers the document. False when the picture is damaged, with
// words for it in `why` where the reader gave none; a picture whose data
// cannot hold its pixels is refused before they are allocated.
bool psdImportDecodeMerged(lp::PSDFile* file, const lp::PSDDocumentMeta& meta, int32_t canvasWidth,
                           int32_t canvasHeight, LayerRaster& out, std::string& why)
{
    const int32_t w = int32_t(meta.width), h = meta.height;
    if (w <= 0 || h <= 0)
        return false;
    if (meta.channels < 3) {
        why = "The document holds no layers, and its merged image has " + std::to_string(meta.channels) +
              (meta.channels == 1 ? " channel" : " channels") + " where red, green and blue take 3.";
        return false;
    }
    if (lp::mergedImageEndsEarly(file)) {
        why = psdWarningText("lclzFileEndsEarly", "The file ends early: it is cut short.").asUTF8();
        return false;
    }
    const int32_t compression = lp::mergedImageCompression(file);
    if (compression > 3) {
        why = "The document's merged image is stored in compression " + std::to_string(compression) +
              ", which cannot be read (raw, run-length and zip data can).";
        return false;
    }
    size_t plane = 0, all = 0;
    if (!krUtil::checkedProduct(plane, w, h) || !krUtil::checkedProduct(all, plane, 3))
        return false;
    std::vector<uint8_t> planes(all, 0);
    if (!lp::readMergedImage(file, uint32_t(w), uint32_t(h), planes.data(), planes.size()))
        return false;
    out.resize((canvasWidth - w) / 2, (canvasHeight - h) / 2, w, h);
    const uint8_t* red = planes.data();
    const uint8_t* green = red + plane;
    const uint8_t* blue = green + plane;
    for (int32_t docRow = 0; docRow < h; ++docRow) {
        const size_t off = size_t(docRow) * size_t(w);
        uint8_t* dst = out.row(h - 1 - docRow);
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = dst + size_t(x) * 4;
            p[0] = red[off + size_t(x)];
            p[1] = green[off + size_t(x)];
            p[2] = blue[off + size_t(x)];
            p[3] = 255;
        }
    }
    return true;
}

// The name of a group's mask: the mask command names the folder it makes
// "X masked" and the mask in it "X mask".
std::string psdImportFolderMaskName(const std::string& folder)
{
    static const std::string suffix = " masked";
    const bool made = folder.size() > suffix.size() &&
                      folder.compare(folder.size() - suffix.size(), suffix.size(), suffix) == 0;
    return (made ? folder.substr(0, folder.size() - suffix.size()) : folder) + " mask";
}

// A layer with its mask as the mask command makes them: a folder named
// after the layer holding it and, over it, a luminance mask layer. The
// folder, or null when none was made.
LayerNodeRef createMaskedLayer(LayerTreeTarget& target, LayerNodeRef group, const LayerItemInfo& info,
                               const LayerRaster& image, const LayerRaster& mask, uint8_t maskFlags)
{
    const std::string name = info.name.asUTF8();
    LayerItemInfo folderInfo;
    folderInfo.order = info.order;
    folderInfo.name = krString::IString((name + " masked").c_str(), krString::UTF8Encoding);
    LayerNodeRef folder = target.createFolder(group, folderInfo);
    if (!folder)
        return nullptr;
    LayerItemInfo layerInfo = info;
    layerInfo.order = 0;
    LayerNodeRef layer = target.createPaintLayer(folder, layerInfo, image, false);
    LayerItemInfo maskInfo;
    maskInfo.order = layer ? target.orderOf(folder, layer) + 1 : 0;
    maskInfo.name = krString::IString((name + " mask").c_str(), krString::UTF8Encoding);
    maskInfo.blendMode = kPsdImportLuminanceMask;
    // Flag bit 1: the mask is switched off.
    maskInfo.visible = (maskFlags & 0x02) == 0;
    target.createPaintLayer(folder, maskInfo, mask, false);
    return folder;
}

// Whether a record bears one of the names this system writes for its own
// records. The writer ends them with a space and gives them no Unicode
// name; other programs save them back without the space (and with a
// Unicode name, which the reader takes as the record's name).
bool psdImportOwnRecordName(const std::string& name, const char* written)
{
    std::string want(written);
    while (!want.empty() && want.back() == ' ')
        want.pop_back();
    size_t end = name.size();
    while (end > 0 && name[end - 1] == ' ')
        --end;
    return end == want.size() && name.compare(0, end, want) == 0;
}

// The group this system writes around the page's layers, right over its
// paper record (or at the bottom): the records of the group and of its
// divider, which stand for no folder of the page. False when there is none,
// or when another program moved it or gave it a state of its own: it is a
// folder then.
bool psdImportPageGroup(lp::PSDFile* file, uint32_t count, uint32_t& top, uint32_t& divider)
{
    if (count < 2)
        return false;
    top = count - 1;
    const lp::PSDLayerMeta* g = lp::getLayerMeta(file, top);
    if (!g || (g->sectionType != 1 && g->sectionType != 2) || !psdImportOwnRecordName(g->name, kPsdPageGroupRecordName) ||
        g->blendKey != lp::psdKey("norm") || (g->sectionBlendKey != 0 && g->sectionBlendKey != lp::psdKey("norm")) ||
        g->opacity != 255 || !g->isVisible() || g->isProtected)
        return false;
    for (const lp::PSDChannelInfo& c : g->channels)
        if (c.id < -1)
            return false;
    int32_t depth = 1;
    for (uint32_t i = top; i-- > 0;) {
        const lp::PSDLayerMeta* l = lp::getLayerMeta(file, i);
        if (!l)
            return false;
        if (l->sectionType == 1 || l->sectionType == 2)
            ++depth;
        else if (l->sectionType == 3 && --depth == 0) {
            divider = i;
            break;
        }
    }
    if (depth != 0)
        return false;
    if (divider == 0)
        return true;
    const lp::PSDLayerMeta* paper = lp::getLayerMeta(file, 0);
    return divider == 1 && paper && paper->sectionType == 0 &&
           psdImportOwnRecordName(paper->name, kPsdBackgroundRecordName);
}

}  // namespace

void krPhotoshopFileImporter::createLastWarning(int32_t code)
{
    switch (code) {
    case 0: m_lastWarning = psdWarningText("lclzWarningImportSucceeded", "File is imported successfully!"); break;
    case 3:
    case 4: m_lastWarning = psdWarningText("lclzWarningOpenFileFail", "Open file failed!"); break;
    case 5: m_lastWarning = psdWarningText("lclzWarningImportNotPSD", "The file is not a Photoshop document!"); break;
    case 6:
        m_lastWarning = psdWarningText("lclzWarningImportColorModeNotSupport",
                                  "Color mode used in the PSD file is not supported!");
        break;
    case 13:
        m_lastWarning =
            psdWarningText("lclzWarningImportLayerInvalid", "Some layer are invalid, import file failed!");
        break;
    case 14: m_lastWarning = psdWarningText("lclzWarningImportNoLayerInfo", "Layer information is not found!"); break;
    case 18: m_lastWarning = psdWarningText("lclzFileEndsEarly", "The file ends early: it is cut short."); break;
    default: m_lastWarning = psdWarningText("lclzWarningImportFail", "Import PSD file failed!"); break;
    }
}

bool krPhotoshopFileImporter::getPSDImageSize(const krOS::Filename& file, int32_t& width, int32_t& height)
{
    lp::PSDFile* f = lp::openPSDFile(file.name().asUTF8(), false);
    bool got = false;
    if (f) {
        const lp::PSDDocumentMeta* m = lp::getDocumentMeta(f);
        if (m && m->depth == 8 && m->width > 0 && m->height > 0 && m->width <= uint32_t(lp::kPSDMaxDimension) &&
            m->height <= lp::kPSDMaxDimension && psdImportSizeHeld(file, *m)) {
            width = int32_t(m->width);
            height = m->height;
            got = true;
        }
    }
    lp::closePSDFile(f);
    return got;
}

void krPhotoshopFileImporter::openPSDImage(const krOS::Filename& file, LayerTreeTarget& target, LayerNodeRef group,
                                           int32_t orderValue, bool& imported, krFileMetadata* metadata,
                                           int32_t* width, int32_t* height)
{
    imported = false;
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    lp::PSDFile* f = lp::openPSDFile(file.name().asUTF8(), false);
    const int32_t error = f ? lp::getLastError(f) : int32_t(lp::PSDErrorNoFile);
    const lp::PSDDocumentMeta* meta = f ? lp::getDocumentMeta(f) : nullptr;
    const bool noLayerInfo = error == lp::PSDErrorNoLayerInfo;
    if ((error != 0 && !noLayerInfo) || !meta || meta->width > uint32_t(lp::kPSDMaxDimension) ||
        meta->height > lp::kPSDMaxDimension || meta->height < 0 || !psdImportSizeHeld(file, *meta)) {
        createLastWarning(error != 0 && !noLayerInfo ? error : int32_t(lp::PSDErrorBadData));
        // A header read whole whose size no file holds says the size; a
        // flattened one whose picture is shorter than that is cut short.
        // Damage past the header has the reader's words.
        if (meta && (error == 0 || error == lp::PSDErrorBadData || noLayerInfo)) {
            if (noLayerInfo && lp::mergedImageEndsEarly(f))
                createLastWarning(lp::PSDErrorEndsEarly);
            else {
                std::string why = psdImportImpossibleSize(file, *meta);
                if (why.empty())
                    why = lp::lastProblem(f);
                if (!why.empty())
                    m_lastWarning = krString::IString(why.c_str(), krString::UTF8Encoding);
            }
        }
        lp::closePSDFile(f);
        return;
    }
    const int32_t docWidth = int32_t(meta->width), docHeight = meta->height;
    if (metadata) {
        metadata->reset();
        metadata->setResolution(double(meta->getHorizontalResolution()), double(meta->getVerticalResolution()),
                                meta->getResolutionUnit());
    }
    if (width)
        *width = docWidth;
    if (height)
        *height = docHeight;
    if (noLayerInfo || meta->layerCount == 0) {
        // Without layer records the merged picture is the document: it
        // comes in as one paint layer named after the file.
        LayerRaster picture;
        std::string why;
        if (!psdImportDecodeMerged(f, *meta, target.canvasWidth(), target.canvasHeight(), picture, why)) {
            createLastWarning(lp::mergedImageEndsEarly(f) ? int32_t(lp::PSDErrorEndsEarly)
                                                          : int32_t(lp::PSDErrorBadData));
            if (why.empty())
                why = lp::lastProblem(f);
            if (!why.empty())
                m_lastWarning = krString::IString(why.c_str(), krString::UTF8Encoding);
            lp::closePSDFile(f);
            return;
        }
        LayerItemInfo info;
        info.name = file.baseTrunk();
        info.order = orderValue;
        imported = true;
        target.createPaintLayer(group, info, picture, false);
        lp::closePSDFile(f);
        return;
    }

    // The layers do not need the merged image behind them, but a file cut
    // inside it is cut short all the same.
    if (lp::mergedImageEndsEarly(f)) {
        createLastWarning(lp::PSDErrorEndsEarly);
        lp::closePSDFile(f);
        return;
    }
    // Every layer is decoded before anything is made: a damaged layer fails
    // the whole open and leaves the target as it was.
    std::vector<LayerRaster> images(meta->layerCount), masks(meta->layerCount);
    std::vector<bool> masked(meta->layerCount, false);
    for (uint32_t i = 0; i < meta->layerCount; ++i) {
        const lp::PSDLayerMeta* l = lp::getLayerMeta(f, i);
        bool damaged = false;
        std::string why;
        // A damaged layer is named with what is wrong with it: a
        // compression not read, then the words of the check that refused it.
        auto refuseLayer = [&] {
            createLastWarning(lp::PSDErrorLayerInvalid);
            std::string words = psdImportUnreadCompression(f, i, *l);
            if (words.empty())
                words = why.empty() ? lp::lastProblem(f) : why;
            if (!words.empty())
                m_lastWarning = krString::IString(words.c_str(), krString::UTF8Encoding);
            lp::closePSDFile(f);
        };
        // A group's mask masks what the group holds.
        if (l && (l->sectionType == 1 || l->sectionType == 2) &&
            ((masked[i] = psdImportDecodeMask(f, i, *l, docWidth, docHeight, target.canvasWidth(),
                                              target.canvasHeight(), masks[i], damaged, why)),
             damaged))
            return refuseLayer();
        if (l && l->sectionType == 0 &&
            (!psdImportDecodeLayer(f, i, *l, docWidth, docHeight, target.canvasWidth(), target.canvasHeight(),
                                   images[i], why) ||
             ((masked[i] = psdImportDecodeMask(f, i, *l, docWidth, docHeight, target.canvasWidth(),
                                               target.canvasHeight(), masks[i], damaged, why)),
              damaged)))
            return refuseLayer();
    }

    // The walk runs from the top of the stack down; each item goes in at the
    // order of the item made before it in the same folder, so below it.
    struct Open {
        LayerNodeRef folder;
        LayerNodeRef parent;
    };
    std::vector<Open> stack;
    uint32_t pageTop = 0, pageDivider = 0;
    const bool pageGroup = psdImportPageGroup(f, meta->layerCount, pageTop, pageDivider);
    // The page lays its layers, blended among themselves, on its paper;
    // other readers blend each record with what lies under it. The bottom
    // record is the paper only where the two draw alike: with the page's
    // group right over it, or with nothing over it. Under any other
    // record it is a layer like the rest.
    const bool paperRecord = (pageGroup && pageDivider == 1) || meta->layerCount == 1;
    LayerNodeRef previous = nullptr;
    LayerNodeRef current = group;
    int32_t order = orderValue;
    for (uint32_t i = meta->layerCount; i-- > 0;) {
        const lp::PSDLayerMeta* l = lp::getLayerMeta(f, i);
        if (!l)
            continue;
        imported = true;
        // The page's layers go where the group's would.
        if (pageGroup && (i == pageTop || i == pageDivider))
            continue;
        LayerItemInfo info;
        info.name = krString::IString(l->name.c_str(), krString::UTF8Encoding);
        info.visible = (l->flags & 0x02) == 0;
        info.opacity = double(l->opacity) / 255.0;
        info.locked = l->isProtected;
        info.blendMode = modeForPsdBlendMode(l->getBlendMode());
        if (l->sectionType == 3) {
            previous = nullptr;
            if (!stack.empty()) {
                const Open top = stack.back();
                stack.pop_back();
                previous = top.folder;
                current = top.parent;
                if (previous)
                    order = target.orderOf(current, previous);
            }
            continue;
        }
        if (previous)
            order = target.orderOf(current, previous);
        info.order = order;
        if (l->sectionType == 0) {
            // The bottom record this system writes for the page's paper.
            if (i == 0 && paperRecord && stack.empty() &&
                psdImportOwnRecordName(l->name, kPsdBackgroundRecordName) && target.takeBackground(info, images[i]))
                continue;
            previous = masked[i] ? createMaskedLayer(target, current, info, images[i], masks[i], l->maskFlags)
                                 : nullptr;
            if (!previous)
                previous = target.createPaintLayer(current, info, images[i], false);
            images[i] = LayerRaster();
            masks[i] = LayerRaster();
        } else if (l->sectionType == 1 || l->sectionType == 2) {
            // A folder that could not be made still takes its divider, and
            // its layers land in the folder around it.
            LayerNodeRef folder = target.createFolder(current, info);
            stack.push_back({folder, current});
            if (folder)
                current = folder;
            previous = nullptr;
            order = 0;
            if (folder && masked[i]) {
                // The mask on top of the folder's items, as the mask
                // command puts it.
                LayerItemInfo maskInfo;
                maskInfo.name = krString::IString(psdImportFolderMaskName(l->name).c_str(), krString::UTF8Encoding);
                maskInfo.blendMode = kPsdImportLuminanceMask;
                maskInfo.visible = (l->maskFlags & 0x02) == 0;
                previous = target.createPaintLayer(folder, maskInfo, masks[i], false);
            }
            masks[i] = LayerRaster();
        }
    }
    lp::closePSDFile(f);
}

}  // namespace epIllustration
