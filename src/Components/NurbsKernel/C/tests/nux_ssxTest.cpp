// Exact intersection of polynomial pieces through their capsule trees.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/intersect/nux_ssx.h"
#include "nux_pieceTestUtil.h"
#include "nux_splineTestUtil.h"

namespace {

struct SsxTree : ::testing::Test {
    void SetUp() override { nux_init(); }
};

struct SsRun {
    NUX_CCXH hdr{};
    NUX_SSX_CTX ctx{};
    SsRun() { ctx.hdr = &hdr; }
    ~SsRun() { nux_db_ccxdl(&ctx.local.ccxd0); }
    std::vector<NUX_CCXD *> recs() const
    {
        std::vector<NUX_CCXD *> out;
        if (NUX_CCXD *r = ctx.local.ccxd0)
            do {
                out.push_back(r);
                r = r->next;
            } while (r != ctx.local.ccxd0);
        return out;
    }
};

TEST_F(SsxTree, CrossingSegmentsGiveOneRecord)
{
    nuxtest::HeldPiece A(nuxtest::make_spline(1, {0, 1}, {0, 0, 2, 2}, 2, false));
    nuxtest::HeldPiece B(nuxtest::make_spline(1, {3, 5}, {0, 2, 2, 0}, 2, false));
    SsRun R;
    int st = -1;
    EXPECT_EQ(nux_ssx_tr(&R.ctx, A.p, B.p, &st), 0);
    EXPECT_EQ(st, 0);
    auto r = R.recs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0]->s, 0.5, 1e-9);
    EXPECT_NEAR(r[0]->t, 4.0, 1e-9);
    EXPECT_EQ(r[0]->ovl, 0);
}

TEST_F(SsxTree, SharedEndOnOppositeSidesOnlyTouches)
{
    // Two arcs leaving (0, 0) upwards and downwards.
    nuxtest::HeldPiece A(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 1, 1, 2, 0.5}, 2, false));
    nuxtest::HeldPiece B(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 1, -1, 2, -3}, 2, false));
    SsRun R;
    int st = -1;
    EXPECT_EQ(nux_ssx_tr(&R.ctx, A.p, B.p, &st), -1);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(A.p->tree, nullptr); // decided before any tree was built
    ASSERT_EQ(R.recs().size(), 1u);
}

TEST_F(SsxTree, CoincidentStretchIsAnOverlap)
{
    // The line y = x from 0 to 2 and from 1 to 3: they share [1, 2].
    nuxtest::HeldPiece A(nuxtest::make_spline(1, {0, 1}, {0, 0, 2, 2}, 2, false));
    nuxtest::HeldPiece B(nuxtest::make_spline(1, {0, 1}, {1, 1, 3, 3}, 2, false));
    SsRun R;
    int st = -1;
    EXPECT_EQ(nux_ssx_tr(&R.ctx, A.p, B.p, &st), 1);
    auto r = R.recs();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]->ovl, 1);
    EXPECT_NEAR(r[0]->s, 0.5, 1e-12);
    EXPECT_EQ(r[1]->s, 1.0);
}

TEST_F(SsxTree, TangentialTouchAndSnappedEnds)
{
    // y = x^2 and y = -x^2 over [-1, 1] touch at the origin.
    nuxtest::HeldPiece A(nuxtest::make_spline(2, {0, 0, 1, 1}, {-1, 1, 0, -1, 1, 1}, 2, false));
    nuxtest::HeldPiece B(nuxtest::make_spline(2, {0, 0, 1, 1}, {-1, -1, 0, 1, 1, -1}, 2, false));
    SsRun R;
    int st = -1;
    EXPECT_EQ(nux_ssx_tr(&R.ctx, A.p, B.p, &st), 0);
    auto r = R.recs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0]->s, 0.5, 1e-4);
    EXPECT_NEAR(r[0]->P[0], 0.0, 1e-4);
    // A hit within the knot tolerance of an end lands on the end.
    NUX_CCXD *c = nux_ssx_to_ccxd(1.0 - 1e-12, 3e-11, A.p, B.p);
    EXPECT_EQ(c->s, 1.0);
    EXPECT_EQ(c->t, 0.0);
    nux_db_ccxd(&c);
}

} // namespace
