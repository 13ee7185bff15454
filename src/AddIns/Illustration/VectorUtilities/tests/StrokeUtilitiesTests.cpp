// The stroke helpers around KCurves: handle offsets, chord-step splitting,
// the wobble-free proxy's refit and joins, stroke and curve bounds, and
// the stamp-point modifiers under a painted mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "Base/Utility/Intern.h"
#include "AddIns/CommonModel/Fills/RegionOperators.h"
#include "AddIns/CommonModel/Fills/SegmentName.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/GraphOperators/RasterizeVectorOperators.h"
#include "AddIns/Illustration/VectorContent/StampPoints.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorUtilities/KCurveContextUtil.h"
#include "AddIns/Illustration/VectorUtilities/NurbsPointSplitter.h"
#include "AddIns/Illustration/VectorUtilities/VectorLayerUtility.h"
#include "AddIns/Illustration/VectorUtilities/VectorStrokeModifier.h"
#include "AddIns/Illustration/VectorUtilities/WobbleFreeProxy.h"
#include "KCurveTestDoc.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "StrokeFitting/BSplineFitter.h"

using epCommonModel::KCurveOperator;
using epCommonModel::NurbsCurve;
using namespace epIllustration;
using namespace kcurvetest;

namespace {

// Evaluates into a buffer of four numbers and keeps x and y, since these tests work in the plane.
Point2 at(const krNUX::nuxCompactSpline& s, double t)
{
    double P[4] = {0, 0, 0, 0};
    s.eval(t, P);
    return Point2(P[0], P[1]);
}

// A KCurve whose curve is the straight line from a to b.
KCurveOperator* lineOp(KDoc& d, const Point2& a, const Point2& b)
{
    kr::vector<Point2> pts;
    // Forty points with i / 39 as the fraction, so the first falls on a and the last on b.
    for (int i = 0; i < 40; ++i)
        pts.push_back(Point2(a[0] + (b[0] - a[0]) * i / 39.0, a[1] + (b[1] - a[1]) * i / 39.0));
    KCurveOperator* op = d.op(pts);
    // The operator's own spline is replaced by the exact line, so that expected positions can be
    // worked out by hand.
    op->getFirstNurbs()->replaceSpline(straight(a, b));
    return op;
}

}  // namespace

// ---- handle offsets -------------------------------------------------------------------------

TEST(HandleOffset, PointsToTheSideOfTheMiddlePoint)
{
    // The points, the indices of the two ends and the offset expected. The chord runs along x, so
    // the offset of length 40 is upright and its sign follows the middle point: y = 5 gives 40 and
    // y = -5 gives -40. Swapping the ends in the third case changes nothing, so the direction of
    // the chord does not decide the side.
    struct Case {
        kr::vector<Point2> points;
        int a, b;
        double x, y;
    } cases[] = {
        {{Point2(0, 0), Point2(5, 5), Point2(10, 0)}, 0, 2, 0, 40},
        {{Point2(0, 0), Point2(5, -5), Point2(10, 0)}, 0, 2, 0, -40},
        {{Point2(0, 0), Point2(5, 5), Point2(10, 0)}, 2, 0, 0, 40},
        // a = -3 is 0 and b = 99 the last of five.
        {{Point2(0, 0), Point2(2, 0), Point2(5, 5), Point2(8, 0), Point2(10, 0)}, -3, 99, 0, 40},
    };
    for (const Case& c : cases) {
        const krLinear::Vector v = KCurveContextUtil::calculateOffset(c.points, c.a, c.b);
        EXPECT_NEAR(v[0], c.x, 1e-9) << c.a << "," << c.b;
        EXPECT_NEAR(v[1], c.y, 1e-9) << c.a << "," << c.b;
        EXPECT_EQ(v[2], 0.0);
    }
}

TEST(HandleOffset, NoPointsOrCoincidentEndsGiveNoOffset)
{
    // An empty list, a single point and a list whose ends are both (1, 1). The indices 0 and 2 lie
    // beyond the first two lists, and the third has a chord of length zero, which cannot be
    // normalised.
    for (const kr::vector<Point2>& points :
         {kr::vector<Point2>(), kr::vector<Point2>{Point2(3, 3)}, kr::vector<Point2>{Point2(1, 1), Point2(4, 2), Point2(1, 1)}}) {
        const krLinear::Vector v = KCurveContextUtil::calculateOffset(points, 0, 2);
        EXPECT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]));
        EXPECT_EQ(v[0], 0.0);
        EXPECT_EQ(v[1], 0.0);
    }
}

// ---- the splitter ---------------------------------------------------------------------------

TEST(PointSplitter, AStraightSegmentOfTenAtStepThree)
{
    KDoc d;
    kr::Reference<NurbsCurve> c = NurbsCurve::create(straight(Point2(0, 0), Point2(10, 0)), d.group.get(), 6);
    kr::vector<krTess::CurveVertex> v;
    ::testing::internal::CaptureStdout();
    // The splitter prints a trace as it works, so standard output is captured around the call and
    // its text is checked below.
    ASSERT_TRUE(NurbsPointSplitter::getInstance().split(c.get(), 3.0, v));
    const std::string trace = ::testing::internal::GetCapturedStdout();
    double lo = 0, hi = 0;
    c->getSpline().getDomain(lo, hi);
    ASSERT_EQ(v.size(), 4);
    // Steps of 3 along a length of 10 fall at 3, 6 and 9, and the end at 10 closes the list after
    // a shorter step. The start of the curve is not among the vertices.
    const double want[4] = {0.3, 0.6, 0.9, 1.0};
    for (int i = 0; i < 4; ++i) {
        // The fractions are mapped onto the curve's own domain, so the check does not depend on
        // where its knots begin or end.
        EXPECT_NEAR(v[i].param, lo + want[i] * (hi - lo), 1e-9) << i;
        // A wider tolerance than for the parameter, because a vertex keeps its point in single
        // precision.
        EXPECT_NEAR(v[i].point[0], 10.0 * want[i], 1e-5) << i;
    }
    EXPECT_NE(trace.find("split test: size(4) at len 3.000000"), std::string::npos) << trace;
    EXPECT_NE(trace.find("=====END====="), std::string::npos);
}

TEST(PointSplitter, StepsThatNeverAdvanceAndInvalidCurvesAreRefused)
{
    KDoc d;
    kr::Reference<NurbsCurve> c = NurbsCurve::create(straight(Point2(0, 0), Point2(10, 0)), d.group.get(), 6);
    kr::Reference<NurbsCurve> empty = NurbsCurve::create(d.group.get(), 6);
    // The list starts with one vertex in it, so finding it empty after a refused call shows that
    // split clears its output even when it fails.
    kr::vector<krTess::CurveVertex> v{krTess::CurveVertex(krLinear::PointFlt(1.0f, 1.0f, 1.0f), 0.5)};
    ::testing::internal::CaptureStdout();
    // Zero and negative steps never reach the end, a NaN fails every ordered comparison, and an
    // infinite step is no usable length.
    for (double step : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        EXPECT_FALSE(NurbsPointSplitter::getInstance().split(c.get(), step, v)) << step;
        EXPECT_TRUE(v.empty());
    }
    // This curve was created without a spline, so there is nothing to walk.
    EXPECT_FALSE(NurbsPointSplitter::getInstance().split(empty.get(), 3.0, v));
    const std::string trace = ::testing::internal::GetCapturedStdout();
    // A refused call leaves before the closing line of the trace is printed.
    EXPECT_EQ(trace.find("END"), std::string::npos);
    // Segments shorter than the step give only the last vertex.
    ::testing::internal::CaptureStdout();
    // A step of 50 exceeds the length of 10, yet the call succeeds with the end point alone.
    EXPECT_TRUE(NurbsPointSplitter::getInstance().split(c.get(), 50.0, v));
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(v.size(), 1);
    EXPECT_NEAR(v[0].point[0], 10.0, 1e-5);
}

// ---- the wobble-free proxy ------------------------------------------------------------------

TEST(WobbleFree, RebindingRefitsForTheNewOperator)
{
    KDoc d;
    KCurveOperator* a = lineOp(d, Point2(0, 0), Point2(100, 0));
    KCurveOperator* b = lineOp(d, Point2(0, 50), Point2(100, 80));
    kr::Reference<WobbleFreeProxy> proxy(new WobbleFreeProxy(a));
    ASSERT_TRUE(proxy->hasOperator());
    // The proxy was built on a, so everything checked below would still describe the line from (0,
    // 0) to (100, 0) if the binding changed without a new fit.
    proxy->setOperator(b);
    EXPECT_EQ(proxy->getOperator(), b);
    // With no second proxy the result is this proxy's curve alone, now running from (0, 50) to
    // (100, 80).
    const krNUX::nuxCompactSpline s = proxy->buildCombinedSpline(nullptr, true, true);
    double lo = 0, hi = 0;
    s.getDomain(lo, hi);
    EXPECT_LT(dist(at(s, lo), Point2(0, 50)), 0.5);
    EXPECT_LT(dist(at(s, hi), Point2(100, 80)), 0.5);
    // The point list must follow the operator too: lineOp gives each operator 40 points.
    ASSERT_EQ(proxy->getPolyline().size(), 40);
    EXPECT_LT(dist(proxy->getPolyline().back(), Point2(100, 80)), 0.5);
}

TEST(WobbleFree, EndsThatMeetJoinDirectlyAndAGapGetsAStraightBridge)
{
    KDoc d;
    // Line a ends at (10, 0). The second line starts exactly there, while the third starts at (15,
    // 0) and leaves a gap of 5.
    KCurveOperator* a = lineOp(d, Point2(0, 0), Point2(10, 0));
    KCurveOperator* meets = lineOp(d, Point2(10, 0), Point2(20, 0));
    KCurveOperator* apart = lineOp(d, Point2(15, 0), Point2(25, 0));
    kr::Reference<WobbleFreeProxy> pa(new WobbleFreeProxy(a)), pm(new WobbleFreeProxy(meets)),
        pg(new WobbleFreeProxy(apart));
    {
        const krNUX::nuxCompactSpline s = pa->buildCombinedSpline(pm.get(), true, false);
        double lo = 0, hi = 0;
        s.getDomain(lo, hi);
        // A combined spline has the domain 0 to 1, whatever the domains of its parts.
        EXPECT_EQ(lo, 0.0);
        EXPECT_EQ(hi, 1.0);
        EXPECT_LT(dist(at(s, 1.0), Point2(20, 0)), 1e-3);
        // Both lines are 10 long, so the joint at (10, 0) sits at half of the parameter range.
        EXPECT_LT(dist(at(s, 0.5), Point2(10, 0)), 0.05);
    }
    {
        const krNUX::nuxCompactSpline s = pa->buildCombinedSpline(pg.get(), true, false);
        double lo = 0, hi = 0;
        s.getDomain(lo, hi);
        EXPECT_EQ(lo, 0.0);
        EXPECT_EQ(hi, 1.0);
        EXPECT_LT(dist(at(s, 1.0), Point2(25, 0)), 1e-3);
        // The middle of 10 + 5 + 10 lies on the bridge, which is straight.
        EXPECT_LT(dist(at(s, 0.5), Point2(12.5, 0)), 0.05);
        // The bridge takes the stretch from 10 to 15 out of 25, which is 0.4 to 0.6 of the
        // parameter, so 0.45 lies on it.
        EXPECT_LT(std::fabs(at(s, 0.45)[1]), 1e-6);
    }
    // The same operator: this proxy's own spline, reversed when asked.
    const krNUX::nuxCompactSpline own = pa->buildCombinedSpline(pa.get(), false, false);
    // The second argument is the proxy itself, so nothing is joined. With false as the flag the
    // spline is reversed and starts at (10, 0), the end of the line.
    double lo = 0, hi = 0;
    own.getDomain(lo, hi);
    EXPECT_LT(dist(at(own, lo), Point2(10, 0)), 1e-3);
}

TEST(WobbleFree, UpdateWritesAndRestorePutsBack)
{
    KDoc d;
    KCurveOperator* a = lineOp(d, Point2(0, 0), Point2(10, 0));
    KCurveOperator* b = lineOp(d, Point2(10, 0), Point2(20, 0));
    kr::Reference<WobbleFreeProxy> pa(new WobbleFreeProxy(a)), pb(new WobbleFreeProxy(b));
    // A copy of the operator's points from before any write, against which both restores are
    // compared.
    const kr::vector<Point2> saved = tess(a);
    EXPECT_TRUE(pa->restoreCurve());  // nothing written yet: nothing changes
    EXPECT_EQ(tess(a), saved);
    kr::vector<Point2> joined;
    for (int i = 0; i < 60; ++i)
        joined.push_back(Point2(i * 20.0 / 59.0, 0.0));
    // Writes two things to the operator: the 60 given points as its point list, and the spline
    // that combines a with b, which ends at (20, 0).
    EXPECT_TRUE(pa->updateCurve(joined, pb.get(), true, false));
    EXPECT_TRUE(pa->isModified());
    EXPECT_EQ(tess(a).size(), 60);
    // Parameter 1.0 is the end here because the written spline is a combined one with the domain 0
    // to 1.
    EXPECT_LT(dist(at(a->getFirstNurbs()->getSpline(), 1.0), Point2(20, 0)), 1e-3);
    // Restoring brings back the points and the spline together and clears the modified mark.
    EXPECT_TRUE(pa->restoreCurve());
    EXPECT_FALSE(pa->isModified());
    EXPECT_EQ(tess(a), saved);
    double lo = 0, hi = 0;
    // The domain is read again after the restore, since the original spline need not run from 0 to
    // 1.
    a->getFirstNurbs()->getSpline().getDomain(lo, hi);
    EXPECT_LT(dist(at(a->getFirstNurbs()->getSpline(), hi), Point2(10, 0)), 1e-9);
}

// ---- bounds ---------------------------------------------------------------------------------

TEST(CurveBound, EqualParametersAndFlatGuides)
{
    KDoc d;
    TestStrokes strokes;
    kr::Reference<NurbsCurve> flat = NurbsCurve::create(straight(Point2(10, 50), Point2(110, 50)), d.group.get(), 6);
    // The kernel form made here belongs to the test and is released by nux_delete once both bounds
    // have been taken.
    nux_spline* k = flat->getSpline().toNUX();
    // An empty parameter interval gives a tile of no width and no height at the origin, with a
    // depth of 1.
    const ilTile none = epVectorLayerUtility::getCurveBound(k, 0.5, 0.5);
    EXPECT_TRUE(none.x == 0 && none.y == 0 && none.nx == 0 && none.ny == 0 && none.nz == 1);
    const ilTile box = epVectorLayerUtility::getCurveBound(k);
    EXPECT_EQ(box.x, 10);
    EXPECT_EQ(box.y, 50);
    EXPECT_EQ(box.nx, 100);
    // A level curve has a bound of zero height. Code that treats such a tile as empty would lose
    // the stroke, which is what the level and upright modifier cases guard against.
    EXPECT_EQ(box.ny, 0);
    nux_delete(&k);
    // A guide stroke along the line: a tile from 3 above to 3 below it.
    strokeTable()[flat.get()].guide = true;
    // As a guide the same curve gets a margin of 3 above and below, so the tile starts at 50 - 3 =
    // 47 and is 6 high, while its width stays 100.
    const ilTileManager guide = epVectorLayerUtility::getStrokeBound(flat.get(), nullptr);
    ASSERT_EQ(guide.getTiles().size(), 1);
    const ilTile& t = guide.getTiles()[0];
    EXPECT_EQ(t.y, 47);
    EXPECT_EQ(t.ny, 6);
    EXPECT_EQ(t.nx, 100);
}

namespace {

// A random spline: degree 1 to 4, open or closed, rational or not, control
// points anywhere on a page and beyond it.
krNUX::nuxCompactSpline randomSpline(std::mt19937& rng)
{
    std::uniform_int_distribution<int> degreeOf(1, 4), spansOf(1, 9), formOf(0, 1), coin(0, 1);
    const int degree = degreeOf(rng), spans = spansOf(rng);
    const bool rational = coin(rng) == 1;
    krNUX::nuxCompactSpline s(spans, degree, formOf(rng), 3, rational);
    std::uniform_real_distribution<double> at(-3000.0, 3000.0), weight(0.3, 3.0);
    // The knots are clamped at both ends by holding the index within 0 to spans, and the first
    // index is negative. Degree 2 with 3 spans gives 0, 0, 0, 1, 2, 3, 3, 3. The form drawn above
    // does not alter them.
    for (int i = -degree; i <= spans + degree; ++i)
        s.knot(i) = double(std::min(std::max(i, 0), spans));
    for (int j = 0; j < s.getNumCVs(); ++j) {
        s.CV(j)[0] = at(rng);
        // About half of the points have y divided by 1001, which leaves them within 3 of the axis,
        // so some boxes are very thin.
        s.CV(j)[1] = at(rng) / (1 + coin(rng) * 1000);  // some nearly level
        s.CV(j)[2] = 0.0;
        // The weight sits after the three coordinates and lies between 0.3 and 3, so it is never
        // zero or negative.
        if (rational)
            s.CV(j)[3] = weight(rng);
    }
    // Called after the knots and control points have been written in place and before the spline
    // is put to use.
    s.modified();
    return s;
}

}  // namespace

// The stroke rasteriser bounds a stroke from its compact spline, without a
// kernel form of it: the same tile as the kernel form's box gives.
TEST(CurveBound, ACompactSplinesStrokeBoundIsItsKernelFormsBound)
{
    // A fixed seed repeats the same splines on each run with the same library, so the case number
    // in a failure message is enough to find the spline again.
    std::mt19937 rng(4012027);
    for (int c = 0; c < 300; ++c) {
        const krNUX::nuxCompactSpline s = randomSpline(rng);
        nux_spline* k = s.toNUX();
        ASSERT_NE(k, nullptr);
        // Both bounds are taken while the kernel form exists, and it is deleted before the
        // comparison.
        const ilTile kernel = epVectorLayerUtility::getStrokeBound(k), compact = epVectorLayerUtility::getStrokeBound(s);
        nux_delete(&k);
        EXPECT_TRUE(kernel.x == compact.x && kernel.y == compact.y && kernel.nx == compact.nx &&
                    kernel.ny == compact.ny && kernel.nz == compact.nz)
            << "case " << c << ": " << compact.x << "," << compact.y << " " << compact.nx << "x" << compact.ny
            << " against " << kernel.x << "," << kernel.y << " " << kernel.nx << "x" << kernel.ny;
    }
    const krNUX::nuxCompactSpline empty;
    // An empty spline does not give an empty tile: the result reaches from -1 to 1 in both
    // directions.
    const ilTile none = epVectorLayerUtility::getStrokeBound(empty);
    EXPECT_TRUE(none.x == -1 && none.y == -1 && none.nx == 2 && none.ny == 2);
}

// The rasteriser measures a stroke again when its spline's digest changes:
// any one bit of a knot, a control point or a weight, or the form, changes
// it; a copy has the same.
TEST(SplineDigest, AnyBitOfTheSplineChangesIt)
{
    std::mt19937 rng(4012028);
    for (int c = 0; c < 40; ++c) {
        krNUX::nuxCompactSpline s = randomSpline(rng);
        const uint64_t digest = epVectorLayerUtility::splineDigest(s);
        EXPECT_EQ(epVectorLayerUtility::splineDigest(krNUX::nuxCompactSpline(s)), digest);
        // The knots and the control points lie in one block of doubles, dimh numbers for each
        // control point, so a single index visits them all, weights included.
        const size_t n = size_t(s.getNumKnots()) + size_t(s.getNumCVs()) * size_t(s.dimh);
        for (size_t i = 0; i < n; ++i) {
            // In an IEEE double bit 0 is the lowest of the fraction, 31 lies in its middle, 52 is
            // the lowest of the exponent and 63 is the sign. Bit 0 shows that even the smallest
            // change of a number counts.
            for (const int bit : {0, 31, 52, 63}) {
                uint64_t v;
                // The bits are copied out and back with memcpy, as reading a double through an
                // integer pointer is not allowed.
                std::memcpy(&v, s.block + i, sizeof v);
                const uint64_t was = v;
                v ^= uint64_t(1) << bit;
                std::memcpy(s.block + i, &v, sizeof v);
                EXPECT_NE(epVectorLayerUtility::splineDigest(s), digest) << "case " << c << ", number " << i
                                                                       << ", bit " << bit;
                // The number is put back before the next bit is tried, so each digest is compared
                // against a single changed bit.
                std::memcpy(s.block + i, &was, sizeof was);
            }
        }
        s.form = s.form == 0 ? 1 : 0;
        EXPECT_NE(epVectorLayerUtility::splineDigest(s), digest) << "case " << c << ", the form";
    }
}

// ---- modifiers ------------------------------------------------------------------------------

namespace {

// The default tolerance of 255 lowers the threshold to 0, so any paint at all counts unless a test
// sets it otherwise.
struct Tool : OverwritePressureContext {
    int32_t mode = 0, tolerance = 255;
    double radius = 4.0;
    int32_t getEffectType() const override { return 0; }
    int32_t getEffectMode() const override { return mode; }
    int32_t getTolerance() const override { return tolerance; }
    double getMaxRadius() const override { return radius; }
};

// An attribute whose brush spans the radii 4 .. r and opacities 0.1 .. o.
struct TestAttribute : VectorStrokeAttributeBase {
    double r = 16.0, o = 0.5;
    kr::Reference<BrushParams> getBrushParams() override
    {
        // The parameters are built anew on every call, so a test may change r after the stroke is
        // set up and the modifier still sees the new value.
        kr::Reference<BrushParams> p = BrushParams::create();
        const double radii[2] = {4.0, r}, opacities[2] = {0.1, o};
        p->setRadius(radii);
        p->setOpacity(opacities);
        return p;
    }
};

// A straight stroke with one stamp point under an evenly painted mask of 64 by 64. Building one
// redirects the process-wide attribute lookup to itself, so of several Painted objects only the
// latest built is answered for.
struct Painted {
    KDoc d;
    TestStrokes strokes;
    Tool tool;
    kr::Reference<TestAttribute> attribute{new TestAttribute()};
    kr::Reference<NurbsCurve> curve;
    kr::Reference<ilSmartImage> mask{new ilSmartImage(NullMaskPixel)};
    Painted(uint8_t paint = 255, Point2 from = Point2(10, 10), Point2 to = Point2(30, 30))
    {
        curve = NurbsCurve::create(straight(from, to), d.group.get(), 6);
        StampPoint p;
        p.setParam(0.0);
        p.setPressure(0.5);
        p.setSizeFactor(1.0);
        p.setIntensityFactor(1.0);
        attribute->getStampPoints().addStampPoint(p, false);
        strokeTable()[curve.get()].guide = false;
        // The services in force are copied and only the attribute lookup is replaced, so the
        // others go on working.
        epIllustration::VectorStrokeServices s = vectorStrokeServices();
        // The lookup ignores which entity it is asked about and captures nothing; it finds the
        // attribute through current().
        s.attribute = [](epKernel::Entity*) -> VectorStrokeAttributeBase* { return current()->attribute.get(); };
        setVectorStrokeServices(s);
        current() = this;
        mask->fillTile3D(0, 0, 0, 64, 64, 1, &paint, nullptr);
        mask->AddToBounds_(ilTile(0, 0, 64, 64));
    }
    // Returns a reference to a static pointer, so the constructor can assign to it and the lookup
    // can read it.
    static Painted*& current()
    {
        static Painted* p = nullptr;
        return p;
    }
    // Takes the modifier from the caller, so the same set-up serves pressure and size. It sets the
    // context and the mask before the call, as the modifier reads both.
    bool apply(VectorStrokeModifer& m)
    {
        m.m_context = &tool;
        m.m_maskImage = mask;
        return m.modifyVectorStroke(curve.get(), ilTileManager());
    }
    StampPoint& point() { return attribute->getStampPoint(0); }
};

}  // namespace

TEST(Modifiers, PressureByModeAndClamped)
{
    struct Case {
        int mode;
        // Under full paint mode 0 adds 0.2, mode 1 sets 0.2 and mode 2 subtracts 0.2. The result
        // is held to 0.1 .. 1: 0.95 + 0.2 = 1.15 becomes 1, and 0.25 - 0.2 = 0.05 becomes 0.1.
        // Mode 7 is none of these and leaves 0.5.
        double start, want;
    } cases[] = {{0, 0.5, 0.7}, {1, 0.5, 0.2}, {2, 0.5, 0.3}, {0, 0.95, 1.0}, {2, 0.25, 0.1}, {7, 0.5, 0.5}};
    for (const Case& c : cases) {
        Painted p;
        p.tool.mode = c.mode;
        p.point().setPressure(c.start);
        PressureModifer m;
        // True even for mode 7: the answer and the dirty mark say that the point lay under counted
        // paint, not that its pressure moved.
        EXPECT_TRUE(p.apply(m)) << c.mode;
        EXPECT_NEAR(p.point().getPressure(), c.want, 1e-12) << c.mode << " " << c.start;
        EXPECT_TRUE(p.point().getDirty());
    }
}

TEST(Modifiers, SizeIsBoundedByTheBrushRadius)
{
    // Under full paint the factor steps by 0.4 within 1 / r .. 1024 / r.
    struct Case {
        int mode;
        // Mode 0 takes 63.9 to 64.3 and is held to 64, mode 2 takes 0.1 to -0.3 and is held to 1 /
        // 16, and mode 1 sets 0.4 whatever the start. The bounds come from the second radius of
        // the brush, not from the 4 that TestAttribute puts first.
        double r, start, want;
    } cases[] = {
        {0, 16.0, 63.9, 64.0},        // 1024 / 16
        {2, 16.0, 0.1, 1.0 / 16.0},   // the lower bound
        {2, 16.0, 3.0, 2.6},
        {1, 16.0, 5.0, 0.4},
        {1, 1.0, 5.0, 1.0},           // range 1 .. 1024: 0.4 rises to 1
    };
    for (const Case& c : cases) {
        Painted p;
        SizeModifer m;
        p.tool.mode = c.mode;
        p.attribute->r = c.r;
        p.point().setSizeFactor(c.start);
        EXPECT_TRUE(p.apply(m)) << c.mode << " " << c.start;
        EXPECT_NEAR(p.point().getSizeFactor(), c.want, 1e-12) << c.mode << " " << c.r << " " << c.start;
    }
    // A brush without radius leaves the factor as it is.
    Painted p;
    SizeModifer m;
    p.tool.mode = 1;
    // A radius of zero would make the bounds 1 / r and 1024 / r meaningless, so the factor stays
    // although mode 1 would set it. The call still returns true.
    p.attribute->r = 0.0;
    p.point().setSizeFactor(3.0);
    EXPECT_TRUE(p.apply(m));
    EXPECT_EQ(p.point().getSizeFactor(), 3.0);
}

TEST(Modifiers, ThresholdMaskBoundsAndGuides)
{
    {
        // One object serves both halves: the first call is refused and leaves 0.5, from which the
        // second one starts.
        Painted p(200);
        p.tool.tolerance = 0;  // nothing exceeds 255 - 0
        PressureModifer m;
        EXPECT_FALSE(p.apply(m));
        EXPECT_EQ(p.point().getPressure(), 0.5);
        p.tool.tolerance = 255;  // anything above 0 counts, scaled by 200 / 255
        EXPECT_TRUE(p.apply(m));
        // The paint value scales the step: 0.2 * 200 / 255 is about 0.157, which gives a pressure
        // near 0.657.
        EXPECT_NEAR(p.point().getPressure(), 0.5 + 0.2 * 200.0 / 255.0, 1e-12);
    }
    {
        Painted p;
        p.tool.radius = 1000.0;  // a brush larger than the mask
        PressureModifer m;
        EXPECT_FALSE(p.apply(m));
    }
    {
        Painted p;
        // A guide is refused although the paint covers it, and its pressure stays as it was.
        strokeTable()[p.curve.get()].guide = true;
        PressureModifer m;
        EXPECT_FALSE(p.apply(m));
        EXPECT_EQ(p.point().getPressure(), 0.5);
    }
    // An effect type without a modifier gives a null reference, which a caller has to test for;
    // type 2 gives the one for intensity.
    EXPECT_TRUE(createVectorStrokeModifier(3).isNull());
    EXPECT_NE(dynamic_cast<IntensityModifer*>(createVectorStrokeModifier(2).get()), nullptr);
}

TEST(Modifiers, LevelAndUprightStrokesAreChangedToo)
{
    // A straight level or upright stroke has a curve bound of no height or width; it still
    // lies under the paint.
    struct Case {
        // One level, one upright and one slanted stroke. All start inside the mask, so the same
        // full step to 0.7 is expected of each.
        Point2 from, to;
    } cases[] = {{Point2(10, 20), Point2(40, 20)}, {Point2(20, 10), Point2(20, 40)}, {Point2(10, 10), Point2(30, 30)}};
    for (const Case& c : cases) {
        Painted p(255, c.from, c.to);
        PressureModifer m;
        EXPECT_TRUE(p.apply(m)) << c.from[0] << "," << c.from[1];
        EXPECT_NEAR(p.point().getPressure(), 0.7, 1e-12);
        EXPECT_TRUE(p.point().getDirty());
    }
    // Level with the mask's last row: still on it.
    Painted edge(255, Point2(10, 63), Point2(40, 63));
    // The mask has rows 0 to 63. This stroke is applied before the next Painted is built, because
    // building that one turns the attribute lookup away from this stroke's attribute.
    PressureModifer m;
    EXPECT_TRUE(edge.apply(m));
    // Level just below the mask: off it.
    Painted off(255, Point2(10, 65), Point2(40, 65));
    EXPECT_FALSE(off.apply(m));
    EXPECT_EQ(off.point().getPressure(), 0.5);
}

// ---- migration ------------------------------------------------------------------------------

TEST(Migration, OlderOperatorsGiveWayToRegisteredStrokes)
{
    // The operator types are registered once per process, however often the test is run.
    static const bool types = [] {
        IllustrationOperator::registerType(dmtest::addIn());
        RasterizeVectorOperator::registerType(dmtest::addIn());
        RasterizeVectorStrokesOperator::registerType(dmtest::addIn());
        return true;
    }();
    (void)types;
    KDoc d;
    TestStrokes strokes;
    // A null group is refused, whereas a group without older operators counts as a success with
    // nothing to do.
    EXPECT_FALSE(epVectorLayerUtility::migrateFrom_RasterizeVectorOp_to_RasterizeVectorStrokesOp(nullptr));
    EXPECT_TRUE(epVectorLayerUtility::migrateFrom_RasterizeVectorOp_to_RasterizeVectorStrokesOp(d.group.get()));

    kr::Reference<NurbsCurve> stroke = NurbsCurve::create(straight(Point2(0, 0), Point2(5, 5)), d.group.get(), 6);
    kr::Reference<RasterizeVectorOperator> older = RasterizeVectorOperator::create(d.group.get(), 6);
    ASSERT_FALSE(older.isNull());
    // The stroke is wired in as an input of the older operator, and that is how the migration
    // finds it.
    older->pushBackInput(names::roleVectorInputVector(), stroke.get());
    // The id is noted before the migration, so the search below compares ids and not the address
    // of an operator that was removed.
    const uint64_t id = older->getId();
    ASSERT_TRUE(epVectorLayerUtility::migrateFrom_RasterizeVectorOp_to_RasterizeVectorStrokesOp(d.group.get()));
    kr::vector<epKernel::Entity*> left;
    d.group->getAllEntities(left);
    for (epKernel::Entity* e : left)
        EXPECT_NE(e->getId(), id);
    // Removing the operator must not take its input along: the stroke has to remain in the group
    // and be registered as a stroke.
    bool strokeStays = false;
    for (epKernel::Entity* e : left)
        strokeStays = strokeStays || e == stroke.get();
    EXPECT_TRUE(strokeStays);
    EXPECT_TRUE(strokeTable()[stroke.get()].registered);

    // Both kinds at once: nothing changes.
    kr::Reference<RasterizeVectorOperator> again = RasterizeVectorOperator::create(d.group.get(), 6);
    // With a newer operator present beside an older one the migration answers false, and the older
    // one is still found in the group.
    kr::Reference<RasterizeVectorStrokesOperator> newer = RasterizeVectorStrokesOperator::create(d.group.get(), 6);
    EXPECT_FALSE(epVectorLayerUtility::migrateFrom_RasterizeVectorOp_to_RasterizeVectorStrokesOp(d.group.get()));
    kr::vector<epKernel::Entity*> kept;
    d.group->getAllEntities(kept);
    EXPECT_NE(std::find(kept.begin(), kept.end(), static_cast<epKernel::Entity*>(again.get())), kept.end());
}

// ---- guide curve visibility -----------------------------------------------------------------

namespace {

// A static setting, so that the service below can read it without capturing anything and the test
// can change it between calls.
int& guideMode()
{
    static int m = 0;
    return m;
}

}  // namespace

TEST(GuideCurves, ShownByTheDocumentsSetting)
{
    dmtest::PageDoc page;
    epKernel::Transaction* t = page.start("layers");
    epKernel::Instance* a = page.root->createPaintLayer(-1, eChannelModeColor);
    epKernel::Instance* b = page.root->createPaintLayer(-1, eChannelModeColor);
    page.end(t);
    LayerGroupItem* itemA = LayerGroupItem::getLayerGroupItem(a);
    ASSERT_NE(itemA, nullptr);
    EXPECT_FALSE(GuideCurveUtil::isGuideCurveVisible(itemA));  // no vector layers yet

    // Starts from the services in force and replaces two of them. The previous set is kept in
    // saved and put back at the end, since the services are shared by the whole process.
    VectorStrokeServices s = vectorStrokeServices();
    s.hasGuideCurves = [](epKernel::Group*) { return true; };
    s.guideCurveDisplayMode = [](epKernel::Document*, int& mode) {
        mode = guideMode();
        return true;
    };
    const VectorStrokeServices saved = setVectorStrokeServices(s);
    // Mode 1 shows the guides, mode 2 hides them, and mode 0 shows them only on the active layer,
    // so the same item is visible while a is active and hidden once b is.
    guideMode() = 1;
    EXPECT_TRUE(GuideCurveUtil::isGuideCurveVisible(itemA));
    guideMode() = 2;
    EXPECT_FALSE(GuideCurveUtil::isGuideCurveVisible(itemA));
    guideMode() = 0;
    page.root->setSelectedLayer(a, true, eSetReplace, LayerGroup::eBuildNow);
    // Confirms that the selection took effect, as the answer in mode 0 means nothing otherwise.
    ASSERT_EQ(page.root->getActiveLayer(), a);
    EXPECT_TRUE(GuideCurveUtil::isGuideCurveVisible(itemA));
    page.root->setSelectedLayer(b, true, eSetReplace, LayerGroup::eBuildNow);
    ASSERT_EQ(page.root->getActiveLayer(), b);
    EXPECT_FALSE(GuideCurveUtil::isGuideCurveVisible(itemA));
    setVectorStrokeServices(saved);
}

// ---- region boundaries ----------------------------------------------------------------------

TEST(RegionBoundary, RepairSegmentsWinAndAMissingCurveStops)
{
    KDoc d;
    using namespace epCommonModel;
    // The three curves are the sides of a triangle. Only a and b enter the contour at first, and c
    // is kept for the repair segment.
    kr::Reference<NurbsCurve> a = NurbsCurve::create(straight(Point2(0, 0), Point2(10, 0)), d.group.get(), 6);
    kr::Reference<NurbsCurve> b = NurbsCurve::create(straight(Point2(10, 0), Point2(0, 10)), d.group.get(), 6);
    kr::Reference<NurbsCurve> c = NurbsCurve::create(straight(Point2(0, 10), Point2(0, 0)), d.group.get(), 6);
    // Makes a segment name that refers to the given curve; the contour holds such names and not
    // the curves themselves.
    auto name = [&](epKernel::Entity* base) {
        kr::Reference<SegmentName> n = SegmentName::create(d.group.get(), 6);
        n->setBaseCurve(base);
        return n;
    };
    kr::Reference<SegmentName> na = name(a.get()), nb = name(b.get()), nc = name(c.get());
    kr::Reference<Contour> outer = Contour::create(d.group.get(), 6);
    outer->addSegName(na.get());
    outer->addSegName(nb.get());
    kr::Reference<Region> region = Region::create(d.group.get(), 6);
    // The operator is what ties the region to its outer contour, so the boundary is reached from
    // the region through it.
    kr::Reference<RegionOperator> op = RegionOperator::create(d.group.get(), 6);
    op->setRegion(region.get());
    op->setOuterContour(outer.get());

    kr::set<NurbsCurve*> curves;
    ASSERT_TRUE(epVectorLayerUtility::getRegionBoundaryCurves(region.get(), curves));
    EXPECT_EQ(curves.size(), 2);
    EXPECT_TRUE(curves.contains(a.get()) && curves.contains(b.get()));

    // One repair segment replaces the ordinary ones altogether: the result is c alone, without a
    // and b. The set is reused on purpose, since its two earlier curves must be gone.
    outer->addRepairSegName(nc.get());
    ASSERT_TRUE(epVectorLayerUtility::getRegionBoundaryCurves(region.get(), curves));
    EXPECT_EQ(curves.size(), 1);
    EXPECT_TRUE(curves.contains(c.get()));

    // A repair segment without a curve: false, keeping what came before.
    kr::Reference<SegmentName> loose = SegmentName::create(d.group.get(), 6);
    outer->addRepairSegName(loose.get());
    EXPECT_FALSE(epVectorLayerUtility::getRegionBoundaryCurves(region.get(), curves));
    EXPECT_EQ(curves.size(), 1);
    // A null region is answered with false.
    EXPECT_FALSE(epVectorLayerUtility::getRegionBoundaryCurves(nullptr, curves));
}

// ---- fill entities --------------------------------------------------------------------------

namespace {

// Each region's fill warp operator, wired to its fill, anchor and curves;
// the layer's regions and their operators are stood in.
struct TestWarp {
    // The fill type as a plain number, an optional anchor and the four sides in the order left,
    // lower, right, upper. A null side is not wired.
    int type = 0;
    epCommonModel::Geometry* anchor = nullptr;
    epCommonModel::NurbsCurve* sides[4] = {nullptr, nullptr, nullptr, nullptr};
};

// Installs fill warp services that answer from two static tables and puts the former services back
// when destroyed. The tables are static because the installed functions capture nothing; they are
// emptied on construction, so entries of an earlier test cannot leak in.
struct TestFills {
    static kr::vector<epCommonModel::Region*>& regions()
    {
        static kr::vector<epCommonModel::Region*> r;
        return r;
    }
    static std::map<epKernel::Entity*, epKernel::Entity*>& warps()
    {
        static std::map<epKernel::Entity*, epKernel::Entity*> w;
        return w;
    }
    FillWarpServices saved;
    // A plain pointer, so the document has to outlive this object; the test declares the document
    // first.
    KDoc* doc;
    explicit TestFills(KDoc& d) : doc(&d)
    {
        static const bool types = [] {
            epIllustration::ColorSequenceType::registerType(dmtest::addIn());
            epIllustration::FillInfo::registerType(dmtest::addIn());
            epIllustration::FillWarpOperator::registerType(dmtest::addIn());
            return true;
        }();
        (void)types;
        regions().clear();
        warps().clear();
        FillWarpServices s;
        s.fillRegions = [](epKernel::Group*, kr::vector<epCommonModel::Region*>& out) {
            out = regions();
            return true;
        };
        s.fillWarpOperator = [](epKernel::Group*, epCommonModel::Region* r) -> epKernel::Entity* {
            // The count comes first because indexing a map would insert an empty entry for a
            // region that has no warp.
            return warps().count(r) ? warps()[r] : nullptr;
        };
        saved = setFillWarpServices(s);
    }
    void warp(epCommonModel::Region* region, const TestWarp& w)
    {
        // The order of the role names must match that of TestWarp's sides, as one index is used
        // for both.
        static const char* const sides[4] = {"sRoleFillWarp_InputLeftCurve", "sRoleFillWarp_InputLowerCurve",
                                             "sRoleFillWarp_InputRightCurve", "sRoleFillWarp_InputUpperCurve"};
        epIllustration::FillWarpOperator* op = epIllustration::FillWarpOperator::create(doc->group.get(), 6).get();
        kr::Reference<epIllustration::FillInfo> fill = epIllustration::FillInfo::create(doc->group.get(), 6);
        // The cast lets a test store any number as the type, including one that the fill code does
        // not handle.
        fill->setFloodFillType(epIllustration::FillInfo::EGradientMode(w.type));
        op->pushBackInput(krString::intern("sRoleFillWarp_InputFillInfo"), fill.get());
        if (w.anchor)
            op->pushBackInput(krString::intern("sRoleFillWarp_AnchorPoint"), w.anchor);
        for (int i = 0; i < 4; ++i)
            if (w.sides[i])
                op->pushBackInput(krString::intern(sides[i]), w.sides[i]);
        warps()[region] = op;
    }
    ~TestFills() { setFillWarpServices(saved); }
};

// A region whose outer contour runs along the curves.
epCommonModel::Region* regionAlong(KDoc& d, std::initializer_list<NurbsCurve*> curves)
{
    using namespace epCommonModel;
    kr::Reference<Contour> outer = Contour::create(d.group.get(), 6);
    for (NurbsCurve* c : curves) {
        kr::Reference<SegmentName> n = SegmentName::create(d.group.get(), 6);
        n->setBaseCurve(c);
        outer->addSegName(n.get());
    }
    kr::Reference<Region> region = Region::create(d.group.get(), 6);
    kr::Reference<RegionOperator> op = RegionOperator::create(d.group.get(), 6);
    op->setRegion(region.get());
    op->setOuterContour(outer.get());
    return region.get();
}

}  // namespace

TEST(FillEntities, FillsBoundedByTheCurvesComeWithTheirWarpInputs)
{
    using namespace epCommonModel;
    static const bool types = [] {
        Point3d::registerType(dmtest::addIn());
        ConstrainedCurveOperator::registerType(dmtest::addIn());
        return true;
    }();
    (void)types;
    KDoc d;
    // Makes level lines at different heights, so the curves are distinct entities that do not
    // touch.
    auto curve = [&](double y) {
        return NurbsCurve::create(straight(Point2(0, y), Point2(10, y)), d.group.get(), 6).get();
    };
    NurbsCurve *a = curve(0), *b = curve(1), *c = curve(2), *outside = curve(3);
    // The curve called outside is left out of the chosen set, which makes a region that uses it
    // only partly bounded.
    const kr::set<NurbsCurve*> chosen{a, b, c};

    kr::set<Geometry*> out;
    // Asked before TestFills is built, while no fill warp services are installed: the result is
    // empty and the call does not fail.
    epVectorLayerUtility::getFillEntities(d.group.get(), chosen, out, true);
    EXPECT_TRUE(out.empty());  // fill warps not installed

    TestFills fills(d);
    Point3d* anchorSolid = Point3d::create(krLinear::Point(1, 1, 0), d.group.get(), 6).get();
    Point3d* anchorGradient = Point3d::create(krLinear::Point(2, 2, 0), d.group.get(), 6).get();
    // The left warp curve is driven by a constrained curve with two points.
    kr::Reference<ConstrainedCurveOperator> driver = ConstrainedCurveOperator::create(d.group.get(), 6);
    Point3d* q0 = Point3d::create(krLinear::Point(0, 0, 0), d.group.get(), 6).get();
    Point3d* q1 = Point3d::create(krLinear::Point(0, 9, 0), d.group.get(), 6).get();
    // Both points are attached as outputs before the result curve is created. They are the points
    // expected to come along with the left side.
    driver->pushBackOutput(PointSequenceOperator::s_rolePoint, q0);
    driver->pushBackOutput(PointSequenceOperator::s_rolePoint, q1);
    NurbsCurve* left = driver->createResultCurve();
    ASSERT_NE(left, nullptr);
    NurbsCurve *lower = curve(10), *upper = curve(11);

    // Five regions for five outcomes: fully bounded with a warp, bounded in part, bounded without
    // a warp, bounded by a single curve with a gradient, and bounded with a type that is not
    // handled.
    Region* solid = regionAlong(d, {a, b});
    Region* partly = regionAlong(d, {a, outside});
    Region* unwarped = regionAlong(d, {b, c});
    Region* gradient = regionAlong(d, {c});
    Region* unknown = regionAlong(d, {a});
    TestFills::regions() = {solid, partly, unwarped, gradient, unknown};
    fills.warp(solid, TestWarp{0, anchorSolid, {lower, lower, lower, lower}});
    fills.warp(partly, TestWarp{0, anchorSolid, {}});
    // The right side is left null, so a warp with three sides has to work too.
    fills.warp(gradient, TestWarp{2, anchorGradient, {left, lower, nullptr, upper}});
    // A stored texture of the first revision: the region without its warp inputs.
    fills.warp(unknown, TestWarp{4, anchorSolid, {lower, lower, lower, lower}});

    struct Case {
        // Without the flag five entities are expected, the regions and the anchors. With it the
        // side curves and the two points behind the left one are added, ten in all.
        bool warpCurves;
        kr::vector<Geometry*> want;
    } cases[] = {
        {false, {solid, anchorSolid, gradient, anchorGradient, unknown}},
        {true, {solid, anchorSolid, gradient, anchorGradient, left, lower, upper, q0, q1, unknown}},
    };
    for (const Case& k : cases) {
        kr::set<Geometry*> got;
        epVectorLayerUtility::getFillEntities(d.group.get(), chosen, got, k.warpCurves);
        // Equal sizes together with every expected entity being found make the two sets equal, as
        // the expected list has no repeats.
        EXPECT_EQ(got.size(), k.want.size()) << k.warpCurves;
        for (Geometry* g : k.want)
            EXPECT_TRUE(got.contains(g)) << k.warpCurves;
        EXPECT_FALSE(got.contains(partly)) << "a fill only partly bounded by the curves stays";
        // All the curves of this region are chosen, but it has no fill warp operator and so is not
        // a fill to carry along.
        EXPECT_FALSE(got.contains(unwarped));
    }
    // Without any chosen curve nothing follows.
    kr::set<Geometry*> none;
    // No boundary curve is in an empty set, so no region counts as bounded, even with the warp
    // curves asked for.
    epVectorLayerUtility::getFillEntities(d.group.get(), kr::set<NurbsCurve*>(), none, true);
    EXPECT_TRUE(none.empty());
}
