// Seeded random pairs of short planar cubics through the tolerance road
// with both cleanings, checked for the properties every region fill leans
// on: records on their curves within eps, in order, no duplicates; every
// transversal crossing that OpenCASCADE's Geom2dAPI_InterCurveCurve finds
// has a record; every local distance minimum below eps/2 seen by sampling
// (and narrowed down between the samples) has a record within eps. CI runs
// a few hundred pairs; NUX_CCX_LONG_PAIRS asks for more (the long run takes
// 1000000 outside CI) and NUX_CCX_LONG_FROM skips the pairs before it, so a
// run can be split or one failing pair looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/intersect/nux_ccx.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "nux_ccxTestUtil.h"

#ifdef KR_HAVE_OCCT_ALGO
#include <Geom2dAPI_InterCurveCurve.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <gp_Pnt2d.hxx>
#endif

namespace {

struct CcxLong : ::testing::Test {
    void SetUp() override { nux_init(); }
};

long ccxlong_pairs()
{
    const char *e = std::getenv("NUX_CCX_LONG_PAIRS");
    const long n = e ? std::atol(e) : 0;
    return n > 0 ? n : 300;
}

long ccxlong_from()
{
    const char *e = std::getenv("NUX_CCX_LONG_FROM");
    const long n = e ? std::atol(e) : 0;
    return n > 0 ? n : 0;
}

// A clamped uniform cubic of n spans wandering about the 10 x 10 square.
std::vector<double> ccxlong_pts(nuxtest::Rng &r, int n)
{
    std::vector<double> p;
    double x = r.uniform(2, 8), y = r.uniform(2, 8), a = r.uniform(0, 6.3);
    for (int i = 0; i < n + 3; ++i) {
        p.push_back(x);
        p.push_back(y);
        a += r.uniform(-1.2, 1.2);
        const double step = r.uniform(0.3, 2.0);
        x += step * std::cos(a);
        y += step * std::sin(a);
    }
    return p;
}

std::vector<double> ccxlong_knots(int n)
{
    std::vector<double> k = {0, 0};
    for (int i = 0; i <= n; ++i)
        k.push_back(i);
    k.push_back(n);
    k.push_back(n);
    return k;
}

#ifdef KR_HAVE_OCCT_ALGO
Handle(Geom2d_BSplineCurve) ccxlong_occ(const std::vector<double> &pts)
{
    const int np = (int)pts.size() / 2, n = np - 3;
    TColgp_Array1OfPnt2d poles(1, np);
    for (int i = 0; i < np; ++i)
        poles.SetValue(i + 1, gp_Pnt2d(pts[2 * i], pts[2 * i + 1]));
    TColStd_Array1OfReal k(1, n + 1);
    TColStd_Array1OfInteger mult(1, n + 1);
    for (int i = 0; i <= n; ++i) {
        k.SetValue(i + 1, i);
        mult.SetValue(i + 1, i == 0 || i == n ? 4 : 1);
    }
    return new Geom2d_BSplineCurve(poles, k, mult, 3);
}
#endif

TEST_F(CcxLong, RandomPairsKeepTheirProperties)
{
    const double eps = 0.1;
    const long pairs = ccxlong_pairs(), from = ccxlong_from();
    nuxtest::Rng rng(1857);
    // CI stops at the first pair that fails (one pair tells the fault); the
    // long run goes on and lists every failing pair.
    const bool long_run = std::getenv("NUX_CCX_LONG_PAIRS") != nullptr;
    for (long c = 0; c < pairs && (long_run || !HasFailure()); ++c) {
        const int na = 1 + rng.below(4), nb = 1 + rng.below(4);
        const auto pa = ccxlong_pts(rng, na), pb = ccxlong_pts(rng, nb);
        if (c < from)
            continue;
        nuxtest::XccPair X(nuxtest::make_spline(3, ccxlong_knots(na), pa, 2, false),
                           nuxtest::make_spline(3, ccxlong_knots(nb), pb, 2, false), eps);
        int st = -1, st2 = 0;
        nux_x_crv_crv_eps(X.h, &st);
        nux_clean_Hcc_eps1(X.h);
        nux_clean_Hcc_eps2(X.h, &st2);
        const auto v = X.recs();
        EXPECT_EQ(st, 0) << "pair " << c;
        for (size_t i = 0; i < v.size(); ++i) {
            double A[3] = {0, 0, 0}, B[3] = {0, 0, 0};
            nux_eval_bs_0(v[i]->s, X.P(), A);
            nux_eval_bs_0(v[i]->t, X.Q(), B);
            EXPECT_LT(nuxtest::dist(A, v[i]->A, 2), 1e-8) << "pair " << c;
            EXPECT_LT(nuxtest::dist(B, v[i]->B, 2), 1e-8) << "pair " << c;
            EXPECT_LE(v[i]->dist, eps + NUX_tol_dist) << "pair " << c;
            if (i) {
                EXPECT_LT(v[i - 1]->s, v[i]->s + NUX_tol_knot) << "pair " << c;
                EXPECT_FALSE(std::fabs(v[i - 1]->s - v[i]->s) < NUX_tol_knot &&
                             std::fabs(v[i - 1]->t - v[i]->t) < NUX_tol_knot)
                    << "pair " << c;
                EXPECT_FALSE(nuxtest::dist(v[i - 1]->A, v[i]->A, 2) < NUX_tol_dist &&
                             nuxtest::dist(v[i - 1]->B, v[i]->B, 2) < NUX_tol_dist)
                    << "pair " << c << " duplicate at s " << v[i]->s;
            }
        }
#ifdef KR_HAVE_OCCT_ALGO
        // Crossings of the peer: each has a record beside it, or lies inside
        // a stretch where the curves stay within eps (a linked pair).
        Geom2dAPI_InterCurveCurve ix(ccxlong_occ(pa), ccxlong_occ(pb), 1e-9);
        for (int i = 1; i <= ix.NbPoints(); ++i) {
            const gp_Pnt2d q = ix.Point(i);
            const double sq = ix.Intersector().Point(i).ParamOnFirst();
            bool found = false;
            for (NUX_CCXD_EPS *r : v)
                found = found || std::hypot(r->A[0] - q.X(), r->A[1] - q.Y()) < eps ||
                        (r->to == 0 && r->next != X.h->ccxd0 && r->next->from == 0 && r->s <= sq &&
                         sq <= r->next->s);
            EXPECT_TRUE(found) << "pair " << c << " crossing " << q.X() << ", " << q.Y();
        }
#endif
        // Sampled distance minima below eps/2: each has a record near it.
        const int N = 32 * na;
        auto dist_at = [&](double s) {
            double P[3] = {0, 0, 0}, Q[3] = {0, 0, 0};
            nux_eval_bs_0(s, X.P(), P);
            double best = HUGE_VAL, tq = 0.5 * nb;
            for (int j = 0; j <= 16 * nb; ++j) {
                nux_eval_bs_0(double(j) / 16, X.Q(), Q);
                const double dj = nuxtest::dist(P, Q, 2);
                if (dj < best)
                    best = dj, tq = double(j) / 16;
            }
            int err = 0;
            if (nux_cls_pt_bs(X.Q(), P, &tq, &err) >= 0) {
                nux_eval_bs_0(tq, X.Q(), Q);
                best = std::fmin(best, nuxtest::dist(P, Q, 2));
            }
            return best;
        };
        std::vector<double> d(N + 1);
        for (int i = 0; i <= N; ++i)
            d[i] = dist_at(double(i) * na / N);
        for (int i = 0; i <= N; ++i) {
            const bool minimum = (i == 0 || d[i] <= d[i - 1]) && (i == N || d[i] <= d[i + 1]);
            if (!(minimum && d[i] < eps / 2))
                continue;
            // The grid only brackets the minimum: narrow it down between
            // the neighbouring samples, so that the check is about the
            // minimum itself and not about where the grid happens to fall.
            double lo = double(i == 0 ? 0 : i - 1) * na / N, hi = double(i == N ? N : i + 1) * na / N;
            for (int k = 0; k < 40; ++k) {
                const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
                if (dist_at(m1) <= dist_at(m2))
                    hi = m2;
                else
                    lo = m1;
            }
            const double s = dist_at(0.5 * (lo + hi)) <= d[i] ? 0.5 * (lo + hi) : double(i) * na / N;
            double P[3] = {0, 0, 0};
            nux_eval_bs_0(s, X.P(), P);
            // Records within eps of each other are one contact, so a
            // record within eps of the sample stands for it.
            bool found = false;
            for (NUX_CCXD_EPS *r : v)
                found = found || nuxtest::dist(r->A, P, 2) < eps ||
                        (r->to == 0 && r->next != X.h->ccxd0 && r->next->from == 0 && r->s <= s &&
                         s <= r->next->s);
            EXPECT_TRUE(found) << "pair " << c << " s " << s << " d " << d[i];
        }
    }
}

} // namespace
