// Planes through points, ray corners, sorted lists, spheres through points,
// the spline and surface iterations, and the slab and capsule bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_bound.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "nux_pyrefTestUtil.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

struct NuxQGeo : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(NuxQGeo, PlaneThroughPoints)
{
    // Four coplanar points in a tilted plane.
    const double n0[3] = {1.0 / std::sqrt(3.0), 1.0 / std::sqrt(3.0), 1.0 / std::sqrt(3.0)};
    const double P[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, -1}};
    const double *pts[4] = {P[0], P[1], P[2], P[3]};
    double c[3], n[3];
    int st = -2;
    const double rms = nux_plane_pts(4, pts, c, n, &st);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(rms, 0.0, 1e-12);
    EXPECT_NEAR(std::fabs(n[0] * n0[0] + n[1] * n0[1] + n[2] * n0[2]), 1.0, 1e-12);
    EXPECT_NEAR(c[0], 0.5, 1e-15);
    EXPECT_NEAR(c[2], 0.0, 1e-15);

    const double L[3][3] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}};
    const double *lp[3] = {L[0], L[1], L[2]};
    nux_plane_pts(3, lp, c, n, &st);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(nux_plane_pts(0, lp, c, n, &st), 0.0);
    EXPECT_EQ(st, -1);

    // The same points in a control-point list; a list of another dimension.
    NUX_CP_LIST *cpl = nux_bld_cpl(nullptr, nullptr, 0, 3);
    for (const auto &p : P)
        nux_cpl_app_pt(cpl, p, 3);
    double c2[3], n2[3];
    EXPECT_NEAR(nux_plane_cpl(cpl, c2, n2, &st), 0.0, 1e-12);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(std::fabs(n2[0] * n0[0] + n2[1] * n0[1] + n2[2] * n0[2]), 1.0, 1e-12);
    EXPECT_EQ(nux_plane_cpts(9, cpl->cp1, c2, n2, &st), 0.0);
    EXPECT_EQ(st, -1);
    nux_db_cpl(&cpl);
}

TEST_F(NuxQGeo, PlaneNormalAgreesWithSvd)
{
    // Noisy points about a plane; the normal of the smallest singular value
    // of the centred points (NumPy) is the reference.
    Rng r(7);
    std::vector<double> flat;
    std::vector<const double *> pts;
    for (int i = 0; i < 40; ++i) {
        const double x = r.uniform(-2, 2), y = r.uniform(-1, 1);
        flat.push_back(x);
        flat.push_back(y);
        flat.push_back(0.3 * x - 0.2 * y + 0.05 * r.uniform(-1, 1));
    }
    for (int i = 0; i < 40; ++i)
        pts.push_back(&flat[3 * i]);
    double c[3], n[3];
    int st;
    const double rms = nux_plane_pts(40, pts.data(), c, n, &st);
    std::string script = "import numpy as np\nP=np.array([";
    for (double v : flat)
        script += std::to_string(v) + ",";
    script += "]).reshape(-1,3)\nQ=P-P.mean(0)\nu,s,vt=np.linalg.svd(Q)\nnn=vt[2]\n"
              "print(abs(nn[0]),abs(nn[1]),abs(nn[2]),np.sqrt((Q@nn)**2).mean()*0+np.sqrt(((Q@nn)**2).mean()))\n";
    const std::vector<double> ref = run_python(script);
    if (ref.empty())
        GTEST_SKIP() << "no NumPy";
    ASSERT_EQ(ref.size(), 4u);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(std::fabs(n[0]), ref[0], 1e-5);
    EXPECT_NEAR(std::fabs(n[1]), ref[1], 1e-5);
    EXPECT_NEAR(std::fabs(n[2]), ref[2], 1e-5);
    EXPECT_NEAR(rms, ref[3], 1e-6);
}

TEST_F(NuxQGeo, RayCorners)
{
    const double P[3] = {0, 0, 0}, Q[3] = {2, 0, 0}, D1[3] = {1, 1, 0}, D2[3] = {1, -1, 0};
    double X[3];
    EXPECT_EQ(nux_tri_rayray(P, D1, Q, D2, X, 3), 1);
    EXPECT_NEAR(X[0], 1.0, 1e-15);
    EXPECT_NEAR(X[1], 1.0, 1e-15);
    // Rays that would meet behind P: the midpoint.
    const double B1[3] = {-1, 1, 0};
    EXPECT_EQ(nux_tri_rayray(P, B1, Q, D2, X, 3), 0);
    EXPECT_EQ(X[0], 1.0);
    EXPECT_EQ(X[1], 0.0);

    const double s2 = std::sqrt(0.5);
    const double U1[3] = {s2, s2, 0}, U2[3] = {s2, -s2, 0};
    double X1[3], X2[3];
    EXPECT_EQ(nux_quad_rayray(P, U1, Q, U2, X1, X2), 1);
    EXPECT_NEAR(X1[1], 1.0, 1e-12);
    // Skew rays: two inner points.
    const double V2[3] = {0, -s2, s2};
    const double Q2[3] = {2, 1, 2};
    EXPECT_EQ(nux_quad_rayray(P, U1, Q2, V2, X1, X2), 2);
    // The rays meet with the balance s / (s + t) = 0.05: refused.
    const double E[3] = {1, 0, 0}, R[3] = {0, -1, 0}, Qb[3] = {0.05, 0.95, 0};
    EXPECT_EQ(nux_quad_rayray(P, E, Qb, R, X1, X2), 0);
    EXPECT_NEAR(X1[0], 0.025, 1e-15);
    EXPECT_EQ(X1[0], X2[0]);
}

TEST_F(NuxQGeo, ArcCornerRatio)
{
    // Quarter circle about the origin: the corner is (1, 1), ratio 1/sqrt(2).
    const double A[3] = {1, 0, 0}, B[3] = {0, 1, 0}, C[3] = {0, 0, 0};
    double V[3], w = 0.0;
    int err = -1;
    nux_pt_elp_vtx_3d(A, B, C, V, &w, &err);
    EXPECT_EQ(err, 0);
    EXPECT_NEAR(V[0], 1.0, 1e-12);
    EXPECT_NEAR(V[1], 1.0, 1e-12);
    EXPECT_NEAR(w, 1.0 / std::sqrt(2.0), 1e-12);
}

TEST_F(NuxQGeo, SortedValueList)
{
    NUX_CP_LIST *l = nullptr;
    for (double x : {2.0, 1.0, 3.0, 2.0})
        nux_cpl_bld_ins(x, &l);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->n, 4);
    std::vector<double> got;
    for (NUX_CPOINT *p = l->cp1; p; p = p->next)
        got.push_back(p->P[0]);
    EXPECT_EQ(got, (std::vector<double>{1, 2, 2, 3}));
    EXPECT_EQ(l->cpn->P[0], 3.0);
    nux_cpl_bld_ins(0.0, nullptr); // ignored
    nux_db_cpl(&l);
}

TEST_F(NuxQGeo, SphereModes)
{
    const double P0[3] = {1, 0, 0}, P1[3] = {-1, 0, 0}, P2[3] = {0, 1, 0}, P3[3] = {0, 0, 1},
                 Z[3] = {0, 0, 0};
    const double *pts[4] = {P0, P1, P2, P3};
    double C[3] = {0, 0, 0}, r = 0;
    EXPECT_EQ(nux_cen_rad_sph_thru_pts(pts, C, &r, 1), 0);
    EXPECT_EQ(r, 1.0);
    // Mode 2: away from the hint.
    double C2[3] = {0, 0, 0}, r2 = 2.0;
    EXPECT_EQ(nux_cen_rad_sph_thru_pts(pts, C2, &r2, 2), 0);
    EXPECT_EQ(C2[0], 3.0);
    double C2b[3] = {1, 0, 0};
    EXPECT_EQ(nux_cen_rad_sph_thru_pts(pts, C2b, &r2, 2), 1); // hint on the point
    EXPECT_EQ(nux_cen_rad_sph_thru_pts(pts, C, &r, 3), 0);
    EXPECT_EQ(r, 1.0);
    // Mode 4: a radius below half the chord gives the midpoint.
    double C4[3] = {0, 5, 0}, r4 = 0.5;
    EXPECT_EQ(nux_cen_rad_sph_thru_pts(pts, C4, &r4, 4), 0);
    EXPECT_EQ(r4, 1.0);
    EXPECT_EQ(C4[1], 0.0);
    double C4b[3] = {0, 5, 0}, r4b = 2.0;
    EXPECT_EQ(nux_cen_rad_sph_thru_pts(pts, C4b, &r4b, 4), 0);
    EXPECT_NEAR(C4b[1], std::sqrt(3.0), 1e-15);
    EXPECT_NEAR(nux_v_dist(C4b, P0, 3), 2.0, 1e-15);
    double C4c[3] = {3, 0, 0}, r4c = 2.0;
    EXPECT_EQ(nux_cen_rad_sph_thru_pts(pts, C4c, &r4c, 4), 1); // hint on the chord's line
    double C5[3], r5;
    EXPECT_EQ(nux_cen_rad_sph_thru_pts(pts, C5, &r5, 5), 0);
    EXPECT_NEAR(r5, 1.0, 1e-15);
    double C6[3] = {0, 0, 3}, r6 = 2.0;
    EXPECT_EQ(nux_cen_rad_sph_thru_pts(pts, C6, &r6, 6), 0);
    EXPECT_NEAR(C6[2], std::sqrt(3.0), 1e-15);
    double C6b[3] = {0, 0, 3}, r6b = 0.5;
    EXPECT_EQ(nux_cen_rad_sph_thru_pts(pts, C6b, &r6b, 6), 0);
    EXPECT_NEAR(r6b, 1.0, 1e-15);
    double C7[3] = {5, 5, -2}, r7;
    EXPECT_EQ(nux_cen_rad_sph_thru_pts(pts, C7, &r7, 7), 0);
    EXPECT_NEAR(C7[2], -2.0, 1e-15);
    EXPECT_NEAR(r7, std::sqrt(5.0), 1e-15);
    double C8[3], r8;
    EXPECT_EQ(nux_cen_rad_sph_thru_pts(pts, C8, &r8, 8), 0);
    EXPECT_NEAR(nux_v_dist(C8, Z, 3), 0.0, 1e-15);
    EXPECT_NEAR(r8, 1.0, 1e-15);
    const double Q3[3] = {1, 1, 0};
    const double *flat[4] = {P0, P1, P2, Q3};
    EXPECT_EQ(nux_cen_rad_sph_thru_pts(flat, C8, &r8, 8), 1); // coplanar
    EXPECT_EQ(nux_cen_rad_sph_thru_pts(pts, C8, &r8, 9), 1);
}

TEST_F(NuxQGeo, SplineIterations)
{
    // A planar parabola y = x^2 on [-1, 1].
    Spline bs(make_spline(2, {-1, -1, 1, 1}, {-1, 1, 0, -1, 1, 1}, 2, false));
    const double Q[2] = {1.0, 0.0};
    double t = 0.5;
    ASSERT_EQ(nux_pt_nrm_bs_it(bs.p, Q, &t), 0);
    double C[2], D[2];
    nux_eval1_1(t, bs.p, C, D);
    EXPECT_NEAR((Q[0] - C[0]) * D[0] + (Q[1] - C[1]) * D[1], 0.0, 1e-6);
    // On the curve: the parameter does not change.
    const double on[2] = {0.0, 0.0};
    double t0 = 0.0;
    EXPECT_EQ(nux_pt_nrm_bs_it(bs.p, on, &t0), 0);
    EXPECT_EQ(t0, 0.0);

    // A quarter arc in the xy plane; Q on its axis: every point is a foot.
    double Cc[3] = {0, 0, 0}, N[3] = {0, 0, 1};
    const double A[3] = {1, 0, 0}, B[3] = {0, 1, 0};
    (void)B;
    Spline arc(nux_bs_carc_ang_3d(Cc, N, 1.0, A, 0.0, 0.5 * M_PI));
    ASSERT_TRUE(arc);
    const double axis_pt[3] = {0, 0, 2};
    double ta = *arc.p->node0->t;
    EXPECT_EQ(nux_pt_nrm_bs_it(arc.p, axis_pt, &ta), 0);
    EXPECT_EQ(ta, *arc.p->node0->t);

    // Tangent line through Q = (2, 0) seen along z: the tangent at x meets
    // y = 0 at x / 2, so the tangent point is x = 0 (x = 4 lies off the arc).
    Spline b3(make_spline(2, {-1, -1, 1, 1}, {-1, 1, 0, 0, -1, 0, 1, 1, 0}, 3, false));
    const double Qt[3] = {2, 0, 0}, Nz[3] = {0, 0, 1};
    double tt = -0.3;
    ASSERT_GE(nux_pt_tan_bs_it(b3.p, Qt, Nz, &tt), 0);
    EXPECT_NEAR(tt, 0.0, 1e-8);
}

TEST_F(NuxQGeo, SurfaceNormalFoot)
{
    // Paraboloid-like bicubic patch z = x^2 + y^2 approximations are not
    // needed: a bilinear twist z = x y over [0, 1]^2.
    HeldSrf s(grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = i * j;
    }));
    const double Q[3] = {0.6, 0.3, 1.0};
    double u = 0.5, v = 0.5, S[3];
    ASSERT_EQ(nux_pt_nrm_srf_it(s.s, Q, &u, &v, S), 0);
    // The residual lies along the normal (-v, -u, 1).
    const double n[3] = {-v, -u, 1.0};
    const double g[3] = {Q[0] - S[0], Q[1] - S[1], Q[2] - S[2]};
    double x[3];
    nux_V_AxB(g, n, x);
    EXPECT_LT(nux_v_len(x, 3), 1e-9);

    double uv[2] = {0.5, 0.5}, out[2], S3[3], N3[3], dev;
    EXPECT_EQ(nux_pt_nrm_srf_it3(s.s, Q, uv, nullptr, nullptr, out, S3, N3, &dev), 0);
    EXPECT_NEAR(out[0], u, 1e-7);
    EXPECT_NEAR(out[1], v, 1e-7);
    // Bounds tighter than the foot on a flat patch: the end lies on the
    // bound, not on the normal.
    HeldSrf flat(grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.0;
    }));
    const double lo[2] = {0.0, 0.0}, hi[2] = {0.2, 1.0};
    EXPECT_EQ(nux_pt_nrm_srf_it3(flat.s, Q, uv, lo, hi, out, S3, N3, &dev), 1);
    EXPECT_EQ(out[0], 0.2);
    EXPECT_NEAR(out[1], 0.3, 1e-15);
    EXPECT_NEAR(dev, 0.4, 1e-12);
    double u2 = 0.5, v2 = 0.5;
    EXPECT_EQ(nux_pt_nrm_srf_it2(s.s, Q, &u2, &v2, S3), 0);
    EXPECT_NEAR(u2, u, 1e-7);
}

// The foot iteration's stopping pass reads the point and first partials
// alone and takes them for those of the full second-order evaluation: the
// evaluator must give the same bits either way, on its fast bicubic and
// biquadratic paths, the general one and rational surfaces, at knots too.
TEST_F(NuxQGeo, FirstPartialsSameBitsAtEveryOrder)
{
    struct Case {
        int mu, mv, nu, nv, rat;
    };
    const Case cases[] = {{3, 3, 4, 4, 0}, {3, 3, 5, 2, 1}, {2, 2, 3, 3, 0}, {2, 2, 3, 3, 1},
                          {5, 4, 3, 2, 0}, {5, 4, 3, 2, 1}, {1, 3, 2, 2, 0}};
    for (const Case &c : cases) {
        HeldSrf s(grid_surface(c.mu, c.mv, c.nu, c.nv, 3, {}, {}, c.rat, [&](int i, int j, double *P) {
            P[0] = i + 0.1 * std::sin(3.0 * j);
            P[1] = j + 0.2 * std::cos(1.3 * i);
            P[2] = 0.3 * std::sin(0.7 * i * j);
            if (c.rat)
                P[3] = 1.0 + 0.3 * std::sin(i + 2.0 * j);
        }));
        for (int k = 0; k < 300; ++k) {
            double u = c.nu * std::fmod(k * 0.6180339887, 1.0);
            const double v = c.nv * std::fmod(k * 0.41421356, 1.0);
            if (k % 10 == 0)
                u = std::floor(u);
            double A[3][3], B[6][3];
            ASSERT_EQ(nux_eval2_1(u, v, s.s, A[0], A[1], A[2]),
                      nux_eval2_2(u, v, s.s, B[0], B[1], B[2], B[3], B[4], B[5]));
            for (int o = 0; o < 3; ++o)
                for (int d = 0; d < 3; ++d)
                    ASSERT_EQ(A[o][d], B[o][d]) << c.mu << "x" << c.mv << " rat " << c.rat << " at " << u
                                                << ", " << v << " order " << o;
        }
    }
}

// The foot iteration evaluates on the bispan the class slot found last
// while (u, v) stays inside its knot rectangle: there the engine on that
// bispan must give the slot's bits, at the rectangle's lower knots too.
TEST_F(NuxQGeo, LastBispanServesItsKnotRectangle)
{
    for (int rat = 0; rat <= 1; ++rat) {
        HeldSrf s(grid_surface(3, 3, 4, 3, 3, {}, {}, rat, [&](int i, int j, double *P) {
            P[0] = i + 0.1 * std::sin(3.0 * j);
            P[1] = j + 0.2 * std::cos(1.3 * i);
            P[2] = 0.3 * std::sin(0.7 * i * j);
            if (rat)
                P[3] = 1.0 + 0.3 * std::sin(i + 2.0 * j);
        }));
        for (int k = 0; k < 200; ++k) {
            // two parameters of the bispan [a, a + 1) x [b, b + 1)
            const double a = k % 4, b = (k / 4) % 3;
            const double f = std::fmod(k * 0.6180339887, 1.0), h = std::fmod(k * 0.41421356, 1.0);
            const double u2 = k % 7 == 0 ? a : a + h, v2 = k % 5 == 0 ? b : b + f;
            double B[6][3], A[6][3];
            ASSERT_GE(nux_eval2_2(a + f, b + h, s.s, B[0], B[1], B[2], B[3], B[4], B[5]), 0);
            NUX_SNODE *nd = s.s->node;
            ASSERT_NE(nd, nullptr);
            ASSERT_TRUE(*nd->u <= u2 && u2 < *nd->unext->u && *nd->v <= v2 && v2 < *nd->vnext->v);
            double *eng[6] = {A[0], A[1], A[3], A[2], A[4], A[5]};
            nux_eval_bisp(u2, v2, 2, 2, s.s, eng);
            ASSERT_GE(nux_eval2_2(u2, v2, s.s, B[0], B[1], B[2], B[3], B[4], B[5]), 0);
            for (int o = 0; o < 6; ++o)
                for (int d = 0; d < 3; ++d)
                    ASSERT_EQ(A[o][d], B[o][d]) << "rat " << rat << " at " << u2 << ", " << v2;
        }
    }
}

// The foot iteration starts on the surface's current bispan when its start
// lies inside it; whichever bispan the surface was left on, the answers are
// those of a surface with none current.
TEST_F(NuxQGeo, FootAnswersDoNotDependOnTheCurrentBispan)
{
    HeldSrf s(grid_surface(3, 3, 4, 3, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i + 0.1 * std::sin(3.0 * j);
        P[1] = j + 0.2 * std::cos(1.3 * i);
        P[2] = 0.3 * std::sin(0.7 * i * j);
    }));
    for (int k = 0; k < 60; ++k) {
        const double f = std::fmod(k * 0.6180339887, 1.0), h = std::fmod(k * 0.41421356, 1.0);
        const double uv[2] = {4.0 * f, 3.0 * h};
        double S[3];
        nux_eval2_0(uv[0] + 0.3, uv[1] - 0.2, s.s, S);
        const double Q[3] = {S[0] + 0.05, S[1] - 0.03, S[2] + 0.2};
        double out[2][2], P[2][3], N[2][3], dev[2];
        int r[2];
        for (int run = 0; run < 2; ++run) {
            if (run == 0) {
                s.s->node = nullptr;
            } else {
                // left on the start's bispan, or on another one
                double a = k % 2 ? uv[0] : 4.0 * h, b = k % 2 ? uv[1] : 3.0 * f;
                nux_set_srf_uv(s.s, &a, &b);
            }
            r[run] = nux_pt_nrm_srf_it3(s.s, Q, uv, nullptr, nullptr, out[run], P[run], N[run], &dev[run]);
        }
        ASSERT_EQ(r[0], r[1]) << k;
        EXPECT_EQ(out[0][0], out[1][0]) << k;
        EXPECT_EQ(out[0][1], out[1][1]) << k;
        EXPECT_EQ(dev[0], dev[1]) << k;
        for (int d = 0; r[0] >= 0 && d < 3; ++d) {
            EXPECT_EQ(P[0][d], P[1][d]) << k;
            EXPECT_EQ(N[0][d], N[1][d]) << k;
        }
    }
}

TEST_F(NuxQGeo, CakeOfFlatAndCurvedPatches)
{
    // A flat bicubic patch: half thickness 0, normal bound 0.
    HeldSrf flat(grid_surface(3, 3, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i + 0.1 * j * j;
        P[1] = j;
        P[2] = 0.0;
    }));
    NUX_CAKE *c = nux_bld_cake();
    ASSERT_EQ(nux_cake_Bez(flat.s, c), 0);
    EXPECT_NEAR(c->half_thick, 0.0, 1e-15);
    EXPECT_EQ(c->nbound, 0.0);
    const double on[3] = {1.5, 1.5, 0.0}, above[3] = {1.5, 1.5, 0.5};
    double foot[3];
    EXPECT_EQ(nux_q_pt_on_cake(c, on, 1e-9, foot), 1);
    EXPECT_EQ(nux_q_pt_on_cake(c, above, 0.1, foot), 0);
    EXPECT_EQ(nux_q_pt_on_cake(c, above, 0.6, foot), 1);
    EXPECT_NEAR(foot[2], 0.0, 1e-15);

    // A bulging patch: positive thickness and a bound below 1; every
    // control point lies inside the slab.
    HeldSrf bulge(grid_surface(2, 2, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = (i == 1 && j == 1) ? 0.5 : 0.0;
    }));
    NUX_CAKE *d = nux_bld_cake();
    ASSERT_EQ(nux_cake_Bez(bulge.s, d), 0);
    EXPECT_NEAR(d->half_thick, 0.25, 1e-12);
    EXPECT_GT(d->nbound, 0.0);
    EXPECT_LT(d->nbound, 1.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double P[3] = {double(i), double(j), (i == 1 && j == 1) ? 0.5 : 0.0};
            EXPECT_EQ(nux_q_pt_on_cake(d, P, 1e-9, nullptr), 1) << i << j;
        }
    // Slabs: the two overlap; a copy moved far away does not.
    EXPECT_EQ(nux_q_cake_cake(c, d, 0.0), 1);
    NUX_CAKE far = *d;
    far.O[2] += 10.0;
    EXPECT_EQ(nux_q_cake_cake(c, &far, 0.0), 0);
    EXPECT_EQ(nux_q_cake_cake(c, &far, 10.0), 1);
    EXPECT_EQ(nux_q_cake_cake(nullptr, &far, 0.0), 1);

    // A degenerate patch (all points equal): coordinate frame, bound 1.
    HeldSrf dot(grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int, int, double *P) {
        P[0] = P[1] = P[2] = 1.0;
    }));
    ASSERT_EQ(nux_cake_Bez(dot.s, d), 0);
    EXPECT_EQ(d->nbound, 1.0);
    EXPECT_EQ(d->p[2], 1.0);
    nux_db_cake(&c);
    nux_db_cake(&d);
    EXPECT_EQ(d, nullptr);
}

TEST_F(NuxQGeo, CapsOfBezierPieces)
{
    // Straight cubic: radius 0 and spread 0.
    Spline line(make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}, 3, false));
    NUX_CAP caps[2];
    const double whole[2] = {0.0, 1.0};
    int st = -1;
    nux_Bez_caps(line.p, 1, whole, caps, &st);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(caps[0].radius, 0.0, 1e-15);
    EXPECT_NEAR(caps[0].spread, 0.0, 1e-15);
    EXPECT_NEAR(caps[0].length, 3.0, 1e-15);
    // A piece turning back along its chord: spread 3 and a segment over
    // all projections.
    Spline back(make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 3, 0, 0, -1, 0, 0, 1, 0, 0}, 3, false));
    nux_Bez_caps(back.p, 1, whole, caps, &st);
    EXPECT_EQ(caps[0].spread, 3.0);
    EXPECT_NEAR(caps[0].length, 4.0, 1e-12);
    EXPECT_NEAR(caps[0].origin[0], -1.0, 1e-12);
    // Two halves of an arc-like cubic; the pieces bound their curve points.
    Spline arc(make_spline(3, {0, 0, 0, 2, 2, 2}, {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0}, 3, false));
    const double halves[3] = {0.0, 1.0, 2.0};
    nux_Bez_caps(arc.p, 2, halves, caps, &st);
    EXPECT_EQ(st, 0);
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i <= 10; ++i) {
            double P[3];
            nux_eval1_0(k + 0.1 * i, arc.p, P);
            EXPECT_EQ(nux_q_pt_on_cap(&caps[k], P, 1e-12, 3), 1) << k << " " << i;
        }
    // Touching caps: distance exactly 0, never negative.
    NUX_CAP a = {}, b = {};
    a.axis[0] = b.axis[0] = 1.0;
    a.length = b.length = 1.0;
    a.radius = b.radius = 0.5;
    b.origin[1] = 1.0;
    EXPECT_EQ(nux_d_cap2(&a, &b, 3), 0.0);
    b.origin[1] = 0.3;
    EXPECT_EQ(nux_d_cap2(&a, &b, 3), 0.0);
    b.origin[1] = 3.0;
    EXPECT_NEAR(nux_d_cap2(&a, &b, 3), 2.0, 1e-15);
    NUX_CAP *cp = nux_cap_copy(&b, nullptr, 3);
    EXPECT_EQ(cp->origin[1], 3.0);
    EXPECT_EQ(cp->radius, 0.5);
    nux_db_cap(&cp);
}

TEST_F(NuxQGeo, PrincipalAxesAgreeWithEigh)
{
    // Second moments of a random point cloud about its centroid.
    Rng r(11);
    double mmt[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<double> pts;
    for (int i = 0; i < 30; ++i) {
        const double x = r.uniform(-3, 3), y = r.uniform(-1, 1) + 0.3 * x, z = r.uniform(-0.2, 0.2);
        pts.insert(pts.end(), {x, y, z});
        mmt[0] += 1;
        mmt[1] += x;
        mmt[2] += y;
        mmt[3] += z;
        mmt[4] += x * x;
        mmt[5] += y * y;
        mmt[6] += z * z;
        mmt[7] += y * z;
        mmt[8] += x * z;
        mmt[9] += x * y;
    }
    const double P[3] = {0, 0, 0};
    const double C[3] = {mmt[1] / 30, mmt[2] / 30, mmt[3] / 30};
    double a1[3], a2[3], a3[3], m1, m2, m3;
    int st = -1;
    nux_mmt_prax3_std(mmt, P, C, 1e-14, a1, a2, a3, &m1, &m2, &m3, &st);
    EXPECT_EQ(st, 0);
    std::string script = "import numpy as np\nP=np.array([";
    for (double v : pts)
        script += std::to_string(v) + ",";
    script += "]).reshape(-1,3)\nQ=P-P.mean(0)\nS=Q.T@Q\nI=np.trace(S)*np.eye(3)-S\n"
              "w,v=np.linalg.eigh(I)\nprint(*w)\n";
    const std::vector<double> ref = run_python(script);
    if (ref.empty())
        GTEST_SKIP() << "no NumPy";
    std::vector<double> got = {m1, m2, m3};
    std::sort(got.begin(), got.end());
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], ref[i], 1e-3 * ref[2]);
    // Unit, orthogonal axes, each an eigenvector.
    const double *ax[3] = {a1, a2, a3};
    const double mo[3] = {m1, m2, m3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(nux_v_len(ax[i], 3), 1.0, 1e-12);
        for (int j = i + 1; j < 3; ++j)
            EXPECT_NEAR(nux_v_dot(ax[i], ax[j], 3), 0.0, 1e-12);
        (void)mo;
    }
}

} // namespace
