// Closest point on a surface: the global bispan search against dense
// sampling, edges and corners, rational patches with known feet, the
// refinement inside a box, the power-patch searches, the signed distance,
// the foot residual, the extremum along a curve on a surface and the
// surface-list test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

#include "NurbsKernel/C/surfaces/nux_srfprc.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "nux_lsqTestUtil.h"

using namespace nuxtest;

namespace {

class NuxClpt : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

double d3(const double *A, const double *B)
{
    return std::sqrt((A[0] - B[0]) * (A[0] - B[0]) + (A[1] - B[1]) * (A[1] - B[1]) +
                     (A[2] - B[2]) * (A[2] - B[2]));
}

// Greville abscissa i of the clamped uniform knots of Grid (degree m, n spans).
double greville(int m, int n, int i)
{
    double s = 0.0;
    for (int k = 1; k <= m; ++k) {
        const int j = i + k - m; // knot index, clamped to [0, n]
        s += j < 0 ? 0.0 : (j > n ? (double)n : (double)j);
    }
    return s / m;
}

// Surface with x = u, y = v (linear precision) and z from the control
// heights h(i, j).
void fill_height(Grid &g, int nu, int nv, const std::function<double(int, int)> &h)
{
    for (int i = 0; i < nu + g.mu(); ++i)
        for (int j = 0; j < nv + g.mv(); ++j) {
            double *P = g.P(i, j);
            P[0] = greville(g.mu(), nu, i);
            P[1] = greville(g.mv(), nv, j);
            P[2] = h(i, j);
        }
}

double dist_at(NUX_SURFACE *S, const double *P, double u, double v)
{
    double Q[3];
    EXPECT_GE(nux_eval2_0(u, v, S, Q), 0);
    return d3(P, Q);
}

// Independent reference: the nearest of a dense parameter grid, then a
// shrinking pattern search inside the domain.
double brute_force(NUX_SURFACE *S, const double *P, double *uv)
{
    const double u0 = *S->node0->u, u1 = *S->noden->u, v0 = *S->node0->v, v1 = *S->noden->v;
    const int n = 80;
    double best = 1e300;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const double u = u0 + (u1 - u0) * i / n, v = v0 + (v1 - v0) * j / n;
            const double d = dist_at(S, P, u, v);
            if (d < best) {
                best = d;
                uv[0] = u;
                uv[1] = v;
            }
        }
    double hu = (u1 - u0) / n, hv = (v1 - v0) / n;
    while (hu > 1e-12 * (u1 - u0)) {
        bool moved = false;
        for (int k = 0; k < 8; ++k) {
            const double du[8] = {1, -1, 0, 0, 1, 1, -1, -1}, dv[8] = {0, 0, 1, -1, 1, -1, 1, -1};
            const double u = std::clamp(uv[0] + hu * du[k], u0, u1);
            const double v = std::clamp(uv[1] + hv * dv[k], v0, v1);
            const double d = dist_at(S, P, u, v);
            if (d < best) {
                best = d;
                uv[0] = u;
                uv[1] = v;
                moved = true;
            }
        }
        if (!moved) {
            hu *= 0.5;
            hv *= 0.5;
        }
    }
    return best;
}

// Each point's closest point is found (inside the domain, no error flag)
// and is as close as the dense search finds.
void expect_global_minimum(NUX_SURFACE *S, const double (*points)[3], size_t count)
{
    const double u0 = *S->node0->u, u1 = *S->noden->u, v0 = *S->node0->v, v1 = *S->noden->v;
    for (size_t i = 0; i < count; ++i) {
        const double *P = points[i];
        double uv[2] = {0.0, 0.0}, ref[2];
        int err = -1;
        ASSERT_EQ(nux_cls_pt_srf(S, P, uv, &err), 1);
        EXPECT_EQ(err, 0);
        ASSERT_GE(uv[0], u0);
        ASSERT_LE(uv[0], u1);
        ASSERT_GE(uv[1], v0);
        ASSERT_LE(uv[1], v1);
        const double want = brute_force(S, P, ref);
        const double got = dist_at(S, P, uv[0], uv[1]);
        EXPECT_LE(got, want + 1e-9) << P[0] << " " << P[1] << " " << P[2];
        EXPECT_NEAR(got, want, 1e-7) << P[0] << " " << P[1] << " " << P[2];
    }
}

// ---- global search ----

TEST_F(NuxClpt, FlatSurfaceInteriorEdgesAndCorners)
{
    Grid g(3, 2, 3, 2, 3);
    fill_height(g, 3, 2, [](int, int) { return 0.0; });
    struct Case {
        double P[3];
        double u, v;
    } cases[] = {
        {{0.3, 1.7, 2.0}, 0.3, 1.7},   // above the interior
        {{2.2, 0.1, -1.0}, 2.2, 0.1},  // below, other bispan
        {{3.5, 1.0, 1.0}, 3.0, 1.0},   // beyond the u-max edge
        {{1.5, -0.25, 0.5}, 1.5, 0.0}, // beyond the v-min edge
        {{-1.0, 3.0, 0.2}, 0.0, 2.0},  // beyond a corner
        {{4.0, -2.0, 0.0}, 3.0, 0.0},  // beyond the opposite corner, in the plane
    };
    for (const Case &c : cases) {
        double uv[2] = {0.5, 0.5};
        int err = -1;
        ASSERT_EQ(nux_cls_pt_srf(&g.S, c.P, uv, &err), 1);
        EXPECT_EQ(err, 0);
        EXPECT_NEAR(uv[0], c.u, 1e-9) << c.P[0] << " " << c.P[1];
        EXPECT_NEAR(uv[1], c.v, 1e-9) << c.P[0] << " " << c.P[1];
        // Answers on the boundary are exactly the domain ends.
        if (c.u == 0.0 || c.u == 3.0) {
            EXPECT_EQ(uv[0], c.u);
        }
        if (c.v == 0.0 || c.v == 2.0) {
            EXPECT_EQ(uv[1], c.v);
        }
    }
}

// Answers within ten machine epsilons of the end span's length from a
// domain end become that end; a little farther in they stay.
TEST_F(NuxClpt, AnswersNextToTheEdgeSnapOntoIt)
{
    Grid g(3, 2, 3, 2, 3);
    fill_height(g, 3, 2, [](int, int) { return 0.0; });
    struct Case {
        double x, y;
        bool snapped;
    } cases[] = {{1e-15, 1.0, true}, {3.0 - 1e-15, 1.0, true}, {1.5, 2.0 - 1e-15, true},
                 {1e-12, 1.0, false}, {1.5, 1e-12, false}};
    for (const Case &c : cases) {
        const double P[3] = {c.x, c.y, 0.5};
        double uv[2] = {0, 0};
        int err = -1;
        ASSERT_EQ(nux_cls_pt_srf(&g.S, P, uv, &err), 1);
        const bool on_end = uv[0] == 0.0 || uv[0] == 3.0 || uv[1] == 0.0 || uv[1] == 2.0;
        EXPECT_EQ(on_end, c.snapped) << c.x << " " << c.y;
        EXPECT_NEAR(uv[0], c.x, 1e-14);
        EXPECT_NEAR(uv[1], c.y, 1e-14);
    }
}

// Two bumps of different heights under a point high above them: several
// local minima, and the search must return the global one.
TEST_F(NuxClpt, BicubicBumpsMatchDenseSampling)
{
    Grid g(3, 3, 4, 4, 3);
    fill_height(g, 4, 4, [](int i, int j) {
        if (i == 2 && j == 2)
            return 2.0;
        if (i == 5 && j == 4)
            return 2.6;
        if (i == 1 && j == 5)
            return -1.0;
        return 0.0;
    });
    const double points[][3] = {{2.0, 2.0, 6.0}, {1.4, 3.5, 3.0}, {3.9, 0.2, 1.2},
                                {2.6, 2.4, 1.5}, {-0.5, 4.5, -2.0}, {0.9, 3.1, -0.3}};
    expect_global_minimum(&g.S, points, std::size(points));
}

// One bispan, so the patch's boundary lines are the iso-lines searched
// first: points beside each side and corner, where the lines at the far
// sides lie clearly beyond the first foot found, and points over the
// middle, where no line can be passed over.
TEST_F(NuxClpt, PointsBesideEachSideOfOnePatchMatchDenseSampling)
{
    Grid bump(3, 3, 1, 1, 3);
    fill_height(bump, 1, 1, [](int i, int j) { return 0.6 * std::sin(1.7 * i + 0.4) * std::cos(1.1 * j - 0.3); });
    Grid sphere(2, 2, 1, 1, 4);
    sphere.S.dim = 3;
    sphere.S.ratu = sphere.S.ratv = 1;
    const double R = 1.5, c = std::sqrt(0.5);
    const double lon[3][3] = {{1, 0, 1}, {1, 1, c}, {0, 1, 1}};
    const double lat[3][3] = {{c, -c, 1}, {2 * c, 0, c}, {c, c, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double *P = sphere.P(i, j);
            P[0] = R * lat[j][0] * lon[i][0];
            P[1] = R * lat[j][0] * lon[i][1];
            P[2] = R * lat[j][1];
            P[3] = lon[i][2] * lat[j][2];
        }
    for (NUX_SURFACE *S : {&bump.S, &sphere.S}) {
        // Corners of the control net's box, and points just outside each
        // side, at each corner, and over the middle.
        double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
        for (double u : {*S->node0->u, *S->noden->u})
            for (double v : {*S->node0->v, *S->noden->v}) {
                double Q[3];
                ASSERT_GE(nux_eval2_0(u, v, S, Q), 0);
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], Q[k]);
                    hi[k] = std::max(hi[k], Q[k]);
                }
            }
        std::vector<std::array<double, 3>> pts;
        for (double a : {-0.3, 0.05, 0.5, 0.95, 1.3})
            for (double b : {-0.3, 0.05, 0.5, 0.95, 1.3})
                for (double z : {-0.7, 0.4, 1.6})
                    pts.push_back({lo[0] + a * (hi[0] - lo[0]), lo[1] + b * (hi[1] - lo[1]),
                                   lo[2] + z * (hi[2] - lo[2] + 0.5)});
        for (const auto &P : pts)
            expect_global_minimum(S, reinterpret_cast<const double(*)[3]>(P.data()), 1);
    }
}

// Quarter cylinder of radius 2 (rational in u, linear in v): the foot lies
// on the radial line through P.
TEST_F(NuxClpt, RationalCylinderPatch)
{
    Grid g(2, 1, 1, 1, 4);
    g.S.dim = 3;
    g.S.ratu = g.S.ratv = 1;
    const double R = 2.0, H = 3.0, w = std::sqrt(0.5);
    const double cp[3][3] = {{R, 0, 1}, {R, R, w}, {0, R, 1}}; // x, y, weight
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            double *P = g.P(i, j);
            P[0] = cp[i][0];
            P[1] = cp[i][1];
            P[2] = j * H;
            P[3] = cp[i][2];
        }
    for (double ang : {0.2, 0.7, 1.3}) {
        for (double r : {3.5, 0.6}) {
            const double P[3] = {r * std::cos(ang), r * std::sin(ang), 1.1};
            double uv[2] = {0, 0};
            int err = -1;
            ASSERT_EQ(nux_cls_pt_srf(&g.S, P, uv, &err), 1);
            double Q[3];
            ASSERT_GE(nux_eval2_0(uv[0], uv[1], &g.S, Q), 0);
            const double F[3] = {R * std::cos(ang), R * std::sin(ang), 1.1};
            EXPECT_NEAR(d3(Q, F), 0.0, 1e-7) << ang << " " << r;
            EXPECT_NEAR(uv[1], 1.1 / H, 1e-8);
        }
    }
    // Beyond the seam at angle 0 and above the top: the corner (R, 0, H).
    const double P[3] = {3.0, -1.0, 4.0};
    double uv[2] = {0.5, 0.5};
    int err = 0;
    ASSERT_EQ(nux_cls_pt_srf(&g.S, P, uv, &err), 1);
    EXPECT_EQ(uv[0], 0.0);
    EXPECT_EQ(uv[1], 1.0);
}

// Biquadratic rational patch on a sphere of radius 1.5 (longitude 0..90,
// latitude -45..45 degrees): the foot is the radial projection.
TEST_F(NuxClpt, RationalSpherePatch)
{
    Grid g(2, 2, 1, 1, 4);
    g.S.dim = 3;
    g.S.ratu = g.S.ratv = 1;
    const double R = 1.5, c = std::sqrt(0.5);
    const double lon[3][3] = {{1, 0, 1}, {1, 1, c}, {0, 1, 1}};      // cos, sin, weight
    const double lat[3][3] = {{c, -c, 1}, {2 * c, 0, c}, {c, c, 1}}; // r, z, weight
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double *P = g.P(i, j);
            const double r = R * lat[j][0];
            P[0] = r * lon[i][0];
            P[1] = r * lon[i][1];
            P[2] = R * lat[j][1];
            P[3] = lon[i][2] * lat[j][2];
        }
    const double dirs[][3] = {{1, 1, 0.3}, {0.2, 1, -0.5}, {2, 0.3, 0.9}};
    for (const auto &d : dirs) {
        for (double s : {3.0, 0.4}) {
            const double L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            const double P[3] = {s * d[0] / L, s * d[1] / L, s * d[2] / L};
            const double F[3] = {R * d[0] / L, R * d[1] / L, R * d[2] / L};
            double uv[2] = {0, 0};
            int err = -1;
            ASSERT_EQ(nux_cls_pt_srf(&g.S, P, uv, &err), 1);
            double Q[3];
            ASSERT_GE(nux_eval2_0(uv[0], uv[1], &g.S, Q), 0);
            EXPECT_NEAR(d3(Q, F), 0.0, 1e-7) << d[0] << " " << s;
        }
    }
}

// More bispans than the search keeps in local arrays.
TEST_F(NuxClpt, ManyBispansMatchDenseSampling)
{
    Grid g(2, 2, 6, 5, 3);
    fill_height(g, 6, 5, [](int i, int j) { return 0.4 * std::sin(0.9 * i) * std::cos(1.3 * j); });
    const double points[][3] = {{3.1, 2.2, 1.0}, {5.5, 0.3, -0.8}, {0.4, 4.6, 0.3}};
    expect_global_minimum(&g.S, points, std::size(points));
}

// A double interior knot makes a zero-length span that the search skips;
// the bispans on both sides still convert with the shared knot.
TEST_F(NuxClpt, RepeatedInteriorKnotMatchesDenseSampling)
{
    Grid g(2, 2, 3, 1, 3, {0, 0, 1, 1, 2, 2}, {0, 0, 1, 1});
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j) {
            double *P = g.P(i, j);
            P[0] = 0.5 * i;
            P[1] = 0.5 * j;
            P[2] = (i == 2 ? 0.8 : 0.0) + (j == 1 ? 0.3 : 0.0);
        }
    const double points[][3] = {{1.0, 0.5, 2.0}, {0.9, 0.1, 0.2}, {2.5, 0.8, -0.4}};
    expect_global_minimum(&g.S, points, std::size(points));
}

// The search with a limit: a limit below every point leaves the answer
// alone but still reports 1; a generous one is tightened to the answer and
// the current bispan is the answer's.
TEST_F(NuxClpt, BispanSearchLimitAndCurrentBispan)
{
    Grid g(2, 2, 3, 3, 3);
    fill_height(g, 3, 3, [](int i, int j) { return 0.1 * i * j; });
    const double P[3] = {2.4, 0.6, 1.5};
    double uv[2] = {-7.0, -7.0}, d2 = 1e-4;
    int err = -1;
    EXPECT_EQ(nux_cls_srf(&g.S, nux_cls_pt_Bezs, nullptr, P, uv, &d2, &err), 1);
    EXPECT_EQ(uv[0], -7.0);
    EXPECT_EQ(d2, 1e-4);
    EXPECT_EQ(err, 0);

    d2 = 100.0;
    EXPECT_EQ(nux_cls_srf(&g.S, nux_cls_pt_Bezs, nullptr, P, uv, &d2, &err), 1);
    double ref[2];
    const double want = brute_force(&g.S, P, ref);
    EXPECT_NEAR(std::sqrt(d2), want, 1e-7);
    EXPECT_NEAR(dist_at(&g.S, P, uv[0], uv[1]), want, 1e-7);
    const NUX_SNODE *nd = g.S.node;
    EXPECT_LE(*nd->u, uv[0]);
    EXPECT_GE(*nd->unext->u, uv[0]);
    EXPECT_LE(*nd->v, uv[1]);
    EXPECT_GE(*nd->vnext->v, uv[1]);

    d2 = -2.0;
    uv[0] = uv[1] = 0.0;
    EXPECT_EQ(nux_cls_srf(&g.S, nux_cls_pt_Bezs, nullptr, P, uv, &d2, &err), 1);
    EXPECT_NEAR(std::sqrt(d2), want, 1e-7);
}

// A procedural definition cannot be carried into the bispan patches: every
// conversion fails, nothing is searched and the error flag says so.
TEST_F(NuxClpt, FailedConversionSetsErrorFlag)
{
    Grid g(2, 2, 2, 1, 3);
    fill_height(g, 2, 1, [](int, int) { return 0.0; });
    // A procedural record whose copy refuses.
    NUX_PRC_SRF *rec = nux_prc_srf_bld(&g.S, 0.0, 1, nullptr, nullptr, nullptr, nullptr, nullptr);
    rec->ops->copy = [](NUX_SURFACE *, NUX_SURFACE *, int) { return 2; };
    nux_sub_str_add(&g.S.sub_str, rec, NUX_SUB_STR_PRC_SRF, static_cast<int>(sizeof(NUX_PRC_SRF)), 3);
    const double P[3] = {0.5, 0.5, 1.0};
    double uv[2] = {9.0, 9.0};
    int err = 0;
    EXPECT_EQ(nux_cls_pt_srf(&g.S, P, uv, &err), 0);
    EXPECT_NE(err, 0);
    EXPECT_EQ(uv[0], 9.0);
    void *entry = nux_sub_str_rem(&g.S.sub_str, NUX_SUB_STR_PRC_SRF);
    EXPECT_EQ(entry, rec);
    nux_srf_db_prc(&entry);

    // A bispan of a degree the conversion cannot hold is reported too.
    Grid high(33, 1, 1, 1, 3);
    err = 0;
    EXPECT_EQ(nux_cls_pt_srf(&high.S, P, uv, &err), 0);
    EXPECT_NE(err, 0);
    EXPECT_EQ(uv[0], 9.0);
}

// A surface without a span of non-zero length: nothing is searched, so a
// limit passed in stands (result 1, limit and (u, v) untouched) and without
// one there is no answer.
TEST_F(NuxClpt, NoSpanToSearch)
{
    Grid g(1, 1, 1, 1, 3, {0, 0}, {0, 1});
    fill_height(g, 1, 1, [](int, int) { return 0.0; });
    const double P[3] = {0.0, 0.5, 1.0};
    double uv[2] = {-3.0, -4.0}, d2 = 5.0;
    int err = -1;
    EXPECT_EQ(nux_cls_srf(&g.S, nux_cls_pt_Bezs, nullptr, P, uv, &d2, &err), 1);
    EXPECT_EQ(d2, 5.0);
    EXPECT_EQ(uv[0], -3.0);
    EXPECT_EQ(err, 0);
    d2 = -2.0;
    EXPECT_EQ(nux_cls_srf(&g.S, nux_cls_pt_Bezs, nullptr, P, uv, &d2, &err), 0);
    EXPECT_EQ(nux_cls_pt_srf(&g.S, P, uv, &err), 0);
    EXPECT_EQ(uv[0], -3.0);
    EXPECT_EQ(uv[1], -4.0);
}

// ---- refinement ----

TEST_F(NuxClpt, RefinementConvergesAndKeepsToItsBox)
{
    Grid g(3, 3, 2, 2, 3);
    fill_height(g, 2, 2, [](int i, int j) { return 0.3 * std::sin(1.0 + i + 2 * j); });
    const double P[3] = {1.2, 0.7, 0.8};
    double ref[2];
    const double want = brute_force(&g.S, P, ref);
    for (double tol : {1e-7, -1.0, 0.0}) {
        double u = ref[0] + 0.2, v = ref[1] - 0.15, Q[3];
        ASSERT_EQ(nux_cls_pt_srf_uv(&g.S, P, &u, &v, Q, tol), 1) << tol;
        EXPECT_NEAR(d3(P, Q), want, 1e-7);
        double S[3];
        nux_eval2_0(u, v, &g.S, S);
        EXPECT_NEAR(d3(S, Q), 0.0, 1e-12);
    }
    // Inside a box that excludes the foot the answer stays on the box.
    const double lo[2] = {0.0, 0.0}, hi[2] = {ref[0] - 0.3, 2.0};
    double u = 0.2, v = 0.2, Q[3];
    ASSERT_EQ(nux_cls_pt_srf_pbox(&g.S, P, &u, &v, lo, hi, Q, 1e-7), 1);
    EXPECT_EQ(u, hi[0]);
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 2.0);
}

TEST_F(NuxClpt, SignedDistanceAndFootResidual)
{
    Grid g(2, 2, 1, 1, 3);
    fill_height(g, 1, 1, [](int, int) { return 0.0; });
    double N[3], Q[3];
    ASSERT_GE(nux_eval2_0normal(0.5, 0.5, &g.S, 1, Q, N), 0);
    ASSERT_NEAR(std::fabs(N[2]), 1.0, 1e-12);
    for (double h : {0.75, -0.4}) {
        const double P[3] = {0.3, 0.6, h};
        double u = 0.9, v = 0.1;
        int status = -1;
        const double s = nux_dm_pt_srf_uv(&g.S, P, Q, &u, &v, 1e-8, &status);
        EXPECT_EQ(status, 0);
        EXPECT_NEAR(s, h * N[2], 1e-9);
        EXPECT_NEAR(u, 0.3, 1e-9);
        EXPECT_NEAR(v, 0.6, 1e-9);
        // At the foot the residual vanishes; elsewhere it is the offset
        // across the normal.
        EXPECT_NEAR(nux_pt_to_srf_error(P, &g.S, u, v, nullptr, nullptr), 0.0, 1e-9);
        double Qe[3], Ne[3];
        EXPECT_NEAR(nux_pt_to_srf_error(P, &g.S, 0.1, 0.2, Qe, Ne),
                    std::hypot(0.3 - 0.1, 0.6 - 0.2), 1e-12);
        EXPECT_NEAR(Qe[0], 0.1, 1e-12);
        EXPECT_NEAR(std::fabs(Ne[2]), 1.0, 1e-12);
    }
}

// Bilinear patches where the normal is degenerate or nothing can be
// evaluated: the signed distance reports it through its status only, and
// the residual never claims a foot it could not compute.
TEST_F(NuxClpt, SignedDistanceAndResidualOnDegenerateSurfaces)
{
    enum Kind { Apex, Point, Broken };
    struct Case {
        Kind kind;
        int status;
        double dist; // |signed distance|
    } cases[] = {
        {Apex, 3, 0.5},   // u = 0 edge collapsed: normal from second derivatives
        {Point, 2, 0.0},  // every control point equal: no normal at all
        {Broken, 1, 0.0}, // no spans recorded: the refinement cannot evaluate
    };
    for (const Case &c : cases) {
        Grid g(1, 1, 1, 1, 3, {0, 1}, {0, 1});
        const double corners[2][2][3] = {{{0, 0, 0}, {0, 0, 0}}, {{1, -1, 0}, {1, 1, 0}}};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                for (int k = 0; k < 3; ++k)
                    g.P(i, j)[k] = c.kind == Point ? 0.25 : corners[i][j][k];
        if (c.kind == Broken)
            g.S.nu = 0;
        const double P[3] = {-1.0, 0.0, 0.5};
        double u = 0.5, v = 0.5, Q[3] = {9, 9, 9};
        int status = -1;
        const double s = nux_dm_pt_srf_uv(&g.S, P, Q, &u, &v, 1e-8, &status);
        EXPECT_EQ(status, c.status) << c.kind;
        EXPECT_NEAR(std::fabs(s), c.dist, 1e-9) << c.kind;

        double F[3] = {9, 9, 9}, N[3];
        const double r = nux_pt_to_srf_error(P, &g.S, 0.0, 0.5, F, N);
        if (c.kind == Broken) {
            EXPECT_EQ(r, HUGE_VAL);
            continue;
        }
        // A normal that is missing or had to be resolved: the whole offset
        // to the surface point, the apex (0, 0, 0) or the point 0.25.
        EXPECT_NEAR(F[0], c.kind == Apex ? 0.0 : 0.25, 1e-15);
        EXPECT_NEAR(r, d3(P, F), 1e-15);
    }
}

// ---- power-basis patch searches ----

// Paraboloid z = s^2 + r^2 over the unit square in power form.
struct Paraboloid {
    Grid g{2, 2, 1, 1, 3, {0, 0, 1, 1}, {0, 0, 1, 1}};
    Paraboloid()
    {
        g.S.stype = NUX_POWER01;
        for (int i = 0; i <= 2; ++i)
            for (int j = 0; j <= 2; ++j) {
                double *P = g.P(i, j);
                P[0] = (i == 1 && j == 0) ? 1.0 : 0.0;
                P[1] = (i == 0 && j == 1) ? 1.0 : 0.0;
                P[2] = ((i == 2 && j == 0) || (i == 0 && j == 2)) ? 1.0 : 0.0;
            }
    }
};

double parab_d2(const double *P, double s, double r)
{
    const double Q[3] = {s, r, s * s + r * r};
    return (P[0] - Q[0]) * (P[0] - Q[0]) + (P[1] - Q[1]) * (P[1] - Q[1]) +
           (P[2] - Q[2]) * (P[2] - Q[2]);
}

TEST_F(NuxClpt, PowerPatchGridTakesNearestIsoLinePoint)
{
    Paraboloid p;
    const double P[3] = {0.8, 0.35, 0.2};
    double st[2] = {-1, -1}, d2 = -1;
    nux_dm_pows_pt_grd(&p.g.S, P, 2, 2, st, &d2);
    // Reference: the best point of the four boundary lines, densely sampled.
    double best = 1e300;
    for (int k = 0; k <= 20000; ++k) {
        const double x = k / 20000.0;
        best = std::min({best, parab_d2(P, 0, x), parab_d2(P, 1, x), parab_d2(P, x, 0),
                         parab_d2(P, x, 1)});
    }
    EXPECT_NEAR(d2, best, 1e-8);
    EXPECT_NEAR(d2, parab_d2(P, st[0], st[1]), 1e-12);
    EXPECT_TRUE(st[0] == 0.0 || st[0] == 1.0 || st[1] == 0.0 || st[1] == 1.0);

    // One line per direction lies at 0.
    nux_dm_pows_pt_grd(&p.g.S, P, 1, 1, st, &d2);
    EXPECT_TRUE(st[0] == 0.0 || st[1] == 0.0);
}

TEST_F(NuxClpt, PowerPatchAlternatingIterationConverges)
{
    Paraboloid p;
    const double P[3] = {0.6, 0.45, 0.1};
    double st[2] = {0.0, 1.0}, d2 = -1;
    EXPECT_EQ(nux_dm_pows_pt_it(&p.g.S, P, 1e-9, 200, st, &d2), 1);
    // Reference foot by a fine scan and pattern search.
    double best = 1e300, bs = 0, br = 0;
    for (int i = 0; i <= 400; ++i)
        for (int j = 0; j <= 400; ++j) {
            const double d = parab_d2(P, i / 400.0, j / 400.0);
            if (d < best) {
                best = d;
                bs = i / 400.0;
                br = j / 400.0;
            }
        }
    EXPECT_NEAR(d2, parab_d2(P, st[0], st[1]), 1e-12);
    EXPECT_LE(d2, best + 1e-12);
    EXPECT_NEAR(st[0], bs, 5e-3);
    EXPECT_NEAR(st[1], br, 5e-3);
    // The same coefficients as a power patch on [2, 4] x [0, 10]: the
    // iteration runs on the unit square and answers in the patch's domain.
    Paraboloid q;
    q.g.uk = {2, 2, 4, 4};
    q.g.vk = {0, 0, 10, 10};
    q.g.S.stype = NUX_POWER;
    double uv[2] = {2.0, 10.0}, e2 = -1;
    EXPECT_EQ(nux_dm_pows_pt_it(&q.g.S, P, 1e-9, 200, uv, &e2), 1);
    EXPECT_EQ(q.g.S.stype, NUX_POWER);
    EXPECT_NEAR(uv[0], 2.0 + 2.0 * st[0], 1e-9);
    EXPECT_NEAR(uv[1], 10.0 * st[1], 1e-8);
    EXPECT_NEAR(e2, d2, 1e-12);
    // Too few sweeps report no convergence but still a point.
    double st2[2] = {0.0, 1.0};
    EXPECT_EQ(nux_dm_pows_pt_it(&p.g.S, P, 1e-12, 1, st2, &d2), 0);
    EXPECT_NEAR(d2, parab_d2(P, st2[0], st2[1]), 1e-12);
}

// Patches the searches cannot hold (4D rational, degree above 32) are
// refused without a point instead of overrunning their work arrays.
TEST_F(NuxClpt, PowerPatchSearchesRefuseWhatTheyCannotHold)
{
    Grid wide(2, 2, 1, 1, 5, {0, 0, 1, 1}, {0, 0, 1, 1});
    wide.S.dim = 4;
    wide.S.ratu = wide.S.ratv = -1;
    wide.S.stype = NUX_POWER01;
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 2; ++j)
            wide.P(i, j)[4] = 1.0;
    const double P[4] = {0.1, 0.2, 0.3, 0.4};
    double st[2] = {-5.0, -5.0}, d2 = -5.0;
    nux_dm_pows_pt_grd(&wide.S, P, 2, 2, st, &d2);
    EXPECT_EQ(st[0], -5.0);
    EXPECT_EQ(d2, -5.0);
    EXPECT_EQ(nux_dm_pows_pt_it(&wide.S, P, 1e-6, 4, st, &d2), 0);
    EXPECT_EQ(d2, -5.0);
    EXPECT_EQ(nux_cls_pt_Bezs(&wide.S, nullptr, P, st, &d2), 0);

    Grid high(33, 1, 1, 1, 3);
    EXPECT_EQ(nux_cls_pt_Bezs(&high.S, nullptr, P, st, &d2), 0);
    EXPECT_EQ(d2, -5.0);
}

// ---- extremum along a curve on a surface ----

TEST_F(NuxClpt, DistanceExtremumAlongCurveOnSurface)
{
    Grid g(1, 1, 1, 1, 3, {0, 2}, {0, 2});
    const double corners[2][2][3] = {{{0, 0, 0}, {0, 2, 0}}, {{2, 0, 0}, {2, 2, 0}}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 3; ++k)
                g.P(i, j)[k] = corners[i][j][k];
    // The parameter line (u, v) = (0.2 + 1.6 t, 1) for t in [0, 1].
    Spline c(clamped(1, 1, 2, 0.0, 1.0, [](int i, int k) { return k == 0 ? 0.2 + 1.6 * i : 1.0; }));
    {
        const double P[3] = {1.0, 1.7, 0.5};
        double t = 0.1, C[3];
        EXPECT_EQ(nux_dext_pt_cos_t(c.get(), &g.S, P, 1e-10, &t, C), 0);
        EXPECT_NEAR(t, 0.5, 1e-8);
        EXPECT_NEAR(C[0], 1.0, 1e-8);
        EXPECT_NEAR(C[1], 1.0, 1e-12);
    }
    {
        // The foot lies beyond t = 1: f > 0 and g < 0 all the way, the
        // steps grow until one is clamped at the end.
        const double P[3] = {5.0, 1.0, 0.0};
        double t = 0.0, C[3];
        EXPECT_EQ(nux_dext_pt_cos_t(c.get(), &g.S, P, 1e-10, &t, C), 1);
        EXPECT_EQ(t, 1.0);
        EXPECT_NEAR(C[0], 1.8, 1e-12);
    }
}

// ---- surface list ----

TEST_F(NuxClpt, SurfaceListFindsPointOnNormalLine)
{
    Grid a(1, 1, 1, 1, 3);
    Grid b(1, 1, 1, 1, 3);
    const double za[2][2][3] = {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 3; ++k) {
                a.P(i, j)[k] = za[i][j][k];
                b.P(i, j)[k] = za[i][j][k] + (k == 0 ? 5.0 : 0.0);
            }
    NUX_SRFS eb = {nullptr, nullptr, &b.S};
    NUX_SRFS ea = {&eb, nullptr, &a.S};
    eb.prev = &ea;
    NUX_SRFS_LIST list = {NUX_SRFS_LIST_ID, 2, &ea, &ea};
    double Q[3], N[3];
    const double over_b[3] = {5.4, 0.5, 2.0};
    EXPECT_EQ(nux_cls_pnt_srfl(over_b, &list, Q, N, 1e-6), 1);
    EXPECT_NEAR(Q[0], 5.4, 1e-9);
    const double on_a[3] = {0.25, 0.75, 0.0};
    EXPECT_EQ(nux_cls_pnt_srfl(on_a, &list, Q, N, 1e-6), 1);
    // Between the two: each closest point is on an edge, off the normal.
    const double between[3] = {3.0, 0.5, 1.0};
    EXPECT_EQ(nux_cls_pnt_srfl(between, &list, Q, N, 1e-6), 0);
    NUX_SRFS_LIST empty = {NUX_SRFS_LIST_ID, 0, nullptr, nullptr};
    EXPECT_EQ(nux_cls_pnt_srfl(over_b, &empty, Q, N, 1e-6), 0);
    EXPECT_EQ(nux_cls_pnt_srfl(over_b, nullptr, Q, N, 1e-6), 0);
}

} // namespace
