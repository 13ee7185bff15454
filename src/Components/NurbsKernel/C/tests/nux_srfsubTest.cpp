// Subsurfaces over parameter boxes: copies and in-place trims keep the
// shape over the box, snap near knots, clamp ends, drop derived data; the
// plane rebuild grows a plane past its domain.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfsub.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

// A bicubic of 4 x 3 spans on [0, 4] x [0, 3] with a double knot at u = 2.
NUX_SURFACE *srfsub_surface(int rat = 0)
{
    return grid_surface(3, 3, 5, 3, 3, {0, 0, 0, 1, 2, 2, 3, 4, 4, 4}, {0, 0, 0, 1, 2, 3, 3, 3}, rat,
                        [rat](int i, int j, double *P) {
                            P[0] = i + 0.1 * j * j;
                            P[1] = j - 0.05 * i * j;
                            P[2] = std::sin(0.7 * i) * std::cos(0.9 * j);
                            if (rat)
                                P[3] = 1.0 + 0.1 * ((i + j) % 3);
                        });
}

std::vector<double> srfsub_knots(const NUX_SURFACE *s, int dir)
{
    const int n = dir ? s->nv + 2 * s->mv - 1 : s->nu + 2 * s->mu - 1;
    const int m = dir ? s->mv : s->mu;
    std::vector<double> k(static_cast<size_t>(n));
    nux_kn_srf_to_ary(s, k.data() + m - 1, dir); // t(1 - m) lands first
    return k;
}


// The two surfaces agree over the box.
void srfsub_same_shape(NUX_SURFACE *a, NUX_SURFACE *b, const double *lo, const double *hi)
{
    for (int i = 0; i <= 5; ++i)
        for (int j = 0; j <= 5; ++j) {
            const double u = lo[0] + (hi[0] - lo[0]) * i / 5.0, v = lo[1] + (hi[1] - lo[1]) * j / 5.0;
            double A[3], B[3];
            nux_eval_srf_0(u, v, a, A);
            nux_eval_srf_0(u, v, b, B);
            for (int d = 0; d < 3; ++d)
                EXPECT_NEAR(A[d], B[d], 1e-12) << u << " " << v;
        }
}

// A grid read in build order (row by row from the bottom, each from the
// left): knots, points bit for bit, and whether every link and shared knot
// double is where a whole grid has it.
struct SrfsubNet {
    int cols = 0, rows = 0;
    std::vector<double> u, v, pts;
    std::vector<int> has_pt;
    bool linked = true;
};

SrfsubNet srfsub_net(const NUX_SURFACE *s)
{
    SrfsubNet n;
    const int len = s->dim + ((s->ratu || s->ratv) ? 1 : 0);
    NUX_SNODE *c = snode_at(s, 1 - s->mu, 1 - s->mv);
    n.linked = c && !c->uprev && !c->vprev;
    std::vector<NUX_SNODE *> below;
    for (NUX_SNODE *row = c; row; row = row->vnext, ++n.rows) {
        std::vector<NUX_SNODE *> line;
        for (NUX_SNODE *nd = row; nd; nd = nd->unext) {
            const size_t i = line.size();
            n.linked = n.linked && (!nd->unext || nd->unext->uprev == nd) && (!nd->vnext || nd->vnext->vprev == nd);
            n.linked = n.linked && (below.empty() ? !nd->vprev : i < below.size() && nd->vprev == below[i]);
            n.linked = n.linked && (below.empty() || nd->u == below[i]->u) && nd->v == row->v;
            if (n.rows == 0)
                n.u.push_back(*nd->u);
            if (i == 0)
                n.v.push_back(*nd->v);
            n.has_pt.push_back(nd->Pw != nullptr);
            if (nd->Pw)
                n.pts.insert(n.pts.end(), nd->Pw, nd->Pw + len);
            line.push_back(nd);
        }
        n.linked = n.linked && (below.empty() || line.size() == below.size());
        below = line;
        if (n.rows == 0)
            n.cols = static_cast<int>(line.size());
    }
    n.linked = n.linked && s->node0 == snode_at(s, 0, 0) && s->noden == snode_at(s, s->nu, s->nv);
    return n;
}

void srfsub_expect_same_net(const NUX_SURFACE *a, const NUX_SURFACE *b)
{
    const SrfsubNet x = srfsub_net(a), y = srfsub_net(b);
    EXPECT_TRUE(x.linked);
    EXPECT_TRUE(y.linked);
    EXPECT_EQ(x.cols, y.cols);
    EXPECT_EQ(x.rows, y.rows);
    EXPECT_EQ(x.u, y.u);
    EXPECT_EQ(x.v, y.v);
    EXPECT_EQ(x.has_pt, y.has_pt);
    EXPECT_EQ(x.pts, y.pts);
}

} // namespace

class NuxSrfSub : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfSub, WholeDomainAndBeyondChangeNothing)
{
    const double boxes[2][4] = {{0, 0, 4, 3}, {-5, -1, 9, 7}};
    for (const auto &b : boxes) {
        HeldSrf s(srfsub_surface()), ref(srfsub_surface());
        HeldSrf c(nux_srf_sub_uvbox(b, b + 2, s.s));
        ASSERT_NE(c.s, nullptr);
        EXPECT_EQ(srfsub_knots(c.s, 0), srfsub_knots(ref.s, 0));
        EXPECT_EQ(srfsub_knots(c.s, 1), srfsub_knots(ref.s, 1));
        nux_srf_sub_trim(b, b + 2, s.s);
        EXPECT_EQ(s->nu, 5);
        EXPECT_EQ(s->nv, 3);
        EXPECT_EQ(srfsub_knots(s.s, 0), srfsub_knots(ref.s, 0));
        const double lo[2] = {0, 0}, hi[2] = {4, 3};
        srfsub_same_shape(s.s, ref.s, lo, hi);
        srfsub_same_shape(c.s, ref.s, lo, hi);
    }
}

TEST_F(NuxSrfSub, InteriorBoxesKeepTheShapeThere)
{
    // Boxes inside spans, on knots, across the double knot, against the
    // upper ends; rational too.
    const double boxes[][4] = {{0.5, 0.25, 3.5, 2.5}, {1, 1, 3, 2}, {1.9, 0, 2.1, 3}, {0, 1.2, 2, 1.7},
                               {2.5, 0.5, 4, 3}};
    for (int rat : {0, 1})
        for (const auto &b : boxes) {
            HeldSrf ref(srfsub_surface(rat)), s(srfsub_surface(rat));
            HeldSrf c(nux_srf_sub_uvbox(b, b + 2, ref.s));
            ASSERT_NE(c.s, nullptr);
            nux_srf_sub_trim(b, b + 2, s.s);
            for (NUX_SURFACE *x : {c.s, s.s}) {
                double d[4];
                nuxtest::srf_domain(x, d);
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(d[k], b[k], 1e-15) << b[0] << " " << b[1];
                EXPECT_EQ(nux_check(x), 0);
                srfsub_same_shape(x, ref.s, b, b + 2);
            }
            EXPECT_EQ(s->nu, c->nu);
            EXPECT_EQ(s->nv, c->nv);
        }
}

TEST_F(NuxSrfSub, ACornerJustBelowAKnot)
{
    // In place the corner snaps to the knot; the copy starts a bispan
    // earlier and clamps at the value given.
    const double lo[2] = {1 - 1e-12, 0}, hi[2] = {4, 3};
    HeldSrf ref(srfsub_surface()), s(srfsub_surface());
    nux_srf_sub_trim(lo, hi, s.s);
    EXPECT_EQ(*s->node0->u, 1.0);
    EXPECT_EQ(s->nu, 4);
    HeldSrf c(nux_srf_sub_uvbox(lo, hi, ref.s));
    ASSERT_NE(c.s, nullptr);
    EXPECT_EQ(*c->node0->u, lo[0]);
    const double in_lo[2] = {1, 0};
    srfsub_same_shape(s.s, ref.s, in_lo, hi);
    srfsub_same_shape(c.s, ref.s, in_lo, hi);
}

TEST_F(NuxSrfSub, DegenerateBoxesAreRefused)
{
    const double boxes[][4] = {{1, 0, 1 + 5e-11, 3}, {0, 2, 4, 2}, {3, 0, 1, 3}, {5, 0, 6, 3}};
    for (const auto &b : boxes) {
        HeldSrf s(srfsub_surface());
        EXPECT_EQ(nux_srf_sub_uvbox(b, b + 2, s.s), nullptr) << b[0] << " " << b[1];
        nux_srf_sub_trim(b, b + 2, s.s);
        EXPECT_EQ(s->nu, 5);
        EXPECT_EQ(s->nv, 3);
        EXPECT_EQ(*s->noden->u, 4.0);
    }
}

TEST_F(NuxSrfSub, TrimOpensAPeriodicDirectionAndDropsDerivedData)
{
    HeldSrf s(grid_surface(2, 2, 4, 2, 3, {}, {}, 0, [](int i, int j, double *P) {
        const double a = 2.0 * M_PI * (i % 5) / 5.0;
        P[0] = std::cos(a);
        P[1] = std::sin(a);
        P[2] = j;
    }));
    s->formu = 2;
    s->stype = 2;
    // A cached property record goes with the old control net.
    void *rec = nux_al_mem(16);
    nux_sub_str_add(&s->sub_str, rec, 33, 16, 0);
    const double lo[2] = {0, 0}, hi[2] = {2, 2};
    nux_srf_sub_trim(lo, hi, s.s);
    EXPECT_EQ(s->formu, 0);
    EXPECT_EQ(s->stype, 2); // a box of some size keeps the type
    EXPECT_EQ(nux_sub_str_get(&s->sub_str, 33), nullptr);

    const double tlo[2] = {1, 1}, thi[2] = {1 + 3e-10, 1 + 3e-10};
    nux_srf_sub_trim(tlo, thi, s.s);
    EXPECT_EQ(s->stype, 0);
}

TEST_F(NuxSrfSub, BlockCopyAndPlaneRebuild)
{
    HeldSrf s(srfsub_surface());
    s->node = snode_at(s.s, 1, 1); // the bispan [1, 2] x [1, 2]
    HeldSrf c(nux_srf_sub_copy(2, 2, s.s));
    ASSERT_NE(c.s, nullptr);
    double d[4];
    nuxtest::srf_domain(c.s, d);
    EXPECT_EQ(d[0], 1.0);
    EXPECT_EQ(d[1], 1.0);
    EXPECT_EQ(d[2], 2.0); // the double knot: two node steps, one span long
    EXPECT_EQ(d[3], 3.0);
    const double lo[2] = {1, 1}, hi[2] = {2, 3};
    srfsub_same_shape(c.s, s.s, lo, hi);
    EXPECT_EQ(nux_srf_sub_copy(9, 1, s.s), nullptr);

    HeldSrf p(grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = 2.0 * i;
        P[1] = j;
        P[2] = 1.0;
    }));
    p->stype = 1;
    const double b0[2] = {-1, 0}, b1[2] = {2, 1};
    nux_srf_pln_rebld(p.s, b0, b1);
    nuxtest::srf_domain(p.s, d);
    EXPECT_EQ(d[0], -1.0);
    EXPECT_EQ(d[2], 2.0);
    double A[3], B[3];
    nux_eval_srf_0(-1, 0, p.s, A);
    nux_eval_srf_0(2, 1, p.s, B);
    EXPECT_EQ(A[0], -2.0);
    EXPECT_EQ(B[0], 4.0); // three times the old 2 in x
    EXPECT_EQ(B[1], 1.0);
    // A quadrilateral is no plane: left alone.
    HeldSrf q(grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i * (1.0 + j);
        P[1] = j;
        P[2] = 0.0;
    }));
    q->stype = 1;
    nux_srf_pln_rebld(q.s, b0, b1);
    EXPECT_EQ(*q->node0->u, 0.0);
}

TEST_F(NuxSrfSub, InPlaceTrimBuildsTheBlockItsCopyHas)
{
    // The trimmed net, read node by node, is the one the copying subsurface
    // builds from the same box: boxes on knots, inside spans, across the
    // double knot and at the upper ends, rational weights too; the bilinear
    // net is small enough to be listed on the stack.
    struct Case {
        int rat;
        bool bilinear;
        double box[4];
    } cases[] = {
        {0, false, {1, 1, 3, 2}},   {0, false, {0.5, 0.25, 3.5, 2.5}}, {0, false, {1.9, 0, 2.1, 3}},
        {1, false, {2, 0.5, 4, 3}}, {1, false, {0.3, 1.2, 2, 1.7}},    {1, false, {2, 1, 2.5, 2}},
        {0, true, {1, 1, 2, 3}},    {0, true, {0.5, 0.5, 2.5, 1.5}},
    };
    for (const Case &k : cases) {
        auto make = [&k] {
            if (!k.bilinear)
                return srfsub_surface(k.rat);
            return grid_surface(1, 1, 3, 3, 3, {0, 1, 2, 3}, {0, 1, 2, 3}, k.rat, [](int i, int j, double *P) {
                P[0] = i;
                P[1] = j;
                P[2] = 0.25 * i * j;
            });
        };
        HeldSrf ref(make()), s(make());
        HeldSrf c(nux_srf_sub_uvbox(k.box, k.box + 2, ref.s));
        ASSERT_NE(c.s, nullptr);
        nux_srf_sub_trim(k.box, k.box + 2, s.s);
        SCOPED_TRACE(testing::Message() << k.box[0] << " " << k.box[1] << " " << k.box[2] << " " << k.box[3]);
        EXPECT_EQ(s->nu, c->nu);
        EXPECT_EQ(s->nv, c->nv);
        srfsub_expect_same_net(s.s, c.s);
        EXPECT_EQ(nux_check(s.s), 0);
        // A second trim works on the net the first one moved.
        const double in0[2] = {k.box[0] + 0.25 * (k.box[2] - k.box[0]), k.box[1] + 0.25 * (k.box[3] - k.box[1])};
        const double in1[2] = {k.box[2] - 0.25 * (k.box[2] - k.box[0]), k.box[3] - 0.25 * (k.box[3] - k.box[1])};
        HeldSrf c2(nux_srf_sub_uvbox(in0, in1, s.s));
        ASSERT_NE(c2.s, nullptr);
        nux_srf_sub_trim(in0, in1, s.s);
        srfsub_expect_same_net(s.s, c2.s);
        srfsub_same_shape(s.s, ref.s, in0, in1);
    }
}

TEST_F(NuxSrfSub, ATrimLeavesANetWithARaggedRowAlone)
{
    HeldSrf s(srfsub_surface());
    // Cut the last node off the top row.
    NUX_SNODE *last = snode_at(s.s, s->nu + s->mu - 1, s->nv + s->mv - 1);
    ASSERT_EQ(last->unext, nullptr);
    ASSERT_EQ(last->vnext, nullptr);
    NUX_SNODE *left = last->uprev, *down = last->vprev;
    left->unext = nullptr;
    down->vnext = nullptr;
    const SrfsubNet before = srfsub_net(s.s);
    const double lo[2] = {1, 1}, hi[2] = {3, 2};
    nux_srf_sub_trim(lo, hi, s.s);
    EXPECT_EQ(s->nu, 5);
    EXPECT_EQ(s->nv, 3);
    const SrfsubNet after = srfsub_net(s.s);
    EXPECT_EQ(after.u, before.u);
    EXPECT_EQ(after.pts, before.pts);
    left->unext = last;
    down->vnext = last;
}
