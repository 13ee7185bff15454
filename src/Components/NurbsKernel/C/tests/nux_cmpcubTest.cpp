// Compatible cubic families, the local re-solve of a cubic's spans and the
// spline/plane crossings they rest on.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/fitting/nux_cmpcub.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_xpln.h"
#include "nux_lsqTestUtil.h"

using namespace nuxtest;

namespace {

using Pts = std::vector<std::vector<double>>;

// Appends the points in their given order. Each one must hold at least dim values, since only a
// bare pointer and dim are passed on. The caller owns the list.
NUX_CP_LIST *make_list(const Pts &pts, int dim)
{
    NUX_CP_LIST *l = nux_bld_cpl(nullptr, nullptr, 0, dim);
    for (const auto &P : pts)
        nux_cpl_app_pt(l, P.data(), dim);
    return l;
}

// Owns a list of point lists built from plain arrays.
struct Lists {
    NUX_CPL_LIST *L = nullptr;
    explicit Lists(const std::vector<Pts> &sets, int dim)
    {
        L = nux_bld_cpl_l(0, nullptr, nullptr);
        for (const Pts &s : sets)
            nux_cpll_app_cpl(L, make_list(s, dim));
    }
    ~Lists()
    {
        // The lists are taken out by hand before the container goes. The successor is read first
        // because nux_db_cpl ends c, and both links are cleared so that each list is deleted as a
        // single item. The container is then emptied, or it would still point at deleted lists.
        NUX_CP_LIST *c = L->cpl1;
        while (c) {
            NUX_CP_LIST *n = c->next;
            c->next = c->prev = nullptr;
            nux_db_cpl(&c);
            c = n;
        }
        L->cpl1 = L->cpln = nullptr;
        L->n = 0;
        nux_db_cpl_l(&L);
    }
};

// Owns a ring of splines.
struct Ring {
    NUX_SPLINE *first = nullptr;
    explicit Ring(NUX_SPLINE *f) : first(f) {}
    ~Ring()
    {
        if (first)
            nux_db_bs_loop(&first);
    }
    // Collects the ring in link order from first, which must not be null because the body runs
    // before the test. The walk ends on returning to first or at a null link.
    std::vector<NUX_SPLINE *> members() const
    {
        std::vector<NUX_SPLINE *> v;
        NUX_SPLINE *s = first;
        do {
            v.push_back(s);
            s = s->next;
        } while (s && s != first);
        return v;
    }
};

std::vector<double> domain_knots(const NUX_SPLINE *bs)
{
    // Both ends are included, so n spans give n + 1 values and entry k is the start of span k.
    // Values are copied, so a result survives later changes to the spline.
    std::vector<double> v;
    for (NUX_CNODE *nd = bs->node0;; nd = nd->next) {
        v.push_back(*nd->t);
        if (nd == bs->noden)
            break;
    }
    return v;
}

std::vector<double> point_at(NUX_SPLINE *bs, double t)
{
    std::vector<double> P((size_t)bs->dim);
    nux_eval_bs_0(t, bs, P.data());
    return P;
}

double chord_length(const Pts &p)
{
    double L = 0.0;
    for (size_t i = 1; i < p.size(); ++i)
        L += dist(p[i - 1].data(), p[i].data(), (int)p[i].size());
    return L;
}

// A point array of nv rows and nu columns over the given points, owned by
// the test (the array builders live elsewhere).
struct Array {
    // A points into pts, and pts points into data. Both vectors have their full size before the
    // links are set and must not be resized later, or the pointers would dangle.
    NUX_SP_ARRAY A{};
    std::vector<NUX_SRFPT> pts;
    std::vector<double> data;
    Array(int nu, int nv, int dim, const std::function<double(int, int, int)> &f)
        : pts((size_t)nu * nv), data((size_t)nu * nv * dim)
    {
        A.id = NUX_SP_ARRAY_ID;
        A.dim = dim;
        A.nu = nu;
        A.nv = nv;
        for (int r = 0; r < nv; ++r)
            for (int c = 0; c < nu; ++c) {
                // Points lie row by row. With nu = 6 and dim = 3, row 1, column 2 is point 8 and
                // its coordinates begin at data[24].
                NUX_SRFPT &p = pts[(size_t)(r * nu + c)];
                p.P = &data[(size_t)(r * nu + c) * dim];
                for (int q = 0; q < dim; ++q)
                    p.P[q] = f(r, c, q);
                p.unext = c + 1 < nu ? &pts[(size_t)(r * nu + c + 1)] : nullptr;
                p.uprev = c > 0 ? &pts[(size_t)(r * nu + c - 1)] : nullptr;
                p.vnext = r + 1 < nv ? &pts[(size_t)((r + 1) * nu + c)] : nullptr;
                p.vprev = r > 0 ? &pts[(size_t)((r - 1) * nu + c)] : nullptr;
            }
        A.sp1 = &pts[0];
        A.spn = &pts.back();
    }
    const double *at(int r, int c) const { return pts[(size_t)(r * A.nu + c)].P; }
};

// ---------------------------------------------------------------- planes

TEST(NuxXPln, SpanCrossingFindsThePlaneAndRestoresTheCursor)
{
    // y = x^3 on [0, 2] as a 2D cubic over two spans
    Spline s(clamped(3, 2, 2, 0, 2, [](int, int) { return 0.0; }));
    // control points of (t, t^3) on knots 0 0 0 0 1 2 2 2 2
    const double P[5][2] = {{0, 0}, {1.0 / 3, 0}, {1, 0}, {5.0 / 3, 4}, {2, 8}};
    // For x each control value is the mean of three successive knots and for y it is their
    // product. Knots 0, 1, 2 give (1, 0) and knots 1, 2, 2 give (5/3, 4). The five points are the
    // degree plus the number of spans, and sit on the nodes from node0 onwards.
    NUX_CNODE *nd = s->node0;
    for (int i = 0; i < 5; ++i, nd = nd->next) {
        nd->Pw[0] = P[i][0];
        nd->Pw[1] = P[i][1];
    }
    double X[2], D[2];
    // Two linked records receive the result: the first takes the point and its successor the first
    // derivative. At t = 1.5 that is y = 3.375 and dy/dt = 6.75.
    NUX_CPOINT cd{nullptr, nullptr, D}, cx{&cd, nullptr, X};
    cd.prev = &cx;
    const double Q[2] = {1.5, 0.0}, N[2] = {1.0, 0.0};
    // nux_x_sp_pln works on the span the cursor node stands on, so the cursor is placed before the
    // call. It is remembered because the search must leave it where it was.
    s->node = s->node0->next; // the span [1, 2]
    NUX_CNODE *saved = s->node;
    double t = 1.9;
    ASSERT_GT(nux_x_sp_pln(s.get(), &t, 1e-12, Q, N, &cx), 0);
    EXPECT_NEAR(t, 1.5, 1e-10);
    EXPECT_NEAR(X[1], 1.5 * 1.5 * 1.5, 1e-9);
    EXPECT_NEAR(D[1], 3 * 1.5 * 1.5, 1e-9);
    EXPECT_EQ(s->node, saved);

    // a start on the plane is taken as it stands
    t = 1.5;
    EXPECT_EQ(nux_x_sp_pln(s.get(), &t, 1e-9, Q, N, &cx), 1);
    EXPECT_EQ(t, 1.5);

    double tl = 1.7;
    EXPECT_EQ(nux_x_sp_pln(s.get(), &tl, 1e-12, Q, N, nullptr), 0) << "no record";
    EXPECT_EQ(tl, 1.7);

    // the whole domain: a crossing in the other span from a far start
    double Pe[2];
    // The start lies in [1, 2] and the crossing in [0, 1], so this search has to leave the span it
    // starts in. The point found is (0.5, 0.125).
    double te = 1.9;
    const double Q2[2] = {0.5, 0.0};
    ASSERT_GT(nux_x_ebs_pln_it(s.get(), &te, Q2, N, Pe, 1e-12), 0);
    EXPECT_NEAR(te, 0.5, 1e-9);
    EXPECT_NEAR(Pe[1], 0.125, 1e-9);
}

TEST(NuxXPln, ParallelCurveFails)
{
    // straight line along x: every plane with normal y is parallel to it
    Spline s(clamped(3, 1, 2, 0, 1, [](int i, int c) { return c ? 0.0 : i / 3.0; }));
    double X[2], D[2];
    NUX_CPOINT cd{nullptr, nullptr, D}, cx{&cd, nullptr, X};
    cd.prev = &cx;
    // The line has y = 0 throughout and the plane is y = 1, so the distance stays 1 and its
    // derivative along the curve is 0. Both searches must report 0 and give back the start value
    // 0.3 unchanged.
    const double Q[2] = {0.5, 1.0}, N[2] = {0.0, 1.0};
    double t = 0.3;
    s->node = s->node0;
    EXPECT_EQ(nux_x_sp_pln(s.get(), &t, 1e-9, Q, N, &cx), 0);
    EXPECT_EQ(t, 0.3);
    double P[2];
    EXPECT_EQ(nux_x_ebs_pln_it(s.get(), &t, Q, N, P, 1e-9), 0);
    EXPECT_EQ(t, 0.3);
}

// ------------------------------------------------------------ mod_seg

Pts wave(int n)
{
    Pts p;
    for (int i = 0; i < n; ++i)
        p.push_back({(double)i, std::sin(0.7 * i), 0.1 * i * i});
    return p;
}

TEST(NuxCubModSeg, ResolvesTheRangeThroughNewPointsAndKeepsTheRest)
{
    const Pts p = wave(7);
    NUX_CP_LIST *l = make_list(p, 3);
    int err = 0;
    Spline s(nux_bs_cub_intp_cpl(l, nullptr, 1, nullptr, 1, 0, &err));
    nux_db_cpl(&l);
    ASSERT_TRUE(s);
    const auto kn = domain_knots(s.get());
    const auto before = cps(s.get());
    const Pts repl = {{2.0, 1.5, 0.3}, {3.0, -1.0, 1.0}};
    NUX_CP_LIST *r = make_list(repl, 3);
    // Knots 2 and 3 are to pass through the two new points. A cubic at simple knot k depends on
    // control points k, k + 1 and k + 2, so two conditions settle control points 3 and 4. The
    // argument 0 keeps the knots, so kn stays valid afterwards.
    nux_bs_cub_mod_seg(s.get(), 2, 3, 0, r, &err);
    nux_db_cpl(&r);
    EXPECT_EQ(err, 0);
    for (int k = 0; k < 2; ++k) {
        const auto X = point_at(s.get(), kn[(size_t)(2 + k)]);
        EXPECT_LT(dist(X.data(), repl[(size_t)k].data(), 3), 1e-12) << k;
    }
    // control points outside 3 .. 4 are kept
    const auto after = cps(s.get());
    for (int i = 0; i < 9; ++i) {
        if (i >= 3 && i <= 4)
            continue;
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(after[(size_t)(3 * i + c)], before[(size_t)(3 * i + c)]) << i;
    }
}

TEST(NuxCubModSeg, ClampsTheRangeAndWorksRationally)
{
    const Pts p = wave(5);
    NUX_CP_LIST *l = make_list(p, 3);
    int err = 0;
    Spline s(nux_bs_cub_intp_cpl(l, nullptr, 1, nullptr, 1, 0, &err));
    nux_db_cpl(&l);
    ASSERT_TRUE(s);
    nux_bs_make_rat(s.get());
    // weights other than 1 on the inner control points
    NUX_CNODE *nd = s->node0;
    for (int i = 0; i < s->n + 3; ++i, nd = nd->next)
        if (i == 2 || i == 3) {
            // Control points 2 and 3 get weights 3.5 and 4.5. When rat is -1 the coordinates are
            // stored multiplied by the weight, so they are scaled along with it and the control
            // point itself stays in place.
            const double w = 1.5 + i;
            for (int c = 0; c < 3; ++c)
                nd->Pw[c] *= s->rat == -1 ? w : 1.0;
            nd->Pw[3] = w;
        }
    const auto kn = domain_knots(s.get());
    // The clamped range 1 .. 3 uses the first three points; the fourth is surplus and must not
    // disturb the result.
    const Pts repl = {{1, 2, 3}, {2, 0, 1}, {3, 3, 3}, {9, 9, 9}};
    NUX_CP_LIST *r = make_list(repl, 3);
    nux_bs_cub_mod_seg(s.get(), -4, 99, 0, r, &err); // becomes knots 1 .. n - 1 = 3
    EXPECT_EQ(err, 0);
    for (int k = 0; k < 3; ++k) {
        const auto X = point_at(s.get(), kn[(size_t)(1 + k)]);
        EXPECT_LT(dist(X.data(), repl[(size_t)k].data(), 3), 1e-10) << k;
    }
    EXPECT_NE(s->rat, 0);
    // too few points for the range
    const Pts one = {{0, 0, 0}};
    NUX_CP_LIST *o = make_list(one, 3);
    nux_bs_cub_mod_seg(s.get(), 1, 3, 0, o, &err);
    EXPECT_EQ(err, 1);
    nux_db_cpl(&r);
    nux_db_cpl(&o);
}

TEST(NuxCubModSeg, NewKnotsFollowTheChordsOfThePoints)
{
    const Pts p = wave(6);
    NUX_CP_LIST *l = make_list(p, 3);
    int err = 0;
    Spline s(nux_bs_cub_intp_cpl(l, nullptr, 1, nullptr, 1, 0, &err));
    nux_db_cpl(&l);
    const auto kn = domain_knots(s.get());
    const Pts repl = {{1.2, 0.0, 0.0}, {2.5, 0.5, 0.2}};
    NUX_CP_LIST *r = make_list(repl, 3);
    // The argument 1 asks for new parameters inside the range. Knots 1 and 2 may move, while their
    // neighbours 0 and 3 bound the range and stay exactly as they were.
    nux_bs_cub_mod_seg(s.get(), 1, 2, 1, r, &err);
    nux_db_cpl(&r);
    EXPECT_EQ(err, 0);
    const auto kn2 = domain_knots(s.get());
    EXPECT_EQ(kn2[0], kn[0]);
    EXPECT_EQ(kn2[3], kn[3]);
    EXPECT_NE(kn2[1], kn[1]);
    for (int k = 0; k < 2; ++k) {
        const auto X = point_at(s.get(), kn2[(size_t)(1 + k)]);
        EXPECT_LT(dist(X.data(), repl[(size_t)k].data(), 3), 1e-12) << k;
    }
}

// ------------------------------------------------------ compatible fits

Pts arc(int n, double r, double z, double a0 = 0.0, double a1 = 2.0)
{
    // Both end angles are included, so n must be at least 2. With n = 5 and the default angles the
    // step is 0.5.
    Pts p;
    for (int i = 0; i < n; ++i) {
        const double a = a0 + (a1 - a0) * i / (n - 1);
        p.push_back({r * std::cos(a), r * std::sin(a), z});
    }
    return p;
}

TEST(NuxCmpCubFit, ListsFromOneCurveGiveEqualCubicsOnTheirLength)
{
    const Pts p = arc(30, 2.0, 0.0);
    Lists L({p, p}, 3);
    int err = 0;
    Ring ring(nux_bs_cmp_cub_fit_pts(L.L, 1e-4, nullptr, nullptr, 1, 1, &err));
    ASSERT_EQ(err, 0);
    ASSERT_TRUE(ring.first);
    const auto m = ring.members();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(cps(m[0]), cps(m[1]));
    EXPECT_EQ(domain_knots(m[0]), domain_knots(m[1]));
    EXPECT_EQ(*m[0]->node0->t, 0.0);
    EXPECT_NEAR(*m[0]->noden->t, chord_length(p), 1e-9);
    EXPECT_EQ(m[0]->form, 0);
    // every input point within the tolerance
    for (const auto &P : p)
        EXPECT_LT(dist_to_spline(m[0], P.data()), 1.1e-4);
}

TEST(NuxCmpCubFit, StartSpansFollowTheLargestList)
{
    // The starting number of spans doubles with each further decimal digit in the size of the
    // largest list: 9 points give 2, 10 give 4, 100 give 8 and 1000 give 16.
    struct Case {
        int n;
        int spans;
    };
    for (Case c : {Case{2, 2}, Case{9, 2}, Case{10, 4}, Case{99, 4}, Case{100, 8},
                   Case{1000, 16}}) {
        Pts line;
        for (int i = 0; i < c.n; ++i)
            line.push_back({(double)i, 0.5 * i, 0.0});
        // The small list comes first, so a count taken from the first list and not from the
        // largest would be noticed.
        const Pts shorter = {{0, 1, 0}, {3, 2, 0}};
        // straight lists need no refinement
        Lists L({shorter, line}, 3);
        int err = 0;
        Ring ring(nux_bs_cmp_cub_fit_pts(L.L, 1e-6, nullptr, nullptr, 1, 1, &err));
        ASSERT_TRUE(ring.first) << c.n;
        for (NUX_SPLINE *s : ring.members())
            EXPECT_EQ(s->n, c.spans) << c.n;
    }
}

TEST(NuxCmpCubFit, DifferentListsShareRefinedKnotsWithinTolerance)
{
    // The arcs are about 1.5, 9 and 1 long, so the common domain of roughly 3.8 matches none of
    // them. The largest list has 40 points, which means a start with 4 spans; more than 4 shows
    // that refinement took place.
    const Pts a = arc(12, 1.0, 0.0, 0.0, 1.5);
    const Pts b = arc(40, 3.0, 1.0, 0.0, 3.0);
    const Pts c = arc(7, 2.0, 2.0, 0.5, 1.0);
    Lists L({a, b, c}, 3);
    int err = 0;
    const double e = 1e-3;
    Ring ring(nux_bs_cmp_cub_fit_pts(L.L, e, nullptr, nullptr, 1, 1, &err));
    ASSERT_TRUE(ring.first);
    const auto m = ring.members();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_GT(m[0]->n, 4) << "the long arc refined the knots";
    const double mean = (chord_length(a) + chord_length(b) + chord_length(c)) / 3;
    for (NUX_SPLINE *s : m) {
        EXPECT_EQ(domain_knots(s), domain_knots(m[0]));
        EXPECT_NEAR(*s->noden->t, mean, 1e-6 * mean);
    }
    int i = 0;
    for (const Pts *p : {&a, &b, &c}) {
        for (const auto &P : *p)
            EXPECT_LT(dist_to_spline(m[(size_t)i], P.data()), 2 * e) << i;
        ++i;
    }
}

TEST(NuxCmpCubFit, PlanarListsStayPlanarAndZeroToleranceEnds)
{
    // 2D points; a tolerance of 0 is checked at the distance tolerance
    Pts p;
    for (int i = 0; i < 20; ++i)
        p.push_back({0.3 * i, std::sin(0.3 * i)});
    Lists L({p}, 2);
    int err = 0;
    Ring ring(nux_bs_cmp_cub_fit_pts(L.L, 0.0, nullptr, nullptr, 1, 1, &err));
    ASSERT_EQ(err, 0);
    ASSERT_TRUE(ring.first);
    EXPECT_EQ(ring.first->dim, 2);
    for (const auto &P : p)
        EXPECT_LT(dist_to_spline(ring.first, P.data()), 1e-6);
}

TEST(NuxCmpCubFit, GivenTangentsAreMetAtTheEnds)
{
    const Pts p = arc(8, 1.0, 0.0, 0.0, 1.0);
    Lists L({p}, 3);
    // Tangents are passed as one-record lists. Their length is 2, but only the direction is
    // checked: at the start the x part of the unit tangent must vanish and y must point upwards.
    double T0[3] = {0.0, 2.0, 0.0}, T1[3] = {-2.0, 0.0, 0.0};
    NUX_CPOINT s{nullptr, nullptr, T0}, e{nullptr, nullptr, T1};
    int err = 0;
    Ring ring(nux_bs_cmp_cub_fit_pts(L.L, 1e-3, &s, &e, 1, 1, &err));
    ASSERT_TRUE(ring.first);
    NUX_SPLINE *c = ring.first;
    double P[3], D[3];
    nux_eval_bs_1(*c->node0->t, c, P, D);
    EXPECT_NEAR(D[0] / nux_v_len(D, 3), 0.0, 1e-9);
    EXPECT_GT(D[1], 0.0);
}

TEST(NuxCmpCubFit, PeriodicListsGivePeriodicCubics)
{
    Pts p = arc(17, 1.0, 0.0, 0.0, 2 * 3.14159265358979323846);
    // Rounding in the cosine and sine of a full turn leaves the last point slightly off the first.
    // It is copied so that the list is closed exactly.
    p.back() = p.front();
    Lists L({p, p}, 3);
    int err = 0;
    Ring ring(nux_bs_cmp_cub_fit_pts(L.L, 1e-3, nullptr, nullptr, 2, 2, &err));
    ASSERT_EQ(err, 0);
    ASSERT_TRUE(ring.first);
    for (NUX_SPLINE *s : ring.members()) {
        EXPECT_EQ(s->form, 2);
        EXPECT_GE(s->n, 4);
        for (const auto &P : p)
            EXPECT_LT(dist_to_spline(s, P.data()), 1.1e-3);
    }
}

TEST(NuxCmpCubFit, InterpolationErrorsEndWithNull)
{
    // Points 1 and 2 coincide, so the chord between them is 0 and gives no parameter step. The
    // first list has no such pair, yet an error in the second has to void the whole result.
    const Pts dup = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 1, 0}};
    Lists L({arc(5, 1, 0), dup}, 3);
    int err = 0;
    EXPECT_EQ(nux_bs_cmp_cub_fit_pts(L.L, 1e-3, nullptr, nullptr, 1, 1, &err), nullptr);
    EXPECT_NE(err, 0);
    err = 0;
    EXPECT_EQ(nux_bs_cmp_cub_fit_pts(nullptr, 1e-3, nullptr, nullptr, 1, 1, &err), nullptr);
    EXPECT_EQ(err, 1);
}

// --------------------------------------------------- row interpolation

double rows_fn(int r, int c, int q)
{
    // The column spacing depends on the row: at c = 5, x reaches 6.25 in row 0 and 7.25 in row 2.
    // The rows thus differ in chord length and need averaged knots.
    const double x = c * (1.0 + 0.1 * r) + 0.05 * c * c;
    return q == 0 ? x : q == 1 ? r + 0.3 * std::sin(x) : 0.2 * r * r + 0.1 * c;
}

TEST(NuxCmpCubRintp, WithoutToleranceRowsAreInterpolatedAtAveragedKnots)
{
    Array A(6, 3, 3, rows_fn);
    int err = 0;
    Ring ring(nux_bs_cmp_cub_rintp(&A.A, 0.0, nullptr, nullptr, 1, 1, nullptr, nullptr, nullptr,
                                   nullptr, &err));
    ASSERT_EQ(err, 0);
    ASSERT_TRUE(ring.first);
    const auto m = ring.members();
    ASSERT_EQ(m.size(), 3u);
    const auto kn = domain_knots(m[0]);
    ASSERT_EQ(kn.size(), 6u) << "one span per point interval";
    EXPECT_EQ(kn[0], 0.0);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(domain_knots(m[(size_t)r]), kn);
        for (int c = 0; c < 6; ++c) {
            const auto X = point_at(m[(size_t)r], kn[(size_t)c]);
            EXPECT_LT(dist(X.data(), A.at(r, c), 3), 1e-12) << r << "," << c;
        }
    }
}

TEST(NuxCmpCubRintp, ToleranceRefinesAndKeepsCompatibility)
{
    // rows spaced unevenly, each in its own way, so that the averaged knots
    // differ from every row's own
    Array A(5, 3, 3, [](int r, int c, int q) {
        const double a = 0.5 * c + (0.08 + 0.05 * r) * c * c;
        return q == 0 ? (1 + r) * std::cos(a) : q == 1 ? (1 + r) * std::sin(a) : 0.3 * r;
    });
    int err = 0;
    Ring plain(nux_bs_cmp_cub_rintp(&A.A, 0.0, nullptr, nullptr, 1, 1, nullptr, nullptr, nullptr,
                                    nullptr, &err));
    Ring fine(nux_bs_cmp_cub_rintp(&A.A, 1e-5, nullptr, nullptr, 1, 1, nullptr, nullptr, nullptr,
                                   nullptr, &err));
    ASSERT_EQ(err, 0);
    ASSERT_TRUE(fine.first);
    const auto m = fine.members();
    EXPECT_GT(m[0]->n, plain.first->n);
    for (NUX_SPLINE *s : m)
        EXPECT_EQ(domain_knots(s), domain_knots(m[0]));
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 5; ++c)
            EXPECT_LT(dist_to_spline(m[(size_t)r], A.at(r, c)), 1e-9);
        // the row's own interpolant stays within x times its parameter step
        Pts row;
        for (int c = 0; c < 5; ++c)
            row.push_back({A.at(r, c)[0], A.at(r, c)[1], A.at(r, c)[2]});
        NUX_CP_LIST *l = make_list(row, 3);
        Spline Q(nux_bs_cub_intp_cpl(l, nullptr, 1, nullptr, 1, 0, &err));
        nux_db_cpl(&l);
        const auto qk = domain_knots(Q.get());
        for (size_t k = 1; k < qk.size(); ++k)
            for (int j = 1; j <= 3; ++j) {
                // Quarter, half and three-quarter positions are probed; the span ends are input
                // points already checked above. The bound grows with the span's own length, so a
                // step of 0.5 allows 5e-6.
                const auto X = point_at(Q.get(), qk[k - 1] + 0.25 * j * (qk[k] - qk[k - 1]));
                EXPECT_LT(dist_to_spline(m[(size_t)r], X.data()), 1e-5 * (qk[k] - qk[k - 1]));
            }
    }
}

TEST(NuxCmpCubRintp, CrossTangentRowsAreHandedOutSeparately)
{
    Array A(4, 3, 3, rows_fn);
    int err = 0;
    // start cross vectors given for two columns; the others come from the
    // columns themselves
    double D0[3] = {0.0, 1.0, 0.0};
    // c0 carries a vector and c1 a null one, which leaves column 1 without a given vector. e0 has
    // no vector at all, so the end row is derived entirely from the columns.
    NUX_CPOINT c1{nullptr, nullptr, nullptr}, c0{&c1, nullptr, D0};
    c1.prev = &c0;
    NUX_CPOINT e0{nullptr, nullptr, nullptr};
    NUX_SPLINE *outS = nullptr, *outE = nullptr;
    Ring ring(nux_bs_cmp_cub_rintp(&A.A, 0.0, nullptr, nullptr, 1, 1, &c0, &e0, &outS, &outE,
                                   &err));
    ASSERT_EQ(err, 0);
    ASSERT_TRUE(ring.first);
    Spline s(outS), e(outE);
    ASSERT_TRUE(s);
    ASSERT_TRUE(e);
    EXPECT_EQ(ring.members().size(), 3u);
    // A next link to itself means the start row is a ring of one, so its Spline wrapper deletes it
    // without touching the three rows in the main ring.
    EXPECT_EQ(s->next, s.get());
    EXPECT_EQ(domain_knots(s.get()), domain_knots(ring.first));
    EXPECT_EQ(domain_knots(e.get()), domain_knots(ring.first));
    // column 0 of the start row: a third of the row distance along D0
    const double *J = A.at(0, 0), *L = A.at(1, 0);
    // Here J = (0, 0, 0) and L = (0, 1, 0.2), so the distance is about 1.02 and h about 0.34. D0
    // has length 1 and points along y, so the start row must begin at x = 0, y = 0.34.
    const double h = dist(J, L, 3) / 3;
    const auto X = point_at(s.get(), 0.0);
    EXPECT_NEAR(X[0], J[0], 1e-12);
    EXPECT_NEAR(X[1], J[1] + h, 1e-12);
    // the end row lies a third of the way back towards the row below
    const double *I = A.at(2, 3), *M = A.at(1, 3);
    const auto Y = point_at(e.get(), *e->noden->t);
    EXPECT_LT(dist(Y.data(), I, 3), dist(I, M, 3) / 3 + 1e-9);
    EXPECT_GT(dist(Y.data(), I, 3), 0.0);
}

TEST(NuxCmpCubRintp, ClosedRowsGivePeriodicCubics)
{
    // closed rows: the last column repeats the first
    const int nu = 7;
    Array A(nu, 2, 3, [&](int r, int c, int q) {
        // The remainder makes column 6 use the angle of column 0, so the two points agree exactly.
        // Odd columns are shifted by 0.1 to make the spacing uneven; column 6 is even and gets no
        // shift, like column 0.
        const double a = 2 * 3.14159265358979323846 * (c % (nu - 1)) / (nu - 1) + 0.1 * (c % 2);
        return q == 0 ? (1 + r) * std::cos(a) : q == 1 ? (1 + 0.5 * r) * std::sin(a) : r;
    });
    int err = 0;
    Ring ring(nux_bs_cmp_cub_rintp(&A.A, 0.0, nullptr, nullptr, 2, 2, nullptr, nullptr, nullptr,
                                   nullptr, &err));
    ASSERT_EQ(err, 0);
    ASSERT_TRUE(ring.first);
    const auto m = ring.members();
    ASSERT_EQ(m.size(), 2u);
    const auto kn = domain_knots(m[0]);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(m[(size_t)r]->form, 2);
        EXPECT_EQ(domain_knots(m[(size_t)r]), kn);
        for (int c = 0; c < nu; ++c) {
            const auto X = point_at(m[(size_t)r], kn[(size_t)c]);
            EXPECT_LT(dist(X.data(), A.at(r, c), 3), 1e-12) << r << "," << c;
        }
    }
}

TEST(NuxCmpCubRintp, BadArraysAreRefused)
{
    Array A(4, 1, 3, rows_fn);
    int err = 0;
    double D[3] = {0, 1, 0};
    NUX_CPOINT c{nullptr, nullptr, D};
    NUX_SPLINE *out = nullptr;
    EXPECT_EQ(nux_bs_cmp_cub_rintp(&A.A, 0.0, nullptr, nullptr, 1, 1, nullptr, &c, nullptr, &out,
                                   &err),
              nullptr)
        << "cross tangents need two rows";
    EXPECT_EQ(err, 1);
    // Cuts the row after two of its four points, so the links no longer agree with nu. No cross
    // tangents are asked for this time, so having one row is not the reason for the refusal.
    A.pts[1].unext = nullptr;
    EXPECT_EQ(nux_bs_cmp_cub_rintp(&A.A, 0.0, nullptr, nullptr, 1, 1, nullptr, nullptr, nullptr,
                                   nullptr, &err),
              nullptr)
        << "broken row";
    EXPECT_EQ(err, 1);
}

} // namespace
