// Exact curve/curve intersection through its entry: segments, lines and
// circles, conic spans, and curves of many spans through the span trees
// (against the crossings the tolerance road finds).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/intersect/nux_ccx.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_xconic.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "nux_ccxTestUtil.h"

namespace {

// Runs the curve/curve intersection entry on small shapes whose crossings can be worked out by
// hand, then on random cubic strokes checked against the tolerance method. XcRun is the shared
// path: it wraps two splines as curves, runs the entry once on construction and keeps the header,
// so a test only reads the status and the ring of records. Its check evaluates both curves at each
// record's parameters, which catches a right count with wrong parameters. The library is
// initialised before each test, ahead of the first spline being built.
struct XConic : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Full circle as four rational quadratic arcs (ctype circle).
NUX_SPLINE *xconic_circle(double cx, double cy, double r, bool reversed)
{
    // The weight cos 45° bends each three-point span into a true quarter circle. With (1,0),
    // (1,1), (0,1) the middle of the span is (0.25 + 0.5w) / (0.5 + 0.5w) = 0.7071 in x and in y.
    const double w = std::sqrt(0.5);
    const double cs[9][3] = {{1, 0, 1}, {1, 1, w}, {0, 1, 1}, {-1, 1, w}, {-1, 0, 1},
                             {-1, -1, w}, {0, -1, 1}, {1, -1, w}, {1, 0, 1}};
    std::vector<double> pts;
    for (const auto &c : cs) {
        pts.push_back(cx + r * c[0]);
        // Negating y alone mirrors the point list, so the same circle is run clockwise from the
        // same start.
        pts.push_back(cy + (reversed ? -r : r) * c[1]);
        pts.push_back(c[2]);
    }
    NUX_SPLINE *s = nuxtest::make_spline(2, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, pts, 2, true);
    s->ctype = 3;
    return s;
}

// The curves a and b are owned here and h only borrows them. A status starting at -1 shows that a
// 0 was really written by the run.
struct XcRun {
    nuxtest::Curve a, b;
    NUX_CCXH *h;
    int status = -1;
    XcRun(NUX_SPLINE *p, NUX_SPLINE *q) : a(nux_crv_bs(p)), b(nux_crv_bs(q))
    {
        h = nux_bld_ccxh(a.get(), 0, nullptr);
        // The builder is given the first curve only, so the second has to be attached before the
        // intersection runs.
        h->crvB = b.get();
        nux_x_crv_crv(h, &status);
    }
    ~XcRun()
    {
        // Clearing both curve pointers first keeps the header's release away from curves that a
        // and b still own and free after this body.
        h->crvA = h->crvB = nullptr;
        nux_db_ccxh(&h);
    }
    // A copy would hold the same header pointer and free it twice.
    XcRun(const XcRun &) = delete;
    XcRun &operator=(const XcRun &) = delete;
    std::vector<NUX_CCXD *> recs() const { return nuxtest::ring_vec(h->ccxd0); }
    // Every point record lies on both curves.
    void check() const
    {
        for (NUX_CCXD *r : recs()) {
            // Zeroed third coordinates let 2D and 3D curves share one three-coordinate distance.
            double X[3] = {0, 0, 0}, Y[3] = {0, 0, 0};
            nux_eval_bs_0(r->s, a->bs0, X);
            nux_eval_bs_0(r->t, b->bs0, Y);
            EXPECT_LT(nuxtest::dist(X, Y, 3), 1e-6) << r->s << " " << r->t;
        }
    }
};

TEST_F(XConic, SegmentsAndLifts)
{
    {
        XcRun X(nuxtest::make_spline(1, {0, 1}, {0, 0, 0, 2, 2, 0}, 3, false),
                nuxtest::make_spline(1, {0, 1}, {0, 2, 0, 2, 0, 0}, 3, false));
        EXPECT_EQ(X.status, 0);
        ASSERT_EQ(X.recs().size(), 1u);
        EXPECT_NEAR(X.recs()[0]->s, 0.5, 1e-12);
    }
    {
        // The same diagonals 0.01 apart in z cross only when seen from above, so no record may
        // appear.
        XcRun X(nuxtest::make_spline(1, {0, 1}, {0, 0, 0, 2, 2, 0}, 3, false),
                nuxtest::make_spline(1, {0, 1}, {0, 2, 0.01, 2, 0, 0.01}, 3, false));
        EXPECT_EQ(X.recs().size(), 0u);
    }
    {
        // The common stretch is x from 1 to 2, which is s from 0.5 to 1 on the first segment. It
        // comes as two records, with the overlap flag on the first.
        XcRun X(nuxtest::make_spline(1, {0, 1}, {0, 0, 2, 0}, 2, false),
                nuxtest::make_spline(1, {0, 1}, {1, 0, 3, 0}, 2, false));
        const auto v = X.recs();
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[0]->ovl, 1);
        EXPECT_NEAR(v[0]->s, 0.5, 1e-12);
        EXPECT_NEAR(v[1]->s, 1.0, 1e-12);
    }
}

TEST_F(XConic, LinesAndCircles)
{
    struct Case {
        std::vector<double> line;
        // The heights give two crossings at x = ±0.866, one touch at (0, 1) and a miss.
        int n;
    } cases[] = {{{-2, 0.5, 2, 0.5}, 2}, {{-2, 1, 2, 1}, 1}, {{-2, 1.5, 2, 1.5}, 0}};
    for (const Case &c : cases) {
        XcRun X(nuxtest::make_spline(1, {0, 1}, c.line, 2, false), xconic_circle(0, 0, 1, false));
        EXPECT_EQ(X.recs().size(), (size_t)c.n) << c.line[1];
        X.check();
    }
    for (bool rev : {false, true}) {
        // Unit circles with centres 1 apart meet at (0.5, ±0.866), whichever way the second one
        // runs.
        XcRun X(xconic_circle(0, 0, 1, false), xconic_circle(1, 0, 1, rev));
        EXPECT_EQ(X.recs().size(), 2u) << rev;
        X.check();
    }
}

TEST_F(XConic, ConicSpans)
{
    // A parabola span y = 1 - x^2 over [-1, 1] (a conic candidate).
    auto parabola = [] { return nuxtest::make_spline(2, {0, 0, 1, 1}, {-1, 0, 0, 2, 1, 0}, 2, false); };
    {
        // The line meets the parabola where 1 - x^2 = 0.5, at x = ±0.707.
        XcRun X(nuxtest::make_spline(1, {0, 1}, {-2, 0.5, 2, 0.5}, 2, false), parabola());
        EXPECT_EQ(X.status, 0);
        EXPECT_EQ(X.recs().size(), 2u);
        X.check();
    }
    {
        // A cubic span crossing the parabola twice, either way round.
        for (int swap = 0; swap < 2; ++swap) {
            // Evenly spaced control x values make x = 3t - 1.5, so the cubic is y = 0.725 -
            // 0.233x^2 and meets the parabola at x = ±0.599.
            NUX_SPLINE *c = nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, {-1.5, 0.2, -0.5, 0.9, 0.5, 0.9, 1.5, 0.2}, 2,
                                                 false);
            XcRun X(swap ? c : parabola(), swap ? parabola() : c);
            EXPECT_EQ(X.status, 0);
            EXPECT_EQ(X.recs().size(), 2u) << swap;
            X.check();
        }
    }
    {
        // A quadratic span whose ends coincide.
        XcRun X(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 1, 1, 0, 0}, 2, false),
                nuxtest::make_spline(1, {0, 1}, {-1, 0.2, 2, 0.2}, 2, false));
        // The span goes out to (0.5, 0.5) and back on itself. The special-case routine is called
        // directly here because its return value 0 and status 2 are what is tested.
        NUX_SPLINE *P = X.a->bs0, *Q = X.b->bs0;
        NUX_CCXH local{};
        int st = 0;
        EXPECT_EQ(nux_x_bs_bs_spec(P, Q, &local, &st), 0);
        EXPECT_EQ(st, 2);
        // The header lives on the stack, so only its records are freed.
        nux_db_ccxdl(&local.ccxd0);
    }
}

TEST_F(XConic, StrokesThroughSpanTrees)
{
    nuxtest::Rng rng(16);
    size_t total = 0;
    for (int c = 0; c < 6; ++c) {
        std::vector<double> p, q, kp = {0, 0}, kq = {0, 0};
        const int n = 8;
        for (int i = 0; i < n + 3; ++i) {
            // Jitter of at most 0.3 keeps the control x values increasing, so a stroke never turns
            // back, while the wide y range makes the two strokes cross.
            p.push_back(i + rng.uniform(-0.3, 0.3));
            p.push_back(rng.uniform(-2, 2));
            q.push_back(i + rng.uniform(-0.3, 0.3));
            q.push_back(rng.uniform(-2, 2));
        }
        for (int i = 0; i <= n; ++i) {
            kp.push_back(i);
            kq.push_back(i);
        }
        // Together with the two leading zeros this gives each end knot three times: 13 knots for
        // 11 cubic control points.
        kp.push_back(n), kp.push_back(n), kq.push_back(n), kq.push_back(n);
        XcRun X(nuxtest::make_spline(3, kp, p, 2, false), nuxtest::make_spline(3, kq, q, 2, false));
        EXPECT_EQ(X.status, 0);
        X.check();
        // The tolerance road's crossings at the point tolerance.
        NUX_XCC_HEADER *e = nux_bld_ccxh_eps(X.a.get(), X.b.get(), 0.0, nullptr);
        int st = 0;
        nux_x_crv_crv_eps(e, &st);
        nux_clean_Hcc_eps1(e);
        nux_clean_Hcc_eps2(e, &st);
        // The ring is read only after both cleaning passes, because its size is compared with the
        // exact result.
        const auto ev = nuxtest::ring_vec(e->ccxd0);
        const auto xv = X.recs();
        EXPECT_EQ(xv.size(), ev.size()) << c;
        total += xv.size();
        for (NUX_CCXD_EPS *r : ev) {
            bool found = false;
            for (NUX_CCXD *x : xv)
                found = found || std::fabs(x->s - r->s) < 1e-6;
            EXPECT_TRUE(found) << c << " " << r->s;
        }
        nux_db_ccxh_eps(&e);
    }
    // Without this, six pairs that never cross would pass every comparison above.
    EXPECT_GT(total, 6u);
}

} // namespace
