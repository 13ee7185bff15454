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

// Painted sources come in runs of clear and opaque pixels, which the rows
// take without the arithmetic: the results are still the rule's, on every
// level, whatever the runs' lengths and phases against the vector width, the
// write mask and colour bytes left in clear pixels.
TEST(BlendSimd, ClearAndOpaqueRunsGiveTheRulesResult)
{
    SimdLevelGuard guard;
    std::vector<uint32_t> src, dst;
    uint32_t seed = 11;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    for (int run = 0; run < 400; ++run) {
        const int len = 1 + int(next() >> 28);
        const uint32_t kind = (next() >> 24) % 5;
        for (int k = 0; k < len; ++k) {
            const uint32_t a = kind == 0 || kind == 1 ? 0u : kind == 2 ? 255u : next() >> 24;
            // Kind 1: clear with colour bytes left over, not premultiplied.
            const uint32_t c = kind == 0 ? 0u : kind == 1 ? next() & 0x00FFFFFFu : (next() & 0x00FFFFFFu);
            src.push_back(a << 24 | (kind == 2 || kind == 1 ? c : c % (a + 1) * 0x010101u));
            dst.push_back(next());
        }
    }
    const int n = static_cast<int>(src.size()) - 5;
    for (uint32_t wm : {0xFFFFFFFFu, 0x00FFFFFFu, 0xF0F00F0Fu})
        for (bool keep : {false, true})
            for (int level = 0; level <= 3; ++level) {
                blendSimdForceLevel(level);
                if (blendSimdLevel() != level)
                    continue;
                for (int start : {0, 1, 3}) {
                    auto got = dst;
                    blendSimdOverRow(got.data() + start, src.data() + start, n - start, wm, keep);
                    for (int i = 0; i < n + 5; ++i) {
                        uint32_t want = dst[i];
                        if (i >= start && i < n) {
                            const uint32_t r = BlendState::add_abgr_sat(
                                src[i], BlendState::scale_abgr_(dst[i], 256u - (src[i] >> 24), 0));
                            want = keep && (src[i] >> 24) == 0 ? dst[i] : (r & wm) | (dst[i] & ~wm);
                        }
                        ASSERT_EQ(got[i], want) << "level " << level << " wm " << wm << " keep " << keep
                                                << " start " << start << " at " << i;
                    }
                }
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
    // A stretch uncovered over whole vector steps, which are skipped.
    for (int i = 100; i < 124; ++i)
        mask[size_t(i)] = 0;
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
            for (int level = 0; level <= 2; ++level) {
                blendSimdForceLevel(level);
                auto got = dst;
                BlendState::over_masked_const_row_32(got.data(), c, mask.data(), n, d);
                EXPECT_EQ(want, got) << "level " << blendSimdLevel() << " colour " << c << " dither " << d;
                // Rows starting off the vector step and ending short of it.
                auto part = dst;
                BlendState::over_masked_const_row_32(part.data() + 3, c, mask.data() + 3, n - 9, d);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(i >= 3 && i < n - 6 ? want[size_t(i)] : dst[size_t(i)], part[size_t(i)])
                        << "level " << blendSimdLevel() << " at " << i;
                // Short rows: every tail length of the four- and eight-pixel
                // steps, the last step overlapping the one before.
                for (int len = 1; len <= 19; ++len) {
                    auto row = dst;
                    BlendState::over_masked_const_row_32(row.data() + 5, c, mask.data() + 5, len, d);
                    for (int i = 0; i < 30; ++i)
                        ASSERT_EQ(i >= 5 && i < 5 + len ? want[size_t(i)] : dst[size_t(i)], row[size_t(i)])
                            << "level " << blendSimdLevel() << " length " << len << " at " << i;
                }
            }
        }
}

// The rectangle form on every level stores what the scalar row rule
// stores row by row: widths around each level's step (the widest takes its
// tail under a lane mask), strides wider than the rectangle, nothing
// outside it touched.
TEST(BlendSimd, MaskedConstantRectangleMatchesTheRowRule)
{
    SimdLevelGuard guard;
    constexpr int stride = 48, mstride = 45, rows = 5;
    std::vector<uint32_t> dst(size_t(stride) * (rows + 1));
    std::vector<uint8_t> mask(size_t(mstride) * (rows + 1));
    uint32_t seed = 29;
    for (uint32_t& v : dst) {
        seed = seed * 1664525u + 1013904223u;
        v = seed;
    }
    for (size_t i = 0; i < mask.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        mask[i] = static_cast<uint8_t>(i % 5 == 0 ? 0 : i % 11 == 0 ? 255 : seed >> 24);
    }
    for (int w : {1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 40})
        for (uint32_t d : {0u, 201u}) {
            blendSimdForceLevel(0);
            auto want = dst;
            for (int j = 0; j < rows; ++j)
                BlendState::over_masked_const_row_32(want.data() + 2 + j * stride, 0xC0804020u,
                                                     mask.data() + 1 + j * mstride, w, d);
            for (int level = 0; level <= 3; ++level) {
                blendSimdForceLevel(level);
                if (blendSimdLevel() != level)
                    continue;
                auto got = dst;
                BlendState::over_masked_const_rect_32(got.data() + 2, stride, 0xC0804020u, mask.data() + 1,
                                                      mstride, w, rows, d);
                EXPECT_EQ(want, got) << "level " << level << " width " << w << " dither " << d;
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

// The scaled rows gather their source through the column table; each level
// must store the rule of the gathered pixel, for tables that repeat, skip
// and run backwards, at lengths around the vector steps.
TEST(BlendSimd, MappedRowsMatchTheScalarRuleOnGatheredPixels)
{
    SimdLevelGuard guard;
    uint32_t seed = 5;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    std::vector<uint32_t> src(300), dst(260);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = (i % 11 == 0 ? 0u : next() & 0xFF000000u) | (next() & 0x00FFFFFFu);
    for (auto& p : dst)
        p = next();
    const int len = static_cast<int>(dst.size());
    std::vector<std::vector<int>> maps(3, std::vector<int>(size_t(len)));
    for (int i = 0; i < len; ++i) {
        maps[0][size_t(i)] = i / 2;            // x2
        maps[1][size_t(i)] = i * 300 / len;    // shrinking
        maps[2][size_t(i)] = 299 - (i * 7) % 300; // backwards, scattered
    }
    for (const auto& map : maps)
        for (int n : {0, 3, 4, 7, 8, 9, 17, len})
            for (uint32_t wm : {0xFFFFFFFFu, 0x00FFFFFFu})
                for (bool keep : {false, true}) {
                    auto want = dst;
                    for (int i = 0; i < n; ++i) {
                        const uint32_t s = src[size_t(map[size_t(i)])];
                        uint32_t r = BlendState::add_abgr_sat(s, BlendState::scale_abgr_(dst[i], 256u - (s >> 24), 0));
                        if (keep && (s >> 24) == 0)
                            r = dst[i];
                        want[size_t(i)] = (r & wm) | (dst[i] & ~wm);
                    }
                    for (int level = 0; level <= 2; ++level) {
                        blendSimdForceLevel(level);
                        auto got = dst;
                        blendSimdOverRowMapped(got.data(), src.data(), map.data(), n, wm, keep);
                        ASSERT_EQ(want, got) << "level " << blendSimdLevel() << " n " << n << " wm " << wm;
                    }
                }
}

// The scaled src-over kernel on every level: a 2x and a shrinking table
// over several rows give the pixel rule of the mapped source, and the walk
// stops at the first column past the source.
TEST(BlendSimd, ScaledSourceOverMatchesThePixelRuleOnEveryLevel)
{
    SimdLevelGuard guard;
    const int sw = 40, sh = 6, dw = 70, dh = 9;
    std::vector<uint32_t> src(size_t(sw) * sh), dst0(size_t(dw) * dh);
    uint32_t seed = 17;
    for (auto& p : src) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t a = seed >> 24;
        p = a << 24 | (((seed >> 4) & 0xFFu) * a / 255) * 0x010101u;
    }
    for (auto& p : dst0) {
        seed = seed * 1664525u + 1013904223u;
        p = seed;
    }
    std::vector<int> cols(static_cast<size_t>(dw)), rows(static_cast<size_t>(dh));
    for (int i = 0; i < dw; ++i)
        cols[size_t(i)] = i < 66 ? i * 3 / 5 : sw + 1; // columns 66.. lie past the source
    for (int j = 0; j < dh; ++j)
        rows[size_t(j)] = j * 2 / 3;
    for (uint32_t wm : {0xFFFFFFFFu, 0xFF00FF00u}) {
        auto want = dst0;
        for (int j = 0; j < dh; ++j)
            for (int i = 0; i < 66; ++i) {
                const uint32_t s = src[size_t(rows[size_t(j)]) * sw + size_t(cols[size_t(i)])];
                uint32_t& d = want[size_t(j) * dw + size_t(i)];
                if ((s >> 24) == 0)
                    continue;
                const uint32_t r = BlendState::add_abgr_sat(s, BlendState::scale_abgr_(d, 256u - (s >> 24), 0));
                d = (r & wm) | (d & ~wm);
            }
        for (int level = 0; level <= 2; ++level) {
            blendSimdForceLevel(level);
            BlendState st;
            st.blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
            auto got = dst0;
            int col = 0, row = 0;
            st.blend_it_(col, row, dw - 1, dh - 1, got.data(), dw, wm, src.data(), sw, sh, cols.data(), rows.data(),
                         nullptr, 0, 0, 0);
            EXPECT_EQ(66, col);
            EXPECT_EQ(dh, row);
            ASSERT_EQ(want, got) << "level " << blendSimdLevel() << " wm " << wm;
        }
    }
}
