// The edit solve: single drags move the set rigidly, several requests move
// the rest along a smooth displacement, unchanged requests change nothing,
// and missing current constraints stop with their codes.
#include <gtest/gtest.h>

#include <cmath>

#include "StrokeFitting/CCurveEditSolve.h"
#include "StrokeFitting/CCurveSolver.h"

using namespace TolvaneCM;
using krLinear::Point;
using krLinear::Vector;

namespace {

// A set that owns its constraints.
struct EditSet {
    // Holds plain pointers that the destructor below releases, so whatever is added must come from
    // new and belong to no one else.
    ConstraintSet set;
    EditSet() = default;
    // A copy would hold the same pointers and delete them a second time.
    EditSet(const EditSet&) = delete;
    EditSet& operator=(const EditSet&) = delete;
    ~EditSet()
    {
        for (Constraint* c : set)
            delete c;
    }
    // The set refuses a second constraint with an equal key, which fails the test. The assertion
    // returns from this function only, and it needs the void return type.
    void add(Constraint* c) { ASSERT_TRUE(set.insert(c).second); }
    // Looks up by a temporary key with order 0. A point constraint must exist at the index, as the
    // result is dereferenced without a check; use at() where it may be missing.
    const ThroughConstraint& through(int i) const
    {
        Constraint key(i, 0);
        return *dynamic_cast<const ThroughConstraint*>(*set.find(&key));
    }
    // Order 0 finds the point, 1 the tangent and 2 the curvature at an index, with a null result
    // if there is none. The set keeps ownership of what is returned.
    Constraint* at(int i, int order) const
    {
        Constraint key(i, order);
        auto it = set.find(&key);
        return it == set.end() ? nullptr : *it;
    }
};

// A stride of 0 leaves all points floating, and testing it first avoids a modulo by zero. A stride
// of 4 over five points fixes 0 and 4.
void editAddPoints(EditSet& s, const kr::vector<Point>& pts, int fixedStride = 0)
{
    for (int i = 0; i < pts.size(); ++i) {
        const bool fixed = fixedStride > 0 && i % fixedStride == 0;
        s.add(new ThroughConstraint(i, pts[i], false, !fixed));
    }
}

// Uneven bends in a tilted plane, with z a tenth of x, so an error in any one coordinate shows up.
kr::vector<Point> editWave(int n)
{
    kr::vector<Point> p;
    for (int i = 0; i < n; ++i)
        p.append(Point(i, std::sin(0.8 * i), 0.1 * i));
    return p;
}

// Points on an ellipse with half axes 3 and 2. The last one stops a step short of the first
// instead of repeating it; closure is conveyed by the flag passed to editRun.
kr::vector<Point> editRing(int n)
{
    kr::vector<Point> p;
    for (int i = 0; i < n; ++i)
        p.append(Point(3 * std::cos(2 * M_PI * i / n), 2 * std::sin(2 * M_PI * i / n), 0));
    return p;
}

double editDist(const Point& a, const Point& b) { return (a - b).length(); }

// The requests are read only and the current set is changed in place, so the tests look for their
// results in the second argument.
CCurveStatus editRun(const EditSet& pending, EditSet& current, bool closed)
{
    return editSolveConstraints(pending.set, current.set, kr::vector<double>(), closed, 1e-6, 1e-6);
}

} // namespace

// One moved point with no other request carries the whole set along by the same vector. The
// tangent at the far end must survive unchanged, because a translation turns no direction.
TEST(CCurveEditSolve, OneDraggedPointTranslatesTheOpenCurve)
{
    EditSet cur, req;
    const kr::vector<Point> pts = editWave(5);
    editAddPoints(cur, pts);
    cur.add(new TangentConstraint(4, Vector(1, 0, 0), false, false, true));
    const Vector move(0.5, -1.0, 2.0);
    req.add(new ThroughConstraint(2, pts[2] + move, false, false));
    ASSERT_TRUE(editRun(req, cur, false).ok());
    for (int i = 0; i < 5; ++i)
        EXPECT_LT(editDist(cur.through(i).GetPoint(), pts[i] + move), 1e-12) << i;
    EXPECT_LT((dynamic_cast<TangentConstraint*>(cur.at(4, 1))->GetTangent() - Vector(1, 0, 0)).length(), 1e-12);
}

// With a tangent request at the dragged point, the motion is a rotation about that point followed
// by the move.
TEST(CCurveEditSolve, OneDraggedPointWithATurnedTangentMovesRigidly)
{
    EditSet cur, req;
    const kr::vector<Point> pts{Point(0, 0, 0), Point(1, 0, 0), Point(2, 1, 0)};
    editAddPoints(cur, pts);
    cur.add(new TangentConstraint(0, Vector(2, 0, 0), false, false, false));
    // Point 0 moves to (5, 5) and its tangent turns a quarter left.
    req.add(new ThroughConstraint(0, Point(5, 5, 0), false, false));
    req.add(new TangentConstraint(0, Vector(0, 2, 0), false, false, false));
    ASSERT_TRUE(editRun(req, cur, false).ok());
    EXPECT_LT(editDist(cur.through(0).GetPoint(), Point(5, 5, 0)), 1e-9);
    // Traced by hand: a quarter turn left takes (1, 0) to (0, 1), and the move to (5, 5) gives (5,
    // 6). In the same way (2, 1) becomes (-1, 2) and then (4, 7).
    EXPECT_LT(editDist(cur.through(1).GetPoint(), Point(5, 6, 0)), 1e-9);
    EXPECT_LT(editDist(cur.through(2).GetPoint(), Point(4, 7, 0)), 1e-9);
    EXPECT_LT((dynamic_cast<TangentConstraint*>(cur.at(0, 1))->GetTangent() - Vector(0, 2, 0)).length(), 1e-9);

    // A requested tangent at another index than the dragged point.
    EditSet cur2, req2;
    editAddPoints(cur2, pts);
    cur2.add(new TangentConstraint(2, Vector(1, 0, 0), false, false, false));
    req2.add(new ThroughConstraint(0, Point(5, 5, 0), false, false));
    req2.add(new TangentConstraint(2, Vector(0, 1, 0), false, false, false));
    // The current tangent exists at index 2, but the only dragged point is 0, so no rigid motion
    // is defined by the pair. This differs from the case below, where the tangent itself is absent
    // and the code is 83.
    EXPECT_EQ(editRun(req2, cur2, false).code, 85);
    // A requested tangent where no tangent exists yet.
    EditSet cur3, req3;
    editAddPoints(cur3, pts);
    req3.add(new ThroughConstraint(0, Point(5, 5, 0), false, false));
    req3.add(new TangentConstraint(0, Vector(0, 1, 0), false, false, false));
    EXPECT_EQ(editRun(req3, cur3, false).code, 83);
}

// The end points are requested at their present positions. That pins them and also makes three
// point requests, so the edit is no longer a single rigid drag.
TEST(CCurveEditSolve, DraggingTheMiddleOfFiveKeepsTheEnds)
{
    EditSet cur, req;
    const kr::vector<Point> pts{Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0), Point(3, 0, 0), Point(4, 0, 0)};
    editAddPoints(cur, pts, 4); // 0 and 4 fixed
    req.add(new ThroughConstraint(0, pts[0], false, false));
    req.add(new ThroughConstraint(2, Point(2, 1, 0), false, false));
    req.add(new ThroughConstraint(4, pts[4], false, false));
    ASSERT_TRUE(editRun(req, cur, false).ok());
    EXPECT_LT(editDist(cur.through(0).GetPoint(), pts[0]), 1e-12);
    EXPECT_LT(editDist(cur.through(4).GetPoint(), pts[4]), 1e-12);
    EXPECT_LT(editDist(cur.through(2).GetPoint(), Point(2, 1, 0)), 1e-12);
    // The neighbours follow part of the way and stay in order.
    const Point p1 = cur.through(1).GetPoint(), p3 = cur.through(3).GetPoint();
    // Only bounds are checked, since the exact share depends on the smooth displacement: the
    // neighbours must rise clearly, yet less than the dragged point's full 1.
    for (const Point& p : {p1, p3}) {
        EXPECT_GT(p[1], 0.2);
        EXPECT_LT(p[1], 1.0);
    }
    // Together these limits keep the order along x: point 1 between 0 and 2, point 3 between 2 and
    // 4.
    EXPECT_GT(p1[0], 0.0);
    EXPECT_LT(p1[0], 2.0);
    EXPECT_GT(p3[0], 2.0);
    EXPECT_LT(p3[0], 4.0);

    // The moved set solves into a curve through the new positions.
    CCurveSolver s;
    // Clones go to the solver because cur deletes its own constraints at the end of the test.
    for (const Constraint* c : cur.set)
        s.problem.add(c->Clone());
    ASSERT_TRUE(s.solve().ok());
    ASSERT_NE(s.result(), nullptr);
}

// The same translation requested at two points moves every point by it,
// open (with the ends extrapolated) and closed (rotated to the first request).
TEST(CCurveEditSolve, TwoEquallyMovedRequestsTranslateEverything)
{
    // The indices a and b are the two points that receive a move request; all the others have to
    // follow.
    struct Case {
        bool closed;
        int a, b;
    };
    // The open case leaves points 0, 4 and 5 outside the requested span, which exercises the
    // extrapolation at both ends. In the closed cases the remaining points lie on the two arcs
    // between the requests, and with requests at 1 and 4 one arc runs across the index wrap from 5
    // to 0.
    for (const Case& k : {Case{false, 1, 3}, Case{true, 4, 1}, Case{true, 0, 3}}) {
        EditSet cur, req;
        const kr::vector<Point> pts = k.closed ? editRing(6) : editWave(6);
        editAddPoints(cur, pts);
        cur.add(new TangentConstraint(2, Vector(1, 1, 0), false, false, true));
        const Vector move(0.25, 0.5, -0.75);
        req.add(new ThroughConstraint(k.a, pts[k.a] + move, false, false));
        req.add(new ThroughConstraint(k.b, pts[k.b] + move, false, false));
        ASSERT_TRUE(editRun(req, cur, k.closed).ok()) << k.closed << k.a;
        for (int i = 0; i < 6; ++i)
            EXPECT_LT(editDist(cur.through(i).GetPoint(), pts[i] + move), 1e-7) << k.closed << " " << i;
        // Nobody requests this tangent, and equal moves at both points contain no turn, so it has
        // to keep its value.
        EXPECT_LT((dynamic_cast<TangentConstraint*>(cur.at(2, 1))->GetTangent() - Vector(1, 1, 0)).length(), 1e-7);
    }
}

// Guards against drift: an edit that asks for what is already there must not disturb even the
// points that were not requested.
TEST(CCurveEditSolve, RequestingTheCurrentValuesChangesNothing)
{
    EditSet cur, req;
    const kr::vector<Point> pts = editWave(6);
    editAddPoints(cur, pts);
    cur.add(new TangentConstraint(3, Vector(1, 0.5, 0), true, false, true));
    cur.add(new CurvatureConstraint(3, Vector(-0.1, 0.2, 0), false, true));
    // Picks indices 0 and 3, which yields four requests: two points plus the tangent and the
    // curvature at 3. They are cloned so that each set deletes its own objects.
    for (const Constraint* c : cur.set)
        if (c->GetIndex() % 3 == 0)
            req.add(c->Clone());
    ASSERT_TRUE(editRun(req, cur, false).ok());
    // Compared by equality and not by a distance limit, unlike the tests that really move
    // something.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cur.through(i).GetPoint(), pts[i]) << i;
    EXPECT_EQ(dynamic_cast<TangentConstraint*>(cur.at(3, 1))->GetTangent(), Vector(1, 0.5, 0));
    EXPECT_EQ(dynamic_cast<CurvatureConstraint*>(cur.at(3, 2))->GetNormal(), Vector(-0.1, 0.2, 0));
}

// Both cases request two points, so they reach the checks with more than a single drag.
TEST(CCurveEditSolve, MissingCurrentConstraintsStopWithTheirCodes)
{
    const kr::vector<Point> pts = editWave(5);
    {
        // A curvature without a tangent at its point.
        EditSet cur, req;
        editAddPoints(cur, pts);
        cur.add(new CurvatureConstraint(2, Vector(0, 1, 0), false, false));
        req.add(new ThroughConstraint(0, pts[0], false, false));
        req.add(new ThroughConstraint(4, pts[4] + Vector(0, 1, 0), false, false));
        req.add(new CurvatureConstraint(2, Vector(0, 2, 0), false, false));
        // The current curvature at 2 is present and matches the request, so the missing tangent at
        // that point is what stops the solve.
        EXPECT_EQ(editRun(req, cur, false).code, 85);
    }
    {
        // A tangent request without a current tangent.
        EditSet cur, req;
        editAddPoints(cur, pts);
        req.add(new ThroughConstraint(0, pts[0], false, false));
        req.add(new ThroughConstraint(4, pts[4], false, false));
        req.add(new TangentConstraint(2, Vector(0, 1, 0), false, false, false));
        // The same code as for a single drag that requests an absent tangent.
        EXPECT_EQ(editRun(req, cur, false).code, 83);
    }
}

// A deletion request is a bare key constraint with an index, an order and the delete flag. The
// solve marks the matching current constraint but leaves it in the set, which is why the lookups
// below still find it.
TEST(CCurveEditSolve, DeletionsAreMarkedAndHoldTheirPoint)
{
    EditSet cur, req;
    const kr::vector<Point> pts = editWave(5);
    editAddPoints(cur, pts);
    cur.add(new TangentConstraint(1, Vector(1, 0, 0), false, false, true));
    req.add(new Constraint(Constraint::CT_KEY, 1, 0, true, false));
    req.add(new Constraint(Constraint::CT_KEY, 1, 1, true, false));
    req.add(new ThroughConstraint(3, pts[3] + Vector(0, 1, 0), false, false));
    ASSERT_TRUE(editRun(req, cur, false).ok());
    EXPECT_TRUE(cur.at(1, 0)->MarkedForDelete());
    EXPECT_TRUE(cur.at(1, 1)->MarkedForDelete());
    EXPECT_FALSE(cur.at(3, 0)->MarkedForDelete());
    // Though marked, point 1 acts as an anchor while point 3 moves up by 1.
    EXPECT_EQ(cur.through(1).GetPoint(), pts[1]);
    EXPECT_LT(editDist(cur.through(3).GetPoint(), pts[3] + Vector(0, 1, 0)), 1e-12);
    // Point 4 lies beyond the last request and must take more than half of point 3's move.
    EXPECT_GT(cur.through(4).GetPoint()[1], pts[4][1] + 0.5); // the free end follows
}

// All three requested points stay in place, so the 45 degree turn of the tangent at 2 is the only
// cause of movement.
TEST(CCurveEditSolve, ATurnedTangentBendsTheFloatingPoints)
{
    EditSet cur, req;
    const kr::vector<Point> pts{Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0), Point(3, 0, 0), Point(4, 0, 0)};
    editAddPoints(cur, pts, 4);
    cur.add(new TangentConstraint(2, Vector(4, 0, 0), false, false, false));
    cur.add(new CurvatureConstraint(2, Vector(0, 0.5, 0), false, true));
    req.add(new ThroughConstraint(0, pts[0], false, false));
    req.add(new ThroughConstraint(4, pts[4], false, false));
    // The point under a requested tangent stays where it is.
    req.add(new ThroughConstraint(2, pts[2], false, true));
    req.add(new TangentConstraint(2, Vector(4, 4, 0), false, false, false));
    ASSERT_TRUE(editRun(req, cur, false).ok());
    EXPECT_EQ(cur.through(0).GetPoint(), pts[0]);
    EXPECT_EQ(cur.through(4).GetPoint(), pts[4]);
    EXPECT_EQ(dynamic_cast<TangentConstraint*>(cur.at(2, 1))->GetTangent(), Vector(4, 4, 0));
    // The points near the turned tangent move; the curvature turns with it.
    EXPECT_GT((cur.through(1).GetPoint() - pts[1]).length(), 1e-3);
    EXPECT_GT((cur.through(3).GetPoint() - pts[3]).length(), 1e-3);
    // The old normal (0, 0.5, 0) turned left by 45 degrees points along (-1, 1, 0). That is
    // perpendicular to the new tangent and has a negative x, and only this direction is checked,
    // not the length.
    const Vector k = dynamic_cast<CurvatureConstraint*>(cur.at(2, 2))->GetNormal();
    EXPECT_NEAR(dot(k, Vector(1, 1, 0)), 0.0, 1e-9);
    EXPECT_LT(k[0], 0.0);
}
