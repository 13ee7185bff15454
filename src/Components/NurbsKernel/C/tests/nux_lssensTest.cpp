// Sensitivity solves: parameters entered into rows or declared on control
// points, the one solve for the control points and their derivatives, and
// the modification records that move the control points afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_lssens.h"
#include "nux_lsqTestUtil.h"

using namespace nuxtest;

namespace {

class NuxLsSens : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
    void TearDown() override { nux_check_abort_func = nullptr; }
};

const double kSensUv0[2] = {0.3, 0.6};

// Biquadratic one-patch surface of 9 control points on [0, 1]^2, a smooth
// bump: every control point off the plane.
void lssens_fill_bump(Grid &g)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double *P = g.P(i, j);
            P[0] = 0.5 * i;
            P[1] = 0.5 * j;
            P[2] = 0.2 * i * j - 0.1 * j + 0.05 * i * i;
        }
}

std::vector<double> lssens_cps(Grid &g)
{
    std::vector<double> v;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int c = 0; c < 3; ++c)
                v.push_back(g.P(i, j)[c]);
    return v;
}

// Soft rows that hold the surface to its current shape on a 5 x 5 grid;
// evaluated before any row so the rows do not see a half-solved surface.
void lssens_soft_shape(NUX_MVLS *s, Grid &g)
{
    std::vector<double> pts;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            double P[3];
            ASSERT_GE(nux_eval2_0(i / 4.0, j / 4.0, &g.S, P), 0);
            pts.insert(pts.end(), P, P + 3);
        }
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            const double uv[2] = {i / 4.0, j / 4.0};
            int st = -1;
            nux_mvls_at_pt_s(s, &pts[(size_t)(i * 5 + j) * 3], 0, uv, 1.0, &st);
            ASSERT_EQ(st, 0);
        }
}

// The same fit solved plainly with a hard point P at kSensUv0.
std::vector<double> lssens_reference(const double *P)
{
    Grid g(2, 2, 1, 1, 3);
    lssens_fill_bump(g);
    int st = -1;
    NUX_MVLS *s = nux_mvls_ob(&g.S, 1, &st);
    nux_mvls_fix(s, &st);
    lssens_soft_shape(s, g);
    nux_mvls_at_pt_h(s, P, 0, kSensUv0, &st);
    EXPECT_EQ(st, 0);
    nux_mvls_solve(s, &st);
    EXPECT_EQ(st, 0);
    nux_mvls_db(&s, nullptr);
    return lssens_cps(g);
}

// A system whose hard row makes the surface pass through parameter 0 at
// kSensUv0, solved symbolically.
struct LsSensSurface {
    Grid g{2, 2, 1, 1, 3};
    NUX_MVLS *s = nullptr;
    NUX_MVLS_MOD *mod = nullptr;
    int st = -1;
    LsSensSurface()
    {
        lssens_fill_bump(g);
        s = nux_mvls_ob(&g.S, 1, &st);
        nux_mvls_fix(s, &st);
        nux_mvls_sym(s, &st);
        lssens_soft_shape(s, g);
        const int ord[2] = {0, 0};
        for (int c = 0; c < 3; ++c)
            s->lseq->crhs[c] = 0.0;
        nux_mvls_peq_dPi(s, 1.0, 0, kSensUv0, ord, 0, &st);
        nux_mvls_peq_sym(s, -1.0, 0, &st);
        nux_mvls_submit_hc(s, &st);
    }
    ~LsSensSurface()
    {
        nux_mvls_mod_delete(&mod, nullptr);
        nux_mvls_db(&s, nullptr);
    }
};

void lssens_expect_cps(const std::vector<double> &a, const std::vector<double> &b, double tol)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], tol) << "coordinate " << i;
}

// Moving the parameter gives the surface the plain solve with that point
// would give, and the surface interpolates it; the same move again changes
// nothing; two increments add up.
TEST_F(NuxLsSens, SetMovesSurfaceOntoThePlainSolution)
{
    LsSensSurface f;
    nux_mvls_solve_sym(f.s, &f.mod, &f.st);
    ASSERT_EQ(f.st, 0);
    ASSERT_NE(f.mod, nullptr);
    EXPECT_EQ(f.mod->model, 1);
    EXPECT_EQ(f.mod->npar, 1);
    const double O[3] = {0, 0, 0};
    lssens_expect_cps(lssens_cps(f.g), lssens_reference(O), 1e-10);
    // the solve no longer needs the system
    nux_mvls_db(&f.s, nullptr);

    EXPECT_EQ(nux_mvls_mod_init(f.mod, 0, &f.st), 3);
    EXPECT_EQ(f.st, 0);
    const double P[3] = {0.4, 0.2, 0.7};
    double V[3] = {P[0], P[1], P[2]};
    nux_mvls_mod_set(f.mod, 0, V, &f.st);
    ASSERT_EQ(f.st, 0);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(V[c], P[c]);
    double Q[3];
    ASSERT_GE(nux_eval2_0(kSensUv0[0], kSensUv0[1], &f.g.S, Q), 0);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(Q[c], P[c], 1e-10);
    const std::vector<double> after = lssens_cps(f.g);
    lssens_expect_cps(after, lssens_reference(P), 1e-10);

    nux_mvls_mod_set(f.mod, 0, V, &f.st);
    EXPECT_EQ(f.st, 0);
    EXPECT_EQ(lssens_cps(f.g), after);

    const double D[3] = {0.1, -0.3, 0.05};
    double back[3];
    nux_mvls_mod_init(f.mod, 0, &f.st);
    nux_mvls_mod_inc(f.mod, 0, D, &f.st);
    nux_mvls_mod_inc(f.mod, 0, D, &f.st);
    nux_mvls_mod_get(f.mod, 0, back, &f.st);
    ASSERT_EQ(f.st, 0);
    for (int c = 0; c < 3; ++c)
        EXPECT_DOUBLE_EQ(back[c], 2.0 * D[c]);
}

// Linear spline on 0, 1, 2 with P0 declared symbolic (model 0, three
// parameters that form group 0) and a hard row P(0.5) = Q: P1 = 2Q - P0,
// so each parameter moves one coordinate of P1 by -1, and P0 is zeroed.
TEST_F(NuxLsSens, SymbolicControlPointFormsGroupZero)
{
    NUX_SPLINE *bs = clamped(1, 2, 3, 0.0, 2.0, [](int i, int c) { return 1.0 + i + c; });
    int st = -1;
    NUX_MVLS *s = nux_mvls_ob(bs, 0, &st);
    const int i0[1] = {0};
    nux_mvls_sym_mx(s, 0, i0, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(s->nsym, 3);
    nux_mvls_fix(s, &st);
    ASSERT_NE(s->lseq->srow, nullptr); // built by the numbering
    nux_mvls_sym(s, &st);
    EXPECT_EQ(st, 1);
    const double Q[3] = {2.0, -1.0, 0.5}, X[3] = {7.0, 8.0, 9.0};
    const double th[1] = {0.5};
    nux_mvls_at_pt_h(s, Q, 0, th, &st);
    ASSERT_EQ(st, 0);
    const double t2[1] = {2.0};
    nux_mvls_at_pt_s(s, X, 0, t2, 1.0, &st);
    ASSERT_EQ(st, 0);
    NUX_MVLS_MOD *mod = nullptr;
    nux_mvls_solve_sym(s, &mod, &st);
    ASSERT_EQ(st, 0);
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(mod->model, 0);
    EXPECT_EQ(mod->npar, 3);
    std::vector<double> cp = cps(bs);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(cp[(size_t)c], 0.0);
        EXPECT_NEAR(cp[(size_t)(3 + c)], 2.0 * Q[c], 1e-12);
        EXPECT_NEAR(cp[(size_t)(6 + c)], X[c], 1e-12);
        ASSERT_EQ(mod->naff[c], 1);
        EXPECT_NEAR(mod->sens[c][0], -1.0, 1e-12);
        EXPECT_EQ(mod->addr[c][0], bs->node0->next->Pw + c);
    }
    nux_mvls_db(&s, nullptr);
    EXPECT_EQ(nux_mvls_mod_init(mod, 0, &st), 3);
    const double V[3] = {0.5, 1.5, -2.0};
    nux_mvls_mod_set(mod, 0, V, &st);
    ASSERT_EQ(st, 0);
    // the caller moves the symbolic point itself; the curve keeps Q
    for (int c = 0; c < 3; ++c)
        bs->node0->Pw[c] = V[c];
    double P[3];
    nux_eval_bs_0(0.5, bs, P);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(P[c], Q[c], 1e-12);
    nux_mvls_mod_delete(&mod, &st);
    EXPECT_EQ(mod, nullptr);
    nux_delete(&bs);
}

// A control point no row reaches through a parameter gets no entry: a
// cubic of 8 spans held in place point by point, with the parameter in one
// interpolation row of the first span, moves only that span's 4 points.
TEST_F(NuxLsSens, FarControlPointsAreNotInTheRecord)
{
    NUX_SPLINE *bs = clamped(3, 8, 2, 0.0, 8.0, [](int i, int c) { return c ? i * i * 0.1 : i; });
    const std::vector<double> before = cps(bs);
    int st = -1;
    NUX_MVLS *s = nux_mvls_ob(bs, 1, &st);
    nux_mvls_fix(s, &st);
    nux_mvls_sym(s, &st);
    ASSERT_EQ(st, 0);
    for (int i = 0; i < 11; ++i) {
        const int idx[1] = {i};
        nux_mvls_peq_mxi(s, 1.0, 0, idx, &st);
        s->lseq->crhs[0] = before[(size_t)i * 2];
        s->lseq->crhs[1] = before[(size_t)i * 2 + 1];
        nux_mvls_submit_sc(s, 1.0, &st);
    }
    const double t[1] = {0.4};
    const int ord[1] = {0};
    double P0[2];
    nux_eval_bs_0(0.4, bs, P0);
    s->lseq->crhs[0] = P0[0];
    s->lseq->crhs[1] = P0[1];
    nux_mvls_peq_dPi(s, 1.0, 0, t, ord, 0, &st);
    nux_mvls_peq_sym(s, -1.0, 0, &st);
    nux_mvls_submit_hc(s, &st);
    ASSERT_EQ(st, 0);
    NUX_MVLS_MOD *mod = nullptr;
    nux_mvls_solve_sym(s, &mod, &st);
    ASSERT_EQ(st, 0);
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(mod->naff[0], 4);
    nux_mvls_db(&s, nullptr);
    lssens_expect_cps(cps(bs), before, 1e-12);
    nux_mvls_mod_init(mod, 0, &st);
    const double V[2] = {1.0, -2.0};
    nux_mvls_mod_set(mod, 0, V, &st);
    ASSERT_EQ(st, 0);
    const std::vector<double> after = cps(bs);
    double P[2];
    nux_eval_bs_0(0.4, bs, P);
    EXPECT_NEAR(P[0], P0[0] + V[0], 1e-12);
    EXPECT_NEAR(P[1], P0[1] + V[1], 1e-12);
    for (size_t i = 8; i < after.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << "coordinate " << i;
    nux_mvls_mod_delete(&mod, nullptr);
    nux_delete(&bs);
}

// Groups: with individual widths in model 0, out of range indexes, widths
// beyond the parameters, initialisation rules per model.
TEST_F(NuxLsSens, GroupRanges)
{
    NUX_SPLINE *bs = clamped(1, 2, 3, 0.0, 2.0, [](int i, int c) { return 1.0 + i + c; });
    int st = -1;
    NUX_MVLS *s = nux_mvls_ob(bs, 0, &st);
    const int i0[1] = {0};
    nux_mvls_sym_mx(s, 0, i0, &st);
    nux_mvls_fix(s, &st);
    const double Q[3] = {2.0, -1.0, 0.5}, X[3] = {7.0, 8.0, 9.0};
    const double th[1] = {0.5}, t2[1] = {2.0};
    nux_mvls_at_pt_h(s, Q, 0, th, &st);
    nux_mvls_at_pt_s(s, X, 0, t2, 1.0, &st);
    NUX_MVLS_MOD *mod = nullptr;
    nux_mvls_solve_sym(s, &mod, &st);
    ASSERT_NE(mod, nullptr);
    nux_mvls_db(&s, nullptr);

    // model 0 with w = 3: one group; index 1 would read parameters 3 to 5
    nux_mvls_mod_init(mod, 0, &st);
    double out[3] = {9, 9, 9};
    const double D[3] = {1, 1, 1};
    struct {
        int k;
        int status;
    } const cases[] = {{-1, 1}, {0, 0}, {1, 1}};
    for (const auto &c : cases) {
        nux_mvls_mod_get(mod, c.k, out, &st);
        EXPECT_EQ(st, c.status) << c.k;
        const std::vector<double> prior = cps(bs);
        nux_mvls_mod_inc(mod, c.k, D, &st);
        EXPECT_EQ(st, c.status) << c.k;
        if (c.status) {
            EXPECT_EQ(cps(bs), prior) << c.k;
        } else {
            EXPECT_NEAR(cps(bs)[3], prior[3] - 1.0, 1e-12);
        }
    }
    // width 2 groups: 3 is too wide for 3 parameters in two groups of 2
    const int w22[2] = {2, 2}, w12[2] = {1, 2};
    nux_mvls_mod_init_vdim(mod, 2, w22, &st);
    EXPECT_EQ(st, 1);
    nux_mvls_mod_init_vdim(mod, 2, w12, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(mod->nval, 3);
    EXPECT_EQ(mod->goff[1], 1);
    const double V[2] = {0.25, -0.5};
    const std::vector<double> mid = cps(bs);
    nux_mvls_mod_set(mod, 1, V, &st);
    ASSERT_EQ(st, 0);
    // parameters 1 and 2 are the y and z of P0: P1 moves by -V there only
    std::vector<double> now = cps(bs);
    EXPECT_EQ(now[3], mid[3]);
    EXPECT_NEAR(now[4], mid[4] - V[0], 1e-12);
    EXPECT_NEAR(now[5], mid[5] - V[1], 1e-12);
    nux_mvls_mod_get(mod, 2, out, &st);
    EXPECT_EQ(st, 1);
    // in model 0 a width other than the dimension is allowed and drops groups
    EXPECT_EQ(nux_mvls_mod_init(mod, 1, &st), 1);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(mod->ngrp, 0);
    EXPECT_EQ(mod->nval, 3);
    nux_mvls_mod_delete(&mod, nullptr);

    // model 1 refuses another width and groups of individual widths
    NUX_MVLS_MOD *m1 = nux_mvls_mod_al();
    EXPECT_EQ(m1->model, -1);
    nux_mvls_mod_init_vdim(m1, 1, w12, &st);
    EXPECT_EQ(st, 1);
    m1->model = 1;
    m1->w = 3;
    EXPECT_EQ(nux_mvls_mod_init(m1, 2, &st), 0);
    EXPECT_EQ(st, 1);
    nux_mvls_mod_init_vdim(m1, 1, w12, &st);
    EXPECT_EQ(st, 1);
    nux_mvls_mod_delete(&m1, nullptr);
    nux_mvls_mod_delete(&m1, &st); // null: nothing
    EXPECT_EQ(st, 0);
    nux_delete(&bs);
}

// A record whose curve was rebuilt (a knot inserted) moves nothing.
TEST_F(NuxLsSens, RebuiltObjectRefusesMoves)
{
    NUX_SPLINE *bs = clamped(2, 3, 2, 0.0, 3.0, [](int i, int c) { return c ? 0.5 * i : i; });
    int st = -1;
    NUX_MVLS *s = nux_mvls_ob(bs, 1, &st);
    nux_mvls_fix(s, &st);
    nux_mvls_sym(s, &st);
    for (int i = 0; i < 5; ++i) {
        const double t[1] = {0.75 * i};
        double P[2];
        nux_eval_bs_0(t[0], bs, P);
        nux_mvls_at_pt_s(s, P, 0, t, 1.0, &st);
    }
    const double t[1] = {1.5};
    const int ord[1] = {0};
    s->lseq->crhs[0] = s->lseq->crhs[1] = 0.0;
    nux_mvls_peq_dPi(s, 1.0, 0, t, ord, 0, &st);
    nux_mvls_peq_sym(s, -1.0, 0, &st);
    nux_mvls_submit_hc(s, &st);
    NUX_MVLS_MOD *mod = nullptr;
    nux_mvls_solve_sym(s, &mod, &st);
    ASSERT_EQ(st, 0);
    ASSERT_NE(mod, nullptr);
    nux_mvls_db(&s, nullptr);
    nux_mvls_mod_init(mod, 0, &st);
    const double V[2] = {1.0, 1.0};
    nux_mvls_mod_set(mod, 0, V, &st);
    EXPECT_EQ(st, 0);
    nux_bs_ins_kn(2.5, 1, bs);
    ASSERT_EQ(bs->n, 4);
    const std::vector<double> before = cps(bs);
    const double W[2] = {2.0, 2.0};
    nux_mvls_mod_set(mod, 0, W, &st);
    EXPECT_EQ(st, 2);
    EXPECT_EQ(cps(bs), before);
    double got[2];
    nux_mvls_mod_get(mod, 0, got, &st);
    EXPECT_EQ(got[0], 1.0);
    nux_mvls_mod_delete(&mod, nullptr);
    nux_delete(&bs);
}

int lssens_abort_now() { return 1; }

// Failures of the solve: a singular system, an abort, a system without
// parameters (null record, status 0), a declaration after numbering.
TEST_F(NuxLsSens, SolveFailures)
{
    struct {
        const char *name;
        bool singular;
        bool abort;
        bool params;
        int status;
    } const cases[] = {
        {"singular", true, false, true, 1},
        {"abort", false, true, true, 1},
        {"no parameter", false, false, false, 0},
    };
    for (const auto &c : cases) {
        NUX_SPLINE *bs = clamped(1, 2, 2, 0.0, 2.0, [](int i, int k) { return i + 3.0 * k; });
        const std::vector<double> before = cps(bs);
        int st = -1;
        NUX_MVLS *s = nux_mvls_ob(bs, 1, &st);
        nux_mvls_fix(s, &st);
        nux_mvls_sym(s, &st);
        const double P[2] = {5, 5};
        // rows reach P0 and P1 only unless the system should be regular
        for (int i = 0; i < (c.singular ? 2 : 3); ++i) {
            const double t[1] = {(double)i};
            nux_mvls_at_pt_s(s, P, 0, t, 1.0, &st);
        }
        if (c.params) {
            const int idx[1] = {1};
            nux_mvls_peq_mxi(s, 1.0, 0, idx, &st);
            nux_mvls_peq_sym(s, -1.0, 0, &st);
            nux_mvls_submit_sc(s, 1.0, &st);
        }
        if (c.abort)
            nux_check_abort_func = lssens_abort_now;
        NUX_MVLS_MOD *mod = reinterpret_cast<NUX_MVLS_MOD *>(&st);
        nux_mvls_solve_sym(s, &mod, &st);
        nux_check_abort_func = nullptr;
        EXPECT_EQ(st, c.status) << c.name;
        EXPECT_EQ(mod, nullptr) << c.name;
        if (c.status) {
            EXPECT_EQ(cps(bs), before) << c.name;
        }
        const int idx[1] = {0};
        nux_mvls_sym_mx(s, 0, idx, &st);
        EXPECT_EQ(st, 1) << c.name;
        nux_mvls_db(&s, nullptr);
        nux_delete(&bs);
    }
}

} // namespace
