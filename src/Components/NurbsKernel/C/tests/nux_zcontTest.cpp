// Zero contours of derived functions: boundary roots of the span grid and
// their pairing into chains of point records, on surfaces whose zero sets
// are known in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/ssxana/nux_zcalg.h"
#include "NurbsKernel/C/ssxana/nux_zcont.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "nux_zcontTestUtil.h"

namespace {

using nuxtest::HeldSrf;

struct Zcont : ::testing::Test {
    void SetUp() override { nux_init(); }
    void TearDown() override { nux_zero_ungather(); }
};

using nuxtest::zcont_bowl;
using nuxtest::zcont_flat;

// One bilinear span over [0, 1]^2: S = (u, v, (u - 1/2)(v - 1/2)).
NUX_SURFACE *zcontt_saddle()
{
    return nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = (i - 0.5) * (j - 0.5);
    });
}

struct ZcontRun {
    NUX_XSS_HEADER H{};
    NUX_ZERO_CB cb{};
    double plane[4];
    HeldSrf work;
    // The engine reads the surface rational and homogeneous, so that the
    // plane's offset multiplies the weight.
    ZcontRun(NUX_SURFACE *S, double nx, double ny, double nz, double d)
        : plane{nx, ny, nz, -d}, work(nux_srf_to_rat(nux_srf_copy(S, nullptr)))
    {
        nux_srf_to_hom(work.s);
        cb.fn = nuxtest::zcont_plane_fn;
        cb.data = plane;
        H.srfA = &cb;
        H.srfB = work.s;
        H.eps = H.ftol = 1e-4;
    }
    ~ZcontRun()
    {
        auto *ring = reinterpret_cast<NUX_XSS_PSEG *>(H.pseg0);
        nux_db_xss_ptsegl(&ring);
    }
    void run()
    {
        nux_zero_gather(&H);
        nux_zero_resolve(&H);
    }
    std::vector<NUX_XSS_PSEG *> segs() const
    {
        std::vector<NUX_XSS_PSEG *> out;
        auto *h = reinterpret_cast<NUX_XSS_PSEG *>(H.pseg0);
        if (h) {
            NUX_XSS_PSEG *s = h;
            do {
                out.push_back(s);
                s = s->next;
            } while (s && s != h);
        }
        return out;
    }
};

std::vector<NUX_XSSD *> zcontt_records(const NUX_XSS_PSEG *s)
{
    std::vector<NUX_XSSD *> r;
    NUX_XSSD *x = s->ssxd0;
    if (!x)
        return r;
    do {
        r.push_back(x);
        x = x->next;
    } while (x != s->ssxd0 && r.size() < 100);
    return r;
}

// Every record of a chain lies on the zero set and on the surface.
void zcontt_on_zero(const ZcontRun &R, const NUX_XSS_PSEG *s)
{
    for (NUX_XSSD *x : zcontt_records(s)) {
        const double f = R.plane[0] * x->V[0] + R.plane[1] * x->V[1] + R.plane[2] * x->V[2] + R.plane[3];
        EXPECT_NEAR(f, 0.0, 1e-9);
        EXPECT_NEAR(std::sqrt(x->dV[0] * x->dV[0] + x->dV[1] * x->dV[1] + x->dV[2] * x->dV[2]), 1.0, 1e-12);
    }
}

TEST_F(Zcont, PlaneMissingTheSurfaceGivesNoRecords)
{
    HeldSrf S(zcont_flat());
    for (double d : {5.0, -0.5}) {
        ZcontRun R(S.s, 1, 0, 0, d);
        R.run();
        EXPECT_TRUE(R.segs().empty()) << d;
        EXPECT_EQ(nux_zero_unpaired(), 0);
        nux_zero_ungather();
    }
}

TEST_F(Zcont, SectionAcrossSpansIsOneOpenChain)
{
    // x = 0.3 runs through cells (0, 0) and (0, 1); x = 1.5 inside the
    // second column; y = 1 lies on the knot line between the rows.
    struct Case {
        double n[3], d;
        int points;
    } cases[] = {{{1, 0, 0}, 0.3, 3}, {{1, 0, 0}, 1.5, 3}, {{0, 1, 0}, 1.0, 3}, {{1, 1, 0}, 2.0, 3}};
    HeldSrf S(zcont_flat());
    for (const Case &c : cases) {
        ZcontRun R(S.s, c.n[0], c.n[1], c.n[2], c.d);
        R.run();
        auto segs = R.segs();
        ASSERT_EQ(segs.size(), 1u) << c.d;
        EXPECT_NE(segs[0]->ssxd0, segs[0]->ssxd1);
        auto recs = zcontt_records(segs[0]);
        EXPECT_EQ(static_cast<int>(recs.size()), 2 * c.points) << c.d;
        // First an exit, last an entry, alternating entry/exit in between;
        // inner records joined and marked with the span's patch id.
        EXPECT_EQ(recs.front()->s_e_i, 1);
        EXPECT_EQ(recs.back()->s_e_i, -1);
        for (size_t i = 1; i + 1 < recs.size(); ++i) {
            EXPECT_EQ(recs[i]->s_e_i, i % 2 ? -1 : 1);
            EXPECT_EQ(recs[i]->m_seg, 1);
        }
        // Pieces run from each entry to the exit after it.
        for (size_t i = 1; i + 2 < recs.size(); i += 2) {
            NUX_SURFACE *f = nux_zero_lookup_id(recs[i]->V_id);
            bool a_cell_patch = false;
            for (int iu = 0; iu < 2; ++iu)
                for (int iv = 0; iv < 2; ++iv)
                    a_cell_patch = a_cell_patch || (f && nux_zero_cell_at(iu, iv)->patch == f);
            EXPECT_TRUE(a_cell_patch);
        }
        zcontt_on_zero(R, segs[0]);
        EXPECT_EQ(nux_zero_unpaired(), 0);
        nux_zero_ungather();
        // The ids die with the grid.
        EXPECT_EQ(nux_zero_lookup_id(recs[1]->V_id), nullptr);
    }
}

TEST_F(Zcont, ClosedCurveInsideOneSpanClosesItsChain)
{
    // z = 0.1 cuts the bowl in a circle of radius sqrt(0.1) inside the span:
    // no boundary roots, the critical point splits the cell through it.
    HeldSrf S(zcont_bowl());
    ZcontRun R(S.s, 0, 0, 1, 0.1);
    R.run();
    auto segs = R.segs();
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0]->ssxd0, segs[0]->ssxd1);
    auto recs = zcontt_records(segs[0]);
    EXPECT_EQ(recs.size(), 8u);
    for (NUX_XSSD *x : recs) {
        EXPECT_EQ(x->m_seg, 1);
        EXPECT_NEAR(std::hypot(x->V[0] - 0.5, x->V[1] - 0.5), std::sqrt(0.1), 1e-9);
    }
    zcontt_on_zero(R, segs[0]);
}

TEST_F(Zcont, TwoEntriesAndTwoExitsPairAcrossTheQuietDiagonal)
{
    // Two ruled branches of a hyperbola-like zero set in one bilinear cell:
    // z = 0.05 on the saddle is (u - 1/2)(v - 1/2) = 0.05, one branch near
    // each of two opposite corners. Each pairs with its own partner.
    HeldSrf S(zcontt_saddle());
    ZcontRun R(S.s, 0, 0, 1, 0.05);
    R.run();
    auto segs = R.segs();
    ASSERT_EQ(segs.size(), 2u);
    for (NUX_XSS_PSEG *s : segs) {
        auto recs = zcontt_records(s);
        ASSERT_EQ(recs.size(), 4u);
        // Both ends of a branch lie in the same quadrant.
        const double a = (recs.front()->V[0] - 0.5) * (recs.back()->V[0] - 0.5);
        const double b = (recs.front()->V[1] - 0.5) * (recs.back()->V[1] - 0.5);
        EXPECT_GT(a, 0.0);
        EXPECT_GT(b, 0.0);
        zcontt_on_zero(R, s);
    }
}

TEST_F(Zcont, PairsAtRegularAndCriticalPoints)
{
    HeldSrf bowl(zcont_bowl()), saddle(zcontt_saddle());
    const double zdir[4] = {0, 0, 1, 0};
    struct Case {
        NUX_SURFACE *S;
        double u, v;
        int pairs;
        int codes[4];
    } cases[] = {
        {saddle.s, 0.5, 0.5, 2, {1, -2, 2, -1}}, // two lines crossing: two branch pairs
        {bowl.s, 0.5, 0.5, 0, {0, 0, 0, 0}},     // isolated minimum: nothing
        {saddle.s, 0.5, 0.0, 1, {1, -1, 0, 0}},  // regular point
    };
    for (const Case &c : cases) {
        NUX_XSS_HEADER H{};
        HeldSrf f(nux_bez_dot(c.S, zdir));
        NUX_XSSD *out[4] = {};
        int st = 0;
        ASSERT_EQ(nux_zero_ssxd_pair(c.u, c.v, f.s, c.S, out, &H, &st), c.pairs);
        EXPECT_EQ(st, 0);
        for (int k = 0; k < c.pairs; ++k) {
            EXPECT_EQ(out[k]->s_e_i, c.codes[2 * k]);
            EXPECT_EQ(out[k]->next->s_e_i, c.codes[2 * k + 1]);
            EXPECT_EQ(nux_zero_seg_of(out[k]), nux_zero_seg_of(out[k]->next));
            // The partner runs the other way at a branch point, the same
            // way at a regular one.
            const double s = c.pairs > 1 ? -1.0 : 1.0;
            EXPECT_NEAR(out[k]->A.dpV[0], s * out[k]->next->A.dpV[0], 1e-12);
        }
        if (c.pairs == 2) {
            // Branches of f = (u - 1/2)(v - 1/2) run along the axes.
            EXPECT_NEAR(std::fabs(out[0]->A.dpV[0] * out[1]->A.dpV[0] + out[0]->A.dpV[1] * out[1]->A.dpV[1]), 0.0,
                        1e-12);
        }
        auto *ring = reinterpret_cast<NUX_XSS_PSEG *>(H.pseg0);
        EXPECT_EQ(ring != nullptr, c.pairs > 0);
        nux_db_xss_ptsegl(&ring);
        nux_zero_ungather();
    }
}

TEST_F(Zcont, CellAdmissionFollowsDirectionOnEdges)
{
    HeldSrf S(zcont_flat());
    ZcontRun R(S.s, 1, 0, 0, 5.0);
    nux_zero_gather(&R.H);
    NUX_ZERO_CELL *c = nux_zero_cell_at(0, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_DOUBLE_EQ(c->u1, 1.0);
    EXPECT_DOUBLE_EQ(c->v1, 1.0);
    struct Case {
        double uv[2], duv[2];
        int code;
        bool admitted;
    } cases[] = {
        {{0.0, 0.5}, {1, 0}, 1, false},   // exit pointing in across u0
        {{0.0, 0.5}, {-1, 0}, 1, true},   // exit pointing out across u0
        {{0.0, 0.5}, {1, 0}, -1, true},   // entry coming in across u0
        {{0.0, 0.5}, {-1, 0}, -1, false}, // entry leaving across u0
        {{1.0, 0.5}, {-1, 0}, 1, false},  // exit pointing in across u1
        {{0.5, 1.0}, {0, 1}, -1, false},  // entry leaving across v1
        {{0.5, 0.5}, {1, 0}, -1, true},   // interior
        {{1.5, 0.5}, {1, 0}, 1, false},   // another cell
        {{0.5, 0.5}, {1, 0}, 2, false},   // branch mirror codes stay out
    };
    for (const Case &k : cases) {
        const double V[3] = {k.uv[0], k.uv[1], 0}, dV[3] = {k.duv[0], k.duv[1], 0};
        NUX_XSSD *x = nux_zero_bld_ssxd(nullptr, V, dV, k.uv, k.duv, k.code);
        nux_zero_cell_add(x, c);
        const bool in = c->pts && c->pts->x == x;
        EXPECT_EQ(in, k.admitted) << k.uv[0] << "," << k.uv[1] << " code " << k.code;
        if (in) {
            NUX_ZERO_CELL_PT *n = c->pts;
            c->pts = n->next;
            delete n;
        }
        nux_db_xssdl(&x);
    }
}

TEST_F(Zcont, UnpairedRecordsAtTheDepthCapAreReported)
{
    // Two exits at one point can never be paired: subdivision runs to the
    // cap and the records are counted instead of vanishing.
    HeldSrf S(zcont_bowl());
    ZcontRun R(S.s, 0, 0, 1, 0.1);
    nux_zero_gather(&R.H);
    NUX_ZERO_CELL *c = nux_zero_cell_at(0, 0);
    ASSERT_NE(c, nullptr);
    // On the circle, away from the lines the critical point splits along.
    const double r = std::sqrt(0.05);
    const double uv[2] = {0.5 + r, 0.5 + r}, duv[2] = {-1, 0}, V[3] = {uv[0], uv[1], 0.1}, dV[3] = {-1, 0, 0};
    NUX_XSSD *a = nux_zero_bld_ssxd(nullptr, V, dV, uv, duv, 1);
    NUX_XSSD *b = nux_zero_bld_ssxd(nullptr, V, dV, uv, duv, 1);
    nux_zero_cell_add(a, c);
    nux_zero_cell_add(b, c);
    nux_zero_resolve(&R.H);
    // The two exits sit on the circle, so the circle's own entry and exit
    // around them share every subcell with them down to the cap: all four
    // are counted, and the loop stays open there instead of closing wrongly.
    EXPECT_EQ(nux_zero_unpaired(), 4);
    EXPECT_EQ(a->m_seg, 0);
    EXPECT_EQ(b->m_seg, 0);
    auto segs = R.segs();
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NE(segs[0]->ssxd0, segs[0]->ssxd1);
    nux_db_xssdl(&a);
    nux_db_xssdl(&b);
}

TEST_F(Zcont, OrderAlongALine)
{
    const double t = NUX_tol_dist;
    struct Case {
        double a, b, d;
        int code, want;
    } cases[] = {
        {0.0, 1.0, 0, 1, 1}, {1.0, 0.0, 0, 1, 0},   {0.5, 0.5 + t / 2, 1, 1, 1},
        {0.5, 0.5, -1, 1, 0}, {0.5, 0.5, -1, -1, 1}, {0.5, 0.5, 1, -1, 0}, {0.5, 0.5, 1, 2, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nux_zero_ordered(c.a, c.b, c.d, c.code), c.want) << c.a << " " << c.b << " " << c.code;
}

TEST_F(Zcont, PerimeterCoordinateRoundTrips)
{
    // Cell [1, 3] x [2, 3]: perimeter 6, counted from (1, 3) clockwise.
    struct Case {
        double uv[2], s;
    } cases[] = {{{1, 3}, 0}, {{2, 3}, 1}, {{3, 2.5}, 2.5}, {{2, 2}, 4}, {{1, 2.5}, 5.5}};
    for (const Case &c : cases) {
        EXPECT_NEAR(nux_zero_perim_t(c.uv, 1, 3, 2, 3), c.s, 1e-12);
        double p[2];
        nux_zero_perim_pt(p, c.s + 6.0, 1, 3, 2, 3);
        EXPECT_NEAR(p[0], c.uv[0], 1e-12);
        EXPECT_NEAR(p[1], c.uv[1], 1e-12);
    }
    const double inside[2] = {2, 2.5};
    EXPECT_LT(nux_zero_perim_t(inside, 1, 3, 2, 3), 0.0);
}

TEST_F(Zcont, CriticalPointOfTheBowl)
{
    HeldSrf S(zcont_bowl());
    const double zdir[4] = {0, 0, 1, -0.1};
    HeldSrf f(nux_bez_dot(S.s, zdir));
    double u = 0, v = 0;
    EXPECT_EQ(nux_zero_common_normal(f.s, &u, &v), 7);
    EXPECT_NEAR(u, 0.5, 1e-9);
    EXPECT_NEAR(v, 0.5, 1e-9);
    // A plane (no second derivatives) has none.
    HeldSrf flat(zcont_flat());
    HeldSrf g(nux_bez_dot(flat.s, zdir));
    EXPECT_EQ(nux_zero_common_normal(g.s, &u, &v), 0);
}

TEST_F(Zcont, NullSurfaceAndNullCallbackBuildNothing)
{
    NUX_XSS_HEADER H{};
    nux_zero_gather(&H);
    nux_zero_resolve(&H);
    EXPECT_EQ(H.pseg0, nullptr);
    nux_zero_gather(nullptr);
    HeldSrf S(zcont_flat());
    H.srfB = S.s;
    nux_zero_gather(&H);
    nux_zero_resolve(&H);
    EXPECT_EQ(H.pseg0, nullptr);
}

TEST_F(Zcont, GridsOfConcurrentRunsAreSeparate)
{
    HeldSrf A(zcont_flat()), B(zcont_bowl());
    size_t na = 0, nb = 0;
    NUX_XSSD *closed = nullptr, *closed1 = nullptr;
    std::thread ta([&] {
        nux_init();
        for (int i = 0; i < 5; ++i) {
            ZcontRun R(A.s, 1, 0, 0, 0.3);
            R.run();
            na = R.segs().size();
            nux_zero_ungather();
        }
    });
    std::thread tb([&] {
        nux_init();
        for (int i = 0; i < 5; ++i) {
            ZcontRun R(B.s, 0, 0, 1, 0.1);
            R.run();
            auto s = R.segs();
            nb = s.size();
            closed = nb ? s[0]->ssxd0 : nullptr;
            closed1 = nb ? s[0]->ssxd1 : nullptr;
            nux_zero_ungather();
        }
    });
    ta.join();
    tb.join();
    EXPECT_EQ(na, 1u);
    EXPECT_EQ(nb, 1u);
    EXPECT_EQ(closed, closed1);
}

} // namespace

namespace {

TEST_F(Zcont, CrossBoundaryDifferenceCurves)
{
    // The bowl's height over the domain [2, 4] x [-1, 0].
    HeldSrf S(zcont_bowl());
    const double zdir[4] = {0, 0, 1, 0};
    HeldSrf f(nux_bez_dot(S.s, zdir));
    nux_srf_chv_lnu(f.s, 2, 4);
    nux_srf_chv_lnv(f.s, -1, 0);
    // Values c_i + c_j with c = (1/4, -1/4, 1/4): across u the first
    // differences are -1/2 and the last +1/2 along the whole boundary.
    struct Case {
        NUX_SPLINE *(*fn)(int, NUX_SURFACE *, NUX_SPLINE *);
        int last;
        double want, a, b;
    } cases[] = {{nux_bs_Bez_uxdir, 0, -0.5, -1, 0},
                 {nux_bs_Bez_uxdir, 1, 0.5, -1, 0},
                 {nux_bs_Bez_vxdir, 0, -0.5, 2, 4},
                 {nux_bs_Bez_vxdir, 1, 0.5, 2, 4}};
    for (const Case &c : cases) {
        NUX_SPLINE *b = c.fn(c.last, f.s, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->m, 2);
        int n = 0;
        for (NUX_CNODE *k = b->node0; n <= b->m; k = k->next, ++n)
            EXPECT_DOUBLE_EQ(k->Pw[0], c.want);
        EXPECT_DOUBLE_EQ(*b->node0->t, c.a);
        EXPECT_DOUBLE_EQ(*b->noden->t, c.b);
        // A spline of the wrong degree is refused, the right one refilled.
        NUX_SPLINE *wrong = nux_Bez_get(3, 0, 0, 1);
        EXPECT_EQ(c.fn(c.last, f.s, wrong), nullptr);
        EXPECT_EQ(c.fn(c.last, f.s, b), b);
        nux_Bez_ret(&wrong);
        nux_Bez_ret(&b);
    }
    EXPECT_EQ(nux_bs_Bez_uxdir(0, nullptr, nullptr), nullptr);
}

} // namespace
