// Closest point and closest normal on splines and curves, checked against
// dense sampling with local refinement, and the engine's pruning, bounds,
// ties and cursor moves.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "nux_splineTestUtil.h"

using namespace nuxtest;

namespace {

class ClosestCurve : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

double d2_at(void *obj, double t, const double *P, int dim)
{
    double Q[4];
    EXPECT_GE(nux_eval1_0(t, obj, Q), 0);
    double s = 0.0;
    for (int k = 0; k < dim; ++k)
        s += (Q[k] - P[k]) * (Q[k] - P[k]);
    return s;
}

// Smallest squared distance from P to the object over [a, b]: the best of
// dense samples, refined by golden sections between its neighbours.
double ref_d2(void *obj, const double *P, int dim, double a, double b, int samples = 3000)
{
    double best = -1.0;
    int bi = 0;
    for (int i = 0; i <= samples; ++i) {
        const double d = d2_at(obj, a + (b - a) * i / samples, P, dim);
        if (best < 0.0 || d < best) {
            best = d;
            bi = i;
        }
    }
    double lo = a + (b - a) * (bi > 0 ? bi - 1 : 0) / samples;
    double hi = a + (b - a) * (bi < samples ? bi + 1 : samples) / samples;
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    for (int it = 0; it < 80; ++it) {
        const double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
        if (d2_at(obj, x1, P, dim) < d2_at(obj, x2, P, dim))
            hi = x2;
        else
            lo = x1;
    }
    const double r = d2_at(obj, 0.5 * (lo + hi), P, dim);
    return r < best ? r : best;
}

// The same over the members of a curve, each on its own domain (the curve
// evaluator may extrapolate a member a little past a joint).
double ref_crv_d2(NUX_CURVE *crv, const double *P, int dim)
{
    double best = -1.0;
    NUX_SPLINE *s = crv->bs0;
    for (int i = 0; i < crv->nbs; ++i, s = s->next) {
        const double d = ref_d2(s, P, dim, *s->node0->t, *s->noden->t, 400);
        if (best < 0.0 || d < best)
            best = d;
    }
    return best;
}

// Full unit circle about (cx, cy), four quarter arcs with double knots.
NUX_SPLINE *circle(double cx = 0.0, double cy = 0.0)
{
    const double w = std::sqrt(0.5);
    std::vector<double> pts = {1, 0, 1,  1, 1, w,  0, 1, 1,  -1, 1, w,  -1, 0, 1,
                               -1, -1, w, 0, -1, 1, 1, -1, w, 1, 0, 1};
    for (size_t i = 0; i < pts.size(); i += 3) {
        pts[i] += cx;
        pts[i + 1] += cy;
    }
    return make_spline(2, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, pts, 2, true);
}

// Records the knots of every span handed to the candidate function.
struct SpanLog {
    std::vector<double> t0, t1;
};

int logging_cb(NUX_SPLINE *pw, void *data, double **)
{
    SpanLog *log = static_cast<SpanLog *>(data);
    log->t0.push_back(*pw->node0->t);
    log->t1.push_back(*pw->noden->t);
    EXPECT_EQ(pw->ctype, NUX_POWER01);
    return -1;
}

// Exact parabola (t, t^2) behind a procedural spline.
int parabola(double t, int nder, NUX_SPLINE *, double **out)
{
    const double v[3][2] = {{t, t * t}, {1, 2 * t}, {0, 2}};
    for (int k = 0; k <= nder; ++k)
        if (out[k])
            for (int i = 0; i < 2; ++i)
                out[k][i] = k < 3 ? v[k][i] : 0.0;
    return 0;
}

} // namespace

// Random polynomial and rational splines against the sampled reference.
TEST_F(ClosestCurve, MatchesSampledReference)
{
    struct Case {
        int m, n, dim;
        bool rational, clamped;
    };
    const Case cases[] = {{3, 1, 2, false, true},  {3, 6, 3, false, true}, {2, 5, 2, true, true},
                          {4, 14, 3, false, false}, {3, 12, 3, true, true}, {1, 7, 2, false, true},
                          {5, 3, 2, true, false}};
    Rng rng(17);
    for (const Case &c : cases) {
        for (int rep = 0; rep < 3; ++rep) {
            const std::vector<double> kn = random_knots(rng, c.m, c.n, c.clamped);
            std::vector<double> pts;
            for (int i = 0; i < c.n + c.m; ++i) {
                for (int k = 0; k < c.dim; ++k)
                    pts.push_back(rng.uniform(-3.0, 3.0));
                if (c.rational)
                    pts.push_back(rng.uniform(0.3, 3.0));
            }
            Spline bs(make_spline(c.m, kn, pts, c.dim, c.rational));
            ASSERT_TRUE(bs);
            double dom[2];
            ASSERT_EQ(nux_domain(bs.get(), dom), 0);
            for (int q = 0; q < 4; ++q) {
                double P[3];
                for (int k = 0; k < c.dim; ++k)
                    P[k] = rng.uniform(-4.0, 4.0);
                double t = -99.0;
                int err = 7;
                ASSERT_EQ(nux_cls_pt_bs(bs.get(), P, &t, &err), 1);
                EXPECT_EQ(err, 0);
                EXPECT_GE(t, dom[0]);
                EXPECT_LE(t, dom[1]);
                const double got = d2_at(bs.get(), t, P, c.dim);
                const double ref = ref_d2(bs.get(), P, c.dim, dom[0], dom[1]);
                EXPECT_LE(got, ref + 1e-9) << "m " << c.m << " n " << c.n << " rep " << rep;
                // The reported distance is that of the reported parameter.
                double d2 = -2.0;
                ASSERT_EQ(nux_cls_bs(bs.get(), nux_cls_pt_cb, nullptr, P, &d2, &t, &err), 1);
                EXPECT_NEAR(d2, d2_at(bs.get(), t, P, c.dim), 1e-12 * (1.0 + d2));
                // The cursor sits on the span holding t.
                EXPECT_LE(*bs->node->t, t);
                EXPECT_GE(*bs->node->next->t, t);
            }
        }
    }
}

// On the rational circle the foot is known exactly: the point on the ray
// from the centre, inside or outside.
TEST_F(ClosestCurve, RationalCircleFeet)
{
    Spline c(circle(1.0, -2.0));
    ASSERT_TRUE(c);
    for (double ang : {0.1, 0.7, 1.5707963267948966, 2.4, 3.3, 4.0, 5.5, 6.2}) {
        for (double r : {0.25, 3.0}) {
            const double P[2] = {1.0 + r * std::cos(ang), -2.0 + r * std::sin(ang)};
            double t = -1.0;
            int err = 1;
            ASSERT_EQ(nux_cls_pt_bs(c.get(), P, &t, &err), 1);
            double Q[2];
            ASSERT_GE(nux_eval1_0(t, c.get(), Q), 0);
            EXPECT_NEAR(Q[0], 1.0 + std::cos(ang), 1e-9) << ang << " " << r;
            EXPECT_NEAR(Q[1], -2.0 + std::sin(ang), 1e-9) << ang << " " << r;
        }
    }
}

// A point on the curve finds itself: its own parameter on a curve without
// self-intersections.
TEST_F(ClosestCurve, PointsOnTheCurve)
{
    Spline bs(make_spline(3, {0, 0, 0, 1, 2, 2, 3, 4, 4, 4},
                          {0, 0, 1, 2, 3, 2, 4, 0, 5, -1, 6, 1, 7, 3, 8, 2}, 2, false));
    ASSERT_TRUE(bs);
    for (double s : {0.0, 0.3, 1.0, 1.7, 2.0, 2.5, 3.999, 4.0}) {
        double P[2];
        ASSERT_GE(nux_eval1_0(s, bs.get(), P), 0);
        double t = -1.0;
        int err = 0;
        ASSERT_EQ(nux_cls_pt_bs(bs.get(), P, &t, &err), 1);
        EXPECT_NEAR(t, s, 1e-7);
        EXPECT_LE(d2_at(bs.get(), t, P, 2), 1e-20);
    }
}

// Segment: the foot inside, an end outside; an end is its exact knot.
TEST_F(ClosestCurve, SegmentAndSpanEnds)
{
    Spline seg(make_spline(1, {2, 6}, {0, 0, 4, 0}, 2, false));
    // Rational so that the class's straight-line shortcut is not taken.
    Spline rseg(make_spline(1, {0.1, 0.7}, {0, 0, 1, 4, 0, 1}, 2, true));
    struct Case {
        double x, y, t_seg;
    };
    const Case cases[] = {{1, 3, 3}, {-2, 1, 2}, {9, -1, 6}, {4, 0, 6}, {0, 0, 2}};
    for (const Case &c : cases) {
        const double P[2] = {c.x, c.y};
        double t = 0.0;
        int err = 0;
        ASSERT_EQ(nux_cls_pt_bs(seg.get(), P, &t, &err), 1);
        EXPECT_NEAR(t, c.t_seg, 1e-12) << c.x << " " << c.y;
        if (c.t_seg == 2.0 || c.t_seg == 6.0) {
            EXPECT_EQ(t, c.t_seg); // ends are the knots themselves
        }
        ASSERT_EQ(nux_cls_pt_bs(rseg.get(), P, &t, &err), 1);
        EXPECT_NEAR(t, 0.1 + 0.6 * (c.t_seg - 2.0) / 4.0, 1e-12);
        if (c.t_seg == 6.0) {
            EXPECT_EQ(t, 0.7); // never past the end knot
        }
    }
    // A corner of a polyline nearest the point: exactly the joint knot.
    Spline poly(make_spline(1, {0, 0.3, 0.9, 1.3}, {0, 0, 1, 0, 1, 1, 2, 1}, 2, false));
    const double corner[2] = {1.5, -0.5};
    double t = 0.0;
    int err = 0;
    ASSERT_EQ(nux_cls_pt_bs(poly.get(), corner, &t, &err), 1);
    EXPECT_EQ(t, 0.3);
}

// Several equally near points: the result is one of them, at that distance.
TEST_F(ClosestCurve, EquidistantFeet)
{
    // Symmetric arch: the two ends are equally far from a point below.
    Spline arch(make_spline(2, {0, 0, 1, 2, 2}, {-1, 0, -1, 2, 1, 2, 1, 0}, 2, false));
    const double P[2] = {0.0, -3.0};
    double t = 0.5;
    int err = 0;
    ASSERT_EQ(nux_cls_pt_bs(arch.get(), P, &t, &err), 1);
    EXPECT_TRUE(t == 0.0 || t == 2.0) << t;
    EXPECT_NEAR(d2_at(arch.get(), t, P, 2), 10.0, 1e-12);
    // The centre of the circle: every point is a foot; any one will do.
    Spline c(circle());
    const double O[2] = {0.0, 0.0};
    double d2 = -2.0;
    ASSERT_EQ(nux_cls_bs(c.get(), nux_cls_pt_cb, nullptr, O, &d2, &t, &err), 1);
    EXPECT_NEAR(d2, 1.0, 1e-12);
    // Inside a symmetric hump, two interior feet at equal distance.
    Spline hump(make_spline(3, {0, 0, 0, 1, 1, 1}, {-2, 0, -1, 3, 1, 3, 2, 0}, 2, false));
    const double H[2] = {0.0, 1.0};
    ASSERT_EQ(nux_cls_pt_bs(hump.get(), H, &t, &err), 1);
    const double ref = ref_d2(hump.get(), H, 2, 0.0, 1.0);
    EXPECT_LE(d2_at(hump.get(), t, H, 2), ref + 1e-9);
}

// A collapsed span (all its control points equal) answers its start.
TEST_F(ClosestCurve, CollapsedSpan)
{
    Spline dot(make_spline(3, {1, 1, 1, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1}, 2, false));
    const double P[2] = {4.0, 5.0};
    double t = 0.0;
    int err = 0;
    ASSERT_EQ(nux_cls_pt_bs(dot.get(), P, &t, &err), 1);
    EXPECT_EQ(t, 1.0);
}

// Spans are visited nearest box first, zero-length spans never, and spans
// whose boxes lie beyond the best distance not at all.
TEST_F(ClosestCurve, SpanPruning)
{
    // Cubic along the x axis, knots 0..12 with a triple knot at 5 and a
    // double one at 9.
    std::vector<double> kn = {0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 6, 7, 8, 9, 9, 10, 11, 12, 12, 12};
    const int m = 3, n = (int)kn.size() - 2 * m + 1;
    std::vector<double> pts;
    for (int i = 0; i < n + m; ++i) {
        pts.push_back(i);
        pts.push_back(std::sin(0.7 * i));
    }
    Spline bs(make_spline(m, kn, pts, 2, false));
    ASSERT_TRUE(bs);
    const int real_spans = nux_n_sp_in_bs(bs.get());
    EXPECT_EQ(real_spans, 12);
    // A far point: every span must be looked at (boxes overlap along x).
    SpanLog all;
    const double far[2] = {6.0, 1000.0};
    double d2 = -2.0, t = 0.0;
    int err = 0;
    ASSERT_EQ(nux_cls_bs(bs.get(), logging_cb, &all, far, &d2, &t, &err), 1);
    for (size_t i = 0; i < all.t0.size(); ++i)
        EXPECT_LT(all.t0[i], all.t1[i]);
    // A point near one end: the far spans are pruned, the first one
    // examined is the nearest box.
    SpanLog near;
    const double P[2] = {0.5, 0.2};
    d2 = -2.0;
    ASSERT_EQ(nux_cls_bs(bs.get(), logging_cb, &near, P, &d2, &t, &err), 1);
    ASSERT_FALSE(near.t0.empty());
    EXPECT_EQ(near.t0[0], 0.0);
    EXPECT_LT(near.t0.size(), (size_t)real_spans);
    for (size_t i = 0; i < near.t0.size(); ++i)
        EXPECT_LT(near.t0[i], near.t1[i]);
    EXPECT_LE(d2_at(bs.get(), t, P, 2), ref_d2(bs.get(), P, 2, 0.0, 12.0) + 1e-9);
}

// Boxes of homogeneous points are taken in real coordinates: boxes of the
// weighted coordinates would lie far off and prune the span that holds the
// closest point.
TEST_F(ClosestCurve, HomogeneousSpansArePrunedByRealBoxes)
{
    // (0, 0) - (10, 0) - (10, 10), the last two points with weight 10.
    Spline bs(make_spline(1, {0, 1, 2}, {0, 0, 1, 10, 0, 10, 10, 10, 10}, 2, true));
    ASSERT_TRUE(bs);
    for (NUX_CNODE *c = bs->node0; c; c = c->next)
        for (int k = 0; k < 2; ++k)
            c->Pw[k] *= c->Pw[2];
    bs->rat = -1;
    const double P[2] = {10.5, 5.0};
    double t = -1.0;
    int err = 1;
    ASSERT_EQ(nux_cls_pt_bs(bs.get(), P, &t, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_NEAR(t, 1.5, 1e-12);
    EXPECT_NEAR(d2_at(bs.get(), t, P, 2), 0.25, 1e-12);
    EXPECT_EQ(*bs->node->t, 1.0); // the second span is current
    // The same with a bound that only the near span can beat.
    double d2 = 1.0;
    ASSERT_EQ(nux_cls_bs(bs.get(), nux_cls_pt_cb, nullptr, P, &d2, &t, &err), 1);
    EXPECT_NEAR(d2, 0.25, 1e-12);
}

// A bound d2 >= 0 accepts only strictly closer points and leaves the
// state alone otherwise.
TEST_F(ClosestCurve, BoundedSearch)
{
    Spline c(circle());
    const double P[2] = {3.0, 0.0}; // nearest point (1, 0), squared distance 4
    struct Case {
        double bound;
        int found;
    };
    const Case cases[] = {{3.9, 0}, {4.5, 1}, {1000.0, 1}, {0.0, 0}};
    for (const Case &k : cases) {
        double d2 = k.bound, t = -7.0;
        int err = 3;
        EXPECT_EQ(nux_cls_bs(c.get(), nux_cls_pt_cb, nullptr, P, &d2, &t, &err), k.found)
            << k.bound;
        EXPECT_EQ(err, 0);
        if (k.found) {
            EXPECT_NEAR(d2, 4.0, 1e-12);
            EXPECT_TRUE(t == 0.0 || t == 4.0) << t;
        } else {
            EXPECT_EQ(d2, k.bound);
            EXPECT_EQ(t, -7.0);
        }
    }
    // A point at exactly the bound distance is not taken.
    Spline seg(make_spline(1, {0, 1}, {0, 0, 2, 0}, 2, false));
    for (double x : {-1.0, 3.0}) {
        const double E[2] = {x, 0.0};
        double d2 = 1.0, t = -7.0;
        int err = 0;
        EXPECT_EQ(nux_cls_bs(seg.get(), nux_cls_pt_cb, nullptr, E, &d2, &t, &err), 0) << x;
        d2 = std::nextafter(1.0, 2.0);
        EXPECT_EQ(nux_cls_bs(seg.get(), nux_cls_pt_cb, nullptr, E, &d2, &t, &err), 1) << x;
        EXPECT_EQ(d2, 1.0);
        EXPECT_EQ(t, x < 0.0 ? 0.0 : 1.0);
    }
    // One span alone obeys the same bound.
    c->node = c->node0;
    double d2 = 3.0, t = -7.0;
    int err = 0;
    EXPECT_EQ(nux_cls_sp(c.get(), nux_cls_pt_cb, nullptr, P, &d2, &t, &err), 0);
    EXPECT_EQ(t, -7.0);
    d2 = 5.0;
    EXPECT_EQ(nux_cls_sp(c.get(), nux_cls_pt_cb, nullptr, P, &d2, &t, &err), 1);
    EXPECT_EQ(t, 0.0);
    EXPECT_NEAR(d2, 4.0, 1e-12);
    // Candidate functions that offer nothing accept nothing.
    auto none = [](NUX_SPLINE *, void *, double **) { return 0; };
    d2 = -2.0;
    EXPECT_EQ(nux_cls_bs(c.get(), none, nullptr, P, &d2, &t, &err), 0);
    EXPECT_EQ(d2, -2.0);
}

// Curves: the curve parameter of the nearest member, which becomes the
// current spline; open and closed rings, many members.
TEST_F(ClosestCurve, CurvesOfSeveralSplines)
{
    Curve crv(nux_bld_crv(2));
    const double w = std::sqrt(0.5);
    const double arcs[4][9] = {{1, 0, 1, 1, 1, w, 0, 1, 1},
                               {0, 1, 1, -1, 1, w, -1, 0, 1},
                               {-1, 0, 1, -1, -1, w, 0, -1, 1},
                               {0, -1, 1, 1, -1, w, 1, 0, 1}};
    for (const auto &a : arcs)
        nux_crv_app_bs(crv.get(), make_spline(2, {0, 0, 1, 1}, std::vector<double>(a, a + 9), 2, true));
    ASSERT_EQ(crv->nbs, 4);
    double dom[2];
    ASSERT_EQ(nux_domain(crv.get(), dom), 0);
    for (double ang : {0.3, 2.0, 3.5, 5.0, 6.0}) {
        const double P[2] = {2.0 * std::cos(ang), 2.0 * std::sin(ang)};
        double t = -1.0;
        int err = 1;
        ASSERT_EQ(nux_cls_pt_crv(crv.get(), P, &t, &err), 1);
        EXPECT_EQ(err, 0);
        double Q[2];
        ASSERT_GE(nux_eval1_0(t, crv.get(), Q), 0);
        EXPECT_NEAR(Q[0], std::cos(ang), 1e-9);
        EXPECT_NEAR(Q[1], std::sin(ang), 1e-9);
        // The member holding the foot is the current spline.
        const int quarter = (int)(ang / 1.5707963267948966);
        NUX_SPLINE *want = crv->bs0;
        for (int i = 0; i < quarter; ++i)
            want = want->next;
        EXPECT_EQ(crv->bs, want);
        EXPECT_GE(t, *want->node0->t);
        EXPECT_LE(t, *want->noden->t);
    }
    // A bound nothing beats leaves the current spline alone.
    NUX_SPLINE *cur = crv->bs;
    const double P[2] = {0.0, 5.0};
    double d2 = 15.0, t = -1.0;
    int err = 0;
    EXPECT_EQ(nux_cls_crv(crv.get(), nux_cls_pt_cb, nullptr, P, &d2, &t, &err), 0);
    EXPECT_EQ(crv->bs, cur);
    EXPECT_EQ(t, -1.0);

    // An open zigzag of twelve segments (more members than fit the fixed
    // working arrays) against the sampled reference.
    Curve zig(nux_bld_crv(3));
    Rng rng(5);
    for (int i = 0; i < 12; ++i)
        nux_crv_app_bs(zig.get(), make_spline(2, {0, 0, 1, 1},
                                              {(double)i, 0.0, 0.0, i + 0.5, (double)(i % 3), 1.0,
                                               i + 1.0, 0.0, 0.0},
                                              3, false));
    ASSERT_EQ(nux_domain(zig.get(), dom), 0);
    for (int q = 0; q < 6; ++q) {
        const double Z[3] = {rng.uniform(-1.0, 13.0), rng.uniform(-1.0, 3.0), rng.uniform(-1.0, 1.0)};
        ASSERT_EQ(nux_cls_pt_crv(zig.get(), Z, &t, &err), 1);
        EXPECT_LE(d2_at(zig.get(), t, Z, 3), ref_crv_d2(zig.get(), Z, 3) + 1e-9);
    }
}

// Closest normal: of the feet of the perpendiculars from Q, the one nearest
// P; nothing when no perpendicular from Q meets the curve.
TEST_F(ClosestCurve, ClosestNormal)
{
    Spline c(circle());
    // Q on the ray at angle a: the feet are the unit vectors u and -u.
    const double a = 0.5, u[2] = {std::cos(a), std::sin(a)}, v[2] = {-u[1], u[0]};
    const double Q[2] = {3.0 * u[0], 3.0 * u[1]};
    struct Case {
        double pu, pv, fu;
    };
    const Case cases[] = {{-2.0, 0.5, -1.0}, {2.0, 1.0, 1.0}, {0.5, -0.4, 1.0}, {-0.6, 0.9, -1.0}};
    for (const Case &k : cases) {
        const double P[2] = {k.pu * u[0] + k.pv * v[0], k.pu * u[1] + k.pv * v[1]};
        double t = -1.0;
        int err = 1;
        ASSERT_EQ(nux_cls_nrm_bs(c.get(), Q, P, &t, &err), 1);
        EXPECT_EQ(err, 0);
        double F[2];
        ASSERT_GE(nux_eval1_0(t, c.get(), F), 0);
        EXPECT_NEAR(F[0], k.fu * u[0], 1e-9);
        EXPECT_NEAR(F[1], k.fu * u[1], 1e-9);
    }
    // Q on the curve: its own foot is among the candidates.
    double S[2];
    ASSERT_GE(nux_eval1_0(1.3, c.get(), S), 0);
    const double Pn[2] = {S[0] * 1.1, S[1] * 1.1};
    double t = -1.0;
    int err = 0;
    ASSERT_EQ(nux_cls_nrm_bs(c.get(), S, Pn, &t, &err), 1);
    EXPECT_NEAR(t, 1.3, 1e-7);
    // No perpendicular from Q meets the segment.
    Spline seg(make_spline(1, {0, 1}, {0, 0, 1, 1, 0, 1}, 2, true));
    const double Qs[2] = {5.0, 1.0}, Ps[2] = {0.5, 0.0};
    t = -1.0;
    EXPECT_EQ(nux_cls_nrm_bs(seg.get(), Qs, Ps, &t, &err), 0);
    EXPECT_EQ(t, -1.0);
    // The same on a curve of two arcs: the far foot of Q wins for P beyond.
    Curve crv(nux_bld_crv(2));
    const double w = std::sqrt(0.5);
    nux_crv_app_bs(crv.get(), make_spline(2, {0, 0, 1, 1}, {1, 0, 1, 1, 1, w, 0, 1, 1}, 2, true));
    nux_crv_app_bs(crv.get(), make_spline(2, {0, 0, 1, 1}, {0, 1, 1, -1, 1, w, -1, 0, 1}, 2, true));
    // Q beyond the upper arc at angle 2: one foot on this half only.
    const double Qc[2] = {3.0 * std::cos(2.0), 3.0 * std::sin(2.0)};
    for (const auto &Pc : {std::vector<double>{5.0, -5.0}, std::vector<double>{-0.1, 0.2}}) {
        t = -1.0;
        ASSERT_EQ(nux_cls_nrm_crv(crv.get(), Qc, Pc.data(), &t, &err), 1);
        double F[2];
        ASSERT_GE(nux_eval1_0(t, crv.get(), F), 0);
        EXPECT_NEAR(F[0], std::cos(2.0), 1e-9);
        EXPECT_NEAR(F[1], std::sin(2.0), 1e-9);
        EXPECT_EQ(crv->bs, crv->bs0->next);
    }
}

// Power-form spans: on [0, 1], and over a spline's own [a, b] with its knots
// and form restored.
TEST_F(ClosestCurve, PowerFormSpans)
{
    Spline bs(make_spline(3, {2, 2, 2, 5, 5, 5}, {0, 0, 1, 2, 3, -1, 4, 1}, 2, false));
    const double P[2] = {1.5, 0.0};
    double tb = 0.0;
    int err = 0;
    ASSERT_EQ(nux_cls_pt_bs(bs.get(), P, &tb, &err), 1);
    bs->node = bs->node0;
    int st = 0;
    NUX_SPLINE *pw = nux_bs_sp_to_pow(bs.get(), nullptr, &st);
    ASSERT_NE(pw, nullptr);
    const int ctype = pw->ctype;
    double t = 0.0;
    ASSERT_EQ(nux_cls_pt_powab(pw, P, &t), 1);
    EXPECT_NEAR(t, tb, 1e-12);
    EXPECT_EQ(pw->ctype, ctype);
    EXPECT_EQ(*pw->node0->t, 2.0);
    EXPECT_EQ(*pw->noden->t, 5.0);
    // The same span on [0, 1].
    pw->ctype = NUX_POWER01;
    double s = -1.0;
    ASSERT_EQ(nux_cls_pt_pow(pw, P, &s), 1);
    EXPECT_NEAR(2.0 + 3.0 * s, tb, 1e-12);
    nux_Bez_ret(&pw);

    // A procedural span answers through its own perpendicular feet: on
    // y = x^2 from (1, 0) the foot solves 2t^3 + t - 1 = 0.
    Spline prc(make_spline(1, {0, 1}, {0, 0, 1, 1}, 2, false));
    NUX_PRC_BS *rec = nux_prc_bs_bld(prc.get(), 1e-3, 1, nullptr, nullptr, parabola, nullptr);
    nux_sub_str_add(&prc->sub_str, rec, NUX_SUB_STR_PRC_BS, (int)sizeof(NUX_PRC_BS), 1);
    const int pc = prc->ctype;
    const double R[2] = {1.0, 0.0};
    ASSERT_EQ(nux_cls_pt_powab(prc.get(), R, &t), 1);
    EXPECT_NEAR(2.0 * t * t * t + t - 1.0, 0.0, 1e-6);
    EXPECT_EQ(prc->ctype, pc);
}

// The spline class's closest-point slot and the curve class's, for shapes
// other than straight lines.
TEST_F(ClosestCurve, ClassSlots)
{
    Spline c(circle());
    const double P[2] = {-2.0, -2.0};
    double t = -1.0;
    ASSERT_EQ(nux_close_point(c.get(), P, &t), 0);
    double Q[2];
    ASSERT_GE(nux_eval1_0(t, c.get(), Q), 0);
    EXPECT_NEAR(Q[0], -std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(Q[1], -std::sqrt(0.5), 1e-9);

    Curve crv(nux_bld_crv(2));
    nux_crv_app_bs(crv.get(), make_spline(2, {0, 0, 1, 1}, {0, 0, 1, 2, 2, 0}, 2, false));
    nux_crv_app_bs(crv.get(), make_spline(2, {0, 0, 1, 1}, {2, 0, 3, -2, 4, 0}, 2, false));
    const double R[2] = {3.0, -3.0};
    ASSERT_EQ(nux_close_point(crv.get(), R, &t), 0);
    double dom[2];
    ASSERT_EQ(nux_domain(crv.get(), dom), 0);
    EXPECT_LE(d2_at(crv.get(), t, R, 2), ref_crv_d2(crv.get(), R, 2) + 1e-9);
    EXPECT_GT(t, 1.0);
}

// Many points searched on one spline through a context find the foot the
// search of each point alone finds: points along the curve at varying
// offsets (in the order a stroke gives them), at span joints, on the
// curve, far off and repeated, on open, closed, rational, high-degree,
// collapsed-span and procedural splines.
TEST_F(ClosestCurve, AContextAnswersAsTheSearchOfEachPoint)
{
    struct Case {
        const char *what;
        int m, n, dim;
        bool rational, clamped;
    };
    const Case cases[] = {{"cubic, one span", 3, 1, 2, false, true},   {"cubic, 20 spans", 3, 20, 2, false, true},
                          {"cubic in 3D", 3, 12, 3, false, true},       {"rational quadratic", 2, 9, 2, true, true},
                          {"unclamped quartic", 4, 14, 3, false, false}, {"polyline", 1, 7, 2, false, true},
                          {"rational quintic", 5, 4, 2, true, false}};
    Rng rng(2027);
    std::deque<Spline> splines;
    std::vector<std::string> names;
    for (const Case &c : cases) {
        const std::vector<double> kn = random_knots(rng, c.m, c.n, c.clamped);
        std::vector<double> pts;
        for (int i = 0; i < c.n + c.m; ++i) {
            // A wavy run along x, so that boxes overlap as a stroke's do.
            pts.push_back(i + rng.uniform(-0.4, 0.4));
            pts.push_back(std::sin(0.9 * i) + rng.uniform(-0.5, 0.5));
            if (c.dim == 3)
                pts.push_back(rng.uniform(-0.3, 0.3));
            if (c.rational)
                pts.push_back(rng.uniform(0.4, 2.5));
        }
        splines.emplace_back(make_spline(c.m, kn, pts, c.dim, c.rational));
        names.push_back(c.what);
    }
    splines.emplace_back(circle(0.5, -0.25));
    names.push_back("closed circle");
    splines.emplace_back(make_spline(3, {0, 0, 0, 1, 1, 1, 2, 3, 3, 3},
                                     {0, 0, 1, 1, 2, 0, 2, 0, 2, 0, 3, 1, 4, 0, 5, 1}, 2, false));
    names.push_back("triple knot");
    {
        Spline &prc = splines.emplace_back(make_spline(1, {0, 1}, {0, 0, 1, 1}, 2, false));
        NUX_PRC_BS *rec = nux_prc_bs_bld(prc.get(), 1e-3, 1, nullptr, nullptr, parabola, nullptr);
        nux_sub_str_add(&prc->sub_str, rec, NUX_SUB_STR_PRC_BS, (int)sizeof(NUX_PRC_BS), 1);
        names.push_back("procedural parabola");
    }
    for (size_t c = 0; c < splines.size(); ++c) {
        SCOPED_TRACE(names[c]);
        NUX_SPLINE *bs = splines[c].get();
        ASSERT_TRUE(bs);
        const int dim = bs->dim;
        double dom[2];
        ASSERT_EQ(nux_domain(bs, dom), 0);
        std::vector<std::vector<double>> queries;
        for (int i = 0; i <= 300; ++i) {
            // Along the curve, off it by up to a unit or so either way.
            const double t = dom[0] + (dom[1] - dom[0]) * i / 300.0;
            double Q[4] = {0, 0, 0, 0}, D[4] = {0, 0, 0, 0};
            ASSERT_GE(nux_eval1_1(t, bs, Q, D), 0);
            const double off = i % 7 == 0 ? 0.0 : rng.uniform(-1.5, 1.5);
            const double len = std::hypot(D[0], D[1]) > 0.0 ? std::hypot(D[0], D[1]) : 1.0;
            std::vector<double> P(Q, Q + dim);
            P[0] += -D[1] / len * off;
            P[1] += D[0] / len * off;
            queries.push_back(P);
        }
        NUX_CNODE *nd = bs->node0;
        for (int i = 0; nd && i < 40; ++i, nd = nd->next) {
            double Q[4] = {0, 0, 0, 0};
            ASSERT_GE(nux_eval1_0(*nd->t < dom[0] ? dom[0] : *nd->t > dom[1] ? dom[1] : *nd->t, bs, Q), 0);
            queries.emplace_back(Q, Q + dim);
            if (nd == bs->noden)
                break;
        }
        for (int i = 0; i < 40; ++i) {
            std::vector<double> P(dim);
            for (int k = 0; k < dim; ++k)
                P[k] = rng.uniform(-20.0, 30.0);
            queries.push_back(P);
            queries.push_back(P);
        }
        NUX_CLS_BS_CTX *ctx = nux_cls_bs_ctx_make(bs);
        ASSERT_NE(ctx, nullptr);
        for (size_t q = 0; q < queries.size(); ++q) {
            const double *P = queries[q].data();
            double t = -99.0, got = -99.0;
            int err = 7, gotErr = 7;
            const int want = nux_cls_pt_bs(bs, P, &t, &err);
            ASSERT_EQ(nux_cls_pt_bs_at(ctx, P, &got, &gotErr), want) << "query " << q;
            if (!want)
                continue;
            EXPECT_EQ(gotErr, err);
            // The same foot; on a closed spline the seam has two parameters.
            double A[4] = {0, 0, 0, 0}, B[4] = {0, 0, 0, 0};
            ASSERT_GE(nux_eval1_0(t, bs, A), 0);
            ASSERT_GE(nux_eval1_0(got, bs, B), 0);
            EXPECT_LE(dist(A, B, dim), 1e-9) << "query " << q << " at " << got << " for " << t;
            EXPECT_NEAR(d2_at(bs, got, P, dim), d2_at(bs, t, P, dim), 1e-12) << "query " << q;
        }
        nux_cls_bs_ctx_free(&ctx);
        EXPECT_EQ(ctx, nullptr);
    }
    EXPECT_EQ(nux_cls_bs_ctx_make(nullptr), nullptr);
    nux_cls_bs_ctx_free(nullptr);
}
