/*
 * Keeps a selection as a one-channel raster image and changes it in steps that cover the whole
 * canvas. The apply methods build a separate mask from an outline, a point sequence or a colour
 * match and hand it to _blend, which combines it with the stored pixels; modify, invert, clear and
 * maskAll work on the stored pixels directly. The changing methods call transactWQMImage before
 * they fetch the pixels to write, and report the canvas as damaged afterwards. Without a canvas
 * size nothing is combined, filtered or inverted, while clear still empties the mask.
 */
#include "AddIns/Illustration/DocumentModel/MaskImage.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/DocumentModel/LineSegments.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/BrushEngine/SketchFloodFill.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/CachedSmartImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

kr::Reference<epKernel::EntityType>& maskTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// The fill is the empty pixel, so places that a generator or a wand never writes stay unselected
// when the mask is blended.
kr::TempReference<ilSmartImage> emptyMask() { return kr::TempReference<ilSmartImage>(new ilSmartImage(NullMaskPixel)); }

// Edges of a one-byte selection softened over its bounds.
void softenEdges(kr::TempReference<ilSmartImage> mask)
{
    // Softening is limited to the tile that holds pixels; a selection with no extent has no edges
    // and is left alone.
    const ilTile bounds = mask->getBounds();
    if (bounds.nx <= 0 || bounds.ny <= 0)
        return;
    CachedSmartImage cache(mask, 0, 0);
    cache.AntiAliasEdges(1, bounds);
}

}  // namespace

// ---- undo -------------------------------------------------------------------------------

kr::Reference<epKernel::ITxnState> MaskImage::MaskImageTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new MaskImageTxnState());
}

MaskImage::MaskImageTxnState::~MaskImageTxnState() = default;

bool MaskImage::MaskImageTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    // A state that needs no restoring counts as success, so true does not mean that pixels
    // changed.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    return ImageTxnState::restore(object, status, type);
}

// ---- type and creation ------------------------------------------------------------------

bool MaskImage::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<MaskImage> creator;
    if (!epDC::dcRegisterEntityType(maskTypeRef(), "MaskImage", addIn, "Image", &creator))
        return false;
    // The pixels and the empty pixel are stored through the image's members.
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten,
                                                     maskTypeRef().get(), true);
    return true;
}

const epKernel::EntityType& MaskImage::type()
{
    // Until registerType has run, a mask passes for a plain Image; create with an owner refuses
    // during that time.
    return maskTypeRef().isNull() ? Image::type() : *maskTypeRef();
}

const epKernel::EntityType& MaskImage::getType() const { return type(); }

MaskImage* MaskImage::getAsMaskImage(epKernel::Entity* entity) { return dynamic_cast<MaskImage*>(entity); }

kr::Reference<MaskImage> MaskImage::create(epKernel::Group* owner, int flags)
{
    if (owner && (maskTypeRef().isNull() || !owner->isAllowed(*maskTypeRef())))
        return kr::Reference<MaskImage>();
    return epDC::dcCreateMember<MaskImage>(owner, flags);
}

kr::Reference<epKernel::Entity> MaskImage::createEntity(epKernel::Group* owner, int flags)
{
    return kr::Reference<epKernel::Entity>(create(owner, flags).get());
}

MaskImage::MaskImage()
{
    defineTxnStateCreator(&MaskImageTxnState::create);
    // One byte per pixel: modify moves the mask through buffers of width times height bytes, and
    // invert and maskAll fill from a single byte.
    setNumChannel(1);
}

// A read mask learns its channel count from the stored empty pixel.
MaskImage::MaskImage(epKernel::IPFContext& context) : Image(context)
{
    defineTxnStateCreator(&MaskImageTxnState::create);
}

MaskImage::~MaskImage() = default;

kr::Reference<epKernel::Entity> MaskImage::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<MaskImage>(context, epDC::dcCloneOwner(context), maskTypeRef().get());
}

kr::Reference<Image> MaskImage::clone(epKernel::Group* owner)
{
    // Without an owner the copy goes into the group that holds the original. A refusal by that
    // group comes back as null, before any pixels are shared.
    if (!owner)
        owner = getMembership();
    kr::Reference<MaskImage> copy = create(owner, 6);
    if (copy.isNull())
        return kr::Reference<Image>();
    copy->shareImageWith(this);
    return kr::Reference<Image>(copy.get());
}

bool MaskImage::shouldPersistProxy() const
{
    // The image is asked first, so isEmpty runs only if there is a proxy to store. The const_cast
    // is needed because isEmpty may shrink the image and so is not const.
    return Image::shouldPersistProxy() && !const_cast<MaskImage*>(this)->isEmpty();
}

// ---- state ------------------------------------------------------------------------------

bool MaskImage::canvasSize(int& width, int& height) { return illustrationCanvasSize(*this, width, height); }

void MaskImage::damageCanvas(int width, int height) { addDamageTile(ilTileManager(ilTile(0, 0, 0, width, height, 1))); }

bool MaskImage::enable(bool on)
{
    // Hands back the earlier state, so a caller can switch the mask off for a while and later pass
    // the result in again. Asking for the state it already has damages nothing.
    const bool was = enabled();
    if (on == was)
        return was;
    setSuppressed(!on);
    int w = 0, h = 0;
    if (canvasSize(w, h))
        damageCanvas(w, h);
    return was;
}

bool MaskImage::isEmpty()
{
    // A mask that never had pixels is empty; asking must not make them
    // (the question comes while the document is saved).
    if (!getProxyMode() && !rasterImage())
        return true;
    ilSmartImage* smart = ilSmartImage::As_ilSmartImage(getWQMImage(false).get());
    if (!smart)
        return true;
    // Bounds are read after the shrink attempt, because clear writes empty pixels over the old
    // extent and those could otherwise still count as content.
    smart->ForceShrinkAttempt(true);
    const ilTile b = smart->getBounds();
    return b.nx <= 0 || b.ny <= 0 || b.nz <= 0;
}

// ---- combining --------------------------------------------------------------------------

void MaskImage::_blend(kr::TempReference<ilWQMImage> newMask, EType mode)
{
    int w = 0, h = 0;
    if (!canvasSize(w, h))
        return;
    transactWQMImage();
    {
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(getWQMImage(false).get()), 1));
        bool known = true;
        // The new mask is the source and the stored one the destination, each scaled by its factor
        // and summed. With 200 stored, a new value of 255 gives 255 for eReplace and 0 for
        // eSubtract; a new value of 128 subtracts to about 100, since 200 is scaled by 1 -
        // 128/255. Soft edges therefore take away only part of the selection.
        switch (mode) {
        case eReplace:
            painter->blend_func(BlendState::BlendOne, BlendState::BlendZero);
            break;
        case eAdd:
            painter->blend_func(BlendState::BlendOne, BlendState::BlendOne);
            break;
        case eSubtract:
            painter->blend_func(BlendState::BlendZero, BlendState::BlendOneMinusSrcAlpha);
            break;
        default:
            known = false;
        }
        // The copy spans the canvas and not just the new shape, so that eReplace also removes the
        // old selection around the shape.
        if (known)
            painter->rect_copy(0, 0, w, h, kr::TempReference<ilImage>(newMask.get()), 0, 0, nullptr, 1.0f, 1.0f);
    }
    damageCanvas(w, h);
}

void MaskImage::applyLineSeg(LineSegments* segments, EType mode)
{
    if (!segments)
        return;
    const kr::vector<kr::vector<LineSeg>> lists = segments->getLineSegsList();
    applyLineSeg(lists, mode);
}

void MaskImage::applyLineSeg(const kr::vector<kr::vector<LineSeg>>& segments, EType mode)
{
    kr::TempReference<ilSmartImage> made = emptyMask();
    // A failed conversion returns before _blend, so the stored mask stays as it was, even for
    // eReplace.
    if (!selectionMaskGenerateImage(made, segments))
        return;
    _blend(kr::TempReference<ilWQMImage>(made.get()), mode);
}

void MaskImage::applySequence(const kr::vector<SequencePoint>& outline, EType mode, bool softEdges)
{
    kr::TempReference<ilSmartImage> made = emptyMask();
    if (!selectionMaskGenerateImage(made, outline))
        return;
    // Softened before blending, so that only the new shape's edges change; doing it afterwards
    // would blur the edges already stored once more with each added shape.
    if (softEdges)
        softenEdges(made);
    _blend(kr::TempReference<ilWQMImage>(made.get()), mode);
}

void MaskImage::applyContiguousMagicWand(ilWQMImage* source, const ilTile& area, const krLinear::Point2& seed,
                                         EType mode, double tolerance, bool softEdges)
{
    if (!source)
        return;
    // Colours are read from this image while the result grows in a separate mask, so the fill
    // cannot disturb what it compares, even if the source is being drawn from elsewhere in the
    // document.
    kr::TempReference<ilSmartImage> copy(new ilSmartImage(source));
    kr::TempReference<ilSmartImage> selection = emptyMask();
    {
        CachedSmartImage cached(copy, 0, 0);
        SketchFloodFillOperation flood(&cached, area, area, copy->getCsize() == 1, selection.get(), nullptr, false,
                                       softEdges);
        // The seed is cut to whole pixels, so 10.8 means column 10, and the tolerance goes from a
        // scale of 255 to a fraction: 51 becomes 0.2. Softening is done by the flood itself here,
        // through the flag given to its constructor.
        flood.DoFlood(int(seed[0]), int(seed[1]), float(tolerance / 255.0), false, false);
    }
    _blend(kr::TempReference<ilWQMImage>(selection.get()), mode);
}

int MaskImage::colorDist(uint32_t reference, uint32_t pixel)
{
    // Sums the differences of the three low bytes, scales the sum by the reference's alpha and
    // returns that or the alpha difference, whichever is larger. With reference alpha 128, byte
    // differences of 20, 30 and 50 and pixel alpha 200, the colour part is 100 * 128/255, cut to
    // 50, the alpha part is 72, and the result is 72. For a fully transparent reference the colour
    // part is 0, so alpha alone decides.
    auto byteOf = [](uint32_t v, int i) { return int((v >> (8 * i)) & 0xFFu); };
    const int sum = std::abs(byteOf(pixel, 0) - byteOf(reference, 0)) + std::abs(byteOf(pixel, 1) - byteOf(reference, 1)) +
                    std::abs(byteOf(pixel, 2) - byteOf(reference, 2));
    const float weighted = float(sum) * (float(byteOf(reference, 3)) * 0.003921569f);
    int c = int(weighted);
    // Three bytes can differ by up to 765 in sum, so the cap brings the colour part back to the
    // range of the alpha part.
    if (c > 255)
        c = 255;
    const int a = std::abs(byteOf(pixel, 3) - byteOf(reference, 3));
    return c > a ? c : a;
}

int MaskImage::colorDist(uint8_t reference, uint8_t pixel) { return std::abs(int(reference) - int(pixel)); }

void MaskImage::applyIncontiguousMagicWand(ilWQMImage* source, const ilTile& area, const krLinear::Point2& seed,
                                           EType mode, double tolerance, bool softEdges)
{
    if (!source)
        return;
    kr::TempReference<ilSmartImage> copy(new ilSmartImage(source));
    kr::TempReference<ilSmartImage> selection = emptyMask();
    const bool four = copy->getCsize() == 4;
    {
        CachedSmartImage cachedCopy(copy, 0, 0);
        // Both caches end with this block, before softenEdges opens its own cache on the selection
        // and _blend reads it.
        CachedSmartImage cachedSelection(selection, 0, 0);
        auto pixelAt = [&](int x, int y) -> uint32_t {
            const unsigned char* p = cachedCopy.GetReadOnlyPixel(x, y);
            if (!four)
                return p[0];
            // Packed by shifts, so byte 0 of the pixel lands in the low bits on any platform,
            // where colorDist expects it and byte 3 as alpha.
            return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
        };
        // Read once, ahead of the loop, and independent of the area: the seed supplies the colour,
        // the area limits which pixels are tested.
        const uint32_t reference = pixelAt(int(seed[0]), int(seed[1]));
        // Rounds to the nearest whole distance: 32.4 gives 32 and 32.5 gives 33.
        const int threshold = int(tolerance + 0.5);
        for (int y = area.y; y < area.y + area.ny; ++y) {
            for (int x = area.x; x < area.x + area.nx; ++x) {
                const uint32_t p = pixelAt(x, y);
                const int d = four ? colorDist(reference, p) : colorDist(uint8_t(reference), uint8_t(p));
                // The limit is inclusive, so a tolerance of 0 still selects pixels at distance 0.
                // Others are not written and keep the empty fill.
                if (d <= threshold)
                    *cachedSelection.GetPixel(x, y) = 255;
            }
        }
    }
    if (softEdges)
        softenEdges(selection);
    _blend(kr::TempReference<ilWQMImage>(selection.get()), mode);
}

// ---- modifying the stored mask ----------------------------------------------------------

void MaskImage::modify(EModify kind, int radius)
{
    transactWQMImage();
    int w = 0, h = 0;
    if (!canvasSize(w, h))
        return;
    // Smoothing and shrinking an empty selection have nothing to work on:
    // the mask tested is the one being changed.
    if ((kind == eSmooth || kind == eContract) && isEmpty())
        return;
    kr::TempReference<ilWQMImage> pixels = getWQMImage(false);
    const ilSize size(w, h, 1, 1);
    kr::TempReference<ilZTMemoryImg> input(new ilZTMemoryImg(size, ilTypeUChar, ilOrderInterleaved));
    kr::TempReference<ilZTMemoryImg> output(new ilZTMemoryImg(size, ilTypeUChar, ilOrderInterleaved));
    ilPixel fill;
    pixels->getFill(fill);
    // The mask's image need not match the canvas in size, so the input is first filled with the
    // mask's own fill value and the stored pixels are laid over it. The filters then see a defined
    // value at each canvas position.
    input->fillTile(0, 0, w, h, fill.elems());
    input->setFill(fill);
    input->copyTile3D(0, 0, 0, pixels->getWidth(), pixels->getHeight(), 1, pixels.get(), 0, 0, 0, nullptr, 1);
    // Widened before multiplying, so that a large canvas does not overflow int. The filters read
    // one buffer and write the other, as they must not meet their own results among neighbouring
    // pixels.
    std::vector<uint8_t> in(size_t(w) * size_t(h)), out(size_t(w) * size_t(h));
    input->getTile(0, 0, w, h, in.data());
    bool done = false;
    switch (kind) {
    case eFeather:
        done = featherSelection(out.data(), in.data(), w, h, radius);
        break;
    case eExpand:
        done = expandSelection(out.data(), in.data(), w, h, radius);
        break;
    case eContract:
        done = contractSelection(out.data(), in.data(), w, h, radius);
        break;
    case eSmooth:
        done = soomthSelection(out.data(), in.data(), w, h, radius);
        break;
    }
    // The stored pixels are written only below this point, so a filter that reports failure leaves
    // the selection as it was.
    if (!done)
        return;
    output->setTile(0, 0, w, h, out.data());
    {
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(pixels.get()), 1));
        // Source times one plus destination times zero: the filtered result overwrites the mask,
        // including places where it dropped to 0, as contracting needs.
        painter->blend_func(BlendState::BlendOne, BlendState::BlendZero);
        painter->rect_copy(0, 0, w, h, kr::TempReference<ilImage>(output.get()), 0, 0, nullptr, 1.0f, 1.0f);
    }
    damageCanvas(w, h);
}

void MaskImage::feather(int radius) { modify(eFeather, radius); }
void MaskImage::expand(int radius) { modify(eExpand, radius); }
void MaskImage::contract(int radius) { modify(eContract, radius); }
void MaskImage::smooth(int radius) { modify(eSmooth, radius); }

void MaskImage::invert()
{
    transactWQMImage();
    int w = 0, h = 0;
    if (!canvasSize(w, h))
        return;
    {
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(getWQMImage(false).get()), 1));
        // The source is a constant 255 scaled by what the stored value lacks to full, and the old
        // value is dropped: 0 becomes 255, 200 becomes 55 and 255 becomes 0. Partly selected edges
        // thus stay soft.
        painter->blend_func(BlendState::BlendOneMinusDstAlpha, BlendState::BlendZero);
        unsigned char full = 255;
        painter->rect_fill(0, 0, w, h, &full, nullptr);
    }
    damageCanvas(w, h);
}

void MaskImage::clear()
{
    transactWQMImage();
    kr::TempReference<ilWQMImage> pixels = getWQMImage(false);
    if (ilSmartImage* smart = ilSmartImage::As_ilSmartImage(pixels.get())) {
        const ilTile b = smart->getBounds();
        // Two steps are needed: the fill answers for places without stored pixels, and the tile
        // write below resets those within the bounds. The bounds are taken first, so they describe
        // the old content.
        smart->setFill(NullMaskPixel);
        if (b.nx > 0 && b.ny > 0)
            smart->fillTile3D(b.x, b.y, b.z, b.nx, b.ny, 1, NullMaskPixel.elems());
    }
    int w = 0, h = 0;
    // The mask is already empty here; a missing canvas size only skips the damage.
    if (canvasSize(w, h))
        damageCanvas(w, h);
}

void MaskImage::maskAll()
{
    transactWQMImage();
    // Clearing first removes any selection beyond the canvas, which the fill below does not reach.
    // If no canvas size can be had, the mask is left empty.
    clear();
    int w = 0, h = 0;
    if (!canvasSize(w, h))
        return;
    kr::TempReference<ilWQMImage> pixels = getWQMImage(false);
    // clear sets the fill only on an ilSmartImage, so it is set here for other image kinds too.
    // Full coverage is then written as pixels from 0, 0 to the canvas size, and everything outside
    // stays unselected.
    pixels->setFill(NullMaskPixel);
    unsigned char full = 255;
    pixels->fillTile(0, 0, w, h, &full);
    damageCanvas(w, h);
}

}  // namespace epIllustration
