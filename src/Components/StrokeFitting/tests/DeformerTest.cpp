// Pulling polylines onto targets: the projection fit along per-point
// directions and the open and closed deformers.
#include <gtest/gtest.h>

#include <cmath>

#include "StrokeFitting/DmeDeformer.h"
#include "StrokeFitting/PolylineSmoother.h"
#include "StrokeTestUtil.h"

using namespace TolvaneCM;
using krLinear::Point;
using krLinear::Vector;

namespace {

// A gently rising open polyline with x equal to the index, a quadratic y and a small wave in z, so
// that all three coordinates take part.
kr::vector<Point> defArc(int n)
{
    kr::vector<Point> v;
    for (int i = 0; i < n; ++i)
        v.append(Point(i, 0.1 * i * i / n, 0.05 * std::sin(0.4 * i)));
    return v;
}

TEST(ProjectionFit, TargetsOnTheLinesAreReachedExactly)
{
    const kr::vector<Point> p = defArc(12);
    // The directions have length 2, so the targets can only be met if the fit does not assume unit
    // vectors.
    kr::vector<Vector> dirs(12, Vector(0, 2, 0));
    kr::map<int, Point> targets;
    // Shares x and z with vertex 2 (0.4 * 2 = 0.8 in the sine), so it lies on the line through
    // that vertex along y and can be met exactly.
    targets[2] = Point(2, 1.5, 0.05 * std::sin(0.8));
    targets[9] = Point(9, -1.0, 0.05 * std::sin(3.6));
    kr::vector<Point> out;
    DmeProjectionFit fit;
    ASSERT_TRUE(fit.solve(p, dirs, targets, out));
    ASSERT_EQ(out.size(), 12);
    EXPECT_NEAR((out[2] - targets[2]).length(), 0.0, 1e-9);
    EXPECT_NEAR((out[9] - targets[9]).length(), 0.0, 1e-9);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(out[i][0], p[i][0], 1e-12) << "points move only along their directions";

    // Holds one recognisable point. The first refused call has a target at index 9 for only five
    // points, and the output must keep its single point.
    kr::vector<Point> untouched(1, Point(7, 7, 7));
    EXPECT_FALSE(fit.solve(defArc(5), kr::vector<Vector>(5, Vector(0, 1, 0)), targets, untouched));
    EXPECT_EQ(untouched.size(), 1);
    // Eleven directions for twelve points are refused.
    EXPECT_FALSE(fit.solve(p, kr::vector<Vector>(11, Vector(0, 1, 0)), targets, untouched));
    // A zero direction leaves its point unconstrained rather than NaN.
    dirs[2] = Vector(0, 0, 0);
    ASSERT_TRUE(fit.solve(p, dirs, targets, out));
    for (const Point& q : out)
        EXPECT_TRUE(std::isfinite(q[1]));
    EXPECT_NEAR((out[9] - targets[9]).length(), 0.0, 1e-9);
}

TEST(Deformer, OneFixedPointTranslatesAndUnmovedTargetsChangeNothing)
{
    const kr::vector<Point> p = defArc(20);
    PolylineSmoothHints h;
    // A single fixed point gives only an offset and no change of shape, so all vertices shift by
    // it.
    h.fixedPnts[7] = p[7] + Vector(1, 2, 3);
    kr::vector<Point> out;
    DmeDeformer d;
    ASSERT_TRUE(d.deform(p, out, &h));
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR((out[i] - p[i] - Vector(1, 2, 3)).length(), 0.0, 1e-12);
    PolylineSmoothHints same;
    same.fixedPnts[3] = p[3];
    same.fixedPnts[12] = p[12];
    ASSERT_TRUE(d.deform(p, out, &same));
    // Compared exactly: targets equal to the vertices must not even cause rounding.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(out[i], p[i]);
    PolylineSmoothHints tangentsOnly;
    tangentsOnly.tangents[2] = Vector(1, 0, 0);
    // Tangents alone give the deformer nothing to pull on, so it refuses.
    EXPECT_FALSE(d.deform(p, out, &tangentsOnly));
}

TEST(Deformer, OpenPullHitsTargetsAndHoldsTheEnds)
{
    const kr::vector<Point> p = defArc(20);
    PolylineSmoothHints h;
    const Vector d3(0, 1, 0), d12(0.5, -1, 0.2);
    h.fixedPnts[3] = p[3] + d3;
    h.fixedPnts[12] = p[12] + d12;
    kr::vector<Point> out;
    DmeDeformer d;
    ASSERT_TRUE(d.deform(p, out, &h));
    ASSERT_EQ(out.size(), 20);
    // Before the first and after the last fixed point the polyline moves rigidly with that point.
    for (int i = 0; i <= 3; ++i)
        EXPECT_NEAR((out[i] - p[i] - d3).length(), 0.0, 1e-9) << i;
    for (int i = 12; i < 20; ++i)
        EXPECT_NEAR((out[i] - p[i] - d12).length(), 0.0, 1e-9) << i;
    // Between them the displacement changes smoothly: no jump at a neighbour.
    for (int i = 4; i < 12; ++i) {
        const Vector a = out[i] - p[i], b = out[i - 1] - p[i - 1];
        // The two displacements differ by about 2.07 over nine steps, 0.23 each if spread evenly.
        // The limit of 0.5 leaves room for easing in and out but catches a jump.
        EXPECT_LT((a - b).length(), 0.5) << i;
    }
}

TEST(Deformer, ClosedPullHitsTargets)
{
    kr::vector<Point> ring;
    // Vertices 15 degrees apart on the unit circle, without repeating the first one at the end.
    for (int i = 0; i < 24; ++i)
        ring.append(Point(std::cos(i * M_PI / 12), std::sin(i * M_PI / 12), 0));
    PolylineSmoothHints h;
    h.fixedPnts[2] = ring[2] + Vector(0.3, 0, 0);
    // Fixed where it already is: it must hold still while the pulls on both sides of it act.
    h.fixedPnts[9] = ring[9];
    h.fixedPnts[14] = ring[14] + Vector(0, -0.2, 0);
    DmeDeformer d;
    d.setPeriodic(true);
    kr::vector<Point> out;
    ASSERT_TRUE(d.deform(ring, out, &h));
    ASSERT_EQ(out.size(), 24);
    EXPECT_NEAR((out[2] - h.fixedPnts[2]).length(), 0.0, 1e-9);
    EXPECT_NEAR((out[9] - h.fixedPnts[9]).length(), 0.0, 1e-9);
    EXPECT_NEAR((out[14] - h.fixedPnts[14]).length(), 0.0, 1e-9);
    // The largest pull is 0.3 on a radius of 1, so 1.5 rules out a strong overshoot between the
    // targets.
    for (const Point& q : out)
        EXPECT_LT((q - Point(0, 0, 0)).length(), 1.5);

    // Two fixed points on a ring both reach their targets.
    PolylineSmoothHints two;
    two.fixedPnts[3] = ring[3] + Vector(0.2, 0, 0);
    two.fixedPnts[15] = ring[15] + Vector(0, 0.4, 0);
    ASSERT_TRUE(d.deform(ring, out, &two));
    EXPECT_NEAR((out[3] - two.fixedPnts[3]).length(), 0.0, 1e-12);
    EXPECT_NEAR((out[15] - two.fixedPnts[15]).length(), 0.0, 1e-12);
    // The displacements differ by about 0.45, and the two arcs have twelve steps each, about 0.04
    // per step on average.
    for (int i = 1; i < 24; ++i)
        EXPECT_LT(((out[i] - ring[i]) - (out[i - 1] - ring[i - 1])).length(), 0.1) << i;
}

} // namespace
