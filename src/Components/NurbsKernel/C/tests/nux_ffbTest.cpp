// Free-form boundary fits: the fitting context (data, plane and projection
// surface, (u, v) of the data, hard data, the check and the refinement)
// and the drivers over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fitting/nux_ffb.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

// Each test starts from an initialised library and builds its own context. Two kinds of state
// outlive a test: the global abort hook, which TearDown clears, and the drivers' stored span
// limits, which the tests that change them put back by hand.
class NuxFfb : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
    // AbortBetweenPassesIsReported leaves its hook installed. Without this reset, later driver
    // calls in the same process would end with 911.
    void TearDown() override { nux_check_abort_func = nullptr; }
};

// Points in rows: n x m samples of z = f(x, y) over [0, a] x [0, b].
struct FfbCloud {
    // The kernel takes points as tables of row pointers, so the coordinates sit in one flat array
    // and rows points into it; uvs and uvrows pair up the same way. A copied cloud would still
    // point into the original's arrays, so pass clouds by reference.
    std::vector<double> xyz;
    std::vector<double *> rows;
    std::vector<double> uvs;
    std::vector<double *> uvrows;
    // Both n and m must be at least 2, because the steps divide by n - 1 and m - 1. With n = 4 and
    // a = 3 the x values are 0, 1, 2, 3.
    FfbCloud(int n, int m, double a, double b, double (*f)(double, double))
    {
        // The arrays get their full size before any pointer is taken; growing them afterwards
        // could move the storage and leave the row pointers dangling.
        xyz.resize((size_t)n * m * 3);
        uvs.resize((size_t)n * m * 2);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < m; ++j) {
                // The y index runs fastest: in a 3 x 3 cloud, entry 4 is i = 1, j = 1, the middle
                // point.
                const size_t k = (size_t)i * m + j;
                const double x = a * i / (n - 1), y = b * j / (m - 1);
                xyz[k * 3] = x;
                xyz[k * 3 + 1] = y;
                xyz[k * 3 + 2] = f(x, y);
                // The stored (u, v) is simply (x, y). It is the exact foot of the point on
                // ffbt_flat(a, b), whose parameters equal its coordinates, so tests can hand it
                // over in place of a projection.
                uvs[k * 2] = x;
                uvs[k * 2 + 1] = y;
            }
        for (size_t k = 0; k < (size_t)n * m; ++k) {
            rows.push_back(&xyz[k * 3]);
            uvrows.push_back(&uvs[k * 2]);
        }
    }
    int count() const { return (int)rows.size(); }
    double **pts() { return rows.data(); }
    double **uv() { return uvrows.data(); }
};

// A plane with normal along (-0.1, -0.2, 1), which the plane test compares against.
double ffbt_tilt(double x, double y) { return 0.1 * x + 0.2 * y; }
// Not a polynomial, so a bicubic patch can only approximate it and tight tolerances force
// refinement.
double ffbt_wave(double x, double y) { return 0.4 * std::sin(0.8 * x) * std::cos(0.6 * y); }
// Degree 3 in x and 2 in y, so a single bicubic patch reproduces it exactly.
double ffbt_cubic(double x, double y) { return 0.01 * x * x * x - 0.02 * x * y * y + 0.1 * y; }

// Cleans the context up on every way out of a test, including the early return of a failed ASSERT.
// It must not be copied, as both holders would clean up the same context.
struct CtxHolder {
    NUX_FFB *c = nux_ffb_create();
    ~CtxHolder() { nux_ffb_cleanup(&c); }
    NUX_FFB *operator->() const { return c; }
};

// Largest distance from the points to the surface: the nearest of a dense
// grid of surface points, refined by the foot iteration from there.
double ffbt_worst(NUX_SURFACE *s, FfbCloud &cl)
{
    // The 81 x 81 samples are evaluated once and shared by all points. They supply start values
    // for the iteration, so the grid has to be fine enough to land near the right foot.
    const int g = 80;
    const double u0 = *s->node0->u, u1 = *s->noden->u, v0 = *s->node0->v, v1 = *s->noden->v;
    std::vector<double> grid((size_t)(g + 1) * (g + 1) * 3);
    for (int i = 0; i <= g; ++i)
        for (int j = 0; j <= g; ++j)
            nux_eval2_0(u0 + (u1 - u0) * i / g, v0 + (v1 - v0) * j / g, s,
                        &grid[((size_t)i * (g + 1) + j) * 3]);
    double w = 0.0;
    for (int k = 0; k < cl.count(); ++k) {
        const double *P = cl.pts()[k];
        double best = 1e300;
        int bi = 0, bj = 0;
        for (int i = 0; i <= g; ++i)
            for (int j = 0; j <= g; ++j) {
                const double *Q = &grid[((size_t)i * (g + 1) + j) * 3];
                const double d = std::hypot(Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]);
                if (d < best) {
                    best = d;
                    bi = i;
                    bj = j;
                }
            }
        const double st[2] = {u0 + (u1 - u0) * bi / g, v0 + (v1 - v0) * bj / g};
        double uv[2], S[3], N[3], dev;
        // The iterated foot counts only if the iteration succeeds and comes closer than the grid
        // sample. A run that strays to a farther foot therefore cannot raise the result.
        if (nux_pt_nrm_srf_it3(s, P, st, nullptr, nullptr, uv, S, N, &dev) >= 0)
            best = std::min(best, std::hypot(S[0] - P[0], S[1] - P[1], S[2] - P[2]));
        w = std::max(w, best);
    }
    return w;
}

// Bicubic Bezier over [0, a] x [0, b] lying in the plane z = 0.
NUX_SURFACE *ffbt_flat(double a, double b)
{
    // Control points at even thirds make the cubic map linear, so S(u, v) = (u, v, 0). With a = 3
    // the control x values are 0, 1, 2, 3, and u = 1.2 gives x = 1.2.
    return grid_surface(3, 3, 1, 1, 3, {0, 0, 0, a, a, a}, {0, 0, 0, b, b, b}, 0,
                        [&](int i, int j, double *P) {
                            P[0] = a * i / 3.0;
                            P[1] = b * j / 3.0;
                            P[2] = 0.0;
                        });
}

// A one-piece curve of degree 1 from A at parameter 0 to B at parameter 1; chains take such curves
// as their boundary objects.
NUX_CURVE *ffbt_line(const double *A, const double *B)
{
    NUX_CURVE *c = nux_bld_crv(3);
    nux_crv_app_bs(c, make_spline(1, {0, 1}, {A[0], A[1], A[2], B[0], B[1], B[2]}, 3, false));
    return c;
}

// ---- data ----

TEST_F(NuxFfb, ShapeSetsTakeDefaultsAndRefuseMissingCounts)
{
    FfbCloud cl(3, 3, 1, 1, ffbt_tilt);
    CtxHolder c;
    double **p[1] = {cl.pts()};
    // One set is announced but the array of counts is null, which gives code 1. The call after it
    // shows that null counts are accepted when there are no sets, and that no set records are then
    // made.
    EXPECT_EQ(nux_ffb_shape_sets_init(c.c, 1, nullptr, p, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr),
              1);
    EXPECT_EQ(nux_ffb_shape_sets_init(c.c, 0, nullptr, p, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr),
              0);
    EXPECT_EQ(c->sets, nullptr);
    const int n = cl.count();
    double **uv[1] = {cl.uv()};
    // Weights and tolerances are passed as null, so the values checked below are the defaults that
    // the context fills in.
    ASSERT_EQ(nux_ffb_shape_sets_init(c.c, 1, &n, p, nullptr, uv, nullptr, nullptr, nullptr,
                                      nullptr),
              0);
    ASSERT_NE(c->sets, nullptr);
    EXPECT_DOUBLE_EQ(c->sets->wt, 1.0);
    EXPECT_DOUBLE_EQ(c->sets->ptol, 1000.0 * NUX_tol_dist);
    EXPECT_DOUBLE_EQ(c->sets->ntol, 0.001745);
    EXPECT_DOUBLE_EQ(c->sets->wt2, 1.0);
    // given (u, v) are copied, the points are the caller's
    ASSERT_NE(c->sets->uv, cl.uv());
    // Entry 4 is the cloud's middle point (0.5, 0.5). Equal values behind a different table show a
    // copy, whereas the points below keep the caller's own table.
    EXPECT_DOUBLE_EQ(c->sets->uv[4][0], cl.uv()[4][0]);
    EXPECT_EQ(c->sets->pts, cl.pts());
}

TEST_F(NuxFfb, PlaneAndProjectionSurfaceFollowTheData)
{
    FfbCloud cl(8, 6, 10, 5, ffbt_tilt);
    CtxHolder c;
    const int n = cl.count();
    double **p[1] = {cl.pts()};
    nux_ffb_init(c.c, 0.0, 100, nullptr, nullptr);
    ASSERT_EQ(nux_ffb_shape_sets_init(c.c, 1, &n, p, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr),
              0);
    // With neither a projection nor an initial surface given, the context derives the plane, the
    // projection surface and the starting surface from the data, which is why the sets must be in
    // place before this call.
    ASSERT_EQ(nux_ffb_psrf_srf_init(c.c, nullptr, nullptr, nullptr), 0);
    ASSERT_NE(c->plane, nullptr);
    ASSERT_NE(c->psrf, nullptr);
    ASSERT_NE(c->srf, nullptr);
    EXPECT_EQ(c->plane->stype, 1);
    EXPECT_EQ(c->srf->mu, 3);
    EXPECT_EQ(c->srf->mv, 3);
    // the plane's normal is the data plane's; its longer side runs along x
    double N[3];
    nux_eval2_normal(1.0, 1.0, c->plane, 0, N);
    // Length of (-0.1, -0.2, 1). The absolute value in the check below lets the plane face either
    // way.
    const double len = std::sqrt(1 + 0.01 + 0.04);
    EXPECT_NEAR(std::fabs(N[0] * -0.1 + N[1] * -0.2 + N[2]) / len, 1.0, 1e-9);
    double du[2], dv[2];
    du[0] = *c->plane->node0->u;
    du[1] = *c->plane->noden->u;
    dv[0] = *c->plane->node0->v;
    dv[1] = *c->plane->noden->v;
    EXPECT_DOUBLE_EQ(du[0], 0.0);
    EXPECT_GT(du[1] - du[0], dv[1] - dv[0]);
    // widened by 5 % at both ends of the data's extent along x (length ~10.25)
    EXPECT_GT(du[1], 1.1 * 10.0);
    // Upper bound from the diagonal of the data's box: extents 10, 5 and 0.1 * 10 + 0.2 * 5 = 2
    // give sqrt(129), about 11.36, and 1.1 times that is about 12.49. The lower bound is 1.1 * 10
    // = 11.
    EXPECT_LT(du[1], 1.1 * std::sqrt(100.0 + 25.0 + 4.0));
    EXPECT_LT(ffbt_worst(c->psrf, cl), 1e-6);
    // The starting surface is a single patch; spans are added later by refinement.
    EXPECT_EQ(c->nu, 1);
    EXPECT_EQ(c->nv, 1);
}

TEST_F(NuxFfb, DataWithoutSpreadGivesNoPlane)
{
    // collinear points have no second principal direction of any size
    std::vector<double> xyz;
    for (int i = 0; i < 10; ++i)
        xyz.insert(xyz.end(), {(double)i, 2.0 * i, 0.0});
    std::vector<double *> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back(&xyz[(size_t)i * 3]);
    CtxHolder c;
    const int n = 10;
    double **p[1] = {rows.data()};
    // The points (i, 2i, 0) go in here without a check of the result; the failure is expected from
    // the next call, which looks for a plane, and the plane pointer must then still be null.
    nux_ffb_shape_sets_init(c.c, 1, &n, p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(nux_ffb_psrf_srf_init(c.c, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(c->plane, nullptr);
}

TEST_F(NuxFfb, ProjectionGivesEveryPointItsFoot)
{
    FfbCloud cl(9, 7, 8, 6, ffbt_wave);
    HeldSrf flat(ffbt_flat(8, 6));
    CtxHolder c;
    const int n = cl.count();
    double **p[1] = {cl.pts()};
    // The steps depend on each other: settings, then the sets, then the surfaces, and last the
    // projection, which needs both the points and a surface to drop them on.
    nux_ffb_init(c.c, 0.0, 100, nullptr, nullptr);
    // No (u, v) is passed, so the projection below has to create the table itself.
    nux_ffb_shape_sets_init(c.c, 1, &n, p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(nux_ffb_psrf_srf_init(c.c, flat.s, nullptr, nullptr), 0);
    ASSERT_EQ(nux_ffb_project_for_uv(c.c), 0);
    ASSERT_NE(c->sets->uv, nullptr);
    EXPECT_EQ(c->nuv_failed, 0);
    for (int k = 0; k < n; ++k) {
        // the foot on z = 0 of (x, y, z) is (x, y)
        EXPECT_NEAR(c->sets->uv[k][0], cl.pts()[k][0], 1e-7) << k;
        EXPECT_NEAR(c->sets->uv[k][1], cl.pts()[k][1], 1e-7) << k;
    }
}

TEST_F(NuxFfb, InitialSurfaceWithoutProjectionSurfaceNeedsUvForBoundaries)
{
    const double A[3] = {0, 0, 0}, B[3] = {4, 0, 0};
    Curve line(ffbt_line(A, B));
    void *objs[1] = {line.get()};
    void **chains[1] = {objs};
    const int cnt = 1;
    HeldSrf init(ffbt_flat(4, 4));
    CtxHolder c;
    nux_ffb_init(c.c, 0.0, 100, nullptr, nullptr);
    // The fit has a boundary chain and no point sets, so the samples taken from the line are the
    // data that need (u, v).
    ASSERT_EQ(nux_ffb_bnd_init(c.c, 1, &cnt, chains, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    ASSERT_EQ(nux_ffb_bnd_sample(c.c), 0);
    // An initial surface alone leaves psrf null. Chain samples carry no (u, v) of their own, so
    // the projection below has nothing to project onto and must report an error.
    ASSERT_EQ(nux_ffb_psrf_srf_init(c.c, nullptr, init.s, nullptr), 0);
    EXPECT_EQ(c->psrf, nullptr);
    EXPECT_NE(nux_ffb_project_for_uv(c.c), 0);
}

// ---- boundary chains ----

TEST_F(NuxFfb, ChainsOrientTheirObjectsAndFindCorners)
{
    const double A[3] = {0, 0, 0}, B[3] = {4, 0, 0}, C[3] = {4, 3, 0};
    // The middle curve is drawn from C to B, against the direction of the chain A, B, C, A. It
    // should therefore be the one record marked as reversed.
    Curve ab(ffbt_line(A, B)), cb(ffbt_line(C, B)), ca(ffbt_line(C, A));
    void *objs[3] = {ab.get(), cb.get(), ca.get()};
    void **chains[1] = {objs};
    const int cnt = 3;
    const double dens = 2.0;
    CtxHolder c;
    ASSERT_EQ(nux_ffb_bnd_init(c.c, 1, &cnt, chains, nullptr, nullptr, &dens, nullptr, nullptr),
              0);
    const NUX_FFB_BND *ch = &c->chains[0];
    EXPECT_EQ(ch->hard, 1);
    EXPECT_DOUBLE_EQ(ch->tol, 1000.0 * NUX_tol_dist);
    EXPECT_EQ(ch->crvs[0].rev, 0);
    EXPECT_EQ(ch->crvs[1].rev, 1);
    EXPECT_EQ(ch->crvs[2].rev, 0);
    // the second record runs from B to C
    EXPECT_NEAR(ch->crvs[1].P0[0], 4.0, 1e-12);
    EXPECT_NEAR(ch->crvs[1].P1[1], 3.0, 1e-12);
    // From B to C the direction is +y. An unreversed record would give -1 here.
    EXPECT_NEAR(ch->crvs[1].T0[1], 1.0, 1e-12);
    // a closed triangle: every end is a corner, with normal +z
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(ch->crvs[k].cflag, 0) << k;
        EXPECT_NEAR(ch->crvs[k].CN[2], 1.0, 1e-12) << k;
    }
    ASSERT_EQ(nux_ffb_bnd_sample(c.c), 0);
    // length 4 at density 2: 8 samples in its span, 9 with the start
    EXPECT_EQ(ch->crvs[0].smp->npt, 9);
    // Length 3 at density 2 gives 6 samples in the span and 7 with the start. They are 0.5 apart,
    // so entry 3 sits at y = 1.5, as checked below.
    EXPECT_EQ(ch->crvs[1].smp->npt, 7);
    EXPECT_DOUBLE_EQ(ch->crvs[0].smp_t[8], ch->crvs[0].t1);
    EXPECT_NEAR(ch->crvs[1].smp->pts[3][1], 1.5, 1e-12);
}

TEST_F(NuxFfb, ChainsRefuseStrangersAndGaps)
{
    const double A[3] = {0, 0, 0}, B[3] = {4, 0, 0}, C[3] = {4, 3, 0}, D[3] = {9, 9, 0};
    // The first line ends at (4, 0, 0) and the second starts at (4, 3, 0), a gap of 3, which gives
    // code 2. The other case puts a surface where a curve belongs and gives code 1.
    Curve ab(ffbt_line(A, B)), cd(ffbt_line(C, D));
    HeldSrf s(ffbt_flat(1, 1));
    struct Case {
        void *a, *b;
        int code;
    } cases[] = {{ab.get(), cd.get(), 2}, {ab.get(), s.s, 1}};
    for (const Case &k : cases) {
        void *objs[2] = {k.a, k.b};
        void **chains[1] = {objs};
        const int cnt = 2;
        CtxHolder c;
        EXPECT_EQ(nux_ffb_bnd_init(c.c, 1, &cnt, chains, nullptr, nullptr, nullptr, nullptr,
                                   nullptr),
                  k.code);
    }
}

// ---- hard data ----

TEST_F(NuxFfb, HardLogsMergeNearEntriesAndReportAFullLog)
{
    // two points 0.0004 apart in u give one condition
    std::vector<double> xyz = {1, 1, 0, 1.0004, 1, 0, 2, 2, 0, 3, 1, 0};
    std::vector<double> uvs = {1, 1, 1.0004, 1, 2, 2, 3, 1};
    std::vector<double *> rows, uvr;
    for (int k = 0; k < 4; ++k) {
        rows.push_back(&xyz[(size_t)k * 3]);
        uvr.push_back(&uvs[(size_t)k * 2]);
    }
    HeldSrf init(ffbt_flat(4, 4));
    // The third argument of nux_ffb_init is the capacity of the hard-data log. The four points
    // merge into three conditions: a capacity of 10 holds them all, while a capacity of 2 keeps
    // two and counts one as dropped.
    for (int cap : {10, 2}) {
        CtxHolder c;
        const int n = 4;
        // A tolerance of zero turns the set's points into hard conditions.
        const double tol = 0.0;
        double **p[1] = {rows.data()}, **u[1] = {uvr.data()};
        nux_ffb_init(c.c, 0.0, cap, nullptr, nullptr);
        nux_ffb_shape_sets_init(c.c, 1, &n, p, nullptr, u, nullptr, &tol, nullptr, nullptr);
        ASSERT_EQ(nux_ffb_psrf_srf_init(c.c, nullptr, init.s, nullptr), 0);
        ASSERT_EQ(nux_ffb_log_hard_data(c.c), 0);
        EXPECT_EQ(c->nhp, cap == 10 ? 3 : 2) << cap;
        EXPECT_EQ(c->nhp_dropped, cap == 10 ? 0 : 1) << cap;
        // a dropped condition is never reported as met (the points lie on
        // the initial surface, so nothing else fails)
        int ok = -1;
        double worst[2];
        nux_ffb_check_fit(c.c, &ok, worst);
        EXPECT_EQ(ok, cap == 10 ? 1 : 0) << cap;
    }
}

TEST_F(NuxFfb, ZeroToleranceSetIsInterpolated)
{
    FfbCloud cl(4, 4, 3, 3, ffbt_wave);
    HeldSrf init(ffbt_flat(3, 3));
    NUX_SURFACE *out = nullptr;
    // Zero asks for exact interpolation. The (u, v) are given, so the driver needs no projection
    // surface, and the check below can evaluate at the very same parameters.
    const double tol = 0.0;
    const int n = cl.count();
    double **p[1] = {cl.pts()}, **u[1] = {cl.uv()};
    double worst[2];
    int ok = 0;
    ASSERT_EQ(nux_srf_from_psets_and_uv(1, &n, p, nullptr, u, &tol, nullptr, nullptr, 0.0, nullptr,
                                        init.s, nullptr, nullptr, worst, &ok, &out),
              0);
    HeldSrf res(out);
    ASSERT_NE(out, nullptr);
    // 16 exact conditions on 16 control points of a bicubic patch
    for (int k = 0; k < n; ++k) {
        double S[3];
        nux_eval2_0(cl.uv()[k][0], cl.uv()[k][1], out, S);
        for (int d = 0; d < 3; ++d)
            EXPECT_NEAR(S[d], cl.pts()[k][d], 1e-9) << k;
    }
}

// ---- refinement ----

struct RefineCase {
    const char *what;
    int mu;
    // Each mask has one bit for each twelfth of the rectangle's side, the lowest bit being the
    // twelfth at the start of the range.
    uint32_t ubits, vbits; // twelfths bits of the failures
    int fails;
    int nu_after, nv_after;
};

TEST_F(NuxFfb, RefinementSplitsWhereFailuresLie)
{
    // Failures confined to one twelfth each way, or numerous ones, split both directions;
    // otherwise the direction with more marked twelfths is split. In the last case that direction
    // is u, but degree one is not refined, and v is not split in its place.
    const RefineCase cases[] = {
        {"one twelfth each way", 3, 0x1, 0x1, 1, 2, 2},
        {"five u twelfths", 3, 0x1f, 0x1, 2, 2, 1},
        {"five v twelfths", 3, 0x1, 0x1f, 2, 1, 2},
        {"more u than v", 3, 0x3, 0x1, 2, 2, 1},
        {"many failures", 3, 0x1, 0x1, 10, 2, 2},
        {"degree one in u", 1, 0x1f, 0x1, 2, 1, 1},
    };
    for (const RefineCase &k : cases) {
        const int mu = k.mu;
        HeldSrf s(grid_surface(mu, 3, 1, 1, 3, {}, {}, 0, [&](int i, int j, double *P) {
            P[0] = i;
            P[1] = j;
            P[2] = 0;
        }));
        CtxHolder c;
        const int maxs[2] = {50, 50}, modes[2] = {0, 0};
        nux_ffb_init(c.c, 0.0, 10, maxs, modes);
        // The three points are there to make a valid set. The failures are written into the grid
        // by hand below, so their number need not match the data; one case claims ten.
        std::vector<double> xyz = {0, 0, 0, 1, 1, 0, 0.5, 0.5, 0};
        std::vector<double *> rows = {&xyz[0], &xyz[3], &xyz[6]};
        std::vector<double> uvs = {0.5, 0.5, 0.2, 0.2, 0.7, 0.7};
        std::vector<double *> uvr = {&uvs[0], &uvs[2], &uvs[4]};
        const int n = 3;
        double **p[1] = {rows.data()}, **u[1] = {uvr.data()};
        nux_ffb_shape_sets_init(c.c, 1, &n, p, nullptr, u, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(nux_ffb_psrf_srf_init(c.c, nullptr, s.s, nullptr), 0) << k.what;
        ASSERT_EQ(c->nu, 1);
        c->fgrid[0] = k.fails;
        const int cu = __builtin_popcount(k.ubits), cv = __builtin_popcount(k.vbits);
        // The word holds the u mask in bits 0 to 11, the v mask in bits 12 to 23, the number of u
        // bits in 24 to 27 and the number of v bits in 28 to 31. For masks 0x1f and 0x1 it is
        // 0x1500101f.
        c->tw[0] = k.ubits | (k.vbits << 12) | ((uint32_t)cu << 24) | ((uint32_t)cv << 28);
        ASSERT_EQ(nux_ffb_srf_refine(c.c), 0);
        EXPECT_EQ(c->nu, k.nu_after) << k.what;
        EXPECT_EQ(c->nv, k.nv_after) << k.what;
        // Refinement has to clear the counts, as they belong to the old spans and the next check
        // must start from zero.
        EXPECT_EQ(c->fgrid[0], 0) << k.what;
    }
}

TEST_F(NuxFfb, CheckRecordsTwelfthsOfFailures)
{
    // one point off a flat patch by 0.1 at u = 0.05 of [0, 3]: bit 0 in u
    std::vector<double> xyz = {0.05, 2.9, 0.1, 1.5, 1.5, 0.0};
    std::vector<double *> rows = {&xyz[0], &xyz[3]};
    std::vector<double> uvs = {0.05, 2.9, 1.5, 1.5};
    std::vector<double *> uvr = {&uvs[0], &uvs[2]};
    HeldSrf init(ffbt_flat(3, 3));
    CtxHolder c;
    const int n = 2;
    const double tol = 0.01;
    double **p[1] = {rows.data()}, **u[1] = {uvr.data()};
    nux_ffb_init(c.c, 0.0, 10, nullptr, nullptr);
    nux_ffb_shape_sets_init(c.c, 1, &n, p, nullptr, u, nullptr, &tol, nullptr, nullptr);
    // The flat patch serves both as projection and as starting surface. No fit is run, so the
    // check measures the points against z = 0.
    ASSERT_EQ(nux_ffb_psrf_srf_init(c.c, init.s, init.s, nullptr), 0);
    int ok = -1;
    double worst[2];
    ASSERT_EQ(nux_ffb_check_fit(c.c, &ok, worst), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_NEAR(worst[0], 0.1, 1e-9);
    EXPECT_EQ(c->fgrid[0], 1);
    EXPECT_EQ(c->tw[0] & 0xfffu, 1u);
    // A twelfth of [0, 3] is 0.25 wide, and 2.9 / 0.25 = 11.6 falls in the last one, bit 11. The
    // two counts of one make the top byte 0x11.
    EXPECT_EQ((c->tw[0] >> 12) & 0xfffu, 1u << 11);
    EXPECT_EQ(c->tw[0] >> 24, 0x11u);
    // the failing point weighs five times more, the passing one as before
    EXPECT_DOUBLE_EQ(c->sets->pwt[0], 5.0);
    EXPECT_DOUBLE_EQ(c->sets->pwt[1], 1.0);
    // The deviation is signed: the point lies 0.1 above the surface, on the side of its +z normal,
    // and that reads as negative. The worst value above is its size.
    EXPECT_NEAR(c->sets->dev[0], -0.1, 1e-9);
    // repeated failures stop raising the weight at its cap
    for (int i = 0; i < 10; ++i)
        nux_ffb_check_fit(c.c, &ok, worst);
    EXPECT_DOUBLE_EQ(c->sets->pwt[0], NUX_FFB_MAX_WT_FACTOR);
    // with half the points allowed out the set passes
    c->sets->wt2 = 0.5;
    // One of the two points still fails, which is exactly the half now allowed, so the set passes
    // although its worst deviation is unchanged.
    nux_ffb_check_fit(c.c, &ok, worst);
    EXPECT_EQ(ok, 1);
}

// ---- drivers ----

TEST_F(NuxFfb, PointSetDriverMeetsItsTolerance)
{
    FfbCloud cl(15, 12, 8, 6, ffbt_wave);
    const int n = cl.count();
    double **p[1] = {cl.pts()};
    const double tol = 1e-3;
    double worst[2];
    int ok = 0;
    NUX_SURFACE *out = nullptr;
    // some fairing keeps control points without data near the edges in place
    ASSERT_EQ(nux_srf_from_psets_and_uv(1, &n, p, nullptr, nullptr, &tol, nullptr, nullptr, 1.0,
                                        nullptr, nullptr, nullptr, nullptr, worst, &ok, &out),
              0);
    HeldSrf res(out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ok, 1);
    EXPECT_LE(worst[0], tol);
    // An independent measurement of the same surface, which does not rely on the driver's own
    // worst value. The small factor leaves room for rounding.
    EXPECT_LE(ffbt_worst(out, cl), tol * 1.001);
    EXPECT_GT(out->nu * out->nv, 1); // a wave is no single patch
}

TEST_F(NuxFfb, PointSetDriverReturnsAfterOneFitWhenItPasses)
{
    // points of one cubic polynomial patch are met by the first fit
    FfbCloud cl(6, 6, 3, 3, ffbt_cubic);
    HeldSrf init(ffbt_flat(3, 3));
    const int n = cl.count();
    double **p[1] = {cl.pts()}, **u[1] = {cl.uv()};
    double worst[2];
    int ok = 0;
    NUX_SURFACE *out = nullptr;
    // The null tolerance takes the default, and the same flat patch is passed as projection and
    // initial surface. The single span in each direction shown below means that no refinement took
    // place.
    ASSERT_EQ(nux_srf_from_psets_and_uv(1, &n, p, nullptr, u, nullptr, nullptr, nullptr, 0.0,
                                        init.s, init.s, nullptr, nullptr, worst, &ok, &out),
              0);
    HeldSrf res(out);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(out->nu, 1);
    EXPECT_EQ(out->nv, 1);
    EXPECT_LT(worst[0], 1e-9);
}

TEST_F(NuxFfb, PointSetDriverWithoutPassesReturnsTheStartUnfitted)
{
    FfbCloud cl(6, 6, 3, 3, ffbt_cubic);
    HeldSrf init(ffbt_flat(3, 3));
    const int n = cl.count();
    double **p[1] = {cl.pts()}, **u[1] = {cl.uv()};
    // The first field is the number of passes, here zero; the next two bound the spans in u and v.
    const NUX_FFB_OPTS opts = {0, 10, 10, 0, 0};
    // Preset to values the driver should not leave behind, so the checks below prove that it
    // writes both results. A worst value of -1 means that nothing was measured.
    double worst[2] = {5, 5};
    int ok = 1;
    NUX_SURFACE *out = nullptr;
    ASSERT_EQ(nux_srf_from_psets_and_uv(1, &n, p, nullptr, u, nullptr, nullptr, nullptr, 0.0,
                                        init.s, init.s, nullptr, &opts, worst, &ok, &out),
              0);
    HeldSrf res(out);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(worst[0], -1.0);
    EXPECT_EQ(worst[1], -1.0);
    double S[3];
    nux_eval2_0(1.0, 2.0, out, S);
    // The data have z = 0.01 - 0.08 + 0.2 = 0.13 at (1, 2), so an exact zero shows that the flat
    // start was returned as it was.
    EXPECT_EQ(S[2], 0.0);
}

TEST_F(NuxFfb, PointSetDriverKeepsItsSpanLimitBetweenCalls)
{
    FfbCloud cl(15, 12, 8, 6, ffbt_wave);
    const int n = cl.count();
    double **p[1] = {cl.pts()};
    // Too tight for the wave within the allowed spans, so the span limit ends the fit rather than
    // success.
    const double tol = 1e-7;
    const NUX_FFB_OPTS opts = {5, 10, 10, 0, 0};
    double worst[2];
    int ok = 0;
    NUX_SURFACE *out = nullptr;
    // Earlier tests on this thread may have set the retro driver's limit.
    const int retro_before = nux_ffb_span_limit(1);
    ASSERT_EQ(nux_srf_from_psets_and_uv(1, &n, p, nullptr, nullptr, &tol, nullptr, nullptr, 0.0,
                                        nullptr, nullptr, nullptr, &opts, worst, &ok, &out),
              0);
    HeldSrf first(out);
    // The stored limit is the product of the two bounds, 10 * 10 = 100. The point-set and retro
    // drivers keep separate limits under index 0 and 1, so the retro one must not move.
    EXPECT_EQ(nux_ffb_span_limit(0), 100);
    EXPECT_EQ(nux_ffb_span_limit(1), retro_before);
    EXPECT_LE(out->nu, 10);
    EXPECT_LE(out->nv, 10);
    // without options the stored limit bounds the spans of the next call
    ASSERT_EQ(nux_srf_from_psets_and_uv(1, &n, p, nullptr, nullptr, &tol, nullptr, nullptr, 0.0,
                                        nullptr, nullptr, nullptr, nullptr, worst, &ok, &out),
              0);
    HeldSrf second(out);
    // passes stop once the rectangles reach 100; one refinement at most
    // doubles both directions, far below the 1200 of a fresh thread
    EXPECT_EQ(ok, 0);
    EXPECT_GE(out->nu * out->nv, 100);
    EXPECT_LE(out->nu * out->nv, 4 * 100);
    // restore the default for other tests on this thread
    const NUX_FFB_OPTS restore = {0, 1200, 1, 0, 0};
    nux_srf_from_psets_and_uv(1, &n, p, nullptr, nullptr, &tol, nullptr, nullptr, 0.0, nullptr,
                              nullptr, nullptr, &restore, worst, &ok, &out);
    HeldSrf third(out);
    EXPECT_EQ(nux_ffb_span_limit(0), 1200);
}

// A nonzero return asks the running fit to stop.
int ffbt_abort_now() { return 1; }

TEST_F(NuxFfb, AbortBetweenPassesIsReported)
{
    FfbCloud cl(6, 6, 3, 3, ffbt_wave);
    const int n = cl.count();
    double **p[1] = {cl.pts()};
    nux_check_abort_func = ffbt_abort_now;
    double worst[2];
    // Preset to 1, so the check for 0 shows that an aborted driver still writes its verdict.
    int ok = 1;
    NUX_SURFACE *out = nullptr;
    EXPECT_EQ(nux_srf_from_psets_and_uv(1, &n, p, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        0.0, nullptr, nullptr, nullptr, nullptr, worst, &ok, &out),
              911);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ok, 0);
    int nface = 0;
    NUX_FACE *ring = nullptr;
    const double tol = 1e-3;
    // The face driver gets no boundary chains and the same point set; it has to pass the abort on
    // as 911 and leave the ring of faces null.
    EXPECT_EQ(nux_face_from_bndry_shape(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, 1, &n, p, nullptr, nullptr, &tol, nullptr,
                                        nullptr, 0.0, nullptr, nullptr, nullptr, &nface, &ring),
              911);
    EXPECT_EQ(ring, nullptr);
}

TEST_F(NuxFfb, RetroDriverHoldsTheProjectionSurfaceAtItsCorners)
{
    // a curved projection surface, points of a tilted plane: free edges
    // keep the curved surface's corner tangents, edges with conditions its
    // corner points
    HeldSrf ps(grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 3, 3, 3}, {0, 0, 0, 3, 3, 3}, 0,
                            [](int i, int j, double *P) {
                                P[0] = i;
                                P[1] = j;
                                P[2] = 0.2 * (i - 1.5) * (j - 1.5);
                            }));
    // The plane differs from the projection surface at all four corners, for example z = 0 against
    // 0.45 at (0, 0), and in its slopes as well. Agreement at a corner therefore comes from the
    // constraint and not from the data.
    FfbCloud cl(6, 6, 3, 3, ffbt_tilt);
    const int n = cl.count();
    double **p[1] = {cl.pts()}, **u[1] = {cl.uv()};
    double worst[2];
    int ok = 0;
    NUX_SURFACE *out = nullptr;
    // Null for both the edge conditions and the options is refused with code 1. The calls below
    // pass both.
    EXPECT_EQ(nux_srf_from_psets_and_uv_retro(1, &n, p, nullptr, u, nullptr, nullptr, nullptr,
                                              0.0, ps.s, nullptr, nullptr, nullptr, worst, &ok,
                                              &out),
              1);
    const NUX_FFB_OPTS one = {1, 10, 10, 0, 0};
    const double corners[4][2] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
    for (int held : {0, 1}) {
        // In the second round the first two edges carry a condition. That is enough for all four
        // corner points to be held, as the loop below requires every corner to match.
        int econ[4] = {-held, -held, 0, 0};
        ASSERT_EQ(nux_srf_from_psets_and_uv_retro(1, &n, p, nullptr, u, nullptr, nullptr, nullptr,
                                                  0.0, ps.s, nullptr, econ, &one, worst, &ok,
                                                  &out),
                  0);
        HeldSrf res(out);
        ASSERT_NE(out, nullptr);
        bool pointsEqual = true, tangentsEqual = true;
        for (const auto &c : corners) {
            double A[3], Au[3], Av[3], B[3], Bu[3], Bv[3];
            nux_eval2_1(c[0], c[1], out, A, Au, Av);
            nux_eval2_1(c[0], c[1], ps.s, B, Bu, Bv);
            for (int d = 0; d < 3; ++d) {
                // One corner that differs clears the flag for good, so true means agreement at all
                // four corners and false means at least one moved.
                pointsEqual = pointsEqual && std::fabs(A[d] - B[d]) < 1e-9;
                tangentsEqual = tangentsEqual && std::fabs(Au[d] - Bu[d]) < 1e-9 &&
                                std::fabs(Av[d] - Bv[d]) < 1e-9;
            }
        }
        EXPECT_EQ(pointsEqual, held == 1) << held;
        EXPECT_EQ(tangentsEqual, held == 0) << held;
    }
    // the retro limit is its own
    EXPECT_EQ(nux_ffb_span_limit(1), 100);
    int econ[4] = {0, 0, 0, 0};
    const NUX_FFB_OPTS restore = {0, 1200, 1, 0, 0};
    // Zero passes again: the call serves to put the retro driver's stored limit back to 1200 for
    // later tests.
    nux_srf_from_psets_and_uv_retro(1, &n, p, nullptr, u, nullptr, nullptr, nullptr, 0.0, ps.s,
                                    nullptr, econ, &restore, worst, &ok, &out);
    HeldSrf again(out);
}

TEST_F(NuxFfb, CloudShorthandsRefuseWhatTheyCannotFit)
{
    FfbCloud cl(6, 6, 3, 3, ffbt_wave);
    NUX_SURFACE *out = nullptr;
    HeldSrf bilinear(grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0;
    }));
    // A projection surface of degree one in both directions is refused with code 1, and the output
    // stays null.
    EXPECT_EQ(nux_srf_from_pts_and_psrf(cl.count(), cl.pts(), 1e-3, 1.0, 0.0, bilinear.s,
                                        nullptr, &out),
              1);
    EXPECT_EQ(out, nullptr);
    // 36 points cannot carry the 4 x 4 spans the tolerance asks for without
    // smoothing: the fit is singular and the shorthand reports it
    EXPECT_EQ(nux_srf_cub_from_pt_set(cl.count(), cl.pts(), 1e-3, 1.5, 0.0, nullptr, &out), 1);
    EXPECT_EQ(out, nullptr);
}

TEST_F(NuxFfb, CloudShorthandGivesTheSurfaceOfItsSingleFace)
{
    // with a little smoothing the sparse cloud fits too; a dense one fits without
    struct {
        int n;
        // The clouds hold 36 and 400 points; the sparse one needs the smoothing term to make its
        // system solvable.
        double smoothing;
    } const cases[] = {{6, 1e-3}, {20, 0.0}};
    for (const auto &c : cases) {
        FfbCloud cl(c.n, c.n, 3, 3, ffbt_wave);
        NUX_SURFACE *out = nullptr;
        ASSERT_EQ(nux_srf_cub_from_pt_set(cl.count(), cl.pts(), 1e-3, 1.5, c.smoothing, nullptr, &out), 0)
            << c.n;
        HeldSrf res(out);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->mu, 3); // bicubic
        EXPECT_EQ(out->mv, 3);
        double worst = 0.0;
        for (int k = 0; k < cl.count(); ++k) {
            const double *P = cl.pts()[k];
            // The search starts from the middle of the domain for every point and moves uv to the
            // closest point it finds, so S below is evaluated at that foot.
            double uv[2] = {0.5 * (*out->node0->u + *out->noden->u), 0.5 * (*out->node0->v + *out->noden->v)}, S[3];
            int err = 0;
            ASSERT_EQ(nux_cls_pt_srf(out, P, uv, &err), 1);
            nux_eval2_0(uv[0], uv[1], out, S);
            worst = std::max(worst, std::hypot(S[0] - P[0], S[1] - P[1], S[2] - P[2]));
        }
        // The limit is the tolerance handed to the shorthand, so the distances measured here must
        // bear out its success code.
        EXPECT_LT(worst, 1e-3) << c.n;
    }
}

} // namespace
