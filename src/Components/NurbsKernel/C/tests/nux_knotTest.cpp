// Span lookup, knot insertion and removal, and knot vectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "nux_lsqTestUtil.h"
#include "nux_splineTestUtil.h"

using namespace nuxtest;

namespace {

// Clamped cubic on [0, 3] with simple knots at 1 and 2 (2D).
NUX_SPLINE *cubic_03()
{
    std::vector<double> k = {0, 0, 0, 1, 2, 3, 3, 3};
    std::vector<double> p = {0, 0, 1, 2, 2, -1, 3, 1, 4, 3, 5, 0};
    return make_spline(3, k, p, 2, false);
}

std::vector<double> sample(NUX_SPLINE *bs, int count = 41)
{
    double dom[2];
    nux_domain(bs, dom);
    std::vector<double> out;
    double P[8];
    for (int i = 0; i < count; ++i) {
        double t = dom[0] + (dom[1] - dom[0]) * i / (count - 1);
        EXPECT_GE(nux_eval1_0(t, bs, P), 0);
        out.insert(out.end(), P, P + bs->dim);
    }
    return out;
}

void expect_same(const std::vector<double> &a, const std::vector<double> &b, double tol)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], tol) << i;
}

std::vector<double> control_points(NUX_SPLINE *bs)
{
    std::vector<double> v;
    for (NUX_CNODE *p = bs->node0; p; p = p->next)
        v.insert(v.end(), p->Pw, p->Pw + nux_bs_pd(bs));
    return v;
}

std::vector<double> knots_of(const NUX_SPLINE *bs)
{
    std::vector<double> v(bs->n + 2 * bs->m - 1);
    nux_kn_bs_to_ary(bs, v.data() + bs->m - 1);
    return v;
}

// A periodic cubic on [0, 4]: uniform knots -2 .. 6, P(4 + i) = P(i).
NUX_SPLINE *periodic_cubic()
{
    NUX_SPLINE *bs = nux_bld_bs_kn(2, nullptr, nullptr, 0, 3, 4, 0, 2, 1);
    const double pts[4][2] = {{0, 0}, {2, -1}, {3, 2}, {0, 3}};
    NUX_CNODE *p = bs->node0;
    for (int i = 0; i < 7; ++i, p = p->next) {
        p->Pw[0] = pts[i % 4][0];
        p->Pw[1] = pts[i % 4][1];
    }
    return bs;
}

} // namespace

TEST(SpanLookup, DoubleKnotTieBreaks)
{
    std::vector<double> k = {0, 0, 0, 1, 1, 2, 2, 2};
    std::vector<double> p(6 * 2, 0.0);
    Spline bs(make_spline(3, k, p, 2, false));
    ASSERT_TRUE(bs);
    EXPECT_EQ(nux_find_cnode_l(1.0, bs.get()), 1);
    EXPECT_EQ(*bs->node->t, 0.0);
    EXPECT_EQ(*bs->node->next->t, 1.0);
    EXPECT_EQ(nux_find_cnode_r(1.0, bs.get()), 1);
    EXPECT_EQ(*bs->node->t, 1.0);
    EXPECT_EQ(*bs->node->next->t, 2.0);
    NUX_CNODE *right = bs->node;
    EXPECT_EQ(nux_find_cnode(1.0, bs.get()), 1);
    EXPECT_EQ(bs->node, right); // kept [1, 2]
    nux_find_cnode_l(0.5, bs.get());
    NUX_CNODE *left = bs->node;
    EXPECT_EQ(nux_find_cnode(1.0, bs.get()), 1);
    EXPECT_EQ(bs->node, left); // kept [0, 1]
    // Ends.
    EXPECT_EQ(nux_find_cnode_l(0.0, bs.get()), 0);
    EXPECT_EQ(bs->node, bs->node0);
    EXPECT_EQ(nux_find_cnode_r(2.0, bs.get()), 0);
    EXPECT_EQ(bs->node->next, bs->noden);
    EXPECT_EQ(nux_find_cnode(0.0, bs.get()), 1);
    EXPECT_EQ(nux_find_cnode(2.0, bs.get()), 1);
    // Beyond the end of an open spline.
    EXPECT_EQ(nux_find_cnode(2.5, bs.get()), 0);
    EXPECT_EQ(bs->node->next, bs->noden);
    double t = 2.5;
    EXPECT_EQ(nux_cnd_bs_t_mod(bs.get(), &t)->next, bs->noden);
    EXPECT_EQ(t, 2.5);
    // Non-empty spans only.
    EXPECT_EQ(nux_n_sp_in_bs(bs.get()), 2);
}

TEST(SpanLookup, PeriodicWrapping)
{
    Spline bs(periodic_cubic());
    ASSERT_EQ(nux_get_form_bs(bs.get()), 2);
    // The search works with the parameter moved into [0, 4].
    struct {
        double x, wrapped;
    } cases[] = {{9.0, 1.0}, {-1.0, 3.0}, {4.0, 4.0}, {0.5, 0.5}};
    for (auto c : cases) {
        EXPECT_EQ(nux_find_cnode(c.x, bs.get()), 1) << c.x;
        EXPECT_LE(*bs->node->t, c.wrapped) << c.x;
        EXPECT_GE(*bs->node->next->t, c.wrapped) << c.x;
    }
    EXPECT_EQ(nux_find_cnode(4.0, bs.get()), 1);
    EXPECT_EQ(bs->node->next, bs->noden);
    double t = 4.0;
    EXPECT_EQ(nux_cnd_bs_t_mod(bs.get(), &t), bs->node0);
    EXPECT_EQ(t, 0.0);
}

TEST(SpanLookup, SplinesOfACurve)
{
    Curve crv(nux_bld_crv(2));
    for (int i = 0; i < 3; ++i) {
        std::vector<double> k = {0, 1};
        std::vector<double> p = {(double)i, 0, (double)i + 1, 0};
        nux_crv_app_bs(crv.get(), make_spline(1, k, p, 2, false));
    }
    ASSERT_EQ(crv->nbs, 3);
    NUX_SPLINE *b0 = crv->bs0, *b1 = b0->next, *b2 = b1->next;
    crv->bs = b0;
    EXPECT_EQ(nux_find_bs(1.0, crv.get()), 1);
    EXPECT_EQ(crv->bs, b0);
    crv->bs = b2;
    EXPECT_EQ(nux_find_bs(1.0, crv.get()), 1);
    EXPECT_EQ(crv->bs, b1);
    EXPECT_EQ(nux_find_bs(5.0, crv.get()), 0);
    EXPECT_EQ(crv->bs, b2);
    EXPECT_EQ(nux_find_bs_l(5.0, crv.get()), 0);
    EXPECT_EQ(crv->bs, b0);
    EXPECT_EQ(nux_find_bs_r(5.0, crv.get()), 0);
    EXPECT_EQ(crv->bs, b0);
    EXPECT_EQ(nux_n_sp_in_crv(crv.get()), 3);
}

TEST(KnotInsertion, KeepsTheShape)
{
    Spline bs(cubic_03());
    auto before = sample(bs.get());
    EXPECT_EQ(nux_bs_add_kn_eps(1.5, 1, bs.get(), NUX_tol_knot), 1);
    EXPECT_EQ(bs->n, 4);
    EXPECT_EQ(nux_check(bs.get()), 0);
    expect_same(before, sample(bs.get()), 1e-13);
}

TEST(KnotInsertion, SnapsAndCountsMultiplicity)
{
    Spline bs(cubic_03());
    EXPECT_EQ(nux_bs_add_kn_eps(1.00000000001, 1, bs.get(), NUX_tol_knot), 0);
    EXPECT_EQ(nux_bs_add_kn_eps(1.00000000001, 3, bs.get(), NUX_tol_knot), 2);
    NUX_CNODE *p = bs->node0;
    while (*p->t != 1.0)
        p = p->next;
    EXPECT_EQ(p->next->t, p->t);
    EXPECT_EQ(p->next->next->t, p->t);
    EXPECT_EQ(nux_mlt_kn_bs(p), 3);
    EXPECT_EQ(nux_bs_add_kn_eps(0.00000000001, 1, bs.get(), NUX_tol_knot), 0);
    // From multiplicity m, one more copy only duplicates the point.
    EXPECT_EQ(nux_bs_add_kn_eps(1.0, 4, bs.get(), NUX_tol_knot), 1);
    p = bs->node0;
    while (*p->t != 1.0)
        p = p->next;
    NUX_CNODE *q = p;
    while (q->next->t == p->t)
        q = q->next;
    EXPECT_EQ(q->Pw[0], q->prev->Pw[0]);
    EXPECT_EQ(q->Pw[1], q->prev->Pw[1]);
}

TEST(KnotInsertion, RationalQuarterCircleStaysOnCircle)
{
    const double s = std::sqrt(0.5);
    std::vector<double> k = {0, 0, 1, 1};
    std::vector<double> p = {1, 0, 1, 1, 1, s, 0, 1, 1};
    Spline bs(make_spline(2, k, p, 2, true));
    EXPECT_EQ(nux_bs_add_kn_eps(0.5, 1, bs.get(), NUX_tol_knot), 1);
    for (int i = 0; i <= 20; ++i) {
        double P[2];
        nux_eval1_0(i / 20.0, bs.get(), P);
        EXPECT_NEAR(std::hypot(P[0], P[1]), 1.0, 1e-14);
    }
    // The new middle weights are the blended ones.
    EXPECT_NEAR(bs->node0->next->Pw[2], 0.5 * (1 + s), 1e-15);
}

TEST(KnotRemoval, InsertThenRemoveRestoresThePoints)
{
    Spline bs(cubic_03());
    auto cp = control_points(bs.get());
    ASSERT_EQ(nux_bs_add_kn_eps(1.5, 1, bs.get(), NUX_tol_knot), 1);
    nux_find_cnode_r(1.5, bs.get());
    // Mode 0 only tests.
    auto inserted = control_points(bs.get());
    EXPECT_EQ(nux_bs_rem_knot(bs.get(), 1e-9, 0), 1);
    EXPECT_EQ(control_points(bs.get()), inserted);
    nux_find_cnode_r(1.5, bs.get());
    EXPECT_EQ(nux_bs_rem_knot(bs.get(), 1e-9, 1), 1);
    EXPECT_EQ(bs->n, 3);
    expect_same(cp, control_points(bs.get()), 1e-13);
    EXPECT_EQ(nux_check(bs.get()), 0);
}

TEST(KnotRemoval, KinkNeedsForce)
{
    // A polyline corner: degree 1, knot at 1.
    std::vector<double> k = {0, 1, 2};
    std::vector<double> p = {0, 0, 1, 0, 1, 1};
    Spline bs(make_spline(1, k, p, 2, false));
    nux_find_cnode_r(1.0, bs.get());
    EXPECT_EQ(nux_bs_rem_knot(bs.get(), 1e-9, 1), 0);
    EXPECT_EQ(bs->n, 2);
    EXPECT_EQ(nux_bs_rem_knot(bs.get(), 1e-9, 2), 1);
    EXPECT_EQ(bs->n, 1);
    // Ends are never removed.
    bs->node = bs->node0;
    EXPECT_EQ(nux_bs_rem_knot(bs.get(), 1e9, 2), 0);
    bs->node = bs->noden;
    EXPECT_EQ(nux_bs_rem_knot(bs.get(), 1e9, 2), 0);
}

TEST(KnotRemoval, ExcessMultiplicity)
{
    Spline bs(cubic_03());
    // Raise the knot at 1 to m + 2 with structural nodes; their points are
    // copies so that the chain stays sensible.
    ASSERT_EQ(nux_bs_add_kn_eps(1.0, 4, bs.get(), NUX_tol_knot), 3);
    ASSERT_EQ(nux_bs_ins_kn(1.0, 5, bs.get()), 1);
    NUX_CNODE *p = bs->node0;
    while (*p->t != 1.0)
        p = p->next;
    for (NUX_CNODE *q = p; q->t == p->t; q = q->next)
        if (q->Pw && q->prev->Pw)
            for (int i = 0; i < 2; ++i)
                q->Pw[i] = q->prev->Pw[i];
    const int n = bs->n;
    EXPECT_EQ(nux_bs_rem_kn_mult(bs.get()), 2);
    EXPECT_EQ(bs->n, n - 2);
}

TEST(KnotInsertion, PeriodicStaysPeriodic)
{
    Spline bs(periodic_cubic());
    auto before = sample(bs.get());
    EXPECT_EQ(nux_bs_add_knot(0.5, 1, bs.get(), NUX_tol_knot), 1);
    EXPECT_EQ(bs->n, 5);
    EXPECT_EQ(nux_q_bsp(bs.get(), NUX_tol_knot, NUX_tol_dist), 2);
    // The tail knots carry the first knots plus the period.
    auto k = knots_of(bs.get());
    EXPECT_NEAR(k[k.size() - 2] - 4.0, k[3], 1e-15);
    expect_same(before, sample(bs.get()), 1e-13);
    EXPECT_EQ(nux_check(bs.get()), 0);
}

// Knot insertion asks whether the data is periodic with the end test
// first; the answer must be nux_q_bsp's in every case, including data
// that is periodic at its ends but has no extent (nux_q_bsp: 0).
TEST(KnotInsertion, PeriodicQueryAgreesWithTheFormQuery)
{
    auto all_at = [](NUX_SPLINE *bs, double x, double y) {
        for (NUX_CNODE *p = bs->node0; p; p = p->next) {
            p->Pw[0] = x;
            p->Pw[1] = y;
        }
        return bs;
    };
    auto closed_cubic = [] {
        NUX_SPLINE *bs = cubic_03();
        bs->noden->Pw[0] = bs->node0->Pw[0];
        bs->noden->Pw[1] = bs->node0->Pw[1];
        return bs;
    };
    struct Case {
        const char *name;
        NUX_SPLINE *bs;
    } cases[] = {
        {"open", cubic_03()},
        {"closed", closed_cubic()},
        {"periodic", periodic_cubic()},
        {"periodic without extent", all_at(periodic_cubic(), 1.0, 2.0)},
        {"open without extent", all_at(cubic_03(), 1.0, 2.0)},
    };
    for (const Case &c : cases) {
        Spline bs(c.bs);
        for (double dist : {NUX_tol_dist, 10.0}) {
            const int form = nux_q_bsp(bs.get(), NUX_tol_knot, dist);
            EXPECT_EQ(nux_q_bsp_periodic(bs.get(), NUX_tol_knot, dist), form == 2 ? 1 : 0)
                << c.name << ", distance tolerance " << dist;
        }
    }
    EXPECT_EQ(nux_q_bsp_periodic(nullptr, NUX_tol_knot, NUX_tol_dist), 0);
}

TEST(KnotVectors, Uniform)
{
    Spline bs(nux_bld_bs(2, nullptr, nullptr, 0, 3, 3, 0, 0));
    nux_set_bs_unif_kn(0.0, 3.0, bs.get());
    EXPECT_EQ(knots_of(bs.get()), (std::vector<double>{0, 0, 0, 1, 2, 3, 3, 3}));
    EXPECT_EQ(bs->node0->prev->t, bs->node0->t);
    EXPECT_EQ(bs->node0->prev->prev->t, bs->node0->t);
    EXPECT_EQ(bs->noden->next->next->t, bs->noden->t);
    Spline per(nux_bld_bs(2, nullptr, nullptr, 0, 3, 3, 0, 2));
    nux_set_bs_unif_kn(0.0, 3.0, per.get());
    EXPECT_EQ(knots_of(per.get()), (std::vector<double>{-2, -1, 0, 1, 2, 3, 4, 5}));
    EXPECT_NE(per->node0->prev->t, per->node0->t);
}

TEST(KnotVectors, FromPoints)
{
    auto knots_from = [](int type, std::vector<std::vector<double>> pts, int m) {
        const int n = (int)pts.size() - 1;
        Spline bs(nux_bld_bs(2, nullptr, nullptr, 0, m, n, 0, 0));
        Owned<NUX_CP_LIST> l(nux_bld_cpl(nullptr, nullptr, (int)pts.size(), 3));
        NUX_CPOINT *c = l->cp1;
        for (auto &p : pts) {
            for (int i = 0; i < 3; ++i)
                c->P[i] = i < (int)p.size() ? p[i] : 0.0;
            c = c->next;
        }
        nux_set_bs_kn(bs.get(), l->cp1, type);
        std::vector<double> k;
        for (NUX_CNODE *p = bs->node0; p != bs->noden->next; p = p->next)
            k.push_back(*p->t);
        return k;
    };
    auto k2 = knots_from(2, {{0, 0}, {1, 0}, {5, 0}}, 2);
    ASSERT_EQ(k2.size(), 3u);
    EXPECT_EQ(k2[0], 0.0);
    EXPECT_NEAR(k2[1], 5.0 / 3.0, 1e-15);
    EXPECT_EQ(k2[2], 5.0);
    auto k0 = knots_from(0, {{0, 0}, {0, 0}, {1, 0}}, 2);
    EXPECT_EQ(k0[1], NUX_tol_dist);
    // One pair of equal extra coordinates: uniform knots instead.
    auto k3 = knots_from(3, {{0, 0, 0.0}, {1, 0, 0.5}, {2, 0, 0.5}}, 2);
    EXPECT_EQ(k3, (std::vector<double>{0, 1, 2}));
    auto k1span = knots_from(2, {{0, 0}, {3, 4}}, 1);
    EXPECT_EQ(k1span, (std::vector<double>{0, 5}));
}

TEST(KnotVectors, ClampMultiplicityAndCopy)
{
    Spline bs(cubic_03());
    auto before = control_points(bs.get());
    EXPECT_EQ(nux_bs_mek(bs.get(), 0), 0);
    EXPECT_EQ(control_points(bs.get()), before);
    EXPECT_EQ(nux_mlt_kn_bs(bs->node0->next), 1);
    EXPECT_EQ(nux_mlt_kn_bs(bs->node0), 3);
    // An unclamped start is clamped without changing the curve.
    std::vector<double> k = {-2, -1, 0, 1, 2, 3, 4, 5};
    std::vector<double> p = {0, 0, 1, 2, 2, -1, 3, 1, 4, 3, 5, 0};
    Spline un(make_spline(3, k, p, 2, false));
    auto s0 = sample(un.get());
    EXPECT_EQ(nux_bs_mek(un.get(), 0), 0);
    EXPECT_EQ(nux_mlt_kn_bs(un->node0), 3);
    EXPECT_EQ(nux_mlt_kn_bs(un->noden), 3);
    expect_same(s0, sample(un.get()), 1e-12);
    // A first span shorter than the knot tolerance cannot be clamped.
    Spline sh(make_spline(3, k, p, 2, false));
    ASSERT_TRUE(sh);
    *sh->node0->next->t = 1e-12; // its own double: just above the start
    EXPECT_EQ(nux_bs_mek(sh.get(), -1), 2);
    EXPECT_EQ(nux_bs_mek(sh.get(), 5), 1);
    // Copying the sharing pattern.
    std::vector<double> kd = {0, 0, 1, 1, 2, 2};
    std::vector<double> pd(5 * 2, 1.0); // n = 3, m = 2
    Spline src(make_spline(2, kd, pd, 2, false));
    Spline dst(nux_bld_bs(2, nullptr, nullptr, 0, 2, 3, 0, 0));
    nux_set_bs_dup_kn(src.get(), dst.get());
    EXPECT_EQ(knots_of(dst.get()), kd);
    NUX_CNODE *a = dst->node0->next;
    EXPECT_EQ(a->t, a->next->t);
}

TEST(KnotRemoval, PeriodicWithFewSpansIsAllOrNothing)
{
    // A periodic cubic with two spans (fewer than its degree): removal goes
    // through a refit; whatever its outcome, the spline stays sound.
    Spline bs(nux_bld_bs_kn(2, nullptr, nullptr, 0, 3, 2, 0, 2, 1));
    const double pts[2][2] = {{0, 0}, {2, 1}};
    int i = 0;
    for (NUX_CNODE *p = bs->node0; p; p = p->next, ++i) {
        p->Pw[0] = pts[i % 2][0];
        p->Pw[1] = pts[i % 2][1];
    }
    ASSERT_EQ(nux_get_form_bs(bs.get()), 2);
    nux_find_cnode_r(1.0, bs.get());
    auto before = sample(bs.get());
    const int n = bs->n;
    int r = nux_bs_rem_knot(bs.get(), 1e9, 2);
    if (r == 1) {
        EXPECT_EQ(bs->n, n - 1);
        EXPECT_EQ(nux_check(bs.get()), 0);
    } else {
        EXPECT_EQ(bs->n, n);
        expect_same(before, sample(bs.get()), 0.0);
    }
}

// Biquadratic-order grid with double interior knots at 1 and 2 in both
// directions: spans [0,1], [1,1], [1,2], [2,2], [2,3]. A directed lookup on
// a knot line must land on the non-empty span on the side it leans to, also
// when the neighbouring knot run is itself a double knot.
TEST(SpanLookup, DirectedBispanSkipsEmptySpans)
{
    const std::vector<double> k = {0, 0, 0, 1, 1, 2, 2, 3, 3, 3};
    struct Case {
        int dir;          // 0: lean in u, 1: lean in v
        int cursor;       // node index from node0 along dir
        double at, lean;  // parameter on the leaning direction, its lean
        int result;
        double lo, hi;    // span expected current along dir
    };
    const Case cases[] = {
        {0, 4, 2.0, -1.0, 1, 1.0, 2.0}, // previous run is a double knot
        {0, 2, 1.0, -1.0, 1, 0.0, 1.0},
        {0, 0, 1.0, 1.0, 1, 1.0, 2.0},
        {0, 2, 2.0, 1.0, 1, 2.0, 3.0},
        {0, 4, 2.0, 0.0, 1, 2.0, 3.0},  // no lean: the search's own choice
        {0, 2, 2.0, 1e-12, 1, 1.0, 2.0},
        {0, 0, 0.0, -1.0, 0, 0.0, 1.0}, // leaning out at the start
        {0, 4, 3.0, 1.0, 0, 2.0, 3.0},  // leaning out at the end
        {1, 4, 2.0, -1.0, 1, 1.0, 2.0},
        {1, 0, 1.0, 1.0, 1, 1.0, 2.0},
        {1, 0, 0.0, -1.0, 0, 0.0, 1.0},
    };
    for (const Case &c : cases) {
        Grid g(3, 3, 5, 5, 3, k, k);
        NUX_SURFACE *s = &g.S;
        NUX_SNODE *cur = s->node0;
        for (int i = 0; i < c.cursor; ++i)
            cur = c.dir == 0 ? cur->unext : cur->vnext;
        s->node = cur;
        const double other = 0.5;
        const double u = c.dir == 0 ? c.at : other, v = c.dir == 0 ? other : c.at;
        const double du = c.dir == 0 ? c.lean : 0.0, dv = c.dir == 0 ? 0.0 : c.lean;
        SCOPED_TRACE(testing::Message() << "dir " << c.dir << " cursor " << c.cursor << " at "
                                        << c.at << " lean " << c.lean);
        EXPECT_EQ(nux_find_snode_dir(u, v, du, dv, s), c.result);
        NUX_SNODE *S = s->node;
        ASSERT_NE(S, nullptr);
        NUX_SNODE *N = c.dir == 0 ? S->unext : S->vnext;
        ASSERT_NE(N, nullptr);
        EXPECT_EQ(c.dir == 0 ? *S->u : *S->v, c.lo);
        EXPECT_EQ(c.dir == 0 ? *N->u : *N->v, c.hi);
        // The other direction stays on the span holding 0.5.
        EXPECT_EQ(c.dir == 0 ? *S->v : *S->u, 0.0);
        EXPECT_NE(S->Pw, nullptr);
    }
}

namespace {

// Clamped knots of degree m with the given interior knots on [0, end].
std::vector<double> bispan_knots(int m, const std::vector<double> &inner, double end)
{
    std::vector<double> k((size_t)m, 0.0);
    k.insert(k.end(), inner.begin(), inner.end());
    k.insert(k.end(), (size_t)m, end);
    return k;
}

// Parameters that matter to a span search along knots k: every knot, one
// ulp either side, the middles, the ends and beyond them.
std::vector<double> bispan_probes(const std::vector<double> &k)
{
    std::vector<double> x;
    for (size_t i = 0; i < k.size(); ++i) {
        if (i > 0 && k[i] == k[i - 1])
            continue;
        x.push_back(k[i]);
        x.push_back(std::nextafter(k[i], -1e300));
        x.push_back(std::nextafter(k[i], 1e300));
        if (i + 1 < k.size() && k[i + 1] > k[i])
            x.push_back(0.5 * (k[i] + k[i + 1]));
    }
    x.push_back(k.front() - 1.0);
    x.push_back(k.back() + 1.0);
    return x;
}

// The walk's rule in one direction, from the cursor's span [a, b] with
// domain [lo, hi]: a jump forward lands on the span (s, e] holding
// min(x, hi), backward on [s, e) holding max(x, lo); x in [a, b] stays.
// The answer must be the last node of its knot run.
bool bispan_walk_rule(const NUX_SNODE *R, const NUX_SNODE *cur, double x, bool in_v, double lo, double hi)
{
    const NUX_SNODE *Rn = in_v ? R->vnext : R->unext, *Cn = in_v ? cur->vnext : cur->unext;
    if (!Rn)
        return false;
    const double r = in_v ? *R->v : *R->u, s = in_v ? *Rn->v : *Rn->u;
    const double a = in_v ? *cur->v : *cur->u, b = in_v ? *Cn->v : *Cn->u;
    if (!(r < s))
        return false;
    if (x > b) {
        const double m = std::min(x, hi);
        return r < m && m <= s;
    }
    if (x < a) {
        const double M = std::max(x, lo);
        return r <= M && M < s;
    }
    return r == a && s == b;
}

// Searches from every bispan node to every pair of probes.
void expect_bispan_search_follows_walk(NUX_SURFACE *s, const std::vector<double> &uk,
                                       const std::vector<double> &vk)
{
    const std::vector<double> pu = bispan_probes(uk), pv = bispan_probes(vk);
    const double u0 = *s->node0->u, u1 = *s->noden->u, v0 = *s->node0->v, v1 = *s->noden->v;
    std::vector<NUX_SNODE *> cursors;
    for (NUX_SNODE *c = s->node0; *c->u < u1; c = c->unext)
        for (NUX_SNODE *p = c; *p->v < v1; p = p->vnext)
            if (*p->u < *p->unext->u && *p->v < *p->vnext->v)
                cursors.push_back(p);
    for (NUX_SNODE *cur : cursors)
        for (double u : pu)
            for (double v : pv) {
                s->node = cur;
                const int f = nux_find_snode(u, v, s);
                const NUX_SNODE *R = s->node;
                const bool ok = R && R->Pw && bispan_walk_rule(R, cur, u, false, u0, u1) &&
                                bispan_walk_rule(R, cur, v, true, v0, v1) &&
                                f == (u >= u0 && u <= u1 && v >= v0 && v <= v1);
                if (!ok) {
                    ADD_FAILURE() << "from (" << *cur->u << ", " << *cur->v << ") to (" << u << ", " << v
                                  << "): found " << f << " at (" << (R ? *R->u : -1) << ", "
                                  << (R ? *R->v : -1) << ")";
                    return;
                }
            }
}

} // namespace

// The bispan search from every bispan node to parameters on every knot, one
// ulp either side, the middles and beyond the ends: it keeps the walk's tie
// rules at interior, doubled and tripled knots and at the domain's ends.
TEST(SpanLookup, BispanSearchTieRules)
{
    struct Case {
        const char *name;
        int mu, mv;
        std::vector<double> uin, vin;
        double uend, vend;
    };
    const Case cases[] = {
        {"doubled and tripled knots", 3, 2, {1, 2, 3, 3, 4, 5, 6, 7, 7, 8, 9, 9, 9, 10}, {1, 2, 3, 4, 4, 5, 6, 7, 8}, 11, 9},
        {"uneven spacing", 3, 3, {0.001, 0.002, 0.5, 0.75, 3, 3.125, 7, 7.5, 8, 100}, {0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2, 2.25}, 101, 2.5},
        {"few spans", 3, 3, {1, 2, 2, 3, 4}, {1, 1, 2}, 5, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> uk = bispan_knots(c.mu, c.uin, c.uend), vk = bispan_knots(c.mv, c.vin, c.vend);
        Grid g(c.mu, c.mv, (int)c.uin.size() + 1, (int)c.vin.size() + 1, 3, uk, vk);
        expect_bispan_search_follows_walk(&g.S, uk, vk);
    }
}
