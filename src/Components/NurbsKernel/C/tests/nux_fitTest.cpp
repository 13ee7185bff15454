// Least-squares fits of B-splines: the one-shot solves with their end
// conditions and smoothing, the adaptive fitters, and agreement with an
// independent NumPy/SciPy solve of the same problem.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/fitting/nux_ffb.h"
#include "NurbsKernel/C/fitting/nux_fit.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "nux_lsqTestUtil.h"
#include "nux_pyrefTestUtil.h"

using namespace nuxtest;

namespace {

// The result points into flat's own storage, so flat must outlive it and must not grow afterwards.
// Six values with dim 2 give pointers to elements 0, 2 and 4; the length has to be a multiple of
// dim, or the last pointer reaches past a whole point.
std::vector<const double *> ptrs(const std::vector<double> &flat, int dim)
{
    std::vector<const double *> p;
    for (size_t i = 0; i < flat.size(); i += (size_t)dim)
        p.push_back(flat.data() + i);
    return p;
}

// Both splines have the same degree and knots, so the sampled curve lies in the space being
// fitted. The least-squares minimum is then zero and unique, and every control point must return,
// not merely the shape.
TEST(NuxFitSolve, CubicThroughSamplesOfACubicComesBack)
{
    Rng r(3);
    Spline ref(clamped(3, 4, 2, 0, 2, [&](int, int) { return r.uniform(-2, 2); }));
    Spline fit(clamped(3, 4, 2, 0, 2, [](int, int) { return 0.0; }));
    std::vector<double> pts, par;
    for (int i = 0; i < 50; ++i) {
        // The samples run over the closed range, 0 at i = 0 and exactly 2 at i = 49, so both end
        // spans are covered up to their ends.
        const double t = 2.0 * i / 49;
        double P[2];
        nux_eval_bs_0(t, ref.get(), P);
        pts.insert(pts.end(), P, P + 2);
        par.push_back(t);
    }
    EXPECT_EQ(nux_bs_lsq_fit_1(fit.get(), 50, pts.data(), par.data(), nullptr, nullptr, nullptr,
                               nullptr, 0, 0),
              0);
    const auto a = cps(ref.get()), b = cps(fit.get());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 1e-12);
}

TEST(NuxFitSolve, ClampedEndPointsAreExactAndDegreeOneIgnoresBending)
{
    Spline s(clamped(3, 5, 2, 0, 1, [](int, int) { return 0.0; }));
    std::vector<double> pts, par;
    for (int i = 0; i < 30; ++i) {
        const double t = i / 29.0;
        pts.push_back(t);
        pts.push_back(std::sin(4 * t));
        par.push_back(t);
    }
    // These ends deliberately differ from the data, which starts at (0, 0) and ends near (1,
    // -0.757). An unconstrained fit could not land on them.
    const double P0[2] = {0.1 / 3, 0.123456789}, P1[2] = {1.01, -0.5};
    ASSERT_EQ(nux_bs_lsq_fit_1(s.get(), 30, pts.data(), par.data(), P0, nullptr, P1, nullptr,
                               1.0, 1.0),
              0);
    const auto v = cps(s.get());
    // Compared bit for bit: on a clamped spline the first and last control points are the curve's
    // ends, so given ends have to arrive unchanged even with both smoothing weights on, not as the
    // rounded outcome of a solve.
    EXPECT_EQ(v[0], P0[0]);
    EXPECT_EQ(v[1], P0[1]);
    EXPECT_EQ(v[v.size() - 2], P1[0]);
    EXPECT_EQ(v[v.size() - 1], P1[1]);

    Spline l1(clamped(1, 6, 2, 0, 1, [](int, int) { return 0.0; }));
    Spline l2(clamped(1, 6, 2, 0, 1, [](int, int) { return 0.0; }));
    // The two fits differ just in the last weight, 5 against 0. A polyline has no second
    // derivative inside its spans, so the weight must leave no trace, not even in the last bit.
    nux_bs_lsq_fit_1(l1.get(), 30, pts.data(), par.data(), nullptr, nullptr, nullptr, nullptr, 0,
                     5.0);
    nux_bs_lsq_fit_1(l2.get(), 30, pts.data(), par.data(), nullptr, nullptr, nullptr, nullptr, 0,
                     0.0);
    EXPECT_EQ(cps(l1.get()), cps(l2.get())) << "no second-derivative rows on degree 1";
}

// The data is the parabola (t, t squared), with tangents along (1, 0) at the start and (1, 2) at
// the end. The directions asked for contradict both, so the checks cannot pass through a good fit
// of the points alone.
TEST(NuxFitSolve, EndDirectionsAreMet)
{
    Spline s(clamped(3, 6, 2, 0, 1, [](int, int) { return 0.0; }));
    std::vector<double> pts, par;
    for (int i = 0; i < 40; ++i) {
        const double t = i / 39.0;
        pts.push_back(t);
        pts.push_back(t * t);
        par.push_back(t);
    }
    const double D0[2] = {1, 1}, D1[2] = {0, -1};
    // Offset 78 is 2 * 39, the last of the forty points; the curve's ends are held on the data
    // while the directions are imposed.
    ASSERT_EQ(nux_bs_lsq_fit_1(s.get(), 40, pts.data(), par.data(), pts.data(), D0,
                               pts.data() + 78, D1, 0.1, 0.0),
              0);
    double P[2], D[2];
    nux_eval_bs_1(0.0, s.get(), P, D);
    // A direction fixes the line of the derivative but not its length, so the components are
    // compared relative to their size. The sign test after it rules out a start that runs
    // backwards.
    EXPECT_NEAR(D[0], D[1], 1e-9 * std::fabs(D[0]));
    EXPECT_GT(D[0], 0.0);
    nux_eval_bs_1(1.0, s.get(), P, D);
    EXPECT_NEAR(D[0], 0.0, 1e-9 * std::fabs(D[1]));
}

TEST(NuxFitSolve, PeriodicFitAndHardPointLimits)
{
    // Degree 3 over six spans takes nine control points. In the closed form the last three repeat
    // the first three, which leaves six independent ones.
    NUX_SPLINE *p = nux_bld_bs(2, nullptr, nullptr, 0, 3, 6, 0, 2);
    ASSERT_NE(p, nullptr);
    Spline per(p);
    nux_set_bs_unif_kn(0.0, 1.0, p);
    set_cps(p, 0.0);
    nux_set_form_bs_value(p, 2);
    std::vector<double> flat;
    std::vector<double> par;
    for (int i = 0; i < 60; ++i) {
        // Dividing by 60 and not 59 stops the samples short of t = 1, which on a closed curve is
        // the same point as t = 0 and would count twice.
        const double t = i / 60.0;
        flat.push_back(std::cos(2 * M_PI * t));
        flat.push_back(std::sin(2 * M_PI * t));
        par.push_back(t);
    }
    auto pp = ptrs(flat, 2);
    EXPECT_EQ(nux_bs_lsq_fit_3(p, 60, pp.data(), nullptr, nullptr, par.data(), 0, nullptr,
                               nullptr, nullptr, nullptr, 0.0, 0.0),
              0);
    // The wrapped control points must be equal to the last bit, points 0, 1, 2 against 6, 7, 8. A
    // mere near match would leave a small gap at the seam.
    const auto v = cps(p);
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(v[(size_t)(2 * i + c)], v[(size_t)(2 * (i + 6) + c)]);

    Spline s(clamped(3, 2, 2, 0, 1, [](int, int) { return 0.0; }));
    // There are no soft points here, so the refusal comes from the seven hard ones alone.
    EXPECT_EQ(nux_bs_lsq_fit_3(s.get(), 0, nullptr, nullptr, nullptr, nullptr, 7, pp.data(),
                               nullptr, nullptr, par.data(), 0.0, 0.0),
              10)
        << "five control points take five hard points";
    // A hard normal asks that the derivative be perpendicular to it, which is one equation per
    // row, where a hard point needs one for each coordinate. That is why six normals pass on a
    // spline that refuses seven points.
    const double N[2] = {0, 1};
    const double *hn[6] = {N, N, N, N, N, N};
    EXPECT_EQ(nux_bs_lsq_fit_3(s.get(), 60, pp.data(), nullptr, nullptr, par.data(), 6, nullptr,
                               nullptr, hn, par.data(), 0.0, 0.0),
              0)
        << "six normal rows fit in ten unknowns";
    // The six parameters run from 0 to 5/60. When they share one span, as with evenly spaced
    // knots, the y derivative there is a quadratic with six zeros and so vanishes throughout: the
    // rows depend on each other, and the solve has to cope with that.
    for (int i = 0; i < 6; ++i) {
        double P[2], D[2];
        nux_eval_bs_1(par[(size_t)i], s.get(), P, D);
        EXPECT_NEAR(D[1], 0.0, 1e-9);
    }
}

// ---- agreement with an independent solve ----

// Synthetic pen stroke: a loop with a wobble and deterministic noise.
void stroke(int count, double noise, std::vector<double> &pts, std::vector<double> &par)
{
    // The fixed seed makes every call with the same arguments give the same stroke. Count must be
    // at least 2, since the step divides by count - 1.
    Rng r(77);
    pts.clear();
    par.clear();
    for (int i = 0; i < count; ++i) {
        const double s = (double)i / (count - 1);
        const double x = 10 * s + 2 * std::sin(5 * s) + noise * r.uniform(-1, 1);
        const double y = 3 * std::sin(7 * s) + s * s + noise * r.uniform(-1, 1);
        pts.push_back(x);
        pts.push_back(y);
    }
    // Parameters are the running chord length, starting at 0 and not scaled to 1, so the last one
    // is the polyline's full length. Callers that build knots must span that length.
    double L = 0.0;
    par.push_back(0.0);
    for (int i = 1; i < count; ++i) {
        L += dist(&pts[(size_t)(2 * i - 2)], &pts[(size_t)(2 * i)], 2);
        par.push_back(L);
    }
}

TEST(NuxFitScipy, NoisyStrokeAgreesWithIndependentNormalEquations)
{
    if (!have_scipy())
        GTEST_SKIP() << "/usr/bin/python3 with scipy is not available";
    std::vector<double> pts, par;
    stroke(800, 0.005, pts, par);
    const double L = par.back();
    const int m = 3, n = 40;
    // The knot vector holds each end value m times, not m + 1: 3 + 39 + 3 = 45 knots for n + m =
    // 43 control points.
    std::vector<double> kn;
    for (int i = 0; i < m; ++i)
        kn.push_back(0.0);
    for (int j = 1; j < n; ++j)
        kn.push_back(L * j / n);
    for (int i = 0; i < m; ++i)
        kn.push_back(L);
    struct Variant {
        bool ends;
        bool dir;
        double a;
    };
    // The variants add constraints step by step: free ends, fixed ends with smoothing, then a
    // start direction as well. The end direction is left open in all three.
    for (Variant v : {Variant{false, false, 0.0}, Variant{true, false, 1.0},
                      Variant{true, true, 1.0}}) {
        Spline s(make_spline(m, kn, std::vector<double>((size_t)(n + m) * 2, 0.0), 2, false));
        const double *P0 = v.ends ? pts.data() : nullptr;
        const double *P1 = v.ends ? pts.data() + 2 * 799 : nullptr;
        const double D0[2] = {1.0, 0.3};
        ASSERT_EQ(nux_bs_lsq_fit_1(s.get(), 800, pts.data(), par.data(), P0, v.dir ? D0 : nullptr,
                                   P1, nullptr, v.a, 0.0),
                  0);
        // The script receives the same knots, parameters and points as the fit, so a difference in
        // the answer comes from the solve and not from the set-up.
        std::string json = "{\"m\": 3, \"knots\": " + list(kn) + ", \"params\": " + list(par) +
                           ", \"points\": [";
        for (int i = 0; i < 800; ++i) {
            json += i ? "," : "";
            json += list({pts[(size_t)(2 * i)], pts[(size_t)(2 * i + 1)]});
        }
        // to_string keeps six decimals, which is exact for the weights 0 and 1 used here; a weight
        // such as 1e-7 would reach the script as zero.
        json += "], \"a\": " + std::to_string(v.a);
        if (v.ends)
            json += ", \"P0\": " + list({pts[0], pts[1]}) + ", \"P1\": " +
                    list({pts[1598], pts[1599]});
        // These numbers repeat D0 above as text, so the two must be changed together.
        if (v.dir)
            json += ", \"D0\": [1.0, 0.3]";
        json += "}";
        const auto want = run_ref_script("nux_lsq_ref.py", json);
        const auto got = cps(s.get());
        // Both sides should hold 43 points of two coordinates, 86 values. The size check has to
        // stop the test before the loop indexes want.
        ASSERT_EQ(want.size(), got.size()) << "the reference script failed";
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-9) << "variant " << v.ends << v.dir << " at " << i;
    }
}

// ---- adaptive fitters ----

TEST(NuxFitAdaptive, TwoPointsGiveTheSegmentOrTheTangentCubic)
{
    // The points are 3 apart in x and 4 in y, so the chord length is 5 and the spline runs over
    // [0, 5]. Parameter 2.5 is therefore the midpoint (2.5, 3), and 5.0 below is the far end.
    const double A[2] = {1, 1}, B[2] = {4, 5};
    const double *pp[2] = {A, B};
    int st = -1;
    Spline seg(nux_bs_fit_lsq_pts_dir(2, 1, 2, pp, nullptr, nullptr, 1e-6, 0.0, 1, nullptr, &st));
    ASSERT_TRUE(seg);
    EXPECT_EQ(st, 0);
    double P[2], D[2];
    nux_eval_bs_0(2.5, seg.get(), P);
    EXPECT_NEAR(P[0], 2.5, 1e-12);
    EXPECT_NEAR(P[1], 3.0, 1e-12);
    const double T0[2] = {1, 0}, T1[2] = {0, 1};
    // the smoothing settles the handle lengths the two points leave open
    Spline cub(nux_bs_cub_fit_lsq_pts_dir(2, 2, pp, T0, T1, 1e-6, 1.0, 1, nullptr, &st));
    ASSERT_TRUE(cub);
    EXPECT_EQ(st, 0);
    nux_eval_bs_1(0.0, cub.get(), P, D);
    EXPECT_NEAR(P[0], 1, 1e-12);
    EXPECT_NEAR(D[1], 0.0, 1e-9);
    nux_eval_bs_1(5.0, cub.get(), P, D);
    EXPECT_NEAR(P[1], 5, 1e-12);
    EXPECT_NEAR(D[0], 0.0, 1e-9);
}

TEST(NuxFitAdaptive, ArgumentAndKnotStatuses)
{
    const double A[2] = {1, 1}, B[2] = {4, 5};
    const double *pp[2] = {A, B};
    int st = -1;
    // The leading zero is the dimension, which gives no spline and status 1.
    EXPECT_EQ(nux_bs_fit_lsq_pts_dir(0, 3, 2, pp, nullptr, nullptr, 1e-3, 0, 1, nullptr, &st),
              nullptr);
    EXPECT_EQ(st, 1);
    // Two spans are bounded by three knot values; with all of them equal the range has no length,
    // which is status 3 and not the argument status.
    const double flat[3] = {2.0, 2.0, 2.0};
    Spline s(nux_bs_fit_lsq_pts_dir(2, 3, 2, pp, nullptr, nullptr, 1e-3, 0, 2, flat, &st));
    EXPECT_EQ(st, 3);
    const double P[3] = {0, 0, 0}, Q[3] = {1, 0, 0}, R[3] = {2, 1, 0}, X[3] = {5, 5, 5};
    const double *p3[3] = {P, Q, R};
    const double *fx[1] = {X};
    EXPECT_EQ(nux_bs_cub_fit_lsq_pts_nmls(3, p3, nullptr, 1, fx, nullptr, 1e-3, 0.1, 0, 1,
                                          nullptr, &st),
              nullptr);
    EXPECT_EQ(st, 2) << "a fixed point must be a data point";
}

TEST(NuxFitAdaptive, StrokeWithinToleranceAndNoiseBelowItHitsTheLimit)
{
    std::vector<double> pts, par;
    stroke(300, 0.002, pts, par);
    auto pp = ptrs(pts, 2);
    int st = -1;
    // The tolerance is five times the noise amplitude, so the fit can meet it without chasing
    // single points; the bound on n below checks that it used fewer spans than there are points.
    Spline s(nux_bs_cub_fit_lsq_pts_dir(2, 300, pp.data(), nullptr, nullptr, 0.01, 0.0, 4,
                                        nullptr, &st));
    ASSERT_TRUE(s);
    EXPECT_EQ(st, 0);
    for (int i = 0; i < 300; i += 7)
        EXPECT_LT(dist_to_spline(s.get(), pp[(size_t)i]), 0.01) << i;
    EXPECT_LT(s->n, 300);

    // Here the noise is 5000 times the tolerance and the heavy smoothing pulls the curve off the
    // points, so refinement cannot succeed. Status 6 still comes with a spline, refined past two
    // spans per point.
    std::vector<double> noisy, np;
    stroke(60, 0.5, noisy, np);
    auto nq = ptrs(noisy, 2);
    Spline t(nux_bs_cub_fit_lsq_pts_dir(2, 60, nq.data(), nullptr, nullptr, 1e-4, 1e3, 1, nullptr,
                                        &st));
    EXPECT_EQ(st, 6);
    ASSERT_TRUE(t);
    EXPECT_GT(t->n, 120);
}

TEST(NuxFitAdaptive, NormalsAndFixedPoints)
{
    // The curve lies in the plane z = 0, so the one normal (0, 0, 1) shared by all forty points is
    // perpendicular to it everywhere and agrees with the data.
    std::vector<double> flat;
    for (int i = 0; i < 40; ++i) {
        const double s = i / 39.0;
        flat.push_back(3 * s);
        flat.push_back(std::sin(3 * s));
        flat.push_back(0.0);
    }
    auto pp = ptrs(flat, 3);
    const double N[3] = {0, 0, 1};
    std::vector<const double *> nn(40, N);
    const double *fixed[2] = {pp[10], pp[30]};
    int st = -1;
    Spline s(nux_bs_cub_fit_lsq_pts_nmls(40, pp.data(), nn.data(), 2, fixed, nullptr, 1e-3, 0.01,
                                         0.0, 2, nullptr, &st));
    ASSERT_TRUE(s);
    EXPECT_EQ(st, 0);
    // Fixed points are held to 1e-9, far tighter than the 1e-3 allowed for the others, which shows
    // they are constraints and not just well-fitted data.
    EXPECT_LT(dist_to_spline(s.get(), pp[10]), 1e-9);
    EXPECT_LT(dist_to_spline(s.get(), pp[30]), 1e-9);
}

TEST(NuxFitAdaptive, InPlaceFitAndItsPassLimit)
{
    std::vector<double> flat, par;
    for (int i = 0; i < 80; ++i) {
        const double t = i / 79.0;
        flat.push_back(t);
        flat.push_back(0.3 * std::sin(9 * t));
        par.push_back(t);
    }
    auto pp = ptrs(flat, 2);
    const double *fixed[2] = {pp[0], pp[79]};
    const double fpar[2] = {0.0, 1.0};
    // One span gives four control points, and the fixed ends take two of them. The remaining two
    // cannot follow 0.3 sin(9t), which swings through more than a full period.
    Spline a(clamped(3, 1, 2, 0, 1, [](int, int) { return 0.0; }));
    EXPECT_EQ(nux_bs_fit_lsq_pts_dirs_nmls1(a.get(), 1, 80, pp.data(), nullptr, nullptr,
                                            par.data(), 2, fixed, nullptr, nullptr, fpar, 1e-3,
                                            0.1, 0.1, 0.0),
              5)
        << "one pass cannot meet the tolerance, and says so";
    Spline b(clamped(3, 1, 2, 0, 1, [](int, int) { return 0.0; }));
    EXPECT_EQ(nux_bs_fit_lsq_pts_dirs_nmls(b.get(), 80, pp.data(), nullptr, nullptr, par.data(),
                                           2, fixed, nullptr, nullptr, fpar, 1e-3, 0.1, 0.1, 0.0),
              0);
    for (int i = 0; i < 80; i += 5)
        EXPECT_LT(dist_to_spline(b.get(), pp[(size_t)i]), 1e-3);
    // The span count the adaptive fit arrived at is reused for c: with n = 8, say, the loop
    // inserts 1/8 to 7/8. These knots are evenly spaced and not copied from b, and the tolerance
    // is ten times looser.
    const int n = b->n;
    Spline c(clamped(3, 1, 2, 0, 1, [](int, int) { return 0.0; }));
    for (int k = 1; k < n; ++k)
        nux_bs_add_knot(k / (double)n, 1, c.get(), NUX_tol_knot);
    EXPECT_EQ(nux_bs_fit_lsq_pts_dirs_nmls1(c.get(), 1, 80, pp.data(), nullptr, nullptr,
                                            par.data(), 2, fixed, nullptr, nullptr, fpar, 1e-2,
                                            0.1, 0.1, 0.0),
              0)
        << "enough knots from the start";
    EXPECT_EQ(nux_bs_fit_lsq_pts_dirs_nmls(nullptr, 80, pp.data(), nullptr, nullptr, par.data(),
                                           0, nullptr, nullptr, nullptr, nullptr, 1e-3, 0.1, 0.1,
                                           0.0),
              1);
}

// The distance check takes no parameter of the refitted curve, so it compares shapes; the
// parametrisation is pinned just by the two end knots.
TEST(NuxFitAdaptive, RefitKeepsTheDimension)
{
    Spline s(clamped(3, 3, 2, 0, 2, [](int i, int c) { return c ? std::sin(i) : i; }));
    int st = -1;
    Spline r(nux_bs_refit_simple_kn(s.get(), 3, 1e-4, &st));
    ASSERT_TRUE(r);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(r->dim, 2);
    EXPECT_DOUBLE_EQ(*r->node0->t, 0.0);
    EXPECT_DOUBLE_EQ(*r->noden->t, 2.0);
    for (int i = 0; i <= 10; ++i) {
        double P[2];
        nux_eval_bs_0(0.2 * i, s.get(), P);
        EXPECT_LT(dist_to_spline(r.get(), P), 1e-4);
    }
}

// FNV-1a over the bytes of doubles: the digest sees every bit.
struct FitDigest {
    uint64_t h = 14695981039346656037ull;
    void add(double x)
    {
        // Hashing the raw bytes tells 0.0 from -0.0 and notices a change in the last bit, but it
        // also ties the digest to the machine's byte order.
        unsigned char b[sizeof x];
        std::memcpy(b, &x, sizeof x);
        for (unsigned char c : b)
            h = (h ^ c) * 1099511628211ull;
    }
    void add(const NUX_SPLINE *bs)
    {
        // A missing spline hashes as -1, a value no span count can take, so it cannot pass for a
        // real result.
        if (!bs) {
            add(-1.0);
            return;
        }
        add(bs->n);
        // Nodes may lack a knot or a control point, so each is tested before use. A rational
        // spline adds its weight as one more value.
        for (const NUX_CNODE *n = bs->node0; n; n = n->next) {
            if (n->t)
                add(*n->t);
            for (int k = 0; n->Pw && k < bs->dim + (bs->rat ? 1 : 0); ++k)
                add(n->Pw[k]);
        }
    }
    void add(const NUX_SURFACE *s)
    {
        add(s->nu);
        add(s->nv);
        // The outer loop steps along u and the inner one along v. This order is part of the
        // digest, as are the three coordinates taken per point.
        for (const NUX_SNODE *n = s->node0; n; n = n->unext)
            for (const NUX_SNODE *m = n; m; m = m->vnext) {
                add(*m->u);
                add(*m->v);
                for (int k = 0; m->Pw && k < 3; ++k)
                    add(m->Pw[k]);
            }
    }
};

// Adaptive curve fits (plain and with normal tests) and a cloud's cubic
// surface fit: the digests of their results as recorded before their
// window tests made each span's form once and the fits' hard logs were
// left unzeroed.
uint64_t fit_digest(int which, bool *made)
{
    *made = false;
    // The points form a helix, and the normals point radially outward, perpendicular to its
    // tangent, so the fit with normal tests gets consistent data.
    std::vector<double> xyz, nrm;
    std::vector<const double *> P, N;
    const int n = 300;
    for (int i = 0; i < n; ++i) {
        const double t = 6.0 * i / (n - 1);
        xyz.insert(xyz.end(), {std::cos(t), std::sin(t), 0.3 * t});
        nrm.insert(nrm.end(), {std::cos(t), std::sin(t), 0.0});
    }
    // Pointers are taken in a second loop because xyz and nrm may move their storage while they
    // grow.
    for (int i = 0; i < n; ++i) {
        P.push_back(&xyz[(size_t)i * 3]);
        N.push_back(&nrm[(size_t)i * 3]);
    }
    FitDigest g;
    int st = 0;
    if (which == 0) {
        // Both curve fits start from two spans, so n > 2 in made proves that refinement really
        // ran; a failed fit could give a steady digest too.
        NUX_SPLINE *bs = nux_bs_cub_fit_lsq_pts_dir(3, n, P.data(), nullptr, nullptr, 1e-4, 0.2, 2, nullptr, &st);
        *made = bs && st == 0 && bs->n > 2;
        g.add(st);
        g.add(bs);
        nux_delete(&bs);
    } else if (which == 1) {
        NUX_SPLINE *bs = nux_bs_cub_fit_lsq_pts_nmls(n, P.data(), N.data(), 0, nullptr, nullptr, 1e-4, 0.01, 0.2, 2,
                                                     nullptr, &st);
        *made = bs && st == 0 && bs->n > 2;
        g.add(st);
        g.add(bs);
        nux_delete(&bs);
    } else {
        std::vector<double> c;
        std::vector<double *> cp;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                c.insert(c.end(), {i / 7.0, j / 7.0, 0.2 * std::sin(3.0 * i / 7.0) * std::cos(2.0 * j / 7.0)});
        // The 64 cloud points get their pointers once c is complete, again because growth could
        // move them.
        for (size_t k = 0; k < c.size(); k += 3)
            cp.push_back(&c[k]);
        NUX_SURFACE *out = nullptr;
        g.add((double)nux_srf_cub_from_pt_set((int)cp.size(), cp.data(), 1e-4, 1.0, 0.001, nullptr, &out));
        *made = out && out->nu * out->nv > 1;
        if (out)
            g.add(out);
        nux_delete(&out);
    }
    return g.h;
}

TEST(NuxFitAdaptive, ResultsKeepTheirBits)
{
    nux_init();
    // The digests belong to the exact arithmetic of the fits and of the sine and cosine values fed
    // to them, so even a harmless reordering of a sum changes them.
    const uint64_t want[3] = {0x99b56cc3dded6bccull, 0x8f4533dfa93cd0f0ull, 0xee804c419ce57602ull};
    for (int w = 0; w < 3; ++w) {
        SCOPED_TRACE(w);
        bool made = false;
        const uint64_t h = fit_digest(w, &made);
        EXPECT_TRUE(made);
        // A mismatch prints the new digest in hexadecimal, in the same form as the recorded
        // values.
        EXPECT_EQ(h, want[w]) << std::hex << h;
    }
}

} // namespace
