/*
 * Follows the reflectance computation from sampled function to rendered map. BRDF samples become
 * coefficients, these are combined with light coefficients and rotation matrices into an Shrm, and
 * a view direction turns the Shrm into a colour map. Expected values come from closed formulas or
 * from a slower direct sum written out in the test. The matrices are global state:
 * initializeReflectance loads them and keeps them until finalizeReflectance, so tests that depend
 * on their absence call the latter first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "Base/OS/Pool.h"
#include "Base/Utility/Progress.h"
#include "Base/Utility/ThreadPool.h"
#include "RasterImage/Reflectance.h"
#include "ReflectanceTestFiles.h"

using namespace krImage;

// Writes the two matrix files once for the whole suite, since each holds over 1.2 million numbers.
// short.txt is the same file with its last number left off. The teardown releases the matrices
// before the folder is removed.
class ReflectanceFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = reflTestMakeDir();
        reflTestWriteRotationFile(s_dir + "/rot.txt", 0);
        reflTestWriteRotationFile(s_dir + "/short.txt", 1);
    }
    static void TearDownTestSuite()
    {
        finalizeReflectance();
        reflTestRemoveDir(s_dir);
    }
    static std::string s_dir;
};
std::string ReflectanceFiles::s_dir;

namespace {

// Fills the samples with fixed colours but reports whatever energy it was given, so a test can
// choose the energy without touching the samples.
class ReflTestConstantBrdf : public ReflectanceFunction {
public:
    explicit ReflTestConstantBrdf(Double3 energy) : m_energy(energy) {}
    void sampleBrdf(BrdfArray& samples, Double3& energy) const override
    {
        for (int i = 0; i < 100; ++i)
            for (int j = 0; j < 100; ++j)
                for (int k = 0; k < 200; ++k)
                    samples(i, j, k) = Double3(1.0, 0.5, 0.25);
        energy = m_energy;
    }

private:
    Double3 m_energy;
};

}  // namespace

TEST_F(ReflectanceFiles, RotationFileLoadsOnceAndRefusesMissingOrShortFiles)
{
    // Matrices left from another test would make the calls below succeed without opening a file.
    finalizeReflectance();
    const std::string missing = s_dir + "/none.txt";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(initializeReflectance(missing.c_str(), nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failed to load spherical harmonic matrix file " + missing + ".\n");

    // One number short: nothing is loaded.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(initializeReflectance((s_dir + "/short.txt").c_str(), nullptr));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("short.txt"), std::string::npos);
    // Without loaded matrices a lookup gives 0, which also shows that the numbers read before the
    // failure were not kept.
    EXPECT_EQ(reflectanceRotation(0, 0, 0, 0), 0.0);

    krUtil::Progress progress;
    ASSERT_TRUE(initializeReflectance((s_dir + "/rot.txt").c_str(), &progress));
    EXPECT_EQ(progress.get(), 1.0);
    // Includes both ends of the ranges: l up to 20, a and b from -l to l, k up to 99. The file
    // values are multiples of 1/8, so they survive the text form and can be compared exactly; (1,
    // -1, 1, 5) is (224 % 17 - 8) / 8 = -0.625.
    for (auto [l, a, b, k] : {std::array<int, 4>{0, 0, 0, 0}, {1, -1, 1, 5}, {7, 3, -7, 42}, {20, -20, 20, 99},
                              {20, 20, -20, 0}, {13, 0, 0, 77}})
        EXPECT_EQ(reflectanceRotation(l, a, b, k), reflTestRotation(l, a, b, k)) << l << ' ' << a << ' ' << b << ' ' << k;
    // Outside the filled part.
    EXPECT_EQ(reflectanceRotation(21, 0, 0, 0), 0.0);
    // For l = 2 the index a runs from -2 to 2, so 3 lies outside the block and reads as 0.
    EXPECT_EQ(reflectanceRotation(2, 3, 0, 0), 0.0);

    // Loaded: the path is not looked at.
    EXPECT_TRUE(initializeReflectance(missing.c_str(), nullptr));
    finalizeReflectance();
    EXPECT_EQ(reflectanceRotation(0, 0, 0, 0), 0.0);
}

TEST(Reflectance, BrdfCoefficientsOfConstantAndCosineFunctions)
{
    // sum_k sin(k pi / 100), k = 0..99, is cot(pi / 200).
    const double sinSum = M_PI / 100 * (1.0 / std::tan(M_PI / 200));
    BrdfArray samples(100, 100, 200), coeffs(21, 21, 21);
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j)
            for (int k = 0; k < 200; ++k)
                samples(i, j, k) = Double3(2.0, 1.0, std::cos(k * M_PI / 100));
    // The 200 steps of pi / 100 in k cover one full turn, which is what lets the cosine sums of
    // other frequencies cancel.
    computeBrdfCoeffs(samples, coeffs, 10);
    // Red and green are constant: only q = 0 and, over the polar integrals,
    // only l = p = 0 survive (the other polar sums are small, not zero).
    const double c000 = std::sqrt(2.0) * std::pow(sinSum / std::sqrt(4 * M_PI), 2) * std::sqrt(M_PI) * 2 * M_PI;
    // Red is sampled at twice the green value and the computation is linear, so its coefficient is
    // twice as large. c000 is about 5.01: two equal polar integrals, the factor sqrt(2) * sqrt(pi)
    // for q = 0, and 2 pi for the turn.
    EXPECT_NEAR(coeffs(0, 0, 0).r, 2 * c000, 1e-9);
    EXPECT_NEAR(coeffs(0, 0, 0).g, c000, 1e-9);
    EXPECT_NEAR(coeffs(3, 2, 1).g, 0.0, 1e-12);
    EXPECT_NEAR(coeffs(10, 10, 10).r, 0.0, 1e-12);
    // Blue is cos(phi): only q = 1, with A = sqrt(pi) * pi.
    EXPECT_NEAR(coeffs(0, 0, 0).b, 0.0, 1e-12);
    // Here q = 2, and cos(phi) * cos(2 phi) sums to zero over a full turn.
    EXPECT_NEAR(coeffs(4, 2, 2).b, 0.0, 1e-12);
    double s11 = 0;
    for (int k = 0; k < 100; ++k)
        s11 += sphericalHarmonicPolar(1, 1, k) * std::sin(k * M_PI / 100);
    s11 *= M_PI / 100;
    // The same polar sum enters once for each of the two polar sample directions, hence the
    // square.
    EXPECT_NEAR(coeffs(1, 1, 1).b, s11 * s11 * std::sqrt(M_PI) * M_PI, 1e-9);
    // Rules out a pass in which both sides of the comparison above are near zero.
    EXPECT_GT(std::fabs(coeffs(1, 1, 1).b), 0.1);
}

TEST(Reflectance, OrderAnalysis)
{
    SphericalHarmonics<Double3> light(20);
    // Each case places energy at p = 0 (c000) and at p = 3 (c231). The result is the highest order
    // found among the channels: orders 1, 3 and 0 give 3. When no channel finds one, the fallback
    // is 10.
    struct Case {
        Double3 c000, c231, energy;
        int brdfOrder;
        const char* line;
    } cases[] = {
        // No channel reaches 97 %: 10.
        {Double3(0.1), Double3(0.1), Double3(1.0), 10, "brdfOrder is 0 0 0\n"},
        // Reached within p = 0: set again at the first addition of p = 1.
        {Double3(1.0), Double3(0.0), Double3(1.0), 1, "brdfOrder is 1 1 1\n"},
        // Per channel: red at p = 0 (so 1), green at p = 3, blue never.
        {Double3(1.0, 0.1, 0.1), Double3(0.0, 1.0, 0.0), Double3(1.0), 3, "brdfOrder is 1 3 0\n"},
    };
    for (const Case& c : cases) {
        BrdfArray brdf(21, 21, 21);
        brdf(0, 0, 0) = c.c000;
        brdf(2, 3, 1) = c.c231;
        // Starting at -1 exposes an output that the call leaves unset.
        int lightOrder = -1, brdfOrder = -1;
        testing::internal::CaptureStdout();
        computeOrder(light, brdf, c.energy, lightOrder, brdfOrder);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(lightOrder, 20);
        EXPECT_EQ(brdfOrder, c.brdfOrder);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        // rfind with position 0 can match just at the start, so this tests a prefix.
        EXPECT_EQ(out.rfind("BRDF coefficient norm is ", 0), 0u) << out;
    }
}

TEST_F(ReflectanceFiles, ReflectionMapMatchesDirectSumsOnAnyThreadCount)
{
    finalizeReflectance();
    // A fixed seed keeps the coefficients the same from run to run, so a failure can be repeated.
    std::mt19937 rng(83110);
    std::uniform_real_distribution<double> u(-1, 1);
    SphericalHarmonics<Double3> light(20);
    for (int i = 0; i < light.size(); ++i)
        light[i] = Double3(u(rng), u(rng), u(rng));
    BrdfArray brdf(21, 21, 21);
    // Coefficients are filled for q from 0 up to the smaller of p and l; negative q has no entry
    // of its own and uses the one for |q|.
    for (int l = 0; l <= 20; ++l)
        for (int p = 0; p <= 10; ++p)
            for (int q = 0; q <= p && q <= l; ++q)
                brdf(l, p, q) = Double3(u(rng), u(rng), u(rng));

    // Without rotation matrices the image stays as it was.
    Shrm untouched;
    computeReflectionCoeffs(&light, brdf, 20, 10, untouched, nullptr);
    EXPECT_EQ(untouched.area(), 0);

    ASSERT_TRUE(initializeReflectance((s_dir + "/rot.txt").c_str(), nullptr));
    Shrm single;
    krUtil::Progress progress;
    computeReflectionCoeffs(&light, brdf, 20, 10, single, &progress);
    ASSERT_EQ(single.xSize(), 200);
    ASSERT_EQ(single.ySize(), 100);
    // This stage reports progress up to 0.9, not 1.0.
    EXPECT_NEAR(progress.get(), 0.9, 1e-12);

    // Frequency-space rows against the plain double sum per pixel.
    for (auto [j, e] : {std::pair<int, int>{0, 0}, {37, 5}, {199, 99}, {123, 50}})
        for (auto [p, q] : {std::pair<int, int>{0, 0}, {3, -2}, {3, 2}, {10, -10}, {10, 7}, {6, 0}}) {
            const int aq = std::abs(q);
            // q = 0 carries an extra sqrt(2) compared with the other q.
            const double f = aq == 0 ? std::sqrt(M_PI) * std::sqrt(2.0) : std::sqrt(M_PI);
            Double3 want(0.0);
            // Starts at |q| because an order l has no component with a larger index.
            for (int l = aq; l <= 20; ++l)
                for (int m = -l; m <= l; ++m) {
                    const Double3 t = light.at(l, m) * brdf(l, p, aq) * f;
                    // Column j stands for the angle 2 pi * j / 200, so j = 37 is about 1.162
                    // radians.
                    const double ang = std::abs(m) * j * M_PI / 100;
                    want += t * (reflTestRotation(l, m, q, e) * std::cos(ang));
                    // The sine part uses the matrix row for -m, with a minus sign for m >= 0. At m
                    // = 0 the sine is zero, so that sign has no effect.
                    want += t * (reflTestRotation(l, -m, q, e) * (m >= 0 ? -1.0 : 1.0) * std::sin(ang));
                }
            // Pairs (p, q) are stored at p * (p + 1) + q: (3, -2) is index 10, (10, -10) is 100
            // and (10, 7) is 117.
            const Double3 got = single.at(j, e).coeffs[p * (p + 1) + q];
            // The tolerance grows with the value, because the two ways of summing add in a
            // different order and round differently.
            EXPECT_NEAR(got.r, want.r, 1e-9 * (1 + std::fabs(want.r))) << j << ' ' << e << ' ' << p << ' ' << q;
            EXPECT_NEAR(got.b, want.b, 1e-9 * (1 + std::fabs(want.b))) << j << ' ' << e << ' ' << p << ' ' << q;
        }

    // Rows split over threads give the same bits; a reused image starts
    // from zero.
    for (int threads : {3, 8}) {
        krThread::Pool pool(threads);
        krUtil::ThreadPool::install(&pool);
        Shrm multi;
        multi.resize(200, 100);
        // Puts ones in scattered coefficients of an image that already has the right size; any
        // that were added to instead of cleared would show in the comparison.
        for (int i = 0; i < multi.area(); ++i)
            multi.pixels()[i].coeffs[i % 121] = Double3(1.0);
        computeReflectionCoeffs(&light, brdf, 20, 10, multi, nullptr);
        // The pool lives on this iteration's stack, so it must be uninstalled before the scope
        // ends.
        krUtil::ThreadPool::install(nullptr);
        ASSERT_EQ(multi.area(), single.area());
        int differing = 0;
        for (int i = 0; i < single.area(); ++i)
            for (int c = 0; c < 121; ++c) {
                const Double3 &a = single.pixels()[i].coeffs[c], &b = multi.pixels()[i].coeffs[c];
                // Compared without tolerance: the split into rows must not change a single value.
                // Differences are counted, so a mismatch gives one message instead of up to 2.42
                // million.
                differing += a.r != b.r || a.g != b.g || a.b != b.b;
            }
        EXPECT_EQ(differing, 0) << threads << " threads";
    }
    finalizeReflectance();
}

TEST(Reflectance, SpecularMapEvaluatesTheViewingBasis)
{
    Shrm shrm;
    shrm.resize(200, 100);
    for (int i = 0; i < shrm.area(); ++i) {
        ShrmPixel& px = shrm.pixels()[i];
        // Runs from -2 to 4 over the pixels, giving negative, zero and positive values for the
        // clamp at 0.
        px.coeffs[0] = Double3(double(i % 7) - 2.0, 1.0, 0.5);
        px.coeffs[2] = Double3(3.0);   // (1, 0)
        px.coeffs[3] = Double3(-5.0);  // (1, 1)
        px.coeffs[1] = Double3(4.0);   // (1, -1)
    }
    const double y00 = 1 / std::sqrt(4 * M_PI);
    TypedImage<Float3> out;

    // Order 0: coefficient (0, 0) / sqrt(4 pi) times the scale, never negative.
    const double side[3] = {1, 0, 0};
    // With order 0 the coefficients of order 1 are ignored, so the direction has no influence.
    // Pixel 0 has -2 and gives 0; pixel 3 has 1 and gives 0.2821 * 2 = 0.564.
    computeSpecularMap(shrm, side, 0, 2.0, out);
    ASSERT_EQ(out.xSize(), 200);
    ASSERT_EQ(out.ySize(), 100);
    for (int i : {0, 1, 2, 3, 4, 5, 6, 1000, 19999}) {
        const double c = double(i % 7) - 2.0;
        EXPECT_FLOAT_EQ(out.pixels()[i].r, float(c > 0 ? c * y00 * 2 : 0.0)) << i;
        EXPECT_FLOAT_EQ(out.pixels()[i].g, float(y00 * 2));
    }

    // Straight up only the q = 0 coefficients count.
    const double up[3] = {0, 0, 1};
    computeSpecularMap(shrm, up, 1, 1.0, out);
    const double y10 = evalSphericalHarmonic(1, 0, 0, 0);
    // At the pole the (1, 1) and (1, -1) functions vanish. What is left is 0.5 * 0.2821 + 3 *
    // 0.4886, about 1.607.
    EXPECT_FLOAT_EQ(out.pixels()[0].b, float(0.5 * y00 + 3 * y10));

    // Another direction mixes in (1, +-1) at its own table position.
    const double v[3] = {0, 0.6, 0.8};
    computeSpecularMap(shrm, v, 1, 1.0, out);
    // Angles are given in table steps, 100 for pi in theta and 200 for a full turn in phi. The
    // direction (0, 0.6, 0.8) lies at about 20.48 and, a quarter turn round, at 50.
    const double tPos = std::acos(0.8) / M_PI * 100, pPos = 0.25 * 200;
    const double want = 0.5 * y00 + 3 * evalSphericalHarmonic(1, 0, tPos, pPos) +
                        4 * evalSphericalHarmonic(1, -1, tPos, pPos) - 5 * evalSphericalHarmonic(1, 1, tPos, pPos);
    EXPECT_NEAR(out.pixels()[7].b, float(want > 0 ? want : 0), 1e-6);

    // An empty SHRM, or one of another size than the tables, gives an
    // empty map.
    for (auto [w, h] : {std::pair<int, int>{0, 0}, {100, 50}, {200, 101}, {400, 200}}) {
        Shrm other;
        other.resize(w, h);
        // In the first round out still holds the 200 x 100 map from above, so the call has to
        // clear it and not just return.
        computeSpecularMap(other, v, 10, 1.0, out);
        EXPECT_EQ(out.area(), 0) << w << 'x' << h;
    }
}

TEST(Reflectance, FunctionsWithoutEnergyGiveNoCoefficients)
{
    finalizeReflectance();
    // A zero in green alone is enough to refuse the function.
    ReflTestConstantBrdf dark(Double3(1.0, 0.0, 1.0));
    Double3 energy(-1.0);
    EXPECT_EQ(computeReflectanceCoeffs(dark, energy), nullptr);
    // The energy is handed back even when the result is null, replacing the -1 it started with.
    EXPECT_EQ(energy.g, 0.0);
    SphericalHarmonics<Double3> light(20);
    EXPECT_EQ(computeSHRM(dark, &light, nullptr), nullptr);

    // With energy but no rotation matrices: an SHRM that stays empty.
    ReflTestConstantBrdf lit(Double3(1.0));
    // The caller owns the returned array, and likewise the Shrm below.
    std::unique_ptr<BrdfArray> coeffs(computeReflectanceCoeffs(lit, energy));
    ASSERT_NE(coeffs, nullptr);
    // The red samples are 1, so this is the c000 of the constant case, about 5.01.
    EXPECT_GT((*coeffs)(0, 0, 0).r, 1.0);
    krUtil::Progress progress;
    // Catches the text printed during the computation so that it stays out of the test output.
    testing::internal::CaptureStdout();
    std::unique_ptr<Shrm> shrm(computeSHRM(lit, &light, &progress));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(shrm, nullptr);
    EXPECT_EQ(shrm->area(), 0);
    const double view[3] = {0, 0, 1};
    TypedImage<Float3> map;
    computeSpecularMap(*shrm, view, 10, 1.0, map);
    EXPECT_EQ(map.area(), 0);
}

// Ordering and equality look at the key, which is 0 until set. Copy construction and assignment
// both carry it over, so a copy compares equal to its source.
TEST(Reflectance, FunctionsCompareAndCopyByKey)
{
    ReflTestConstantBrdf a(Double3(1.0)), b(Double3(2.0));
    EXPECT_EQ(a.getKey(), 0);
    a.setKey(5);
    b.setKey(7);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a == b);
    ReflTestConstantBrdf c(a);
    EXPECT_TRUE(c == a);
    c = b;
    EXPECT_EQ(c.getKey(), 7);
}
