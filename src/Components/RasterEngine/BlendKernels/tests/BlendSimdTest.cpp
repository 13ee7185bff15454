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

// The sixteen-bit coverage blend: every vector level against the
// per-channel rule, over row lengths around the four-pixel step, odd
// starting offsets, blocks of uncovered pixels and opacities whose factor
// is 0 or 255.
TEST(BlendSimd, SixteenBitMaskedConstantMatchesTheChannelRule)
{
    SimdLevelGuard guard;
    uint32_t seed = 21;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    std::vector<uint32_t> dst0(64);
    std::vector<uint8_t> low0(64 * 4), mask(64);
    for (auto& p : dst0)
        p = next();
    for (auto& b : low0)
        b = static_cast<uint8_t>(next() >> 24);
    for (int i = 0; i < 64; ++i)
        mask[i] = static_cast<uint8_t>((i / 4) % 3 == 1 || (i >= 40 && i < 56) ? 0 : (i % 5 == 0 ? 255 : next() >> 24));
    for (float opacity : {1.0f, 0.75f, 0.0f, 0.001f})
        for (uint32_t c : {0xC0804020u, 0xFFFFFFFFu, 0u})
            for (uint32_t d : {0u, 77u, 255u})
                for (int off : {0, 1, 3, 37})
                    for (int n = 0; n <= 19; ++n) {
                        const uint32_t e =
                            static_cast<uint32_t>(static_cast<int32_t>(opacity * 255.0f + 0.5f)) & 0xFFu;
                        auto want = dst0;
                        auto wantLow = low0;
                        for (int i = off; i < off + n; ++i) {
                            if (mask[i] == 0)
                                continue;
                            const uint32_t h = e * mask[i];
                            uint32_t out = 0;
                            for (int k = 0; k < 4; ++k) {
                                const uint32_t c16 = ((c >> (8 * k)) & 0xFFu) << 8 | d;
                                const uint32_t d16 = ((want[i] >> (8 * k)) & 0xFFu) << 8 | wantLow[4 * i + k];
                                uint32_t v = ((d16 * (65535u - h)) >> 16) + ((c16 * h) >> 16);
                                if (v > 65535u)
                                    v = 65535u;
                                out |= (v >> 8) << (8 * k);
                                wantLow[4 * i + k] = static_cast<uint8_t>(v);
                            }
                            want[i] = out;
                        }
                        for (int level = 0; level <= 2; ++level) {
                            blendSimdForceLevel(level);
                            auto got = dst0;
                            auto gotLow = low0;
                            BlendState::over_masked_const_row_16(got.data() + off, gotLow.data() + 4 * off, c,
                                                                 mask.data() + off, n, opacity, d);
                            ASSERT_EQ(want, got) << "level " << blendSimdLevel() << " n " << n << " off " << off;
                            ASSERT_EQ(wantLow, gotLow) << "level " << blendSimdLevel() << " n " << n;
                        }
                    }
}
