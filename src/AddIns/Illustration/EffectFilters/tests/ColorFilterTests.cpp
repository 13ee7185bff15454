// Dodge and burn, and colour correction: pixels against plain references of
// their integer and HSL rules, only the damaged pixels touched, undo of
// their own settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>
#include <pixman.h>

#include "AddIns/Illustration/EffectFilters/ColorCorrectionEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/DodgeBurnEffectFilter.h"
#include "FilterTestUtil.h"
#include "RasterEngine/ImageGraph/ColorSpaces.h"

using epIllustration::ColorCorrectionEffectFilter;
using epIllustration::DodgeBurnEffectFilter;
using epIllustration::Image;
using namespace fxtest;

namespace {

// The integer rules, written out apart from the filter.
int refDodge(int c, int a, int k)
{
    // Zero is tested before the full key, so a zero byte stays 0 even with k at 255, and the k ==
    // 255 test keeps the divisor above 0. The division truncates: c 100 with k 128 gives 25500 /
    // 127 = 200. The clamp then holds the result to the pixel's alpha, as premultiplied bytes
    // require.
    const int v = c == 0 ? 0 : k == 255 ? 255 : c * 255 / (255 - k);
    return std::clamp(v, 0, a);
}
int refBurn(int c, int a, int k)
{
    // A byte equal to its alpha is tested first and stays full even with a key of 0; only then
    // does k == 0 give 0 and keep the division defined. The difference c - a is never positive
    // here, and C++ truncates it toward zero: 200 at alpha 255 with k 128 gives -14025 / 128 =
    // -109, so 146.
    const int v = c == a ? a : k == 0 ? 0 : a + (c - a) * 255 / k;
    return std::clamp(v, 0, a);
}

// Every premultiplied pixel with alpha at most 255, spread over a 16 x 16 tile.
std::vector<uint32_t> sampleTile()
{
    // Since 37 is odd, i * 37 modulo 256 takes each alpha from 0 to 255 exactly once. The colour
    // bytes are taken modulo a + 1, so none exceeds its alpha: i = 1 gives alpha 37, red 91 % 38 =
    // 15, green 15 and blue 17.
    std::vector<uint32_t> words;
    for (int i = 0; i < 256; ++i) {
        const int a = (i * 37) % 256;
        const int r = a ? (i * 91) % (a + 1) : 0;
        const int g = a ? (i * 53) % (a + 1) : 0;
        const int b = a ? (i * 17) % (a + 1) : 0;
        words.push_back(rgba(r, g, b, a));
    }
    return words;
}

} // namespace

// Each case starts from a new document, runs the filter over the whole sample tile and compares
// every byte with refDodge or refBurn, without any tolerance.
TEST(DodgeBurnPixels, EveryByteFollowsTheIntegerRuleAndAlphaStays)
{
    // The colours put the ends of the key range through both rules: 0x00ff8040 has a full byte,
    // which takes the k == 255 branch of dodge, and 0 takes the k == 0 branch of burn.
    const struct {
        int type;
        int color;
    } cases[] = {{DodgeBurnEffectFilter::kDodge, 0x00ff8040},
                 {DodgeBurnEffectFilter::kDodge, 0x00000000},
                 {DodgeBurnEffectFilter::kBurn, 0x00ff8040},
                 {DodgeBurnEffectFilter::kBurn, 0x00000000},
                 {DodgeBurnEffectFilter::kBurn, 0x00808080}};
    const std::vector<uint32_t> words = sampleTile();
    for (const auto& c : cases) {
        FilterDoc d;
        Image* image = d.image();
        setPixels(image, 0, 0, 16, words);
        // The damaged tile bounds what evaluateFilter changes, so it must cover all 16 x 16 pixels
        // before the filter runs.
        damage(image, ilTile(0, 0, 0, 16, 16, 1));
        // The raw pointer is used after the reference that create() returned is gone, so the
        // filter lives only as long as the document side keeps it; d has to stay in scope for the
        // whole case.
        DodgeBurnEffectFilter* f = DodgeBurnEffectFilter::create(d.group.get(), 6).get();
        f->setEffectType(c.type);
        f->setColor(c.color);
        f->evaluateFilter(image);
        // Mismatches are counted and checked once per case, so a broken rule gives one failure
        // naming the type and colour instead of hundreds.
        int wrong = 0;
        for (int i = 0; i < 256; ++i) {
            const uint32_t in = words[size_t(i)];
            // The tile was written row by row, 16 wide, so word i is found at column i % 16 and
            // row i / 16.
            const uint32_t out = smart(image)->GetPixel(i % 16, i / 16);
            const int a = byteOf(in, 3);
            for (int ch = 0; ch < 3; ++ch) {
                // The packed colour has the same byte order as a pixel word, red lowest:
                // 0x00ff8040 means red 0x40, green 0x80 and blue 0xff.
                const int k = (c.color >> (8 * ch)) & 0xff;
                const int want = c.type == DodgeBurnEffectFilter::kDodge ? refDodge(byteOf(in, ch), a, k)
                                                                         : refBurn(byteOf(in, ch), a, k);
                wrong += byteOf(out, ch) != want;
            }
            wrong += byteOf(out, 3) != a;
        }
        EXPECT_EQ(wrong, 0) << "type " << c.type << " colour " << std::hex << c.color;
    }
}

TEST(DodgeBurnPixels, OpaquePixelsFollowPixmanColourDodgeAndBurn)
{
    // On opaque pixels the layer dodge and burn are the separable modes of
    // PDF; the integer rules truncate where pixman rounds.
    const struct {
        // None of the key bytes is 0 or 255 here; 0x00fe2001 goes close to both ends with 0xfe and
        // 0x01.
        int type;
        int color;
        pixman_op_t op;
    } cases[] = {{DodgeBurnEffectFilter::kDodge, 0x00c88040, PIXMAN_OP_COLOR_DODGE},
                 {DodgeBurnEffectFilter::kDodge, 0x00fe2001, PIXMAN_OP_COLOR_DODGE},
                 {DodgeBurnEffectFilter::kBurn, 0x00c88040, PIXMAN_OP_COLOR_BURN},
                 {DodgeBurnEffectFilter::kBurn, 0x00fe2001, PIXMAN_OP_COLOR_BURN}};
    std::vector<uint32_t> words;
    // Each of the three colour channels passes through all 256 values, blue because 7 is odd.
    // Alpha is 255 throughout, which the comparison with the separable modes depends on.
    for (int i = 0; i < 256; ++i)
        words.push_back(rgba(i, 255 - i, (i * 7) % 256, 255));
    for (const auto& c : cases) {
        FilterDoc d;
        Image* image = d.image();
        setPixels(image, 0, 0, 16, words);
        damage(image, ilTile(0, 0, 0, 16, 16, 1));
        DodgeBurnEffectFilter* f = DodgeBurnEffectFilter::create(d.group.get(), 6).get();
        f->setEffectType(c.type);
        f->setColor(c.color);
        f->evaluateFilter(image);
        // pixman's a8r8g8b8 holds red where the image holds blue.
        const uint32_t src = 0xff000000u | uint32_t(c.color & 0xff) << 16 | uint32_t(c.color & 0xff00) |
                             uint32_t((c.color >> 16) & 0xff);
        // The largest difference over all pixels and channels is kept, since truncating and
        // rounding the same quotient can differ by one step.
        int worst = 0;
        for (int i = 0; i < 256; ++i) {
            const uint32_t in = words[size_t(i)];
            // Only bytes 0 and 2 are exchanged; the mask 0xff00ff00 leaves alpha and green where
            // they are. The same exchange after compositing brings the result back to the image's
            // order.
            uint32_t s = src, t = (in & 0xff00ff00u) | ((in & 0xffu) << 16) | ((in >> 16) & 0xffu);
            // Both images are 1 x 1 views on the local words s and t, with a stride of 4 bytes.
            // pixman writes the result straight into t and does not own caller-supplied bits, so t
            // can still be read after both images are released.
            pixman_image_t* si = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &s, 4);
            pixman_image_t* ti = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &t, 4);
            pixman_image_composite32(c.op, si, nullptr, ti, 0, 0, 0, 0, 0, 0, 1, 1);
            pixman_image_unref(si);
            pixman_image_unref(ti);
            const uint32_t want = (t & 0xff00ff00u) | ((t & 0xffu) << 16) | ((t >> 16) & 0xffu);
            const uint32_t got = smart(image)->GetPixel(i % 16, i / 16);
            for (int ch = 0; ch < 4; ++ch)
                worst = std::max(worst, std::abs(int(byteOf(got, ch)) - int(byteOf(want, ch))));
        }
        EXPECT_LE(worst, 1) << "type " << c.type << " colour " << std::hex << c.color;
    }
}

// A few hand-worked pixels go through several runs of one filter on one image. Every run writes
// its result back, so each step starts from what the previous one left.
TEST(DodgeBurnPixels, NamedCasesAndUntouchedPixels)
{
    FilterDoc d;
    Image* image = d.image(rgba(9, 9, 9, 255));
    setPixels(image, 0, 0, 4, {rgba(100, 100, 100, 255), rgba(200, 200, 200, 255), rgba(0, 30, 60, 60), 0});
    // Only the first four pixels of the top row are damaged. Pixel (5, 0) keeps the background
    // grey and shows later that the filter stays inside this tile.
    damage(image, ilTile(0, 0, 0, 4, 1, 1));
    DodgeBurnEffectFilter* f = DodgeBurnEffectFilter::create(d.group.get(), 6).get();
    // Type none and an unknown type leave the image as it is.
    for (int type : {0, 3}) {
        f->setEffectType(type);
        f->evaluateFilter(image);
        EXPECT_EQ(smart(image)->GetPixel(0, 0), rgba(100, 100, 100, 255));
    }
    f->setEffectType(DodgeBurnEffectFilter::kDodge);
    // Every key byte is 128, which leaves a divisor of 255 - 128 = 127.
    f->setColor(0x808080);
    f->evaluateFilter(image);
    EXPECT_EQ(smart(image)->GetPixel(0, 0), rgba(200, 200, 200, 255)); // 100 * 255 / 127
    // White dodge: non-zero bytes become alpha, zero stays.
    f->setColor(0xffffff);
    // Pixel (2, 0) has alpha 60, so this checks the cap at alpha rather than at 255. The run
    // before already took its green from 30 to 30 * 255 / 127 = 60 and capped its blue at 60; the
    // zero red byte survives both runs.
    f->evaluateFilter(image);
    EXPECT_EQ(smart(image)->GetPixel(2, 0), rgba(0, 60, 60, 60));
    EXPECT_EQ(smart(image)->GetPixel(5, 0), rgba(9, 9, 9, 255)); // outside the damage
    f->setEffectType(DodgeBurnEffectFilter::kBurn);
    f->setColor(0x808080);
    // The dodges have brightened this pixel, so it is written anew to give the burn a known start
    // of 200.
    setPixels(image, 0, 0, 1, {rgba(200, 200, 200, 255)});
    f->evaluateFilter(image);
    EXPECT_EQ(smart(image)->GetPixel(0, 0), rgba(146, 146, 146, 255)); // 255 - 55 * 255 / 128
}

// Changes to single components and to the type are made in one transaction, then checked as a unit
// through undo and redo.
TEST(DodgeBurnSettings, ComponentSettersKeepTheOtherBitsAndUndo)
{
    FilterDoc d;
    // Inside this test the name hides the damage() helper that the pixel tests call.
    DamageRecorder damage;
    DodgeBurnEffectFilter* f = DodgeBurnEffectFilter::create(d.group.get(), 6).get();
    // A new filter reports -1, a value no combination of the three colour bytes alone would give;
    // undo has to bring it back too.
    EXPECT_EQ(f->getPackedColor(), -1);
    epKernel::Transaction* t = d.start("colour");
    f->setColor(0x01020304);
    // The value is wider than a byte. Its surplus bit must not reach the neighbouring blue byte,
    // so 0x01020304 becomes 0x0102FF04 with blue still 0x02.
    f->setGreen(0x1FF);
    EXPECT_EQ(f->getPackedColor(), 0x0102FF04);
    EXPECT_EQ(f->getGreen(), 0xFF);
    // Red replaces the lowest byte and blue bits 16 to 23, while the top byte 0x01, which belongs
    // to no component, is kept.
    f->setRed(0x11);
    f->setBlue(0x22);
    EXPECT_EQ(f->getPackedColor(), 0x0122FF11);
    f->setEffectType(DodgeBurnEffectFilter::kBurn);
    d.end(t);
    // The setters' own damage is dropped, so the count below comes from the undo alone.
    damage.clear();
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(f->getPackedColor(), -1);
    EXPECT_EQ(f->getEffectType(), 0);
    EXPECT_GE(damage.entire(), 1);
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(f->getPackedColor(), 0x0122FF11);
    EXPECT_EQ(f->getEffectType(), DodgeBurnEffectFilter::kBurn);
}

namespace {

// The correction of one colour (0..1, not premultiplied), written out apart
// from the filter.
void refCorrect(float rgb[3], int hue, int sat, int lum, int bright, int contrast)
{
    // The steps run in a fixed order: hue, saturation and lightness in HSL first, then contrast
    // and brightness in RGB. The result is not clamped here and may leave 0..1; the caller clamps
    // after multiplying by alpha.
    RGB c{rgb[0], rgb[1], rgb[2]};
    HSL h;
    RGBtoHSL(&c, &h);
    // A hue of -1 marks a grey, which has no hue to turn, and shifting it would make it look like
    // a coloured pixel. Otherwise one turn at most is added or taken off: 10 + 400 = 410 becomes
    // 50, while exactly 360 is left as it is.
    if (h.hue != -1.0f) {
        h.hue += float(hue);
        if (h.hue < 0)
            h.hue += 360;
        if (h.hue > 360)
            h.hue -= 360;
    }
    // Shifts are percentages, so 20 adds 0.2. Clamping before the conversion back keeps HSLtoRGB
    // within its 0..1 range.
    h.saturation = std::clamp(h.saturation + float(sat) / 100.0f, 0.0f, 1.0f);
    h.lightness = std::clamp(h.lightness + float(lum) / 100.0f, 0.0f, 1.0f);
    HSLtoRGB(&h, &c);
    // Contrast scales the distance from mid grey and brightness is added afterwards, unscaled.
    // With contrast 60 and brightness -20, a channel at 0.75 becomes 0.25 * 1.6 + 0.5 - 0.2 = 0.7.
    // Contrast -100 gives a factor of 0, so all channels end at 0.5 plus the brightness.
    const float C = 1.0f + float(contrast) / 100.0f, B = float(bright) / 100.0f;
    rgb[0] = (c.red - 0.5f) * C + 0.5f + B;
    rgb[1] = (c.green - 0.5f) * C + 0.5f + B;
    rgb[2] = (c.blue - 0.5f) * C + 0.5f + B;
}

// Builds an opaque pixel from HSL values, rounding to the nearest byte so that the hue read back
// by hueOf stays close to the one asked for.
uint32_t hslWord(float hue, float s, float l)
{
    HSL h{hue, s, l};
    RGB c;
    HSLtoRGB(&h, &c);
    return rgba(int(c.red * 255 + 0.5f), int(c.green * 255 + 0.5f), int(c.blue * 255 + 0.5f), 255);
}

// The bytes are divided by 255 and not by alpha, so the word has to be opaque. A grey returns -1.
float hueOf(uint32_t w)
{
    RGB c{byteOf(w, 0) / 255.0f, byteOf(w, 1) / 255.0f, byteOf(w, 2) / 255.0f};
    HSL h;
    RGBtoHSL(&c, &h);
    return h.hue;
}

} // namespace

TEST(ColorCorrectionPixels, ShiftsFollowPythonsColorsys)
{
    // Expected bytes from Python's colorsys (HLS) with the same shifts,
    // wrap and clamps, each channel times 255 truncated: hue +40,
    // saturation +0.2, lightness -0.1 on opaque colours.
    const int table[][6] = {
        {200, 40, 40, 176, 121, 12},    {30, 180, 90, 6, 142, 152},   {20, 60, 220, 88, 0, 189},
        {250, 200, 10, 113, 209, 0},    {120, 30, 160, 130, 8, 86},   {90, 90, 200, 147, 35, 203},
        {10, 250, 250, 0, 69, 209},     {180, 120, 60, 138, 160, 28}, {60, 20, 10, 18, 15, 0},
        {240, 230, 250, 249, 179, 237}, {5, 120, 40, 0, 73, 71},      {200, 180, 170, 199, 199, 119},
    };
    // The table has one pixel per row, input bytes in the first three columns and expected bytes
    // in the last three, laid out as a single line of n pixels.
    const int n = int(sizeof table / sizeof table[0]);
    FilterDoc d;
    Image* image = d.image();
    std::vector<uint32_t> words;
    for (const auto& t : table)
        words.push_back(rgba(t[0], t[1], t[2], 255));
    setPixels(image, 0, 0, n, words);
    damage(image, ilTile(0, 0, 0, n, 1, 1));
    ColorCorrectionEffectFilter* f = ColorCorrectionEffectFilter::create(d.group.get(), 6).get();
    f->setShiftHue(40);
    f->setShiftSaturation(20);
    f->setShiftLuminance(-10);
    f->evaluateFilter(image);
    int worst = 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t got = smart(image)->GetPixel(i, 0);
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(byteOf(got, c)) - table[i][3 + c]));
        EXPECT_EQ(byteOf(got, 3), 255);
    }
    // One step is allowed because the expected bytes and the filter's result are both truncated,
    // and a tiny difference in floating point can fall on either side of a whole number.
    EXPECT_LE(worst, 1);
}

TEST(ColorCorrectionPixels, OpaqueAndHalfTransparentPixelsFollowTheReference)
{
    // The first two cases force the hue past either end of the circle. Brightness 100 drives each
    // channel to its alpha, contrast -100 drives each to half of it, 127 for alpha 255, and the
    // last case combines all five settings.
    const struct {
        int hue, sat, lum, bright, contrast;
    } cases[] = {{400, 0, 0, 0, 0},  {-400, 0, 0, 0, 0},     {30, 20, -10, 0, 0},
                 {0, 0, 0, 100, 0}, {0, 0, 0, 0, -100}, {-90, -50, 25, -20, 60}};
    const std::vector<uint32_t> words = sampleTile();
    for (const auto& c : cases) {
        FilterDoc d;
        Image* image = d.image();
        setPixels(image, 0, 0, 16, words);
        damage(image, ilTile(0, 0, 0, 16, 16, 1));
        ColorCorrectionEffectFilter* f = ColorCorrectionEffectFilter::create(d.group.get(), 6).get();
        f->setShiftHue(c.hue);
        f->setShiftSaturation(c.sat);
        f->setShiftLuminance(c.lum);
        f->setBrightness(c.bright);
        f->setContrast(c.contrast);
        f->evaluateFilter(image);
        int wrong = 0;
        for (int i = 0; i < 256; ++i) {
            const uint32_t in = words[size_t(i)];
            const uint32_t out = smart(image)->GetPixel(i % 16, i / 16);
            const int a = byteOf(in, 3);
            EXPECT_EQ(byteOf(out, 3), a);
            // Without alpha there is no colour to recover and the division below would be by zero,
            // so such a pixel must come back unchanged as a whole word.
            if (a == 0) {
                wrong += out != in;
                continue;
            }
            // The reference undoes the premultiplication in whole numbers before going to float:
            // byte 30 at alpha 60 is 30 * 255 / 60 = 127, not 127.5. As the comparison is exact,
            // this truncation is part of the rule.
            float rgb[3];
            for (int ch = 0; ch < 3; ++ch)
                rgb[ch] = float(std::min(255, byteOf(in, ch) * 255 / a)) / 255.0f;
            refCorrect(rgb, c.hue, c.sat, c.lum, c.bright, c.contrast);
            for (int ch = 0; ch < 3; ++ch) {
                // Multiplying by alpha premultiplies again and the cast truncates. The clamp to
                // 0..a also takes in the values that refCorrect leaves outside 0..1.
                const int want = std::clamp(int(rgb[ch] * float(a)), 0, a);
                wrong += byteOf(out, ch) != want;
                // A colour byte never exceeds its alpha.
                wrong += byteOf(out, ch) > a;
            }
        }
        EXPECT_EQ(wrong, 0) << "hue " << c.hue << " sat " << c.sat << " bright " << c.bright;
    }
}

TEST(ColorCorrectionPixels, NamedCases)
{
    FilterDoc d;
    Image* image = d.image(rgba(9, 9, 9, 255));
    const uint32_t hue10 = hslWord(10, 1.0f, 0.5f);
    setPixels(image, 0, 0, 5,
              {hue10, rgba(100, 100, 100, 255), rgba(50, 20, 10, 128), rgba(60, 60, 60, 128), 0});
    damage(image, ilTile(0, 0, 0, 5, 1, 1));
    ColorCorrectionEffectFilter* f = ColorCorrectionEffectFilter::create(d.group.get(), 6).get();
    f->setShiftHue(400);
    f->setShiftSaturation(50);
    f->evaluateFilter(image);
    // 10 + 400 wraps to 50, and the saturation was already full, so its shift is clamped away. The
    // margin covers the hue lost by storing the colour in bytes.
    EXPECT_NEAR(hueOf(smart(image)->GetPixel(0, 0)), 50.0f, 1.5f);
    // A grey stays grey, whatever the saturation shift.
    EXPECT_EQ(smart(image)->GetPixel(1, 0), rgba(100, 100, 100, 255));
    // Half transparent: still grey, one step lost to the byte truncation.
    const uint32_t grey = smart(image)->GetPixel(3, 0);
    EXPECT_EQ(byteOf(grey, 0), byteOf(grey, 1));
    EXPECT_EQ(byteOf(grey, 0), byteOf(grey, 2));
    // 60 at alpha 128 becomes 15300 / 128 = 119 when the alpha is divided out, and 119 / 255 * 128
    // = 59.7 truncates to 59.
    EXPECT_NEAR(byteOf(grey, 0), 60, 1);
    EXPECT_EQ(byteOf(grey, 3), 128);
    EXPECT_EQ(smart(image)->GetPixel(4, 0), 0u);

    // A second document and filter keep the hue and saturation shifts above out of the brightness
    // case.
    FilterDoc e;
    Image* other = e.image(rgba(9, 9, 9, 255));
    setPixels(other, 0, 0, 2, {rgba(10, 200, 40, 255), rgba(10, 100, 40, 128)});
    damage(other, ilTile(0, 0, 0, 2, 1, 1));
    ColorCorrectionEffectFilter* g = ColorCorrectionEffectFilter::create(e.group.get(), 6).get();
    g->setBrightness(100);
    g->evaluateFilter(other);
    EXPECT_EQ(smart(other)->GetPixel(0, 0), rgba(255, 255, 255, 255));
    // Full brightness is white at the pixel's own coverage, so each byte stops at the alpha of 128
    // and not at 255.
    EXPECT_EQ(smart(other)->GetPixel(1, 0), rgba(128, 128, 128, 128));
    EXPECT_EQ(smart(other)->GetPixel(2, 0), rgba(9, 9, 9, 255)); // outside the damage
}

// An area large enough to be filtered in parts at once: every pixel
// filtered once, as the rule filters it alone, none missed, none twice.
TEST(FilterPixelsInParts, EveryPixelOfALargeAreaIsFilteredOnceAsAlone)
{
    // The 240,000 pixels vary in both directions, so a strip that is skipped, shifted or filtered
    // twice shows up as mismatches.
    constexpr int w = 800, h = 300;
    std::vector<uint32_t> words(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = (x * 7 + y * 3) % 256;
            words[size_t(y) * w + size_t(x)] =
                rgba(a ? (x * 13) % (a + 1) : 0, a ? (y * 11) % (a + 1) : 0, a ? (x + y) % (a + 1) : 0, a);
        }
    // Returns the expected result for a single pixel, built on refDodge and refBurn. Its colour
    // 0x00ff8040 is written out here and must equal the one set in the dodge and burn cases below.
    const auto dodgeOrBurn = [](int type) {
        return [type](uint32_t in) {
            const int a = byteOf(in, 3);
            int c[3];
            for (int ch = 0; ch < 3; ++ch) {
                const int k = (0x00ff8040 >> (8 * ch)) & 0xff;
                c[ch] = type == DodgeBurnEffectFilter::kDodge ? refDodge(byteOf(in, ch), a, k)
                                                              : refBurn(byteOf(in, ch), a, k);
            }
            return rgba(c[0], c[1], c[2], a);
        };
    };
    // A case filters the whole image through run and gets back a function that maps one original
    // pixel to its expected result.
    struct Case {
        const char* what;
        std::function<std::function<uint32_t(uint32_t)>(FilterDoc&, Image*)> run;
    };
    const Case cases[] = {
        {"colour correction",
         [](FilterDoc& d, Image* image) -> std::function<uint32_t(uint32_t)> {
             ColorCorrectionEffectFilter* f = ColorCorrectionEffectFilter::create(d.group.get(), 6).get();
             f->setBrightness(30);
             f->setShiftHue(40);
             f->evaluateFilter(image);
             // This case takes its expectation from the filter's own correct(), so it checks how
             // the area is divided up, not the colour rule. The returned function holds a bare
             // pointer to the filter and may only be called while the document exists.
             return [f](uint32_t in) {
                 uint8_t q[4] = {byteOf(in, 0), byteOf(in, 1), byteOf(in, 2), byteOf(in, 3)};
                 f->correct(q);
                 return rgba(q[0], q[1], q[2], q[3]);
             };
         }},
        {"dodge",
         [dodgeOrBurn](FilterDoc& d, Image* image) -> std::function<uint32_t(uint32_t)> {
             DodgeBurnEffectFilter* f = DodgeBurnEffectFilter::create(d.group.get(), 6).get();
             f->setEffectType(DodgeBurnEffectFilter::kDodge);
             f->setColor(0x00ff8040);
             f->evaluateFilter(image);
             return dodgeOrBurn(DodgeBurnEffectFilter::kDodge);
         }},
        {"burn",
         [dodgeOrBurn](FilterDoc& d, Image* image) -> std::function<uint32_t(uint32_t)> {
             DodgeBurnEffectFilter* f = DodgeBurnEffectFilter::create(d.group.get(), 6).get();
             f->setEffectType(DodgeBurnEffectFilter::kBurn);
             f->setColor(0x00ff8040);
             f->evaluateFilter(image);
             return dodgeOrBurn(DodgeBurnEffectFilter::kBurn);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared ahead of the function returned by run, so the filter that function may point to
        // is still there when it is called.
        FilterDoc d;
        Image* image = d.image();
        setPixels(image, 0, 0, w, words);
        damage(image, ilTile(0, 0, 0, w, h, 1));
        const std::function<uint32_t(uint32_t)> alone = c.run(d, image);
        std::vector<uint32_t> got(words.size());
        // Read back row by row in the order of words, which still holds the unfiltered pixels and
        // so can be fed to the single-pixel rule.
        smart(image)->getTile(0, 0, w, h, got.data());
        int wrong = 0;
        for (size_t i = 0; i < words.size(); ++i)
            wrong += got[i] != alone(words[i]);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(ColorCorrectionSettings, UndoRestoresAllFiveAndEqualValuesRecordNothing)
{
    FilterDoc d;
    ColorCorrectionEffectFilter* f = ColorCorrectionEffectFilter::create(d.group.get(), 6).get();
    epKernel::Transaction* t = d.start("correct");
    // Brightness is already 0. This has to come before the real changes, because the transaction
    // state can only be seen to be null while nothing has been recorded.
    f->setBrightness(0);
    EXPECT_EQ(f->getTxnState(), nullptr);
    f->setBrightness(10);
    f->setContrast(-20);
    f->setShiftHue(30);
    f->setShiftSaturation(40);
    f->setShiftLuminance(-50);
    d.end(t);
    // One undo takes back all five settings, as they were changed in the same transaction; redo
    // must bring each one back, the negative ones included.
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(f->getBrightness(), 0);
    EXPECT_EQ(f->getContrast(), 0);
    EXPECT_EQ(f->getShiftHue(), 0);
    EXPECT_EQ(f->getShiftSaturation(), 0);
    EXPECT_EQ(f->getShiftLuminance(), 0);
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(f->getBrightness(), 10);
    EXPECT_EQ(f->getContrast(), -20);
    EXPECT_EQ(f->getShiftHue(), 30);
    EXPECT_EQ(f->getShiftSaturation(), 40);
    EXPECT_EQ(f->getShiftLuminance(), -50);
}
