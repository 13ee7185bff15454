/*
 * Checks effect brushes in two ways: which pairs count as equal, and what image
 * generateEffectImage makes from a small uniform or two-tone layer. The layers come from
 * effectLayer, and results are judged by their bounds and by single pixels, with ranges rather
 * than exact values where the effect changes a pixel. Sources that are not smart images must give
 * no result.
 */
#include <gtest/gtest.h>

#include <array>

#include "RasterEngine/BrushEngine/EffectBrush.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace {

// A count of 4 picks the colour null pixel, any other count the mask one. Pixels outside area are
// not written, so they keep the null value.
kr::TempReference<ilSmartImage> effectLayer(int chans, uint32_t value, const ilTile& area)
{
    kr::TempReference<ilSmartImage> layer =
        new ilSmartImage(chans == 4 ? NullPixel : NullMaskPixel);
    layer->fillTile3D(area.x, area.y, 0, area.nx, area.ny, 1, &value);
    return layer;
}

}  // namespace

TEST(EffectBrushes, EqualityByKindAndTolerance)
{
    const PaintColor white(1.f, 1.f, 1.f, 1.f), red(1.f, 0.f, 0.f, 1.f);
    const EffectBrushBlur blur(2.0f);
    // Sizes match up to about 0.1 in either direction, and the kind must match too: a sharpen
    // brush of the same 2.0 is unequal, as is null. The loop owns the brushes and deletes them;
    // deleting null does nothing.
    struct Case {
        const EffectBrush* other;
        bool equal;
    } blurCases[] = {
        {new EffectBrushBlur(2.09f), true},
        {new EffectBrushBlur(2.1f), true},  // the float 2.1 lies just under 0.1 above
        {new EffectBrushBlur(2.2f), false},
        {new EffectBrushBlur(1.95f), true},
        {new EffectBrushSharpen(2.0f, 0.5f), false},
        {nullptr, false},
    };
    for (const Case& c : blurCases) {
        EXPECT_EQ(c.equal, blur.isEqual(c.other));
        delete c.other;
    }
    const EffectBrushSharpen sharp(3.0f, 0.5f);
    EXPECT_TRUE(sharp.isEqual(&sharp));
    const EffectBrushSharpen sharper(3.0f, 0.65f);
    EXPECT_FALSE(sharp.isEqual(&sharper));

    const EffectBrushDodge d1(ColorAdjustParm::Midtones, 0.5f, white), d2(ColorAdjustParm::Midtones, 0.55f, white);
    // The same 0.05 gap in strength separates two dodge brushes but not two burn brushes, so the
    // kinds follow different rules.
    EXPECT_FALSE(d1.isEqual(&d2));
    const EffectBrushBurn b1(ColorAdjustParm::Midtones, 0.5f, white), b2(ColorAdjustParm::Midtones, 0.55f, white);
    EXPECT_TRUE(b1.isEqual(&b2));
    const EffectBrushBurn b3(ColorAdjustParm::Shadows, 0.5f, white), b4(ColorAdjustParm::Midtones, 0.5f, red);
    EXPECT_FALSE(b1.isEqual(&b3));
    EXPECT_FALSE(b1.isEqual(&b4));
    EXPECT_FALSE(b1.isEqual(&d1));
    const EffectBrushDodge d3(ColorAdjustParm::Midtones, 0.5f, white);
    EXPECT_TRUE(d1.isEqual(&d3));
}

TEST(EffectBrushes, OnlySmartImagesHaveEffects)
{
    EffectBrushBlur blur(3.0f);
    EXPECT_FALSE(blur.generateEffectImage(nullptr));
    kr::TempReference<ilImage> plain = new ilZTMemoryImg(ilSize(8, 8, 1, 4), ilTypeUChar, ilOrderInterleaved);
    EXPECT_FALSE(blur.generateEffectImage(plain));
    EffectBrushBurn burn(ColorAdjustParm::Midtones, 0.5f, PaintColor(1.f, 1.f, 1.f, 1.f));
    EXPECT_FALSE(burn.generateEffectImage(plain));
}

TEST(EffectBrushes, BlurSpreadsPastTheLayerBounds)
{
    kr::TempReference<ilSmartImage> layer = effectLayer(4, 0xffffffffu, ilTile(10, 10, 20, 20));
    EffectBrushBlur blur(3.0f);
    kr::TempReference<ilSmartImage> fx = blur.generateEffectImage(kr::TempReference<ilImage>(layer.get()));
    ASSERT_TRUE(fx);
    // A radius of 3 pushes the bounds out by 7 on each side: 10 - 7 = 3 and 20 + 2 * 7 = 34.
    // Column 2 is therefore the first one outside on the left and reads as zero.
    EXPECT_EQ(ilTile(3, 3, 0, 34, 34, 1), fx->getBounds());
    EXPECT_GE(fx->GetPixel(20, 20) >> 24, 0xf0u);
    const uint32_t edge = fx->GetPixel(9, 20);  // just outside the data
    EXPECT_GT(edge >> 24, 0u);
    EXPECT_LT(edge >> 24, 255u);
    EXPECT_EQ(0u, fx->GetPixel(2, 20));

    // Empty layers give an image of the fill alone.
    kr::TempReference<ilSmartImage> empty = new ilSmartImage(NullPixel);
    kr::TempReference<ilSmartImage> none = blur.generateEffectImage(kr::TempReference<ilImage>(empty.get()));
    ASSERT_TRUE(none);
    EXPECT_EQ(ilTile(0, 0, 0, 0, 0, 1), none->getBounds());
}

TEST(EffectBrushes, SharpenStaysInsideTheBounds)
{
    kr::TempReference<ilSmartImage> layer = effectLayer(4, 0xff404040u, ilTile(0, 0, 40, 40));
    // The right half, from column 20 on, becomes lighter, which puts the step between columns 19
    // and 20. The temporary array lives until the call returns, long enough for its pointer.
    layer->fillTile3D(20, 0, 0, 20, 40, 1, std::array<uint32_t, 1>{0xffc0c0c0u}.data());
    EffectBrushSharpen sharpen(2.0f, 0.8f);
    kr::TempReference<ilSmartImage> fx = sharpen.generateEffectImage(kr::TempReference<ilImage>(layer.get()));
    ASSERT_TRUE(fx);
    EXPECT_EQ(ilTile(0, 0, 0, 40, 40, 1), fx->getBounds());
    EXPECT_EQ(0u, fx->GetPixel(-1, 10));
    EXPECT_EQ(0u, fx->GetPixel(40, 10));
    // Across the step the dark side gets darker, the light side lighter.
    EXPECT_LT(fx->GetPixel(19, 20) & 0xff, 0x40u);
    EXPECT_GT(fx->GetPixel(20, 20) & 0xff, 0xc0u);
    // Away from the step the layer keeps its level within the fixed-point
    // rounding of the kernel.
    EXPECT_NEAR(0x40, int(fx->GetPixel(10, 20) & 0xff), 4);
}

TEST(EffectBrushes, DodgeAndBurnAdjustTheLayer)
{
    kr::TempReference<ilSmartImage> layer = effectLayer(4, 0xff808080u, ilTile(0, 0, 32, 32));
    EffectBrushDodge dodge(ColorAdjustParm::Midtones, 0.5f, PaintColor(1.f, 1.f, 1.f, 1.f));
    EffectBrushBurn burn(ColorAdjustParm::Midtones, 0.5f, PaintColor(0.f, 0.f, 0.f, 1.f));
    kr::TempReference<ilSmartImage> up = dodge.generateEffectImage(kr::TempReference<ilImage>(layer.get()));
    kr::TempReference<ilSmartImage> down = burn.generateEffectImage(kr::TempReference<ilImage>(layer.get()));
    ASSERT_TRUE(up);
    ASSERT_TRUE(down);
    // Dodging with white must lift the mid grey and burning with black must lower it. One byte is
    // enough to see it, as the grey has equal colour bytes.
    EXPECT_GT(up->GetPixel(5, 5) & 0xff, 0x80u);
    EXPECT_LT(down->GetPixel(5, 5) & 0xff, 0x80u);
    EXPECT_EQ(0xff808080u, layer->GetPixel(5, 5));  // the layer itself is untouched
}
