#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Base/OS/Pool.h"
#include "RasterEngine/ImageGraph/FastBlur.h"

namespace {

std::vector<unsigned> noise(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<unsigned> v(size_t(w) * size_t(h));
    for (auto& p : v)
        p = rng();
    return v;
}

}  // namespace

TEST(FastBlur, RadiusLimitsAndFlatAreas)
{
    std::vector<unsigned> src(16 * 16, 0xffffffffu), dst(16 * 16, 7);
    EXPECT_FALSE(FastBlurImage4(dst.data(), src.data(), 1.9f, 16, 16));
    EXPECT_EQ(7u, dst[0]);
    ASSERT_TRUE(FastBlurImage4(dst.data(), src.data(), 2.0f, 16, 16));
    EXPECT_EQ(0xffffffffu, dst[8 * 16 + 8]);  // R = 1: count 8, a power of two
    // R = 3: count 18, so one pass truncates 255 to 254, and the second
    // pass 254 to 253.
    FastBlurImage4Alg pass(dst.data(), src.data(), 6.0f, 16, 16);
    pass.execute(0, 1);
    EXPECT_EQ(0xfefefefeu, dst[8 * 16 + 8]);
    ASSERT_TRUE(FastBlurImage4(dst.data(), src.data(), 6.0f, 16, 16));
    EXPECT_EQ(0xfdfdfdfdu, dst[8 * 16 + 8]);

    std::vector<unsigned char> b(9 * 7), o(9 * 7);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<unsigned char>(i * 37);
    FastBlurImage1(o.data(), b.data(), 0, 9, 7);
    EXPECT_EQ(b, o);  // radius 0: unchanged
    std::vector<unsigned char> ones(20 * 20, 1), out(20 * 20);
    FastBlurImage1(out.data(), ones.data(), 5, 20, 20);  // R = 3
    EXPECT_EQ(0, out[10 * 20 + 10]);
    EXPECT_EQ(FastBlurImage4Alg::sharesFor(4), 3);
    EXPECT_EQ(FastBlurImage4Alg::sharesFor(16), 7);
    EXPECT_EQ(FastBlurImage4Alg::sharesFor(2), 2);
}

TEST(FastBlur, AveragesOverTheFourWindowsNearEdges)
{
    // A one-pixel-wide image: every output averages its column only.
    std::vector<unsigned> col(10);
    for (int i = 0; i < 10; ++i)
        col[size_t(i)] = unsigned(i * 10);
    std::vector<unsigned> out(10);
    ASSERT_TRUE(FastBlurImage4(out.data(), col.data(), 2.0f, 1, 10));
    // R = 1: windows T = E = 1, G = F = 0. At row 0: samples 0,1 twice and
    // 0 twice -> (0+10)*2 + 0*2 = 20 over a count of 6.
    EXPECT_EQ(((20ull * (65536 / 6)) >> 16), out[0] & 0xff);
    // Interior row 5: (40+50+60)*2 + 50*2 = 400 over 8 = 50.
    EXPECT_EQ(50u, out[5] & 0xff);
}

TEST(FastBlur, InPlaceAndRectanglesMatchTheWholeImage)
{
    const int W = 100, H = 100;
    const auto src = noise(W, H, 21);
    std::vector<unsigned> whole(src.size());
    ASSERT_TRUE(FastBlurImage4(whole.data(), src.data(), 9.0f, W, H));
    std::vector<unsigned> inPlace(src);
    ASSERT_TRUE(FastBlurImage4(inPlace.data(), inPlace.data(), 9.0f, W, H));
    EXPECT_EQ(whole, inPlace);

    std::vector<unsigned> temp(src.size()), rect(src.size(), 0x12345678u);
    ASSERT_TRUE(FastBlurImage4(rect.data(), src.data(), temp.data(), 9.0f, W, H, 10, 10, 20, 20));
    std::vector<unsigned> cut(src.size(), 0x12345678u);
    ASSERT_TRUE(FastBlurImage4(cut.data(), src.data(), 9.0f, W, H, 10, 10, 20, 20, false));
    std::vector<unsigned> only(20 * 20, 0);
    ASSERT_TRUE(FastBlurImage4(only.data(), src.data(), 9.0f, W, H, 10, 10, 20, 20, true));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = size_t(y) * W + size_t(x);
            const bool in = x >= 10 && x < 30 && y >= 10 && y < 30;
            ASSERT_EQ(in ? whole[i] : 0x12345678u, rect[i]) << x << "," << y;
            ASSERT_EQ(in ? whole[i] : 0x12345678u, cut[i]) << x << "," << y;
            if (in) {
                ASSERT_EQ(whole[i], only[size_t(y - 10) * 20 + size_t(x - 10)]);
            }
        }
}

TEST(FastBlur, CutOutPastTheRightEdgeIsClippedNotDropped)
{
    const int W = 40, H = 30;
    const auto src = noise(W, H, 5);
    std::vector<unsigned> whole(src.size());
    ASSERT_TRUE(FastBlurImage4(whole.data(), src.data(), 4.0f, W, H));
    // The rectangle (30, 5, 20, 10) runs 10 columns past the right edge.
    std::vector<unsigned> only(20 * 10, 0xabababab);
    ASSERT_TRUE(FastBlurImage4(only.data(), src.data(), 4.0f, W, H, 30, 5, 20, 10, true));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const unsigned got = only[size_t(y) * 20 + size_t(x)];
            if (x < 10)
                EXPECT_EQ(whole[size_t(y + 5) * W + size_t(x + 30)], got);
            else
                EXPECT_EQ(0xababababu, got);  // outside the image: left alone
        }
}

TEST(FastBlur, SameResultOnAPoolOfThreads)
{
    const int W = 64, H = 48;
    const auto src = noise(W, H, 77);
    std::vector<unsigned> one(src.size()), many(src.size());
    ASSERT_TRUE(FastBlurImage4(one.data(), src.data(), 7.0f, W, H));
    {
        krThread::Pool pool(4);
        krUtil::ThreadPool::install(&pool);
        ASSERT_TRUE(FastBlurImage4(many.data(), src.data(), 7.0f, W, H));
        krUtil::ThreadPool::install(nullptr);
    }
    EXPECT_EQ(one, many);
}

namespace {

// One pass of the blur by its definition: for each centre, the samples of
// the four windows [c - w, c + w] that lie in the row, their count n, and
// (sum * floor(65536 / n)) >> 16 per channel (the sum itself below two
// samples); the result is written transposed.
std::vector<unsigned> fastBlurReferencePass(const std::vector<unsigned>& src, int w, int h, float radius)
{
    const double R = double(radius * 0.5f);
    const int ws[4] = {int(R), int(R * 176 + 128) >> 8, int(R * 122 + 128) >> 8, int(R * 65 + 128) >> 8};
    std::vector<unsigned> out(src.size());
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < w; ++c) {
            uint64_t s[4] = {};
            int n = 0;
            for (int win : ws)
                for (int i = c - win; i <= c + win; ++i) {
                    if (i < 0 || i >= w)
                        continue;
                    for (int ch = 0; ch < 4; ++ch)
                        s[ch] += (src[size_t(y) * size_t(w) + size_t(i)] >> (8 * ch)) & 0xffu;
                    ++n;
                }
            const uint64_t k = n >= 2 ? uint64_t(65536.0 / double(n)) : 0;
            unsigned word = 0;
            for (int ch = 0; ch < 4; ++ch)
                word |= unsigned((n < 2 ? s[ch] : (s[ch] * k) >> 16) & 0xffu) << (8 * ch);
            out[size_t(c) * size_t(h) + size_t(y)] = word;
        }
    return out;
}

} // namespace

// Every size around the windows' reach (rows shorter than the widest
// window, equal to it, a little and much longer) and radii from the
// smallest on: both passes as the definition gives them, including bright
// pixels whose sums run long.
TEST(FastBlur, EveryRowLengthMatchesTheWindowDefinition)
{
    for (float radius : {2.0f, 3.0f, 4.0f, 7.5f, 9.0f, 16.0f, 33.0f})
        for (int w : {1, 2, 3, 5, 8, 9, 17, 31, 40})
            for (int h : {1, 4, 19}) {
                auto src = noise(w, h, unsigned(w * 131 + h));
                for (size_t i = 0; i < src.size(); i += 3)
                    src[i] |= 0xf0f0f0f0u;
                const auto want = fastBlurReferencePass(fastBlurReferencePass(src, w, h, radius), h, w, radius);
                std::vector<unsigned> got(src.size());
                ASSERT_TRUE(FastBlurImage4(got.data(), src.data(), radius, w, h));
                ASSERT_EQ(want, got) << "radius " << radius << " size " << w << " x " << h;
            }
}
