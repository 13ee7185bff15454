// Face-face intersection data: filing per face pair, lookups, role swaps,
// removal of edge points, growable point lists with vertex ids, and the
// intersection pieces joined and turned into trimming-edge data lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/ffx/nux_ffxd.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// Checks face-pair intersection data from single filed points up to twin trimming-edge lists,
// using hand-built input with known answers. Small builders make a ring of one datum or a straight
// piece, and the ring walkers copy circular lists into vectors so that filing order can be
// compared by pointer. Filed data pass to a handle and are released with it, while pieces go
// through a null-terminated list that the final conversion empties into two record rings, one per
// face. Where only the identity of a face matters, the address of a local int serves as the face.
struct NuxFfxdTest : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A datum (ring of one) with vertex id, point, direction, sense and edge
// flags.
NUX_FFXD *ffxdtest_datum(int vid, double x, const double *D, int sense, int onA = 0, int onB = 0)
{
    const double P[3] = {x, 0.0, 0.0};
    // Despite its name, this default direction is +x; it is used when D is null.
    const double Dz[3] = {1.0, 0.0, 0.0};
    NUX_FFXD *d = nux_bld_ffxd(nullptr, nullptr, nullptr, P, D ? D : Dz, sense, 0, nullptr, nullptr, nullptr, nullptr,
                               0, 0, nullptr, nullptr, 0.0, 0.0, onA, onB);
    // Both id slots get the same number; a test that must tell the slots apart sets them itself.
    nux_ffxd_set_vid(d, 0, vid);
    nux_ffxd_set_vid(d, 1, vid);
    return d;
}

// Walks the circular pair list once from its head. The do/while tests after stepping, so a single
// pair is listed once, and a handle with no pairs gives an empty vector.
std::vector<NUX_FAFBXD *> ffxdtest_pairs(const NUX_FFXDH *h)
{
    std::vector<NUX_FAFBXD *> out;
    if (NUX_FAFBXD *p = h->fafbxd0)
        do {
            out.push_back(p);
            p = p->next;
        } while (p != h->fafbxd0);
    return out;
}

std::vector<NUX_FFXD *> ffxdtest_ring(NUX_FFXD *r)
{
    std::vector<NUX_FFXD *> out;
    if (NUX_FFXD *d = r)
        do {
            out.push_back(d);
            d = d->next;
        } while (d != r);
    return out;
}

// a and c share the pair (F2, F3) although b is filed under (F1, F2) between them, so the first
// pair holds {a, c} and the second {b}. Pair order follows the first filing, not the addresses.
TEST_F(NuxFfxdTest, DataAreFiledPerPairInFilingOrder)
{
    // Face "addresses" deliberately out of order: filing order rules.
    int faces[3];
    void *F1 = &faces[0], *F2 = &faces[1], *F3 = &faces[2];
    NUX_FFXDH *h = nux_bld_ffxdh(nullptr);
    NUX_FFXD *a = ffxdtest_datum(1, 0.0, nullptr, -2), *b = ffxdtest_datum(2, 1.0, nullptr, 2),
             *c = ffxdtest_datum(3, 2.0, nullptr, -2);
    ASSERT_EQ(nux_ffxd_add(F2, F3, a, h), 0);
    ASSERT_EQ(nux_ffxd_add(F1, F2, b, h), 0);
    ASSERT_EQ(nux_ffxd_add(F2, F3, c, h), 0);
    const auto pairs = ffxdtest_pairs(h);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0]->fA, F2);
    EXPECT_EQ(pairs[0]->fB, F3);
    EXPECT_EQ(pairs[1]->fA, F1);
    EXPECT_EQ(ffxdtest_ring(pairs[0]->ffxd0), (std::vector<NUX_FFXD *>{a, c}));
    EXPECT_EQ(ffxdtest_ring(pairs[1]->ffxd0), (std::vector<NUX_FFXD *>{b}));
    // Only rings of one are filed.
    EXPECT_EQ(nux_ffxd_add(F1, F2, a, h), -1);
    EXPECT_EQ(nux_ffxd_add(F1, F2, nullptr, h), -1);
    nux_db_ffxdh(&h);
}

TEST_F(NuxFfxdTest, FindByVertexIdSenseAndDirection)
{
    const double X[3] = {1, 0, 0}, mX[3] = {-1, 0, 0};
    NUX_FFXD *ring = ffxdtest_datum(5, 0.0, X, 0); // sense 0 never matches
    // Giving ring as the first argument links the new datum into that ring, so the one
    // nux_db_ffxdl at the end releases all four.
    NUX_FFXD *against = nux_bld_ffxd(ring, nullptr, nullptr, nullptr, mX, 2, 0, nullptr, nullptr, nullptr, nullptr, 0,
                                     0, nullptr, nullptr, 0, 0, 0, 0);
    nux_ffxd_set_vid(against, 0, 5);
    NUX_FFXD *ends = nux_bld_ffxd(ring, nullptr, nullptr, nullptr, X, 2, 0, nullptr, nullptr, nullptr, nullptr, 0, 0,
                                  nullptr, nullptr, 0, 0, 0, 0);
    nux_ffxd_set_vid(ends, 0, 5);
    NUX_FFXD *starts = nux_bld_ffxd(ring, nullptr, nullptr, nullptr, X, -2, 0, nullptr, nullptr, nullptr, nullptr, 0,
                                    0, nullptr, nullptr, 0, 0, 0, 0);
    nux_ffxd_set_vid(starts, 0, 5);
    // Sign 1 asks for sense 2 and sign -1 for sense -2, and the direction must agree as well: id 5
    // with sign 1 along mX has to pass over ends and return against. Sign 0 must not pick up the
    // sense 0 datum, and no datum has id 6.
    struct Case {
        int vid, sign;
        const double *dir;
        NUX_FFXD *want;
    } cases[] = {
        {5, 1, X, ends}, {5, -1, X, starts}, {5, 1, mX, against}, {5, 0, X, nullptr}, {6, 1, X, nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nux_ffxd_find_dV(c.vid, c.sign, c.dir, ring, 1e-6), c.want) << c.vid << " " << c.sign;
    EXPECT_EQ(nux_ffxd_find_dV(5, 1, X, nullptr, 1e-6), nullptr);
    nux_db_ffxdl(&ring);
}

TEST_F(NuxFfxdTest, RoleSwapTwiceRestoresTheDatum)
{
    const double P[3] = {1, 2, 3}, D[3] = {0, 1, 0}, uvA[2] = {0.1, 0.2}, uvB[2] = {0.3, 0.4}, dA[2] = {1, 0},
                 dB[2] = {0, 1};
    NUX_FFXD *d = nux_bld_ffxd(nullptr, nullptr, nullptr, P, D, -2, 1, uvA, uvB, dA, dB, 1, 0, nullptr, nullptr, 0.5,
                               0.7, 1, 0);
    nux_ffxd_set_vid(d, 0, 4);
    nux_ffxd_set_vid(d, 1, 9);
    NUX_FFXD before = *d;
    // The swap exchanges the A and B halves: ids 4 and 9, uv (0.1, 0.2) and (0.3, 0.4), distances
    // 0.5 and 0.7, edge flags 1 and 0. With 1 as second argument the direction also turns round,
    // so sense -2 becomes 2.
    nux_xff_rev_ffxd(d, 1);
    EXPECT_EQ(nux_ffxd_vid(d, 0), 9);
    EXPECT_EQ(d->i0, 2);
    EXPECT_EQ(d->uv[0][0], 0.3);
    EXPECT_EQ(d->uv[2][1], -1.0); // duvA is B's tangent negated
    EXPECT_EQ(d->P2[1], -1.0);
    EXPECT_EQ(d->d0, 0.7);
    EXPECT_EQ(d->i4, 0);
    EXPECT_EQ(d->i5, 1);
    nux_xff_rev_ffxd(d, 1);
    // The comparison is bytewise, so ring links and even the sign of zero count: a 0 component
    // negated twice is +0 again.
    EXPECT_EQ(std::memcmp(&before, d, sizeof before), 0);
    nux_xff_rev_ffxd(nullptr, 1);
    // The tolerance of a datum is at least the distance tolerance and
    // follows its edges.
    EXPECT_EQ(nux_ffxd_dtol(d), NUX_tol_dist);
    NUX_TEDGE *te = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 1e-4, 0, -1, 0, nullptr, 2e-4, nullptr);
    d->te2 = te;
    EXPECT_EQ(nux_ffxd_dtol(d), 2e-4);
    // The edge is detached before it is deleted, so the datum is not left pointing at freed memory
    // when it is released itself.
    d->te2 = nullptr;
    nux_delete(&te);
    nux_db_ffxdl(&d);
}

TEST_F(NuxFfxdTest, EdgePointsAreRemovedAndEmptyPairsFreed)
{
    int faces[3];
    NUX_FFXDH *h = nux_bld_ffxdh(nullptr);
    NUX_FFXD *collapsed = ffxdtest_datum(1, 0, nullptr, -3, 1, 0); // stays: collapsed edge
    NUX_FFXD *inside = ffxdtest_datum(2, 1, nullptr, 2, 0, 0);     // stays: not on an edge
    nux_ffxd_add(&faces[0], &faces[1], collapsed, h);
    // Goes: any nonzero flag on either face marks an edge point, -1 as well as 1.
    nux_ffxd_add(&faces[0], &faces[1], ffxdtest_datum(3, 2, nullptr, 2, 0, -1), h);
    nux_ffxd_add(&faces[0], &faces[1], inside, h);
    // This is the only datum of its pair, so removing it must take the pair out of the handle too.
    nux_ffxd_add(&faces[1], &faces[2], ffxdtest_datum(4, 3, nullptr, -2, 1, 1), h);
    nux_ffxh_rem_eof(h);
    auto pairs = ffxdtest_pairs(h);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(ffxdtest_ring(pairs[0]->ffxd0), (std::vector<NUX_FFXD *>{collapsed, inside}));
    // The last pair going leaves an empty handle.
    NUX_FFXDH *h2 = nux_bld_ffxdh(nullptr);
    nux_ffxd_add(&faces[0], &faces[1], ffxdtest_datum(1, 0, nullptr, 2, 1, 0), h2);
    nux_ffxh_rem_eof(h2);
    EXPECT_EQ(h2->fafbxd0, nullptr);
    nux_db_ffxdh(&h);
    nux_db_ffxdh(&h2);
}

TEST_F(NuxFfxdTest, PointListsGrowAndSkipRepeats)
{
    int faces[2];
    NUX_FFXDH *h = nux_bld_ffxdh(nullptr);
    // 40 distinct points, each filed twice (the second 1e-7 away).
    for (int i = 0; i < 40; ++i) {
        // The two points of a round differ by 1e-7 in x, close enough to count as one, so 80 filed
        // data give 40 points.
        nux_ffxd_add(&faces[0], &faces[1], ffxdtest_datum(i + 1, i, nullptr, 2), h);
        nux_ffxd_add(&faces[0], &faces[1], ffxdtest_datum(i + 1, i + 1e-7, nullptr, -2), h);
    }
    NUX_FFXPTS pts;
    nux_ffxpts_init(&pts);
    nux_pts_fAfBxd(h->fafbxd0, &pts);
    EXPECT_EQ(pts.n, 40);
    nux_pts_fAfBxd(h->fafbxd0, &pts); // appending again adds nothing
    EXPECT_EQ(pts.n, 40);
    // Coordinates are packed in threes, so this is x of the last point. The exact 39.0 shows that
    // the first of the two near-equal points was kept.
    EXPECT_EQ(pts.P[3 * 39], 39.0);
    nux_ffxpts_free(&pts);

    // Listing with ids and directions, negated when one face is flipped.
    const double P0[3] = {0, 0, 0}, P1[3] = {1, 0, 0}, P2[3] = {0, 1, 0};
    NUX_FACE *fa = nux_face_srf(nux_srf_pln(P0, P1, P2));
    // Swapping the two corner points turns the plane's normal round, so the two faces lie in the
    // same plane with opposite normals.
    NUX_FACE *fb = nux_face_srf(nux_srf_pln(P0, P2, P1));
    ASSERT_NE(fa, nullptr);
    ASSERT_NE(fb, nullptr);
    NUX_FFXDH *h2 = nux_bld_ffxdh(nullptr);
    const double D[3] = {0, 0, 1};
    nux_ffxd_add(fa, fb, ffxdtest_datum(7, 0, D, 2), h2);
    nux_ffxd_add(fa, fb, ffxdtest_datum(8, 1, D, 2), h2);
    nux_ffxd_add(fa, fb, ffxdtest_datum(7, 1e-8, D, -2), h2);
    // Flipping only fb reverses the listed direction from +z to -z. Id 7 was filed twice, 1e-8
    // apart, and is listed once, leaving ids 7 and 8.
    for (int flip : {0, 1}) {
        fb->flipnorm = flip;
        NUX_FFXPTS l;
        nux_ffxpts_init(&l);
        nux_list_PTVid(h2->fafbxd0, &l);
        ASSERT_EQ(l.n, 2) << flip;
        EXPECT_EQ(l.id[0], 7);
        EXPECT_EQ(l.id[1], 8);
        EXPECT_EQ(l.D[2], flip ? -1.0 : 1.0);
        nux_ffxpts_free(&l);
    }
    nux_db_ffxdh(&h);
    nux_db_ffxdh(&h2);
    nux_delete(&fa);
    nux_delete(&fb);
}

// Unit circle in the form the id calculation calls back: point and tangent at t for increasing t,
// with 0 returned for success. The user pointer is unused.
int ffxdtest_circle(double t, void *, double *P, double *T)
{
    P[0] = std::cos(t);
    P[1] = std::sin(t);
    P[2] = 0.0;
    T[0] = -std::sin(t);
    T[1] = std::cos(t);
    T[2] = 0.0;
    return 0;
}

TEST_F(NuxFfxdTest, VertexIdsOfPieceEnds)
{
    NUX_FFXPTS pts;
    nux_ffxpts_init(&pts);
    // The counter holds the last id given out, so the first new vertex gets 11.
    int counter = 10, id0 = 0, id1 = 0;
    // A whole circle: both ends one new vertex.
    EXPECT_EQ(nux_xff_Vid_calc(0.0, 6.283185307179586, ffxdtest_circle, nullptr, &pts, &counter, &id0, &id1), 11);
    EXPECT_EQ(id0, 11);
    EXPECT_EQ(pts.n, 1);
    // A half circle backwards: its start (at pi) is new, its end reuses 11;
    // the tangent stored runs with the piece.
    EXPECT_EQ(nux_xff_Vid_calc(3.141592653589793, 0.0, ffxdtest_circle, nullptr, &pts, &counter, &id0, &id1), 11);
    EXPECT_EQ(id0, 12);
    EXPECT_EQ(counter, 12);
    ASSERT_EQ(pts.n, 2);
    // Index 3 + 1 is the y component of the second point's direction. At pi the circle's tangent
    // is (0, -1, 0); the piece runs towards smaller t, so it is stored as (0, 1, 0).
    EXPECT_NEAR(pts.D[3 + 1], 1.0, 1e-12);
    nux_ffxpts_free(&pts);
}

// Straight piece from x0 to x1 along x over [x0, x1], its pcurves the same
// in (u, v) = (x, 0) and (x, 1).
NUX_FFXDL *ffxdtest_push(double x0, double x1, int id0, int id1, int tan0, int tan1, NUX_FFXDL **list)
{
    // All three curves use x itself as parameter, so at t the space point (t, 0, 0) belongs to uv
    // (t, 0) on A and (t, 1) on B.
    const double P[3] = {x0, 0, 0}, Q[3] = {x1, 0, 0}, a0[2] = {x0, 0}, a1[2] = {x1, 0}, b0[2] = {x0, 1},
                 b1[2] = {x1, 1};
    return nux_ffxdl_add_bs(nux_bs_line_t2pt(x0, x1, P, Q, 3), nux_bs_line_t2pt(x0, x1, a0, a1, 2),
                            nux_bs_line_t2pt(x0, x1, b0, b1, 2), id0, id1, tan0, tan1, 1, -1, 2, 0.0, 0.0, 0.0, list);
}

int ffxdtest_count(const NUX_FFXDL *l)
{
    int n = 0;
    for (; l; l = l->next)
        ++n;
    return n;
}

TEST_F(NuxFfxdTest, ChainedPiecesJoinInAnyOrder)
{
    // next_permutation visits all six orders only when it starts from the sorted one.
    std::array<int, 3> order = {0, 1, 2};
    do {
        NUX_FFXDL *list = nullptr;
        for (int i : order)
            ffxdtest_push(i, i + 1, i + 1, i + 2, 0, 0, &list);
        list = nux_ffxdl_reorder(list);
        // Piece i runs from x = i to i + 1 with ids i + 1 and i + 2. The ends match at ids 2 and
        // 3, which leaves one piece from id 1 to id 4 over x = 0 to 3.
        ASSERT_EQ(ffxdtest_count(list), 1) << order[0] << order[1] << order[2];
        EXPECT_EQ(list->V_id0, 1);
        EXPECT_EQ(list->V_id1, 4);
        double S[3], E[3], a[2];
        nux_set_pt_soe_bs(list->bs, 0, S);
        nux_set_pt_soe_bs(list->bs, 1, E);
        nux_set_pt_soe_bs(list->bsB, 1, a);
        EXPECT_EQ(S[0], 0.0);
        EXPECT_EQ(E[0], 3.0);
        EXPECT_EQ(a[0], 3.0);
        EXPECT_EQ(a[1], 1.0);
        nux_db_ffxdl_list(&list);
    } while (std::next_permutation(order.begin(), order.end()));

    // A tangency at the second joint keeps the last piece apart; a piece
    // whose pcurve jumps is not joined either.
    NUX_FFXDL *list = nullptr;
    ffxdtest_push(0, 1, 1, 2, 0, 0, &list);
    // The tangency flag is set at the end with id 3, so the join at id 2 still happens and the
    // piece from 3 to 4 stays separate.
    ffxdtest_push(1, 2, 2, 3, 0, 1, &list);
    ffxdtest_push(2, 3, 3, 4, 0, 0, &list);
    list = nux_ffxdl_reorder(list);
    EXPECT_EQ(ffxdtest_count(list), 2);
    nux_db_ffxdl_list(&list);
    ffxdtest_push(0, 1, 1, 2, 0, 0, &list);
    // Both pieces carry id 2 at the joint, but one ends at u = 1 and the other starts at u = 1.5,
    // so matching ids alone must not join them.
    ffxdtest_push(1.5, 2, 2, 3, 0, 0, &list);
    list = nux_ffxdl_reorder(list);
    EXPECT_EQ(ffxdtest_count(list), 2);
    nux_db_ffxdl_list(&list);
}

TEST_F(NuxFfxdTest, PiecesBecomeTwinTrimmingEdges)
{
    NUX_FFXDL *list = nullptr;
    ffxdtest_push(0, 1, 1, 2, 0, 1, &list);
    ffxdtest_push(5, 6, 3, 4, 0, 0, &list); // pushed last: the head
    NUX_TEDL *la = nullptr, *lb = nullptr;
    // The conversion consumes the pieces: list comes back null and only the two record rings
    // remain to be released.
    nux_ffxdl_to_tedl(&list, &la, &lb);
    EXPECT_EQ(list, nullptr);
    ASSERT_NE(la, nullptr);
    ASSERT_NE(lb, nullptr);
    ASSERT_EQ(la->next->next, la); // two records each
    // The head piece converts first, so the other one ends up in front.
    EXPECT_EQ(la->V_id0, 1);
    EXPECT_EQ(la->ff_tan1, 1);
    EXPECT_EQ(la->next->V_id0, 3);
    EXPECT_EQ(la->lhs, 1);
    // B sees the sides the other way round: the pieces were pushed with 1 and -1, which A keeps
    // and B's records hold exchanged.
    EXPECT_EQ(lb->lhs, -1);
    EXPECT_EQ(lb->rhs, 1);
    NUX_TEDGE *ta = la->te, *tb = lb->te;
    EXPECT_EQ(ta->twin, tb);
    EXPECT_EQ(tb->twin, ta);
    // Only A's edge holds the space curve. B's edge has just its pcurve and reaches the curve
    // through its twin.
    EXPECT_NE(ta->edge, nullptr);
    EXPECT_EQ(tb->edge, nullptr);
    EXPECT_NE(tb->pedge, nullptr);
    EXPECT_EQ(ta->gcon, 2);
    EXPECT_EQ(ta->mono, 0);
    double uv[2];
    // v = 1 identifies B's own pcurve, as A's runs along v = 0; 0.5 lies inside the front piece's
    // range [0, 1].
    ASSERT_GE(nux_eval1_0(0.5, tb->pedge, uv), 0);
    EXPECT_EQ(uv[1], 1.0);
    nux_db_tedl(&la);
    nux_db_tedl(&lb);
}

} // namespace
