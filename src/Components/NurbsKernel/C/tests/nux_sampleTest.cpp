// Sample points for fitting: pointer arrays, point sets, surface sample
// grids and corresponding parameters of two splines.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/fitting/nux_sample.h"
#include "nux_lsqTestUtil.h"

using namespace nuxtest;

namespace {

// Flat bicubic over [0, s] x [0, s] with one span each way.
void flat(Grid &g, double s)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Cubic control points evenly spaced by s/3 make the map linear, so a point at
            // parameters (u, v) lies at (s*u, s*v, 0). The tests below compare points with
            // parameters directly because of this.
            double *P = g.P(i, j);
            P[0] = s * i / 3.0;
            P[1] = s * j / 3.0;
            P[2] = 0.0;
        }
}

TEST(NuxSamples, FlatSquareGridInSerpentineOrder)
{
    Grid g(3, 3, 1, 1, 3);
    flat(g, 1.0);
    double **pts = nullptr, **uvs = nullptr;
    int count = 0;
    EXPECT_EQ(nux_generatePointsOnSurface(&g.S, 10.0, 0, &count, &pts, &uvs), 0);
    ASSERT_EQ(count, 121);
    for (int r = 0; r < 11; ++r)
        for (int q = 0; q < 11; ++q) {
            const int at = r * 11 + q;
            // Odd rows run backwards, so neighbours in the list stay neighbours on the surface:
            // entry 10 is u = 1 in row 0, and entry 11 is again u = 1, in row 1.
            const double u = (r % 2 == 0 ? q : 10 - q) / 10.0;
            EXPECT_NEAR(uvs[at][0], u, 1e-15);
            EXPECT_NEAR(uvs[at][1], r / 10.0, 1e-15);
            EXPECT_NEAR(pts[at][0], u, 1e-14);
            EXPECT_NEAR(pts[at][1], r / 10.0, 1e-14);
        }
    // The last argument is the length of each entry: 3 for xyz points, 2 for uv pairs.
    nux_dal_pdps(&pts, 121, 3);
    nux_dal_pdps(&uvs, 121, 2);
    EXPECT_EQ(pts, nullptr);
    count = 0;
    // Without its outer ring the 11 x 11 grid keeps 9 x 9 = 81 points.
    EXPECT_EQ(nux_generatePointsOnSurface(&g.S, 10.0, 1, &count, &pts, nullptr), 0);
    EXPECT_EQ(count, 81) << "boundary left out";
    nux_dal_pdps(&pts, 81, 3);
}

TEST(NuxSamples, LargeSurfacesAndRequestedCounts)
{
    Grid g(3, 3, 1, 1, 3);
    flat(g, 100.0);
    double **pts = nullptr;
    int count = 0;
    nux_generatePointsOnSurface(&g.S, 10.0, 0, &count, &pts, nullptr);
    // one span per direction: the counts clamp at 10 m = 30
    EXPECT_EQ(count, 31 * 31);
    nux_dal_pdps(&pts, count, 3);

    // Degree 3 with 4 spans needs 3 + 4 = 7 control points each way.
    Grid h(3, 3, 4, 4, 3);
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) {
            double *P = h.P(i, j);
            P[0] = i;
            P[1] = j;
            P[2] = 0;
        }
    // The count is also an input, as the requests below show, so the 961 left by the call above
    // must be cleared first.
    count = 0;
    nux_generatePointsOnSurface(&h.S, 10.0, 0, &count, &pts, nullptr);
    const int full = count;
    nux_dal_pdps(&pts, full, 3);
    count = 10; // below the 16 bispans: the knot grid
    nux_generatePointsOnSurface(&h.S, 10.0, 0, &count, &pts, nullptr);
    // Four spans have five distinct knots each way, hence 5 x 5.
    EXPECT_EQ(count, 25);
    nux_dal_pdps(&pts, count, 3);
    count = full / 4;
    nux_generatePointsOnSurface(&h.S, 10.0, 0, &count, &pts, nullptr);
    EXPECT_LT(count, full);
    EXPECT_GT(count, full / 8);
    nux_dal_pdps(&pts, count, 3);
}

TEST(NuxSamples, PointSetsChainInOrder)
{
    double **a = nux_al_pdps(3, 3), **b = nux_al_pdps(2, 3);
    NUX_PNT_SET *s1 = nux_bld_pnt_set(3, a, nullptr, nullptr, 2.0, 0.1, 0.01, 1.0);
    NUX_PNT_SET *s2 = nux_bld_pnt_set(2, b, nullptr, nullptr, 1.0, 0.1, 0.01, 1.0);
    NUX_PNT_SET *s3 = nux_bld_pnt_set(0, nullptr, nullptr, nullptr, 1.0, 0.1, 0.01, 1.0);
    EXPECT_EQ(s1->pwt[2], 2.0);
    EXPECT_EQ(s1->dev[0], -99.0);
    EXPECT_EQ(s1->nwt, nullptr);
    EXPECT_EQ(s1->mark, 0);
    EXPECT_EQ(nux_add_pnt_set(s2, s1), 0);
    // Added to s1 again, yet expected behind s2: a new set goes to the end of the chain.
    EXPECT_EQ(nux_add_pnt_set(s3, s1), 0);
    EXPECT_EQ(s1->next, s2);
    EXPECT_EQ(s2->next, s3);
    // The loop walks its own list of pointers, so no next is read from a set already released. The
    // arrays go before the set that holds them.
    for (NUX_PNT_SET *s : {s1, s2, s3}) {
        nux_dal_pdps(&s->pts, s->npt, 3);
        void *v = s->pwt;
        nux_dal_mem(&v, 0);
        v = s->dev;
        nux_dal_mem(&v, 0);
        v = s;
        nux_dal_mem(&v, 0);
    }
    double **none = nullptr;
    EXPECT_EQ(nux_dal_pdps(&none, 3, 3), 0);
}

TEST(NuxSamples, CorrespondingParametersOfParallelSegments)
{
    Spline A(clamped(1, 1, 2, 0, 1, [](int i, int c) { return c ? 0.0 : 3.0 * i - 1.0; }));
    Spline B(clamped(1, 1, 2, 5, 7, [](int i, int c) { return c ? 1.0 : (double)i; }));
    double **pairs = nullptr;
    int count = -1;
    // Seven samples cut A's length of 3 into six steps; only x = 0, 0.5 and 1 have a partner on B.
    EXPECT_EQ(nux_corsp_pts_bs(A.get(), B.get(), 7, &pairs, &count), 0);
    // A from x = -1 to 2 in steps of 0.5; B covers x in [0, 1]
    ASSERT_EQ(count, 3);
    for (int i = 0; i < 3; ++i) {
        const double x = 0.5 * i;
        // For x = 0.5 the pair is 0.5 on A and 6 on B, whose parameters run from 5 to 7.
        EXPECT_NEAR(pairs[i][0], (x + 1) / 3, 1e-15);
        EXPECT_NEAR(pairs[i][1], 5 + 2 * x, 1e-12);
    }
    nux_dal_pdps(&pairs, count, 2);
}

} // namespace
