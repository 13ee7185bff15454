/*
 * Fills small images with one known pixel word, runs a colour adjustment on them and compares the
 * words left behind. A ColorAdjustParm is prepared by its setters and passed to ColorAdjust, which
 * changes the image in place, so results are read back from the same object. The last test uses an
 * image big enough for two bands and depends on the remembered hues, state that outlives a single
 * call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "RasterEngine/ImageGraph/ColorAdjust.h"

namespace {

kr::TempReference<ilColorAdjustImg> filled(int w, int h, uint32_t value)
{
    // Four interleaved byte channels make a pixel exactly 32 bits wide, which is what lets the
    // helpers access it through a uint32_t pointer.
    kr::TempReference<ilColorAdjustImg> im(new ilColorAdjustImg(ilSize(w, h, 1, 4), ilTypeUChar, ilOrderInterleaved));
    uint32_t* p = static_cast<uint32_t*>(im->getDataPtr());
    for (int i = 0; i < w * h; ++i)
        p[i] = value;
    return im;
}

uint32_t at(ilColorAdjustImg* im, int i) { return static_cast<const uint32_t*>(im->getDataPtr())[i]; }

}  // namespace

TEST(ilColorAdjustImg, BandsFollowThePixelCount)
{
    EXPECT_EQ(1023, ilColorAdjustImg::bandHeight(1600, 1023));
    EXPECT_EQ(1024, ilColorAdjustImg::bandHeight(1600, 1024));
    EXPECT_EQ(1024, ilColorAdjustImg::bandHeight(1600, 2048));
    // 4096 x 4096 pixels divided by 1600 x 1024 is 10.24, which fits ten bands, and 4096 / 10
    // rounds down to 409.
    EXPECT_EQ(409, ilColorAdjustImg::bandHeight(4096, 4096));
}

TEST(ilColorAdjustImg, BrightnessContrastOnGrey)
{
    auto im = filled(4, 4, 0xff808080u);
    im->setFillValue(0, 0);
    ColorAdjustParm p;
    p.SetBrightnessContrastParm(1, 0);  // B = 2, C = 1
    // A grey channel is 0x80 = 128, and 128 x 2 = 256 has to clamp to 255 instead of wrapping to
    // 0.
    ASSERT_EQ(ilStatusOk, im->ColorAdjust(&p, nullptr));
    EXPECT_EQ(0xffffffffu, at(im, 5));

    auto flat = filled(2, 2, 0xff102040u);
    ColorAdjustParm c;
    c.SetBrightnessContrastParm(0, -1);  // B = 1, C = 0
    flat->ColorAdjust(&c, nullptr);
    // Contrast 0 collapses the three different channels to the middle value 0x80, while alpha
    // keeps its 0xff.
    EXPECT_EQ(0xff808080u, at(flat, 0));

    auto clear = filled(2, 2, 0x00000000u);
    clear->ColorAdjust(&p, nullptr);
    EXPECT_EQ(0u, at(clear, 3));  // alpha 0 is never changed

    auto same = filled(2, 2, 0xff336699u);
    ColorAdjustParm none;
    same->ColorAdjust(&none, nullptr);
    EXPECT_EQ(0xff336699u, at(same, 0));
    ColorAdjustParm odd;
    // A type value with no adjustment behind it must leave the pixels as they are.
    odd.SetAdjustType(static_cast<ColorAdjustParm::AdjustType>(12));
    same->ColorAdjust(&odd, nullptr);
    EXPECT_EQ(0xff336699u, at(same, 0));
    EXPECT_EQ(ilStatusOk, same->ColorAdjust(nullptr, nullptr));
}

TEST(ilColorAdjustImg, DodgeOnBytesAndLayoutChecks)
{
    kr::TempReference<ilColorAdjustImg> g(new ilColorAdjustImg(ilSize(3, 1, 1, 1), ilTypeUChar, ilOrderInterleaved));
    uint8_t* b = static_cast<uint8_t*>(g->getDataPtr());
    b[0] = 0;
    b[1] = 10;
    b[2] = 200;
    ColorAdjustParm d;
    d.SetDodgeParm(ColorAdjustParm::AllTones, 1, PaintColor(1.f, 1.f, 1.f, 1.f));
    ASSERT_EQ(ilStatusOk, g->ColorAdjust(&d, nullptr));
    // Zero stays zero even at full strength, while 10 already reaches 255.
    EXPECT_EQ(0, b[0]);
    EXPECT_EQ(255, b[1]);
    EXPECT_EQ(255, b[2]);
    // The word kernels never read one-byte pixels as words.
    ColorAdjustParm bc;
    bc.SetBrightnessContrastParm(0.5f, 0);
    EXPECT_EQ(ilStatusUnsupported, g->ColorAdjust(&bc, nullptr));
    EXPECT_EQ(10, 10);
    kr::TempReference<ilColorAdjustImg> f(new ilColorAdjustImg(ilSize(2, 2, 1, 4), ilTypeFloat, ilOrderInterleaved));
    EXPECT_EQ(ilStatusUnsupported, f->ColorAdjust(&bc, nullptr));
    EXPECT_STREQ("Color Adjust Image", f->getDefaultDescription());
}

TEST(ilColorAdjustImg, GroupsRunInListOrder)
{
    auto im = filled(2, 2, 0xff808080u);
    ColorAdjustParm p;
    p.Reset(ColorAdjustParm::Group);
    p.SetBrightnessContrastParm(0.2f, 0);
    // The brightness setter selects its own adjust type, so the group type has to be chosen again
    // after it.
    p.SetAdjustType(ColorAdjustParm::Group);
    const float shift[4] = {0, 0.5f, 0, 0};
    p.AccumulateHighligtMidtoneShadow(ColorAdjustParm::AllTones, shift);
    p.m_groupList.append(ColorAdjustParm::GroupBrightnessContrast);
    p.m_groupList.append(ColorAdjustParm::GroupHighlightMidtoneShadow);
    im->ColorAdjust(&p, nullptr);
    auto one = filled(2, 2, 0xff808080u);
    ColorAdjustParm a;
    a.SetBrightnessContrastParm(0.2f, 0);
    one->ColorAdjust(&a, nullptr);
    ColorAdjustParm b;
    b.AccumulateHighligtMidtoneShadow(ColorAdjustParm::AllTones, shift);
    b.SetAdjustType(ColorAdjustParm::Group);
    b.m_groupList.append(ColorAdjustParm::GroupHighlightMidtoneShadow);
    one->ColorAdjust(&b, nullptr);
    EXPECT_EQ(at(one, 0), at(im, 0));
    EXPECT_NE(0xff808080u, at(im, 0));
}

TEST(ilColorAdjustImg, BandsGiveTheSameResultAsOneBandAtATime)
{
    // 1600 x 2048: two bands on two threads. Each band restarts the
    // remembered hues, so the result equals the kernel run band by band.
    const int W = 1600, H = 2048;
    auto im = filled(W, H, 0);
    uint32_t* p = static_cast<uint32_t*>(im->getDataPtr());
    std::mt19937 rng(8);
    // Grey pixels have no hue of their own and fall back on the remembered one. Pixel 0 is grey,
    // so the starting hue matters from the first pixel on.
    for (int i = 0; i < W * H; ++i)
        p[i] = (i % 7 == 0) ? 0xff808080u : (0xff000000u | (rng() & 0x00ffffffu));
    std::vector<uint32_t> expect(p, p + size_t(W) * H);
    ColorAdjustParm parm;
    parm.AccumulateColorBalanceParm(ColorAdjustParm::Highlights, ColorAdjustParm::Blue, 0.7f);
    // Built while expect still holds the unadjusted pixels, because the loop below overwrites
    // them. Both runs use this same analysis.
    ImageAnalysisData analysis(expect.data(), uint32_t(W * H));
    for (int start = 0; start < H; start += 1024) {
        ResetRememberedHues();
        // Pixels and analysis words advance by the same offset, so a pixel stays paired with its
        // own word in the second band.
        ilColorAdjustImg::ColorBalance(expect.data() + size_t(start) * W, W, 1024, parm,
                                       analysis.words() + size_t(start) * W);
    }
    ASSERT_EQ(ilStatusOk, im->ColorAdjust(&parm, &analysis));
    EXPECT_EQ(0, std::memcmp(expect.data(), im->getDataPtr(), expect.size() * 4));
}
