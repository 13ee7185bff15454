// Curve/curve intersection within a tolerance through its entry: the
// entry's rules, the span-tree road over multi-span curves (against
// OpenCASCADE's curve extrema and dense sampling), overlaps, and the
// coincidence tests built on it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/intersect/nux_ccx.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "nux_ccxTestUtil.h"

#ifdef KR_HAVE_OCCT_ALGO
#include <GeomAPI_ExtremaCurveCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>
#endif

namespace {

struct CcxTree : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Clamped uniform cubic of n spans over [0, n] through the given points.
NUX_SPLINE *ccxtree_cubic(const std::vector<double> &pts, int dim = 2)
{
    const int n = (int)pts.size() / dim - 3;
    std::vector<double> k = {0, 0};
    for (int i = 0; i <= n; ++i)
        k.push_back(i);
    k.push_back(n);
    k.push_back(n);
    return nuxtest::make_spline(3, k, pts, dim, false);
}

// A wavy stroke of n spans across the canvas.
std::vector<double> ccxtree_stroke(nuxtest::Rng &r, int n, double x0, double y0, double dx, double dy)
{
    std::vector<double> p;
    for (int i = 0; i < n + 3; ++i) {
        p.push_back(x0 + dx * i + r.uniform(-0.4, 0.4) * std::fabs(dy + dx));
        p.push_back(y0 + dy * i + r.uniform(-0.4, 0.4) * std::fabs(dy + dx));
    }
    return p;
}

struct CcxRun : nuxtest::XccPair {
    int status = -1;
    CcxRun(NUX_SPLINE *p, NUX_SPLINE *q, double eps, bool clean = true) : nuxtest::XccPair(p, q, eps)
    {
        nux_x_crv_crv_eps(h, &status);
        if (clean) {
            nux_clean_Hcc_eps1(h);
            int st = 0;
            nux_clean_Hcc_eps2(h, &st);
        }
    }
    // Records on their curves, within eps, ascending, no duplicates.
    void check() const
    {
        const auto v = recs();
        for (size_t i = 0; i < v.size(); ++i) {
            double X[3] = {0, 0, 0}, Y[3] = {0, 0, 0};
            nux_eval_bs_0(v[i]->s, P(), X);
            nux_eval_bs_0(v[i]->t, Q(), Y);
            EXPECT_LT(nuxtest::dist(X, v[i]->A, 3), 1e-8) << v[i]->s;
            EXPECT_LT(nuxtest::dist(Y, v[i]->B, 3), 1e-8) << v[i]->t;
            EXPECT_LE(v[i]->dist, h->eps + NUX_tol_dist);
            if (i) {
                EXPECT_LT(v[i - 1]->s, v[i]->s + NUX_tol_knot);
                EXPECT_FALSE(std::fabs(v[i - 1]->s - v[i]->s) < NUX_tol_knot &&
                             std::fabs(v[i - 1]->t - v[i]->t) < NUX_tol_knot);
            }
        }
    }
};

TEST_F(CcxTree, EntryRules)
{
    // The same curve object on both sides: nothing, status 0.
    nuxtest::Curve c(nux_crv_bs(ccxtree_cubic({0, 0, 1, 1, 2, -1, 3, 1, 4, 0})));
    NUX_XCC_HEADER *h = nux_bld_ccxh_eps(c.get(), c.get(), 0.1, nullptr);
    int st = -1;
    nux_x_crv_crv_eps(h, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(h->ccxd0, nullptr);
    nux_db_ccxh_eps(&h);
    // 2D against 3D: status 4 although the boxes overlap.
    {
        CcxRun X(ccxtree_cubic({0, 0, 1, 1, 2, -1, 3, 1, 4, 0}),
                 ccxtree_cubic({0, 1, 0, 1, -1, 0, 2, 1, 0, 3, -1, 0, 4, 1, 0}, 3), 0.1, false);
        EXPECT_EQ(X.status, 4);
        EXPECT_EQ(X.h->ccxd0, nullptr);
    }
    // A fresh header's eps (-1) and eps 0 work at the point tolerance.
    for (double eps : {0.0, -1.0}) {
        CcxRun X(ccxtree_cubic({0, 0, 1, 1, 2, -1, 3, 1, 4, 0}),
                 ccxtree_cubic({0, 0.5, 1, -1, 2, 2, 3, -1, 4, 0.5}), eps);
        EXPECT_EQ(X.status, 0);
        EXPECT_EQ(X.h->eps, NUX_tol_dist);
        X.check();
        EXPECT_GE(X.recs().size(), 2u);
        for (NUX_CCXD_EPS *r : X.recs())
            EXPECT_LT(r->dist, NUX_tol_dist);
    }
}

TEST_F(CcxTree, CrossingAndOverlappingSegments)
{
    {
        CcxRun X(nuxtest::make_spline(1, {0, 1}, {0, 0, 2, 2}, 2, false),
                 nuxtest::make_spline(1, {0, 1}, {0, 2, 2, 0}, 2, false), 0.1);
        EXPECT_EQ(X.status, 0);
        const auto v = X.recs();
        ASSERT_EQ(v.size(), 1u);
        EXPECT_NEAR(v[0]->s, 0.5, 1e-12);
        EXPECT_NEAR(v[0]->dist, 0.0, 1e-12);
    }
    {
        CcxRun X(nuxtest::make_spline(1, {0, 1}, {0, 0, 2, 0}, 2, false),
                 nuxtest::make_spline(1, {0, 1}, {1, 0, 3, 0}, 2, false), 0.1);
        EXPECT_EQ(X.status, 0);
        const auto v = X.recs();
        ASSERT_EQ(v.size(), 2u);
        EXPECT_NEAR(v[0]->s, 0.5, 1e-12);
        EXPECT_NEAR(v[1]->s, 1.0, 1e-12);
        EXPECT_EQ(v[0]->to, 0);
        EXPECT_EQ(v[1]->from, 0);
    }
}

// Multi-span strokes through the span trees: every crossing matches one
// of OpenCASCADE's zero-distance extrema and the reverse.
#ifdef KR_HAVE_OCCT_ALGO
Handle(Geom_BSplineCurve) ccxtree_occ(const std::vector<double> &pts)
{
    const int np = (int)pts.size() / 2, n = np - 3;
    TColgp_Array1OfPnt poles(1, np);
    for (int i = 0; i < np; ++i)
        poles.SetValue(i + 1, gp_Pnt(pts[2 * i], pts[2 * i + 1], 0.0));
    TColStd_Array1OfReal k(1, n + 1);
    TColStd_Array1OfInteger mult(1, n + 1);
    for (int i = 0; i <= n; ++i) {
        k.SetValue(i + 1, i);
        mult.SetValue(i + 1, i == 0 || i == n ? 4 : 1);
    }
    return new Geom_BSplineCurve(poles, k, mult, 3);
}

TEST_F(CcxTree, StrokeCrossingsMatchOcct)
{
    nuxtest::Rng rng(202);
    for (int c = 0; c < 12; ++c) {
        const int na = 10 + rng.below(8), nb = 10 + rng.below(8);
        const auto pa = ccxtree_stroke(rng, na, 0, 0, 100, 20 * std::sin(c));
        const auto pb = ccxtree_stroke(rng, nb, 300, -600, 10 * std::cos(c), 100);
        CcxRun X(ccxtree_cubic(pa), ccxtree_cubic(pb), 0.1);
        EXPECT_EQ(X.status, 0);
        X.check();
        GeomAPI_ExtremaCurveCurve ex(ccxtree_occ(pa), ccxtree_occ(pb));
        std::vector<gp_Pnt> occ;
        for (int i = 1; i <= ex.NbExtrema(); ++i)
            if (ex.Distance(i) < 1e-6) {
                gp_Pnt p1, p2;
                ex.Points(i, p1, p2);
                bool dup = false;
                for (const gp_Pnt &q : occ)
                    dup = dup || q.Distance(p1) < 1e-4;
                if (!dup)
                    occ.push_back(p1);
            }
        std::vector<NUX_CCXD_EPS *> ours;
        for (NUX_CCXD_EPS *r : X.recs())
            if (r->dist < NUX_tol_dist)
                ours.push_back(r);
        EXPECT_EQ(ours.size(), occ.size()) << "case " << c;
        for (const gp_Pnt &q : occ) {
            bool found = false;
            for (NUX_CCXD_EPS *r : ours)
                found = found || std::hypot(r->A[0] - q.X(), r->A[1] - q.Y()) < 1e-4;
            EXPECT_TRUE(found) << "case " << c << " at " << q.X() << ", " << q.Y();
        }
    }
}
#endif

// Strokes weaving about each other: every local minimum of the distance
// below eps/2 seen by dense sampling has a record. The distance from each
// sample of A to B is refined about B's nearest sample: B's samples alone
// lie up to half their spacing off a nearly parallel A, and that ripple
// shows false minima on a steep flank beside a crossing.
TEST_F(CcxTree, DenseSamplingFindsNoMissedApproach)
{
    nuxtest::Rng rng(7);
    const double eps = 0.1;
    for (int c = 0; c < 6; ++c) {
        const int na = 6 + rng.below(5);
        auto pa = ccxtree_stroke(rng, na, 0, 0, 10, 0);
        // B follows A shifted by a fraction of eps in y, crossing back and
        // forth around it.
        std::vector<double> pb;
        for (size_t i = 0; i < pa.size(); i += 2) {
            pb.push_back(pa[i] + rng.uniform(-1, 1));
            pb.push_back(pa[i + 1] + ((i / 2) % 2 ? 0.6 : -0.6));
        }
        CcxRun X(ccxtree_cubic(pa), ccxtree_cubic(pb), eps);
        EXPECT_EQ(X.status, 0);
        X.check();
        const int N = 40 * na;
        std::vector<double> d(N + 1);
        const int nb = (int)pb.size() / 2 - 3;
        for (int i = 0; i <= N; ++i) {
            double P[3] = {0, 0, 0};
            nux_eval_bs_0(double(i) * na / N, X.P(), P);
            auto dq = [&](double t) {
                double Q[3] = {0, 0, 0};
                nux_eval_bs_0(t, X.Q(), Q);
                return nuxtest::dist(P, Q, 2);
            };
            d[i] = HUGE_VAL;
            int jb = 0;
            for (int j = 0; j <= 200 * nb; ++j) {
                const double dj = dq(double(j) / 200);
                if (dj < d[i])
                    d[i] = dj, jb = j;
            }
            double lo = std::fmax(0.0, (jb - 1) / 200.0), hi = std::fmin(double(nb), (jb + 1) / 200.0);
            for (int k = 0; k < 60; ++k) {
                const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
                if (dq(m1) < dq(m2))
                    hi = m2;
                else
                    lo = m1;
            }
            d[i] = std::fmin(d[i], dq(0.5 * (lo + hi)));
        }
        for (int i = 1; i < N; ++i) {
            if (!(d[i] < eps / 2 && d[i] <= d[i - 1] && d[i] <= d[i + 1]))
                continue;
            const double s = double(i) * na / N;
            bool found = false;
            for (NUX_CCXD_EPS *r : X.recs())
                found = found || std::fabs(r->s - s) < 2.0 * na / N;
            EXPECT_TRUE(found) << "case " << c << " s " << s << " d " << d[i];
        }
    }
}

TEST_F(CcxTree, CurveOfTwoSplinesAgainstStroke)
{
    // crvA: two cubic splines end to end; crvB crosses both.
    NUX_SPLINE *s1 = ccxtree_cubic({0, 0, 1, 1, 2, -1, 3, 0});
    NUX_SPLINE *s2 = ccxtree_cubic({3, 0, 4, 1, 5, -1, 6, 0});
    nuxtest::Curve a(nux_crv_bs(s1));
    nux_crv_app_bs(a.get(), s2);
    nuxtest::Curve b(nux_crv_bs(ccxtree_cubic({0, -0.2, 2, 0.2, 4, -0.2, 6, 0.2})));
    NUX_XCC_HEADER *h = nux_bld_ccxh_eps(a.get(), b.get(), 0.1, nullptr);
    int st = -1;
    nux_x_crv_crv_eps(h, &st);
    EXPECT_EQ(st, 0);
    nux_clean_Hcc_eps1(h);
    nux_clean_Hcc_eps2(h, &st);
    int crossings = 0;
    bool second = false;
    for (NUX_CCXD_EPS *r : nuxtest::ring_vec(h->ccxd0)) {
        if (r->dist < NUX_tol_dist)
            ++crossings;
        second = second || r->A[0] > 3.0;
    }
    // At the middle of the first spline, at the splines' shared end (on
    // crvB too) and in the second spline.
    EXPECT_EQ(crossings, 3);
    EXPECT_TRUE(second);
    nux_db_ccxh_eps(&h);
}

TEST_F(CcxTree, CopyWithInsertedKnotsOverlapsWholly)
{
    NUX_SPLINE *p = ccxtree_cubic({0, 0, 1, 1, 2, -1, 3, 1, 4, 0, 5, 1});
    auto *q = static_cast<NUX_SPLINE *>(nux_copy(p));
    nux_bs_add_kn(0.5, 1, q);
    nux_bs_add_kn(2.25, 2, q);
    CcxRun X(p, q, 0.1);
    EXPECT_EQ(X.status, 0);
    X.check();
    const auto v = X.recs();
    ASSERT_GE(v.size(), 2u);
    EXPECT_NEAR(v.front()->s, 0.0, 1e-9);
    EXPECT_NEAR(v.back()->s, 3.0, 1e-9);
    for (size_t i = 0; i + 1 < v.size(); ++i)
        EXPECT_EQ(v[i]->to, 0) << v[i]->s;
    EXPECT_EQ(v.back()->from, 0);
}

TEST_F(CcxTree, CoincidenceTests)
{
    const std::vector<double> pts = {0, 0, 1, 1, 2, -1, 3, 1, 4, 0};
    nuxtest::Spline p(ccxtree_cubic(pts));
    nuxtest::Spline same(ccxtree_cubic(pts));
    nuxtest::Spline rev(static_cast<NUX_SPLINE *>(nux_copy(p.get())));
    nux_bs_rev_dir(rev.get());
    // Offset by 0.05 in y: coincident within 0.1, not within 0.01.
    std::vector<double> up = pts;
    for (size_t i = 1; i < up.size(); i += 2)
        up[i] += 0.05;
    nuxtest::Spline off(ccxtree_cubic(up));
    // Crosses p only near its middle.
    nuxtest::Spline touch(ccxtree_cubic({0, 3, 1, 1, 2, -4, 3, 1, 4, 3}));
    int st = -1;
    EXPECT_EQ(nux_bs_eq_dir_eps(p.get(), same.get(), 0.01, &st), 1);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(nux_bs_eq_dir_eps(p.get(), rev.get(), 0.01, &st), -1);
    EXPECT_EQ(nux_bs_eq_dir_eps(p.get(), off.get(), 0.1, &st), 1);
    EXPECT_EQ(nux_bs_eq_dir_eps(p.get(), off.get(), 0.01, &st), 0);
    EXPECT_EQ(nux_bs_eq_dir_eps(p.get(), touch.get(), 0.1, &st), 0);
    double maxd = -1.0;
    EXPECT_EQ(nux_bs_bs_max_d(p.get(), off.get(), 0.1, &maxd, &st), 1);
    EXPECT_NEAR(maxd, 0.05, 1e-6);
    EXPECT_EQ(nux_bs_bs_max_d(p.get(), off.get(), 0.01, &maxd, &st), 0);
    EXPECT_GT(maxd, 0.01);
    // The splines keep their own ring links.
    EXPECT_EQ(p->next, p.get());
    EXPECT_EQ(p->prev, p.get());
}

// Robustness table: touching, offset, reversed and repeated-knot pairs.
TEST_F(CcxTree, TouchingOffsetAndReversedPairs)
{
    const std::vector<double> wave = {0, 0, 1, 1, 2, -1, 3, 1, 4, -1, 5, 0};
    auto shifted = [&](double dy) {
        std::vector<double> v = wave;
        for (size_t i = 1; i < v.size(); i += 2)
            v[i] += dy;
        return ccxtree_cubic(v);
    };
    auto reversed = [&]() {
        std::vector<double> v;
        for (size_t i = wave.size(); i >= 2; i -= 2) {
            v.push_back(wave[i - 2]);
            v.push_back(wave[i - 1]);
        }
        return ccxtree_cubic(v);
    };
    // The arch's top at x = 2 reaches y = top.
    auto arch = [](double top) { return ccxtree_cubic({0, 0, 1, 0, 2, top * 2.0, 3, 0, 4, 0}); };
    auto line = [](double y) { return nuxtest::make_spline(1, {0, 1}, {-1, y, 5, y}, 2, false); };
    struct Case {
        const char *name;
        NUX_SPLINE *a, *b;
        int min_recs, max_recs; // after both cleanings
        bool whole;             // first at s 0, last at the end, together between
    } cases[] = {
        // A chain of records that stay together from end to end.
        {"offset half eps", ccxtree_cubic(wave), shifted(0.05), 2, 24, true},
        {"offset two eps", ccxtree_cubic(wave), shifted(0.2), 0, 0, false},
        {"reversed copy", ccxtree_cubic(wave), reversed(), 2, 2, true},
        {"arch touching a line", arch(1.0), line(1.0), 1, 1, false},
        {"arch missing a line by 0.05", arch(1.0), line(1.05), 1, 1, false},
        {"arch missing a line by 0.2", arch(1.0), line(1.2), 0, 0, false},
    };
    for (const Case &c : cases) {
        CcxRun X(c.a, c.b, 0.1);
        EXPECT_EQ(X.status, 0) << c.name;
        X.check();
        const auto v = X.recs();
        EXPECT_GE((int)v.size(), c.min_recs) << c.name;
        EXPECT_LE((int)v.size(), c.max_recs) << c.name;
        if (c.whole && v.size() >= 2) {
            EXPECT_NEAR(v.front()->s, 0.0, 1e-9) << c.name;
            EXPECT_NEAR(v.back()->s, 3.0, 1e-9) << c.name;
            for (NUX_CCXD_EPS *r : v) {
                if (r->s < 3.0 - 1e-9) {
                    EXPECT_EQ(r->to, 0) << c.name << " " << r->s;
                }
            }
            EXPECT_EQ(v.back()->from, 0) << c.name;
        }
    }
}

TEST_F(CcxTree, MemoryReturnsAfterEveryEntry)
{
    nuxtest::Rng rng(3);
    const auto pa = ccxtree_stroke(rng, 12, 0, 0, 100, 10);
    const auto pb = ccxtree_stroke(rng, 12, 300, -600, 10, 100);
    nuxtest::Curve a(nux_crv_bs(ccxtree_cubic(pa))), b(nux_crv_bs(ccxtree_cubic(pb)));
    nux_box(a.get());
    nux_box(b.get());
    nuxtest::MemCount mc;
    NUX_XCC_HEADER *h = nux_bld_ccxh_eps(a.get(), b.get(), 0.1, nullptr);
    int st = 0;
    nux_x_crv_crv_eps(h, &st);
    EXPECT_NE(h->ccxd0, nullptr);
    nux_db_ccxh_eps(&h);
    EXPECT_EQ(mc.blocks(), 0);
}

} // namespace
