// Least-squares rows against a reference surface: fitting an object
// surface to points through their feet on the reference, point and normal
// rows, and matching the object's own points to the reference.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fitting/nux_haze.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "NurbsKernel/C/objects/nux_smat.h"
#include "nux_lsqTestUtil.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

class NuxLsqSrf : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

struct Sys {
    NUX_MVLS *s = nullptr;
    int st = -1;
    Sys(void *ob, int model)
    {
        s = nux_mvls_ob(ob, model, &st);
        nux_mvls_fix(s, &st);
    }
    ~Sys() { nux_mvls_db(&s, nullptr); }
    int hard() const { return nux_mvls_used_hard_freedom(s); }
};

// Biquadratic one-patch surface on [0, 1]^2 with x = u + dx, y = v and
// z = h(x, y) at the control points.
void fill(Grid &g, double dx, const std::function<double(double, double)> &h)
{
    const double gr[3] = {0.0, 0.5, 1.0};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double *P = g.P(i, j);
            P[0] = gr[i] + dx;
            P[1] = gr[j];
            P[2] = h(gr[i], gr[j]);
        }
}

double zbump(double x, double y) { return 0.4 * x * y - 0.3 * x * x + 0.2 * y; }

void expect_same_net(Grid &a, Grid &b, double tol)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(a.P(i, j)[c], b.P(i, j)[c], tol) << i << " " << j << " " << c;
}

// Points of the reference surface, fitted through their feet, give the
// object the reference's shape: the rows sit at the feet's parameters.
TEST_F(NuxLsqSrf, FitThroughFeetReproducesReference)
{
    Grid ref(2, 2, 1, 1, 3), obj(2, 2, 1, 1, 3);
    fill(ref, 0.0, zbump);
    fill(obj, 0.0, [](double, double) { return 0.0; });
    for (bool hard : {false, true}) {
        fill(obj, 0.0, [](double, double) { return 0.0; });
        Sys S(&obj.S, 0);
        ASSERT_EQ(S.st, 0);
        const int n = hard ? 3 : 6;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double Q[3];
                ASSERT_GE(nux_eval2_0((i + 0.2) / n, (j + 0.7) / n, &ref.S, Q), 0);
                int st = -1;
                if (hard)
                    nux_mvls_fit_psrf_P_h(S.s, 0, Q, &ref.S, &st);
                else
                    nux_mvls_fit_psrf_P_s(S.s, 0, Q, &ref.S, 1.0, &st);
                ASSERT_EQ(st, 0);
            }
        EXPECT_EQ(S.hard(), hard ? 27 : 0);
        int st = -1;
        nux_mvls_solve(S.s, &st);
        ASSERT_EQ(st, 0);
        expect_same_net(obj, ref, 1e-7);
    }
}

// A point whose closest reference point lies on the boundary has no
// perpendicular foot: the fit refuses it, the match still adds its row.
TEST_F(NuxLsqSrf, BoundaryFootRefusedByFitTakenByMatch)
{
    Grid ref(2, 2, 1, 1, 3), obj(2, 2, 1, 1, 3);
    fill(ref, 2.0, [](double, double) { return 1.0; });
    fill(obj, 0.0, [](double, double) { return 0.0; });
    Sys S(&obj.S, 0);
    const double uv[2] = {0.5, 0.5};
    double P0[3];
    ASSERT_GE(nux_eval2_0(uv[0], uv[1], &obj.S, P0), 0);
    int st = -1;
    nux_mvls_fit_psrf_P_h(S.s, 0, P0, &ref.S, &st);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(S.hard(), 0);
    nux_mvls_fit_srf_N_h(S.s, 0, P0, ref.P(0, 0), &ref.S, &st);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(S.hard(), 0);

    nux_mvls_match_srf_P_h(S.s, 0, uv, &ref.S, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(S.hard(), 3);
    nux_mvls_haze_same(S.s, 0, 1e-6, &st);
    nux_mvls_solve(S.s, &st);
    ASSERT_EQ(st, 0);
    double P[3];
    ASSERT_GE(nux_eval2_0(uv[0], uv[1], &obj.S, P), 0);
    EXPECT_NEAR(P[0], 2.0, 1e-9) << "moved onto the nearest edge of the reference";
    EXPECT_NEAR(P[1], 0.5, 1e-9);
    EXPECT_NEAR(P[2], 1.0, 1e-9);
}

// Point and normal rows: model 1 has no normal rows; the hard twin adds
// three point rows and two normal rows, or only the normal rows without a
// point; the soft twin fitted to a tilted plane reproduces it.
TEST_F(NuxLsqSrf, FitPointAndNormalRows)
{
    Grid ref(2, 2, 1, 1, 3), obj(2, 2, 1, 1, 3);
    fill(ref, 0.0, [](double x, double) { return 0.5 * x; });
    fill(obj, 0.0, [](double, double) { return 0.0; });
    const double Q[3] = {0.3, 0.6, 0.15};
    double N[3];
    ASSERT_GE(nux_eval2_normal(0.3, 0.6, &ref.S, 1, N), 0);
    {
        Sys S(&obj.S, 1);
        int st = 0;
        nux_mvls_fit_srf_N_h(S.s, 0, Q, N, &ref.S, &st);
        EXPECT_EQ(st, -1);
        nux_mvls_fit_srf_N_s(S.s, 0, Q, N, &ref.S, 1.0, 1.0, &st);
        EXPECT_EQ(st, -1);
    }
    {
        Sys S(&obj.S, 0);
        int st = -1;
        nux_mvls_fit_srf_N_h(S.s, 0, Q, N, &ref.S, &st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(S.hard(), 5);
        // Without a point there is nothing to find the foot of.
        nux_mvls_fit_srf_N_h(S.s, 0, nullptr, N, &ref.S, &st);
        EXPECT_EQ(st, 1);
        EXPECT_EQ(S.hard(), 5);
    }
    {
        Sys S(&obj.S, 0);
        int st = -1;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                double R[3], M[3];
                ASSERT_GE(nux_eval2_0normal((i + 0.5) / 4, (j + 0.5) / 4, &ref.S, 1, R, M), 0);
                nux_mvls_fit_srf_N_s(S.s, 0, R, M, &ref.S, 2.0, 1.0, &st);
                ASSERT_EQ(st, 0);
            }
        nux_mvls_solve(S.s, &st);
        ASSERT_EQ(st, 0);
        expect_same_net(obj, ref, 1e-8);
    }
}

// Matching moves the object's own points onto their feet on the reference
// and turns its tangent plane with the reference's normal.
TEST_F(NuxLsqSrf, MatchPointAndNormal)
{
    Grid ref(2, 2, 1, 1, 3), obj(2, 2, 1, 1, 3);
    fill(ref, 0.0, [](double x, double y) { return 1.0 + 0.25 * x - 0.5 * y; });
    {
        Sys S(&obj.S, 1);
        const double uv[2] = {0.5, 0.5};
        int st = 0;
        nux_mvls_match_srf_N_h(S.s, 0, uv, &ref.S, 1, &st);
        EXPECT_EQ(st, -1);
        nux_mvls_match_srf_N_s(S.s, 0, uv, &ref.S, 1.0, 1.0, &st);
        EXPECT_EQ(st, -1);
    }
    for (int a : {1, 0}) {
        fill(obj, 0.0, [](double x, double y) { return 1.0 + 0.25 * x - 0.5 * y + 0.01; });
        Sys S(&obj.S, 0);
        const double uv[2] = {0.25, 0.75};
        int st = -1;
        nux_mvls_match_srf_N_h(S.s, 0, uv, &ref.S, a, &st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(S.hard(), a ? 5 : 2);
    }
    // Soft: the object, lifted off the reference, is pulled back onto it.
    fill(obj, 0.0, [](double x, double y) { return 1.3 + 0.25 * x - 0.5 * y; });
    Sys S(&obj.S, 0);
    int st = -1;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const double uv[2] = {(i + 0.5) / 4, (j + 0.5) / 4};
            nux_mvls_match_srf_N_s(S.s, 0, uv, &ref.S, 1.0, 1.0, &st);
            ASSERT_EQ(st, 0);
            nux_mvls_match_srf_P_s(S.s, 0, uv, &ref.S, 1.0, &st);
            ASSERT_EQ(st, 0);
        }
    nux_mvls_solve(S.s, &st);
    ASSERT_EQ(st, 0);
    // The feet lie off the vertical, so the object lands in the reference
    // plane shifted within it: every point on the plane, normals parallel.
    double Nr[3];
    ASSERT_GE(nux_eval2_normal(0.5, 0.5, &ref.S, 1, Nr), 0);
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j) {
            double P[3], N[3];
            ASSERT_GE(nux_eval2_0normal(i / 4.0, j / 4.0, &obj.S, 1, P, N), 0);
            EXPECT_NEAR(P[2] - (1.0 + 0.25 * P[0] - 0.5 * P[1]), 0.0, 1e-8);
            EXPECT_NEAR(std::fabs(N[0] * Nr[0] + N[1] * Nr[1] + N[2] * Nr[2]), 1.0, 1e-10);
        }
}

// The normal rows carry 1 / (|partial| + NUX_tol_dist): of the reference
// surface at the foot when fitting, of the object's own current surface
// when matching. Compared against the plain rows of the same normal.
TEST_F(NuxLsqSrf, NormalRowsScaledByPartials)
{
    const double gr[3] = {0.0, 0.5, 1.0};
    Grid ref(2, 2, 1, 1, 3), obj(2, 2, 1, 1, 3);
    // Reference: (3u, 2v, 1.5u), so |Su| = sqrt(11.25) and |Sv| = 2.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double *P = ref.P(i, j);
            P[0] = 3.0 * gr[i];
            P[1] = 2.0 * gr[j];
            P[2] = 1.5 * gr[i];
        }
    fill(obj, 0.0, [](double, double) { return 0.0; });
    {
        const double uv[2] = {0.4, 0.3};
        double Q[3], N[3];
        ASSERT_GE(nux_eval2_0normal(uv[0], uv[1], &ref.S, 1, Q, N), 0);
        Sys A(&obj.S, 0), B(&obj.S, 0);
        int st = -1;
        nux_mvls_fit_srf_N_h(A.s, 0, Q, N, &ref.S, &st);
        ASSERT_EQ(st, 0);
        nux_mvls_at_pt_h(B.s, Q, 0, uv, &st);
        nux_mvls_srf_N_h(B.s, 0, uv, N, &st);
        ASSERT_EQ(A.s->lseq->rows, B.s->lseq->rows);
        const double scale[5] = {1, 1, 1, 1.0 / (std::sqrt(11.25) + NUX_tol_dist),
                                 1.0 / (2.0 + NUX_tol_dist)};
        const int nfr = A.s->lseq->nfr;
        ASSERT_EQ(A.s->lseq->rows, nfr + 5);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < nfr; ++c) {
                const double *a = nux_smat_q_dp(A.s->lseq->A, nfr + r, c);
                const double *b = nux_smat_q_dp(B.s->lseq->A, nfr + r, c);
                EXPECT_NEAR(a ? *a : 0.0, scale[r] * (b ? *b : 0.0), 1e-9) << r << " " << c;
            }
    }
    {
        // Reference the plane z = 0.1 with unit partials; the object
        // (2u, 2v, 0) has partials of length 2 and its point at (0.25,
        // 0.25) has the perpendicular foot (0.5, 0.5, 0.1).
        fill(ref, 0.0, [](double, double) { return 0.1; });
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                obj.P(i, j)[0] = 2.0 * gr[i];
                obj.P(i, j)[1] = 2.0 * gr[j];
            }
        const double uv[2] = {0.25, 0.25}, N[3] = {0.0, 0.0, 1.0};
        Sys A(&obj.S, 0), B(&obj.S, 0);
        int st = -1;
        nux_mvls_match_srf_N_s(A.s, 0, uv, &ref.S, 0.0, 1.0, &st);
        ASSERT_EQ(st, 0);
        nux_mvls_srf_N_s(B.s, 0, uv, N, 1.0, &st);
        const double x = 1.0 / (2.0 + NUX_tol_dist);
        const int nfr = A.s->lseq->nfr;
        int nonzero = 0;
        for (int r = 0; r < nfr; ++r)
            for (int c = 0; c <= r; ++c) {
                const double *a = nux_smat_q_dp(A.s->lseq->A, r, c);
                const double *b = nux_smat_q_dp(B.s->lseq->A, r, c);
                const double bv = b ? *b : 0.0;
                nonzero += bv != 0.0;
                EXPECT_NEAR(a ? *a : 0.0, x * x * bv, 1e-12) << r << " " << c;
            }
        EXPECT_GT(nonzero, 0);
    }
}

// Soft point and derivative rows of a surface go a short road when nothing
// aliases their unknowns; it must leave the very normal block, right side
// and solution of the general road (rows added term by term and then
// submitted): both models, dense and tree storage, fixed edge rows,
// merged ends (which take the general road) and patches too large for the
// entry cache.
TEST_F(NuxLsqSrf, SoftRowsMatchTheGeneralRoad)
{
    struct Case {
        const char *name;
        int model, deg, spans;
        int variant; /* 0 plain, 1 first u row fixed, 2 u ends merged */
    };
    const Case cases[] = {{"whole points, one patch (dense)", 1, 3, 1, 0},
                          {"whole points", 1, 3, 4, 0},
                          {"whole points, fixed", 1, 3, 4, 1},
                          {"coordinates", 0, 3, 4, 0},
                          {"coordinates, fixed", 0, 3, 4, 1},
                          {"coordinates, merged", 0, 3, 4, 2},
                          {"coordinates, quintic", 0, 5, 2, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int m = c.deg, n = c.spans;
        std::vector<double> kn;
        for (int i = 0; i < m; ++i)
            kn.push_back(0.0);
        for (int i = 1; i < n; ++i)
            kn.push_back((double)i / n);
        for (int i = 0; i < m; ++i)
            kn.push_back(1.0);
        auto net = [&](int i, int j, double *P) {
            P[0] = (double)i / (n + m - 1);
            P[1] = (double)j / (n + m - 1) + 0.01 * i;
            P[2] = 0.1 * std::sin(1.0 * i + 2.0 * j);
        };
        HeldSrf a(grid_surface(m, m, n, n, 3, kn, kn, 0, net));
        HeldSrf b(grid_surface(m, m, n, n, 3, kn, kn, 0, net));
        NUX_MVLS *A = nullptr, *B = nullptr;
        int st = 0;
        A = nux_mvls_ob(a.s, c.model, &st);
        ASSERT_EQ(st, 0);
        B = nux_mvls_ob(b.s, c.model, &st);
        ASSERT_EQ(st, 0);
        for (NUX_MVLS *S : {A, B}) {
            if (c.variant == 1)
                nux_mvls_con_srf_bnd_1(S, 0, 0, 0, 0, 1, &st);
            else if (c.variant == 2)
                nux_mvls_eq_wrap_bnd(S, 0, 0, 1, &st);
            ASSERT_EQ(st, 0);
            nux_mvls_fix(S, &st);
            ASSERT_EQ(st, 0);
        }
        const int dim = 3;
        auto general = [&](const double *V, const double *t, const int *ord, double w) {
            int worst = 0;
            for (int k = 0; k < (c.model == 1 ? 1 : dim); ++k) {
                if (c.model == 1)
                    nux_mvls_peq_c1(B, V);
                else
                    nux_mvls_peq_c0(B, V[k]);
                nux_mvls_peq_dPi(B, 1.0, 0, t, ord, k, &st);
                nux_mvls_submit_sc(B, w, &st);
                worst = std::max(worst, st);
            }
            return worst;
        };
        const int o00[2] = {0, 0}, o20[2] = {2, 0}, o11[2] = {1, 1};
        const double Z[3] = {0, 0, 0};
        for (int i = 0; i <= 30; ++i)
            for (int j = 0; j <= 30; ++j) {
                const double t[2] = {i / 30.0, j / 30.0};
                const double P[3] = {t[0], t[1], 0.2 * std::cos(3 * t[0]) * t[1]};
                const double w = 1.0 + (i + j) % 3;
                nux_mvls_at_pt_s(A, P, 0, t, w, &st);
                ASSERT_EQ(st, general(P, t, o00, w)) << i << " " << j;
                if ((i + j) % 4 == 0) {
                    nux_mvls_sc_dp(A, 1.0, Z, 0, t, (i % 2) ? o20 : o11, 1e-4, &st);
                    ASSERT_EQ(st, general(Z, t, (i % 2) ? o20 : o11, 1e-4)) << i << " " << j;
                }
            }
        const NUX_LSEQ *qa = A->lseq, *qb = B->lseq;
        ASSERT_EQ(qa->nfr, qb->nfr);
        int nonzero = 0;
        for (int u = 0; u < qa->nfr; ++u) {
            for (int v = 0; v <= u; ++v) {
                const double *ea = nux_smat_q_dp(qa->A, u, v), *eb = nux_smat_q_dp(qb->A, u, v);
                ASSERT_EQ(ea ? *ea : 0.0, eb ? *eb : 0.0) << u << "," << v;
                nonzero += eb && *eb != 0.0;
            }
            for (int k = 0; k < qa->vdim; ++k)
                ASSERT_EQ(qa->rhs[u][k], qb->rhs[u][k]) << u;
        }
        EXPECT_GT(nonzero, qa->nfr);
        nux_mvls_solve(A, &st);
        ASSERT_EQ(st, 0);
        nux_mvls_solve(B, &st);
        ASSERT_EQ(st, 0);
        const int cps = (n + m) * (n + m);
        for (int i = 0; i < n + m; ++i)
            for (int j = 0; j < n + m; ++j)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(snode_at(a.s, i, j)->Pw[k], snode_at(b.s, i, j)->Pw[k])
                        << i << " " << j << " of " << cps;
        nux_mvls_db(&A, nullptr);
        nux_mvls_db(&B, nullptr);
    }
}

// Without rows that tie the coordinates together, whole-point unknowns
// (model 1) and per-coordinate ones (model 0) give one minimiser for the
// rows a surface fit takes (fixed edge rows, smoothing, weighted points,
// exact points): the fitter takes the smaller system when it has no
// normal or line rows.
TEST_F(NuxLsqSrf, ModelsAgreeWithoutCouplingRows)
{
    const int m = 3, n = 3;
    const std::vector<double> kn = {0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1};
    auto flat = [&](int i, int j, double *P) {
        P[0] = (double)i / (n + m - 1);
        P[1] = (double)j / (n + m - 1);
        P[2] = 0.0;
    };
    HeldSrf a(grid_surface(m, m, n, n, 3, kn, kn, 0, flat));
    HeldSrf b(grid_surface(m, m, n, n, 3, kn, kn, 0, flat));
    auto fit = [&](NUX_SURFACE *S, int model) {
        int st = 0;
        NUX_MVLS *s = nux_mvls_ob(S, model, &st);
        ASSERT_EQ(st, 0);
        nux_mvls_con_srf_bnd_1(s, 0, 1, 0, 0, 0, &st);
        nux_mvls_eq_srf_form_pole(s, 0, &st);
        nux_mvls_fix(s, &st);
        ASSERT_EQ(st, 0);
        nux_haze_srf_smooth(s, 0, 1e-3, &st);
        ASSERT_EQ(st, 0);
        const int o00[2] = {0, 0};
        for (int i = 0; i <= 20; ++i)
            for (int j = 0; j <= 20; ++j) {
                const double t[2] = {(i + 0.5) / 21.0, (j + 0.5) / 21.0 + 0.003 * i};
                const double P[3] = {t[0] + 0.01 * t[1], t[1],
                                     0.3 * std::sin(2 * t[0]) * std::cos(1.5 * t[1])};
                nux_mvls_sc_dp(s, 1.0, P, 0, t, o00, 1.0 + (i * j) % 4, &st);
                ASSERT_EQ(st, 0);
            }
        const double h[2][2] = {{0.5, 0.5}, {0.9, 0.2}};
        for (const auto &t : h) {
            const double P[3] = {t[0], t[1], 0.25};
            nux_mvls_hc_dp(s, 1.0, P, 0, t, o00, &st);
            ASSERT_EQ(st, 0);
        }
        nux_mvls_solve(s, &st);
        ASSERT_EQ(st, 0);
        nux_mvls_db(&s, nullptr);
    };
    fit(a.s, 0);
    fit(b.s, 1);
    double moved = 0.0;
    for (int i = 0; i < n + m; ++i)
        for (int j = 0; j < n + m; ++j)
            for (int k = 0; k < 3; ++k) {
                const double va = snode_at(a.s, i, j)->Pw[k], vb = snode_at(b.s, i, j)->Pw[k];
                EXPECT_NEAR(va, vb, 1e-12 * (1.0 + std::fabs(va))) << i << " " << j << " " << k;
                moved = std::max(moved, std::fabs(vb));
            }
    EXPECT_GT(moved, 0.1);
    double P[3];
    nux_eval2_0(0.5, 0.5, b.s, P);
    EXPECT_NEAR(P[2], 0.25, 1e-9) << "the exact point holds";
}

// The solve runs on dense row segments; its pivots and row operations are
// those of the sparse elimination, so both give the same bits. A thin
// domain with few points makes the scaled pivoting exchange rows, and a
// hard point borders the system.
TEST_F(NuxLsqSrf, SolveMatchesSparseElimination)
{
    struct Case {
        int nu, nv, npts;
        double vspan;
        bool hard;
    };
    const Case cases[] = {
        {12, 3, 9, 1e-3, false},
        {9, 7, 40, 1.0, true},
        {20, 11, 6, 1e-4, false},
    };
    for (const Case &c : cases) {
        const int m = 3;
        std::vector<double> ku(m - 1, 0.0), kv(m - 1, 0.0);
        for (int i = 0; i <= c.nu; ++i)
            ku.push_back((double)i / c.nu);
        for (int j = 0; j <= c.nv; ++j)
            kv.push_back(c.vspan * j / c.nv);
        ku.insert(ku.end(), m - 1, 1.0);
        kv.insert(kv.end(), m - 1, c.vspan);
        HeldSrf S(grid_surface(m, m, c.nu, c.nv, 3, ku, kv, 0, [&](int i, int j, double *P) {
            P[0] = (double)i / (c.nu + m - 1);
            P[1] = c.vspan * j / (c.nv + m - 1);
            P[2] = 0.0;
        }));
        int st = 0;
        NUX_MVLS *s = nux_mvls_ob(S.s, 0, &st);
        nux_mvls_fix(s, &st);
        nux_haze_srf_smooth(s, 0, 1e-4, &st);
        ASSERT_EQ(st, 0);
        const int o00[2] = {0, 0};
        for (int i = 0; i < c.npts; ++i) {
            const double x = (i + 0.5) / c.npts;
            const double t[2] = {x, c.vspan * (0.5 + 0.4 * std::sin(7.0 * x))};
            const double P[3] = {x, 0.1 * std::sin(3.0 * x), 0.02 * std::cos(5.0 * x)};
            nux_mvls_sc_dp(s, 1.0, P, 0, t, o00, 1.0 + i % 3, &st);
            ASSERT_EQ(st, 0);
        }
        if (c.hard) {
            const double t[2] = {0.5, 0.5 * c.vspan}, P[3] = {0.5, 0.0, 0.1};
            nux_mvls_hc_dp(s, 1.0, P, 0, t, o00, &st);
            ASSERT_EQ(st, 0);
        }
        // the same system, solved by the sparse rows themselves
        NUX_LSEQ *q = s->lseq;
        const int n = q->rows, d = q->vdim;
        NUX_SMAT *B = nux_smat_bld(q->A->dim, 1);
        for (int r = 0; r < n; ++r)
            for (int k = 0; k <= r; ++k)
                if (const double *e = nux_smat_q_dp(q->A, r, k); e && *e != 0.0)
                    *nux_smat_dp(B, r, k) = *e;
        nux_smat_tri_sym1(B);
        B->size = n;
        std::vector<std::vector<double>> X((size_t)n);
        std::vector<double *> xp((size_t)n);
        for (int r = 0; r < n; ++r) {
            X[(size_t)r].assign(q->rhs[r], q->rhs[r] + d);
            xp[(size_t)r] = X[(size_t)r].data();
        }
        int flag = 0;
        nux_smat_slv(B, xp.data(), d, &flag);
        nux_smat_db(&B);
        ASSERT_EQ(flag, 0);
        nux_mvls_solve(s, &st);
        ASSERT_EQ(st, 0);
        for (int r = 0; r < n; ++r)
            for (int k = 0; k < d; ++k)
                EXPECT_EQ(q->rhs[r][k], X[(size_t)r][(size_t)k]) << c.nu << " " << r << " " << k;
        nux_mvls_db(&s, nullptr);
    }
}

} // namespace
