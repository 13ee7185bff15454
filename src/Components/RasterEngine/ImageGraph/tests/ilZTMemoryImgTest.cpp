/*
 * Exercises the in-memory image on its direct pixel paths and its generic ones, plus two helpers
 * that repair alpha and reduce an image to luminance. Most cases start from an image whose pixels
 * carry their own index, so a wrong position shows up as a wrong number. Results are then read
 * straight from the pixel block, not through the tile calls under test. Regions that must stay
 * untouched are checked as well as those that must change.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RasterEngine/ImageGraph/ColorSpaces.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ForceAlphaValid.h"
#include "TestImages.h"

namespace {

// Pixel i holds i in its low 24 bits under an alpha of 0xff, so values are unique up to 2^24
// pixels. Four interleaved 8-bit channels make one 32-bit word, which is what permits the cast.
kr::TempReference<ilZTMemoryImg> rgba(int w, int h)
{
    kr::TempReference<ilZTMemoryImg> m(new ilZTMemoryImg(ilSize(w, h, 1, 4), ilTypeUChar, ilOrderInterleaved));
    uint32_t* p = static_cast<uint32_t*>(m->getDataPtr());
    for (int i = 0; i < w * h; ++i)
        p[i] = 0xff000000u | uint32_t(i);
    return m;
}

// Takes the row length from the current size, so it stays right after a quarter turn has swapped
// width and height. Coordinates are not checked.
uint32_t word(ilZTMemoryImg* m, int x, int y)
{
    int32_t w, h;
    m->returnSize(w, h);
    return static_cast<const uint32_t*>(m->getDataPtr())[y * w + x];
}

}  // namespace

TEST(ilZTMemoryImg, SettingsAndLiveCount)
{
    // The count is compared with its starting value, not with 0, because it is shared by the whole
    // process. The inner scope destroys the image before the last check.
    const int before = ilZTMemoryImg::GetMemImgCount();
    {
        ilZTMemoryImg m(ilSize(4, 4, 1, 4), ilTypeUChar, ilOrderInterleaved);
        EXPECT_EQ(before + 1, ilZTMemoryImg::GetMemImgCount());
        // Angles are reduced by full turns, 725 - 720 = 5 and -30 + 360 = 330, but exactly 360
        // stays, and a tiny angle becomes 0.
        const struct {
            float in, out;
        } angles[] = {{725, 5}, {-30, 330}, {360, 360}, {0.0005f, 0}};
        for (auto a : angles) {
            m.SetScaleAndRotation(2, 3, a.in, 1, 1);
            EXPECT_EQ(a.out, m.GetRotation()) << a.in;
        }
        m.SetRGBAScaleAndOffset(1, 0.5f, 0, 2, 0, 0, 0, 0);
        uint32_t s, o;
        m.GetRGBAScaleAndOffset(s, o);
        // Packed with red in the low byte: red 1 gives ff, green 0.5 truncates from 127.5 to 7f,
        // blue is 00 and alpha 2 is limited to ff.
        EXPECT_EQ(0xff00'7fffu, s);
        EXPECT_EQ(0u, o);
        EXPECT_STREQ("ZT Memory", m.getDefaultDescription());
        EXPECT_EQ(ilModelRGBA, m.getColorModel());
        EXPECT_EQ(64, m.GetDataSize());
        int32_t w, h, x, y;
        ilZTMemoryImg::getTargetSizeAndOffset(0, 0, 10, 20, 0, 0, 2, 2, 0, w, h, x, y);
        EXPECT_EQ(20, w);
        EXPECT_EQ(40, h);
    }
    EXPECT_EQ(before, ilZTMemoryImg::GetMemImgCount());
}

TEST(ilZTMemoryImg, DirectReadsClipToBufferAndFallBackOutside)
{
    auto m = rgba(4, 4);
    std::vector<uint32_t> buf(9, 7);
    // The request starts left of the buffer: only the part inside is read.
    ASSERT_EQ(ilStatusOk, m->getSubTile3D(0, 1, 0, 3, 2, 1, buf.data(), 1, 1, 0, 3, 3, 1));
    // The buffer's origin is image pixel (1, 1), so buf[4] is (2, 2). buf[2] is (3, 1), one column
    // right of the request, and keeps its 7.
    EXPECT_EQ(word(m, 1, 1), buf[0]);
    EXPECT_EQ(word(m, 2, 2), buf[4]);
    EXPECT_EQ(7u, buf[2]);
    // A request of zero width succeeds instead of reporting an error.
    EXPECT_EQ(ilStatusOk, m->getSubTile3D(0, 0, 0, 0, 5, 1, buf.data(), 0, 0, 0, 3, 3, 1));

    std::vector<uint32_t> wide(16, 1);
    ASSERT_EQ(ilStatusOk, m->getSubTile3D(2, 2, 0, 4, 4, 1, wide.data(), 2, 2, 0, 4, 4, 1));
    // The buffer starts at (2, 2), so image pixel (3, 3) lands at row 1, column 1, and the last
    // entry stands for (5, 5), beyond the 4 by 4 image.
    EXPECT_EQ(word(m, 3, 3), wide[1 * 4 + 1]);
    EXPECT_EQ(0u, wide[3 * 4 + 3]);  // outside: the fill, zeros

    // Another element type than 8 bits never takes the direct path.
    ilZTMemoryImg floats(ilSize(2, 2, 1, 4), ilTypeFloat, ilOrderInterleaved);
    const float value[4] = {1, 2, 3, 4};
    floats.fillTile3D(0, 0, 0, 2, 2, 1, value);
    std::vector<float> fb(16, -1);
    ASSERT_EQ(ilStatusOk, floats.getTile(0, 0, 2, 2, fb.data()));
    // Index 15 is the fourth channel of the last of four pixels, so the whole float buffer was
    // filled.
    EXPECT_EQ(4.f, fb[15]);
}

TEST(ilZTMemoryImg, FillsAroundAnExclusion)
{
    auto m = rgba(6, 6);
    const uint32_t v = 0x11223344u;
    const ilTile middle(2, 2, 0, 2, 2, 1);
    // Of the 16 pixels in the rectangle the 4 in the middle are left out, so 12 are written.
    ASSERT_EQ(ilStatusOk, m->fillTile3D(1, 1, 0, 4, 4, 1, &v, nullptr, &middle));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool ring = x >= 1 && x < 5 && y >= 1 && y < 5 && !(x >= 2 && x < 4 && y >= 2 && y < 4);
            // Pixels off the ring must still hold their index, which catches a write that spills
            // into the hole or past the border.
            EXPECT_EQ(ring ? v : 0xff000000u | uint32_t(y * 6 + x), word(m, x, y)) << x << "," << y;
        }
    const ilTile all(0, 0, 0, 6, 6, 1);
    const uint32_t w2 = 5;
    // The exclusion covers the entire fill, so nothing is written and the earlier value survives.
    m->fillTile3D(0, 0, 0, 6, 6, 1, &w2, nullptr, &all);
    EXPECT_EQ(v, word(m, 1, 1));
}

TEST(ilZTMemoryImg, DirectCopiesCheckTheOtherLayout)
{
    auto dst = rgba(4, 4);
    auto src = rgba(8, 8);
    // Source and target differ in row length, so the second row comes out right only if each side
    // uses its own: source (6, 7) is word 62, target (2, 2) word 10.
    ASSERT_EQ(ilStatusOk, dst->copyTileCfg(1, 1, 0, 2, 2, 1, src, 5, 6, 0, nullptr, 1));
    EXPECT_EQ(word(src, 5, 6), word(dst, 1, 1));
    EXPECT_EQ(word(src, 6, 7), word(dst, 2, 2));
    // A float source of four channels goes through the generic copy, which
    // converts, instead of being read as bytes into our block.
    ilZTMemoryImg floats(ilSize(4, 4, 1, 4), ilTypeFloat, ilOrderInterleaved);
    const float value[4] = {1, 2, 3, 300};
    floats.fillTile3D(0, 0, 0, 4, 4, 1, value);
    EXPECT_EQ(ilStatusOk, dst->copyTileCfg(0, 0, 0, 4, 4, 1, &floats, 0, 0, 0, nullptr, 1));
    EXPECT_EQ(0x2c030201u, word(dst, 3, 3));  // converted element by element (300 -> 44)
}

TEST(ilZTMemoryImg, FlipsAndQuarterTurns)
{
    auto m = rgba(3, 2);
    // A copy is taken because the flips and turns below change the image itself.
    const std::vector<uint32_t> original(static_cast<const uint32_t*>(m->getDataPtr()),
                                         static_cast<const uint32_t*>(m->getDataPtr()) + 6);
    m->HorizontalFlip();
    EXPECT_EQ(original[2], word(m, 0, 0));
    // A second flip undoes the first, so the vertical flip starts from the original again.
    m->HorizontalFlip();
    m->VerticalFlip();
    // Word 3 is the first pixel of the second row, which the vertical flip brings to the top.
    EXPECT_EQ(original[3], word(m, 0, 0));
    m->VerticalFlip();
    m->SimpleRotateLeft();
    int32_t w, h;
    m->returnSize(w, h);
    EXPECT_EQ(2, w);
    EXPECT_EQ(3, h);
    EXPECT_EQ(original[0], word(m, 1, 0));  // (0,0) -> (h - 1 - 0, 0)
    // The opposite turn must restore the size and all six words.
    m->SimpleRotateRight();
    m->returnSize(w, h);
    EXPECT_EQ(3, w);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(original[static_cast<size_t>(i)], static_cast<const uint32_t*>(m->getDataPtr())[i]);
}

TEST(ForceAlphaValidPixels, ThreeRepairs)
{
    // Colours may not exceed alpha in premultiplied pixels. An excess of 2 (82 over 80) raises
    // alpha to 82, an excess of 127 multiplies the colours by alpha, and colour under zero alpha
    // makes the pixel opaque.
    uint32_t bump[2] = {0x80828180u, 0x40101010u};  // blue two above alpha
    uint32_t pre[1] = {0x80ffffffu};
    uint32_t opaque[1] = {0x00202020u};
    uint32_t fine[1] = {0x80404040u};
    testing::internal::CaptureStdout();
    ForceAlphaValidPixels(bump, 2);
    ForceAlphaValidPixels(pre, 1);
    ForceAlphaValidPixels(opaque, 1);
    ForceAlphaValidPixels(fine, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0x82828180u, bump[0]);
    EXPECT_EQ(0x40101010u, bump[1]);
    // The expected value repeats the float arithmetic, because truncation after rounding could
    // give either 127 or 128.
    const float inv = 1.0f / 255.0f;
    const uint32_t c = static_cast<uint32_t>(float(0x80) * inv * (float(0xff) * inv) * 255.0f);
    EXPECT_EQ(0x80000000u | (c << 16) | (c << 8) | c, pre[0]);
    EXPECT_EQ(0xff202020u, opaque[0]);
    EXPECT_EQ(0x80404040u, fine[0]);
    // The exact text also proves that the buffer already in order printed nothing.
    EXPECT_EQ("WQM: Warning: Bumping Alpha values.\nWQM: Warning: Premultiplying RGB values.\n"
              "WQM: Warning: Forcing image Alpha to be opaque.\n",
              out);
}

TEST(ConvertImagetoLuminance, FourChannelsToOne)
{
    kr::TempReference<ilZTMemoryImg> m(new ilZTMemoryImg(ilSize(2, 1, 1, 4), ilTypeUChar, ilOrderInterleaved));
    uint32_t* p = static_cast<uint32_t*>(m->getDataPtr());
    p[0] = 0xffffffffu;
    p[1] = 0xff0000ffu;
    kr::TempReference<ilZTMemoryImg> l = ConvertImagetoLuminance(m);
    ASSERT_TRUE(l);
    EXPECT_EQ(1, l->getCsize());
    const uint8_t* q = static_cast<const uint8_t*>(l->getDataPtr());
    EXPECT_EQ(255, q[0]);
    // Pure red gives 76, in line with a red weight of 0.299: 0.299 * 255 = 76.2, truncated.
    EXPECT_EQ(76, q[1]);
    kr::TempReference<ilZTMemoryImg> floats(new ilZTMemoryImg(ilSize(2, 1, 1, 4), ilTypeFloat, ilOrderInterleaved));
    // Input of another element type, or none, gives back an empty reference, so callers must test
    // the result.
    EXPECT_FALSE(ConvertImagetoLuminance(floats));
    EXPECT_FALSE(ConvertImagetoLuminance(nullptr));
}
