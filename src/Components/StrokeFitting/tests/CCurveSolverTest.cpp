// The constrained-curve solve: its four methods, closed curves, index and
// count checks, dependent rows, and the cubic against SciPy's natural spline.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/CCurveSolver.h"
#include "StrokeTestUtil.h"

using namespace TolvaneCM;
using krLinear::Point;
using krLinear::Vector;

namespace {

void ccAddPoints(CCurveSolver& s, std::initializer_list<Point> pts)
{
    int i = 0;
    for (const Point& p : pts)
        s.problem.add(new ThroughConstraint(i++, p, false, false));
}

Point ccEval(const krNUX::nuxCompactSpline& s, double u, int deriv = 0)
{
    double r[5][3];
    double* out[5] = {r[0], r[1], r[2], r[3], r[4]};
    s.eval_n(u, false, out, deriv);
    return Point(r[deriv][0], r[deriv][1], r[deriv][2]);
}

TEST(CCurveSolve, TwoPointsByInterpolationAndByEnergy)
{
    CCurveSolver lin;
    lin.fitMethod = CCurveFitChordInterpolation;
    ccAddPoints(lin, {Point(0, 0, 0), Point(3, 4, 0)});
    ASSERT_TRUE(lin.solve().ok());
    ASSERT_NE(lin.result(), nullptr);
    EXPECT_EQ(lin.result()->degree, 1);
    EXPECT_LT((ccEval(*lin.result(), 1.0) - Point(3, 4, 0)).length(), 1e-12);
    EXPECT_LT((ccEval(*lin.result(), 0.0) - Point(0, 0, 0)).length(), 1e-12);

    CCurveSolver fair;
    ccAddPoints(fair, {Point(0, 0, 0), Point(3, 4, 0)});
    ASSERT_TRUE(fair.solve().ok());
    const krNUX::nuxCompactSpline& s = *fair.result();
    EXPECT_EQ(s.degree, 5);
    EXPECT_EQ(s.numSpans, 5);
    EXPECT_EQ(s.getNumCVs(), 10);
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
    EXPECT_EQ(c.numSpans, 15);
    EXPECT_EQ(c.getNumCVs(), 20);
    EXPECT_LT((ccEval(c, 0.0) - ccEval(c, 1.0)).length(), 1e-9);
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
    EXPECT_EQ(gap.solve().code, 84);
    EXPECT_EQ(gap.result(), nullptr);
    CCurveSolver one;
    ccAddPoints(one, {Point(1, 2, 3)});
    EXPECT_EQ(one.solve().code, 86);
    CCurveSolver none;
    EXPECT_TRUE(none.solve().ok()) << "nothing to solve";
    CCurveSolver merged;
    merged.fitMethod = CCurveFitCubicInterpolation;
    ccAddPoints(merged, {Point(0, 0, 0), Point(1e-7, 0, 0)});
    EXPECT_EQ(merged.solve().code, 5) << "one point left after merging";
}

TEST(CCurveSolve, DependentRowIsDroppedWithAWarning)
{
    CCurveSolver s;
    ccAddPoints(s, {Point(0, 0, 0), Point(1, 1, 0), Point(1, 1, 0), Point(2, 0, 0)});
    s.interpolationVectorLocked = true;
    s.problem.interpolation = {0.0, 0.5, 0.5, 1.0};
    const CCurveStatus st = s.solve();
    EXPECT_EQ(st.code, 89);
    EXPECT_EQ(st.severity, 1);
    ASSERT_NE(s.result(), nullptr);
    EXPECT_LT((ccEval(*s.result(), 0.5) - Point(1, 1, 0)).length(), 1e-9);
}

TEST(CCurveSolve, TangentsAreMetAndCurvatureWithoutTangentIsIgnored)
{
    CCurveSolver s;
    ccAddPoints(s, {Point(0, 0, 0), Point(2, 1, 0), Point(4, 0, 0)});
    s.problem.add(new TangentConstraint(1, Vector(1, 0, 0), false, false, false));
    s.problem.add(new CurvatureConstraint(0, Vector(0, 3, 0), false, false));
    ASSERT_TRUE(s.solve().ok());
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
    const kr::vector<double>& u = s.problem.interpolation;
    std::vector<double> uu(u.begin(), u.end());
    const std::string script =
        "import numpy as np\nfrom scipy.interpolate import make_interp_spline\nu=np.array(" + qlttest::list(uu) +
        ")\nP=np.array([[0,0,0],[1,2,0],[3,3,1],[4,1,0],[6,0,2]],dtype=float)\n"
        "sp=make_interp_spline(u,P,k=3,bc_type='natural')\n"
        "for x in [0.05,0.3,0.5,0.77,0.95]:\n"
        "    for v in sp(x): print(repr(float(v)))\n";
    const std::vector<double> ref = qlttest::run_python(script);
    ASSERT_EQ(ref.size(), 15u);
    const double xs[] = {0.05, 0.3, 0.5, 0.77, 0.95};
    for (int i = 0; i < 5; ++i) {
        const Point p = ccEval(*s.result(), xs[i]);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(p[a], ref[static_cast<size_t>(3 * i + a)], 1e-9) << xs[i];
    }
}

} // namespace
