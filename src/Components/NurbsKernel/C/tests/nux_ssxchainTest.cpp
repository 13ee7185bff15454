// Point operations of surface/surface chaining: senses and rings, cosines
// and mates, the iso-line test, adjustment into a patch pair, runs joined
// into point segments and the two-point rule.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/ssx/nux_ssxchain.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "nux_ccxTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_ssxTestUtil.h"

namespace {

using nuxtest::HeldSrf;
using nuxtest::ring_vec;

struct SsxChain : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A point at (x, y, z) with tangent d, sense code sei and V_id.
NUX_XSSD *ssxchain_test_pt(NUX_XSSD *ring, int id, int sei, std::initializer_list<double> V = {0, 0, 0},
                           std::initializer_list<double> d = {1, 0, 0})
{
    NUX_XSSD *x = nux_bld_xssd(ring);
    x->V_id = id;
    x->s_e_i = sei;
    int k = 0;
    for (double v : V)
        x->V[k++] = v;
    k = 0;
    for (double v : d)
        x->dV[k++] = v;
    return x;
}

// A run of points (V_id, s_e_i) as its own ring.
NUX_XSSD *ssxchain_test_run(std::initializer_list<std::pair<int, int>> pts)
{
    NUX_XSSD *r = nullptr;
    for (const auto &p : pts) {
        NUX_XSSD *x = ssxchain_test_pt(r, p.first, p.second, {static_cast<double>(p.first), 0, 0});
        if (!r)
            r = x;
    }
    return r;
}

std::string ssxchain_test_segs(const NUX_XSS_HEADER &h)
{
    std::string s;
    for (NUX_XSS_PSEG *g : ring_vec(reinterpret_cast<NUX_XSS_PSEG *>(h.pseg0))) {
        s += "[";
        for (NUX_XSSD *x : ring_vec(g->ssxd0))
            s += std::to_string(x->V_id) + (x == g->ssxd1 ? "." : "") + " ";
        s += "]";
    }
    return s;
}

TEST_F(SsxChain, SensesAndRings)
{
    const int sei[] = {-4, -3, -2, -1, 0, 1, 2, 3, 4};
    const int want[] = {0, -1, -1, -1, 0, 1, 1, 1, 0};
    NUX_XSSD x{};
    for (int i = 0; i < 9; ++i) {
        x.s_e_i = sei[i];
        EXPECT_EQ(nux_q_xssd_soe(&x), want[i]) << sei[i];
    }
    EXPECT_EQ(nux_q_xssd_soe(nullptr), 0);
    // Extract: the head in the run moves past it; the whole ring empties.
    nuxtest::MemCount mem;
    NUX_XSSD *ring = ssxchain_test_run({{1, 0}, {2, 0}, {3, 0}, {4, 0}});
    auto v = ring_vec(ring);
    NUX_XSSD *run = nux_xssd_extract(&ring, v[3], v[0]); // 4, 1 across the head
    EXPECT_EQ(ring, v[1]);
    EXPECT_EQ(ring_vec(ring).size(), 2u);
    EXPECT_EQ(ring_vec(run).size(), 2u);
    EXPECT_EQ(run->next, v[0]);
    NUX_XSSD *all = nux_xssd_extract(&ring, v[1], v[2]);
    EXPECT_EQ(ring, nullptr);
    EXPECT_EQ(ring_vec(all).size(), 2u);
    // A copy is a ring of its own with the same fields.
    v[1]->A.pV[0] = 0.25;
    NUX_XSSD *c = nux_xssd_copy(v[1]);
    EXPECT_EQ(c->next, c);
    EXPECT_EQ(c->V_id, 2);
    EXPECT_EQ(c->A.pV[0], 0.25);
    EXPECT_EQ(nux_xssd_get_uorv(0, 0, 0, c), 0.25);
    nux_db_xssdl(&c);
    nux_db_xssdl(&run);
    nux_db_xssdl(&all);
    EXPECT_EQ(mem.blocks(), 0);
}

TEST_F(SsxChain, CosinesAndMates)
{
    NUX_XSSD *ring = nullptr;
    NUX_XSSD *p = ssxchain_test_pt(nullptr, 1, -1, {0, 0, 0}, {2, 0, 0});
    NUX_XSSD *far_ = ssxchain_test_pt(ring, 2, 1, {1, 0, 0});
    ring = far_;
    NUX_XSSD *nearer = ssxchain_test_pt(ring, 3, 1, {0.5, 0.01, 0});
    ssxchain_test_pt(ring, 4, 1, {-0.2, 0, 0});  // behind p
    ssxchain_test_pt(ring, 5, -1, {0.1, 0, 0});  // same sense
    ssxchain_test_pt(ring, 6, 1, {0.3, 0, 0}, {-1, 0, 0}); // runs against p
    EXPECT_EQ(nux_find_xssd_mate(p, ring), nearer);
    double c0, c1, c01;
    EXPECT_EQ(nux_xssd2_cos(p, far_, &c0, &c1, &c01), 0);
    EXPECT_DOUBLE_EQ(p->dV[0], 1.0); // normalised in place
    EXPECT_DOUBLE_EQ(c0, 1.0);
    NUX_XSSD *z = ssxchain_test_pt(nullptr, 7, 1, {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(nux_xssd2_cos(p, z, &c0, &c1, &c01), 2);
    EXPECT_EQ(nux_xssd2_cos(z, p, &c0, &c1, &c01), 1);
    z->dV[1] = 1;
    EXPECT_EQ(nux_xssd2_cos(p, z, &c0, &c1, &c01), 3); // same place
    // The parameter direction decides pc_on_s.
    z->B.dpV[0] = -0.2, z->B.dpV[1] = -0.9;
    EXPECT_EQ(nux_xssd_set_pcons(z, 1, 0), 0);
    EXPECT_EQ(z->B.pc_on_s, 0);
    EXPECT_EQ(nux_xssd_set_pcons(z, 1, 1), -2);
    nux_db_xssdl(&p);
    nux_db_xssdl(&ring);
    nux_db_xssdl(&z);
}

TEST_F(SsxChain, RunsJoinTheSegmentsTheyContinue)
{
    struct Case {
        const char *name;
        std::vector<std::vector<std::pair<int, int>>> before, runs;
        const char *want;
    };
    const Case cases[] = {
        {"merge three", {{{1, -1}, {2, 1}}, {{3, -1}, {4, 1}}}, {{{2, -1}, {3, 1}}}, "[1 2 2 3 3 4. ]"},
        {"closes", {{{1, -1}, {2, 1}}}, {{{2, -1}, {1, 1}}}, "[1 2 2 1. ]"},
        {"predecessor only", {{{1, -1}, {2, 1}}}, {{{2, -1}, {5, 1}}}, "[1 2 2 5. ]"},
        {"successor only", {{{3, -1}, {4, 1}}}, {{{1, -1}, {3, 1}}}, "[1 3 3 4. ]"},
        {"boundary to boundary stays alone", {{{1, -1}, {2, 1}}}, {{{2, -2}, {5, 2}}}, "[1 2. ][2 5. ]"},
        {"closed stays alone", {{{1, -1}, {2, 1}}}, {{{2, -1}, {2, 1}}}, "[1 2. ][2 2. ]"},
        {"tangential ends do not join", {{{1, -1}, {2, 1}}}, {{{2, -3}, {5, 1}}}, "[1 2. ][2 5. ]"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        nuxtest::MemCount mem;
        NUX_XSS_HEADER h{};
        for (const auto &b : k.before) {
            NUX_XSSD *r = ssxchain_test_run({b[0], b[1]});
            NUX_XSS_PSEG *s = nux_bld_xss_ptseg(reinterpret_cast<NUX_XSS_PSEG *>(h.pseg0), r, r->prev, 0, 0, 0, 0);
            if (!h.pseg0)
                h.pseg0 = reinterpret_cast<NUX_PSEG *>(s);
        }
        for (const auto &r : k.runs)
            nux_xssdl_add_to_xss_segs(&h, ssxchain_test_run({r[0], r[1]}));
        EXPECT_EQ(ssxchain_test_segs(h), k.want);
        nux_db_Hsegs_contents(&h);
        EXPECT_EQ(mem.blocks(), 0);
    }
    // A near end (other V_id, same place and direction) joins too; the
    // new segment's labels come from its first non-tangential point.
    NUX_XSS_HEADER h{};
    NUX_XSSD *a = ssxchain_test_run({{1, -1}, {2, 1}});
    h.pseg0 = reinterpret_cast<NUX_PSEG *>(nux_bld_xss_ptseg(nullptr, a, a->prev, 0, 0, 0, 0));
    NUX_XSSD *b = ssxchain_test_run({{9, -1}, {5, 1}});
    b->V[0] = 2.0 + 0.1 * NUX_tol_dist;
    nux_xssdl_add_to_xss_segs(&h, b);
    EXPECT_EQ(ssxchain_test_segs(h), "[1 2 9 5. ]");
    NUX_XSSD *c = ssxchain_test_run({{7, -2}, {8, 0}, {9, 2}});
    c->ss_tan = 1;
    c->A.lhs = 5;
    c->next->A.lhs = 3, c->next->B.rhs = 4;
    nux_xssdl_add_to_xss_segs(&h, c);
    NUX_XSS_PSEG *last = reinterpret_cast<NUX_XSS_PSEG *>(h.pseg0)->prev;
    EXPECT_EQ(last->lhsA, 3);
    EXPECT_EQ(last->rhsB, 4);
    NUX_XSS_PSEG *seg = nullptr;
    NUX_XSSD *x0 = nullptr, *x1 = nullptr;
    nux_xss_pseg_f_xd0_xd1(&h, 1, 5, &seg, &x0, &x1);
    EXPECT_EQ(seg, reinterpret_cast<NUX_XSS_PSEG *>(h.pseg0));
    EXPECT_EQ(x0->V_id, 1);
    EXPECT_EQ(x1->V_id, 5);
    nux_xss_pseg_f_xd0_xd1(&h, 5, 1, &seg, &x0, &x1);
    EXPECT_EQ(seg, nullptr);
    nux_db_Hsegs_contents(&h);
}

// A: z = 0, B: z = y, both over [0, 1]^2 with u = x, v = y: they cross
// along the iso-line v = 0 of both.
NUX_SURFACE *ssxchain_test_plane(double slope)
{
    return nuxtest::grid_surface(1, 1, 1, 1, 3, {}, {}, 0,
                                 [slope](int i, int j, double *P) { P[0] = i, P[1] = j, P[2] = slope * j; });
}

void ssxchain_test_on(NUX_XSSD *x, double u, double v, double du, double dv)
{
    for (NUX_XSS_PTDAT *d : {&x->A, &x->B}) {
        d->pV[0] = u, d->pV[1] = v;
        d->dpV[0] = du, d->dpV[1] = dv;
    }
}

TEST_F(SsxChain, IsoLineTest)
{
    HeldSrf A(ssxchain_test_plane(0)), B(ssxchain_test_plane(1));
    struct Case {
        double v, du0, dv0;
        int combined, resA;
    };
    const Case cases[] = {
        {0.0, 1, 0, 1, 2},     // along +u from p0 to p1
        {0.0, -1, 0, -1, -2},  // against it
        {0.0, 0.6, 0.8, -1, -2}, // on both surfaces but not along the line
        {0.5, 1, 0, 0, 0},     // the midpoint is off B
    };
    for (const Case &k : cases) {
        NUX_XSSD *p0 = ssxchain_test_pt(nullptr, 1, -1), *p1 = ssxchain_test_pt(nullptr, 2, 1);
        ssxchain_test_on(p0, 0.2, k.v, k.du0, k.dv0);
        ssxchain_test_on(p1, 0.8, k.v, k.du0, k.dv0);
        int ra = 9, rb = 9, st = -1;
        EXPECT_EQ(nux_xssd_const_pc(A.s, B.s, p0, p1, &ra, &rb, &st), k.combined) << k.v << " " << k.du0;
        EXPECT_EQ(ra, k.resA);
        EXPECT_EQ(st, 0);
        nux_db_xssdl(&p0);
        nux_db_xssdl(&p1);
    }
}

// The points' parameters on the other surface only start the local steps:
// from a far corner the answer is the same, and a midpoint off the other
// surface still says no.
TEST_F(SsxChain, IsoLineTestFromAFarStart)
{
    HeldSrf A(ssxchain_test_plane(0)), B(ssxchain_test_plane(1));
    for (double v : {0.0, 0.5}) {
        NUX_XSSD *p0 = ssxchain_test_pt(nullptr, 1, -1), *p1 = ssxchain_test_pt(nullptr, 2, 1);
        ssxchain_test_on(p0, 0.2, v, 1, 0);
        ssxchain_test_on(p1, 0.8, v, 1, 0);
        for (NUX_XSSD *p : {p0, p1})
            p->B.pV[0] = p->B.pV[1] = 3.0;
        int ra = 9, rb = 9, st = -1;
        EXPECT_EQ(nux_xssd_const_pc(A.s, B.s, p0, p1, &ra, &rb, &st), v == 0.0 ? 1 : 0) << v;
        EXPECT_EQ(ra, v == 0.0 ? 2 : 0) << v;
        EXPECT_EQ(st, 0);
        nux_db_xssdl(&p0);
        nux_db_xssdl(&p1);
    }
}

TEST_F(SsxChain, TwoPointRule)
{
    HeldSrf A(ssxchain_test_plane(0)), B(ssxchain_test_plane(1));
    struct Case {
        const char *name;
        double x1, dx1; // second point's x and tangent
        int check, want;
    };
    const Case cases[] = {
        {"close and alike", 0.5 * NUX_tol_dist, 1, 1, 1},
        {"along the chord", 0.6, 1, 1, 1},
        {"against the chord", -0.6, 1, 1, 0},
        {"against the chord at the depth limit", -0.6, 1, 0, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        NUX_XSS_HEADER h{};
        // Off every shared iso-line, so only the cosines decide.
        NUX_XSSD *ring = ssxchain_test_pt(nullptr, 1, -1, {0, 0, 0}, {1, 0, 0});
        NUX_XSSD *t = ssxchain_test_pt(ring, 2, 1, {k.x1, 0, 0}, {k.dx1, 0, 0});
        ssxchain_test_on(ring, 0.1, 0.3, 1, 0);
        ssxchain_test_on(t, 0.7, 0.6, 1, 0);
        int st = -1;
        EXPECT_EQ(nux_xssd_pair2(A.s, B.s, &ring, k.check, &h, &st), k.want);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(ssxchain_test_segs(h), k.want ? "[1 2. ]" : "");
        EXPECT_EQ(ring == nullptr, k.want == 1);
        nux_db_xssdl(&ring);
        nux_db_Hsegs_contents(&h);
    }
    // Two starts are no pair.
    NUX_XSS_HEADER h{};
    NUX_XSSD *ring = ssxchain_test_pt(nullptr, 1, -1);
    ssxchain_test_pt(ring, 2, -2, {1, 0, 0});
    int st = 0;
    EXPECT_EQ(nux_xssd_pair2(A.s, B.s, &ring, 1, &h, &st), 0);
    nux_db_xssdl(&ring);
}

TEST_F(SsxChain, PointsAdjustedIntoThePatchPair)
{
    // A: z = 0 in two spans over [0, 2] x [0, 1]; B: the wall y = 0.5.
    HeldSrf A(nuxtest::grid_surface(1, 1, 2, 1, 3, {}, {}, 0, [](int i, int j, double *P) { P[0] = i, P[1] = j, P[2] = 0; }));
    HeldSrf B(nuxtest::grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = 2.0 * i, P[1] = 0.5, P[2] = -1.0 + 2.0 * j;
    }));
    NUX_XSS_TNODE *ta = nullptr, *tb = nullptr;
    int st = 0;
    nux_xss_tree_prep(A.s, B.s, 0, 1e-3, &ta, &tb, &st);
    ASSERT_EQ(st, 0);
    NUX_XSS_TNODE *la = nux_xss_tree_init_leaf(ta);
    ASSERT_EQ(*la->node->u, 0.0);
    NUX_SURFACE *pa = nux_Bez_biply(la->patch), *pb = nux_Bez_biply(nux_xss_tree_init_leaf(tb)->patch);
    struct Case {
        double x, ua;
        int want;
        double ua_after;
    };
    // A point at x in the first span with A's u wrongly at ua.
    const Case cases[] = {{0.9, 1.5, 1, 0.9}, {0.4, 0.4, 1, 0.4}, {1.5, 1.5, 0, 1.5}};
    for (const Case &k : cases) {
        NUX_XSSD *x = ssxchain_test_pt(nullptr, 1, -1, {k.x, 0.5, 0}, {0, 0, 1});
        x->A.pV[0] = k.ua, x->A.pV[1] = 0.5;
        x->B.pV[0] = k.x / 2.0, x->B.pV[1] = 0.5;
        NUX_XSS_SPASPB sp{};
        EXPECT_EQ(nux_xssd_adj_to_spsp(A.s, B.s, pa, pb, x, &sp, NUX_tol_dist, &st), k.want) << k.x;
        EXPECT_NEAR(x->A.pV[0], k.ua_after, 1e-9);
        EXPECT_EQ(x->spsp, &sp);
        if (k.want) { // the tangent follows the crossing line
            EXPECT_NEAR(std::fabs(x->dV[0]), 1.0, 1e-12);
        }
        nux_db_xssdl(&x);
    }
    nux_xss_db_tree(&ta);
    nux_xss_db_tree(&tb);
}

TEST_F(SsxChain, StartsMatchedToEnds)
{
    HeldSrf A(ssxchain_test_plane(0)), B(ssxchain_test_plane(1));
    struct P {
        int id, sei, tan;
        double x, y, dx, dy;
    };
    struct Case {
        const char *name;
        int n, tangential;
        std::vector<P> pts;
        const char *want;
    };
    const Case cases[] = {
        {"two parallel chords", 2, 0,
         {{1, -2, 0, 0, 0, 1, 0}, {2, 2, 0, 1, 0, 1, 0}, {3, -2, 0, 0, 5, 1, 0}, {4, 2, 0, 1, 5, 1, 0}},
         "[1 2. ][3 4. ]"},
        // Each start has one end, but the chords cross.
        {"crossing chords", 2, 0,
         {{1, -2, 0, 0, 0, 1, 0}, {2, 2, 0, 1, 0, 1, 0}, {3, -2, 0, 0.5, 0.2, 0, -1}, {4, 2, 0, 0.5, -0.8, 0, -1}},
         ""},
        // Two ends alike for one start: no clear winner.
        {"ambiguous", 2, 0,
         {{1, -2, 0, 0, 0, 1, 0}, {2, 2, 0, 1, 0, 1, 0}, {3, -2, 0, 0, 0.1, 1, 0}, {4, 2, 0, 1, 0.1, 1, 0}},
         ""},
        // Two branches through a touching point: only tangential with
        // boundary points, though the boundary points line up too.
        {"touching point", 4, 1,
         {{1, -2, 0, -1, 0, 1, 0},
          {9, 2, 1, 0, 0, 1, 0},
          {9, -2, 1, 0, 0, 1, 0},
          {2, 2, 0, 1, 0, 1, 0},
          {3, -2, 0, 0, -1, 0, 1},
          {9, 2, 1, 0, 0, 0, 1},
          {9, -2, 1, 0, 0, 0, 1},
          {4, 2, 0, 0, 1, 0, 1}},
         "[1 9. ][9 2. ][3 9. ][9 4. ]"},
        {"counts differ", 2, 0, {{1, -2, 0, 0, 0, 1, 0}, {2, 2, 0, 1, 0, 1, 0}, {3, -2, 0, 0, 5, 1, 0}}, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        nuxtest::MemCount mem;
        NUX_XSS_HEADER h{};
        NUX_XSS_SPASPB sp{};
        NUX_XSSD *ring = nullptr;
        for (const P &p : k.pts) {
            NUX_XSSD *x = ssxchain_test_pt(ring, p.id, p.sei, {p.x, p.y, 0}, {p.dx, p.dy, 0});
            x->ss_tan = p.tan;
            x->spsp = &sp;
            if (!ring)
                ring = x;
        }
        const size_t before = ring_vec(ring).size();
        int st = -1;
        const int got = nux_xssd_match_se(A.s, B.s, A.s, B.s, &ring, k.n, k.tangential, &h, &st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(got, *k.want ? 1 : 0);
        EXPECT_EQ(ssxchain_test_segs(h), k.want);
        EXPECT_EQ(ring_vec(ring).size(), *k.want ? 0u : before);
        nux_db_xssdl(&ring);
        nux_db_Hsegs_contents(&h);
        EXPECT_EQ(mem.blocks(), 0);
    }
}

TEST_F(SsxChain, InactivePointsAlongOneEdge)
{
    nuxtest::ssx_drain_stores();
    nuxtest::MemCount mem;
    {
        // A: z = 0, B: z = y, crossing along A's edge v = 0 (y = 0) and
        // running towards -x there (N_B x N_A); B's parameters are
        // (x, (y + 1) / 2).
        HeldSrf A(ssxchain_test_plane(0)), B(nuxtest::grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
            P[0] = i, P[1] = -1.0 + 2.0 * j, P[2] = -1.0 + 2.0 * j;
        }));
        NUX_XSS_HSPSP hs{};
        hs.srfA = A.s;
        hs.srfB = B.s;
        NUX_XSS_HEADER h{};
        NUX_XSS_SPASPB *sp = nux_xss_find_AB(&hs, A.s->node0, B.s->node0, nullptr);
        // Inactive points at x = 0.2, 0.5 and 0.8 on that edge, each with a
        // start/end pair on the undistributed ring.
        const double xs[3] = {0.8, 0.2, 0.5};
        for (int k = 0; k < 3; ++k) {
            NUX_XSS_INACT *q = nux_bld_xss_inact(&sp->inact0);
            q->V_id = 10 + k;
            q->edgeA = 0;
            q->pVa[0] = xs[k], q->pVa[1] = 0;
            q->pVb[0] = xs[k], q->pVb[1] = 0.5;
            for (int sei : {-2, 2}) {
                NUX_XSSD *x = ssxchain_test_pt(nullptr, 10 + k, sei, {xs[k], 0, 0}, {-1, 0, 0});
                x->A.pV[0] = xs[k], x->A.pV[1] = 0;
                x->B.pV[0] = xs[k], x->B.pV[1] = 0.5;
                x->A.dpV[0] = x->B.dpV[0] = -1;
                hs.undist0 = nux_xssd_insert(hs.undist0, x);
            }
        }
        int st = -1;
        EXPECT_EQ(nux_xss_inact_edge_seg(&hs, sp, A.s, B.s, &h, &st), 1);
        EXPECT_EQ(st, 0);
        // From the last (x = 0.8) to the first (x = 0.2) along -u; the
        // middle one's points are gone, the other two stay.
        EXPECT_EQ(ssxchain_test_segs(h), "[10 11. ]");
        NUX_XSS_PSEG *seg = reinterpret_cast<NUX_XSS_PSEG *>(h.pseg0);
        EXPECT_EQ(seg->ssxd0->spsp, sp);
        EXPECT_EQ(seg->ssxd0->A.pc_on_s, -1);
        std::vector<int> left;
        for (NUX_XSSD *x : ring_vec(hs.undist0))
            left.push_back(x->V_id * 10 + (x->s_e_i > 0));
        EXPECT_EQ(left, (std::vector<int>{110, 101}));
        // Asked again: the two left run against the line; the segment exists.
        EXPECT_EQ(nux_xss_inact_edge_seg(&hs, sp, A.s, B.s, &h, &st), -1);
        EXPECT_EQ(ring_vec(hs.undist0).size(), 2u);
        // Points on two edges of A and none of B decide nothing.
        sp->inact0->edgeA = 1;
        EXPECT_EQ(nux_xss_inact_edge_seg(&hs, sp, A.s, B.s, &h, &st), 0);
        nux_db_Hspsp_contents(&hs);
        nux_db_Hsegs_contents(&h);
    }
    nuxtest::ssx_drain_stores();
    EXPECT_EQ(mem.blocks(), 0);
}

} // namespace
