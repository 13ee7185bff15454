// The constrained-curve solve: its four methods, closed curves, index and
// count checks, dependent rows, and the cubic against SciPy's natural spline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/CCurveSolver.h"
#include "StrokeTestUtil.h"
#include "qltmatrix/QltMatrix.h"

using namespace TolvaneCM;
using krLinear::Point;
using krLinear::Vector;

namespace {

// Indices follow list order from 0 without gaps, which the solver insists on: the gap test below
// gets code 84 for the indices 0, 1, 3. Each constraint is allocated here and handed to the
// problem, and this helper doesn't touch it again.
void ccAddPoints(CCurveSolver& s, std::initializer_list<Point> pts)
{
    int i = 0;
    for (const Point& p : pts)
        s.problem.add(new ThroughConstraint(i++, p, false, false));
}

// Asks eval_n for the orders 0 to deriv and returns the row of the order asked for, so deriv = 1
// gives r[1], the first derivative. The buffer has five rows, which limits deriv to 4.
Point ccEval(const krNUX::nuxCompactSpline& s, double u, int deriv = 0)
{
    double r[5][3];
    double* out[5] = {r[0], r[1], r[2], r[3], r[4]};
    s.eval_n(u, false, out, deriv);
    return Point(r[deriv][0], r[deriv][1], r[deriv][2]);
}

TEST(CCurveSolve, TwoPointsByInterpolationAndByEnergy)
{
    // Chord interpolation through two points is a single line segment: degree 1, with the first
    // point at u = 0 and the second at u = 1.
    CCurveSolver lin;
    lin.fitMethod = CCurveFitChordInterpolation;
    ccAddPoints(lin, {Point(0, 0, 0), Point(3, 4, 0)});
    ASSERT_TRUE(lin.solve().ok());
    ASSERT_NE(lin.result(), nullptr);
    EXPECT_EQ(lin.result()->degree, 1);
    EXPECT_LT((ccEval(*lin.result(), 1.0) - Point(3, 4, 0)).length(), 1e-12);
    EXPECT_LT((ccEval(*lin.result(), 0.0) - Point(0, 0, 0)).length(), 1e-12);

    // With fitMethod left at its default, the solver uses the energy method, which gives five
    // spans of degree 5 for each gap between neighbouring points. Two points have one gap, so
    // there are 5 spans and 5 + 5 = 10 control points.
    CCurveSolver fair;
    ccAddPoints(fair, {Point(0, 0, 0), Point(3, 4, 0)});
    ASSERT_TRUE(fair.solve().ok());
    const krNUX::nuxCompactSpline& s = *fair.result();
    EXPECT_EQ(s.degree, 5);
    EXPECT_EQ(s.numSpans, 5);
    EXPECT_EQ(s.getNumCVs(), 10);
    // The line through (0, 0) and (3, 4) satisfies 4x - 3y = 0. Bending costs energy, so the
    // minimiser is straight, and then its control points lie on that line as well, not just the
    // curve.
    for (int i = 0; i < 10; ++i) {
        const double* cv = s.CV(i);
        EXPECT_NEAR(4 * cv[0] - 3 * cv[1], 0.0, 1e-9) << "a straight quintic: " << i;
    }
    EXPECT_LT((ccEval(s, 1.0) - Point(3, 4, 0)).length(), 1e-9);
}

TEST(CCurveSolve, ClosedCurveMatchesItsDerivativesAtTheSeam)
{
    CCurveSolver s;
    s.closed = true;
    ccAddPoints(s, {Point(0, 0, 0), Point(4, 0, 1), Point(2, 3, 0)});
    ASSERT_TRUE(s.solve().ok());
    const krNUX::nuxCompactSpline& c = *s.result();
    // Closing adds the gap from the last point back to the first, so three points give 3 gaps, 15
    // spans and 15 + 5 = 20 control points.
    EXPECT_EQ(c.numSpans, 15);
    EXPECT_EQ(c.getNumCVs(), 20);
    EXPECT_LT((ccEval(c, 0.0) - ccEval(c, 1.0)).length(), 1e-9);
    // A degree 5 curve has four derivatives to match where it closes. The bound grows with the
    // derivative's length, because each differentiation divides by knot intervals well below 1 and
    // so magnifies rounding.
    for (int d = 1; d <= 4; ++d) {
        const Point a = ccEval(c, 0.0, d), b = ccEval(c, 1.0, d);
        EXPECT_LT((a - b).length(), 1e-6 * (1 + (a - Point(0, 0, 0)).length())) << "derivative " << d;
    }
}

TEST(CCurveSolve, IndexAndCountChecks)
{
    CCurveSolver gap;
    gap.problem.add(new ThroughConstraint(0, Point(0, 0, 0), false, false));
    gap.problem.add(new ThroughConstraint(1, Point(1, 0, 0), false, false));
    gap.problem.add(new ThroughConstraint(3, Point(2, 0, 0), false, false));
    // Index 2 is absent from 0, 1, 3, so the solve stops with 84 and result() stays null. Callers
    // must test the pointer before they read a curve.
    EXPECT_EQ(gap.solve().code, 84);
    EXPECT_EQ(gap.result(), nullptr);
    CCurveSolver one;
    ccAddPoints(one, {Point(1, 2, 3)});
    EXPECT_EQ(one.solve().code, 86);
    CCurveSolver none;
    // No constraints counts as success, unlike the single point above, which is refused with 86.
    EXPECT_TRUE(none.solve().ok()) << "nothing to solve";
    CCurveSolver merged;
    merged.fitMethod = CCurveFitCubicInterpolation;
    // The two points are 1e-7 apart. The count check passes with two, then merging near-equal
    // points leaves one, so the failure is code 5 and not the 86 of a problem that starts with one
    // point.
    ccAddPoints(merged, {Point(0, 0, 0), Point(1e-7, 0, 0)});
    EXPECT_EQ(merged.solve().code, 5) << "one point left after merging";
}

TEST(CCurveSolve, DependentRowIsDroppedWithAWarning)
{
    CCurveSolver s;
    ccAddPoints(s, {Point(0, 0, 0), Point(1, 1, 0), Point(1, 1, 0), Point(2, 0, 0)});
    // The lock makes the solve keep the parameters set on the next line. Indices 1 and 2 share
    // both the parameter 0.5 and the point (1, 1, 0), so they yield the same equation twice, and
    // one can go without changing the curve.
    s.interpolationVectorLocked = true;
    s.problem.interpolation = {0.0, 0.5, 0.5, 1.0};
    const CCurveStatus st = s.solve();
    // Code 89 comes with severity 1 and still leaves a usable result, so a status code other than
    // zero doesn't by itself mean that there is no curve.
    EXPECT_EQ(st.code, 89);
    EXPECT_EQ(st.severity, 1);
    ASSERT_NE(s.result(), nullptr);
    EXPECT_LT((ccEval(*s.result(), 0.5) - Point(1, 1, 0)).length(), 1e-9);
}

TEST(CCurveSolve, TangentsAreMetAndCurvatureWithoutTangentIsIgnored)
{
    CCurveSolver s;
    ccAddPoints(s, {Point(0, 0, 0), Point(2, 1, 0), Point(4, 0, 0)});
    // The first flag is false, so this is a full tangent vector: the first derivative must equal
    // (1, 0, 0) in length as well as in direction, which the checks on d1 rely on.
    s.problem.add(new TangentConstraint(1, Vector(1, 0, 0), false, false, false));
    // Index 0 has a curvature but no tangent. The solver leaves such a curvature out, and the
    // plain problem below, identical except for this line, must give the same control points.
    s.problem.add(new CurvatureConstraint(0, Vector(0, 3, 0), false, false));
    ASSERT_TRUE(s.solve().ok());
    // The parameters were not set by the test. The solve fills them in, so they can be read only
    // after it.
    const Point d1 = ccEval(*s.result(), s.problem.interpolation[1], 1);
    EXPECT_NEAR(d1[0], 1.0, 1e-8);
    EXPECT_NEAR(d1[1], 0.0, 1e-8);
    CCurveSolver plain;
    ccAddPoints(plain, {Point(0, 0, 0), Point(2, 1, 0), Point(4, 0, 0)});
    plain.problem.add(new TangentConstraint(1, Vector(1, 0, 0), false, false, false));
    ASSERT_TRUE(plain.solve().ok());
    for (int i = 0; i < s.result()->getNumCVs(); ++i)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(s.result()->CV(i)[a], plain.result()->CV(i)[a], 1e-12);
}

TEST(CCurveSolve, CubicMatchesSciPysNaturalSpline)
{
    QLT_REQUIRE_NUMPY();
    CCurveSolver s;
    s.fitMethod = CCurveFitCubicInterpolation;
    ccAddPoints(s, {Point(0, 0, 0), Point(1, 2, 0), Point(3, 3, 1), Point(4, 1, 0), Point(6, 0, 2)});
    ASSERT_TRUE(s.solve().ok());
    // SciPy gets the solver's own parameters, so the comparison covers the spline itself and not
    // the way parameters are chosen. The points and sample positions in the script repeat those in
    // the C++ code, and both copies must change together.
    const kr::vector<double>& u = s.problem.interpolation;
    std::vector<double> uu(u.begin(), u.end());
    const std::string script =
        "import numpy as np\nfrom scipy.interpolate import make_interp_spline\nu=np.array(" + qlttest::list(uu) +
        ")\nP=np.array([[0,0,0],[1,2,0],[3,3,1],[4,1,0],[6,0,2]],dtype=float)\n"
        "sp=make_interp_spline(u,P,k=3,bc_type='natural')\n"
        "for x in [0.05,0.3,0.5,0.77,0.95]:\n"
        "    for v in sp(x): print(repr(float(v)))\n";
    const std::vector<double> ref = qlttest::run_python(script);
    // Five positions with three coordinates each, printed position by position: coordinate a at
    // position i is entry 3 * i + a, so y at 0.5 is ref[3 * 2 + 1] = ref[7].
    ASSERT_EQ(ref.size(), 15u);
    const double xs[] = {0.05, 0.3, 0.5, 0.77, 0.95};
    for (int i = 0; i < 5; ++i) {
        const Point p = ccEval(*s.result(), xs[i]);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(p[a], ref[static_cast<size_t>(3 * i + a)], 1e-9) << xs[i];
    }
}

} // namespace

namespace {

// The energy minimiser straight from its definition: with the knots of the
// result, the dense energy matrix Q and the constraint rows B P = C, the
// saddle system [2Q B^T; B 0] [P; l] = [2G; C] solved densely.
std::vector<Point> ccDenseEnergySolve(const CCurveSolver& s, const std::vector<Point>& pts,
                                      const std::vector<std::pair<int, Vector>>& tangents)
{
    // The solver must already hold a result, because the knots and the parameters are taken from
    // it. The two solutions can be compared point by point only on the same knots.
    const krNUX::nuxCompactSpline& r = *s.result();
    CCurveKnotVector k;
    k.degree = r.degree;
    // The compact spline numbers its knots from -degree, so for degree 5 the first one is
    // knot(-5). The knot vector built here counts from 0.
    for (int j = 0; j < r.getNumKnots(); ++j)
        k.append(r.knot(j - r.degree));
    const int p = k.degree, N = k.controlPointCount();
    QltMatrix Q;
    k.energyMatrix(s.problem.energy, Q);
    std::vector<std::vector<double>> B;
    std::vector<Point> C;
    // Adds one equation: the derivative of the given order at u equals rhs. Just the p + 1
    // functions of the span that holds u are nonzero there, in columns span - p to span. With into
    // set, the values are added to an existing row instead, and no new row or right side appears.
    auto row = [&](double u, int order, const Point& rhs, double sign = 1.0, std::vector<double>* into = nullptr) {
        QltMatrix d;
        const int span = k.findSpan(u);
        k.basisDerivatives(span, order, u, d);
        std::vector<double> b(static_cast<size_t>(N), 0.0);
        std::vector<double>& target = into ? *into : b;
        for (int l = 0; l <= p; ++l)
            target[static_cast<size_t>(span - p + l)] += sign * d(order, l);
        if (!into) {
            B.push_back(b);
            C.push_back(rhs);
        }
    };
    const kr::vector<double>& u = s.problem.interpolation;
    for (size_t i = 0; i < pts.size(); ++i)
        row(u[static_cast<int>(i)], 0, pts[i]);
    // A closed curve has to come back to its first point at u = 1, which takes one equation more
    // than there are points.
    if (s.closed)
        row(1.0, 0, pts[0]);
    for (const auto& t : tangents)
        row(u[t.first], 1, Point(t.second[0], t.second[1], t.second[2]));
    // For each order from 1 to p - 1, one row states that the derivative at 1 minus the derivative
    // at 0 is zero. The second call writes into the row just pushed, and since it pushes nothing
    // itself, the pointer to B.back() stays valid during the call.
    if (s.closed)
        for (int order = 1; order < p; ++order) {
            row(1.0, order, Point(0, 0, 0));
            row(0.0, order, Point(0, 0, 0), -1.0, &B.back());
        }
    // The unknowns are N control points and one multiplier per equation. Six open points with two
    // tangents give 25 spans, N = 30, R = 8 and T = 38. The block between multipliers stays zero
    // from SetZero.
    const int R = static_cast<int>(B.size()), T = N + R;
    QltMatrix K, rhs, X;
    K.Dimension(T, T);
    K.SetZero();
    rhs.Dimension(T, 3);
    rhs.SetZero();
    // Q scaled to entries of about 1 (with G) keeps the saddle system
    // balanced against the constraint rows; the minimiser is the same.
    double qs = 0.0;
    // The largest entry of Q becomes the divisor, so this helper needs an energy with at least one
    // entry that isn't zero.
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            qs = std::max(qs, std::fabs(Q(i, j)));
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            K(i, j) = 2.0 * Q(i, j) / qs;
    // g is the integral of basis function j, its support length over p + 1: a support of 0.24 at
    // degree 5 gives 0.04. Gravity enters through it linearly, and it is divided by qs just as Q
    // is, or the balance between the two would shift.
    for (int j = 0; j < N; ++j) {
        const double g = (k[j + p + 1] - k[j]) / (p + 1);
        for (int a = 0; a < 3; ++a)
            rhs(j, a) = 2.0 * s.gravity[a] * g / qs;
    }
    for (int r2 = 0; r2 < R; ++r2) {
        for (int j = 0; j < N; ++j) {
            K(N + r2, j) = B[static_cast<size_t>(r2)][static_cast<size_t>(j)];
            K(j, N + r2) = B[static_cast<size_t>(r2)][static_cast<size_t>(j)];
        }
        for (int a = 0; a < 3; ++a)
            rhs(N + r2, a) = C[static_cast<size_t>(r2)][a];
    }
    std::vector<Point> out;
    // A singular system returns an empty list, which the caller catches by comparing the size with
    // the number of control points.
    if (!Solve(K, rhs, X))
        return out;
    for (int j = 0; j < N; ++j)
        out.emplace_back(X(j, 0), X(j, 1), X(j, 2));
    return out;
}

} // namespace

// The banded reduction and solve of the energy method against the dense
// saddle system of the same minimiser: open with end tangents and gravity,
// closed (a long closed curve couples its ends too widely for a band), and
// long enough that the reduced system has hundreds of unknowns.
TEST(CCurveSolve, EnergyMethodMatchesTheDenseMinimiser)
{
    struct Case {
        int points;
        bool closed;
        bool tangents;
        Vector gravity;
    };
    // Sixty open points give 59 * 5 + 5 = 300 control points, and 60 points plus 2 tangents take
    // away 62, which leaves 238 unknowns.
    const Case cases[] = {{6, false, true, Vector(0, 0, 0)},
                          {9, false, true, Vector(0, -2.5, 0.5)},
                          {7, true, false, Vector(0, 0, 0)},
                          {5, true, false, Vector(1, 0, 0)},
                          {60, false, true, Vector(0, 0, 0)},
                          {40, true, false, Vector(0, 0, 0)}};
    for (const Case& c : cases) {
        CCurveSolver s;
        s.closed = c.closed;
        s.gravity = c.gravity;
        std::vector<Point> pts;
        for (int i = 0; i < c.points; ++i) {
            // The angle stays below 6, short of a full turn of about 6.28, so the last point of a
            // closed case doesn't coincide with the first.
            const double t = 6.0 * i / c.points;
            pts.emplace_back(c.closed ? 3 * std::cos(t) : i, c.closed ? 2 * std::sin(t) : 3 * std::sin(0.7 * i),
                             0.4 * std::cos(1.3 * i));
            s.problem.add(new ThroughConstraint(i, pts.back(), false, false));
        }
        std::vector<std::pair<int, Vector>> tangents;
        if (c.tangents) {
            tangents = {{0, Vector(2, 1, 0)}, {c.points - 1, Vector(1, -1, 0.5)}};
            for (const auto& t : tangents)
                s.problem.add(new TangentConstraint(t.first, t.second, false, false, false));
        }
        ASSERT_TRUE(s.solve().ok()) << c.points;
        const std::vector<Point> want = ccDenseEnergySolve(s, pts, tangents);
        ASSERT_EQ(static_cast<int>(want.size()), s.result()->getNumCVs()) << c.points;
        // Starting at 1 keeps the tolerance from shrinking below 1e-8 when the control points lie
        // near the origin.
        double scale = 1.0;
        for (const Point& w : want)
            scale = std::max(scale, (w - Point(0, 0, 0)).length());
        for (int i = 0; i < s.result()->getNumCVs(); ++i) {
            const double* cv = s.result()->CV(i);
            EXPECT_LT((Point(cv[0], cv[1], cv[2]) - want[static_cast<size_t>(i)]).length(), 1e-8 * scale)
                << c.points << " points, closed " << c.closed << ", control point " << i;
        }
    }
}

// Without any energy the reduced system is zero: the minimum-norm solve
// still gives a curve through the points.
TEST(CCurveSolve, ZeroEnergyFallsBackToTheMinimumNormSolve)
{
    const Point pts[] = {Point(0, 0, 0), Point(1, 2, 0), Point(3, 1, 1), Point(4, 0, 0)};
    CCurveSolver s;
    // Four points give 20 control points but only 4 equations, and with zero weights nothing picks
    // one among the remaining curves. The test therefore checks the points and not the control
    // points.
    s.problem.energy = {0.0, 0.0, 0.0, 0.0};
    ccAddPoints(s, {pts[0], pts[1], pts[2], pts[3]});
    ASSERT_TRUE(s.solve().ok());
    for (int i = 0; i < 4; ++i)
        EXPECT_LT((ccEval(*s.result(), s.problem.interpolation[i]) - pts[i]).length(), 1e-9) << i;
}

namespace {

// A solve's knots and control points, or empty on failure.
std::vector<double> ccSolveFlat(int L, bool closed, const Vector& gravity)
{
    CCurveSolver s;
    s.closed = closed;
    s.gravity = gravity;
    for (int i = 0; i < L; ++i)
        s.problem.add(new ThroughConstraint(i, Point(i, 3.0 * std::sin(0.4 * i), 0.5 * std::cos(0.3 * i)), false, false));
    if (!closed) {
        s.problem.add(new TangentConstraint(0, Vector(1, 0, 0), false, false, false));
        s.problem.add(new TangentConstraint(L - 1, Vector(0, 1, 0), false, false, false));
    }
    // Knots come first, then x, y, z of each control point. Five open points give 25 control
    // points and 31 knots, so 31 + 75 = 106 numbers.
    std::vector<double> out;
    if (!s.solve().ok() || !s.result())
        return out;
    const krNUX::nuxCompactSpline& c = *s.result();
    for (int j = 0; j < c.getNumKnots(); ++j)
        out.push_back(c.knot(j - c.degree));
    for (int i = 0; i < c.getNumCVs(); ++i)
        for (int a = 0; a < 3; ++a)
            out.push_back(c.CV(i)[a]);
    return out;
}

} // namespace

// The energy solve keeps its working storage between solves: problems of
// other sizes, with and without gravity, solved alternately must each give
// what a thread that never solved anything before gives, bit for bit.
TEST(CCurveSolve, KeptWorkingStorageCarriesNothingBetweenSolves)
{
    struct Case {
        int L;
        bool closed;
        Vector gravity;
    };
    // Sizes rise and fall, so a small problem runs right after the largest one, and values left
    // over from 60 points would show in the solve of 5.
    const Case cases[] = {{60, false, Vector(0, 0, -0.5)}, {5, false, Vector(0, 0, 0)}, {12, true, Vector(0, 0, 0)},
                          {30, true, Vector(0.2, 0, 0)}};
    std::vector<std::vector<double>> fresh;
    for (const Case& c : cases) {
        std::vector<double> r;
        // A new thread per case provides the unused storage for the reference. The join must come
        // before r is read, because the thread writes to it by reference.
        std::thread t([&] { r = ccSolveFlat(c.L, c.closed, c.gravity); });
        t.join();
        ASSERT_FALSE(r.empty()) << c.L;
        fresh.push_back(r);
    }
    // From the second round on, the first case follows the last, so that change of size and
    // closure is covered too. The comparison is exact, with no tolerance.
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < std::size(cases); ++i) {
            const std::vector<double> r = ccSolveFlat(cases[i].L, cases[i].closed, cases[i].gravity);
            ASSERT_EQ(r.size(), fresh[i].size()) << i;
            for (size_t j = 0; j < r.size(); ++j)
                ASSERT_EQ(r[j], fresh[i][j]) << "case " << i << " round " << round << " entry " << j;
        }
}
