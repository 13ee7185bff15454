// Curves taken from surfaces: iso-parametric splines against surface
// evaluation, the four edges in model and parameter space, chord-height
// sampling against dense sampling, and the planar sense of rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "nux_lsqTestUtil.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

using Fill = SrfFill;

// A kernel-owned surface copied from the test grid; fill sets control point
// (i, j) as stored (rat -1: premultiplied).
struct Srf : HeldSrf {
    // Each direction takes n + m control points and n + 2m - 1 knots, without extra end knots: mu
    // = 3 and nu = 3 need 6 points and 8 knots. The base class holds the surface.
    Srf(int mu, int mv, int nu, int nv, int dim, const std::vector<double> &uk,
        const std::vector<double> &vk, int rat, const Fill &fill)
        : HeldSrf(grid_surface(mu, mv, nu, nv, dim, uk, vk, rat, fill))
    {
    }
};

// A wavy, non-planar point set; weights vary when rational.
Fill wavy(int rat)
{
    // rat is captured by value because the returned function outlives this call. P[3] is written
    // only when rat is set, so a non-rational caller needs room for three values only.
    return [rat](int i, int j, double *P) {
        P[0] = i + 0.3 * j;
        P[1] = j - 0.2 * i * i;
        P[2] = std::sin(1.0 + i) * std::cos(0.5 * j) + 0.1 * i * j;
        if (rat) {
            // The weights cycle through 1, 1.25 and 1.5: (0, 0) gets 1, (1, 0) gets 1.25, (0, 1)
            // gets 1.5 and (1, 1) is back at 1.
            const double w = 1.0 + 0.25 * ((i + 2 * j) % 3);
            P[3] = w;
            if (rat == -1)
                for (int c = 0; c < 3; ++c)
                    P[c] *= w;
        }
    };
}

// Owns a spline returned by the kernel and deletes it at the end of the scope. Null is allowed, so
// a call's result can be wrapped first and checked afterwards; get() lends the pointer without
// giving up ownership.
struct BsPtr {
    NUX_SPLINE *p;
    explicit BsPtr(NUX_SPLINE *b) : p(b) {}
    ~BsPtr()
    {
        if (p)
            nux_delete(&p);
    }
    NUX_SPLINE *operator->() const { return p; }
    NUX_SPLINE *get() const { return p; }
};

// The same ownership for a whole curve. Splines reached through bs0 are only looked at and must
// not be put into a BsPtr as well.
struct CrvPtr {
    NUX_CURVE *p;
    explicit CrvPtr(NUX_CURVE *c) : p(c) {}
    ~CrvPtr()
    {
        if (p)
            nux_delete(&p);
    }
    NUX_CURVE *operator->() const { return p; }
    NUX_CURVE *get() const { return p; }
};

double dist3(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// Fills d with the lower u and v, then the upper u and v. ASSERT_EQ returns from the enclosing
// function only, which must be void, so the values go out through the pointer.
void domain(NUX_SURFACE *s, double *d) { ASSERT_EQ(nux_domain(s, d), 0); }

// ------------------------------------------------------------ iso-curves

struct IsoCase {
    const char *name;
    int mu, mv, nu, nv;
    std::vector<double> uk, vk;
    // 0 for plain points, 1 for coordinates followed by the weight, -1 for coordinates already
    // multiplied by the weight.
    int rat;
    // 2 makes the test close the surface in u by repeating control points; 0 leaves the points as
    // wavy gives them.
    int formu;
};

TEST(IsoCurve, MatchesTheSurfaceAlongTheLine)
{
    const std::vector<IsoCase> cases = {
        {"bicubic clamped, uneven knots", 3, 3, 3, 2, {0, 0, 0, 0.5, 2, 3, 3, 3}, {1, 1, 1, 1.7, 4, 4, 4}, 0, 0},
        {"rational real weights", 2, 3, 3, 2, {0, 0, 1, 2.5, 3, 3}, {0, 0, 0, 1, 2, 2, 2}, 1, 0},
        {"rational premultiplied", 3, 2, 2, 3, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 0.4, 0.9, 2, 2}, -1, 0},
        {"double interior knot", 3, 2, 3, 2, {0, 0, 0, 1, 1, 2, 2, 2}, {0, 0, 1, 2, 2}, 1, 0},
        // uniform unclamped knots in u, closed periodically by its points
        {"periodic u", 3, 2, 4, 2, {-2, -1, 0, 1, 2, 3, 4, 5, 6}, {0, 0, 1, 2, 2}, 0, 2},
        {"bilinear", 1, 1, 2, 2, {0, 1, 2}, {0, 0.5, 1}, 0, 0},
    };
    for (const IsoCase &c : cases) {
        SCOPED_TRACE(c.name);
        Fill f = wavy(c.rat);
        if (c.formu == 2) {
            // the last mu columns repeat the first ones
            const int nc = c.nu + c.mu;
            // With nu = 4 and mu = 3 there are 7 columns, so columns 4, 5 and 6 take the points of
            // 0, 1 and 2. The base function is captured by value, as f itself is being replaced.
            f = [base = wavy(c.rat), nc, mu = c.mu](int i, int j, double *P) {
                base(i >= nc - mu ? i - (nc - mu) : i, j, P);
            };
        }
        Srf S(c.mu, c.mv, c.nu, c.nv, 3, c.uk, c.vk, c.rat, f);
        ASSERT_TRUE(S.s);
        // Set after construction, since the grid builder is not told about periodicity; the wrap
        // check below relies on it.
        S.s->formu = c.formu;
        double d[4];
        domain(S.s, d);
        for (int dir = 0; dir < 2; ++dir) {
            // a and b bound the parameter held fixed, ra and rb the one the iso-curve runs over.
            // For dir = 0 these are d[0], d[2] and d[1], d[3]; for dir = 1 the pairs swap.
            const double a = d[dir], b = d[dir + 2];
            const double ra = d[1 - dir], rb = d[3 - dir];
            // the domain ends, an interior knot and points inside spans
            const double xs[] = {a, b, a + 0.5 * (b - a), a + 0.123 * (b - a), a + 0.871 * (b - a),
                                 (dir == 0 ? c.uk : c.vk)[(size_t)(dir == 0 ? c.mu : c.mv)]};
            for (double x : xs) {
                BsPtr iso(dir == 0 ? nux_bs_srf_u(x, S.s, nullptr) : nux_bs_srf_v(x, S.s, nullptr));
                ASSERT_TRUE(iso.get()) << "dir " << dir << " x " << x;
                EXPECT_EQ(iso->dim, 3);
                // Holding u fixed leaves a curve in v, so it takes its degree and span count from
                // v, and the other way round.
                EXPECT_EQ(iso->m, dir == 0 ? c.mv : c.mu);
                EXPECT_EQ(iso->n, dir == 0 ? c.nv : c.nu);
                EXPECT_EQ(iso->rat != 0, c.rat != 0);
                EXPECT_NE(iso->rat, -1); // stored as coordinates then weight
                EXPECT_EQ(iso->box, nullptr);
                // Exact comparison: the end knots must be the surface's own domain limits, also in
                // the periodic case, where the knot vector starts at -2 but the domain at 0.
                EXPECT_EQ(*iso->node0->t, ra);
                EXPECT_EQ(*iso->noden->t, rb);
                for (int k = 0; k <= 20; ++k) {
                    const double t = ra + (rb - ra) * k / 20.0;
                    double P[3], Q[3];
                    // The evaluators are taken to succeed when they return 0 or more, so the check
                    // is not for equality with 0.
                    ASSERT_GE(nux_eval2_0(dir == 0 ? x : t, dir == 0 ? t : x, S.s, P), 0);
                    ASSERT_GE(nux_eval1_0(t, iso.get(), Q), 0);
                    EXPECT_LT(dist3(P, Q), 1e-12) << "dir " << dir << " x " << x << " t " << t;
                }
            }
        }
        if (c.formu == 2) {
            // a periodic direction wraps the parameter into its domain
            BsPtr in(nux_bs_srf_u(d[0] + 0.3, S.s, nullptr));
            // The u domain is 0 to 4, so 4.3 has to give the same curve as 0.3.
            BsPtr out(nux_bs_srf_u(d[2] + 0.3, S.s, nullptr));
            ASSERT_TRUE(in.get() && out.get());
            double P[3], Q[3];
            // A single point 30 percent along v is compared; for the v range 0 to 2 that is v =
            // 0.6.
            nux_eval1_0(0.7 * d[1] + 0.3 * d[3], in.get(), P);
            nux_eval1_0(0.7 * d[1] + 0.3 * d[3], out.get(), Q);
            EXPECT_LT(dist3(P, Q), 1e-12);
        }
    }
}

TEST(IsoCurve, FullMultiplicityKnotCopiesTheRow)
{
    // v knot 1 has multiplicity 2 = mv: the iso-curve there is row 2
    Srf S(3, 2, 2, 3, 3, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 1, 1, 2, 2}, 1, wavy(1));
    ASSERT_TRUE(S.s);
    // The two offsets of 0.5e-10 must count as the knot itself. Were they treated as points inside
    // a span, the rows would be blended and the exact comparison below would fail.
    for (double x : {1.0, 1.0 + 0.5e-10, 1.0 - 0.5e-10}) {
        BsPtr iso(nux_bs_srf_v(x, S.s, nullptr));
        ASSERT_TRUE(iso.get());
        // In a quadratic the row belonging to a double knot lies on the surface. Row j goes with
        // knots j and j + 1, and here knots 2 and 3 are both 1, hence two steps along vnext.
        NUX_SNODE *row = S.s->node0->vnext->vnext;
        NUX_CNODE *c = iso->node0;
        for (int i = 0; i < 5; ++i, row = row->unext, c = c->next)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(c->Pw[k], row->Pw[k]) << i << " " << k;
    }
}

TEST(IsoCurve, OutsideTheDomainAndGivenSplines)
{
    Srf S(2, 3, 2, 2, 3, {0, 0, 1, 2, 2}, {0, 0, 0, 1, 2, 2, 2}, 0, wavy(0));
    ASSERT_TRUE(S.s);
    const double tk = NUX_tol_knot;
    // Twice the tolerance outside is refused at either end; half of it, further down, is accepted
    // and snapped to the end.
    EXPECT_EQ(nux_bs_srf_u(2.0 + 2 * tk, S.s, nullptr), nullptr);
    EXPECT_EQ(nux_bs_srf_u(-2 * tk, S.s, nullptr), nullptr);
    EXPECT_EQ(nux_bs_srf_v(2.0 + 2 * tk, S.s, nullptr), nullptr);
    EXPECT_EQ(nux_bs_srf_u_v(1, 0.5, nullptr, nullptr), nullptr);
    // within the knot tolerance: the end line itself
    BsPtr end(nux_bs_srf_u(2.0 + 0.5 * tk, S.s, nullptr));
    ASSERT_TRUE(end.get());
    // There are mu + nu = 4 columns, so three steps along unext reach the last one, whose 5 points
    // must come back unchanged.
    NUX_SNODE *col = S.s->node0;
    for (int i = 0; i < 3; ++i)
        col = col->unext;
    NUX_CNODE *c = end->node0;
    for (int j = 0; j < 5; ++j, col = col->vnext, c = c->next)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(c->Pw[k], col->Pw[k]);
    // a given spline is refilled; one of another shape is refused
    NUX_SPLINE *same = nux_bs_srf_u_v(0, 0.7, S.s, end.get());
    // The pointer that went in comes back, so there is no second object to free and end stays the
    // sole owner.
    EXPECT_EQ(same, end.get());
    double P[3], Q[3];
    nux_eval2_0(0.7, 1.3, S.s, P);
    nux_eval1_0(1.3, end.get(), Q);
    EXPECT_LT(dist3(P, Q), 1e-12);
    // end has degree 3 and 5 control points from the v direction, while a curve in u needs degree
    // 2 and 4 points.
    EXPECT_EQ(nux_bs_srf_v(0.5, S.s, end.get()), nullptr);
    // wrapped in curves
    CrvPtr cu(nux_crv_srf_u(0.25, S.s, nullptr));
    CrvPtr cv(nux_crv_srf_v(1.5, S.s, nullptr));
    ASSERT_TRUE(cu.get() && cv.get());
    EXPECT_EQ(cu->nbs, 1);
    nux_eval2_0(0.25, 1.5, S.s, P);
    nux_eval1_0(1.5, cu.get(), Q);
    EXPECT_LT(dist3(P, Q), 1e-12);
    nux_eval1_0(0.25, cv.get(), Q);
    EXPECT_LT(dist3(P, Q), 1e-12);
    EXPECT_EQ(nux_crv_srf_u(5.0, S.s, nullptr), nullptr);
}

// ------------------------------------------------------------ edges

// Parameter of the surface at parameter t of edge e (reversed edges run
// back over the same domain).
void edge_uv(const double *d, int e, double t, double *u, double *v)
{
    // The edges form one loop: 0 forward in u at the lower v, 1 forward in v at the upper u, then
    // 2 and 3 back. With a domain of u 0 to 2 and v 1 to 3, edge 2 starts at (2, 3) for t = 0 and
    // ends at (0, 3) for t = 2.
    switch (e) {
    case 0: *u = t; *v = d[1]; break;
    case 1: *u = d[2]; *v = t; break;
    case 2: *u = d[0] + d[2] - t; *v = d[3]; break;
    default: *u = d[0]; *v = d[1] + d[3] - t; break;
    }
}

TEST(SurfaceEdge, EdgesRunRoundTheSurface)
{
    const std::vector<IsoCase> cases = {
        {"clamped rational", 3, 2, 2, 3, {0, 0, 0, 1, 2, 2, 2}, {1, 1, 1.5, 2, 3, 3}, 1, 0},
        {"premultiplied", 2, 2, 2, 2, {0, 0, 1, 2, 2}, {0, 0, 1, 2, 2}, -1, 0},
        // u not clamped: edges 1 and 3 come from iso-curves
        {"unclamped u", 3, 2, 3, 2, {-2, -1, 0, 1, 2, 3, 4, 5}, {0, 0, 1, 2, 2}, 0, 0},
    };
    for (const IsoCase &c : cases) {
        SCOPED_TRACE(c.name);
        Srf S(c.mu, c.mv, c.nu, c.nv, 3, c.uk, c.vk, c.rat, wavy(c.rat));
        ASSERT_TRUE(S.s);
        double d[4];
        domain(S.s, d);
        for (int e = 0; e < 4; ++e) {
            BsPtr E(nux_bs_srf_e(S.s, e));
            ASSERT_TRUE(E.get()) << e;
            EXPECT_EQ(E->dim, 3);
            EXPECT_EQ(E->m, e % 2 ? c.mv : c.mu);
            // Odd edges run along v, even ones along u. A reversed edge keeps the increasing
            // domain and has its points turned round instead, which edge_uv accounts for.
            const double a = e % 2 ? d[1] : d[0], b = e % 2 ? d[3] : d[2];
            double dom[2];
            ASSERT_EQ(nux_domain(E.get(), dom), 0);
            EXPECT_NEAR(dom[0], a, 1e-12);
            EXPECT_NEAR(dom[1], b, 1e-12);
            for (int k = 0; k <= 16; ++k) {
                const double t = a + (b - a) * k / 16.0;
                double u, v, P[3], Q[3];
                edge_uv(d, e, t, &u, &v);
                ASSERT_GE(nux_eval2_0(u, v, S.s, P), 0);
                ASSERT_GE(nux_eval1_0(t, E.get(), Q), 0);
                EXPECT_LT(dist3(P, Q), 1e-11) << "edge " << e << " t " << t;
            }
        }
        EXPECT_EQ(nux_bs_srf_e(S.s, 4), nullptr);
        EXPECT_EQ(nux_bs_srf_e(S.s, -1), nullptr);
        // joined: one closed loop of four splines in edge order
        CrvPtr all(nux_crv_srf(S.s));
        ASSERT_TRUE(all.get());
        EXPECT_EQ(all->nbs, 4);
        double dom[2], A[3], B[3];
        ASSERT_EQ(nux_domain(all.get(), dom), 0);
        nux_eval1_0(dom[0], all.get(), A);
        nux_eval1_0(dom[1], all.get(), B);
        // The loop closes on itself, and the check after it fixes the start at the corner of lower
        // u and lower v.
        EXPECT_LT(dist3(A, B), 1e-12);
        double C[3];
        nux_eval2_0(d[0], d[1], S.s, C);
        EXPECT_LT(dist3(A, C), 1e-12);
    }
    EXPECT_EQ(nux_bs_srf_e(nullptr, 0), nullptr);
    EXPECT_EQ(nux_crv_srf(nullptr), nullptr);
}

TEST(SurfaceEdge, CollapsedEdgesAreLeftOut)
{
    // row 0 collapses to one point (apex): edge 0 is singular
    Srf S(2, 1, 1, 1, 3, {0, 0, 1, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        // All three points with j = 0 fall on the origin, while those with j = 1 stay apart, so
        // edge 2 remains a proper curve.
        P[0] = j == 0 ? 0.0 : i;
        P[1] = j == 0 ? 0.0 : 1.0 - i * 0.5;
        P[2] = j;
    });
    ASSERT_TRUE(S.s);
    EXPECT_EQ(nux_bs_srf_e(S.s, 0), nullptr);
    EXPECT_EQ(nux_crv_srf_e(S.s, 0), nullptr);
    CrvPtr e2(nux_crv_srf_e(S.s, 2));
    ASSERT_TRUE(e2.get());
    EXPECT_EQ(e2->nbs, 1);
    CrvPtr all(nux_crv_srf(S.s));
    ASSERT_TRUE(all.get());
    EXPECT_EQ(all->nbs, 3);
    // the pole flags decide when set: polev 2 marks edge 2 and not edge 0
    S.s->polev = 2;
    // With a flag set, the geometry is no longer asked: edge 0 comes back although its points
    // still coincide, and edge 2 is refused although it has length.
    BsPtr e0(nux_bs_srf_e(S.s, 0));
    EXPECT_TRUE(e0.get());
    EXPECT_EQ(nux_bs_srf_e(S.s, 2), nullptr);
    S.s->polev = 0;
    // The value 3 covers both u edges at once. polev is cleared first so that poleu alone decides.
    S.s->poleu = 3;
    EXPECT_EQ(nux_bs_srf_e(S.s, 1), nullptr);
    EXPECT_EQ(nux_bs_srf_e(S.s, 3), nullptr);

    // A row spread over 1e-7: coincident within the distance tolerance
    // while the surface has no box, not against the size of a known box.
    Srf T(2, 1, 1, 1, 3, {0, 0, 1, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = j == 0 ? 1e-7 * i : i;
        P[1] = j == 0 ? 0.0 : 1.0 - i * 0.5;
        P[2] = j;
    });
    ASSERT_TRUE(T.s);
    // A box left by construction would switch the test to the relative measure, so it is deleted
    // before the first call. The order matters: refused without a box, then accepted once nux_box
    // has computed one.
    if (T.s->box)
        nux_db_mmbox(&T.s->box, 3);
    EXPECT_EQ(nux_bs_srf_e(T.s, 0), nullptr);
    ASSERT_TRUE(nux_box(T.s));
    BsPtr near(nux_bs_srf_e(T.s, 0));
    EXPECT_TRUE(near.get());
}

TEST(SurfaceEdge, CylinderEdgesAreArcsAndLines)
{
    // Middle weight of a quarter circle. At the middle of the arc x = (1 + 2w) / (2 + 2w) =
    // 0.7071, which is on the unit circle.
    const double w = std::sqrt(0.5);
    // a quarter cylinder: a rational quadratic arc in u, a line in v
    Srf S(2, 1, 1, 1, 3, {0, 0, 1, 1}, {0, 2}, 1, [w](int i, int j, double *P) {
        const double xy[3][2] = {{1, 0}, {1, 1}, {0, 1}};
        P[0] = xy[i][0];
        P[1] = xy[i][1];
        P[2] = j;
        P[3] = i == 1 ? w : 1.0;
    });
    ASSERT_TRUE(S.s);
    // The surface type has to be set before the edges are taken, since the expected ctype values
    // below, 3 for the arcs and 1 for the lines, depend on it.
    S.s->stype = 2;
    CrvPtr all(nux_crv_srf(S.s));
    ASSERT_TRUE(all.get());
    ASSERT_EQ(all->nbs, 4);
    NUX_SPLINE *bs = all->bs0;
    for (int e = 0; e < 4; ++e, bs = bs->next) {
        EXPECT_EQ(bs->m, e % 2 ? 1 : 2) << e;
        EXPECT_EQ(bs->ctype, e % 2 ? 1 : 3) << e;
    }
    // the arcs stay on the unit circle
    BsPtr top(nux_bs_srf_e(S.s, 2));
    ASSERT_TRUE(top.get());
    for (int k = 0; k <= 10; ++k) {
        double P[3];
        nux_eval1_0(k / 10.0, top.get(), P);
        EXPECT_NEAR(P[0] * P[0] + P[1] * P[1], 1.0, 1e-14);
        EXPECT_EQ(P[2], 1.0); // the top row
    }
    // a free-form surface gets the recomputed type
    S.s->stype = 0;
    // Same geometry as before; only stype has changed, so the arc type must have come from the
    // surface type and not from the points.
    BsPtr bottom(nux_bs_srf_e(S.s, 0));
    ASSERT_TRUE(bottom.get());
    EXPECT_NE(bottom->ctype, 3);
}

TEST(SurfaceEdge, ParameterSpaceEdges)
{
    Srf S(2, 2, 1, 1, 3, {2, 2, 5, 5}, {-1, -1, 3, 3}, 0, wavy(0));
    ASSERT_TRUE(S.s);
    // Corners in loop order: edge e goes from entry e to entry (e + 1) % 4, so edge 3 returns to
    // the first one.
    const double from[4][2] = {{2, -1}, {5, -1}, {5, 3}, {2, 3}};
    for (int e = 0; e < 4; ++e) {
        CrvPtr c(nux_crv_srf_uv_e(S.s, e));
        ASSERT_TRUE(c.get());
        EXPECT_EQ(c->dim, 2);
        EXPECT_EQ(c->bs0->ctype, 1);
        double dom[2], A[2], B[2];
        ASSERT_EQ(nux_domain(c.get(), dom), 0);
        // Edges 2 and 3 also keep the increasing domain. Edge 2 runs over 2 to 5, but its point
        // goes from (5, 3) to (2, 3).
        EXPECT_EQ(dom[0], e % 2 ? -1.0 : 2.0);
        EXPECT_EQ(dom[1], e % 2 ? 3.0 : 5.0);
        nux_eval1_0(dom[0], c.get(), A);
        nux_eval1_0(dom[1], c.get(), B);
        EXPECT_EQ(A[0], from[e][0]);
        EXPECT_EQ(A[1], from[e][1]);
        EXPECT_EQ(B[0], from[(e + 1) % 4][0]);
        EXPECT_EQ(B[1], from[(e + 1) % 4][1]);
    }
    CrvPtr all(nux_crv_srf_uv(S.s));
    ASSERT_TRUE(all.get());
    EXPECT_EQ(all->nbs, 4);
    double dom[2], A[2], B[2];
    ASSERT_EQ(nux_domain(all.get(), dom), 0);
    // The joined curve's domain is as long as its four parts together: 3 + 4 + 3 + 4 = 14.
    EXPECT_DOUBLE_EQ(dom[1] - dom[0], 14.0);
    nux_eval1_0(dom[0], all.get(), A);
    nux_eval1_0(dom[1], all.get(), B);
    EXPECT_EQ(A[0], B[0]);
    EXPECT_EQ(A[1], B[1]);
    EXPECT_EQ(nux_crv_srf_uv_e(nullptr, 0), nullptr);
    EXPECT_EQ(nux_crv_srf_uv(nullptr), nullptr);
}

// ------------------------------------------------------------ chord heights

// Unit circle about the origin in the xy-plane, counter-clockwise, as nine
// rational quadratic points (scaled by r).
NUX_SPLINE *circle(double r, bool ccw = true)
{
    // The odd points are corners of the surrounding square and take this weight; the even ones lie
    // on the circle with weight 1.
    const double w = std::sqrt(0.5);
    const double xy[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    std::vector<double> pts;
    for (int i = 0; i < 9; ++i) {
        pts.push_back(r * xy[i][0]);
        // Mirroring y keeps the circle and its start at (r, 0) but reverses the sense of travel.
        pts.push_back((ccw ? r : -r) * xy[i][1]);
        pts.push_back(0.0);
        pts.push_back(i % 2 ? w : 1.0);
    }
    // Each quarter takes one unit of the parameter, so the full circle is 0 to 4. Nine points of
    // degree 2 are n = 7 and need 7 + 4 - 1 = 10 knots.
    const double kn[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    int err = 0;
    return nux_bs_array(2, 7, kn, 4, pts.data(), 3, 1, &err);
}

// Largest chord height of every segment, by dense sampling, against the
// tolerances (with a margin for what the quarter-point test cannot see).
void expect_flat(const std::function<void(double, double *)> &at, const double *t, int n, double rel,
                 double abs)
{
    // t must hold n + 1 values, as n counts segments. Neighbouring samples must be different
    // points, since the chord length is a divisor below.
    for (int s = 0; s < n; ++s) {
        double A[3], B[3], M[3];
        at(t[s], A);
        at(t[s + 1], B);
        const double L = dist3(A, B);
        double h = 0.0;
        for (int k = 1; k < 32; ++k) {
            at(t[s] + (t[s + 1] - t[s]) * k / 32.0, M);
            // distance from the chord line
            double u[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
            double q[3] = {M[0] - A[0], M[1] - A[1], M[2] - A[2]};
            // pu is the foot of the point as a fraction of the chord. For a chord from 0 to (2, 0,
            // 0) and the point (1, 0.1, 0) it is 2 / 4 = 0.5, which leaves (0, 0.1, 0), so h = 0.1
            // and h / L = 0.05.
            const double pu = (q[0] * u[0] + q[1] * u[1] + q[2] * u[2]) / (L * L);
            for (int c = 0; c < 3; ++c)
                q[c] -= pu * u[c];
            h = std::max(h, std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]));
        }
        EXPECT_LT(h, 1.2 * abs) << s;
        EXPECT_LT(h / L, 1.2 * rel) << s;
        EXPECT_LT(t[s], t[s + 1]);
    }
}

TEST(ChordHeights, CircleMeetsBothTolerances)
{
    BsPtr c(circle(1.0));
    ASSERT_TRUE(c.get());
    std::vector<double> t(1000);
    int err = -1;
    // The absolute limit of 1.0 is as large as the radius and never binds here, so the relative
    // one sets the spacing.
    const int n = nux_nchd_bs(c.get(), 0.0, 4.0, 0.01, 1.0, t.data(), 1000, &err);
    EXPECT_EQ(err, 0);
    // For a small arc angle x, h / L is about x / 8, so 0.01 allows 0.08 rad, or about 79 segments
    // for the circle. The bounds leave room for how the range is split.
    ASSERT_GT(n, 60); // h / L < 0.01 needs arcs below 0.08 rad
    EXPECT_LT(n, 260);
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(t[(size_t)n], 4.0);
    expect_flat([&](double s, double *P) { nux_eval1_0(s, c.get(), P); }, t.data(), n, 0.01, 1.0);
    // the absolute tolerance rules when it is the tighter one
    const int n2 = nux_nchd_bs(c.get(), 1.0, 3.0, 1.0, 1e-4, t.data(), 1000, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(t[0], 1.0);
    EXPECT_EQ(t[(size_t)n2], 3.0);
    expect_flat([&](double s, double *P) { nux_eval1_0(s, c.get(), P); }, t.data(), n2, 1.0, 1e-4);
}

TEST(ChordHeights, FailuresAndTrivialInput)
{
    BsPtr c(circle(1.0));
    ASSERT_TRUE(c.get());
    double t[1000];
    int err = 0;
    // Room for 3 values means at most 2 segments, far too few here; the call then gives 0 with err
    // 1. Room for 1 value cannot even hold both ends.
    EXPECT_EQ(nux_nchd_bs(c.get(), 0.0, 4.0, 0.01, 1.0, t, 3, &err), 0);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(nux_nchd_bs(c.get(), 0.0, 4.0, 0.01, 1.0, t, 1, &err), 0);
    EXPECT_EQ(err, 1);
    // an empty range
    EXPECT_EQ(nux_nchd_bs(c.get(), 1.0, 1.0 + 0.5e-10, 0.01, 1.0, t, 10, &err), 0);
    EXPECT_EQ(err, 0);
    // a huge circle with no relative slack cannot get short chords in time
    BsPtr big(circle(1e30));
    ASSERT_TRUE(big.get());
    EXPECT_EQ(nux_nchd_bs(big.get(), 0.0, 4.0, 0.0, 1.0, t, 1000, &err), 0);
    EXPECT_EQ(err, 2);
    // a straight line is accepted at once
    const double P0[3] = {0, 0, 0}, P1[3] = {3, 4, 0};
    BsPtr line(nux_bs_line_2pt(P0, P1, 3));
    ASSERT_TRUE(line.get());
    double dom[2];
    nux_domain(line.get(), dom);
    // Two values are the least that hold one segment, and a straight line needs no more, however
    // tight the tolerances.
    EXPECT_EQ(nux_nchd_bs(line.get(), dom[0], dom[1], 1e-6, 1e-9, t, 2, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(t[0], dom[0]);
    EXPECT_EQ(t[1], dom[1]);
}

TEST(ChordHeights, CornersAreAlwaysSamples)
{
    // degree 1: a corner at knot 0.3, and a straight joint at knot 1.2
    const double pts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 2, 0};
    // Each control point sits at its own knot in degree 1: (1, 0) at 0.3, where the path turns,
    // and (1, 1) at 1.2, where it goes straight on. So 0.3 must be a sample and 1.2 must not.
    const double kn[] = {0, 0.3, 1.2, 2};
    int e = 0;
    BsPtr p(nux_bs_array(1, 3, kn, 3, pts, 3, 0, &e));
    ASSERT_TRUE(p.get());
    double t[100];
    int err = 0;
    const int n = nux_nchd_bs(p.get(), 0.0, 2.0, 0.01, 0.1, t, 100, &err);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(t[1], 0.3);
    EXPECT_EQ(t[2], 2.0);
    // the corner outside the asked range plays no part
    EXPECT_EQ(nux_nchd_bs(p.get(), 0.5, 2.0, 0.01, 0.1, t, 100, &err), 1);
}

TEST(ChordHeights, SurfaceLines)
{
    const double w = std::sqrt(0.5);
    // quarter cylinder of radius 10: u runs round the arc, v along z
    Srf S(2, 1, 1, 1, 3, {0, 0, 1, 1}, {0, 2}, 1, [w](int i, int j, double *P) {
        const double xy[3][2] = {{10, 0}, {10, 10}, {0, 10}};
        P[0] = xy[i][0];
        P[1] = xy[i][1];
        P[2] = j;
        P[3] = i == 1 ? w : 1.0;
    });
    ASSERT_TRUE(S.s);
    double t[1000];
    int err = 0;
    // Both parameters change along this line, so the path climbs in z while going round the arc.
    // The returned values run from 0 to 1 along the line: 0.5 stands for (u, v) = (0.5, 1.0).
    const double a[2] = {0.0, 0.5}, b[2] = {1.0, 1.5};
    const int n = nux_nchd_srf(S.s, a, b, 0.005, 0.01, t, 1000, &err);
    EXPECT_EQ(err, 0);
    ASSERT_GT(n, 4);
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(t[n], 1.0);
    expect_flat(
        [&](double s, double *P) {
            nux_eval2_0((1 - s) * a[0] + s * b[0], (1 - s) * a[1] + s * b[1], S.s, P);
        },
        t, n, 0.005, 0.01);
    // along the straight direction
    const double c0[2] = {0.4, 0.0}, c1[2] = {0.4, 2.0};
    // u stays at 0.4, which leaves a straight line on the cylinder and therefore one segment.
    EXPECT_EQ(nux_nchd_srf(S.s, c0, c1, 0.005, 0.01, t, 1000, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(nux_nchd_srf(S.s, a, b, 0.005, 0.01, t, 3, &err), 0);
    EXPECT_EQ(err, 1);
}

// ------------------------------------------------------------ planar sense

TEST(PlanarSense, CirclesAboutTheirNormal)
{
    BsPtr ccw(circle(1.0)), cw(circle(1.0, false));
    ASSERT_TRUE(ccw.get() && cw.get());
    // The normal need not be exact or of unit length; in tilted the z component is still the
    // largest and positive, so the answer stays that of up.
    const double up[3] = {0, 0, 1}, down[3] = {0, 0, -1}, tilted[3] = {0.3, -0.2, 2.0};
    EXPECT_EQ(nux_get_3D_planar_bs_dir(ccw.get(), up), 1);
    EXPECT_EQ(nux_get_3D_planar_bs_dir(ccw.get(), down), -1);
    EXPECT_EQ(nux_get_3D_planar_bs_dir(ccw.get(), tilted), 1);
    EXPECT_EQ(nux_get_3D_planar_bs_dir(cw.get(), up), -1);
    // the same circle turned into the yz-plane, seen about +x (x largest)
    for (NUX_CNODE *c = ccw->node0; c; c = c->next) {
        // Both values are read before any is written, as Pw[1] is overwritten with x. Moving x to
        // y and y to z keeps the sense counter-clockwise about +x, and the weight in Pw[3] stays
        // as it is.
        const double x = c->Pw[0], y = c->Pw[1];
        c->Pw[0] = 0.0;
        c->Pw[1] = x;
        c->Pw[2] = y;
    }
    const double px[3] = {1, 0.1, 0.1}, mx[3] = {-1, 0, 0};
    EXPECT_EQ(nux_get_3D_planar_bs_dir(ccw.get(), px), 1);
    EXPECT_EQ(nux_get_3D_planar_bs_dir(ccw.get(), mx), -1);
    // undetermined: zero area, a 2D spline, a weight not above 0
    const double P0[3] = {0, 0, 0}, P1[3] = {1, 0, 0};
    BsPtr line(nux_bs_line_2pt(P0, P1, 3));
    EXPECT_EQ(nux_get_3D_planar_bs_dir(line.get(), up), 0);
    BsPtr flat(nux_bs_line_2pt(P0, P1, 2));
    EXPECT_EQ(nux_get_3D_planar_bs_dir(flat.get(), up), 0);
    for (NUX_CNODE *c = cw->node0; c; c = c->next)
        for (int k = 0; k < 3; ++k)
            c->Pw[k] *= c->Pw[3];
    // The coordinates were multiplied by their weights just above, so points and flag change
    // together and the circle is the same. The answer must therefore still be -1.
    cw->rat = -1;
    EXPECT_EQ(nux_get_3D_planar_bs_dir(cw.get(), up), -1);
    // One weight of zero is enough to leave the sense undetermined, even though the other eight
    // points are fine.
    cw->node0->next->Pw[3] = 0.0;
    EXPECT_EQ(nux_get_3D_planar_bs_dir(cw.get(), up), 0);
    EXPECT_EQ(nux_get_3D_planar_bs_dir(nullptr, up), 0);
}

TEST(PlanarSense, CurvesSumTheirSplines)
{
    // the boundary of a planar patch in z = 1 goes counter-clockwise
    Srf S(2, 1, 2, 1, 3, {0, 0, 1, 2, 2}, {0, 1}, 0, [](int i, int j, double *P) {
        // The bottom edge has y = 0, 0.6, 0.6, 0 and the top edge lies 3 higher and 0.2 to the
        // right. The edges thus stay clear of each other and the loop has a definite sense.
        P[0] = i + 0.2 * j;
        P[1] = j * 3.0 + 0.3 * i * (3 - i);
        P[2] = 1.0;
    });
    ASSERT_TRUE(S.s);
    CrvPtr b(nux_crv_srf(S.s));
    ASSERT_TRUE(b.get());
    ASSERT_EQ(b->nbs, 4);
    const double up[3] = {0, 0, 1}, down[3] = {0, 0, -1};
    // None of the four edges is closed by itself; the sense belongs to the whole loop and changes
    // sign with the normal.
    EXPECT_EQ(nux_get_3D_planar_crv_dir(b.get(), up), 1);
    EXPECT_EQ(nux_get_3D_planar_crv_dir(b.get(), down), -1);
    CrvPtr uv(nux_crv_srf_uv(S.s));
    EXPECT_EQ(nux_get_3D_planar_crv_dir(uv.get(), up), 0); // not 3D
    EXPECT_EQ(nux_get_3D_planar_crv_dir(nullptr, up), 0);
}

} // namespace
