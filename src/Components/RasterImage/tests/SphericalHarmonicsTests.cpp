#include <gtest/gtest.h>

#include <cmath>

#include "RasterImage/SphericalHarmonics.h"

using namespace krImage;

TEST(SphericalHarmonics, BasisValues)
{
    const double y00 = 1.0 / std::sqrt(4 * M_PI);
    for (double t : {0.0, 12.5, 50.0, 98.9})
        for (double p : {0.0, 33.3, 150.0})
            EXPECT_NEAR(evalSphericalHarmonic(0, 0, t, p), y00, 1e-12);
    EXPECT_EQ(evalSphericalHarmonic(1, 1, 0, 17), 0.0);
    // At theta = pi/2, phi = 0: the Condon-Shortley sign and the factor 1.4142136.
    EXPECT_NEAR(evalSphericalHarmonic(1, 1, 50, 0), -1.4142136 * std::sqrt(3.0 / (8 * M_PI)), 1e-12);
    EXPECT_NEAR(evalSphericalHarmonic(1, -1, 50, 50), -1.4142136 * std::sqrt(3.0 / (8 * M_PI)), 1e-12);
    // Half way between samples the value is interpolated linearly.
    const double a = evalSphericalHarmonic(2, 0, 10, 0), b = evalSphericalHarmonic(2, 0, 11, 0);
    EXPECT_NEAR(evalSphericalHarmonic(2, 0, 10.5, 0), 0.5 * (a + b), 1e-12);
}

TEST(SphericalHarmonics, ProjectionOfAConstantImage)
{
    TypedImage<Float3> im;
    im.resize(200, 100);
    for (int i = 0; i < im.area(); ++i)
        im.pixels()[i] = Float3(1.0f);
    SphericalHarmonics<Double3> sh(20);
    ASSERT_EQ(sh.size(), 441);
    ASSERT_TRUE(computeLightCoeffs(im, sh));
    EXPECT_NEAR(sh.at(0, 0).r, std::sqrt(4 * M_PI), 2e-3);
    for (int l = 1; l <= 20; ++l)
        for (int m = -l; m <= l; ++m)
            if (m != 0)
                ASSERT_NEAR(sh.at(l, m).g, 0.0, 1e-9) << l << "," << m;
    TypedImage<Float3> tall;
    tall.resize(10, 101);
    EXPECT_FALSE(computeLightCoeffs(tall, sh));
    FixedOrderSphericalHarmonics<Double3, 10> fixed;
    EXPECT_EQ(fixed.order, 10);
    EXPECT_EQ(fixed.size, 121);
    EXPECT_EQ(fixed.coeffs[120].b, 0.0);
}

TEST(SphericalHarmonics, IrradianceMatrices)
{
    IrradianceAlg fresh;
    Irradiance z;
    fresh.getIrradiance(z);
    double m[16];
    z.red.get(m);
    for (double v : m)
        EXPECT_EQ(v, 0.0);
    IrradianceAlg alg;
    alg.add(Float3(1.0f), 0, 0, 1);
    Float3 c[9];
    alg.getCoefficients(c);
    EXPECT_FLOAT_EQ(c[0].r, 0.282095f);
    EXPECT_FLOAT_EQ(c[2].g, 0.488603f);
    EXPECT_FLOAT_EQ(c[6].b, 0.315392f * 2);
    EXPECT_EQ(c[1].r, 0.0f);
    Irradiance ir;
    alg.getIrradiance(ir);
    ir.blue.get(m);
    EXPECT_DOUBLE_EQ(m[15], double(0.886227f * 0.282095f - 0.247708f * (0.315392f * 2)));
    EXPECT_DOUBLE_EQ(m[11], double(0.511664f * 0.488603f));
    ir.clear();
    ir.green.get(m);
    EXPECT_EQ(m[15], 0.0);
}
