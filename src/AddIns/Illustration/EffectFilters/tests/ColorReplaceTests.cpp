// Colour replacement: the selection bands and the three rules against the
// worked cases, the mask weight, transparent pixels, and its settings kept
// by undo, copies and documents.
#include <gtest/gtest.h>

#include <cmath>

#include "AddIns/Illustration/EffectFilters/ColorReplaceEffectFilter.h"
#include "FilterTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"
#include "RasterEngine/ImageGraph/ColorSpaces.h"

using epIllustration::ColorReplaceEffectFilter;
using epIllustration::Image;
using namespace fxtest;

namespace {

void rgbOf(float hue, float s, float l, float rgb[3])
{
    HSL h{hue, s, l};
    RGB c;
    HSLtoRGB(&h, &c);
    rgb[0] = c.red;
    rgb[1] = c.green;
    rgb[2] = c.blue;
}

// Reads back what replace() wrote into the three floats. The hue is -1 for a grey.
HSL hslOf(const float rgb[3])
{
    RGB c{rgb[0], rgb[1], rgb[2]};
    HSL h;
    RGBtoHSL(&c, &h);
    return h;
}

}  // namespace

// A tolerance of 0.1 is 36 degrees of the circle, so the bands run from 64 to 100 and from 140 to
// 176 around the source range.
TEST(ColorReplaceRules, HueMapWithToleranceBands)
{
    FilterDoc d;
    ColorReplaceEffectFilter* f = ColorReplaceEffectFilter::create(d.group.get(), 6).get();
    f->setSourceToleranceRange(0.1f);
    f->setSourceRangeH(100, 140);
    f->setTargetRangeH(200, 240);
    // Inside the range the hue moves to the same place in the target range, 120 to 220. Across a
    // band the change fades in: 82 lies halfway between 64 and 100 and so lands halfway between 64
    // and 200, at 132. The outer ends 64 and 176 still count as selected but map to themselves.
    const struct {
        float in, out;
    } cases[] = {{120, 220}, {64, 64}, {82, 132}, {176, 176}};
    for (const auto& c : cases) {
        float rgb[3];
        rgbOf(c.in, 1.0f, 0.5f, rgb);
        ASSERT_TRUE(f->replace(rgb[0], rgb[1], rgb[2])) << c.in;
        EXPECT_NEAR(hslOf(rgb).hue, c.out, 0.05f) << c.in;
    }
    float rgb[3];
    rgbOf(20, 1.0f, 0.5f, rgb);
    // 20 is below the lower band, so replace() reports that the colour is not selected.
    EXPECT_FALSE(f->replace(rgb[0], rgb[1], rgb[2]));
}

TEST(ColorReplaceRules, RangeAcrossZeroAndUnwrappedEnds)
{
    // (350, 10) is (-10, 10); so is the same range one turn further.
    for (float offset : {0.0f, 720.0f, -360.0f}) {
        FilterDoc d;
        ColorReplaceEffectFilter* f = ColorReplaceEffectFilter::create(d.group.get(), 6).get();
        f->setSourceRangeH(350 + offset, 10 + offset);
        f->setTargetRangeH(350, 10);
        float rgb[3];
        rgbOf(355, 1.0f, 0.5f, rgb);
        EXPECT_TRUE(f->replace(rgb[0], rgb[1], rgb[2])) << offset;
        // 30 lies 20 degrees past the end at 10, so this also requires the tolerance of a new
        // filter to be narrower than that.
        rgbOf(30, 1.0f, 0.5f, rgb);
        EXPECT_FALSE(f->replace(rgb[0], rgb[1], rgb[2])) << offset;
    }
}

TEST(ColorReplaceRules, AdjustShiftAndGreyTarget)
{
    // A positive adjustment moves the value that part of the way to 1, a negative one that part of
    // the way to 0: from 0.4, 0.5 gives 0.4 + 0.6 * 0.5 = 0.7 and -0.5 gives 0.4 * 0.5 = 0.2.
    const struct {
        float adjust, want;
    } cases[] = {{0.5f, 0.7f}, {-0.5f, 0.2f}};
    for (const auto& c : cases) {
        FilterDoc d;
        ColorReplaceEffectFilter* f = ColorReplaceEffectFilter::create(d.group.get(), 6).get();
        // The flags stand for hue, saturation and lightness in that order. Only saturation selects
        // here, and its range 0 to 1 takes in every colour, so the result depends on the
        // adjustment alone.
        f->setSourceChannel(false, true, false);
        f->setSourceRangeS(0, 1);
        f->setTargetReplaceModeH(epIllustration::kReplaceKeep, epIllustration::kChannelHue);
        f->setTargetReplaceModeS(epIllustration::kReplaceAdjust, epIllustration::kChannelSaturation);
        f->setTargetAdjustS(c.adjust);
        float rgb[3];
        rgbOf(100, 0.4f, 0.5f, rgb);
        ASSERT_TRUE(f->replace(rgb[0], rgb[1], rgb[2]));
        EXPECT_NEAR(hslOf(rgb).saturation, c.want, 1e-4f) << c.adjust;
    }
    // A grey target turns the selected pixels grey.
    FilterDoc d;
    ColorReplaceEffectFilter* f = ColorReplaceEffectFilter::create(d.group.get(), 6).get();
    f->setSourceRangeH(100, 140);
    // -1 is the hue that RGBtoHSL gives a grey, used here as both ends of the target range.
    f->setTargetRangeH(-1, -1);
    float rgb[3];
    rgbOf(120, 1.0f, 0.5f, rgb);
    ASSERT_TRUE(f->replace(rgb[0], rgb[1], rgb[2]));
    EXPECT_EQ(hslOf(rgb).hue, -1.0f);
}

TEST(ColorReplacePixels, MaskWeightsAndTransparentPixelsStay)
{
    FilterDoc d;
    Image* image = d.image();
    float rgb[3];
    rgbOf(120, 1.0f, 0.5f, rgb);
    const uint32_t green = rgba(int(rgb[0] * 255), int(rgb[1] * 255), int(rgb[2] * 255), 255);
    setPixels(image, 0, 0, 3, {green, green, 0});
    damage(image, ilTile(0, 0, 0, 3, 1, 1));
    ColorReplaceEffectFilter* f = ColorReplaceEffectFilter::create(d.group.get(), 6).get();
    f->setSourceRangeH(100, 140);
    // Equal ends send every selected hue to the same 220, so the expected colour does not depend
    // on where the green lies in the source range.
    f->setTargetRangeH(220, 220);
    // Disabled: nothing happens.
    f->evaluateFilter(image);
    EXPECT_EQ(smart(image)->GetPixel(0, 0), green);
    f->setEnabled(true);
    // The mask has one byte per pixel with a background of 0, so pixels not filled below have no
    // weight.
    const uint8_t none = 0;
    kr::TempReference<ilSmartImage> mask(new ilSmartImage(ilPixel(ilTypeUChar, 1, &none)));
    const uint8_t full = 255, half = 128;
    mask->fillTile3D(0, 0, 0, 1, 1, 1, &full, nullptr);
    mask->fillTile3D(1, 0, 0, 1, 1, 1, &half, nullptr);
    // The transparent pixel gets full weight on purpose: it must stay 0 because of its alpha, not
    // because the mask leaves it out.
    mask->fillTile3D(2, 0, 0, 1, 1, 1, &full, nullptr);
    f->setSelectionMask(mask);
    f->evaluateFilter(image);
    const uint32_t a = smart(image)->GetPixel(0, 0), b = smart(image)->GetPixel(1, 0);
    float fa[3] = {byteOf(a, 0) / 255.0f, byteOf(a, 1) / 255.0f, byteOf(a, 2) / 255.0f};
    EXPECT_NEAR(hslOf(fa).hue, 220.0f, 2.0f);
    // Half weight: half way between green and the new blue, channel by channel.
    EXPECT_NEAR(byteOf(b, 2), (byteOf(a, 2) + byteOf(green, 2)) / 2, 2);
    EXPECT_EQ(smart(image)->GetPixel(2, 0), 0u);
    // Resetting also lets go of the mask, so a later run is not weighted by the old one.
    f->reset();
    EXPECT_TRUE(f->getSelectionMask().isNull());
    EXPECT_EQ(f->getTargetReplaceModeS(), epIllustration::kReplaceKeep);
}

TEST(ColorReplaceSettings, UndoCopyAndResetKeepOrRestoreEverySetting)
{
    FilterDoc d;
    DamageRecorder damage;
    ColorReplaceEffectFilter* f = ColorReplaceEffectFilter::create(d.group.get(), 6).get();
    // Switched on before the transaction starts, so the undo below takes back the settings and
    // leaves the switch alone.
    f->setEnabled(true);
    epKernel::Transaction* t = d.start("replace");
    f->setSourceRangeS(0.2f, 0.8f);
    f->setTargetShiftL(0.25f);
    f->setSourceChannel(true, true, false);
    f->setTargetReplaceModeL(epIllustration::kReplaceShift, epIllustration::kChannelLuminance);
    const uint8_t none = 0;
    kr::TempReference<ilSmartImage> mask(new ilSmartImage(ilPixel(ilTypeUChar, 1, &none)));
    f->setSelectionMask(mask);
    d.end(t);
    damage.clear();
    ASSERT_TRUE(d.undo());
    EXPECT_TRUE(f->getSelectionMask().isNull());
    // The start values differ from any expected result, so a getter that wrote nothing would be
    // noticed.
    float a = 9, b = 9;
    f->getSourceRangeS(a, b);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(f->getTargetShiftL(), 0.0f);
    // Five settings were changed, but undoing them together reports damage just once.
    EXPECT_EQ(damage.current(), 1);
    ASSERT_TRUE(d.redo());
    f->getSourceRangeS(a, b);
    EXPECT_EQ(b, 0.8f);
    // Redo brings back the very same mask object, not an equal copy, so the undo record has to
    // keep it referenced while the filter no longer does.
    EXPECT_EQ(f->getSelectionMask().get(), mask.get());
    epKernel::CloneContext context(f);
    kr::Reference<epKernel::Entity> copy = f->clone(context);
    auto* c = ColorReplaceEffectFilter::getAsColorReplaceEffectFilter(copy.get());
    ASSERT_NE(c, nullptr);
    c->getSourceRangeS(a, b);
    EXPECT_EQ(a, 0.2f);
    EXPECT_EQ(c->getTargetShiftL(), 0.25f);
    EXPECT_EQ(c->getTargetReplaceModeL(), epIllustration::kReplaceShift);
    // Each flag starts as the opposite of what is expected, so the check passes only if
    // getSourceChannel writes all three.
    bool h = false, s = false, l = true;
    c->getSourceChannel(h, s, l);
    EXPECT_TRUE(h && s && !l);
}
