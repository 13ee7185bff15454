// Point on surfaces through the dispatchers: closed forms for the analytic
// types (quadrilaterals and surfaces of revolution included), the search
// for free-form surfaces, the record-filling variants and the iso-curves
// at the knots.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/queries/nux_ptonana.h"
#include "NurbsKernel/C/queries/nux_ptonsrf.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "NurbsKernel/C/surfaces/nux_srftwo.h"
#include "nux_srfTestUtil.h"

using nuxtest::HeldSrf;

namespace {

double ptonsrft_dist(const double *A, const double *B)
{
    return std::sqrt((A[0] - B[0]) * (A[0] - B[0]) + (A[1] - B[1]) * (A[1] - B[1]) + (A[2] - B[2]) * (A[2] - B[2]));
}

// A smooth bicubic over [0, 3]^2 with interior knots 1 and 2.
NUX_SURFACE *ptonsrft_dome()
{
    return nuxtest::grid_surface(3, 3, 3, 3, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = 0.9 * j + 0.05 * i;
        P[2] = 0.4 * std::sin(0.9 * i) * std::cos(0.7 * j);
    });
}

// A slanted segment turned about z: a cone-like surface of revolution.
NUX_SURFACE *ptonsrft_rev(double x0, double z0, double x1, double z1)
{
    const double Q0[3] = {x0, 0, z0}, Q1[3] = {x1, 0, z1}, A[3] = {0, 0, 0}, D[3] = {0, 0, 1};
    NUX_SPLINE *profile = nux_bs_line_2pt(Q0, Q1, 3);
    int st = 0;
    NUX_SURFACE *s = nux_srf_rev_fit(profile, A, D, 1, 0.0, &st);
    nux_delete(&profile);
    return s;
}

struct PtonsrftShape {
    const char *name;
    NUX_SURFACE *s;
};

} // namespace

class NuxPtOnSrf : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxPtOnSrf, EveryKindOfSurfaceFindsItsOwnPointsAndRejectsOffsets)
{
    int st = 0;
    const double O[3] = {0, 0, 0}, X[3] = {2, 0, 0}, Y[3] = {0, 3, 0}, Z[3] = {0, 0, 4};
    const double qa[3] = {0, 0, 1}, qb[3] = {3, 0.5, 1}, qc[3] = {2.5, 2, 1}, qd[3] = {0.3, 1.5, 1};
    double D[3] = {0, 0, 1};
    HeldSrf pl(nux_srf_pln(O, X, Y)), quad(nux_srf_4pt(qa, qb, qc, qd)), cy(nux_srf_cyl(O, Z, 1.0, &st)),
        cn(nux_srf_cne(O, Z, 0.5, 1.5, &st)), sp(nux_srf_sph(O, 1.5, &st)), to(nux_srf_tor(O, D, 3.0, 1.0, &st)),
        rv(ptonsrft_rev(1, 0, 2, 3)), dome(ptonsrft_dome());
    const PtonsrftShape shapes[] = {{"plane", pl.s},  {"quadrilateral", quad.s}, {"cylinder", cy.s},
                                    {"cone", cn.s},   {"sphere", sp.s},          {"torus", to.s},
                                    {"revolution", rv.s}, {"free-form", dome.s}};
    ASSERT_EQ(nux_get_srf_type(quad.s), 21);
    ASSERT_EQ(nux_get_srf_type(rv.s), 6);
    for (const auto &sh : shapes) {
        ASSERT_NE(sh.s, nullptr) << sh.name;
        double d[4];
        nuxtest::srf_domain(sh.s, d);
        for (int i = 0; i <= 4; ++i)
            for (int j = 0; j <= 4; ++j) {
                const double us = d[0] + (d[2] - d[0]) * (0.05 + 0.9 * i / 4.0);
                const double vs = d[1] + (d[3] - d[1]) * (0.05 + 0.9 * j / 4.0);
                double S[3], N[3], Q[3], F[3];
                ASSERT_LE(nux_eval_srf_0_n(us, vs, sh.s, S, N), 1);
                double u = d[0], v = d[1];
                int err = 7;
                ASSERT_EQ(nux_pt_on_srf(sh.s, S, &u, &v, 1e-7, &err), 1) << sh.name << " " << us << " " << vs;
                EXPECT_EQ(err, 0);
                ASSERT_GE(nux_eval_srf_0(u, v, sh.s, Q), 0);
                EXPECT_LT(ptonsrft_dist(Q, S), 1e-8) << sh.name << " " << us << " " << vs;
                // Off along the normal by ten tolerances: no answer, (u, v) kept.
                for (int k = 0; k < 3; ++k)
                    F[k] = S[k] + 1e-5 * N[k];
                u = v = -42.0;
                EXPECT_EQ(nux_pt_on_srf(sh.s, F, &u, &v, 1e-6, &err), 0) << sh.name << " " << us << " " << vs;
                EXPECT_EQ(u, -42.0);
                EXPECT_EQ(v, -42.0);
                // The arc tests bound a conic residual, not a distance: a
                // wider margin for the point to count as on.
                EXPECT_EQ(nux_pt_on_srf(sh.s, F, &u, &v, 1e-4, &err), 1) << sh.name << " " << us << " " << vs;
            }
    }
    double u = 0, v = 0;
    int err = 0;
    EXPECT_EQ(nux_pt_on_srf(nullptr, O, &u, &v, 1e-6, &err), 0);
    // Beyond the free-form surface's edge, though within x of the unbounded
    // continuation's tangent plane, is off.
    const double beyond[3] = {3.5, 1.5, 0.0};
    EXPECT_EQ(nux_pt_on_srf(dome.s, beyond, &u, &v, 1e-3, &err), 0);
}

TEST_F(NuxPtOnSrf, SearchFromAStartReplacesThePointWithinTolerance)
{
    HeldSrf dome(ptonsrft_dome());
    double S[3], N[3];
    ASSERT_EQ(nux_eval_srf_0_n(1.3, 1.7, dome.s, S, N), 0);
    double P[3], u = 1.2, v = 1.6;
    for (int k = 0; k < 3; ++k)
        P[k] = S[k] + 4e-4 * N[k];
    int err = 0;
    // Too far for 1e-4: nothing written, P kept.
    const double P0[3] = {P[0], P[1], P[2]};
    EXPECT_EQ(nux_pt_on_srf_uv(dome.s, P, &u, &v, 1e-4, &err), 0);
    EXPECT_EQ(u, 1.2);
    EXPECT_EQ(ptonsrft_dist(P, P0), 0.0);
    ASSERT_EQ(nux_pt_on_srf_uv(dome.s, P, &u, &v, 1e-3, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_NEAR(u, 1.3, 1e-7);
    EXPECT_NEAR(v, 1.7, 1e-7);
    EXPECT_LT(ptonsrft_dist(P, S), 1e-8);
    // Closed forms leave P alone.
    int st = 0;
    const double O[3] = {0, 0, 0}, Z[3] = {0, 0, 2};
    HeldSrf cy(nux_srf_cyl(O, Z, 1.0, &st));
    double C[3] = {0, 1.0 + 1e-5, 1.0};
    const double C0[3] = {C[0], C[1], C[2]};
    ASSERT_EQ(nux_pt_on_srf_uv(cy.s, C, &u, &v, 1e-4, &err), 1);
    EXPECT_EQ(ptonsrft_dist(C, C0), 0.0);
}

TEST_F(NuxPtOnSrf, QuadrilateralRootsAndCollapsedCorners)
{
    // A trapezoid whose sides are not parallel: the parameters are roots of
    // genuine quadratics.
    const double A[3] = {0, 0, 0}, B[3] = {4, 0, 0}, C[3] = {3, 2, 0}, D[3] = {0.5, 3, 0};
    HeldSrf q(nux_srf_4pt(A, B, C, D));
    ASSERT_EQ(nux_get_srf_type(q.s), 21);
    double d[4];
    nuxtest::srf_domain(q.s, d);
    const double x = 1e-3;
    const struct {
        double s, t, up;
        int want;
    } cases[] = {{0.3, 0.6, 0.0, 1}, {0.9, 0.1, 0.5, 1}, {0.0, 1.0, -0.5, 1}, {1.0, 1.0, 0.0, 1},
                 {0.5, 0.5, 2.0, 0}, {1.1, 0.5, 0.0, 0}, {0.5, -0.05, 0.0, 0}};
    for (const auto &c : cases) {
        double S[3];
        ASSERT_GE(nux_eval_srf_0(d[0] + c.s * (d[2] - d[0]), d[1] + c.t * (d[3] - d[1]), q.s, S), 0);
        if (c.s > 1.0 || c.t < 0.0) {
            // Outside the quadrilateral: the bilinear map continued.
            const double s = c.s, t = c.t;
            for (int k = 0; k < 3; ++k)
                S[k] = (1 - s) * (1 - t) * A[k] + s * (1 - t) * B[k] + s * t * C[k] + (1 - s) * t * D[k];
        }
        double P[3] = {S[0], S[1], S[2] + c.up * x}, u = -1, v = -1;
        ASSERT_EQ(nux_pnt_on_plq(q.s, P, &u, &v, x), c.want) << c.s << " " << c.t << " " << c.up;
        if (c.want) {
            EXPECT_NEAR(u, d[0] + c.s * (d[2] - d[0]), 1e-9);
            EXPECT_NEAR(v, d[1] + c.t * (d[3] - d[1]), 1e-9);
            // The point was moved onto the plane.
            EXPECT_NEAR(P[2], 0.0, 1e-12);
        }
    }
    // Triangles: each collapsed edge sends its point to the fixed corner of
    // its kind.
    const double T0[3] = {0, 0, 0}, T1[3] = {2, 0, 0}, T2[3] = {1, 2, 0};
    const struct {
        const double *a, *b, *c, *dd;
        double s, t;
    } tri[] = {{T0, T0, T1, T2, 0, 0}, {T0, T1, T1, T2, 1, 0}, {T0, T1, T2, T2, 0, 1}, {T0, T1, T2, T0, 0, 0}};
    for (const auto &tr : tri) {
        HeldSrf t(nux_srf_4pt(tr.a, tr.b, tr.c, tr.dd));
        ASSERT_NE(t.s, nullptr);
        ASSERT_EQ(nux_get_srf_type(t.s), 21);
        nuxtest::srf_domain(t.s, d);
        double S[3];
        ASSERT_GE(nux_eval_srf_0(d[0] + tr.s * (d[2] - d[0]), d[1] + tr.t * (d[3] - d[1]), t.s, S), 0);
        double u = -1, v = -1;
        ASSERT_EQ(nux_pnt_on_plq(t.s, S, &u, &v, x), 1) << tr.s << " " << tr.t;
        EXPECT_EQ(u, d[0] + tr.s * (d[2] - d[0]));
        EXPECT_EQ(v, d[1] + tr.t * (d[3] - d[1]));
        // Inside the triangle the roots still find the point.
        const double M[3] = {1.0, 0.7, 0.0};
        double P[3] = {M[0], M[1], M[2]}, Q[3];
        ASSERT_EQ(nux_pnt_on_plq(t.s, P, &u, &v, x), 1);
        ASSERT_GE(nux_eval_srf_0(u, v, t.s, Q), 0);
        EXPECT_LT(ptonsrft_dist(Q, M), 1e-9);
    }
    // Other surfaces decline.
    int st = 0;
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    HeldSrf pl(nux_srf_pln(O, X, Y));
    double P[3] = {0.5, 0.5, 0}, u, v;
    EXPECT_EQ(nux_pnt_on_plq(pl.s, P, &u, &v, x), 0);
    (void)st;
}

TEST_F(NuxPtOnSrf, RevolutionRecordRebuiltForItsSurfaceAndPoleOnTheAxis)
{
    HeldSrf a(ptonsrft_rev(1, 0, 2, 3)), b(ptonsrft_rev(0, 0, 1.5, 2));
    ASSERT_EQ(nux_get_srf_type(a.s), 6);
    ASSERT_EQ(nux_get_srf_type(b.s), 6);
    NUX_PRO_SRV rec{};
    ASSERT_EQ(nux_set_pro_srv(a.s, &rec), 1);
    double d[4], S[3], u = 0, v = 0;
    int err = 0;
    nuxtest::srf_domain(b.s, d);
    ASSERT_GE(nux_eval_srf_0(0.3 * d[0] + 0.7 * d[2], 0.6 * d[1] + 0.4 * d[3], b.s, S), 0);
    // The record of a serves b after a rebuild.
    ASSERT_EQ(nux_pnt_on_srv(b.s, S, &u, &v, &rec, 1e-7, &err), 1);
    EXPECT_EQ(rec.srf, b.s);
    EXPECT_NEAR(u, 0.3 * d[0] + 0.7 * d[2], 1e-8);
    EXPECT_NEAR(v, 0.6 * d[1] + 0.4 * d[3], 1e-8);
    // b's profile starts on the axis: the apex takes the circle's start.
    const double apex[3] = {0, 0, 0};
    ASSERT_EQ(nux_pnt_on_srv(b.s, apex, &u, &v, &rec, 1e-7, &err), 1);
    const bool circleInU = rec.kind == 1;
    EXPECT_EQ(circleInU ? u : v, circleInU ? d[0] : d[1]);
    ASSERT_GE(nux_eval_srf_0(u, v, b.s, S), 0);
    EXPECT_LT(ptonsrft_dist(S, apex), 1e-9);
    // Off the profile and off the end of it.
    const double off[][3] = {{0.5, 0, 0.5}, {2.0, 0, 2.66}, {0, -1.2, 1.6 + 0.01}};
    for (const auto &P : off)
        EXPECT_EQ(nux_pnt_on_srv(b.s, P, &u, &v, &rec, 1e-6, &err), 0) << P[0] << " " << P[2];
    EXPECT_EQ(nux_pnt_on_srv(b.s, apex, &u, &v, nullptr, 1e-7, &err), 0);
    // Released, the record belongs to no surface and is rebuilt on use.
    nux_db_srv_data(&rec);
    EXPECT_EQ(rec.srf, nullptr);
    EXPECT_EQ(rec.row_u.nodes, nullptr);
    EXPECT_EQ(rec.row_v.nodes, nullptr);
    ASSERT_EQ(nux_pnt_on_srv(a.s, S, &u, &v, &rec, 1e-7, &err), 0);
    EXPECT_EQ(rec.srf, a.s);
    nux_db_srv_data(&rec);
    nux_db_srv_data(nullptr);
}

TEST_F(NuxPtOnSrf, ConeRadiusMatchedAtTheCallersTolerance)
{
    // A large cone: its radius at a height is known to about 1e-12
    // relative, far above a fixed 1e-7 in absolute terms.
    int st = 0;
    const double A[3] = {0, 0, 0}, B[3] = {0, 0, 3000};
    HeldSrf cn(nux_srf_cne(A, B, 1000.0, 2000.0, &st));
    ASSERT_EQ(nux_get_srf_type(cn.s), 3);
    double d[4], S[3], N[3];
    nuxtest::srf_domain(cn.s, d);
    ASSERT_EQ(nux_eval_srf_0_n(0.5 * (d[0] + d[2]), 0.4 * d[1] + 0.6 * d[3], cn.s, S, N), 0);
    const struct {
        double off, x;
        int want;
    } cases[] = {{1e-6, 1e-5, 1}, {3e-6, 1e-5, 1}, {1e-8, 1e-9, 0}, {5e-5, 1e-5, 0}};
    for (const auto &c : cases) {
        double P[3], u = 0, v = 0;
        int err = 0;
        for (int k = 0; k < 3; ++k)
            P[k] = S[k] + c.off * N[k];
        EXPECT_EQ(nux_pnt_on_cne(cn.s, P, &u, &v, c.x, &err), c.want) << c.off << " " << c.x;
    }
}

TEST_F(NuxPtOnSrf, DistanceDispatcherReportsTheClosedFormDistance)
{
    int st = 0;
    const double O[3] = {0, 0, 0}, Z[3] = {0, 0, 2};
    const double qa[3] = {0, 0, 1}, qb[3] = {3, 0.5, 1}, qc[3] = {2.5, 2, 1}, qd[3] = {0.3, 1.5, 1};
    HeldSrf quad(nux_srf_4pt(qa, qb, qc, qd)), cn(nux_srf_cne(O, Z, 0.5, 1.5, &st)), dome(ptonsrft_dome());
    const double x = 1e-3;
    for (NUX_SURFACE *s : {quad.s, cn.s, dome.s}) {
        double d[4], S[3], N[3];
        nuxtest::srf_domain(s, d);
        const double us = 0.45 * d[0] + 0.55 * d[2], vs = 0.3 * d[1] + 0.7 * d[3];
        ASSERT_EQ(nux_eval_srf_0_n(us, vs, s, S, N), 0);
        for (double f : {0.5, -0.5, 2.0}) {
            double P[3], u = 0, v = 0, dist = 99;
            int err = 0;
            for (int k = 0; k < 3; ++k)
                P[k] = S[k] + f * x * N[k];
            EXPECT_EQ(nux_pnt_on_srf_eps(s, P, &u, &v, x, &dist, &err), std::fabs(f) < 1.0 ? 1 : 0) << s->stype;
            // Planar shapes keep the sign, cones and free-form surfaces not.
            if (s == quad.s)
                EXPECT_NEAR(std::fabs(dist), std::fabs(f) * x, 1e-12);
            else
                EXPECT_NEAR(dist, std::fabs(f) * x, 1e-9) << s->stype << " " << f;
            if (std::fabs(f) < 1.0) {
                EXPECT_NEAR(u, us, 1e-7);
                EXPECT_NEAR(v, vs, 1e-7);
            }
        }
    }
    // The cone's own distance test agrees, and a point on its axis is at
    // distance 0 but not on the frustum.
    double u, v, dist = 1;
    int err;
    const double axisPt[3] = {0, 0, 1};
    EXPECT_EQ(nux_pt_on_cne_eps(cn.s, axisPt, &u, &v, x, &dist, &err), 0);
    EXPECT_EQ(dist, 0.0);
}

TEST_F(NuxPtOnSrf, KnotCurvesReportTheIsoLineThePointLiesOn)
{
    HeldSrf dome(ptonsrft_dome());
    const struct {
        double u, v;
        int ue, ve;
    } cases[] = {{1.0, 1.4, 1, 0}, {2.3, 2.0, 0, 1}, {1.0, 2.0, 1, 1}, {0.0, 0.6, 1, 0}, {1.5, 1.5, 0, 0}};
    for (const auto &c : cases) {
        double S[3];
        ASSERT_GE(nux_eval_srf_0(c.u, c.v, dome.s, S), 0);
        NUX_PT_ON_SRF_DATA rec{};
        rec.u_edge = rec.v_edge = 9;
        EXPECT_EQ(nux_pt_on_kntcrv_eps(dome.s, S, &rec, 1e-7), c.ue || c.ve ? 1 : 0) << c.u << " " << c.v;
        EXPECT_EQ(rec.u_edge, c.ue) << c.u << " " << c.v;
        EXPECT_EQ(rec.v_edge, c.ve) << c.u << " " << c.v;
        if (c.ue) {
            EXPECT_EQ(rec.u_val, c.u);
            const NUX_PT_ON_BS_DATA &b = rec.u_rec;
            EXPECT_NEAR(b.in_flag && (!b.end_hit || b.in_d <= b.end_d) ? b.in_t : b.end_t, c.v, 1e-7);
        }
        if (c.ve) {
            EXPECT_EQ(rec.v_val, c.v);
            const NUX_PT_ON_BS_DATA &b = rec.v_rec;
            EXPECT_NEAR(b.in_flag && (!b.end_hit || b.in_d <= b.end_d) ? b.in_t : b.end_t, c.u, 1e-7);
        }
    }
}

TEST_F(NuxPtOnSrf, RecordFillingTestsSetTheSurfaceAndKnotParts)
{
    int st = 0;
    const double O[3] = {0, 0, 0}, Z[3] = {0, 0, 2};
    HeldSrf cy(nux_srf_cyl(O, Z, 1.0, &st)), dome(ptonsrft_dome());
    auto *pro = static_cast<NUX_PRO_CYL *>(nux_get_srf_pro(cy.s, &st));
    ASSERT_NE(pro, nullptr);
    double d[4];
    nuxtest::srf_domain(cy.s, d);
    // On the seam of the cylinder: the surface and the seam's knot curve.
    const double ua = pro->kind == 1 ? 0.5 * (d[0] + d[2]) : d[0], va = pro->kind == 1 ? d[1] : 0.5 * (d[1] + d[3]);
    double S[3], N[3];
    ASSERT_EQ(nux_eval_srf_0_n(ua, va, cy.s, S, N), 0);
    NUX_PT_ON_SRF_DATA rec{};
    double uv[2] = {d[0], d[1]};
    int err = 0;
    ASSERT_EQ(nux_pt_on_srf_eps(S, cy.s, 1e-7, uv, &rec, &err), 1);
    EXPECT_EQ(rec.srf_flag, 1);
    EXPECT_EQ(pro->kind == 1 ? rec.v_edge : rec.u_edge, 1);
    EXPECT_NEAR(uv[0], ua, 1e-9);
    EXPECT_NEAR(uv[1], va, 1e-9);
    EXPECT_LT(ptonsrft_dist(rec.S, S), 1e-12);
    EXPECT_NEAR(rec.dist, 0.0, 1e-12);
    // Off the cylinder by 2x: the signed distance, nothing set.
    double P[3];
    for (int k = 0; k < 3; ++k)
        P[k] = S[k] + 2e-3 * N[k];
    EXPECT_EQ(nux_pt_on_cyl_eps_x(cy.s, P, &rec, 1e-3, &err), 0);
    EXPECT_EQ(rec.srf_flag + rec.u_edge + rec.v_edge, 0);
    EXPECT_NEAR(std::fabs(rec.dist), 2e-3, 1e-12);
    // A plane test on a cylinder declines.
    EXPECT_EQ(nux_pt_on_pln_eps_x(cy.s, S, &rec, 1e-3, &err), 0);

    // Free-form: inside a span the search decides; off the surface the
    // record keeps the search's foot and distance.
    ASSERT_EQ(nux_eval_srf_0_n(1.4, 2.6, dome.s, S, N), 0);
    uv[0] = uv[1] = 0.0;
    ASSERT_EQ(nux_pt_on_srf_eps(S, dome.s, 1e-7, uv, &rec, &err), 1);
    EXPECT_EQ(rec.srf_flag, 1);
    EXPECT_NEAR(uv[0], 1.4, 1e-7);
    EXPECT_NEAR(uv[1], 2.6, 1e-7);
    for (int k = 0; k < 3; ++k)
        P[k] = S[k] + 1e-2 * N[k];
    uv[0] = uv[1] = 0.0;
    EXPECT_EQ(nux_pt_on_srf_eps(P, dome.s, 1e-3, uv, &rec, &err), 0);
    EXPECT_EQ(rec.srf_flag, 0);
    EXPECT_NEAR(rec.dist, 1e-2, 1e-7);
    EXPECT_NEAR(rec.uv[0], 1.4, 1e-6);
    EXPECT_EQ(uv[0], 0.0);
    EXPECT_EQ(nux_pt_on_srf_eps(P, dome.s, 1e-3, uv, nullptr, &err), 0);
}
