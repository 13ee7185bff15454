// The length of an imported curve's spline: its spans on a circle (a bulge's
// arc, a circle) from their closed form, every other span integrated as the
// kernel integrates it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "AddIns/Illustration/Exchange/SplineRaise.h"
#include "AddIns/Illustration/VectorUtilities/VectorLayerUtility.h"
#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "RasterEngine/BrushEngine/SplineInterpolate2D.h"
#include "RasterEngine/BrushEngine/SplineSpanSearch.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// As the import makes a curve's spline: its pieces joined, raised to
// degree 3.
krNUX::nuxCompactSpline imported(const epIllustration::IAnalyticCurveData& data)
{
    krNUX::nuxCompactSpline s;
    EXPECT_TRUE(data.generateSpline(s));
    epIllustration::raiseDegreeInPieces(s, 3);
    return s;
}

kr::Reference<epIllustration::ArcData> arc(double cx, double cy, double r, double from, double sweep)
{
    const krLinear::Point centre(cx, cy, 0);
    return epIllustration::ArcData::create(centre, krLinear::Normal(0, 0, 1), r, from, from + sweep,
                                           krLinear::Point(cx + r, cy, 0));
}

struct Measured {
    SplineSpanLengths spans;
    double kernel = 0;  // the kernel's integration of the whole spline
};

Measured measure(const krNUX::nuxCompactSpline& s, double tol)
{
    Measured m;
    nux_spline* a = s.toNUX();
    nux_spline* b = s.toNUX();
    const kr::Reference<krNUX::NUXShared> keepA(new krNUX::NUXShared(a)), keepB(new krNUX::NUXShared(b));
    measureSpans(a, tol, m.spans);
    int count = 0;
    m.kernel = nux_len_bs(b, tol, &count);
    return m;
}

}  // namespace

// Arcs small and large, near and far from the origin: each span in closed
// form, the length the circle's own and within the tolerance of the
// kernel's integration.
TEST(SplineLength, AnArcsSpansAreMeasuredByTheirClosedForm)
{
    struct Case {
        double cx, cy, r, from, sweep;
    };
    const Case cases[] = {
        {0, 0, 1, 0, kPi / 2},          {0, 0, 1, 0.3, 2 * kPi},       {10, -4, 250, 1.0, 1e-3},
        {1e5, -3e5, 2.5, -0.4, 2.0},    {-7e4, 2e4, 1e4, 2.0, 4.0},    {3, 3, 1e-3, 0.0, kPi},
        {0.5, 0.25, 40, 5.5, 1.5 * kPi}, {2e6, 2e6, 60, 0.1, 0.05},
    };
    for (const Case& c : cases) {
        const krNUX::nuxCompactSpline s = imported(*arc(c.cx, c.cy, c.r, c.from, c.sweep));
        const Measured m = measure(s, 1e-6);
        const double want = c.r * c.sweep;
        EXPECT_EQ(m.spans.integrated, 0u) << c.cx << " " << c.cy << " r " << c.r << " sweep " << c.sweep;
        EXPECT_GT(m.spans.closedForm, 0u);
        EXPECT_NEAR(m.spans.total, want, 1e-9 * want + 1e-12) << "r " << c.r << " sweep " << c.sweep;
        EXPECT_NEAR(m.spans.total, m.kernel, 1e-6) << "r " << c.r << " sweep " << c.sweep;
        EXPECT_NEAR(epVectorLayerUtility::splineLength(s, 0.1), want, 1e-9 * want + 1e-12);
    }
}

// Spans on no circle are the kernel's to integrate, to the bit: an ellipse,
// a rational span whose points were moved off its circle, a polyline.
TEST(SplineLength, OtherSpansAreIntegratedAsTheKernelIntegratesThem)
{
    const kr::Reference<epIllustration::EllipseData> ellipse = epIllustration::EllipseData::create(
        krLinear::Point(3, 4, 0), krLinear::Normal(0, 0, 1), krLinear::Vector(20, 5, 0), 0.6, 0.2, 4.0);
    krNUX::nuxCompactSpline bent = imported(*arc(0, 0, 10, 0, kPi / 2));
    // One inner control point moved: the span's points leave the circle.
    bent.CV(1)[0] += 0.01 * bent.CV(1)[bent.dim];
    bent.modified();
    kr::vector<krLinear::Point> points;
    for (int i = 0; i < 12; ++i)
        points.push_back(krLinear::Point(3.0 * i, (i % 2) * 2.0 - 1.0, 0));
    const kr::Reference<epIllustration::PolylineData> polyline = epIllustration::PolylineData::create(points);
    const krNUX::nuxCompactSpline splines[] = {imported(*ellipse), bent, imported(*polyline)};
    for (const krNUX::nuxCompactSpline& s : splines) {
        const Measured m = measure(s, 1e-6);
        EXPECT_EQ(m.spans.closedForm, 0u);
        EXPECT_GT(m.spans.integrated, 0u);
        EXPECT_EQ(m.spans.total, m.kernel);
        // Walked span by span on the compact spline, as the curve measures
        // itself, to the same bits as the kernel's form.
        EXPECT_EQ(epVectorLayerUtility::splineLength(s, 1e-6), m.kernel);
        EXPECT_EQ(epVectorLayerUtility::splineLength(s, 0.1), measure(s, 0.1).kernel);
    }
}

// A bulged polyline, lines and arcs in turn: the arcs in closed form, the
// lines integrated; a stroke walking it measures it the same.
TEST(SplineLength, ABulgedPolylinesArcsAreClosedFormAndItsLinesIntegrated)
{
    const kr::Reference<epIllustration::MergedData> merged = epIllustration::MergedData::create();
    double want = 0;
    for (int i = 0; i < 6; ++i) {
        const double x = 10.0 * i;
        kr::vector<krLinear::Point> line = {krLinear::Point(x, 0, 0), krLinear::Point(x + 4, 0, 0)};
        merged->add(kr::Reference<epIllustration::IAnalyticCurveData>(epIllustration::PolylineData::create(line).get()));
        // A half circle of radius 3 from (x + 4, 0) to (x + 10, 0).
        merged->add(kr::Reference<epIllustration::IAnalyticCurveData>(arc(x + 7, 0, 3, kPi, -kPi).get()));
        want += 4 + 3 * kPi;
    }
    const krNUX::nuxCompactSpline s = imported(*merged);
    const Measured m = measure(s, 1e-6);
    EXPECT_GT(m.spans.closedForm, 0u);
    EXPECT_GT(m.spans.integrated, 0u);
    EXPECT_NEAR(m.spans.total, want, 1e-9 * want);
    EXPECT_NEAR(m.spans.total, m.kernel, 1e-6);
    kr::Reference<InterpolationSpline> walk(new InterpolationSpline(s));
    EXPECT_EQ(walk->getArcLength(), m.spans.total);
}

// The points of a stroke looked up on the curves the import makes (lines
// raised to cubics, circles and arcs in rational spans, an ellipse, light
// and bulged polylines): the span search answers the kernel's whole-spline
// search to the bit, each span converted once for the points that come to
// it. Points in stroke order, then scattered (a span looked up again after
// others took its place), on the curve as a stroke's points are (to float),
// beside it and far off.
TEST(SplineLength, PointsAreFoundOnImportedCurvesAsTheKernelFindsThem)
{
    using epIllustration::IAnalyticCurveData;
    const kr::Reference<epIllustration::MergedData> bulged = epIllustration::MergedData::create();
    for (int i = 0; i < 14; ++i) {
        const double x = 6.0 * i;
        kr::vector<krLinear::Point> line = {krLinear::Point(x, 0, 0), krLinear::Point(x + 2, 0.5, 0)};
        bulged->add(kr::Reference<IAnalyticCurveData>(epIllustration::PolylineData::create(line).get()));
        bulged->add(kr::Reference<IAnalyticCurveData>(arc(x + 4, 0.5, 2, kPi, i % 2 ? -kPi : 0.7 * kPi).get()));
    }
    kr::vector<krLinear::Point> zigzag;
    for (int i = 0; i < 40; ++i)
        zigzag.push_back(krLinear::Point(2.5 * i, 3.0 * (i % 2) + 0.1 * i, 0));
    const kr::Reference<IAnalyticCurveData> curves[] = {
        kr::Reference<IAnalyticCurveData>(
            epIllustration::LineData::create(krLinear::Point(1, 2, 0), krLinear::Point(41, 27, 0)).get()),
        kr::Reference<IAnalyticCurveData>(epIllustration::CircleData::create(krLinear::Point(12, 18, 0),
                                                                             krLinear::Normal(0, 0, 1), 6)
                                              .get()),
        kr::Reference<IAnalyticCurveData>(arc(-3e4, 2e4, 250, 0.3, 1.7 * kPi).get()),
        kr::Reference<IAnalyticCurveData>(epIllustration::EllipseData::create(
                                              krLinear::Point(3, 4, 0), krLinear::Normal(0, 0, 1),
                                              krLinear::Vector(20, 5, 0), 0.6, 0.2, 6.0)
                                              .get()),
        kr::Reference<IAnalyticCurveData>(epIllustration::PolylineData::create(zigzag).get()),
        kr::Reference<IAnalyticCurveData>(bulged.get()),
    };
    int kind = 0, looked = 0;
    for (const kr::Reference<IAnalyticCurveData>& data : curves) {
        SCOPED_TRACE(kind++);
        const krNUX::nuxCompactSpline s = imported(*data);
        nux_spline* a = s.toNUX();
        nux_spline* b = s.toNUX();
        const kr::Reference<krNUX::NUXShared> keepA(new krNUX::NUXShared(a)), keepB(new krNUX::NUXShared(b));
        SplineSpanSearch search(a, 1e-6);
        ASSERT_GT(search.spanCount(), 0);
        double lo = 0, hi = 0;
        s.getDomain(lo, hi);
        std::vector<std::array<double, 3>> points;
        for (int i = 0; i <= 200; ++i) {
            double P[4] = {0, 0, 0, 0}, D[4] = {0, 0, 0, 0};
            s.eval(lo + (hi - lo) * i / 200.0, P, D);
            const double d = std::hypot(D[0], D[1]);
            const double off = i % 3 == 0 || !(d > 0) ? 0.0 : (i % 3 == 1 ? 0.3 : -4.0) / d;
            points.push_back({double(float(P[0] - off * D[1])), double(float(P[1] + off * D[0])), 0.0});
        }
        // Scattered: each point and then one far along the curve.
        const size_t n = points.size();
        for (size_t i = 0; i < n; ++i)
            points.push_back(points[(i * 97) % n]);
        for (const std::array<double, 3>& P : points) {
            ++looked;
            double t0 = -1, t1 = -1;
            int err = 0;
            ASSERT_EQ(search.nearest(P.data(), &t0), nux_cls_pt_bs(b, P.data(), &t1, &err));
            if (t0 == t1)
                continue;
            // Only another of two equally near points: the closed curves'
            // seam, both its ends.
            double A[4] = {0, 0, 0, 0}, B[4] = {0, 0, 0, 0};
            s.eval(t0, A);
            s.eval(t1, B);
            EXPECT_EQ(std::hypot(A[0] - P[0], A[1] - P[1]), std::hypot(B[0] - P[0], B[1] - P[1]))
                << P[0] << ", " << P[1] << ": " << t0 << " against " << t1;
        }
    }
    EXPECT_EQ(looked, 6 * 402);
}

// Whether the chords of a curve reach a length is answered as the 65
// points along it answer, wherever the answer comes from: curves of every
// kind the import makes, near the origin and far from it, asked lengths
// about their chords' sum, their control polygon's length and the way from
// their first point to their last. A straight line's chords are as long as
// both, to the rounding.
TEST(SplineLength, ChordsReachALengthAsTheirPointsSay)
{
    using epIllustration::IAnalyticCurveData;
    const auto chords = [](const krNUX::nuxCompactSpline& s) {
        double lo = 0, hi = 0, last[4] = {0, 0, 0, 0}, sum = 0;
        s.getDomain(lo, hi);
        for (int i = 0; i <= 64; ++i) {
            double p[4] = {0, 0, 0, 0};
            s.eval(i == 64 ? hi : lo + (hi - lo) * i / 64.0, p);
            if (i > 0)
                sum += std::sqrt((p[0] - last[0]) * (p[0] - last[0]) + (p[1] - last[1]) * (p[1] - last[1]) +
                                 (p[2] - last[2]) * (p[2] - last[2]));
            std::copy(p, p + 4, last);
        }
        return sum;
    };
    const auto polygon = [](const krNUX::nuxCompactSpline& s) {
        double sum = 0;
        for (int j = 1; j < s.getNumCVs(); ++j)
            sum += std::hypot(s.CV(j)[0] - s.CV(j - 1)[0], s.CV(j)[1] - s.CV(j - 1)[1]);
        return sum;
    };
    std::vector<krNUX::nuxCompactSpline> splines;
    for (const double far : {0.0, 3e5}) {
        const double ox = far, oy = -far;
        const krLinear::Point o(ox, oy, 0);
        kr::vector<krLinear::Point> zigzag;
        for (int i = 0; i < 9; ++i)
            zigzag.push_back(krLinear::Point(ox + 2.5 * i, oy + 3.0 * (i % 2), 0));
        const kr::Reference<epIllustration::MergedData> bulged = epIllustration::MergedData::create();
        kr::vector<krLinear::Point> run = {krLinear::Point(ox, oy, 0), krLinear::Point(ox + 2, oy, 0)};
        bulged->add(kr::Reference<IAnalyticCurveData>(epIllustration::PolylineData::create(run).get()));
        bulged->add(kr::Reference<IAnalyticCurveData>(arc(ox + 4, oy, 2, kPi, -kPi).get()));
        const kr::Reference<IAnalyticCurveData> curves[] = {
            kr::Reference<IAnalyticCurveData>(
                epIllustration::LineData::create(o, krLinear::Point(ox + 2, oy + 2, 0)).get()),
            kr::Reference<IAnalyticCurveData>(
                epIllustration::LineData::create(o, krLinear::Point(ox + 1500, oy + 1300, 0)).get()),
            kr::Reference<IAnalyticCurveData>(
                epIllustration::CircleData::create(o, krLinear::Normal(0, 0, 1), 1.0).get()),
            kr::Reference<IAnalyticCurveData>(
                epIllustration::CircleData::create(o, krLinear::Normal(0, 0, 1), 400.0).get()),
            kr::Reference<IAnalyticCurveData>(arc(ox, oy, 8, 0.3, 2.6).get()),
            kr::Reference<IAnalyticCurveData>(epIllustration::EllipseData::create(
                                                  o, krLinear::Normal(0, 0, 1), krLinear::Vector(20, 5, 0), 0.6,
                                                  0.2, 4.0)
                                                  .get()),
            kr::Reference<IAnalyticCurveData>(epIllustration::PolylineData::create(zigzag).get()),
            kr::Reference<IAnalyticCurveData>(bulged.get()),
        };
        for (const kr::Reference<IAnalyticCurveData>& c : curves)
            splines.push_back(imported(*c));
    }
    int asked = 0;
    for (size_t k = 0; k < splines.size(); ++k) {
        const krNUX::nuxCompactSpline& s = splines[k];
        const double sum = chords(s), p = polygon(s);
        double lo = 0, hi = 0, A[4] = {0, 0, 0, 0}, B[4] = {0, 0, 0, 0};
        s.getDomain(lo, hi);
        s.eval(lo, A);
        s.eval(hi, B);
        const double across = std::hypot(B[0] - A[0], B[1] - A[1]);
        for (const double at : {sum, p, across}) {
            double below = at, above = at;
            for (int step = 0; step < 4; ++step) {
                for (const double length : {below, above, at * (1 - 1e-9), at * (1 + 1e-9), at * 1.5, at * 0.5}) {
                    ++asked;
                    EXPECT_EQ(epVectorLayerUtility::splineChordsReach(s, length), sum >= length)
                        << "curve " << k << " chords " << sum << " polygon " << p << " asked " << length;
                }
                below = std::nextafter(below, 0.0);
                above = std::nextafter(above, 1e300);
            }
        }
    }
    EXPECT_EQ(asked, int(splines.size()) * 3 * 4 * 6);
}
