/*
 * Checks how an edge between two faces pairs the parameters of its two sides, and how the simpler
 * edge kinds evaluate. An interior edge takes a 3D curve and, for both sides, a (u, v) curve and a
 * surface. It takes keys from the 3D curve's knot intervals, matches them to parameters on the
 * other side by closest points, and falls back to normalised arc length when that fails. The
 * surfaces are planes, so expected pairs can be worked out by hand; their evaluation contexts are
 * borrowed and handed back after use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/ShellEdges.h"
#include "TessShellTestKit.h"

using namespace krTess;
using krLinear::Normal;
using krLinear::Point;
using krLinear::Point2;

namespace {

// The spline comes from new. Tests that pass it to an edge or a side do not delete it themselves,
// while those that need just its kernel form delete it after toNUX(). The knot list must hold
// cvs.size() + degree + 1 values.
krNUX::nuxCompactSpline* edgesSpline(int degree, const std::vector<double>& knots, const std::vector<Point>& cvs)
{
    auto* s = new krNUX::nuxCompactSpline;
    s->initialize(int(cvs.size()) - degree, degree, 0, 3, false);
    for (int i = 0; i < int(knots.size()); ++i)
        s->knot(i - degree) = knots[i];
    for (int j = 0; j < int(cvs.size()); ++j)
        for (int k = 0; k < 3; ++k)
            s->CV(j)[k] = cvs[j][k];
    s->modified();
    return s;
}

// A (u, v) line over [t0, t1].
krNUX::nuxCompactSpline* edgesUVLine(const Point2& a, const Point2& b, double t0, double t1)
{
    return edgesSpline(1, {t0, t0, t1, t1}, {Point(a[0], a[1], 0), Point(b[0], b[1], 0)});
}

// The plane z = 0 over [0, 1]^2 with S(u, v) = (u, v, 0) scaled.
krNUX::nuxCompactSurface edgesPlane(double scale = 1.0)
{
    krNUX::nuxCompactSurface s = tessKitPlane();
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            s.CV(i, j)[0] *= scale;
            s.CV(i, j)[1] *= scale;
        }
    s.modified();
    return s;
}

// The contexts are made from the member surfaces, so the surfaces must stay declared before them.
// The destructor's body returns the contexts while both surfaces still exist. Declare this before
// the edge that uses it, so that the edge is destroyed first.
struct EdgesPlanes {
    krNUX::nuxCompactSurface a = edgesPlane();
    krNUX::nuxCompactSurface b = edgesPlane();
    krNUX::nuxCompactSurfaceEval* ctxA = krNUX::getSurfaceEvalCtx(&a);
    krNUX::nuxCompactSurfaceEval* ctxB = krNUX::getSurfaceEvalCtx(&b);
    ~EdgesPlanes()
    {
        krNUX::returnSurfaceEvalCtx(ctxA);
        krNUX::returnSurfaceEvalCtx(ctxB);
    }
};

std::vector<double> edgesKeys(const ShellEdgeInternalEdgeImpl& impl)
{
    std::vector<double> keys;
    for (const auto& kv : impl.getTwinMap())
        keys.push_back(kv.first);
    return keys;
}

}  // namespace

// The expected keys cut a knot interval into 1 piece for degree 1, 2 pieces for degrees 2 and 3,
// and 3 pieces for degree 5, with the knots themselves included.
TEST(ShellEdgeTwinMap, SamplesKnotIntervalsByDegree)
{
    struct Case {
        int degree;
        std::vector<double> keys;
    };
    const Case cases[] = {{3, {0, 0.5, 1, 1.5, 2}}, {1, {0, 1, 2}}, {2, {0, 0.5, 1, 1.5, 2}}, {5, {0, 1.0 / 3, 2.0 / 3, 1, 4.0 / 3, 5.0 / 3, 2}}};
    for (const Case& c : cases) {
        EdgesPlanes planes;
        // Builds a two-span knot vector for whatever degree is asked: degree 1 gives 0, 0, 1, 2,
        // 2, which fits the degree + 2 = 3 control points below.
        std::vector<double> knots(c.degree + 1, 0.0);
        knots.push_back(1.0);
        knots.insert(knots.end(), c.degree + 1, 2.0);
        std::vector<Point> cvs;
        for (int i = 0; i < c.degree + 2; ++i)
            cvs.emplace_back(0.5 * i / (c.degree + 1), 0.5 * i / (c.degree + 1), 0);
        ShellEdgeInternalEdgeImpl impl(edgesSpline(c.degree, knots, cvs), edgesUVLine({0, 0}, {0.5, 0.5}, 0, 2),
                                       edgesUVLine({0, 0}, {0.5, 0.5}, 0, 2), planes.a, planes.b, planes.ctxA,
                                       planes.ctxB, false, false, false, false);
        const std::vector<double> keys = edgesKeys(impl);
        ASSERT_EQ(keys.size(), c.keys.size()) << "degree " << c.degree;
        for (size_t i = 0; i < keys.size(); ++i)
            EXPECT_NEAR(keys[i], c.keys[i], 1e-14) << "degree " << c.degree;
    }
}

TEST(ShellEdgeTwinMap, IdenticalFacesGiveIdentityAndSpeedChangesAreFollowed)
{
    EdgesPlanes planes;
    // This curve runs along the x axis, away from the image of the (u, v) lines, and the match is
    // still precise: the pairing compares points of the two faces, and the 3D curve supplies the
    // knots.
    auto* curve = edgesSpline(3, {0, 0, 0, 0, 1, 2, 2, 2, 2}, {{0, 0, 0}, {0.1, 0, 0}, {0.2, 0, 0}, {0.3, 0, 0}, {0.4, 0, 0}});
    ShellEdgeInternalEdgeImpl same(curve, edgesUVLine({0.1, 0.2}, {0.9, 0.6}, 0, 2),
                                   edgesUVLine({0.1, 0.2}, {0.9, 0.6}, 0, 2), planes.a, planes.b, planes.ctxA,
                                   planes.ctxB, false, false, false, false);
    EXPECT_TRUE(same.isPreciseMatch());
    for (const auto& kv : same.getTwinMap())
        EXPECT_NEAR(kv.second, kv.first, 1e-9);

    // Side B runs the same line against its parameter: the map reverses
    // and both faces meet in 3D at every key.
    auto* curve2 = edgesSpline(3, {0, 0, 0, 0, 1, 2, 2, 2, 2}, {{0, 0, 0}, {0.1, 0, 0}, {0.2, 0, 0}, {0.3, 0, 0}, {0.4, 0, 0}});
    ShellEdgeInternalEdgeImpl opposite(curve2, edgesUVLine({0.1, 0.2}, {0.9, 0.6}, 0, 2),
                                       edgesUVLine({0.9, 0.6}, {0.1, 0.2}, -2, 0), planes.a, planes.b, planes.ctxA,
                                       planes.ctxB, false, true, false, false);
    EXPECT_TRUE(opposite.isPreciseMatch());
    // A reversed side negates the parameter it is given, so 2 reads the second line at -2, which
    // is (0.9, 0.6), the point where side A is at 2.
    for (const auto& kv : opposite.getTwinMap()) {
        Point pa, pb;
        opposite.sideA().evaluatePoint(kv.first, pa);
        opposite.sideB().evaluatePoint(kv.second, pb);
        EXPECT_LT((pa - pb).length(), 1e-9) << kv.first;
    }
}

TEST(ShellEdgeTwinMap, LookupIsExactAtKeysLinearBetweenAndClampedOutside)
{
    EdgesPlanes planes;
    // Side B moves twice as fast over the first half: the precise map is
    // not the identity.
    auto* uvB = edgesSpline(1, {0, 0, 1, 2, 2}, {{0.1, 0.5, 0}, {0.7, 0.5, 0}, {0.9, 0.5, 0}});
    ShellEdgeInternalEdgeImpl impl(edgesSpline(3, {0, 0, 0, 0, 1, 2, 2, 2, 2}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}),
                                   edgesUVLine({0.1, 0.5}, {0.9, 0.5}, 0, 2), uvB, planes.a, planes.b, planes.ctxA,
                                   planes.ctxB, false, false, false, false);
    const auto& map = impl.getTwinMap();
    ASSERT_EQ(map.size(), 5u);
    auto lo = map.begin(), hi = std::next(lo);
    for (; hi != map.end(); ++lo, ++hi) {
        EXPECT_EQ(impl.mapTwinParameter(lo->first), lo->second);
        EXPECT_DOUBLE_EQ(impl.mapTwinParameter(0.5 * (lo->first + hi->first)), 0.5 * (lo->second + hi->second));
    }
    // A rounding step outside the keys answers the end values.
    EXPECT_EQ(impl.mapTwinParameter(std::nextafter(0.0, -1.0)), map.begin()->second);
    EXPECT_EQ(impl.mapTwinParameter(std::nextafter(2.0, 3.0)), map.rbegin()->second);
}

TEST(ShellEdgeTwinMap, FailedMatchingFallsBackToArcLength)
{
    EdgesPlanes planes;
    // Side B collapses onto one (u, v): no closest point increases, and its
    // arc length is zero, so its normalised lengths are i / N.
    auto* uvB = edgesUVLine({0.5, 0.5}, {0.5, 0.5}, 0, 2);
    ShellEdgeInternalEdgeImpl impl(edgesSpline(3, {0, 0, 0, 0, 1, 2, 2, 2, 2}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}),
                                   edgesUVLine({0.1, 0.5}, {0.9, 0.5}, 0, 2), uvB, planes.a, planes.b, planes.ctxA,
                                   planes.ctxB, false, false, false, false);
    // With five keys N is 4. Key 0.5 lies a quarter along side A, which is entry 1 of 4 on side B,
    // and a quarter of the range 0 to 2 is 0.5 again.
    EXPECT_FALSE(impl.isPreciseMatch());
    // Side A is uniform, so every key maps onto itself through i / N.
    for (const auto& kv : impl.getTwinMap())
        EXPECT_NEAR(kv.second, kv.first, 1e-12);
}

TEST(ShellEdgeKinds, PoleEdgeAnswersOnePoint)
{
    // Scaling by 2 makes positions differ from (u, v): the edge's start (0.25, 0.5) lies at (0.5,
    // 1.0), and that point is the answer for the whole parameter range.
    krNUX::nuxCompactSurface plane = edgesPlane(2.0);
    krNUX::nuxCompactSurfaceEval* ctx = krNUX::getSurfaceEvalCtx(&plane);
    krNUX::nuxCompactSpline* uv = edgesUVLine({0.25, 0.5}, {0.75, 0.5}, 0, 1);
    nux_spline* k = uv->toNUX();
    delete uv;
    kr::Reference<ShellEdgePoleEdge> pole(new ShellEdgePoleEdge(k, plane, ctx, true));
    double t0, t1;
    pole->getDomain(t0, t1);
    EXPECT_EQ(t0, 0.0);
    EXPECT_EQ(t1, 1.0);
    for (double t : {0.0, 0.3, 1.0}) {
        double p[3];
        pole->evaluate(t, p);
        EXPECT_DOUBLE_EQ(p[0], 0.5);
        EXPECT_DOUBLE_EQ(p[1], 1.0);
    }
    EXPECT_DOUBLE_EQ(pole->getEndUV()[0], 0.75);
    EXPECT_DOUBLE_EQ(pole->getNormal()[2], -1.0);  // flipped face
    nux_delete(&k);
    krNUX::returnSurfaceEvalCtx(ctx);
}

TEST(ShellEdgeKinds, ReversedSideRunsTheCurveBackwards)
{
    krNUX::nuxCompactSurface plane = edgesPlane();
    krNUX::nuxCompactSurfaceEval* ctx = krNUX::getSurfaceEvalCtx(&plane);
    ShellEdgeFaceSide fwd, rev;
    // Both sides get the same line over -1 to 1, a range symmetric about zero, so the reversed one
    // can be asked at -0.5 for the point the forward one has at 0.5. Its derivative changes sign
    // with the direction, its normal through the last flag.
    fwd.set(edgesUVLine({0.2, 0.2}, {0.8, 0.2}, -1, 1), &plane, ctx, false, false);
    rev.set(edgesUVLine({0.2, 0.2}, {0.8, 0.2}, -1, 1), &plane, ctx, true, true);
    Point pf, pr;
    krLinear::Vector df, dr;
    fwd.evaluateDerivative(0.5, pf, df);
    rev.evaluateDerivative(-0.5, pr, dr);
    EXPECT_EQ(pf, pr);
    EXPECT_DOUBLE_EQ(dr[0], -df[0]);
    Point2 uv;
    Normal nf, nr;
    fwd.evaluate(0.5, pf, uv, nf);
    rev.evaluate(-0.5, pr, uv, nr);
    EXPECT_DOUBLE_EQ(nr[2], -nf[2]);
    // Outside the surface the (u, v) is clamped onto the domain.
    ShellEdgeFaceSide out;
    out.set(edgesUVLine({-1, 0.5}, {2, 0.5}, 0, 1), &plane, ctx, false, false);
    out.evaluateUV(0.0, uv);
    EXPECT_EQ(uv[0], 0.0);
    out.evaluateUV(1.0, uv);
    EXPECT_EQ(uv[0], 1.0);
    fwd.release();
    rev.release();
    out.release();
    krNUX::returnSurfaceEvalCtx(ctx);
}

// 0.0 and -0.0 compare equal but differ in their bits. Equal keys must hash alike, or a sample
// stored under one zero would not be found under the other.
TEST(ShellEdgeKinds, CachesKeyBothZerosAlike)
{
    ShellEdgeParamHash h;
    EXPECT_EQ(h(0.0), h(-0.0));
    krNUX::nuxCompactSurface plane = edgesPlane();
    krNUX::nuxCompactSurfaceEval* ctx = krNUX::getSurfaceEvalCtx(&plane);
    kr::Reference<ShellEdgeExternalEdge> edge(
        new ShellEdgeExternalEdge(edgesSpline(1, {-1, -1, 1, 1}, {{0, 0, 0}, {1, 1, 0}}),
                                  edgesUVLine({0, 0}, {1, 1}, -1, 1), plane, ctx, false, false));
    double p[3];
    edge->evaluate(-0.0, p);
    edge->evaluate(1.0, p);
    // The caller lists the parameters and fillSamples() adds the matching (u, v) values. The first
    // was evaluated as -0.0 and is asked for as 0.0, the middle of the range, hence u = 0.5.
    ShellEdgeSampleRecord rec;
    rec.params.push_back(0.0);
    rec.params.push_back(1.0);
    edge->fillSamples(rec);
    ASSERT_EQ(rec.uvs.size(), 2u);
    EXPECT_DOUBLE_EQ(rec.uvs[0][0], 0.5);
    EXPECT_FALSE(edge->isDegenerateUV(0.0, 1.0));
    // The plane is flat: the chord never deviates.
    EXPECT_FALSE(edge->exceedsDeviation(1e-9, 0.0, 0.5, 1.0));
    krNUX::returnSurfaceEvalCtx(ctx);
}

// A line over [0, 1] and a quadratic over [1, 3] meet at (1, 0, 0). Joined, they need the higher
// degree, 2, and the whole range 0 to 3.
TEST(ShellEdgeKinds, ConvertCurveJoinsPiecesOverTheDomain)
{
    krNUX::nuxCompactSpline out;
    EXPECT_FALSE(convertCurve(nullptr, out));

    krNUX::nuxCompactSpline* a = edgesSpline(1, {0, 0, 1, 1}, {{0, 0, 0}, {1, 0, 0}});
    krNUX::nuxCompactSpline* b = edgesSpline(2, {1, 1, 1, 3, 3, 3}, {{1, 0, 0}, {1.5, 0.5, 0}, {1, 1, 0}});
    NUX_CURVE* crv = nux_bld_crv(3);
    nux_spline* ka = a->toNUX();
    nux_spline* kb = b->toNUX();
    delete a;
    delete b;
    // The pieces form a closed ring in both directions, so with two of them next and prev are the
    // same piece.
    ka->next = ka->prev = kb;
    kb->next = kb->prev = ka;
    crv->bs0 = ka;
    crv->nbs = 2;
    // A curve marked as having gaps must be refused; the same pieces are accepted once the form is
    // 0.
    crv->form = -1;  // gaps
    EXPECT_FALSE(convertCurve(crv, out));
    crv->form = 0;
    ASSERT_TRUE(convertCurve(crv, out));
    EXPECT_EQ(out.degree, 2);
    double lo, hi;
    out.getDomain(lo, hi);
    EXPECT_DOUBLE_EQ(lo, 0.0);
    EXPECT_DOUBLE_EQ(hi, 3.0);
    double p[3];
    out.eval(3.0, p);
    EXPECT_NEAR(p[0], 1.0, 1e-12);
    EXPECT_NEAR(p[1], 1.0, 1e-12);
    out.eval(0.0, p);
    EXPECT_NEAR(p[0], 0.0, 1e-12);
    nux_db_crv(&crv);
}
