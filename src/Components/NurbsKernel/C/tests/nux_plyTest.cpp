/*
 * Exercises polynomial pieces cut from one span of a spline: their Bezier, homogeneous and power
 * forms, the capsule tree over them and the point-on-piece query built on that tree. The helpers
 * pick a non-empty span and convert it; the forms are then fetched through accessors that hand
 * back the same record when asked again. The piece's keep flag decides whether a tree stays with
 * the piece or passes to the caller, and a tree node's use flag protects it from deletion, so
 * several tests set these two by hand. Splines are released by their holder, whereas pieces need
 * an explicit nux_db_ply.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "NurbsKernel/C/intersect/nux_ply.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/queries/nux_bound.h"
#include "nux_ccxTestUtil.h"

using namespace nuxtest;

namespace {

// First node of the first non-empty span.
NUX_CNODE *ply_test_span_node(NUX_SPLINE *bs, int which)
{
    // The count drops only on non-empty spans, because the knot comparison comes first. For knots
    // 0, 0, 1, 3, 3 and which = 1, the span 0 to 0 is passed over, 0 to 1 uses up the count and
    // the node at 1 is returned.
    for (NUX_CNODE *n = bs->node0; n && n->next; n = n->next)
        if (*n->t < *n->next->t && which-- == 0)
            return n;
    // Reached when the spline has fewer non-empty spans than asked for.
    return nullptr;
}

// A piece holding the Bezier form of one span of bs.
NUX_PLY *ply_test_piece(NUX_SPLINE *bs, int which = 0)
{
    // The last member is the box request; it is 0 here, and the reference below accordingly
    // carries no box.
    NUX_PLY_SPAN sp = {bs, ply_test_span_node(bs, which), 0};
    NUX_PLY_SPAN_REF ref = {&sp, nullptr};
    NUX_PLY *p = nullptr;
    int err = 0;
    nux_pdat_c_init(&ref, &p, &err);
    EXPECT_EQ(err, 0);
    return p;
}

void ply_test_eval(NUX_SPLINE *bs, double t, double *P)
{
    double *out[1] = {P};
    // The evaluator works on the spline's current node, so this sets it to the first non-empty
    // span. t should therefore lie in that span, and the spline is left changed.
    bs->node = ply_test_span_node(bs, 0);
    nux_eval_span_n(t, 0, bs, out);
}

using PlyMemCounter = nuxtest::MemCount;

Spline ply_test_cubic()
{
    // The knots give a single span [0, 1], so the control points (0, 0), (1, 2), (3, 2), (4, 0)
    // are also the Bezier points. At t = 0.5 the curve is at (2, 1.5).
    return Spline(make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 2, 3, 2, 4, 0}, 2, false));
}

// Quarter circle of radius 1, weights 1, sqrt(2)/2, 1.
Spline ply_test_arc()
{
    // Points are given as x, y, weight, with x and y not multiplied by the weight: the middle one
    // is (1, 1) with weight w.
    const double w = std::sqrt(0.5);
    return Spline(make_spline(2, {0, 0, 1, 1}, {1, 0, 1, 1, 1, w, 0, 1, 1}, 2, true));
}

} // namespace

TEST(NuxPly, NonRationalSpanSharesOneBezierRecord)
{
    Spline c = ply_test_cubic();
    NUX_PLY *p = ply_test_piece(c.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->bez->ctype, NUX_BEZIER);
    NUX_SPLINE *b = nux_Bez_ply(p);
    // Without weights the homogeneous form equals the plain one, so both accessors return one
    // record and the piece holds it under two pointers.
    EXPECT_EQ(nux_Bezh_ply(p), b);
    EXPECT_EQ(p->bezh, p->bez);
    NUX_SPLINE *pw = nux_pow_ply(p);
    ASSERT_NE(pw, nullptr);
    EXPECT_NE(pw, b);
    EXPECT_EQ(nux_pow_ply(p), pw);
    for (double t : {0.0, 0.3, 0.77, 1.0}) {
        double Q[2], X[2];
        ply_test_eval(c.get(), t, Q);
        NUX_CPOINT c0 = {nullptr, nullptr, X};
        ASSERT_GE(nux_eval_pow(t, 0, pw, &c0), 0);
        EXPECT_NEAR(X[0], Q[0], 1e-12);
        EXPECT_NEAR(X[1], Q[1], 1e-12);
    }
    EXPECT_EQ(nux_db_ply(&p), 1);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(nux_db_ply(&p), 0);
    EXPECT_EQ(nux_db_ply(nullptr), 0);
    EXPECT_EQ(nux_Bez_ply(nullptr), nullptr);
    EXPECT_EQ(nux_Bezh_ply(nullptr), nullptr);
    EXPECT_EQ(nux_pow_ply(nullptr), nullptr);
}

TEST(NuxPly, RationalFormsAreDistinctAndAgree)
{
    Spline a = ply_test_arc();
    NUX_PLY *p = ply_test_piece(a.get());
    ASSERT_NE(p, nullptr);
    NUX_SPLINE *b = nux_Bez_ply(p), *h = nux_Bezh_ply(p), *pw = nux_pow_ply(p);
    ASSERT_TRUE(b && h && pw);
    EXPECT_NE(b, h);
    EXPECT_EQ(b->rat, 1);
    EXPECT_EQ(h->rat, -1);
    // The middle control point of the homogeneous form carries its weight.
    EXPECT_NEAR(h->node0->next->Pw[0], std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(b->node0->next->Pw[0], 1.0, 1e-15);
    for (double t : {0.0, 0.25, 0.5, 0.9}) {
        // The result must come out divided by the weight. At t = 0.5 the weighted coordinates are
        // both about 0.6036 and the weight 0.8536, which gives 0.7071 each and radius 1;
        // undivided, the radius would be 0.8536.
        double X[3];
        NUX_CPOINT c0 = {nullptr, nullptr, X};
        ASSERT_GE(nux_eval_pow(t, 0, pw, &c0), 0);
        EXPECT_NEAR(std::hypot(X[0], X[1]), 1.0, 1e-12) << t;
    }
    nux_db_ply(&p);
}

TEST(NuxPly, PowerOnlyPieceDerivesTheBezierForms)
{
    for (int rational : {0, 1}) {
        Spline s = rational ? ply_test_arc() : ply_test_cubic();
        NUX_PLY *src = ply_test_piece(s.get());
        // Copied because p and src are deleted separately, and each frees its own records.
        NUX_SPLINE *pw = nux_Bez_copy(nux_pow_ply(src), nullptr);
        ASSERT_NE(pw, nullptr);
        NUX_PLY *p = nux_bld_ply(2);
        p->pow = pw;
        NUX_SPLINE *b = nux_Bez_ply(p);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->ctype, src->bez->ctype);
        EXPECT_EQ(b->rat, rational ? 1 : 0);
        NUX_CNODE *x = b->node0, *y = src->bez->node0;
        // The forms derived from powers must match those converted directly from the spline; for
        // the arc the weight is compared as a third value.
        for (; x && y; x = x->next, y = y->next)
            for (int q = 0; q < 2 + rational; ++q)
                EXPECT_NEAR(x->Pw[q], y->Pw[q], 1e-12) << rational << " " << q;
        EXPECT_EQ(nux_pow_ply(p), pw);
        EXPECT_NE(nux_Bezh_ply(p), nullptr);
        EXPECT_EQ(nux_Bezh_ply(p)->rat, rational ? -1 : 0);
        nux_db_ply(&p);
        nux_db_ply(&src);
    }
}

TEST(NuxPly, TreeIsKeptOrHandedOver)
{
    Spline c = ply_test_cubic();
    NUX_PLY *p = ply_test_piece(c.get());
    // Starts nonzero so that the check below proves the call resets it.
    int err = 7;
    NUX_SS_TR *t1 = nux_tree_ply(p, &err);
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(t1->use, 1);
    EXPECT_DOUBLE_EQ(t1->t0, 0.0);
    EXPECT_DOUBLE_EQ(t1->t1, 1.0);
    EXPECT_EQ(nux_tree_ply(p, &err), t1);
    // Every control point lies within the root capsule.
    for (NUX_CNODE *n = p->bez->node0; n; n = n->next)
        EXPECT_TRUE(nux_q_pt_on_cap(t1->cap, n->Pw, 1e-12, 2));
    nux_db_ss_tr(&t1); // in use: stays
    EXPECT_NE(t1, nullptr);

    // From here the piece gives its tree away: the next call returns the stored one and clears
    // p->tree. Its use mark is still 1 from being kept, so it has to be reset before the tree can
    // be deleted.
    p->keep = 0;
    NUX_SS_TR *handed = nux_tree_ply(p, &err);
    EXPECT_EQ(handed, t1);
    EXPECT_EQ(p->tree, nullptr);
    handed->use = 0;
    NUX_SS_TR *fresh = nux_tree_ply(p, &err);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, handed);
    EXPECT_EQ(fresh->use, 0);
    EXPECT_EQ(p->tree, nullptr);
    nux_db_ss_tr(&handed);
    nux_db_ss_tr(&fresh);
    EXPECT_EQ(handed, nullptr);
    EXPECT_EQ(fresh, nullptr);
    EXPECT_EQ(nux_tree_ply(nullptr, &err), nullptr);
    nux_db_ply(&p);
}

TEST(NuxPly, SplitHalvesTheNodeOnceAndDeletionSparesNodesInUse)
{
    Spline c = ply_test_cubic();
    NUX_PLY *p = ply_test_piece(c.get());
    // Set before the first tree request, so the root belongs to the test and has use 0; a kept
    // root would resist the deletion below.
    p->keep = 0;
    int err = 0;
    NUX_SS_TR *root = nux_tree_ply(p, &err);
    nux_ss_tr_spl(root, p->bez, &err);
    ASSERT_EQ(err, 0);
    ASSERT_TRUE(root->child[0] && root->child[1]);
    NUX_SS_TR *a = root->child[0];
    EXPECT_DOUBLE_EQ(a->t1, 0.5);
    EXPECT_EQ(a->parent, root);
    // Splitting a node that already has children leaves them in place, so pointers to them stay
    // valid.
    nux_ss_tr_spl(root, p->bez, &err);
    EXPECT_EQ(root->child[0], a);
    NUX_SS_TR *child = a;
    nux_db_ss_tr(&child); // has a parent: nothing
    EXPECT_EQ(child, a);
    a->use = 1;
    nux_db_ss_tr(&root);
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(a->parent, nullptr); // survived as a root
    // With no parent and no use mark, nothing holds the node back any more and it can be deleted.
    a->use = 0;
    nux_db_ss_tr(&a);
    EXPECT_EQ(a, nullptr);
    nux_db_ply(&p);
}

TEST(NuxPly, PointOnPiece)
{
    Spline line(make_spline(1, {0, 1}, {0, 0, 4, 2}, 2, false));
    Spline cubic = ply_test_cubic();
    struct Case {
        NUX_SPLINE *bs;
        double P[2];
        int on;
        double t;
    };
    // The offset (-off, 2 * off) is perpendicular to the line's direction (4, 2) and has length
    // off * sqrt(5) = 2e-6, so the point lies that far from the middle of the line and must count
    // as off it.
    const double off = 2e-6 / std::sqrt(5.0);
    double Q[2];
    ply_test_eval(cubic.get(), 0.37, Q);
    // (5, 2.5) is on the line's extension at t = 1.25, past the end. (2, 1) is inside the cubic's
    // control box but 0.5 below the curve.
    const Case cases[] = {
        {line.get(), {2, 1}, 1, 0.5},
        {line.get(), {2 - off, 1 + 2 * off}, 0, 0},
        {line.get(), {0, 0}, 1, 0.0},
        {line.get(), {4, 2}, 1, 1.0},
        {line.get(), {5, 2.5}, 0, 0},
        {cubic.get(), {Q[0], Q[1]}, 1, 0.37},
        {cubic.get(), {Q[0], Q[1] + 1e-3}, 0, 0},
        {cubic.get(), {2, 1}, 0, 0},
    };
    for (const Case &k : cases) {
        for (int keep : {1, 0}) {
            NUX_PLY *p = ply_test_piece(k.bs);
            p->keep = keep;
            double t = -9;
            int st = 9;
            EXPECT_EQ(nux_pt_on_ply(p, k.P, &t, &st), k.on) << k.P[0] << "," << k.P[1];
            EXPECT_EQ(st, 0);
            if (k.on) {
                EXPECT_NEAR(t, k.t, 1e-7) << k.P[0] << "," << k.P[1];
            }
            nux_db_ply(&p);
        }
    }
}

TEST(NuxPly, PointOutsideTheBoxBuildsNoTree)
{
    Spline c = ply_test_cubic();
    NUX_PLY *p = ply_test_piece(c.get());
    const double P[2] = {10, 10};
    double t = 0;
    int st = 0;
    EXPECT_EQ(nux_pt_on_ply(p, P, &t, &st), 0);
    // The piece keeps its trees by default, so a tree built during the query would still be found
    // here. The point is outside the control box, [0, 4] by [0, 2], which settles the answer
    // first.
    EXPECT_EQ(p->tree, nullptr);
    nux_db_ply(&p);
}

TEST(NuxPly, KeptTreeKeepsItsSplitsAndHandedTreeIsConsumed)
{
    Spline c = ply_test_cubic();
    double Q[2];
    ply_test_eval(c.get(), 0.81, Q);
    NUX_PLY *p = ply_test_piece(c.get());
    nux_pow_ply(p);
    double t = 0;
    int st = 0;
    ASSERT_EQ(nux_pt_on_ply(p, Q, &t, &st), 1);
    ASSERT_NE(p->tree, nullptr);
    // The query split the kept tree and the splits stay for later queries. Only the root carries
    // the use mark.
    EXPECT_NE(p->tree->child[0], nullptr);
    EXPECT_EQ(p->tree->child[0]->use, 0);
    nux_db_ply(&p);

    p = ply_test_piece(c.get());
    // The power form is requested before counting starts, as it stays on the piece and would
    // otherwise show up as memory left by the first query.
    nux_pow_ply(p);
    p->keep = 0;
    {
        PlyMemCounter count;
        for (double s : {0.05, 0.5, 0.81}) {
            ply_test_eval(c.get(), s, Q);
            ASSERT_EQ(nux_pt_on_ply(p, Q, &t, &st), 1);
            EXPECT_NEAR(t, s, 1e-7);
            EXPECT_EQ(nuxtest::MemCount::live(), 0) << s;
        }
        // A miss has to release its tree as well: the point is moved 0.01 off the curve.
        Q[1] += 0.01;
        EXPECT_EQ(nux_pt_on_ply(p, Q, &t, &st), 0);
        EXPECT_EQ(nuxtest::MemCount::live(), 0);
    }
    nux_db_ply(&p);
}

TEST(NuxPly, PieceOfASpanWithItsBox)
{
    Spline s(make_spline(2, {0, 0, 1, 3, 3}, {0, 0, 1, 2, 3, 0, 5, 1}, 2, false));
    nux_mmbox *box = nux_bld_mmbox(2);
    // The second non-empty span is [1, 3], and the final 1 asks for its box. The call returns 1
    // when it has filled the box and resets the request, which is why the repeated call returns 0.
    NUX_PLY_SPAN sp = {s.get(), ply_test_span_node(s.get(), 1), 1};
    NUX_PLY_SPAN_REF ref = {&sp, box};
    NUX_PLY *p = nullptr;
    int err = 5;
    EXPECT_EQ(nux_pdat_c_init(&ref, &p, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(sp.box_req, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->dim, 2);
    EXPECT_EQ(p->bez->ctype, NUX_BEZIER);
    EXPECT_DOUBLE_EQ(*p->bez->node0->t, 1.0);
    EXPECT_DOUBLE_EQ(*p->bez->noden->t, 3.0);
    // The second span's Bezier points are (5/3, 4/3), (3, 0), (5, 1).
    EXPECT_NEAR(box->min[0], 5.0 / 3.0, 1e-12);
    EXPECT_NEAR(box->max[0], 5.0, 1e-12);
    EXPECT_NEAR(box->min[1], 0.0, 1e-12);
    EXPECT_NEAR(box->max[1], 4.0 / 3.0, 1e-12);
    nux_db_ply(&p);
    // A second call without the request leaves the box alone.
    EXPECT_EQ(nux_pdat_c_init(&ref, &p, &err), 0);
    nux_db_ply(&p);
    nux_db_mmbox(&box, 2);

    // An empty span cannot be converted.
    Spline r(make_spline(2, {0, 0, 1, 1, 2, 2}, {0, 0, 1, 1, 2, 0, 3, 1, 4, 0}, 2, false));
    ASSERT_TRUE(r);
    NUX_CNODE *empty = nullptr;
    // The double knot at 1 makes an empty span. It is searched for by value because
    // ply_test_span_node passes over such spans.
    for (NUX_CNODE *n = r->node0; n && n->next; n = n->next)
        if (*n->t == 1.0 && *n->next->t == 1.0)
            empty = n;
    ASSERT_NE(empty, nullptr);
    NUX_PLY_SPAN se = {r.get(), empty, 0};
    NUX_PLY_SPAN_REF re = {&se, nullptr};
    EXPECT_EQ(nux_pdat_c_init(&re, &p, &err), 0);
    EXPECT_EQ(err, 1);
    nux_db_ply(&p);
}
