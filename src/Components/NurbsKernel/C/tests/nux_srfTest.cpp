// Surface records and builders: the node grid, knot filling and sharing of
// the array builders, the validated strided builder, the GL-style export,
// the pre-allocation hook, node operations and point arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_splineTestUtil.h"

using namespace nuxtest;

namespace {

// Owns one surface for the length of a test, so a failed ASSERT that leaves early still releases
// it. The destructor runs for a null pointer too, as when a builder returned nothing, and one
// surface belongs in one handle only.
struct SrfPtr {
    NUX_SURFACE *s;
    explicit SrfPtr(NUX_SURFACE *p) : s(p) {}
    ~SrfPtr() { nux_db_srf(&s); }
    NUX_SURFACE *operator->() const { return s; }
    NUX_SURFACE *get() const { return s; }
};

// Walks left and then down from node0, because node0 is not the first node of the grid: mu - 1
// columns and mv - 1 rows that carry knots but no points lie before it. With degrees 3 and 3 the
// walk takes two steps each way.
NUX_SNODE *corner(const NUX_SURFACE *s)
{
    NUX_SNODE *c = s->node0;
    while (c->uprev)
        c = c->uprev;
    while (c->vprev)
        c = c->vprev;
    return c;
}

// Knots of the bottom row (u) or left column (v) and the run pattern of
// their doubles: share[k] is true when column k uses column k-1's double.
void knots(const NUX_SURFACE *s, int dir, std::vector<double> &val, std::vector<bool> &share)
{
    val.clear();
    share.clear();
    // Sharing is judged by address, not value: two separate doubles that both hold 0 count as not
    // shared. The first entry is false because prev starts null. Each node on the walk must
    // already have its knot set, since the pointer is read through.
    const double *prev = nullptr;
    for (NUX_SNODE *p = corner(s); p; p = dir ? p->vnext : p->unext) {
        const double *k = dir ? p->v : p->u;
        val.push_back(*k);
        share.push_back(k == prev);
        prev = k;
    }
}

// Every node of a column (row) points to that column's (row's) double.
bool knots_shared_through_grid(const NUX_SURFACE *s)
{
    // Compares pointers against the bottom node of each column, then against the left node of each
    // row. Equal values in separate doubles would fail, and rightly so, because a knot changed
    // through one node must be seen by the whole column or row.
    for (NUX_SNODE *col = corner(s); col; col = col->unext)
        for (NUX_SNODE *p = col; p; p = p->vnext)
            if (p->u != col->u)
                return false;
    for (NUX_SNODE *row = corner(s); row; row = row->vnext)
        for (NUX_SNODE *p = row; p; p = p->unext)
            if (p->v != row->v)
                return false;
    return true;
}

// Counts from node0, so (0, 0) is the first control point and not the grid corner. The indices
// must stay within the grid, as the walk does not test for its end, and a negative index is
// treated as 0.
NUX_SNODE *at(const NUX_SURFACE *s, int i, int j)
{
    NUX_SNODE *p = s->node0;
    for (; i > 0; --i)
        p = p->unext;
    for (; j > 0; --j)
        p = p->vnext;
    return p;
}

} // namespace

// ------------------------------------------------------------------ grid

TEST(SurfaceBuild, GridHasTheShapeOfDegreesAndSpans)
{
    struct Case {
        // The third case, degrees 2 and 3 with 4 and 2 spans, gives 4 + 4 - 1 = 7 columns, 2 + 6 -
        // 1 = 7 rows and (4 + 2) * (2 + 3) = 30 points. Unequal degrees and spans make a swap of u
        // and v visible.
        int dim, mu, mv, nu, nv, ratu, ratv;
    } cases[] = {{3, 3, 3, 1, 1, 0, 0}, {2, 1, 1, 1, 1, 0, 0}, {3, 2, 3, 4, 2, 1, 0}, {1, 4, 1, 2, 5, 0, -1}};
    for (const Case &c : cases) {
        SrfPtr S(nux_bld_srf(c.dim, 7, c.mu, c.mv, c.nu, c.nv, c.ratu, c.ratv, 1, 0));
        ASSERT_TRUE(S.get());
        EXPECT_EQ(S->id, NUX_SURFACE_ID);
        EXPECT_EQ(S->stype, 7);
        EXPECT_EQ(S->formu, 1);
        EXPECT_EQ(S->node, S->node0);
        EXPECT_EQ(S->box, nullptr);
        // A single nonzero flag, of either sign, adds one weight to the points, so the last case
        // with dim 1 and ratv -1 stores two doubles per point.
        const int pd = c.dim + ((c.ratu || c.ratv) ? 1 : 0);
        const int cols = c.nu + 2 * c.mu - 1, rows = c.nv + 2 * c.mv - 1;
        NUX_SNODE *c0 = corner(S.get());
        int ncols = 0, nrows = 0, npts = 0;
        // Numbering starts at 1 - mv, and at 1 - mu for columns, so that index (0, 0) falls on
        // node0 and (nu, nv) on noden. The last column then has index nu + mu - 1, which gives nu
        // + 2 mu - 1 columns.
        int j = 1 - c.mv;
        for (NUX_SNODE *row = c0; row; row = row->vnext, ++j, ++nrows) {
            int i = 1 - c.mu, n = 0;
            for (NUX_SNODE *p = row; p; p = p->unext, ++i, ++n) {
                // four-way links agree
                if (p->unext) {
                    EXPECT_EQ(p->unext->uprev, p);
                }
                if (p->vnext) {
                    EXPECT_EQ(p->vnext->vprev, p);
                    if (p->unext) {
                        // Right then up must reach the same node as up then right; the two checks
                        // above would still pass if whole rows were linked one column out of step.
                        EXPECT_EQ(p->unext->vnext, p->vnext->unext);
                    }
                }
                if (i == 0 && j == 0) {
                    EXPECT_EQ(p, S->node0);
                }
                if (i == c.nu && j == c.nv) {
                    EXPECT_EQ(p, S->noden);
                }
                // Points exist from node0 rightwards and upwards, including the columns past
                // noden; the nodes left of or below node0 hold knots only.
                EXPECT_EQ(p->Pw != nullptr, i >= 0 && j >= 0);
                if (p->Pw) {
                    ++npts;
                    for (int q = 0; q < pd; ++q)
                        EXPECT_EQ(p->Pw[q], 0.0);
                }
                // The plain grid builder leaves the knot pointers null. They are filled by a later
                // step, so nothing may read a knot from a surface fresh out of nux_bld_srf.
                EXPECT_EQ(p->u, nullptr);
                EXPECT_EQ(p->v, nullptr);
            }
            ncols = n;
        }
        EXPECT_EQ(ncols, cols);
        EXPECT_EQ(nrows, rows);
        EXPECT_EQ(npts, (c.nu + c.mu) * (c.nv + c.mv));
    }
}

TEST(SurfaceBuild, ImpossibleSizesGiveNull)
{
    EXPECT_EQ(nux_bld_srf(0, 0, 1, 1, 1, 1, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(nux_bld_srf(3, 0, 0, 1, 1, 1, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(nux_bld_srf(3, 0, 1, 1, 1, 0, 0, 0, 0, 0), nullptr);
    // Each span count fits an int, but the grid would need about 2^58 nodes, so the size check has
    // to catch the product and not just the single arguments.
    EXPECT_EQ(nux_bld_srf(3, 0, 1, 1, 1 << 29, 1 << 29, 0, 0, 0, 0), nullptr);
}

TEST(SurfaceBuild, BezierPatchHasUnitDomainWithSharedEndKnots)
{
    SrfPtr S(nux_bld_srf_Bez(3, NUX_BEZIER, 2, 2, 0, 0, 0, 0));
    ASSERT_TRUE(S.get());
    std::vector<double> k;
    std::vector<bool> sh;
    knots(S.get(), 0, k, sh);
    EXPECT_EQ(k, (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(sh, (std::vector<bool>{false, true, false, true}));
    knots(S.get(), 1, k, sh);
    EXPECT_EQ(k, (std::vector<double>{0, 0, 1, 1}));
    EXPECT_TRUE(knots_shared_through_grid(S.get()));
    // With degree 2 the u columns are numbered -1, 0, 1, 2 and hold 0, 0, 1, 1. Column 0, the
    // second of the leading zeros, opens the domain and column 1 closes it.
    EXPECT_EQ(*S->node0->u, 0.0);
    EXPECT_EQ(*S->noden->u, 1.0);
    EXPECT_EQ(*S->noden->v, 1.0);
    EXPECT_EQ(S->stype, NUX_BEZIER);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double *P = at(S.get(), i, j)->Pw;
            P[0] = i;
            P[1] = j;
            P[2] = i * j;
        }
    EXPECT_EQ(nux_check(S.get()), 0);
}

// ------------------------------------------------------- array builders

TEST(SurfaceBuild, IgesReadsRowsWeightsAndClampedKnots)
{
    // mu = 3, nu = 2 clamped: three u values; mv = 1, nv = 2 full: 3 values.
    const int dim = 2, mu = 3, nu = 2, mv = 1, nv = 2;
    // A direction with n spans and degree m has n + m control points, so there are 5 columns and 3
    // rows here.
    const int ncu = nu + mu, ncv = nv + mv;
    std::vector<double> pts, w;
    for (int j = 0; j < ncv; ++j)
        for (int i = 0; i < ncu; ++i) {
            // The column index runs fastest, so the input is row by row. 10 * i + j is different
            // for each point, which exposes a transposed read.
            pts.push_back(10 * i + j);
            pts.push_back(-j);
            w.push_back(1.0 + 0.1 * (i + j));
        }
    const double uk[3] = {0.0, 1.0, 3.0};
    // The last two values differ but lie within the tolerance, so they end up in one double and
    // the expected pattern for v is false, false, true.
    const double vk[3] = {0.0, 0.5 + 1e-12, 0.5 + 2e-12}; // within NUX_tol_knot: shared
    SrfPtr S(nux_srf_IGES(dim, 0, mu, mv, nu, nv, 1, 0, 1, 1, pts.data(), w.data(), 0, 0, uk, vk));
    ASSERT_TRUE(S.get());
    std::vector<double> k;
    std::vector<bool> sh;
    knots(S.get(), 0, k, sh);
    // The three clamped values 0, 1, 3 grow to 7 knots: each end is repeated to the degree, 3, and
    // the inner knot stays single, matching nu + 2 mu - 1 = 7.
    EXPECT_EQ(k, (std::vector<double>{0, 0, 0, 1, 3, 3, 3}));
    EXPECT_EQ(sh, (std::vector<bool>{false, true, true, false, false, true, true}));
    knots(S.get(), 1, k, sh);
    EXPECT_EQ(sh, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(knots_shared_through_grid(S.get()));
    for (int j = 0; j < ncv; ++j)
        for (int i = 0; i < ncu; ++i) {
            const double *Pw = at(S.get(), i, j)->Pw;
            // The coordinates are stored as given, not multiplied by the weight, which sits beside
            // them as the third double.
            EXPECT_EQ(Pw[0], 10 * i + j);
            EXPECT_EQ(Pw[1], -j);
            EXPECT_EQ(Pw[2], 1.0 + 0.1 * (i + j));
        }
    // The same call with only the weight array dropped is refused with null instead of building a
    // surface without weights.
    EXPECT_EQ(nux_srf_IGES(dim, 0, mu, mv, nu, nv, 1, 0, 1, 1, pts.data(), nullptr, 0, 0, uk, vk), nullptr);
}

TEST(SurfaceBuild, DataReadsColumnsAndMayOmitPoints)
{
    const int dim = 1, mu = 1, mv = 2, nu = 2, nv = 1;
    const double uk[3] = {0, 1, 2}, vk[4] = {0, 0, 1, 1};
    std::vector<double> pts;
    for (int i = 0; i < nu + mu; ++i)
        for (int j = 0; j < nv + mv; ++j) {
            // Here the row index runs fastest, so the input is column by column, the other way
            // round from the IGES-style builder, and the weight travels inside each point instead
            // of in an array of its own.
            pts.push_back(100 * i + j);
            pts.push_back(2.0); // weight inside the point
        }
    SrfPtr S(nux_srf_data(dim, 0, mu, mv, nu, nv, 0, 0, 1, 0, pts.data(), uk, vk));
    ASSERT_TRUE(S.get());
    EXPECT_EQ(S->formu, 0);
    for (int i = 0; i < nu + mu; ++i)
        for (int j = 0; j < nv + mv; ++j) {
            EXPECT_EQ(at(S.get(), i, j)->Pw[0], 100 * i + j);
            EXPECT_EQ(at(S.get(), i, j)->Pw[1], 2.0);
        }
    // Without points the grid and knots are still built, and the last point, (2, 2), reads as
    // zero, ready to be filled in.
    SrfPtr E(nux_srf_data(dim, 0, mu, mv, nu, nv, 0, 0, 0, 0, nullptr, uk, vk));
    ASSERT_TRUE(E.get());
    std::vector<double> k;
    std::vector<bool> sh;
    knots(E.get(), 1, k, sh);
    EXPECT_EQ(k, (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(sh, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(at(E.get(), 2, 2)->Pw[0], 0.0);
}

TEST(SurfaceBuild, FromArraySharesOnlyExactlyEqualKnots)
{
    const int dim = 3, mu = 2, mv = 1, nu = 1, nv = 1;
    std::vector<double> pts((size_t)(nu + mu) * (nv + mv) * dim);
    for (size_t i = 0; i < pts.size(); ++i)
        pts[i] = (double)i;
    // These gaps of 1e-12 would be merged by the IGES-style builder. This one compares exactly, so
    // near-equal knots keep doubles of their own, and only the repeated values in uk2 below are
    // shared.
    const double uk[4] = {0, 1e-12, 1, 1 + 1e-12}, vk[2] = {2, 2 + 1e-12};
    SrfPtr S(nux_srf_from_array(dim, 0, mu, mv, nu, nv, 0, 0, pts.data(), nullptr, 0, 0, uk, vk));
    ASSERT_TRUE(S.get());
    std::vector<double> k;
    std::vector<bool> sh;
    knots(S.get(), 0, k, sh);
    EXPECT_EQ(sh, (std::vector<bool>{false, false, false, false}));
    const double uk2[4] = {0, 0, 1, 1};
    SrfPtr T(nux_srf_from_array(dim, 0, mu, mv, nu, nv, 0, 0, pts.data(), nullptr, 0, 0, uk2, vk));
    knots(T.get(), 0, k, sh);
    EXPECT_EQ(sh, (std::vector<bool>{false, true, false, true}));
    // row by row from node0
    EXPECT_EQ(at(T.get(), 2, 0)->Pw[0], 6.0);
    // The points hold their own index, so the start of a point can be computed: three columns of
    // three doubles make a row, so (2, 0) starts at 6 and (0, 1) at 9.
    EXPECT_EQ(at(T.get(), 0, 1)->Pw[0], 9.0);
}

TEST(SurfaceBuild, SplinesGiveKnotsDegreesAndFlags)
{
    // Six knots at degree 2 make 6 - 2 * 2 + 1 = 3 spans. The middle one, from 1 to 1, has no
    // length but still counts, which is why nu is 3 below. The last argument makes this spline
    // rational, and the surface takes it over as ratu.
    Spline bu(make_spline(2, {0, 0, 1, 1, 3, 3}, std::vector<double>(5 * 2, 1.0), 1, true));
    Spline bv(make_spline(1, {5, 6, 8}, std::vector<double>(3, 0.0), 1, false));
    ASSERT_TRUE(bu && bv);
    SrfPtr S(nux_bld_srf_uv_bs(3, bu.get(), bv.get()));
    ASSERT_TRUE(S.get());
    EXPECT_EQ(S->mu, 2);
    EXPECT_EQ(S->nu, 3);
    EXPECT_EQ(S->mv, 1);
    EXPECT_EQ(S->nv, 2);
    EXPECT_EQ(S->ratu, 1);
    EXPECT_EQ(S->ratv, 0);
    EXPECT_EQ(S->dim, 3);
    std::vector<double> k;
    std::vector<bool> sh;
    knots(S.get(), 0, k, sh);
    EXPECT_EQ(k, (std::vector<double>{0, 0, 1, 1, 3, 3}));
    EXPECT_EQ(sh, (std::vector<bool>{false, true, false, true, false, true}));
    knots(S.get(), 1, k, sh);
    EXPECT_EQ(k, (std::vector<double>{5, 6, 8}));
    EXPECT_TRUE(knots_shared_through_grid(S.get()));
    EXPECT_EQ(nux_bld_srf_uv_bs(3, nullptr, bv.get()), nullptr);
    EXPECT_EQ(nux_bld_srf_uv_bs(3, bu.get(), nullptr), nullptr);
}

// ------------------------------------------------------- nux_srf_array

TEST(SurfaceBuild, ArrayWithoutDataCountsColumnsAndRows)
{
    // Preset to a value the builder does not return here, so that a success which forgot to write
    // 0 would show.
    int err = 99;
    SrfPtr S(nux_srf_array(3, 2, nullptr, 2, 1, nullptr, 0, 0, nullptr, 3, 0, &err));
    ASSERT_TRUE(S.get());
    EXPECT_EQ(err, 0);
    std::vector<double> k;
    std::vector<bool> sh;
    knots(S.get(), 0, k, sh);
    // Without a knot array the builder makes clamped knots at unit steps: two spans run from 0 to
    // 2 and each end is repeated to the degree.
    EXPECT_EQ(k, (std::vector<double>{0, 0, 0, 1, 2, 2, 2}));
    EXPECT_EQ(sh, (std::vector<bool>{false, true, true, false, false, true, true}));
    knots(S.get(), 1, k, sh);
    EXPECT_EQ(k, (std::vector<double>{0, 0, 1, 1}));
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j) {
            const double *P = at(S.get(), i, j)->Pw;
            // Without data the points become a flat net over the column and row numbers, with the
            // third coordinate zero.
            EXPECT_EQ(P[0], i);
            EXPECT_EQ(P[1], j);
            EXPECT_EQ(P[2], 0.0);
        }
    EXPECT_EQ(S->node, S->node0);
}

TEST(SurfaceBuild, ArrayRejectsBadInputWithItsCode)
{
    const double good3[7] = {0, 0, 0, 1, 2, 2, 2};
    // Steps back from 1 to 0.5, so the knots are not in rising order.
    const double back[7] = {0, 0, 0, 1, 0.5, 1, 1};
    // Four equal knots at degree 3 exceed the highest multiplicity that is accepted, which is the
    // degree itself.
    const double four[7] = {0, 0, 0, 0, 1, 1, 1};
    // All knots coincide, so the domain has no length.
    const double shortdom[7] = {0, 0, 0, 0, 0, 0, 0};
    struct Case {
        int mu, nu, mv, nv;
        const double *uk, *vk;
        // The code names the argument at fault: -1, -2 and -3 for degree, span count and knots in
        // u, and -4, -5 and -6 for the same in v. The arguments are tested in that order, so the
        // case with four zeros reports -1.
        int err;
    } cases[] = {
        {0, 2, 3, 2, nullptr, nullptr, -1}, {3, 2, 0, 2, nullptr, nullptr, -4},
        {3, 0, 3, 2, nullptr, nullptr, -2}, {3, 2, 3, 0, nullptr, nullptr, -5},
        {0, 0, 0, 0, nullptr, nullptr, -1}, {3, 2, 3, 2, back, good3, -3},
        {3, 2, 3, 2, four, good3, -3},      {3, 2, 3, 2, shortdom, good3, -3},
        {3, 2, 3, 2, good3, back, -6},      {3, 2, 3, 2, good3, four, -6},
        {3, 2, 3, 2, good3, good3, 0},
    };
    for (const Case &c : cases) {
        int err = 99;
        NUX_SURFACE *s = nux_srf_array(c.mu, c.nu, c.uk, c.mv, c.nv, c.vk, 0, 0, nullptr, 2, 0, &err);
        EXPECT_EQ(err, c.err) << c.mu << c.nu << c.mv << c.nv;
        EXPECT_EQ(s != nullptr, c.err == 0);
        // Also reached with a null surface in the rejected cases, so the release has to accept
        // that.
        nux_db_srf(&s);
    }
    // knots scaled by a long domain: the tolerance grows with it
    const double big[6] = {0, 0, 1e6, 1e6 + 1e-5, 2e6, 2e6};
    int err = 99;
    SrfPtr S(nux_srf_array(2, 3, big, 1, 1, nullptr, 0, 0, nullptr, 2, 0, &err));
    EXPECT_EQ(err, 0);
    ASSERT_TRUE(S.get());
    std::vector<double> k;
    std::vector<bool> sh;
    knots(S.get(), 0, k, sh);
    EXPECT_EQ(sh, (std::vector<bool>{false, true, false, true, false, true}));
}

TEST(SurfaceBuild, ArrayReadsStridedPointsAndEvaluates)
{
    // 2 x 2 bilinear points of 3 doubles, laid out column-major with padding:
    // point (i, j) at j * 4 + i * 8.
    double data[16] = {};
    const double P[2][2][3] = {{{0, 0, 0}, {0, 1, 1}}, {{1, 0, 2}, {1, 1, 3}}}; // [i][j]
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            std::copy(P[i][j], P[i][j] + 3, data + j * 4 + i * 8);
    int err = 99;
    // The strides count doubles, not bytes: 8 from one i to the next and 4 from one j to the next,
    // leaving one unused double after each point. The knots default to one unit span each way, so
    // u and v are also the blending factors.
    SrfPtr S(nux_srf_array(1, 1, nullptr, 1, 1, nullptr, 8, 4, data, 3, 0, &err));
    ASSERT_TRUE(S.get());
    EXPECT_EQ(err, 0);
    double X[3];
    nux_eval_srf_0(0.5, 0.25, S.get(), X);
    EXPECT_DOUBLE_EQ(X[0], 0.5);
    EXPECT_DOUBLE_EQ(X[1], 0.25);
    // The term of (0, 0) drops out because its z is 0. The rest is 0.75 + 0.125 + 0.375 = 1.25,
    // and taking i for j in the data would change it.
    EXPECT_DOUBLE_EQ(X[2], 0.5 * 0.75 * 2 + 0.5 * 0.25 * 1 + 0.5 * 0.25 * 3); // z of (1,0), (0,1), (1,1)
}

TEST(SurfaceBuild, ArrayRationalPointsArePremultiplied)
{
    // Quarter circle in u (premultiplied), straight in v.
    const double r = std::sqrt(0.5);
    // The middle control point is (1, 1) with weight sqrt(0.5), so its products with the weight
    // are r, r and r again.
    const double circ[3][3] = {{1, 0, 1}, {r, r, r}, {0, 1, 1}}; // (w x, w y, w)
    std::vector<double> data;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) {
            data.push_back(circ[i][0]);
            data.push_back(circ[i][1]);
            data.push_back(j * circ[i][2]); // w z with z = j
            data.push_back(circ[i][2]);
        }
    int err = 99;
    // Zero strides stand for tightly packed points with the column index running fastest, four
    // doubles each because the weight is included.
    SrfPtr S(nux_srf_array(2, 1, nullptr, 1, 1, nullptr, 0, 0, data.data(), 3, 1, &err));
    ASSERT_TRUE(S.get());
    EXPECT_EQ(S->ratu, 1);
    EXPECT_EQ(S->ratv, 1);
    for (double u : {0.0, 0.3, 0.7, 1.0}) {
        double X[3];
        nux_eval_srf_0(u, 0.6, S.get(), X);
        // A point off the unit circle would show that the weights were lost or applied twice; the
        // end points alone would not, as their weight is 1.
        EXPECT_NEAR(X[0] * X[0] + X[1] * X[1], 1.0, 1e-14);
        EXPECT_NEAR(X[2], 0.6, 1e-14);
    }
    // a zero weight keeps the data as given, premultiplied
    data[3] = 0.0;
    SrfPtr Z(nux_srf_array(2, 1, nullptr, 1, 1, nullptr, 0, 0, data.data(), 3, 1, &err));
    ASSERT_TRUE(Z.get());
    // A coordinate cannot be recovered by dividing by a zero weight, so the builder leaves the
    // points multiplied and marks this with -1 instead of 1.
    EXPECT_EQ(Z->ratu, -1);
    // Point (1, 0) still holds the product r; after division by its weight it would be 1.
    EXPECT_EQ(at(Z.get(), 1, 0)->Pw[0], r);
}

// --------------------------------------------------------------- export

TEST(SurfaceBuild, GlExportWritesFullKnotVectorsAndPoints)
{
    SrfPtr S(nux_bld_srf_Bez(3, 0, 3, 3, 0, 0, 0, 0));
    ASSERT_TRUE(S.get());
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double *P = at(S.get(), i, j)->Pw;
            P[0] = i;
            P[1] = j;
            P[2] = i * j;
        }
    int nuk = 0, nvk = 0;
    // The surface itself keeps 3 + 3 = 6 knots per direction. The export adds one more at each
    // end, giving the usual points plus degree plus one: 4 + 3 + 1 = 8.
    double uk[8], vk[8], ctl[16 * 3];
    const double O[3] = {1, 1, 1}, V[3] = {0, 0, 1};
    nux_SGI_srf(S.get(), O, &nuk, uk, &nvk, vk, ctl, V, 2.0);
    EXPECT_EQ(nuk, 8);
    EXPECT_EQ(nvk, 8);
    EXPECT_EQ(std::vector<double>(uk, uk + 8), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(std::vector<double>(vk, vk + 8), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    // row j, column i: (i - 1, j - 1, i j - 1 + 2)
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const double *c = ctl + (j * 4 + i) * 3;
            EXPECT_EQ(c[0], i - 1);
            EXPECT_EQ(c[1], j - 1);
            EXPECT_EQ(c[2], i * j + 1);
        }
    // a closed direction is exported from a clamped copy; the surface
    // itself is left as it was
    S->formu = 1;
    double uk2[8], ctl2[16 * 3];
    nux_SGI_srf(S.get(), O, &nuk, uk2, &nvk, vk, ctl2, V, 2.0);
    EXPECT_EQ(nuk, 8);
    EXPECT_EQ(std::vector<double>(uk2, uk2 + 8), std::vector<double>(uk, uk + 8));
    // The patch already has clamped ends, so the clamped copy must give the very same knots and
    // points as the open export.
    EXPECT_EQ(std::vector<double>(ctl2, ctl2 + 48), std::vector<double>(ctl, ctl + 48));
    EXPECT_EQ(S->formu, 1);
    // rational, real storage: coordinates times the weight, weight after
    SrfPtr R(nux_bld_srf_Bez(2, 0, 1, 1, 1, 1, 0, 0));
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            double *P = at(R.get(), i, j)->Pw;
            P[0] = i;
            P[1] = j;
            P[2] = 2.0 + i;
        }
    double rc[4 * 3], ru[4], rv[4];
    nux_SGI_srf(R.get(), nullptr, &nuk, ru, &nvk, rv, rc, nullptr, 0.0);
    EXPECT_EQ(nuk, 4);
    // Points are three doubles each, row by row, so offset 3 is point (1, 0) and offset 9 is (1,
    // 1). With weight 2 + 1 = 3 the coordinate 1 is written as 3.
    EXPECT_EQ(rc[3 + 0], 3.0); // (1, 0) weight 3
    EXPECT_EQ(rc[3 + 2], 3.0);
    EXPECT_EQ(rc[9 + 1], 3.0); // (1, 1): y 1 times 3
}

TEST(SurfaceBuild, GlExportAppliesTheWeightByStorageMode)
{
    // One bilinear patch, point (i, j) = (i + 1, j + 2) with weight 2 + i + j
    // in the storage of the flags. Real storage (mode 1) is multiplied by the
    // weight, premultiplied storage (mode -1, when either flag is -1) is not.
    const double NaN = std::nan("");
    struct Case {
        int ratu, ratv;
        double s; // 0: V must not be touched
        int mode;
    } cases[] = {{0, 0, 0.0, 0}, {1, 1, 0.5, 1}, {0, 1, 0.0, 1},
                 {-1, -1, 0.5, -1}, {1, -1, 0.0, -1}, {-1, 0, 0.5, -1}};
    const double O[2] = {0.5, -1.0};
    for (const Case &c : cases) {
        SrfPtr S(nux_bld_srf_Bez(2, 0, 1, 1, c.ratu, c.ratv, 0, 0));
        ASSERT_TRUE(S.get());
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                double *Pw = at(S.get(), i, j)->Pw;
                const double w = 2.0 + i + j;
                const bool hom = c.mode == -1;
                // Brings the points into the storage the flags announce, so each case describes
                // the same geometry: for point (1, 0), with weight 3, x is stored as 2 in real
                // storage and as 6 when premultiplied.
                Pw[0] = (i + 1) * (hom ? w : 1.0);
                Pw[1] = (j + 2) * (hom ? w : 1.0);
                if (c.mode)
                    Pw[2] = w;
            }
        // NaN makes any use of V visible when the scale is 0: even 0 * NaN is NaN, which compares
        // unequal to every expected value.
        const double V[2] = {c.s != 0.0 ? 4.0 : NaN, c.s != 0.0 ? -2.0 : NaN};
        double ctl[4 * 3], uk[4], vk[4];
        int nuk = 0, nvk = 0;
        std::fill(ctl, ctl + 12, -99.0);
        nux_SGI_srf(S.get(), O, &nuk, uk, &nvk, vk, ctl, V, c.s);
        EXPECT_EQ(nuk, 4);
        EXPECT_EQ(nvk, 4);
        const int per = c.mode ? 3 : 2;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const double *o = ctl + (j * 2 + i) * per;
                const double *Pw = at(S.get(), i, j)->Pw;
                const double w = 2.0 + i + j;
                for (int q = 0; q < 2; ++q) {
                    // The shift comes before the weight. For point (1, 0) with flags 1, 1 and
                    // scale 0.5, x is 2 - 0.5 + 2 = 3.5, written as 3.5 * 3 = 10.5. In
                    // premultiplied storage the shift applies to the stored product: 6 - 0.5 + 2 =
                    // 7.5. The inputs are small binary fractions, so exact comparison holds.
                    double x = Pw[q] - O[q];
                    if (c.s != 0.0)
                        x += c.s * V[q];
                    EXPECT_EQ(o[q], c.mode == 1 ? x * w : x)
                        << c.ratu << " " << c.ratv << " point " << i << j << " q" << q;
                }
                if (c.mode) {
                    EXPECT_EQ(o[2], w) << c.ratu << " " << c.ratv;
                }
            }
        if (!c.mode) {
            // Four points of two doubles fill entries 0 to 7, so the marker at entry 8 must
            // survive.
            EXPECT_EQ(ctl[8], -99.0); // no weights written: four points of two
        }
    }
}

// -------------------------------------------------- pre-allocation hook

namespace {
// Backing store for the hooked surface. Its nodes and points live inside these vectors, so they
// must not be resized while that surface exists.
std::vector<char> g_nodes;
std::vector<double> g_points;
int g_hook_calls = 0, g_hook_npts = 0, g_hook_nnodes = 0, g_hook_pd = 0;

void pre_alloc(int npts, int nnodes, int pd, double **pblock, NUX_SNODE **nblock)
{
    ++g_hook_calls;
    g_hook_npts = npts;
    g_hook_nnodes = nnodes;
    g_hook_pd = pd;
    // The 64 bytes per node must be at least the node stride tested below, or the builder would
    // run past the block. Each call replaces the previous contents, so just one hooked surface can
    // be alive at a time.
    g_nodes.assign((size_t)nnodes * 64, 0);
    // Filled with 7 and not 0, so the later check for a zero coordinate proves that the builder
    // clears the points itself.
    g_points.assign((size_t)npts * pd, 7.0);
    *pblock = g_points.data();
    *nblock = reinterpret_cast<NUX_SNODE *>(g_nodes.data());
}
bool in_block(void *p)
{
    char *c = static_cast<char *>(p);
    const char *pd = reinterpret_cast<const char *>(g_points.data());
    return (c >= g_nodes.data() && c < g_nodes.data() + g_nodes.size()) ||
           (c >= pd && c < pd + g_points.size() * sizeof(double));
}
// Stands in for the kernel's release function. Memory inside the two vectors was not allocated
// block by block and must not reach the default release, so only the caller's pointer is cleared;
// anything else, such as the surface record, goes the normal way.
void release(void **block, int bytes)
{
    if (block && *block && in_block(*block)) {
        *block = nullptr;
        return;
    }
    nux_dal_mem_default(block, bytes);
}
} // namespace

TEST(SurfaceBuild, PreAllocationHookSuppliesNodesAndPoints)
{
    nux_mem_init_func(nux_al_mem_default, release);
    nux_bld_srf_pre_allocate = pre_alloc;
    NUX_SURFACE *s = nux_bld_srf(3, 0, 2, 1, 2, 1, 1, 0, 0, 0);
    nux_bld_srf_pre_allocate = nullptr;
    ASSERT_TRUE(s);
    // One call covers the whole grid: (2 + 2) * (1 + 1) = 8 points and (2 + 4 - 1) * (1 + 2 - 1) =
    // 10 nodes, with four doubles per point because ratu adds a weight.
    EXPECT_EQ(g_hook_calls, 1);
    EXPECT_EQ(g_hook_npts, 4 * 2);
    EXPECT_EQ(g_hook_nnodes, 5 * 2);
    EXPECT_EQ(g_hook_pd, 4);
    // nodes in creation order at a stride of their size rounded to 8 bytes,
    // points in creation order, each zeroed
    const size_t stride = (sizeof(NUX_SNODE) + 7) & ~(size_t)7;
    NUX_SNODE *c0 = corner(s);
    EXPECT_EQ(reinterpret_cast<char *>(c0), g_nodes.data());
    EXPECT_EQ(reinterpret_cast<char *>(c0->unext), g_nodes.data() + stride);
    // Nodes are handed out row by row, so the second row begins after the five nodes of the first.
    EXPECT_EQ(reinterpret_cast<char *>(c0->vnext), g_nodes.data() + 5 * stride);
    EXPECT_EQ(s->node0->Pw, g_points.data());
    EXPECT_EQ(s->node0->unext->Pw, g_points.data() + 4);
    // The first row has four points of four doubles, so the second starts at 16. Nodes without a
    // point use up no space in the point block.
    EXPECT_EQ(s->node0->vnext->Pw, g_points.data() + 16);
    EXPECT_EQ(s->node0->Pw[3], 0.0);
    nux_set_srf_sim_knu(s);
    nux_set_srf_sim_knv(s);
    // Must come before the handlers are reset: the default release would be given addresses inside
    // the vectors. The handlers are global, so leaving them set would also affect the tests that
    // follow.
    nux_db_srf(&s);
    nux_mem_init_func(nullptr, nullptr);
}

// ---------------------------------------------------------- node operations

TEST(SurfaceNodes, BuildLinksAndDestroyUnlinks)
{
    // a 3 x 1 row plus one node above the middle
    NUX_SNODE *a = nux_bld_snode(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    NUX_SNODE *c = nux_bld_snode(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const double P[2] = {4, 5};
    // The neighbours are passed as next and previous in u, then next and previous in v. The new
    // node links itself into both sides, so a and c need no change by hand.
    NUX_SNODE *b = nux_bld_snode_Pw(c, a, nullptr, nullptr, 2, P);
    EXPECT_EQ(a->unext, b);
    EXPECT_EQ(c->uprev, b);
    ASSERT_TRUE(b->Pw);
    // The coordinates are copied, so the caller keeps its array; here that array is on the stack
    // and could not be released with the node.
    EXPECT_NE(b->Pw, P);
    EXPECT_EQ(b->Pw[1], 5.0);
    EXPECT_EQ(b->u, nullptr);
    NUX_SNODE *t = nux_bld_snode_Pw(nullptr, nullptr, nullptr, b, 2, nullptr);
    EXPECT_EQ(b->vnext, t);
    EXPECT_EQ(t->Pw, nullptr);
    double *ua = nux_snode_bld_u(a, 1.5);
    EXPECT_EQ(*a->u, 1.5);
    EXPECT_EQ(ua, a->u);
    nux_snode_merge_u(b, a);
    // Merging makes both nodes point at the same double; it does not copy the value.
    EXPECT_EQ(b->u, a->u);
    nux_snode_bld_v(b, 2.0);
    nux_snode_clr_u(b); // b no longer owns a's knot
    nux_db_snode(&b, 2);
    EXPECT_EQ(b, nullptr);
    // Destroying the middle node joins its left and right neighbours to each other, while t, which
    // had b below it and nothing beyond, is left with a null link.
    EXPECT_EQ(a->unext, c);
    EXPECT_EQ(c->uprev, a);
    EXPECT_EQ(t->vprev, nullptr);
    nux_snode_db_u(a);
    EXPECT_EQ(a->u, nullptr);
    EXPECT_EQ(nux_snode_clr_uv(a), a);
    nux_db_snode(&a, 2);
    nux_db_snode(&c, 2);
    nux_db_snode(&t, 2);
    nux_db_snode(nullptr, 2);
    // t is already null after the release two lines up, so a second release of the same handle
    // does nothing, just like a null handle.
    nux_db_snode(&t, 2);
}

TEST(SurfaceNodes, RowAndColumnAreFreedWhole)
{
    // A row of three nodes with points and one node above its middle; the
    // row goes with its points (ASan reports a leak or a double free).
    const double P[3] = {1, 2, 3};
    NUX_SNODE *l = nux_bld_snode_Pw(nullptr, nullptr, nullptr, nullptr, 3, P);
    NUX_SNODE *m = nux_bld_snode_Pw(nullptr, l, nullptr, nullptr, 3, P);
    NUX_SNODE *r = nux_bld_snode_Pw(nullptr, m, nullptr, nullptr, 3, nullptr);
    NUX_SNODE *up = nux_bld_snode_Pw(nullptr, nullptr, nullptr, m, 3, P);
    (void)r;
    // The row is named by its middle node, so the release has to go both ways from it; starting at
    // the left end would not test that.
    nux_row_snd(m, 1, 3);
    up->vprev = nullptr; // not relinked by the row release
    // the same node now heads a column of two
    NUX_SNODE *top = nux_bld_snode_Pw(nullptr, nullptr, nullptr, up, 3, P);
    // 0 selects the column where 1 selected the row. The column is named by its upper end and
    // followed down through vprev, which is why the link to the freed middle node had to be
    // cleared first.
    nux_row_snd(top, 0, 3);
}

// ----------------------------------------------------------- point arrays

TEST(PointArrayRecords, BuildsLinkedRowsOfZeros)
{
    NUX_SP_ARRAY *a = nux_bld_sp_ary(3, 2, 2);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->id, NUX_SP_ARRAY_ID);
    EXPECT_EQ(a->nu, 3);
    EXPECT_EQ(a->nv, 2);
    EXPECT_EQ(a->box, nullptr);
    NUX_SRFPT *p = a->sp1;
    EXPECT_EQ(p->uprev, nullptr);
    EXPECT_EQ(p->vprev, nullptr);
    // Two steps right and one up from sp1 must end at spn, as 3 and 2 are numbers of points here,
    // not of spans.
    EXPECT_EQ(p->unext->unext->vnext, a->spn);
    EXPECT_EQ(a->spn->unext, nullptr);
    EXPECT_EQ(a->spn->vnext, nullptr);
    EXPECT_EQ(p->vnext->unext, p->unext->vnext);
    EXPECT_EQ(p->unext->vnext->vprev, p->unext);
    for (NUX_SRFPT *row = a->sp1; row; row = row->vnext)
        for (NUX_SRFPT *q = row; q; q = q->unext)
            EXPECT_EQ(q->P[0] + q->P[1], 0.0);
    nux_db_sp_ary(&a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(nux_bld_spt_n(0, 2, 2), nullptr);
}

namespace {
std::vector<void *> g_freed;
void record_release(void **block, int bytes)
{
    // The size filter keeps the point records and leaves out their coordinate blocks, which pass
    // through the same function. The address is noted before the release and later only compared,
    // never read through.
    if (block && *block && bytes == (int)sizeof(NUX_SRFPT))
        g_freed.push_back(*block);
    nux_dal_mem_default(block, bytes);
}
} // namespace

TEST(PointArrayRecords, BlockIsFreedInASerpentineWalk)
{
    NUX_SRFPT *bl = nux_bld_spt_n(2, 2, 1);
    // The addresses are taken beforehand because the release clears bl and the nodes can no longer
    // be walked afterwards.
    NUX_SRFPT *bl0 = bl, *br = bl->unext, *tl = bl->vnext, *tr = br->vnext;
    ASSERT_EQ(tl->unext, tr);
    g_freed.clear();
    nux_mem_init_func(nux_al_mem_default, record_release);
    nux_db_spt_blk(&bl, 1);
    nux_mem_init_func(nullptr, nullptr);
    EXPECT_EQ(bl, nullptr);
    ASSERT_EQ(g_freed.size(), 4u);
    // The lower row goes left to right and the upper row right to left, so each step moves to a
    // direct neighbour.
    EXPECT_EQ(g_freed[0], (void *)bl0);
    EXPECT_EQ(g_freed[1], (void *)br);
    EXPECT_EQ(g_freed[2], (void *)tr);
    EXPECT_EQ(g_freed[3], (void *)tl);
}

TEST(PointArrayRecords, SinglePointsLinkAndUnlink)
{
    // Comes from the kernel's allocator because b takes the array over; the test itself does not
    // release it.
    double *P = nux_al_dbl(2);
    NUX_SRFPT *a = nux_bld_spt(nullptr, nullptr, nullptr, nullptr, nullptr);
    NUX_SRFPT *b = nux_bld_spt(nullptr, a, nullptr, nullptr, P);
    NUX_SRFPT *c = nux_bld_spt(nullptr, nullptr, nullptr, b, nullptr);
    EXPECT_EQ(a->unext, b);
    EXPECT_EQ(b->vnext, c);
    nux_db_spt(&b, 2);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(a->unext, nullptr);
    EXPECT_EQ(c->vprev, nullptr);
    nux_db_spt(&a, 2);
    nux_db_spt(&c, 2);
    nux_db_spt(nullptr, 2);
}

// --------------------------------------------------------- whole boundary

TEST(SurfaceBuild, BoundaryRunsRoundTheParameterRectangle)
{
    SrfPtr S(nux_bld_srf_Bez(3, 0, 2, 1, 0, 0, 0, 0));
    ASSERT_TRUE(S.get());
    // domain [0, 1] x [0, 1] scaled to [2, 5] x [-1, 3]
    for (NUX_SNODE *p = corner(S.get()); p; p = p->unext)
        if (!p->uprev || p->uprev->u != p->u)
            *p->u = 2.0 + 3.0 * *p->u;
    // Knots that share a double must be scaled once. In u, 1 becomes 2 + 3 = 5, and a second pass
    // over the same double would make it 17. Walking a single row or column is enough, because the
    // other nodes point to the same doubles.
    for (NUX_SNODE *p = corner(S.get()); p; p = p->vnext)
        if (!p->vprev || p->vprev->v != p->v)
            *p->v = -1.0 + 4.0 * *p->v;
    // a curved patch, so that no side collapses
    {
        int i = 0;
        for (NUX_SNODE *col = S->node0; col; col = col->unext, ++i) {
            int j = 0;
            for (NUX_SNODE *p = col; p; p = p->vnext, ++j) {
                p->Pw[0] = i + 0.5 * j;
                p->Pw[1] = j - 0.25 * i * i;
                p->Pw[2] = 0.3 * i * j;
            }
        }
    }
    // closed: bit 0 closes v (the top edge twins the bottom one), bit 1
    // closes u (the left edge twins the right one)
    for (int with3d : {0, 1})
        for (int closed : {0, 1, 2, 3}) {
            S->formv = closed & 1;
            S->formu = closed >> 1;
            NUX_BOUNDARY *b = nux_bld_srf_bnd(S.get(), with3d);
            ASSERT_TRUE(b);
            EXPECT_EQ(b->owner, nullptr);
            EXPECT_EQ(b->btype, 0);
            NUX_TEDGE *te[4];
            te[0] = b->te0;
            for (int k = 1; k < 4; ++k)
                te[k] = te[k - 1]->next;
            EXPECT_EQ(te[3]->next, te[0]);
            // start and end points of the parameter lines, in ring order
            const double from[4][2] = {{2, -1}, {5, -1}, {5, 3}, {2, 3}};
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(te[k]->owner, b);
                EXPECT_EQ(te[k]->e_tol, 0.0);
                EXPECT_EQ(te[k]->gcon, -1);
                EXPECT_EQ(te[k]->mono, 1);
                ASSERT_TRUE(te[k]->pedge);
                double dom[2], A[2], B[2];
                ASSERT_EQ(nux_domain(te[k]->pedge, dom), 0);
                nux_eval1_0(dom[0], te[k]->pedge, A);
                nux_eval1_0(dom[1], te[k]->pedge, B);
                // the twin's line keeps its points; its parameters are negated
                const bool twin = (k == 2 && S->formv) || (k == 3 && S->formu);
                const bool reversed = twin && with3d;
                // The top side starts at u = 5, yet its parameters normally run from 2 to 5. As a
                // twin with 3D edges they run from -5 to -2, so the parameter is -u. The left side
                // likewise gets -3 to 1 instead of -1 to 3.
                EXPECT_EQ(dom[0], reversed ? (k == 2 ? -5.0 : -3.0) : (k % 2 ? -1.0 : 2.0)) << k;
                const double *s = from[k], *e = from[(k + 1) % 4];
                EXPECT_EQ(A[0], s[0]) << k;
                EXPECT_EQ(A[1], s[1]) << k;
                EXPECT_EQ(B[0], e[0]) << k;
                EXPECT_EQ(B[1], e[1]) << k;
                EXPECT_EQ(dom[1] - dom[0], (k % 2) ? 4.0 : 3.0);
                // -1 says there is no 3D edge to compare with. When 3D edges are built, 0 marks a
                // side that runs along its edge and 1 a twin that runs against its partner's.
                const int rev = twin ? (with3d ? 1 : -1) : (with3d ? 0 : -1);
                EXPECT_EQ(te[k]->revedge, rev) << k << " closed " << closed;
                // A twin holds no 3D edge of its own; the edge is found on its partner through the
                // twin link, so the pair shares one curve.
                if (twin || !with3d) {
                    EXPECT_EQ(te[k]->edge, nullptr) << k;
                } else {
                    ASSERT_TRUE(te[k]->edge) << k;
                }
                if (!twin && with3d && closed == 0) {
                    // the 3D edge runs from corner to corner of the surface
                    // over the side's own parameters (the closed flags above
                    // are not true of these points, so only the open case)
                    double edom[2], E0[3], E1[3], C0[3], C1[3];
                    ASSERT_EQ(nux_domain(te[k]->edge, edom), 0);
                    EXPECT_DOUBLE_EQ(edom[0], k % 2 ? -1.0 : 2.0) << k;
                    EXPECT_DOUBLE_EQ(edom[1], k % 2 ? 3.0 : 5.0) << k;
                    nux_eval1_0(edom[0], te[k]->edge, E0);
                    nux_eval1_0(edom[1], te[k]->edge, E1);
                    nux_eval2_0(s[0], s[1], S.get(), C0);
                    nux_eval2_0(e[0], e[1], S.get(), C1);
                    for (int c = 0; c < 3; ++c) {
                        EXPECT_NEAR(E0[c], C0[c], 1e-13) << k;
                        EXPECT_NEAR(E1[c], C1[c], 1e-13) << k;
                    }
                    // Matching end points alone would accept a straight chord. The middle of the
                    // side, reached at the middle parameter because the sides are straight in the
                    // parameter plane, also checks the shape and the speed.
                    double mid[3], uv[2] = {0.5 * (s[0] + e[0]), 0.5 * (s[1] + e[1])}, Cm[3];
                    nux_eval1_0(0.5 * (edom[0] + edom[1]), te[k]->edge, mid);
                    nux_eval2_0(uv[0], uv[1], S.get(), Cm);
                    for (int c = 0; c < 3; ++c)
                        EXPECT_NEAR(mid[c], Cm[c], 1e-13) << k;
                }
            }
            // The links go both ways and do not depend on with3d, so closed sides are paired even
            // when no 3D edges exist.
            EXPECT_EQ(te[2]->twin, (closed & 1) ? te[0] : nullptr);
            EXPECT_EQ(te[0]->twin, (closed & 1) ? te[2] : nullptr);
            EXPECT_EQ(te[3]->twin, (closed & 2) ? te[1] : nullptr);
            EXPECT_EQ(te[1]->twin, (closed & 2) ? te[3] : nullptr);
            nux_db_bnd(&b);
        }
    EXPECT_EQ(nux_bld_srf_bnd(nullptr, 1), nullptr);
}
