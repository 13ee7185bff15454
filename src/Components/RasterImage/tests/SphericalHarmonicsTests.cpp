/*
 * Checks the spherical harmonic basis, the projection of images onto it and the irradiance
 * matrices built from the first nine coefficients. Constant images serve as input because their
 * projection is known: the order 0 term has a closed value and the others should vanish. Light
 * passes from an image through an environment map into IrradianceAlg, which sums it in accumulate
 * and then delivers coefficients or one matrix per colour channel.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "RasterImage/EnvironmentMap.h"
#include "RasterImage/SphericalHarmonics.h"

using namespace krImage;

TEST(SphericalHarmonics, BasisValues)
{
    // The order 0 function is the same in all directions, so the angles below must not matter.
    const double y00 = 1.0 / std::sqrt(4 * M_PI);
    for (double t : {0.0, 12.5, 50.0, 98.9})
        for (double p : {0.0, 33.3, 150.0})
            EXPECT_NEAR(evalSphericalHarmonic(0, 0, t, p), y00, 1e-12);
    // Theta 0 is the pole, where the sine factor of (1, 1) is zero whatever phi is.
    EXPECT_EQ(evalSphericalHarmonic(1, 1, 0, 17), 0.0);
    // At theta = pi/2, phi = 0: the Condon-Shortley sign and the factor 1.4142136.
    EXPECT_NEAR(evalSphericalHarmonic(1, 1, 50, 0), -1.4142136 * std::sqrt(3.0 / (8 * M_PI)), 1e-12);
    // Phi 50 is a quarter turn, where the sine of (1, -1) peaks as the cosine of (1, 1) does at 0.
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
    // (20 + 1) squared coefficients.
    ASSERT_EQ(sh.size(), 441);
    ASSERT_TRUE(computeLightCoeffs(im, sh));
    // The integral of the constant function over the sphere is 4 pi / sqrt(4 pi), about 3.545; the
    // tolerance covers the error of the finite sum.
    EXPECT_NEAR(sh.at(0, 0).r, std::sqrt(4 * M_PI), 2e-3);
    // For m other than 0 the sum round a full turn cancels almost exactly. The m = 0 terms are
    // skipped, as they depend on the coarser polar sum.
    for (int l = 1; l <= 20; ++l)
        for (int m = -l; m <= l; ++m)
            if (m != 0)
                ASSERT_NEAR(sh.at(l, m).g, 0.0, 1e-9) << l << "," << m;
    TypedImage<Float3> tall;
    tall.resize(10, 101);
    // An image of 101 rows is refused.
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
    // Asking before anything was accumulated gives zero matrices.
    fresh.getIrradiance(z);
    double m[16];
    z.red.get(m);
    for (double v : m)
        EXPECT_EQ(v, 0.0);
    // A constant latitude-longitude light of 1: L00 near 4 x 0.282095, the
    // others near 0, and an irradiance of about 1 in every direction.
    kr::Reference<TypedImage<Float3>> light = new TypedImage<Float3>;
    light->resize(200, 100);
    for (int i = 0; i < light->area(); ++i)
        light->pixels()[i] = Float3(1.0f);
    kr::Reference<EnvironmentMap> map = newEnvironmentMap(*light);
    ASSERT_TRUE(map);
    IrradianceAlg alg;
    alg.accumulate(*map);
    Float3 c[9];
    alg.getCoefficients(c);
    // Four times 0.282095 is about 1.128.
    EXPECT_NEAR(c[0].r, 4 * 0.282095f, 2e-3);
    for (int i = 1; i < 9; ++i)
        EXPECT_NEAR(c[i].g, 0.0f, 2e-3) << i;
    Irradiance ir;
    alg.getIrradiance(ir);
    ir.red.get(m);
    // Element 15 is the constant term of the matrix and carries the whole irradiance when the
    // light is the same everywhere.
    EXPECT_NEAR(m[15], 1.0, 3e-3);
    // Other pixel types add nothing.
    kr::Reference<TypedImage<Byte4>> bytes = new TypedImage<Byte4>;
    bytes->resize(20, 10);
    kr::Reference<EnvironmentMap> bmap = newEnvironmentMap(*bytes);
    IrradianceAlg none;
    none.accumulate(*bmap);
    none.getCoefficients(c);
    EXPECT_EQ(c[0].r, 0.0f);
    ir.clear();
    ir.green.get(m);
    EXPECT_EQ(m[15], 0.0);
}
