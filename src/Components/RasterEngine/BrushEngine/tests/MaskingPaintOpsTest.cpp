/*
 * Checks that painting under a one-channel mask leaves paint where the mask is 0 and gives the old
 * pixels back where it is 255. The tests share two helpers, a blue paged target and a mask split
 * at column 55, then paint and read single pixels. Outside an operation the old pixels are back by
 * the time a paint call returns. Between BeginOperation and EndOperation streamed stamps stay in
 * the target, the old content is held in the original image, and the masked view and rect_read
 * already show the restored result.
 */
#include <gtest/gtest.h>

#include <vector>

#include "BrushTestImages.h"
#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "RasterEngine/BrushEngine/MaskingPaintOps.h"
#include "RasterEngine/BrushEngine/Stamp.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace {

// Colours are packed with red in the lowest byte and alpha in the highest, so 0xffff0000 is opaque
// blue and 0xff0000ff opaque red.
const uint32_t kMaskBlue = 0xffff0000u;
const uint32_t kMaskRed = 0xff0000ffu;

kr::TempReference<ilSmartImage> maskingTarget()
{
    const uint8_t z[4] = {0, 0, 0, 0};
    kr::TempReference<ilSmartImage> t = new ilSmartImage(ilPixel(ilTypeUChar, 4, z));
    t->fillTile3D(0, 0, 0, 300, 300, 1, &kMaskBlue);
    return t;
}

// A mask over (0, 0, 100, 100): 0 left of column 55, 255 from it on.
kr::TempReference<ilSmartImage> maskingMask(uint8_t fill)
{
    // The fill is the mask value beyond the 100 by 100 tile: 255 closes everything outside it, 0
    // leaves it open.
    kr::TempReference<ilSmartImage> m = new ilSmartImage(ilPixel(ilTypeUChar, 1, &fill));
    std::vector<uint8_t> px(100 * 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            px[size_t(y * 100 + x)] = x < 55 ? 0 : 255;
    m->setSubTile3D(0, 0, 0, 100, 100, 1, px.data(), 0, 0, 0, 100, 100, 1);
    return m;
}

using MaskingStream = BrushTestStream;

kr::Reference<Stamp> maskingStamp() { return brushTestImageStamp(5, kMaskRed); }

}  // namespace

TEST(MaskingPaintOps, BlockedWritesAreSkippedAndMaskedPixelsRestored)
{
    kr::TempReference<ilSmartImage> target = maskingTarget();
    kr::Reference<MaskingPaintOps> p = new MaskingPaintOps(target, maskingMask(255), 0, 0);
    // One and Zero replace the target pixel outright, which is what lets the checks compare exact
    // colours.
    p->blend_func(BlendState::BlendOne, BlendState::BlendZero);
    uint32_t red = kMaskRed;
    // This rectangle lies wholly in the closed area beyond the mask's tile. Nothing is written,
    // yet the call reports success.
    EXPECT_EQ(p->rect_fill(200, 200, 10, 10, &red, nullptr), 0);
    EXPECT_EQ(target->GetPixel(205, 205), kMaskBlue);
    // Columns 50 to 59 straddle the mask's edge: 50 to 54 keep the red, 55 to 59 go back to blue.
    p->rect_fill(50, 50, 10, 10, &red, nullptr);
    EXPECT_EQ(target->GetPixel(50, 50), kMaskRed);
    EXPECT_EQ(target->GetPixel(54, 59), kMaskRed);
    EXPECT_EQ(target->GetPixel(55, 50), kMaskBlue);
    EXPECT_EQ(target->GetPixel(59, 59), kMaskBlue);
    EXPECT_TRUE(p->GetOriginalImage().isNull());
    ilTile t;
    EXPECT_FALSE(p->getNextDamagedTile(t));
}

TEST(MaskingPaintOps, OpenMaskKeepsPaintOutsideItsBounds)
{
    kr::TempReference<ilSmartImage> target = maskingTarget();
    kr::Reference<MaskingPaintOps> p = new MaskingPaintOps(target, maskingMask(0), 0, 0);
    p->blend_func(BlendState::BlendOne, BlendState::BlendZero);
    uint32_t red = kMaskRed;
    // Columns 90 to 99 are under mask value 255, columns 100 to 119 under the fill value 0.
    p->rect_fill(90, 10, 30, 5, &red, nullptr);
    EXPECT_EQ(target->GetPixel(95, 12), kMaskBlue);   // inside, mask 255
    EXPECT_EQ(target->GetPixel(110, 12), kMaskRed);   // outside the mask's bounds
    // The offset moves the mask: mask pixel (x + 60, y) for target (x, y).
    kr::Reference<MaskingPaintOps> q = new MaskingPaintOps(target, maskingMask(0), 60, 0);
    q->blend_func(BlendState::BlendOne, BlendState::BlendZero);
    uint32_t green = 0xff00ff00u;
    // Target columns 0 to 9 read mask columns 60 to 69, which hold 255. Without the offset they
    // would read 0 and turn green.
    q->rect_fill(0, 20, 10, 5, &green, nullptr);
    EXPECT_EQ(target->GetPixel(5, 22), kMaskBlue);
}

TEST(MaskingPaintOps, StreamedStrokeRestoresOnceAtTheEndOfTheOperation)
{
    kr::TempReference<ilSmartImage> target = maskingTarget();
    kr::Reference<MaskingPaintOps> p = new MaskingPaintOps(target, maskingMask(255), 0, 0);
    p->set_stamp(maskingStamp());
    p->blend_func(BlendState::BlendOne, BlendState::BlendZero);
    p->BeginOperation();
    // The stroke ends on both sides of column 55, so one end is kept and the other must be
    // restored.
    MaskingStream s({{30.0f, 30.0f}, {70.0f, 30.0f}});
    p->draw_stamps(s, nullptr);
    EXPECT_FALSE(p->GetOriginalImage().isNull());
    EXPECT_NE(target->GetPixel(70, 30), kMaskBlue);  // painted, not restored yet
    EXPECT_EQ(p->GetOriginalImage()->getImageType(), ilImageTypeSmart);
    // The masked view shows the restored look in the meantime.
    kr::TempReference<ilWQMImage> view = p->GetMaskedTargetImg(ilTile(60, 20, 0, 20, 20, 1));
    ASSERT_FALSE(view.isNull());
    EXPECT_NE(view.get(), static_cast<ilWQMImage*>(target.get()));
    uint32_t v = 0;
    view->getTile(70, 30, 1, 1, &v);
    EXPECT_EQ(v, kMaskBlue);
    uint32_t rd = 0;
    EXPECT_EQ(p->rect_read(70, 30, 1, 1, &rd, nullptr), 0);
    EXPECT_EQ(rd, kMaskBlue);
    // A new mask during the operation changes only the offset.
    kr::TempReference<ilSmartImage> other = maskingMask(0);
    p->mask(other, 0, 0);
    // The pending restore runs here and the original image is released. The stamp at column 30
    // survives because the mask is 0 there.
    p->EndOperation();
    EXPECT_TRUE(p->GetOriginalImage().isNull());
    EXPECT_EQ(target->GetPixel(70, 30), kMaskBlue);
    EXPECT_NE(target->GetPixel(30, 30), kMaskBlue);
    ilTile t;
    EXPECT_FALSE(p->getNextDamagedTile(t));
    // No restore pending: the target itself.
    EXPECT_EQ(p->GetMaskedTargetImg(ilTile(0, 0, 0, 10, 10, 1)).get(), static_cast<ilWQMImage*>(target.get()));
    // Outside an operation every point restores at once.
    MaskingStream s2({{71.0f, 60.0f}});
    p->draw_stamps(s2, nullptr);
    EXPECT_TRUE(p->GetOriginalImage().isNull());
    EXPECT_EQ(target->GetPixel(71, 60), kMaskBlue);
}

TEST(MaskingPaintOps, OverAnotherPainterAndUnmaskedBounds)
{
    kr::TempReference<ilSmartImage> target = maskingTarget();
    kr::Reference<PaintOps> inner = new PaintOps(kr::TempReference<ilImage>(target.get()), 1);
    inner->blend_func(BlendState::BlendOne, BlendState::BlendZero);
    // The blend pair was set on the inner painter only, and the fill through the masking painter
    // still replaces pixels with it.
    kr::Reference<MaskingPaintOps> p = new MaskingPaintOps(inner.get(), maskingMask(255), 0, 0);
    uint32_t red = kMaskRed;
    p->rect_fill(50, 0, 10, 1, &red, nullptr);
    EXPECT_EQ(target->GetPixel(50, 0), kMaskRed);
    EXPECT_EQ(target->GetPixel(56, 0), kMaskBlue);
    const ilTile b = p->getUnMaskedBounds();
    // The target reaches 300 pixels; the closed mask limits it to its own bounds.
    EXPECT_EQ(b.x, 0);
    EXPECT_LT(b.nx, 300);
    EXPECT_LT(b.ny, 300);
}
