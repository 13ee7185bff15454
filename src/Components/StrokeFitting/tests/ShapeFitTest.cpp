// Shape tests and builders, segmented B-spline fitting, the eigen solver and
// the ellipse fitter, with SciPy and scikit-image as oracles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "StrokeFitting/BSplineFitter.h"
#include "StrokeFitting/EigenSolver.h"
#include "StrokeFitting/EllipseFitter.h"
#include "StrokeFitting/StrokeGeometry.h"
#include "StrokeTestUtil.h"

using namespace TolvaneCM;
using krLinear::Point;
using krLinear::Point2;
using krLinear::Vector2;
using stroketest::pts2;

namespace {

constexpr double kShapePi = 3.14159265358979323846;

// The rotation is in degrees, t0 and sweep in radians. Both ends of the sweep are included, so n
// must be at least 2. After a full turn, rounding can leave the last point slightly off the first;
// closeExactly copies it over.
kr::vector<Point2> shapeEllipsePts(int n, double a, double b, double rotDeg, Point2 c, double t0, double sweep,
                              bool closeExactly)
{
    kr::vector<Point2> v;
    const double r = rotDeg * kShapePi / 180.0;
    for (int i = 0; i < n; ++i) {
        const double t = t0 + sweep * i / (n - 1);
        const double x = a * std::cos(t), y = b * std::sin(t);
        v.append(Point2(c[0] + std::cos(r) * x - std::sin(r) * y, c[1] + std::sin(r) * x + std::cos(r) * y));
    }
    if (closeExactly)
        v[n - 1] = v[0];
    return v;
}

// Evaluation writes into a plain array, so the buffer must exist before the call; the first three
// values are the position.
Point shapeSplinePoint(const krNUX::nuxCompactSpline& s, double t)
{
    double P[4] = {0, 0, 0, 0};
    s.eval(t, P);
    return Point(P[0], P[1], P[2]);
}

// ---- shape tests and builders ----

TEST(ShapeTests, CircleTestNeedsClosureAndShortSides)
{
    // Half a turn: each point is on the circle but the ends are 10 apart. The last argument
    // decides whether such an open arc is accepted. Its chords of about 0.40 are below the limit
    // of 0.63 that tolerance 0.01 allows at radius 5.
    const auto arc = shapeEllipsePts(40, 5, 5, 0, Point2(1, 2), 0, kShapePi, false);
    Point2 c;
    double r = 0;
    EXPECT_FALSE(BSplineFitter::isCircle2D(arc, 0.01, c, r, false));
    EXPECT_TRUE(BSplineFitter::isCircle2D(arc, 0.01, c, r, true));
    EXPECT_NEAR(r, 5.0, 1e-9);
    EXPECT_NEAR(c[0], 1.0, 1e-9);
    // Every vertex of an octagon lies on the circle, but its sides are longer
    // than the chord whose sagitta is the tolerance.
    const auto octagon = shapeEllipsePts(9, 5, 5, 0, Point2(0, 0), 0, 2 * kShapePi, true);
    // The sides are 3.83 long. Tolerance 0.01 allows chords up to about 0.63, tolerance 1 up to 6,
    // so the same points fail first and pass next.
    EXPECT_FALSE(BSplineFitter::isCircle2D(octagon, 0.01, c, r, false));
    EXPECT_TRUE(BSplineFitter::isCircle2D(octagon, 1.0, c, r, false));
}

TEST(ShapeTests, ExactCirclesAreNoEllipses)
{
    Point2 c;
    Vector2 a1, a2;
    double k[6];
    // Five points at t = 0.2, 1.2, 2.2, 3.2 and 4.2. With equal radii the call must refuse; a
    // ratio of 3 to 2.9 is already enough for it to accept.
    const auto circ = shapeEllipsePts(5, 3, 3, 0, Point2(0.3, 0.1), 0.2, 4.0, false);
    EXPECT_FALSE(BSplineFitter::defEllipseBy5Pnts2D(circ[0], circ[1], circ[2], circ[3], circ[4], k, c, a1, a2));
    const auto ell = shapeEllipsePts(5, 3, 2.9, 0, Point2(0.3, 0.1), 0.2, 4.0, false);
    ASSERT_TRUE(BSplineFitter::defEllipseBy5Pnts2D(ell[0], ell[1], ell[2], ell[3], ell[4], k, c, a1, a2));
    EXPECT_NEAR(c[0], 0.3, 1e-9);
    EXPECT_NEAR(std::hypot(a1[0], a1[1]), 3.0, 1e-9);
    EXPECT_NEAR(std::hypot(a2[0], a2[1]), 2.9, 1e-9);
    // The first axis points to the end nearer the first point; the second
    // makes the ellipse run from the first point towards the second.
    EXPECT_GT(a1[0], 0.0);
    EXPECT_GT(a2[1], 0.0);
}

TEST(ShapeTests, EllipseTestMeasuresDistanceNotConicValue)
{
    auto thin = shapeEllipsePts(50, 100, 1, 0, Point2(0, 0), 0, 2 * kShapePi, true);
    Point2 c;
    Vector2 a1, a2;
    EXPECT_TRUE(BSplineFitter::isEllipse2D(thin, 2.0, c, a1, a2, true, false));
    // A point 20 units off a thin ellipse has a small conic value but is far.
    thin[7] = Point2(thin[7][0], thin[7][1] + 20.0);
    EXPECT_FALSE(BSplineFitter::isEllipse2D(thin, 2.0, c, a1, a2, false, false));
    EXPECT_FALSE(BSplineFitter::isEllipse2D(shapeEllipsePts(50, 4, 2, 0, Point2(0, 0), 0, kShapePi, false), 0.1, c, a1, a2,
                                            false, false))
        << "open";
}

TEST(ShapeBuilders, CircleStartsAtTheGivenSideAndRunsClockwise)
{
    krNUX::nuxCompactSpline s;
    // The start point lies 8 from the centre, outside the radius of 4. Only its direction counts:
    // the curve begins at (6, 3).
    const Point2 centre(2, 3), start(10, 3);
    ASSERT_TRUE(BSplineFitter::createBsCircle(centre, 4.0, false, s, &start));
    double a = 0, b = 0;
    s.getDomain(a, b);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 1.0);
    Point p0 = shapeSplinePoint(s, 0.0), p1 = shapeSplinePoint(s, 0.1);
    EXPECT_NEAR(p0[0], 6.0, 1e-9);
    EXPECT_NEAR(p0[1], 3.0, 1e-9);
    EXPECT_LT(p1[1], 3.0) << "clockwise: down from +x";
    // Reuses the spline of the first circle, so the builder has to replace the old contents. The
    // start stays the same and only the direction of travel changes.
    ASSERT_TRUE(BSplineFitter::createBsCircle(centre, 4.0, true, s, &start));
    p0 = shapeSplinePoint(s, 0.0);
    p1 = shapeSplinePoint(s, 0.1);
    EXPECT_NEAR(p0[0], 6.0, 1e-9);
    EXPECT_GT(p1[1], 3.0) << "reversed: counter-clockwise";
    EXPECT_NEAR((Point(2, 3, 0) - shapeSplinePoint(s, 0.37)).length(), 4.0, 1e-9);

    // Starts at the tip of the first axis and runs towards the second, so the order and the signs
    // of the axes fix the direction.
    ASSERT_TRUE(BSplineFitter::createBsEllipse(Point2(0, 0), Vector2(3, 0), Vector2(0, 1), s));
    EXPECT_NEAR(shapeSplinePoint(s, 0.0)[0], 3.0, 1e-9);
    EXPECT_GT(shapeSplinePoint(s, 0.05)[1], 0.0);
    // Two equal points give a line no direction, so the builder refuses.
    EXPECT_FALSE(BSplineFitter::createBsLine(Point2(1, 1), Point2(1, 1), s, 1.0));
}

// The key is the index where a run starts, the flag its kind. A single odd value opens no run: the
// near one at index 3 of the first case and the far one at the end of the third are absorbed. Two
// near values on their own are reported as false.
TEST(ShapeTests, DistSegmentRuns)
{
    struct Case {
        std::vector<double> d2;
        std::vector<std::pair<int, bool>> want;
    };
    const double in = 0.0, out = 4.0;
    const Case cases[] = {
        {{in, in, out, in, out, out}, {{0, true}, {2, false}}},
        {{in, in}, {{0, false}}},
        {{out, out, in, in, in, out}, {{0, false}, {2, true}}},
        {{in, out, out, in, in, in}, {{0, false}, {3, true}}},
    };
    for (const Case& c : cases) {
        kr::vector<double> d;
        for (double x : c.d2)
            d.append(x);
        kr::map<int, bool> runs;
        BSplineFitter::distSegment(d, runs, 1.0);
        // Must stop the test on a mismatch, since the loop below advances the iterator once per
        // wanted run and would otherwise pass the end.
        ASSERT_EQ(runs.size(), static_cast<int>(c.want.size()));
        auto it = runs.begin();
        for (auto [k, v] : c.want) {
            EXPECT_EQ(it->first, k);
            EXPECT_EQ(it->second, v);
            ++it;
        }
    }
}

TEST(ShapeTests, PointsAgainstASplineAndProjection)
{
    krNUX::nuxCompactSpline line;
    ASSERT_TRUE(BSplineFitter::createBsLine(Point2(0, 0), Point2(10, 0), line, 1.0));
    auto pts = pts2({{1, 0.1}, {3, -0.1}, {5, 2}, {7, 0}});
    kr::vector<double> params, d2;
    double worst = 0;
    // The worst value is a squared distance: the point at (5, 2) is 2 away, giving 4. That exceeds
    // the tolerance of 0.5, so the call returns false but still fills its outputs. Parameters run
    // from 0 to 1 over the length of 10, so x = 3 gives 0.3.
    EXPECT_FALSE(BSplineFitter::pntsCurveDist2(pts, line, params, d2, worst, 0.5));
    EXPECT_NEAR(worst, 4.0, 1e-9);
    EXPECT_NEAR(params[1], 0.3, 1e-9);
    EXPECT_NEAR(params[3], 0.7, 1e-9);
    // Changes the points in place, but only those beyond the tolerance: (5, 2) drops onto the
    // line, while the point 0.1 away keeps its exact value.
    EXPECT_TRUE(BSplineFitter::projPntsOnCurve(pts, line, 0.5));
    EXPECT_NEAR(pts[2][1], 0.0, 1e-9);
    EXPECT_EQ(pts[0][1], 0.1) << "a near point stays";
}

// ---- segmented fitting ----

TEST(SegmentedFitting, TwoPointsGiveOnePieceWithoutLengths)
{
    kr::vector<krNUX::nuxCompactSpline> sp;
    kr::vector<double> len;
    // A stroke of two points succeeds without filling the lengths, so len cannot be assumed to
    // have an entry for each piece. A single point is refused.
    ASSERT_TRUE(BSplineFitter::segmentedFitting(pts2({{0, 0}, {4, 3}}), nullptr, false, 0.01, nullptr, nullptr, sp,
                                                len));
    ASSERT_EQ(sp.size(), 1);
    EXPECT_TRUE(len.empty());
    EXPECT_NEAR(shapeSplinePoint(sp[0], 1.0)[0], 4.0, 1e-9);
    EXPECT_FALSE(BSplineFitter::segmentedFitting(pts2({{0, 0}}), nullptr, false, 0.01, nullptr, nullptr, sp, len));
}

TEST(SegmentedFitting, LShapedStrokeGivesTwoStraightPiecesMeetingAtTheCorner)
{
    kr::vector<Point2> p;
    // The corner is added once, by the first loop, giving 81 points with the corner at index 40.
    // Each extracted line maps its first index to its last, so the two lines share index 40.
    for (int i = 0; i <= 40; ++i)
        p.append(Point2(i * 0.25, 0));
    for (int i = 1; i <= 40; ++i)
        p.append(Point2(10, i * 0.25));
    kr::map<int, int> lines;
    BSplineFitter::lineExtraction(p, lines);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], 40);
    EXPECT_EQ(lines[40], 80);
    kr::vector<krNUX::nuxCompactSpline> sp;
    kr::vector<double> len;
    ASSERT_TRUE(BSplineFitter::segmentedFitting(p, nullptr, false, 0.01, nullptr, nullptr, sp, len));
    ASSERT_EQ(sp.size(), 2);
    ASSERT_EQ(len.size(), 2);
    EXPECT_NEAR(len[0], 10.0, 1e-9);
    double P[3], D0[3], D1[3];
    // The end derivative of the first piece must be horizontal and the start derivative of the
    // second vertical: the pieces share the corner's position but not its direction.
    sp[0].eval(1.0, P, D0);
    EXPECT_NEAR(P[0], 10.0, 1e-9);
    EXPECT_NEAR(P[1], 0.0, 1e-9);
    sp[1].eval(0.0, P, D1);
    EXPECT_NEAR(P[0], 10.0, 1e-9);
    EXPECT_NEAR(D0[1], 0.0, 1e-6);
    EXPECT_NEAR(D1[0], 0.0, 1e-6) << "no tangent continuity at the corner";
    // A step of 0.125 is exact in binary, so the loop does reach t = 1.
    for (double t = 0; t <= 1.0; t += 0.125)
        EXPECT_NEAR(shapeSplinePoint(sp[1], t)[0], 10.0, 1e-6);
}

TEST(SegmentedFitting, ShortRunsAreNotExtractedAndNeverASeventh)
{
    // Eight straight runs of 5 points joined by bends.
    kr::vector<Point2> p;
    Point2 at(0, 0);
    for (int run = 0; run < 8; ++run) {
        const double ang = run % 2 ? 0.6 : -0.6;
        const Vector2 d(std::cos(ang), std::sin(ang));
        for (int i = 0; i < 5; ++i) {
            // Adding before stepping puts the first point of a run on the line of the run before
            // it, so the bends lie at indices 5, 10 and so on up to 35. The last run, with half
            // steps, is only 2 long against 5 for the others.
            p.append(at);
            at = at + d * (run == 7 ? 0.5 : 1.0);
        }
    }
    kr::map<int, int> lines;
    BSplineFitter::lineExtraction(p, lines);
    EXPECT_EQ(lines.size(), 6) << "eight candidates, six taken";
    for (const auto& e : lines)
        EXPECT_GE(e.second - e.first, 4);
    EXPECT_FALSE(lines.contains(35)) << "the shortest run is left out";
    // A straight run of 5 points shorter than 5 % of a long curved stroke.
    kr::vector<Point2> curved;
    // An arc of radius 100 with steps of 0.02 radians, close to 400 long. The straight tail added
    // below measures 2, far under the 20 that 5 % asks for.
    for (int i = 0; i < 200; ++i)
        curved.append(Point2(std::cos(i * 0.02) * 100, std::sin(i * 0.02) * 100));
    const Point2 end = curved.back();
    for (int i = 1; i <= 4; ++i)
        curved.append(Point2(end[0] - i * 0.5, end[1]));
    // The map still holds the six runs from above, so the call has to empty it first for the next
    // check to hold.
    BSplineFitter::lineExtraction(curved, lines);
    EXPECT_TRUE(lines.empty());
    // A run of 4 points is never taken.
    BSplineFitter::lineExtraction(pts2({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3.5, 1}, {3.7, 2.5}, {3.6, 4}}), lines);
    EXPECT_TRUE(lines.empty());
}

// A sine wave with a small cosine added so that the two halves are not mirror images. Height
// follows scale, so the shape is the same at any size.
kr::vector<Point2> shapeSCurve(int n, double scale)
{
    kr::vector<Point2> v;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / (n - 1);
        v.append(Point2(scale * t, scale * 0.3 * std::sin(2 * kShapePi * t) + scale * 0.05 * std::cos(5 * t)));
    }
    return v;
}

TEST(SegmentedFitting, SmoothStrokeLiesWithinTolerance)
{
    const auto p = shapeSCurve(200, 100.0);
    kr::vector<krNUX::nuxCompactSpline> sp;
    kr::vector<double> len;
    const double tol = 0.05;
    ASSERT_TRUE(BSplineFitter::segmentedFitting(p, nullptr, true, tol, nullptr, nullptr, sp, len));
    ASSERT_EQ(sp.size(), 1);
    kr::vector<double> params, d2;
    double worst = 0;
    // Measures each point against the finished curve, independently of the fit's own error figure.
    // The worst value is squared, hence the root in the message.
    EXPECT_TRUE(BSplineFitter::pntsCurveDist2(p, sp[0], params, d2, worst, tol)) << std::sqrt(worst);
}

// For given parameters and knots, SciPy returns the least-squares optimum, so its error is a lower
// bound apart from rounding. The fit may exceed it by 10 %. The comparison holds only if both
// sides use the same parameters, the same knots and the same error measure.
TEST(SegmentedFitting, LeastSquaresErrorNearSciPyOnTheSameKnots)
{
    if (!qlttest::have_numpy())
        GTEST_SKIP() << "no NumPy/SciPy";
    // The benchmark's tolerance: a hundredth of the diagonal.
    const auto p2 = shapeSCurve(400, 100.0);
    kr::vector<Point> p;
    toStroke3d(p2, p);
    BSplineFitter f(1.0);
    krNUX::nuxCompactSpline s;
    ASSERT_TRUE(f.fit(p, s));
    // Three solves (2, 4, 8 spans) end before the parameter correction
    // starts: the fit's parameters are the centripetal ones.
    ASSERT_LE(s.numSpans, 8);
    std::vector<double> u(1, 0.0), xs, ys, knots;
    // Adds up the square roots of the chord lengths rather than the lengths themselves; that is
    // the centripetal rule.
    for (int i = 1; i < p.size(); ++i)
        u.push_back(u.back() + std::sqrt((p[i] - p[i - 1]).length()));
    // Divides in place by the last element. This works because that element is itself changed
    // last, when it becomes 1; until then the divisor stays the same.
    for (double& x : u)
        x /= u.back();
    double ours = 0;
    for (int i = 0; i < p.size(); ++i) {
        // The error is taken at the point's own parameter, not at the nearest place on the curve,
        // because the script measures b(u) - Y in the same way.
        ours += (shapeSplinePoint(s, u[static_cast<size_t>(i)]) - p[i]).length2();
        xs.push_back(p[i][0]);
        ys.push_back(p[i][1]);
    }
    ours = std::sqrt(ours / p.size());
    // Three knots beyond each end of the domain give numSpans + 7 in all, the number a cubic with
    // numSpans + 3 coefficients needs.
    for (int i = -3; i <= s.numSpans + 3; ++i)
        knots.push_back(s.knot(i));
    // SciPy wants clamped end knots.
    for (int i = 0; i < 3; ++i) {
        // Moves the three outer knots on each side onto the ends of the domain. Inside the domain
        // the same set of curves can still be formed, so the optimum does not change.
        knots[static_cast<size_t>(i)] = knots[3];
        knots[knots.size() - 1 - static_cast<size_t>(i)] = knots[knots.size() - 4];
    }
    const std::string script = "import numpy as np\nfrom scipy.interpolate import make_lsq_spline\n"
                               "u=np.array(" + qlttest::list(u) + ")\nx=np.array(" + qlttest::list(xs) +
                               ")\ny=np.array(" + qlttest::list(ys) + ")\nt=np.array(" + qlttest::list(knots) +
                               ")\nY=np.stack([x,y],axis=1)\nb=make_lsq_spline(u,Y,t,k=3)\n"
                               "r=b(u)-Y\nprint(np.sqrt(np.mean(np.sum(r*r,axis=1))))\n";
    const std::vector<double> ref = qlttest::run_python(script);
    ASSERT_EQ(ref.size(), 1u);
    // The tiny addend keeps rounding from deciding when the reference error is almost 0.
    EXPECT_LE(ours, 1.1 * ref[0] + 1e-12) << "ours " << ours << " SciPy " << ref[0] << " spans " << s.numSpans;
}

TEST(SegmentedFitting, CoincidentPiecesAreDegenerateCubics)
{
    // The total length is 0, so parameters cannot be scaled by it. The fit must still succeed,
    // with a single span that stays on the point.
    kr::vector<Point> same(5, Point(1, 2, 0));
    BSplineFitter f;
    krNUX::nuxCompactSpline s;
    ASSERT_TRUE(f.fit(same, s));
    EXPECT_EQ(s.numSpans, 1);
    EXPECT_EQ(shapeSplinePoint(s, 0.5), Point(1, 2, 0));
}

// ---- eigen solver ----

TEST(EigenSolverTest, DiagonalAndComplexPairs)
{
    // The entries are deliberately out of order: results must come back by falling eigenvalue, 3,
    // 2, 1, each with a vector of unit length. Before solve() the list is empty.
    const double diag[9] = {1, 0, 0, 0, 3, 0, 0, 0, 2};
    EigenSolver es(EigenSolver::Matx(3, 3, diag));
    EXPECT_TRUE(es.getResult().empty());
    ASSERT_TRUE(es.solve());
    const auto& r = es.getResult();
    ASSERT_EQ(r.size(), 3);
    EXPECT_NEAR(r[0].first, 3.0, 1e-12);
    EXPECT_NEAR(r[1].first, 2.0, 1e-12);
    EXPECT_NEAR(r[2].first, 1.0, 1e-12);
    for (const auto& e : r)
        EXPECT_NEAR(e.second.dot(e.second), 1.0, 1e-12);
    // The upper block has the eigenvalues +2i and -2i. Both have real part 0, so 0 is listed twice
    // after 5, and the vectors must still have unit length.
    const double rot[9] = {0, -2, 0, 2, 0, 0, 0, 0, 5};
    EigenSolver cs(EigenSolver::Matx(3, 3, rot));
    ASSERT_TRUE(cs.solve());
    EXPECT_NEAR(cs.getResult()[0].first, 5.0, 1e-12);
    EXPECT_NEAR(cs.getResult()[1].first, 0.0, 1e-12);
    EXPECT_NEAR(cs.getResult()[2].first, 0.0, 1e-12) << "the real part twice";
    for (const auto& e : cs.getResult())
        EXPECT_NEAR(e.second.dot(e.second), 1.0, 1e-12);
}

// ---- ellipse fitter ----

TEST(EllipseFitterTest, PointsLinesAndSnapping)
{
    EllipseFitter f;
    // The points spread over less than 0.001 in each direction, which counts as a single point;
    // the result then has one entry, not one for each input point.
    auto pts = pts2({{1, 1}, {1.0005, 1.0002}, {1.0009, 1.0}, {1.0, 1.0008}});
    ASSERT_TRUE(f.fit(pts));
    bool closed = true;
    EXPECT_EQ(f.getCurveType(closed), CurveType::Point);
    kr::vector<Point2> out;
    f.getFitResult(out);
    ASSERT_EQ(out.size(), 1);

    // Exactly collinear: S3 is singular.
    kr::vector<Point2> line;
    // The slope of 2 is about 63 degrees, far from both axes, so the line keeps its direction: it
    // runs from (0, 1) to (19, 39) with as many points as the stroke.
    for (int i = 0; i < 20; ++i)
        line.append(Point2(i, 2.0 * i + 1));
    ASSERT_TRUE(f.fit(line));
    EXPECT_EQ(f.getCurveType(closed), CurveType::Line);
    f.getFitResult(out);
    EXPECT_NEAR(out[0][0], 0.0, 1e-9);
    EXPECT_NEAR(out[19][1], 39.0, 1e-9);

    // Within 8 degrees of horizontal: the horizontal line through the first point.
    kr::vector<Point2> nearly;
    for (int i = 0; i < 30; ++i)
        nearly.append(Point2(i, 3.0 + i * std::tan(5 * kShapePi / 180) + 0.05 * std::sin(i)));
    ASSERT_TRUE(f.fit(nearly));
    EXPECT_EQ(f.getCurveType(closed), CurveType::Line);
    f.getFitResult(out);
    for (const Point2& q : out)
        EXPECT_NEAR(q[1], nearly[0][1], 1e-9);

    // Steep strokes are regressed x on y and snap vertical.
    kr::vector<Point2> steep;
    // A drift of 0.06 per unit of height is about 3.4 degrees off vertical, inside the 8 degrees
    // used for snapping.
    for (int i = 0; i < 30; ++i)
        steep.append(Point2(2.0 + 0.06 * i + 0.05 * std::sin(i), i));
    ASSERT_TRUE(f.fit(steep));
    f.getFitResult(out);
    for (const Point2& q : out)
        EXPECT_NEAR(q[0], 2.0, 1e-9);

    // Relative to a screen rotated by 30 degrees, a 33 degree stroke snaps to 30.
    f.setScreenAngle(30.0);
    kr::vector<Point2> s33;
    for (int i = 0; i < 30; ++i)
        s33.append(Point2(i * std::cos(33 * kShapePi / 180), i * std::sin(33 * kShapePi / 180) + 0.02 * std::sin(i)));
    ASSERT_TRUE(f.fit(s33));
    EXPECT_EQ(f.getCurveType(closed), CurveType::Line);
    f.getFitResult(out);
    const double ang = std::atan2(out.back()[1] - out[0][1], out.back()[0] - out[0][0]) * 180 / kShapePi;
    EXPECT_NEAR(ang, 30.0, 1e-9);
    // Screen angle and alignment are settings that outlast a fit. With alignment off, the same
    // stroke keeps its own 33 degrees, within a margin for the ripple.
    f.setAlignToScreen(false);
    ASSERT_TRUE(f.fit(s33));
    f.getFitResult(out);
    EXPECT_NEAR(std::atan2(out.back()[1] - out[0][1], out.back()[0] - out[0][0]) * 180 / kShapePi, 33.0, 0.2);
}

// Cases sit just on either side of each limit. With detection on, the axis ratio 1.25 separates
// circle from ellipse and 10 separates ellipse from line. With a fixed circle hint a ratio of 999
// still gives a circle, and only beyond 1000 does the shape become a line.
TEST(EllipseFitterTest, AxisRatioDecidesTheKind)
{
    struct Case {
        double ratio;
        bool autoDetect;
        CurveType want;
    };
    const Case cases[] = {
        {10.0001, true, CurveType::Line},     {9.999, true, CurveType::Ellipse},
        {1.2499, true, CurveType::Circle},    {1.2501, true, CurveType::Ellipse},
        {3.0, false, CurveType::Circle},      {999.0, false, CurveType::Circle},
        {1000.1, false, CurveType::Line},
    };
    for (const Case& c : cases) {
        EllipseFitter f;
        f.setAxisAlignAngle(0.0);
        FitTypeHint h;
        h.autoDetect = c.autoDetect;
        h.type = CurveType::Circle;
        f.setFitHint(h);
        // The points are exact and unperturbed, so the fitted ratio is accurate enough to fall on
        // the right side of limits as close as 0.0001.
        const auto pts = shapeEllipsePts(200, 50.0 * c.ratio, 50.0, 20, Point2(3, 4), 0, 2 * kShapePi, true);
        ASSERT_TRUE(f.fit(pts)) << c.ratio;
        bool closed = false;
        EXPECT_EQ(f.getCurveType(closed), c.want) << c.ratio;
    }
}

TEST(EllipseFitterTest, ClosedShapesAreNotRefittedOpenOnesAre)
{
    EllipseFitter f;
    // Covers 98 % of a turn, or 1.96 pi, so the last input point does not meet the first. The
    // shape still counts as closed, and the result must end exactly on its first point.
    const auto circle = shapeEllipsePts(100, 5, 5, 0, Point2(1, 1), 0.3, 2 * kShapePi * 0.98, false);
    ASSERT_TRUE(f.fit(circle));
    bool closed = false;
    EXPECT_EQ(f.getCurveType(closed), CurveType::Circle);
    EXPECT_TRUE(closed) << "turn span at least 1.9 pi";
    kr::vector<Point2> out;
    f.getFitResult(out);
    ASSERT_EQ(out.size(), 100);
    EXPECT_EQ(out.back(), out.front());
    EXPECT_LT(f.getMaxFitError(circle), 1e-6);

    // Two radians of a circle, about 115 degrees, with a sideways ripple of 0.05 added below so
    // that the fit cannot simply pass through each point.
    kr::vector<Point2> arc = shapeEllipsePts(60, 5, 5, 0, Point2(0, 0), 0.2, 2.0, false);
    for (int i = 0; i < arc.size(); ++i)
        arc[i] = Point2(arc[i][0] + 0.05 * std::sin(7.0 * i), arc[i][1]);
    ASSERT_TRUE(f.fit(arc));
    EXPECT_EQ(f.getCurveType(closed), CurveType::Circle);
    EXPECT_FALSE(closed);
    f.getFitResult(out);
    ASSERT_EQ(out.size(), 60);
    // The ends weigh 4n times: the result starts and ends near the stroke's ends.
    EXPECT_LT((out.front() - arc.front()).length(), 0.02);
    // The ripple itself moves the last arc point by almost 0.05, so coming within 0.02 of it shows
    // the pull of the end weight.
    EXPECT_LT((out.back() - arc.back()).length(), 0.02);
}

bool shapeHaveSkimage()
{
    // Starting Python is slow, so the static keeps the answer and the import is tried once per
    // run. Only the exit status matters; 0 means the module could be loaded.
    static const int ok = std::system("/usr/bin/python3 -c 'import skimage.measure' >/dev/null 2>&1") == 0;
    return ok;
}

TEST(EllipseFitterTest, ConicMatchesScikitImage)
{
    if (!shapeHaveSkimage())
        GTEST_SKIP() << "no scikit-image";
    // A full turn with a ripple of 0.3, so neither side can recover the exact input and the two
    // fits are compared with each other.
    kr::vector<Point2> pts = shapeEllipsePts(120, 40, 15, 25, Point2(10, -4), 0.1, 2 * kShapePi, false);
    for (int i = 0; i < pts.size(); ++i)
        pts[i] = Point2(pts[i][0] + 0.3 * std::sin(3.1 * i), pts[i][1] + 0.3 * std::cos(1.7 * i));
    EllipseFitter f;
    f.setAxisAlignAngle(0.0);
    ASSERT_TRUE(f.fit(pts));
    bool closed = false;
    ASSERT_EQ(f.getCurveType(closed), CurveType::Ellipse);
    ASSERT_TRUE(closed);
    Point2 c;
    double a, b, th, start, sweep;
    ASSERT_TRUE(f.getFitEllipse(c, a, b, th, start, sweep));
    std::vector<double> xs, ys;
    for (const Point2& p : pts) {
        xs.push_back(p[0]);
        ys.push_back(p[1]);
    }
    // The reference may list its axes in either order. The script puts the longer one first, turns
    // the angle by a quarter when it swaps them, and reduces it to 0 up to pi.
    const std::vector<double> ref = qlttest::run_python(
        "import numpy as np\nfrom skimage.measure import EllipseModel\nm=EllipseModel()\n"
        "ok=m.estimate(np.stack([np.array(" + qlttest::list(xs) + "),np.array(" + qlttest::list(ys) +
        ")],axis=1))\nxc,yc,a,b,t=m.params\nA=max(a,b);B=min(a,b)\n"
        "t=t if a>=b else t+np.pi/2\nprint(xc,yc,A,B,np.mod(t,np.pi))\n");
    ASSERT_EQ(ref.size(), 5u);
    // Allows a millionth of the long half-axis: 0.00004.
    EXPECT_NEAR(c[0], ref[0], 1e-6 * 40);
    EXPECT_NEAR(c[1], ref[1], 1e-6 * 40);
    EXPECT_NEAR(a, ref[2], 1e-6 * 40);
    EXPECT_NEAR(b, ref[3], 1e-6 * 40);
    // An ellipse looks the same after half a turn, so angles are compared modulo pi. With th =
    // 0.01 and a reference of 3.13 the difference is -3.12; adding pi leaves about 0.02, the real
    // gap.
    double dth = std::fmod(th - ref[4], kShapePi);
    if (dth < -kShapePi / 2)
        dth += kShapePi;
    if (dth > kShapePi / 2)
        dth -= kShapePi;
    EXPECT_NEAR(dth, 0.0, 1e-6);
}

} // namespace
