// Distribution of common normals: touching points become reference points
// or four tangent points, every common normal is copied once into each
// span pair whose bispans hold it, and the pass stops on the abort hook.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include <algorithm>

#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/intersect/nux_csxnbr.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/ssx/nux_ssxdstrb.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "nux_ccxTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_ssxTestUtil.h"

namespace {

using nuxtest::HeldSrf;

struct SsxDstrb : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A run over two surfaces with both trees prepared at eps.
struct SsxDstrbRun {
    NUX_XSS_HSPSP hs{};
    NUX_XSS_HEADER hseg{};
    int counter = 0, status = -1;
    SsxDstrbRun(NUX_SURFACE *A, NUX_SURFACE *B, double eps)
    {
        NUX_XSS_3D_HEADER x3{};
        x3.srfA = A;
        x3.srfB = B;
        nux_init_Hspsp_Hsegs(&x3, eps, &hs, &hseg);
        int st = 0;
        nux_xss_tree_prep(A, B, 0, eps, &hs.treeA, &hs.treeB, &st);
        EXPECT_EQ(st, 0);
    }
    ~SsxDstrbRun()
    {
        nux_db_Hspsp_contents(&hs);
        nux_db_Hsegs_contents(&hseg);
    }
    void run() { nux_xss_dstrb_cnorm(&hs, &hseg, hs.eps, &counter, &status); }
    // Span pairs holding a copy of V_id, each checked to hold it once and
    // at parameters inside its two bispans.
    int pairs_holding(int id)
    {
        int n = 0;
        for (NUX_XSS_SPA *s : nuxtest::ring_vec(hs.spa0))
            for (NUX_XSS_SPASPB *p : nuxtest::ring_vec(s->spspb0)) {
                int k = 0;
                for (NUX_CNORMD *c : nuxtest::ring_vec(p->cnormd0))
                    if (c->V_id == id) {
                        ++k;
                        EXPECT_EQ(nux_q_cnorm_nodes_overlap(c, s->nodeA, p->nodeB) >= 3, true);
                        EXPECT_EQ(c->uvboxa->min[0], c->pVa[0]);
                        EXPECT_EQ(c->uvboxb->max[1], c->pVb[1]);
                    }
                EXPECT_LE(k, 1);
                n += k;
            }
        return n;
    }
};

// The number of bispan pairs holding the point, found independently.
int ssxdstrb_test_holders(NUX_SURFACE *A, const double *pa, NUX_SURFACE *B, const double *pb)
{
    nux_find_snode(pa[0], pa[1], A);
    nux_find_snode(pb[0], pb[1], B);
    NUX_SNODE *na[4] = {A->node}, *nb[4] = {B->node};
    double ua[4] = {pa[0]}, va[4] = {pa[1]}, ub[4] = {pb[0]}, vb[4] = {pb[1]};
    return nux_equiv_uv_nodes(A, na, ua, va) * nux_equiv_uv_nodes(B, nb, ub, vb);
}

TEST_F(SsxDstrb, TouchingSpheresGiveOneReferencePointAndCopies)
{
    nuxtest::ssx_drain_stores();
    nuxtest::MemCount mem;
    {
        const double C1[3] = {0, 0, 0}, C2[3] = {0, 2, 0};
        int st = 0;
        HeldSrf A(nux_srf_sph(C1, 1, &st)), B(nux_srf_sph(C2, 1, &st));
        SsxDstrbRun r(A.s, B.s, 1e-3);
        r.run();
        EXPECT_EQ(r.status, 0);
        const auto refs = nuxtest::ring_vec(r.hseg.refpt0);
        ASSERT_EQ(refs.size(), 1u);
        const NUX_REFPT *p = refs[0];
        EXPECT_NEAR(p->Va[1], 1.0, 1e-9);
        EXPECT_NEAR(p->Vb[1], 1.0, 1e-9);
        EXPECT_LT(std::fabs(p->dist), NUX_tol_dist);
        EXPECT_EQ(std::abs(p->ptype), 1);
        // No intersection direction: no tangent points.
        EXPECT_EQ(r.hs.undist0, nullptr);
        const int holders = ssxdstrb_test_holders(A.s, p->pVa, B.s, p->pVb);
        EXPECT_GE(holders, 1);
        EXPECT_EQ(r.pairs_holding(p->V_id), holders);
    }
    nuxtest::ssx_drain_stores();
    EXPECT_EQ(mem.blocks(), 0);
}

// z = 0 and z = x^2 - y^2 over [-1, 1]^2: a saddle contact at the origin
// with two branches along x = y and x = -y; z = 0 and the cap z = x^2 +
// y^2 touch at one point only.
NUX_SURFACE *ssxdstrb_test_quad(int shape)
{
    return nuxtest::grid_surface(2, 2, 1, 1, 3, {}, {}, 0, [shape](int i, int j, double *out) {
        const double c[3] = {1, -1, 1};
        out[0] = i - 1.0;
        out[1] = j - 1.0;
        out[2] = shape == 0 ? 0.0 : (shape == 1 ? c[i] - c[j] : c[i] + c[j]);
    });
}

TEST_F(SsxDstrb, SaddleContactGivesFourTangentPointsAlongTwoDirections)
{
    nuxtest::ssx_drain_stores();
    nuxtest::MemCount mem;
    {
        HeldSrf A(ssxdstrb_test_quad(0)), B(ssxdstrb_test_quad(1));
        SsxDstrbRun r(A.s, B.s, 1e-3);
        r.run();
        EXPECT_EQ(r.status, 0);
        const auto refs = nuxtest::ring_vec(r.hseg.refpt0);
        ASSERT_EQ(refs.size(), 1u);
        const auto tan = nuxtest::ring_vec(r.hs.undist0);
        ASSERT_EQ(tan.size(), 4u);
        // Ring order +d1, -d2, +d2, -d1.
        const int sei[4] = {2, -2, -2, 2};
        const double h = 1.0 / std::sqrt(2.0);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(tan[i]->s_e_i, sei[i]);
            EXPECT_EQ(tan[i]->ss_tan, 1);
            EXPECT_EQ(tan[i]->V_id, refs[0]->V_id);
            EXPECT_EQ(tan[i]->spsp, nullptr);
            EXPECT_NEAR(std::fabs(tan[i]->dV[0]), h, 1e-9);
            EXPECT_NEAR(std::fabs(tan[i]->dV[1]), h, 1e-9);
            EXPECT_NEAR(tan[i]->V[2], 0.0, 1e-9);
            // Parameters run with x and y here, so the 2D directions match.
            EXPECT_NEAR(tan[i]->A.dpV[0], tan[i]->dV[0], 1e-9);
            EXPECT_NEAR(tan[i]->B.dpV[1], tan[i]->dV[1], 1e-9);
            EXPECT_EQ(tan[i]->A.node, A.s->node0);
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(tan[0]->dV[k], -tan[3]->dV[k]); // +d1, -d1
            EXPECT_DOUBLE_EQ(tan[1]->dV[k], -tan[2]->dV[k]); // -d2, +d2
        }
        // Two branches: d1 and d2 cross.
        const double dd = tan[0]->dV[0] * tan[2]->dV[0] + tan[0]->dV[1] * tan[2]->dV[1];
        EXPECT_NEAR(dd, 0.0, 1e-9);
    }
    nuxtest::ssx_drain_stores();
    EXPECT_EQ(mem.blocks(), 0);
}

TEST_F(SsxDstrb, ContactDirectionsByCurvature)
{
    struct Case {
        int shape;
        int n_dir;
    };
    // Plane against: the plane itself (no curvature information), the
    // saddle (two directions), the cap (isolated point).
    const Case cases[] = {{0, -1}, {1, 2}, {2, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.shape);
        HeldSrf A(ssxdstrb_test_quad(0)), B(ssxdstrb_test_quad(k.shape));
        double PA[6][3], PB[6][3];
        NUX_SNODE ga[6], gb[6];
        NUX_SNODE *a = nux_set_sp2(&ga[0], &ga[1], &ga[2], &ga[3], &ga[4], &ga[5], PA[0], PA[1], PA[2], PA[3], PA[4], PA[5]);
        NUX_SNODE *b = nux_set_sp2(&gb[0], &gb[1], &gb[2], &gb[3], &gb[4], &gb[5], PB[0], PB[1], PB[2], PB[3], PB[4], PB[5]);
        double u = 0.5, v = 0.5;
        nux_eval_srf(&u, &v, 2, 2, A.s, a);
        u = v = 0.5;
        nux_eval_srf(&u, &v, 2, 2, B.s, b);
        double d1[3], d2[3];
        int st = -1;
        EXPECT_EQ(nux_dir_xsrf_tan(a, b, d1, d2, &st), k.n_dir);
        EXPECT_EQ(st, 0);
        if (k.n_dir < 1) {
            EXPECT_EQ(d1[0] * d1[0] + d1[1] * d1[1] + d1[2] * d1[2], 0.0);
        }
    }
}

// A line contact has no isolated common normal for the search to converge
// to; the contact point is handed to the distribution as the search of a
// leaf pair would.
TEST_F(SsxDstrb, CylinderOnPlaneGivesTangentPointsAlongTheLine)
{
    nuxtest::ssx_drain_stores();
    nuxtest::MemCount mem;
    {
        const double O[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0}, box[4] = {-3, -3, 3, 3};
        const double P0[3] = {-2, 0.3, 1}, P1[3] = {2, 0.3, 1};
        int st = 0;
        HeldSrf A(nux_pln_from_axes_and_box(O, U, V, box)), B(nux_srf_cyl(P0, P1, 1, &st));
        SsxDstrbRun r(A.s, B.s, 1e-3);
        double X[3] = {0.5, 0.3, 0}, pa[2] = {0, 0}, pb[2] = {0, 0};
        int flag = 0;
        ASSERT_TRUE(nux_pt_on_srf(A.s, X, &pa[0], &pa[1], 1e-9, &flag));
        ASSERT_TRUE(nux_pt_on_srf(B.s, X, &pb[0], &pb[1], 1e-9, &flag));
        double NA[3], NB[3], S[3];
        nux_eval_srf_0_n(pa[0], pa[1], A.s, S, NA);
        nux_eval_srf_0_n(pb[0], pb[1], B.s, S, NB);
        NUX_CNORMD *c = nux_bld_cnorm_data_rec(nullptr, 0, 3, X, X, NA, NB, pa, pb, pa, pb);
        nux_find_snode(pa[0], pa[1], A.s);
        nux_find_snode(pb[0], pb[1], B.s);
        NUX_XSS_SPASPB *sp = nux_xss_find_AB(&r.hs, A.s->node, B.s->node, nullptr);
        EXPECT_EQ(nux_xss_dstrb_cnl(c, sp, &r.hs, &r.hseg, NUX_tol_dist, &st), 2);
        EXPECT_EQ(st, 0);
        ASSERT_EQ(nuxtest::ring_vec(r.hseg.refpt0).size(), 1u);
        EXPECT_EQ(r.hseg.refpt0->ptype, c->samedir == 1 ? 1 : -1);
        const auto tan = nuxtest::ring_vec(r.hs.undist0);
        ASSERT_EQ(tan.size(), 4u);
        for (const NUX_XSSD *x : tan) {
            EXPECT_NEAR(std::fabs(x->dV[0]), 1.0, 1e-9);
            EXPECT_NEAR(x->V[0], 0.5, 1e-12);
            EXPECT_EQ(x->ss_tan, 1);
            EXPECT_EQ(x->A.node, A.s->node);
        }
        // One direction: d2 = d1, so the ring runs +d, -d, +d, -d.
        EXPECT_DOUBLE_EQ(tan[0]->dV[0], tan[2]->dV[0]);
        EXPECT_DOUBLE_EQ(tan[1]->dV[0], -tan[0]->dV[0]);
        EXPECT_EQ(r.pairs_holding(3), ssxdstrb_test_holders(A.s, pa, B.s, pb));
        nux_db_cnorml(&c);
    }
    nuxtest::ssx_drain_stores();
    EXPECT_EQ(mem.blocks(), 0);
}

TEST_F(SsxDstrb, CommonNormalHeldOncePerSpanPair)
{
    nuxtest::ssx_drain_stores();
    nuxtest::MemCount mem;
    {
        HeldSrf A(ssxdstrb_test_quad(0)), B(ssxdstrb_test_quad(2));
        SsxDstrbRun r(A.s, B.s, 1e-3);
        NUX_XSS_SPASPB *sp = nux_xss_find_AB(&r.hs, A.s->node0, B.s->node0, nullptr);
        const double Va[3] = {0, 0, 0}, N[3] = {0, 0, 1}, p[2] = {0.5, 0.5};
        NUX_CNORMD *list = nux_bld_cnorm_data_rec(nullptr, 0, 7, Va, Va, N, N, p, p, p, p);
        int st = -1;
        EXPECT_EQ(nux_xss_dstrb_cnl(list, sp, &r.hs, &r.hseg, NUX_tol_dist, &st), 1);
        EXPECT_EQ(st, 0);
        // The same one again, as from another leaf pair: nothing new.
        EXPECT_EQ(nux_xss_dstrb_cnl(list, sp, &r.hs, &r.hseg, NUX_tol_dist, &st), 0);
        EXPECT_EQ(nuxtest::ring_vec(sp->cnormd0).size(), 1u);
        EXPECT_EQ(nuxtest::ring_vec(r.hseg.refpt0).size(), 1u);
        EXPECT_EQ(r.hseg.refpt0->ptype, 1); // same sense
        nux_db_cnorml(&list);
    }
    nuxtest::ssx_drain_stores();
    EXPECT_EQ(mem.blocks(), 0);
}

struct SsxDstrbNodes {
    double k[3] = {0.0, 1.0, 2.0};
    NUX_SNODE n[3][3]{};
    SsxDstrbNodes()
    {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                n[i][j].u = &k[i];
                n[i][j].v = &k[j];
                n[i][j].unext = i < 2 ? &n[i + 1][j] : nullptr;
                n[i][j].vnext = j < 2 ? &n[i][j + 1] : nullptr;
            }
    }
};

TEST_F(SsxDstrb, ParameterBoxesAgainstTwoBispans)
{
    SsxDstrbNodes g;
    struct Case {
        double a[2], b[2];
        int want;
    };
    // Bispans [0, 1]^2 of A and [1, 2] x [0, 1] of B.
    const Case cases[] = {
        {{0.5, 0.5}, {1.5, 0.5}, 4}, {{0.5, 0.5}, {1.0, 0.5}, 3}, {{1.0, 1.0}, {1.5, 0.5}, 3},
        {{0.5, 0.5}, {0.5, 0.5}, 1}, {{1.5, 0.5}, {1.5, 0.5}, 2}, {{1.5, 1.5}, {0.2, 1.5}, 0},
        {{1.0 + 1e-11, 0.5}, {1.5, 0.5}, 3},
    };
    for (const Case &k : cases) {
        NUX_CNORMD *c = nux_bld_cnormd(nullptr, nullptr);
        c->pVa[0] = k.a[0], c->pVa[1] = k.a[1], c->pVb[0] = k.b[0], c->pVb[1] = k.b[1];
        EXPECT_EQ(nux_q_cnorm_nodes_overlap(c, &g.n[0][0], &g.n[1][0]), k.want) << k.a[0] << "," << k.b[0];
        nux_db_cnorml(&c);
    }
}

TEST_F(SsxDstrb, TangentVectorsInParameters)
{
    const double Su[3] = {1, 0, 0}, Sv[3] = {1, 1, 0};
    double P[3] = {0, 0, 0}, su[3], sv[3];
    std::copy(Su, Su + 3, su);
    std::copy(Sv, Sv + 3, sv);
    NUX_SNODE g[3];
    NUX_SNODE *grid = nux_set_sp1(&g[0], &g[1], &g[2], P, su, sv);
    const double V[3] = {3, 2, 0.5}; // 1 Su + 2 Sv, off the plane by 0.5
    double d[2];
    int st = -1;
    nux_dV_to_dpV(grid, V, d, 0, &st);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(d[0], 1.0, 1e-15);
    EXPECT_NEAR(d[1], 2.0, 1e-15);
    nux_dV_to_dpV(grid, V, d, 1, &st);
    EXPECT_NEAR(d[0], 1.0 / std::sqrt(5.0), 1e-15);
    // Normal to the plane: nothing to normalise.
    const double N[3] = {0, 0, 1};
    nux_dV_to_dpV(grid, N, d, 1, &st);
    EXPECT_EQ(st, 1);
    // A degenerate plane.
    std::copy(Su, Su + 3, sv);
    nux_dV_to_dpV(grid, V, d, 0, &st);
    EXPECT_EQ(st, 1);
}

int ssxdstrb_test_abort() { return 1; }

TEST_F(SsxDstrb, AbortStopsAtTheFirstLeaf)
{
    HeldSrf A(ssxdstrb_test_quad(0)), B(ssxdstrb_test_quad(1));
    SsxDstrbRun r(A.s, B.s, 1e-3);
    nux_check_abort_fn keep = nux_check_abort_func;
    nux_check_abort_func = ssxdstrb_test_abort;
    r.run();
    nux_check_abort_func = keep;
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.hs.spa0, nullptr);
    EXPECT_EQ(r.hseg.refpt0, nullptr);
    EXPECT_EQ(r.counter, 0);
}

} // namespace
