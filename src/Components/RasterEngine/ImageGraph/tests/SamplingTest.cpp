#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "RasterEngine/ImageGraph/ilBilinear.h"
#include "RasterEngine/ImageGraph/WarpSolvers.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

namespace {

kr::TempReference<ilZTMemoryImg> grid(int w, int h, int c)
{
    kr::TempReference<ilZTMemoryImg> m(new ilZTMemoryImg(ilSize(w, h, 1, c), ilTypeUChar, ilOrderInterleaved));
    uint8_t* p = static_cast<uint8_t*>(m->getDataPtr());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < c; ++k)
                p[(y * w + x) * c + k] = static_cast<uint8_t>(10 * y + x + (k == 3 ? 200 : 0));
    return m;
}

}  // namespace

TEST(Sampling, BicubicWeights)
{
    const uint32_t* t = ilZTMemoryImg::bicubicTable();
    auto w = [&](int i, int m) { return int((t[i] >> (8 * m)) & 0xff); };
    EXPECT_EQ(42, w(0, 0));
    EXPECT_EQ(171, w(0, 1));
    EXPECT_EQ(43, w(0, 2));
    EXPECT_EQ(0, w(0, 3));
    EXPECT_EQ(0, w(255, 0));
    EXPECT_EQ(43, w(255, 1));
    EXPECT_EQ(171, w(255, 2));
    EXPECT_EQ(42, w(255, 3));
    EXPECT_EQ(5, w(128, 0));
    EXPECT_EQ(123, w(128, 1));
    EXPECT_EQ(123, w(128, 2));
    EXPECT_EQ(5, w(128, 3));
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(256, w(i, 0) + w(i, 1) + w(i, 2) + w(i, 3)) << i;
}

TEST(Sampling, ScaleTilePointIdentityAndHugeScale)
{
    auto m = grid(4, 4, 1);
    std::vector<uint8_t> same(16, 0);
    ASSERT_EQ(ilStatusOk, m->getScaleTile(0, 0, 4, 4, same.data(), 4, 4));
    EXPECT_EQ(0, std::memcmp(same.data(), m->getDataPtr(), 16));

    m->SetScaleFactors(2, 2);
    m->SetMinifyScaleMode(0);
    m->SetMagnifyScaleMode(0);
    std::vector<uint8_t> big(64, 99);
    ASSERT_EQ(ilStatusOk, m->getScaleTile(0, 0, 4, 4, big.data(), 8, 8));
    const int src[8] = {0, 0, 1, 1, 2, 2, 3, 3};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(10 * src[y] + src[x], big[size_t(y * 8 + x)]) << x << "," << y;

    EXPECT_EQ(ilStatusBadInput, m->getScaleTile(0, 0, 4, 4, nullptr, 8, 8));
    m->SetScaleFactors(5000, 5000);
    m->SetOffset(5000, 10000);  // so that (1, 2) lands on the buffer's origin
    std::vector<uint8_t> flat(16, 0);
    ASSERT_EQ(ilStatusOk, m->getScaleTile(1, 2, 1, 1, flat.data(), 4, 4));
    EXPECT_EQ(21, flat[15]);

    // Bilinear at half size stays inside the image.
    auto c = grid(4, 4, 4);
    c->SetScaleFactors(0.5f, 0.5f);
    std::vector<uint32_t> small(4, 0);
    ASSERT_EQ(ilStatusOk, c->getScaleTile(0, 0, 4, 4, small.data(), 2, 2));
    EXPECT_NE(0u, small[3]);
    EXPECT_EQ(200u, small[0] >> 24);  // source position -0.5, clamped to pixel 0
    EXPECT_EQ(216u, small[3] >> 24);  // 1.5: the blend of alphas 211, 212, 221, 222
}

TEST(Sampling, RotationAndDeform)
{
    auto m = grid(3, 2, 4);
    m->SetScaleAndRotation(1, 1, 90, 0, 0);
    m->setFill(ilPixel(ilTypeUChar, 4, "\x01\x02\x03\x04"));
    std::vector<uint32_t> out(2 * 3, 0);
    ASSERT_EQ(ilStatusOk, m->getScaleTile(0, 0, 3, 2, out.data(), 2, 3));
    int filled = 0;
    for (uint32_t v : out)
        filled += v != 0;
    EXPECT_EQ(6, filled);  // a 2 x 3 destination, every pixel written

    auto d = grid(4, 4, 4);
    d->SetMinifyScaleMode(0);
    std::vector<uint32_t> warped(16, 7);
    ASSERT_EQ(ilStatusOk, d->getDeformTile(Rect8f(0, 0, 4, 4), warped.data(), 4, 4, 1, 1, 1));
    EXPECT_EQ(0, std::memcmp(warped.data(), d->getDataPtr(), 64));  // the identity quad
    d->SetMinifyScaleMode(7);
    std::vector<uint32_t> untouched(16, 7);
    d->getDeformTile(Rect8f(0, 0, 4, 4), untouched.data(), 4, 4, 1, 1, 1);
    EXPECT_EQ(7u, untouched[5]);
}

TEST(Sampling, BoxFiltersAndMarchingAnts)
{
    auto m = grid(5, 3, 4);
    std::unique_ptr<ilZTMemoryImg> half(m->BoxFilter(0.5f));
    kr::TempReference<ilZTMemoryImg> keep(half.release());
    ASSERT_TRUE(keep);
    EXPECT_EQ(2, keep->getXsize());
    EXPECT_EQ(1, keep->getYsize());
    EXPECT_EQ((0u + 1 + 10 + 11) >> 2, static_cast<const uint32_t*>(keep->getDataPtr())[0] & 0xff);
    EXPECT_EQ(nullptr, m->BoxFilter(1));
    EXPECT_EQ(nullptr, m->BoxFilter(0.6f));

    auto mask = grid(8, 8, 1);
    uint8_t* p = static_cast<uint8_t*>(mask->getDataPtr());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            p[y * 8 + x] = x < 4 ? 0 : 255;
    ilTile edges;
    mask->MarchingAntsPreProcess(128, nullptr, &edges);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(x == 4 ? 255 : 0, p[y * 8 + x]);
    EXPECT_EQ(ilTile(4, 0, 0, 1, 8, 1), edges);

    auto ants = grid(12, 1, 4);
    std::vector<uint8_t> all(12, 1);
    ants->MarchingAntsApply(all.data(), 0, nullptr);
    const uint32_t* a = static_cast<const uint32_t*>(ants->getDataPtr());
    for (int x = 0; x < 11; ++x)
        EXPECT_EQ((x <= 2 || (x >= 7 && x <= 10)) ? 0xFF000000u : 0xFFFFFFFFu, a[x]) << x;

    std::vector<uint8_t> blocks(2, 0);
    auto one = grid(8, 4, 1);
    one->BoxFilter1_4(blocks.data());
    EXPECT_EQ((0 + 1 + 2 + 3 + 10 + 11 + 12 + 13 + 20 + 21 + 22 + 23 + 30 + 31 + 32 + 33) >> 4, blocks[0]);
}

TEST(Sampling, BicubicWeightsMatchNumpyBSplines)
{
    if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-numpy is missing";
    // Uniform cubic B-spline basis at t = (2i + 1) / 512, in 256ths.
    FILE* p = popen("/usr/bin/python3 -c \"import numpy as np\n"
                    "t=(2*np.arange(256)+1)/512.0\n"
                    "b=np.stack([(1-t)**3/6,(3*t**3-6*t**2+4)/6,(-3*t**3+3*t**2+3*t+1)/6,t**3/6])*256\n"
                    "print(' '.join('%.6f'%v for v in b.T.ravel()))\"",
                    "r");
    ASSERT_NE(nullptr, p);
    const uint32_t* t = ilZTMemoryImg::bicubicTable();
    for (int i = 0; i < 256; ++i)
        for (int m = 0; m < 4; ++m) {
            double want;
            ASSERT_EQ(1, std::fscanf(p, "%lf", &want));
            // Rounded to whole 256ths, one middle weight corrected so the
            // four sum to 256.
            EXPECT_NEAR(want, double((t[i] >> (8 * m)) & 0xff), 1.51) << i << "," << m;
        }
    pclose(p);
}

TEST(Sampling, WideImagesDoNotOverflowTheColumnWalk)
{
    const int W = 40000;
    kr::TempReference<ilZTMemoryImg> m(new ilZTMemoryImg(ilSize(W, 2, 1, 1), ilTypeUChar, ilOrderInterleaved));
    uint8_t* p = static_cast<uint8_t*>(m->getDataPtr());
    for (int x = 0; x < W; ++x)
        p[x] = p[W + x] = static_cast<uint8_t>(x / 1000);
    m->SetScaleFactors(0.5f, 1);
    m->SetMinifyScaleMode(0);
    m->SetMagnifyScaleMode(0);
    std::vector<uint8_t> out(size_t(W / 2) * 2, 255);
    ASSERT_EQ(ilStatusOk, m->getScaleTile(0, 0, float(W), 2, out.data(), W / 2, 2));
    EXPECT_EQ(39, out[size_t(W / 2) - 1]);  // the last columns, not a wrapped walk
    EXPECT_EQ(20, out[10000]);
}

// The vector blend of four pixels against the channel rule, for every pair
// of weights and pixels at both ends of the byte range.
TEST(ilBilinear, VectorFormMatchesTheChannelRule)
{
    uint32_t seed = 17;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    const uint32_t ends[] = {0u, 0xFFFFFFFFu, 0xFF00FF00u, 0x00FF00FFu};
    for (uint32_t fx = 0; fx < 256; ++fx)
        for (uint32_t fy = 0; fy < 256; ++fy) {
            const uint32_t p00 = fy & 1 ? ends[fx & 3] : next(), p10 = next(), p01 = ends[(fx + fy) & 3],
                           p11 = next();
            const uint32_t want = ilBilinearWordScalar(p00, p10, p01, p11, fx, fy);
            uint32_t byChannel = 0;
            for (int k = 0; k < 4; ++k) {
                const uint32_t a = (p00 >> (8 * k)) & 0xff, b = (p10 >> (8 * k)) & 0xff;
                const uint32_t c = (p01 >> (8 * k)) & 0xff, d = (p11 >> (8 * k)) & 0xff;
                const uint32_t top = (a * (256 - fx) + b * fx) >> 8, bottom = (c * (256 - fx) + d * fx) >> 8;
                byChannel |= ((top * (256 - fy) + bottom * fy) >> 8) << (8 * k);
            }
            ASSERT_EQ(byChannel, want) << fx << " " << fy;
            ASSERT_EQ(want, ilBilinearWord(p00, p10, p01, p11, fx, fy)) << fx << " " << fy;
        }
}

// Scaled bilinear reads of four-byte pixels: each output pixel blends the
// source pixels its axis positions name (position i / s - 1/2, clamped to
// the last pixel but one, in 1/256), for image sizes from 2 on, scales
// above and below one, unequal scales across and down (magnified
// reads keep each source row's horizontal blend for the next output rows);
// the last row and column included.
TEST(Sampling, ScaledBilinearFollowsTheAxisPositions)
{
    const float scales[][2] = {{2.0f, 2.0f}, {0.5f, 0.5f}, {1.5f, 1.5f}, {1.0f, 1.5f},
                               {3.0f, 3.0f}, {0.3f, 2.5f}, {2.5f, 0.3f}, {1.25f, 1.75f}};
    for (const auto& sc : scales)
        for (int side : {2, 3, 5, 8, 9, 37, 70}) {
            const float sx = sc[0], sy = sc[1];
            auto m = grid(side, side + 1, 4);
            uint8_t* p = static_cast<uint8_t*>(m->getDataPtr());
            for (int i = 0; i < side * (side + 1) * 4; ++i)
                p[i] = static_cast<uint8_t>(i * 97 + 13);
            m->SetScaleFactors(sx, sy);
            int32_t w, h, x, y;
            m->getTargetSizeAndOffset(0, 0, side, side + 1, w, h, x, y);
            std::vector<uint32_t> out(size_t(w) * size_t(h), 0x5a5a5a5au);
            ASSERT_EQ(ilStatusOk, m->getScaleTile(0, 0, float(side), float(side + 1), out.data(), w, h));
            auto entry = [](float s, int i, int size) {
                float a = 0.0f * (1.0f / s) - 0.5f;
                for (int k = 0; k < i; ++k)
                    a += 1.0f / s;
                const float upper = float(size - 2 < 0 ? 0 : size - 2);
                const float b = a < 0 ? 0.f : (a > upper ? upper : a);
                return static_cast<uint32_t>(b * 256 + 0.5f);
            };
            const uint32_t* px = static_cast<const uint32_t*>(m->getDataPtr());
            const int cols = int(std::ceil(sx * float(side))), rows = int(std::ceil(sy * float(side + 1)));
            for (int i = 0; i < rows && i < h; ++i)
                for (int j = 0; j < cols && j < w; ++j) {
                    const uint32_t tx = entry(sx, j, side), ty = entry(sy, i, side + 1);
                    const int c = int(tx >> 8), r = int(ty >> 8);
                    const int c1 = c + 1 < side ? c + 1 : side - 1, r1 = r + 1 < side + 1 ? r + 1 : side;
                    const uint32_t want = ilBilinearWordScalar(px[r * side + c], px[r * side + c1], px[r1 * side + c],
                                                               px[r1 * side + c1], tx & 255, ty & 255);
                    ASSERT_EQ(want, out[size_t(i) * size_t(w) + size_t(j)])
                        << "scale " << sx << "," << sy << " side " << side << " at " << j << "," << i;
                }
        }
}

// A rotated bilinear read of a uniform four-byte image: where all four
// neighbours lie inside, the blend gives the colour back exactly; past the
// right and bottom edges neighbours count as 0 (darker blends); outside
// the image the fill stands. Several widths around the word loop.
TEST(Sampling, RotatedBilinearOfAUniformImage)
{
    const uint32_t colour = 0xC0804020u, fill = 0x04030201u;
    for (int side : {5, 8, 13, 33}) {
        kr::TempReference<ilZTMemoryImg> m(
            new ilZTMemoryImg(ilSize(side, side, 1, 4), ilTypeUChar, ilOrderInterleaved));
        uint32_t* p = static_cast<uint32_t*>(m->getDataPtr());
        for (int i = 0; i < side * side; ++i)
            p[i] = colour;
        m->setFill(ilPixel(ilTypeUChar, 4, "\x01\x02\x03\x04"));
        m->SetScaleAndRotation(1, 1, 30, 0, 0);
        int32_t w, h, x, y;
        m->getTargetSizeAndOffset(0, 0, side, side, w, h, x, y);
        std::vector<uint32_t> out(size_t(w) * size_t(h), 0xDEADBEEFu);
        ASSERT_EQ(ilStatusOk, m->getScaleTile(0, 0, float(side), float(side), out.data(), w, h));
        int exact = 0, filled = 0;
        for (uint32_t v : out) {
            ASSERT_NE(0xDEADBEEFu, v) << "side " << side;
            if (v == colour)
                ++exact;
            else if (v == fill)
                ++filled;
            else
                for (int k = 0; k < 4; ++k)
                    ASSERT_LE((v >> (8 * k)) & 0xffu, (colour >> (8 * k)) & 0xffu) << std::hex << v;
        }
        EXPECT_GT(exact, (side - 2) * (side - 2) / 2) << "side " << side;
        EXPECT_GT(filled, 0) << "side " << side;
    }
}

// A quarter turn maps pixels onto pixels. The reads run in blocks of rows
// and columns, so an image wider and taller than a block, read into
// buffers cut inside the last block, must still give each source pixel at
// its turned place.
TEST(Sampling, QuarterTurnPutsEveryPixelInItsPlace)
{
    const int sw = 150, sh = 100;
    kr::TempReference<ilZTMemoryImg> m(new ilZTMemoryImg(ilSize(sw, sh, 1, 4), ilTypeUChar, ilOrderInterleaved));
    uint32_t* p = static_cast<uint32_t*>(m->getDataPtr());
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            p[y * sw + x] = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
    m->setFill(ilPixel(ilTypeUChar, 4, "\x00\x00\x00\x00"));
    m->SetScaleAndRotation(1, 1, 90, 0, 0);
    int32_t w, h, ox, oy;
    m->getTargetSizeAndOffset(0, 0, sw, sh, w, h, ox, oy);
    std::vector<uint32_t> out(size_t(w) * size_t(h), 0xDEADBEEFu);
    ASSERT_EQ(ilStatusOk, m->getScaleTile(0, 0, float(sw), float(sh), out.data(), w, h));
    ASSERT_EQ(sh, w);
    ASSERT_EQ(sw, h);
    // Each position is stepped before it is read: output (j, r) reads the
    // source at (r + 1, sh - 1 - j); the last output row lies past the
    // source and gets the fill.
    for (int r = 0; r < h; ++r)
        for (int j = 0; j < w; ++j) {
            const uint32_t want = r + 1 < sw ? p[(sh - 1 - j) * sw + r + 1] : 0u;
            ASSERT_EQ(want, out[size_t(r) * size_t(w) + size_t(j)]) << j << "," << r;
        }
    // A buffer cut inside the last blocks: what it holds is unchanged and
    // nothing is written past it.
    const int cw = 70, ch = 90;
    std::vector<uint32_t> cut(size_t(cw) * size_t(ch + 1), 0xDEADBEEFu);
    ASSERT_EQ(ilStatusOk, m->getScaleTile(0, 0, float(sw), float(sh), cut.data(), cw, ch));
    for (int r = 0; r < ch; ++r)
        for (int j = 0; j < cw; ++j)
            ASSERT_EQ(out[size_t(r) * size_t(w) + size_t(j)], cut[size_t(r) * size_t(cw) + size_t(j)]) << j << "," << r;
    for (int j = 0; j < cw; ++j)
        ASSERT_EQ(0xDEADBEEFu, cut[size_t(ch) * size_t(cw) + size_t(j)]);
}
