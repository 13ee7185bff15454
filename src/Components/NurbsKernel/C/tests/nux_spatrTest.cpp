// Span subdivision trees: halves across the direction with more spans,
// no empty halves at multiple knots, boxes holding their pieces, and
// deletion only from the root.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/patches/nux_spatr.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "nux_srfTestUtil.h"

using nuxtest::grid_surface;
using nuxtest::HeldSrf;

namespace {

NUX_SURFACE *spatr_surface(int mu, int nu, const std::vector<double> &uk, int mv, int nv, const std::vector<double> &vk)
{
    return grid_surface(mu, mv, nu, nv, 3, uk, vk, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = std::sin(1.3 * i + 0.7 * j);
    });
}

} // namespace

class NuxSpaTr : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSpaTr, HalvesAcrossTheLongerDirection)
{
    HeldSrf s(spatr_surface(2, 4, {0, 0, 1, 2, 3, 4, 4}, 2, 1, {0, 0, 1, 1}));
    NUX_SPA_TR *root = nux_spa_tr_init(s.s);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->range->nsu, 4);
    NUX_SPA_TR *out[2];
    int count = 0;
    EXPECT_EQ(nux_spa_tr_spl(s.s, root, &count, out), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(out[0]->range->nsu, 2);
    EXPECT_EQ(out[1]->range->nsu, 2);
    EXPECT_EQ(*out[1]->range->corner->u, 2.0);
    NUX_SPA_TR *again[2];
    nux_spa_tr_spl(s.s, root, &count, again);
    EXPECT_EQ(again[0], out[0]); // stored children
    NUX_SPA_TR *leaves[2];
    EXPECT_EQ(nux_spa_tr_spl(s.s, out[1], &count, leaves), 0);
    EXPECT_EQ(leaves[1]->range->nsu, 1);
    EXPECT_EQ(*leaves[1]->range->corner->u, 3.0);
    NUX_SPA_TR *leaf[2];
    EXPECT_EQ(nux_spa_tr_spl(s.s, leaves[1], &count, leaf), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(leaf[0], leaves[1]);
    // Every box holds the piece of surface it stands for.
    for (NUX_SPA_TR *t : {out[0], out[1], leaves[0], leaves[1]}) {
        const double u0 = *t->range->corner->u;
        for (int i = 0; i <= 4; ++i)
            for (int j = 0; j <= 4; ++j) {
                double P[3];
                nux_eval_srf_0(u0 + t->range->nsu * i / 4.0, j / 4.0, s.s, P);
                for (int k = 0; k < 3; ++k) {
                    EXPECT_GE(P[k], t->box->min[k] - 1e-12);
                    EXPECT_LE(P[k], t->box->max[k] + 1e-12);
                }
            }
    }
    NUX_SPA_TR *inner = out[1];
    nux_spa_tr_del(&inner); // has a parent: stays
    EXPECT_NE(inner, nullptr);
    root->keep = 1;
    nux_spa_tr_del(&root);
    ASSERT_NE(root, nullptr);
    root->keep = 0;
    nux_spa_tr_del(&root); // the whole tree (the leak check holds it)
    EXPECT_EQ(root, nullptr);
}

TEST_F(NuxSpaTr, SquareRangesAndMultipleKnots)
{
    HeldSrf sq(spatr_surface(2, 3, {0, 0, 1, 2, 3, 3}, 2, 3, {0, 0, 1, 2, 3, 3}));
    NUX_SPA_TR *root = nux_spa_tr_init(sq.s);
    NUX_SPA_TR *out[2];
    int count = 0;
    nux_spa_tr_spl(sq.s, root, &count, out);
    EXPECT_EQ(out[0]->range->nsu, 2); // in u on a tie
    EXPECT_EQ(out[0]->range->nsv, 3);
    EXPECT_EQ(out[1]->range->nsu, 1);
    nux_spa_tr_del(&root);

    // A double knot at 1: three non-empty spans, the second half starts at 2.
    HeldSrf dk(spatr_surface(2, 4, {0, 0, 1, 1, 2, 3, 3}, 1, 1, {0, 1}));
    root = nux_spa_tr_init(dk.s);
    EXPECT_EQ(root->range->nsu, 3);
    nux_spa_tr_spl(dk.s, root, &count, out);
    EXPECT_EQ(out[0]->range->nsu, 2);
    EXPECT_EQ(*out[1]->range->corner->u, 2.0);
    NUX_SPA_TR *halves[2];
    nux_spa_tr_spl(dk.s, out[0], &count, halves);
    EXPECT_EQ(*halves[1]->range->corner->u, 1.0);
    EXPECT_NE(halves[1]->range->corner->unext->u, halves[1]->range->corner->u); // starts a real span
    nux_spa_tr_del(&root);
}

// Patch preparation: a leaf's first preparation replaces its control-net
// box by the tighter Bezier box and says so; later ones and inner nodes
// leave the box alone.
TEST_F(NuxSpaTr, PatchPreparationTightensLeafBoxOnce)
{
    HeldSrf s(spatr_surface(3, 2, {0, 0, 0, 1, 2, 2, 2}, 3, 1, {0, 0, 0, 1, 1, 1}));
    NUX_SPA_TR *root = nux_spa_tr_init(s.s);
    EXPECT_EQ(root->box_req, 0);
    NUX_SPA_TR *half[2];
    int count = 0;
    nux_spa_tr_spl(s.s, root, &count, half);
    NUX_SPA_TR *leaf = half[1];
    ASSERT_EQ(leaf->box_req, 1);
    const double old_min2 = leaf->box->min[2], old_max2 = leaf->box->max[2];

    NUX_BIPLY *c = nullptr;
    int err = -1;
    EXPECT_EQ(nux_pdat_s_init(leaf, s.s, &c, &err), 1);
    EXPECT_EQ(err, 0);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->Bez, nullptr);
    EXPECT_EQ(c->Bez->stype, NUX_BEZIER);
    EXPECT_EQ(s.s->node, leaf->range->corner);
    EXPECT_EQ(*c->Bez->node0->u, 1.0);
    EXPECT_EQ(*c->Bez->noden->u, 2.0);
    EXPECT_EQ(*c->Bez->node0->v, 0.0);
    EXPECT_EQ(*c->Bez->noden->v, 1.0);
    EXPECT_EQ(leaf->box_req, 0);
    // Tighter in z than the B-spline net, and still around the bispan.
    EXPECT_GT(leaf->box->min[2], old_min2);
    EXPECT_LT(leaf->box->max[2], old_max2);
    for (int i = 0; i <= 6; ++i)
        for (int j = 0; j <= 6; ++j) {
            const double u = 1.0 + i / 6.0, v = j / 6.0;
            double P[3], Q[3];
            nux_eval_srf_0(u, v, s.s, P);
            nux_eval_srf_0(u, v, c->Bez, Q);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(P[k], Q[k], 1e-12);
                EXPECT_GE(P[k], leaf->box->min[k] - 1e-12);
                EXPECT_LE(P[k], leaf->box->max[k] + 1e-12);
            }
        }
    nux_db_biply(&c);
    // Asked once only.
    EXPECT_EQ(nux_pdat_s_init(leaf, s.s, &c, &err), 0);
    EXPECT_EQ(err, 0);
    nux_db_biply(&c);
    // An inner node keeps its box; its patch is the corner bispan.
    const double root_max2 = root->box->max[2];
    EXPECT_EQ(nux_pdat_s_init(root, s.s, &c, &err), 0);
    EXPECT_EQ(root->box->max[2], root_max2);
    ASSERT_NE(c->Bez, nullptr);
    EXPECT_EQ(*c->Bez->noden->u, 1.0);
    nux_db_biply(&c);
    EXPECT_EQ(nux_pdat_s_init(nullptr, s.s, &c, &err), 0);
    EXPECT_EQ(err, 1);
    nux_db_biply(&c);
    nux_spa_tr_del(&root);
}
