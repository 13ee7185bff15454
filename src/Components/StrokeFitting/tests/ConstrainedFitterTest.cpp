// The constrained curve fitter (closedness, mirror splits, matching a redraw
// against the old curve, tolerance passes, failures and their trace lines),
// the fitting context records and the polyline fairer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "SketchView/HostSketchView.h"
#include "StrokeFitting/BSplineFitter.h"
#include "StrokeFitting/ConstrainedCurveAPI.h"
#include "StrokeFitting/ConstrainedCurveFitter.h"
#include "StrokeFitting/FittingStrategy.h"
#include "StrokeFitting/PolylineFairer.h"
#include "StrokeFitting/PolylineSmoother.h"
#include "StrokeFitting/Stroke.h"
#include "StrokeFitting/StrokeGeometry.h"
#include "StrokeFitting/StrokeMessages.h"

using namespace TolvaneCM;
using krLinear::Point;
using krLinear::Point2;
using krLinear::Vector;

namespace {

constexpr double kFitterPi = 3.14159265358979323846;

// The fitter's protected steps, opened for the tests.
class OpenFitter : public ConstrainedCurveFitter {
public:
    using ConstrainedCurveFitter::adjustFitByTolerance;
    using ConstrainedCurveFitter::matchStrokes;
    // Plants analysis results by hand, so that adjustFitByTolerance can run without a preceding
    // fit. The two vectors run in parallel: ids[i] is the index in the stroke of pts[i].
    void setResults(const kr::vector<int>& ids, const kr::vector<Point>& pts)
    {
        m_resultIds = ids;
        m_resultPnts = pts;
    }
    void setPeriodicType(PeriodicType p) { setPeriodic(p); }
    const kr::vector<Point>& hints() const { return m_fitHints; }
};

// Collects trace text for as long as it lives. The sink receives this object's address as its user
// pointer, so the object has to stay where it is until the destructor has unhooked the sink;
// otherwise a later message would be written through a dangling pointer.
struct FitterMessages {
    FitterMessages()
    {
        // A lambda without captures converts to a plain function pointer, which is why the object
        // travels through the user argument instead of a capture.
        setStrokeMessageSink([](const char* t, void* user) { static_cast<FitterMessages*>(user)->text += t; }, this);
    }
    ~FitterMessages() { setStrokeMessageSink(nullptr, nullptr); }
    std::string text;
};

// Spaces n points evenly with both ends included, so fitterLine(0, 50, 26) steps by 50 / 25 = 2.
// It needs n of at least 2, because the step divides by n - 1. The product is formed in double
// first, so no integer division takes place.
kr::vector<Point> fitterLine(double x0, double x1, int n, double y = 0.0)
{
    kr::vector<Point> v;
    for (int i = 0; i < n; ++i)
        v.append(Point(x0 + (x1 - x0) * i / (n - 1), y, 0.0));
    return v;
}

kr::Reference<Stroke> fitterStroke(const kr::vector<Point>& pts, PeriodicType periodic = NonPeriodic)
{
    kr::Reference<Stroke> s = new Stroke();
    s->setStroke3D(pts);
    s->setPeriodic(periodic);
    return s;
}

// A closed polyline whose first and last segments meet at the given angle
// (degrees) at a shared end point.
kr::vector<Point> fitterLoopWithCorner(double angleDeg)
{
    // The first segment leaves the origin along +x and the last one arrives along (cos a, sin a),
    // so the turn at the shared point is exactly a. At 0 the loop passes straight through; at 180
    // the last segment runs back over the first.
    const double a = angleDeg * kFitterPi / 180.0;
    kr::vector<Point> v;
    v.append(Point(0, 0, 0));
    v.append(Point(1, 0, 0));
    v.append(Point(2, 3, 0));
    v.append(Point(-2, 3, 0));
    // The last segment arrives along a direction turned by a from +x.
    v.append(Point(-std::cos(a), -std::sin(a), 0));
    v.append(Point(0, 0, 0));
    return v;
}

TEST(ConstrainedCurveFitter, PeriodicWhenEndsMeetWithin30Degrees)
{
    struct Case {
        double angle;
        bool periodic;
    };
    // 25 and 40 bracket the limit of 30 degrees. The 180 case catches a check that compares
    // directions without their sign, since opposite directions would then count as parallel.
    for (const Case& c : {Case{25, true}, Case{40, false}, Case{0, true}, Case{180, false}})
        EXPECT_EQ(ConstrainedCurveFitter::isPolylinePeriodic(fitterLoopWithCorner(c.angle)), c.periodic) << c.angle;
    kr::vector<Point> open = fitterLoopWithCorner(0);
    // The corner stays practically straight, so the gap of 1e-4 is what has to turn the answer to
    // false.
    open.back() = Point(0, 1e-4, 0);
    EXPECT_FALSE(ConstrainedCurveFitter::isPolylinePeriodic(open)) << "ends apart";
    // Both points coincide here, so the ends do meet and the rejection has to come from the number
    // of points.
    EXPECT_FALSE(ConstrainedCurveFitter::isPolylinePeriodic(fitterLine(0, 0, 2))) << "two points";
}

TEST(ConstrainedCurveFitter, SymmetryParametersOfAClosedPolyline)
{
    // A circle touching the plane y = 0 at one vertex crosses it once: the
    // halves split there and half a period away.
    kr::vector<Point> circle;
    // Starting at -pi/2 puts vertex 0 on the origin, where the unit circle around (0, 1) touches y
    // = 0. The loop stops at i = 39, so the start point is not repeated. Vertex 20, the top at (0,
    // 2), lies half the length away, which gives the expected parameters 0 and 0.5.
    for (int i = 0; i < 40; ++i) {
        const double a = -kFitterPi / 2 + 2 * kFitterPi * i / 40;
        circle.append(Point(std::cos(a), 1 + std::sin(a), 0));
    }
    const ParamPolyline loop(circle, true);
    const krLinear::Plane ground(Point(0, 0, 0), krLinear::Normal(0, 1, 0));
    // Both values start outside the parameter range, so an output left unwritten cannot pass the
    // checks below.
    double t0 = -1, t1 = -1;
    ASSERT_TRUE(ConstrainedCurveFitter::findPeriodicSymmetryParam(loop, ground, t0, t1));
    EXPECT_NEAR(t0, 0.0, 1e-12);
    EXPECT_NEAR(t1, 0.5, 1e-12);
    // Two crossings: the smaller first.
    const krLinear::Plane vertical(Point(0.3, 0, 0), krLinear::Normal(1, 0, 0));
    ASSERT_TRUE(ConstrainedCurveFitter::findPeriodicSymmetryParam(loop, vertical, t0, t1));
    EXPECT_LT(t0, t1);
    Point a, b;
    loop.getPoint(t0, a);
    loop.getPoint(t1, b);
    // The plane cuts the loop at two heights, near y = 0.05 and y = 1.95, but x is 0.3 at both, so
    // x alone is compared.
    EXPECT_NEAR(a[0], 0.3, 1e-2);
    EXPECT_NEAR(b[0], 0.3, 1e-2);
    // A plane missing the loop gives nothing.
    const krLinear::Plane far(Point(0, 5, 0), krLinear::Normal(0, 1, 0));
    EXPECT_FALSE(ConstrainedCurveFitter::findPeriodicSymmetryParam(loop, far, t0, t1));
}

// Gives each test an active view, from which the context manager supplies the projector that the
// matching needs.
class FitterOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_view.reset(new SketchHost::HostSketchView());
        m_view->activate();
    }
    void TearDown() override
    {
        // The view is destroyed first, so its destructor still runs while the manager instance
        // exists. Freeing the instance afterwards keeps one test's context out of the next.
        m_view.reset();
        ContextManager::FreeInstance();
    }
    std::unique_ptr<SketchHost::HostSketchView> m_view;
};

TEST_F(FitterOnScreen, MatchStrokesFindsTheNewHeadAndTail)
{
    kr::Reference<OpenFitter> f = new OpenFitter();
    const kr::vector<Point> old = fitterLine(0, 50, 26);
    const ContextManager& ctx = ContextManager::instance();
    struct Case {
        kr::vector<Point> stroke;
        int kind;
    };
    // Builds the hook: x runs 22, 21, 20 and then 22, 24 and on to 80. The filter drops the second
    // 20, which would otherwise repeat the last point of the hook.
    kr::vector<Point> back = fitterLine(22, 20, 3);
    for (const Point& p : fitterLine(20, 80, 31))
        if (p[0] > 20)
            back.append(p);
    // The kind is a pair of bits: 1 for a new head, 2 for a new tail, so 3 means both and 0 a
    // redraw within the old curve.
    const Case cases[] = {
        {fitterLine(1, 49, 25, 1.0), 0},    // a redraw inside the influence width
        {fitterLine(-20, 49, 35, 1.0), 1},  // a new head before the old start
        {fitterLine(1, 70, 35, 1.0), 2},    // a new tail after the old end
        {fitterLine(-20, 70, 46, 1.0), 3},  // both
        // Starting mid-way with a small hook: the hook stays within reach of
        // the new vertex nearest the old start, so nothing counts as a head.
        {back, 2},
    };
    for (const Case& c : cases) {
        // None of the outputs can legitimately be -5, not even the -1 that a failed match stores
        // in kind, so a stale value shows up.
        int start = -5, end = -5, kind = -5;
        ASSERT_TRUE(f->matchStrokes(old, c.stroke, ctx.getViewProjector(), 6.0, start, end, kind));
        EXPECT_EQ(kind, c.kind);
        // The matched part of the stroke is the half-open range from start to end. Without a new
        // head it begins at index 0, and without a new tail end equals the stroke's size, one past
        // its last point.
        EXPECT_EQ(start == 0, (c.kind & 1) == 0);
        EXPECT_EQ(end == c.stroke.size(), (c.kind & 2) == 0);
    }
    // Starting from 0, a valid kind, proves that the failing call itself writes the -1 checked
    // below.
    int start = 0, end = 0, kind = 0;
    EXPECT_FALSE(f->matchStrokes(old, old, nullptr, 6.0, start, end, kind)) << "no view";
    EXPECT_EQ(kind, -1);
    EXPECT_FALSE(f->matchStrokes(kr::vector<Point>(), old, ctx.getViewProjector(), 6.0, start, end, kind));
}

TEST_F(FitterOnScreen, FitsAnOpenStrokeWithinTheTolerance)
{
    kr::vector<Point> pts;
    for (int i = 0; i < 120; ++i) {
        const double x = i * 0.5;
        pts.append(Point(x, 8 * std::sin(x / 9.0), 0));
    }
    kr::Reference<ConstrainedCurveFitter> f = new ConstrainedCurveFitter();
    // With true the tolerance is a distance in model units, which is what the check against 0.25
    // further down relies on. With false it is relative to the size of the stroke.
    f->setFitTolerance(0.2, true);
    kr::Reference<FittingContext> ctx = new FittingContext();
    ASSERT_TRUE(f->fit(fitterStroke(pts), ctx.get()));
    kr::vector<int> ids;
    kr::vector<Point> res;
    f->getFitResults(ids, res);
    ASSERT_GE(res.size(), 3);
    ASSERT_EQ(ids.size(), res.size());
    // The ids index the input stroke. Both stroke ends must survive, here 0 and 119, and strictly
    // rising ids rule out duplicates and reordering.
    EXPECT_EQ(ids.front(), 0);
    EXPECT_EQ(ids.back(), pts.size() - 1);
    for (int i = 1; i < ids.size(); ++i)
        EXPECT_LT(ids[i - 1], ids[i]);
    // The curve through the results stays within the tolerance.
    krNUX::nuxCompactSpline spline;
    ASSERT_TRUE(computeConstrainedCurveSpline(res, false, spline));
    kr::vector<Point> tess;
    ConstrainedCurveFitter::tesselateSpline(spline, 400, tess, false);
    // Measures from each stroke point to the curve, so a bump cut off by the fit is noticed.
    // closestPointOnStroke reports the squared distance, hence the root. The limit is a little
    // above the tolerance of 0.2 because the curve is represented by 400 samples.
    for (const Point& p : pts) {
        bool on = false;
        Point foot;
        double d2 = 0, t = 0;
        closestPointOnStroke(p, tess, on, foot, d2, t);
        EXPECT_LT(std::sqrt(d2), 0.25);
    }
    // clear drops the old geometry and hints but keeps the results.
    f->setOldGeometryInfo(new ConstrainedCurveInfo());
    EXPECT_TRUE(f->clear());
    EXPECT_FALSE(f->getOldGeometryInfo());
    kr::vector<int> ids2;
    kr::vector<Point> res2;
    f->getFitResults(ids2, res2);
    EXPECT_EQ(ids2, ids);
}

TEST_F(FitterOnScreen, SymmetricFitMirrorsTheFirstHalf)
{
    // An arch symmetric about x = 0, drawn from left to right.
    kr::vector<Point> pts;
    // x steps by 0.5 from -25 to 25, so sample 50 lies exactly on the mirror plane and every other
    // sample has a partner on the far side.
    for (int i = 0; i <= 100; ++i) {
        const double x = -25 + 0.5 * i;
        pts.append(Point(x, 30 - x * x / 20.0, 0));
    }
    kr::Reference<ConstrainedCurveFitter> f = new ConstrainedCurveFitter();
    f->setFitTolerance(0.3, true);
    kr::Reference<FittingContext> ctx = new FittingContext();
    const krLinear::Plane mirror(Point(0, 0, 0), krLinear::Normal(1, 0, 0));
    ctx->setMirror(&mirror);
    f->fit(fitterStroke(pts), ctx.get());
    kr::vector<int> ids;
    kr::vector<Point> res;
    f->getFitResults(ids, res);
    ASSERT_GE(res.size(), 3);
    // Every result point has its mirror image among the results.
    for (const Point& p : res) {
        // Reflection in x = 0 negates the first coordinate, so the search looks for the result
        // nearest to (-x, y, z). A point on the plane is its own image and finds itself.
        double best = 1e9;
        for (const Point& q : res)
            best = std::min(best, (q - Point(-p[0], p[1], p[2])).length());
        EXPECT_LT(best, 1e-9) << p[0] << " " << p[1];
    }
    // Mirroring must also keep the drawing direction: the results still run from the left end of
    // the stroke to the right one.
    EXPECT_NEAR(res.front()[0], -25.0, 1e-9);
    EXPECT_NEAR(res.back()[0], 25.0, 1e-9);
}

TEST(ConstrainedCurveFitter, RelativeToleranceOfHundredOrMoreUsesTheStrokeSize)
{
    // A tall arch whose chord strays by about 1.25 average extents: a ratio
    // of 1 adds points, 1.5 would not.
    kr::vector<Point> pts;
    for (int i = 0; i <= 40; ++i) {
        const double x = i / 4.0, u = 2 * x / 10.0 - 1;
        pts.append(Point(x, 7.14 * (1 - u * u), 0));
    }
    const double ext = computeAverageExt(pts);
    // These bounds guard the fixture. The arch's height has to lie clearly between 1 and 1.5
    // average extents, or the loop below could not tell a tolerance of 150 read as ratio 1 from
    // one read as 1.5.
    ASSERT_GT(7.14 / ext, 1.1);
    ASSERT_LT(7.14 / ext, 1.45);
    // Only the two stroke ends are planted, so the first curve is the chord along y = 0 and misses
    // the arch by 7.14 at x = 5.
    kr::vector<int> ends;
    ends.append(0);
    ends.append(40);
    kr::vector<Point> endPts;
    endPts.append(pts.front());
    endPts.append(pts.back());
    // At 100 both readings give ratio 1. At 150 and 1e4 a plain percentage would mean 1.5 and 100,
    // the arch would already be within tolerance, and the result would stay at two points.
    for (double tol : {150.0, 100.0, 1e4}) {
        kr::Reference<OpenFitter> f = new OpenFitter();
        f->setFitTolerance(tol, false);
        // The periodic type is set by hand because the tolerance step is called directly, without
        // fit.
        f->setPeriodicType(NonPeriodic);
        f->setResults(ends, endPts);
        f->adjustFitByTolerance(pts);
        kr::vector<int> ids;
        kr::vector<Point> res;
        f->getFitResults(ids, res);
        EXPECT_GT(res.size(), 2) << tol;
    }
    kr::Reference<OpenFitter> f = new OpenFitter();
    f->setFitTolerance(6.0, false);
    f->setPeriodicType(NonPeriodic);
    kr::vector<Point> one;
    one.append(pts[0]);
    kr::vector<int> oneId;
    oneId.append(0);
    f->setResults(oneId, one);
    EXPECT_FALSE(f->adjustFitByTolerance(pts)) << "one point builds no curve";
}

// Fails its tolerance step.
class StrictFitter : public ConstrainedCurveFitter {
protected:
    // Refuses without touching the stored results, so a test can tell a failed tolerance step from
    // a failed analysis.
    bool adjustFitByTolerance(const kr::vector<Point>&) override { return false; }
};

TEST_F(FitterOnScreen, FailuresAreReportedAndTraced)
{
    FitterMessages messages;
    kr::Reference<FittingContext> ctx = new FittingContext();
    kr::Reference<ConstrainedCurveFitter> f = new ConstrainedCurveFitter();
    // A single point: the analyser yields no curve, so the fit fails
    // instead of answering true with nothing.
    kr::vector<Point> one;
    one.append(Point(1, 2, 3));
    EXPECT_FALSE(f->fit(fitterStroke(one), ctx.get()));
    // The search is for the exact text, and the spacing is part of it: this line has two spaces
    // before "failure", the one for failure 3 has one.
    EXPECT_NE(messages.text.find("ConstrainedCurveFitter::fitSymmetric  failure 2\n"), std::string::npos);
    // The tolerance step's answer is the fit's answer.
    kr::Reference<StrictFitter> strict = new StrictFitter();
    EXPECT_FALSE(strict->fit(fitterStroke(fitterLine(0, 40, 41)), ctx.get()));
    kr::vector<int> ids;
    kr::vector<Point> res;
    strict->getFitResults(ids, res);
    EXPECT_GE(res.size(), 2) << "the analysis itself succeeded";
    // Old geometry that the stroke cannot be matched against (no old
    // curve points) fails with its own trace line.
    messages.text.clear();
    kr::Reference<ConstrainedCurveInfo> info = new ConstrainedCurveInfo();
    // Having old geometry sends the fit through matching the stroke against the old curve. The
    // info is freshly made and its m_curvePnts is empty, an input that matchStrokes rejects.
    f->setOldGeometryInfo(info);
    EXPECT_FALSE(f->fit(fitterStroke(fitterLine(0, 40, 41)), ctx.get()));
    EXPECT_NE(messages.text.find("ConstrainedCurveFitter::fitSymmetric failure 3\n"), std::string::npos);
}

TEST_F(FitterOnScreen, RedrawKeepsTheOldThroughPoints)
{
    // The old curve is given twice: as 200 dense samples to match against, and as the five through
    // points that the redraw should keep.
    kr::Reference<ConstrainedCurveInfo> info = new ConstrainedCurveInfo();
    for (int i = 0; i < 200; ++i) {
        const double x = 60.0 * i / 199;
        info->m_curvePnts.append(Point(x, 6 * std::sin(x / 10), 0));
    }
    for (double x : {0.0, 15.0, 30.0, 45.0, 60.0})
        info->m_cstrPnts.append(Point(x, 6 * std::sin(x / 10), 0));
    kr::vector<Point> stroke;
    // The redraw runs 0.01 above the old curve with samples every 0.5, so one sample lies directly
    // above each old through point, while its neighbours are about 0.5 or more away.
    for (int i = 0; i <= 120; ++i) {
        const double x = 0.5 * i;
        stroke.append(Point(x, 6 * std::sin(x / 10) + 0.01, 0));
    }
    kr::Reference<ConstrainedCurveFitter> f = new ConstrainedCurveFitter();
    f->setFitTolerance(0.5, true);
    f->setOldGeometryInfo(info);
    kr::Reference<FittingContext> ctx = new FittingContext();
    ASSERT_TRUE(f->fit(fitterStroke(stroke), ctx.get()));
    kr::vector<int> ids;
    kr::vector<Point> res;
    f->getFitResults(ids, res);
    // A hit within 0.05 allows for the shift of 0.01 but not for a neighbouring stroke sample, so
    // a result has to sit at the old through point itself to count. Three hits are enough; not all
    // five points have to survive.
    int kept = 0;
    for (const Point& c : info->m_cstrPnts)
        for (const Point& p : res)
            kept += (p - c).length() < 0.05 ? 1 : 0;
    EXPECT_GE(kept, 3);
}

TEST(ConstrainedCurveFitter, TesselationIsEvenWhenQuasi)
{
    kr::vector<Point2> pts;
    pts.append(Point2(0, 0));
    pts.append(Point2(10, 0));
    krNUX::nuxCompactSpline line;
    ASSERT_TRUE(BSplineFitter::createBsLine(pts[0], pts[1], line, 1.0));
    kr::vector<Point> out;
    // Eleven samples over a length of 10, both ends included, lie 1 apart, so sample i has x = i.
    ConstrainedCurveFitter::tesselateSpline(line, 11, out, true);
    ASSERT_EQ(out.size(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(out[i][0], i, 1e-9);
}

TEST(FittingContext, MirrorIsCopiedAndCleared)
{
    kr::Reference<FittingContext> c = new FittingContext();
    EXPECT_FALSE(c->getPeriodic());
    EXPECT_EQ(c->getMirror(), nullptr);
    krLinear::Plane p(Point(1, 2, 3), krLinear::Normal(0, 0, 1));
    c->setMirror(&p);
    // Changing the caller's plane after the call must not show in the context, which is why a
    // local plane may be passed by address.
    p.point = Point(0, 0, 0);
    ASSERT_NE(c->getMirror(), nullptr);
    EXPECT_EQ(c->getMirror()->point, Point(1, 2, 3));
    c->setMirror(nullptr);
    EXPECT_EQ(c->getMirror(), nullptr);
    kr::Reference<ConstrainedCurveInfo> info = new ConstrainedCurveInfo();
    info->m_tangents.append(kr::pair<int, Vector>(2, Vector(1, 0, 0)));
    // The source is held by a Reference while it is copied. The data comes across but the count
    // must not, or the copy would claim owners it does not have.
    ConstrainedCurveInfo copy(*info);
    EXPECT_EQ(copy.m_tangents.size(), 1);
    EXPECT_EQ(copy.refs(), 0) << "a copy starts its own count";
}

// ---- fairing ----

kr::vector<Point> fairerWiggle(int n)
{
    kr::vector<Point> v;
    for (int i = 0; i < n; ++i)
        v.append(Point(i, 0.3 * ((i % 2) ? 1 : -1) + 0.02 * i * i, 0.1 * i));
    return v;
}

TEST(PolylineFairer, FactorBlendsThePointsTowardsTheFittedSamples)
{
    const kr::vector<Point> p = fairerWiggle(30);
    // A factor of zero or less still succeeds and hands the input back unchanged, compared exactly
    // rather than within a tolerance.
    for (double f : {0.0, -1.0}) {
        kr::vector<Point> out;
        EXPECT_TRUE(PolylineFairer(p, f).fair(out, nullptr));
        EXPECT_EQ(out, p);
    }
    // Factor 1: the samples of the cubic fitted at index parameters.
    krNUX::nuxCompactSpline s;
    ASSERT_TRUE(BSplineFitter::fitIndexParameterised(p, 1, Vector(0, 0, 0), Vector(0, 0, 0), s));
    // The 30 points sit at parameters 0 to 29, so 30 even samples fall on the whole numbers and
    // sample i belongs to point i. Without that match the blend below would compare unrelated
    // points.
    double lo = 0, hi = 0;
    s.getDomain(lo, hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 29.0);
    kr::vector<Point> samples;
    ConstrainedCurveFitter::tesselateSpline(s, 30, samples, true);
    kr::vector<Point> one, half;
    ASSERT_TRUE(PolylineFairer(p, 1.0).fair(one, nullptr));
    ASSERT_TRUE(PolylineFairer(p, 0.5).fair(half, nullptr));
    ASSERT_EQ(one.size(), 30);
    for (int i = 0; i < 30; ++i) {
        EXPECT_NEAR((one[i] - samples[i]).length(), 0.0, 1e-12);
        EXPECT_NEAR((half[i] - (p[i] + (samples[i] - p[i]) * 0.5)).length(), 0.0, 1e-12);
    }
    // The wiggle is gone at factor 1.
    EXPECT_GT((one[10] - p[10]).length(), 0.2);
    // A sub-range is faired on its own.
    kr::vector<Point> sub;
    // The range is half-open: 5 to 15 takes points 5 to 14, ten in all.
    ASSERT_TRUE(PolylineFairer(p, 5, 15, 1.0).fair(sub, nullptr));
    EXPECT_EQ(sub.size(), 10);
    EXPECT_NEAR((sub.front() - p[5]).length(), 0.0, 1e-9) << "ends are held";
    // One point cannot be faired, so the answer is false, yet the output still receives the input.
    kr::vector<Point> single(1, Point(1, 1, 1)), out;
    EXPECT_FALSE(PolylineFairer(single, 1.0).fair(out, nullptr));
    EXPECT_EQ(out, single);
}

TEST(PolylineFairer, EndTangentHintsHoldTheEndDirections)
{
    kr::vector<Point> p;
    for (int i = 0; i < 24; ++i)
        p.append(Point(i, 0.05 * ((i % 2) ? 1 : -1), 0));
    PolylineSmoothHints hints;
    // Hints are keyed by point index, so 0 and 23 are the two ends. Their lengths differ on
    // purpose from 1: only the direction is checked below.
    hints.tangents[0] = Vector(2, 2, 0);
    hints.tangents[23] = Vector(1, -1, 0);
    kr::vector<Point> held, free;
    ASSERT_TRUE(PolylineFairer(p, 1.0).fair(held, &hints));
    ASSERT_TRUE(PolylineFairer(p, 1.0).fair(free, nullptr));
    ASSERT_EQ(held.size(), 24);
    // Cosine of the angle between the step from a to b and the direction t, where 1 means the same
    // way. The limit 0.95 allows about 18 degrees.
    const auto along = [](const Point& a, const Point& b, const Vector& t) {
        Vector d = b - a, u = t;
        d.normalize();
        u.normalize();
        return dot(d, u);
    };
    EXPECT_GT(along(held[0], held[1], Vector(1, 1, 0)), 0.95);
    EXPECT_GT(along(held[22], held[23], Vector(1, -1, 0)), 0.95);
    // The points run along x, 45 degrees off the hint, so a free end scores about 0.71.
    EXPECT_LT(along(free[0], free[1], Vector(1, 1, 0)), 0.9) << "without hints the ends run along the points";
    EXPECT_NEAR((held.front() - p.front()).length(), 0.0, 1e-9);
    EXPECT_NEAR((held.back() - p.back()).length(), 0.0, 1e-9);
}

// The end tangent is scaled by the speed at the end itself: where the first
// fit stands still at parameter 1 (three points turning back on themselves),
// a scale taken there is next to nothing and the second fit fails.
TEST(PolylineFairer, EndTangentScaleIsTakenAtTheEnd)
{
    // The points sit at parameters 0, 1 and 2, with the turn at 1. For example, x = 2t - t * t
    // passes through them: its speed 2 - 2t is 0 at the turn but -2 at the end, where the scale
    // has to be taken.
    const kr::vector<Point> p = {Point(0, 0, 0), Point(1, 0, 0), Point(0, 0, 0)};
    krNUX::nuxCompactSpline first;
    ASSERT_TRUE(BSplineFitter::fitIndexParameterised(p, 2, Vector(0, 0, 0), Vector(0, 0, 0), first));
    double P[4] = {0, 0, 0, 0}, D[4] = {0, 0, 0, 0};
    first.eval(1.0, P, D);
    ASSERT_LT(Vector(D[0], D[1], D[2]).length(), 1e-9) << "the fixture stands still at parameter 1";
    PolylineSmoothHints hints;
    // Index 2 is the last point; the start has no hint and stays free.
    hints.tangents[2] = Vector(0, 1, 0);
    kr::vector<Point> held;
    ASSERT_TRUE(PolylineFairer(p, 1.0).fair(held, &hints));
    ASSERT_EQ(held.size(), 3);
    EXPECT_NEAR((held.front() - p.front()).length(), 0.0, 1e-9);
    EXPECT_NEAR((held.back() - p.back()).length(), 0.0, 1e-9);
}

} // namespace
