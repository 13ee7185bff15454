// Trimming edges of spheres: latitude circles with exact parameter-space
// lines, a whole circle inside both faces taking one new vertex id, spheres
// apart, and a sphere touching a coaxial cylinder along a circle.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/ffx/nux_ffxsph.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "nux_ffxTestUtil.h"

namespace {

using namespace nux_ffxtestutil;

struct NuxFfxsphTest : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Sphere of radius 2 about the origin, poles on the x axis.
NUX_FACE *ffxsphtest_sphere(double r = 2.0, double cx = 0.0)
{
    const double C[3] = {cx, 0, 0};
    int st = 0;
    return nux_face_srf(nux_srf_sph(C, r, &st));
}

// Points of the record's 3D edge lie on the circle about c (axis ax) of
// radius r.
void ffxsphtest_on_circle(NUX_TEDL *r, const double *c, const double *ax, double rad)
{
    NUX_CURVE *e = static_cast<NUX_CURVE *>(r->te->edge);
    double dom[2], Q[3];
    ASSERT_EQ(nux_domain(e, dom), 0);
    for (int i = 0; i <= 12; ++i) {
        ASSERT_GE(nux_eval1_0(dom[0] + i * (dom[1] - dom[0]) / 12, e, Q), 0);
        const double w[3] = {Q[0] - c[0], Q[1] - c[1], Q[2] - c[2]};
        const double h = w[0] * ax[0] + w[1] * ax[1] + w[2] * ax[2];
        EXPECT_NEAR(h, 0.0, 1e-9) << i;
        EXPECT_NEAR(std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2] - h * h), rad, 1e-9) << i;
    }
}

TEST_F(NuxFfxsphTest, EquatorThroughTheSeamIsALatitude)
{
    NUX_FACE *sph = ffxsphtest_sphere();
    ASSERT_NE(sph, nullptr);
    const double O[3] = {0, -3, -3}, Y[3] = {0, 6, 0}, Z[3] = {0, 0, 6};
    NUX_FACE *cut = ffxtu_plane(O, Y, Z); // x = 0, through the centre across the poles' axis
    NUX_SURFACE *s = ffxtu_srf(sph);
    double dom[4];
    ASSERT_EQ(nux_domain(s, dom), 0);
    // Where the equator meets the seam: the seam meridian's point at x = 0.
    double P[3] = {0, 0, 0};
    for (int dir = 0; dir < 2; ++dir) {
        double uv[2] = {0.5 * (dom[0] + dom[2]), 0.5 * (dom[1] + dom[3])};
        uv[dir] = dom[dir];
        double Q[3];
        ASSERT_GE(nux_eval2_0(uv[0], uv[1], s, Q), 0);
        if (std::fabs(Q[0]) < 1e-9)
            std::copy(Q, Q + 3, P);
    }
    ASSERT_NEAR(std::hypot(P[1], P[2]), 2.0, 1e-9);
    FfxtuPair p(sph, cut);
    p.add(P, -2, 4);
    p.add(P, 2, 4);
    int counter = 10, st = 0;
    NUX_TEDL *la = nullptr, *lb = nullptr;
    nux_te_sph_pln(&counter, p.pair(), 1e-6, &la, &lb, &st);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(ffxtu_len(la), 1);
    ASSERT_EQ(ffxtu_len(lb), 1);
    EXPECT_EQ(counter, 10); // a boundary vertex: no new id
    EXPECT_EQ(la->V_id0, 4);
    EXPECT_EQ(la->V_id1, 4);
    const double c[3] = {0, 0, 0}, ax[3] = {1, 0, 0};
    ffxsphtest_on_circle(la, c, ax, 2.0);
    // On the sphere the latitude is a straight uv line, exact.
    EXPECT_EQ(la->te->pe_tol, 0.0);
    ffxtu_pcurve_on(la, s, 1e-9);
    ffxtu_pcurve_on(lb, ffxtu_srf(cut), 1e-9);
    nux_db_tedl(&la);
    nux_db_tedl(&lb);
    nux_delete(&sph);
    nux_delete(&cut);
}

TEST_F(NuxFfxsphTest, WholeCircleInsideBothFacesTakesOneNewVertex)
{
    NUX_FACE *sph = ffxsphtest_sphere();
    NUX_SURFACE *s = ffxtu_srf(sph);
    double dom[4], Ps[3];
    ASSERT_EQ(nux_domain(s, dom), 0);
    // A cap around the point opposite the seam at the equator stays clear
    // of every boundary of the sphere face.
    const int run = std::fabs(dom[2] - dom[0]) > std::fabs(dom[3] - dom[1]) ? 0 : 1;
    double uv[2] = {0.5 * (dom[0] + dom[2]), 0.5 * (dom[1] + dom[3])};
    uv[run] = dom[run];
    ASSERT_GE(nux_eval2_0(uv[0], uv[1], s, Ps), 0);
    const double l = std::sqrt(Ps[0] * Ps[0] + Ps[1] * Ps[1] + Ps[2] * Ps[2]);
    const double m[3] = {-Ps[0] / l, -Ps[1] / l, -Ps[2] / l}; // away from the seam
    // Plane at distance 1 along m: circle of radius sqrt(3) about m.
    double U[3] = {m[1] - m[2], m[2] - m[0], m[0] - m[1]};
    const double lu = std::sqrt(U[0] * U[0] + U[1] * U[1] + U[2] * U[2]);
    for (double &x : U)
        x *= 6.0 / lu;
    double V[3] = {m[1] * U[2] - m[2] * U[1], m[2] * U[0] - m[0] * U[2], m[0] * U[1] - m[1] * U[0]};
    const double O[3] = {m[0] - 0.5 * (U[0] + V[0]), m[1] - 0.5 * (U[1] + V[1]), m[2] - 0.5 * (U[2] + V[2])};
    NUX_FACE *cut = ffxtu_plane(O, U, V);
    int counter = 10, st = 0;
    NUX_TEDL *la = nullptr, *lb = nullptr;
    NUX_FAFBXD *pair = nux_bld_fAfBxd(nullptr, sph, cut, nullptr);
    nux_te_sph_pln(&counter, pair, 1e-6, &la, &lb, &st);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(ffxtu_len(la), 1);
    ASSERT_EQ(ffxtu_len(lb), 1);
    EXPECT_EQ(counter, 11);
    for (NUX_TEDL *r : {la, lb}) {
        EXPECT_EQ(r->V_id0, 11);
        EXPECT_EQ(r->V_id1, 11);
        EXPECT_EQ(r->lhs, 1);
        EXPECT_EQ(r->rhs, -1);
        EXPECT_EQ(r->ff_tan0, 0);
    }
    ffxsphtest_on_circle(la, m, m, std::sqrt(3.0));
    ffxtu_pcurve_on(la, s, 1e-5);
    ffxtu_pcurve_on(lb, ffxtu_srf(cut), 1e-9);
    double S[3], E[3];
    ffxtu_ends(la, S, E);
    EXPECT_NEAR(std::hypot(S[0] - E[0], std::hypot(S[1] - E[1], S[2] - E[2])), 0.0, 1e-9);
    nux_db_tedl(&la);
    nux_db_tedl(&lb);
    nux_db_fAfBxd(&pair);
    nux_delete(&sph);
    nux_delete(&cut);
}

TEST_F(NuxFfxsphTest, SpheresApartGiveNothing)
{
    NUX_FACE *a = ffxsphtest_sphere(1.0, 0.0), *b = ffxsphtest_sphere(1.0, 3.0);
    NUX_FAFBXD *pair = nux_bld_fAfBxd(nullptr, a, b, nullptr);
    int counter = 0, st = 0;
    NUX_TEDL *la = nullptr, *lb = nullptr;
    nux_te_sph_sph(&counter, pair, 1e-6, &la, &lb, &st);
    EXPECT_EQ(la, nullptr);
    EXPECT_EQ(lb, nullptr);
    EXPECT_EQ(counter, 0);
    nux_db_fAfBxd(&pair);
    nux_delete(&a);
    nux_delete(&b);
}

TEST_F(NuxFfxsphTest, OverlappingSpheresMeetInACircle)
{
    // Radius 2 about 0 and about (2, 0, 0): the circle x = 1, radius sqrt 3.
    NUX_FACE *a = ffxsphtest_sphere(2.0, 0.0), *b = ffxsphtest_sphere(2.0, 2.0);
    NUX_FAFBXD *pair = nux_bld_fAfBxd(nullptr, a, b, nullptr);
    int counter = 0, st = 0;
    NUX_TEDL *la = nullptr, *lb = nullptr;
    nux_te_sph_sph(&counter, pair, 1e-6, &la, &lb, &st);
    EXPECT_EQ(st, 0);
    // No boundary points were filed: the whole circle, a latitude of both.
    ASSERT_EQ(ffxtu_len(la), 1);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(la->te->pe_tol, 1e-6); // a whole circle's pcurves are pulled back
    {
        const double c[3] = {1, 0, 0}, ax[3] = {1, 0, 0};
        ffxsphtest_on_circle(la, c, ax, std::sqrt(3.0));
        ffxtu_pcurve_on(la, ffxtu_srf(a), 1e-5);
        ffxtu_pcurve_on(lb, ffxtu_srf(b), 1e-5);
    }
    nux_db_tedl(&la);
    nux_db_tedl(&lb);
    nux_db_fAfBxd(&pair);
    nux_delete(&a);
    nux_delete(&b);
}

TEST_F(NuxFfxsphTest, SphereInsideACoaxialCylinderTouchesAlongTheEquator)
{
    NUX_FACE *sph = ffxsphtest_sphere(1.0, 0.0);
    const double A0[3] = {-2, 0, 0}, A1[3] = {2, 0, 0};
    int st = 0;
    NUX_FACE *cyl = nux_face_srf(nux_srf_cyl(A0, A1, 1.0, &st));
    ASSERT_NE(cyl, nullptr);
    NUX_SURFACE *s = ffxtu_srf(sph);
    double dom[4];
    ASSERT_EQ(nux_domain(s, dom), 0);
    double P[3] = {9, 9, 9};
    for (int dir = 0; dir < 2; ++dir) {
        double uv[2] = {0.5 * (dom[0] + dom[2]), 0.5 * (dom[1] + dom[3])};
        uv[dir] = dom[dir];
        double Q[3];
        ASSERT_GE(nux_eval2_0(uv[0], uv[1], s, Q), 0);
        if (std::fabs(Q[0]) < 1e-9)
            std::copy(Q, Q + 3, P);
    }
    ASSERT_NEAR(P[0], 0.0, 1e-9);
    // The faces are tangent here: the datum runs along the circle.
    FfxtuPair p(sph, cyl);
    const double T[3] = {0, -P[2], P[1]};
    for (int i = 0; i < 2; ++i) {
        double uv[2][2] = {{0, 0}, {0, 0}};
        int err = 0;
        ASSERT_TRUE(nux_pt_on_srf(s, P, &uv[0][0], &uv[0][1], 1e-7, &err));
        ASSERT_TRUE(nux_pt_on_srf(ffxtu_srf(cyl), P, &uv[1][0], &uv[1][1], 1e-7, &err));
        double duv[2][2];
        for (int f = 0; f < 2; ++f) {
            const double h = 1e-6, Q[3] = {P[0] + h * T[0], P[1] + h * T[1], P[2] + h * T[2]};
            double u = uv[f][0], v = uv[f][1];
            nux_pt_on_srf(f ? ffxtu_srf(cyl) : s, Q, &u, &v, 1e-5, &err);
            duv[f][0] = (u - uv[f][0]) / h;
            duv[f][1] = (v - uv[f][1]) / h;
        }
        NUX_FFXD *d = nux_bld_ffxd(nullptr, nullptr, nullptr, P, T, i ? 2 : -2, 1, uv[0], uv[1], duv[0], duv[1], 0, 0,
                                   nullptr, nullptr, 0, 0, 0, 0);
        nux_ffxd_set_vid(d, 0, 5);
        nux_ffxd_add(sph, cyl, d, p.h);
    }
    NUX_TEDL *la = nullptr, *lb = nullptr;
    EXPECT_EQ(nux_te_sph_cyl(p.pair(), 1e-6, &la, &lb, &st), 1);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(ffxtu_len(la), 1);
    EXPECT_EQ(std::abs(la->lhs), 2);
    EXPECT_EQ(la->lhs, la->rhs);
    EXPECT_EQ(lb->lhs, -1);
    EXPECT_EQ(lb->rhs, 1);
    const double c[3] = {0, 0, 0}, ax[3] = {1, 0, 0};
    ffxsphtest_on_circle(la, c, ax, 1.0);
    ffxtu_pcurve_on(lb, ffxtu_srf(cyl), 1e-9);
    nux_db_tedl(&la);
    nux_db_tedl(&lb);
    // Crossing a cylinder off its axis is left to the general road.
    const double B0[3] = {0, -2, 0.5}, B1[3] = {0, 2, 0.5};
    NUX_FACE *off = nux_face_srf(nux_srf_cyl(B0, B1, 0.7, &st));
    NUX_FAFBXD *pair = nux_bld_fAfBxd(nullptr, sph, off, nullptr);
    EXPECT_EQ(nux_te_sph_cyl(pair, 1e-6, &la, &lb, &st), 0);
    nux_db_fAfBxd(&pair);
    for (NUX_FACE *f : {sph, cyl, off})
        nux_delete(&f);
}

// Angles (about z, from +x) where the circle z = h, radius rho about the z
// axis crosses a seam of the surface: jumps of its projected uv.
std::vector<double> ffxsphtest_seam_angles(NUX_SURFACE *s, double h, double rho)
{
    std::vector<double> out;
    double dom[4];
    if (nux_domain(s, dom) != 0)
        return out;
    auto uv_at = [&](double a, double *uv) {
        const double P[3] = {rho * std::cos(a), rho * std::sin(a), h};
        int err = 0;
        uv[0] = uv[1] = 0.0;
        nux_pt_on_srf(s, P, &uv[0], &uv[1], 1e-7, &err);
    };
    auto jump = [&](const double *a, const double *b) {
        return std::fabs(a[0] - b[0]) > 0.5 * (dom[2] - dom[0]) || std::fabs(a[1] - b[1]) > 0.5 * (dom[3] - dom[1]);
    };
    const int n = 720;
    double prev[2];
    uv_at(0.0, prev);
    for (int i = 1; i <= n; ++i) {
        double lo = 6.283185307179586 * (i - 1) / n, hi = 6.283185307179586 * i / n, cur[2];
        uv_at(hi, cur);
        if (jump(prev, cur)) {
            double a[2], m[2];
            uv_at(lo, a);
            for (int it = 0; it < 60; ++it) {
                const double mid = 0.5 * (lo + hi);
                uv_at(mid, m);
                if (jump(a, m))
                    hi = mid;
                else {
                    lo = mid;
                    a[0] = m[0];
                    a[1] = m[1];
                }
            }
            out.push_back(0.5 * (lo + hi));
        }
        uv_at(6.283185307179586 * i / n, prev);
    }
    return out;
}

TEST_F(NuxFfxsphTest, SphereTangentToAConeAlongACircle)
{
    // Cone about z, apex at the origin, half-angle 45 degrees, z in [1, 2];
    // a sphere about (0, 0, 3) of radius 3 sin 45 touches it along the
    // circle z = 1.5 of radius 1.5.
    const double C0[3] = {0, 0, 1}, C1[3] = {0, 0, 2};
    int st = 0;
    NUX_FACE *cone = nux_face_srf(nux_srf_cne(C0, C1, 1.0, 2.0, &st));
    const double S0[3] = {0, 0, 3};
    NUX_FACE *ball = nux_face_srf(nux_srf_sph(S0, 3.0 * std::sqrt(0.5), &st));
    ASSERT_NE(cone, nullptr);
    ASSERT_NE(ball, nullptr);
    FfxtuPair p(ball, cone);
    // The faces' seams cut the circle: a vertex at each crossing.
    std::vector<double> cuts = ffxsphtest_seam_angles(ffxtu_srf(ball), 1.5, 1.5);
    for (double a : ffxsphtest_seam_angles(ffxtu_srf(cone), 1.5, 1.5))
        cuts.push_back(a);
    ASSERT_FALSE(cuts.empty());
    int vid = 20;
    for (double a : cuts) {
        const double P[3] = {1.5 * std::cos(a), 1.5 * std::sin(a), 1.5}, T[3] = {-std::sin(a), std::cos(a), 0};
        ++vid;
        for (int sense : {-2, 2}) {
            double uv[2][2] = {{0, 0}, {0, 0}}, zero[2] = {0, 0};
            int err = 0;
            nux_pt_on_srf(ffxtu_srf(ball), P, &uv[0][0], &uv[0][1], 1e-7, &err);
            nux_pt_on_srf(ffxtu_srf(cone), P, &uv[1][0], &uv[1][1], 1e-7, &err);
            NUX_FFXD *d = nux_bld_ffxd(nullptr, nullptr, nullptr, P, T, sense, 1, uv[0], uv[1], zero, zero, 0, 0,
                                       nullptr, nullptr, 0, 0, 0, 0);
            nux_ffxd_set_vid(d, 0, vid);
            nux_ffxd_add(ball, cone, d, p.h);
        }
    }
    int counter = 100;
    NUX_TEDL *la = nullptr, *lb = nullptr;
    EXPECT_EQ(nux_te_sph_cne(&counter, p.pair(), 1e-5, &la, &lb, &st), 1);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(counter, 100); // every end is a listed point
    ASSERT_GE(ffxtu_len(la), 1);
    EXPECT_EQ(ffxtu_len(la), ffxtu_len(lb));
    NUX_TEDL *r = la;
    do {
        NUX_CURVE *e = static_cast<NUX_CURVE *>(r->te->edge);
        double dom[2], Q[3];
        ASSERT_EQ(nux_domain(e, dom), 0);
        for (int i = 0; i <= 8; ++i) {
            ASSERT_GE(nux_eval1_0(dom[0] + i * (dom[1] - dom[0]) / 8, e, Q), 0);
            EXPECT_NEAR(std::hypot(Q[0], Q[1]), 1.5, 2e-5);
            EXPECT_NEAR(Q[2], 1.5, 2e-5);
        }
        EXPECT_GT(r->V_id0, 20);
        ffxtu_pcurve_on(r, ffxtu_srf(ball), 3e-5);
        r = r->next;
    } while (r != la);
    r = lb;
    do {
        ffxtu_pcurve_on(r, ffxtu_srf(cone), 3e-5);
        r = r->next;
    } while (r != lb);
    nux_db_tedl(&la);
    nux_db_tedl(&lb);
    // Off the axis, or not touching: left to the general intersection.
    for (double dx : {0.3, 0.0}) {
        const double S1[3] = {dx, 0, 3};
        NUX_FACE *other = nux_face_srf(nux_srf_sph(S1, dx == 0.0 ? 1.5 : 3.0 * std::sqrt(0.5), &st));
        NUX_FAFBXD *pair = nux_bld_fAfBxd(nullptr, other, cone, nullptr);
        la = lb = nullptr;
        EXPECT_EQ(nux_te_sph_cne(&counter, pair, 1e-5, &la, &lb, &st), 0) << dx;
        EXPECT_EQ(la, nullptr);
        nux_db_fAfBxd(&pair);
        nux_delete(&other);
    }
    nux_delete(&cone);
    nux_delete(&ball);
}

} // namespace
