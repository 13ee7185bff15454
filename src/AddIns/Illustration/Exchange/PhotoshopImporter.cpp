#include "AddIns/Illustration/Exchange/PhotoshopImporter.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/LibPSD/LibPSD.h"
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

// The layer's pixels as a document-sized image, rows from the bottom.
bool decodeLayer(lp::PSDFile* file, uint32_t index, const lp::PSDLayerMeta& l, int32_t docWidth,
                 int32_t docHeight, LayerRaster& out)
{
    out.resize(0, 0, docWidth, docHeight);
    const int64_t w = int64_t(l.right) - l.left, h = int64_t(l.bottom) - l.top;
    if (w <= 0 || h <= 0)
        return true;
    const size_t n = size_t(w) * size_t(h);
    std::vector<uint8_t> planes[4];   // transparency, red, green, blue
    for (uint32_t c = 0; c < l.channels.size(); ++c) {
        const int16_t id = l.channels[c].id;
        if (id < -1 || id > 2)
            continue;
        // No compression of the format packs more than about 1,032 pixels
        // into a byte: a channel whose stored bytes cannot hold its
        // pixels is damaged, and is read as missing rather than taking
        // the memory the rectangle asks for.
        if (uint64_t(l.channels[c].dataLength) * kMostPixelsPerStoredByte + kMostPixelsPerStoredByte < uint64_t(n))
            continue;
        std::vector<uint8_t>& p = planes[id + 1];
        // Zero-filled, so a channel that stops short leaves black.
        p.assign(n, 0);
        lp::readLayerChannel(file, index, c, p.data(), p.size());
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
    const uint8_t* alpha = planes[0].empty() ? nullptr : planes[0].data();
    std::vector<uint32_t> words(static_cast<size_t>(w));
    for (int64_t r = 0; r < h; ++r) {
        const int64_t docRow = int64_t(l.top) + r;   // from the top
        if (docRow < 0 || docRow >= docHeight)
            continue;
        const size_t off = size_t(r) * size_t(w);
        lp::mergeChannels(size_t(w), blue + off, green + off, red + off, alpha ? alpha + off : nullptr, words.data(),
                          true);
        uint8_t* dst = out.row(int32_t(docHeight - 1 - docRow));
        for (int64_t x = 0; x < w; ++x) {
            const int64_t cx = int64_t(l.left) + x;
            if (cx < 0 || cx >= docWidth)
                continue;
            const uint32_t v = words[size_t(x)];
            uint8_t* p = dst + size_t(cx) * 4;
            p[0] = uint8_t(v >> 16);
            p[1] = uint8_t(v >> 8);
            p[2] = uint8_t(v);
            p[3] = uint8_t(v >> 24);
        }
    }
    return true;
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
            m->height <= lp::kPSDMaxDimension) {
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
    if (error != 0 || !meta || meta->width > uint32_t(lp::kPSDMaxDimension) ||
        meta->height > lp::kPSDMaxDimension || meta->height < 0) {
        createLastWarning(error != 0 ? error : int32_t(lp::PSDErrorLayerInvalid));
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
    if (meta->layerCount == 0) {
        createLastWarning(lp::PSDErrorNoLayerInfo);
        lp::closePSDFile(f);
        return;
    }

    // The walk runs from the top of the stack down; each item goes in at the
    // order of the item made before it in the same folder, so below it.
    struct Open {
        LayerNodeRef folder;
        LayerNodeRef parent;
    };
    std::vector<Open> stack;
    LayerNodeRef previous = nullptr;
    LayerNodeRef current = group;
    int32_t order = orderValue;
    for (uint32_t i = meta->layerCount; i-- > 0;) {
        const lp::PSDLayerMeta* l = lp::getLayerMeta(f, i);
        if (!l)
            continue;
        imported = true;
        LayerItemInfo info;
        info.name = krString::IString(l->name.c_str(), krString::UTF8Encoding);
        info.visible = (l->flags & 0x02) == 0;
        info.opacity = float(l->opacity) / 255.0f;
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
            LayerRaster image;
            decodeLayer(f, i, *l, docWidth, docHeight, image);
            previous = target.createPaintLayer(current, info, image, true);
        } else if (l->sectionType == 1 || l->sectionType == 2) {
            // A folder that could not be made still takes its divider, and
            // its layers land in the folder around it.
            LayerNodeRef folder = target.createFolder(current, info);
            stack.push_back({folder, current});
            if (folder)
                current = folder;
            previous = nullptr;
            order = 0;
        }
    }
    lp::closePSDFile(f);
}

}  // namespace epIllustration
