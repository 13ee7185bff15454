// Fillets over the fillet problem record: circular and conic cross
// sections between planes, spines that turn back, joins of segment
// surfaces, the rolling-ball check and the entry operations' edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/fillets/nux_filsrf.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/ssxana/nux_ssxoseg.h"
#include "NurbsKernel/C/ssxana/nux_ssxovlseg.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srfprcoff.h"
#include "nux_ccxTestUtil.h"
#include "nux_filOcctUtil.h"
#include "nux_filTestUtil.h"

namespace {

struct FilSrf : ::testing::Test {
    void SetUp() override { nux_init(); }
};

std::vector<NUX_SURFACE *> filsrfT_list(NUX_SRFS_LIST *l)
{
    std::vector<NUX_SURFACE *> v;
    for (int i = 0; l && i < nux_count(l); ++i)
        v.push_back(static_cast<NUX_SURFACE *>(nux_index(l, i)));
    return v;
}

// A problem record over two surfaces with their offsets (owned here).
struct FilProb {
    nux_fil_h p{};
    FilProb(NUX_SURFACE *a, NUX_SURFACE *b, double r1, double r2, double fit_tol = 1e-3)
    {
        p.srf1 = a;
        p.srf2 = b;
        p.xtol = NUX_tol_dist;
        p.fit_tol = fit_tol;
        p.off1 = nux_srf_prc_off(a, r1, 1);
        p.off2 = nux_srf_prc_off(b, r2, 1);
    }
    ~FilProb()
    {
        nux_db_xoo_segl(&p.segs);
        nux_delete(&p.off1);
        nux_delete(&p.off2);
    }
    std::vector<NUX_OSEG *> segs() const { return nuxtest::ring_vec(p.segs); }
    // The spine segments where the offsets meet; *err the status.
    std::vector<NUX_OSEG *> spine(int *err)
    {
        int option = 1;
        NUX_XSS_HSPSP hs;
        NUX_XSS_HEADER hseg{};
        nux_xoo_segs(&p, &option, &hs, &hseg, err);
        nux_db_Hsegs_contents(&hseg);
        nux_db_Hspsp_contents(&hs);
        return segs();
    }
};

double filsrfT_dist(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Between the floor and the wall x = 1 a ball of radius 1 rolls on the
// axis x = 0, z = 1.
TEST_F(FilSrf, RightAngleFilletsAreQuarterCircles)
{
    nuxtest::HeldSrf f(nuxtest::fil_floor(-1, 2, 3)), w(nuxtest::fil_wall(1, -1, 2, 3));
    struct Case {
        int nonrational;
        double radial; // largest radial error of the section
    };
    for (const Case c : {Case{0, 1e-9}, Case{1, 3e-4}}) {
        SCOPED_TRACE(c.nonrational);
        int err = 7;
        NUX_SRFS_LIST *l = nux_flt_srf_srf(f.s, w.s, 1.0, 1.0, 0, 1e-3, 0.01, c.nonrational, &err);
        EXPECT_EQ(err, 0);
        auto v = filsrfT_list(l);
        ASSERT_EQ(v.size(), 1u);
        NUX_SURFACE *s = v[0];
        EXPECT_EQ(s->mv, c.nonrational ? 3 : 2);
        double d[4];
        nux_domain(s, d);
        // u is the chord length of the spine, the whole edge.
        EXPECT_NEAR(d[0], 0.0, 1e-12);
        EXPECT_NEAR(d[2], 3.0, 1e-9);
        double worst = 0.0;
        for (int i = 0; i <= 20; ++i)
            for (int j = 0; j <= 20; ++j) {
                double P[3];
                ASSERT_GE(nux_eval2_0(d[0] + i * (d[2] - d[0]) / 20, d[1] + j * (d[3] - d[1]) / 20, s, P), 0);
                worst = std::fmax(worst, std::fabs(std::hypot(P[0], P[2] - 1.0) - 1.0));
                EXPECT_NEAR(P[1], 3.0 * i / 20, 1e-9);
            }
        EXPECT_LT(worst, c.radial);
        // The first column: contact on the floor, apex (1, 0, 0) shared by
        // the end tangents, contact on the wall.
        const double wgt = std::sqrt(0.5), k = 4 * wgt / (3 * (1 + wgt));
        std::vector<std::vector<double>> col;
        for (NUX_SNODE *n = s->node0; n && n->Pw; n = n->vnext)
            col.emplace_back(n->Pw, n->Pw + (c.nonrational ? 3 : 4));
        if (c.nonrational) {
            ASSERT_EQ(col.size(), 4u);
            const std::vector<double> F = {k, 0, 0}, H = {1, 0, 1 - k};
            for (int q = 0; q < 3; ++q) {
                EXPECT_NEAR(col[1][q], F[q], 1e-12);
                EXPECT_NEAR(col[2][q], H[q], 1e-12);
            }
        } else {
            ASSERT_EQ(col.size(), 3u);
            const std::vector<double> X = {1, 0, 0, wgt};
            for (int q = 0; q < 4; ++q)
                EXPECT_NEAR(col[1][q], X[q], 1e-12);
        }
        nux_db_srfl(&l);
    }
}

// The rails are the surface's v edges, rev_v starts the surface on the
// second surface, and no span splits where every patch fits.
TEST_F(FilSrf, RailsAreTheSurfaceEdges)
{
    nuxtest::HeldSrf f(nuxtest::fil_floor(-1, 2, 3)), w(nuxtest::fil_wall(1, -1, 2, 3));
    for (int rev = 0; rev < 2; ++rev) {
        SCOPED_TRACE(rev);
        FilProb P(f.s, w.s, 1.0, 1.0);
        int err = 0;
        nux_fil_srf_srf(&P.p, rev, 0.01, 0, &err);
        EXPECT_EQ(err, 0);
        auto g = P.segs();
        ASSERT_EQ(g.size(), 1u);
        NUX_SURFACE *s = g[0]->srf;
        ASSERT_NE(s, nullptr);
        double d[4];
        nux_domain(s, d);
        // Two spans between three distinct spine points, none split.
        EXPECT_EQ(nux_n_sp_in_bs(g[0]->bs[NUX_XOO_SPINE]), 2);
        for (double u : {0.0, 0.7, 1.9, 3.0}) {
            double S0[3], S1[3], R1[3], R2[3];
            nux_eval2_0(u, d[1], s, S0);
            nux_eval2_0(u, d[3], s, S1);
            nux_eval1_0(u, g[0]->bs[NUX_XOO_RAIL1], R1);
            nux_eval1_0(u, g[0]->bs[NUX_XOO_RAIL2], R2);
            // Without rev_v the v-min edge is rail 1 on the floor.
            EXPECT_LT(filsrfT_dist(rev ? S1 : S0, R1), 1e-12);
            EXPECT_LT(filsrfT_dist(rev ? S0 : S1, R2), 1e-12);
            EXPECT_NEAR(R1[2], 0.0, 1e-12);
            EXPECT_NEAR(R2[0], 1.0, 1e-12);
            double uv[2];
            nux_eval1_0(u, g[0]->bs[NUX_XOO_PCRV1], uv);
            double Q[3];
            nux_eval2_0(uv[0], uv[1], f.s, Q);
            EXPECT_LT(filsrfT_dist(Q, R1), 1e-9);
        }
        // v runs over the chord length across the fillet (two chords of
        // an eighth of the circle).
        EXPECT_NEAR(d[3] - d[1], 4 * std::sin(M_PI / 8), 1e-9);
    }
}

// Unequal radii between planes at an angle: straight spine and rails,
// every span straight so none splits, sections touching both planes.
TEST_F(FilSrf, UnequalRadiiBetweenPlanesStayStraight)
{
    nuxtest::HeldSrf f(nuxtest::fil_floor(-1, 2, 3)), w(nuxtest::fil_wall(1, -1, 2, 3, 0.3));
    for (int nr = 0; nr < 2; ++nr) {
        SCOPED_TRACE(nr);
        FilProb P(f.s, w.s, 0.5, 1.0);
        int err = 0;
        nux_fil_srf_srf(&P.p, 0, 0.01, nr, &err);
        EXPECT_EQ(err, 0);
        auto g = P.segs();
        ASSERT_EQ(g.size(), 1u);
        ASSERT_NE(g[0]->srf, nullptr);
        EXPECT_EQ(nux_n_sp_in_bs(g[0]->bs[NUX_XOO_SPINE]), 2);
        for (int c : {NUX_XOO_SPINE, NUX_XOO_RAIL1, NUX_XOO_RAIL2}) {
            // Every control point on the line of the first and the last.
            std::vector<const double *> pts;
            for (NUX_CNODE *n = g[0]->bs[c]->node0; n && n->Pw; n = n->next)
                pts.push_back(n->Pw);
            const double *A = pts.front(), *B = pts.back();
            for (const double *X : pts) {
                const double t = (X[1] - A[1]) / (B[1] - A[1]);
                for (int q : {0, 2})
                    EXPECT_NEAR(X[q], A[q] + t * (B[q] - A[q]), 1e-9) << c;
            }
        }
        double C[3], R1[3], R2[3];
        nux_eval1_0(1.0, g[0]->bs[NUX_XOO_SPINE], C);
        nux_eval1_0(1.0, g[0]->bs[NUX_XOO_RAIL1], R1);
        nux_eval1_0(1.0, g[0]->bs[NUX_XOO_RAIL2], R2);
        EXPECT_NEAR(filsrfT_dist(C, R1), 0.5, 1e-6);
        EXPECT_NEAR(filsrfT_dist(C, R2), 1.0, 1e-6);
        double d[4], S[3];
        nux_domain(g[0]->srf, d);
        nux_eval2_0(1.0, d[1], g[0]->srf, S);
        EXPECT_NEAR(S[2], 0.0, 1e-9);
    }
}

// With a tolerance no span can meet, splits stop ten levels down and the
// spans there are accepted.
TEST_F(FilSrf, RefinementStopsTenLevelsDown)
{
    nuxtest::HeldSrf sq(nuxtest::fil_square(2.5, 0.0, false)), post(nuxtest::fil_cylinder(1.0, -1.0, 3.0, false));
    FilProb P(sq.s, post.s, 0.4, 0.5, 1e-12);
    int err = 0;
    auto g = P.spine(&err);
    ASSERT_EQ(err, 0);
    ASSERT_FALSE(g.empty());
    // One span of one segment: the first two distinct spine points.
    for (size_t i = 1; i < g.size(); ++i)
        nux_db_xoo_seg(&g[i]);
    NUX_OSEG *s = g[0];
    NUX_XOOD *b = s->first->next;
    while (b != s->last && filsrfT_dist(b->V, s->first->V) < NUX_tol_dist)
        b = b->next;
    if (b != s->last) {
        NUX_XOOD *rest = b->next, *tail = s->first->prev;
        b->next = s->first;
        s->first->prev = b;
        rest->prev = tail;
        tail->next = rest;
        nux_db_xoodl(&rest);
        s->last = b;
    }
    EXPECT_EQ(nux_fil_fit_rails(&P.p, 1, 0.0, 0, &err), 1);
    EXPECT_EQ(err, 0);
    ASSERT_NE(s->bs[NUX_XOO_SPINE], nullptr);
    const int fitted = nux_n_sp_in_bs(s->bs[NUX_XOO_SPINE]);
    EXPECT_GT(fitted, 1);
    EXPECT_LE(fitted, 1 << NUX_FIL_MAX_DEPTH);
}

// A split whose half cannot be built fails the span and leaves the
// segment without a surface, also when the other half was built: the
// circular fit takes its radius from the first contact, so with the
// wall's radius four times the floor's a cross section whose normals open
// past acos(-1/4) has no middle row. The wall stands upright over y in
// [0, 3] and [5.25, 6] and leans towards the floor around y = 4.5. One
// span over the whole spine splits at y = 3; its first half fits, its
// second splits again where the wall leans, and that middle section can
// be built only at the lesser lean.
TEST_F(FilSrf, ASplitHalfThatCannotBeBuiltAbandonsTheSegment)
{
    struct Case {
        double lean; // of the wall's seventh control row, radians
        int fitted;
    };
    for (const Case c : {Case{0.3, 1}, Case{1.2, 0}}) {
        SCOPED_TRACE(c.lean);
        nuxtest::HeldSrf f(nuxtest::fil_floor(-3, 2, 6));
        // Quadratic in y over eight equal spans, rows at their Greville
        // abscissae.
        nuxtest::HeldSrf w(nuxtest::grid_surface(1, 2, 1, 8, 3, {}, {}, 0, [&](int i, int j, double *P) {
            const double a = j == 6 ? c.lean : 0.0, s = i == 0 ? -1.0 : 3.0;
            P[0] = 1.0 - s * std::sin(a);
            P[1] = j == 0 ? 0.0 : j == 9 ? 6.0 : 0.75 * (j - 0.5);
            P[2] = s * std::cos(a);
        }));
        FilProb P(f.s, w.s, 0.25, 1.0, 1e-4);
        int err = 0;
        auto g = P.spine(&err);
        ASSERT_EQ(err, 0);
        ASSERT_FALSE(g.empty());
        // One span from the first spine point to the last: the spine's
        // ends (of whichever segments hold them) become the first
        // segment's two points.
        NUX_OSEG *s = g[0];
        ASSERT_NE(s->first, s->last);
        NUX_XOOD lo = *s->first, hi = *s->last;
        for (NUX_OSEG *o : g)
            for (NUX_XOOD *x : {o->first, o->last}) {
                if (x->V[1] < lo.V[1])
                    lo = *x;
                if (x->V[1] > hi.V[1])
                    hi = *x;
            }
        for (auto [to, from] : {std::pair<NUX_XOOD *, NUX_XOOD *>{s->first, &lo}, {s->last, &hi}}) {
            NUX_XOOD *nx = to->next, *pv = to->prev;
            *to = *from;
            to->next = nx;
            to->prev = pv;
        }
        if (s->first->next != s->last) {
            NUX_XOOD *i0 = s->first->next, *i1 = s->last->prev;
            s->first->next = s->last;
            s->last->prev = s->first;
            i0->prev = i1;
            i1->next = i0;
            nux_db_xoodl(&i0);
        }
        EXPECT_NEAR(s->first->V[1], 0.0, 1e-6);
        EXPECT_NEAR(s->last->V[1], 6.0, 1e-6);
        EXPECT_EQ(nux_fil_fit_circ(&P.p, s, 1, 0.01, 0, &err), c.fitted);
        if (c.fitted) {
            ASSERT_NE(s->srf, nullptr);
            EXPECT_GT(nux_n_sp_in_bs(s->bs[NUX_XOO_SPINE]), 2);
            // The whole spine, no hole.
            double d[4];
            nux_domain(s->srf, d);
            EXPECT_NEAR(d[0], 0.0, 1e-9);
            EXPECT_NEAR(d[2], filsrfT_dist(s->first->V, s->last->V), 1e-9);
        } else {
            EXPECT_EQ(s->srf, nullptr);
            for (NUX_SPLINE *b : s->bs)
                EXPECT_EQ(b, nullptr);
        }
        // Unsplit, the span's own ends build a patch either way.
        EXPECT_EQ(nux_fil_fit_circ(&P.p, s, 0, 0.01, 0, &err), 1);
        EXPECT_NE(s->srf, nullptr);
    }
}

// Spine points of a segment (on the stack of the caller's ring).
NUX_XOOD *filsrfT_pt(double y, double dy)
{
    auto *x = static_cast<NUX_XOOD *>(nux_al_mem(static_cast<int>(sizeof(NUX_XOOD))));
    std::memset(x, 0, sizeof *x);
    x->next = x->prev = x;
    x->V[1] = y;
    x->V[2] = 1.0;
    x->dV[1] = dy;
    x->A.pV[1] = x->B.pV[1] = y;
    x->B.P[0] = 1;
    x->B.P[1] = x->A.P[1] = y;
    x->B.P[2] = 1;
    return x;
}

// Every consecutive pair of tangents is compared, also the last pair of
// a segment of three or more points.
TEST_F(FilSrf, SpinesTurningBackAreDropped)
{
    nuxtest::HeldSrf f(nuxtest::fil_floor(-1, 2, 3)), c(nuxtest::fil_floor(-1, 2, 3));
    struct Case {
        const char *what;
        std::vector<double> dy;
        bool dropped;
    };
    const Case cases[] = {
        {"turns at the last pair", {1, 1, -1}, true},
        {"turns at the first pair", {1, -1, -1}, true},
        {"two points", {1, -1}, true},
        {"straight on", {1, 1, 1}, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Offsets that never meet: only the segment given is walked.
        FilProb P(f.s, c.s, 1.0, 3.0);
        NUX_XOOD *ring = nullptr;
        for (size_t i = 0; i < k.dy.size(); ++i)
            nux_xood_insert(&ring, filsrfT_pt(static_cast<double>(i), k.dy[i]));
        P.p.segs = nux_bld_xoo_seg(nullptr, ring, ring->prev, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
        int err = 0;
        nux_fil_srf_srf(&P.p, 0, 0.01, 0, &err);
        EXPECT_EQ(P.p.segs == nullptr, k.dropped);
    }
}

// Two segment surfaces meeting along u become one, its v range the mean.
TEST_F(FilSrf, SegmentsSharingAnEdgeJoin)
{
    nux_fil_h prob{};
    NUX_SURFACE *a = nuxtest::fil_floor(0, 1, 1), *b = nuxtest::fil_floor(1, 2, 1), *c = nuxtest::fil_floor(5, 6, 1);
    nux_srf_chv_lnv(b, 0.0, 3.0);
    nux_srf_chv_lnv(c, 0.0, 3.0);
    NUX_OSEG *g1 = nux_bld_xoo_seg(nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    NUX_OSEG *g2 = nux_bld_xoo_seg(g1, nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    NUX_OSEG *g3 = nux_bld_xoo_seg(g1, nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    g1->srf = a;
    g2->srf = b;
    g3->srf = c;
    prob.segs = g1;
    nux_fil_join_segs(&prob);
    ASSERT_NE(g1->srf, nullptr);
    EXPECT_EQ(g2->srf, nullptr);
    ASSERT_NE(g3->srf, nullptr);
    double d[4];
    nux_domain(g1->srf, d);
    EXPECT_NEAR(d[1], 0.0, 1e-12);
    EXPECT_NEAR(d[3], 2.0, 1e-12);
    EXPECT_NEAR(d[2] - d[0], 2.0, 1e-12);
    // The one that meets nothing keeps its own range.
    nux_domain(g3->srf, d);
    EXPECT_NEAR(d[3], 3.0, 1e-12);
    nux_db_xoo_segl(&prob.segs);
}

TEST_F(FilSrf, NoFilletWithoutError)
{
    // The floor and a ceiling 5 above it facing down: offsets by 1 never
    // meet.
    nuxtest::HeldSrf f(nuxtest::fil_floor(-1, 2, 3));
    nuxtest::HeldSrf t(nuxtest::fil_ceiling(-1, 2, 3, 5.0));
    int err = 7;
    EXPECT_EQ(nux_flt_srf_srf(f.s, t.s, 1.0, 1.0, 0, 1e-3, 0.01, 0, &err), nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(nux_rbf_srf_srf(f.s, t.s, 1.0, 2.0, 0, 1e-3, 0.01, &err), nullptr);
    EXPECT_EQ(err, 0);
}

// Between two crossing bicubic sheets the spine is where their procedural
// offsets meet; with exact and with nonrational sections every cross
// section touches both sheets, its centre r off both, its points on the
// circle about it.
TEST_F(FilSrf, BicubicSheetsGetAFillet)
{
    nuxtest::HeldSrf a(nuxtest::fil_wave_floor()), b(nuxtest::fil_wave_wall());
    const double r = 0.3, fit_tol = 1e-3;
    for (int nonrational : {0, 1}) {
        SCOPED_TRACE(nonrational);
        int err = 99;
        NUX_SRFS_LIST *l = nux_flt_srf_srf(a.s, b.s, r, r, 0, fit_tol, 0.01, nonrational, &err);
        EXPECT_EQ(err, 0);
        ASSERT_NE(l, nullptr);
        const std::vector<NUX_SURFACE *> srfs = filsrfT_list(l);
        ASSERT_GE(srfs.size(), 1u);
        for (NUX_SURFACE *s : srfs) {
            const nuxtest::FilSections f = nuxtest::fil_sections(s, a.s, b.s, r);
            EXPECT_TRUE(f.ok);
            EXPECT_LT(f.contact, fit_tol);
            EXPECT_LT(f.centre, fit_tol);
            EXPECT_LT(f.circle, fit_tol);
        }
        nux_db_srfl(&l);
    }
}

TEST_F(FilSrf, RollingBallCheck)
{
    nuxtest::HeldSrf f(nuxtest::fil_floor(-6, 2, 3)), w(nuxtest::fil_wall(1, -1, 2, 3)),
        obtuse(nuxtest::fil_wall(1, -1, 3, 3, -M_PI / 6)), top(nuxtest::fil_floor(-1, 2, 3));
    struct Case {
        const char *what;
        NUX_SURFACE *b;
        double r1, r2;
        int grid1;
        int want;
    };
    const Case cases[] = {
        {"perpendicular contact radii", w.s, 1.0, 2.0, 4, 0},
        {"the far contact radius overlaps", obtuse.s, 1.0, 3.0, 4, 1},
        {"no grid", w.s, 1.0, 2.0, 0, 2},
        {"offsets never meet", top.s, 1.0, 3.0, 4, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NUX_SURFACE *o1 = nux_srf_prc_off(f.s, c.r1, 1), *o2 = nux_srf_prc_off(c.b, c.r2, 1);
        EXPECT_EQ(nux_rbf_srf_srf_chk(f.s, c.b, o1, o2, c.grid1, 4), c.want);
        nux_delete(&o1);
        nux_delete(&o2);
    }
    // A refused pair gives no fillet.
    int err = 7;
    EXPECT_EQ(nux_rbf_srf_srf(f.s, obtuse.s, 1.0, 3.0, 0, 1e-3, 0.01, &err), nullptr);
}

#ifdef KR_HAVE_OCCT_FILLET
// The circular fillet of a box edge is the same cylinder as
// OpenCASCADE's fillet of that edge.
TEST_F(FilSrf, BoxEdgeBesideOpenCascade)
{
    const TopoDS_Face ff = nuxtest::occt_box_fillet_face(1.0);
    ASSERT_FALSE(ff.IsNull());
    GeomAPI_ProjectPointOnSurf proj;
    nuxtest::occt_projector(ff, proj);
    nuxtest::HeldSrf top(nuxtest::fil_ceiling(-1, 2, 3, 0.0)), side(nuxtest::fil_wall(1, -2, 1, 3));
    int err = 99;
    NUX_SRFS_LIST *l = nux_rbf_srf_srf(top.s, side.s, 1.0, 1.0, 0, 1e-3, 0.01, &err);
    EXPECT_EQ(err, 0);
    auto v = filsrfT_list(l);
    ASSERT_EQ(v.size(), 1u);
    double d[4], apart = 0.0;
    nux_domain(v[0], d);
    for (int i = 0; i <= 40; ++i)
        for (int j = 0; j <= 10; ++j) {
            double P[3];
            nux_eval2_0(d[0] + i * (d[2] - d[0]) / 40, d[1] + j * (d[3] - d[1]) / 10, v[0], P);
            EXPECT_NEAR(std::hypot(P[0], P[2] + 1.0), 1.0, 1e-9);
            proj.Perform(gp_Pnt(P[0], P[1], P[2]));
            ASSERT_GT(proj.NbPoints(), 0);
            apart = std::fmax(apart, proj.LowerDistance());
        }
    EXPECT_LT(apart, 1e-6);
    nux_db_srfl(&l);
}
#endif

} // namespace
