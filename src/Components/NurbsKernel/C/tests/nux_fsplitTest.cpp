// Loop surgery: reversed copies of cut chains, a loop split into two faces,
// a hole cut out as a new face, loops joined through slits, slits hung off
// loops, and trimming edges divided at points.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/faceops/nux_fsplit.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "nux_errTestUtil.h"
#include "nux_faceTestUtil.h"
#include "nux_fsplitTestUtil.h"

namespace {

struct NuxFsplit : ::testing::Test {
    void SetUp() override { nux_init(); }
};

NUX_CURVE *fsplit_seg(double x0, double y0, double x1, double y1)
{
    const double a[2] = {x0, y0}, b[2] = {x1, y1};
    return nux_crv_bs(nuxfacetest::segment(a, b));
}

// A carrier of straight pedges through the points (closed ring of edges).
NUX_BOUNDARY *fsplit_chain(const std::vector<double> &xy, int btype)
{
    // The carrier owns the edges until a loop operation takes them over. The edges get no 3D
    // curve, so tests that need one set it themselves.
    NUX_BOUNDARY *c = nux_bld_bnd(nullptr, nullptr, nullptr, btype, nullptr);
    NUX_TEDGE *last = nullptr;
    // n points give n - 1 edges. For four numbers, i = 0 passes with 3 < 5 and i = 2 stops with 5
    // < 5. At least two points are needed, since te0 would otherwise still be null when the ring
    // is closed below.
    for (size_t i = 0; i + 3 < xy.size() + 1; i += 2) {
        NUX_TEDGE *te = nux_bld_te(nullptr, last, c, nullptr, 0.0, 0, -1, 1,
                                   fsplit_seg(xy[i], xy[i + 1], xy[i + 2], xy[i + 3]), 0.0, nullptr);
        if (!c->te0)
            c->te0 = te;
        last = te;
    }
    // The links form a ring even when the points do not: an open chain still has its last edge
    // followed by its first.
    c->te0->prev = last;
    last->next = c->te0;
    return c;
}

std::vector<NUX_TEDGE *> fsplit_ring(NUX_TEDGE *te0)
{
    std::vector<NUX_TEDGE *> v;
    for (NUX_TEDGE *e = te0; e;) {
        v.push_back(e);
        e = e->next;
        // The limit of 100 keeps a badly linked ring from hanging the test; the size or link
        // checks then fail instead.
        if (e == te0 || v.size() > 100)
            break;
    }
    return v;
}

// Gives the start of the curve for end 0 and its end otherwise. A false result means that P may
// not have been written, so callers who rely on P assert on it.
bool fsplit_pt(void *crv, int end, double *P)
{
    double d[2];
    return nux_domain(crv, d) == 0 && nux_eval1_0(end ? d[1] : d[0], crv, P) >= 0;
}

// Loop closed in the parameter plane, links both ways, every edge owned.
void fsplit_check_loop(NUX_BOUNDARY *L)
{
    ASSERT_NE(L->te0, nullptr);
    for (NUX_TEDGE *e : fsplit_ring(L->te0)) {
        EXPECT_EQ(e->owner, L);
        EXPECT_EQ(e->next->prev, e);
        double P[3] = {0, 0, 0}, Q[3] = {0, 0, 0};
        ASSERT_TRUE(fsplit_pt(e->pedge, 1, P));
        ASSERT_TRUE(fsplit_pt(e->next->pedge, 0, Q));
        // The pedges must join in the parameter plane as well as in the links, the last edge to
        // the first included.
        EXPECT_NEAR(P[0], Q[0], 1e-12);
        EXPECT_NEAR(P[1], Q[1], 1e-12);
    }
}

// Signed area of a loop of straight pedges.
double fsplit_area(NUX_BOUNDARY *L)
{
    double a = 0.0;
    for (NUX_TEDGE *e : fsplit_ring(L->te0)) {
        double P[3], Q[3];
        fsplit_pt(e->pedge, 0, P);
        fsplit_pt(e->pedge, 1, Q);
        // Each edge adds half the cross product of its ends, so a counter-clockwise loop comes out
        // positive and a hole negative. The two sides of a slit cancel, because they run the same
        // segment in opposite directions.
        a += 0.5 * (P[0] * Q[1] - Q[0] * P[1]);
    }
    return a;
}

TEST_F(NuxFsplit, ReversedCopyIsTwinnedBothWays)
{
    NUX_BOUNDARY *b = fsplit_chain({0, 0, 1, 0, 1, 1}, -1);
    NUX_BOUNDARY *a = nux_cpy_rev_bnd_bseg(b);
    // A carrier of type -1 keeps that type in the copy. The closed chain further down starts as an
    // outer loop, and its copy becomes a hole, as reversing the direction demands.
    EXPECT_EQ(a->btype, -1);
    std::vector<NUX_TEDGE *> rb = fsplit_ring(b->te0), ra = fsplit_ring(a->te0);
    ASSERT_EQ(ra.size(), 2u);
    EXPECT_EQ(ra[0]->twin, rb[1]) << "the copy starts with b's last edge";
    EXPECT_EQ(ra[1]->twin, rb[0]);
    for (NUX_TEDGE *e : rb) {
        EXPECT_EQ(e->gcon, -2);
        EXPECT_EQ(e->twin->twin, e);
        EXPECT_EQ(e->twin->revedge, 1);
        EXPECT_EQ(e->twin->edge, nullptr);
        EXPECT_EQ(e->twin->owner, a);
    }
    double P[3], Q[3];
    // The chain ends at (1, 1), so the copy has to begin there and finish at (0, 0).
    fsplit_pt(ra[0]->pedge, 0, P);
    EXPECT_EQ(P[0], 1.0);
    EXPECT_EQ(P[1], 1.0);
    fsplit_pt(ra[1]->pedge, 1, Q);
    EXPECT_EQ(Q[0], 0.0);
    NUX_BOUNDARY *c = fsplit_chain({0, 0, 1, 0, 0, 1, 0, 0}, 0);
    NUX_BOUNDARY *cr = nux_cpy_rev_bnd_bseg(c);
    EXPECT_EQ(cr->btype, 1);
    for (NUX_BOUNDARY *x : {a, b, c, cr}) {
        NUX_TEDGE *ring = x->te0;
        // The edges are taken off the carrier first, so that the ring and the empty carrier are
        // deleted one after the other.
        x->te0 = nullptr;
        nux_db_te_l(&ring);
        nux_db_bnd(&x);
    }
}

// Face over [0, 1]^2 whose outer loop has vertices at X = (0.5, 0) and
// Y = (0.5, 1).
struct FsplitSquare {
    NUX_FACE *f;
    std::vector<NUX_TEDGE *> e;
    FsplitSquare()
    {
        f = nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1),
                              nuxfacetest::polygon({0, 0, 0.5, 0, 1, 0, 1, 1, 0.5, 1, 0, 1}, 0), {});
        // Edge i starts at vertex i: e[0] ends at X, e[1] leaves it, e[3] ends at Y and e[4]
        // leaves that. The tests pick their edges by these places.
        e = fsplit_ring(f->ob->te0);
    }
};

TEST_F(NuxFsplit, ChordSplitsTheOuterLoop)
{
    FsplitSquare S;
    NUX_BOUNDARY *b = fsplit_chain({0.5, 0, 0.5, 1}, -1);
    // The cut edges are noted now because the split empties both carriers, and afterwards they
    // could not be reached through a and b.
    NUX_TEDGE *cut = b->te0;
    NUX_BOUNDARY *a = nux_cpy_rev_bnd_bseg(b);
    NUX_TEDGE *cutr = a->te0;
    int st = 0;
    // p ends at Y (e[3]), q at X (e[0])
    ASSERT_EQ(nux_f_spl_bnd(0, a, b, S.e[3], S.e[0], &st), 1);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(a->te0, nullptr);
    EXPECT_EQ(b->te0, nullptr);
    NUX_FACE *F2 = S.f->next;
    ASSERT_NE(F2, S.f);
    EXPECT_EQ(F2->next, S.f);
    EXPECT_NE(F2->srf, S.f->srf) << "a copy of the surface";
    fsplit_check_loop(S.f->ob);
    fsplit_check_loop(F2->ob);
    // b runs up from X to Y and closes with e[4], e[5] and e[0], so the new face is the left half.
    // The old face keeps e[1] to e[3] and the reversed copy.
    EXPECT_EQ(cut->owner, F2->ob) << "the new face holds b";
    EXPECT_EQ(cutr->owner, S.f->ob);
    EXPECT_EQ(S.f->ob->btype, 0);
    EXPECT_EQ(F2->ob->btype, 0);
    EXPECT_NEAR(fsplit_area(S.f->ob), 0.5, 1e-12);
    EXPECT_NEAR(fsplit_area(F2->ob), 0.5, 1e-12);
    EXPECT_EQ(cut->gcon, 1) << "the two sides now lie in two faces";
    EXPECT_EQ(cutr->gcon, 1);
    // Six edges of the square and the two sides of the cut; nothing was divided, since X and Y
    // were vertices already.
    EXPECT_EQ(fsplit_ring(S.f->ob->te0).size() + fsplit_ring(F2->ob->te0).size(), 8u);
    // The emptied carriers still belong to the caller, who deletes them apart from the faces.
    nux_db_bnd(&a);
    nux_db_bnd(&b);
    nuxfsplittest::delete_faces(S.f);
}

TEST_F(NuxFsplit, ClosedCutInsideBecomesHoleAndFace)
{
    FsplitSquare S;
    // a hole already inside the region cut out goes with the new face
    NUX_BOUNDARY *inner = nuxfacetest::polygon({0.4, 0.6, 0.6, 0.6, 0.6, 0.4, 0.4, 0.4}, 1);
    // The polygon is hung into the face by hand: owner, the ring of two loops, and the owner of
    // each of its edges.
    inner->owner = S.f;
    inner->next = inner->prev = S.f->ob;
    S.f->ob->next = S.f->ob->prev = inner;
    for (NUX_TEDGE *e : fsplit_ring(inner->te0))
        e->owner = inner;
    // The chain runs clockwise, which suits a hole in the old face. Its reversed copy o runs
    // counter-clockwise and can bound the new one.
    NUX_BOUNDARY *h = fsplit_chain({0.25, 0.25, 0.25, 0.75, 0.75, 0.75, 0.75, 0.25, 0.25, 0.25}, 1);
    NUX_BOUNDARY *o = nux_cpy_rev_bnd_bseg(h);
    int st = 0;
    ASSERT_EQ(nux_f_spl_new_loop(S.f, h, o, &st), 1);
    EXPECT_EQ(st, 0);
    NUX_FACE *F2 = S.f->next;
    ASSERT_NE(F2, S.f);
    // Unlike in the chord split, the carriers themselves become loops of the two faces. They are
    // deleted with the faces and must not be deleted here.
    EXPECT_EQ(F2->ob, o);
    EXPECT_EQ(S.f->ob->next, h);
    EXPECT_EQ(h->owner, S.f);
    EXPECT_EQ(F2->ob->next, inner) << "the inner hole moved";
    EXPECT_EQ(inner->owner, F2);
    fsplit_check_loop(h);
    fsplit_check_loop(o);
    EXPECT_LT(fsplit_area(h), 0.0);
    EXPECT_GT(fsplit_area(o), 0.0);
    for (NUX_TEDGE *e : fsplit_ring(h->te0)) {
        // The copy marked both sides with -2. Once they lie in different faces, the mark must
        // change to 1.
        EXPECT_EQ(e->gcon, 1);
        EXPECT_EQ(e->twin->gcon, 1);
    }
    nuxfsplittest::delete_faces(S.f);
}

TEST_F(NuxFsplit, JoiningLoopsThroughASlit)
{
    // B is a hole in both cases. Joined to an outer loop it gives an outer loop, and joined to
    // another loop of hole type it gives a hole.
    struct Case {
        int outer_btype;
        int want;
    } cases[] = {{0, 0}, {1, 1}};
    for (const Case &c : cases) {
        FsplitSquare S;
        NUX_BOUNDARY *A = S.f->ob;
        // Only the type is changed; the geometry stays the same, so the size and area checks below
        // hold for both cases.
        A->btype = c.outer_btype;
        NUX_BOUNDARY *B = nuxfacetest::polygon({0.5, 0.5, 0.5, 0.7, 0.7, 0.7, 0.7, 0.5}, 1);
        B->owner = S.f;
        B->next = B->prev = A;
        A->next = A->prev = B;
        for (NUX_TEDGE *e : fsplit_ring(B->te0))
            e->owner = B;
        const size_t na = fsplit_ring(A->te0).size(), nb = fsplit_ring(B->te0).size();
        NUX_TEDGE *v = S.e[0];               // ends at X = (0.5, 0)
        NUX_TEDGE *w = B->te0->prev;         // ends at (0.5, 0.5)
        // b leads from the end of v to the end of w, and a leads back. The joined loop goes out
        // along b, once round B and home along a.
        NUX_BOUNDARY *b = fsplit_chain({0.5, 0, 0.5, 0.5}, -1);
        NUX_BOUNDARY *a = nux_cpy_rev_bnd_bseg(b);
        EXPECT_EQ(nux_f_jn_bnds(b, a, v, w), 1);
        EXPECT_EQ(S.f->ob, A);
        EXPECT_EQ(A->next, A) << "B is gone";
        EXPECT_EQ(A->btype, c.want);
        fsplit_check_loop(A);
        // 6 + 4 + 2 = 12: all edges of both loops and the two sides of the slit.
        EXPECT_EQ(fsplit_ring(A->te0).size(), na + nb + 2);
        // B runs clockwise round a square of side 0.2 and takes away 0.04; the slit adds nothing.
        EXPECT_NEAR(fsplit_area(A), 1.0 - 0.04, 1e-12);
        nux_db_bnd(&a);
        nux_db_bnd(&b);
        nuxfsplittest::delete_faces(S.f);
    }
}

TEST_F(NuxFsplit, SlitsHungOffALoopOrLoose)
{
    FsplitSquare S;
    NUX_BOUNDARY *c1 = fsplit_chain({0.5, 0, 0.5, 0.3, 0.6, 0.4}, -1);
    NUX_BOUNDARY *c2 = nux_cpy_rev_bnd_bseg(c1);
    NUX_TEDGE *first = c1->te0;
    EXPECT_EQ(nux_f_add_bnd_slot(c1, c2, S.e[0]), 1);
    // The slit goes in right behind e[0], the edge that ends at X, where the chain starts.
    EXPECT_EQ(S.e[0]->next, first);
    fsplit_check_loop(S.f->ob);
    // The chain has two edges and so has its copy, which adds 4 to the 6 of the square.
    EXPECT_EQ(fsplit_ring(S.f->ob->te0).size(), 6u + 4u);
    EXPECT_NEAR(fsplit_area(S.f->ob), 1.0, 1e-12) << "a slit has no area";
    nux_db_bnd(&c1);
    nux_db_bnd(&c2);

    NUX_BOUNDARY *d1 = fsplit_chain({0.2, 0.8, 0.3, 0.8}, -1);
    NUX_BOUNDARY *d2 = nux_cpy_rev_bnd_bseg(d1);
    EXPECT_EQ(nux_f_add_slot_loop(S.f, d1, d2), 1);
    // d1 turns into a loop of the face, of hole type, and takes in the edges of d2. Just the empty
    // d2 is left for the caller to delete.
    EXPECT_EQ(d1->btype, 1);
    EXPECT_EQ(S.f->ob->next, d1);
    EXPECT_EQ(d2->te0, nullptr);
    fsplit_check_loop(d1);
    EXPECT_EQ(fsplit_ring(d1->te0).size(), 2u);
    nux_db_bnd(&d2);
    nuxfsplittest::delete_faces(S.f);
}

TEST_F(NuxFsplit, DividingAnEdgeAtAPoint)
{
    FsplitSquare S;
    NUX_TEDGE *te = S.e[1]; // (0.5, 0) -> (1, 0)
    // Only this edge gets a 3D curve. S.e[0] stays without one, which the failing call at the end
    // depends on.
    te->edge = nux_crv_bs(nuxtest::make_spline(1, {0, 1}, {0.5, 0, 0, 1, 0, 0}, 3, false));
    int st = 0;
    // Parameter 0.5 on the 3D line from x = 0.5 to x = 1 gives x = 0.5 + 0.5 * 0.5 = 0.75.
    const double P[3] = {0.75, 0, 0};
    EXPECT_EQ(nux_te_div_at_pt(0.0, te, P, &st), S.e[0]) << "at the start: the edge ending there";
    // At the end of the edge nothing is divided either. In each case that succeeds, the edge
    // returned is the one that ends at the point.
    EXPECT_EQ(nux_te_div_at_pt(1.0, te, P, &st), te);
    EXPECT_EQ(fsplit_ring(S.f->ob->te0).size(), 6u);
    NUX_TEDGE *piece = nux_te_div_at_pt(0.5, te, P, &st);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(fsplit_ring(S.f->ob->te0).size(), 7u);
    double Q[3], R[3];
    ASSERT_TRUE(fsplit_pt(piece->pedge, 1, Q));
    ASSERT_TRUE(fsplit_pt(piece->next->pedge, 0, R));
    EXPECT_NEAR(Q[0], 0.75, 1e-12);
    EXPECT_NEAR(R[0], 0.75, 1e-12);
    EXPECT_LT(nuxfacetest::te_rule_gap(piece), 1e-12);
    EXPECT_LT(nuxfacetest::te_rule_gap(piece->next), 1e-12);
    fsplit_check_loop(S.f->ob);

    // The capture starts after the calls that should succeed, so its arguments come from the two
    // failing ones.
    nuxtest::ErrorCapture cap;
    EXPECT_EQ(nux_te_div_at_pt(2.0, piece, P, &st), nullptr);
    // The first argument is the same for both failures and the second tells them apart: 1 for a
    // parameter outside the edge, 2 for an edge without a 3D curve.
    EXPECT_EQ(cap.args[0], 6958);
    EXPECT_EQ(cap.args[1], 1);
    EXPECT_EQ(nux_te_div_at_pt(0.5, S.e[0], P, &st), nullptr) << "no 3D curve";
    EXPECT_EQ(cap.args[1], 2);
    nuxfsplittest::delete_faces(S.f);
}

// A pedge may run along its edge's path at a rate of its own (a chain of
// conics along a sphere's seam): cut at the 3D curve's parameter, its
// piece ended off the point, 0.825 where 0.75 is right here. It is cut
// where its image meets the point, and the pieces keep the 3D curve's
// parameter ranges.
TEST_F(NuxFsplit, DividingAPedgeOfItsOwnRateCutsItAtThePoint)
{
    FsplitSquare S;
    NUX_TEDGE *te = S.e[1]; // (0.5, 0) -> (1, 0)
    nux_delete(&te->pedge);
    // With the control values 0.5, 0.9 and 1, x at parameter 0.5 is 0.25 * 0.5 + 0.5 * 0.9 + 0.25
    // * 1 = 0.825, while the 3D line has 0.75 there. The end points agree, so the loop stays
    // closed.
    te->pedge = nuxtest::make_spline(2, {0, 0, 1, 1}, {0.5, 0, 0.9, 0, 1, 0}, 2, false);
    te->edge = nux_crv_bs(nuxtest::make_spline(1, {0, 1}, {0.5, 0, 0, 1, 0, 0}, 3, false));
    int st = 0;
    const double P[3] = {0.75, 0, 0};
    NUX_TEDGE *piece = nux_te_div_at_pt(0.5, te, P, &st);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(st, 0);
    double Q[3], R[3], d0[2], d1[2];
    ASSERT_TRUE(fsplit_pt(piece->pedge, 1, Q));
    ASSERT_TRUE(fsplit_pt(piece->next->pedge, 0, R));
    EXPECT_NEAR(Q[0], 0.75, 1e-9);
    EXPECT_NEAR(R[0], 0.75, 1e-9);
    ASSERT_EQ(nux_domain(piece->pedge, d0), 0);
    ASSERT_EQ(nux_domain(piece->next->pedge, d1), 0);
    EXPECT_NEAR(d0[0], 0.0, 1e-12);
    // The pieces keep the ranges [0, 0.5] and [0.5, 1] of the 3D curve, although the pedge met the
    // point at an earlier parameter of its own.
    EXPECT_NEAR(d0[1], 0.5, 1e-12);
    EXPECT_NEAR(d1[0], 0.5, 1e-12);
    EXPECT_NEAR(d1[1], 1.0, 1e-12);
    // each piece stays on its own stretch of the path
    for (int k = 0; k <= 16; ++k) {
        // Right ends alone would not show a piece that overshoots and turns back, so 17 points on
        // each are tested against the cut at x = 0.75.
        double a[3], b[3];
        ASSERT_GE(nux_eval1_0(0.5 * k / 16, piece->pedge, a), 0);
        ASSERT_GE(nux_eval1_0(0.5 + 0.5 * k / 16, piece->next->pedge, b), 0);
        EXPECT_LE(a[0], 0.75 + 1e-9);
        EXPECT_GE(b[0], 0.75 - 1e-9);
    }
    fsplit_check_loop(S.f->ob);
    nuxfsplittest::delete_faces(S.f);
}

TEST_F(NuxFsplit, DividingATwinnedEdgePairsThePieces)
{
    // a: (0, 0) -> (1, 0) holding the 3D curve; b its twin on another
    // surface patch, running back over pedge parameters [-1, 0]
    NUX_TEDGE *a = nux_bld_te(nullptr, nullptr, nullptr,
                              nux_crv_bs(nuxtest::make_spline(1, {0, 1}, {0, 0, 0, 1, 0, 0}, 3, false)), 0.0, 0, 1,
                              1, fsplit_seg(0, 0, 1, 0), 0.0, nullptr);
    // On b, x = -t: parameter -1 lies at x = 1 and 0 at x = 0. A cut of the 3D curve at 0.25 must
    // therefore fall at -0.25 here.
    NUX_TEDGE *b = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0.0, 1, 1, 1,
                              nux_crv_bs(nuxtest::make_spline(1, {-1, 0}, {1, 5, 0, 5}, 2, false)), 0.0, a);
    // Naming a as the twin when b is built sets the link on both sides.
    ASSERT_EQ(a->twin, b);
    int st = 0;
    const double P[3] = {0.25, 0, 0};
    NUX_TEDGE *piece = nux_te_div_at_pt(0.25, a, P, &st);
    ASSERT_NE(piece, nullptr);
    NUX_TEDGE *rest = piece->next;
    ASSERT_NE(rest, piece);
    ASSERT_NE(piece->twin, nullptr);
    ASSERT_NE(rest->twin, nullptr);
    EXPECT_EQ(piece->twin->twin, piece);
    EXPECT_EQ(rest->twin->twin, rest);
    // The old pair must become two pairs, with neither piece sharing its twin with the other.
    EXPECT_NE(piece->twin, rest->twin);
    EXPECT_EQ(piece->gcon, 1);
    EXPECT_EQ(rest->twin->gcon, 1);
    // each pair covers the same stretch: the twin's pedge at -s lies at
    // x = s on its patch (x = -pedge parameter there)
    for (NUX_TEDGE *x : {piece, rest}) {
        double d3[2], dp[2];
        ASSERT_EQ(nux_domain(nux_edge_of_te(x->twin), d3), 0);
        ASSERT_EQ(nux_domain(x->twin->pedge, dp), 0);
        // The reversed side has negated and swapped limits: the 3D range [0, 0.25] goes with the
        // pedge range [-0.25, 0].
        EXPECT_NEAR(dp[0], -d3[1], 1e-12);
        EXPECT_NEAR(dp[1], -d3[0], 1e-12);
    }
    std::vector<NUX_TEDGE *> all = {piece, rest, piece->twin, rest->twin};
    // These edges belong to no loop. Each is cut loose from its twin and neighbours first, so that
    // deleting one cannot reach another that is already gone.
    for (NUX_TEDGE *x : all)
        x->twin = nullptr, x->next = x->prev = x;
    for (NUX_TEDGE *x : all)
        nux_db_te(&x);
}

TEST_F(NuxFsplit, ParameterRecordFollowsTheDivision)
{
    FsplitSquare S;
    NUX_TEDGE *te = S.e[1];
    // Nothing is really divided here. Shortening the 3D curve to [0, 0.5] gives te the range it
    // would have after a cut, and its neighbours in the square stand in for the other pieces.
    te->edge = nux_crv_bs(nuxtest::make_spline(1, {0, 0.5}, {0.5, 0, 0, 1, 0, 0}, 3, false));
    NUX_TEXV rec{te, 0.9};
    nux_texV_te_div_upd(te, &rec);
    EXPECT_EQ(rec.te, te->next) << "beyond the end";
    rec = NUX_TEXV{te, -0.2};
    // -0.2 lies below the range, so the record moves to the edge before; 0.25 lies inside and the
    // record stays.
    nux_texV_te_div_upd(te, &rec);
    EXPECT_EQ(rec.te, te->prev);
    rec = NUX_TEXV{te, 0.25};
    nux_texV_te_div_upd(te, &rec);
    EXPECT_EQ(rec.te, te);
    // On a reversed edge the 3D parameter falls along the loop, so a value beyond the end belongs
    // to the edge before, not the one after.
    te->revedge = 1;
    rec = NUX_TEXV{te, 0.9};
    nux_texV_te_div_upd(te, &rec);
    EXPECT_EQ(rec.te, te->prev);
    te->revedge = 0;
    // 0.9 is also beyond te's range, but the record names another edge and must be left alone.
    rec = NUX_TEXV{S.e[2], 0.9};
    nux_texV_te_div_upd(te, &rec);
    EXPECT_EQ(rec.te, S.e[2]) << "another edge's record";
    nuxfsplittest::delete_faces(S.f);
}

TEST_F(NuxFsplit, MovingACurveEnd)
{
    NUX_CURVE *c = fsplit_seg(0, 0, 1, 0);
    const double same[2] = {1, 0}, there[2] = {1, 0.5};
    // The end already lies at the target, so with a tolerance of 0.1 nothing moves and the result
    // is 0. The third call asks for a shift of 0.5, which exceeds the tolerance.
    EXPECT_EQ(nux_crv_mod_soe(c, 1, 0.1, same), 0);
    EXPECT_EQ(nux_crv_mod_soe(c, 1, 0.0, same), 1) << "tol 0 always moves";
    EXPECT_EQ(nux_crv_mod_soe(c, 1, 0.1, there), 1);
    double P[3];
    ASSERT_TRUE(fsplit_pt(c, 1, P));
    EXPECT_EQ(P[1], 0.5);
    ASSERT_TRUE(fsplit_pt(c, 0, P));
    EXPECT_EQ(P[1], 0.0) << "the other end stays";
    void *p = c;
    nux_delete(&p);
}

} // namespace
