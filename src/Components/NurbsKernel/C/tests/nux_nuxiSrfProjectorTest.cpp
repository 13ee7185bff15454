// Projection of points onto compact surfaces: the projector's span search
// and snap, the Newton and simplex iterations, and distances beside
// OpenCASCADE's GeomAPI_ProjectPointOnSurf on the same surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "NurbsKernel/Classes/nuxSurfaceProjector.h"
#include "nux_splineTestUtil.h"

#ifdef KR_HAVE_OCCT_ALGO
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#endif

using krLinear::Point;

namespace {

// Points are projected onto small spline surfaces and the parameters found are checked by
// evaluating the surface there again. Each surface is filled knot by knot and control point by
// control point, then marked modified, and only then handed to a projector or an evaluation
// context. Most tests go through project(), which reports success and writes u and v in place; one
// drives the iterations directly from chosen starts through a single shared context. The last
// compares distances with an independent projection of an identical surface.
class NuxiSrfProjector : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// Bicubic on [0, n]^2 with clamped uniform knots over a bumpy height field.
krNUX::nuxCompactSurface nuxiprojT_bumpy(int n, int deg = 3)
{
    // There are n spans and n + deg control points in each direction.
    krNUX::nuxCompactSurface s(n, n, deg, deg, 0, 0, 3, false);
    for (int i = -deg; i <= n + deg; ++i) {
        // Knot indices start at -deg. For n = 5 and deg = 3 they run from -3 to 8 with values
        // 0,0,0,0,1,2,3,4,5,5,5,5, so the surface passes through its corner control points.
        s.knotU(i) = i < 0 ? 0.0 : (i > n ? n : i);
        s.knotV(i) = s.knotU(i);
    }
    const int c = n + deg;
    for (int j = 0; j < c; ++j)
        for (int i = 0; i < c; ++i) {
            double *P = s.CV(i, j);
            // Even spacing of the control points does not make x equal to u: near the clamped ends
            // the two differ. Tests therefore get points from eval() rather than reading
            // parameters off the coordinates.
            const double x = n * double(i) / (c - 1), y = n * double(j) / (c - 1);
            P[0] = x;
            P[1] = y;
            P[2] = 0.6 * std::sin(0.9 * x) * std::cos(0.7 * y);
        }
    // Must follow the last direct write to the knots and control points and precede any
    // evaluation.
    s.modified();
    return s;
}

TEST_F(NuxiSrfProjector, SurfacePointsProjectToTheirOwnParameters)
{
    krNUX::nuxCompactSurface s = nuxiprojT_bumpy(5);
    krNUX::nuxCompactSurfacePointProjector proj(s);
    // The samples include a pair lying on interior knots, (1, 3), and one close to two edges,
    // (4.9, 0.05), which must not be pulled onto them.
    const double uv[][2] = {{0.3, 0.4}, {2.5, 2.5}, {4.9, 0.05}, {1.0, 3.0}, {3.7, 4.2}};
    for (const auto &q : uv) {
        double P[3];
        s.eval(q[0], q[1], P);
        // Starts outside the domain, so a call that left them unwritten would fail the comparison.
        double u = -1, v = -1;
        ASSERT_TRUE(proj.project(Point(P), u, v));
        EXPECT_NEAR(q[0], u, 1e-6) << q[0] << " " << q[1];
        EXPECT_NEAR(q[1], v, 1e-6) << q[0] << " " << q[1];
    }
}

TEST_F(NuxiSrfProjector, PointsBeyondTheMaximumDistanceFindNothing)
{
    krNUX::nuxCompactSurface s = nuxiprojT_bumpy(3);
    krNUX::nuxCompactSurfacePointProjector proj(s);
    proj.setMaxDistance(1.0);
    double u = 7, v = 8;
    // Control point heights stay within 0.6, and so does the surface, so a point at z = 10 is at
    // least 9.4 away, well over the limit of 1.
    EXPECT_FALSE(proj.project(Point(1.5, 1.5, 10.0), u, v));
    EXPECT_EQ(7.0, u); // untouched
    EXPECT_EQ(8.0, v);
    EXPECT_TRUE(proj.project(Point(1.5, 1.5, 0.5), u, v));
}

TEST_F(NuxiSrfProjector, ResultsNearTheDomainEndsSnapOntoThem)
{
    krNUX::nuxCompactSurface s = nuxiprojT_bumpy(4);
    krNUX::nuxCompactSurfacePointProjector proj(s);
    // Beyond the corner: the foot is the corner itself.
    double u = 0, v = 0;
    ASSERT_TRUE(proj.project(Point(-1.0, -1.0, 0.0), u, v));
    EXPECT_EQ(0.0, u);
    EXPECT_EQ(0.0, v);
    ASSERT_TRUE(proj.project(Point(5.0, 5.0, 0.0), u, v));
    EXPECT_EQ(4.0, u);
    EXPECT_EQ(4.0, v);
    // Doubles just below 4 are about 4.4e-16 apart, so 4 - 1e-15 is a different number from 4 and
    // the exact comparison really tests the snap.
    double uu = 4.0 - 1e-15, vv = 2e-15;
    proj.snap(uu, vv);
    EXPECT_EQ(4.0, uu);
    EXPECT_EQ(0.0, vv);
    // An offset of 1e-9 is a genuine parameter and must survive unchanged, so the snap tolerance
    // has to stay below it.
    uu = 4.0 - 1e-9;
    proj.snap(uu, vv);
    EXPECT_EQ(4.0 - 1e-9, uu);
}

TEST_F(NuxiSrfProjector, IterationsFromAStart)
{
    krNUX::nuxCompactSurface s = nuxiprojT_bumpy(4);
    // One context serves every iteration and evaluation below and is given back at the end of the
    // test.
    krNUX::nuxCompactSurfaceEval *ctx = krNUX::getSurfaceEvalCtx(&s);
    double P[3];
    s.eval(1.3, 2.6, P);
    // The sideways shift means that (1.3, 2.6) is not the exact foot, so the result is checked by
    // its normality condition instead of by known parameters.
    const Point Q(P[0] + 0.01, P[1] - 0.02, P[2] + 0.2);
    double u = 1.0, v = 2.0;
    EXPECT_EQ(0, krNUX::newtonIterationSrfProjection(s, ctx, Q, u, v));
    double Su[3], Sv[3], S[3];
    s.eval(u, v, S, Su, Sv);
    const double D[3] = {Q[0] - S[0], Q[1] - S[1], Q[2] - S[2]};
    // The foot: the offset is normal to the surface.
    EXPECT_NEAR(0.0, D[0] * Su[0] + D[1] * Su[1] + D[2] * Su[2], 1e-9);
    EXPECT_NEAR(0.0, D[0] * Sv[0] + D[1] * Sv[1] + D[2] * Sv[2], 1e-9);
    // evalSurfaceProjection returns the squared distance: an offset of 0.2 gives 0.04.
    EXPECT_NEAR(krNUX::evalSurfaceProjection(s, ctx, Q, u, v), D[0] * D[0] + D[1] * D[1] + D[2] * D[2],
                1e-15);

    // The simplex next to umax steps backwards in u and improves.
    double su = 4.0, sv = 2.0;
    const double before = krNUX::evalSurfaceProjection(s, ctx, Q, su, sv);
    krNUX::simplexIterationSrfProjection(s, ctx, Q, su, sv, 20);
    EXPECT_LE(su, 4.0);
    EXPECT_LT(krNUX::evalSurfaceProjection(s, ctx, Q, su, sv), before);
    // Starts near the opposite corner region and must still reach the foot that Newton found from
    // (1, 2).
    double iu = 3.9, iv = 0.1;
    krNUX::srfProjectionIteration(s, ctx, Q, iu, iv);
    EXPECT_NEAR(u, iu, 1e-6);
    EXPECT_NEAR(v, iv, 1e-6);
    krNUX::returnSurfaceEvalCtx(ctx);
}

TEST_F(NuxiSrfProjector, CollapsedEdgeStartsFromThePowerBasis)
{
    // A cone-like patch: the row v = 0 collapses to the apex.
    krNUX::nuxCompactSurface s(2, 2, 3, 3, 0, 0, 3, false);
    for (int i = -3; i <= 5; ++i) {
        s.knotU(i) = i < 0 ? 0.0 : (i > 2 ? 2.0 : i);
        s.knotV(i) = s.knotU(i);
    }
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
            double *P = s.CV(i, j);
            // For j = 0 the radius is zero, so all five control points coincide at (0, 0, 1) and
            // the u derivative vanishes along that edge.
            const double r = j / 4.0, a = i / 4.0 * 1.5;
            P[0] = r * std::cos(a);
            P[1] = r * std::sin(a);
            P[2] = 1.0 - r;
        }
    s.modified();
    krNUX::nuxCompactSurfacePointProjector proj(s);
    double P[3];
    s.eval(1.2, 0.3, P);
    double u = 0, v = 0;
    ASSERT_TRUE(proj.project(Point(P), u, v));
    double S[3];
    s.eval(u, v, S);
    // Positions are compared, not parameters, because near the apex a large change in u moves the
    // point very little.
    EXPECT_LT(nuxtest::dist(S, P, 3), 1e-6);
}

#ifdef KR_HAVE_OCCT_ALGO
// Rebuilds a bicubic surface with n spans each way as an OpenCASCADE one, whose arrays here count
// from 1. The degree is fixed at 3, so s must have been built with that degree.
Handle(Geom_BSplineSurface) nuxiprojT_occt(const krNUX::nuxCompactSurface &s, int n)
{
    const int c = n + 3;
    TColgp_Array2OfPnt poles(1, c, 1, c);
    for (int j = 0; j < c; ++j)
        for (int i = 0; i < c; ++i) {
            const double *p = s.CV(i, j);
            poles.SetValue(i + 1, j + 1, gp_Pnt(p[0], p[1], p[2]));
        }
    TColStd_Array1OfReal k(1, n + 1);
    TColStd_Array1OfInteger m(1, n + 1);
    for (int i = 0; i <= n; ++i) {
        k.SetValue(i + 1, i);
        // Distinct knots are listed with multiplicities, which must sum to poles + degree + 1: for
        // n = 6, 4 + 5 + 4 = 13 = 9 + 3 + 1.
        m.SetValue(i + 1, (i == 0 || i == n) ? 4 : 1);
    }
    return new Geom_BSplineSurface(poles, k, k, m, m, 3, 3);
}

TEST_F(NuxiSrfProjector, DistancesAgreeWithOpenCascade)
{
    const int n = 6;
    krNUX::nuxCompactSurface s = nuxiprojT_bumpy(n);
    Handle(Geom_BSplineSurface) occ = nuxiprojT_occt(s, n);
    double P[3];
    s.eval(1.7, 4.2, P);
    const gp_Pnt O = occ->Value(1.7, 4.2);
    ASSERT_NEAR(P[2], O.Z(), 1e-12); // the same surface
    krNUX::nuxCompactSurfacePointProjector proj(s);
    GeomAPI_ProjectPointOnSurf peer;
    peer.Init(occ, 0, n, 0, n);
    nuxtest::Rng r(91);
    for (int k = 0; k < 300; ++k) {
        // Points stay 0.2 inside the domain sides and close to the surface, which favours interior
        // feet that both projections can report.
        const double Q[3] = {r.uniform(0.2, n - 0.2), r.uniform(0.2, n - 0.2), r.uniform(-0.6, 0.6)};
        peer.Perform(gp_Pnt(Q[0], Q[1], Q[2]));
        // LowerDistance() throws when no foot was found, so this has to be checked first.
        ASSERT_GT(peer.NbPoints(), 0);
        double u = 0, v = 0;
        ASSERT_TRUE(proj.project(Point(Q), u, v));
        double S[3];
        s.eval(u, v, S);
        // Never farther than the peer; the peer reports interior feet only.
        EXPECT_LE(nuxtest::dist(S, Q, 3), peer.LowerDistance() + 1e-9) << k;
        // With a foot on the boundary the projector may be nearer than the peer, so equality is
        // required only for interior feet.
        if (u > 1e-6 && u < n - 1e-6 && v > 1e-6 && v < n - 1e-6) {
            EXPECT_NEAR(nuxtest::dist(S, Q, 3), peer.LowerDistance(), 1e-9) << k;
        }
    }
}
#endif

} // namespace
