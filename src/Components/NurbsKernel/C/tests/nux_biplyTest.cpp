// Patch caches (forms derived on request, shared and released once, trees
// counted) and the power-basis polynomial algebra.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/surfaces/nux_srfbez.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

// A bicubic Bezier patch over [0, 1]^2 with a bumpy net; rational when
// rat is set (weights 1 + (i + j) / 4).
NUX_SURFACE *bicubic_patch(int rat)
{
    return grid_surface(3, 3, 1, 1, 3, {}, {}, rat, [rat](int i, int j, double *P) {
        const double w = rat ? 1.0 + (i + j) / 4.0 : 1.0;
        P[0] = i / 3.0;
        P[1] = j / 3.0;
        P[2] = std::sin(i + 2.0 * j);
        if (rat)
            P[3] = w;
    });
}

void expect_same_points(NUX_SURFACE *a, NUX_SURFACE *b)
{
    for (double u : {0.0, 0.3, 1.0})
        for (double v : {0.0, 0.6, 1.0}) {
            double A[3], B[3];
            nux_eval_srf_0(u, v, a, A);
            nux_eval_srf_0(u, v, b, B);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(A[k], B[k], 1e-12) << u << " " << v;
        }
}

} // namespace

class NuxBiply : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxBiply, PolynomialAlgebra)
{
    const double one_plus[2] = {1, 1}, one_minus[2] = {1, -1};
    double R[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    int nr = 5;
    nux_pow_PQ(one_plus, 1, one_minus, 1, R, &nr);
    EXPECT_EQ(nr, 2);
    EXPECT_EQ(R[0], 1.0);
    EXPECT_EQ(R[1], 0.0);
    EXPECT_EQ(R[2], -1.0);
    R[0] = 7;
    nux_pow_PQ(one_plus, 1, one_minus, -1, R, &nr); // zero polynomial
    EXPECT_EQ(nr, -1);
    EXPECT_EQ(R[0], 7.0);

    const double P1[2] = {1, 2}, Q3[4] = {1, 1, 3, 4};
    nux_pow_PmQ(P1, 1, Q3, 3, R, &nr);
    EXPECT_EQ(nr, 3);
    EXPECT_EQ(R[0], 0.0);
    EXPECT_EQ(R[1], 1.0);
    EXPECT_EQ(R[2], -3.0);
    EXPECT_EQ(R[3], -4.0);
    nux_pow_PmQ(Q3, 3, P1, 1, R, &nr);
    EXPECT_EQ(R[2], 3.0);
    nux_pow_PpP(P1, 1, Q3, 3, R, &nr);
    EXPECT_EQ(nr, 3);
    EXPECT_EQ(R[1], 3.0);
    EXPECT_EQ(R[3], 4.0);

    const double c[1] = {5};
    nux_pow_der(c, 0, R, &nr);
    EXPECT_EQ(nr, -1);
    nux_pow_der(Q3, 3, R, &nr);
    EXPECT_EQ(nr, 2);
    EXPECT_EQ(R[0], 1.0);
    EXPECT_EQ(R[1], 6.0);
    EXPECT_EQ(R[2], 12.0);
    R[0] = 7;
    nux_pow_aP(0.0, Q3, 3, R, &nr);
    EXPECT_EQ(nr, -1);
    EXPECT_EQ(R[0], 7.0);
    nux_pow_aP(-2.0, Q3, 3, R, &nr);
    EXPECT_EQ(nr, 3);
    EXPECT_EQ(R[3], -8.0);
    nux_pow_copy(Q3, 3, R, &nr);
    EXPECT_EQ(nr, 3);
    EXPECT_EQ(R[2], 3.0);
}

TEST_F(NuxBiply, VectorSpansDotWeightsAndDerivative)
{
    // A(s) = (1 + s, 2s): A.A = 1 + 2s + 5s^2.
    NUX_SPLINE *A = nux_Bez_get(1, 0, NUX_POWER, 2);
    A->node0->Pw[0] = 1;
    A->node0->Pw[1] = 0;
    A->node0->next->Pw[0] = 1;
    A->node0->next->Pw[1] = 2;
    double R[4];
    int nr = 0;
    nux_pow_PdotP(A, A, R, &nr, 2);
    EXPECT_EQ(nr, 2);
    EXPECT_EQ(R[0], 1.0);
    EXPECT_EQ(R[1], 2.0);
    EXPECT_EQ(R[2], 5.0);
    nux_pow_PdotP(A, nullptr, R, &nr, 2);
    EXPECT_EQ(nr, -1);
    nux_pow_wts(A, R, &nr);
    EXPECT_EQ(nr, 0);
    EXPECT_EQ(R[0], 1.0);
    nux_Bez_ret(&A);

    NUX_SPLINE *W = nux_Bez_get(1, 1, NUX_POWER, 1);
    W->node0->Pw[1] = 2;
    W->node0->next->Pw[1] = -1;
    nux_pow_wts(W, R, &nr);
    EXPECT_EQ(nr, 1);
    EXPECT_EQ(R[0], 2.0);
    EXPECT_EQ(R[1], -1.0);
    nux_Bez_ret(&W);

    // 1 + 2s + 3s^2 on [0.5, 2] differentiates to 2 + 6s on [0.5, 2].
    NUX_SPLINE *Q = nux_Bez_get(2, 0, NUX_POWER, 1);
    NUX_CNODE *n = Q->node0; // coefficient k sits k nodes on
    n->Pw[0] = 1;
    n->next->Pw[0] = 2;
    n->next->next->Pw[0] = 3;
    *Q->node0->t = 0.5;
    *Q->noden->t = 2.0;
    NUX_SPLINE *D = nux_bs_Pow_der(Q, nullptr);
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(D->m, 1);
    EXPECT_EQ(D->node0->Pw[0], 2.0);
    EXPECT_EQ(D->node0->next->Pw[0], 6.0);
    EXPECT_EQ(*D->node0->t, 0.5);
    EXPECT_EQ(*D->noden->t, 2.0);
    EXPECT_EQ(nux_bs_Pow_der(D, D) != nullptr, true);
    NUX_SPLINE *c0 = nux_Bez_get(0, 0, NUX_POWER, 1);
    EXPECT_EQ(nux_bs_Pow_der(c0, nullptr), nullptr);
    EXPECT_EQ(nux_bs_Pow_der(nullptr, nullptr), nullptr);
    nux_Bez_ret(&c0);
    nux_Bez_ret(&D);
    nux_Bez_ret(&Q);
}

TEST_F(NuxBiply, FormsAreDerivedSharedAndReleasedOnce)
{
    // Not rational: the homogeneous form is the real one, freed once.
    NUX_BIPLY *c = nux_bld_biply();
    EXPECT_EQ(c->nuse, 1);
    EXPECT_EQ(nux_Bez_biply(c), nullptr);
    EXPECT_EQ(nux_pow_biply(c), nullptr);
    c->Bez = bicubic_patch(0);
    EXPECT_EQ(nux_Bezh_biply(c), c->Bez);
    NUX_SURFACE *pw = nux_pow_biply(c);
    ASSERT_NE(pw, nullptr);
    EXPECT_TRUE(pw->stype == NUX_POWER || pw->stype == NUX_POWER01);
    EXPECT_EQ(nux_pow_biply(c), pw);
    nux_db_biply(&c);
    EXPECT_EQ(c, nullptr);
    nux_db_biply(&c);
    nux_db_biply(nullptr);

    // Rational: a distinct homogeneous copy; a cache that knows only the
    // power form rebuilds both Bezier forms from it.
    HeldSrf ref(bicubic_patch(1));
    NUX_BIPLY *r = nux_bld_biply();
    r->Bez = nux_srf_copy(ref.s, nullptr);
    NUX_SURFACE *h = nux_Bezh_biply(r);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h, r->Bez);
    EXPECT_EQ(h->ratu, -1);
    expect_same_points(h, ref.s);
    NUX_BIPLY *p = nux_bld_biply();
    p->pow = nux_srf_copy(nux_pow_biply(r), nullptr);
    nux_db_biply(&r);
    NUX_SURFACE *b = nux_Bez_biply(p);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(p->Bezh, nullptr);
    EXPECT_NE(b, p->Bezh);
    EXPECT_EQ(b->ratu, 1);
    expect_same_points(b, ref.s);
    nux_db_biply(&p);
}

TEST_F(NuxBiply, BispanCacheAndTrees)
{
    // A biquadratic of 2 x 2 spans on [0, 2] x [0, 4]: the cache of the
    // bispan at (1, 2) has that bispan's knots as domain.
    HeldSrf s(grid_surface(2, 2, 2, 2, 3, {0, 0, 1, 2, 2}, {0, 0, 2, 4, 4}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = i * j;
    }));
    s->node = snode_at(s.s, 1, 1);
    NUX_BIPLY *c = nullptr;
    int err = 0;
    nux_pdat_srf(s.s, &c, &err);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(err, 0);
    ASSERT_NE(c->Bez, nullptr);
    EXPECT_EQ(*c->Bez->node0->u, 1.0);
    EXPECT_EQ(*c->Bez->noden->u, 2.0);
    EXPECT_EQ(*c->Bez->node0->v, 2.0);
    EXPECT_EQ(*c->Bez->noden->v, 4.0);
    double A[3], B[3];
    nux_eval_srf_0(1.5, 3.0, c->Bez, A);
    nux_eval_srf_0(1.5, 3.0, s.s, B);
    EXPECT_NEAR(A[2], B[2], 1e-12);
    // The bispan's tree over its rectangle, kept by the cache while it
    // counts uses and freed with it.
    NUX_SUB_PAT *own = nux_tree_biply(c, &err);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->umin, 1.0);
    EXPECT_EQ(own->vmax, 4.0);
    EXPECT_EQ(c->tree, c->nuse ? own : nullptr);
    if (!c->nuse)
        nux_db_sp2_tr(&own);
    nux_db_biply(&c);

    // A cached tree is let go by its count: in use it survives the cache.
    auto node = [](NUX_SUB_PAT *parent) {
        auto *n = static_cast<NUX_SUB_PAT *>(nux_al_mem(static_cast<int>(sizeof(NUX_SUB_PAT))));
        *n = NUX_SUB_PAT{};
        n->parent = parent;
        return n;
    };
    NUX_BIPLY *k = nux_bld_biply();
    k->nuse = 2;
    NUX_SUB_PAT *root = node(nullptr);
    root->child[0] = node(root);
    root->child[2] = node(root);
    root->use = 3; // two from the cache, one from elsewhere
    k->tree = root;
    EXPECT_EQ(nux_tree_biply(k, &err), root);
    EXPECT_EQ(k->tree, root);
    nux_db_biply(&k);
    EXPECT_EQ(root->use, 1);
    NUX_SUB_PAT *child = root->child[0];
    nux_db_sp2_tr(&child); // has a parent: left alone
    EXPECT_EQ(child, root->child[0]);
    nux_db_sp2_tr(&root);
    EXPECT_NE(root, nullptr);
    root->use = 0;
    nux_db_sp2_tr(&root); // and its children (the leak check holds it)
    EXPECT_EQ(root, nullptr);

    NUX_BIPLY *z = nux_bld_biply();
    z->nuse = 0;
    NUX_SUB_PAT *t = node(nullptr);
    z->tree = t;
    EXPECT_EQ(nux_tree_biply(z, &err), t); // handed over, not kept
    EXPECT_EQ(z->tree, nullptr);
    nux_db_sp2_tr(&t);
    EXPECT_EQ(t, nullptr);
    nux_db_biply(&z);
}
