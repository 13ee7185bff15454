// Cubic interpolation and fitting: the tridiagonal systems, open and
// periodic interpolants, tolerance fits and refits, least squares on a
// knot vector, the small Bezier and Hermite constructions, end
// derivatives and the periodic segment modification.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "nux_cvTestUtil.h"

using namespace nuxcvtest;

namespace {

using PointList = Owned<NUX_CP_LIST>;

// The point dimension comes from the first point, so pts must hold at least one. The list is
// handed over to the caller, and the tests put it straight into a PointList.
NUX_CP_LIST *plist(const std::vector<std::vector<double>> &pts)
{
    NUX_CP_LIST *l = nux_bld_cpl(nullptr, nullptr, 0, (int)pts[0].size());
    for (const auto &p : pts)
        nux_cpl_app_pt(l, p.data(), (int)p.size());
    return l;
}

// A closed ring of n gives n + 1 points in steps of 2 pi / n, the last repeating the first. An
// open run spreads n points over a quarter turn, so n must be at least 2 or the step divides by
// zero. For n = 5 the open angles are 0, 22.5, 45, 67.5 and 90 degrees.
std::vector<std::vector<double>> circle_pts(int n, double r, bool closed)
{
    std::vector<std::vector<double>> v;
    const int count = closed ? n + 1 : n;
    for (int i = 0; i < count; ++i) {
        const double a = (closed ? 2 * kPi : 0.5 * kPi) * i / (closed ? n : n - 1);
        v.push_back({r * std::cos(a), r * std::sin(a)});
    }
    // In floating point sin(2 pi) is about -2.4e-16 and not 0, so the first point is copied over
    // the last to close the ring exactly.
    if (closed)
        v.back() = v.front();
    return v;
}

// Derivative k of bs at t from the side of the span holding t.
std::vector<double> derk(NUX_SPLINE *bs, double t, int k, int side)
{
    // The evaluator writes through an array of row pointers, so one flat buffer holds k + 1 rows
    // of dim values and out[i] points at the row of derivative i. Both vectors must outlive the
    // call. The lower derivatives are by-products, and row k alone is returned.
    std::vector<double> buf((size_t)(k + 1) * (size_t)bs->dim);
    std::vector<double *> out((size_t)k + 1);
    for (int i = 0; i <= k; ++i)
        out[(size_t)i] = buf.data() + (size_t)i * (size_t)bs->dim;
    nux_eval1_n(t, bs, side, k, out.data());
    return std::vector<double>(out[(size_t)k], out[(size_t)k] + bs->dim);
}

// Distance of P from the curve (nearest sample refined).
double dist_to(NUX_SPLINE *bs, const std::vector<double> &P)
{
    // The 401 samples find the right stretch of the curve, then the golden-section search narrows
    // it down within one sample step on either side. That search follows a single dip of the
    // distance, so the sampling must be fine enough to separate neighbouring minima.
    const double a = t0(bs), b = t1(bs);
    const double t = refine_t(bs, P, nearest_t(bs, P, a, b, 400), (b - a) / 400);
    return dist(at(bs, t, (int)P.size()), P);
}

// Counts the spans of positive length among the n that start at node0. A repeated knot adds to n
// but not to this count, so the two differ when interior knots are multiple.
int spans(const NUX_SPLINE *bs)
{
    int k = 0;
    const NUX_CNODE *p = bs->node0;
    for (int i = 0; i < bs->n; ++i, p = p->next)
        if (*p->t < *p->next->t)
            ++k;
    return k;
}

} // namespace

TEST(CubicSystem, TridiagonalRowsFromKnots)
{
    // A cubic on four spans with knots 0 to 4, whose three interior knots give the three rows. A
    // row holds the values at its knot of the three basis functions that are nonzero there, which
    // is why the evenly spaced middle row is 1/6, 2/3, 1/6.
    Spline bs(nux_bld_bs_kn(1, nullptr, nullptr, 0, 3, 4, 0, 0, 1));
    double A[3], B[3], C[3];
    int err = -1;
    nux_set_tri_diag(3, bs->node0, A, B, C, &err);
    EXPECT_EQ(err, 0);
    EXPECT_NEAR(A[1], 1.0 / 6, 1e-15);
    EXPECT_NEAR(B[1], 2.0 / 3, 1e-15);
    EXPECT_NEAR(C[1], 1.0 / 6, 1e-15);
    // Next to the clamped ends the doubled end knots enter the formulas.
    EXPECT_NEAR(A[0], 0.25, 1e-15);
    EXPECT_NEAR(B[0], 7.0 / 12, 1e-15);
    EXPECT_NEAR(C[0], 1.0 / 6, 1e-15);
    EXPECT_NEAR(A[2], 1.0 / 6, 1e-15);
    EXPECT_NEAR(C[2], 0.25, 1e-15);
    // The basis functions sum to one at a knot, and so must the entries of a row.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(A[i] + B[i] + C[i], 1.0, 1e-15);
    // A repeated interior knot: flagged, still filled.
    *bs->node0->next->next->t = *bs->node0->next->t;
    *bs->node0->next->next->next->t = *bs->node0->next->t;
    nux_set_tri_diag(3, bs->node0, A, B, C, &err);
    // The knots are now 0, 1, 1, 1, 4. Either error code is accepted, but the zero-length spans
    // must not turn into a division by zero in the middle row.
    EXPECT_TRUE(err == 1 || err == 2);
    EXPECT_TRUE(std::isfinite(A[1]) && std::isfinite(B[1]) && std::isfinite(C[1]));
}

TEST(CubicSystem, EndsNaturalEndsAndDirectSolve)
{
    // Two spans: the interior system is one equation, solved directly.
    Spline bs(nux_bld_bs_kn(2, nullptr, nullptr, 0, 3, 2, 0, 0, 1));
    const double P0[2] = {0, 0}, P2[2] = {4, 0}, D0[2] = {3, 3}, D2[2] = {3, -3};
    // The neighbours of the ends lie a third of a span along the end derivatives: (0, 0) + (3, 3)
    // / 3 = (1, 1) and (4, 0) - (3, -3) / 3 = (3, 1).
    nux_set_cub_end_coef(bs.get(), P0, D0, P2, D2);
    EXPECT_LT(dist(cpoint(bs.get(), 1), {1, 1}), 1e-15);
    EXPECT_LT(dist(cpoint(bs.get(), 3), {3, 1}), 1e-15);
    double Q[2] = {2, 3};
    // A list of one data point that borrows the local array Q, so Q must stay alive through both
    // solves below.
    NUX_CPOINT q = {nullptr, nullptr, Q};
    int err = -1;
    // The end neighbours must be set first because they enter the equation. At knot 1 the row is
    // 1/4, 1/2, 1/4, so P(2) = 2 (2, 3) - ((1, 1) + (3, 1)) / 2 = (2, 5).
    nux_set_cub_int_coef_soe(bs.get(), 1, &q, 1, 1, &err);
    EXPECT_EQ(err, 0);
    EXPECT_LT(dist(at(bs.get(), 1.0, 2), {2, 3}), 1e-14);
    // Ends code 0: the neighbours sit on the ends.
    nux_set_cub_end_coef_soe(bs.get(), P0, D0, P2, D2, 0);
    EXPECT_LT(dist(cpoint(bs.get(), 1), {0, 0}), 1e-15);
    EXPECT_LT(dist(cpoint(bs.get(), 3), {4, 0}), 1e-15);
    // Natural start with knots 0, 1, 2: P(1) = (2 P(0) + P(2)) / 3, and the
    // second derivative vanishes there.
    nux_set_cub_int_coef_soe(bs.get(), 1, &q, 3, 3, &err);
    // The first control leg belongs to a knot interval of 1 and the second to one of 2, so a
    // vanishing second derivative means P(2) - P(1) = 2 (P(1) - P(0)). Solving that for P(1) gives
    // the weights 2/3 and 1/3.
    auto p0 = cpoint(bs.get(), 0), p1 = cpoint(bs.get(), 1), p2 = cpoint(bs.get(), 2);
    for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(p1[(size_t)k], (2 * p0[(size_t)k] + p2[(size_t)k]) / 3, 1e-14);
    EXPECT_LT(norm(derk(bs.get(), 0.0, 2, 1)), 1e-12);
    EXPECT_LT(norm(derk(bs.get(), 2.0, 2, -1)), 1e-12);
    EXPECT_LT(dist(at(bs.get(), 1.0, 2), {2, 3}), 1e-14);
}

TEST(CubicSystem, CyclicSolverMatchesTheSystem)
{
    const int N = 6;
    double A[N], B[N], C[N], A0[N], B0[N], C0[N];
    Rng rng(3);
    std::vector<double> X(N), R(N);
    for (int i = 0; i < N; ++i) {
        // The off-diagonal entries stay below 0.3 each and the diagonal at or above 0.6, so the
        // rows are diagonally dominant and the system has one well-conditioned solution.
        A[i] = A0[i] = rng.uniform(0.1, 0.3);
        C[i] = C0[i] = rng.uniform(0.1, 0.3);
        B[i] = B0[i] = rng.uniform(0.6, 1.0);
        X[(size_t)i] = rng.uniform(-3, 3);
    }
    // The right-hand side is built from a known X. The indices wrap, so row 0 takes X[5] through
    // A[0] and row 5 takes X[0] through C[5]; an ordinary tridiagonal solver would miss these two
    // corner entries.
    for (int i = 0; i < N; ++i)
        R[(size_t)i] = A0[i] * X[(size_t)((i + N - 1) % N)] + B0[i] * X[(size_t)i] +
                       C0[i] * X[(size_t)((i + 1) % N)];
    std::vector<NUX_CNODE> nodes(N);
    std::vector<double> store(R);
    for (int i = 0; i < N; ++i) {
        // Each node carries one scalar of the right-hand side. The solver works in place, so store
        // holds R before the call and must hold X after it. The knots play no part here and stay
        // null.
        nodes[(size_t)i].Pw = &store[(size_t)i];
        nodes[(size_t)i].next = i + 1 < N ? &nodes[(size_t)i + 1] : nullptr;
        nodes[(size_t)i].prev = i ? &nodes[(size_t)i - 1] : nullptr;
        nodes[(size_t)i].t = nullptr;
    }
    int err = -1;
    nux_slv_ctri_diag_cn(N, A, B, C, nodes.data(), 1, &err);
    EXPECT_EQ(err, 0);
    for (int i = 0; i < N; ++i)
        EXPECT_NEAR(store[(size_t)i], X[(size_t)i], 1e-13);
    // Two rows: nothing to do.
    std::vector<double> keep = {1.5, -2.5};
    nodes[0].Pw = &keep[0];
    nodes[1].Pw = &keep[1];
    // Cuts the list to two nodes. The exact comparisons below then show that the values were left
    // untouched, not solved and written back.
    nodes[1].next = nullptr;
    nux_slv_ctri_diag_cn(2, A, B, C, nodes.data(), 1, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(keep[0], 1.5);
    EXPECT_EQ(keep[1], -2.5);
}

TEST(CubicInterpolation, PassesEveryPointC2ForEveryParameterisation)
{
    // Runs the four parameter types against the four end condition codes, with the same code at
    // both ends and no end vectors. Seven points give six spans.
    Rng rng(21);
    for (int ptype = 0; ptype <= 3; ++ptype) {
        for (int c = 0; c <= 3; ++c) {
            std::vector<std::vector<double>> pts;
            double x = 0.0;
            for (int i = 0; i < 7; ++i) {
                // Steps of at least 0.5 in x keep neighbouring points apart, so no parameter
                // interval collapses.
                x += rng.uniform(0.5, 1.5);
                // The third value is the parameter of type 3.
                pts.push_back({x, rng.uniform(-1, 1), 2.0 * i});
            }
            PointList l(plist(pts));
            // The points were stored with three values each. Lowering dim afterwards leaves x and
            // y as the coordinates to interpolate and keeps the third value behind them in
            // storage.
            l->dim = 2;
            int err = -1;
            Spline bs(nux_bs_cub_intp_cpl(l.get(), nullptr, c, nullptr, c, ptype, &err));
            ASSERT_TRUE(bs);
            EXPECT_EQ(err, 0);
            EXPECT_EQ(bs->m, 3);
            EXPECT_EQ(bs->n, 6);
            auto kn = knots(bs.get());
            for (int i = 0; i < 7; ++i) {
                // Two clamped end knots come before node0, so data point i sits at knot i + 2, and
                // kn[8] is the end of the domain.
                const double t = kn[(size_t)i + 2];
                EXPECT_LT(dist(at(bs.get(), t, 2), {pts[(size_t)i][0], pts[(size_t)i][1]}), 1e-12)
                    << ptype << " " << c << " " << i;
                if (ptype == 3) {
                    // Given parameters must be taken over unchanged, hence the exact comparison.
                    EXPECT_EQ(t, 2.0 * i);
                }
                // The end points have a span on one side only, so the second derivative can be
                // compared across the interior knots alone.
                if (i > 0 && i < 6) {
                    EXPECT_LT(dist(derk(bs.get(), t, 2, -1), derk(bs.get(), t, 2, 1)), 1e-9);
                }
            }
            // Code 3 is the natural end, where the second derivative vanishes.
            if (c == 3) {
                EXPECT_LT(norm(derk(bs.get(), kn[2], 2, 1)), 1e-9);
                EXPECT_LT(norm(derk(bs.get(), kn[8], 2, -1)), 1e-9);
            }
        }
    }
}

TEST(CubicInterpolation, EndConditionsAndSpecialCases)
{
    PointList two(plist({{0, 0}, {3, 4}}));
    int err = -1;
    Spline line(nux_bs_cub_intp(two.get(), nullptr, 0, nullptr, 0, &err));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->m, 3);
    for (int i = 0; i < 4; ++i) {
        // The points lie on the line through (0, 0) and (3, 4), where 4 x = 3 y, so the control
        // points must satisfy that too.
        auto P = cpoint(line.get(), i);
        EXPECT_NEAR(4 * P[0] - 3 * P[1], 0.0, 1e-14);
    }
    const double T0[2] = {0, 1};
    Spline bent(nux_bs_cub_intp(two.get(), T0, 2, nullptr, 0, &err));
    ASSERT_TRUE(bent);
    EXPECT_EQ(err, 0);
    // Code 2 fixes the direction of the end tangent and leaves its length to the function, so the
    // test checks that the derivative points straight up and not how long it is.
    auto d0 = der(bent.get(), t0(bent.get()), 2);
    EXPECT_NEAR(d0[0], 0.0, 1e-14);
    EXPECT_GT(d0[1], 0.0);
    EXPECT_LT(dist(at(bent.get(), t1(bent.get()), 2), {3, 4}), 1e-14);
    // Condition -2 takes the vector with its length.
    const double V[2] = {0, 2};
    Spline vec(nux_bs_cub_intp(two.get(), V, -2, nullptr, 3, &err));
    ASSERT_TRUE(vec);
    EXPECT_NEAR(der(vec.get(), 0.0, 2)[1], 2.0, 1e-13);
    // Unit tangent at the end of a longer list.
    PointList five(plist({{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}}));
    const double T1[2] = {1, 0};
    Spline tb(nux_bs_cub_intp(five.get(), nullptr, 1, T1, 2, &err));
    ASSERT_TRUE(tb);
    auto d1 = der(tb.get(), t1(tb.get()), 2);
    EXPECT_NEAR(d1[1], 0.0, 1e-13);
    EXPECT_GT(d1[0], 0.0);
    // Circle end condition: the tangent of the circle through the end points.
    PointList arc(plist(circle_pts(5, 2.0, false)));
    Spline ca(nux_bs_cub_intp(arc.get(), nullptr, 0, nullptr, 0, &err));
    ASSERT_TRUE(ca);
    // The arc starts at (2, 0), where the tangent of its circle is vertical, so the x part of the
    // normalised derivative must vanish.
    auto ds = der(ca.get(), 0.0, 2);
    EXPECT_NEAR(ds[0] / norm(ds), 0.0, 1e-12);
    PointList dup(plist({{0, 0}, {1, 1}, {1, 1}, {2, 0}}));
    EXPECT_FALSE(Spline(nux_bs_cub_intp(dup.get(), nullptr, 0, nullptr, 0, &err)));
    // Two equal neighbours give a chord of length zero, which is reported as 2 with no spline
    // returned.
    EXPECT_EQ(err, 2);
    PointList one(plist({{0, 0}}));
    EXPECT_FALSE(Spline(nux_bs_cub_intp(one.get(), nullptr, 0, nullptr, 0, &err)));
    Curve crv(nux_crv_cub_intp_cpl(five.get(), nullptr, 1, nullptr, 1, 0, &err));
    ASSERT_TRUE(crv);
}

TEST(CubicInterpolation, PeriodicThroughClosedPoints)
{
    PointList ring(plist(circle_pts(8, 3.0, true)));
    int err = -1;
    Spline bs(nux_bsp_cub_intp_cpl(ring.get(), 0, &err));
    ASSERT_TRUE(bs);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(bs->form, 2);
    // Nine points with the closing one repeated make eight spans, and the closing point falls on
    // the last knot of the domain.
    EXPECT_EQ(bs->n, 8);
    auto kn = knots(bs.get());
    auto pts = circle_pts(8, 3.0, true);
    for (int i = 0; i <= 8; ++i)
        EXPECT_LT(dist(at(bs.get(), kn[(size_t)i + 2], 2), pts[(size_t)i]), 1e-12);
    // Position and the first two derivatives are compared from inside the domain at both ends,
    // which is what makes the seam C2.
    for (int k = 0; k <= 2; ++k)
        EXPECT_LT(dist(derk(bs.get(), t0(bs.get()), k, 1), derk(bs.get(), t1(bs.get()), k, -1)), 1e-9);
    for (int i = 0; i <= 32; ++i)
        EXPECT_NEAR(norm(at(bs.get(), t1(bs.get()) * i / 32, 2)), 3.0, 0.02);
    Curve crv(nux_crvp_cub_intp_cpl(ring.get(), 0, &err));
    ASSERT_TRUE(crv);
    EXPECT_EQ(crv->form, 2);
    PointList open(plist({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_FALSE(Spline(nux_bsp_cub_intp_cpl(open.get(), 0, &err)));
    // The last point must repeat the first; an open list is refused with 3. The list after it is
    // closed but has only two distinct points, too few for a periodic cubic.
    EXPECT_EQ(err, 3);
    PointList few(plist({{0, 0}, {1, 0}, {0, 0}}));
    EXPECT_FALSE(Spline(nux_bsp_cub_intp_cpl(few.get(), 0, &err)));
}

TEST(CubicFit, StraightLineNeedsNoRefinement)
{
    std::vector<std::vector<double>> pts;
    for (int i = 0; i < 10; ++i)
        pts.push_back({1.0 * i, 2.0 * i});
    PointList l(plist(pts));
    int err = -1;
    Spline bs(nux_bs_cub_fit_pts(l.get(), 1e-6, nullptr, 0, nullptr, 0, &err));
    ASSERT_TRUE(bs);
    EXPECT_EQ(err, 0);
    // Two spans mean one interior knot. A straight line is met to tolerance by that coarse fit, so
    // no knots are added.
    EXPECT_EQ(bs->n, 2);
    for (const auto &p : pts)
        EXPECT_LT(dist_to(bs.get(), p), 1e-9);
}

TEST(CubicFit, FitsWithinToleranceWithFewerSpans)
{
    std::vector<std::vector<double>> pts;
    for (int i = 0; i < 200; ++i) {
        const double x = 0.05 * i;
        pts.push_back({x, std::sin(x)});
    }
    PointList l(plist(pts));
    int err = -1;
    const double tol = 1e-3;
    Spline bs(nux_bs_cub_fit_pts(l.get(), tol, nullptr, 1, nullptr, 1, &err));
    ASSERT_TRUE(bs);
    EXPECT_EQ(err, 0);
    // An interpolant through the 200 points would need 199 spans, so the bound shows that the fit
    // really saves knots.
    EXPECT_LT(spans(bs.get()), 60);
    for (size_t i = 0; i < pts.size(); i += 7)
        EXPECT_LT(dist_to(bs.get(), pts[i]), 2 * tol) << i;
    Curve crv(nux_crv_cub_fit_cpl(l.get(), tol, nullptr, 1, nullptr, 1, 0, &err));
    ASSERT_TRUE(crv);
}

TEST(CubicFit, ToleranceBelowNoiseEndsWithTheInterpolant)
{
    PointList l(plist(circle_pts(40, 1.0, false)));
    int err = -1;
    Spline q(nux_bs_cub_intp(l.get(), nullptr, 0, nullptr, 0, &err));
    Spline bs(nux_bs_cub_fit_pts(l.get(), 1e-15, nullptr, 0, nullptr, 0, &err));
    ASSERT_TRUE(bs);
    // No fit can reach 1e-15, so the function falls back on the interpolant of the 40 points, with
    // 39 spans and 42 control points. The control points are compared exactly because both calls
    // must take the same computation.
    EXPECT_EQ(bs->n, q->n);
    EXPECT_EQ(ncp(bs.get()), ncp(q.get()));
    for (int i = 0; i < ncp(q.get()); ++i)
        EXPECT_EQ(dist(cpoint(bs.get(), i), cpoint(q.get(), i)), 0.0);
}

TEST(CubicFit, PeriodicFitOfAClosedRing)
{
    PointList ring(plist(circle_pts(60, 5.0, true)));
    int err = -1;
    Spline bs(nux_bsp_cub_fit_cpl(ring.get(), 1e-3, 0, &err));
    ASSERT_TRUE(bs);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(bs->form, 2);
    // The interpolant of this ring would have 60 spans, one for each distinct point.
    EXPECT_LT(spans(bs.get()), 60);
    auto pts = circle_pts(60, 5.0, true);
    for (size_t i = 0; i < pts.size(); i += 5)
        EXPECT_LT(dist_to(bs.get(), pts[i]), 2e-3);
    for (int k = 0; k <= 2; ++k)
        EXPECT_LT(dist(derk(bs.get(), t0(bs.get()), k, 1), derk(bs.get(), t1(bs.get()), k, -1)), 1e-8);
}

TEST(CubicFit, RefitSampleCountsFollowTheTolerance)
{
    const double A[2] = {0, 0}, B[2] = {10, 5};
    Spline ln(nux_bs_line_2pt(A, B, 2));
    // 10 samples: one interior knot; 17: three; 1025: fifteen.
    struct Case {
        // Tolerance handed to the refit, which decides how many samples are taken from the input
        // curve.
        double tol;
        // Expected spans, one more than the interior knots. The count does not fall steadily as
        // the tolerance grows: 0.5 gives 4 spans where 0.05 gives 2.
        int spans;
    } cases[] = {{0.05, 2}, {0.5, 4}, {1e-5, 16}};
    for (const Case &c : cases) {
        int err = -1;
        Spline bs(nux_cub_bs_fit(ln.get(), c.tol, &err));
        ASSERT_TRUE(bs);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(bs->n, c.spans) << c.tol;
        EXPECT_EQ(bs->m, 3);
    }
    int err = 0;
    EXPECT_FALSE(Spline(nux_cub_bs_fit(ln.get(), 0.0, &err)));
    // A closed input goes through the periodic fit.
    const double C[3] = {0, 0, 0};
    double N[3] = {0, 0, 1};
    // The circle lies about the origin in the plane z = 0, so the length of a fitted point is its
    // radius and can be compared with 2 directly.
    Spline cir(nux_bs_cir_CrN(C, 2.0, N, 3, &err));
    Spline pf(nux_cub_bs_fit(cir.get(), 0.01, &err));
    ASSERT_TRUE(pf);
    EXPECT_EQ(pf->form, 2);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(norm(at(pf.get(), t1(pf.get()) * i / 16, 3)), 2.0, 0.02);
}

TEST(CubicFit, SpanTestAndLeastSquares)
{
    // A span inside one span of Q needs no evaluation at all.
    Spline q(make_spline(3, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 1, 1, 2, 0, 3, 1, 4, 0}, 2, false));
    Spline p(make_spline(3, {0.2, 0.2, 0.2, 0.8, 0.8, 0.8}, {9, 9, 9, 8, 9, 7, 9, 6}, 2, false));
    // The control points of p are far from q, so a result of 1 shows that the answer comes from
    // the knots: 0.2 to 0.8 lies within the span 0 to 1 of q.
    EXPECT_EQ(nux_bsP_fits_bsQ(p.get(), q.get(), 1e-6), 1);
    // The same span over a knot of Q fails when it strays.
    Spline far(make_spline(3, {0, 0, 0, 2, 2, 2}, {9, 9, 9, 8, 9, 7, 9, 6}, 2, false));
    EXPECT_EQ(nux_bsP_fits_bsQ(far.get(), q.get(), 1e-6), 0);

    // Least squares recovers a cubic from its own samples.
    Spline ref(make_spline(3, {0, 0, 0, 1, 2, 3, 3, 3}, {0, 0, 1, 2, 2, -1, 3, 3, 4, 0, 5, 1}, 2, false));
    std::vector<double> params, pts;
    for (int i = 0; i <= 60; ++i) {
        // 61 samples at steps of 0.05 cover the whole domain, far more than the six unknown
        // control points. They come from a spline on the same knots, so the residual can reach
        // zero and the control points must come back.
        const double t = 3.0 * i / 60;
        params.push_back(t);
        auto P = at(ref.get(), t, 2);
        pts.insert(pts.end(), P.begin(), P.end());
    }
    Spline fit(make_spline(3, {0, 0, 0, 1, 2, 3, 3, 3}, std::vector<double>(12, 0.0), 2, false));
    int err = -1;
    nux_bs_lst_sq(fit.get(), 61, params.data(), pts.data(), 0, 0, &err);
    EXPECT_EQ(err, 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_LT(dist(cpoint(fit.get(), i), cpoint(ref.get(), i)), 1e-10) << i;
    // Fixed end points keep their values.
    Spline fixed(make_spline(3, {0, 0, 0, 1, 2, 3, 3, 3}, std::vector<double>(12, 7.0), 2, false));
    // The two flags hold the first and last control points at their present value. Starting from 7
    // makes a kept end distinguishable from a fitted one, since the data end at (0, 0) and (5, 1).
    nux_bs_lst_sq(fixed.get(), 61, params.data(), pts.data(), 1, 1, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(cpoint(fixed.get(), 0)[0], 7.0);
    EXPECT_EQ(cpoint(fixed.get(), 5)[1], 7.0);
    // Too few data for the unknowns: singular.
    Spline thin(make_spline(3, {0, 0, 0, 1, 2, 3, 3, 3}, std::vector<double>(12, 0.0), 2, false));
    // Uses the first two samples only, against six unknowns.
    nux_bs_lst_sq(thin.get(), 2, params.data(), pts.data(), 0, 0, &err);
    EXPECT_EQ(err, 2);
}

TEST(CubicConstructions, EqualLegsAndEndNormals)
{
    const double P0[2] = {0, 0}, P1[2] = {1, 0}, Tu[2] = {0, 1}, Td[2] = {0, -1}, Tx[2] = {1, 0};
    Spline b(nux_Bez_end_dir(P0, Tu, P1, Td, 2));
    ASSERT_TRUE(b);
    // The end directions are followed until the three control legs are equally long. Going up from
    // (0, 0) and arriving downwards at (1, 0), a leg of 1 puts the inner points at (0, 1) and (1,
    // 1). On a straight run the same rule gives thirds.
    const double ex[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(dist(cpoint(b.get(), i), {ex[i][0], ex[i][1]}), 1e-15);
    Spline s(nux_Bez_end_dir(P0, Tx, P1, Tx, 2));
    ASSERT_TRUE(s);
    EXPECT_NEAR(cpoint(s.get(), 1)[0], 1.0 / 3, 1e-15);
    EXPECT_NEAR(cpoint(s.get(), 2)[0], 2.0 / 3, 1e-15);
    const double Q0[3] = {0, 0, 0}, Q1[3] = {2, 0, 1}, N0[3] = {0, 0, 1}, N1[3] = {-1, 0, 1};
    int err = -1;
    Spline c(nux_bez_cub_2p2n(Q0, Q1, N0, N1, &err));
    ASSERT_TRUE(c);
    EXPECT_EQ(err, 0);
    auto d0 = der(c.get(), 0.0, 3), d1 = der(c.get(), 1.0, 3);
    // A curve leaving at right angles to the given normal has a derivative whose dot product with
    // it is zero. N1 is not of unit length, which the test does not mind because the expected
    // product is zero.
    EXPECT_NEAR(d0[0] * N0[0] + d0[1] * N0[1] + d0[2] * N0[2], 0.0, 1e-14);
    EXPECT_NEAR(d1[0] * N1[0] + d1[1] * N1[1] + d1[2] * N1[2], 0.0, 1e-14);
    EXPECT_FALSE(Spline(nux_bez_cub_2p2n(Q0, Q0, N0, N1, &err)));
    EXPECT_EQ(err, 1);
    // The numbers 0.5 and 2 become the weights of the two inner control points, and 1 and 3 the
    // ends of the domain.
    Spline r(nux_bs_cub_rB(Q0, N0, N1, Q1, 0.5, 2.0, 1.0, 3.0, 3));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rat, 1);
    EXPECT_EQ(weight(r.get(), 1), 0.5);
    EXPECT_EQ(weight(r.get(), 2), 2.0);
    EXPECT_EQ(t0(r.get()), 1.0);
    EXPECT_EQ(t1(r.get()), 3.0);
}

TEST(CubicConstructions, HermiteInterpolantMatchesItsData)
{
    for (int n = 1; n <= 2; ++n) {
        const double params[4] = {0.0, 1.0, 2.5, 3.0};
        std::vector<double> data;
        // f(t) = (sin t, t^2 / 2) and its derivatives.
        for (double t : params) {
            data.insert(data.end(), {std::sin(t), 0.5 * t * t});
            data.insert(data.end(), {std::cos(t), t});
            if (n == 2)
                data.insert(data.end(), {-std::sin(t), 1.0});
        }
        Spline h(nux_bs_hrm_intp(4, n, 2, params, data.data()));
        ASSERT_TRUE(h);
        EXPECT_EQ(h->m, 2 * n + 1);
        // Both interior parameters become knots of multiplicity n + 1, and n counts the empty
        // spans between equal knots too: 5 for n = 1 and 7 for n = 2.
        EXPECT_EQ(h->n, (n + 1) * 2 + 1);
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j <= n; ++j) {
                // The data run parameter by parameter, with the value first and the derivatives
                // after it, two coordinates each. For n = 2, k = 1 and j = 2 the offset is (1 * 3
                // + 2) * 2 = 10, the second derivative at t = 1.
                const double *D = data.data() + ((size_t)k * (size_t)(n + 1) + (size_t)j) * 2;
                for (int side : {-1, 1}) {
                    // Outside the first and last parameters there is no span to evaluate. At the
                    // interior ones both sides must give the same data.
                    if ((k == 0 && side < 0) || (k == 3 && side > 0))
                        continue;
                    auto v = derk(h.get(), params[k], j, side);
                    EXPECT_NEAR(v[0], D[0], 1e-12) << n << " " << k << " " << j;
                    EXPECT_NEAR(v[1], D[1], 1e-12) << n << " " << k << " " << j;
                }
            }
    }
}

TEST(CubicConstructions, EndDerivativesToControlPoints)
{
    // A Bezier from its end derivatives.
    Spline ref(make_spline(3, {0, 0, 0, 2, 2, 2}, {0, 0, 1, 3, 4, -1, 5, 2}, 2, false));
    std::vector<double> S, E;
    // Position and first derivative at both ends make four conditions, as many as a cubic Bezier
    // has control points. On a domain of length 2 an inner point is its end point plus or minus
    // 2/3 of the derivative: (0, 0) + 2/3 (1.5, 4.5) = (1, 3).
    for (int k = 0; k < 2; ++k) {
        auto a = derk(ref.get(), 0.0, k, 1), b = derk(ref.get(), 2.0, k, -1);
        S.insert(S.end(), a.begin(), a.end());
        E.insert(E.end(), b.begin(), b.end());
    }
    Spline bz(make_spline(3, {0, 0, 0, 2, 2, 2}, std::vector<double>(8, 0.0), 2, false));
    ASSERT_TRUE(nux_Bez_end_cond(bz.get(), S.data(), E.data(), 2, 3, 2));
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(dist(cpoint(bz.get(), i), cpoint(ref.get(), i)), 1e-14) << i;
    Spline wrong(make_spline(2, {0, 0, 2, 2}, std::vector<double>(6, 0.0), 2, false));
    // A quadratic has three control points and cannot take four conditions, so null comes back.
    EXPECT_EQ(nux_Bez_end_cond(wrong.get(), S.data(), E.data(), 2, 3, 2), nullptr);

    // The end control points of a clamped cubic from its end derivatives.
    Spline sp(make_spline(3, {0, 0, 0, 1, 2.5, 3, 4, 4, 4},
                          {0, 0, 1, 2, 2, -1, 3, 3, 4, 0, 5, 1, 6, 0}, 2, false));
    for (int endf = 0; endf <= 1; ++endf) {
        const double te = endf ? 4.0 : 0.0;
        std::vector<double> D;
        for (int k = 0; k < 3; ++k) {
            auto v = derk(sp.get(), te, k, endf ? -1 : 1);
            D.insert(D.end(), v.begin(), v.end());
        }
        // The work is done on a copy so that sp stays intact as the reference.
        Spline copy(static_cast<NUX_SPLINE *>(nux_copy(sp.get())));
        const int last = ncp(copy.get()) - 1;
        for (int i = 0; i < 3; ++i) {
            // The cnodes helper hands out const pointers, hence the cast. The three control points
            // at the chosen end are overwritten with 99, so the test cannot pass on leftover
            // values: indices 0, 1, 2 at the start and 6, 5, 4 at the end.
            NUX_CNODE *nd = const_cast<NUX_CNODE *>(cnodes(copy.get())[(size_t)(endf ? last - i : i)]);
            nd->Pw[0] = nd->Pw[1] = 99.0;
        }
        nux_bs_set_end_der(copy.get(), 3, D.data(), endf);
        // The comparison covers the control points away from the chosen end as well, which must
        // stay as they were.
        for (int i = 0; i <= last; ++i)
            EXPECT_LT(dist(cpoint(copy.get(), i), cpoint(sp.get(), i)), 1e-12) << endf << " " << i;
    }
}

TEST(CubicPeriodic, SegmentModificationMovesThroughNewPoints)
{
    auto pts = circle_pts(10, 2.0, true);
    PointList ring(plist(pts));
    int err = -1;
    Spline bs(nux_bsp_cub_intp_cpl(ring.get(), 0, &err));
    ASSERT_TRUE(bs);
    // Kept from before the change: control point 7 lies outside the reach of points 2 and 3 and
    // must stay identical to the last bit.
    auto before = cpoint(bs.get(), 7);
    PointList moved(plist({{pts[2][0] * 1.2, pts[2][1] * 1.2}, {pts[3][0] * 1.3, pts[3][1] * 1.3}}));
    // Replaces the data points 2 to 3 and keeps the knots, so they are still met at kn[4] and
    // kn[5].
    nux_bsp_cub_mod_seg(bs.get(), 2, 3, 0, moved.get(), &err);
    EXPECT_EQ(err, 0);
    auto kn = knots(bs.get());
    EXPECT_LT(dist(at(bs.get(), kn[4], 2), {pts[2][0] * 1.2, pts[2][1] * 1.2}), 1e-12);
    EXPECT_LT(dist(at(bs.get(), kn[5], 2), {pts[3][0] * 1.3, pts[3][1] * 1.3}), 1e-12);
    EXPECT_EQ(dist(cpoint(bs.get(), 7), before), 0.0);
    for (int k = 0; k <= 2; ++k)
        EXPECT_LT(dist(derk(bs.get(), t0(bs.get()), k, 1), derk(bs.get(), t1(bs.get()), k, -1)), 1e-9);
    // A stretch over the seam, with new knots from the new points.
    PointList seam(plist({{pts[9][0] * 0.9, pts[9][1] * 0.9}, {pts[0][0] * 0.9, pts[0][1] * 0.9},
                          {pts[1][0] * 0.9, pts[1][1] * 0.9}}));
    // A first index above the last means the stretch wraps: points 9, 0 and 1 in that order, which
    // is the order of the seam list.
    nux_bsp_cub_mod_seg(bs.get(), 9, 1, 1, seam.get(), &err);
    EXPECT_EQ(err, 0);
    // The knots have changed, so they must be read again before evaluating. Point 9 is at kn[11],
    // and points 0 and 1 follow after the wrap at kn[2] and kn[3].
    kn = knots(bs.get());
    EXPECT_LT(dist(at(bs.get(), kn[11], 2), {pts[9][0] * 0.9, pts[9][1] * 0.9}), 1e-12);
    EXPECT_LT(dist(at(bs.get(), kn[2], 2), {pts[0][0] * 0.9, pts[0][1] * 0.9}), 1e-12);
    EXPECT_LT(dist(at(bs.get(), kn[3], 2), {pts[1][0] * 0.9, pts[1][1] * 0.9}), 1e-12);
    for (int k = 0; k <= 2; ++k)
        EXPECT_LT(dist(derk(bs.get(), t0(bs.get()), k, 1), derk(bs.get(), t1(bs.get()), k, -1)), 1e-9);
}

TEST(CubicFit, LeastSquaresFitArguments)
{
    // Points of a straight run of length 4: the interpolant's domain.
    const double pts[10] = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0};
    // Set back to -1 before each call, so a code left by the previous one cannot satisfy the
    // check. The four calls in turn pass dimension 0, a single point, no points and no spans.
    int err = -1;
    EXPECT_FALSE(Spline(nux_bs_cub_fit_lsq_pts(0, 5, pts, nullptr, nullptr, 0.01, 0.01, 2, nullptr, &err)));
    EXPECT_EQ(err, 1);
    err = -1;
    EXPECT_FALSE(Spline(nux_bs_cub_fit_lsq_pts(2, 1, pts, nullptr, nullptr, 0.01, 0.01, 2, nullptr, &err)));
    EXPECT_EQ(err, 1);
    err = -1;
    EXPECT_FALSE(Spline(nux_bs_cub_fit_lsq_pts(2, 5, nullptr, nullptr, nullptr, 0.01, 0.01, 2, nullptr, &err)));
    EXPECT_EQ(err, 1);
    err = -1;
    EXPECT_FALSE(Spline(nux_bs_cub_fit_lsq_pts(2, 5, pts, nullptr, nullptr, 0.01, 0.01, 0, nullptr, &err)));
    EXPECT_EQ(err, 1);
    // Repeated points leave no interpolant.
    const double dup[6] = {0, 0, 0, 0, 1, 1};
    err = -1;
    EXPECT_FALSE(Spline(nux_bs_cub_fit_lsq_pts(2, 3, dup, nullptr, nullptr, 0.01, 0.01, 2, nullptr, &err)));
    EXPECT_EQ(err, 2);
    // Knot values that span nothing: the k-span cubic on the interpolant's
    // domain comes back unfitted, with err 4.
    const double flat[4] = {1, 1, 1, 1};
    err = -1;
    Spline p(nux_bs_cub_fit_lsq_pts(2, 5, pts, nullptr, nullptr, 0.01, 0.01, 3, flat, &err));
    EXPECT_EQ(err, 4);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->m, 3);
    // Three spans were asked for, and four knot values go with them. The domain ends at 4 because
    // the four chords between the points have length 1 each.
    EXPECT_EQ(spans(p.get()), 3);
    EXPECT_NEAR(t0(p.get()), 0.0, 1e-15);
    EXPECT_NEAR(t1(p.get()), 4.0, 1e-12);
}
