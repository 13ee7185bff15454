/*
 * Exercises curve tessellation from the bottom up: step and count helpers, line strip output, the
 * wrappers that present splines, surface curves and shell edges to one sampler, the adaptive and
 * fixed samplers, and finally TesselateCurve, which turns samples into a mesh and curve data.
 * Small builders make the input splines from plain knot and point lists. Output vectors are reused
 * from call to call within a test, so the expectations also rely on a sampler replacing old
 * contents instead of appending. Many parameters are compared exactly, which works because they
 * come from halving or from the same division the test writes. When KR_HAVE_SISL is defined,
 * random curves are also checked against SISL as an independent evaluator.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "GeometryDefinitions/CompactMesh.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/TessCurve.h"
#include "Tessellation/TessResults.h"
#include "Tessellation/TessSpanSampling.h"
#include "Tessellation/TessSplineWrapper.h"

#ifdef KR_HAVE_SISL
#include <sisl.h>
#endif

using namespace krTess;
using krLinear::Point;

namespace {

// A non-rational B-spline from its full knot vector and control points.
krNUX::nuxCompactSpline curveSpline(int degree, const std::vector<double>& knots, const std::vector<Point>& cvs,
                                    int form = 0)
{
    // The caller must pass cvs.size() + degree + 1 knots, since both loops below trust the list
    // sizes. A line has 2 points and degree 1, so 4 knots and 2 - 1 = 1 span.
    const int spans = int(cvs.size()) - degree;
    krNUX::nuxCompactSpline s;
    s.initialize(spans, degree, form, 3, false);
    // Knot indices start at -degree, which puts the start of the domain at index 0. For a clamped
    // cubic the four leading zeros land at -3 to 0.
    for (int i = 0; i < int(knots.size()); ++i)
        s.knot(i - degree) = knots[i];
    for (int j = 0; j < int(cvs.size()); ++j)
        for (int k = 0; k < 3; ++k)
            s.CV(j)[k] = cvs[j][k];
    // Comes after the last knot and CV write; the surface and the uv curve built by hand below
    // keep the same order.
    s.modified();
    return s;
}

krNUX::nuxCompactSpline curveLine(const Point& a, const Point& b, double t0 = 0.0, double t1 = 1.0)
{
    // Each end knot appears degree + 1 = 2 times, so the curve starts at a and ends at b, and
    // moves at constant speed over [t0, t1].
    return curveSpline(1, {t0, t0, t1, t1}, {a, b});
}

// A wavy clamped cubic of the given number of equal spans over [0, 1].
krNUX::nuxCompactSpline curveWavy(int spans, double amplitude)
{
    std::vector<double> knots{0, 0, 0};
    // The loop itself adds one 0 and one 1, so with the three on either side each end value
    // appears four times. Three spans give 0, 0, 0, 0, 1/3, 2/3, 1, 1, 1, 1: ten knots for six
    // points.
    for (int i = 0; i <= spans; ++i)
        knots.push_back(double(i) / spans);
    knots.insert(knots.end(), {1, 1, 1});
    std::vector<Point> cvs;
    // The y values alternate in sign for the waves, and the quadratic z keeps the curve out of a
    // plane.
    for (int j = 0; j < spans + 3; ++j)
        cvs.push_back(Point(j, (j % 2 ? amplitude : -amplitude), 0.3 * j * j / (spans + 3)));
    return curveSpline(3, knots, cvs);
}

}  // namespace

TEST(TessSpanSampling, stepsCountsAndParameters)
{
    double step = -1.0;
    int count = 10;
    // An interval that is too short is refused, and step must then keep its old value, which the
    // -1.0 marks.
    EXPECT_FALSE(tessIntervalStep(0.0, 1e-6, step, count));
    EXPECT_EQ(step, -1.0);
    // count is both request and result. Ten samples over 1e-5 would need steps of about 1.1e-6, so
    // the count is cut to 4, which leaves three steps of about 3.3e-6.
    ASSERT_TRUE(tessIntervalStep(0.0, 1e-5, step, count));
    EXPECT_EQ(count, 4);
    EXPECT_DOUBLE_EQ(step, 1e-5 / 3);

    // The minimum depends on degree, form and number of intervals. One interval needs 2 samples
    // for an open line but 4 for a cubic or for form 1, while a cubic with two intervals gets by
    // with 2. A request above the minimum, such as 6, is left alone.
    struct {
        int degree, form, intervals, asked, expected;
    } cases[] = {
        {1, 0, 1, 1, 2}, {3, 0, 1, 3, 4}, {1, 1, 1, 3, 4}, {3, 0, 2, 1, 2}, {3, 0, 1, 6, 6},
    };
    for (const auto& c : cases) {
        kr::vector<double> list;
        for (int i = 0; i <= c.intervals; ++i)
            list.append(i);
        int n = c.asked;
        tessMinimumSampleCount(c.degree, c.form, list, n);
        EXPECT_EQ(n, c.expected) << c.degree << " " << c.form << " " << c.intervals << " " << c.asked;
    }

    kr::vector<double> params;
    // Three samples per interval include both ends, and an end shared by two intervals is listed
    // once: 0, 0.5, 1 and 1, 2, 3 merge into five values.
    tessIntervalParameters(kr::vector<double>{0, 1, 3}, 3, params);
    EXPECT_EQ(params, (kr::vector<double>{0, 0.5, 1, 2, 3}));
    // An interval below the smallest step contributes only its start.
    tessIntervalParameters(kr::vector<double>{0, 1e-6, 1}, 3, params);
    // The second interval is sampled normally, with its middle at (1e-6 + 1) / 2 = 0.5000005.
    EXPECT_EQ(params, (kr::vector<double>{0, 1e-6, 0.5000005, 1}));

    EXPECT_NEAR(tessCosOneDegree(), std::cos(M_PI / 180.0), 1e-16);
}

TEST(TessSpanSampling, lineStripsAppendToTheMesh)
{
    krGeom::CompactMesh mesh;
    ASSERT_TRUE(tessAppendLineStrip(mesh, kr::vector<Point>{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}},
                                    kr::vector<double>{0.0, 0.25, 1.0}));
    ASSERT_EQ(mesh.getNumVertices(), 3);
    ASSERT_EQ(mesh.getNumLineStrips(), 1);
    EXPECT_EQ(mesh.getLineStripLengths()[0], 3);
    // The curve parameter is stored as a float in u, with v at zero. The value 0.25 is exact in
    // float, so it can be compared for equality.
    EXPECT_EQ(mesh.getUVs()[1].u, 0.25f);
    EXPECT_EQ(mesh.getUVs()[1].v, 0.0f);
    ASSERT_TRUE(tessAppendLineStrip(mesh, kr::vector<Point>{{5, 5, 5}, {6, 6, 6}}, kr::vector<double>{2.0, 3.0}));
    // Empty input succeeds and still adds a strip, of length 0, without adding vertices.
    ASSERT_TRUE(tessAppendLineStrip(mesh, {}, {}));
    EXPECT_EQ(mesh.getNumVertices(), 5);
    ASSERT_EQ(mesh.getNumLineStrips(), 3);
    EXPECT_EQ(mesh.getLineStripLengths()[1], 2);
    EXPECT_EQ(mesh.getLineStripLengths()[2], 0);
    // Strip points are indices into the whole mesh, so the second strip starts at 3, after the
    // three vertices of the first, and not at 0 again.
    EXPECT_EQ(mesh.getLineStripPoints()[3], 3);
    EXPECT_EQ(mesh.getLineStripPoints()[4], 4);
    EXPECT_EQ(mesh.getVertices()[4].asPoint(), Point(6, 6, 6));
    EXPECT_EQ(mesh.getVertices()[0].asPoint(), Point(0, 0, 0));
}

TEST(TessSplineWrappers, knotsAndSurfaceCurves)
{
    // Clamped cubic, interior knots 0.5 (simple) and 0.75 (triple).
    std::vector<Point> cvs;
    for (int j = 0; j < 8; ++j)
        cvs.push_back(Point(j, j % 3, 0));
    const krNUX::nuxCompactSpline s = curveSpline(3, {0, 0, 0, 0, 0.5, 0.75, 0.75, 0.75, 1, 1, 1, 1}, cvs);
    nuxSplineWrapper w(s);
    kr::vector<double> knots;
    kr::vector<int> mults;
    w.knots(knots, mults);
    EXPECT_EQ(knots, (kr::vector<double>{0, 0.5, 0.75, 1}));
    // The end knots report multiplicity 1 although the vector repeats them four times; only
    // interior repeats are counted, here 3 for 0.75.
    EXPECT_EQ(mults, (kr::vector<int>{1, 1, 3, 1}));
    EXPECT_EQ(w.degree(), 3);
    EXPECT_FALSE(w.dropCoincidentSamples);
    // A plain spline wrapper does not treat even identical parameters as the same point, in line
    // with dropCoincidentSamples being false.
    EXPECT_FALSE(w.isSamePoint(0.1, 0.1));

    // A bilinear patch (u degree 1, v degree 2) and its iso and diagonal
    // curves.
    krNUX::nuxCompactSurface srf;
    srf.initialize(1, 1, 1, 2, 0, 0, 3, false);
    const double uk[] = {0, 0, 1, 1};
    const double vk[] = {0, 0, 0, 2, 2, 2};
    for (int i = 0; i < 4; ++i)
        srf.knotU(i - 1) = uk[i];
    for (int j = 0; j < 6; ++j)
        srf.knotV(j - 2) = vk[j];
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 2; ++i) {
            // These control points give S(u, v) = (u, v, u * v) over [0, 1] x [0, 2]. The twist in
            // z makes the partial derivatives change with position, so a mixed-up parameter shows
            // in the results.
            double* p = srf.CV(i, j);
            p[0] = i;
            p[1] = j;
            p[2] = i * j;
        }
    srf.modified();
    // With true the wrapper holds u at 0.3 and runs along v, so it takes the degree 2 and the
    // domain end 2 from the v direction.
    srfIsoSplineWrapper iso(true, 0.3, srf);
    EXPECT_EQ(iso.degree(), 2);
    double t0, t1;
    iso.domain(t0, t1);
    EXPECT_EQ(t1, 2.0);
    double p[3], q[3], d[3];
    iso.evaluate(1.0, p);
    srf.eval(0.3, 1.0, q);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(p[k], q[k], 1e-14);
    iso.knots(knots, mults);
    EXPECT_EQ(knots, (kr::vector<double>{0, 2}));
    EXPECT_EQ(mults, (kr::vector<int>{1, 1}));

    srfDiagonalSplineWrapper diag(srf);
    // The diagonal moves in u and v at once, so the degrees add up: 1 + 2 = 3.
    EXPECT_EQ(diag.degree(), 3);
    EXPECT_EQ(diag.form(), 0);
    diag.evaluateWithTangent(0.5, true, p, d);
    // The diagonal's parameter runs over [0, 1] and is scaled to each direction's own domain, so
    // 0.5 means u = 0.5 and v = 1.0.
    srf.eval(0.5, 1.0, q);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(p[k], q[k], 1e-14);

    // A uv line from (0, 0) to (1, 2) on the patch is its diagonal.
    const krNUX::nuxCompactSpline uv = curveLine(Point(0, 0, 0), Point(1, 2, 0));
    // Built by hand because curveSpline makes three-dimensional curves, while this one has only
    // the two coordinates u and v.
    krNUX::nuxCompactSpline uv2;
    uv2.initialize(1, 1, 0, 2, false);
    uv2.knot(-1) = uv2.knot(0) = 0.0;
    uv2.knot(1) = uv2.knot(2) = 1.0;
    uv2.CV(0)[0] = 0;
    uv2.CV(0)[1] = 0;
    uv2.CV(1)[0] = 1;
    uv2.CV(1)[1] = 2;
    uv2.modified();
    uvSplineWrapper onSurface(uv2, srf);
    double e[3];
    onSurface.evaluateWithTangent(0.25, true, p, d);
    diag.evaluateWithTangent(0.25, true, q, e);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(p[k], q[k], 1e-14);
    // Chain rule: (1, 2) against the diagonal's half-and-half of Su, Sv.
    double su[3], sv[3], s0[3];
    srf.eval(0.25, 0.5, s0, su, sv);
    for (int k = 0; k < 3; ++k) {
        // At u = 0.25, v = 0.5 the partials are Su = (1, 0, 0.5) and Sv = (0, 1, 0.25). The uv
        // line therefore gives (1, 2, 1) and the diagonal (0.5, 0.5, 0.375): the same point, but
        // different derivative vectors.
        EXPECT_NEAR(d[k], su[k] + 2.0 * sv[k], 1e-14);
        EXPECT_NEAR(e[k], 0.5 * su[k] + 0.5 * sv[k], 1e-14);
    }
}

namespace {
// A test-only shell edge over a kernel spline: the wrapper must route every
// question to the edge's own slots.
class CurveTestEdge : public ShellEdgeNonPoleEdge {
public:
    // The wrapper is built on the member spline and not on the argument, which may be a temporary,
    // as in the test below. This needs spline to be declared before wrapper, because members are
    // initialized in declaration order.
    explicit CurveTestEdge(const krNUX::nuxCompactSpline& s) : spline(s), wrapper(spline) {}
    void getDomain(double& t0, double& t1) const override { spline.getDomain(t0, t1); }
    void getUVBox(double min[2], double max[2]) const override { min[0] = min[1] = max[0] = max[1] = 0.0; }
    void evaluate(double t, double point[3]) const override { wrapper.evaluate(t, point); }
    void accept(ShellEdgeVisitor&) const override {}
    void fillSamples(ShellEdgeSampleRecord&) const override {}
    int getDegree() const override { return spline.degree; }
    int getForm() const override { return spline.form; }
    void evaluateDerivative(double t, void*, double point[3], double derivative[3]) const override
    {
        wrapper.evaluateWithTangent(t, true, point, derivative);
    }
    void getKnotMults(kr::vector<double>& knots, kr::vector<int>& mults) const override
    {
        wrapper.knots(knots, mults);
    }
    // Ignores the middle parameter and the geometry, so the number of splits can be worked out
    // from the deviation alone. The call count is mutable because this method is const.
    bool exceedsDeviation(double deviation, double t0, double, double t1) const override
    {
        ++deviationCalls;
        return t1 - t0 > 100.0 * deviation;  // splits down to parameter steps of 100 x deviation
    }
    // The comparison is strict, so with sameBelow at its default of 0 no pair counts as the same,
    // not even two equal parameters.
    bool isDegenerateUV(double t0, double t1) const override { return std::fabs(t0 - t1) < sameBelow; }

    krNUX::nuxCompactSpline spline;
    nuxSplineWrapper wrapper;
    mutable int deviationCalls = 0;
    double sameBelow = 0.0;
};
}  // namespace

TEST(TessSplineWrappers, shellEdgeWrapperAsksTheEdge)
{
    CurveTestEdge edge(curveLine(Point(0, 0, 0), Point(1, 0, 0)));
    ShellEdgeSplineWrapper w(edge);
    EXPECT_TRUE(w.dropCoincidentSamples);
    TessellationProperties unset;
    // With no tolerance set the wrapper must answer without consulting the edge, which the zero
    // call count confirms.
    EXPECT_FALSE(w.needsSplit(unset, 0.0, 0.5, 1.0));
    EXPECT_EQ(edge.deviationCalls, 0);

    // The edge's own deviation test drives the sampler.
    TessellationProperties props;
    // The edge now splits anything longer than 100 x 0.001 = 0.1: a step of 1/8 = 0.125 is still
    // halved and 1/16 = 0.0625 is not, leaving 16 intervals.
    props.setChordalDeviation(0.001);
    kr::vector<Point> pts;
    kr::vector<double> params, knots;
    kr::vector<int> mults;
    tesselate_spline_adaptive(w, props, pts, params, knots, mults);
    EXPECT_EQ(params.size(), 17);  // halves down to 1/16 < 0.1
    EXPECT_GT(edge.deviationCalls, 0);

    // Coincident samples by the edge's (u, v) test are dropped.
    edge.sameBelow = 0.07;
    tesselate_spline_adaptive(w, props, pts, params, knots, mults);
    ASSERT_GE(params.size(), 2);
    EXPECT_EQ(params.front(), 0.0);
    EXPECT_EQ(params.back(), 1.0);
    for (int i = 1; i < params.size(); ++i)
        EXPECT_GE(params[i] - params[i - 1], 0.07);
}

TEST(TessCurveSampling, adaptiveRules)
{
    TessellationProperties defaults;
    kr::vector<Point> pts;
    kr::vector<double> params, knots;
    kr::vector<int> mults;
    // Default settings: every subdivision is a probe, so only the ends.
    ASSERT_TRUE(tesselate_spline_adaptive(curveWavy(5, 2.0), defaults, pts, params, knots, mults));
    EXPECT_EQ(params, (kr::vector<double>{0, 1}));
    // The knot list is complete even when no interior knot became a sample: five equal spans have
    // six distinct values.
    EXPECT_EQ(knots.size(), 6);

    // A flat cubic Bezier with a deviation: the probed middle is not kept.
    TessellationProperties dev;
    dev.setChordalDeviation(0.01);
    // The control points are collinear and evenly spaced, so this cubic traces x = 3t, yet its
    // degree keeps it from being recognized as a line by degree alone.
    const krNUX::nuxCompactSpline flat =
        curveSpline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    tesselate_spline_adaptive(flat, dev, pts, params, knots, mults);
    EXPECT_EQ(params, (kr::vector<double>{0, 1}));
    // A straight line gives its ends whatever the tolerances.
    dev.setNormalTolerance(2.0);
    tesselate_spline_adaptive(curveLine(Point(0, 0, 0), Point(3, 4, 0)), dev, pts, params, knots, mults);
    EXPECT_EQ(params, (kr::vector<double>{0, 1}));

    // A maximum chord of 0.1 on a line of length 1: steps of 1/16.
    TessellationProperties chord;
    chord.setMaxChordLength(0.1);
    tesselate_spline_adaptive(curveLine(Point(0, 0, 0), Point(1, 0, 0)), chord, pts, params, knots, mults);
    ASSERT_EQ(params.size(), 17);
    for (int i = 0; i < 17; ++i) {
        // Repeated halving of [0, 1] gives multiples of 1/16, which a double holds exactly, so no
        // tolerance is needed.
        EXPECT_EQ(params[i], i / 16.0);
        EXPECT_EQ(pts[i], Point(i / 16.0, 0, 0));
    }

    // A sharp corner at a triple knot stays as a sample.
    const krNUX::nuxCompactSpline corner = curveSpline(
        3, {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1},
        {{0, 0, 0}, {1, 0.3, 0}, {2, 0.6, 0}, {3, 1, 0}, {4, 0.6, 0}, {5, 0.3, 0}, {6, 0, 0}});
    TessellationProperties tight;
    // Loose on purpose. The inner control points of each half lie less than 0.07 from its chord,
    // for example (2, 0.6) against (2, 0.667), so the deviation asks for no samples and only the
    // corner can add one.
    tight.setChordalDeviation(0.5);
    tesselate_spline_adaptive(corner, tight, pts, params, knots, mults);
    EXPECT_EQ(params, (kr::vector<double>{0, 0.5, 1}));
    // A triple knot makes a cubic pass through a control point, here the fourth.
    EXPECT_EQ(pts[1], Point(3, 1, 0));

    // A single knot value yields the start twice.
    krNUX::nuxCompactSpline point = curveSpline(1, {0, 0, 0, 0}, {{1, 2, 3}, {1, 2, 3}});
    tesselate_spline_adaptive(point, tight, pts, params, knots, mults);
    EXPECT_EQ(params, (kr::vector<double>{0, 0}));
}

TEST(TessCurveSampling, fixedSamplers)
{
    kr::vector<Point> pts;
    kr::vector<double> params;
    const krNUX::nuxCompactSpline line = curveLine(Point(0, 0, 0), Point(4, 0, 0));
    sample_spline_fixed_domain(line, 5, pts, params);
    EXPECT_EQ(params, (kr::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(pts[1], Point(1, 0, 0));
    // Requests below the minimum are raised: 2 for a line, 4 for a cubic even with three spans,
    // because the whole domain counts as one interval, and 4 for the closed curve of degree 1.
    sample_spline_fixed_domain(line, 1, pts, params);
    EXPECT_EQ(params.size(), 2);
    sample_spline_fixed_domain(curveWavy(3, 1.0), 1, pts, params);
    EXPECT_EQ(params.size(), 4);
    const krNUX::nuxCompactSpline closed = curveSpline(1, {0, 0, 0.5, 1, 1}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, 1);
    sample_spline_fixed_domain(closed, 1, pts, params);
    EXPECT_EQ(params.size(), 4);

    // Per span: the knot values with 2 samples; shared span ends.
    sample_spline_fixed_span(curveWavy(3, 1.0), 2, pts, params);
    EXPECT_EQ(params, (kr::vector<double>{0, 1.0 / 3, 2.0 / 3, 1}));
    sample_spline_fixed_span(curveWavy(3, 1.0), 3, pts, params);
    // Three spans of two steps each, plus the final end: 3 x 2 + 1 = 7.
    EXPECT_EQ(params.size(), 7);
    // A single-span cubic with 2 samples gets 4.
    sample_spline_fixed_span(curveWavy(1, 1.0), 2, pts, params);
    EXPECT_EQ(params.size(), 4);

    // G1 breaks: a C1 cubic is one interval; a corner at a triple knot is a
    // break, a tangent-continuous triple knot is not.
    sample_spline_G1_breaks(curveWavy(4, 1.0), 5, pts, params);
    // Five samples cover the whole domain, since the simple knots do not split it; sampling per
    // span would have given 17.
    EXPECT_EQ(params, (kr::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    const krNUX::nuxCompactSpline corner = curveSpline(
        3, {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1},
        {{0, 0, 0}, {1, 0.3, 0}, {2, 0.6, 0}, {3, 1, 0}, {4, 0.6, 0}, {5, 0.3, 0}, {6, 0, 0}});
    sample_spline_G1_breaks(corner, 2, pts, params);
    // The break makes two intervals, so the four-sample minimum for a single cubic interval does
    // not apply and 2 per interval is enough.
    EXPECT_EQ(params, (kr::vector<double>{0, 0.5, 1}));
    // Around the triple knot the control points (2, 0.8), (3, 1) and (4, 1.2) are in line, so the
    // tangent direction is the same on both sides.
    const krNUX::nuxCompactSpline smooth = curveSpline(
        3, {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1},
        {{0, 0, 0}, {1, 0.5, 0}, {2, 0.8, 0}, {3, 1, 0}, {4, 1.2, 0}, {5, 0.3, 0}, {6, 0, 0}});
    sample_spline_G1_breaks(smooth, 2, pts, params);
    EXPECT_EQ(params, (kr::vector<double>{0, 1.0 / 3, 2.0 / 3, 1}));  // one interval, 4 samples
}

TEST(TessCurveTessellator, computeAppendsStripsByTheSettings)
{
    // A refused compute leaves a mesh that exists but is empty, so getMesh() can still be
    // dereferenced.
    TessellationProperties none(TessellationProperties::tessellateNone);
    TesselateCurve refused(curveWavy(3, 1.0), none);
    EXPECT_FALSE(refused.compute());
    EXPECT_EQ(refused.getMesh()->getNumVertices(), 0);
    EXPECT_EQ(refused.getMesh()->getNumLineStrips(), 0);

    TessellationProperties knotsOnly;
    knotsOnly.setIsAdaptive(false);
    knotsOnly.setSampleType(TessellationProperties::sampleKnotValues);
    // The 9 has no effect when sampling at knot values: three spans have four distinct knots,
    // hence four vertices.
    knotsOnly.setNumSamples(9);
    TesselateCurve fixed(curveWavy(3, 1.0), knotsOnly);
    ASSERT_TRUE(fixed.compute());
    const CurveData& data = fixed.getCurveData();
    ASSERT_EQ(data.lineStrips.size(), 1);
    ASSERT_EQ(data.lineStrips[0]->vertices.size(), 4);
    EXPECT_EQ(data.lineStrips[0]->vertices[1].param, 1.0 / 3);  // the sampler's double, not the mesh's float
    // A second compute appends a second strip; the curve data stays cached.
    ASSERT_TRUE(fixed.compute());
    EXPECT_EQ(fixed.getMesh()->getNumLineStrips(), 2);
    EXPECT_EQ(&fixed.getCurveData(), &data);
    EXPECT_EQ(fixed.getCurveData().lineStrips.size(), 1);
}

// Copies share the mesh and the curve data but never own the data: each
// object deleting it freed it twice.
TEST(TessCurveTessellator, copiesNeverOwnTheCurveData)
{
    TessellationProperties props;
    props.setMaxChordLength(0.05);
    CurveData* released = nullptr;
    {
        // The domain starts at 0.1, which binary floating point cannot hold exactly, so a
        // parameter that had passed through the mesh's float would no longer equal the sampler's
        // double.
        TesselateCurve a(curveLine(Point(0, 0, 0), Point(1, 0, 0), 0.1, 1.1), props);
        ASSERT_TRUE(a.compute());
        // A copy made before the data existed builds and owns its own.
        TesselateCurve early(a);
        EXPECT_EQ(early.getCurveData().lineStrips.size(), 1);
        // This first request builds the data of a, so it has to come after the copy above. Copies
        // made from here on share the object, as b does below.
        const CurveData& data = a.getCurveData();
        kr::vector<Point> pts;
        kr::vector<double> params, knots;
        kr::vector<int> mults;
        // Runs the sampler separately with the same curve and settings, to compare the stored
        // parameters value by value.
        tesselate_spline_adaptive(a.getCurve(), props, pts, params, knots, mults);
        ASSERT_EQ(data.lineStrips[0]->vertices.size(), params.size());
        for (int i = 0; i < params.size(); ++i)
            EXPECT_EQ(data.lineStrips[0]->vertices[i].param, params[i]);
        {
            TesselateCurve b(a);
            EXPECT_EQ(&b.getCurveData(), &data);
            EXPECT_EQ(b.getMesh().get(), a.getMesh().get());
        }
        EXPECT_EQ(data.lineStrips[0]->vertices.size(), params.size());  // still alive after the copy went
        // Ownership passes to the test: a no longer deletes the data when the block ends, so the
        // test must delete it exactly once. The const_cast is needed because getCurveData() hands
        // out a const reference.
        a.releaseCurveData();
        released = const_cast<CurveData*>(&data);
    }
    ASSERT_NE(released, nullptr);
    // Reads the data after a and both copies are gone, which only works if none of them freed it.
    EXPECT_EQ(released->lineStrips.size(), 1);
    delete released;
}

#ifdef KR_HAVE_SISL
namespace {
// The same B-spline in SISL.
struct CurveSislCurve {
    explicit CurveSislCurve(const krNUX::nuxCompactSpline& s)
    {
        const int ncv = s.getNumCVs();
        std::vector<double> knots, coef;
        // Shifts the knots back from indices starting at -degree to the zero-based array SISL
        // takes.
        for (int i = 0; i < s.getNumKnots(); ++i)
            knots.push_back(s.knot(i - s.degree));
        for (int j = 0; j < ncv; ++j)
            for (int k = 0; k < 3; ++k)
                coef.push_back(s.CV(j)[k]);
        // SISL takes the order, degree + 1, in place of the degree. The last argument makes it
        // copy the arrays, so the local vectors may go out of scope, and the destructor frees the
        // curve.
        curve = newCurve(ncv, s.degree + 1, knots.data(), coef.data(), 1, 3, 1);
        s.getDomain(t0, t1);
    }
    ~CurveSislCurve() { freeCurve(curve); }
    Point at(double t)
    {
        double out[3];
        int left = 0, stat = 0;
        // The end of the domain has no span to its right, so there the evaluation comes from the
        // left with s1227; elsewhere s1221 evaluates from the right.
        if (t < t1)
            s1221(curve, 0, t, &left, out, &stat);
        else
            s1227(curve, 0, t, &left, out, &stat);
        return Point(out[0], out[1], out[2]);
    }
    SISLCurve* curve;
    double t0, t1;
};
}  // namespace

// The samples lie on the curve as SISL evaluates it, and the deviation
// between them, measured densely, stays within the setting.
TEST(TessCurveOracle, adaptiveSamplesAgainstSisl)
{
    // The seed is fixed, but the distribution's values may differ between standard libraries, so
    // the checks below hold for whatever curve is drawn and not for stored results.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> coord(-3.0, 3.0);
    TessellationProperties props;
    props.setChordalDeviation(0.01);
    props.setNormalTolerance(2.0);
    for (int trial = 0; trial < 12; ++trial) {
        // Degrees cycle through 2 to 4 and span counts through 1 to 5. The cycle lengths share no
        // factor, so the 12 trials use 12 different pairs; trial 7 has degree 3 and three spans.
        const int degree = 2 + trial % 3;
        const int spans = 1 + trial % 5;
        std::vector<double> knots(degree, 0.0);
        for (int i = 0; i <= spans; ++i)
            knots.push_back(double(i) / spans);
        knots.insert(knots.end(), degree, 1.0);
        std::vector<Point> cvs;
        for (int j = 0; j < spans + degree; ++j)
            cvs.push_back(Point(j + coord(rng) * 0.3, coord(rng), coord(rng) * 0.5));
        const krNUX::nuxCompactSpline s = curveSpline(degree, knots, cvs);
        CurveSislCurve sisl(s);
        kr::vector<Point> pts;
        kr::vector<double> params, kv;
        kr::vector<int> mults;
        ASSERT_TRUE(tesselate_spline_adaptive(s, props, pts, params, kv, mults));
        ASSERT_GE(params.size(), 2);
        EXPECT_EQ(params.front(), 0.0);
        EXPECT_EQ(params.back(), 1.0);
        double worst = 0.0;
        for (int i = 0; i < params.size(); ++i) {
            const Point q = sisl.at(params[i]);
            EXPECT_NEAR((q - pts[i]).length(), 0.0, 1e-12) << trial << " at " << params[i];
            if (i == 0)
                continue;
            ASSERT_GT(params[i], params[i - 1]);
            const krLinear::Vector chord = pts[i] - pts[i - 1];
            // Checks 63 points strictly inside each interval, because the sample ends were already
            // compared above.
            for (int k = 1; k < 64; ++k) {
                const double t = params[i - 1] + (params[i] - params[i - 1]) * k / 64.0;
                const krLinear::Vector w = sisl.at(t) - pts[i - 1];
                const double along = krLinear::dot(w, chord) / chord.length2();
                // Clamping measures the distance to the segment, not to its endless line. For a
                // chord (2, 0, 0) and w = (3, 1, 0), along is 6 / 4 = 1.5 and is cut to 1, leaving
                // (1, 1, 0) with length 1.41 instead of 1.
                const krLinear::Vector off = w - chord * krLinear::clamp(along, 0.0, 1.0);
                worst = std::max(worst, off.length());
            }
        }
        EXPECT_LE(worst, 0.01) << "trial " << trial << " with " << params.size() << " points";
    }
}
#endif
