// Fitting of surface/surface intersection curves: point segments turned
// into 3D curves run by run, the walk over ends and starts, gaps left by
// runs that cannot be fitted, and the forms of the surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/ssx/nux_ssxfit.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_tanpl.h"
#include "nux_ccxTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_ssxfitTestUtil.h"
#include "nux_ssxTestUtil.h"

namespace {

using nuxtest::HeldSrf;

// A: z = 0 over [0, 2] x [0, 1] in two u spans (u = x, v = y). B: the
// curved wall over the parabola y(s) from x = 0 to 2 (x = 2s), z = -1 + 2v.
// They cross along the parabola at v = 0.5 of B.
const double ssxfit_test_yc[3] = {0.2, 0.8, 0.2};

double ssxfit_test_y(double s)
{
    return ssxfit_test_yc[0] * (1 - s) * (1 - s) + 2 * ssxfit_test_yc[1] * s * (1 - s) + ssxfit_test_yc[2] * s * s;
}

double ssxfit_test_dy(double s)
{
    return 2 * (ssxfit_test_yc[1] - ssxfit_test_yc[0]) * (1 - s) + 2 * (ssxfit_test_yc[2] - ssxfit_test_yc[1]) * s;
}

struct SsxFit : ::testing::Test {
    HeldSrf A, B;
    NUX_XSS_HSPSP hs{};
    std::vector<NUX_XSS_TNODE *> leavesA;
    NUX_XSS_TNODE *leafB = nullptr;
    // Span pairs owned by the test: one per span of A against B's span.
    NUX_XSS_SPA spa[2]{};
    NUX_XSS_SPASPB spsp[2]{};

    void SetUp() override
    {
        nux_init();
        nuxtest::ssx_drain_stores();
        A.s = nuxtest::grid_surface(1, 1, 2, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
            P[0] = i, P[1] = j, P[2] = 0;
        });
        B.s = nuxtest::grid_surface(2, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
            P[0] = i, P[1] = ssxfit_test_yc[i], P[2] = -1.0 + 2.0 * j;
        });
        hs.srfA = A.s;
        hs.srfB = B.s;
        hs.ftol = 1e-4;
        int st = -1;
        nux_xss_tree_prep(A.s, B.s, 0, 1e-3, &hs.treeA, &hs.treeB, &st);
        ASSERT_EQ(st, 0);
        for (NUX_XSS_TNODE *l = nux_xss_tree_init_leaf(hs.treeA); l; l = nux_xss_tree_next_leaf(l))
            leavesA.push_back(l);
        ASSERT_EQ(leavesA.size(), 2u);
        leafB = nux_xss_tree_init_leaf(hs.treeB);
        for (int k = 0; k < 2; ++k) {
            spa[k].nodeA = leavesA[k]->node;
            spsp[k].spA = &spa[k];
            spsp[k].nodeB = leafB->node;
        }
    }
    void TearDown() override { nux_db_Hspsp_contents(&hs); }

    // The exact crossing point at s, in the span pair of A's span k.
    NUX_XSSD *pt(NUX_XSSD **ring, double s, int k, int id, int sei)
    {
        NUX_XSSD *x = nux_bld_xssd(*ring);
        if (!*ring)
            *ring = x;
        const double X = 2 * s, Y = ssxfit_test_y(s), dY = ssxfit_test_dy(s);
        x->V[0] = X, x->V[1] = Y, x->V[2] = 0;
        const double l = std::hypot(2.0, dY);
        x->dV[0] = 2 / l, x->dV[1] = dY / l, x->dV[2] = 0;
        x->A.pV[0] = X, x->A.pV[1] = Y;
        x->B.pV[0] = s, x->B.pV[1] = 0.5;
        const double SuA[3] = {1, 0, 0}, SvA[3] = {0, 1, 0}, SuB[3] = {2, dY, 0}, SvB[3] = {0, 0, 2};
        int err = 0;
        nux_set_ssx_pdir(x->dV, SuA, SvA, x->A.dpV, &err);
        nux_set_ssx_pdir(x->dV, SuB, SvB, x->B.dpV, &err);
        EXPECT_EQ(err, 0);
        x->spsp = k < 0 ? nullptr : &spsp[k];
        x->V_id = id;
        x->s_e_i = sei;
        return x;
    }

    // Both runs of the whole crossing: s = 0 .. 0.5 in A's first span,
    // 0.5 .. 1 in its second; the point at x = 1 exists once in each.
    NUX_XSSD *crossing(std::vector<NUX_XSSD *> *pts = nullptr)
    {
        NUX_XSSD *ring = nullptr;
        const struct {
            double s;
            int k, id, sei;
        } rows[] = {{0.0, 0, 1, -2}, {0.2, 0, 2, 0}, {0.4, 0, 3, 0}, {0.5, 0, 4, 1},
                    {0.5, 1, 4, -1}, {0.6, 1, 5, 0}, {0.8, 1, 6, 0}, {1.0, 1, 7, 2}};
        for (const auto &r : rows) {
            NUX_XSSD *x = pt(&ring, r.s, r.k, r.id, r.sei);
            if (pts)
                pts->push_back(x);
        }
        return ring;
    }
};

// Largest distance of the curve's splines from the crossing (on A: z = 0;
// on B: the parabola) over a dense sample; x of its start and end.
double ssxfit_test_dev(NUX_CURVE *crv, double *x0, double *x1)
{
    double worst = 0;
    NUX_SPLINE *bs = crv->bs0;
    do {
        double d[4] = {0, 0, 0, 0};
        EXPECT_EQ(nux_domain(bs, d), 0);
        for (int k = 0; k <= 100; ++k) {
            double P[3];
            nux_eval_bs_0(d[0] + (d[1] - d[0]) * k / 100.0, bs, P);
            worst = std::fmax(worst, std::fabs(P[2]));
            worst = std::fmax(worst, std::fabs(P[1] - ssxfit_test_y(P[0] / 2)));
            if (k == 0 && bs == crv->bs0)
                *x0 = P[0];
            if (k == 100)
                *x1 = P[0];
        }
        bs = bs->next;
    } while (bs && bs != crv->bs0);
    return worst;
}

TEST_F(SsxFit, CrossingBecomesOneCurveWithinTolerance)
{
    for (int refit : {0, 1}) {
        SCOPED_TRACE(refit);
        NUX_XSSD *ring = crossing();
        NUX_XSS_PSEG *seg = nux_bld_xss_ptseg(nullptr, ring, ring->prev, 1, -1, -1, 1);
        seg->ssxd0->ss_tan = 0;
        seg->ssxd1->ss_tan = 1;
        NUX_XSS_HEADER H{};
        H.ftol = hs.ftol;
        H.pseg0 = reinterpret_cast<NUX_PSEG *>(seg);
        int st = -1;
        {
            nuxtest::MemCount mem;
            ASSERT_EQ(nux_xss_fit_crv_segs(&hs, &H, refit, &st), 1);
            EXPECT_EQ(st, 0);
            ASSERT_NE(H.cseg0, nullptr);
            NUX_CSEG *c = H.cseg0;
            EXPECT_EQ(c->next, c);
            EXPECT_EQ(c->V_id0, 1);
            EXPECT_EQ(c->V_id1, 7);
            EXPECT_EQ(c->tan0, 0);
            EXPECT_EQ(c->tan1, 1);
            EXPECT_EQ(c->lhsA, 1);
            EXPECT_EQ(c->rhsA, -1);
            EXPECT_EQ(c->lhsB, -1);
            EXPECT_EQ(c->rhsB, 1);
            EXPECT_EQ(c->pcrvA, nullptr);
            EXPECT_EQ(c->pcrvB, nullptr);
            NUX_CURVE *crv = static_cast<NUX_CURVE *>(c->crv);
            ASSERT_NE(crv, nullptr);
            EXPECT_EQ(crv->dim, 3);
            // Both runs' pieces meet at x = 1 and are merged.
            EXPECT_EQ(crv->nbs, 1);
            double x0 = -1, x1 = -1;
            EXPECT_LT(ssxfit_test_dev(crv, &x0, &x1), refit ? hs.ftol : 1e-2);
            EXPECT_NEAR(x0, 0.0, 1e-12);
            EXPECT_NEAR(x1, 2.0, 1e-12);
            EXPECT_EQ(nux_get_form_crv(crv), 0);
            nux_db_xss_crvsegl(&H.cseg0);
            EXPECT_EQ(mem.blocks(), 0);
        }
        nux_db_xss_ptsegl(&seg);
    }
}

TEST_F(SsxFit, TwoPointsInOneSpanPairGiveOneRationalCubic)
{
    NUX_XSSD *ring = nullptr;
    NUX_XSSD *a = pt(&ring, 0.1, 0, 1, -1), *b = pt(&ring, 0.4, 0, 2, 1);
    int st = -1;
    NUX_SPLINE *bs = nux_xss_fit_bs_to_spsp(A.s, B.s, leavesA[0], leafB, a, b, 1e-4, 0, 0, &st);
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(bs->m, 3);
    EXPECT_EQ(bs->rat, 1);
    EXPECT_EQ(bs->n, 1);
    nux_db_bs(&bs);
    // The same run on the span patches.
    bs = nux_xss_fit_bs_to_spsp(A.s, B.s, leavesA[0], leafB, a, b, 1e-4, 0, 1, &st);
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(bs->n, 1);
    nux_db_bs(&bs);
    // One point is no run; no patches to fit on is no fit.
    EXPECT_EQ(nux_xss_fit_bs_to_spsp(A.s, B.s, leavesA[0], leafB, a, a, 1e-4, 0, 0, &st), nullptr);
    EXPECT_EQ(nux_xss_fit_bs_to_spsp(A.s, B.s, leavesA[0], leafB, nullptr, b, 1e-4, 0, 0, &st), nullptr);
    EXPECT_EQ(nux_xss_fit_bs_to_spsp(A.s, B.s, nullptr, leafB, a, b, 1e-4, 0, 1, &st), nullptr);
    nux_db_xssdl(&ring);
}

TEST_F(SsxFit, WalkSkipsTheStepFromAnEndToItsRepeatedStart)
{
    // One run holding two pieces: the end at s = 0.25 is repeated by the
    // start after it. Fitting that zero-length step would fail.
    struct Row {
        int sei_after_end;
        bool fits;
    } rows[] = {{-1, true}, {0, false}, {1, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.sei_after_end);
        NUX_XSSD *ring = nullptr;
        NUX_XSSD *a = pt(&ring, 0.0, 0, 1, -1);
        pt(&ring, 0.25, 0, 2, 1);
        pt(&ring, 0.25, 0, 2, r.sei_after_end);
        NUX_XSSD *b = pt(&ring, 0.45, 0, 3, 1);
        int st = -1;
        NUX_SPLINE *bs = nux_xss_fit_bs_to_spsp(A.s, B.s, leavesA[0], leafB, a, b, 1e-4, 0, 0, &st);
        EXPECT_EQ(bs != nullptr, r.fits);
        EXPECT_EQ(st, 0);
        if (bs) {
            EXPECT_GT(bs->n, 1); // two segments
            double P[3], d[4] = {0, 0, 0, 0};
            ASSERT_EQ(nux_domain(bs, d), 0);
            nux_eval_bs_0(d[1], bs, P);
            EXPECT_NEAR(P[0], b->V[0], 1e-12);
            EXPECT_NEAR(P[1], b->V[1], 1e-12);
            nux_db_bs(&bs);
        }
        nux_db_xssdl(&ring);
    }
}

TEST_F(SsxFit, UnfittableRunsLeaveGapsAndTheRestIsFitted)
{
    // A lone point in a span pair of its own between the two runs: the
    // runs before and after it are still fitted (two pieces, a gap).
    NUX_XSSD *ring = nullptr;
    pt(&ring, 0.0, 0, 1, -2);
    pt(&ring, 0.2, 0, 2, 0);
    pt(&ring, 0.4, 0, 3, 1);
    pt(&ring, 0.45, 1, 9, 0);
    pt(&ring, 0.6, 1, 5, -1);
    pt(&ring, 0.8, 0, 6, 0); // its own span pair again: a one-point run
    pt(&ring, 0.8, 1, 6, 0);
    pt(&ring, 1.0, 1, 7, 2);
    NUX_XSS_PSEG *seg = nux_bld_xss_ptseg(nullptr, ring, ring->prev, 0, 0, 0, 0);
    int st = -1;
    NUX_CURVE *crv = nux_xss_fit_cvseg(&hs, hs.ftol, seg, 1, &st);
    ASSERT_NE(crv, nullptr);
    EXPECT_EQ(st, 0);
    // [0, 0.4] from the first run, [0.8, 1.0] from the last; the middle
    // run [0.45, 0.6] was fitted too.
    EXPECT_EQ(crv->nbs, 3);
    double x0 = -1, x1 = -1;
    EXPECT_LT(ssxfit_test_dev(crv, &x0, &x1), hs.ftol);
    EXPECT_NEAR(x0, 0.0, 1e-12);
    EXPECT_NEAR(x1, 2.0, 1e-12);
    EXPECT_EQ(nux_get_form_crv(crv), -1);
    nux_db_crv(&crv);
    // No point, a single point: no curve.
    NUX_XSS_PSEG empty{};
    EXPECT_EQ(nux_xss_fit_cvseg(&hs, hs.ftol, &empty, 0, &st), nullptr);
    NUX_XSSD *lone = nullptr;
    pt(&lone, 0.3, 0, 1, 0);
    empty.ssxd0 = lone;
    EXPECT_EQ(nux_xss_fit_cvseg(&hs, hs.ftol, &empty, 0, &st), nullptr);
    nux_db_xssdl(&lone);
    nux_db_xss_ptsegl(&seg);
}

TEST_F(SsxFit, PeriodicFormsAreRestoredAndEmptyHeadersFitNothing)
{
    NUX_XSS_HEADER H{};
    H.ftol = hs.ftol;
    int st = -1;
    EXPECT_EQ(nux_xss_fit_crv_segs(&hs, &H, 0, &st), 0);
    EXPECT_EQ(H.cseg0, nullptr);
    A.s->formu = 2;
    B.s->formv = 2;
    NUX_XSSD *ring = crossing();
    NUX_XSS_PSEG *seg = nux_bld_xss_ptseg(nullptr, ring, ring->prev, 0, 0, 0, 0);
    H.pseg0 = reinterpret_cast<NUX_PSEG *>(seg);
    EXPECT_EQ(nux_xss_fit_crv_segs(&hs, &H, 0, &st), 1);
    EXPECT_EQ(A.s->formu, 2);
    EXPECT_EQ(B.s->formv, 2);
    EXPECT_EQ(A.s->formv, 0);
    // A second call starts the curve segments afresh.
    EXPECT_EQ(nux_xss_fit_crv_segs(&hs, &H, 0, &st), 1);
    ASSERT_NE(H.cseg0, nullptr);
    EXPECT_EQ(H.cseg0->next, H.cseg0);
    A.s->formu = 0;
    B.s->formv = 0;
    nux_db_xss_crvsegl(&H.cseg0);
    nux_db_xss_ptsegl(&seg);
}

// Largest distance of a parameter curve, mapped by its surface, from the
// 3D curve (nearest point); both curves span the same parameters. The
// fitter below the piece fitter matches the curves in shape, not at equal
// parameters where the speed is uneven (noted in the kernel notes).
double ssxfit_test_on(NUX_CURVE *crv, NUX_CURVE *pc, NUX_SURFACE *s)
{
    double d[2], e[2], worst = 0.0;
    EXPECT_EQ(nux_domain(crv, d), 0);
    EXPECT_EQ(nux_domain(pc, e), 0);
    EXPECT_NEAR(d[0], e[0], 1e-12);
    EXPECT_NEAR(d[1], e[1], 1e-12);
    for (int k = 0; k <= 64; ++k) {
        const double t = e[0] + (e[1] - e[0]) * k / 64.0;
        double uv[3], S[3], C[4], u = 0.0;
        nux_eval_crv_0(t, pc, uv);
        nux_eval_srf_0(uv[0], uv[1], s, S);
        EXPECT_GE(nux_close_point(crv, S, &u), 0);
        nux_eval_crv_0(u, crv, C);
        worst = std::fmax(worst, std::sqrt((C[0] - S[0]) * (C[0] - S[0]) + (C[1] - S[1]) * (C[1] - S[1]) +
                                           (C[2] - S[2]) * (C[2] - S[2])));
    }
    return worst;
}

TEST_F(SsxFit, ThreeCurvesOfACrossingLieOnBothSurfaces)
{
    NUX_XSSD *ring = crossing();
    NUX_XSS_PSEG *seg = nux_bld_xss_ptseg(nullptr, ring, ring->prev, 1, -1, -1, 1);
    seg->ssxd1->ss_tan = 1;
    NUX_XSS_HEADER H{};
    H.ftol = hs.ftol;
    H.pseg0 = reinterpret_cast<NUX_PSEG *>(seg);
    A.s->formu = 2;
    int st = -1;
    {
        nuxtest::MemCount mem;
        ASSERT_EQ(nux_xss3_fit_segs(&hs, &H, &st), 1);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(A.s->formu, 2);
        NUX_CSEG *c = H.cseg0;
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->next, c);
        EXPECT_EQ(c->V_id0, 1);
        EXPECT_EQ(c->V_id1, 7);
        EXPECT_EQ(c->tan0, 0);
        EXPECT_EQ(c->tan1, 1);
        EXPECT_EQ(c->lhsA, 1);
        EXPECT_EQ(c->rhsB, 1);
        auto *crv = static_cast<NUX_CURVE *>(c->crv);
        auto *pa = static_cast<NUX_CURVE *>(c->pcrvA);
        auto *pb = static_cast<NUX_CURVE *>(c->pcrvB);
        ASSERT_NE(crv, nullptr);
        ASSERT_NE(pa, nullptr);
        ASSERT_NE(pb, nullptr);
        EXPECT_EQ(pa->dim, 2);
        EXPECT_EQ(pb->dim, 2);
        double x0 = -1, x1 = -1;
        EXPECT_LT(ssxfit_test_dev(crv, &x0, &x1), hs.ftol);
        EXPECT_NEAR(x0, 0.0, 1e-9);
        EXPECT_NEAR(x1, 2.0, 1e-9);
        EXPECT_LT(ssxfit_test_on(crv, pa, A.s), hs.ftol);
        EXPECT_LT(ssxfit_test_on(crv, pb, B.s), hs.ftol);
        nux_db_xss_crvsegl(&H.cseg0);
        EXPECT_EQ(mem.blocks(), 0);
    }
    A.s->formu = 0;
    nux_db_xss_ptsegl(&seg);
}

TEST_F(SsxFit, ThreeCurvesGoOnPastARunThatCannotBeFitted)
{
    // The second run starts with a point of the wrong kind, the third is a
    // lone point: both leave gaps, reported, and the last run is fitted.
    NUX_XSSD *ring = nullptr;
    pt(&ring, 0.0, 0, 1, -2);
    pt(&ring, 0.2, 0, 2, 0);
    pt(&ring, 0.4, 0, 3, 1);
    pt(&ring, 0.45, 1, 9, 1);
    pt(&ring, 0.6, 1, 5, 0);
    pt(&ring, 0.7, 0, 6, -1);
    pt(&ring, 0.8, 1, 6, -1);
    pt(&ring, 1.0, 1, 7, 2);
    NUX_XSS_PSEG *seg = nux_bld_xss_ptseg(nullptr, ring, ring->prev, 0, 0, 0, 0);
    NUX_XSS_HEADER H{};
    H.ftol = hs.ftol;
    H.pseg0 = reinterpret_cast<NUX_PSEG *>(seg);
    int st = -1;
    ASSERT_EQ(nux_xss3_fit_segs(&hs, &H, &st), 2);
    EXPECT_EQ(st, NUX_XSS_FIT_GAP);
    const auto cs = nuxtest::ring_vec(H.cseg0);
    ASSERT_EQ(cs.size(), 2u);
    EXPECT_EQ(cs[0]->V_id0, 1);
    EXPECT_EQ(cs[0]->V_id1, 3);
    EXPECT_EQ(cs[1]->V_id0, 6);
    EXPECT_EQ(cs[1]->V_id1, 7);
    for (NUX_CSEG *c : cs) {
        double x0 = -1, x1 = -1;
        EXPECT_LT(ssxfit_test_dev(static_cast<NUX_CURVE *>(c->crv), &x0, &x1), hs.ftol);
        EXPECT_NE(c->pcrvA, nullptr);
        EXPECT_NE(c->pcrvB, nullptr);
    }
    // The whole-segment fit refuses such a segment.
    NUX_CURVE *c3 = nullptr, *ca = nullptr, *cb = nullptr;
    EXPECT_EQ(nux_xss3_fit_seg(&hs, hs.ftol, seg, &c3, &ca, &cb), 0);
    EXPECT_EQ(c3, nullptr);
    nux_db_xss_crvsegl(&H.cseg0);
    nux_db_xss_ptsegl(&seg);
}

TEST_F(SsxFit, PieceWalkOverEndsStartsAndPatches)
{
    // One run holding two pieces (end at s = 0.25 repeated by the next
    // point): only a start may follow an end; a first point that is an
    // end is refused. Fitted on the patches and on the surfaces alike.
    struct Row {
        int first_sei, sei_after_end;
        bool fits;
    } rows[] = {{-1, -1, true}, {0, -1, true}, {-1, 0, false}, {-1, 1, false}, {1, -1, false}};
    for (const Row &r : rows)
        for (int patches : {0, 1}) {
            SCOPED_TRACE(testing::Message() << r.first_sei << " " << r.sei_after_end << " " << patches);
            NUX_XSSD *ring = nullptr;
            NUX_XSSD *a = pt(&ring, 0.0, 0, 1, r.first_sei);
            pt(&ring, 0.25, 0, 2, 1);
            pt(&ring, 0.25, 0, 2, r.sei_after_end);
            NUX_XSSD *b = pt(&ring, 0.45, 0, 3, 1);
            NUX_CURVE *c[3] = {nullptr, nullptr, nullptr};
            const int k = nux_xss3_fit_spsp(A.s, B.s, patches ? leavesA[0] : nullptr, patches ? leafB : nullptr, a,
                                            b, hs.ftol, &c[0], &c[1], &c[2]);
            EXPECT_EQ(k != 0, r.fits);
            if (k) {
                double x0 = -1, x1 = -1;
                EXPECT_LT(ssxfit_test_dev(c[0], &x0, &x1), hs.ftol);
                EXPECT_NEAR(x0, 0.0, 1e-9);
                EXPECT_NEAR(x1, 0.9, 1e-9);
                EXPECT_LT(ssxfit_test_on(c[0], c[1], A.s), hs.ftol);
                EXPECT_LT(ssxfit_test_on(c[0], c[2], B.s), hs.ftol);
            }
            for (NUX_CURVE *&x : c) {
                if (!r.fits) {
                    EXPECT_EQ(x, nullptr);
                }
                if (x)
                    nux_db_crv(&x);
            }
            nux_db_xssdl(&ring);
        }
}

// Distance of P from s: Gauss-Newton from (x, y), which suits surfaces
// that are graphs over the unit square with u = x, v = y.
double ssxfit_test_srf_dist(NUX_SURFACE *s, const double *P)
{
    double u = std::fmin(std::fmax(P[0], 0.0), 1.0), v = std::fmin(std::fmax(P[1], 0.0), 1.0);
    double S[3], Su[3], Sv[3], d[3];
    for (int it = 0; it < 20; ++it) {
        nux_eval_srf_1(u, v, s, S, Su, Sv);
        for (int i = 0; i < 3; ++i)
            d[i] = P[i] - S[i];
        const double a = Su[0] * Su[0] + Su[1] * Su[1] + Su[2] * Su[2];
        const double b = Su[0] * Sv[0] + Su[1] * Sv[1] + Su[2] * Sv[2];
        const double c = Sv[0] * Sv[0] + Sv[1] * Sv[1] + Sv[2] * Sv[2];
        const double ru = Su[0] * d[0] + Su[1] * d[1] + Su[2] * d[2];
        const double rv = Sv[0] * d[0] + Sv[1] * d[1] + Sv[2] * d[2];
        const double det = a * c - b * b;
        u = std::fmin(std::fmax(u + (c * ru - b * rv) / det, 0.0), 1.0);
        v = std::fmin(std::fmax(v + (a * rv - b * ru) / det, 0.0), 1.0);
    }
    nux_eval_srf_0(u, v, s, S);
    return std::sqrt((P[0] - S[0]) * (P[0] - S[0]) + (P[1] - S[1]) * (P[1] - S[1]) + (P[2] - S[2]) * (P[2] - S[2]));
}

// Whole road on two crossing bicubic patches, then every fitted curve is
// sampled densely against both surfaces. The branch is cut into runs of
// two points at v = 0.5; refining a later run must work on that run's own
// segment, not where the previous refinement left the cursor.
TEST(SsxFitRoad, RefittedCurvesLieOnBothSurfaces)
{
    nux_init();
    const nuxtest::SrfFill wave = [](int i, int j, double *P) {
        P[0] = i / 3.0, P[1] = j / 3.0, P[2] = 0.08 * ((i == 1 || i == 2) ? 1 : 0) * (j == 1 ? 1 : -1);
    };
    const struct {
        const char *name;
        nuxtest::SrfFill b;
    } cases[] = {
        {"tilted wave", [](int i, int j, double *P) {
             P[0] = i / 3.0, P[1] = j / 3.0, P[2] = 0.6 * (i / 3.0 - 0.5) + 0.05 * (j == 2);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        nuxtest::ssx_drain_stores();
        HeldSrf A(nuxtest::grid_surface(3, 3, 1, 1, 3, {}, {}, 0, wave));
        HeldSrf B(nuxtest::grid_surface(3, 3, 1, 1, 3, {}, {}, 0, c.b));
        const double ftol = 1e-4;
        NUX_XSS_HSPSP hs;
        NUX_XSS_HEADER hseg{};
        int n = 0;
        ASSERT_EQ(nuxtest::ssxfit_road(A.s, B.s, ftol, 1e-6, &hs, &hseg, &n), 0);
        EXPECT_EQ(n, 1);
        double off = 0.0;
        for (NUX_CSEG *cs : nuxtest::ring_vec(hseg.cseg0)) {
            NUX_CURVE *crv = static_cast<NUX_CURVE *>(cs->crv);
            ASSERT_NE(crv, nullptr);
            NUX_SPLINE *s = crv->bs0;
            do {
                double d[4] = {0, 0, 0, 0};
                ASSERT_EQ(nux_domain(s, d), 0);
                for (int k = 0; k <= 400; ++k) {
                    double P[3];
                    nux_eval_bs_0(d[0] + (d[1] - d[0]) * k / 400.0, s, P);
                    off = std::fmax(off, ssxfit_test_srf_dist(A.s, P));
                    off = std::fmax(off, ssxfit_test_srf_dist(B.s, P));
                }
                s = s->next;
            } while (s && s != crv->bs0);
        }
        EXPECT_LT(off, ftol);
        nux_db_Hsegs_contents(&hseg);
        nux_db_Hspsp_contents(&hs);
    }
}

} // namespace
