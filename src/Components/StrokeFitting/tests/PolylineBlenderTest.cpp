// Blending a new stroke into an old one: weight ramps, overlap runs, result
// resampling, the open and closed layouts, the blend systems against the
// energy they minimise, and the mirror-symmetric blends.
#include <gtest/gtest.h>

#include <cmath>

#include "Base/Linear/Intersect.h"
#include "StrokeFitting/PolylineBlender.h"
#include "StrokeTestUtil.h"
#include "qltmatrix/QltMatrix.h"

using namespace TolvaneCM;
using krLinear::Point;
using krLinear::Point2;

namespace {

kr::vector<double> blendVec(std::initializer_list<double> v) { return kr::vector<double>(v); }

// Places n evenly spaced points from x = 0 to x = len. n must be at least 2, because the spacing
// is len / (n - 1): 11 points over 10 lie one unit apart.
kr::vector<Point> blendLine3(int n, double len = 10.0, double y = 0.0)
{
    kr::vector<Point> v;
    for (int i = 0; i < n; ++i)
        v.append(Point(len * i / (n - 1), y, 0.0));
    return v;
}

// The closing point is not repeated: the step is 2 * pi / n, so vertex n would be vertex 0 again.
// The z ripple of three waves makes the loop leave its plane, so blends are tested in all three
// coordinates.
kr::vector<Point> blendCircle3(int n, double r, double phase = 0.0)
{
    kr::vector<Point> v;
    for (int i = 0; i < n; ++i) {
        const double a = phase + 2.0 * M_PI * i / n;
        v.append(Point(r * std::cos(a), r * std::sin(a), 0.1 * std::sin(3 * a)));
    }
    return v;
}

// Records what a parameter-level entry hands to the index level.
class RecordingBlender : public PolylineBlender {
public:
    using PolylineBlender::PolylineBlender;
    using PolylineBlender::solve;
    using PolylineBlender::solveClosedClosed;
    // The parameter-level solve of the base class reaches this override by virtual dispatch, so
    // the runs and points it computed can be read afterwards. Overriding one overload would hide
    // the others of that name, which is why the base versions are brought in with using.
    bool solve(const kr::vector<Point>& o, int a, const kr::vector<Point>& q, int b, int c,
               kr::vector<Point>& result) override
    {
        oldPts = o;
        newPts = q;
        oldStart = a;
        newStart = b;
        count = c;
        return PolylineBlender::solve(o, a, q, b, c, result);
    }
    bool solveClosedClosed(const kr::vector<Point>& o, int k, const kr::vector<Point>& q,
                           kr::vector<Point>& result) override
    {
        start = k;
        return PolylineBlender::solveClosedClosed(o, k, q, result);
    }
    kr::vector<Point> oldPts, newPts;
    int oldStart = -1, newStart = -1, count = -1, start = -1;
};

TEST(BlenderWeights, RampsFollowTheNeighbouringSingleStrokeRegions)
{
    PolylineBlender b(1.0, 0.3, 0.3);
    const kr::vector<double> in = blendVec({1, 1, 1, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0, 0, 0});
    EXPECT_EQ(b.modifyWeights(in), in) << "type 0 keeps the layout";
    b.setWeightAdjustmentType(BlendWeightsRamped);
    const kr::vector<double> out = b.modifyWeights(in);
    // The run of six at 0.3 is ramped over three entries at each end. Towards the 1s it goes 1,
    // 0.65, 0.3, with 0.65 halfway between 1 and 0.3; towards the 0s it goes 0.3, 0.15, 0. Entries
    // outside the run keep their values.
    const double want[] = {1, 1, 1, 1, 0.65, 0.3, 0.3, 0.15, 0, 0, 0, 0};
    ASSERT_EQ(out.size(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(out[i], want[i], 1e-12) << i;

    struct Case {
        const char* what;
        kr::vector<double> in;
    };
    const Case unchanged[] = {
        {"two entries", blendVec({0.3, 1})},
        {"a run from index 0", blendVec({0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 1, 1, 0, 0})},
        {"runs of 0 and 1", blendVec({0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0})},
        {"between two interior values", blendVec({0.2, 0.2, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.7, 0.7})},
    };
    for (const Case& c : unchanged)
        EXPECT_EQ(b.modifyWeights(c.in), c.in) << c.what;
}

TEST(BlenderResults, ResampledIntoElevenToFourHundredAndOnePoints)
{
    const int counts[][2] = {{10, 11}, {11, 11}, {401, 401}, {402, 401}};
    for (const auto& c : counts) {
        kr::vector<Point> v = blendLine3(c[0]);
        PolylineBlender::resampleResultCurve(v);
        ASSERT_EQ(v.size(), c[1]) << c[0];
        EXPECT_NEAR(v[0][0], 0.0, 1e-12);
        EXPECT_NEAR(v[v.size() - 1][0], 10.0, 1e-9) << "open, to the last point";
    }
    kr::vector<Point2> empty;
    PolylineBlender::resampleResultCurve(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(BlenderOverlap, ParameterRangesBecomeVertexRuns)
{
    const ParamPolyline open(blendLine3(11), false); // vertex i at parameter i/10
    int s = -1, c = -1;
    // No segment lies between equal parameters, so the run is widened backwards to vertices 2 and
    // 3. At parameter 0 there is nothing before, and the run becomes vertices 0 and 1.
    PolylineBlender::overlapIdInfo(open, 0.3, 0.3, s, c);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(c, 2) << "a range on one vertex is the segment ending at the cap bound";
    PolylineBlender::overlapIdInfo(open, 0.2, 0.5, s, c);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(c, 4);
    // A reversed range on an open stroke used to run past its last point.
    PolylineBlender::overlapIdInfo(open, 0.8, 0.2, s, c);
    // The bounds are taken in ascending order on an open stroke, giving vertices 2 to 8, seven in
    // all. On the loop below, the same pair instead runs on through the closing point.
    EXPECT_EQ(s, 2);
    EXPECT_EQ(c, 7);
    PolylineBlender::overlapIdInfo(open, 0.0, 0.0, s, c);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(c, 2) << "two existing vertices at the start";

    const ParamPolyline loop(blendCircle3(10, 5.0), true);
    PolylineBlender::overlapIdInfo(loop, 0.8, 0.2, s, c);
    EXPECT_EQ(s, 8);
    EXPECT_EQ(c, 5) << "8, 9, 0, 1, 2 through the closing point";
    PolylineBlender::overlapIdInfo(loop, 0.8, 1.2, s, c);
    EXPECT_EQ(c, 5) << "an end past 1 counts through the closing point too";
}

TEST(BlenderMirror, MapsIndicesAboutTheVertexOnTheMirror)
{
    const kr::vector<Point> loop = blendCircle3(10, 5.0); // vertex 0 on +x
    const krLinear::Plane xz(Point(0, 0, 0), krLinear::Normal(0, 1, 0));
    // Vertices 0 and 5 both lie on the plane, and the first is expected. Reflection then maps
    // vertex i to (10 - i) % 10, so 3 becomes 7.
    EXPECT_EQ(PolylineBlender::planeCurveClosestID(xz, loop), 0);
    EXPECT_EQ(PolylineBlender::symmetricMapStartID(xz, loop, 3), 7);
    kr::vector<Point2> loop2;
    for (const Point& p : blendCircle3(9, 5.0, 2.0 * M_PI * 2 / 9))
        loop2.append(Point2(p[0], p[1]));
    // Vertex 7 alone sits on the x axis now.
    const krLinear::ParamLine2 xAxis(Point2(0, 0), krLinear::Vector2(1, 0));
    // Vertex i lies at 80 + 40 * i degrees, so vertex 7 is at 360. Counting the same number of
    // steps to its other side, 3 maps to (2 * 7 - 3) % 9 = 2: vertex 3 at 200 degrees mirrors
    // vertex 2 at 160.
    EXPECT_EQ(PolylineBlender::lineCurveClosestID(xAxis, loop2), 7);
    EXPECT_EQ(PolylineBlender::symmetricMapStartID(xAxis, loop2, 3), 2);
    const Point2 m = PolylineBlender::mirrorPnt2D(Point2(2, 3), xAxis);
    EXPECT_DOUBLE_EQ(m[0], 2.0);
    EXPECT_DOUBLE_EQ(m[1], -3.0);
}

// ------------------------------------------------------------ open blends

TEST(OpenBlend, OverlapRunsShareOneCountOfAtLeastEight)
{
    struct Case {
        int nOld, nNew;
        double s0, s1, t0, t1;
        int mOld, mNew, common;
    };
    // The expected common count is the mean of both runs, cut to a whole number but at least 8.
    // The first case has 3 and 5 vertices, mean 4, raised to 8; the second has 20 and 31, mean
    // 25.5, cut to 25.
    const Case cases[] = {
        {21, 41, 0.25, 0.35, 0.25, 0.35, 3, 5, 8},
        {101, 101, 0.1, 0.29, 0.2, 0.5, 20, 31, 25},
    };
    for (const Case& c : cases) {
        RecordingBlender b(1.0, 0.8, 0.8);
        b.setWeightAdjustmentType(BlendWeightsRamped);
        kr::vector<Point> out;
        ASSERT_TRUE(b.solve(ParamPolyline(blendLine3(c.nOld), false), c.s0, c.s1,
                            ParamPolyline(blendLine3(c.nNew, 10.0, 0.5), false), c.t0, c.t1, out));
        EXPECT_EQ(b.count, c.common) << c.mOld << "+" << c.mNew;
        EXPECT_EQ(b.oldPts.size(), c.nOld - c.mOld + c.common);
        EXPECT_EQ(b.newPts.size(), c.nNew - c.mNew + c.common);
        EXPECT_GE(out.size(), 11);
        EXPECT_LE(out.size(), 401);
    }
}

TEST(OpenBlend, TheStrokeReachingFurtherRulesOutsideTheOverlap)
{
    const kr::vector<Point> oldPts = blendLine3(30, 29.0);
    const kr::vector<Point> newPts = blendLine3(30, 29.0, 1.0);
    PolylineBlender b(0.5, 0.7, 0.7);
    b.setWeightAdjustmentType(BlendWeightsRamped);
    kr::vector<Point> out;
    // Equal reach on both sides: the new stroke from end to end.
    ASSERT_TRUE(b.solve(oldPts, 5, newPts, 5, 20, out));
    ASSERT_EQ(out.size(), 30);
    EXPECT_EQ(out[0], newPts[0]);
    EXPECT_EQ(out[29], newPts[29]);
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(b.leastSqWeights()[i], 1.0);
    EXPECT_NEAR(out[1][1], 1.0, 0.05);

    // An old stroke reaching further back keeps its head, held at index 0.
    kr::vector<Point> out2;
    ASSERT_TRUE(b.solve(oldPts, 8, newPts, 2, 20, out2));
    // Before the overlap the old stroke has 8 vertices and the new one 2; after it the old one has
    // 30 - 28 = 2 and the new one 30 - 22 = 8. The longer side counts each time, so the result has
    // 36 points.
    ASSERT_EQ(out2.size(), 8 + 20 + 8);
    EXPECT_EQ(out2[0], oldPts[0]);
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(b.leastSqWeights()[i], 0.0);
    EXPECT_NEAR(out2[2][1], 0.0, 0.05);
}

TEST(OpenBlend, ShortLayoutsAreCopiedOrRefused)
{
    PolylineBlender b(1.0, 0.5, 0.5);
    kr::vector<Point> out;
    ASSERT_TRUE(b.solve(blendLine3(2), 0, blendLine3(2, 10.0, 2.0), 0, 2, out));
    ASSERT_EQ(out.size(), 2);
    EXPECT_NEAR(out[0][1], 1.0, 1e-12) << "the weighted middle of the two";
    // Three points do not carry the five-diagonal system.
    kr::vector<Point> out3;
    EXPECT_FALSE(b.solve(blendLine3(3), 0, blendLine3(3, 10.0, 2.0), 0, 3, out3));
}

// Energy of an open pair blend minimised directly in NumPy on the blender's
// own layout and weights.
TEST(OpenBlend, MinimisesTheStatedEnergy)
{
    QLT_REQUIRE_NUMPY();
    const kr::vector<Point> oldPts = stroketest::wave3(30);
    kr::vector<Point> newPts;
    for (const Point& p : stroketest::wave3(30))
        newPts.append(Point(p[0] + 0.02, p[1] + 0.3, p[2] - 0.1));
    PolylineBlender b(0.5, 0.7, 0.6);
    b.setWeightAdjustmentType(BlendWeightsRamped);
    kr::vector<Point> out;
    ASSERT_TRUE(b.solve(oldPts, 5, newPts, 3, 20, out));
    // The longer head is the old one with 5 points; after the overlap the old stroke has 5 points
    // left and the new one 7, so n = 5 + 20 + 7.
    const int pre = 5, n = 32;
    ASSERT_EQ(out.size(), n);
    // Reads a stroke by result index. The shift is the head length less the stroke's own overlap
    // start, 0 for the old stroke and 2 for the new, so result index 5 is old vertex 5 and new
    // vertex 3. Where a stroke has no vertex it gives the zero point.
    auto lay = [&](const kr::vector<Point>& s, int shift, int i) {
        const int k = i - shift;
        return k >= 0 && k < s.size() ? s[k] : Point(0, 0, 0);
    };
    const kr::vector<double>& w = b.leastSqWeights();
    const kr::vector<double>& u = b.stiffnessWeights();
    // The bending weight grows with the fourth power of the point count: here (32 * 0.5 / 10)^4 =
    // 1.6^4 = 6.5536.
    const double lambda = std::pow(n * 0.5 / 10.0, 4);
    std::vector<stroketest::EnergyRow> rows;
    for (int i = 0; i < n; ++i) {
        const Point p = lay(oldPts, pre - 5, i), q = lay(newPts, pre - 3, i);
        // Each row holds the index and coefficient pairs, a weight and the target for x, y and z.
        // The two weights add up to 1, so a larger w pulls the point from the old stroke to the
        // new.
        rows.push_back({{{i, 1.0}}, 1.0 - w[i], {p[0], p[1], p[2]}});
        rows.push_back({{{i, 1.0}}, w[i], {q[0], q[1], q[2]}});
    }
    for (int j = 1; j < n - 1; ++j) {
        const std::vector<std::pair<int, double>> d2 = {{j - 1, 1.0}, {j, -2.0}, {j + 1, 1.0}};
        for (int src = 0; src < 2; ++src) {
            const kr::vector<Point>& s = src ? newPts : oldPts;
            const int shift = src ? pre - 3 : pre - 5;
            // Second difference of the source, written as a sum of two point differences so that
            // it is a vector. It is the target for the same second difference of the result, so
            // the blend keeps the strokes' bending instead of flattening it.
            const krLinear::Vector t = lay(s, shift, j - 1) - lay(s, shift, j) + (lay(s, shift, j + 1) - lay(s, shift, j));
            rows.push_back({d2, lambda * (src ? u[j] : 1.0 - u[j]), {t[0], t[1], t[2]}});
        }
    }
    // The ends are held at the blender's own values, so this comparison tests the points between
    // them and not how the ends are chosen.
    std::vector<std::pair<int, std::vector<double>>> held = {{0, {out[0][0], out[0][1], out[0][2]}},
                                                            {n - 1, {out[n - 1][0], out[n - 1][1], out[n - 1][2]}}};
    const std::vector<double> ref = stroketest::minimise(n, 3, rows, held);
    ASSERT_EQ(ref.size(), static_cast<size_t>(n * 3));
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[i][c], ref[static_cast<size_t>(3 * i + c)], 1e-8) << i << "," << c;
}

// ----------------------------------------------------------- blend systems

TEST(BlendSystems, PairRowsAndBendingFactor)
{
    PolylineBlender b(2.0, 0.5, 0.5);
    EXPECT_DOUBLE_EQ(b.bendingFactor(20), 16.0 * b.bendingFactor(10));
    EXPECT_DOUBLE_EQ(b.bendingFactor(10), 16.0);
    const kr::vector<Point> P = stroketest::wave3(8);
    kr::vector<Point> Q;
    for (const Point& p : P)
        Q.append(Point(p[0], p[1] * 2.0 + 0.1, p[2] + 0.3));
    const kr::vector<double> w = blendVec({0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8});
    const kr::vector<double> u = blendVec({0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2});
    b.setWeights(w, u);
    QltMatrixBanded A;
    QltMatrix B;
    ASSERT_TRUE(b.computeMatrix(PolylineWrapper(&P), PolylineWrapper(&Q), A, B));
    const double l = b.bendingFactor(8);
    // A data weight of 1 plus l times the squared second differences. Point 0 appears in one
    // difference with factor 1; point 1 in two, 4 + 1 = 5; an inner point in three, 1 + 4 + 1 = 6.
    EXPECT_DOUBLE_EQ(A(0, 0), 1 + l);
    EXPECT_DOUBLE_EQ(A(0, 1), -2 * l);
    EXPECT_DOUBLE_EQ(A(1, 1), 1 + 5 * l);
    EXPECT_DOUBLE_EQ(A(1, 3), l);
    EXPECT_DOUBLE_EQ(A(4, 4), 1 + 6 * l);
    EXPECT_DOUBLE_EQ(A(4, 2), l);
    EXPECT_DOUBLE_EQ(A(7, 7), 1 + l);
    EXPECT_DOUBLE_EQ(A(6, 4), l);
    // Blended second difference at j; it reads j - 1 and j + 1, so j must stay within 1 to 6.
    auto T = [&](int j, int c) {
        const double dp = P[j - 1][c] - 2 * P[j][c] + P[j + 1][c];
        const double dq = Q[j - 1][c] - 2 * Q[j][c] + Q[j + 1][c];
        return (1 - u[j]) * dp + u[j] * dq;
    };
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(B(0, c), (1 - w[0]) * P[0][c] + w[0] * Q[0][c] + l * T(1, c), 1e-9);
        EXPECT_NEAR(B(1, c), (1 - w[1]) * P[1][c] + w[1] * Q[1][c] + l * (T(2, c) - 2 * T(1, c)), 1e-9);
        EXPECT_NEAR(B(7, c), (1 - w[7]) * P[7][c] + w[7] * Q[7][c] + l * T(6, c), 1e-9);
    }

    QltMatrix D, E;
    ASSERT_TRUE(b.computeMatrixPcQc(PolylineWrapper(&P), PolylineWrapper(&Q), D, E));
    // On a closed stroke each point is in three differences, so every row has the same five
    // factors and wraps around. Adding 8 before the modulo keeps the column from going negative:
    // row 0, k = -2 gives column 6.
    const int ring[] = {1, -4, 6, -4, 1};
    for (int r = 0; r < 8; ++r)
        for (int k = -2; k <= 2; ++k)
            EXPECT_DOUBLE_EQ(D(r, (r + k + 8) % 8), ring[k + 2] * l + (k == 0 ? 1.0 : 0.0)) << r << "," << k;
}

TEST(BlendSystems, AllOldOrAllNewWeightsGiveThatStroke)
{
    const kr::vector<Point> oldOpen = stroketest::wave3(24);
    kr::vector<Point> newOpen;
    for (const Point& p : oldOpen)
        newOpen.append(Point(p[0] + 0.05, -p[1], p[2] + 0.4));
    const kr::vector<Point> oldLoop = blendCircle3(24, 3.0);
    const kr::vector<Point> newLoop = blendCircle3(24, 3.5, 0.1);
    // With weights all 0 or all 1 both energy terms come from one stroke, and that stroke brings
    // them to zero, so it must come back unchanged.
    for (const double v : {0.0, 1.0}) {
        PolylineBlender b(0.7, v, v);
        kr::vector<Point> out;
        ASSERT_TRUE(b.solve(oldOpen, 0, newOpen, 0, 24, out));
        EXPECT_LT(stroketest::maxDist(out, v ? newOpen : oldOpen), 1e-9) << "open, weights " << v;
        kr::vector<Point> loop;
        ASSERT_TRUE(b.solveClosedClosed(oldLoop, 0, newLoop, loop));
        EXPECT_LT(stroketest::maxDist(loop, v ? newLoop : oldLoop), 1e-9) << "closed, weights " << v;
    }
}

// ----------------------------------------------------------- closed blends

TEST(ClosedBlend, ClosedIntoClosedRotatesTheNewLoopToTheStart)
{
    const kr::vector<Point> oldLoop = blendCircle3(20, 3.0);
    const kr::vector<Point> newLoop = blendCircle3(20, 4.0, 0.3);
    PolylineBlender b(1.0, 1.0, 1.0);
    kr::vector<Point> out;
    ASSERT_TRUE(b.solveClosedClosed(oldLoop, 6, newLoop, out));
    ASSERT_EQ(out.size(), 20);
    // New vertex i lands on old index 6 + i, wrapping at 20: vertex 14 goes to index 0.
    for (int i = 0; i < 20; ++i)
        EXPECT_LT((out[(6 + i) % 20] - newLoop[i]).length(), 1e-9) << i;
    EXPECT_FALSE(b.solveClosedClosed(oldLoop, 0, blendCircle3(19, 4.0), out)) << "unequal loops";
}

TEST(ClosedBlend, ClosedIntoClosedMinimisesTheCyclicEnergy)
{
    QLT_REQUIRE_NUMPY();
    const int n = 16, k = 5;
    const kr::vector<Point> P = blendCircle3(n, 3.0);
    const kr::vector<Point> Q = blendCircle3(n, 3.6, 0.2);
    PolylineBlender b(0.6, 0.35, 0.55);
    kr::vector<Point> out;
    ASSERT_TRUE(b.solveClosedClosed(P, k, Q, out));
    const double lambda = std::pow(n * 0.6 / 10.0, 4);
    std::vector<stroketest::EnergyRow> rows;
    // Unknown i pairs old vertex k + i with new vertex i. Adding 2 * n keeps the index from going
    // negative for i - 1 at i = 0.
    auto Pr = [&](int i) { return P[(k + i + 2 * n) % n]; };
    auto Qr = [&](int i) { return Q[(i + 2 * n) % n]; };
    for (int i = 0; i < n; ++i) {
        rows.push_back({{{i, 1.0}}, 0.65, {Pr(i)[0], Pr(i)[1], Pr(i)[2]}});
        rows.push_back({{{i, 1.0}}, 0.35, {Qr(i)[0], Qr(i)[1], Qr(i)[2]}});
        const std::vector<std::pair<int, double>> d2 = {{(i + n - 1) % n, 1.0}, {i, -2.0}, {(i + 1) % n, 1.0}};
        const krLinear::Vector tp = (Pr(i - 1) - Pr(i)) + (Pr(i + 1) - Pr(i));
        const krLinear::Vector tq = (Qr(i - 1) - Qr(i)) + (Qr(i + 1) - Qr(i));
        rows.push_back({d2, lambda * 0.45, {tp[0], tp[1], tp[2]}});
        rows.push_back({d2, lambda * 0.55, {tq[0], tq[1], tq[2]}});
    }
    const std::vector<double> ref = stroketest::minimise(n, 3, rows, {});
    ASSERT_EQ(ref.size(), static_cast<size_t>(n * 3));
    for (int j = 0; j < n; ++j) {
        const int i = (j - k + n) % n; // result index j is old index j
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[j][c], ref[static_cast<size_t>(3 * i + c)], 1e-8) << j;
    }
}

TEST(ClosedBlend, ClosedOpenKeepsOldIndicesAndFollowsTheNewStretch)
{
    const kr::vector<Point> loop = blendCircle3(30, 5.0);
    kr::vector<Point> arc;
    for (int i = 0; i < 10; ++i) {
        // The arc's points lie at the angles of loop vertices 4 to 13, half a unit further out, so
        // point i corresponds to vertex 4 + i.
        const double a = 2.0 * M_PI * (4 + i) / 30;
        arc.append(Point(5.5 * std::cos(a), 5.5 * std::sin(a), 0.1 * std::sin(3 * a)));
    }
    PolylineBlender none(1.0, 0.0, 0.0);
    kr::vector<Point> same;
    ASSERT_TRUE(none.solveClosedOpen(loop, 4, arc, 10, same));
    EXPECT_LT(stroketest::maxDist(same, loop), 1e-9) << "result index j is old index j";

    PolylineBlender all(0.5, 1.0, 1.0);
    kr::vector<Point> out;
    ASSERT_TRUE(all.solveClosedOpen(loop, 4, arc, 10, out));
    ASSERT_EQ(out.size(), 30);
    // The first and last two points of the stretch are left out, because bending spreads the
    // change from radius 5 to 5.5 over them.
    for (int i = 2; i < 8; ++i)
        EXPECT_NEAR((out[4 + i] - Point(0, 0, 0)).length(), 5.5, 0.1) << "old index " << 4 + i;
    EXPECT_NEAR((out[20] - Point(0, 0, 0)).length(), 5.0, 0.05) << "far from the stretch";
}

TEST(ClosedBlend, ParameterLevelStartsAndDegenerateLengths)
{
    const ParamPolyline oldLoop(blendCircle3(40, 5.0), true);
    const ParamPolyline newLoop(blendCircle3(36, 5.4, 0.1), true);
    RecordingBlender a(1.0, 0.5, 0.5), b(1.0, 0.5, 0.5);
    kr::vector<Point> outA, outB;
    ASSERT_TRUE(a.solveClosedClosed(oldLoop, -0.25, newLoop, outA));
    ASSERT_TRUE(b.solveClosedClosed(oldLoop, 0.75, newLoop, outB));
    // Parameters on a loop repeat with period 1, so -0.25 and 0.75 must give the same start index.
    EXPECT_EQ(a.start, b.start);
    EXPECT_LT(stroketest::maxDist(outA, outB), 1e-12);

    kr::vector<Point> arc;
    for (int i = 0; i < 12; ++i)
        arc.append(Point(5.3 * std::cos(0.05 * i), 5.3 * std::sin(0.05 * i), 0.0));
    PolylineBlender c(1.0, 0.5, 0.5);
    kr::vector<Point> out;
    ASSERT_TRUE(c.solveClosedOpen(oldLoop, -0.05, 0.1, ParamPolyline(arc, false), out));
    EXPECT_GE(out.size(), 11);
    // A zero overlap length or a new stroke of no length gives no blend.
    kr::vector<Point> none;
    EXPECT_FALSE(c.solveClosedOpen(oldLoop, 0.1, 0.0, ParamPolyline(arc, false), none));
    kr::vector<Point> dot(3, Point(1, 2, 3));
    EXPECT_FALSE(c.solveClosedOpen(oldLoop, 0.1, 0.1, ParamPolyline(dot, false), none));
    EXPECT_TRUE(none.empty());
}

// -------------------------------------------------------- mirror blends

template <class P, class M> double blendSymmetryError(const kr::vector<P>& out, const M& mirror, bool ring)
{
    const int n = out.size();
    double e = 0;
    for (int i = 0; i < n; ++i) {
        // On a ring vertex 0 is its own partner and i pairs with n - i; on an open stroke the ends
        // pair, 0 with n - 1.
        const int j = ring ? (n - i) % n : n - 1 - i;
        P r;
        if constexpr (std::is_same_v<P, Point2>)
            r = PolylineBlender::mirrorPnt2D(out[i], mirror);
        else {
            const Point q = krLinear::project(out[i], mirror);
            r = q + (q - out[i]);
        }
        e = std::max(e, (r - out[j]).length());
    }
    return e;
}

TEST(SymmetricBlend, MirrorImagesKeepASymmetricStrokeSymmetric)
{
    // Old stroke symmetric about x = 0 with index i mirroring 29 - i.
    kr::vector<Point> oldPts;
    for (int i = 0; i < 30; ++i) {
        // The x values run from -14.5 to 14.5, so index 29 - i has exactly the opposite x and the
        // same height.
        const double x = -14.5 + i;
        oldPts.append(Point(x, 0.02 * x * x, 0.0));
    }
    kr::vector<Point> newPts;
    for (int i = 0; i < 8; ++i)
        newPts.append(Point(-11.5 + i, 0.02 * (-11.5 + i) * (-11.5 + i) + 0.6, 0.1));
    const krLinear::Plane mirror(Point(0, 0, 0), krLinear::Normal(1, 0, 0));
    PolylineBlender b(0.5, 0.8, 0.8);
    b.setWeightAdjustmentType(BlendWeightsRamped);
    kr::vector<Point> out;
    // New point 0 at x = -11.5 lies over old vertex 3, so the overlap covers old vertices 3 to 10
    // and its mirror image 19 to 26. Vertices 7 and 22 = 29 - 7, checked below, lie inside these
    // two runs.
    ASSERT_TRUE(b.solveSymmetric(oldPts, 3, newPts, 0, 8, mirror, out));
    ASSERT_EQ(out.size(), 30);
    EXPECT_LT(blendSymmetryError(out, mirror, false), 1e-9);
    EXPECT_GT(out[7][1], oldPts[7][1] + 0.3) << "pulled to the new stroke";
    EXPECT_GT(out[22][1], oldPts[22][1] + 0.3) << "and to its mirror image";

    // Closed loop symmetric about the x axis, vertex i mirroring n - i.
    kr::vector<Point2> loop;
    for (int i = 0; i < 32; ++i) {
        const double a = 2.0 * M_PI * i / 32;
        loop.append(Point2(4.0 * std::cos(a), 2.5 * std::sin(a)));
    }
    kr::vector<Point2> arc;
    for (int i = 0; i < 6; ++i) {
        const double a = 2.0 * M_PI * (3 + i) / 32;
        arc.append(Point2(4.5 * std::cos(a), 3.0 * std::sin(a)));
    }
    const krLinear::ParamLine2 xAxis(Point2(0, 0), krLinear::Vector2(1, 0));
    kr::vector<Point2> ring;
    ASSERT_TRUE(b.solveClosedOpenSymmetric(loop, 3, arc, xAxis, ring));
    ASSERT_EQ(ring.size(), 32);
    EXPECT_LT(blendSymmetryError(ring, xAxis, true), 1e-9);
    // Vertex 5 lies inside the stretch 3 to 8, and its partner is 32 - 5 = 27, below the axis,
    // hence the changed signs.
    EXPECT_GT(ring[5][1], loop[5][1] + 0.2);
    EXPECT_GT(-ring[27][1], -loop[27][1] + 0.2);

    kr::vector<Point2> whole;
    kr::vector<Point2> bigger;
    for (const Point2& p : loop)
        bigger.append(Point2(p[0] * 1.2, p[1] * 1.2));
    PolylineBlender c(0.5, 1.0, 1.0);
    ASSERT_TRUE(c.solveClosedClosedSymmetric(loop, 0, bigger, xAxis, whole));
    EXPECT_LT(stroketest::maxDist(whole, bigger), 1e-9) << "a symmetric new loop is taken whole";
}

// Layout D (the new stroke reaches further back and its run is longer than
// the old stroke) used to fill after the old stroke with its first point.
TEST(SymmetricBlend, LongNewStrokeLayoutEndsAtTheOldLastPoint)
{
    const kr::vector<Point> oldPts = blendLine3(10, 9.0);
    kr::vector<Point> newPts;
    for (int i = 0; i < 20; ++i)
        newPts.append(Point(-4.0 + i, 3.0, 0.0));
    const krLinear::Plane mirror(Point(-100, 0, 0), krLinear::Normal(1, 0, 0));
    PolylineBlender b(0.3, 0.5, 0.5);
    kr::vector<Point> out;
    // The new stroke reaches 6 vertices back against 2 of the old one, and from its start on it
    // has 20 - 6 = 14 vertices, more than the 10 of the whole old stroke.
    ASSERT_TRUE(b.solveSymmetric(oldPts, 2, newPts, 6, 4, mirror, out));
    ASSERT_EQ(out.size(), 4 + 2 * 14);
    EXPECT_EQ(out[out.size() - 1], oldPts[9]);
}

} // namespace
