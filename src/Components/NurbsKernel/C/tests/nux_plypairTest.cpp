// Records of the intersection of two polynomial pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/intersect/nux_plypair.h"
#include "nux_pieceTestUtil.h"
#include "nux_splineTestUtil.h"

namespace {

struct PlyPair : ::testing::Test {
    void SetUp() override { nux_init(); }
};

std::vector<double> pp_s(const NUX_PLY_PAIR &pr)
{
    std::vector<double> out;
    // The records form a ring, so the walk ends on returning to the head. An empty ring gives an
    // empty list.
    if (NUX_CCXD_EPS *r = pr.head)
        do {
            out.push_back(r->s);
            r = r->next;
        } while (r != pr.head);
    return out;
}

TEST_F(PlyPair, DataPointsAtEndsAndInside)
{
    // A runs from (0, 0) to (2, 0) and B from (0, 0) to (0, 2) over [2, 3], so they meet at right
    // angles at their starts.
    nuxtest::HeldPiece A(nuxtest::make_spline(1, {0, 1}, {0, 0, 2, 0}, 2, false));
    nuxtest::HeldPiece B(nuxtest::make_spline(1, {2, 3}, {0, 0, 0, 2}, 2, false));
    NUX_PLY_PAIR pr{0.1, A.p, B.p, nullptr};
    int err = -1;
    // Parameters within rounding of an end are moved onto it: 1e-11 becomes exactly 0 and 2 +
    // 1e-11 exactly 2, and the knot flags are set.
    NUX_CCXD_EPS *d = nux_st_to_ply_plyd(1e-11, 2.0 + 1e-11, &pr, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(d->s, 0.0);
    EXPECT_EQ(d->t, 2.0);
    EXPECT_EQ(d->at_s_knot, 1);
    EXPECT_EQ(d->at_t_knot, 1);
    EXPECT_EQ(d->parallel, 0);
    EXPECT_EQ(d->md_A_to_B, 1); // the points coincide
    nux_db_ccxd_eps(&d);
    // Here the points are (1, 0) and (0, 1), hence the distance sqrt(2).
    d = nux_st_to_ply_plyd(0.5, 2.5, &pr, &err);
    EXPECT_EQ(d->at_s_knot, 0);
    EXPECT_EQ(d->md_A_to_B, 1);
    EXPECT_EQ(d->md_B_to_A, 1);
    EXPECT_NEAR(d->dist, std::sqrt(2.0), 1e-12);
    nux_db_ccxd_eps(&d);
}

TEST_F(PlyPair, RingInsertionMergeAndRemoval)
{
    nuxtest::HeldPiece A(nuxtest::make_spline(1, {0, 1}, {0, 0, 2, 0}, 2, false));
    nuxtest::HeldPiece B(nuxtest::make_spline(1, {0, 1}, {0, 0, 2, 0}, 2, false));
    NUX_PLY_PAIR pr{0.1, A.p, B.p, nullptr};
    int err = 0;
    // Inserted out of order on purpose: the ring must come out sorted by s, with the smallest at
    // the head.
    for (double s : {0.5, 0.2, 0.8})
        EXPECT_EQ(nux_ccxd_ins_ply(nux_st_to_ply_plyd(s, s, &pr, &err), &pr, 1e-6, 1e-6), 1);
    EXPECT_EQ(pp_s(pr), (std::vector<double>{0.2, 0.5, 0.8}));
    // A near duplicate merges its flags into the point already there.
    NUX_CCXD_EPS *d = nux_st_to_ply_plyd(0.5 + 1e-8, 0.5, &pr, &err);
    // d differs from the stored point by 1e-8 in s, well within the tolerance of 1e-6. Its flags
    // are set to 1 and -1 and the stored ones to 0, so the result shows what the merge takes over:
    // to becomes 1, from stays 0.
    d->to = 1;
    d->from = -1;
    pr.head->next->to = 0;
    pr.head->next->from = 0;
    // A return of 0 means that d was not linked into the ring, so the caller still owns it and
    // frees it.
    EXPECT_EQ(nux_ccxd_ins_ply(d, &pr, 1e-6, 1e-6), 0);
    nux_db_ccxd_eps(&d);
    EXPECT_EQ(pr.head->next->to, 1);
    EXPECT_EQ(pr.head->next->from, 0);
    // Removing a point with "apart after" hands it to its predecessor;
    // removing the head makes its successor the head.
    NUX_CCXD_EPS *mid = pr.head->next;
    // The middle point has to = 1 from the merge. Clearing the head's flag first shows that
    // removal passes the 1 back.
    pr.head->to = 0;
    nux_ccxd_rm_ply(&pr, &mid);
    EXPECT_EQ(pr.head->to, 1);
    NUX_CCXD_EPS *h = pr.head;
    nux_ccxd_rm_ply(&pr, &h);
    EXPECT_EQ(pp_s(pr), (std::vector<double>{0.8}));
    h = pr.head;
    nux_ccxd_rm_ply(&pr, &h);
    EXPECT_EQ(pr.head, nullptr);
}

TEST_F(PlyPair, SharedStartPartingToOppositeSides)
{
    // Two cubics leaving the origin in opposite directions and bending to
    // opposite sides.
    nuxtest::HeldPiece A(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 0.2, 2, 1, 3, 3}, 2, false));
    // B is A with each control point negated, so the start directions are (1, 0.2) and (-1, -0.2).
    nuxtest::HeldPiece B(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, -1, -0.2, -2, -1, -3, -3}, 2, false));
    NUX_PLY_PAIR pr{0.1, A.p, B.p, nullptr};
    int st = -1;
    EXPECT_EQ(nux_x_ply_ply_end_on(&pr, &st), 1);
    EXPECT_EQ(st, 0);
    ASSERT_NE(pr.head, nullptr);
    // A single record is linked to itself, so ring walks need no special case for it.
    EXPECT_EQ(pr.head->next, pr.head);
    EXPECT_EQ(pr.head->from, -1);
    EXPECT_EQ(pr.head->to, 1);
    EXPECT_EQ(nux_x_ply_ply_q_same(&pr, &st), 0);
    nux_db_ccxdl_eps(&pr.head);
    // Leaving the shared end on the same side: not settled there.
    nuxtest::HeldPiece C(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 0.5, 2, 2, 3, 4}, 2, false));
    // C leaves the origin along (1, 0.5), on the same side as A with (1, 0.2), so the shared end
    // alone cannot decide and the result is -1.
    NUX_PLY_PAIR pc{0.1, A.p, C.p, nullptr};
    EXPECT_EQ(nux_x_ply_ply_end_on(&pc, &st), -1);
}

TEST_F(PlyPair, IdenticalAndReversedPieces)
{
    // A and B are built separately from equal numbers, so sameness has to be found from the curves
    // and not from shared records. R lists the control points backwards, which makes R(t) = A(1 -
    // t).
    nuxtest::HeldPiece A(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 2, 2, 2, 3, 0}, 2, false));
    nuxtest::HeldPiece B(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 2, 2, 2, 3, 0}, 2, false));
    nuxtest::HeldPiece R(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, {3, 0, 2, 2, 1, 2, 0, 0}, 2, false));
    NUX_PLY_PAIR pr{0.1, A.p, B.p, nullptr};
    int st = -1;
    EXPECT_EQ(nux_x_ply_ply_q_same(&pr, &st), 1);
    ASSERT_NE(pr.head, nullptr);
    EXPECT_EQ(pr.head->s, 0.0);
    EXPECT_EQ(pr.head->t, 0.0);
    // The head's to and its successor's from are both 0: between the two end records the pieces
    // run together.
    EXPECT_EQ(pr.head->to, 0);
    EXPECT_EQ(pr.head->next->from, 0);
    EXPECT_EQ(pr.head->next->t, 1.0);
    nux_db_ccxdl_eps(&pr.head);
    NUX_PLY_PAIR rr{0.1, A.p, R.p, nullptr};
    // The sign gives the direction: -1 means that t falls from 1 to 0 while s rises from 0 to 1.
    EXPECT_EQ(nux_x_ply_ply_q_same(&rr, &st), -1);
    EXPECT_EQ(rr.head->t, 1.0);
    EXPECT_EQ(rr.head->next->t, 0.0);
    nux_db_ccxdl_eps(&rr.head);
}

} // namespace
