/*
 * Runs tone mapping on single colours and on whole images. Each configured case fills a
 * ToneControls, passes it to calculate() and then calls apply(), which changes the colour or image
 * in place. Within the first test the controls are reset between cases, so no setting carries
 * over.
 */
#include <gtest/gtest.h>

#include "RasterImage/ToneMap.h"

using namespace krImage;

TEST(ToneMap, ControlsAndCurve)
{
    ToneMap m;
    ToneControls c;
    m.calculate(c);
    // Default controls clamp the negative component to 0 but let 2.0 through above 1.
    Float3 p(0.3f, -0.5f, 2.0f);
    m.apply(p);
    EXPECT_NEAR(p.r, 0.3f, 1e-6);
    EXPECT_EQ(p.g, 0.0f);
    EXPECT_NEAR(p.b, 2.0f, 1e-5);

    // Both rows bring 0.25 to 0.5: exposure 1 doubles it, and gamma 2 takes its square root.
    const struct {
        float gamma, exposure;
    } halves[] = {{1, 1}, {2, 0}};
    for (const auto& h : halves) {
        c = ToneControls();
        c.gamma = h.gamma;
        c.exposure = h.exposure;
        m.calculate(c);
        Float3 q(0.25f, 0.25f, 0.25f);
        m.apply(q);
        EXPECT_NEAR(q.r, 0.5f, 1e-6);
        EXPECT_NEAR(q.b, 0.5f, 1e-6);
    }

    c = ToneControls();
    c.saturation = 0;
    m.calculate(c);
    Float4 rgba(0.2f, 0.6f, 0.1f, 1.0f);
    m.apply(rgba);
    const float y = 0.2125f * 0.2f + 0.7154f * 0.6f + 0.0721f * 0.1f;
    EXPECT_NEAR(rgba.r, y, 1e-6);
    EXPECT_NEAR(rgba.g, y, 1e-6);
    EXPECT_NEAR(rgba.a, y, 1e-6);
    Float3 black(0, 0, 0);
    m.apply(black);
    EXPECT_EQ(black.r, 0.0f);

    // Without calculate() the components checked come out as zero, even for non-black input.
    ToneMap fresh;
    Float4 any(0.7f, 0.2f, 0.9f, 1.0f);
    fresh.apply(any);
    EXPECT_EQ(any.r, 0.0f);
    EXPECT_EQ(any.a, 0.0f);
}

TEST(ToneMap, WholeImages)
{
    ToneMap m;
    ToneControls c;
    c.exposure = 1;
    m.calculate(c);
    TypedImage<Float3> im;
    im.resize(2, 1);
    im.at(0, 0) = Float3(0.25f);
    im.at(1, 0) = Float3(0.5f);
    m.apply(im);
    EXPECT_NEAR(im.at(0, 0).g, 0.5f, 1e-6);
    EXPECT_NEAR(im.at(1, 0).g, 1.0f, 1e-6);
    TypedImage<Byte4> bytes;
    bytes.resize(1, 1);
    bytes.at(0, 0) = Byte4{10, 20, 30, 40};
    m.apply(bytes);
    EXPECT_EQ(bytes.at(0, 0).r, 10);
}
