// Surface knots: insertion (ordinary and periodic), clamping, removal with
// its measured deviation, and knot reading. The shape is judged by
// evaluating the surface before and after; the grid and the knot sharing
// by the surface's own check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "nux_lsqTestUtil.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

using Fill = SrfFill;

// Wavy control net; weights (when rational) vary in both directions.
void wavy(int i, int j, double *P, int dim, int rat)
{
    P[0] = i + 0.1 * j;
    P[1] = j - 0.05 * i;
    if (dim > 2)
        P[2] = std::sin(1.3 * i) * std::cos(0.7 * j) + 0.1 * i * j;
    if (rat)
        P[dim] = 1.0 + 0.3 * std::sin(0.9 * i + 0.4) + 0.2 * std::cos(1.1 * j);
}

// A kernel-owned surface copied from the test grid (knots shared by equal
// value there and by the copy).
NUX_SURFACE *make(int mu, int mv, int nu, int nv, int dim, const std::vector<double> &uk = {},
                  const std::vector<double> &vk = {}, int rat = 0, Fill fill = nullptr)
{
    const int pd = dim + (rat ? 1 : 0);
    Grid g(mu, mv, nu, nv, pd, uk, vk);
    g.S.dim = dim;
    g.S.ratu = g.S.ratv = rat ? 1 : 0;
    for (int j = 0; j < nv + mv; ++j)
        for (int i = 0; i < nu + mu; ++i) {
            if (fill)
                fill(i, j, g.P(i, j));
            else
                wavy(i, j, g.P(i, j), dim, rat);
        }
    NUX_SURFACE *s = nux_srf_copy(&g.S, nullptr);
    if (s && rat < 0)
        nux_srf_to_hom(s);
    return s;
}

using Held = HeldSrf;

NUX_SURFACE *copy(NUX_SURFACE *s) { return nux_srf_copy(s, nullptr); }

NUX_SNODE *nd(NUX_SURFACE *s, int i, int j) { return snode_at(s, i, j); }

// Largest distance between the two surfaces over a grid of [u0,u1] x [v0,v1].
double max_diff(NUX_SURFACE *a, NUX_SURFACE *b, double u0, double u1, double v0, double v1,
                int steps = 13)
{
    double worst = 0.0;
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= steps; ++j) {
            const double u = u0 + (u1 - u0) * i / steps, v = v0 + (v1 - v0) * j / steps;
            double P[4] = {}, Q[4] = {};
            EXPECT_EQ(nux_eval2_0(u, v, a, P), 0);
            EXPECT_EQ(nux_eval2_0(u, v, b, Q), 0);
            for (int c = 0; c < a->dim; ++c)
                worst = std::max(worst, std::fabs(P[c] - Q[c]));
        }
    return worst;
}

double max_diff(NUX_SURFACE *a, NUX_SURFACE *b)
{
    double d[4];
    nux_domain(a, d);
    return max_diff(a, b, d[0], d[2], d[1], d[3]);
}

std::vector<double> knots(NUX_SURFACE *s, int dir)
{
    const int m = dir ? s->mv : s->mu, n = dir ? s->nv : s->nu;
    std::vector<double> k((size_t)(n + 2 * m - 1));
    nux_kn_srf_to_ary(s, k.data() + (m - 1), dir);
    return k;
}

std::vector<double> points(NUX_SURFACE *s)
{
    const int pd = s->dim + ((s->ratu || s->ratv) ? 1 : 0);
    std::vector<double> out;
    for (int j = 0; j < s->nv + s->mv; ++j)
        for (int i = 0; i < s->nu + s->mu; ++i)
            out.insert(out.end(), nd(s, i, j)->Pw, nd(s, i, j)->Pw + pd);
    return out;
}

// Node of the first line (column for dir 0) holding knot value x on node0's row.
NUX_SNODE *line_at(NUX_SURFACE *s, int dir, double x)
{
    for (NUX_SNODE *n = s->node0; n; n = dir ? n->vnext : n->unext)
        if (*(dir ? n->v : n->u) == x)
            return n;
    return nullptr;
}

int add(int dir, double x, int mult, NUX_SURFACE *s, double tol)
{
    return dir ? nux_srf_add_knv(x, mult, s, tol) : nux_srf_add_knu(x, mult, s, tol);
}

// Cubic in both directions on [0, 4], a double knot at 2.
const std::vector<double> kC = {0, 0, 0, 1, 2, 2, 3, 4, 4, 4};

} // namespace

// ------------------------------------------------------------ insertion

TEST(SurfaceKnotInsert, KeepsTheShapeAndCountsMultiplicities)
{
    const double tk = NUX_tol_knot;
    struct Case {
        double x;
        int mult;
        double tol;
        int inserted;
        double knot; // where the knot ends up
        int mult_after;
    } cases[] = {
        {1.5, 1, tk, 1, 1.5, 1},
        {1.5, 3, tk, 3, 1.5, 3},
        {1.5, 7, tk, 3, 1.5, 3},             // capped at the degree
        {2.0 + 1e-11, 3, tk, 1, 2.0, 3},     // snaps to the double knot
        {2.0 - 1e-11, 3, tk, 1, 2.0, 3},     // from below as well
        {2.0 + 1e-11, 1, tk, 0, 2.0, 2},     // multiplicity already there
        {1.0, 2, 0.0, 1, 1.0, 2},            // an equal value joins the run
        {1.5, 2, 0.6, 1, 1.0, 2},            // within tol of both: the lower
        {1e-11, 1, tk, 0, 0.0, 3},           // at the ends nothing
        {4.0 - 1e-11, 1, tk, 0, 4.0, 3},
        {-1.0, 1, tk, 0, 0.0, 3},
        {5.0, 1, tk, 0, 4.0, 3},
        {0.0, 1, 0.0, 0, 0.0, 3},            // on an end with tol 0: nothing
        {4.0, 1, 0.0, 0, 4.0, 3},
    };
    for (int dir = 0; dir < 2; ++dir)
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "dir " << dir << " x " << c.x << " mult " << c.mult);
            Held ref(make(3, 3, 5, 5, 3, kC, kC));
            Held s(copy(ref.s));
            EXPECT_EQ(add(dir, c.x, c.mult, s.s, c.tol), c.inserted);
            EXPECT_EQ(dir ? s->nv : s->nu, 5 + c.inserted);
            EXPECT_EQ(dir ? s->nu : s->nv, 5);
            EXPECT_EQ(nux_check(s.s), 0);
            EXPECT_LT(max_diff(ref.s, s.s), 1e-12);
            NUX_SNODE *L = line_at(s.s, dir, c.knot);
            ASSERT_NE(L, nullptr);
            EXPECT_EQ(nux_mlt_kn_srf(L, dir), c.mult_after);
            // Every node of the new lines holds the run's one double.
            for (NUX_SNODE *n = L; n; n = dir ? n->unext : n->vnext)
                EXPECT_EQ(dir ? n->v : n->u, dir ? L->v : L->u);
        }
}

TEST(SurfaceKnotInsert, RationalAndPremultipliedStorage)
{
    for (int rat : {1, -1})
        for (int dir = 0; dir < 2; ++dir) {
            SCOPED_TRACE(testing::Message() << "rat " << rat << " dir " << dir);
            Held ref(make(2, 3, 4, 3, 3, {}, {}, rat));
            Held s(copy(ref.s));
            EXPECT_EQ(add(dir, 1.3, 2, s.s, NUX_tol_knot), 2);
            EXPECT_EQ(add(dir, 2.0, 2, s.s, NUX_tol_knot), 1);
            EXPECT_EQ(s->ratu, rat);
            EXPECT_EQ(nux_check(s.s), 0);
            EXPECT_LT(max_diff(ref.s, s.s), 1e-12);
        }
}

TEST(SurfaceKnotInsert, BoxAndPatchType)
{
    Held s(make(3, 2, 1, 1, 3));
    s->stype = NUX_BEZIER;
    ASSERT_NE(nux_box(s.s), nullptr);
    // The plain insertion keeps the box, the box-aware one drops it.
    EXPECT_EQ(nux_srf_add_uknot(0.5, 1, s.s, NUX_tol_knot), 1);
    EXPECT_EQ(s->stype, 0);
    ASSERT_NE(s->box, nullptr);
    EXPECT_LE(s->box->min[0], s->box->max[0]);
    EXPECT_EQ(nux_srf_add_knv(0.25, 1, s.s, NUX_tol_knot), 1);
    // A dropped box reads as empty (min above max).
    EXPECT_GT(s->box->min[0], s->box->max[0]);
    EXPECT_EQ(nux_srf_add_knu(0.5, 1, nullptr, NUX_tol_knot), 0);
    EXPECT_EQ(nux_srf_add_kn(0.5, 1, nullptr, 0, NUX_tol_knot), 0);
    EXPECT_EQ(nux_check(s.s), 0);
}

// --------------------------------------------------------------- periodic

namespace {

// Cubic in u (v with dir 1) with periodic data over nu spans (uniform
// knots -2 ... nu + 2, lines c and c + nu equal), clamped quadratic across.
NUX_SURFACE *periodic(int nu, int rat = 0, int dir = 0)
{
    const int mu = 3;
    std::vector<double> uk;
    for (int i = 1 - mu; i <= nu + mu - 1; ++i)
        uk.push_back(i);
    auto fill = [&](int i, int j, double *P) {
        if (dir)
            std::swap(i, j);
        const int c = i % nu;
        const double a = 2 * M_PI * c / nu;
        P[0] = (2 + 0.3 * j) * std::cos(a);
        P[1] = (2 + 0.3 * j) * std::sin(a) + 0.1 * c;
        P[2] = j + 0.2 * std::sin(3.0 * a);
        if (rat)
            P[3] = 1.0 + 0.25 * std::cos(a);
    };
    NUX_SURFACE *s = dir ? make(2, mu, 2, nu, 3, {}, uk, rat, fill) : make(mu, 2, nu, 2, 3, uk, {}, rat, fill);
    (dir ? s->formv : s->formu) = 2;
    return s;
}

// Lines c and c + n hold equal points; outer knots continue the period.
void expect_wrapped(NUX_SURFACE *s, int dir)
{
    const int pd = s->dim + ((s->ratu || s->ratv) ? 1 : 0);
    const int m = dir ? s->mv : s->mu, n = dir ? s->nv : s->nu;
    const int across = dir ? s->nu + s->mu : s->nv + s->mv;
    for (int c = 0; c < m; ++c)
        for (int j = 0; j < across; ++j) {
            const double *A = dir ? nd(s, j, c)->Pw : nd(s, c, j)->Pw;
            const double *B = dir ? nd(s, j, c + n)->Pw : nd(s, c + n, j)->Pw;
            for (int q = 0; q < pd; ++q)
                EXPECT_DOUBLE_EQ(A[q], B[q]) << c << " " << j;
        }
    const std::vector<double> k = knots(s, dir);
    const int off = m - 1;
    const double P = k[(size_t)(off + n)] - k[(size_t)off];
    for (int c = 1; c < m; ++c) {
        EXPECT_DOUBLE_EQ(k[(size_t)(off - c)], k[(size_t)(off + n - c)] - P);
        EXPECT_DOUBLE_EQ(k[(size_t)(off + n + c)], k[(size_t)(off + c)] + P);
    }
    EXPECT_EQ(dir ? nux_q_srf_v_per(s) : nux_q_srf_u_per(s), 1);
}

} // namespace

TEST(SurfaceKnotPeriodic, InsertionKeepsTheWrap)
{
    struct Case {
        double x;
        int mult;
        int inserted;
    } cases[] = {
        {0.5, 3, 1},  // first span: one knot, columns N+1, N+2 rewritten
        {1.5, 3, 1},  // second span
        {3.5, 2, 2},  // middle: the ordinary insertion with its multiplicity
        {6.5, 3, 1},  // last span
        {5.5, 1, 1},
    };
    for (int dir = 0; dir < 2; ++dir)
        for (int rat : {0, 1})
            for (const Case &c : cases) {
                SCOPED_TRACE(testing::Message() << "x " << c.x << " rat " << rat << " dir " << dir);
                Held ref(periodic(7, rat, dir));
                Held s(copy(ref.s));
                EXPECT_EQ(nux_srf_add_kn(c.x, c.mult, s.s, dir, NUX_tol_knot), c.inserted);
                EXPECT_EQ(dir ? s->nv : s->nu, 7 + c.inserted);
                EXPECT_EQ(nux_check(s.s), 0);
                EXPECT_LT(max_diff(ref.s, s.s), 1e-12);
                expect_wrapped(s.s, dir);
            }
}

TEST(SurfaceKnotPeriodic, RefusalsLeaveTheSurface)
{
    Held ref(periodic(5));
    Held s(copy(ref.s));
    const std::vector<double> before = points(s.s);
    EXPECT_EQ(nux_srf_add_knu_per(1.0 + 1e-11, s.s, NUX_tol_knot), 0); // at a knot: no snapping
    EXPECT_EQ(nux_srf_add_knu_per(1e-11, s.s, NUX_tol_knot), 0);
    EXPECT_EQ(nux_srf_add_knu_per(9.0, s.s, NUX_tol_knot), 0);
    EXPECT_EQ(nux_srf_add_knv_per(0.5, s.s, NUX_tol_knot), 0); // v is not periodic
    EXPECT_EQ(nux_srf_add_knu_per(0.5, nullptr, NUX_tol_knot), 0);
    EXPECT_EQ(s->nu, 5);
    EXPECT_EQ(points(s.s), before);
    // Without periodic data the periodic insertion refuses.
    s->formu = 1;
    EXPECT_EQ(nux_srf_add_knu_per(0.5, s.s, NUX_tol_knot), 0);
    // Too few spans for the degree.
    Held t(periodic(2));
    EXPECT_EQ(nux_srf_add_knu_per(0.5, t.s, NUX_tol_knot), 0);
}

// ------------------------------------------------------------------ ends

TEST(SurfaceKnotEnds, ClampingInPlaceKeepsTheShape)
{
    for (int rat : {0, 1, -1})
        for (int dir = 0; dir < 2; ++dir) {
            SCOPED_TRACE(testing::Message() << "rat " << rat << " dir " << dir);
            // Uniform unclamped knots in both directions.
            std::vector<double> k;
            for (int i = -2; i <= 7; ++i)
                k.push_back(i);
            Held ref(make(3, 3, 5, 5, 3, k, k, rat));
            Held s(copy(ref.s));
            if (dir)
                nux_srf_knmev(0.0, 5.0, s.s);
            else
                nux_srf_knmeu(0.0, 5.0, s.s);
            EXPECT_EQ(dir ? s->nv : s->nu, 5);
            EXPECT_EQ(nux_mlt_kn_srf(s->node0, dir), 3);
            EXPECT_EQ(nux_mlt_kn_srf(s->noden, dir), 3);
            EXPECT_EQ(nux_check(s.s), 0);
            EXPECT_LT(max_diff(ref.s, s.s), 1e-12);
            // A narrower domain inside the end spans: same shape there.
            Held n(copy(ref.s));
            if (dir)
                nux_srf_knmev(0.4, 4.7, n.s);
            else
                nux_srf_knmeu(0.4, 4.7, n.s);
            double d[4];
            ASSERT_EQ(nux_domain(n.s, d), 0);
            EXPECT_DOUBLE_EQ(d[dir], 0.4);
            EXPECT_DOUBLE_EQ(d[dir + 2], 4.7);
            EXPECT_EQ(nux_mlt_kn_srf(n->node0, dir), 3);
            EXPECT_EQ(nux_check(n.s), 0);
            EXPECT_LT(max_diff(ref.s, n.s, d[0], d[2], d[1], d[3]), 1e-12);
        }
}

TEST(SurfaceKnotEnds, ClampByExtension)
{
    std::vector<double> k;
    for (int i = -2; i <= 6; ++i)
        k.push_back(i);
    Held ref(make(3, 3, 4, 4, 3, k, k));
    {
        Held s(copy(ref.s));
        s->formu = 2;
        EXPECT_EQ(nux_srf_mek(s.s, -1, 1), 0);
        EXPECT_EQ(nux_mlt_kn_srf(s->node0, 0), 3);
        EXPECT_EQ(nux_mlt_kn_srf(s->noden, 0), 1); // end of u left alone
        EXPECT_EQ(nux_mlt_kn_srf(s->node0, 1), 1);
        EXPECT_EQ(nux_mlt_kn_srf(s->noden, 1), 3);
        EXPECT_EQ(s->formu, 1);
        EXPECT_LT(max_diff(ref.s, s.s), 1e-12);
        EXPECT_EQ(nux_check(s.s), 0);
        // Already clamped: nothing to do.
        const std::vector<double> before = points(s.s);
        EXPECT_EQ(nux_srf_mek(s.s, -1, 1), 0);
        EXPECT_EQ(points(s.s), before);
    }
    Held s(copy(ref.s));
    EXPECT_EQ(nux_srf_mek(s.s, 2, 0), 1);
    EXPECT_EQ(nux_srf_mek(s.s, 0, -3), 1);
    EXPECT_EQ(nux_srf_mek(nullptr, 0, 0), 1);
    // A first v span shorter than the knot tolerance: nothing changes, even
    // in the u direction that could be clamped.
    *nd(s.s, 0, 1)->v = 1e-11;
    const std::vector<double> before = points(s.s);
    EXPECT_EQ(nux_srf_mek(s.s, 0, 0), 2);
    EXPECT_EQ(points(s.s), before);
    EXPECT_EQ(nux_mlt_kn_srf(s->node0, 0), 1);
    EXPECT_EQ(nux_srf_mek(s.s, 0, 1), 0); // the short start is not asked for
    EXPECT_EQ(nux_mlt_kn_srf(s->node0, 0), 3);
    // A last span shorter than the tolerance: 3.
    Held t(copy(ref.s));
    *nd(t.s, 0, 3)->v = 4.0 - 1e-11;
    const std::vector<double> tb = points(t.s);
    EXPECT_EQ(nux_srf_mek(t.s, -2, 1), 3);
    EXPECT_EQ(points(t.s), tb);
}

TEST(SurfaceKnotEnds, ClosedSingleSpanGetsAMiddleKnot)
{
    // Closed in u: the last column repeats the first.
    Held s(make(3, 3, 1, 3, 3, {}, {}, 0, [](int i, int j, double *P) {
        const double a = 2 * M_PI * (i % 3) / 3;
        P[0] = (1 + 0.2 * j) * std::cos(a);
        P[1] = (1 + 0.2 * j) * std::sin(a);
        P[2] = j;
    }));
    s->formu = 1;
    Held open(make(3, 3, 1, 3, 3));
    EXPECT_EQ(nux_srf_avoid_closed_single_span(open.s), nullptr);
    Held c(nux_srf_avoid_closed_single_span(s.s));
    ASSERT_NE(c.s, nullptr);
    EXPECT_EQ(c->nu, 2);
    EXPECT_EQ(c->nv, 3);
    EXPECT_EQ(s->nu, 1);
    EXPECT_EQ(knots(c.s, 0)[3], 0.5);
    EXPECT_LT(max_diff(s.s, c.s), 1e-12);
    EXPECT_EQ(nux_check(c.s), 0);
    EXPECT_EQ(nux_srf_avoid_closed_single_span(nullptr), nullptr);
}

// ---------------------------------------------------------------- removal

TEST(SurfaceKnotRemove, UndoesAnInsertion)
{
    for (int rat : {0, 1, -1})
        for (int dir = 0; dir < 2; ++dir) {
            SCOPED_TRACE(testing::Message() << "rat " << rat << " dir " << dir);
            Held ref(make(3, 2, 4, 3, 3, {}, {}, rat));
            Held s(copy(ref.s));
            ASSERT_EQ(add(dir, 1.5, 1, s.s, NUX_tol_knot), 1);
            s->node = line_at(s.s, dir, 1.5);
            int err = 7;
            EXPECT_LT(nux_srf_rem_kn(s.s, dir, -1, 1, &err), 1e-12);
            EXPECT_EQ(err, 0);
            EXPECT_EQ(s->node, line_at(s.s, dir, 1.5)); // measuring moves nothing
            EXPECT_EQ(dir ? s->nv : s->nu, (dir ? 3 : 4) + 1);
            NUX_SNODE *after = dir ? s->node->vnext : s->node->unext;
            EXPECT_EQ(nux_srf_rem_kn(s.s, dir, -1, 0, &err), 0.0);
            EXPECT_EQ(err, 0);
            EXPECT_EQ(s->node, after);
            EXPECT_EQ(s->nu, ref->nu);
            EXPECT_EQ(s->nv, ref->nv);
            const std::vector<double> a = points(ref.s), b = points(s.s);
            ASSERT_EQ(a.size(), b.size());
            for (size_t q = 0; q < a.size(); ++q)
                EXPECT_NEAR(a[q], b[q], 1e-12);
            EXPECT_EQ(knots(s.s, dir), knots(ref.s, dir));
            EXPECT_EQ(nux_check(s.s), 0);
        }
}

TEST(SurfaceKnotRemove, MultipleKnotsOneCopyAtATime)
{
    Held ref(make(3, 3, 3, 3, 3));
    Held s(copy(ref.s));
    ASSERT_EQ(nux_srf_add_knu(1.5, 3, s.s, NUX_tol_knot), 3);
    // From any column of the run the first copy goes.
    s->node = line_at(s.s, 0, 1.5)->unext->unext->vnext;
    int err = 0;
    for (int left = 2; left >= 0; --left) {
        EXPECT_LT(nux_srf_rem_kn(s.s, 0, -1, 1, &err), 1e-12);
        nux_srf_rem_kn(s.s, 0, -1, 0, &err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(nux_check(s.s), 0);
        NUX_SNODE *L = line_at(s.s, 0, 1.5);
        EXPECT_EQ(L ? nux_mlt_kn_srf(L, 0) : 0, left);
        EXPECT_LT(max_diff(ref.s, s.s), 1e-11);
        if (L)
            s->node = L;
    }
    EXPECT_EQ(s->nu, 3);
}

TEST(SurfaceKnotRemove, DeviationOfAKnotThatIsNeeded)
{
    // A single bump control point over the knot at 2: not removable.
    Held s(make(3, 3, 4, 4, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = (i == 3 && j == 3) ? 1.0 : 0.0;
    }));
    s->node = nd(s.s, 2, 0);
    int err = 0;
    const double du = nux_srf_rem_kn(s.s, 0, -1, 1, &err);
    EXPECT_GT(du, 0.1);
    const std::vector<double> before = points(s.s);
    // Tolerance 0, and a tolerance below the deviations, remove nothing.
    nux_srf_rem_kn_red(s.s, 0.0, 3, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(s->nu, 4);
    nux_srf_rem_kn_red(s.s, 1e-3, 3, &err);
    EXPECT_EQ(s->nu, 4);
    EXPECT_EQ(s->nv, 4);
    EXPECT_EQ(points(s.s), before);
    EXPECT_EQ(s->node, s->node0);
}

TEST(SurfaceKnotRemove, Errors)
{
    Held s(make(3, 3, 3, 3, 3));
    int err = 0;
    EXPECT_EQ(nux_srf_rem_kn(nullptr, 0, -1, 1, &err), 0.0);
    EXPECT_EQ(err, 1);
    s->node = nd(s.s, 1, 0);
    EXPECT_EQ(nux_srf_rem_kn(s.s, 0, 0, 1, &err), 0.0);
    EXPECT_EQ(err, 1);
    // End knots are not interior: removing them would break the grid.
    for (NUX_SNODE *at : {s->node0, s->noden, nd(s.s, -1, 0), nd(s.s, 4, 2)}) {
        s->node = at;
        err = 0;
        EXPECT_EQ(nux_srf_rem_kn(s.s, 0, -1, 0, &err), 0.0);
        EXPECT_EQ(err, 1);
    }
    EXPECT_EQ(s->nu, 3);
    EXPECT_EQ(nux_check(s.s), 0);
    nux_srf_rem_kn_red(nullptr, 1.0, 3, &err);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(nux_srf_rem_kn_mult(nullptr), -1);
}

TEST(SurfaceKnotRemove, CheapestAndReductions)
{
    // One bi-Bezier patch: no interior knot at all.
    Held bez(make(3, 3, 1, 1, 3));
    bez->node = nd(bez.s, 1, 1);
    int dir = 5;
    EXPECT_EQ(nux_srf_rem_kn_dist(bez.s, 3, &dir), 9999999.99);
    EXPECT_EQ(dir, 5);
    EXPECT_EQ(bez->node, nd(bez.s, 1, 1));
    EXPECT_EQ(nux_srf_rem_kn_dist(nullptr, 3, &dir), 9999999.99);

    // Knots added to a bezier patch are all removable again.
    Held ref(make(3, 2, 1, 1, 3, {}, {}, 1));
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode);
        Held s(copy(ref.s));
        ASSERT_EQ(nux_srf_add_knu(0.3, 1, s.s, NUX_tol_knot), 1);
        ASSERT_EQ(nux_srf_add_knu(0.6, 2, s.s, NUX_tol_knot), 2);
        ASSERT_EQ(nux_srf_add_knv(0.5, 1, s.s, NUX_tol_knot), 1);
        if (mode == 0) {
            EXPECT_LT(nux_srf_rem_kn_dist(s.s, 2, &dir), 1e-12);
            EXPECT_EQ(dir, 1);
            EXPECT_EQ(*s->node->v, 0.5);
            EXPECT_LT(nux_srf_rem_kn_dist(s.s, 1, &dir), 1e-12);
            EXPECT_EQ(dir, 0);
            int err = 1;
            nux_srf_rem_kn_red(s.s, 1e-9, 3, &err);
            EXPECT_EQ(err, 0);
            EXPECT_EQ(s->node, s->node0);
        } else {
            EXPECT_EQ(nux_srf_rem_kn_mult(s.s), 0);
        }
        EXPECT_EQ(s->nu, 1);
        EXPECT_EQ(s->nv, 1);
        EXPECT_LT(max_diff(ref.s, s.s), 1e-12);
        EXPECT_EQ(nux_check(s.s), 0);
    }
}

TEST(SurfaceKnotRemove, DirectionsAreSearchedAsAsked)
{
    Held s(make(2, 2, 2, 2, 3));
    ASSERT_EQ(nux_srf_add_knv(0.5, 1, s.s, NUX_tol_knot), 1);
    int err = 0;
    nux_srf_rem_kn_red(s.s, 1e-9, 1, &err); // u only
    EXPECT_EQ(s->nv, 3);
    nux_srf_rem_kn_red(s.s, 1e-9, 2, &err);
    EXPECT_EQ(s->nv, 2);
    EXPECT_EQ(s->nu, 2); // the surface's own knot in u stays: it is needed
    EXPECT_EQ(nux_check(s.s), 0);
}

// ---------------------------------------------------------------- reading

TEST(SurfaceKnotRead, ArrayAndMultiplicity)
{
    Held s(make(3, 2, 5, 2, 3, kC));
    EXPECT_EQ(knots(s.s, 0), kC);
    EXPECT_EQ(knots(s.s, 1), (std::vector<double>{0, 0, 1, 2, 2}));
    struct Case {
        int i, j, dir, mult;
    } cases[] = {
        {0, 0, 0, 3}, {-2, 1, 0, 3}, {1, 0, 0, 1}, {2, 2, 0, 2}, {3, 0, 0, 2},
        {5, 1, 0, 3}, {0, 0, 1, 2}, {0, 1, 1, 1}, {4, 2, 1, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nux_mlt_kn_srf(nd(s.s, c.i, c.j), c.dir), c.mult) << c.i << " " << c.j << " " << c.dir;
    EXPECT_EQ(nux_mlt_kn_srf(nullptr, 0), 0);
    NUX_SNODE bare{};
    EXPECT_EQ(nux_mlt_kn_srf(&bare, 1), 0);
}
