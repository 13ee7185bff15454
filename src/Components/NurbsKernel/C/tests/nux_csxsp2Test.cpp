// Span/patch iterations and the patch quadtree: Newton towards a crossing
// of a power-form span and patch inside windows (converged, stuck on a
// window's edge, parallel and apart), the correction of a common point,
// and quarters with slabs that bound their pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/intersect/nux_ply.h"
#include "NurbsKernel/C/intersect/nux_sp2.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/queries/nux_bound.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

struct CsxSp2 : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A gently curved biquadratic over [0, 2] x [0, 1]: z = 0.1 (x^2 - y^2),
// or the flat one z = 0.
NUX_SURFACE *csxsp2_patch(bool flat = false)
{
    return nuxtest::grid_surface(2, 2, 1, 1, 3, {0, 0, 2, 2}, {0, 0, 1, 1}, 0, [flat](int i, int j, double *P) {
        P[0] = i;
        P[1] = 0.5 * j;
        // Bernstein coefficients of x^2 on [0, 2] and y^2 on [0, 1].
        const double cx[3] = {0, 0, 4}, cy[3] = {0, 0, 1};
        P[2] = flat ? 0.0 : 0.1 * (cx[i] - cy[j]);
    });
}

// Power forms of a straight segment and of the patch.
struct CsxSp2Pair {
    nuxtest::HeldSrf srf;
    NUX_BIPLY *patch = nullptr;
    NUX_PLY *piece = nullptr;
    NUX_SPLINE *bs = nullptr;
    CsxSp2Pair(const double *A, const double *B, bool flat = false) : srf(csxsp2_patch(flat))
    {
        int err = 0;
        srf.s->node = srf.s->node0;
        nux_pdat_srf(srf.s, &patch, &err);
        bs = nuxtest::make_spline(1, {0, 1}, {A[0], A[1], A[2], B[0], B[1], B[2]}, 3, false);
        NUX_PLY_SPAN sp = {bs, bs->node0, 0};
        NUX_PLY_SPAN_REF ref = {&sp, nullptr};
        nux_pdat_c_init(&ref, &piece, &err);
    }
    ~CsxSp2Pair()
    {
        nux_db_ply(&piece);
        nux_db_biply(&patch);
        nux_delete(&bs);
    }
    CsxSp2Pair(const CsxSp2Pair &) = delete;
    CsxSp2Pair &operator=(const CsxSp2Pair &) = delete;
    NUX_SPLINE *C() { return nux_pow_ply(piece); }
    NUX_SURFACE *S() { return nux_pow_biply(patch); }
};

TEST_F(CsxSp2, NewtonFindsCrossingOrReportsWhyNot)
{
    const double tw[2] = {0, 1}, uw[2] = {0, 2}, vw[2] = {0, 1};
    struct Case {
        const char *name;
        double A[3], B[3];
        bool flat;
        int result;
    };
    const Case cases[] = {
        {"transversal", {0.7, 0.3, -1}, {0.9, 0.4, 1}, false, 1},
        {"meets the plane beyond u", {3.0, 0.5, -1}, {3.0, 0.5, 1}, false, -1},
        {"parallel to a flat patch, apart", {0.1, 0.1, 1.0}, {1.9, 0.9, 1.0}, true, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        CsxSp2Pair pr(k.A, k.B, k.flat);
        ASSERT_NE(pr.C(), nullptr);
        ASSERT_NE(pr.S(), nullptr);
        double t = 0.5, u = 1.0, v = 0.5, P[3];
        const int r = nux_x_sp_sp2_it(pr.C(), pr.S(), 1e-6, 10, tw, uw, vw, &t, &u, &v, P);
        EXPECT_EQ(r, k.result);
        if (r == 1) {
            double C[4], S[4];
            nux_eval_bs_0(t, pr.bs, C);
            nux_eval_srf_0(u, v, pr.srf.s, S);
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(C[j], S[j], 1e-6);
                EXPECT_NEAR(P[j], S[j], 1e-6);
            }
        }
    }
}

TEST_F(CsxSp2, CorrectionPullsPointOntoBoth)
{
    const double A[3] = {0.7, 0.3, -1}, B[3] = {0.9, 0.4, 1};
    CsxSp2Pair pr(A, B);
    const double tw[2] = {0, 1}, uw[2] = {0, 2}, vw[2] = {0, 1};
    double t = 0.5, u = 1.0, v = 0.5, P[3];
    ASSERT_EQ(nux_x_sp_sp2_it(pr.C(), pr.S(), 1e-9, 10, tw, uw, vw, &t, &u, &v, P), 1);
    double t1, u1, v1, Q[3];
    ASSERT_EQ(nux_pt_cor_sp_sp2(pr.C(), pr.S(), 6, tw, uw, vw, t + 0.01, u - 0.02, v + 0.02, &t1, &u1, &v1, Q), 1);
    EXPECT_NEAR(t1, t, 1e-6);
    EXPECT_NEAR(u1, u, 1e-6);
    EXPECT_NEAR(v1, v, 1e-6);
    // Windows hold the correction.
    const double tight[2] = {0.0, t - 0.1};
    ASSERT_EQ(nux_pt_cor_sp_sp2(pr.C(), pr.S(), 6, tight, uw, vw, t, u, v, &t1, &u1, &v1, Q), 1);
    EXPECT_LE(t1, t - 0.1);
}

TEST_F(CsxSp2, QuartersBoundTheirPiecesAndTreeDeletion)
{
    nuxtest::HeldSrf srf(csxsp2_patch());
    NUX_SUB_PAT *root = nux_sub_pat_init(srf.s);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->umax, 2.0);
    EXPECT_EQ(root->vmax, 1.0);
    nux_sp2_spl(root, srf.s);
    ASSERT_NE(root->child[0], nullptr);
    NUX_SUB_PAT *first[4];
    for (int i = 0; i < 4; ++i)
        first[i] = root->child[i];
    nux_sp2_spl(root, srf.s); // a second split changes nothing
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(root->child[i], first[i]);
    nux_sp2_spl(root->child[2], srf.s);
    // Every point of a quarter lies in its slab, and the quarters tile the
    // rectangle in their order.
    const double expect[4][4] = {{0, 1, 0, 0.5}, {1, 2, 0, 0.5}, {1, 2, 0.5, 1}, {0, 1, 0.5, 1}};
    for (int i = 0; i < 4; ++i) {
        NUX_SUB_PAT *c = root->child[i];
        EXPECT_EQ(c->umin, expect[i][0]);
        EXPECT_EQ(c->umax, expect[i][1]);
        EXPECT_EQ(c->vmin, expect[i][2]);
        EXPECT_EQ(c->vmax, expect[i][3]);
        EXPECT_EQ(c->parent, root);
        for (NUX_SUB_PAT *n : {c, c->child[0], c->child[2]}) {
            if (!n)
                continue;
            for (double a : {0.0, 0.3, 1.0})
                for (double b : {0.0, 0.6, 1.0}) {
                    double P[4];
                    nux_eval_srf_0(n->umin + a * (n->umax - n->umin), n->vmin + b * (n->vmax - n->vmin), srf.s, P);
                    EXPECT_EQ(nux_q_pt_on_cake(n->cake, P, 1e-9, nullptr), 1) << i << " " << a << " " << b;
                }
        }
    }
    // A point of one quarter lies outside a far quarter's slab.
    double P[4];
    nux_eval_srf_0(0.05, 0.05, srf.s, P);
    P[2] += 0.2;
    EXPECT_EQ(nux_q_pt_on_cake(root->child[2]->cake, P, 1e-9, nullptr), 0);
    NUX_SUB_PAT *child = root->child[1];
    nux_db_sp2_tr(&child); // has a parent: left alone
    EXPECT_EQ(child, root->child[1]);
    nux_db_sp2_tr(&root);
    EXPECT_EQ(root, nullptr);
    NUX_SUB_PAT *unit = nux_sub_pat_init(nullptr);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->umax, 1.0);
    nux_db_sp2_tr(&unit);
}

} // namespace
