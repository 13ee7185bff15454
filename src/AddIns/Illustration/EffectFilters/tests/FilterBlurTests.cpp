// The alpha the shading filters blur alone against the fourth channel of
// the four-channel blur they read before.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "AddIns/Illustration/EffectFilters/FilterBlur.h"
#include "RasterEngine/ImageGraph/Convolution.h"

using namespace epIllustration;

namespace {

// The fourth channel of the pixels (inverted where asked) blurred with all
// four by the convolution image.
std::vector<uint8_t> fourChannelAlpha(std::vector<uint8_t> px, int w, int h, const ConvolutionKernel& kernel,
                                      bool invert)
{
    if (invert)
        for (size_t i = 3; i < px.size(); i += 4)
            px[i] = uint8_t(255 - px[i]);
    kr::TempReference<ilConvolutionImg> conv(new ilConvolutionImg(ilSize(w, h, 1, 4), ilTypeUChar, ilOrderInterleaved));
    conv->setTile(0, 0, w, h, px.data());
    conv->Convolve(kernel, true);
    conv->getTile(0, 0, w, h, px.data());
    std::vector<uint8_t> a(size_t(w) * size_t(h));
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = px[i * 4 + 3];
    return a;
}

}  // namespace

TEST(FilterBlurAlpha, EqualsTheFourthChannelOfTheFourChannelBlur)
{
    std::mt19937 rng(71);
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {2, 9}, {37, 23}, {64, 64}, {130, 7}, {5, 140}};
    const float radii[] = {0.4f, 0.9f, 1.0f, 2.5f, 3.0f, 5.0f, 7.3f, 25.0f};
    for (const auto& s : sizes)
        for (float r : radii)
            for (bool invert : {false, true}) {
                std::vector<uint8_t> px(size_t(s.w) * size_t(s.h) * 4);
                // Runs of one value between noise, as dabs on a layer.
                for (size_t i = 0; i < px.size(); ++i)
                    px[i] = rng() % 3 == 0 ? uint8_t(rng()) : uint8_t(i / 97 % 2 ? 255 : 0);
                const ConvolutionKernel kernel(-1.0f, r, 0.33333334f);
                ASSERT_TRUE(filterblur::boxBlurred(kernel));
                std::vector<uint8_t> alpha;
                filterblur::blurAlpha(px.data(), s.w, s.h, kernel, invert, alpha);
                EXPECT_EQ(alpha, fourChannelAlpha(px, s.w, s.h, kernel, invert))
                    << s.w << " x " << s.h << " radius " << r << (invert ? " inverted" : "");
            }
    // A kernel of its own weights is not the box blur.
    ConvolutionKernel weighted(-1.0f, 3.0f, 0.33333334f);
    const float w[9] = {0, 0.25f, 0, 0.25f, 0, 0.25f, 0, 0.25f, 0};
    weighted.setKernel(w, 3);
    EXPECT_FALSE(filterblur::boxBlurred(weighted));
}
