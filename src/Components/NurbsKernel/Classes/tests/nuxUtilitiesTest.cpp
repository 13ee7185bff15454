// The class layer's free functions over kernel records and compact objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Point.h"
#include "Base/Linear/ProjMatrix.h"
#include "Base/Linear/Range.h"
#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tests/nux_faceTestUtil.h"
#include "NurbsKernel/C/tests/nux_splineTestUtil.h"
#include "NurbsKernel/C/tests/nux_srfTestUtil.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "NurbsKernel/Classes/nuxDebugDraw.h"
#include "NurbsKernel/Classes/nuxUtilities.h"

using krLinear::Normal;
using krLinear::ParamLine;
using krLinear::Plane;
using krLinear::Point;
using krLinear::Point2;
using krLinear::Range1d;
using krLinear::Range3d;
using krLinear::Vector;
using krLinear::Vector2;
using nuxtest::make_spline;

class NuxUtilitiesTest : public ::testing::Test {
protected:
    // The kernel has to be initialised before any record is built, so it happens ahead of every
    // test body.
    void SetUp() override { nux_init(); }
};

namespace {

// S(u, v) = (2u, 3v + 1, 0) over [0, 1]^2: Su and Sv differ, so a tangent
// mixing them up shows.
NUX_SURFACE* nuxUtilTestSheet()
{
    return nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double* P) {
        P[0] = 2.0 * i;
        P[1] = 3.0 * j + 1.0;
        P[2] = 0.0;
    });
}

// Largest difference in a single coordinate. Used where two evaluators may round differently;
// results that are only passed on are compared exactly.
double nuxUtilTestGap(const Point& a, const Point& b)
{
    return std::fmax(std::fabs(a[0] - b[0]), std::fmax(std::fabs(a[1] - b[1]), std::fabs(a[2] - b[2])));
}

} // namespace

TEST_F(NuxUtilitiesTest, KernelAndCompactSplinesEvaluateAlikeIn2DAnd3D)
{
    // A cubic in 3D and a quadratic in 2D.
    nuxtest::Spline c3(make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 2, 0, 2, -1, 1, 3, 0, 2}, 3, false));
    nuxtest::Spline c2(make_spline(2, {0, 0, 1, 1}, {0, 0, 1, 2, 2, 0}, 2, false));
    ASSERT_TRUE(c3 && c2);
    // Both compact copies are made up front, while c3 and c2 still hold their splines.
    const krNUX::nuxCompactSpline k3(c3.get()), k2(c2.get());
    for (double t : {0.0, 0.3, 0.75, 1.0}) {
        double P[3], D1[3], D2[3];
        // The kernel's own evaluation is the reference for everything that follows.
        ASSERT_EQ(0, nux_eval1_2(t, c3.get(), P, D1, D2));
        Point p, q;
        Vector d1, d2, e1, e2;
        EXPECT_EQ(0, krNUX::evaluate(c3.get(), t, p, d1, d2));
        // Exact equality is meant: the wrapper must hand on the kernel's numbers untouched.
        EXPECT_EQ(Point(P), p);
        EXPECT_EQ(Vector(D1), d1);
        EXPECT_EQ(Vector(D2), d2);
        krNUX::evaluate(k3, t, q, e1, e2);
        EXPECT_LT(nuxUtilTestGap(p, q), 1e-12);
        // The compact evaluator computes on its own, so a tolerance is needed, wider for second
        // derivatives because they lose more digits.
        EXPECT_LT(nuxUtilTestGap(d2.asPoint(), e2.asPoint()), 1e-10);

        // A 2D spline read as 3D points lies at z = 0 whatever was in the
        // caller's point before.
        double Q[2], T[2];
        ASSERT_EQ(0, nux_eval1_1(t, c2.get(), Q, T));
        Point p2(7, 7, 7);
        Vector t2(7, 7, 7);
        EXPECT_EQ(0, krNUX::evaluate(c2.get(), t, p2, t2));
        EXPECT_EQ(Point(Q[0], Q[1], 0.0), p2);
        EXPECT_EQ(Vector(T[0], T[1], 0.0), t2);
        Point2 flat;
        Vector2 flatD;
        EXPECT_EQ(0, krNUX::evaluate(c2.get(), t, flat, flatD));
        EXPECT_EQ(Point2(Q), flat);
        Point2 viaCtx;
        // A context is borrowed from the spline's pool and must be given back after use, once for
        // each one taken.
        krNUX::nuxCompactSplineEval* ctx = krNUX::getSplineEvalCtx(&k2);
        krNUX::evaluate(k2, ctx, t, viaCtx);
        krNUX::returnSplineEvalCtx(ctx);
        EXPECT_NEAR(Q[0], viaCtx[0], 1e-12);
        EXPECT_NEAR(Q[1], viaCtx[1], 1e-12);
    }
    // The curve wrapper evaluates its spline.
    nuxtest::Curve crv(nux_crv_bs(c3.release()));
    Point p;
    EXPECT_EQ(0, krNUX::evaluate(crv.get(), 0.5, p));
    Point q;
    krNUX::evaluate(k3, 0.5, q);
    EXPECT_LT(nuxUtilTestGap(p, q), 1e-12);
    // A null spline is answered with -1 and not dereferenced. The cast picks the overload.
    EXPECT_EQ(-1, krNUX::evaluate(static_cast<nux_spline*>(nullptr), 0.5, p));
}

TEST_F(NuxUtilitiesTest, SurfacesFacesAndCurvesOnThemEvaluate)
{
    nuxtest::HeldSrf s(nuxUtilTestSheet());
    Point p;
    Vector su, sv, suu, suv, svv, nv;
    ASSERT_EQ(0, krNUX::evaluate(s.s, 0.25, 0.5, p, su, sv, suu, suv, svv));
    // (2 * 0.25, 3 * 0.5 + 1, 0) = (0.5, 2.5, 0).
    EXPECT_EQ(Point(0.5, 2.5, 0.0), p);
    EXPECT_EQ(Vector(2, 0, 0), su);
    EXPECT_EQ(Vector(0, 3, 0), sv);
    // x depends on u alone and y on v alone, so the mixed derivative vanishes.
    EXPECT_EQ(Vector(0, 0, 0), suv);
    Normal n;
    // The normal calls are held only to not returning the failure value -1.
    EXPECT_NE(-1, krNUX::evaluate(s.s, Point2(0.25, 0.5), n));
    EXPECT_NEAR(1.0, n[2], 1e-12);
    EXPECT_NE(-1, krNUX::evaluate(s.s, 0.25, 0.5, p, nv));
    // Only the direction is checked: Su x Sv is (0, 0, 6) here, and this form is not required to
    // be of unit length.
    EXPECT_GT(nv[2], 0.0);

    // The compact copy agrees, through its pool and through a given context.
    const krNUX::nuxCompactSurface cs(s.s);
    krNUX::nuxCompactSurfaceEval* ctx = krNUX::getSurfaceEvalCtx(&cs);
    for (krNUX::nuxCompactSurfaceEval* c : {ctx, static_cast<krNUX::nuxCompactSurfaceEval*>(nullptr)}) {
        Point q;
        Vector qu, qv;
        krNUX::evaluate(cs, c, 0.25, 0.5, q, qu, qv);
        EXPECT_LT(nuxUtilTestGap(q, p), 1e-12);
        EXPECT_LT(nuxUtilTestGap(qu.asPoint(), su.asPoint()), 1e-12);
        Normal cn;
        EXPECT_NE(-1, krNUX::evaluate(cs, c, 0.25, 0.5, cn));
        EXPECT_NEAR(1.0, cn[2], 1e-12);
    }
    // Returned only after the loop, as its first round evaluates through this context.
    krNUX::returnSurfaceEvalCtx(ctx);

    // A p-curve along the diagonal: the tangent is the unit parameter
    // direction carried through Su and Sv, not normalised afterwards.
    const double a[2] = {0.0, 0.0}, b[2] = {1.0, 1.0};
    nuxtest::Spline pc(nuxfacetest::segment(a, b));
    Vector tangent;
    ASSERT_EQ(0, krNUX::evaluate(pc.get(), 0.5, s.s, p, tangent));
    // The p-curve is at (0.5, 0.5), which the sheet maps to (2 * 0.5, 3 * 0.5 + 1, 0).
    EXPECT_EQ(Point(1.0, 2.5, 0.0), p);
    const double h = 1.0 / std::sqrt(2.0);
    // The unit direction in the parameter plane is (h, h) and Su, Sv are 2 and 3 long, giving
    // about (1.414, 2.121, 0). A tangent normalised in space would be (0.555, 0.832, 0).
    EXPECT_NEAR(2.0 * h, tangent[0], 1e-12);
    EXPECT_NEAR(3.0 * h, tangent[1], 1e-12);
    EXPECT_NE(-1, krNUX::evaluate(pc.get(), 0.5, s.s, n));
    EXPECT_NEAR(1.0, n[2], 1e-12);
    // A failing curve leaves the outputs alone.
    Point untouched(9, 9, 9);
    EXPECT_EQ(-1, krNUX::evaluate(static_cast<nux_spline*>(nullptr), 0.5, s.s, untouched));
    EXPECT_EQ(Point(9, 9, 9), untouched);

    // Faces evaluate their surface; the normal alone refuses a null face.
    nuxfacetest::HeldFace f(nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1),
                                              nuxfacetest::polygon({0, 0, 1, 0, 1, 1, 0, 1}, 0), {}));
    ASSERT_NE(nullptr, f.f);
    EXPECT_EQ(0, krNUX::evaluate(f.f, 0.25, 0.75, p));
    EXPECT_EQ(Point(0.25, 0.75, 0.0), p);
    // The cast chooses the overload that gives a normal without a point.
    EXPECT_EQ(-1, krNUX::evaluate(static_cast<nux_face*>(nullptr), 0.5, 0.5, n));
}

TEST_F(NuxUtilitiesTest, ClosestPointsOnCurvesAndSurfaces)
{
    // A full circle, queried far from the start of its parameter range.
    const double C[3] = {0, 0, 0};
    double Z[3] = {0, 0, 1};
    int err = 0;
    nuxtest::Spline circle(nux_bs_cir_CrN(C, 1.0, Z, 3, &err));
    ASSERT_TRUE(circle);
    double dom[2];
    ASSERT_EQ(0, nux_domain(circle.get(), dom));
    // Four fifths of the way round, so a search that only looks near the start of the domain ends
    // up somewhere else.
    const double t0 = dom[0] + 0.8 * (dom[1] - dom[0]);
    double P[3];
    ASSERT_EQ(0, nux_eval1_0(t0, circle.get(), P));
    // Moved out along the radius and lifted off the plane. Neither changes which point of the
    // circle is nearest, so the answer must still be t0.
    Point q(1.5 * P[0], 1.5 * P[1], 0.2);
    double t = -1.0;
    ASSERT_EQ(0, krNUX::closestPoint(circle.get(), q, t));
    EXPECT_NEAR(t0, t, 1e-6);
    // A 2D query on the 3D curve is read at z = 0.
    Point2 q2(1.5 * P[0], 1.5 * P[1]);
    // Reset before each query, so that an answer left from the one before cannot pass.
    t = -1.0;
    ASSERT_EQ(0, krNUX::closestPoint(circle.get(), q2, t));
    EXPECT_NEAR(t0, t, 1e-6);
    // release hands the spline to the curve, which owns it from here on; circle is empty
    // afterwards.
    nuxtest::Curve crv(nux_crv_bs(circle.release()));
    t = -1.0;
    ASSERT_EQ(0, krNUX::closestPoint(crv.get(), q2, t));
    EXPECT_NEAR(t0, t, 1e-6);

    // A surface point projects to its own (u, v).
    nuxtest::HeldSrf s(nuxUtilTestSheet());
    // x = 2u gives u = 0.6 / 2 = 0.3 and y = 3v + 1 gives v = (1.9 - 1) / 3 = 0.3. The height 0.5
    // is straight above the sheet and does not matter.
    Point on(0.6, 1.9, 0.5);
    Point2 uv;
    ASSERT_EQ(0, krNUX::closestPoint(s.s, on, uv));
    EXPECT_NEAR(0.3, uv[0], 1e-9);
    EXPECT_NEAR(0.3, uv[1], 1e-9);
    EXPECT_EQ(-1, krNUX::closestPoint(static_cast<nux_face*>(nullptr), on, uv));
}

TEST_F(NuxUtilitiesTest, ClosestPointNearAStartSnapsOntoTheDomainEdge)
{
    nuxtest::HeldSrf s(nuxUtilTestSheet());
    struct Case {
        Point query;
        // Where the search begins. closestPointNearUV looks only around this point, so it has to
        // be near the answer.
        Point2 start;
        Point2 uv;     // expected; 0 and 1 are edges, met exactly
        Point foot;    // expected
    };
    // Unsnapped, the parameters would be x / 2 and (y - 1) / 3. For x = 2.5 that is u = 1.25,
    // which is cut back to 1; for the inner query (1.0, 2.2) it is (0.5, 0.4), reached from the
    // start (0.4, 0.5).
    const Case cases[] = {
        // Beyond the corner (0, 0): the search box reaches just past the
        // domain there and the answer is snapped onto both edges.
        {Point(-0.5, -0.5, 0.3), Point2(0, 0), Point2(0, 0), Point(0, 1, 0)},
        // Beyond the corner (1, 1).
        {Point(2.5, 4.5, -1.0), Point2(1, 1), Point2(1, 1), Point(2, 4, 0)},
        // Past the u max edge only.
        {Point(2.5, 2.5, -1.0), Point2(1, 0.5), Point2(1, 0.5), Point(2, 2.5, 0)},
        // Inside: the foot itself.
        {Point(1.0, 2.2, 0.7), Point2(0.4, 0.5), Point2(0.5, 0.4), Point(1.0, 2.2, 0)},
    };
    for (const Case& c : cases) {
        // Both p and uv go in as the query and come out as the result, so they are copies of the
        // case's values.
        Point p = c.query;
        Point2 uv = c.start;
        ASSERT_TRUE(krNUX::closestPointNearUV(s.s, p, uv, 1e-9));
        for (int k = 0; k < 2; ++k) {
            // An answer on an edge has to be exactly 0 or 1, since a value a rounding step outside
            // would lie beyond the domain. Inner answers come from an iteration and get a
            // tolerance.
            if (c.uv[k] == 0.0 || c.uv[k] == 1.0)
                EXPECT_EQ(c.uv[k], uv[k]);
            else
                EXPECT_NEAR(c.uv[k], uv[k], 1e-8);
        }
        EXPECT_LT(nuxUtilTestGap(c.foot, p), 1e-8);
    }
    Point p(1, 1, 1);
    Point2 uv(0.5, 0.5);
    EXPECT_FALSE(krNUX::closestPointNearUV(static_cast<nux_face*>(nullptr), p, uv, 1e-9));
    // On failure the query point stays as it was, so a caller can still use it.
    EXPECT_EQ(Point(1, 1, 1), p);
}

TEST_F(NuxUtilitiesTest, DomainsKeepUAndVApartAndBoxesPadOrStayUnbounded)
{
    // u over [0, 2], v over [5, 6]: swapped kernel values would show.
    nuxtest::HeldSrf s(nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 2}, {5, 6}, 0, [](int i, int j, double* P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.0;
    }));
    // Start values that match neither domain, so an output that was never set shows.
    Range1d u(9, 9), v(9, 9);
    ASSERT_EQ(0, krNUX::domain(s.s, u, v));
    EXPECT_EQ(Range1d(0, 2), u);
    EXPECT_EQ(Range1d(5, 6), v);
    const krNUX::nuxCompactSurface cs(s.s);
    Range1d cu, cv;
    krNUX::domain(cs, cu, cv);
    EXPECT_EQ(u, cu);
    EXPECT_EQ(v, cv);

    nuxtest::Spline c2(make_spline(2, {1, 1, 3, 3}, {0, 0, 1, 2, 2, -1}, 2, false));
    Range1d t;
    ASSERT_EQ(0, krNUX::domain(c2.get(), t));
    // The doubled end knots 1, 1 and 3, 3 of the quadratic count once each: the domain runs from 1
    // to 3.
    EXPECT_EQ(Range1d(1, 3), t);
    const krNUX::nuxCompactSpline k2(c2.get());
    Range1d kt;
    krNUX::domain(k2, kt);
    EXPECT_EQ(t, kt);
    Range1d untouched(4, 4);
    EXPECT_NE(0, krNUX::domain(static_cast<nux_spline*>(nullptr), untouched));
    // On failure the range keeps its old value, unlike box, which overwrites its output.
    EXPECT_EQ(Range1d(4, 4), untouched);

    Range3d b;
    krNUX::box(c2.get(), b);
    // This is the box of the poles (0, 0), (1, 2) and (2, -1), not of the curve, whose y stays
    // below 1. Callers get a bound that contains the curve but may be larger. The missing z is
    // taken as 0.
    EXPECT_EQ(Point(0, -1, 0), b.min());
    EXPECT_EQ(Point(2, 2, 0), b.max());
    Range3d kb;
    krNUX::box(k2, kb);
    EXPECT_EQ(b, kb);
    Range3d none(Point(0, 0, 0), Point(1, 1, 1));
    krNUX::box(static_cast<nux_spline*>(nullptr), none);
    // With nothing to measure the box becomes unbounded, so that no test against it rules anything
    // out by mistake. The unit box put in first shows that it is really overwritten.
    EXPECT_TRUE(none.isUnbounded());
    Range3d empty(Point(0, 0, 0), Point(1, 1, 1));
    krNUX::box(krNUX::nuxCompactSpline(), empty);
    EXPECT_TRUE(empty.isUnbounded());
}

TEST_F(NuxUtilitiesTest, PlanarityNamesLinesPlanesAndTheRest)
{
    Plane plane(Point(9, 9, 9), Normal(0, 0, 1));
    // The result is 0 for no spline, 1 for a line, 2 for a planar curve and 3 for neither.
    EXPECT_EQ(0, krNUX::isPlanar(static_cast<nux_spline*>(nullptr), plane, 0.01));

    nuxtest::Spline line(make_spline(2, {0, 0, 1, 1}, {1, 0, 0, 2, 1, 1, 3, 2, 2}, 3, false));
    ASSERT_EQ(1, krNUX::isPlanar(line.get(), plane, 0.01));
    // For a line the plane is used as a carrier: point holds the start of the line and normal its
    // unit direction, here (1, 1, 1) / sqrt(3), not the normal of some plane through it.
    EXPECT_EQ(Point(1, 0, 0), plane.point);
    const double r = 1.0 / std::sqrt(3.0);
    EXPECT_NEAR(r, plane.normal[0], 1e-12);
    EXPECT_NEAR(r, plane.normal[2], 1e-12);

    const double C[3] = {0, 0, 1};
    double Z[3] = {0, 0, 1};
    int err = 0;
    nuxtest::Spline circle(nux_bs_cir_CrN(C, 1.0, Z, 3, &err));
    ASSERT_EQ(2, krNUX::isPlanar(circle.get(), plane, 0.01));
    EXPECT_NEAR(1.0, plane.point[2], 1e-12);
    // Either side of the plane is acceptable, so the sign of the normal is dropped.
    EXPECT_NEAR(1.0, std::fabs(plane.normal[2]), 1e-12);
    nuxtest::Curve crv(nux_crv_bs(circle.release()));
    EXPECT_EQ(2, krNUX::isPlanar(crv.get(), plane, 0.01));

    // The first three poles span z = 0 and the last one lies at z = 1, so no plane holds all four.
    nuxtest::Spline twisted(
        make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1}, 3, false));
    const Plane before(Point(5, 5, 5), Normal(1, 0, 0));
    plane = before;
    EXPECT_EQ(3, krNUX::isPlanar(twisted.get(), plane, 0.01));
    // When the answer is 3 the caller's plane is left alone.
    EXPECT_EQ(before, plane);
}

TEST_F(NuxUtilitiesTest, StraightnessReadsControlPointsInTheirOwnDimension)
{
    struct Case {
        const char* what;
        int degree;
        int dim;
        std::vector<double> pts;
        bool straight;
    };
    // 2D points read three at a time would mix one point's x into the
    // previous one's z: the 2D cases catch that.
    const Case cases[] = {
        {"3D collinear", 2, 3, {0, 0, 0, 1, 1, 1, 3, 3, 3}, true},
        {"3D bent", 2, 3, {0, 0, 0, 1, 1, 0, 2, 0, 0}, false},
        {"2D collinear", 3, 2, {0, 0, 1, 2, 2, 4, 3, 6}, true},
        {"2D bent", 3, 2, {0, 0, 1, 0, 2, 0, 3, 1}, false},
        {"2D collinear with x steps off z", 2, 2, {0, 1, 5, 1, 9, 1}, true},
        {"out and back", 2, 3, {0, 0, 0, 1, 0, 0, 0, 0, 0}, false},
        {"two coincident points", 1, 3, {1, 1, 1, 1, 1, 1}, false},
        {"two points", 1, 2, {1, 1, 3, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int ncp = static_cast<int>(c.pts.size()) / c.dim;
        // A clamped knot list is made for any case: degree - 1 extra knots at each end around
        // 0..n. Four 2D points of degree 3 give n = 1 and the knots 0, 0, 0, 1, 1, 1.
        const int n = ncp - c.degree;
        std::vector<double> knots;
        for (int i = 0; i < c.degree - 1; ++i)
            knots.push_back(0.0);
        for (int i = 0; i <= n; ++i)
            knots.push_back(i);
        for (int i = 0; i < c.degree - 1; ++i)
            knots.push_back(n);
        nuxtest::Spline s(make_spline(c.degree, knots, c.pts, c.dim, false));
        ASSERT_TRUE(s);
        ParamLine line(Point(9, 9, 9), Vector(9, 9, 9));
        EXPECT_EQ(c.straight, krNUX::isStraight(s.get(), line));
        // The compact form stores its poles differently, so each case runs through it as well.
        const krNUX::nuxCompactSpline k(s.get());
        ParamLine kline(Point(9, 9, 9), Vector(9, 9, 9));
        EXPECT_EQ(c.straight, krNUX::isStraight(k, kline));
        // The line is looked at only for straight curves; what it holds after a refusal is not
        // fixed here.
        if (c.straight) {
            const size_t last = c.pts.size() - static_cast<size_t>(c.dim);
            const Point first(c.pts[0], c.pts[1], c.dim == 3 ? c.pts[2] : 0.0);
            const Point end(c.pts[last], c.pts[last + 1], c.dim == 3 ? c.pts[last + 2] : 0.0);
            EXPECT_EQ(first, line.origin);
            // The direction is the full step from first to last pole, not a unit vector, so
            // parameters 0 and 1 on the line meet the ends of the curve.
            EXPECT_EQ(end - first, line.direction);
            EXPECT_EQ(line, kline);
        }
    }
    ParamLine line;
    EXPECT_FALSE(krNUX::isStraight(static_cast<nux_spline*>(nullptr), line));
    EXPECT_FALSE(krNUX::isStraight(krNUX::nuxCompactSpline(), line));
}

TEST_F(NuxUtilitiesTest, CastsFollowTheClassIdAndDeletionClearsThePointer)
{
    nuxtest::HeldSrf s(nuxUtilTestSheet());
    krNUX::nux_ob* o = krNUX::asObject(s.s);
    // The cast back gives the same address; a cast to another class gives null instead of a
    // wrongly typed pointer.
    EXPECT_EQ(s.s, krNUX::asSurface(o));
    EXPECT_EQ(nullptr, krNUX::asFace(o));
    EXPECT_EQ(nullptr, krNUX::asSpline(o));
    EXPECT_EQ(nullptr, krNUX::asFace(nullptr));
    // Kept as a raw pointer and not in a holder, because nuxDelete frees it and sets this very
    // variable to null.
    nux_spline* sp = make_spline(1, {0, 1}, {0, 0, 0, 1, 0, 0}, 3, false);
    EXPECT_EQ(sp, krNUX::asSpline(krNUX::asObject(sp)));
    EXPECT_EQ(nullptr, krNUX::asCurve(krNUX::asObject(sp)));
    EXPECT_EQ(0, krNUX::nuxDelete(&sp));
    EXPECT_EQ(nullptr, sp);
}

TEST_F(NuxUtilitiesTest, CopiesAreSharedAndTransformedApartFromTheOriginal)
{
    // A null source gives a null handle in each form of the copy, so callers must test isNull
    // before using the result.
    EXPECT_TRUE(krNUX::copySpline(nullptr).isNull());
    EXPECT_TRUE(krNUX::copySpline(nullptr, krLinear::ProjMatrix(1.0)).isNull());
    EXPECT_TRUE(krNUX::copyFace(nullptr, krLinear::AffineMatrix(1.0)).isNull());

    nuxtest::Spline s(make_spline(1, {0, 1}, {1, 2, 3, 4, 5, 6}, 3, false));
    // Taken after the original exists, so from here on the count moves only with the copies.
    const int live = krNUX::number_of_active_nux_entities();
    {
        // The block ends the life of the last handle, and the count after it shows whether the
        // copy went too.
        krNUX::NUXSharedHandle<nux_spline> a = krNUX::copySpline(s.get());
        ASSERT_FALSE(a.isNull());
        EXPECT_NE(s.get(), a.get());
        EXPECT_EQ(live + 1, krNUX::number_of_active_nux_entities());
        // The second handle shares the same spline; the count checked below stays at one extra
        // entity, so nothing was copied again.
        krNUX::NUXSharedHandle<nux_spline> b = a;
        a = krNUX::NUXSharedHandle<nux_spline>();
        // The holder outlives the first handle.
        EXPECT_EQ(live + 1, krNUX::number_of_active_nux_entities());
        Point p;
        EXPECT_EQ(0, krNUX::evaluate(b.get(), 1.0, p));
        EXPECT_EQ(Point(4, 5, 6), p);
    }
    EXPECT_EQ(live, krNUX::number_of_active_nux_entities());

    // p' = p M with rows: x -> (0, 1, 0), y -> (-1, 0, 0), z -> z, then
    // translate by (10, 20, 30). A transposed matrix would turn the other way.
    krLinear::AffineMatrix m(1.0);
    // Three rows for the axes, then the translation. The point (1, 2, 3) becomes 1 * (0, 1, 0) + 2
    // * (-1, 0, 0) + 3 * (0, 0, 1) = (-2, 1, 3), and shifted (8, 21, 33). With the rotation
    // transposed it would be (12, 19, 33).
    const double rows[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 20, 30};
    m.set(rows);
    krNUX::NUXSharedHandle<nux_spline> moved = krNUX::copySpline(s.get(), m);
    krNUX::NUXSharedHandle<nux_spline> projected = krNUX::copySpline(s.get(), krLinear::ProjMatrix(m));
    Point p, q, o;
    ASSERT_EQ(0, krNUX::evaluate(moved.get(), 0.0, p));
    ASSERT_EQ(0, krNUX::evaluate(projected.get(), 0.0, q));
    ASSERT_EQ(0, krNUX::evaluate(s.get(), 0.0, o));
    EXPECT_LT(nuxUtilTestGap(Point(8, 21, 33), p), 1e-12);
    EXPECT_LT(nuxUtilTestGap(p, q), 1e-12);
    // The copies were transformed, the source was not.
    EXPECT_EQ(Point(1, 2, 3), o);

    // In place on 3D objects only.
    krNUX::transform(m, s.get());
    ASSERT_EQ(0, krNUX::evaluate(s.get(), 0.0, o));
    EXPECT_LT(nuxUtilTestGap(Point(8, 21, 33), o), 1e-12);
    // A 2D spline is passed over by both matrix forms, directly and as an object, so its first
    // point stays at (1, 2).
    nuxtest::Spline flat(make_spline(1, {0, 1}, {1, 2, 3, 4}, 2, false));
    krNUX::transform(m, flat.get());
    krNUX::transform(krLinear::ProjMatrix(m), krNUX::asObject(flat.get()));
    Point2 f;
    ASSERT_EQ(0, krNUX::evaluate(flat.get(), 0.0, f));
    EXPECT_EQ(Point2(1, 2), f);
}

TEST_F(NuxUtilitiesTest, DebugDrawingDoesNothingWithoutThePlugin)
{
    ::unsetenv("KR_DEBUGDRAW_PLUGIN");
    // With the variable unset no interface is found. This is asserted first, because the calls
    // below show nothing if a plugin is loaded after all.
    ASSERT_EQ(nullptr, krDebugDraw::loadIFace(KR_DEBUGDRAW_NUXI_IFACE_EXPORT));
    nuxtest::HeldSrf s(nuxUtilTestSheet());
    nuxtest::Spline c(make_spline(1, {0, 1}, {0, 0, 0, 1, 0, 0}, 3, false));
    // Goes through each drawing entry point, with real objects and with null, in the plain, Add
    // and AddPtr forms. Each has to return quietly when there is no interface to forward to.
    krDebugDraw::drawSpline(c.get());
    krDebugDraw::drawAddSpline(c.get());
    krDebugDraw::drawAddSplinePtr(nullptr);
    krDebugDraw::drawSurface(s.s);
    krDebugDraw::drawAddSurface(s.s);
    krDebugDraw::drawAddSurfacePtr(s.s);
    krDebugDraw::drawFace(nullptr);
    krDebugDraw::drawAddFace(nullptr);
    krDebugDraw::drawAddFacePtr(nullptr);
    krDebugDraw::drawShell(nullptr);
    krDebugDraw::drawAddShell(nullptr);
    krDebugDraw::drawAddShellPtr(nullptr);
    Point p;
    // The spline still evaluates to its end point, so drawing neither changed nor freed it.
    EXPECT_EQ(0, krNUX::evaluate(c.get(), 1.0, p));
    EXPECT_EQ(Point(1, 0, 0), p);
}
