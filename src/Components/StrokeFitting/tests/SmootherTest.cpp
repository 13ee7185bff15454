/*
 * Checks polyline smoothing in two ways: by exact properties of short, straight or pinned input,
 * and by comparing results with an independent minimisation of the same energy. Smoothers come
 * from make(), are optionally given a ratio setter, and then run through solve(), which fills an
 * output polyline and reports success. Hints passed to solve() pin points and tangent directions
 * by point index. The Laplace and third-derivative results meet pinned points exactly, while the
 * bending smoother holds them by a heavy weight, so its tests allow a small miss.
 */
#include <gtest/gtest.h>

#include "StrokeFitting/PolylineSmoother.h"
#include "StrokeTestUtil.h"

using namespace TolvaneCM;
using krLinear::Point;
using krLinear::Point2;
using krLinear::Vector;
using stroketest::EnergyRow;

namespace {

// The kind numbers follow the order of kNames: 0 Laplace, 1 bending, and any other value gives the
// third-derivative smoother. A new object is built on each call, so no ratio setter or stiffness
// carries over between tests.
kr::Reference<EnergyPLSmoother> make(int kind, double stiffness)
{
    kr::Reference<EnergyPLSmoother> s;
    if (kind == 0)
        s = new LaplacePLSmoother;
    else if (kind == 1)
        s = new BendEnergyPLSmoother;
    else
        s = new Dme3rdDSmoother;
    s->setStiffness(stiffness);
    return s;
}

// Indexed by the same kind that make() takes, so the order of the names and of its branches must
// change together.
const char* const kNames[] = {"Laplace", "Bend", "Dme3rd"};

// Ratios that vary along the polyline, unlike the default.
class RampRatios : public IStiffnessRatioSetter {
public:
    // Gives one ratio per point, rising from 0.5 at index 0. With 24 points the last is 0.5 + 0.1
    // * 23 = 2.8. The energy tests repeat this formula in their reference rows, so both must
    // change together.
    void compute(const PolylineWrapper& in, kr::vector<double>& r) const override
    {
        r.clear();
        for (int i = 0; i < in.size(); ++i)
            r.append(0.5 + 0.1 * i);
    }
};

// Exposes the weights and stiffnesses the smoothers compute.
class ProbeBend : public BendEnergyPLSmoother {
public:
    using EnergyPLSmoother::computeActualStiffness;
    using EnergyPLSmoother::computeWeights;
};

TEST(Smoothers, OneOrTwoPointsAreCopied)
{
    PolylineSmoothHints hints;
    // Lies far from the curve on purpose: a zero distance below then shows that even a pinned
    // first point is ignored when there are just one or two points.
    hints.fixedPnts[0] = Point(9, 9, 9);
    for (int kind = 0; kind < 3; ++kind)
        for (int n = 1; n <= 2; ++n) {
            SCOPED_TRACE(kNames[kind]);
            const kr::vector<Point2> in = stroketest::wave2(n);
            kr::vector<Point2> out;
            EXPECT_TRUE(make(kind, 1.0)->solve(in, out, &hints));
            EXPECT_EQ(stroketest::maxDist(in, out), 0.0);
        }
}

TEST(Smoothers, CollinearEvenlySpacedPointsComeBackUnchanged)
{
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kNames[kind]);
        kr::vector<Point> in;
        // A constant step makes the second and third differences zero, so the input already has
        // the least energy. Only rounding error is left, hence a tolerance instead of equality.
        for (int i = 0; i < 40; ++i)
            in.append(Point(1 + 0.5 * i, -2 + 0.25 * i, 0.125 * i));
        kr::vector<Point> out;
        ASSERT_TRUE(make(kind, 0.4)->solve(in, out, nullptr));
        EXPECT_LT(stroketest::maxDist(in, out), 1e-9);
    }
}

TEST(Smoothers, LaplaceKeepsTheEndsExactly)
{
    const kr::vector<Point2> in = stroketest::wave2(25);
    kr::vector<Point2> out;
    kr::Reference<EnergyPLSmoother> s = make(0, 50.0);
    ASSERT_TRUE(s->solve(in, out, nullptr));
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[24], in[24]);
    EXPECT_GT(stroketest::maxDist(in, out), 1e-3); // it did smooth

    PolylineSmoothHints hints;
    // The z of 7 has no place in a 2D polyline; the end is expected at (-1, 0.5).
    hints.fixedPnts[0] = Point(-1, 0.5, 7);
    hints.fixedPnts[24] = Point(3, 0.25, 0);
    ASSERT_TRUE(s->solve(in, out, &hints));
    EXPECT_EQ(out[0], Point2(-1, 0.5));
    EXPECT_EQ(out[24], Point2(3, 0.25));
}

TEST(Smoothers, BendingOfThreeOrFourPointsIsLaplace)
{
    for (int n = 3; n <= 4; ++n) {
        const kr::vector<Point2> in = stroketest::wave2(n, 2.0);
        kr::vector<Point2> bend, laplace;
        ASSERT_TRUE(make(1, 3.0)->solve(in, bend, nullptr));
        ASSERT_TRUE(make(0, 3.0)->solve(in, laplace, nullptr));
        EXPECT_EQ(stroketest::maxDist(bend, laplace), 0.0);
        // Guards the comparison above, which would also pass if both smoothers simply returned
        // their input.
        EXPECT_GT(stroketest::maxDist(bend, in), 1e-6);
    }
}

TEST(Smoothers, ThirdDerivativeRefusesFewerThanSixAndLeavesSixOrSevenAlone)
{
    for (int n = 3; n <= 5; ++n) {
        const kr::vector<Point2> in = stroketest::wave2(n);
        // Starts with one point so that a refused solve can be told from one that cleared or
        // resized the output.
        kr::vector<Point2> out = stroketest::pts2({{42, 42}});
        EXPECT_FALSE(make(2, 1.0)->solve(in, out, nullptr));
        ASSERT_EQ(out.size(), 1); // left as it was
    }
    // Below eight points ⌊n/8⌋ is 0, so the actual stiffness (0 * 100)^6 is 0 and nothing pulls
    // the points off the input. The fixed point is still applied, which is why index 2 alone
    // differs.
    for (int n = 6; n <= 7; ++n) {
        const kr::vector<Point2> in = stroketest::wave2(n);
        PolylineSmoothHints hints;
        hints.fixedPnts[2] = Point(5, 5, 0);
        kr::vector<Point2> out;
        ASSERT_TRUE(make(2, 100.0)->solve(in, out, &hints));
        ASSERT_EQ(out.size(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(out[i], i == 2 ? Point2(5, 5) : in[i]) << i;
    }
}

TEST(Smoothers, ThirdDerivativeWithoutHintsHoldsNoPoint)
{
    const kr::vector<Point2> in = stroketest::wave2(40, 1.0);
    kr::vector<Point2> out;
    // Null hints leave even the ends free here. Passing a hints object, as the energy test for
    // this smoother does, holds both ends.
    ASSERT_TRUE(make(2, 0.4)->solve(in, out, nullptr));
    EXPECT_NE(out[0], in[0]);
    EXPECT_NE(out[39], in[39]);
}

TEST(Smoothers, PenaltyWeightsAndActualStiffness)
{
    ProbeBend s;
    s.setStiffness(2.0);
    kr::vector<Point2> pts = stroketest::wave2(10);
    const PolylineWrapper w(&pts);
    PolylineSmoothHints hints;
    hints.fixedPnts[4] = Point(0, 0, 0);
    hints.tangents[4] = Vector(1, 0, 0); // holds point 5 as well
    hints.tangents[7] = Vector(1, 0, 0); // no fixed point: ignored
    kr::vector<double> weights;
    s.computeWeights(w, weights, &hints);
    // The unheld weight is 1 / (stiffness * point count) = 1 / 20 = 0.05. A held point adds 100000
    // times that, giving 100001 * 0.05 = 5000.05.
    const double base = 1.0 / (2.0 * 10);
    ASSERT_EQ(weights.size(), 10);
    for (int i = 0; i < 10; ++i) {
        // The ends are held without being named in the hints. Point 5 is held through the tangent
        // at 4, while 7 keeps the plain weight.
        const bool held = i == 0 || i == 9 || i == 4 || i == 5;
        EXPECT_DOUBLE_EQ(weights[i], held ? 100001.0 * base : base) << i;
    }
    kr::vector<double> stiff;
    s.computeActualStiffness(w, 6, stiff); // ⌊10/8⌋ = 1
    // The second argument is the exponent: (1 * 2.0)^6 = 64.
    EXPECT_DOUBLE_EQ(stiff[3], 64.0);
}

TEST(Smoothers, PenaltyHoldsAFixedPointClosely)
{
    const kr::vector<Point2> in = stroketest::wave2(30);
    PolylineSmoothHints hints;
    hints.fixedPnts[12] = Point(1.0, 2.0, 0.0);
    kr::vector<Point2> out;
    ASSERT_TRUE(make(1, 10.0)->solve(in, out, &hints));
    const double miss = (out[12] - Point2(1.0, 2.0)).length();
    // A finite weight cannot reach the target exactly, so a miss of zero would mean the point was
    // eliminated instead of weighted.
    EXPECT_GT(miss, 0.0);
    EXPECT_LT(miss, 1e-2);
}

TEST(Smoothers, TangentAtTheLastIndexMovesThePointBefore)
{
    const kr::vector<Point2> in = stroketest::wave2(20);
    const Point2 F(3.0, 1.0);
    PolylineSmoothHints hints;
    hints.fixedPnts[19] = Point(F[0], F[1], 0);
    hints.tangents[19] = Vector(0, 2, 0);
    kr::vector<Point2> out;
    ASSERT_TRUE(make(2, 0.3)->solve(in, out, &hints)); // eliminated: exact
    // The neighbour keeps its input distance from the fixed point, so the tangent's length of 2
    // must not matter. With no point after index 19, point 18 is set one such distance back along
    // the unit tangent (0, 1), which explains the minus sign below.
    const double d = (in[18] - in[19]).length();
    EXPECT_EQ(out[19], F);
    EXPECT_NEAR(out[18][0], F[0], 1e-15);
    EXPECT_NEAR(out[18][1], F[1] - d, 1e-14);
}

TEST(Smoothers, OutputMayBeTheInputAndBadHintsAreDropped)
{
    kr::vector<Point> in = stroketest::wave3(30);
    kr::vector<Point> separate;
    PolylineSmoothHints hints, bad;
    hints.fixedPnts[10] = Point(1, 1, 1);
    bad = hints;
    // Index 30 is one past the end and -2 is before the start. The valid hint at 10 stays in the
    // copy, so dropping these two must give the same result as the first solve.
    bad.fixedPnts[30] = Point(5, 5, 5);
    bad.tangents[-2] = Vector(1, 0, 0);
    kr::Reference<EnergyPLSmoother> s = make(1, 5.0);
    // Has to run before the in-place solve, which overwrites the input.
    ASSERT_TRUE(s->solve(in, separate, &hints));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(s->solve(in, in, &bad));
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("30 outside"), std::string::npos) << said;
    EXPECT_NE(said.find("-2 outside"), std::string::npos) << said;
    EXPECT_EQ(stroketest::maxDist(in, separate), 0.0);
}

// ---------------------------------------------------------------------------
// The stated energies minimised by NumPy.

TEST(SmootherEnergies, BendingMatchesTheEnergyWithPenaltyTargets)
{
    QLT_REQUIRE_NUMPY();
    const int n = 24;
    const kr::vector<Point2> in = stroketest::wave2(n);
    PolylineSmoothHints hints;
    hints.fixedPnts[8] = Point(0.9, 0.6, 0);
    hints.tangents[8] = Vector(1, 1, 0);
    kr::Reference<EnergyPLSmoother> s = make(1, 0.05);
    s->setRatioSetter(kr::Reference<IStiffnessRatioSetter>(new RampRatios));
    kr::vector<Point2> out;
    ASSERT_TRUE(s->solve(in, out, &hints));

    // Σ w_i |x_i − t_i|² + Σ |x_{i−1} − 2x_i + x_{i+1}|²
    const double base = 1.0 / (0.05 * n), P = 100000.0 * base;
    // The tangent at 8 puts point 9 at this input distance from the fixed point, along (1, 1)
    // scaled to unit length.
    const double d9 = (in[9] - in[8]).length();
    std::vector<EnergyRow> rows;
    for (int i = 0; i < n; ++i) {
        // The ratio divides the data weight and the bending rows stay at weight 1, so a stiffer
        // point follows the input less. The penalty is added afterwards, undivided. Here base is 1
        // / 1.2, so point 5 with ratio 1.0 gets about 0.833.
        double w = base / (0.5 + 0.1 * i);
        std::vector<double> t = {in[i][0], in[i][1]};
        if (i == 0 || i == n - 1 || i == 8 || i == 9)
            w += P;
        if (i == 8)
            t = {0.9, 0.6};
        if (i == 9)
            t = {0.9 + d9 / std::sqrt(2.0), 0.6 + d9 / std::sqrt(2.0)};
        rows.push_back(EnergyRow{{{i, 1.0}}, w, t});
    }
    // Runs over interior points, since a second difference needs a neighbour on both sides.
    for (int i = 1; i < n - 1; ++i)
        rows.push_back(EnergyRow{{{i - 1, 1.0}, {i, -2.0}, {i + 1, 1.0}}, 1.0, {}});
    const std::vector<double> ref = stroketest::minimise(n, 2, rows, {});
    // Stops here when there is no reference, because the loop below would index an empty vector.
    ASSERT_FALSE(ref.empty());
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(out[i][c], ref[static_cast<size_t>(2 * i + c)], 1e-9) << i;
}

TEST(SmootherEnergies, ThirdDerivativeUsesEveryWindowsOwnRatio)
{
    // Ratios that differ at the two ends: the rows at the far end must use
    // the ratios found there.
    QLT_REQUIRE_NUMPY();
    const int n = 17;
    const kr::vector<Point> in = stroketest::wave3(n);
    PolylineSmoothHints hints;
    hints.fixedPnts[8] = Point(0.8, 0.5, 0.1);
    kr::Reference<EnergyPLSmoother> s = make(2, 0.4);
    s->setRatioSetter(kr::Reference<IStiffnessRatioSetter>(new RampRatios));
    kr::vector<Point> out;
    ASSERT_TRUE(s->solve(in, out, &hints));

    // Σ |x_i − p_i|² + Σ_k s_k |x_{k−1} − 3x_k + 3x_{k+1} − x_{k+2}|², with
    // s_k = ratio_k · (⌊n/8⌋·stiffness)^6 and the ends and point 8 held.
    const double f = std::pow(2 * 0.4, 6);
    std::vector<EnergyRow> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(EnergyRow{{{i, 1.0}}, 1.0, {in[i][0], in[i][1], in[i][2]}});
    // A window covers points k - 1 to k + 2, so k ends at 14, reaching point 16. Its ratio there
    // is 1.9 against 0.6 at k = 1, which exposes a solver that reuses the ratios of the near end.
    for (int k = 1; k <= n - 3; ++k)
        rows.push_back(
            EnergyRow{{{k - 1, 1.0}, {k, -3.0}, {k + 1, 3.0}, {k + 2, -1.0}}, (0.5 + 0.1 * k) * f, {}});
    // Held points enter as exact constraints instead of weighted rows, matching a smoother that
    // eliminates them, so the tolerance can be tight.
    const std::vector<double> ref =
        stroketest::minimise(n, 3, rows,
                             {{0, {in[0][0], in[0][1], in[0][2]}},
                              {8, {0.8, 0.5, 0.1}},
                              {n - 1, {in[n - 1][0], in[n - 1][1], in[n - 1][2]}}});
    ASSERT_FALSE(ref.empty());
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[i][c], ref[static_cast<size_t>(3 * i + c)], 1e-10) << i;
}

} // namespace
