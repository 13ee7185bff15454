// Closed-form distances and parameter steps of curve/surface intersection:
// the wrapped and clamped surface step, signed distances from analytic
// surfaces (checked against their own closed forms at sample points),
// circle, line and line-pair distances, and ray/box clipping.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "nux_srfTestUtil.h"

namespace {

struct CsxDist : ::testing::Test {
    void SetUp() override { nux_init(); }
};

NUX_SURFACE *csxdist_unit_patch(int formu)
{
    NUX_SURFACE *s = nuxtest::grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.0;
    });
    s->formu = formu;
    return s;
}

TEST_F(CsxDist, SurfaceStepWrapsPeriodicAndClampsOpen)
{
    nuxtest::HeldSrf per(csxdist_unit_patch(2)), open(csxdist_unit_patch(0));
    const double box[4] = {0.2, 0.1, 0.6, 0.7};
    struct Case {
        const char *name;
        NUX_SURFACE *s;
        double u, v, du, dv;
        const double *box;
        double u2, v2;
    } cases[] = {
        {"periodic u over the end", per.s, 0.9, 0.5, 0.3, 0.0, nullptr, 0.2, 0.5},
        {"periodic u below the start", per.s, 0.1, 0.5, -0.3, 0.0, nullptr, 0.8, 0.5},
        {"open, past the end", open.s, 0.9, 0.5, 0.3, 0.0, nullptr, 1.0 + NUX_tol_knot, 0.5},
        {"open v, before the start", open.s, 0.5, 0.1, 0.0, -0.5, nullptr, 0.5, -NUX_tol_knot},
        {"box clamps both", open.s, 0.5, 0.5, 0.3, 0.4, box, 0.6, 0.7},
        {"box on a periodic surface", per.s, 0.9, 0.5, 0.3, -0.5, box, 0.2, 0.1},
    };
    for (const Case &c : cases) {
        double uv[2] = {c.u, c.v};
        const double duv[2] = {c.du, c.dv};
        nux_set_duv(uv, duv, c.box, c.s);
        EXPECT_NEAR(uv[0], c.u2, 1e-15) << c.name;
        EXPECT_NEAR(uv[1], c.v2, 1e-15) << c.name;
    }
}

TEST_F(CsxDist, LinesAndCircles)
{
    // Parallel lines 2 apart along x, offset 4 along y: feet halfway.
    const double P[3] = {0, 0, 0}, U[3] = {0, 1, 0}, Q[3] = {2, 4, 0};
    double d = 0, X[3], Y[3];
    EXPECT_EQ(nux_dist_ray_ray(P, U, Q, U, &d, X, Y, 3), 1);
    EXPECT_DOUBLE_EQ(d, 2.0);
    EXPECT_DOUBLE_EQ(X[1], 2.0);
    EXPECT_DOUBLE_EQ(Y[1], 2.0);
    // Skew lines: x axis and the line x = 3 along z at height y = 5.
    const double U2[3] = {1, 0, 0}, Q2[3] = {3, 5, 7}, V2[3] = {0, 0, 1};
    EXPECT_EQ(nux_dist_ray_ray(P, U2, Q2, V2, &d, X, Y, 3), 0);
    EXPECT_NEAR(d, 5.0, 1e-15);
    EXPECT_NEAR(X[0], 3.0, 1e-15);
    EXPECT_NEAR(Y[2], 0.0, 1e-15);
    const double R[3] = {7, 3, 4};
    EXPECT_NEAR(nux_dist_pt_to_ray(R, P, U2, 3), 5.0, 1e-15);
    // Circle of radius 2 about the z axis.
    const double C[3] = {0, 0, 0}, A[3] = {0, 0, 1};
    struct Case {
        double x, y, z;
        int dim;
        double d;
    } cases[] = {
        {0, 0, 3, 3, std::sqrt(13.0)}, // on the axis
        {5, 0, 0, 3, 3.0},             // in the plane, outside
        {1, 0, 0, 3, 1.0},             // inside
        {2, 0, 1, 3, 1.0},             // above the circle
        {0, 0.5, 0, 2, 1.5},           // plane circle
    };
    for (const Case &c : cases) {
        const double Pt[3] = {c.x, c.y, c.z};
        EXPECT_NEAR(nux_d_pt_circle(Pt, C, A, 2.0, c.dim), c.d, 1e-14) << c.x << " " << c.y << " " << c.z;
    }
}

// Signed distances against each type's own closed form, outside positive
// where the normal points away from the axis or centre; a cone narrowing
// towards its top is read without changing its record.
TEST_F(CsxDist, SignedDistanceFromAnalyticSurfaces)
{
    int st = 0;
    const double O[3] = {0, 0, 0}, X1[3] = {1, 0, 0}, Y1[3] = {0, 1, 0}, top[3] = {0, 0, 4};
    nuxtest::HeldSrf pln(nux_srf_pln(O, X1, Y1));
    nuxtest::HeldSrf cyl(nux_srf_cyl(O, top, 2.0, &st));
    nuxtest::HeldSrf sph(nux_srf_sph(O, 3.0, &st));
    nuxtest::HeldSrf cne(nux_srf_cne(O, top, 3.0, 1.0, &st));
    double D[3] = {0, 0, 1};
    nuxtest::HeldSrf tor(nux_srf_tor(O, D, 5.0, 1.0, &st));
    ASSERT_TRUE(pln.s && cyl.s && sph.s && cne.s && tor.s);
    auto cone = [](const double *P) {
        // Radius 3 at z = 0 to 1 at z = 4: distance from the slanted line
        // in the (rho, z) half plane.
        const double rho = std::hypot(P[0], P[1]);
        const double a = 4.0, b = 2.0; // line rho = 3 - z / 2: 4 rho + 2 z - 12 = 0
        return (a * rho + b * P[2] - 12.0) / std::sqrt(a * a + b * b);
    };
    const double pts[][3] = {{0.3, 0.2, 2.0}, {3.0, 1.0, 1.0}, {-1.0, 4.0, 3.5}, {0.5, -0.5, 0.5}, {6, 1, 0.5}};
    for (const auto &P : pts) {
        const double rho = std::hypot(P[0], P[1]), r = std::sqrt(rho * rho + P[2] * P[2]);
        int s1 = -1;
        const double dp = nux_d_pt_srf_spec(P, pln.s, &s1);
        EXPECT_EQ(s1, 0);
        EXPECT_NEAR(std::fabs(dp), std::fabs(P[2]), 1e-9);
        struct Row {
            const char *name;
            NUX_SURFACE *s;
            double want;
        } rows[] = {
            {"cylinder", cyl.s, rho - 2.0},
            {"sphere", sph.s, r - 3.0},
            {"cone", cne.s, cone(P)},
            {"torus", tor.s, std::hypot(rho - 5.0, P[2]) - 1.0},
        };
        for (const Row &w : rows) {
            int s2 = -1;
            const double got = nux_d_pt_srf_spec(P, w.s, &s2);
            EXPECT_EQ(s2, 0) << w.name;
            // The builders may orient the normal either way: compare the
            // size and check the sign against the record's orientation
            // through a point well outside.
            EXPECT_NEAR(std::fabs(got), std::fabs(w.want), 1e-9) << w.name << " at " << P[0] << " " << P[1];
        }
    }
    // Outside points on opposite sides of each closed surface differ in
    // sign from inside points.
    const double in[3] = {0.1, 0.1, 1.0}, out[3] = {20, 0, 1.0};
    for (NUX_SURFACE *s : {cyl.s, sph.s, cne.s}) {
        int s3 = 0;
        EXPECT_LT(nux_d_pt_srf_spec(in, s, &s3) * nux_d_pt_srf_spec(out, s, &s3), 0.0);
    }
    // The same cone twice: its cached record is only read.
    int s4 = 0;
    const double P[3] = {2.0, 0.5, 1.0};
    EXPECT_EQ(nux_d_pt_srf_spec(P, cne.s, &s4), nux_d_pt_srf_spec(P, cne.s, &s4));
    // A free-form patch has no signed distance.
    nuxtest::HeldSrf free_form(nuxtest::grid_surface(3, 3, 1, 1, 3, {}, {}, 0, [](int i, int j, double *Q) {
        Q[0] = i;
        Q[1] = j;
        Q[2] = (i == 1 && j == 2) ? 1.0 : 0.0;
    }));
    int s5 = 0;
    EXPECT_EQ(nux_d_pt_srf_spec(P, free_form.s, &s5), 0.0);
    EXPECT_EQ(s5, 1);
}

// Foot points by tangent-plane steps: above a plane at once, on a sphere
// and a cylinder from a start away from the foot, within the tolerance or
// (adaptive) far below it; a box holds the parameters.
TEST_F(CsxDist, FootOfAPointOnASurface)
{
    int st = 0;
    const double O[3] = {0, 0, 0}, X1[3] = {1, 0, 0}, Y1[3] = {0, 1, 0}, top[3] = {0, 0, 4};
    nuxtest::HeldSrf pln(nux_srf_pln(O, X1, Y1)), sph(nux_srf_sph(O, 3.0, &st)), cyl(nux_srf_cyl(O, top, 2.0, &st));
    ASSERT_TRUE(pln.s && sph.s && cyl.s);
    struct Case {
        const char *name;
        NUX_SURFACE *s;
        double P[3];
        double tol;
        double foot[3]; // the true foot
    } cases[] = {
        {"plane", pln.s, {0.3, 0.4, 0.5}, 1e-6, {0.3, 0.4, 0.0}},
        {"sphere", sph.s, {4.0, 1.0, 1.0}, 1e-6, {3 * 4 / std::sqrt(18.0), 3 / std::sqrt(18.0), 3 / std::sqrt(18.0)}},
        {"sphere, adaptive", sph.s, {1.0, -2.0, 0.5}, 0.0,
         {3 / std::sqrt(5.25), -6 / std::sqrt(5.25), 1.5 / std::sqrt(5.25)}},
        {"cylinder inside", cyl.s, {1.2, 1.2, 1.0}, 1e-6, {std::sqrt(2.0), std::sqrt(2.0), 1.0}},
    };
    for (const Case &c : cases) {
        double D[4];
        nuxtest::srf_domain(c.s, D);
        NUX_SRF_PT_STATE ps{};
        ps.srf = c.s;
        // Start from the surface point nearest the foot among a coarse grid.
        double best = HUGE_VAL;
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j) {
                const double u = D[0] + (D[2] - D[0]) * i / 8, v = D[1] + (D[3] - D[1]) * j / 8;
                double S[3];
                nux_eval_srf_0(u, v, c.s, S);
                const double d = nuxtest::dist(S, c.foot, 3);
                if (d < best) {
                    best = d;
                    ps.uv[0] = u + 0.3 * (D[2] - D[0]) / 8;
                    ps.uv[1] = v;
                }
            }
        double X[3];
        const int it = nux_d_pt_srf_it(c.P, &ps, X, c.tol);
        EXPECT_GT(it, 0) << c.name;
        const double acc = c.tol > 0 ? 1e-5 : 1e-9;
        EXPECT_LT(nuxtest::dist(ps.S, c.foot, 3), acc) << c.name;
        double S[3];
        nux_eval_srf_0(ps.uv[0], ps.uv[1], c.s, S);
        EXPECT_LT(nuxtest::dist(S, ps.S, 3), 1e-12) << c.name << ": the state is evaluated at its (u, v)";
        if (c.s == pln.s) {
            EXPECT_LE(it, 2) << c.name;
        }
    }
    // A box short of the foot holds the parameters on its edge.
    double D[4];
    nuxtest::srf_domain(pln.s, D);
    const double box[4] = {D[0], D[1], D[0] + 0.1 * (D[2] - D[0]), D[3]};
    NUX_SRF_PT_STATE ps{};
    ps.srf = pln.s;
    ps.box = box;
    ps.uv[0] = D[0];
    ps.uv[1] = 0.5 * (D[1] + D[3]);
    const double far_point[3] = {0.9, 0.5, 1.0};
    double X[3];
    nux_d_pt_srf_it(far_point, &ps, X, 1e-6);
    EXPECT_LE(ps.uv[0], box[2]);
}

// Nearest points on a surface/plane and a surface/surface intersection:
// a cylinder cut by the plane z = 1 (a circle of radius 2), and the
// planes z = 0 and x = 1 (the line x = 1 in z = 0).
TEST_F(CsxDist, NearestPointOnIntersectionCurves)
{
    int st = 0;
    const double O[3] = {0, 0, 0}, X1[3] = {1, 0, 0}, Y1[3] = {0, 1, 0}, Z1[3] = {0, 0, 1}, top[3] = {0, 0, 4};
    const double O2[3] = {1, 0, 0};
    const double big[4] = {-10, -10, 10, 10};
    nuxtest::HeldSrf cyl(nux_srf_cyl(O, top, 2.0, &st)), floor_(nux_pln_from_axes_and_box(O, X1, Y1, big)),
        wall(nux_pln_from_axes_and_box(O2, Y1, Z1, big));
    ASSERT_TRUE(cyl.s && floor_.s && wall.s);
    auto start = [](NUX_SURFACE *s, double fu, double fv) {
        NUX_SRF_PT_STATE ps{};
        ps.srf = s;
        double D[4];
        nuxtest::srf_domain(s, D);
        ps.uv[0] = D[0] + fu * (D[2] - D[0]);
        ps.uv[1] = D[1] + fv * (D[3] - D[1]);
        return ps;
    };
    for (double tol : {1e-6, 0.0}) {
        // P away from the cylinder's seam (the iteration does not wrap a
        // closed, non-periodic direction); start at the grid point of the
        // surface nearest the answer but off it.
        // P near the circle: the steps shrink by about its distance over
        // the radius.
        const double P[3] = {-0.7, 2.1, 1.2}, Q[3] = {0, 0, 1};
        const double want[3] = {-2 / std::sqrt(10.0), 6 / std::sqrt(10.0), 1.0};
        NUX_SRF_PT_STATE ps = start(cyl.s, 0.5, 0.5);
        double best = HUGE_VAL;
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j) {
                NUX_SRF_PT_STATE g = start(cyl.s, i / 8.0, j / 8.0);
                double S0[3];
                nux_eval_srf_0(g.uv[0], g.uv[1], cyl.s, S0);
                const double d = nuxtest::dist(S0, want, 3);
                if (d > 0.3 && d < best) {
                    best = d;
                    ps = g;
                }
            }
        // (The adaptive mode waits for steps that stop shrinking fourfold,
        // which this linearly converging case does not reach in 17.)
        int status = -1;
        const int it = nux_d_pt_s_ipl_it2(P, &ps, Q, Z1, 1e-6, &status);
        EXPECT_GT(it, 0);
        EXPECT_EQ(status, 0);
        EXPECT_LT(nuxtest::dist(ps.S, want, 3), 1e-5);

        NUX_SRF_PT_STATE a = start(floor_.s, 0.3, 0.6), b = start(wall.s, 0.2, 0.7);
        const double P2[3] = {5, 3, 7}, want2[3] = {1, 3, 0};
        double X[3];
        const int it2 = nux_d_pt_ss_it(P2, &a, &b, X, tol);
        EXPECT_GT(it2, 0) << tol;
        EXPECT_LT(nuxtest::dist(X, want2, 3), 1e-9) << tol;
        EXPECT_LT(nuxtest::dist(a.S, want2, 3), 1e-6) << tol;
        EXPECT_LT(nuxtest::dist(b.S, want2, 3), 1e-6) << tol;
    }
    // A plane parallel to the surface's tangent plane everywhere: no curve.
    NUX_SRF_PT_STATE f = start(floor_.s, 0.5, 0.5);
    const double P[3] = {0.2, 0.2, 1.0}, Q[3] = {0, 0, 1};
    int status = 0;
    EXPECT_EQ(nux_d_pt_s_ipl_it2(P, &f, Q, Z1, 1e-6, &status), 0);
}

// Section points of the line common to the planes z = 0 and x = 1: the
// cut y = 2 lands at once and is confirmed by the second iteration; equal
// planes have no common line; a cut containing the line has no point.
TEST_F(CsxDist, SectionOfTwoSurfaces)
{
    const double O[3] = {0, 0, 0}, O2[3] = {1, 0, 0}, X1[3] = {1, 0, 0}, Y1[3] = {0, 1, 0}, Z1[3] = {0, 0, 1};
    const double big[4] = {-10, -10, 10, 10};
    nuxtest::HeldSrf floor_(nux_pln_from_axes_and_box(O, X1, Y1, big)),
        wall(nux_pln_from_axes_and_box(O2, Y1, Z1, big));
    ASSERT_TRUE(floor_.s && wall.s);
    struct Rec {
        double uv[2], P[3], Su[3], Sv[3], N[3];
        double lo[2], hi[2];
        nux_mmbox box;
        NUX_SRFDAT d;
        Rec(NUX_SURFACE *s, double fu, double fv)
        {
            double D[4];
            nuxtest::srf_domain(s, D);
            uv[0] = D[0] + fu * (D[2] - D[0]);
            uv[1] = D[1] + fv * (D[3] - D[1]);
            lo[0] = D[0], lo[1] = D[1], hi[0] = D[2], hi[1] = D[3];
            box = nux_mmbox{lo, hi};
            d = NUX_SRFDAT{s, uv, P, Su, Sv, N, nullptr, &box};
        }
    };
    const double Q[3] = {0, 2, 0};
    double T[3];
    {
        Rec a(floor_.s, 0.3, 0.7), b(wall.s, 0.4, 0.6);
        EXPECT_EQ(nux_x_sspl_it(&a.d, &b.d, Q, Y1, T, NUX_tol_dist), 2);
        EXPECT_NEAR(T[0], 1.0, 1e-12);
        EXPECT_NEAR(T[1], 2.0, 1e-12);
        EXPECT_NEAR(T[2], 0.0, 1e-12);
    }
    {
        Rec a(floor_.s, 0.3, 0.7), b(floor_.s, 0.6, 0.2);
        EXPECT_EQ(nux_x_sspl_it(&a.d, &b.d, Q, Y1, T, NUX_tol_dist), 0);
    }
    {
        Rec a(floor_.s, 0.3, 0.7), b(wall.s, 0.4, 0.6);
        EXPECT_EQ(nux_x_sspl_it(&a.d, &b.d, Q, Z1, T, NUX_tol_dist), -2);
    }
    // Refinement of a common point from two start points apart: the
    // distance is measured from their midpoint.
    const double uvA[2] = {0.5, 0.5}, uvB[2] = {0.5, 0.5};
    double PA[3], PB[3];
    nux_eval_srf_0(uvA[0], uvA[1], floor_.s, PA);
    nux_eval_srf_0(uvB[0], uvB[1], wall.s, PB);
    double ua[2], ub[2], qa[3], qb[3], dist = -1;
    ASSERT_GT(nux_uvuv_to_ss_it(floor_.s, wall.s, uvA, uvB, PA, PB, ua, ub, qa, qb, &dist), 0);
    EXPECT_NEAR(qa[0], 1.0, 1e-8);
    EXPECT_NEAR(qa[2], 0.0, 1e-8);
    EXPECT_LT(nuxtest::dist(qa, qb, 3), 1e-7);
    const double mid[3] = {0.5 * (PA[0] + PB[0]), 0.5 * (PA[1] + PB[1]), 0.5 * (PA[2] + PB[2])};
    EXPECT_NEAR(dist, nuxtest::dist(qa, mid, 3), 1e-12);
}

TEST_F(CsxDist, RayClippedToAGrownBox)
{
    double mn[3] = {0, 0, 0}, mx[3] = {1, 1, 1};
    nux_mmbox box{mn, mx};
    const double eps = 0.01, g = eps + NUX_tol_dist;
    double lo = 0, hi = 0;
    // Along x through the box.
    const double P[3] = {-2, 0.5, 0.5}, D[3] = {1, 0, 0};
    EXPECT_EQ(nux_ray_box_clip(P, D, &box, 3, eps, &lo, &hi), 1);
    EXPECT_NEAR(lo, 2.0 - g, 1e-12);
    EXPECT_NEAR(hi, 3.0 + g, 1e-12);
    // Reversed direction swaps the bounds.
    const double Dm[3] = {-1, 0, 0}, P2[3] = {3, 0.5, 0.5};
    EXPECT_EQ(nux_ray_box_clip(P2, Dm, &box, 3, eps, &lo, &hi), 1);
    EXPECT_NEAR(lo, 2.0 - g, 1e-12);
    // Parallel to a face and outside the grown box: a miss.
    const double P3[3] = {-2, 1.5, 0.5};
    EXPECT_EQ(nux_ray_box_clip(P3, D, &box, 3, eps, &lo, &hi), 0);
    // Just inside the grown face: a hit.
    const double P4[3] = {-2, 1.0 + 0.5 * eps, 0.5};
    EXPECT_EQ(nux_ray_box_clip(P4, D, &box, 3, eps, &lo, &hi), 1);
    // Diagonal ray missing a corner.
    const double P5[3] = {-1, 3.5, 0.5}, D5[3] = {std::sqrt(0.5), -std::sqrt(0.5), 0};
    EXPECT_EQ(nux_ray_box_clip(P5, D5, &box, 3, eps, &lo, &hi), 0);
    // A zero direction leaves every bound missing.
    const double Z[3] = {0, 0, 0}, P6[3] = {0.5, 0.5, 0.5};
    EXPECT_EQ(nux_ray_box_clip(P6, Z, &box, 3, eps, &lo, &hi), -1);
}

} // namespace
