// The constrained-curve object: additions and queued requests with their
// codes, deletions that renumber, single-point problems, read-back of
// tangents and curvatures, inserts, copies and the one-call stroke fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/ConstrainedCurveAPI.h"

using namespace TolvaneCM;
using krLinear::Point;
using krLinear::Vector;

namespace {

// Evaluates the position alone: with order 0, eval_n needs a single output row. The parameter is
// passed through unclamped.
Point apiEval(const krNUX::nuxCompactSpline& s, double u)
{
    double r[1][3];
    double* out[1] = {r[0]};
    s.eval_n(u, false, out, 0);
    return Point(r[0][0], r[0][1], r[0][2]);
}

// The points take the next free indices in list order. An ASSERT needs a function returning void,
// and when it fails it leaves this helper only, so the calling test goes on.
void apiAddPoints(ConstrainedCurveAPI& api, std::initializer_list<Point> pts)
{
    for (const Point& p : pts)
        ASSERT_TRUE(api.addThroughPnt(p));
}

// Order 0 at an index is its through point. The cast result is used without a check, so the index
// must exist. The point comes back by value and stays valid when a later solve replaces or
// renumbers constraints.
Point apiPoint(const ConstrainedCurveAPI& api, int i)
{
    return dynamic_cast<const ThroughConstraint*>(api.getConstraint(i, 0))->GetPoint();
}

// The smallest distance from p to the curve: sampled, then narrowed
// around the nearest sample.
double apiDistance(const krNUX::nuxCompactSpline& s, const Point& p)
{
    const int n = 2000;
    int best = 0;
    for (int i = 1; i <= n; ++i)
        if ((apiEval(s, double(i) / n) - p).length() < (apiEval(s, double(best) / n) - p).length())
            best = i;
    // The search window reaches one sample to either side of the best one, cut off at the ends of
    // the curve. For best = 0 it is [0, 0.0005].
    double lo = std::max(0.0, (best - 1.0) / n), hi = std::min(1.0, (best + 1.0) / n);
    // Each pass drops the third next to the worse of the two inner points, which assumes a single
    // minimum inside the window. After 100 passes the width has shrunk by (2/3)^100, far below
    // what a double resolves here.
    for (int k = 0; k < 100; ++k) {
        const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        if ((apiEval(s, a) - p).length() < (apiEval(s, b) - p).length())
            hi = b;
        else
            lo = a;
    }
    return (apiEval(s, 0.5 * (lo + hi)) - p).length();
}

} // namespace

TEST(ConstrainedCurveAPI, AdditionsAndRequestsReportTheirCodes)
{
    ConstrainedCurveAPI api;
    apiAddPoints(api, {Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0), Point(3, 1, 0)});
    EXPECT_EQ(api.getMaxIndex(), 3);
    ASSERT_TRUE(api.addTangentConstraint(1, Vector(1, 0, 0), true));
    // Index 1 already has a constraint of order 1. The second one is refused with 81 even though
    // it isn't a direction, and the checks below confirm that the first stays as it was.
    EXPECT_FALSE(api.addTangentConstraint(1, Vector(0, 1, 0), false));
    EXPECT_EQ(api.lastStatus().code, 81);
    const auto* t = dynamic_cast<const TangentConstraint*>(api.getConstraint(1, 1));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetType(), Constraint::CT_TANGENT_DIRECTION);
    EXPECT_EQ(t->GetTangent(), Vector(1, 0, 0));
    EXPECT_EQ(api.getMaxOrder(1), 1);
    // An index without constraints reports -1, which keeps it apart from 0, an index with just a
    // through point.
    EXPECT_EQ(api.getMaxOrder(7), -1);
    EXPECT_FALSE(api.addTangentConstraint(9, Vector(1, 0, 0), true)); // beyond the last index

    // Deleting what does not exist changes nothing.
    EXPECT_FALSE(api.deleteConstraint(2, 1));
    // Code 83 means that there is nothing under that key, and the request isn't queued. A repeated
    // request for an existing key gets 82 instead.
    EXPECT_EQ(api.lastStatus().code, 83);
    EXPECT_EQ(api.getFirstPendingConstraint(), nullptr);

    // A second change of one key before the solve is dropped.
    ASSERT_TRUE(api.modifyThroughPnt(3, Point(3, 2, 0)));
    EXPECT_FALSE(api.modifyThroughPnt(3, Point(9, 9, 9)));
    EXPECT_EQ(api.lastStatus().code, 82);
    int pending = 0;
    // The position of the walk lives in the object, so getFirstPendingConstraint must be called
    // before getNextPendingConstraint. Null ends the walk.
    for (const Constraint* c = api.getFirstPendingConstraint(); c; c = api.getNextPendingConstraint())
        ++pending;
    EXPECT_EQ(pending, 1);
    krNUX::nuxCompactSpline out;
    // The solve carries out the queued change: afterwards the stored point and the curve's end
    // both lie at (3, 2, 0), and the queue is empty.
    ASSERT_TRUE(api.solve(out, false));
    EXPECT_LT((apiPoint(api, 3) - Point(3, 2, 0)).length(), 1e-12);
    EXPECT_LT((apiEval(out, 1.0) - Point(3, 2, 0)).length(), 1e-9);
    EXPECT_EQ(api.getFirstPendingConstraint(), nullptr);
    int total = 0;
    for (const Constraint* c = api.getFirstConstraint(); c; c = api.getNextConstraint())
        ++total;
    // Four points and the one accepted tangent.
    EXPECT_EQ(total, 5);
}

TEST(ConstrainedCurveAPI, DeletingAThroughPointRenumbersTheRest)
{
    ConstrainedCurveAPI api;
    apiAddPoints(api, {Point(0, 0, 0), Point(1, 2, 0), Point(2, 0, 0), Point(3, 1, 0)});
    api.addTangentConstraint(1, Vector(1, 0, 0), true);
    api.addTangentConstraint(3, Vector(0, 1, 0), false);
    ASSERT_TRUE(api.deleteConstraint(1, 0));
    // Both deletions name index 1 as it was before any change. Renumbering waits for the solve, so
    // the first request doesn't shift the index used by the second.
    ASSERT_TRUE(api.deleteConstraint(1, 1));
    EXPECT_FALSE(api.deleteConstraint(1, 0));
    EXPECT_EQ(api.lastStatus().code, 82);
    krNUX::nuxCompactSpline out;
    ASSERT_TRUE(api.solve(out, false));
    EXPECT_EQ(api.getMaxIndex(), 2);
    EXPECT_EQ(apiPoint(api, 1), Point(2, 0, 0));
    EXPECT_EQ(apiPoint(api, 2), Point(3, 1, 0));
    // The tangent of old index 1 was deleted, while the one of old index 3 moved down to 2
    // together with its point.
    EXPECT_FALSE(api.hasTangent(1));
    EXPECT_TRUE(api.hasTangent(2));
    EXPECT_EQ(api.getInterpolationVectorSize(), 3);
    EXPECT_LT(apiDistance(out, Point(2, 0, 0)), 1e-6);
}

TEST(ConstrainedCurveAPI, InterpolationVectorAndSettings)
{
    ConstrainedCurveAPI api;
    const double one[1] = {0.5};
    // A single parameter can't span a curve and is refused. Three are accepted here although no
    // points have been added yet.
    EXPECT_FALSE(api.setInterpolationVector(1, one));
    const double two[3] = {0.0, 0.25, 1.0};
    EXPECT_TRUE(api.setInterpolationVector(3, two));
    double back[3] = {};
    api.getInterpolationVector(back);
    EXPECT_EQ(back[1], 0.25);
    api.lockInterpolationVector();
    EXPECT_TRUE(api.isInterpolationVectorLocked());
    api.unlockInterpolationVector();
    EXPECT_FALSE(api.isInterpolationVectorLocked());
    EXPECT_EQ(api.getEnergyCoefficientsSize(), 4);
    const double w[2] = {1.0, 2.0};
    api.setEnergyCoefficients(2, w);
    EXPECT_EQ(api.getEnergyCoefficientsSize(), 2);
}

TEST(ConstrainedCurveAPI, SinglePointProblems)
{
    ConstrainedCurveAPI api;
    krNUX::nuxCompactSpline out(1, 1, 0, 3, false);
    // The 42 is a marker: if it survives the failed solve, the caller's curve was left untouched.
    out.CV(0)[0] = 42.0;
    ASSERT_TRUE(api.addThroughPnt(Point(1, 1, 1)));
    EXPECT_FALSE(api.solve(out, false));
    EXPECT_EQ(api.lastStatus().code, 86);
    EXPECT_EQ(out.CV(0)[0], 42.0);

    // A change to the only point applies at once instead of staying pending.
    ASSERT_TRUE(api.modifyThroughPnt(0, Point(2, 2, 2)));
    // The solve still fails with one point, yet the queue is empty and the stored point has moved,
    // so a failed solve can change the problem.
    EXPECT_FALSE(api.solve(out, false));
    EXPECT_EQ(api.getFirstPendingConstraint(), nullptr);
    EXPECT_EQ(apiPoint(api, 0), Point(2, 2, 2));
    ASSERT_TRUE(api.addThroughPnt(Point(5, 2, 2)));
    ASSERT_TRUE(api.solve(out, false));
    EXPECT_LT((apiEval(out, 0.0) - Point(2, 2, 2)).length(), 1e-9);

    // An empty problem hands out an empty curve.
    ConstrainedCurveAPI empty;
    // Success with nothing to solve replaces the curve from the previous solve with one that has
    // no control points.
    EXPECT_TRUE(empty.solve(out, false));
    EXPECT_EQ(out.getNumCVs(), 0);
}

TEST(ConstrainedCurveAPI, DraggedPointCarriesTheFloatingOnes)
{
    ConstrainedCurveAPI api;
    apiAddPoints(api, {Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0), Point(3, 0, 0), Point(4, 0, 0)});
    krNUX::nuxCompactSpline out;
    ASSERT_TRUE(api.solve(out, false));
    // Floating is set directly on the stored constraints, which getConstraint hands out as const.
    // The end points 0 and 4 stay fixed.
    for (int i = 1; i <= 3; ++i)
        const_cast<Constraint*>(api.getConstraint(i, 0))->SetFloating(true);
    ASSERT_TRUE(api.modifyThroughPnt(2, Point(2, 1, 0)));
    ASSERT_TRUE(api.solve(out, false));
    EXPECT_EQ(apiPoint(api, 0), Point(0, 0, 0));
    EXPECT_EQ(apiPoint(api, 4), Point(4, 0, 0));
    // Only point 2 is moved, by 1 in y. Its floating neighbours must follow by more than 0.2,
    // while the fixed ends stay exactly in place.
    EXPECT_GT(apiPoint(api, 1)[1], 0.2);
    EXPECT_GT(apiPoint(api, 3)[1], 0.2);
    for (int i = 0; i <= 4; ++i)
        EXPECT_LT(apiDistance(out, apiPoint(api, i)), 1e-6) << i;
}

TEST(ConstrainedCurveAPI, TangentsAndCurvaturesReadFromTheCurve)
{
    ConstrainedCurveAPI api;
    Vector t;
    // The points lie on a circle of radius 2 with index 1 at the top, so there the tangent runs
    // along x and the curvature should be near 1 / 2 and point down. The curve only approximates
    // the circle, hence the wide 0.1.
    apiAddPoints(api, {Point(2, 0, 0), Point(0, 2, 0), Point(-2, 0, 0), Point(0, -2, 0)});
    EXPECT_FALSE(api.computeTangent(1, t)); // nothing solved yet
    // Without a vector, the tangent is read from the solved curve, so this call can't succeed
    // before a solve.
    EXPECT_FALSE(api.addTangentConstraint(1));
    api.setClosed(true);
    krNUX::nuxCompactSpline out;
    ASSERT_TRUE(api.solve(out, false));
    ASSERT_TRUE(api.computeTangent(1, t));
    EXPECT_LT(std::fabs(t[1]), 0.05 * t.length()); // along -x at the top
    EXPECT_LT(t[0], 0.0);
    Vector k;
    ASSERT_TRUE(api.computeCurvature(1, k));
    EXPECT_LT(k[1], 0.0); // towards the centre
    EXPECT_NEAR(k.length(), 0.5, 0.1);

    // Adding a curvature also creates a tangent at that index when it has none, since the solver
    // ignores a curvature without a tangent. Both come out floating.
    ASSERT_TRUE(api.addCurvatureConstraint(1));
    const Constraint* tc = api.getConstraint(1, 1);
    const Constraint* kc = api.getConstraint(1, 2);
    ASSERT_NE(tc, nullptr);
    ASSERT_NE(kc, nullptr);
    EXPECT_TRUE(tc->IsFloating());
    EXPECT_EQ(tc->GetType(), Constraint::CT_TANGENT_DIRECTION);
    EXPECT_TRUE(kc->IsFloating());
    EXPECT_EQ(api.getMaxOrder(1), 2);
    Vector k2;
    ASSERT_TRUE(api.computeCurvature(1, k2));
    // Exact equality: once a curvature constraint exists, the value read back is the stored
    // normal.
    EXPECT_EQ(k2, dynamic_cast<const CurvatureConstraint*>(kc)->GetNormal());
    EXPECT_TRUE(api.solve(out, false));
}

TEST(ConstrainedCurveAPI, InsertAtMovesLaterIndicesUp)
{
    ConstrainedCurveAPI api;
    apiAddPoints(api, {Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0)});
    api.addTangentConstraint(2, Vector(1, 0, 0), false);
    krNUX::nuxCompactSpline out;
    int index = -1;
    // Inserting takes the new point from the current curve, so it fails before the first solve and
    // index stays unused.
    EXPECT_FALSE(api.insertAt(0.7, 0, index));
    ASSERT_TRUE(api.solve(out, false));
    double u[3];
    api.getInterpolationVector(u);
    // Halfway between the parameters of points 1 and 2, so the new point takes index 2 and the old
    // point 2 moves to 3 with its tangent.
    const double at = 0.5 * (u[1] + u[2]);
    const Point expected = apiEval(out, at);
    ASSERT_TRUE(api.insertAt(at, 1, index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(api.getMaxIndex(), 3);
    EXPECT_EQ(apiPoint(api, 3), Point(2, 0, 0));
    EXPECT_TRUE(api.hasTangent(3));
    // Order 1 asks for a tangent along with the point, so index 2 has one as well.
    EXPECT_TRUE(api.hasTangent(2));
    EXPECT_TRUE(api.getConstraint(2, 0)->IsFloating());
    EXPECT_LT((apiPoint(api, 2) - expected).length(), 1e-12);
    // The old vector held three parameters for what are now four points, so it is emptied, and the
    // next solve has to build a new one.
    EXPECT_EQ(api.getInterpolationVectorSize(), 0);
    EXPECT_TRUE(api.solve(out, false));
}

TEST(ConstrainedCurveAPI, CopiesOwnTheirProblemAndSwapExchangesIt)
{
    ConstrainedCurveAPI a;
    apiAddPoints(a, {Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0)});
    krNUX::nuxCompactSpline out;
    ASSERT_TRUE(a.solve(out, false));
    ConstrainedCurveAPI b(a);
    // The copy takes over the constraints but not the solved curve, so it has no control points
    // until it is solved itself.
    EXPECT_EQ(b.getNumCurveControlPnts(), 0);
    ASSERT_TRUE(a.modifyThroughPnt(1, Point(1, 5, 0)));
    ASSERT_TRUE(a.solve(out, false));
    EXPECT_EQ(apiPoint(b, 1), Point(1, 1, 0));
    ConstrainedCurveAPI c;
    c.setClosed(true);
    // The swap exchanges the closed flag along with the constraints: b ends up closed and empty,
    // with a maximum index of -1, and c open with three points.
    c.swap(b);
    EXPECT_TRUE(b.isClosed());
    EXPECT_EQ(b.getMaxIndex(), -1);
    EXPECT_EQ(c.getMaxIndex(), 2);
    EXPECT_FALSE(c.isClosed());
    kr::vector<Point> cps;
    a.getCurveControlPnts(cps);
    EXPECT_EQ(cps.size(), a.getNumCurveControlPnts());
    // The usual relation for splines: the number of knots is control points + degree + 1.
    EXPECT_EQ(a.getCurveKnotVectorSize(), cps.size() + a.getCurveDegree() + 1);
}

TEST(ConstrainedCurveAPI, StrokePointsFitInOneCall)
{
    kr::vector<Point> pts;
    for (int i = 0; i < 8; ++i)
        pts.append(Point(i, std::sin(0.7 * i), 0));
    krNUX::nuxCompactSpline out;
    ASSERT_TRUE(computeConstrainedCurveSpline(pts, false, out));
    EXPECT_EQ(out.degree, 5);
    // Eight open points have seven gaps of five spans each.
    EXPECT_EQ(out.numSpans, 35);
    for (int i = 0; i < pts.size(); ++i)
        EXPECT_LT(apiDistance(out, pts[i]), 1e-6) << i;
    kr::vector<Point> one{Point(0, 0, 0)};
    EXPECT_FALSE(computeConstrainedCurveSpline(one, false, out));
}
