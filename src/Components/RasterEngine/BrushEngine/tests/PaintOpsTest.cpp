/*
 * Exercises the painter PaintOps, the SoftPaintOps delegate it forwards to and the stamp
 * implementations beneath, by painting into small images and comparing pixels, return codes and
 * damage. The second constructor argument decides whether there is a delegate: with 0 the
 * forwarded calls fail, with 1 they reach the software painter. A typical test sets the state
 * first (blend pair, stamp, writable flags, locks), paints, then reads the target or drains the
 * damage list. The operation counter, its observable and the image core callbacks are shared by
 * the whole process, so a test that touches them has to leave them as it found them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "BrushTestImages.h"
#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/BrushEngine/SoftPaintOps.h"
#include "RasterEngine/BrushEngine/StampCache.h"
#include "RasterEngine/BrushEngine/StampImpl.h"
#include "RasterEngine/ImageGraph/WarpSolvers.h"
#include "RasterEngine/ImageGraph/ilConstImg.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace {

kr::TempReference<ilImage> paintTestImage(int w, int h, int c, uint32_t fill)
{
    // Four channels take the packed colour as it is. For other counts only the low byte of fill is
    // used, repeated in every channel.
    if (c == 4)
        return brushTestRgba(w, h, fill);
    ilZTMemoryImg* img = new ilZTMemoryImg(ilSize(w, h, c), ilTypeUChar, ilOrderInterleaved, false);
    std::vector<uint8_t> px(size_t(w) * size_t(h) * size_t(c), uint8_t(fill));
    EXPECT_EQ(img->setTile(0, 0, w, h, px.data()), ilStatusOk);
    return kr::TempReference<ilImage>(img);
}

class PaintOpsNotices : public Observer {
public:
    void update(Observable*) override { ++count; }
    void disconnect(Observable*) override {}
    int count = 0;
};

// Draining empties the list, so a second call returns only the damage recorded since the first.
// Tests with several cases rely on this.
std::vector<ilTile> paintTestDrain(PaintOps& p)
{
    std::vector<ilTile> out;
    ilTile t;
    while (p.getNextDamagedTile(t))
        out.push_back(t);
    return out;
}

using PaintTestStream = BrushTestStream;

kr::Reference<Stamp> paintTestImageStamp(int side) { return brushTestImageStamp(side); }

}  // namespace

TEST(PaintOps, WithoutDelegateAnswersNeutralValues)
{
    // The 0 builds a painter without a delegate, so painting and state calls that need one return
    // -1, while plain queries answer with defaults.
    kr::Reference<PaintOps> p(new PaintOps(paintTestImage(8, 8, 4, 0), 0));
    uint32_t px = 0;
    EXPECT_EQ(p->rect_fill(0, 0, 2, 2, &px, nullptr), -1);
    EXPECT_EQ(p->blend_func(BlendState::BlendOne, BlendState::BlendZero), -1);
    EXPECT_EQ(p->set_stamp(kr::Reference<Stamp>(new Stamp)), -1);
    const int* w = p->get_writable();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::vector<int>(w, w + 4), (std::vector<int>{1, 1, 1, 1}));
    int channels = 0;
    p->get_writable(channels);
    EXPECT_EQ(channels, 4);
    EXPECT_EQ(p->MarkerWetness(), 0.5f);
    EXPECT_FALSE(p->IsMarkerBlend());
    EXPECT_EQ(p->GetChannelLock(), 0u);
    // Both factors start at a recognisable value, so the check after the failed call shows that s
    // was left untouched.
    BlendFactor s = BlendState::BlendColor, d = BlendState::BlendColor;
    EXPECT_EQ(p->get_blend_func(s, d), -1);
    EXPECT_EQ(s, BlendState::BlendColor);
}

TEST(PaintOps, OperationBracketsCountEveryPainterOfTheChain)
{
    kr::Reference<PaintOps> p(new PaintOps(paintTestImage(8, 8, 4, 0), 1));
    PaintOpsNotices log;
    PaintOps::GetOperationObservable()->attach(&log);
    // The counter is static and shared by all painters, so the test compares against its starting
    // value instead of assuming zero.
    const int before = PaintOps::InOperation();
    p->BeginOperation();
    // One call adds two: the painter and its delegate each count themselves.
    EXPECT_EQ(PaintOps::InOperation(), before + 2);
    p->EndOperation();
    EXPECT_EQ(PaintOps::InOperation(), before);
    EXPECT_EQ(log.count, 0);
    // This end has no matching begin. The count finishes at 0 and not below it, and the observer
    // gets its single notice, which the balanced pair did not send.
    p->EndOperation();
    EXPECT_EQ(PaintOps::InOperation(), 0);
    EXPECT_EQ(log.count, 1);
    // The observable outlives this function while log is a local, so it must be detached before
    // returning.
    PaintOps::GetOperationObservable()->detach(&log);
}

TEST(PaintOps, ScaleAndOffsetAreClampedAndPacked)
{
    kr::Reference<PaintOps> p(new PaintOps(paintTestImage(8, 8, 4, 0), 0));
    // The first four arguments are the scale, the last four the offset, each held to 0 to 1: 2
    // becomes 1, -1 becomes 0 and the offset's 3 becomes 1.
    p->SetScaleAndOffset(2, 0.5f, -1, 1, 0, 0, 0, 3);
    EXPECT_EQ(p->scale()[0], 1.0f);
    EXPECT_EQ(p->scale()[1], 0.5f);
    EXPECT_EQ(p->scale()[2], 0.0f);
    EXPECT_EQ(p->offset()[3], 1.0f);
    // The first component goes into the lowest byte. The clamped scale 1, 0.5, 0, 1 gives FF, 7F,
    // 00, FF from the low end up, and 0.5 * 255 = 127.5 is cut to 127, not rounded to 128.
    EXPECT_EQ(p->packedScale(), 0xFF007FFFu);
    EXPECT_EQ(p->packedOffset(), 0xFF000000u);
}

TEST(PaintOps, ApplicationModeSetsTheDelegatesPair)
{
    kr::Reference<PaintOps> p(new PaintOps(paintTestImage(8, 8, 4, 0), 1));
    BlendFactor s, d;
    // Mode 1 erases: the source adds nothing and the destination is scaled by one minus the source
    // alpha. Mode 0 below puts the source factor back to One.
    p->set_application_mode(1, nullptr);
    ASSERT_EQ(p->get_blend_func(s, d), 0);
    EXPECT_EQ(s, BlendState::BlendZero);
    EXPECT_EQ(d, BlendState::BlendOneMinusSrcAlpha);
    p->set_application_mode(0, nullptr);
    p->get_blend_func(s, d);
    EXPECT_EQ(s, BlendState::BlendOne);
}

TEST(PaintOps, DamageIsMergedAndHandedOutOldestFirst)
{
    kr::Reference<PaintOps> p(new PaintOps(paintTestImage(8, 8, 4, 0), 1));
    EXPECT_FALSE(p->anyDamaged());
    // t starts as a known tile so that the check on t.x can show an empty list leaves the argument
    // alone.
    ilTile untouched(7, 7, 0, 1, 1, 1), t = untouched;
    EXPECT_FALSE(p->getNextDamagedTile(t));
    EXPECT_EQ(t.x, 7);
    p->damageTile(ilTile(0, 0, 0, 10, 10, 1));
    // This tile spans 2 to 7 both ways and lies inside the first one's 0 to 9, so it is absorbed
    // and a single tile comes out.
    p->damageTile(ilTile(2, 2, 0, 6, 6, 1));
    std::vector<ilTile> got = paintTestDrain(*p);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].nx, 10);
    p->damageTile(ilTile(0, 0, 0, 10, 10, 1));
    // Here 5 to 14 only overlaps 0 to 9. Neither tile contains the other, so both are kept and
    // come out in the order they were added.
    p->damageTile(ilTile(5, 5, 0, 10, 10, 1));
    got = paintTestDrain(*p);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].x, 0);
    EXPECT_EQ(got[1].x, 5);
}

TEST(PaintOps, RetargetKeepsOrReplacesTheDelegate)
{
    kr::Reference<PaintOps> p(new PaintOps(paintTestImage(8, 8, 4, 0), 1));
    kr::Reference<Stamp> s(new Stamp);
    p->set_stamp(s);
    p->blend_func(BlendState::BlendSrcAlpha, BlendState::BlendOneMinusSrcAlpha);
    p->set_writable(1, 0, 1, 1);
    p->SetMaskBlend(true);
    p->SetBrushClippingRect(ilTile(1, 2, 0, 3, 4, 1));
    p->damageTile(ilTile(0, 0, 0, 4, 4, 1));
    // Kept only to compare addresses. It must not be dereferenced after the second retarget, which
    // may replace the delegate.
    PaintOps* before = p->delegate();

    kr::TempReference<ilImage> other = paintTestImage(8, 8, 4, 0);
    p->retarget(other, true, true);
    EXPECT_EQ(p->delegate(), before);
    EXPECT_EQ(p->target_img().get(), other.get());

    kr::TempReference<ilImage> third = paintTestImage(8, 8, 4, 0);
    // With both flags false the stamp, blend pair, mask blending, writable flags and clipping
    // rectangle still carry over to the new target, and the damage recorded before is gone.
    p->retarget(third, false, false);
    // Only non-null is checked. Comparing with the old address would prove nothing, since a new
    // delegate may be allocated where a freed one stood.
    EXPECT_NE(p->delegate(), nullptr);
    EXPECT_EQ(p->target_img().get(), third.get());
    EXPECT_EQ(p->get_stamp().get(), s.get());
    BlendFactor sf, df;
    p->get_blend_func(sf, df);
    EXPECT_EQ(sf, BlendState::BlendSrcAlpha);
    EXPECT_TRUE(p->IsMaskBlend());
    EXPECT_EQ(p->get_writable()[1], 0);
    EXPECT_EQ(p->GetBrushClippingRect().y, 2);
    EXPECT_FALSE(p->anyDamaged());
}

TEST(PaintOps, ThreadSafetyReachesTheWholeChain)
{
    kr::Reference<PaintOps> p(new PaintOps(paintTestImage(8, 8, 4, 0), 1));
    p->requestThreadSafety(true);
    EXPECT_TRUE(p->isThreadSafe());
    EXPECT_TRUE(p->delegate()->isThreadSafe());
    // Painting under the lock still works and leaves the lock free.
    uint32_t red = 0xFF0000FFu;
    EXPECT_EQ(p->rect_fill(0, 0, 2, 2, &red, nullptr), 0);
    p->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    EXPECT_EQ(p->rect_fill(2, 2, 2, 2, &red, nullptr), 0);
    EXPECT_EQ(brushTestPixel(p->target_img().get(), 3, 3), red);
    // Asking the delegate's mutex directly catches a paint path that returns without unlocking,
    // which painting on this same thread might not reveal.
    EXPECT_FALSE(p->delegate()->getMutexOp()->isLocked());
    // A tile fill that goes through a copy takes the lock once and gives it back.
    p->set_writable(1, 0, 1, 1);
    EXPECT_EQ(p->tile_fill(ilTile(4, 4, 0, 2, 2, 1), &red, nullptr), 0);
    EXPECT_FALSE(p->delegate()->getMutexOp()->isLocked());
    // Another thread's painter gets the paint mutex (a lock left held here
    // would block it for good).
    kr::TempReference<ilImage> other = paintTestImage(8, 8, 4, 0);
    // The lambda is mutable because red is captured by value and tile_fill takes a non-const
    // pointer.
    std::thread painterThread([&other, red]() mutable {
        kr::Reference<PaintOps> q(new PaintOps(other, 1));
        q->requestThreadSafety(true);
        q->set_writable(1, 0, 1, 1);
        EXPECT_EQ(q->tile_fill(ilTile(0, 0, 0, 2, 2, 1), &red, nullptr), 0);
    });
    // The join has to come before the pixel read below, which touches the image the other thread
    // has been painting.
    painterThread.join();
    EXPECT_EQ(brushTestPixel(other.get(), 1, 1) & 0xFF, 0xFFu);
    p->requestThreadSafety(false);
    EXPECT_FALSE(p->delegate()->isThreadSafe());
}

TEST(SoftPaintOps, StampsPickTheirImplementation)
{
    kr::TempReference<ilImage> target = paintTestImage(32, 32, 4, 0);
    kr::Reference<PaintOps> p(new PaintOps(target, 1));
    SoftPaintOps* soft = dynamic_cast<SoftPaintOps*>(p->delegate());
    ASSERT_NE(soft, nullptr);
    kr::Reference<Stamp> colour(new Stamp);
    // The result tells whether an implementation took the stamp: 1 for a colour or image stamp, 0
    // for null.
    EXPECT_EQ(p->set_stamp(colour), 1);
    EXPECT_TRUE(soft->uses_separable());
    // This pointer is used again after the image stamp has taken over, so the test depends on the
    // implementation object staying alive across the switch and merely letting go of the colour
    // stamp.
    StampImpl* sep = soft->stamp_impl();
    kr::Reference<Stamp> image = paintTestImageStamp(9);
    EXPECT_EQ(p->set_stamp(image), 1);
    EXPECT_FALSE(soft->uses_separable());
    EXPECT_FALSE(sep->implementing(colour));
    EXPECT_EQ(p->set_stamp(nullptr), 0);
    const ilXYobj pt{5, 5};
    // Without a stamp drawing fails with -1. With a stamp and a count of zero, as below, it
    // succeeds and records no damage.
    EXPECT_EQ(p->draw_stamps(&pt, 1, nullptr), -1);
    p->set_stamp(image);
    EXPECT_EQ(p->draw_stamps(&pt, 0, nullptr), 0);
    EXPECT_FALSE(p->anyDamaged());
}

TEST(SoftPaintOps, StreamPointsAreClippedToTheBrushRectangle)
{
    kr::TempReference<ilImage> target = paintTestImage(64, 64, 4, 0);
    kr::Reference<PaintOps> p(new PaintOps(target, 1));
    p->set_stamp(paintTestImageStamp(3));
    p->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    p->SetBrushClippingRect(ilTile(20, 20, 0, 10, 10, 1));
    // A point dropped by the clipping rectangle is not an error: the call returns 0 and leaves no
    // damage.
    PaintTestStream outside({ilXYobj{19, 25}});
    EXPECT_EQ(p->draw_stamps(outside, nullptr), 0);
    EXPECT_FALSE(p->anyDamaged());
    // The rectangle starts at column 20, yet 19.5 is accepted while 19 was dropped, so the left
    // edge has a tolerance of half a pixel or more but short of a whole one.
    PaintTestStream inside({ilXYobj{19.5f, 25}});
    EXPECT_EQ(p->draw_stamps(inside, nullptr), 0);
    EXPECT_TRUE(p->anyDamaged());
}

TEST(SoftPaintOps, ImageStampLandsOnTheWholePixelBelowThePosition)
{
    kr::TempReference<ilImage> target = paintTestImage(64, 64, 4, 0);
    kr::Reference<PaintOps> p(new PaintOps(target, 1));
    kr::Reference<Stamp> s = paintTestImageStamp(11);
    ILStampImpl impl(s, *p);
    p->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    ilTile t(0, 0, 0, 0, 0, 1);
    // The position is cut to whole pixels, 10 and 20, and half the side, 11 / 2 = 5, is
    // subtracted. The stamp therefore covers columns 5 to 15 and rows 15 to 25, which put reports
    // through t.
    ASSERT_EQ(impl.put(10.7f, 20.2f, t), 0);
    EXPECT_EQ(t.x, 5);
    EXPECT_EQ(t.y, 15);
    EXPECT_EQ(t.nx, 11);
    EXPECT_EQ(t.ny, 11);
    EXPECT_NE(brushTestPixel(target.get(), 10, 20), 0u);
    EXPECT_EQ(brushTestPixel(target.get(), 10, 10), 0u);

    // This implementation has a stamp but was never given a painter, so put has nowhere to paint
    // and returns -1.
    ILStampImpl lonely;
    lonely.implement(s);
    EXPECT_EQ(lonely.put(1, 1, t), -1);
    EXPECT_EQ(impl.implement(s), 1);
    // Null detaches the stamp. The painter is still there, but put fails from now on.
    EXPECT_EQ(impl.implement(nullptr), 0);
    EXPECT_EQ(impl.put(1, 1, t), -1);
}

TEST(SoftPaintOps, WriteMasksFollowTheWritableFlags)
{
    kr::Reference<PaintOps> p(new PaintOps(paintTestImage(8, 8, 4, 0), 1));
    SoftPaintOps* soft = dynamic_cast<SoftPaintOps*>(p->delegate());
    p->set_writable(1, 0, 1, 1);
    // Flag 0 controls the highest byte and flag 3 the lowest, so clearing flag 1 closes the blue
    // byte.
    EXPECT_EQ(soft->write_mask(), 0xFF00FFFFu);
    kr::Reference<PaintOps> g(new PaintOps(paintTestImage(8, 8, 1, 0), 1));
    g->set_writable(0, 1, 1, 1);
    // The mask keeps its four-byte form for a one-channel target as well: clearing flag 0 again
    // closes the top byte.
    EXPECT_EQ(dynamic_cast<SoftPaintOps*>(g->delegate())->write_mask(), 0x00FFFFFFu);

    // A fill under a partial mask leaves the masked channel.
    const uint32_t grey = 0x80404040u;
    uint32_t red = 0xFF0000FFu;
    kr::TempReference<ilImage> t = paintTestImage(8, 8, 4, grey);
    kr::Reference<PaintOps> q(new PaintOps(t, 1));
    q->set_writable(1, 0, 1, 1);  // blue locked
    EXPECT_EQ(q->rect_fill(0, 0, 4, 4, &red, nullptr), 0);
    // From the top byte down: alpha FF from the fill, blue 40 kept from the grey, green 00 and red
    // FF from the fill.
    EXPECT_EQ(brushTestPixel(t.get(), 1, 1), 0xFF4000FFu);
    EXPECT_EQ(brushTestPixel(t.get(), 6, 6), grey);
}

TEST(SoftPaintOps, AlphaLockKeepsTheDestinationAlpha)
{
    kr::TempReference<ilImage> t = paintTestImage(8, 8, 4, 0x80404040u);
    kr::Reference<PaintOps> p(new PaintOps(t, 1));
    p->SetChannelLock(1);
    p->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    kr::TempReference<ilImage> red = paintTestImage(4, 4, 4, 0xFF0000FFu);
    ASSERT_EQ(p->rect_copy(0, 0, 4, 4, red, 0, 0, nullptr, 1, 1), 0);
    const uint32_t px = brushTestPixel(t.get(), 1, 1);
    EXPECT_EQ(px >> 24, 128u);
    // Opaque red is scaled by the destination alpha, 255 * 128 / 255 = 128, so red does not exceed
    // the alpha of the premultiplied pixel. The lower bound leaves room for rounding.
    EXPECT_LE(px & 0xFF, 128u);
    EXPECT_GT(px & 0xFF, 100u);

    // A transparent pixel stays transparent.
    kr::TempReference<ilImage> clear = paintTestImage(8, 8, 4, 0);
    kr::Reference<PaintOps> q(new PaintOps(clear, 1));
    q->SetChannelLock(1);
    q->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    // With a destination alpha of 0 the same scaling brings the source down to nothing, so no
    // colour leaks into clear pixels.
    ASSERT_EQ(q->rect_copy(0, 0, 4, 4, red, 0, 0, nullptr, 1, 1), 0);
    EXPECT_EQ(brushTestPixel(clear.get(), 1, 1), 0u);
}

TEST(SoftPaintOps, LowOrderBitsFollowTheStampAndTheTarget)
{
    kr::TempReference<ilImage> t = paintTestImage(8, 8, 4, 0);
    kr::Reference<PaintOps> p(new PaintOps(t, 1));
    // Low-order bits do not exist until an operation begins. The stamp and the marker flag must be
    // set before that, because BeginOperation decides on them.
    EXPECT_TRUE(p->GetLowOrderBitImage().isNull());
    p->set_stamp(kr::Reference<Stamp>(new Stamp));
    p->SetMarkerBlend(true);
    p->BeginOperation();
    kr::TempReference<ilSmartImage> lo = p->GetLowOrderBitImage();
    ASSERT_FALSE(lo.isNull());
    uint8_t b[4] = {};
    ASSERT_EQ(lo->getTile(3, 3, 1, 1, b), ilStatusOk);
    EXPECT_EQ(b[0], 127);
    // An 8-bit value of 200 widens to 200 * 256 + 127 = 51327, about the middle of the 256 wide
    // values that share the high byte 200.
    EXPECT_EQ((200u << 8) | b[0], 51327u);
    p->EndOperation();
    // Marker off and no kept opacity: the next operation drops them.
    p->SetMarkerBlend(false);
    p->BeginOperation();
    EXPECT_TRUE(p->GetLowOrderBitImage().isNull());
    p->EndOperation();
    // One channel against four is refused.
    const uint8_t half = 127;
    p->SetLowOrderBitImage(new ilSmartImage(ilPixel(ilTypeUChar, 1, &half)));
    EXPECT_TRUE(p->GetLowOrderBitImage().isNull());
}

TEST(SoftPaintOps, RectCopyCases)
{
    kr::TempReference<ilImage> t = paintTestImage(16, 16, 4, 0x11111111u);
    kr::Reference<PaintOps> p(new PaintOps(t, 1));
    kr::TempReference<ilImage> src = paintTestImage(4, 4, 4, 0xFF00FF00u);

    // Zero, One changes nothing but is still damage.
    p->blend_func(BlendState::BlendZero, BlendState::BlendOne);
    EXPECT_EQ(p->rect_copy(0, 0, 4, 4, src, 0, 0, nullptr, 1, 1), 0);
    EXPECT_EQ(brushTestPixel(t.get(), 1, 1), 0x11111111u);
    // Draining also clears the list, so the empty check after the failing copy below sees only
    // that copy's damage.
    EXPECT_EQ(paintTestDrain(*p).size(), 1u);

    // A float source cannot be blended: an error and no damage.
    kr::TempReference<ilImage> floats(new ilZTMemoryImg(ilSize(4, 4, 4), ilTypeFloat, ilOrderInterleaved, false));
    p->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    // The refusal is reported on standard output. Capturing must start before the call, and the
    // text is compared exactly, including the line break.
    testing::internal::CaptureStdout();
    EXPECT_EQ(p->rect_copy(0, 0, 4, 4, floats, 0, 0, nullptr, 1, 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SoftPaintOps::rect_copy unable to blend due to image format incompatibilities\n");
    EXPECT_TRUE(paintTestDrain(*p).empty());

    // Beyond the source, its fill pixel (transparent) is blended: no change.
    EXPECT_EQ(p->rect_copy(8, 8, 8, 8, src, 0, 0, nullptr, 1, 1), 0);
    EXPECT_EQ(brushTestPixel(t.get(), 9, 9), 0xFF00FF00u);
    EXPECT_EQ(brushTestPixel(t.get(), 13, 13), 0x11111111u);

    // Scale 2: target column x + 1 reads source column sx + 1.
    std::vector<uint32_t> ramp(16);
    // Column i holds 16 * i in red, so a red value read from the target names the source column it
    // came from.
    for (int i = 0; i < 16; ++i)
        ramp[size_t(i)] = 0xFF000000u | uint32_t(i * 16);
    kr::TempReference<ilZTMemoryImg> cols(new ilZTMemoryImg(ilSize(16, 1, 4), ilTypeUChar, ilOrderInterleaved, false));
    cols->setColorModel(ilModelRGBA);
    cols->setTile(0, 0, 16, 1, ramp.data());
    p->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    EXPECT_EQ(p->rect_copy(0, 0, 4, 1, kr::TempReference<ilImage>(cols.get()), 2, 0, nullptr, 2, 1), 0);
    // Starting at source column 2, the four target columns read 2, 3, 3 and 4, which is 2 + (x +
    // 1) / 2 in whole numbers. Their reds are 32, 48, 48 and 64. The first source column is used
    // once, not twice.
    EXPECT_EQ(brushTestPixel(t.get(), 0, 0) & 0xFF, 32u);
    EXPECT_EQ(brushTestPixel(t.get(), 1, 0) & 0xFF, 48u);
    EXPECT_EQ(brushTestPixel(t.get(), 2, 0) & 0xFF, 48u);
    EXPECT_EQ(brushTestPixel(t.get(), 3, 0) & 0xFF, 64u);

    // Bad scales are refused.
    EXPECT_EQ(p->rect_copy(0, 0, 4, 4, src, 0, 0, nullptr, 0, 1), -1);
    EXPECT_EQ(p->rect_copy(0, 0, 4, 4, src, 0, 0, nullptr, -2, -2), -1);
}

TEST(SoftPaintOps, PaintsIntoPagedImagesAcrossPages)
{
    const uint32_t none = 0;
    kr::TempReference<ilSmartImage> t(new ilSmartImage(ilPixel(ilTypeUChar, 4, &none)));
    kr::Reference<PaintOps> p(new PaintOps(kr::TempReference<ilImage>(t.get()), 1));
    p->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    kr::TempReference<ilImage> src = paintTestImage(40, 40, 4, 0xFF0000FFu);
    // The copy covers 110 to 149 in both directions. The checks take its two corners, a pixel at
    // column 128 and the first pixels just outside, 150 and 109, which must stay clear.
    ASSERT_EQ(p->rect_copy(110, 110, 40, 40, src, 0, 0, nullptr, 1, 1), 0);
    EXPECT_EQ(t->GetPixel(110, 110), 0xFF0000FFu);
    EXPECT_EQ(t->GetPixel(149, 149), 0xFF0000FFu);
    EXPECT_EQ(t->GetPixel(128, 120), 0xFF0000FFu);
    EXPECT_EQ(t->GetPixel(150, 150), 0u);
    EXPECT_EQ(t->GetPixel(109, 130), 0u);
}

namespace {

kr::TempReference<ilSmartImage> paintTestSmart(uint32_t fill)
{
    const uint32_t clear = 0;
    kr::TempReference<ilSmartImage> img(new ilSmartImage(ilPixel(ilTypeUChar, 4, &clear)));
    // The bounds are forced to the same 256 by 256 area that the fill covers. Tests using this
    // image paint inside it.
    img->SetForcedBounds(ilTile(0, 0, 0, 256, 256, 1));
    img->EnableForcedBounds(1);
    EXPECT_EQ(img->fillTile(0, 0, 256, 256, &fill), ilStatusOk);
    return img;
}

// Reaches the protected background-colour helper.
class PaintTestBackground : public PaintOps {
public:
    explicit PaintTestBackground(kr::TempReference<ilImage> t) : PaintOps(t, 1) {}
    void background(uint32_t rgba) { set_background_color_(rgba); }
};

class PaintTestStampLog : public Observer {
public:
    // The cast is unchecked, so this observer may be attached to Stamp objects only.
    void update(Observable* o) override { codes.push_back(int(static_cast<Stamp*>(o)->updated())); }
    void disconnect(Observable*) override {}
    std::vector<int> codes;
};

}  // namespace

TEST(SoftPaintOps, MaskBlendingPullsTowardsTheDestinationCopy)
{
    const uint32_t red = 0xFF0000FFu, blue = 0xFFFF0000u;
    kr::TempReference<ilSmartImage> layer = paintTestSmart(red);
    kr::TempReference<ilSmartImage> before = paintTestSmart(blue);
    kr::Reference<PaintOps> p(new PaintOps(kr::TempReference<ilImage>(layer.get()), 1));
    // Only a paged image can be the copy.
    p->dst_copy_img(paintTestImage(8, 8, 4, 0));
    EXPECT_TRUE(p->dst_copy_img().isNull());
    p->dst_copy_img(kr::TempReference<ilImage>(before.get()));
    ASSERT_FALSE(p->dst_copy_img().isNull());
    // Mask blending needs the destination copy set above: paint moves the layer towards the copy's
    // pixels instead of towards a source colour.
    p->SetMaskBlend(true);
    p->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    // Full coverage on the left, none on the right.
    ilZTMemoryImg* cov = new ilZTMemoryImg(ilSize(8, 1, 1), ilTypeUChar, ilOrderInterleaved, false);
    uint8_t c[8] = {255, 255, 255, 255, 0, 0, 0, 0};
    cov->setTile(0, 0, 8, 1, c);
    // The one-channel source serves as coverage. Target columns 10 to 13 get 255 and take the
    // copy's blue, columns 14 to 17 get 0 and keep the layer's red. Columns 11 and 16 sample the
    // two halves.
    ASSERT_EQ(p->rect_copy(10, 10, 8, 1, kr::TempReference<ilImage>(cov), 0, 0, nullptr, 1, 1), 0);
    EXPECT_EQ(layer->GetPixel(11, 10), blue);
    EXPECT_EQ(layer->GetPixel(16, 10), red);
}

TEST(SoftPaintOps, StrokeVisibleTilesLimitTheStream)
{
    kr::TempReference<ilImage> target = paintTestImage(64, 64, 4, 0);
    kr::Reference<PaintOps> p(new PaintOps(target, 1));
    p->set_stamp(paintTestImageStamp(3));
    p->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    // Only the tile from 0 to 15 counts as visible. The stream at 50, 50 falls outside and is
    // skipped with a result of 0, while 8, 8 is painted.
    ilTileManager visible(ilTile(0, 0, 0, 16, 16, 1));
    p->setStrokeVisibleRect(visible);
    PaintTestStream far({ilXYobj{50, 50}});
    EXPECT_EQ(p->draw_stamps(far, nullptr), 0);
    EXPECT_FALSE(p->anyDamaged());
    PaintTestStream near({ilXYobj{8, 8}});
    EXPECT_EQ(p->draw_stamps(near, nullptr), 0);
    EXPECT_TRUE(p->anyDamaged());
    EXPECT_NE(brushTestPixel(target.get(), 7, 7), 0u);
}

TEST(SoftPaintOps, MarkerBlendingUsesLowOrderBytes)
{
    // Both runs paint the same single red dab over opaque grey, so any difference between the
    // returned pixels comes from the marker flag alone.
    auto paint = [](bool marker) {
        kr::TempReference<ilSmartImage> layer = paintTestSmart(0xFF808080u);
        kr::Reference<PaintOps> p(new PaintOps(kr::TempReference<ilImage>(layer.get()), 1));
        kr::Reference<Stamp> s(new Stamp);
        s->set_radius(6);
        s->set_color(1, 0, 0, 1);
        p->SetMarkerBlend(marker);
        p->SetMarkerWetness(0.5f);
        p->blend_func(BlendState::BlendSrcAlpha, BlendState::BlendOneMinusSrcAlpha);
        p->set_stamp(s);
        p->BeginOperation();
        const ilXYobj at{40.5f, 40.5f};
        EXPECT_EQ(p->draw_stamps(&at, 1, nullptr), 0);
        // Checked inside the operation: the low-order image is present exactly when marker
        // blending is on.
        EXPECT_EQ(!p->GetLowOrderBitImage().isNull(), marker);
        p->EndOperation();
        return layer->GetPixel(40, 40);
    };
    const uint32_t plain = paint(false), marker = paint(true);
    // The marker darkens towards its colour: red stays, green and blue fall.
    EXPECT_EQ(marker & 0xFF, 0x80u);
    EXPECT_LT((marker >> 8) & 0xFF, 0x80u);
    EXPECT_NE(marker, plain);
}

TEST(PaintOps, MaskedTargetAndBackgroundColour)
{
    kr::TempReference<ilImage> target = paintTestImage(8, 8, 4, 0);
    kr::Reference<PaintOps> bare(new PaintOps(target, 0));
    // With neither a delegate nor a mask there is nothing to hide, so the target itself is
    // returned, even for an empty tile.
    EXPECT_EQ(static_cast<ilImage*>(bare->GetMaskedTargetImg(ilTile()).get()), target.get());
    ilTile b = bare->getUnMaskedBounds();
    EXPECT_EQ(b.nx, 8);

    kr::Reference<PaintTestBackground> p(new PaintTestBackground(target));
    kr::Reference<Stamp> s(new Stamp);
    p->set_stamp(s);
    PaintTestStampLog log;
    // Attached after set_stamp, so the log holds only the notices that the background calls cause.
    s->attach(&log);
    p->background(0xFF00FF00u);
    // The background colour reaches the stamp as the fill of its source image. 0xFF00FF00 has 255
    // in its second lowest byte, which is element 1, green.
    kr::TempReference<ilImage> src = s->get_il_source();
    ilPixel fill;
    src->getFill(fill);
    EXPECT_EQ(fill.getElem(1), 255.0);
    EXPECT_EQ(log.codes, std::vector<int>{3});
    // The same colour again changes nothing.
    p->background(0xFF00FF00u);
    EXPECT_EQ(log.codes.size(), 1u);
    // log is declared after s and so destroyed before it. Detaching first keeps the stamp from
    // holding a pointer to a dead observer.
    s->detach(&log);
}

namespace {
// The callback is a plain function pointer and cannot carry state, so its answer lives in this
// variable.
bool g_paintTestFullOpacity = false;
bool paintTestFullOpacity() { return g_paintTestFullOpacity; }
}  // namespace

TEST(SoftPaintOps, KeptOpacityPaintsInSixteenBits)
{
    // The callbacks are global to the process, so the whole set is copied here and written back at
    // the end of the test.
    ImageCoreCallbacks saved = ImageCoreCB();
    ImageCoreCB().forceFullOpacity = &paintTestFullOpacity;
    g_paintTestFullOpacity = true;
    kr::TempReference<ilSmartImage> layer = paintTestSmart(0);
    kr::Reference<PaintOps> p(new PaintOps(kr::TempReference<ilImage>(layer.get()), 1));
    kr::Reference<Stamp> s(new Stamp);
    s->set_radius(6);
    s->set_opacity(0.25f);
    s->set_color(1, 0, 0, 1);
    // Marker blending is off here, so the kept opacity is what makes BeginOperation create the
    // low-order image. It needs both the callback's yes and the stamp's partial opacity in place
    // beforehand.
    ASSERT_TRUE(s->isOpacityMunged());
    p->blend_func(BlendState::BlendSrcAlpha, BlendState::BlendOneMinusSrcAlpha);
    p->set_stamp(s);
    p->BeginOperation();
    // Holding this reference keeps the image readable after EndOperation, when its bytes are
    // examined.
    kr::TempReference<ilSmartImage> lo = p->GetLowOrderBitImage();
    ASSERT_FALSE(lo.isNull());
    const ilXYobj at{40.5f, 40.5f};
    ASSERT_EQ(p->draw_stamps(&at, 1, nullptr), 0);
    p->EndOperation();
    // A quarter of full red in 16 bits: the high byte near 64, and the low
    // bytes written (no longer the initial 127).
    const uint32_t px = layer->GetPixel(40, 40);
    EXPECT_NEAR(double(px & 0xFF), 64, 3);
    EXPECT_NEAR(double(px >> 24), 64, 3);
    uint8_t low[4] = {};
    ASSERT_EQ(lo->getTile(40, 40, 1, 1, low), ilStatusOk);
    // Only red and alpha are looked at, and it is enough for one of them to have moved away from
    // 127.
    EXPECT_FALSE(low[0] == 127 && low[3] == 127);
    g_paintTestFullOpacity = false;
    ImageCoreCB() = saved;
}

TEST(SoftPaintOps, RectangleAndTileReadWriteFillCopy)
{
    kr::TempReference<ilImage> t = paintTestImage(16, 16, 4, 0);
    kr::Reference<PaintOps> p(new PaintOps(t, 1));
    uint32_t in[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu}, out[4] = {};
    EXPECT_EQ(p->rect_write(2, 3, 2, 2, in, nullptr), 0);
    EXPECT_EQ(p->rect_read(2, 3, 2, 2, out, nullptr), 0);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 4), std::vector<uint32_t>(in, in + 4));
    EXPECT_EQ(p->rect_write(0, 0, 0, 4, in, nullptr), 0);  // empty

    const uint32_t grey = 0xFF808080u;
    // The cast is needed because tile_fill takes a non-const pointer. The tile covers 8 to 11, so
    // pixel 12, 12 must stay clear.
    EXPECT_EQ(p->tile_fill(ilTile(8, 8, 0, 4, 4, 1), const_cast<uint32_t*>(&grey), nullptr), 0);
    EXPECT_EQ(brushTestPixel(t.get(), 9, 9), grey);
    EXPECT_EQ(brushTestPixel(t.get(), 12, 12), 0u);

    kr::TempReference<ilImage> src = paintTestImage(16, 16, 4, 0xFF112233u);
    EXPECT_EQ(p->tile_copy(ilTile(0, 12, 0, 4, 4, 1), src, nullptr), 0);
    EXPECT_EQ(brushTestPixel(t.get(), 1, 13), 0xFF112233u);
    std::vector<ilTile> got = paintTestDrain(*p);
    EXPECT_FALSE(got.empty());
}

TEST(SoftPaintOps, ScaledCopyAcrossPages)
{
    // Source pixel (x, y) holds x in red and y in green, opaque.
    const int W = 300, H = 300;
    std::vector<uint32_t> px(size_t(W) * H);
    // Only the low eight bits of a coordinate fit in a channel: column 270 is stored as 14. The
    // expected values below are masked in the same way.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            px[size_t(y * W + x)] = 0xFF000000u | uint32_t(x & 0xFF) | (uint32_t(y & 0xFF) << 8);
    ilZTMemoryImg* src = new ilZTMemoryImg(ilSize(W, H, 4), ilTypeUChar, ilOrderInterleaved, false);
    src->setColorModel(ilModelRGBA);
    src->setTile(0, 0, W, H, px.data());
    kr::TempReference<ilSmartImage> layer = paintTestSmart(0);
    kr::Reference<PaintOps> p(new PaintOps(kr::TempReference<ilImage>(layer.get()), 1));
    p->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    // Half size: target column i reads source column 10 + 2 i.
    ASSERT_EQ(p->rect_copy(0, 0, 256, 256, kr::TempReference<ilImage>(src), 10, 20, nullptr, 0.5f, 0.5f), 0);
    EXPECT_EQ(layer->GetPixel(0, 0), 0xFF000000u | 10u | (20u << 8));
    // Column 130 reads 10 + 2 * 130 = 270 and row 5 reads 20 + 2 * 5 = 30. An offset lost part of
    // the way through the copy would show up as a wrong coordinate here.
    EXPECT_EQ(layer->GetPixel(130, 5), 0xFF000000u | (270u & 0xFF) | (30u << 8));
    EXPECT_EQ(layer->GetPixel(5, 130), 0xFF000000u | 20u | ((280u & 0xFF) << 8));
    // Column 144 and row 139 both read source position 298, the last ones inside the 300 pixel
    // source. Column 145 or row 140 would read 300, just past it.
    EXPECT_EQ(layer->GetPixel(144, 139), 0xFF000000u | (298u & 0xFF) | ((298u & 0xFF) << 8));
    // Past the source's edge the fill (transparent) leaves the layer.
    EXPECT_EQ(layer->GetPixel(150, 5), 0u);
    // Row 150 would read source row 20 + 300 = 320, beyond the last row 299.
    EXPECT_EQ(layer->GetPixel(5, 150), 0u);
}
