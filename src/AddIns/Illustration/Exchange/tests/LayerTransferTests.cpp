// The pieces the layered formats share: byte swizzles, colour conversions
// and the blend-mode codes of both formats.
#include <gtest/gtest.h>

#include <cstring>

#include "AddIns/Illustration/Exchange/LayerTransfer.h"
#include "AddIns/Illustration/LibPSD/LibPSD.h"

using namespace epIllustration;

// Each byte starts out holding its own index, so a value read later tells where that byte came
// from: px[0] == 2 means byte 2 moved to place 0.
TEST(LayerTransfer, SwizzlesMoveTheStatedBytes)
{
    uint8_t px[7 * 4];
    for (size_t i = 0; i < sizeof px; ++i)
        px[i] = uint8_t(i);
    uint8_t orig[sizeof px];
    std::memcpy(orig, px, sizeof px);
    uint32_t* words = reinterpret_cast<uint32_t*>(px);
    // A count of zero or below must touch nothing.
    SwapBRGAToRGBA(words, 0);
    SwapRGBAToARGB(words, -3);
    EXPECT_EQ(std::memcmp(px, orig, sizeof px), 0);
    SwapBRGAToRGBA(words, 7);
    EXPECT_EQ(px[0], 2);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[1], 1);
    EXPECT_EQ(px[27], 27);
    SwapBRGAToRGBA(words, 7);
    EXPECT_EQ(std::memcmp(px, orig, sizeof px), 0);
    // Each pixel turns by one byte, so pixel 1 goes from 4 5 6 7 to 7 4 5 6. Four turns in all,
    // this one and the three in the loop, restore it.
    SwapRGBAToARGB(words, 7);
    EXPECT_EQ(px[4], 7);
    EXPECT_EQ(px[5], 4);
    for (int i = 0; i < 3; ++i)
        SwapRGBAToARGB(words, 7);
    EXPECT_EQ(std::memcmp(px, orig, sizeof px), 0);
}

TEST(LayerTransfer, StraightColourIsTheExactInverseOfPremultiplying)
{
    size_t wrong = 0;
    // c stops at a because a premultiplied colour cannot exceed its alpha. Mismatches are counted
    // so that a failure prints one number, not up to 32896 lines.
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned c = 0; c <= a; ++c)
            wrong += premultiply(unpremultiply(uint8_t(c), uint8_t(a)), uint8_t(a)) != c;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(unpremultiply(200, 128), 255);   // over the alpha: clamped
    // With alpha 0 there is no colour to recover, and the result is 0.
    EXPECT_EQ(unpremultiply(9, 0), 0);
    EXPECT_EQ(premultiply(255, 128), 128);
}

TEST(LayerTransfer, BlendCodesOfBothFormats)
{
    namespace lp = qdrx::libPSD;
    // Every mode with a Photoshop key reads back as itself.
    for (int32_t m = 0; m < 16; ++m) {
        lp::PSDLayerMeta l;
        l.blendKey = psdBlendKeyForMode(m);
        const int32_t back = modeForPsdBlendMode(l.getBlendMode());
        // Modes 1, 14 and 15 do not survive the PSD key and come back as 0, while the TIFF codes
        // keep all 16.
        EXPECT_EQ(back, (m == 1 || m >= 14) ? 0 : m) << m;
        EXPECT_EQ(modeForTiffBlendCode(tiffBlendCodeForMode(m)), m) << m;
    }
    // Codes older files carry.
    EXPECT_EQ(tiffBlendCodeForMode(2), 1);
    EXPECT_EQ(tiffBlendCodeForMode(6), 3);
    EXPECT_EQ(tiffBlendCodeForMode(8), 4);
    // Codes 2 and 99 fall back to mode 0.
    EXPECT_EQ(modeForTiffBlendCode(2), 0);
    EXPECT_EQ(modeForTiffBlendCode(99), 0);
    const struct {
        lp::PSDBlendMode psd;
        int32_t mode;
    } reads[] = {{lp::PSDBlendDifference, 0}, {lp::PSDBlendScreen, 6}, {lp::PSDBlendLuminosity, 0},
                 {lp::PSDBlendColorBurn, 4},  {lp::PSDBlendSoftLight, 9}, {lp::PSDBlendColor, 13}};
    // Difference and Luminosity read as mode 0.
    for (const auto& r : reads)
        EXPECT_EQ(modeForPsdBlendMode(r.psd), r.mode) << int(r.psd);
}
