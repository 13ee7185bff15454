/*
 * Checks the sample sequences and the maps that turn samples into directions. The permutation
 * tables are compared with hand-computed entries, and the base 3 sequence with SciPy where Python
 * has it. Both table classes own their storage, so copies have to survive a recalculation of their
 * source. The sphere maps are tested as inverses of each other, and the random directions by
 * length, side and average.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "GeometryAlgorithms/Spatial/Sequences.h"
#include "GeometryAlgorithms/TestSupport/PyOracle.h"

using namespace krGeom;
using krLinear::Vector;
using krLinear::VectorFlt;

TEST(HammersleyPermutation2, BitReversalAndMaps)
{
    HammersleyPermutation2 h;
    h.calculate(3);
    // Entry i is i with its three bits reversed: 1 = 001 becomes 100 = 4, and 3 = 011 becomes 110
    // = 6.
    const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(h[i], expected[i]);
    // Indices wrap at the table size: 9 mod 8 = 1, and entry 1 is 4.
    EXPECT_EQ(h[9], 4);
    EXPECT_EQ(h.map2d(9, 3), 14);
    EXPECT_EQ(h.mapPeriodic(10, 4), 8 * 2 + 2);  // (10 mod 4) = 2, 10 div 4 = 2 -> entry 2

    h.calculate(15);
    EXPECT_EQ(h.size(), 32768);
    EXPECT_EQ(h[1], 16384);
    h.calculate(16);  // beyond 16-bit indices: refused
    EXPECT_EQ(h.size(), 0);
    // The refused call also discarded the earlier table, and reading the empty one yields 0.
    EXPECT_EQ(h[3], 0);
}

TEST(HammersleyPermutation2, CopiesOwnTheirTables)
{
    HammersleyPermutation2 a;
    a.calculate(4);
    HammersleyPermutation2 b(a);
    HammersleyPermutation2 c;
    c = a;
    a.calculate(2);  // frees a's old table; the copies keep theirs
    EXPECT_EQ(b.size(), 16);
    EXPECT_EQ(b[1], 8);
    EXPECT_EQ(c[1], 8);
    c = *&c;  // self-assignment, on purpose
    EXPECT_EQ(c[1], 8);
}

TEST(ScrambledHammersleySequence, FaurePermutations)
{
    ScrambledHammersleySequence s;
    s.calculate(5, 6);
    // Digits 0 to 4 map to 0, 3, 2, 1, 4 before being mirrored behind the point. So 1 gives 3/5,
    // and 5, written 10 in base 5, gives 0/5 + 3/25 = 0.12.
    const float base5[6] = {0.0f, 0.6f, 0.4f, 0.2f, 0.8f, 0.12f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(s[i], base5[i]) << i;
    EXPECT_FLOAT_EQ(s[7], s[1]);

    ScrambledHammersleySequence copy(s);
    s.calculate(7, 3);
    EXPECT_EQ(copy.count(), 6);
    EXPECT_FLOAT_EQ(copy[5], 0.12f);
    EXPECT_FLOAT_EQ(s[1], 2.0f / 7.0f);

    s.calculate(4, 10);  // no permutation for base 4
    EXPECT_EQ(s.count(), 0);
    EXPECT_EQ(s[3], 0.0f);
}

TEST(ScrambledHammersleySequence, BaseThreeIsScipysUnscrambledHalton)
{
    if (!meshtest::havePythonModules("scipy.stats"))
        GTEST_SKIP() << "SciPy is not installed";
    const int n = 200;
    // The second Halton dimension is the radical inverse in base 3.
    const std::vector<double> ref = meshtest::runPython(
        "from scipy.stats import qmc\n"
        "h=qmc.Halton(d=2,scramble=False).random(" + std::to_string(n) + ")\n"
        "print(' '.join('%.17g'%x for x in h[:,1]))\n");
    ASSERT_EQ(ref.size(), size_t(n));
    // Base 3 leaves its digits in place, which is why an unscrambled reference fits.
    ScrambledHammersleySequence s;
    s.calculate(3, n);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(s[i], float(ref[size_t(i)])) << i;
}

TEST(SphereMaps, RoundTripsAndPoles)
{
    float u, v;
    mapUniformCartesianToSpherical(VectorFlt(0.0f, 0.0f, 1.0f), u, v);
    // The angle has no meaning at the pole, so u is fixed at 0 there. v runs from 0 at z = -1 to 1
    // at z = 1.
    EXPECT_EQ(u, 0.0f);
    EXPECT_EQ(v, 1.0f);
    mapUniformCartesianToSpherical(VectorFlt(-1.0f, 0.0f, 0.0f), u, v);
    EXPECT_FLOAT_EQ(u, 0.5f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    VectorFlt back;
    mapSphericalToUniformCartesian(u, v, back);
    EXPECT_NEAR(back[0], -1.0f, 1e-6f);
    EXPECT_NEAR(back[1], 0.0f, 1e-6f);
    EXPECT_NEAR(back[2], 0.0f, 1e-6f);
    for (float uu : {0.1f, 0.35f, 0.8f})
        for (float vv : {0.2f, 0.5f, 0.9f}) {
            mapSphericalToUniformCartesian(uu, vv, back);
            EXPECT_NEAR(back.length(), 1.0f, 1e-6f);
            mapUniformCartesianToSpherical(back, u, v);
            EXPECT_NEAR(u, uu, 1e-5f);
            EXPECT_NEAR(v, vv, 1e-5f);
        }
    // The cap runs the other way from the full sphere: v = 0 is the pole and v = 1 the rim, here
    // at z = 0.5, which is 60 degrees from the pole.
    mapSphericalCapToUniformCartesian(0.3f, 0.0f, 0.5f, back);
    EXPECT_EQ(back[2], 1.0f);
    EXPECT_EQ(back[0], 0.0f);
    mapSphericalCapToUniformCartesian(0.3f, 1.0f, 0.5f, back);
    EXPECT_FLOAT_EQ(back[2], 0.5f);
    EXPECT_NEAR(back.length(), 1.0f, 1e-6f);
}

TEST(RandomDirections, UnitLengthAndOnTheNormalsSide)
{
    srand48(5);
    Vector sum(0, 0, 0);
    for (int i = 0; i < 2000; ++i) {
        Vector v;
        randomUnitVector(v);
        EXPECT_NEAR(v.length(), 1.0, 1e-12);
        sum += v;
    }
    // The mean of 2000 independent unit vectors has a typical length of 1/sqrt(2000), about 0.022,
    // so 0.06 leaves ample room.
    EXPECT_LT(sum.length() / 2000.0, 0.06);  // no favoured direction
    kr::vector<Vector> hemi(500);
    const Vector n(0, 1, 0);
    computeHemisphereVectors(n, hemi);
    for (const Vector& v : hemi) {
        EXPECT_GE(krLinear::dot(v, n), 0.0);
        EXPECT_NEAR(v.length(), 1.0, 1e-12);
    }
}
