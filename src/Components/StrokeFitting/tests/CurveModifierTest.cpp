// Dragging and smoothing planar polylines: pins, hinges, work zones, the
// matrix cache, failed solves and the banded system against SciPy.
#include <gtest/gtest.h>

#include <cmath>

#include "StrokeFitting/KCurveModifier2D.h"
#include "StrokeTestUtil.h"

using namespace TolvaneCM;
using krLinear::Point2;

namespace {

// Points on the x axis at unit spacing, so a vertex that did not move still has x equal to its
// index and y equal to 0.
kr::vector<Point2> modLine(int n)
{
    kr::vector<Point2> v;
    for (int i = 0; i < n; ++i)
        v.append(Point2(i, 0.0));
    return v;
}

// Greatest perpendicular distance of vertices a to b from the chord joining them, taken as cross
// product over chord length. For a chord from (0, 0) to (10, 5), the point (5, 0) gives 25 /
// 11.18, about 2.24. The two end vertices must differ, otherwise the length is zero.
double modChordError(const kr::vector<Point2>& p, int a, int b)
{
    double e = 0;
    const Point2 A = p[a], B = p[b];
    const double lx = B[0] - A[0], ly = B[1] - A[1], l = std::hypot(lx, ly);
    for (int i = a; i <= b; ++i)
        e = std::max(e, std::fabs((p[i][0] - A[0]) * ly - (p[i][1] - A[1]) * lx) / l);
    return e;
}

TEST(CurveDrag, PinsOnTheirPointsChangeNothing)
{
    KCurveData2D d;
    d.points = stroketest::wave2(12);
    d.pins[0] = d.points[0];
    // Half of 0.0001 away from its vertex: close enough that the solver must treat the pin as not
    // moved.
    d.pins[5] = Point2(d.points[5][0] + 0.00005, d.points[5][1]);
    const kr::vector<Point2> before = d.points;
    KCurveDragger2D drag;
    // Starts as true so that the false below has to be written by solve.
    bool changed = true;
    ASSERT_TRUE(drag.solve(d, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(d.points, before);
}

TEST(CurveDrag, HingeSplitsADraggedLineIntoStraightPieces)
{
    double err[2];
    // The same drag runs twice, first without and then with a hinge on the dragged vertex, and the
    // bend of each result is kept in err.
    for (int hinge = 0; hinge < 2; ++hinge) {
        KCurveData2D d;
        d.points = modLine(21);
        d.pins[0] = d.points[0];
        d.pins[20] = d.points[20];
        d.pins[10] = Point2(10, 5);
        if (hinge)
            d.hinges.insert(10);
        KCurveDragger2D drag;
        bool changed = false;
        ASSERT_TRUE(drag.solve(d, changed));
        ASSERT_TRUE(changed);
        // Pinned vertices are compared exactly: they must carry the pin's own coordinates, not a
        // solved approximation.
        EXPECT_EQ(d.points[10], Point2(10, 5));
        EXPECT_EQ(d.points[0], Point2(0, 0));
        err[hinge] = std::max(modChordError(d.points, 0, 10), modChordError(d.points, 10, 20));
    }
    EXPECT_GT(err[0], 0.5) << "without a hinge the line bends smoothly";
    EXPECT_LT(err[1], 0.05) << "with one it turns into two nearly straight pieces";
}

// The dragger's system (stiffness 1, stretch 0.001) with the pins moved to
// the right-hand side, solved in band form by SciPy.
TEST(CurveDrag, MatchesTheBandedSystemSolvedBySciPy)
{
    QLT_REQUIRE_NUMPY();
    const int n = 30;
    KCurveData2D d;
    d.points = stroketest::wave2(n);
    // The ends are pinned where they are, so the moved pin at 12 is the only cause of change.
    d.pins[0] = d.points[0];
    d.pins[n - 1] = d.points[n - 1];
    d.pins[12] = Point2(d.points[12][0] + 0.1, d.points[12][1] + 0.4);
    std::vector<double> px, py;
    for (const Point2& p : d.points) {
        px.push_back(p[0]);
        py.push_back(p[1]);
    }
    // B = A@P makes the undragged polyline the solution as long as no pin moves, so the energy
    // acts on changes of shape rather than on the shape itself. Pinned vertices are taken out of
    // the unknowns by subtracting their columns of A times their positions. The entry Ar[i,j] goes
    // to row 3+i-j of the band array, the layout solve_banded expects with three diagonals on
    // either side.
    const std::string script = "import numpy as np\nfrom scipy.linalg import solve_banded\nn=" + std::to_string(n) +
                               "\nP=np.array([" + qlttest::list(px) + "," + qlttest::list(py) +
                               "]).T\n"
                               "A=np.zeros((n,n))\n"
                               "for i in range(1,n-1):\n"
                               "    d=np.array([1.,-2.,1.]); A[i-1:i+2,i-1:i+2]+=2*np.outer(d,d)\n"
                               "for i in range(1,n):\n"
                               "    e=np.array([-1.,1.]); A[i-1:i+1,i-1:i+1]+=0.001*np.outer(e,e)\n"
                               "B=A@P\n"
                               "pins={0:P[0],n-1:P[n-1],12:P[12]+np.array([0.1,0.4])}\n"
                               "free=[i for i in range(n) if i not in pins]\n"
                               "R=B[free]-sum(np.outer(A[free,p],v) for p,v in pins.items())\n"
                               "Ar=A[np.ix_(free,free)]\n"
                               "m=len(free); ab=np.zeros((7,m))\n"
                               "for i in range(m):\n"
                               "    for j in range(max(0,i-3),min(m,i+4)): ab[3+i-j,j]=Ar[i,j]\n"
                               "X=solve_banded((3,3),ab,R)\n"
                               "out=P.copy()\n"
                               "for k,i in enumerate(free): out[i]=X[k]\n"
                               "for p,v in pins.items(): out[p]=v\n"
                               "for v in out.flatten(): print(repr(float(v)))\n";
    const std::vector<double> ref = qlttest::run_python(script);
    // An ASSERT, since the loop below indexes ref up to 2n - 1. The script prints x and y of each
    // vertex in turn, so vertex i is at 2i and 2i + 1.
    ASSERT_EQ(ref.size(), static_cast<size_t>(2 * n));
    KCurveDragger2D drag;
    bool changed = false;
    ASSERT_TRUE(drag.solve(d, changed));
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(d.points[i][0], ref[static_cast<size_t>(2 * i)], 1e-9) << i;
        EXPECT_NEAR(d.points[i][1], ref[static_cast<size_t>(2 * i + 1)], 1e-9) << i;
    }
}

TEST(CurveDrag, CachedSystemGivesTheSameAnswerAsAFreshOne)
{
    KCurveData2D d;
    d.points = stroketest::wave2(40);
    d.pins[0] = d.points[0];
    d.pins[39] = d.points[39];
    d.pins[20] = Point2(2.0, 1.0);
    KCurveDragger2D reused;
    bool changed = false;
    ASSERT_TRUE(reused.solve(d, changed));
    // Starts from the dragged result, so the second solve has new points and a new target but the
    // same pinned indices.
    KCurveData2D second = d;
    second.pins[20] = Point2(2.2, -0.5);
    KCurveData2D fresh = second;
    ASSERT_TRUE(reused.solve(second, changed)); // same pins: the cached factor
    KCurveDragger2D other;
    ASSERT_TRUE(other.solve(fresh, changed));
    EXPECT_LT(stroketest::maxDist(second.points, fresh.points), 1e-12);
    // The copy is made after two solves and so starts with whatever state the dragger has built
    // up. Given the same changed pins, it and its source must agree.
    KCurveDragger2D copy(reused);
    KCurveData2D third = second;
    third.pins[7] = Point2(0.7, 0.9); // other pins: rebuilt
    KCurveData2D thirdFresh = third;
    ASSERT_TRUE(reused.solve(third, changed));
    ASSERT_TRUE(copy.solve(thirdFresh, changed));
    EXPECT_LT(stroketest::maxDist(third.points, thirdFresh.points), 1e-12);
    EXPECT_EQ(third.points[7], Point2(0.7, 0.9));
}

// A solve that cannot give finite points used to write them anyway.
TEST(CurveDrag, AFailedSolveKeepsThePoints)
{
    KCurveData2D d;
    d.points = modLine(10);
    d.pins[0] = d.points[0];
    // A pin that is not a number spoils the solution of the whole system, not just that of its own
    // vertex.
    d.pins[5] = Point2(std::nan(""), 3.0);
    const kr::vector<Point2> before = d.points;
    KCurveDragger2D drag;
    bool changed = true;
    // The call still answers true: the failure shows only in changed being false and in the points
    // being left alone.
    EXPECT_TRUE(drag.solve(d, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(d.points, before);
}

TEST(CurveZone, ZoneSubCurveIsPinnedAtItsBoundaryAndWrittenBack)
{
    KCurveData2D d;
    d.points = modLine(10);
    // The end of the range is exclusive, as the valid range 0 to 5 for five points below shows.
    d.zone.setRange(3, 6);
    d.pins[4] = Point2(4, 2);
    d.pins[8] = Point2(8, 1); // outside the zone's range
    // Passing true cuts out the zone as a curve of its own. It holds vertices 2 to 6, one before
    // the zone up to its end, so index i here is vertex i + 2 of d.
    const KCurveData2D sub(d, true);
    ASSERT_EQ(sub.points.size(), 5);
    EXPECT_EQ(sub.points[0], Point2(2, 0));
    kr::vector<int> pinned;
    for (auto it = sub.pins.begin(); it != sub.pins.end(); ++it)
        pinned.append(it->first);
    // Two vertices at each end are held, which keeps position and direction where the zone meets
    // the rest. The user's pin at 4 becomes index 2, and the pin at 8 is dropped, so all five are
    // pinned here.
    EXPECT_EQ(pinned, (kr::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(sub.pins.find(2)->second, Point2(4, 2));
    EXPECT_TRUE(sub.zone.isWholeCurve());

    // A wider zone leaves free points to follow the drag.
    KCurveData2D w;
    w.points = modLine(12);
    // Vertices 2, 3, 7 and 8 are held at the boundary and 5 is dragged, which leaves 4 and 6 free.
    w.zone.setRange(3, 8);
    w.pins[5] = Point2(5, 2);
    KCurveDragger2D drag;
    bool changed = false;
    ASSERT_TRUE(drag.solve(w, changed));
    ASSERT_TRUE(changed);
    // Everything up to 3 and from 7 on must be exactly as before, including the held boundary.
    for (int i : {0, 1, 2, 3, 7, 8, 9, 10, 11})
        EXPECT_EQ(w.points[i], Point2(i, 0)) << i;
    EXPECT_EQ(w.points[5], Point2(5, 2));
    EXPECT_GT(w.points[4][1], 0.2);
    EXPECT_GT(w.points[6][1], 0.2);

    struct Case {
        int first, last, n;
        bool valid;
    };
    // For five points, an end of 5 is accepted and 6 is not. An empty range and a negative start
    // are refused, while 0 to -1 is accepted.
    const Case zones[] = {{0, -1, 5, true}, {0, 5, 5, true}, {2, 2, 5, false}, {-1, 3, 5, false}, {1, 6, 5, false}};
    for (const Case& c : zones) {
        WorkZone z;
        z.setRange(c.first, c.last);
        EXPECT_EQ(z.isValid(c.n), c.valid) << c.first << ".." << c.last;
    }
    KCurveData2D bad;
    bad.points = modLine(5);
    bad.zone.setRange(3, 9);
    // A zone beyond the polyline makes solve answer false, unlike the target above that is not a
    // number.
    EXPECT_FALSE(drag.solve(bad, changed));
}

TEST(CurveSmooth, SmoothingReducesThirdDifferencesAndZeroWeightsKeepThePolyline)
{
    const kr::vector<Point2> wave = stroketest::wave2(30);
    // Sum of squared third differences over both coordinates, the measure of roughness. It is zero
    // where the coordinates are quadratic in the index: 0, 1, 4, 9 gives -0 + 3 - 12 + 9 = 0.
    // Fewer than four points give 0 as well.
    auto third = [](const kr::vector<Point2>& p) {
        double s = 0;
        for (int k = 0; k + 3 < p.size(); ++k)
            for (int c = 0; c < 2; ++c) {
                const double t = -p[k][c] + 3 * p[k + 1][c] - 3 * p[k + 2][c] + p[k + 3][c];
                s += t * t;
            }
        return s;
    };
    for (const double weight : {0.0, 50.0}) {
        KCurveData2D d;
        d.points = wave;
        d.pins[0] = wave[0];
        d.pins[29] = wave[29];
        KCurveSmoother2D sm;
        // Both lists hold one weight per vertex. The first stays at 1, and the second sets the
        // strength of the smoothing: with 0 the polyline comes back, with 50 the roughness falls
        // below a fifth.
        ASSERT_TRUE(sm.setWeights(kr::vector<double>(30, 1.0), kr::vector<double>(30, weight), 0));
        bool changed = false;
        ASSERT_TRUE(sm.solve(d, changed));
        // Expected for the zero weight too, although the points then come back within 1e-9.
        EXPECT_TRUE(changed);
        if (weight == 0.0)
            EXPECT_LT(stroketest::maxDist(d.points, wave), 1e-9);
        else
            EXPECT_LT(third(d.points), 0.2 * third(wave));
        EXPECT_EQ(d.points[0], wave[0]);
    }
    // Five points carry no third-difference term: they stay where they are
    // (they used to be drawn towards the origin).
    KCurveData2D five;
    // The points lie far from the origin so that any pull towards it would show clearly. The y
    // values alternate between 50 and 50.3, whose third difference is 1.2, so an unwanted
    // smoothing term would move them as well.
    for (int i = 0; i < 5; ++i)
        five.points.append(Point2(100 + i, 50 + 0.3 * (i % 2)));
    const kr::vector<Point2> before = five.points;
    five.pins[0] = before[0];
    five.pins[4] = before[4];
    KCurveSmoother2D sm;
    sm.setWeights(kr::vector<double>(5, 1.0), kr::vector<double>(5, 10.0), 0);
    bool changed = false;
    ASSERT_TRUE(sm.solve(five, changed));
    EXPECT_LT(stroketest::maxDist(five.points, before), 1e-9);
}

TEST(CurveSmooth, HingesKeepACornerWhileTheRestIsSmoothed)
{
    // A V with its corner at 10.
    KCurveData2D d;
    // The added ripple repeats 0, 0.05, 0.1 along the V. Vertex 10 gets 0.05, so the corner starts
    // at (10, 0.05).
    for (int i = 0; i <= 20; ++i)
        d.points.append(Point2(i, std::fabs(i - 10.0) + 0.05 * ((i * 7) % 3)));
    d.pins[0] = d.points[0];
    d.pins[20] = d.points[20];
    d.hinges.insert(10);
    // Copied before the solve, so both runs start from the same points and differ only in the
    // hinge.
    KCurveData2D plain = d;
    plain.hinges.clear();
    KCurveSmoother2D sm;
    sm.setWeights(kr::vector<double>(21, 1.0), kr::vector<double>(21, 200.0), 0);
    bool changed = false;
    ASSERT_TRUE(sm.solve(d, changed));
    ASSERT_TRUE(sm.solve(plain, changed));
    EXPECT_GT(d.points[10][1], -0.1);
    // Smoothing rounds a V by lifting its lowest point, so the hinged corner must end up below the
    // plain one.
    EXPECT_LT(d.points[10][1], plain.points[10][1]) << "the corner stays sharper with a hinge";
}

} // namespace
