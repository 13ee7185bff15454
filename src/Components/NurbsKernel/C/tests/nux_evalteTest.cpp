// Trimming-edge evaluation: each definition's point and derivatives, the
// matching of pedge parameters to the 3D curve's, the parameter-space
// outputs, and the failures (unknown definition, vanishing tangent).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_evalte.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tefxpred.h"
#include "nux_faceTestUtil.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

struct NuxEvalte : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A chain of four 3D points for the outputs.
struct EvalteTestChain {
    double P[4][3];
    NUX_CPOINT n[4];
    EvalteTestChain()
    {
        for (auto &p : P)
            p[0] = p[1] = p[2] = 77.0;
        nux_set_cpn(n, &P[0][0], 3, 3);
    }
};

// Square face [0, 4]^2 on the plane z = 0 (x = u, y = v); its first edge
// runs along v = 0 with the pedge over [0, 1].
struct EvalteTestFace {
    nuxfacetest::HeldFace face;
    NUX_TEDGE *te;
    EvalteTestFace()
        : face(nuxfacetest::face(nuxfacetest::plane(0, 4, 0, 4),
                                 nuxfacetest::polygon({0, 0, 4, 0, 4, 4, 0, 4}, 1), {}))
    {
        te = face->ob->te0;
    }
};

TEST_F(NuxEvalte, ExactCurveEvaluatesByDefaultWithMatchedFacePoints)
{
    EvalteTestFace F;
    // 3D curve over [0, 1], slightly above the plane: exact (e_tol 0).
    F.te->edge = nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 0.01, 2, 0.5, 0.01, 4, 0, 0.01}, 3, false);
    F.te->e_tol = 0.0;
    ASSERT_EQ(nux_def_tedge(F.te), 1);
    EvalteTestChain c;
    double uv[2] = {-1, -1}, pe = -1.0;
    int status = -1, err = -1;
    const double t = 0.25;
    EXPECT_GE(nux_eval_te(t, 2, F.te, 0, c.n, uv, nullptr, &pe, nullptr, &status, &err), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, 0);
    double P[3], D1[3], D2[3];
    nux_eval1_2(t, F.te->edge, P, D1, D2);
    EXPECT_LT(nuxtest::dist(c.P[0], P, 3), 1e-14);
    EXPECT_LT(nuxtest::dist(c.P[1], D1, 3), 1e-12);
    EXPECT_LT(nuxtest::dist(c.P[2], D2, 3), 1e-12);
    EXPECT_EQ(c.P[3][0], 77.0); // beyond nder: untouched
    // The face point is the closest point of the plane to the 3D point.
    EXPECT_NEAR(uv[0], P[0], 1e-9);
    EXPECT_NEAR(uv[1], P[1], 1e-9);
    // The pedge parameter sits in the 3D point's normal plane: the pedge
    // (4s, 0) meets it where (4s - x) 4 D1x + ... = 0.
    const double s_want = (P[0] * D1[0] + P[1] * D1[1]) / (4.0 * D1[0]);
    EXPECT_NEAR(pe, s_want, 1e-7);
}

TEST_F(NuxEvalte, PedgeThroughTheSurfaceByChainRuleAndReversed)
{
    const double C[3] = {0, 0, 0}, A1[3] = {0, 0, 5};
    int st = 0;
    NUX_SURFACE *cyl = nux_srf_cyl(C, A1, 2.0, &st);
    ASSERT_NE(cyl, nullptr);
    double d[4];
    nuxtest::srf_domain(cyl, d);
    // A curved pedge across the cylinder over [0, 2].
    NUX_SPLINE *pe = nuxtest::make_spline(
        2, {0, 0, 2, 2},
        {d[0] + 0.1 * (d[2] - d[0]), d[1] + 0.2 * (d[3] - d[1]), d[0] + 0.5 * (d[2] - d[0]),
         d[1] + 0.9 * (d[3] - d[1]), d[0] + 0.8 * (d[2] - d[0]), d[1] + 0.3 * (d[3] - d[1])},
        2, false);
    NUX_TEDGE *te = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0.0, 0, -1, 1, pe, 0.0, nullptr);
    NUX_BOUNDARY *b = nux_bld_bnd(nullptr, nullptr, nullptr, 1, te);
    nuxfacetest::HeldFace face(nux_bld_face(nullptr, nullptr, nullptr, cyl, 0, 0, b));
    auto S_of = [&](double s, double *out) {
        double uv[2];
        nux_eval1_0(s, pe, uv);
        nux_eval2_0(uv[0], uv[1], cyl, out);
    };
    for (int rev : {0, 1}) {
        te->revedge = rev;
        const double t = rev ? -0.7 : 0.7; // the pedge at 0.7 either way
        EvalteTestChain c;
        int status = 0, err = 0;
        ASSERT_GE(nux_eval_te(t, 2, te, 2, c.n, nullptr, nullptr, nullptr, nullptr, &status, &err), 0);
        double P[3], Pp[3], Pm[3];
        S_of(0.7, P);
        EXPECT_LT(nuxtest::dist(c.P[0], P, 3), 1e-12) << rev;
        const double h = 1e-5, sg = rev ? -1.0 : 1.0;
        S_of(0.7 + sg * h, Pp);
        S_of(0.7 - sg * h, Pm);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(c.P[1][i], (Pp[i] - Pm[i]) / (2 * h), 1e-6) << rev << " " << i;
            EXPECT_NEAR(c.P[2][i], (Pp[i] - 2 * P[i] + Pm[i]) / (h * h), 1e-3) << rev << " " << i;
        }
    }
}

TEST_F(NuxEvalte, ProjectionModeMatchesTheParameterAndRescalesDerivatives)
{
    EvalteTestFace F;
    // The 3D curve runs twice as slowly as the pedge: x = 2t over [0, 2].
    F.te->edge = nuxtest::make_spline(1, {0, 2}, {0, 0, 0, 4, 0, 0}, 3, false);
    F.te->e_tol = 1e-3;
    EvalteTestChain c;
    double uv[2], pe = -1.0;
    int status = -1, err = -1;
    ASSERT_GE(nux_eval_te(0.5, 2, F.te, -2, c.n, uv, nullptr, &pe, nullptr, &status, &err), 0);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(pe, 0.25, 1e-9);
    EXPECT_NEAR(uv[0], 1.0, 1e-9);
    EXPECT_NEAR(uv[1], 0.0, 1e-9);
    const double P[3] = {1, 0, 0}, D1[3] = {2, 0, 0}, Z[3] = {0, 0, 0};
    EXPECT_LT(nuxtest::dist(c.P[0], P, 3), 1e-9);
    EXPECT_LT(nuxtest::dist(c.P[1], D1, 3), 1e-9);
    EXPECT_LT(nuxtest::dist(c.P[2], Z, 3), 1e-9);
    // Without projection the parameter is taken as it is.
    ASSERT_GE(nux_eval_te(0.5, 1, F.te, 2, c.n, nullptr, nullptr, nullptr, nullptr, &status, &err), 0);
    const double P2[3] = {2, 0, 0}, D2[3] = {4, 0, 0};
    EXPECT_LT(nuxtest::dist(c.P[0], P2, 3), 1e-12);
    EXPECT_LT(nuxtest::dist(c.P[1], D2, 3), 1e-12);
}

TEST_F(NuxEvalte, InexactEdgeWithoutTwinProjectsOntoItsFace)
{
    EvalteTestFace F;
    // Both curves inexact, no twin: the default is the projection (4).
    F.te->edge = nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 0.02, 2, 0.4, 0.05, 4, 0, -0.01}, 3, false);
    F.te->e_tol = 0.05;
    F.te->pe_tol = 0.05;
    ASSERT_EQ(nux_def_tedge(F.te), 4);
    EvalteTestChain c;
    double uv[2];
    int status = 0, err = 0;
    const double t = 0.6;
    ASSERT_GE(nux_eval_te(t, 2, F.te, 0, c.n, uv, nullptr, nullptr, nullptr, &status, &err), 0);
    double P[3], D1[3], D2[3];
    nux_eval1_2(t, F.te->edge, P, D1, D2);
    // On the plane the foot is (x, y, 0) and its derivatives drop z.
    const double Pf[3] = {P[0], P[1], 0.0}, D1f[3] = {D1[0], D1[1], 0.0}, D2f[3] = {D2[0], D2[1], 0.0};
    EXPECT_LT(nuxtest::dist(c.P[0], Pf, 3), 1e-9);
    EXPECT_LT(nuxtest::dist(c.P[1], D1f, 3), 1e-7);
    EXPECT_LT(nuxtest::dist(c.P[2], D2f, 3), 1e-6);
    EXPECT_NEAR(uv[0], P[0], 1e-9);
    EXPECT_NEAR(uv[1], P[1], 1e-9);
    // No output chain: only the parameter-space outputs.
    double uv2[2] = {-5, -5};
    ASSERT_GE(nux_eval_te(t, 3, F.te, 0, nullptr, uv2, nullptr, nullptr, nullptr, &status, &err), 0);
    EXPECT_NEAR(uv2[0], P[0], 1e-9);
    EXPECT_NEAR(uv2[1], P[1], 1e-9);
}

TEST_F(NuxEvalte, FailuresLeaveTheOutputsAlone)
{
    EvalteTestFace F;
    // The 3D curve starts with a repeated control point: no tangent at 0.
    F.te->edge = nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 0, 0, 0, 0, 4, 0, 0}, 3, false);
    F.te->e_tol = 1e-3;
    F.te->pe_tol = 1e-3;
    struct Case {
        int def;
        int status, err;
    };
    const Case cases[] = {{-2, 0, 1}, {4, 0, 1}, {-4, 0, 1}, {7, 3, 0}, {-9, 3, 0}};
    for (const Case &k : cases) {
        EvalteTestChain c;
        double uv[2] = {-5, -5};
        int status = -1, err = -1;
        EXPECT_LT(nux_eval_te(0.0, 1, F.te, k.def, c.n, uv, nullptr, nullptr, nullptr, &status, &err), 0) << k.def;
        EXPECT_EQ(status, k.status) << k.def;
        EXPECT_EQ(err, k.err) << k.def;
        EXPECT_EQ(c.P[0][0], 77.0) << k.def;
        EXPECT_EQ(uv[0], -5.0) << k.def;
    }
    // A definition that needs a twin an edge does not have.
    EvalteTestChain c;
    int status = 0, err = 0;
    EXPECT_LT(nux_eval_te(0.5, 1, F.te, 3, c.n, nullptr, nullptr, nullptr, nullptr, &status, &err), 0);
    EXPECT_LT(nux_eval_te(0.5, 1, nullptr, 1, c.n, nullptr, nullptr, nullptr, nullptr, &status, &err), 0);
}

TEST_F(NuxEvalte, CreaseBetweenTwoFacesReportsBothFacePoints)
{
    // Face A on z = 0 (x = u, y = v), face B on x = 0 (y = u, z = v); they
    // meet along the y axis, where twin edges run in opposite senses.
    NUX_SURFACE *sA = nuxfacetest::plane(-2, 2, 0, 4);
    NUX_SURFACE *sB = nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 4}, {-2, 2}, 0, [](int i, int j, double *P) {
        P[0] = 0.0;
        P[1] = i ? 4.0 : 0.0;
        P[2] = j ? 2.0 : -2.0;
    });
    const double a0[2] = {0, 0}, a1[2] = {0, 4}, b0[2] = {4, 0}, b1[2] = {0, 0};
    NUX_TEDGE *ta = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0.0, 0, -1, 1, nuxfacetest::segment(a0, a1), 0.01,
                               nullptr);
    NUX_TEDGE *tb = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0.0, 1, -1, 1,
                               nuxfacetest::segment(b0, b1, -1.0, 0.0), 0.01, nullptr);
    ta->twin = tb;
    tb->twin = ta;
    // The 3D curve, a little off both planes so that each foot differs.
    ta->edge = nuxtest::make_spline(1, {0, 1}, {0.001, 0, 0.002, 0.001, 4, 0.002}, 3, false);
    ta->e_tol = 0.01;
    nuxfacetest::HeldFace fa(nux_bld_face(nullptr, nullptr, nullptr, sA, 0, 0,
                                          nux_bld_bnd(nullptr, nullptr, nullptr, 1, ta)));
    nuxfacetest::HeldFace fb(nux_bld_face(nullptr, nullptr, nullptr, sB, 0, 0,
                                          nux_bld_bnd(nullptr, nullptr, nullptr, 1, tb)));
    int st = 0;
    ta->gcon = tb->gcon = -1;
    ASSERT_EQ(nux_gcon_of_te(ta, &st), 0);
    ASSERT_EQ(nux_def_tedge(ta), 6);
    EvalteTestChain c;
    double uvA[2], uvB[2], pA = -9, pB = -9;
    int status = 0, err = 0;
    ASSERT_GE(nux_eval_te(0.25, 1, ta, 0, c.n, uvA, uvB, &pA, &pB, &status, &err), 0);
    EXPECT_EQ(err, 0);
    // Both face points lie on the common line at y = 1.
    EXPECT_NEAR(uvA[0], 0.0, 1e-7);
    EXPECT_NEAR(uvA[1], 1.0, 1e-6);
    EXPECT_NEAR(uvB[0], 1.0, 1e-6);
    EXPECT_NEAR(uvB[1], 0.0, 1e-7);
    EXPECT_NEAR(pA, 0.25, 1e-6);
    EXPECT_NEAR(pB, -0.25, 1e-6);
    // The point itself is the projection onto face A.
    const double PA[3] = {0.001, 1.0, 0.0};
    EXPECT_LT(nuxtest::dist(c.P[0], PA, 3), 1e-7);
}

TEST_F(NuxEvalte, SurfacePairIterationLandsOnTheCommonLine)
{
    NUX_SURFACE *sA = nuxfacetest::plane(-2, 2, -2, 2);
    nuxtest::HeldSrf A(sA);
    // The plane x = y, over (u, v) = (s, z).
    nuxtest::HeldSrf B(nuxtest::grid_surface(1, 1, 1, 1, 3, {-2, 2}, {-2, 2}, 0, [](int i, int j, double *P) {
        P[0] = P[1] = i ? 2.0 : -2.0;
        P[2] = j ? 2.0 : -2.0;
    }));
    double uv1[2] = {0.3, 0.5}, uv2[2] = {0.2, 0.4};
    const double P[3] = {0.45, 0.45, 0.1}, T[3] = {1 / std::sqrt(2.0), 1 / std::sqrt(2.0), 0};
    EXPECT_GT(nux_x_sspl_itr(A.s, B.s, uv1, uv2, P, T, NUX_tol_dist), 0);
    EXPECT_NEAR(uv1[0], uv1[1], 1e-7);
    EXPECT_NEAR(uv2[1], 0.0, 1e-7);
    EXPECT_NEAR(uv1[0], 0.45, 1e-6);
    EXPECT_EQ(nux_x_sspl_itr(nullptr, B.s, uv1, uv2, P, T, NUX_tol_dist), 0);
}

} // namespace
