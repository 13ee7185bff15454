#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "RasterEngine/BlendKernels/BlendSimd.h"
#include "RasterEngine/BlendKernels/BlendState.h"

namespace {

// Restores the detected level after a test forced one.
struct SimdLevelGuard {
    int saved = blendSimdLevel();
    ~SimdLevelGuard() { blendSimdForceLevel(saved); }
};

} // namespace

// Every vector level stores what the scalar rule stores, on every byte
// combination that matters (all alphas, colour above and below alpha),
// odd lengths and partial write masks.
TEST(BlendSimd, VectorLevelsMatchTheScalarRuleBitForBit)
{
    SimdLevelGuard guard;
    std::vector<uint32_t> src, dst;
    uint32_t seed = 3;
    for (uint32_t a = 0; a < 256; ++a)
        for (int k = 0; k < 9; ++k) {
            seed = seed * 1664525u + 1013904223u;
            src.push_back(a << 24 | (seed & 0x00FFFFFFu));
            seed = seed * 1664525u + 1013904223u;
            dst.push_back(seed);
        }
    const int n = static_cast<int>(src.size()) - 3; // not a multiple of 4 or 8
    for (uint32_t wm : {0xFFFFFFFFu, 0x00FFFFFFu, 0xF0F00F0Fu})
        for (bool keep : {false, true}) {
            blendSimdForceLevel(0);
            auto want = dst;
            blendSimdOverRow(want.data(), src.data(), n, wm, keep);
            for (int level = 1; level <= 2; ++level) {
                blendSimdForceLevel(level);
                if (blendSimdLevel() != level)
                    continue;
                auto got = dst;
                blendSimdOverRow(got.data(), src.data(), n, wm, keep);
                EXPECT_EQ(want, got) << "level " << level << " wm " << wm << " keep " << keep;
            }
            // The scalar level is the documented rule.
            for (int i = 0; i < n; ++i) {
                uint32_t r = BlendState::add_abgr_sat(
                    src[i], BlendState::scale_abgr_(dst[i], 256u - (src[i] >> 24), 0));
                if (keep && (src[i] >> 24) == 0)
                    r = dst[i];
                ASSERT_EQ((r & wm) | (dst[i] & ~wm), want[i]) << i;
            }
            EXPECT_EQ(dst[n], want[n]) << "nothing past the row";
        }
}

TEST(BlendSimd, MaskedConstantMatchesTheScalarRule)
{
    SimdLevelGuard guard;
    std::vector<uint32_t> dst;
    std::vector<uint8_t> mask;
    uint32_t seed = 11;
    for (int i = 0; i < 203; ++i) {
        seed = seed * 1664525u + 1013904223u;
        dst.push_back(seed);
        mask.push_back(static_cast<uint8_t>(i % 7 < 3 ? 0 : seed >> 24));
    }
    mask[8] = 255;
    const int n = static_cast<int>(dst.size());
    for (uint32_t c : {0xFFFFFFFFu, 0xC0804020u, 0u})
        for (uint32_t d : {0u, 77u, 255u}) {
            auto want = dst;
            for (int i = 0; i < n; ++i) {
                if (mask[i] == 0)
                    continue;
                uint32_t out = 0;
                for (int k = 0; k < 4; ++k) {
                    uint32_t v = (((c >> (8 * k)) & 0xFFu) * mask[i] +
                                  ((dst[i] >> (8 * k)) & 0xFFu) * (256u - mask[i]) + d) >>
                                 8;
                    out |= (v > 255u ? 255u : v) << (8 * k);
                }
                want[i] = out;
            }
            for (int level = 0; level <= 1; ++level) {
                blendSimdForceLevel(level);
                auto got = dst;
                BlendState::over_masked_const_row_32(got.data(), c, mask.data(), n, d);
                EXPECT_EQ(want, got) << "level " << blendSimdLevel() << " colour " << c << " dither " << d;
            }
        }
}
