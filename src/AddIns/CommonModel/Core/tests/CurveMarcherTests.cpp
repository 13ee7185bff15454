// Marching a parameter along a curve: step sizes, wrapping on closed
// curves, clamping on open ones, and projecting points by the short march
// with the kernel's closest point behind it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/CurveMarcher.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Core/tests/ConstrainedCurveFixture.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

using namespace epCommonModel;
using krLinear::Point;
using krLinear::Vector;

namespace {

// A degree 1 spline with one span on [0, 1]. The doubled knots at each end make it start at a and
// end at b, so the point at t is a + t(b - a) and the first derivative is b - a throughout. The
// expected steps are worked out from this.
krNUX::nuxCompactSpline line(const Point& a, const Point& b)
{
    krNUX::nuxCompactSpline s(1, 1, 0, 3, false);
    s.knot(-1) = s.knot(0) = 0;
    s.knot(1) = s.knot(2) = 1;
    for (int c = 0; c < 3; ++c) {
        s.CV(0)[c] = a[c];
        s.CV(1)[c] = b[c];
    }
    s.modified();
    return s;
}

// (2t, 4t(1 - t), 0) on [0, 1].
krNUX::nuxCompactSpline arch()
{
    // Degree 2 needs three equal knots at each end to reach its outer control points. The middle
    // one, (1, 2), is not on the curve: at t = 0.5 the curve passes through (1, 1).
    krNUX::nuxCompactSpline s(1, 2, 0, 3, false);
    for (int k = -2; k <= 0; ++k)
        s.knot(k) = 0;
    for (int k = 1; k <= 3; ++k)
        s.knot(k) = 1;
    const double cv[3][3] = {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}};
    for (int j = 0; j < 3; ++j)
        for (int c = 0; c < 3; ++c)
            s.CV(j)[c] = cv[j][c];
    s.modified();
    return s;
}

// A curve whose evaluations the test scripts; it records every parameter
// evaluated and every fallback to the closest point.
class ScriptedMarcher : public CurveMarcherBase {
public:
    // There is no spline to take the domain and step tolerance from, so both are set here by hand.
    ScriptedMarcher() : CurveMarcherBase(0.001, 1)
    {
        m_domain.set(0.0, 1.0, false);
        m_stepTolerance = 0.001;
    }
    // Must be set before anything is evaluated: calling an empty std::function throws.
    std::function<void(double, Point&, Vector&, Vector&)> curve;
    mutable std::vector<double> evaluated;
    mutable int fallbacks = 0;

    // Not recorded, so the evaluated list holds only the parameters at which derivatives were
    // asked for.
    void evalPoint(double t, Point& p) const override
    {
        Vector d1, d2;
        curve(t, p, d1, d2);
    }
    void evalDerivatives(double t, Point& p, Vector& d1, Vector& d2) const override
    {
        evaluated.push_back(t);
        curve(t, p, d1, d2);
    }
    bool startAtPoint(const Point&, double, double&) override { return false; }
    void getStartPoint(Point& p) const override { evalPoint(0.0, p); }
    void getEndPoint(Point& p) const override { evalPoint(1.0, p); }
    bool isPeriodic() const override { return false; }
    // Hands the fallback parameter back unchanged and reports failure. A test can then tell from t
    // and the counter that the march gave up and came here.
    bool closestPointWithin(const Point&, double fallback, double, double& t) const override
    {
        ++fallbacks;
        t = fallback;
        return false;
    }
};

// The constraint types are registered in the constructor, before a test can create an operator in
// the document.
struct MarchDoc : cmtest::CMDoc {
    MarchDoc()
    {
        cmtest::registerConstraints(false);
    }
    // Spreads n points evenly on a circle of radius 3. For n = 6 they are 60 degrees apart: (3,
    // 0), (1.5, 2.598) and so on. The operator is created in the document's group, so the returned
    // pointer is to be used only while the document lives.
    ConstrainedCurveOperator* ring(int n)
    {
        kr::Reference<ConstrainedCurveOperator> op = ConstrainedCurveOperator::create(group.get(), 6);
        for (int i = 0; i < n; ++i) {
            const double a = 6.283185307179586 * i / n;
            op->pushBackOutput(PointSequenceOperator::s_rolePoint,
                               Point3d::create(Point(3 * std::cos(a), 3 * std::sin(a), 0), group.get(), 6).get());
        }
        op->createResultCurve();
        op->setPeriodic(true);
        return op.get();
    }
};

}  // namespace

TEST(CurveMarcher, StepsOnStraightLinesFollowTheFirstDerivativeAlongX)
{
    struct Case {
        // For the first line the size is 0.2 * 4 = 0.8 and D1.x is 4, so the step is 0.8 / 4 =
        // 0.2. For the third the size is about 2 and D1.x is 0.1, and a step of 20 would leave [0,
        // 1], so the small fixed step is used.
        Point a, b;
        double step;  // expected first step from the start
    };
    // size is 0.2 of the diagonal; the step tolerance is 0.001 of [0, 1].
    const Case cases[] = {
        {Point(0, 0, 0), Point(4, 0, 0), 0.2},      // size / |D1.x|
        {Point(0, 0, 0), Point(0, 5, 0), 0.01},     // no x speed: ten step tolerances
        {Point(0, 0, 0), Point(0.1, 10, 0), 0.01},  // size / |D1.x| past the domain
    };
    for (const Case& c : cases) {
        krNUX::nuxCompactSpline s = line(c.a, c.b);
        CurveMarcher m(&s, 0.001, 1);
        EXPECT_DOUBLE_EQ(m.stepTolerance(), 0.001);
        EXPECT_DOUBLE_EQ(m.size(), 0.2 * (c.b - c.a).length());
        const double start = m.resetToStart();
        EXPECT_DOUBLE_EQ(start, 0.01);
        EXPECT_NEAR(m.advance() - start, c.step, 1e-12) << c.b[0] << " " << c.b[1];
        EXPECT_FALSE(m.isPeriodic());
    }
}

TEST(CurveMarcher, AnOpenCurveClampsAtTheEndItHeadsFor)
{
    krNUX::nuxCompactSpline s = line(Point(0, 0, 0), Point(4, 0, 0));
    for (int direction : {1, -1}) {
        CurveMarcher m(&s, 0.001, direction);
        m.resetToStart();
        EXPECT_TRUE(m.isInsideDomain());
        double t = 0;
        // Going forward from 0.01 in steps of 0.2, the fifth advance would reach 1.01 and is
        // clamped to 1. The remaining ones must leave the parameter exactly on the bound.
        for (int i = 0; i < 10; ++i)
            t = m.advance();
        EXPECT_EQ(t, direction > 0 ? 1.0 : 0.0);
        EXPECT_EQ(m.current(), t);
        // The bound itself no longer counts as inside, which is how a caller can tell that an open
        // march is over.
        EXPECT_FALSE(m.isInsideDomain());
    }
}

TEST(CurveMarcher, APeriodicMarchWrapsAndCompletesItsLoopAfterOneTurn)
{
    MarchDoc d;
    ConstrainedCurveOperator* op = d.ring(6);
    // The operator has to be evaluated first, since the result curve's form is checked next and
    // the marcher then depends on the curve being periodic.
    ASSERT_TRUE(op->evaluate(nullptr));
    ASSERT_GT(op->getResultCurve()->getSpline().form, 0);
    CurveMarcher m(op, 0.001, 1);
    ASSERT_TRUE(m.isPeriodic());
    EXPECT_EQ(m.getOperator(), op);
    double lo = 0, hi = 0;
    m.getParamRange(lo, hi);
    const double start = m.resetToStart();
    double last = start;
    int steps = 0;
    bool wrapped = false;
    // The step limit keeps a march that never completes its loop from hanging the test.
    while (!m.hasCompletedLoop(start) && steps < 10000) {
        // advance returns the accumulated parameter, which keeps growing past hi, while current()
        // is the same position wrapped back into the range. Both are checked on each step.
        const double t = m.advance();
        ASSERT_GT(t, last);  // never clamped
        last = t;
        ASSERT_GE(m.current(), lo);
        ASSERT_LE(m.current(), hi);
        wrapped = wrapped || m.accumulated() > hi;
        ++steps;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_GT(steps, 6);
    // The loop counts as complete one step tolerance before the full period.
    EXPECT_GT(m.accumulated() - start, (hi - lo) - m.stepTolerance());
    // One turn: the march has just completed it, not gone on for another.
    EXPECT_LT(m.accumulated() - start, 1.5 * (hi - lo));
}

TEST(CurveMarcher, MarchToPointReturnsAtOnceWhenTheStartIsCloseEnough)
{
    ScriptedMarcher m;
    m.curve = [](double t, Point& p, Vector& d1, Vector& d2) {
        p = Point(t, 0, 0);
        d1 = Vector(1, 0, 0);
        d2 = Vector(0, 0, 0);
    };
    // Both outputs start with values the march must not leave behind, so the checks prove that
    // they were written.
    double t = -1;
    bool failed = true;
    EXPECT_TRUE(m.marchToPoint(Point(0.4, 0.0005, 0), 0.4, 0.001, t, failed));
    EXPECT_EQ(t, 0.4);
    EXPECT_FALSE(failed);
    // The point is 0.0005 away, inside the tolerance of 0.001. The single evaluation at the start
    // settles it, and t comes back exactly as given.
    EXPECT_EQ(m.evaluated.size(), 1u);
    EXPECT_EQ(m.fallbacks, 0);
}

TEST(CurveMarcher, MarchToPointGivesUpOnTheThirdClampAndFallsBack)
{
    // The distance to the point shrinks on every jump, but each jump leaves
    // the domain: 0.5 -> past 1 -> below 0 -> past 1.
    ScriptedMarcher m;
    m.curve = [](double t, Point& p, Vector& d1, Vector& d2) {
        // The distances are 3 at 0.5, 2 at 1.0 and 1 at 0.0, so progress never fails and only the
        // clamp count can end the march. The sign of s sets the way of the jump: negative goes up,
        // positive goes down.
        const double g = t < 0.25 ? 1.0 : (t < 0.75 ? 3.0 : 2.0);
        const double s = t < 0.25 ? -0.5 : (t < 0.75 ? -1.0 : 0.5);
        p = Point(g, 0, 0);
        d1 = Vector(1, 0, 0);
        d2 = Vector(s, 0, 0);
    };
    double t = -1;
    bool failed = false;
    EXPECT_FALSE(m.marchToPoint(Point(0, 0, 0), 0.5, 0.001, t, failed));
    EXPECT_TRUE(failed);
    // The third jump is clamped as well but not evaluated, so only three parameters are listed.
    EXPECT_EQ(m.evaluated, (std::vector<double>{0.5, 1.0, 0.0}));
    EXPECT_EQ(m.fallbacks, 1);
    EXPECT_EQ(t, 0.5);  // the fallback parameter
}

TEST(CurveMarcher, MarchToPointStopsWithoutProgressOrOnAPerpendicularAndAsksTheKernel)
{
    krNUX::nuxCompactSpline s = arch();
    // On the curve: the march or the kernel lands on the point's parameter.
    for (double start : {0.1, 0.6, 0.9}) {
        CurveMarcher m(&s, 1e-7, 1);
        Point target;
        // The target is (0.6, 0.84), exactly on the curve. The starts lie on both sides of 0.3 and
        // on both halves of the arch.
        m.evalPoint(0.3, target);
        double t = -1;
        bool failed = false;
        EXPECT_TRUE(m.marchToPoint(target, start, 1e-7, t, failed)) << start;
        EXPECT_NEAR(t, 0.3, 1e-5) << start;
    }
    // The top of the arch seen from above: V is perpendicular to D1 at the
    // start, so the kernel decides; the point is off the curve.
    CurveMarcher m(&s, 1e-3, 1);
    double t = -1;
    bool failed = false;
    // At t = 0.5 the curve is at (1, 1) with D1 = (2, 0, 0), and the vector to the point is (0, 2,
    // 0), so their product is zero. The point is 2 units away, far beyond the tolerance. The call
    // fails but still delivers the closest parameter.
    EXPECT_FALSE(m.marchToPoint(Point(1, 3, 0), 0.5, 1e-3, t, failed));
    EXPECT_TRUE(failed);
    EXPECT_NEAR(t, 0.5, 1e-6);
}

TEST(CurveMarcher, StartAtPointTakesTheClosestParameter)
{
    krNUX::nuxCompactSpline s = line(Point(0, 0, 0), Point(4, 0, 0));
    CurveMarcher m(&s, 0.001, 1);
    double t = -1;
    EXPECT_TRUE(m.startAtPoint(Point(1, 0.0001, 0), 0.001, t));
    EXPECT_NEAR(t, 0.25, 1e-9);
    // A start at a point seeds both the wrapped and the accumulated parameter, so a following
    // march counts its turn from here.
    EXPECT_EQ(m.current(), t);
    EXPECT_EQ(m.accumulated(), t);
    // One unit off the line is too far, so the result is false, yet t is still set to the closest
    // parameter, 2 / 4 = 0.5.
    EXPECT_FALSE(m.startAtPoint(Point(2, 1, 0), 0.001, t));
    EXPECT_NEAR(t, 0.5, 1e-9);
    Point a, b;
    m.getStartPoint(a);
    m.getEndPoint(b);
    EXPECT_EQ(a, Point(0, 0, 0));
    EXPECT_EQ(b, Point(4, 0, 0));
}

TEST(CurveMarcher, ComputeStepLimitsTheChordDeviation)
{
    krNUX::nuxCompactSpline s = line(Point(0, 0, 0), Point(4, 0, 0));
    CurveMarcher m(&s, 0.001, 1);  // size 0.8, length 1
    // 0.8 / 0.0005 = 1600 is far longer than the domain, and -1 tells the caller that there is no
    // usable step.
    EXPECT_EQ(m.computeStep(0, 0.0005, 0.01), -1.0);
    EXPECT_DOUBLE_EQ(m.computeStep(0, 4, 0.01), 0.2);
    // The speed alone would allow 0.8 / 4 = 0.2. With a second derivative of 8 the limit is 2 *
    // sqrt(0.0025) = 0.1, the smaller of the two. Over that step the chord deviates by 8 * 0.1 *
    // 0.1 / 8 = 0.01, just the allowed amount.
    EXPECT_DOUBLE_EQ(m.computeStep(8, 4, 0.01), 2 * std::sqrt(2 * 0.01 / 8));
    EXPECT_EQ(m.computeStep(0, 0.8, 0.01), -1.0);  // a whole domain
}

TEST(CurveMarcher, AMarcherOverACurveWithoutControlPointsMarchesNothing)
{
    // A default spline has no control points. The marcher can still be constructed over it, but it
    // reports itself invalid and refuses to start.
    krNUX::nuxCompactSpline empty;
    CurveMarcher m(&empty, 0.001, 1);
    EXPECT_FALSE(m.isValid());
    double t = 0;
    EXPECT_FALSE(m.startAtPoint(Point(1, 0, 0), 0.001, t));
}
