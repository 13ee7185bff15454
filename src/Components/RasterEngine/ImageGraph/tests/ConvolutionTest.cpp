/*
 * Checks the weight tables that ConvolutionKernel generates and the pixels that Convolve produces
 * from them. Convolve works in place and has a float path and a 16-bit fixed-point path, with its
 * flag asking for the latter, while a pure blur goes to the fast blur instead. Tests therefore
 * copy the source bytes before the call and recompute the expected output from that copy. The last
 * test does so through a plain reference routine over many widths, window sizes and both pixel
 * types.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "RasterEngine/ImageGraph/Convolution.h"
#include "RasterEngine/ImageGraph/FastBlur.h"

namespace {

float sum(const ConvolutionKernel& k)
{
    float s = 0;
    for (unsigned i = 0; i < k.GetSize() * k.GetSize(); ++i)
        s += k.getKernel()[i];
    return s;
}

// The unsigned product wraps and its top byte becomes the sample, so equal arguments give equal
// images. Tests use this to get a second identical source without copying.
kr::TempReference<ilConvolutionImg> image(int w, int h, int c, unsigned seed)
{
    kr::TempReference<ilConvolutionImg> im(new ilConvolutionImg(ilSize(w, h, 1, c), ilTypeUChar, ilOrderInterleaved));
    uint8_t* p = static_cast<uint8_t*>(im->getDataPtr());
    for (int i = 0; i < w * h * c; ++i)
        p[i] = static_cast<uint8_t>((i * 2654435761u + seed) >> 24);
    return im;
}

}  // namespace

TEST(ConvolutionKernel, GeneratedTables)
{
    ConvolutionKernel def;
    EXPECT_EQ(3u, def.GetSize());
    // Weights that add up to 1 keep the brightness of flat areas, even though a sharpening kernel
    // has a centre above 1.
    EXPECT_NEAR(1, sum(def), 1e-6);
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_EQ(i == 4, def.getKernel()[i] > 1) << i;
    EXPECT_TRUE(def.isGenerated());
    EXPECT_NE(nullptr, def.getFixedKernel());

    // The radius is cut to a whole number and the size is twice that plus 1: 0.9 gives radius 0
    // and size 1, and 2.5 further down gives radius 2 and size 5. A negative radius ends up as 0.
    EXPECT_EQ(1u, ConvolutionKernel(0.5f, 0.9f).GetSize());
    EXPECT_NEAR(1, ConvolutionKernel(0.5f, 0.9f).getKernel()[0], 1e-6);
    EXPECT_EQ(1.0f, ConvolutionKernel(0.5f, 0).getKernel()[0]);
    ConvolutionKernel ident(0, 2.5f);
    EXPECT_EQ(5u, ident.GetSize());
    // Index 12 is row 2, column 2 of the 5 x 5 table, its centre. Sharpness 0 puts the whole
    // weight there, so the image would not change.
    EXPECT_EQ(1.0f, ident.getKernel()[12]);
    EXPECT_EQ(0.0f, ident.getKernel()[0]);
    EXPECT_EQ(0, ConvolutionKernel(0.5f, -3).getRadius());
    // A sigma of 0 is replaced by a tiny positive value, and the table then has practically all
    // its weight at the centre.
    ConvolutionKernel tiny(0.5f, 2, 0);
    EXPECT_EQ(9.9999997e-06f, tiny.getSigma());
    EXPECT_NEAR(1, tiny.getKernel()[12], 1e-6);

    // A pure blur: the normalised Gaussian of sigma 1 over 7 x 7.
    ConvolutionKernel blur(-1, 3);
    ASSERT_EQ(7u, blur.GetSize());
    double total = 0;
    for (int j = -3; j <= 3; ++j)
        for (int k = -3; k <= 3; ++k)
            total += std::exp(-0.5 * (j * j + k * k));
    for (int j = -3; j <= 3; ++j)
        for (int k = -3; k <= 3; ++k)
            EXPECT_NEAR(std::exp(-0.5 * (j * j + k * k)) / total, blur.getKernel()[(j + 3) * 7 + (k + 3)], 1e-6);

    // Fixed weights are 16-bit with 11 fraction bits: 16 x 2048 = 32768 is one more than the
    // largest int16_t, so no fixed table exists, while 15.99 x 2048 is about 32748 and fits.
    const float big[1] = {16};
    EXPECT_EQ(nullptr, ConvolutionKernel(big, 1).getFixedKernel());
    const float ok[1] = {15.99f};
    EXPECT_NE(nullptr, ConvolutionKernel(ok, 1).getFixedKernel());
    ConvolutionKernel given(big, 1);
    EXPECT_FALSE(given.isGenerated());
    EXPECT_EQ(0.5f, given.getSharpness());
    ConvolutionKernel copy(def);
    copy = blur;
    EXPECT_EQ(49u, copy.GetSize() * copy.GetSize());
    // A copy has its own table, so the two kernels do not depend on each other's lifetime.
    EXPECT_NE(blur.getKernel(), copy.getKernel());
}

TEST(ilConvolutionImg, InteriorOnlyBorderKept)
{
    auto im = image(10, 10, 1, 3);
    const std::vector<uint8_t> before(static_cast<const uint8_t*>(im->getDataPtr()),
                                      static_cast<const uint8_t*>(im->getDataPtr()) + 100);
    ConvolutionKernel k(0.8f, 2);
    ASSERT_EQ(5u, k.GetSize());
    ASSERT_EQ(ilStatusOk, im->Convolve(k, false));
    const uint8_t* after = static_cast<const uint8_t*>(im->getDataPtr());
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // A pixel is computed only if the whole window lies inside the image. With radius 2
            // and ten pixels a side that leaves positions 2 to 7.
            const bool inner = x >= 2 && x < 8 && y >= 2 && y < 8;
            if (!inner) {
                EXPECT_EQ(before[size_t(y * 10 + x)], after[y * 10 + x]);
                continue;
            }
            float s = 0;
            // Float sums depend on the order of their terms, so this follows the window row by row
            // to reach the same value.
            for (int i = 0; i < 5; ++i)
                for (int j = 0; j < 5; ++j)
                    s = s + k.getKernel()[i * 5 + j] * float(before[size_t((y - 2 + i) * 10 + (x - 2 + j))]);
            // The limits are applied before the cast because converting a float that does not fit
            // in an int is undefined. The cast truncates, so 99.9 becomes 99 and -0.5 becomes 0.
            const int want = s >= 256 ? 255 : (s <= -1 ? 0 : static_cast<int>(s));
            EXPECT_EQ(want < 0 ? 0 : (want > 255 ? 255 : want), after[y * 10 + x]);
        }
    // A 5 x 5 window fits nowhere in a 4 x 4 image, so every pixel counts as border and stays as
    // it was.
    auto small = image(4, 4, 1, 9);
    const std::vector<uint8_t> smallBefore(static_cast<const uint8_t*>(small->getDataPtr()),
                                           static_cast<const uint8_t*>(small->getDataPtr()) + 16);
    small->Convolve(k, true);
    EXPECT_EQ(0, std::memcmp(smallBefore.data(), small->getDataPtr(), 16));
}

TEST(ilConvolutionImg, FixedPathFollowsTheFloatPath)
{
    auto a = image(32, 32, 4, 1);
    auto b = image(32, 32, 4, 1);
    // Radius 1.5 is cut to 1, which is why the check below uses a 3 x 3 window and stays one pixel
    // from the edges.
    ConvolutionKernel k(1.2f, 1.5f);
    ASSERT_EQ(ilStatusOk, a->Convolve(k, false));
    ASSERT_EQ(ilStatusOk, b->Convolve(k, true));
    const uint8_t* pa = static_cast<const uint8_t*>(a->getDataPtr());
    const uint8_t* pb = static_cast<const uint8_t*>(b->getDataPtr());
    int worst = 0;
    for (int i = 0; i < 32 * 32 * 4; ++i)
        worst = std::max(worst, std::abs(int(pa[i]) - int(pb[i])));
    EXPECT_LE(worst, 6);  // 11 fraction bits per weight, 2 per term
    // The fixed path term by term: 16-bit saturating sums in window order.
    auto src = image(32, 32, 4, 1);
    const uint8_t* s0 = static_cast<const uint8_t*>(src->getDataPtr());
    const int16_t* wf = k.getFixedKernel();
    ASSERT_NE(nullptr, wf);
    for (int y = 1; y < 31; y += 7)
        for (int x = 1; x < 31; x += 5)
            for (int ch = 0; ch < 4; ++ch) {
                int32_t acc = 0;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) {
                        // The factor 128 adds 7 bits to the 11 of the weight, and the shift by 16
                        // leaves 2 fraction bits. Sample 200 with weight 1.0 (2048) gives 200 x
                        // 128 x 2048 >> 16 = 800, and 800 >> 2 is 200 again.
                        acc += (int32_t(s0[((y - 1 + i) * 32 + (x - 1 + j)) * 4 + ch]) * 128 * wf[i * 3 + j]) >> 16;
                        // Clamping follows every term and not just the final sum, so once a limit
                        // is hit the order of the terms changes the result.
                        acc = acc < -32768 ? -32768 : (acc > 32767 ? 32767 : acc);
                    }
                const int want = (acc >> 2) < 0 ? 0 : ((acc >> 2) > 255 ? 255 : (acc >> 2));
                EXPECT_EQ(want, pb[(y * 32 + x) * 4 + ch]);
            }
    // A strong sharpen saturates at both ends.
    ConvolutionKernel hard(20, 1);
    // Random-looking bytes under a strong sharpen push some sums far below 0 and others far above
    // 255, so both ends of the clamp are exercised.
    auto c = image(8, 8, 1, 2);
    c->Convolve(hard, false);
    bool low = false, high = false;
    const uint8_t* pc = static_cast<const uint8_t*>(c->getDataPtr());
    for (int y = 1; y < 7; ++y)
        for (int x = 1; x < 7; ++x) {
            low |= pc[y * 8 + x] == 0;
            high |= pc[y * 8 + x] == 255;
        }
    EXPECT_TRUE(low);
    EXPECT_TRUE(high);
}

// The fast blur splits its rows over the thread pool.
TEST(ilConvolutionImg, PureBlurRunsTheFastBlurAndOtherLayoutsAreRefused)
{
    auto im = image(40, 30, 4, 5);
    std::vector<unsigned> expect(static_cast<const unsigned*>(im->getDataPtr()),
                                 static_cast<const unsigned*>(im->getDataPtr()) + 1200);
    // The expected pixels come from the fast blur called directly, in place, with 6.0 for a kernel
    // radius of 3. The comparison is exact, so any other route through Convolve would show up.
    FastBlurImage4(expect.data(), expect.data(), 6.0f, 40, 30);
    ASSERT_EQ(ilStatusOk, im->Convolve(ConvolutionKernel(-1, 3), true));
    EXPECT_EQ(0, std::memcmp(expect.data(), im->getDataPtr(), expect.size() * 4));

    kr::TempReference<ilConvolutionImg> floats(new ilConvolutionImg(ilSize(8, 8, 1, 4), ilTypeFloat, ilOrderInterleaved));
    // Float samples and three-channel pixels are turned down with a status, even with the default
    // kernel.
    EXPECT_EQ(ilStatusUnsupported, floats->Convolve(ConvolutionKernel(), false));
    kr::TempReference<ilConvolutionImg> three(new ilConvolutionImg(ilSize(8, 8, 1, 3), ilTypeUChar, ilOrderInterleaved));
    EXPECT_EQ(ilStatusUnsupported, three->Convolve(ConvolutionKernel(), false));
    EXPECT_STREQ("Convolution Image", three->getDefaultDescription());
}

namespace {

// The rules term by term: window order, fixed terms (s * 128 * w) >> 16
// with 16-bit saturation for four channels, float terms added as products.
std::vector<uint8_t> convolveReference(const std::vector<uint8_t>& src, int w, int h, int c, const float* k,
                                       const int16_t* wf, int n)
{
    // Starting from a copy of the source gives the border its final values, and also the whole
    // image when the window does not fit.
    std::vector<uint8_t> out = src;
    // For an even window the reach is uneven: n = 2 gives r = 1 and reads positions x - 1 and x,
    // yet one pixel is kept as border on both sides.
    const int r = n / 2;
    if (w <= 2 * r || h <= 2 * r)
        return out;
    for (int y = r; y < h - r; ++y)
        for (int x = r; x < w - r; ++x)
            for (int ch = 0; ch < c; ++ch) {
                int32_t acc = 0;
                float f = 0;
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j) {
                        const int32_t v = src[size_t(((y - r + i) * w + (x - r + j)) * c + ch)];
                        if (wf) {
                            acc += (v * 128 * wf[i * n + j]) >> 16;
                            // One-channel sums stay in 32 bits and are clamped just once at the
                            // end, so they can pass the 16-bit limits part way and come back.
                            if (c == 4)
                                acc = acc < -32768 ? -32768 : (acc > 32767 ? 32767 : acc);
                        } else {
                            f = f + k[i * n + j] * float(v);
                        }
                    }
                int t;
                if (wf)
                    t = acc >> 2;
                else
                    t = f >= 256 ? 255 : (f <= -1 ? 0 : static_cast<int>(f));
                out[size_t((y * w + x) * c + ch)] = static_cast<uint8_t>(t < 0 ? 0 : (t > 255 ? 255 : t));
            }
    return out;
}

} // namespace

// Row widths around the sixteen- and sixty-four-byte steps of the vector
// rows (float windows also read rows converted to float), both pixel
// types, odd and even windows, and weights large enough to saturate the
// fixed sums part way through a window: every byte as the term rules give.
TEST(ilConvolutionImg, EveryRowWidthMatchesTheTermRules)
{
    unsigned seed = 77;
    // A fixed starting seed makes the sequence the same on each run. The low 8 bits are dropped
    // because they vary least in a generator of this kind.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int c : {1, 4})
        for (int n : {1, 2, 3, 5, 7})
            for (bool fixed : {false, true})
                for (int inner : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 64, 81, 100}) {
                    // The width is chosen so that exactly inner pixels per row are computed: inner
                    // 16 with n = 5 gives w = 20, less two border pixels on each side.
                    const int w = inner + 2 * (n / 2), h = n + 3;
                    std::vector<float> k(size_t(n) * n);
                    // Dividing by 80 gives weights from -11.25 to about 13.74, large but still
                    // below 16, so the fixed table exists. Dividing by 300 keeps the float weights
                    // between -3 and about 3.7.
                    for (auto& v : k)
                        v = (float(next() % 2000) - 900.0f) / (fixed ? 80.0f : 300.0f);
                    ConvolutionKernel kernel(k.data(), n);
                    auto im = image(w, h, c, next());
                    uint8_t* p = static_cast<uint8_t*>(im->getDataPtr());
                    const std::vector<uint8_t> before(p, p + size_t(w) * h * c);
                    // Windows of size 1 and 2 are expected to use the float weights even when the
                    // fixed path is asked for.
                    const int16_t* wf = fixed && n > 2 ? kernel.getFixedKernel() : nullptr;
                    if (fixed && n > 2) {
                        ASSERT_NE(nullptr, wf);
                    }
                    const auto want = convolveReference(before, w, h, c, kernel.getKernel(), wf, n);
                    ASSERT_EQ(ilStatusOk, im->Convolve(kernel, fixed));
                    const uint8_t* q = static_cast<const uint8_t*>(im->getDataPtr());
                    // The whole buffer is compared, so a vector row that writes past the interior
                    // into the border would fail as well.
                    ASSERT_EQ(0, std::memcmp(want.data(), q, want.size()))
                        << "channels " << c << " window " << n << " fixed " << fixed << " width " << w;
                }
}
