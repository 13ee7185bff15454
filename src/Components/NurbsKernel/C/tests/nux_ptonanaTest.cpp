// Point on analytic surfaces in closed form: points on, near and far from
// planes, cylinders, spheres and tori, at seams and poles, checked against
// the surface's own evaluation and the closest-point search.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_ptonana.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "nux_srfTestUtil.h"

using nuxtest::HeldSrf;

namespace {

using ptonana_fn = int (*)(NUX_SURFACE *, const double *, double *, double *, double, int *);

// A quarter of the unit circle in the xy plane as one arc record.
NUX_SPAN_PRO ptonanat_quarter(double t0, double t1)
{
    // Empty braces zero whatever the code below leaves unset. The legs c and d run from the middle
    // control point P1 to the two ends, here (0, -1, 0) and (-1, 0, 0).
    NUX_SPAN_PRO a{};
    const double P0[3] = {1, 0, 0}, P1[3] = {1, 1, 0}, P2[3] = {0, 1, 0};
    for (int k = 0; k < 3; ++k) {
        a.P0[k] = P0[k];
        a.P1[k] = P1[k];
        a.P2[k] = P2[k];
        a.c[k] = P0[k] - P1[k];
        a.d[k] = P2[k] - P1[k];
    }
    a.w0 = a.w2 = 1.0;
    // A middle weight of cos 45° between end weights of 1 makes the conic an exact circle: at s =
    // 0.5 the weighted sum gives x = y = 0.7071, at radius 1.
    a.w1 = std::sqrt(0.5);
    // The dot products skip z because both legs lie in the xy plane. They must match c and d: here
    // cc = dd = 1, and cd = 0 since the legs are perpendicular.
    a.cc = a.c[0] * a.c[0] + a.c[1] * a.c[1];
    a.dd = a.d[0] * a.d[0] + a.d[1] * a.d[1];
    a.cd = a.c[0] * a.d[0] + a.c[1] * a.d[1];
    a.t0 = t0;
    a.t1 = t1;
    return a;
}

// Evaluates the arc as a rational quadratic Bezier. s is local, 0 to 1, and ignores the record's
// own range, so callers map it to t0 + s * (t1 - t0) themselves.
void ptonanat_arc_pt(const NUX_SPAN_PRO &a, double s, double *X)
{
    const double b0 = (1 - s) * (1 - s) * a.w0, b1 = 2 * s * (1 - s) * a.w1, b2 = s * s * a.w2;
    for (int k = 0; k < 3; ++k)
        X[k] = (b0 * a.P0[k] + b1 * a.P1[k] + b2 * a.P2[k]) / (b0 + b1 + b2);
}

double ptonanat_dist(const double *A, const double *B)
{
    return std::sqrt((A[0] - B[0]) * (A[0] - B[0]) + (A[1] - B[1]) * (A[1] - B[1]) + (A[2] - B[2]) * (A[2] - B[2]));
}

// Every interior sample of the domain is found again, at a (u, v) whose
// surface point is the sample; pushed off along the normal by far it is not.
void ptonanat_sweep(NUX_SURFACE *s, ptonana_fn fn, double far)
{
    const double u0 = *s->node0->u, v0 = *s->node0->v, u1 = *s->noden->u, v1 = *s->noden->v;
    for (int i = 0; i <= 6; ++i)
        for (int j = 0; j <= 6; ++j) {
            // Samples run from 3% to 97% of each range, which keeps them off seams, poles and
            // borders; those have tests of their own below.
            const double us = u0 + (u1 - u0) * (0.03 + 0.94 * i / 6.0);
            const double vs = v0 + (v1 - v0) * (0.03 + 0.94 * j / 6.0);
            double S[3], N[3], Q[3], F[3];
            ASSERT_EQ(nux_eval_srf_0_n(us, vs, s, S, N), 0);
            // Start values outside the expected answers, so a call that reports success without
            // writing u, v or err fails the checks below.
            double u = -99, v = -99;
            int err = 7;
            ASSERT_EQ(fn(s, S, &u, &v, 1e-7, &err), 1) << us << " " << vs;
            EXPECT_EQ(err, 0);
            EXPECT_GE(u, u0);
            EXPECT_LE(u, u1);
            EXPECT_GE(v, v0);
            EXPECT_LE(v, v1);
            // The answer is judged by the surface point it evaluates to, not by comparing (u, v)
            // with the sample's parameters.
            ASSERT_GE(nux_eval_srf_0(u, v, s, Q), 0);
            EXPECT_LT(ptonanat_dist(Q, S), 1e-8) << us << " " << vs;
            for (int k = 0; k < 3; ++k)
                F[k] = S[k] + far * N[k];
            // The callers pass far = 1e-3, a thousand times this tolerance, so the offset point
            // must be refused.
            EXPECT_EQ(fn(s, F, &u, &v, 1e-6, &err), 0) << us << " " << vs;
        }
}

} // namespace

class NuxPtOnAna : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so nux_init runs again before each one and has to
    // bear repeated calls in one process.
    void SetUp() override { nux_init(); }
};

TEST_F(NuxPtOnAna, ArcParameterMatchesTheArcIncludingNearItsEnds)
{
    const NUX_SPAN_PRO a = ptonanat_quarter(2.0, 3.0);
    // The values crowd towards both ends, where one end weight almost vanishes: at s = 1e-6, b2 is
    // only 1e-12, yet t must still come back within 1e-9.
    const double ss[] = {0.0, 1e-6, 1e-4, 0.003, 0.2, 0.5, 0.8, 0.997, 0.99995, 1.0};
    for (double s : ss) {
        double X[3], t = -1;
        ptonanat_arc_pt(a, s, X);
        ASSERT_EQ(nux_pt_on_bs_con(&a, 1, X, &t, 1e-9), 1) << s;
        // With the range [2, 3] the expected parameter is 2 + s, which also shows that the local
        // parameter is mapped to the record's range.
        EXPECT_NEAR(t, 2.0 + s, 1e-9) << s;
    }
}

TEST_F(NuxPtOnAna, ArcRejectsPointsOffTheArcAndTakesTheFirstArcThatHolds)
{
    // Both records start as the same quarter with adjoining ranges. The loop below replaces the
    // points and legs of the second; its weights, cc and dd carry over, as its legs also have
    // length 1.
    NUX_SPAN_PRO arcs[2] = {ptonanat_quarter(0.0, 1.0), ptonanat_quarter(1.0, 2.0)};
    // The second record: the next quarter, (0,1) -> (-1,1) -> (-1,0).
    const double Q0[3] = {0, 1, 0}, Q1[3] = {-1, 1, 0}, Q2[3] = {-1, 0, 0};
    for (int k = 0; k < 3; ++k) {
        arcs[1].P0[k] = Q0[k];
        arcs[1].P1[k] = Q1[k];
        arcs[1].P2[k] = Q2[k];
        arcs[1].c[k] = Q0[k] - Q1[k];
        arcs[1].d[k] = Q2[k] - Q1[k];
    }
    arcs[1].cd = arcs[1].c[0] * arcs[1].d[0] + arcs[1].c[1] * arcs[1].d[1];
    double t = -1;
    // The point at 135 degrees is the middle of the second arc, so s = 0.5 in the range [1, 2]
    // gives t = 1.5.
    const double onSecond[3] = {-std::sqrt(0.5), std::sqrt(0.5), 0};
    ASSERT_EQ(nux_pt_on_bs_con(arcs, 2, onSecond, &t, 1e-9), 1);
    EXPECT_NEAR(t, 1.5, 1e-12);
    // The shared end belongs to the first record.
    const double joint[3] = {0, 1, 0};
    ASSERT_EQ(nux_pt_on_bs_con(arcs, 2, joint, &t, 1e-9), 1);
    EXPECT_EQ(t, 1.0);
    // In order: inside the circle, outside it, on the circle but in a quarter neither arc covers,
    // the middle of the first arc's chord, and just past the second arc's end.
    const struct {
        double X[3];
    } off[] = {{{0.9, 0.1, 0}}, {{1.2, 0.5, 0}}, {{0, -1, 0}}, {{0.5, 0.5, 0}}, {{-1, -0.2, 0}}};
    for (const auto &o : off)
        EXPECT_EQ(nux_pt_on_bs_con(arcs, 2, o.X, &t, 1e-6), 0) << o.X[0] << " " << o.X[1];
    // Degenerate legs answer 0 rather than dividing by zero.
    NUX_SPAN_PRO flat = arcs[0];
    // Only the dot products are cleared; the control points stay valid, and the joint queried next
    // is still an end of this arc.
    flat.cd = flat.cc = flat.dd = 0.0;
    EXPECT_EQ(nux_pt_on_bs_con(&flat, 1, joint, &t, 1e-6), 0);
    EXPECT_EQ(nux_pt_on_bs_con(nullptr, 1, joint, &t, 1e-6), 0);
}

TEST_F(NuxPtOnAna, PointsOnAndOffEachSurface)
{
    int st = 0;
    const double O[3] = {1, 2, 3}, A[3] = {4, 2, 3}, B[3] = {1, 2, 5};
    HeldSrf pl(nux_srf_pln(O, A, B));
    // The type is asserted before each sweep because the point tests answer only for their own
    // type: 1 is a plane, 2 a cylinder, 3 a cone, 4 a sphere and 5 a torus.
    ASSERT_EQ(nux_get_srf_type(pl.s), 1);
    ptonanat_sweep(pl.s, nux_pnt_on_pln, 1e-3);

    // The axis is tilted, along (0, 1, 3), so the local frame of the cylinder does not line up
    // with the coordinate axes.
    const double C0[3] = {0, 0, -1}, C1[3] = {0, 1, 2};
    HeldSrf cy(nux_srf_cyl(C0, C1, 0.7, &st));
    ASSERT_EQ(nux_get_srf_type(cy.s), 2);
    ptonanat_sweep(cy.s, nux_pnt_on_cyl, 1e-3);

    const double C[3] = {1, -1, 2};
    HeldSrf sp(nux_srf_sph(C, 1.5, &st));
    ASSERT_EQ(nux_get_srf_type(sp.s), 4);
    ptonanat_sweep(sp.s, nux_pnt_on_sph, 1e-3);

    double D[3] = {0, 0, 1};
    HeldSrf to(nux_srf_tor(C, D, 3.0, 1.0, &st));
    ASSERT_EQ(nux_get_srf_type(to.s), 5);
    ptonanat_sweep(to.s, nux_pnt_on_tor, 1e-3);

    // Each test answers only for its own type.
    double S[3], u, v;
    int err = 0;
    // S lies on the sphere, so the cylinder and torus tests below refuse it because of the
    // surface's type, not because of an invalid point.
    ASSERT_GE(nux_eval_srf_0(*sp.s->node0->u, *sp.s->node0->v, sp.s, S), 0);
    EXPECT_EQ(nux_pnt_on_cyl(sp.s, S, &u, &v, 1e-6, &err), 0);
    EXPECT_EQ(nux_pnt_on_tor(sp.s, S, &u, &v, 1e-6, &err), 0);
    EXPECT_EQ(nux_pnt_on_pln(cy.s, S, &u, &v, 1e-6, &err), 0);
    EXPECT_EQ(nux_pnt_on_sph(nullptr, S, &u, &v, 1e-6, &err), 0);
}

TEST_F(NuxPtOnAna, AgreesWithTheClosestPointSearchNearTheSurface)
{
    int st = 0;
    const double C[3] = {0, 0, 0};
    HeldSrf sp(nux_srf_sph(C, 2.0, &st));
    const double P[3] = {0.6, -1.1, 1.5};
    // P is about 1.954 from the centre; scaling it by 2 / g puts Q on the sphere of radius 2 along
    // the same ray.
    const double g = ptonanat_dist(P, C);
    double Q[3];
    for (int k = 0; k < 3; ++k)
        Q[k] = P[k] * 2.0 / g;
    double uv[2] = {*sp.s->node0->u, *sp.s->node0->v};
    int e = 0;
    ASSERT_EQ(nux_cls_pt_srf(sp.s, Q, uv, &e), 1);
    double u = 0, v = 0, S[3];
    ASSERT_EQ(nux_pnt_on_sph(sp.s, Q, &u, &v, 1e-7, &e), 1);
    // Comparing parameters directly makes sense only where a point has a single (u, v), which does
    // not hold at a pole or on the seam.
    EXPECT_NEAR(u, uv[0], 1e-7);
    EXPECT_NEAR(v, uv[1], 1e-7);
    ASSERT_GE(nux_eval_srf_0(u, v, sp.s, S), 0);
    EXPECT_LT(ptonanat_dist(S, Q), 1e-9);
}

TEST_F(NuxPtOnAna, PlaneToleranceAndDomain)
{
    const double O[3] = {0, 0, 0}, A[3] = {2, 0, 0}, B[3] = {0, 3, 0};
    HeldSrf pl(nux_srf_pln(O, A, B));
    const double u0 = *pl.s->node0->u, v0 = *pl.s->node0->v, u1 = *pl.s->noden->u, v1 = *pl.s->noden->v;
    double S[3];
    ASSERT_GE(nux_eval_srf_0(0.5 * (u0 + u1), 0.5 * (v0 + v1), pl.s, S), 0);
    const double x = 1e-3;
    // The plane is z = 0, so dz is the signed distance itself. The cases lie on both sides of the
    // tolerance and of the plane: 0.99 x is on, 1.5 x is off.
    const struct {
        double dz;
        int want;
    } cases[] = {{0.5 * x, 1}, {-0.5 * x, 1}, {0.99 * x, 1}, {1.5 * x, 0}, {-3 * x, 0}};
    for (const auto &c : cases) {
        const double P[3] = {S[0], S[1], S[2] + c.dz};
        double u = 0, v = 0;
        int err = 0;
        EXPECT_EQ(nux_pnt_on_pln(pl.s, P, &u, &v, x, &err), c.want) << c.dz;
    }
    // Corners come back snapped to the domain's ends; beyond an edge is off.
    double C[3], u = 0, v = 0;
    int err = 0;
    ASSERT_GE(nux_eval_srf_0(u1, v1, pl.s, C), 0);
    // This shift is far below the tolerance, yet the result must equal u1 and v1 exactly, with no
    // rounding residue.
    C[0] += 1e-12;
    ASSERT_EQ(nux_pnt_on_pln(pl.s, C, &u, &v, x, &err), 1);
    EXPECT_EQ(u, u1);
    EXPECT_EQ(v, v1);
    C[0] += 0.1;
    EXPECT_EQ(nux_pnt_on_pln(pl.s, C, &u, &v, x, &err), 0);
}

TEST_F(NuxPtOnAna, CylinderSeamEndsAndBeyondItsLength)
{
    int st = 0;
    const double C0[3] = {0, 0, 0}, C1[3] = {0, 0, 4};
    HeldSrf cy(nux_srf_cyl(C0, C1, 1.0, &st));
    const double u0 = *cy.s->node0->u, v0 = *cy.s->node0->v, u1 = *cy.s->noden->u, v1 = *cy.s->noden->v;
    auto *rec = static_cast<NUX_PRO_CYL *>(nux_get_srf_pro(cy.s, &st));
    ASSERT_NE(rec, nullptr);
    // For a cylinder, kind 1 means the circle runs in v and the axis in u; otherwise the two swap.
    // The checks below choose their parameter by this flag.
    const bool circleInV = rec->kind == 1;
    // The seam: the circle parameter lands on an end of its range exactly.
    double S[3], u = 0, v = 0;
    int err = 0;
    ASSERT_GE(nux_eval_srf_0(circleInV ? 0.5 * (u0 + u1) : u0, circleInV ? v0 : 0.5 * (v0 + v1), cy.s, S), 0);
    ASSERT_EQ(nux_pnt_on_cyl(cy.s, S, &u, &v, 1e-7, &err), 1);
    const double tc = circleInV ? v : u;
    // Both ends of the circle's range map to the same seam point, so either is accepted, but the
    // value must be exactly an end.
    EXPECT_TRUE(tc == (circleInV ? v0 : u0) || tc == (circleInV ? v1 : u1)) << tc;
    // The ends of the axis are on; past them is off.
    double E[3];
    // E supplies only x and y, a place on the circle 70% along its range. The loops replace z to
    // move that point along the axis.
    ASSERT_GE(nux_eval_srf_0(0.3 * u0 + 0.7 * u1, 0.3 * v0 + 0.7 * v1, cy.s, E), 0);
    for (double z : {0.0, 4.0}) {
        const double P[3] = {E[0], E[1], z};
        ASSERT_EQ(nux_pnt_on_cyl(cy.s, P, &u, &v, 1e-7, &err), 1) << z;
        // z = 0 must return the exact start of the axis parameter and z = 4 its exact end.
        EXPECT_EQ(circleInV ? u : v, z == 0.0 ? (circleInV ? u0 : v0) : (circleInV ? u1 : v1));
    }
    for (double z : {-0.01, 4.01}) {
        const double P[3] = {E[0], E[1], z};
        EXPECT_EQ(nux_pnt_on_cyl(cy.s, P, &u, &v, 1e-7, &err), 0) << z;
    }
    // On the axis the radial direction is gone: off the surface.
    const double axisPt[3] = {0, 0, 2};
    EXPECT_EQ(nux_pnt_on_cyl(cy.s, axisPt, &u, &v, 1e-7, &err), 0);
}

TEST_F(NuxPtOnAna, SpherePolesAndTorusAxis)
{
    int st = 0;
    const double C[3] = {0, 0, 0};
    HeldSrf sp(nux_srf_sph(C, 1.0, &st));
    auto *rec = static_cast<NUX_PRO_SPH *>(nux_get_srf_pro(sp.s, &st));
    ASSERT_NE(rec, nullptr);
    // The kind flag reads differently here than for the cylinder: kind 1 puts the sphere's circle
    // in u.
    const double u0 = *sp.s->node0->u, v0 = *sp.s->node0->v;
    for (double sgn : {1.0, -1.0}) {
        // The sphere has radius 1 and its centre at the origin, so plus and minus the axis vector
        // are the two poles. There the whole circle shrinks to one point, and the circle parameter
        // needs a fixed choice.
        const double P[3] = {sgn * rec->axis[0], sgn * rec->axis[1], sgn * rec->axis[2]};
        double u = 99, v = 99, S[3];
        int err = 0;
        ASSERT_EQ(nux_pnt_on_sph(sp.s, P, &u, &v, 1e-7, &err), 1) << sgn;
        // The circle parameter is the start of its range.
        EXPECT_EQ(rec->kind == 1 ? u : v, rec->kind == 1 ? u0 : v0);
        ASSERT_GE(nux_eval_srf_0(u, v, sp.s, S), 0);
        EXPECT_LT(ptonanat_dist(S, P), 1e-9);
    }
    const double centre[3] = {0, 0, 0}, inside[3] = {0.3, 0.2, 0.1};
    double u, v;
    int err;
    EXPECT_EQ(nux_pnt_on_sph(sp.s, centre, &u, &v, 1e-7, &err), 0);
    EXPECT_EQ(nux_pnt_on_sph(sp.s, inside, &u, &v, 1e-7, &err), 0);

    double D[3] = {0, 0, 1};
    HeldSrf to(nux_srf_tor(C, D, 2.0, 0.5, &st));
    // The centre lies on the torus axis, where there is no radial direction to measure an angle
    // from.
    EXPECT_EQ(nux_pnt_on_tor(to.s, C, &u, &v, 1e-7, &err), 0);
    // spine is the centre of the tube, 0.5 from the surface. outer and inner are on it, at 2 + 0.5
    // and 2 - 0.5 from the axis.
    const double spine[3] = {2.0, 0, 0}, outer[3] = {0, -2.5, 0}, inner[3] = {-1.5, 0, 0};
    EXPECT_EQ(nux_pnt_on_tor(to.s, spine, &u, &v, 1e-7, &err), 0);
    double S[3];
    for (const double *P : {outer, inner}) {
        ASSERT_EQ(nux_pnt_on_tor(to.s, P, &u, &v, 1e-7, &err), 1);
        ASSERT_GE(nux_eval_srf_0(u, v, to.s, S), 0);
        EXPECT_LT(ptonanat_dist(S, P), 1e-9);
    }
}

TEST_F(NuxPtOnAna, ConesAndTheirApex)
{
    int st = 0;
    const double A[3] = {1, 0, 0}, B[3] = {1, 0, 2};
    HeldSrf fr(nux_srf_cne(A, B, 0.5, 2.0, &st));
    ASSERT_EQ(nux_get_srf_type(fr.s), 3);
    ptonanat_sweep(fr.s, nux_pnt_on_cne, 1e-3);
    // Shrinking along the surface's parameter: the record runs the other way.
    HeldSrf k(nux_srf_cne(A, B, 1.0, 0.0, &st));
    ASSERT_EQ(nux_get_srf_type(k.s), 3);
    ptonanat_sweep(k.s, nux_pnt_on_cne, 1e-3);
    double u = 9, v = 9;
    int err = 0;
    // B is the apex, as the radius falls from 1 at A to 0 there. The surface point fixes only the
    // axis parameter, so the circle parameter must be the start of its range.
    ASSERT_EQ(nux_pnt_on_cne(k.s, B, &u, &v, 1e-7, &err), 1);
    auto *rec = static_cast<NUX_PRO_CNE *>(nux_get_srf_pro(k.s, &st));
    ASSERT_NE(rec, nullptr);
    // Two kinds, 1 and 3, put the cone's axis in u, so testing for kind 1 alone would miss one of
    // them.
    const bool axisInU = rec->kind == 1 || rec->kind == 3;
    EXPECT_EQ(axisInU ? v : u, axisInU ? *k.s->node0->v : *k.s->node0->u);
    double S[3];
    ASSERT_GE(nux_eval_srf_0(u, v, k.s, S), 0);
    EXPECT_LT(ptonanat_dist(S, B), 1e-9);
    // The frustum's axis is off the surface, as is a point past its top.
    const double mid[3] = {1, 0, 1}, past[3] = {1.0 + 2.1, 0, 2.1};
    // At this height the frustum's radius is 1.25, so a point on its axis is well away from the
    // surface.
    EXPECT_EQ(nux_pnt_on_cne(fr.s, mid, &u, &v, 1e-7, &err), 0);
    EXPECT_EQ(nux_pnt_on_cne(fr.s, past, &u, &v, 1e-7, &err), 0);
}

TEST_F(NuxPtOnAna, DistanceFirstTestsReportTheSignedDistance)
{
    using eps_fn = int (*)(NUX_SURFACE *, const double *, double *, double *, double, double *, int *);
    int st = 0;
    const double O[3] = {0, 0, 0}, A[3] = {2, 0, 0}, B[3] = {0, 3, 0}, Z[3] = {0, 0, 4};
    double D[3] = {0, 0, 1};
    HeldSrf pl(nux_srf_pln(O, A, B));
    HeldSrf cy(nux_srf_cyl(O, Z, 1.0, &st));
    HeldSrf sp(nux_srf_sph(O, 1.0, &st));
    HeldSrf to(nux_srf_tor(O, D, 3.0, 1.0, &st));
    const struct {
        NUX_SURFACE *s;
        eps_fn fn;
    } shapes[] = {{pl.s, nux_pt_on_pln_eps}, {cy.s, nux_pt_on_cyl_eps}, {sp.s, nux_pt_on_sph_eps},
                  {to.s, nux_pt_on_tor_eps}};
    const double x = 1e-3;
    for (const auto &sh : shapes) {
        const double u0 = *sh.s->node0->u, v0 = *sh.s->node0->v, u1 = *sh.s->noden->u, v1 = *sh.s->noden->v;
        // One inner sample per shape, at different fractions of u and v so that swapped parameters
        // would show.
        const double us = 0.4 * u0 + 0.6 * u1, vs = 0.35 * v0 + 0.65 * v1;
        double S[3], N[3];
        ASSERT_EQ(nux_eval_srf_0_n(us, vs, sh.s, S, N), 0);
        // f counts tolerances: 0.5 and -0.5 must be accepted, 2 and -3 refused. The distance is
        // checked in both cases, so a refusal must still write d: f = -3 expects a size of 0.003.
        for (double f : {0.5, -0.5, 2.0, -3.0}) {
            double P[3], u = 0, v = 0, d = 99;
            int err = 0;
            for (int k = 0; k < 3; ++k)
                P[k] = S[k] + f * x * N[k];
            const int got = sh.fn(sh.s, P, &u, &v, x, &d, &err);
            EXPECT_EQ(got, std::fabs(f) < 1.0 ? 1 : 0) << sh.s->stype << " " << f;
            // The sign follows the normal the builder gave; only its size is fixed.
            EXPECT_NEAR(std::fabs(d), std::fabs(f) * x, 1e-9) << sh.s->stype << " " << f;
            if (got) {
                // Moving along the normal leaves the foot where it was, so an accepted point
                // returns the sample's own parameters.
                EXPECT_NEAR(u, us, 1e-7);
                EXPECT_NEAR(v, vs, 1e-7);
            }
        }
    }
    // The other types' tests decline.
    double P[3] = {1, 0, 0}, u, v, d;
    int err;
    // P is on the unit sphere, so these calls return 0 for the type alone.
    EXPECT_EQ(nux_pt_on_pln_eps(sp.s, P, &u, &v, x, &d, &err), 0);
    EXPECT_EQ(nux_pt_on_tor_eps(sp.s, P, &u, &v, x, &d, &err), 0);
}
