// A colour correction or a replacement whose settings shift nothing, a
// sharpening or blur of kind none or of a one-pixel kernel, a dodge by
// black or a burn by white leaves every pixel exact, alone and through the
// layer's effect link (the way through HSL and truncated bytes lost a level
// on most pixels), and says so; settings that do change say so and change
// pixels.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "AddIns/Illustration/EffectFilters/ColorCorrectionEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ColorReplaceEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/DodgeBurnEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SharpenBlurEffectFilter.h"
#include "FilterTestUtil.h"

using epIllustration::ColorCorrectionEffectFilter;
using epIllustration::ColorReplaceEffectFilter;
using epIllustration::DodgeBurnEffectFilter;
using epIllustration::EffectFilter;
using epIllustration::Image;
using epIllustration::SharpenBlurEffectFilter;
using namespace fxtest;

namespace {

// Both the row length of the test image and the number of red levels, so a whole sweep of red
// fills one row. The helpers below turn a word's index into a pixel with it.
constexpr int kWidth = 256;

// Every level of red under each alpha, green and blue across their range
// in sixteen steps: premultiplied, one row of 256 per (alpha, green) pair.
std::vector<uint32_t> everyLevel()
{
    std::vector<uint32_t> words;
    for (int a : {255, 254, 200, 128, 64, 17, 1})
        for (int g = 0; g < 16; ++g)
            for (int b = 0; b < 16; ++b)
                for (int r = 0; r < kWidth; ++r) {
                    // The sixteen greens keep the full red sweep at zero blue; the other fifteen
                    // blues take just reds 0, 16 and so on up to 240. That makes 256 + 15 * 16 =
                    // 496 words for a green.
                    if (b > 0 && r % 16 != 0)
                        continue;   // every red level on the first blue only
                    // Scaling by alpha keeps each channel at or below it: red 200 under alpha 128
                    // becomes 25600 / 255 = 100. Dividing by 15 makes the last step of green and
                    // blue reach alpha itself.
                    words.push_back(rgba(r * a / 255, g * a / 15, b * a / 15, a));
                }
    // Seven alphas by 16 greens by 496 words is 55552, exactly 217 rows, so nothing is added at
    // present. The loop matters if the steps change: the row count rounds down and would drop a
    // partial last row.
    while (words.size() % kWidth != 0)
        words.push_back(0);
    return words;
}

int rows(const std::vector<uint32_t>& words) { return int(words.size() / kWidth); }

// Lays the words out row by row from the top left. The list must consist of whole rows, and the
// image must be at least 256 wide and as high as the rows.
void fill(Image* image, const std::vector<uint32_t>& words)
{
    for (int y = 0; y < rows(words); ++y)
        setPixels(image, 0, y, kWidth,
                  std::vector<uint32_t>(words.begin() + std::ptrdiff_t(y) * kWidth,
                                        words.begin() + std::ptrdiff_t(y + 1) * kWidth));
}

// Pixels of the image that differ from the words.
int changed(Image* image, const std::vector<uint32_t>& words)
{
    // Reads in the same order as the filling: word 300 is the pixel at column 44 of row 1. Any
    // difference counts, even one level in one channel.
    int n = 0;
    for (size_t i = 0; i < words.size(); ++i)
        n += smart(image)->GetPixel(int(i % kWidth), int(i / kWidth)) != words[i];
    return n;
}

enum class Kind { Correction, Replacement, SharpenBlur, DodgeBurn };

// One row of the table: a filter, how to set it, and what to expect of it.
struct Settings {
    const char* name;
    Kind kind;
    // Called on a filter that is already enabled. It casts to the class that belongs to the row's
    // kind, so the two must agree; on a mismatch the cast gives null.
    std::function<void(EffectFilter*)> set;
    // Serves twice: as the answer expected from changesNothing, and to choose between demanding
    // untouched pixels and at least one changed pixel.
    bool nothing;
};

// Sets all five values in one go, so a row of the table can move one of them by a single step
// while the others are held at 0.
void correct(EffectFilter* f, int bright, int contrast, int hue, int sat, int lum)
{
    auto* c = dynamic_cast<ColorCorrectionEffectFilter*>(f);
    c->setBrightness(bright);
    c->setContrast(contrast);
    c->setShiftHue(hue);
    c->setShiftSaturation(sat);
    c->setShiftLuminance(lum);
}

ColorReplaceEffectFilter* replacer(EffectFilter* f) { return dynamic_cast<ColorReplaceEffectFilter*>(f); }
SharpenBlurEffectFilter* sharpener(EffectFilter* f) { return dynamic_cast<SharpenBlurEffectFilter*>(f); }
DodgeBurnEffectFilter* dodger(EffectFilter* f) { return dynamic_cast<DodgeBurnEffectFilter*>(f); }

const std::vector<Settings>& settingsTable()
{
    using epIllustration::kChannelHue;
    using epIllustration::kChannelLuminance;
    using epIllustration::kChannelSaturation;
    using epIllustration::kReplaceAdjust;
    using epIllustration::kReplaceMap;
    using epIllustration::kReplaceShift;
    // Built on the first call and kept, so the reference handed out stays valid and both tests
    // walk the same rows. Beside settings that do nothing stand near neighbours that do something,
    // to catch a shortcut that is taken too readily.
    static const std::vector<Settings> table = {
        {"correction at 0", Kind::Correction, [](EffectFilter* f) { correct(f, 0, 0, 0, 0, 0); }, true},
        {"brightness 1", Kind::Correction, [](EffectFilter* f) { correct(f, 1, 0, 0, 0, 0); }, false},
        {"contrast -1", Kind::Correction, [](EffectFilter* f) { correct(f, 0, -1, 0, 0, 0); }, false},
        {"hue 1", Kind::Correction, [](EffectFilter* f) { correct(f, 0, 0, 1, 0, 0); }, false},
        {"saturation -1", Kind::Correction, [](EffectFilter* f) { correct(f, 0, 0, 0, -1, 0); }, false},
        {"luminance 1", Kind::Correction, [](EffectFilter* f) { correct(f, 0, 0, 0, 0, 1); }, false},
        {"replacement at its first settings", Kind::Replacement, [](EffectFilter*) {}, true},
        {"first settings, panel shifts typed as 0", Kind::Replacement,
         [](EffectFilter* f) {
             // Writing 0 explicitly must count the same as never having touched the shifts.
             replacer(f)->setTargetShiftH(0);
             replacer(f)->setTargetShiftS(0);
             replacer(f)->setTargetShiftL(0);
         },
         true},
        {"hues mapped onto the same band, tolerance 0.3", Kind::Replacement,
         [](EffectFilter* f) {
             // The wider tolerance lets in more pixels, but source and target bands are equal, so
             // a hue that is taken in is sent back to where it was.
             replacer(f)->setSourceToleranceRange(0.3f);
             replacer(f)->setSourceRangeH(100, 140);
             replacer(f)->setTargetRangeH(100, 140);
         },
         true},
        {"every channel mapped onto itself", Kind::Replacement,
         [](EffectFilter* f) {
             ColorReplaceEffectFilter* r = replacer(f);
             r->setSourceChannel(true, true, true);
             r->setSourceToleranceRange(0.1f);
             // The band from 350 to 20 runs through 0 and is 30 degrees wide. Its start is greater
             // than its end, so comparing the two bands must not rely on their order.
             r->setSourceRangeH(350, 20);
             r->setTargetRangeH(350, 20);
             r->setSourceRangeS(0.2f, 0.9f);
             r->setTargetRangeS(0.2f, 0.9f);
             r->setSourceRangeL(0.1f, 0.6f);
             r->setTargetRangeL(0.1f, 0.6f);
             // Saturation and luminance are put into map mode here, so that their equal ranges are
             // what leaves them alone.
             r->setTargetReplaceModeS(kReplaceMap, kChannelSaturation);
             r->setTargetReplaceModeL(kReplaceMap, kChannelLuminance);
         },
         true},
        {"shift and adjust by 0", Kind::Replacement,
         [](EffectFilter* f) {
             // At tolerance 1 the replacement reaches colours well outside its band, so it is the
             // zero shifts and not a narrow selection that keep the pixels.
             replacer(f)->setSourceToleranceRange(1);
             replacer(f)->setTargetReplaceModeH(kReplaceShift, kChannelHue);
             replacer(f)->setTargetReplaceModeS(kReplaceAdjust, kChannelSaturation);
             replacer(f)->setTargetReplaceModeL(kReplaceShift, kChannelLuminance);
         },
         true},
        // At tolerance 1 the first settings take every hue to red.
        {"first settings at tolerance 1", Kind::Replacement, [](EffectFilter* f) { replacer(f)->setSourceToleranceRange(1); },
         false},
        {"hues shifted by 10", Kind::Replacement,
         [](EffectFilter* f) {
             replacer(f)->setSourceToleranceRange(1);
             replacer(f)->setTargetReplaceModeH(kReplaceShift, kChannelHue);
             replacer(f)->setTargetShiftH(10);
         },
         false},
        {"a band mapped onto another", Kind::Replacement,
         [](EffectFilter* f) {
             // The tolerance is left as it was. The words include pure greens, whose hue of 120
             // lies inside the source band, so there is something to move.
             replacer(f)->setSourceRangeH(100, 140);
             replacer(f)->setTargetRangeH(200, 240);
         },
         false},
        {"saturation adjusted by -0.5", Kind::Replacement,
         [](EffectFilter* f) {
             replacer(f)->setSourceToleranceRange(1);
             // Hue is switched to a shift of 0 first. In its first mode it would already change
             // pixels at this tolerance, and the row would pass without the saturation doing
             // anything.
             replacer(f)->setTargetReplaceModeH(kReplaceShift, kChannelHue);
             replacer(f)->setTargetReplaceModeS(kReplaceAdjust, kChannelSaturation);
             replacer(f)->setTargetAdjustS(-0.5f);
         },
         false},
        {"sharpen-blur of kind none", Kind::SharpenBlur, [](EffectFilter* f) { sharpener(f)->setBlurStrength(20); },
         true},
        {"sharpening under 1", Kind::SharpenBlur,
         [](EffectFilter* f) {
             sharpener(f)->setEffectType(SharpenBlurEffectFilter::kSharpen);
             // Under 1 the kernel is a single pixel, so the sharpness of 50 has no neighbours to
             // work with.
             sharpener(f)->setSharpenStrength(0.9f);
             sharpener(f)->setSharpness(50);
         },
         true},
        {"sharpening of sharpness 0", Kind::SharpenBlur,
         [](EffectFilter* f) {
             sharpener(f)->setEffectType(SharpenBlurEffectFilter::kSharpen);
             // The reverse of the row above: the kernel is large enough, but nothing of its result
             // is applied.
             sharpener(f)->setSharpenStrength(6);
             sharpener(f)->setSharpness(0);
         },
         true},
        {"blur under 1", Kind::SharpenBlur,
         [](EffectFilter* f) {
             sharpener(f)->setEffectType(SharpenBlurEffectFilter::kBlur);
             sharpener(f)->setBlurStrength(0.9f);
         },
         true},
        {"sharpening by 1", Kind::SharpenBlur,
         [](EffectFilter* f) {
             sharpener(f)->setEffectType(SharpenBlurEffectFilter::kSharpen);
             // The smallest strength that counts, against 0.9 above. Sharpness is left at its
             // first value, which must not be 0 for this row to hold.
             sharpener(f)->setSharpenStrength(1);
         },
         false},
        {"blur by 1", Kind::SharpenBlur,
         [](EffectFilter* f) {
             sharpener(f)->setEffectType(SharpenBlurEffectFilter::kBlur);
             sharpener(f)->setBlurStrength(1);
         },
         false},
        {"dodge-burn of kind none", Kind::DodgeBurn, [](EffectFilter* f) { dodger(f)->setColor(0x000064); }, true},
        {"dodge by black", Kind::DodgeBurn,
         [](EffectFilter* f) {
             dodger(f)->setEffectType(DodgeBurnEffectFilter::kDodge);
             // Dodging divides by the inverse of the colour: with black that is level * 255 / 255,
             // the level itself.
             dodger(f)->setColor(0);
         },
         true},
        {"burn by white", Kind::DodgeBurn,
         [](EffectFilter* f) {
             dodger(f)->setEffectType(DodgeBurnEffectFilter::kBurn);
             // Burning divides the inverse of the level by the colour: with white, 255 - (255 -
             // level) * 255 / 255 is the level again.
             dodger(f)->setColor(0xFFFFFF);
         },
         true},
        {"dodge of red by 1", Kind::DodgeBurn,
         [](EffectFilter* f) {
             dodger(f)->setEffectType(DodgeBurnEffectFilter::kDodge);
             // Red is the low byte of the colour. One step is enough to show: 254 * 255 / 254
             // gives 255.
             dodger(f)->setColor(0x000001);
         },
         false},
        {"burn of red by 254", Kind::DodgeBurn,
         [](EffectFilter* f) {
             dodger(f)->setEffectType(DodgeBurnEffectFilter::kBurn);
             // One step below white in red: level 1 becomes 255 - 254 * 255 / 254 = 0.
             dodger(f)->setColor(0xFFFFFE);
         },
         false},
    };
    return table;
}

// Makes the filter directly in a group, for evaluation without the layer's chain. The handle from
// create is gone on return, so the group has to keep the filter alive while the pointer is in use.
EffectFilter* made(const Settings& s, epKernel::Group* group)
{
    switch (s.kind) {
    case Kind::Correction:
        return ColorCorrectionEffectFilter::create(group, 6).get();
    case Kind::SharpenBlur:
        return SharpenBlurEffectFilter::create(group, 6).get();
    case Kind::DodgeBurn:
        return DodgeBurnEffectFilter::create(group, 6).get();
    case Kind::Replacement:
        // Leaves the switch for the return at the end, which gives the function a value on every
        // path. A kind added without a case of its own would end up there too and be given a
        // replacement filter.
        break;
    }
    return ColorReplaceEffectFilter::create(group, 6).get();
}

// The counterpart for a layer's whole chain. Its cases must match those of the function above, so
// that both tests run a row on the same class.
EffectFilter* chained(const Settings& s, EffectChain& c)
{
    switch (s.kind) {
    case Kind::Correction:
        return filterOf<ColorCorrectionEffectFilter>(c);
    case Kind::SharpenBlur:
        return filterOf<SharpenBlurEffectFilter>(c);
    case Kind::DodgeBurn:
        return filterOf<DodgeBurnEffectFilter>(c);
    case Kind::Replacement:
        break;
    }
    return filterOf<ColorReplaceEffectFilter>(c);
}

}  // namespace

TEST(UnchangingSettings, LeaveEveryLevelExactAndShiftsChangePixels)
{
    const std::vector<uint32_t> words = everyLevel();
    for (const Settings& s : settingsTable()) {
        SCOPED_TRACE(s.name);
        // A new document for each row, since the filter writes into the image it is given and a
        // changed pixel would spoil the next comparison.
        FilterDoc d;
        Image* image = d.image();
        fill(image, words);
        damage(image, ilTile(0, 0, 0, kWidth, rows(words), 1));
        EffectFilter* f = made(s, d.group.get());
        f->setEnabled(true);
        // Comes after the enabling, so nothing that enabling fills in can replace the row's
        // settings.
        s.set(f);
        EXPECT_EQ(f->changesNothing(), s.nothing);
        // Run even when the filter has just said that it changes nothing: the evaluation must
        // leave the pixels alone itself, not merely be skipped by a caller.
        f->evaluateFilter(image);
        const int n = changed(image, words);
        if (s.nothing)
            EXPECT_EQ(n, 0) << "of " << words.size();
        else
            EXPECT_GT(n, 0);
    }
}

TEST(UnchangingSettings, PassTheLayerThroughItsEffectLinkExactly)
{
    const std::vector<uint32_t> words = everyLevel();
    for (const Settings& s : settingsTable()) {
        // Rows that do change something have no expected output to compare with here; the test
        // above covers them.
        if (!s.nothing)
            continue;
        SCOPED_TRACE(s.name);
        // The layer is made exactly as large as the word list, 256 by 217, so the comparison
        // covers the whole output.
        EffectChain c(kWidth, rows(words));
        fill(c.in, words);
        EffectFilter* f = chained(s, c);
        ASSERT_NE(f, nullptr);
        f->setEnabled(true);
        s.set(f);
        const ilTile all(0, 0, 0, kWidth, rows(words), 1);
        c.run(all, all);
        // The output is a separate image from the input, so this also shows that the pixels were
        // carried across and not merely left in place.
        EXPECT_EQ(changed(c.out, words), 0) << "of " << words.size();
    }
}

// The pixel entry point keeps the colour too.
TEST(UnchangingSettings, ACorrectionAtZeroKeepsEachPixel)
{
    FilterDoc d;
    // No setting is made, so the filter's first values must themselves amount to no correction.
    ColorCorrectionEffectFilter* f = ColorCorrectionEffectFilter::create(d.group.get(), 6).get();
    int moved = 0;
    for (int a : {255, 128, 3})
        for (int v = 0; v <= a; ++v) {
            // Red and green add up to alpha and blue is at most half of it, so the pixel is
            // validly premultiplied: alpha 3 with v = 1 gives 1, 2, 0, 3. The three alphas make
            // 256 + 129 + 4 = 389 pixels.
            uint8_t p[4] = {uint8_t(v), uint8_t(a - v), uint8_t(v / 2), uint8_t(a)};
            // Works in place on the four bytes, so the expected values are worked out again from v
            // and a in the check.
            f->correct(p);
            moved += p[0] != v || p[1] != a - v || p[2] != v / 2 || p[3] != a;
        }
    EXPECT_EQ(moved, 0);
}
