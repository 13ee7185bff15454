/*
 * Checks the integer arithmetic under the blending with hand-worked values, then compares the
 * packed word forms with a channel-by-channel model over many inputs. Weights are out of 256, so
 * 256 means one, and a rounding term is added before the low bits are cut off. The dither tests
 * set the counter and the used flag on a BlendState of their own, because those results depend on
 * state; the rest call static helpers.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "RasterEngine/BlendKernels/BlendState.h"

using BS = BlendState;

TEST(BlendArith, BitReversalOfTheLowByte)
{
    EXPECT_EQ(128u, BS::mybitrev_(1));
    EXPECT_EQ(0xF0u, BS::mybitrev_(0x0F));
    // Bits above the low byte are dropped, so a running counter can be passed in unmasked.
    EXPECT_EQ(255u, BS::mybitrev_(0x1FF));
    EXPECT_EQ(0u, BS::mybitrev_(0x100));
}

TEST(BlendArith, DitherSkipsCountsWithZeroLowBits)
{
    BS st;
    st.dither_count_ = 63;
    st.advance_dither_();
    EXPECT_EQ(63u, st.dither_count_) << "an unused dither does not move";
    st.dither_used_ = true;
    st.advance_dither_();
    // 64 has its low six bits clear, so the step from 63 lands on 65.
    EXPECT_EQ(65u, st.dither_count_);
    EXPECT_FALSE(st.dither_used_);
    // Once moving, the low byte never reaches the four skipped offsets.
    for (int i = 0; i < 1000; ++i) {
        st.dither_used_ = true;
        st.advance_dither_();
        EXPECT_NE(0u, st.dither_count_ & 63u);
    }
}

TEST(BlendArith, RoundingTablesAndTheDitherFlag)
{
    BS st;
    st.dither_count_ = 1;
    // Count 1 reverses to 128. The scale lanes take it whole; the blend lanes take 128 / 4 = 32,
    // since blend products are shifted down by two before rounding.
    st.set_dither_rounding_();
    EXPECT_EQ(0x00800080u, st.scale_round_[BS::QuantizeDither]);
    EXPECT_EQ(0x00200020u, st.blend_round_[BS::QuantizeDither]);
    EXPECT_EQ(128u, st.byte_round_[BS::QuantizeDither]);
    EXPECT_EQ(0x007F007Fu, st.scale_abgr_(BS::QuantizeRound));
    EXPECT_EQ(0x003F003Fu, st.blend_u_long_(BS::QuantizeCeiling));
    EXPECT_FALSE(st.dither_used_);
    // Looking up the dither entry is what sets the flag; the two lookups above use other modes and
    // leave it clear.
    EXPECT_EQ(128u, st.blend_u_char_(BS::QuantizeDither));
    EXPECT_TRUE(st.dither_used_);
}

TEST(BlendArith, ScaleAndBlendArePerChannel)
{
    EXPECT_EQ(0xFFFFFFFFu, BS::scale_abgr_(0xFFFFFFFFu, 256, 0));
    EXPECT_EQ(0x7F7F7F7Fu, BS::scale_abgr_(0xFFFFFFFFu, 128, 0));
    // 255 * 128 = 32640; adding 127 gives 32767, still 127 after the shift by 8, while adding 255
    // gives 32895 and so 128.
    EXPECT_EQ(0x7F7F7F7Fu, BS::scale_abgr_(0xFFFFFFFFu, 128, 0x007F007F));
    EXPECT_EQ(0x80808080u, BS::scale_abgr_(0xFFFFFFFFu, 128, 0x00FF00FF));
    // The rounding's low half goes to red and green, its high half to blue and alpha.
    EXPECT_EQ(0x80807F7Fu, BS::scale_abgr_(0xFFFFFFFFu, 128, 0x00FF0000));
    EXPECT_EQ(0x80000000u, BS::scale_alpha_to_abgr_(255, 128, 0x80));
    EXPECT_EQ(127u, BS::scale_alpha_(255, 128, 0));
    EXPECT_EQ(64u, BS::scale_abgr_to_alpha_(0x80123456u, 128, 0));
    EXPECT_EQ(150u, BS::blend_u_char_(200, 128, 100, 128, 0));
    EXPECT_EQ(255u, BS::blend_u_char_(255, 256, 255, 256, 0));
    // A weighted mean, and saturation at 255 when the weights exceed one.
    EXPECT_EQ(0x96969696u, BS::blend_u_long_(0xC8C8C8C8u, 128, 0x64646464u, 128, 0));
    EXPECT_EQ(0xFFFFFFFFu, BS::blend_u_long_(0xFFFFFFFFu, 256, 0xFFFFFFFFu, 256, 0x003F003F));
    EXPECT_EQ(0x000000FFu, BS::blend_u_long_(0x000000FFu, 256, 0x000000FFu, 256, 0));
}

TEST(BlendArith, StraightThroughMaps)
{
    const int drop[] = {0, 1, -1, 3};
    uint32_t wm = 0xFFFFFFFFu;
    EXPECT_EQ(1, BS::straight_thru_(drop, 4, wm));
    // Entry i governs byte 3 - i, so the -1 at index 2 clears bits 8 to 15.
    EXPECT_EQ(0xFFFF00FFu, wm);
    const int swap[] = {1, 0};
    wm = 0xFFFFFFFFu;
    EXPECT_EQ(0, BS::straight_thru_(swap, 2, wm));
    const int dropThenSwap[] = {-1, 2, 1};
    wm = 0xFFFFFFFFu;
    EXPECT_EQ(0, BS::straight_thru_(dropThenSwap, 3, wm));
    EXPECT_EQ(0x00FFFFFFu, wm) << "entries before the stop have already changed the mask";
    EXPECT_EQ(1, BS::straight_thru_(nullptr, 4, wm));
}

TEST(BlendArith, SharedHelpers)
{
    EXPECT_EQ(0xFF80FFFFu, BS::add_abgr_sat(0x80406464u, 0x8040C8C8u));
    EXPECT_EQ(255, BS::add_u8_sat(200, 55));
    // Past 255 the low eight bits are all set but bit 8 stays: 256 becomes 511, so only the low
    // byte is the saturated value.
    EXPECT_EQ(511, BS::add_u8_sat(200, 56));
    EXPECT_NEAR(0.5f, BS::fast_sqrt(0.25f), 2.2e-6f);
    EXPECT_NEAR(1.0f, BS::fast_sqrt(1.0f), 4.4e-6f);
    EXPECT_NE(0.5f, BS::fast_sqrt(0.25f)) << "the estimate, not the library root";
    uint32_t px[2] = {0xFFFFFFFFu, 0x80808080u};
    BS::scale_pixels_by_byte(2, 128, px);
    EXPECT_EQ(0x7F7F7F7Fu, px[0]);
    EXPECT_EQ(0x40404040u, px[1]);
}

// The word forms against the per-channel rules they pack: every pair of
// bytes in every lane, and random weights and rounding lanes (the 14-bit
// clamp of each lane included).
TEST(BlendArith, WordFormsMatchTheChannelRules)
{
    for (uint32_t x = 0; x < 256; ++x)
        for (uint32_t y = 0; y < 256; ++y) {
            // The lane follows the sum modulo 4, so overflowing sums land in all four lanes,
            // including the top one, whose carry leaves the word.
            const int sh = 8 * int((x + y) & 3);
            const uint32_t b = y << sh;
            const uint32_t want = (x + y > 255 ? 255u : x + y) << sh;
            ASSERT_EQ(want, BS::add_abgr_sat(x << sh, b)) << x << " " << y;
            // Neighbouring bytes are untouched by a lane's carry.
            const uint32_t other = 0xFFu << ((sh + 8) % 32);
            ASSERT_EQ(want | other, BS::add_abgr_sat((x << sh) | other, b)) << x << " " << y;
        }
    uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    const uint32_t rounds[] = {0u, 0x001F001Fu, 0x003F003Fu, 0x3FFF3FFFu, 0x00000FFFu, 0x2FFF0000u};
    for (int i = 0; i < 200000; ++i) {
        const uint32_t p = next(), q = next();
        const uint32_t sp = next() % 257, sq = next() % 257, r = rounds[i % 6];
        uint32_t want = 0, wantScale = 0;
        for (int k = 0; k < 4; ++k) {
            const uint32_t cp = (p >> (8 * k)) & 0xFFu, cq = (q >> (8 * k)) & 0xFFu;
            const uint32_t rl = k < 2 ? (r & 0x3FFFu) : ((r >> 16) & 0x3FFFu);
            // Each product is shifted before the addition, and that order affects the truncation.
            // Two full terms give 16320 + 16320 = 32640, which the clamp cuts to 16383, or 255
            // after the shift by 6.
            uint32_t v = ((cp * sp) >> 2) + ((cq * sq) >> 2) + rl;
            if (v > 0x3FFFu)
                v = 0x3FFFu;
            want |= ((v >> 6) & 0xFFu) << (8 * k);
            const uint32_t sr = k < 2 ? (r & 0xFFFFu) : (r >> 16);
            wantScale |= (((cp * sp + sr) >> 8) & 0xFFu) << (8 * k);
        }
        ASSERT_EQ(want, BS::blend_u_long_(p, sp, q, sq, r)) << std::hex << p << " " << q << " " << r;
        // Scaling is compared only for rounding lanes up to 255, where the largest sum, 255 * 256
        // + 255 = 65535, still fits a 16-bit lane.
        if (sp <= 256 && (r & 0xFF00FF00u) == 0) {
            ASSERT_EQ(wantScale, BS::scale_abgr_(p, sp, r)) << std::hex << p << " " << sp << " " << r;
        }
    }
}
