// Span grids of surfaces (records, shared edge rings, freeing modes, next
// crossings) and the span-by-span parameter image of a 3D spline.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/topomap/nux_bsxbi.h"
#include "nux_polylineTestUtil.h"
#include "nux_rmaTestUtil.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

struct NuxBsxbi : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Flat bicubic z = 0 over three u spans and three v spans.
NUX_SURFACE *bsxbi_test_flat()
{
    // Eight knots at degree 3 give 6 x 6 control points. They are one unit apart while the knots
    // are not evenly spread for them, so x is not u: the line u = 1 lies at x = 23/12, about
    // 1.917. Tests therefore evaluate the surface to find the place of a parameter.
    return nuxtest::grid_surface(3, 3, 3, 3, 3, {0, 0, 0, 1, 2, 3, 3, 3}, {0, 0, 0, 1, 2, 3, 3, 3}, 0,
                                 [](int i, int j, double *P) {
                                     P[0] = i;
                                     P[1] = j;
                                     P[2] = 0.0;
                                 });
}



// Largest distance of S(pebs(t)) from ebs (at equal parameters when
// exact, else from its shape), and the covered parameter range.
double bsxbi_test_dev(NUX_SPLINE *pebs, NUX_SPLINE *ebs, NUX_SURFACE *s, double *lo, double *hi, bool exact = false)
{
    // Samples the curve at 4001 points, then takes 101 points on each piece of the image, maps
    // them through the surface and keeps the worst distance. Without exact, the distance goes to
    // the nearest place on the sampled curve, so an image that runs at a slightly different speed
    // is not penalised.
    nuxtest::Polyline img;
    const double e0 = *ebs->node0->t, e1 = *ebs->noden->t;
    for (int k = 0; k <= 4000; ++k) {
        std::array<double, 3> P{};
        nux_eval1_0(e0 + (e1 - e0) * k / 4000.0, ebs, P.data());
        img.push_back(P);
    }
    const nuxtest::PolylineNearest nearest(img, 3);
    double worst = 0.0;
    *lo = 1e300;
    *hi = -1e300;
    // Handles a ring as well as an open list: the walk stops on returning to the first piece or on
    // a null next.
    NUX_SPLINE *p = pebs;
    do {
        // The pieces' ranges are merged into lo and hi, which callers compare with the range of
        // the curve.
        const double a = *p->node0->t, b = *p->noden->t;
        *lo = std::fmin(*lo, a);
        *hi = std::fmax(*hi, b);
        for (int k = 0; k <= 100; ++k) {
            const double t = a + (b - a) * k / 100.0;
            double uv[3], S[3], P[3];
            nux_eval1_0(t, p, uv);
            nux_eval2_0(uv[0], uv[1], s, S);
            nux_eval1_0(t, ebs, P);
            worst = std::fmax(worst, exact ? nuxtest::dist(S, P, 3) : nearest(S));
        }
        p = p->next;
    } while (p && p != pebs);
    // Both ends of the image are the curve's ends, so no stretch is missing.
    NUX_SPLINE *last = pebs->prev ? pebs->prev : pebs;
    // In a ring the piece before the first is the last one; without a prev the first piece serves
    // as both.
    double uv[3], S[3], P[3];
    nux_eval1_0(*pebs->node0->t, pebs, uv);
    nux_eval2_0(uv[0], uv[1], s, S);
    nux_eval1_0(e0, ebs, P);
    worst = std::fmax(worst, nuxtest::dist(S, P, 3));
    nux_eval1_0(*last->noden->t, last, uv);
    nux_eval2_0(uv[0], uv[1], s, S);
    nux_eval1_0(e1, ebs, P);
    return std::fmax(worst, nuxtest::dist(S, P, 3));
}

int bsxbi_test_count(NUX_BSXBI *g)
{
    int n = 0;
    // Walks the first v row along u and, from each record there, the column along v, so each span
    // is counted once.
    for (NUX_BSXBI *c = g; c; c = c->unext)
        for (NUX_BSXBI *r = c; r; r = r->vnext)
            ++n;
    return n;
}

TEST_F(NuxBsxbi, GridSkipsZeroLengthSpansAndLinksBothWays)
{
    // A triple interior u knot leaves two zero-length spans between 1 and 1.
    nuxtest::HeldSrf s(nuxtest::grid_surface(3, 3, 4, 3, 3, {0, 0, 0, 1, 1, 1, 2, 2, 2},
                                             {0, 0, 0, 1, 2, 3, 3, 3}, 0, [](int i, int j, double *P) {
                                                 P[0] = i;
                                                 P[1] = j;
                                                 P[2] = 0.1 * i * j;
                                             }));
    NUX_BSXBI *g = nux_bld_bsxbi(s.s);
    ASSERT_TRUE(g);
    // u has two spans of nonzero length, [0, 1] and [1, 2], and v has three.
    EXPECT_EQ(bsxbi_test_count(g), 2 * 3);
    EXPECT_DOUBLE_EQ(g->u0, 0.0);
    EXPECT_DOUBLE_EQ(g->u1, 1.0);
    ASSERT_TRUE(g->unext);
    EXPECT_DOUBLE_EQ(g->unext->u0, 1.0);
    EXPECT_DOUBLE_EQ(g->unext->u1, 2.0);
    EXPECT_EQ(g->unext->uprev, g);
    EXPECT_EQ(g->vnext->vprev, g);
    // Going u then v reaches the same record as v then u, so the links form a grid and not
    // separate lists.
    EXPECT_EQ(g->unext->vnext, g->vnext->unext);
    EXPECT_FALSE(g->uprev);
    EXPECT_FALSE(g->vprev);
    // u = 1.5 falls in the second u span and v = 2.5 in the third v span.
    EXPECT_EQ(nux_bsxbi_find(g, 1.5, 2.5), g->unext->vnext->vnext);
    // Mode 0 frees the whole grid and clears the caller's pointer.
    nux_db_bsxbi(0, &g);
    EXPECT_FALSE(g);
    EXPECT_FALSE(nux_bld_bsxbi(nullptr));
}

TEST_F(NuxBsxbi, EdgeRingsAreSharedWithTheNeighbourAndFreedByMode)
{
    nuxtest::HeldSrf s(bsxbi_test_flat());
    NUX_BSXBI *g = nux_bld_bsxbi(s.s);
    ASSERT_TRUE(g);
    // A line in z = 0 crossing the first span's u-max edge.
    double A[3], B[3];
    // Both ends have v = 0.5, so the line keeps a constant y and meets u = 1 at v = 0.5.
    nux_eval2_0(0.5, 0.5, s.s, A);
    nux_eval2_0(1.5, 0.5, s.s, B);
    nuxtest::Spline line(nuxtest::make_spline(1, {0, 1}, {A[0], A[1], 0, B[0], B[1], 0}, 3, false));
    int st = 0;
    nux_bsxbi_x_edges(g, line.get(), 0.0, &st);
    EXPECT_EQ(st, 0);
    for (int e = 0; e < 4; ++e)
        EXPECT_EQ(g->est[e], 1) << e;
    // Edges are numbered around the span: 0 is v-min, 1 u-max, 2 v-max and 3 u-min. A neighbour
    // therefore sees edge 1 as its edge 3 and edge 2 as its edge 0.
    ASSERT_TRUE(g->ring[1]);
    EXPECT_EQ(g->unext->ring[3], g->ring[1]);
    // State 1 marks an edge intersected for this record, 2 one whose ring was handed over by the
    // neighbour. Both records point at the same ring, which must be freed only once.
    EXPECT_EQ(g->unext->est[3], 2);
    EXPECT_EQ(g->vnext->ring[0], g->ring[2]);
    EXPECT_FALSE(g->ring[0]); // v-min edge not reached
    double tx = -1.0, ep = -1.0;
    int edge = -1;
    // Mode 1 asks for the first crossing after the given curve parameter, here 0. tx receives the
    // parameter on the curve and ep the one along the edge, which is v on a u-max edge.
    ASSERT_EQ(nux_bsxbi_next_x(g, &tx, 0.0, 1, &ep, &edge), 1);
    EXPECT_EQ(edge, 1);
    double X[3];
    nux_eval1_0(tx, line.get(), X);
    double S1[3];
    nux_eval2_0(1.0, ep, s.s, S1);
    EXPECT_LT(nuxtest::dist(X, S1, 3), 1e-9);
    EXPECT_NEAR(ep, 0.5, 1e-9);
    // Mode 2 gives back the patch only; mode 1 the rings only.
    ASSERT_TRUE(g->patch);
    nux_db_bsxbi(2, &g);
    EXPECT_FALSE(g->patch);
    EXPECT_TRUE(g->ring[1]);
    // The neighbour's borrowed pointer and state have to be cleared together with the ring, or it
    // would keep pointing at freed records. The grid itself stays usable.
    nux_db_bsxbi(1, &g);
    EXPECT_FALSE(g->ring[1]);
    EXPECT_EQ(g->est[1], 0);
    EXPECT_EQ(g->unext->est[3], 0);
    EXPECT_FALSE(g->unext->ring[3]);
    ASSERT_TRUE(g);
    nux_db_bsxbi(0, &g);
    EXPECT_FALSE(g);
}

// Hand-made crossing records on one edge of a detached record.
struct BsxbiTestRec {
    // s is the curve parameter that the search returns and t the parameter along the edge. The
    // other fields are copied into the record flags of similar name.
    double s, t;
    int ab, ba, par, from, to;
};

TEST_F(NuxBsxbi, NextCrossingFollowsRunsAndSkipsParallelStarts)
{
    struct Case {
        const char *what;
        std::vector<BsxbiTestRec> recs;
        double t;
        int mode;
        int found;
        double want;
    };
    // Expected values follow from the flags. In the one-sided case the record at 0.4 lacks ba, so
    // 0.7 is found. In the run case the search starts on 0.3, passes 0.5, where to = 1 closes the
    // run, and arrives at 0.8. In the parallel case 0.4 is passed over and 0.6, which continues
    // from it, is taken.
    const std::vector<Case> cases = {
        {"first after t", {{0.2, 0.1, 1, 1, 0, 0, 0}, {0.6, 0.3, 1, 1, 0, 0, 0}}, 0.3, 1, 1, 0.6},
        {"one-sided records do not count", {{0.4, 0.1, 1, 0, 0, 0, 0}, {0.7, 0.3, 1, 1, 0, 0, 0}}, 0.0, 1, 1, 0.7},
        {"none after t", {{0.2, 0.1, 1, 1, 0, 0, 0}}, 0.5, 1, 0, 0.0},
        {"a run at t is walked to its end",
         {{0.3, 0.5, 1, 1, 0, 0, 0}, {0.5, 0.5, 1, 1, 0, 0, 1}, {0.8, 0.9, 1, 1, 0, 0, 0}},
         0.3, 1, 1, 0.8},
        {"parallel start followed by a crossing",
         {{0.4, 0.2, 1, 1, 1, 0, 0}, {0.6, 0.7, 1, 1, 0, 1, 0}}, 0.0, 1, 1, 0.6},
        {"crossing at t", {{0.25, 0.4, 1, 1, 0, 0, 0}}, 0.25, 0, 1, 0.25},
        {"no crossing at t", {{0.25, 0.4, 1, 1, 0, 0, 0}}, 0.3, 0, 0, 0.0},
    };
    for (const Case &c : cases) {
        // Zeroed, so the three other edges have no ring and the record has no neighbours.
        NUX_BSXBI rec{};
        NUX_CCXD_EPS *first = nullptr, *last = nullptr;
        const double P[3] = {0, 0, 0};
        for (const BsxbiTestRec &r : c.recs) {
            NUX_CCXD_EPS *d = nux_bld_ccxd_eps(nullptr, last, r.s, r.t, P, P, 0.0, 0, 3);
            d->md_A_to_B = r.ab;
            d->md_B_to_A = r.ba;
            d->parallel = r.par;
            d->from = r.from;
            d->to = r.to;
            if (!first)
                first = d;
            if (last)
                last->next = d;
            d->prev = last;
            last = d;
        }
        // The search expects a closed ring. This dereferences last, so each case needs at least
        // one record.
        last->next = first;
        first->prev = last;
        rec.ring[2] = first;
        // Marks the edge as already intersected, the state nux_bsxbi_x_edges leaves behind.
        rec.est[2] = 1;
        double tx = -1.0, ep = -1.0;
        int e = -1;
        // Mode 1 looks beyond t, mode 0 only for a crossing at t itself.
        EXPECT_EQ(nux_bsxbi_next_x(&rec, &tx, c.t, c.mode, &ep, &e), c.found) << c.what;
        if (c.found) {
            EXPECT_NEAR(tx, c.want, 1e-12) << c.what;
            EXPECT_EQ(e, 2) << c.what;
        }
        // rec is on the stack and owns nothing but the ring, so only the ring is freed.
        nux_db_ccxdl_eps(&rec.ring[2]);
    }
}

TEST_F(NuxBsxbi, QuadraticOnAPlaneIsMappedDirectly)
{
    const double O[3] = {0, 0, 0}, X[3] = {4, 0, 0}, Y[3] = {0, 3, 0};
    nuxtest::HeldSrf s(nux_srf_pln(O, X, Y));
    nuxtest::Spline arc(nuxtest::make_spline(2, {0, 0, 2, 2}, {0.5, 0.5, 0, 2, 2.5, 0, 3.5, 1, 0}, 3, false));
    NUX_BSXBI *g = nux_bld_bsxbi(s.s);
    // Values the call would not return, so the zeros below prove that it wrote both.
    int res = -9, st = -9;
    NUX_SPLINE *p = nux_pebs_ebs_srf_fit(arc.get(), s.s, g, 1e-6, 1e-6, &res, &st);
    ASSERT_TRUE(p);
    EXPECT_EQ(res, 0);
    EXPECT_EQ(st, 0);
    // Edge states still at zero show that no edge was intersected with the curve.
    EXPECT_EQ(g->est[0] + g->est[1] + g->est[2] + g->est[3], 0); // no walk
    double lo, hi;
    // A plane maps (u, v) linearly, so the image has the same parameter as the curve at each
    // point. That permits the exact comparison and the tight bound.
    EXPECT_LT(bsxbi_test_dev(p, arc.get(), s.s, &lo, &hi, true), 1e-10);
    EXPECT_DOUBLE_EQ(lo, 0.0);
    EXPECT_DOUBLE_EQ(hi, 2.0);
    nux_db_bs_loop(&p);
    nux_db_bsxbi(0, &g);
}

TEST_F(NuxBsxbi, CurveOffTheSurfaceAtItsStartIsRefused)
{
    nuxrmatest::FourSurfaces fs;
    NUX_SURFACE *wavy = fs.wav.s;
    // A cubic on surface points, lifted 2e-6 off along z.
    std::vector<double> pts;
    // The end knots are tripled, so the cubic starts at its first control point, 2e-6 above the
    // surface. That is beyond the tolerance of 1e-6 and within the later 1e-5.
    for (int i = 0; i <= 3; ++i) {
        double P[3];
        nux_eval2_0(0.3 + 0.2 * i, 0.5, wavy, P);
        pts.insert(pts.end(), {P[0], P[1], P[2] + 2e-6});
    }
    nuxtest::Spline c(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, pts, 3, false));
    NUX_BSXBI *g = nux_bld_bsxbi(wavy);
    int res = 5, st = 0;
    EXPECT_FALSE(nux_pebs_ebs_srf_fit(c.get(), wavy, g, 0.0, 1e-6, &res, &st));
    EXPECT_EQ(res, -1);
    nux_db_bsxbi(0, &g);
    st = 0;
    // This call takes no grid from the caller, and it reports the refusal through a null result
    // and a nonzero st.
    EXPECT_FALSE(nux_ebs_to_pebs(c.get(), wavy, 0.0, 1e-6, &st));
    EXPECT_NE(st, 0);
    // Within tol_a the same curve is taken.
    st = 0;
    NUX_SPLINE *p = nux_ebs_to_pebs(c.get(), wavy, 1e-5, 1e-5, &st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(p);
    nux_db_bs_loop(&p);
}

NUX_SPLINE *bsxbi_test_cubic(const std::vector<double> &P)
{
    // P holds four control points of three coordinates each. The curve starts at the first, ends
    // at the last and runs from 0 to 2.
    return nuxtest::make_spline(3, {0, 0, 0, 2, 2, 2}, P, 3, false);
}

// Pieces of a curve on the surface pulled back span by span: the image
// follows the curve over its whole range and comes back as one spline.
TEST_F(NuxBsxbi, CurveAcrossSpansGivesOneSplineOverItsRange)
{
    nuxrmatest::FourSurfaces fs;
    NUX_SURFACE *wavy = fs.wav.s;
    nuxtest::HeldSrf flat(bsxbi_test_flat());
    double K[3];
    nux_eval2_0(1.0, 1.0, flat.s, K); // x of the knot line u = 1
    // x runs a, b, b, a: its top (2a + 6b) / 8 sits on the knot line.
    const double a = 0.3, b = (8.0 * K[0] - 2.0 * a) / 6.0;
    NUX_SPLINE *iso = nux_bs_srf_v(0.5, wavy, nullptr);
    ASSERT_TRUE(iso);
    struct Case {
        const char *what;
        NUX_SURFACE *s;
        NUX_SPLINE *ebs;
        double umax; // the (u, v) image stays at or below this u
    };
    // Each curve is handed over to a holder in the loop below, which frees it, so none may appear
    // in two cases.
    std::vector<Case> cases = {
        {"three u spans", flat.s, bsxbi_test_cubic({0.3, 0.8, 0, 2.0, 1.2, 0, 3.2, 0.6, 0, 4.7, 1.0, 0}), 3.0},
        {"two spans each way", flat.s, bsxbi_test_cubic({0.4, 0.3, 0, 1.8, 2.0, 0, 2.6, 2.6, 0, 4.6, 4.4, 0}), 3.0},
        {"touches the knot line u = 1", flat.s, bsxbi_test_cubic({a, 0.5, 0, b, 1.5, 0, b, 2.5, 0, a, 3.5, 0}),
         1.0 + 1e-6},
        {"iso line over three spans of a wavy bicubic", wavy, iso, 3.0},
    };
    for (const Case &c : cases) {
        nuxtest::Spline ebs(c.ebs);
        int st = -9;
        NUX_SPLINE *p = nux_ebs_to_pebs(ebs.get(), c.s, 1e-7, 1e-7, &st);
        ASSERT_TRUE(p) << c.what;
        EXPECT_EQ(st, 0) << c.what;
        // A ring of one: the pieces from the separate spans were joined into a single spline.
        EXPECT_EQ(p->next, p) << c.what;
        double lo, hi;
        EXPECT_LT(bsxbi_test_dev(p, ebs.get(), c.s, &lo, &hi), 1e-6) << c.what;
        EXPECT_NEAR(lo, *ebs->node0->t, 1e-12) << c.what;
        EXPECT_NEAR(hi, *ebs->noden->t, 1e-12) << c.what;
        // Distance alone would not notice an image straying into the next span; for the touching
        // curve this bound holds u at 1 within 1e-6.
        for (int k = 0; k <= 50; ++k) {
            double uv[2];
            nux_eval1_0(lo + (hi - lo) * k / 50.0, p, uv);
            EXPECT_LE(uv[0], c.umax) << c.what;
        }
        nux_db_bs_loop(&p);
    }
}

TEST_F(NuxBsxbi, ArcAcrossACylinderSeamContinuesOnTheOtherSide)
{
    const double C[3] = {0.2, 0.1, -0.3}, A1[3] = {0.2, 0.1, 3.0};
    int st = 0;
    nuxtest::HeldSrf cyl(nux_srf_cyl(C, A1, 0.8, &st));
    ASSERT_TRUE(cyl.s);
    double d[4];
    // The domain is used as u-min, v-min, u-max, v-max.
    nuxtest::srf_domain(cyl.s, d);
    // The arc starts a quarter of the u range before u-max, passes through the seam at u-min and
    // ends a quarter beyond it, all at the middle v.
    const double v = 0.5 * (d[1] + d[3]), w = 0.25 * (d[2] - d[0]);
    double P0[3], P1[3], P2[3];
    nux_eval2_0(d[2] - w, v, cyl.s, P0);
    nux_eval2_0(d[0], v, cyl.s, P1);
    nux_eval2_0(d[0] + w, v, cyl.s, P2);
    int err = 0;
    nuxtest::Spline arc(nux_bs_carc_3pt(P0, P1, P2, 3, &err));
    ASSERT_TRUE(arc);
    st = -9;
    NUX_SPLINE *p = nux_ebs_to_pebs(arc.get(), cyl.s, 1e-7, 1e-7, &st);
    ASSERT_TRUE(p);
    EXPECT_EQ(st, 0);
    double lo, hi;
    EXPECT_LT(bsxbi_test_dev(p, arc.get(), cyl.s, &lo, &hi), 1e-6);
    EXPECT_NEAR(lo, *arc->node0->t, 1e-12);
    EXPECT_NEAR(hi, *arc->noden->t, 1e-12);
    // Starts near u-max, ends near u-min: the walk went across the seam.
    double uv0[2], uv1[2];
    nux_eval1_0(*p->node0->t, p, uv0);
    NUX_SPLINE *last = p->prev ? p->prev : p;
    nux_eval1_0(*last->noden->t, last, uv1);
    // Going on past u-max without a jump would end at d[2] + w; the expected end is d[0] + w,
    // inside the surface's own range.
    EXPECT_NEAR(uv0[0], d[2] - w, 1e-6);
    EXPECT_NEAR(uv1[0], d[0] + w, 1e-6);
    EXPECT_NEAR(uv0[1], v, 1e-6);
    EXPECT_NE(p->next, p); // two pieces: the seam cannot be joined over
    nux_db_bs_loop(&p);
}

TEST_F(NuxBsxbi, NextSpanFollowsTheDirectionAcrossSidesAndCorners)
{
    nuxtest::HeldSrf s(bsxbi_test_flat());
    NUX_BSXBI *g = nux_bld_bsxbi(s.s);
    ASSERT_TRUE(g);
    // The middle span has a neighbour on each of its four sides, so any side or corner can be
    // crossed from it.
    NUX_BSXBI *mid = g->unext->vnext; // [1, 2] x [1, 2]
    struct Case {
        const char *what;
        double u, v;     // where the curve is at t = 1
        double dx, dy, dz; // its direction there
        NUX_BSXBI *want;
        int flag;
    };
    const std::vector<Case> cases = {
        {"inside", 1.5, 1.5, 1, 0.3, 0, mid, 0},
        {"across u-max", 2.0, 1.5, 1, 0.2, 0, mid->unext, 0},
        {"across v-min", 1.5, 1.0, 0.1, -1, 0, mid->vprev, 0},
        {"back across u-min", 1.0, 1.4, -1, 0.1, 0, mid->uprev, 0},
        {"across the u-max, v-max corner", 2.0, 2.0, 1, 1, 0, mid->unext->vnext, 0},
        {"near u-max, not yet out", 1.95, 1.5, 1, 0.2, 0, mid, 1},
        {"leaving the surface's u-max side", 3.0, 1.5, 1, 0, 0, nullptr, 1},
        {"steep to the surface near a side", 1.95, 1.5, 0.05, 0, 1, nullptr, -1},
    };
    // Each line is straight over [0, 2] with X at its middle, so at t = 1 it is at (u, v) and
    // moves along (dx, dy, dz).
    for (const Case &c : cases) {
        double X[3];
        nux_eval2_0(c.u, c.v, s.s, X);
        nuxtest::Spline line(nuxtest::make_spline(
            1, {0, 2}, {X[0] - c.dx, X[1] - c.dy, X[2] - c.dz, X[0] + c.dx, X[1] + c.dy, X[2] + c.dz}, 3, false));
        // Looks a little way back along the direction to get the span being left. At u = 2 with dx
        // = 1 it searches at 1.999 and finds [1, 2] rather than the span beyond.
        NUX_BSXBI *from = nux_bsxbi_find(g, c.u - 1e-3 * c.dx, c.v - 1e-3 * c.dy);
        if (c.u >= 3.0)
            from = nux_bsxbi_find(g, 2.9, c.v);
        // Rings stay stored on the grid, so those of the previous line must go before the next one
        // is tried. Mode 1 keeps the records, so from and mid remain valid.
        nux_db_bsxbi(1, &g);
        int flag = -5, st = 0;
        NUX_BSXBI *r = nux_bsxbi_next_span(from, s.s, line.get(), 1e-7, 1.0, c.u, c.v, &flag, &st);
        EXPECT_EQ(st, 0) << c.what;
        if (c.flag < 0) {
            EXPECT_FALSE(r) << c.what;
            continue;
        }
        // A null want with flag 1 means there is no span beyond the surface's side and the walk
        // stays where it was.
        EXPECT_EQ(r, c.want ? c.want : from) << c.what;
        EXPECT_EQ(flag, c.flag) << c.what;
    }
    nux_db_bsxbi(0, &g);
}

} // namespace
