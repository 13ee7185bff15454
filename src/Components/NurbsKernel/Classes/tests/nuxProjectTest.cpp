// Bracketing and Brent's method for projections onto compact splines.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/Classes/nuxProject.h"

using namespace krNUX;

namespace {

// Turns a plain function into an evaluator and counts the calls; only lambdas without captures fit
// the pointer.
class Fn : public nuxCompactSplineProjectEvaluator {
public:
    explicit Fn(double (*f)(double)) : m_f(f) {}
    double evaluate(double t) const override
    {
        ++calls;
        return m_f(t);
    }
    mutable int calls = 0;

private:
    double (*m_f)(double);
};

} // namespace

TEST(SplineProjection, BrentFindsTheRoot)
{
    Fn f([](double t) { return std::cos(t); });
    int status = -1;
    const double r = evalSplineProjectionBrents(f, 0.0, 3.0, 1e-14, status);
    EXPECT_EQ(status, 0);
    // The signs at 0 and 3 differ, and the only root between them is pi / 2.
    EXPECT_NEAR(r, M_PI / 2, 1e-13);
    Fn g([](double t) { return t * t * t - 2; });
    EXPECT_NEAR(evalSplineProjectionBrents(g, 0.0, 2.0, 1e-15, status), std::cbrt(2.0), 1e-14);
}

TEST(SplineProjection, EndsAndSignsDecideEarly)
{
    Fn f([](double t) { return t - 1.0; });
    int status = -1;
    // At this end the value is 1e-12, within the tolerance 1e-9, so the end comes back unchanged.
    EXPECT_EQ(evalSplineProjectionBrents(f, 1.0 + 1e-12, 5.0, 1e-9, status), 1.0 + 1e-12);
    EXPECT_EQ(status, 0);
    // The values 1 and 4 have the same sign: status 1, and the upper end is returned.
    EXPECT_EQ(evalSplineProjectionBrents(f, 2.0, 5.0, 1e-9, status), 5.0);
    EXPECT_EQ(status, 1);
}

TEST(SplineProjection, BracketWidensOrGivesUp)
{
    Fn f([](double t) { return t - 10.0; });
    double a = 0.0, b = 1.0;
    int status = -1;
    evalSplineProjectionDomain(f, a, b, status);
    EXPECT_EQ(status, 0);
    // a and b were moved in place.
    EXPECT_LT(f.evaluate(a) * f.evaluate(b), 0.0);
    Fn never([](double t) { return 1.0 + t * t; });
    a = 0.0, b = 1.0;
    evalSplineProjectionDomain(never, a, b, status);
    EXPECT_EQ(status, 1);
    // Two calls for the ends, then fifty more before it gives up.
    EXPECT_EQ(never.calls, 2 + 50);
}
