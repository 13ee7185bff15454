/*
 * Tests two fitters that lay a polyline through given anchors, SimpleDmeFitter and
 * CmeTensionFitter. The typed tests run the shared behaviour on both, the later ones cover what is
 * particular to one of them, and the last compares both with the same energies minimised in NumPy.
 * A distribution gives the number of inner points for each gap between anchors and so fixes the
 * index of each anchor in the result. Constructing a fitter discards a distribution set earlier,
 * even on another fitter, so it has to be set after construction and before solve.
 */
#include <gtest/gtest.h>

#include "StrokeFitting/CmeTensionFitter.h"
#include "StrokeFitting/DmeFitter.h"
#include "StrokeTestUtil.h"

using namespace TolvaneCM;
using krLinear::Point;
using krLinear::Point2;
using stroketest::EnergyRow;

namespace {

// Fixture for the typed tests. Each test gets a new fitter from it, held by a reference from the
// start, and creating it also clears any distribution an earlier test has set.
template <class F> class Fitters : public ::testing::Test {
protected:
    static kr::Reference<F> fitter() { return kr::Reference<F>(new F); }
    static constexpr bool kTension = std::is_same_v<F, CmeTensionFitter>;
};

using FitterTypes = ::testing::Types<SimpleDmeFitter, CmeTensionFitter>;
// Runs each typed test below once for each of the two fitters.
TYPED_TEST_SUITE(Fitters, FitterTypes);

kr::vector<int> ints(std::initializer_list<int> l)
{
    return kr::vector<int>(l);
}

// Result index of each anchor of an open fit.
std::vector<int> openIndices(const kr::vector<int>& dist, int n)
{
    // The next anchor follows the inner points of its gap. Counts of 4, 0, 7 and 2 put the five
    // anchors at 0, 5, 6, 14 and 17.
    std::vector<int> idx{0};
    for (int s = 1; s < n; ++s)
        idx.push_back(idx.back() + 1 + dist[s - 1]);
    return idx;
}

TYPED_TEST(Fitters, OneAnchorIsTheResult)
{
    auto f = TestFixture::fitter();
    kr::vector<Point2> out;
    ASSERT_TRUE(f->solve(stroketest::pts2({{2, 3}}), out));
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0], Point2(2, 3));
    kr::vector<Point2> none;
    // No anchors is a failure, and the output stays empty.
    EXPECT_FALSE(f->solve(kr::vector<Point2>(), none));
    EXPECT_EQ(none.size(), 0);
}

TYPED_TEST(Fitters, TwoAnchorsGiveEvenlySpacedPoints)
{
    auto f = TestFixture::fitter();
    kr::vector<Point2> out;
    ASSERT_TRUE(f->solve(stroketest::pts2({{0, 0}, {64, 32}}), out));
    // Without a hint or a distribution the result has 65 points: 64 steps, hence 63 inner points
    // between two anchors.
    ASSERT_EQ(out.size(), 65);
    for (int i = 0; i < 65; ++i)
        EXPECT_EQ(out[i], Point2(i, 0.5 * i));
    EXPECT_EQ(f->getPntsDistribution(), ints({63}));

    f->setNumResultPntsHint(3);
    // Hints below 8 are raised to 8. The hint counts all result points, anchors included, as the
    // 100 points below show.
    EXPECT_EQ(f->getNumResultPntsHint(), 8);
    f->setNumResultPntsHint(100);
    EXPECT_EQ(f->getNumResultPntsHint(), 100);
    ASSERT_TRUE(f->solve(stroketest::pts2({{0, 0}, {1, 0}}), out));
    EXPECT_EQ(out.size(), 100);

    // A given distribution wins over the hint of 100: five inner points and two anchors make
    // seven.
    f->setPntsDistribution(ints({5}));
    kr::vector<Point> out3;
    ASSERT_TRUE(f->solve(kr::vector<Point>{Point(0, 0, 0), Point(6, 6, 6)}, out3));
    ASSERT_EQ(out3.size(), 7);
    EXPECT_EQ(out3[3], Point(3, 3, 3));
}

TYPED_TEST(Fitters, OpenFitHoldsEveryAnchorAtItsIndex)
{
    auto f = TestFixture::fitter();
    const kr::vector<Point2> anchors = stroketest::pts2({{0, 0}, {1, 2}, {3, 1}, {4, 4}, {6, 3}});
    const kr::vector<int> dist = ints({4, 0, 7, 2});
    f->setPntsDistribution(dist);
    kr::vector<Point2> out;
    ASSERT_TRUE(f->solve(anchors, out));
    // Five anchors and 4 + 0 + 7 + 2 inner points.
    ASSERT_EQ(out.size(), 5 + 13);
    const std::vector<int> idx = openIndices(dist, 5);
    for (int s = 0; s < 5; ++s)
        EXPECT_EQ(out[idx[static_cast<size_t>(s)]], anchors[s]) << s;
    // A distribution that fits the anchors is kept as it was given.
    EXPECT_EQ(f->getPntsDistribution(), dist);
}

TYPED_TEST(Fitters, ComputedDistributionAndWrongLengthGivenOne)
{
    auto f = TestFixture::fitter();
    const kr::vector<Point2> anchors = stroketest::pts2({{0, 0}, {1, 0}, {4, 0}});
    f->setPntsDistribution(ints({3, 3, 3})); // one too many: replaced
    kr::vector<Point2> out;
    ASSERT_TRUE(f->solve(anchors, out));
    // h = 4/64: gaps of 16 and 48 steps.
    EXPECT_EQ(f->getPntsDistribution(), ints({15, 47}));
    EXPECT_EQ(out.size(), 65);
    EXPECT_EQ(out[16], anchors[1]);
}

TYPED_TEST(Fitters, ConstructingAFitterDisarmsTheDistribution)
{
    auto first = TestFixture::fitter();
    first->setPntsDistribution(ints({1, 1}));
    // Never used to solve anything: its construction alone must drop the counts set through first.
    // Had they stayed, the result would have five points.
    auto second = TestFixture::fitter();
    kr::vector<Point2> out;
    ASSERT_TRUE(first->solve(stroketest::pts2({{0, 0}, {1, 0}, {2, 0}}), out));
    EXPECT_NE(first->getPntsDistribution(), ints({1, 1}));
    EXPECT_GT(out.size(), 5);
}

TYPED_TEST(Fitters, ThreeAnchorsWithNoInnerPointsAreTheResult)
{
    auto f = TestFixture::fitter();
    const kr::vector<Point2> anchors = stroketest::pts2({{0, 0}, {1, 5}, {2, -1}});
    // No inner points leave nothing to solve for, so the anchors must come back unchanged.
    f->setPntsDistribution(ints({0, 0}));
    kr::vector<Point2> out;
    ASSERT_TRUE(f->solve(anchors, out));
    EXPECT_EQ(stroketest::maxDist(out, anchors), 0.0);
}

TYPED_TEST(Fitters, FirstThreeAnchorFitWithNoDistributionIsFilledOut)
{
    // A one-anchor 2D solve empties the class-wide distribution, as at the
    // start of a process.
    auto f = TestFixture::fitter();
    kr::vector<Point2> out;
    ASSERT_TRUE(f->solve(stroketest::pts2({{0, 0}}), out));
    EXPECT_TRUE(f->getPntsDistribution().empty());
    ASSERT_TRUE(f->solve(stroketest::pts2({{0, 0}, {1, 1}, {2, 0}}), out));
    EXPECT_EQ(out.size(), 65);
    // The two gaps are equally long and share 64 steps, 32 each, which makes 31 inner points.
    EXPECT_EQ(f->getPntsDistribution(), ints({31, 31}));
}

TYPED_TEST(Fitters, CoincidingAnchorsSpreadThePointsEvenly)
{
    auto f = TestFixture::fitter();
    const kr::vector<Point2> anchors = stroketest::pts2({{1, 1}, {1, 1}, {1, 1}, {1, 1}});
    kr::vector<Point2> out;
    ASSERT_TRUE(f->solve(anchors, out));
    // With a total length of zero no step length can be derived. The 65 - 4 = 61 inner points are
    // shared out evenly over three gaps, and the first takes the one left over.
    EXPECT_EQ(f->getPntsDistribution(), ints({21, 20, 20}));
    ASSERT_EQ(out.size(), 65);
    for (int i = 0; i < 65; ++i)
        EXPECT_NEAR((out[i] - Point2(1, 1)).length(), 0.0, 1e-9);
}

TYPED_TEST(Fitters, PeriodicFitIsClosed)
{
    auto f = TestFixture::fitter();
    f->setPeriodic(true);
    const kr::vector<Point2> anchors = stroketest::pts2({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    // A closed fit has as many gaps as anchors, so four anchors need four counts.
    f->setPntsDistribution(ints({3, 3, 3, 3}));
    kr::vector<Point2> out;
    ASSERT_TRUE(f->solve(anchors, out));
    // Four anchors and twelve inner points, plus the first point repeated at the end.
    ASSERT_EQ(out.size(), 16 + 1);
    EXPECT_EQ(out[16], out[0]);
    // Periodic indices: the closing gap's points come last.
    EXPECT_EQ(out[0], anchors[0]);
    EXPECT_EQ(out[4], anchors[1]);
    EXPECT_EQ(out[8], anchors[2]);
    EXPECT_EQ(out[12], anchors[3]);
}

TYPED_TEST(Fitters, FitUtilWithTwoAnchorsTakesTheActualCounts)
{
    kr::vector<Point2> out;
    // The second list decides the output: its one inner point and two anchors give three points,
    // while the 3 in the first list has no effect here.
    ASSERT_TRUE(TypeParam::fitUtil(stroketest::pts2({{0, 0}, {2, 0}}), ints({3}), ints({1}), out));
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[1], Point2(1, 0));
    // Three anchors have two gaps, so a first list with one count is refused.
    EXPECT_FALSE(
        TypeParam::fitUtil(stroketest::pts2({{0, 0}, {1, 0}, {2, 1}}), ints({3}), ints({1, 1}), out));
}

TEST(SimpleDmeFitter, QuadraticAnchorsAreReproducedEverywhere)
{
    // A curve quadratic in the index has zero third differences, so it is already the smoothest
    // curve through its own samples. The fit must therefore return it at each index, not only at
    // the anchors.
    const auto q = [](double i) { return Point2(0.5 * i - 3.0, 0.02 * i * i - 0.3 * i + 1.0); };
    const kr::vector<int> dist = ints({6, 11, 3, 9});
    const std::vector<int> idx = openIndices(dist, 5);
    kr::vector<Point2> anchors;
    // The anchors are sampled at the indices where the fit will place them: 0, 7, 19, 23 and 33.
    // Samples at other indices would not lie on the same quadratic.
    for (int s : idx)
        anchors.append(q(s));
    kr::Reference<SimpleDmeFitter> f(new SimpleDmeFitter);
    f->setPntsDistribution(dist);
    kr::vector<Point2> out;
    ASSERT_TRUE(f->solve(anchors, out));
    ASSERT_EQ(out.size(), idx.back() + 1);
    for (int i = 0; i < out.size(); ++i)
        EXPECT_NEAR((out[i] - q(i)).length(), 0.0, 1e-10) << i;
}

TEST(CmeTensionFitter, ResultMovesWithTheAnchors)
{
    const kr::vector<Point> anchors{Point(0, 0, 0), Point(1, 2, 0.5), Point(3, 1, -1), Point(5, 4, 0)};
    kr::vector<Point> moved;
    // Moving the anchors by a fixed vector must move the whole result by it, which fails if any
    // term pulls towards the origin.
    const krLinear::Vector shift(10.5, -4.25, 3.0);
    for (const Point& p : anchors)
        moved.append(p + shift);
    kr::vector<Point> a, b;
    kr::Reference<CmeTensionFitter> f(new CmeTensionFitter);
    f->setPntsDistribution(ints({5, 8, 3}));
    ASSERT_TRUE(f->solve(anchors, a));
    // Set again so that both solves use the same counts and their results can be compared point by
    // point.
    f->setPntsDistribution(ints({5, 8, 3}));
    ASSERT_TRUE(f->solve(moved, b));
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
        EXPECT_NEAR(((b[i] - a[i]) - shift).length(), 0.0, 1e-10) << i;
}

TEST(CmeTensionFitter, PinDragOfTheCurveModel)
{
    // Pins at vertices 10, 25 and 40 of a tessellation moved by (dx, dy);
    // zero anchors just outside the range at 5 and 48.
    const int v[5] = {5, 10, 25, 40, 48};
    const double dx[5] = {0, 0.5, -0.25, 1.0, 0};
    const double dy[5] = {0, 0.75, 0.5, -0.5, 0};
    kr::vector<Point> anchors;
    kr::vector<int> dist;
    for (int s = 0; s < 5; ++s) {
        // The outer two anchors stay at zero, so the displacement fades to nothing at both ends.
        // The z of 1 appears only on the three pins.
        anchors.append(s == 0 || s == 4 ? Point(0, 0, 0) : Point(dx[s], dy[s], 1.0));
        // Inner points strictly between neighbouring vertices: 4, 14, 14 and 7.
        if (s > 0)
            dist.append(v[s] - v[s - 1] - 1);
    }
    kr::Reference<CmeTensionFitter> f(new CmeTensionFitter);
    f->setPntsDistribution(dist);
    kr::vector<Point> out;
    ASSERT_TRUE(f->solve(anchors, out));
    ASSERT_EQ(out.size(), 48 - 5 + 1); // one point per vertex
    // Result index 0 stands for vertex 5, hence the offset.
    for (int s = 0; s < 5; ++s)
        EXPECT_EQ(out[v[s] - 5], anchors[s]) << s;
}

// ---------------------------------------------------------------------------
// The stated energies minimised by NumPy.

struct EnergyCase {
    // True takes CmeTensionFitter and adds the tension rows to the reference; false takes
    // SimpleDmeFitter.
    bool tension;
    // Closes the curve, which needs one more count for the gap from the last anchor back to the
    // first.
    bool periodic;
    // False leaves the fitter's weight list empty, which must act like a weight of 1 everywhere.
    bool weighted;
};

class FitterEnergies : public ::testing::TestWithParam<EnergyCase> {};

TEST_P(FitterEnergies, MatchNumpy)
{
    QLT_REQUIRE_NUMPY();
    const EnergyCase c = GetParam();
    const kr::vector<Point2> anchors = stroketest::pts2({{0, 0}, {1, 2}, {3, 1.5}, {4, -1}, {2, -2}});
    const int n = anchors.size();
    const kr::vector<int> dist = c.periodic ? ints({4, 3, 6, 2, 5}) : ints({3, 6, 2, 5});
    int N = n;
    for (int m : dist)
        N += m;
    std::vector<double> w(static_cast<size_t>(N), 1.0);
    kr::vector<double> kw;
    if (c.weighted)
        for (int i = 0; i < N; ++i) {
            // Weights run 1, 1.25, 1.5, 1.75, 2 and repeat. The fitter and the reference get the
            // same values.
            w[static_cast<size_t>(i)] = 1.0 + 0.25 * (i % 5);
            kw.append(w[static_cast<size_t>(i)]);
        }
    kr::Reference<IDmeFitterBase> fitter;
    if (c.tension) {
        auto* f = new CmeTensionFitter;
        // Set through the concrete type before the fitter is handed to the base reference, and
        // after its construction, which would have cleared the counts.
        f->setPntsDistribution(dist);
        f->setWeights(kw);
        fitter = f;
    } else {
        auto* f = new SimpleDmeFitter;
        f->setPntsDistribution(dist);
        f->setWeights(kw);
        fitter = f;
    }
    fitter->setPeriodic(c.periodic);
    kr::vector<Point2> out;
    ASSERT_TRUE(fitter->solve(anchors, out));
    ASSERT_EQ(out.size(), c.periodic ? N + 1 : N);

    std::vector<EnergyRow> rows;
    // An open polyline of N points has N - 3 third differences, 18 for the 21 points here. The
    // closed case passes N - 1.
    stroketest::thirdDifferenceRows(N, c.periodic ? N - 1 : N - 3, w, rows);
    if (c.tension)
        stroketest::tensionRows(N, c.periodic, 1.0 / (double(N) * N * N), rows);
    std::vector<std::pair<int, std::vector<double>>> held;
    int idx = 0;
    for (int s = 0; s < n; ++s) {
        // In the closed case the first count belongs to the closing gap, whose points come last,
        // so anchor s takes the count at s. Both distributions put the anchors at 0, 4, 11, 14 and
        // 20; the closed one then has its four closing points at 21 to 24.
        if (s > 0)
            idx += 1 + dist[c.periodic ? s : s - 1];
        held.push_back({idx, {anchors[s][0], anchors[s][1]}});
    }
    const std::vector<double> ref = stroketest::minimise(N, 2, rows, held);
    // An empty reference must stop the test here, because the loop below indexes it without a
    // check. Point i has its x at 2i and its y at 2i + 1.
    ASSERT_FALSE(ref.empty());
    for (int i = 0; i < N; ++i)
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR(out[i][k], ref[static_cast<size_t>(2 * i + k)], 1e-9) << i;
}

// Each fitter runs open, open with weights, and closed. Weights are tested on open curves only.
INSTANTIATE_TEST_SUITE_P(Kinds, FitterEnergies,
                         ::testing::Values(EnergyCase{false, false, false}, EnergyCase{false, false, true},
                                           EnergyCase{false, true, false}, EnergyCase{true, false, false},
                                           EnergyCase{true, false, true}, EnergyCase{true, true, true}));

} // namespace
