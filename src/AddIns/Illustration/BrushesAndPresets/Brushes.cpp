/*
 * Keeps one process-wide list of brushes filed by name and builds the settings snapshots and
 * preview pictures that callers ask of it. The list hangs on a single counted slot: create() fills
 * it, the shutdown signal empties it, and get() only borrows from it. Lookups by type are turned
 * into lookups by name, while snapshots and defaults are keyed by the type number. A snapshot
 * lasts until its brush raises the dirty flag, which the next request clears again. The two
 * previews work apart: one reuses a renderer with an open stroke, the other paints a fresh canvas
 * on each call.
 */
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"

#include <algorithm>
#include <cstring>

#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreset.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreviewRender.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "Base/Utility/Intern.h"
#include "Kernel/Support/OSInfo.h"
#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ImageScaling.h"

namespace epIllustration {

namespace {

// The static sits inside the function, so it is built on first use, whatever order other statics
// are initialized in.
kr::Reference<Brushes>& brushesSlot()
{
    static kr::Reference<Brushes> slot;
    return slot;
}

}  // namespace

kr::Reference<Brushes> Brushes::create()
{
    kr::Reference<Brushes> made(new Brushes());
    // Replacing the slot drops only its own count on an earlier list, which lives on while
    // somebody else holds it.
    brushesSlot() = made;
    return made;
}

Brushes* Brushes::get() { return brushesSlot().get(); }

Brushes::Brushes()
{
    setTransactable(false);
    setName(krString::intern_dynamic(krString::IString(u"Brushes")), -1);
    // The owner is set before connecting because onShutdown() does nothing while it is null.
    m_client.owner = this;
    epSupport::getProcessShutdownSignal().connect(&m_client, &ShutdownClient::onShutdown);
}

Brushes::~Brushes()
{
    // A null owner turns a late shutdown signal into a no-op. m_current points into m_brushes
    // without a count, so it goes before the map lets its brushes go.
    m_client.owner = nullptr;
    m_current = nullptr;
    m_brushes.clear();
    m_snapshots.clear();
    m_defaults.clear();
}

void Brushes::shutdown(bool)
{
    // A list that create() has replaced may still be alive and hear the signal, and must not empty
    // its successor's slot. Emptying the slot can release the last count on this object, so no
    // member may be touched afterwards.
    if (brushesSlot().get() == this)
        brushesSlot() = kr::Reference<Brushes>();
}

bool Brushes::addBrush(kr::Reference<Brush> brush)
{
    if (brush.isNull())
        return false;
    const krString::CString name = brush->getName();
    if (m_brushes.count(name))
        return false;
    m_brushes[name] = brush;
    // The default is a clone taken at filing time, so later edits to the brush do not reach it. It
    // is keyed by type, so a second brush of the same type under another name replaces it.
    if (!brush->getBrushAttribute().isNull())
        m_defaults[brush->getBrushType()] = brush->getBrushAttribute()->clone();
    return true;
}

Brush* Brushes::getBrush(const krString::CString& name) const
{
    auto it = m_brushes.find(name);
    return it == m_brushes.end() ? nullptr : it->second.get();
}

// Finds a brush only if it was filed under the very name that toBrushName() gives for its type.
Brush* Brushes::getBrush(int32_t type) const { return getBrush(Brush::toBrushName(type)); }

kr::vector<kr::Reference<BuiltInBrush>> Brushes::getAllMediaBuiltInBrushes() const
{
    kr::vector<kr::Reference<BuiltInBrush>> out;
    // The map is sorted, so the brushes come out in name order. Entries need no null test because
    // addBrush() refuses null.
    for (const auto& entry : m_brushes)
        if (!entry.second->isCustom() && entry.second->isMediaBrush())
            if (BuiltInBrush* b = BuiltInBrush::getAsBuiltInBrush(entry.second.get()))
                out.push_back(kr::Reference<BuiltInBrush>(b));
    return out;
}

kr::vector<kr::Reference<BuiltInBrush>> Brushes::getAllEffectBuiltInBrushes() const
{
    kr::vector<kr::Reference<BuiltInBrush>> out;
    for (const auto& entry : m_brushes)
        if (!entry.second->isCustom() && entry.second->isEffectBrush())
            if (BuiltInBrush* b = BuiltInBrush::getAsBuiltInBrush(entry.second.get()))
                out.push_back(kr::Reference<BuiltInBrush>(b));
    return out;
}

void Brushes::setCurrentBrush(const krString::CString& name)
{
    if (name.isEmpty())
        return;
    // The uncounted pointer stays valid because brushes leave m_brushes only in the destructor.
    if (Brush* b = getBrush(name))
        m_current = b;
}

Brush* Brushes::getCurrentBrush() const
{
    if (m_current)
        return m_current;
    return m_brushes.empty() ? nullptr : m_brushes.begin()->second.get();
}

kr::Reference<BrushAttribute> Brushes::getBrushAttribute(int32_t type)
{
    Brush* b = getBrush(type);
    if (!b)
        return kr::Reference<BrushAttribute>();
    auto it = m_snapshots.find(type);
    if (!b->isDirty() && it != m_snapshots.end())
        return it->second;
    // Reached when the brush is dirty or has no snapshot yet. The map entry is replaced, not
    // edited, so callers holding the earlier snapshot keep its old values. A brush without an
    // attribute gets a null snapshot, which is then answered like any other.
    b->setDirty(false);
    kr::Reference<BrushAttribute> snapshot =
        b->getBrushAttribute().isNull() ? kr::Reference<BrushAttribute>() : b->getBrushAttribute()->clone();
    m_snapshots[type] = snapshot;
    return snapshot;
}

kr::Reference<BrushAttribute> Brushes::getDefaultBrushAttribute(int32_t type) const
{
    auto it = m_defaults.find(type);
    // This is the stored object itself, so a caller must clone it before changing it.
    return it == m_defaults.end() ? kr::Reference<BrushAttribute>() : it->second;
}

void Brushes::createBrushPreset(uint64_t galleryId, const krString::IString& name)
{
    if (Brush* b = getCurrentBrush())
        b->createBrushPreset(galleryId, name);
}

void Brushes::applyBrushPreset(kr::Reference<BrushPreset> preset)
{
    if (preset.isNull())
        return;
    // If no brush is filed for the preset's type, the current brush stays and is handed the
    // preset. BuiltInBrush then ignores it because the types differ.
    setCurrentBrush(Brush::toBrushName(getBrushTypeFromBrushPresetType(preset->getBrushType())));
    if (Brush* b = getCurrentBrush())
        b->applyBrushPreset(preset);
}

kr::TempReference<ilWQMImage> Brushes::getBrushPreview(const BrushParams& parameters, const PaintColor& colour) const
{
    // The engine and its sample stroke are set up once. Later calls only swap block and colour and
    // repaint, so both must be set before updateStrokePreview().
    if (m_preview.isNull()) {
        m_preview = BrushPreviewRender::create();
        m_preview->constructStrokeEngine(nullptr);
        m_preview->startStrokePreview(
            BrushPreviewRender::computeSineCurveStroke(krLinear::Point2(256, 0), 512, 81.48733086305042));
    }
    // The renderer gets a copy, so later changes to the caller's block do not reach it.
    m_preview->setBrushParams(parameters.clone());
    m_preview->setBrushColor(colour);
    m_preview->updateStrokePreview();
    Image* image = m_preview->getPreviewImage();
    return image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
}

kr::TempReference<ilWQMImage> Brushes::getStampTexturePreview(const BrushParams& parameters, int width,
                                                             int height) const
{
    if (width < 1 || height < 1)
        return kr::TempReference<ilWQMImage>();
    kr::TempReference<ilZTMemoryImg> canvas(
        new ilZTMemoryImg(ilSize(width, height, 4), ilTypeUChar, ilOrderInterleaved));
    auto* out = static_cast<uint8_t*>(canvas->getDataPtr());
    // Four bytes of 255 make opaque white, so the early returns below still answer a blank picture
    // of the requested size. The size_t cast keeps the product from overflowing int.
    std::memset(out, 255, size_t(width) * height * 4);
    kr::TempReference<ilWQMImage> stamp = parameters.getStampImage();
    if (stamp.isNull())
        return kr::TempReference<ilWQMImage>(canvas.get());
    kr::Reference<ImagePaintObj> source(new ImagePaintObj(kr::Reference<ilImage>(stamp.get())));
    kr::Reference<ilImage> picture = source->image(width, height);
    if (picture.isNull())
        return kr::TempReference<ilWQMImage>(canvas.get());
    // Each axis has its own factor, so the stamp is stretched to fill the canvas: a 64 by 32 stamp
    // shown at 128 by 128 is scaled by 2 and 4.
    if (picture->getWidth() != width || picture->getHeight() != height)
        picture = kr::Reference<ilImage>(ScaleImageBilinear(picture, float(width) / float(picture->getWidth()),
                                                            float(height) / float(picture->getHeight()))
                                             .get());
    if (picture.isNull())
        return kr::TempReference<ilWQMImage>(canvas.get());
    const int c = picture->getCsize();
    // The scaled picture may still differ from the requested size, so the smaller extents keep the
    // loop inside both buffers. Canvas outside them stays white.
    const int w = std::min(width, picture->getWidth()), h = std::min(height, picture->getHeight());
    kr::TempReference<ilZTMemoryImg> bytes(new ilZTMemoryImg(ilSize(w, h, c), ilTypeUChar, ilOrderInterleaved));
    bytes->copyTile3D(0, 0, 0, w, h, 1, picture.get(), 0, 0, 0, nullptr, 1);
    const auto* in = static_cast<const uint8_t*>(bytes->getDataPtr());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows of the canvas are width pixels long and rows of the copy w pixels, so each
            // offset uses its own stride.
            uint8_t* d = out + (size_t(y) * width + x) * 4;
            const uint8_t* s = in + (size_t(y) * w + x) * c;
            // A picture with neither one nor four channels leaves the canvas white.
            if (c == 1) {
                // A shape darkens white by its coverage.
                const uint8_t g = uint8_t(255 - s[0]);
                // Coverage 0 stays 255, coverage 200 gives 55 and full coverage gives black.
                d[0] = d[1] = d[2] = g;
                d[3] = 255;
            } else if (c == 4) {
                // Premultiplied over white.
                const int keep = 255 - s[3];
                // Adding 127 rounds the division to nearest. A channel of 100 with alpha 128 has
                // keep 127 and gives 100 + 127 = 227, while alpha itself comes back to 255. The
                // cap catches a colour larger than its alpha.
                for (int k = 0; k < 4; ++k)
                    d[k] = uint8_t(std::min(255, s[k] + (d[k] * keep + 127) / 255));
            }
        }
    return kr::TempReference<ilWQMImage>(canvas.get());
}

// Calling this again replaces the list with an empty one.
bool createBrushes() { return !Brushes::create().isNull(); }

}  // namespace epIllustration
