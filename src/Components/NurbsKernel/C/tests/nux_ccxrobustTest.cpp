// Curve/curve intersection within a tolerance on the awkward pairs a
// stroke set throws at it: circles touching from inside and outside,
// closed curves crossing right at their seam, and splines with tiny or
// repeated-knot spans at a crossing.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <cmath>
#include <string>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/intersect/nux_ccx.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "nux_ccxTestUtil.h"

namespace {

struct CcxRobust : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Full circle of four rational quadratic arcs over [0, 4], its seam at
// angle a0 (degrees); ctype 3 sends it down the circle road, 0 down the
// general spline road.
NUX_SPLINE *ccxrobust_circle(double cx, double cy, double r, double a0, int ctype)
{
    const double w = std::sqrt(0.5);
    const double d2r = std::acos(-1.0) / 180.0;
    std::vector<double> p;
    for (int i = 0; i <= 8; ++i) {
        const double a = (a0 + 45.0 * i) * d2r;
        const double rr = (i % 2) ? r * std::sqrt(2.0) : r;
        const double wi = (i % 2) ? w : 1.0;
        p.push_back(cx + rr * std::cos(a));
        p.push_back(cy + rr * std::sin(a));
        p.push_back(wi);
    }
    NUX_SPLINE *c = nuxtest::make_spline(2, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, p, 2, true);
    c->ctype = ctype;
    return c;
}

// Clamped uniform cubic over [0, n] through the given 2D points.
NUX_SPLINE *ccxrobust_cubic(const std::vector<double> &pts)
{
    const int n = (int)pts.size() / 2 - 3;
    std::vector<double> k = {0, 0};
    for (int i = 0; i <= n; ++i)
        k.push_back(i);
    k.push_back(n);
    k.push_back(n);
    return nuxtest::make_spline(3, k, pts, 2, false);
}

NUX_SPLINE *ccxrobust_line(double x0, double y0, double x1, double y1)
{
    return nuxtest::make_spline(1, {0, 1}, {x0, y0, x1, y1}, 2, false);
}

// Runs the tolerance road with both cleanings; optionally marks either
// curve closed first.
struct CcxRobustRun : nuxtest::XccPair {
    int status = -1;
    CcxRobustRun(NUX_SPLINE *p, NUX_SPLINE *q, double eps, bool closedA = false, bool closedB = false)
        : nuxtest::XccPair(p, q, eps)
    {
        if (closedA)
            nux_set_form_crv_value(a.get(), 1);
        if (closedB)
            nux_set_form_crv_value(b.get(), 1);
        nux_x_crv_crv_eps(h, &status);
        nux_clean_Hcc_eps1(h);
        int st = 0;
        nux_clean_Hcc_eps2(h, &st);
    }
    // Every record on its curves and within eps.
    void check(const char *name) const
    {
        for (NUX_CCXD_EPS *r : recs()) {
            double X[3] = {0, 0, 0}, Y[3] = {0, 0, 0};
            nux_eval_bs_0(r->s, P(), X);
            nux_eval_bs_0(r->t, Q(), Y);
            EXPECT_LT(nuxtest::dist(X, r->A, 2), 1e-8) << name << " s " << r->s;
            EXPECT_LT(nuxtest::dist(Y, r->B, 2), 1e-8) << name << " t " << r->t;
            EXPECT_LE(r->dist, h->eps + NUX_tol_dist) << name;
        }
    }
    // Records whose point on crvA lies within tol of (x, y).
    int near(double x, double y, double tol) const
    {
        int n = 0;
        for (NUX_CCXD_EPS *r : recs())
            n += std::hypot(r->A[0] - x, r->A[1] - y) < tol ? 1 : 0;
        return n;
    }
};

// Tangent circles: one contact record, at the contact, with the gap as its
// distance; a gap over eps gives nothing. Seams are placed away from the
// contact and on it, both roads.
TEST_F(CcxRobust, TouchingCircles)
{
    struct Case {
        const char *name;
        double cx, cy, r; // second circle; the first is the unit circle
        double gap;       // distance between the circles at the contact
        double px, py;    // contact on the unit circle
        int recs;
    } cases[] = {
        {"outside", 2.0, 0.0, 1.0, 0.0, 1, 0, 1},
        {"outside, gap eps/2", 2.05, 0.0, 1.0, 0.05, 1, 0, 1},
        {"outside, gap 2 eps", 2.2, 0.0, 1.0, 0.2, 1, 0, 0},
        {"inside", 0.5, 0.0, 0.5, 0.0, 1, 0, 1},
        {"inside, gap eps/2", 0.45, 0.0, 0.5, 0.05, 1, 0, 1},
        {"inside, gap 2 eps", 0.3, 0.0, 0.5, 0.2, 1, 0, 0},
        {"inside, large radius", 0.0, -0.5, 1.5, 0.0, 0, 1, 1},
        {"outside, diagonal", 1.6, 1.2, 1.0, 0.0, 0.8, 0.6, 1},
    };
    for (const Case &c : cases) {
        for (int ctype : {3, 0}) {
            for (double seam : {0.0, 30.0, 180.0}) {
                CcxRobustRun X(ccxrobust_circle(0, 0, 1, seam, ctype), ccxrobust_circle(c.cx, c.cy, c.r, seam + 90, ctype),
                               0.1, true, true);
                const std::string name = std::string(c.name) + " ctype " + std::to_string(ctype) + " seam " +
                                         std::to_string((int)seam);
                EXPECT_EQ(X.status, 0) << name;
                X.check(name.c_str());
                const auto v = X.recs();
                if (!c.recs) {
                    EXPECT_TRUE(v.empty()) << name;
                    continue;
                }
                // One contact: the closest record sits at it with the gap as
                // its distance; records at span ends inside the stretch
                // where the circles stay within eps may join it, linked to
                // their neighbours and near the contact.
                ASSERT_FALSE(v.empty()) << name;
                // Never two records for the contact itself.
                EXPECT_EQ(X.near(c.px, c.py, 0.02), 1) << name;
                double dmin = HUGE_VAL;
                for (NUX_CCXD_EPS *r : v) {
                    dmin = std::fmin(dmin, r->dist);
                    EXPECT_LT(std::hypot(r->A[0] - c.px, r->A[1] - c.py), 1.0) << name;
                }
                EXPECT_NEAR(dmin, c.gap, 1e-6) << name;
                if (v.size() > 1) {
                    for (NUX_CCXD_EPS *r : v)
                        EXPECT_TRUE(r->from == 0 || r->to == 0) << name << " s " << r->s;
                }
            }
        }
    }
}

// Closed curves crossing right at a seam: each crossing once, not once per
// end of the closed parameter range.
TEST_F(CcxRobust, ClosedCurvesCrossingAtTheSeam)
{
    struct Case {
        const char *name;
        double a0;             // seam angle of the unit circle
        double cx, cy, r, b0;  // second circle and its seam (r 0: the line y = x - 1)
        std::vector<double> xs; // crossings (x, y) on the unit circle
    } cases[] = {
        {"line through the seam", 0, 0, 0, 0, 0, {1, 0, 0, -1}},
        {"line, seam elsewhere", 45, 0, 0, 0, 0, {1, 0, 0, -1}},
        {"line through the seam at the end", 270, 0, 0, 0, 0, {1, 0, 0, -1}},
        {"circles, both seams on a crossing", 0, 1, 1, 1, 270, {1, 0, 0, 1}},
        {"circles, one seam on each crossing", 0, 1, 1, 1, 180, {1, 0, 0, 1}},
        {"circles, seams apart", 200, 1, 1, 1, 45, {1, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        for (int ctype : {3, 0}) {
            const bool line = c.r == 0;
            NUX_SPLINE *other = line ? ccxrobust_line(-1, -2, 3, 2) : ccxrobust_circle(c.cx, c.cy, c.r, c.b0, ctype);
            if (line)
                other->ctype = 1;
            CcxRobustRun X(ccxrobust_circle(0, 0, 1, c.a0, ctype), other, 0.1, true, !line);
            const std::string name = std::string(c.name) + " ctype " + std::to_string(ctype);
            EXPECT_EQ(X.status, 0) << name;
            X.check(name.c_str());
            EXPECT_EQ(X.recs().size(), c.xs.size() / 2) << name;
            for (size_t i = 0; i < c.xs.size(); i += 2)
                EXPECT_EQ(X.near(c.xs[i], c.xs[i + 1], 1e-6), 1) << name << " at " << c.xs[i] << ", " << c.xs[i + 1];
            for (NUX_CCXD_EPS *r : X.recs())
                EXPECT_LT(r->dist, NUX_tol_dist) << name;
        }
    }
}

// Knots inserted at and right beside a crossing (a tiny span, a double and
// a full-multiplicity knot) leave the shape alone, so the records must be
// those of the plain spline, in either order of the pair.
TEST_F(CcxRobust, TinyAndRepeatedKnotSpans)
{
    const std::vector<double> wave = {0, 0, 1, 1, 2, -1, 3, 1, 4, -1, 5, 0};
    // y = 0.1 x - 0.25 crosses the wave several times at a shallow angle.
    auto line = [] { return ccxrobust_line(-1, -0.35, 6, 0.35); };
    std::vector<double> base; // crossings' s on the plain wave
    {
        CcxRobustRun X(ccxrobust_cubic(wave), line(), 0.1);
        ASSERT_EQ(X.status, 0);
        for (NUX_CCXD_EPS *r : X.recs()) {
            ASSERT_LT(r->dist, NUX_tol_dist);
            base.push_back(r->s);
        }
    }
    ASSERT_GE(base.size(), 3u);
    struct Case {
        const char *name;
        double off; // knots go in at s + off for each crossing s
        int mult;
        double off2; // a second knot beside it (0: none)
    } cases[] = {
        {"tiny span around each crossing", -1e-6, 1, 2e-6},
        {"tiny span ending at each crossing", 0, 1, -1e-7},
        {"double knot at each crossing", 0, 2, 0},
        {"triple knot at each crossing", 0, 3, 0},
        {"triple knot beside each crossing", 1e-5, 3, 0},
    };
    for (const Case &c : cases) {
        NUX_SPLINE *p = ccxrobust_cubic(wave);
        for (double s : base) {
            nux_bs_add_kn(s + c.off, c.mult, p);
            if (c.off2 != 0)
                nux_bs_add_kn(s + c.off2, 1, p);
        }
        for (int swap = 0; swap < 2; ++swap) {
            NUX_SPLINE *q = static_cast<NUX_SPLINE *>(nux_copy(p));
            CcxRobustRun X(swap ? line() : q, swap ? q : line(), 0.1);
            const std::string name = std::string(c.name) + (swap ? " (swapped)" : "");
            EXPECT_EQ(X.status, 0) << name;
            X.check(name.c_str());
            // Exactly one record per crossing, beside it: span-end records
            // of a knot within eps of the crossing are the same contact.
            std::vector<double> got;
            for (NUX_CCXD_EPS *r : X.recs()) {
                got.push_back(swap ? r->t : r->s);
                EXPECT_LT(r->dist, 1e-4) << name;
            }
            for (double s : base) {
                int n = 0;
                for (double g : got)
                    n += std::fabs(g - s) < 1e-4 ? 1 : 0;
                EXPECT_EQ(n, 1) << name << " s " << s;
            }
            for (double g : got) {
                bool near = false;
                for (double s : base)
                    near = near || std::fabs(g - s) < 1e-4;
                EXPECT_TRUE(near) << name << " s " << g;
            }
            // ... at the crossing: a knot there holds it exactly, a tiny
            // span beside it at least within the span and the point
            // tolerance.
            EXPECT_EQ(got.size(), base.size()) << name;
            std::sort(got.begin(), got.end());
            const double near_s = c.off == 0 && c.off2 == 0 ? 1e-7 : 1e-5;
            for (size_t i = 0; i < got.size() && i < base.size(); ++i)
                EXPECT_NEAR(got[i], base[i], near_s) << name;
            for (NUX_CCXD_EPS *r : X.recs())
                EXPECT_LT(r->dist, NUX_tol_dist) << name;
        }
        nux_db_bs(&p);
    }
}

// A corner of a C0 cubic (full-multiplicity knot) lying on the other curve:
// one record at the corner, whether the other curve crosses there or only
// touches the corner from one side.
TEST_F(CcxRobust, CrossingAtAKink)
{
    // Two cubic pieces meeting at (2, 1) with a corner.
    auto kinked = [] {
        return nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1, 2, 2, 2},
                                    {0, 0, 0.7, 0.3, 1.3, 0.7, 2, 1, 2.7, 0.7, 3.3, 0.3, 4, 0}, 2, false);
    };
    struct Case {
        const char *name;
        double x0, y0, x1, y1;
        int recs;
    } cases[] = {
        {"line through the corner", 2, 0, 2, 2, 1},
        {"line resting on the corner", 0, 1, 4, 1, 1},
        {"line above the corner by 2 eps", 0, 1.2, 4, 1.2, 0},
    };
    for (const Case &c : cases) {
        CcxRobustRun X(kinked(), ccxrobust_line(c.x0, c.y0, c.x1, c.y1), 0.1);
        EXPECT_EQ(X.status, 0) << c.name;
        X.check(c.name);
        EXPECT_EQ((int)X.recs().size(), c.recs) << c.name;
        if (c.recs) {
            EXPECT_EQ(X.near(2, 1, 1e-6), 1) << c.name;
        }
    }
}

// Local minima of the distance from crvA to crvB below eps/2, found by
// dense sampling of crvA: (s on crvA, distance).
std::vector<std::pair<double, double>> ccxrobust_minima(NUX_SPLINE *P, NUX_SPLINE *Q, double eps)
{
    const double a0 = *P->node0->t, a1 = *P->noden->t, b0 = *Q->node0->t, b1 = *Q->noden->t;
    const int N = 1000, M = 200;
    std::vector<double> d(N + 1);
    for (int i = 0; i <= N; ++i) {
        double X[3] = {0, 0, 0}, Y[3] = {0, 0, 0};
        nux_eval_bs_0(a0 + (a1 - a0) * i / N, P, X);
        d[i] = HUGE_VAL;
        double tq = b0;
        for (int j = 0; j <= M; ++j) {
            nux_eval_bs_0(b0 + (b1 - b0) * j / M, Q, Y);
            if (nuxtest::dist(X, Y, 2) < d[i])
                d[i] = nuxtest::dist(X, Y, 2), tq = b0 + (b1 - b0) * j / M;
        }
        int err = 0;
        if (nux_cls_pt_bs(Q, X, &tq, &err) >= 0) {
            nux_eval_bs_0(tq, Q, Y);
            d[i] = std::fmin(d[i], nuxtest::dist(X, Y, 2));
        }
    }
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i <= N; ++i)
        if ((i == 0 || d[i] < d[i - 1]) && (i == N || d[i] <= d[i + 1]) && d[i] < eps / 2)
            out.push_back({a0 + (a1 - a0) * i / N, d[i]});
    return out;
}

// Near-tangent approaches a little apart from a crossing of the same span
// pair (two pairs from the seeded random run): each approach, like the
// crossing, has a record within eps of it, and only one.
TEST_F(CcxRobust, NearTangentApproachBesideACrossing)
{
    const std::vector<double> cases[][2] = {
        {{2.436936331447214, 3.6551571539603174, 2.8198448638164146, 4.304096931466706, 3.175399332100944,
          4.66033990520864, 3.8863799578687255, 4.68390214807713, 4.268873798899775, 3.9244714771494027,
          4.635353094004681, 2.9473489002415665},
         {3.6519012092612684, 4.78305805940181, 4.32348765255567, 3.9200047281598347, 4.24365463974996,
          3.620335772708272, 3.9604142307557746, 3.344326871674787, 2.9433457359362043, 2.932709347406152,
          1.971428008226252, 2.696927089874444}},
        {{2.8536390643566847, 3.378118683118373, 3.020469091056601, 4.018895506213977, 3.268392607180569,
          4.938806012208013, 3.42527058469529, 5.366319727170668, 4.169847063092011, 5.628168803434171},
         {2.9401541757397354, 4.585167339537293, 3.3569091636137722, 5.358554215764006, 4.142230503436294,
          5.647711812017047, 4.57236482385099, 5.672281196763512, 4.822147436189515, 5.301626199120597,
          4.834770642271004, 4.897521005206118}},
    };
    const double eps = 0.1;
    for (const auto &c : cases) {
        CcxRobustRun X(ccxrobust_cubic(c[0]), ccxrobust_cubic(c[1]), eps);
        EXPECT_EQ(X.status, 0);
        X.check("approach");
        const auto minima = ccxrobust_minima(X.P(), X.Q(), eps);
        const auto v = X.recs();
        for (size_t i = 1; i < v.size(); ++i)
            EXPECT_FALSE(nuxtest::dist(v[i - 1]->A, v[i]->A, 2) < NUX_tol_dist &&
                         nuxtest::dist(v[i - 1]->B, v[i]->B, 2) < NUX_tol_dist)
                << "duplicate at s " << v[i]->s;
        for (const auto &m : minima) {
            double S[3] = {0, 0, 0};
            nux_eval_bs_0(m.first, X.P(), S);
            bool found = false;
            for (NUX_CCXD_EPS *r : X.recs())
                found = found || nuxtest::dist(r->A, S, 2) < eps;
            EXPECT_TRUE(found) << "minimum at s " << m.first << ", distance " << m.second;
        }
    }
}

} // namespace
