// Joins along an edge, patch splits and control-point arithmetic.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfjoin.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "nux_srfTestUtil.h"

using nuxtest::grid_surface;
using nuxtest::HeldSrf;
using nuxtest::snode_at;

namespace {

// One-span bicubic over [u0, u0 + 1] x [0, 1] of the height field f.
NUX_SURFACE *srfjoin_patch(double u0, double x0, double (*f)(double, double), int rat = 0)
{
    // The height is f taken at the control points, so the surface only resembles f. The tests
    // therefore compare surfaces with each other and not with f.
    return grid_surface(3, 3, 1, 1, 3, {u0, u0, u0, u0 + 1, u0 + 1, u0 + 1}, {0, 0, 0, 1, 1, 1}, rat,
                        [=](int i, int j, double *P) {
                            P[0] = x0 + i / 3.0;
                            P[1] = j / 3.0;
                            P[2] = f(P[0], P[1]);
                            // The weights cycle through 1.0, 1.2 and 1.4 along both directions, so
                            // no row or column has equal weights that would cancel out.
                            if (rat)
                                P[3] = 1.0 + 0.2 * ((i * 7 + j) % 3);
                        });
}

double srfjoin_f(double x, double y) { return std::cos(2 * x) + x * y; }

} // namespace

class NuxSrfJoin : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfJoin, TwoPatchesMeetingInUBecomeOne)
{
    // The halves of one patch over [0, 2], the second moved away in u by
    // a gap: beyond the knot tolerance it is shifted back, within it snapped.
    auto whole = [] {
        return grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 2, 2, 2}, {0, 0, 0, 1, 1, 1}, 0, [](int i, int j, double *P) {
            P[0] = 2 * i / 3.0;
            P[1] = j / 3.0;
            P[2] = srfjoin_f(P[0], P[1]);
        });
    };
    for (double gap : {0.0, 0.5 * 1e-10, 4.0}) {
        HeldSrf ref(whole()), a(whole());
        // A plain pointer, because the join takes the surface over and sets the pointer to null.
        NUX_SURFACE *b = whole();
        // The split keeps the upper half in b and writes the lower one over a, whose first shape
        // is lost. Repeated end knots share one value through the node pointers, so changing two
        // values moves all of b, to [5, 6] for a gap of 4.
        nux_Bezs_spl_u(b, 1.0, a.s); // a: [0, 1], b: [1, 2]
        *b->node0->u += gap;
        *b->noden->u += gap;
        EXPECT_EQ(nux_srf_srf_chku(a.s, b), 1) << gap; // the edge, not its parameters
        nux_srf_mrg_u(a.s, &b);
        EXPECT_EQ(b, nullptr);
        // Spans of zero length count: the join knot is triple, so two real spans and two empty
        // ones make four. That gives 3 + 4 = 7 control columns, the shared one being kept once.
        EXPECT_EQ(a->nu, 4);
        EXPECT_EQ(nux_mlt_kn_srf(snode_at(a.s, 1, 0), 0), 3);
        EXPECT_NEAR(*a->noden->u, 2.0, 1e-9);
        EXPECT_EQ(nux_check(a.s), 0);
        for (double u : {0.0, 0.4, 1.0, 1.3, 2.0})
            for (double v : {0.0, 0.7}) {
                double P[3], Q[3];
                nux_eval_srf_0(u, v, a.s, P);
                nux_eval_srf_0(u, v, ref.s, Q);
                // A gap within the tolerance may leave parameters about 5e-11 off, so the points
                // are held to 1e-9 there and to rounding otherwise.
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(P[c], Q[c], gap > 0 && gap < 1 ? 1e-9 : 1e-14) << u << " " << v;
            }
    }
}

TEST_F(NuxSrfJoin, EdgeTestsAndTheVJoin)
{
    HeldSrf a(srfjoin_patch(0.0, 0.0, srfjoin_f));
    HeldSrf far(srfjoin_patch(1.0, 1.001, srfjoin_f));
    EXPECT_EQ(nux_srf_srf_chku(a.s, far.s), 0); // points apart
    // Two v spans put five control points on the edge against four in a, so the edges cannot be
    // paired point by point.
    HeldSrf other_nv(grid_surface(3, 3, 1, 2, 3, {1, 1, 1, 2, 2, 2}, {0, 0, 0, 0.5, 1, 1, 1}, 0,
                                  [](int i, int j, double *P) { P[0] = 1 + i, P[1] = j, P[2] = 0; }));
    EXPECT_EQ(nux_srf_srf_chku(a.s, other_nv.s), 0);
    EXPECT_EQ(nux_srf_srf_chku(nullptr, a.s), 0);

    // Transposed: the halves of one patch in v.
    auto whole = [] {
        return grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 2, 2, 2}, 0, [](int i, int j, double *P) {
            P[0] = i / 3.0;
            P[1] = 2 * j / 3.0;
            P[2] = std::sin(P[0] + P[1]);
        });
    };
    HeldSrf ref(whole()), lo(whole());
    NUX_SURFACE *up = whole();
    nux_Bezs_spl_v(up, 1.0, lo.s);
    EXPECT_EQ(nux_srf_srf_chkv(lo.s, up), 1);
    // The same pair fails in u, because lo ends at x = 1 while up starts at x = 0.
    EXPECT_EQ(nux_srf_srf_chku(lo.s, up), 0);
    nux_srf_mrg_v(lo.s, &up);
    EXPECT_EQ(lo->nv, 4);
    EXPECT_EQ(nux_check(lo.s), 0);
    for (double v : {0.3, 1.0, 1.6}) {
        double P[3], Q[3];
        nux_eval_srf_0(0.3, v, lo.s, P);
        nux_eval_srf_0(0.3, v, ref.s, Q);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(P[c], Q[c], 1e-14) << v;
    }
}

TEST_F(NuxSrfJoin, PatchSplits)
{
    for (int rat : {0, 1}) {
        HeldSrf ref(srfjoin_patch(2.0, 0.0, srfjoin_f, rat)), s(srfjoin_patch(2.0, 0.0, srfjoin_f, rat));
        HeldSrf left(srfjoin_patch(0.0, 0.0, srfjoin_f, rat));
        // The target starts out over [0, 1], so the ends 2.0 and 2.3 below show that the split
        // writes its knots as well as its points.
        EXPECT_EQ(nux_Bezs_spl_u(s.s, 2.3, left.s), 0);
        EXPECT_EQ(*left->node0->u, 2.0);
        EXPECT_EQ(*left->noden->u, 2.3);
        EXPECT_EQ(*s->node0->u, 2.3);
        for (double u : {2.0, 2.1, 2.3, 2.8, 3.0}) {
            double P[3], Q[3];
            nux_eval_srf_0(u, 0.4, u <= 2.3 ? left.s : s.s, P);
            nux_eval_srf_0(u, 0.4, ref.s, Q);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(P[c], Q[c], 1e-14) << u;
        }
    }
    // BEZIER01: a fraction of the domain, whatever its values.
    HeldSrf s(srfjoin_patch(2.0, 0.0, srfjoin_f)), below(srfjoin_patch(0.0, 0.0, srfjoin_f));
    *s->noden->v = 5.0;
    // With this type 0.5 is a fraction: the v domain is now [0, 5], so the cut falls at 0.5 * 5 =
    // 2.5 and not at v = 0.5.
    s->stype = NUX_BEZIER01;
    nux_Bezs_spl_v(s.s, 0.5, below.s);
    EXPECT_EQ(*s->node0->v, 2.5);
    EXPECT_EQ(*below->noden->v, 2.5);
    EXPECT_EQ(*below->node0->u, 2.0);
    EXPECT_EQ(nux_Bezs_spl_u(nullptr, 0.5, below.s), 0);
}

TEST_F(NuxSrfJoin, SumsDifferencesAndCombinations)
{
    for (int rat : {0, 1}) {
        HeldSrf a(srfjoin_patch(0.0, 0.0, srfjoin_f, rat));
        HeldSrf d(nux_srf_merge(a.s, a.s, 0));
        ASSERT_NE(d.s, nullptr);
        for (NUX_SNODE *r = d->node0; r; r = r->vnext)
            for (NUX_SNODE *n = r; n && n->Pw; n = n->unext) {
                EXPECT_EQ(n->Pw[0], 0.0);
                EXPECT_EQ(n->Pw[2], 0.0);
            }
        if (rat) {
            // The result takes the product of both weights as common denominator, so subtracting a
            // surface from itself squares them, 1.2 becoming 1.44, even though the coordinates
            // vanish.
            const double w = snode_at(a.s, 1, 0)->Pw[3];
            EXPECT_EQ(snode_at(d.s, 1, 0)->Pw[3], w * w);
        }
    }
    HeldSrf a(srfjoin_patch(0.0, 0.0, srfjoin_f)), b(srfjoin_patch(0.0, 1.0, srfjoin_f, 1));
    // The last argument picks the sum (1) or the difference (0). Surface a has no weights and
    // counts as weight 1, so the product is b's own weight and the result is rational.
    HeldSrf s(nux_srf_merge(a.s, b.s, 1)), m(nux_srf_merge(a.s, b.s, 0));
    const NUX_SNODE *pa = snode_at(a.s, 2, 1), *pb = snode_at(b.s, 2, 1);
    EXPECT_EQ(snode_at(s.s, 2, 1)->Pw[0], pa->Pw[0] + pb->Pw[0]);
    EXPECT_EQ(snode_at(m.s, 2, 1)->Pw[0], pa->Pw[0] - pb->Pw[0]); // a - b, b's weights kept
    EXPECT_EQ(snode_at(m.s, 2, 1)->Pw[3], pb->Pw[3]);
    EXPECT_EQ(m->ratu, 1);
    HeldSrf c(nux_srf_linear_comb(2.0, a.s, -0.5, b.s));
    EXPECT_EQ(snode_at(c.s, 2, 1)->Pw[1], 2.0 * pa->Pw[1] - 0.5 * pb->Pw[1]);
    EXPECT_EQ(nux_srf_merge(nullptr, a.s, 1), nullptr);
}
