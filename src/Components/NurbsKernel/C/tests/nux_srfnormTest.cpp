// Normals (limit normals at poles, faces), normal and principal
// curvatures, the direction solvers of the tangent plane and curves on
// surfaces, on shapes whose curvature is known in closed form.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_tanpl.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_errTestUtil.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

const double srfnorm_h = std::sqrt(0.5);

// Quarter-circle control points and weights (radius 1, first quadrant).
const double srfnorm_qc[3][2] = {{1, 0}, {1, 1}, {0, 1}};
const double srfnorm_qw[3] = {1, srfnorm_h, 1};

// An octant of the sphere of radius r about the origin: u turns about z,
// v climbs from the equator (v = 0) to the north pole (v = 1).
NUX_SURFACE *srfnorm_octant(double r)
{
    return grid_surface(2, 2, 1, 1, 3, {0, 0, 1, 1}, {0, 0, 1, 1}, 1, [r](int i, int j, double *P) {
        P[0] = r * srfnorm_qc[j][0] * srfnorm_qc[i][0];
        P[1] = r * srfnorm_qc[j][0] * srfnorm_qc[i][1];
        P[2] = r * srfnorm_qc[j][1];
        P[3] = srfnorm_qw[i] * srfnorm_qw[j];
    });
}

// A quarter of the cylinder of radius r about z, height 0..1.
NUX_SURFACE *srfnorm_cylinder(double r)
{
    return grid_surface(2, 1, 1, 1, 3, {0, 0, 1, 1}, {0, 1}, 1, [r](int i, int j, double *P) {
        P[0] = r * srfnorm_qc[i][0];
        P[1] = r * srfnorm_qc[i][1];
        P[2] = j;
        P[3] = srfnorm_qw[i];
    });
}

// z = xy over [-1, 1]^2, as a bilinear patch.
NUX_SURFACE *srfnorm_saddle()
{
    return grid_surface(1, 1, 1, 1, 3, {-1, 1}, {-1, 1}, 0, [](int i, int j, double *P) {
        P[0] = i ? 1.0 : -1.0;
        P[1] = j ? 1.0 : -1.0;
        P[2] = P[0] * P[1];
    });
}

double srfnorm_dot(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

class NuxSrfNorm : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfNorm, IntersectionAndParameterDirections)
{
    const double z[3] = {0, 0, 1}, mz[3] = {0, 0, -1}, x[3] = {1, 0, 0};
    double T[3];
    EXPECT_EQ(nux_set_ssx_dir(z, z, T), 1);
    EXPECT_EQ(srfnorm_dot(T, T), 0.0);
    EXPECT_EQ(nux_set_ssx_dir(z, mz, T), -1);
    EXPECT_EQ(nux_set_ssx_dir(z, x, T), 0);
    EXPECT_NEAR(T[1], 1.0, 1e-15);

    ErrorCapture cap;
    const double Su[3] = {1, 0, 0}, Sv[3] = {0, 1, 0}, Sv2[3] = {0, 2, 0}, zero[3] = {0, 0, 0};
    double duv[2];
    int err = -1;
    nux_set_ssx_pdir(Su, Su, Sv, duv, &err); // snapped exactly
    EXPECT_EQ(err, 0);
    EXPECT_EQ(duv[0], 1.0);
    EXPECT_EQ(duv[1], 0.0);
    const double T2[3] = {3, 4, 0};
    nux_set_ssx_pdir(T2, Su, Sv2, duv, &err); // 3 Su + 2 Sv, made unit
    EXPECT_EQ(err, 0);
    EXPECT_NEAR(duv[0], 3 / std::sqrt(13.0), 1e-15);
    EXPECT_NEAR(duv[1], 2 / std::sqrt(13.0), 1e-15);
    nux_set_ssx_pdir(T2, zero, Sv, duv, &err); // only v moves
    EXPECT_EQ(err, 0);
    EXPECT_EQ(duv[0], 0.0);
    EXPECT_EQ(duv[1], 1.0);
    nux_set_ssx_pdir(T2, zero, zero, duv, &err);
    EXPECT_EQ(err, 2);
    nux_set_ssx_pdir(T2, Su, Su, duv, &err);
    EXPECT_EQ(err, 3);
    EXPECT_EQ(cap.args[0], 5241);
    EXPECT_EQ(cap.args[1], 3);
    EXPECT_EQ(cap.args[2], 904);
}

TEST_F(NuxSrfNorm, DirectionSolversFindUnitRoots)
{
    // Every returned direction is unit and a root of its equation, over
    // random forms and the special cases of zero coefficients.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> U(-2, 2);
    std::vector<std::array<double, 3>> cases = {{0, 1, 0}, {0, 1, 2},  {0, -1, 2}, {0, 1, -2}, {0, -1, -2},
                                                {1, 1, 0}, {-1, 1, 0}, {1, 2, 4},  {4, 2, 1},  {1, 0, -1}};
    for (int i = 0; i < 200; ++i)
        cases.push_back({U(rng), U(rng), U(rng)});
    int two = 0;
    for (const auto &c : cases) {
        const double L = c[0], M = c[1], N = c[2];
        double d[2][2];
        int code = -1;
        const int n = nux_set_asym_pdir(L, M, N, d[0], d[1], &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(n == 0, M * M - L * N < 0 || (L == 0 && M == 0 && N == 0)) << L << " " << M << " " << N;
        two += n == 2;
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(std::hypot(d[k][0], d[k][1]), 1.0, 1e-14);
            EXPECT_NEAR(L * d[k][0] * d[k][0] + 2 * M * d[k][0] * d[k][1] + N * d[k][1] * d[k][1], 0.0, 1e-12)
                << L << " " << M << " " << N;
        }
        if (n == 2) {
            EXPECT_GT(std::fabs(d[0][0] * d[1][1] - d[0][1] * d[1][0]), 1e-9);
        }
    }
    EXPECT_GT(two, 50);

    for (int i = 0; i < 200; ++i) {
        // A positive definite first form and any second one.
        const double a = U(rng), b = U(rng), c = U(rng);
        const double E = 1 + a * a, F = a * b, G = 1 + b * b + c * c;
        const double L = U(rng), M = i % 3 ? U(rng) : 0.0, N = i % 5 ? U(rng) : L * G / E;
        double d[2][2];
        int code = -1;
        const int n = nux_set_princ_pdir(E, F, G, L, M, N, d[0], d[1], &code);
        EXPECT_EQ(code, 0);
        ASSERT_GE(n, 1);
        const double qa = E * M - F * L, qb = E * N - G * L, qc = F * N - G * M;
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(std::hypot(d[k][0], d[k][1]), 1.0, 1e-14);
            EXPECT_NEAR(qa * d[k][0] * d[k][0] + qb * d[k][0] * d[k][1] + qc * d[k][1] * d[k][1], 0.0, 1e-11);
        }
    }
    // The umbilic: the parameter lines themselves.
    double d1[2], d2[2];
    int code;
    EXPECT_EQ(nux_set_princ_pdir(4, 0, 4, 2, 0, 2, d1, d2, &code), 2);
    EXPECT_EQ(d1[0], 1.0);
    EXPECT_EQ(d2[1], 1.0);
}

// The space directions of the tangent plane are the general unit vectors
// of du Su + dv Sv for the (du, dv) it reports, bit for bit, on elliptic,
// hyperbolic and mixed points.
TEST_F(NuxSrfNorm, SpaceDirectionsAreTheUnitImagesOfTheParameterDirections)
{
    HeldSrf bump(grid_surface(3, 3, 3, 2, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i + 0.1 * j;
        P[1] = j;
        P[2] = 0.4 * std::sin(1.3 * i) * std::cos(0.9 * j) + 0.05 * i * j;
    }));
    HeldSrf sphere(srfnorm_octant(2.0)), saddle(srfnorm_saddle());
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> T(0.02, 0.98);
    int principal = 0, asymptotic = 0;
    // Two principal directions are written on elliptic and hyperbolic
    // points only.
    for (NUX_SURFACE *s : {bump.s, sphere.s, saddle.s}) {
        double d[4];
        srf_domain(s, d);
        for (int n = 0; n < 60; ++n) {
            double uv[2] = {d[0] + T(rng) * (d[2] - d[0]), d[1] + T(rng) * (d[3] - d[1])};
            double P[3], Su[3], Sv[3], N[3], k[2], pd[6], pduv[4], ad[6], aduv[4];
            nux_set_srf_uv(s, &uv[0], &uv[1]);
            NUX_SRFDAT sd;
            nux_set_srfdat(s, uv, P, Su, Sv, N, nullptr, nullptr, &sd);
            int st = -1;
            const int type = nux_set_tan_pl(&sd, nullptr, k, pd, pduv, ad, aduv, &st);
            ASSERT_EQ(st, 0);
            const auto expect_image = [&](const double *duv, const double *got) {
                double S[3], U[3];
                for (int c = 0; c < 3; ++c)
                    S[c] = duv[0] * Su[c] + duv[1] * Sv[c];
                ASSERT_EQ(nux_V_unit_eps(S, U, 3, NUX_tol_mach), 1);
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(got[c], U[c]) << "component " << c << " at " << uv[0] << ", " << uv[1];
            };
            if (type != 0)
                for (int i = 0; i < 2; ++i) {
                    expect_image(pduv + 2 * i, pd + 3 * i);
                    ++principal;
                }
            if (type == -1)
                for (int i = 0; i < 2; ++i) {
                    expect_image(aduv + 2 * i, ad + 3 * i);
                    ++asymptotic;
                }
        }
    }
    EXPECT_GT(principal, 200);
    EXPECT_GT(asymptotic, 0);
}

TEST_F(NuxSrfNorm, PrincipalCurvaturesClassifyPoints)
{
    struct Case {
        const char *name;
        NUX_SURFACE *s;
        double u, v;
        int type;
        double kmin, kmax; // closed-form magnitudes
    } cases[] = {
        {"sphere", srfnorm_octant(2.0), 0.3, 0.6, 1, 0.5, 0.5},
        {"cylinder", srfnorm_cylinder(0.5), 0.4, 0.5, 0, 0.0, 2.0},
        {"saddle", srfnorm_saddle(), 0.0, 0.0, -1, 1.0, 1.0},
    };
    for (Case &c : cases) {
        HeldSrf held(c.s);
        double k[2], dir[6], pdir[4], adir[6], apdir[4];
        int err = -1;
        EXPECT_EQ(nux_curva_srf(c.s, c.u, c.v, k, dir, pdir, adir, apdir, &err), c.type) << c.name;
        EXPECT_EQ(err, 0);
        const double lo = std::fmin(std::fabs(k[0]), std::fabs(k[1])), hi = std::fmax(std::fabs(k[0]), std::fabs(k[1]));
        EXPECT_NEAR(lo, c.kmin, 1e-9) << c.name;
        EXPECT_NEAR(hi, c.kmax, 1e-9) << c.name;
        if (c.kmin == 0.0) {
            EXPECT_TRUE(k[0] == 0.0 || k[1] == 0.0) << "a flat direction is exactly 0";
        }
        EXPECT_NEAR(srfnorm_dot(dir, dir), 1.0, 1e-12);
        if (c.type == -1) { // z = xy: the axes are asymptotic
            EXPECT_NEAR(std::fabs(apdir[0] * apdir[3] - apdir[1] * apdir[2]), 1.0, 1e-12);
            EXPECT_NEAR(std::fabs(apdir[0]) + std::fabs(apdir[1]), 1.0, 1e-12);
        }
        // Leaving outputs out changes no answer, bit for bit.
        double k2[2], dir2[6];
        int err2 = -1;
        EXPECT_EQ(nux_curva_srf(c.s, c.u, c.v, k2, dir2, nullptr, nullptr, nullptr, &err2), c.type) << c.name;
        EXPECT_EQ(err2, err) << c.name;
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(k2[i], k[i]) << c.name;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(dir2[i], dir[i]) << c.name;
    }
    int err = -1;
    EXPECT_EQ(nux_curva_srf(nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &err), 0);
    EXPECT_EQ(err, 0);
}

// Directions nobody asked for are not made, but their failures still
// count: on nets squeezed in one direction (down to a stretch below the
// length floor) the answer, its error code and the curvatures are those
// of a call that asks for everything.
TEST_F(NuxSrfNorm, AnswersDoNotDependOnTheOutputsAskedFor)
{
    int failures = 0, answers = 0;
    for (double squeeze : {1.0, 1e-9, 1e-14, 1e-17}) {
        HeldSrf s(grid_surface(3, 3, 2, 2, 3, {}, {}, 0, [squeeze](int i, int j, double *P) {
            P[0] = squeeze * (i + 0.3 * j);
            P[1] = 1e3 * j;
            P[2] = squeeze * (0.5 * (i - 2) * (j - 2) + 0.2 * std::sin(1.1 * i)) + 0.3 * std::sin(0.7 * j);
        }));
        double d[4];
        srf_domain(s.s, d);
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j) {
                const double u = d[0] + i / 8.0 * (d[2] - d[0]), v = d[1] + j / 8.0 * (d[3] - d[1]);
                double k[2] = {7, 7}, dir[6], pdir[4], adir[6], apdir[4];
                int err = -1;
                const int all = nux_curva_srf(s.s, u, v, k, dir, pdir, adir, apdir, &err);
                double k2[2] = {7, 7};
                int err2 = -1;
                const int some = nux_curva_srf(s.s, u, v, k2, nullptr, nullptr, nullptr, nullptr, &err2);
                EXPECT_EQ(some, all) << squeeze << " at " << i << "," << j;
                EXPECT_EQ(err2, err) << squeeze << " at " << i << "," << j;
                if (err == 0) {
                    ++answers;
                    EXPECT_EQ(k2[0], k[0]);
                    EXPECT_EQ(k2[1], k[1]);
                } else {
                    ++failures;
                }
            }
    }
    // Both roads are taken: plain points and points whose partials fail.
    EXPECT_GT(answers, 0);
    EXPECT_GT(failures, 0);
}

// Every point of a sphere is an umbilic, whatever the rounding of its
// fundamental forms: on a 19 x 19 grid over an octant (rational, not
// recognised as analytic) and on a large sphere all points are elliptic
// with both curvatures 1/r.
TEST_F(NuxSrfNorm, EverySpherePointIsAnEllipticUmbilic)
{
    for (double r : {2.0, 350.0}) {
        HeldSrf s(srfnorm_octant(r));
        for (int i = 1; i < 20; ++i)
            for (int j = 1; j < 20; ++j) {
                double k[2], dir[6];
                int err = -1;
                ASSERT_EQ(nux_curva_srf(s.s, i / 20.0, j / 20.0, k, dir, nullptr, nullptr, nullptr, &err), 1)
                    << r << " at " << i << "," << j;
                EXPECT_EQ(err, 0);
                EXPECT_NEAR(std::fabs(k[0]), 1.0 / r, 1e-9 / r);
                EXPECT_NEAR(std::fabs(k[1]), 1.0 / r, 1e-9 / r);
            }
    }
}

TEST_F(NuxSrfNorm, NormalCurvatureAlongDirectionsAndSections)
{
    HeldSrf s(srfnorm_octant(2.0));
    double P[6][3];
    NUX_SNODE g[6];
    NUX_SNODE *tri = nux_set_sp2(&g[0], &g[1], &g[2], &g[3], &g[4], &g[5], P[0], P[1], P[2], P[3], P[4], P[5]);
    double u = 0.35, v = 0.4;
    nux_eval_srf(&u, &v, 2, 2, s.s, tri);
    double n[3];
    nux_V_AxB(P[1], P[2], n);
    const double sign = srfnorm_dot(n, P[0]) > 0 ? -1.0 : 1.0; // outward normal: negative
    for (double a : {0.0, 0.7, 1.9, 3.0}) {
        double kappa = 9;
        int err = -1;
        nux_curva_srf_pdir(std::cos(a), std::sin(a), 0, tri, &kappa, &err);
        EXPECT_EQ(err, 0);
        EXPECT_NEAR(kappa, 0.5 * sign, 1e-12) << a;
        nux_curva_srf_pdir(std::cos(a), std::sin(a), 1, tri, &kappa, &err);
        EXPECT_NEAR(kappa, -0.5 * sign, 1e-12) << a;
    }
    ErrorCapture cap;
    double kappa = 9;
    int err = 0;
    nux_curva_srf_pdir(0, 0, 0, tri, &kappa, &err);
    EXPECT_EQ(err, 2);
    EXPECT_EQ(kappa, 0.0);
    EXPECT_EQ(cap.args[0], 4245);
    EXPECT_EQ(cap.args[1], 2);

    // Any plane containing the normal cuts a great circle.
    for (const double *D : {P[1], P[2]}) {
        kappa = 0;
        err = 0;
        nux_curva_srf_ns(0.35, 0.4, D, 0, 0, s.s, &kappa, &err);
        EXPECT_EQ(err, 0);
        EXPECT_NEAR(std::fabs(kappa), 0.5, 1e-12);
    }
}

TEST_F(NuxSrfNorm, LimitNormalAtAPole)
{
    HeldSrf s(srfnorm_octant(1.0));
    ASSERT_EQ(nux_set_poleuv(s.s), 0);
    ASSERT_EQ(s->polev, 2);
    double S[3], N[3];
    for (double u : {0.0, 0.5, 1.0}) {
        const int r = nux_eval_srf_0_n(u, 1.0, s.s, S, N);
        EXPECT_GE(r, 0) << u;
        EXPECT_NEAR(std::fabs(N[2]), 1.0, 1e-9) << u;
        double M[3];
        nux_eval_srf_n(u, 1.0 - 1e-6, s.s, M); // the limit of nearby normals
        EXPECT_GT(srfnorm_dot(M, N), 0.999) << u;
    }
    s->polev = 0;
    EXPECT_EQ(nux_eval_srf_0_n(0.5, 1.0, s.s, S, N), -1);
    EXPECT_EQ(srfnorm_dot(N, N), 0.0);
    // Away from the pole the normal is the radius.
    EXPECT_EQ(nux_eval_srf_norm_mid(s.s, S, N), 0);
    EXPECT_NEAR(std::fabs(srfnorm_dot(S, N)), 1.0, 1e-12);
    EXPECT_EQ(nux_eval_srf_n(0.5, 0.5, nullptr, N), -1);
}

// A derivative counts as vanished against the surface's own size (its box
// diagonal): on a large sphere a pole's Su of 1e-13 is nothing, and the
// normal is the limit one whatever direction that Su has.
TEST_F(NuxSrfNorm, LimitNormalsMeasureDerivativesAgainstTheSurfaceSize)
{
    HeldSrf s(srfnorm_octant(1000.0));
    ASSERT_EQ(nux_set_poleuv(s.s), 0);
    ASSERT_EQ(s->polev, 2);
    ASSERT_NE(nux_box(s.s), nullptr);
    double P[3], Su[3], Sv[3], N[3];
    ASSERT_GE(nux_eval2_1(0.5, 1.0, s.s, P, Su, Sv), 0);
    const double tiny[3] = {1e-13, 0.0, 1e-13};
    EXPECT_GE(nux_srf_unit_normal(0.5, 1.0, tiny, Sv, nullptr, s.s, N), 0);
    EXPECT_NEAR(std::fabs(N[2]), 1.0, 1e-9);
    // On the unit sphere the same Su is a derivative: its cross product.
    HeldSrf unit(srfnorm_octant(1.0));
    ASSERT_EQ(nux_set_poleuv(unit.s), 0);
    ASSERT_NE(nux_box(unit.s), nullptr);
    ASSERT_GE(nux_eval2_1(0.5, 1.0, unit.s, P, Su, Sv), 0);
    nux_srf_unit_normal(0.5, 1.0, tiny, Sv, nullptr, unit.s, N);
    EXPECT_LT(std::fabs(N[2]), 0.9);
}

TEST_F(NuxSrfNorm, FaceNormalsFollowTheFlipFlag)
{
    HeldSrf s(srfnorm_saddle());
    NUX_FACE f{};
    f.id = NUX_FACE_ID;
    f.srf = s.s;
    double N0[3], N1[3], S[3];
    ASSERT_EQ(nux_eval_srf_0_n(0.2, 0.3, s.s, S, N0), 0);
    f.flipnorm = 1;
    ASSERT_EQ(nux_eval_face_0_n(0.2, 0.3, &f, S, N1), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(N1[i], -N0[i]);
    double P[6][3];
    NUX_SNODE g[6];
    NUX_SNODE *tri = nux_set_sp2(&g[0], &g[1], &g[2], &g[3], &g[4], &g[5], P[0], P[1], P[2], P[3], P[4], P[5]);
    EXPECT_EQ(nux_eval_face_2n(0.2, 0.3, &f, tri, N1), 1);
    EXPECT_NEAR(N1[0], -N0[0], 1e-15);
    EXPECT_EQ(P[4][2], 1.0); // Suv of z = xy
    EXPECT_EQ(nux_eval_face_1_n(0, 0, nullptr, S, nullptr, nullptr, N1), -1);
    EXPECT_EQ(nux_eval_face_2n(0, 0, nullptr, tri, N1), 0);

    // A surface point record: orders (1, 1) into its own triangle.
    double uv[2] = {0.5, -0.5}, Q[3], Su[3], Sv[3], N[3];
    NUX_SNODE h[3];
    NUX_SRFDAT sd;
    nux_set_srfdat(s.s, uv, Q, Su, Sv, N, nux_set_sp1(&h[0], &h[1], &h[2], Q, Su, Sv), nullptr, &sd);
    EXPECT_EQ(nux_eval_srfd_spsp(&sd), 1);
    EXPECT_NEAR(Q[2], -0.25, 1e-15);
    EXPECT_NEAR(srfnorm_dot(N, Su), 0.0, 1e-15);
    EXPECT_NEAR(srfnorm_dot(N, N), 1.0, 1e-15);
}

TEST_F(NuxSrfNorm, CurveOnSurfaceChainRule)
{
    // S = (u, v, uv) on [0, 1]^2 and (u, v) = (t, t^2): C = (t, t^2, t^3).
    HeldSrf s(grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = i * j;
    }));
    NUX_SPLINE *c = nux_Bez_get(2, 0, 0, 2);
    const double cp[3][2] = {{0, 0}, {0.5, 0}, {1, 1}};
    NUX_CNODE *n = c->node0;
    for (int k = 0; k < 3; ++k, n = n->next) {
        n->Pw[0] = cp[k][0];
        n->Pw[1] = cp[k][1];
    }
    const double t = 0.5;
    double C0[3], C1[3], C2[3];
    double *out[3] = {C0, C1, C2};
    EXPECT_EQ(nux_eval_bs_srf(t, c, s.s, 2, 0, out), 0);
    const double want[3][3] = {{t, t * t, t * t * t}, {1, 2 * t, 3 * t * t}, {0, 2, 6 * t}};
    for (int k = 0; k < 3; ++k)
        for (int d = 0; d < 3; ++d)
            EXPECT_NEAR(out[k][d], want[k][d], 1e-14) << k << " " << d;
    double *only[3] = {nullptr, C1, nullptr};
    EXPECT_EQ(nux_eval_bs_srf(t, c, s.s, 1, -1, only), 0);
    EXPECT_NEAR(C1[2], 0.75, 1e-14);
    EXPECT_EQ(nux_eval_bs_srf(t, c, s.s, 3, 0, out), -1);
    nux_Bez_ret(&c);
}

TEST_F(NuxSrfNorm, PointListsIntoParametersAcrossTheSeam)
{
    // Points circling a closed cylinder twice, and one off it.
    const double A[3] = {0, 0, 0}, B[3] = {0, 0, 2};
    int st = 0;
    nuxtest::HeldSrf cyl(nux_srf_cyl(A, B, 1.0, &st));
    ASSERT_NE(cyl.s, nullptr);
    ASSERT_GT(cyl->formu, 0);
    NUX_CP_LIST *l = nux_bld_cpl(nullptr, nullptr, 0, 3);
    const int n = 18;
    for (int i = 0; i < n; ++i) {
        const double a = 4.0 * M_PI * i / n, P[3] = {std::cos(a), std::sin(a), 0.5 + 0.05 * i};
        nux_cpl_app_pt(l, P, 3);
    }
    const double off[3] = {3, 0, 1};
    nux_cpl_app_pt(l, off, 3);
    int failed = -1, flag = -1;
    nux_pt_on_srf_cpl(cyl.s, l, &failed, &flag);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(flag, 0);
    double d[4];
    nuxtest::srf_domain(cyl.s, d);
    double prev = -1e300;
    int i = 0;
    for (NUX_CPOINT *p = l->cp1; p && i < n; p = p->next, ++i) {
        EXPECT_GT(p->P[0], prev) << i; // keeps increasing past the seam
        EXPECT_EQ(p->P[2], 0.0);
        double S[3];
        nux_eval_srf_0(p->P[0] - (p->P[0] > d[2] ? d[2] - d[0] : 0.0), p->P[1], cyl.s, S);
        const double a = 4.0 * M_PI * i / n;
        EXPECT_NEAR(S[0], std::cos(a), 1e-6);
        EXPECT_NEAR(S[1], std::sin(a), 1e-6);
        prev = p->P[0];
    }
    EXPECT_GT(prev, d[2]);
    EXPECT_EQ(l->cpn->P[0], 3.0); // the point off the surface is left alone
    nux_delete(&l);
}
