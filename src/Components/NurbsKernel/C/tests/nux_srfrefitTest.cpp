// Fits to point-set records, refits of surfaces on their own or uniform
// knots, and knot values handed from one spline to another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_ffb.h"
#include "NurbsKernel/C/fitting/nux_srfrefit.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfsamp.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

// Each test calls nux_init before it builds anything and then makes its own surfaces, so no
// geometry passes from one test to the next. The free functions below build the inputs and measure
// the results: refits keep the source's parameters and are compared at equal (u, v), while pairs,
// chains and sections are compared by closest points.
class NuxSrfRefit : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// Lists the knot values from node0 to noden, with up to before nodes ahead of them and up to after
// nodes behind. A cubic with three single-knot spans and 2, 2 gives 2 + 4 + 2 = 8 values. Where
// the node list ends early, fewer values come back, so a caller that indexes the result has to
// check its size first.
std::vector<double> ffbrt_knots(const NUX_SPLINE *bs, int before, int after)
{
    std::vector<double> k;
    const NUX_CNODE *nd = bs->node0;
    for (int i = 0; i < before && nd->prev; ++i)
        nd = nd->prev;
    for (; nd; nd = nd->next) {
        k.push_back(*nd->t);
        if (nd == bs->noden) {
            for (int i = 0; i < after && nd->next; ++i) {
                nd = nd->next;
                k.push_back(*nd->t);
            }
            break;
        }
    }
    return k;
}

// Walks from node0 in one direction, u for dir 0 and v otherwise, and keeps each distinct knot
// value once. The compare is exact: a double knot 1, 1 folds into one entry, but two values that
// differ only by rounding would count as two breakpoints.
std::vector<double> ffbrt_breaks(const NUX_SURFACE *s, int dir)
{
    std::vector<double> b;
    for (const NUX_SNODE *n = s->node0;; n = dir == 0 ? n->unext : n->vnext) {
        const double x = dir == 0 ? *n->u : *n->v;
        if (b.empty() || b.back() != x)
            b.push_back(x);
        // noden is the far corner in both directions, so a walk that moves in only one of them
        // need not meet that node. Comparing knot values ends the walk at the first node on the
        // domain's end.
        if (n == s->noden || (dir == 0 ? *n->u == *s->noden->u : *n->v == *s->noden->v))
            break;
    }
    return b;
}

// Bicubic with 4 x 3 spans on uneven breakpoints.
NUX_SURFACE *ffbrt_source()
{
    // Knot lists repeat the end value three times, as many as the degree, so 9 knots in u give 7
    // control points (4 spans + 3) and 8 in v give 6. The domain is [0, 5] x [0, 3]; the corner
    // tables and breakpoint lists in the tests depend on these numbers.
    return grid_surface(3, 3, 4, 3, 3, {0, 0, 0, 1, 2.5, 3, 5, 5, 5}, {0, 0, 0, 0.5, 2, 3, 3, 3},
                        0, [](int i, int j, double *P) {
                            P[0] = 1.2 * i;
                            P[1] = 1.0 * j;
                            P[2] = 0.3 * std::sin(1.1 * i) * std::cos(0.9 * j);
                        });
}

// Largest distance between two surfaces at equal parameters, over a 21 x 21 grid that includes the
// edges. The grid is laid on a's domain and used for b as well, so b must cover the same domain. A
// surface of the same shape with shifted parameters would still show a deviation here.
double ffbrt_dev(NUX_SURFACE *a, NUX_SURFACE *b)
{
    double w = 0.0;
    const double ua = *a->node0->u, ub = *a->noden->u, va = *a->node0->v, vb = *a->noden->v;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j) {
            const double u = ua + (ub - ua) * i / 20, v = va + (vb - va) * j / 20;
            double P[3], Q[3];
            nux_eval2_0(u, v, a, P);
            nux_eval2_0(u, v, b, Q);
            w = std::max(w, std::hypot(P[0] - Q[0], P[1] - Q[1], P[2] - Q[2]));
        }
    return w;
}

TEST_F(NuxSrfRefit, ResetKnotsCopiesBreakpointsOrMapsTheDomain)
{
    // The control points are all zero because only knots are compared. Eight points of degree 3 go
    // with the nine listed knots, and the double knot at 1 leaves the four breakpoints 0, 1, 2.5
    // and 4.
    Spline src(make_spline(3, {0, 0, 0, 1, 1, 2.5, 4, 4, 4}, std::vector<double>(8 * 3, 0.0), 3,
                           false));
    // three distinct spans in the source (one double knot)
    Spline tgt(nux_bld_bs_kn(3, nullptr, nullptr, 0, 3, 3, 0, 0, 1));
    nux_reset_knots(src.get(), 0, tgt.get());
    // The target has as many spans as the source has distinct ones, so it takes the breakpoints
    // one for one. The double knot arrives as a single 1, since multiplicity is not carried over.
    EXPECT_EQ(ffbrt_knots(tgt.get(), 2, 2), (std::vector<double>{0, 0, 0, 1, 2.5, 4, 4, 4}));
    Spline lin(nux_bld_bs_kn(3, nullptr, nullptr, 0, 3, 2, 0, 0, 1));
    nux_reset_knots(src.get(), 1, lin.get());
    // With the flag at 1 only the ends 0 and 4 come from the source. The target's two spans meet
    // at 2, which is not a breakpoint of the source.
    EXPECT_EQ(ffbrt_knots(lin.get(), 2, 2), (std::vector<double>{0, 0, 0, 2, 4, 4, 4}));
    // a periodic target continues its knot intervals around the ends
    Spline per(nux_bld_bs_kn(3, nullptr, nullptr, 0, 3, 3, 0, 2, 1));
    ASSERT_EQ(nux_get_form_bs(per.get()), 2);
    nux_reset_knots(src.get(), 0, per.get());
    const std::vector<double> k = ffbrt_knots(per.get(), 2, 2);
    // The size is asserted before the indexing below because ffbrt_knots can return fewer values.
    // With two nodes ahead, k[2] = 0 is the start and k[5] = 4 the end. The intervals 1, 1.5, 1.5
    // then repeat outwards, which gives -3, -1.5, 0, 1, 2.5, 4, 5, 6.5.
    ASSERT_EQ(k.size(), 8u);
    EXPECT_DOUBLE_EQ(k[6] - k[5], k[3] - k[2]); // after the end as after the start
    EXPECT_DOUBLE_EQ(k[7] - k[6], k[4] - k[3]);
    EXPECT_DOUBLE_EQ(k[2] - k[1], k[5] - k[4]); // before the start as before the end
    EXPECT_DOUBLE_EQ(k[1] - k[0], k[4] - k[3]);
}

TEST_F(NuxSrfRefit, RefitOnOwnKnotsKeepsTheBreakpoints)
{
    HeldSrf src(ffbrt_source());
    NUX_SURFACE *out = nullptr;
    ASSERT_EQ(nux_srf_lsq_refit_to_srf_skn(src.s, 1e-4, 0, 0, &out), 0);
    HeldSrf res(out);
    ASSERT_NE(out, nullptr);
    // The whole list is compared, so a breakpoint added by refinement would fail here just like a
    // lost one. Exact equality also requires the values to be carried over without any rescaling.
    EXPECT_EQ(ffbrt_breaks(out, 0), (std::vector<double>{0, 1, 2.5, 3, 5}));
    EXPECT_EQ(ffbrt_breaks(out, 1), (std::vector<double>{0, 0.5, 2, 3}));
    EXPECT_LT(ffbrt_dev(out, src.s), 1e-4);
}

TEST_F(NuxSrfRefit, RefitOnUniformKnotsCoversTheDomain)
{
    HeldSrf src(ffbrt_source());
    NUX_SURFACE *out = nullptr;
    // The third argument at 1 asks for uniform knots instead of the source's own; the fourth,
    // still 0, leaves the corners without a hard condition.
    ASSERT_EQ(nux_srf_lsq_refit_to_srf_skn(src.s, 1e-3, 1, 0, &out), 0);
    HeldSrf res(out);
    ASSERT_NE(out, nullptr);
    const std::vector<double> bu = ffbrt_breaks(out, 0), bv = ffbrt_breaks(out, 1);
    EXPECT_DOUBLE_EQ(bu.front(), 0.0);
    EXPECT_DOUBLE_EQ(bu.back(), 5.0);
    EXPECT_DOUBLE_EQ(bv.back(), 3.0);
    // uniform 4 x 3 spans to start with, refined evenly where needed
    EXPECT_GE(bu.size(), 5u);
    EXPECT_GE(bv.size(), 4u);
    // The domain starts at 0, so the first interior breakpoint equals the step: 5 / 4 = 1.25 for
    // the four starting spans, or 0.625 if they were all halved. Dividing by the actual span count
    // keeps the check valid after an even refinement.
    EXPECT_NEAR(bu[1], bu.back() / (double)(bu.size() - 1), 1e-12);
    EXPECT_LT(ffbrt_dev(out, src.s), 2e-3);
}

TEST_F(NuxSrfRefit, CornerFlagHoldsCornerPointsAndNormals)
{
    HeldSrf src(ffbrt_source());
    NUX_SURFACE *out = nullptr;
    // a loose tolerance: only the hard corners are met exactly
    ASSERT_EQ(nux_srf_lsq_refit_to_srf_skn(src.s, 0.05, 0, 1, &out), 0);
    HeldSrf res(out);
    // The corners of the domain [0, 5] x [0, 3] of ffbrt_source. The 1e-9 bounds below are far
    // tighter than the fit's 0.05, so an ordinary fit within its tolerance would not be enough to
    // pass.
    const double at[4][2] = {{0, 0}, {5, 0}, {0, 3}, {5, 3}};
    for (const auto &c : at) {
        double P[3], N[3], Q[3], M[3];
        nux_eval2_0normal(c[0], c[1], src.s, 0, P, N);
        nux_eval2_0normal(c[0], c[1], out, 0, Q, M);
        for (int d = 0; d < 3; ++d) {
            EXPECT_NEAR(P[d], Q[d], 1e-9);
            EXPECT_NEAR(N[d], M[d], 1e-9);
        }
    }
}

TEST_F(NuxSrfRefit, RefitRefusesMissingAndCollapsedSurfaces)
{
    NUX_SURFACE *out = nullptr;
    EXPECT_EQ(nux_srf_lsq_refit_to_srf_skn(nullptr, 1e-3, 0, 0, &out), 1);
    HeldSrf cone(grid_surface(3, 3, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        // the edge u = umin collapses to the apex
        P[0] = i * std::cos(j);
        P[1] = i * std::sin(j);
        P[2] = 1.0 - i / 3.0;
    }));
    // The pole is marked by hand, so this checks that a marked surface is refused, not that a
    // collapsed edge is recognised from its control points. At i = 0 all of those are the apex (0,
    // 0, 1).
    cone->poleu = 1;
    EXPECT_EQ(nux_srf_lsq_refit_to_srf_skn(cone.s, 1e-3, 0, 0, &out), 1);
    EXPECT_EQ(out, nullptr);
}

// Point-set records over [0, 3] x [0, 3] with their (u, v); the records are
// the fit's from the call on.
NUX_PNT_SET *ffbrt_set(std::vector<double> &xyz, std::vector<double *> &rows, int n)
{
    // The storage gets its final size before any address is taken. The records are built from
    // pointers into xyz and rows, which is why both belong to the caller: they have to outlive
    // this function, and xyz must not grow while a set is in use.
    xyz.resize((size_t)n * n * 3);
    rows.clear();
    double **uv = nux_al_pdps(n * n, 2);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const size_t k = (size_t)i * n + j;
            // n must be at least 2, or the step divides zero by zero. For n = 8, i = 2 and j = 3
            // the record index is 2 * 8 + 3 = 19, with x = 6/7 and y = 9/7. The parameters equal x
            // and y, so a good fit has S(u, v) close to (u, v, 0.2 v sin u).
            const double x = 3.0 * i / (n - 1), y = 3.0 * j / (n - 1);
            xyz[k * 3] = x;
            xyz[k * 3 + 1] = y;
            xyz[k * 3 + 2] = 0.2 * std::sin(x) * y;
            uv[k][0] = x;
            uv[k][1] = y;
        }
    for (size_t k = 0; k < (size_t)n * n; ++k)
        rows.push_back(&xyz[k * 3]);
    return nux_bld_pnt_set(n * n, rows.data(), nullptr, uv, 1.0, 1e-4, 0.01, 1.0);
}

TEST_F(NuxSrfRefit, RecordFitWithOnePassMakesNoCheck)
{
    std::vector<double> xyz;
    std::vector<double *> rows;
    NUX_PNT_SET *set = ffbrt_set(xyz, rows, 8);
    // The start surface has usable knots, but its control points are all at the origin. Any shape
    // found in the result therefore comes from the records.
    HeldSrf init(grid_surface(3, 3, 2, 2, 3, {0, 0, 0, 1.5, 3, 3, 3}, {0, 0, 0, 1.5, 3, 3, 3}, 0,
                              [](int, int, double *P) { P[0] = P[1] = P[2] = 0.0; }));
    const NUX_FFB_OPTS one = {1, 100, 100, 0, 0};
    // Start values that the call must overwrite: the checks below expect -1 and 0, so output
    // variables left untouched would be noticed.
    double worst = 7.0;
    int ok = 1;
    NUX_SURFACE *out = nullptr;
    ASSERT_EQ(nux_srf_from_psets_uv(1, set, 0.0, nullptr, init.s, nullptr, &one, &worst, &ok, &out),
              0);
    HeldSrf res(out);
    ASSERT_NE(out, nullptr);
    // A return of 0 does not mean that the tolerance was met. After a single pass the call
    // succeeds with ok at 0 and worst at -1, which stands for no measured deviation, so a caller
    // has to read ok as well.
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(worst, -1.0);
    double S[3];
    // At (1.5, 3) the records' function gives 0.2 * sin(1.5) * 3, about 0.598, while the start
    // surface gives 0 there. The bound of 0.01 tells the two apart.
    nux_eval2_0(1.5, 3.0, out, S);
    EXPECT_NEAR(S[2], 0.2 * std::sin(1.5) * 3.0, 0.01); // fitted, not the flat start
    // with the default passes the fit is checked and meets its tolerance
    set = ffbrt_set(xyz, rows, 8);
    ASSERT_EQ(nux_srf_from_psets_uv(1, set, 0.0, nullptr, init.s, nullptr, nullptr, &worst, &ok,
                                    &out),
              0);
    HeldSrf res2(out);
    EXPECT_EQ(ok, 1);
    EXPECT_LE(worst, 1e-4);
}

TEST_F(NuxSrfRefit, RecordFitRefusesATooFineStart)
{
    std::vector<double> xyz;
    std::vector<double *> rows;
    NUX_PNT_SET *set = ffbrt_set(xyz, rows, 4);
    // 60 and 50 cubic spans make 63 x 53 = 3339 control points, against only 4 x 4 = 16 records.
    HeldSrf init(grid_surface(3, 3, 60, 50, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.0;
    }));
    double worst = 0.0;
    int ok = 1;
    NUX_SURFACE *out = nullptr;
    // the records are freed by the call (the sanitizer sees a leak otherwise)
    EXPECT_EQ(nux_srf_from_psets_uv(1, set, 0.0, nullptr, init.s, nullptr, nullptr, &worst, &ok,
                                    &out),
              -9);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(worst, -1.0);
}

// Control points of a surface, row by row.
std::vector<double> srfrefit_net(const NUX_SURFACE *s)
{
    // Rows are chained by vnext and the points within a row by unext. A row ends at the first node
    // without a Pw, so knot nodes that carry no control point are left out of the copy.
    std::vector<double> out;
    for (const NUX_SNODE *r = s->node0; r && r->Pw; r = r->vnext)
        for (const NUX_SNODE *q = r; q && q->Pw; q = q->unext)
            out.insert(out.end(), q->Pw, q->Pw + s->dim);
    return out;
}

// Bicubic Bezier patch over [0, 1]^2 from x0 along x, z lifted by dz; patches
// from consecutive x0 are pieces of one smooth surface.
NUX_SURFACE *srfrefit_patch(double x0, double dz)
{
    return grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 0,
                        [=](int i, int j, double *P) {
                            const double y = j / 3.0;
                            // Evenly spaced control points make x = x0 + u exactly, so patches for
                            // x0 = 0 and 1 share the edge x = 1. A nonzero dz shifts the whole
                            // patch in z and opens a gap of exactly that height along the edge.
                            P[0] = x0 + i / 3.0;
                            P[1] = y;
                            // Bezier values of 0.08 x^2 on [x0, x0 + 1]
                            const double xx = x0 * x0 + 2.0 * x0 * i / 3.0 + i * (i - 1) / 6.0;
                            P[2] = 0.2 * y * y - 0.1 * y + 0.08 * xx + dz;
                        });
}

// Largest distance of a's grid points from b (closest points on b).
double srfrefit_dev_closest(NUX_SURFACE *a, NUX_SURFACE *b)
{
    // This measures one way only: a must lie on b, but b may reach further, as a fit over several
    // patches does. Parameters need not correspond, unlike in ffbrt_dev.
    double w = 0.0;
    const double ua = *a->node0->u, ub = *a->noden->u, va = *a->node0->v, vb = *a->noden->v;
    for (int i = 0; i <= 16; ++i)
        for (int j = 0; j <= 16; ++j) {
            double P[3], Q[3];
            // Each search starts from the middle of b's domain instead of the previous answer, so
            // the samples do not depend on one another. A search that fails returns 1e9, which
            // makes every bound in the tests fail.
            double uv[2] = {0.5 * (*b->node0->u + *b->noden->u), 0.5 * (*b->node0->v + *b->noden->v)};
            nux_eval2_0(ua + (ub - ua) * i / 16, va + (vb - va) * j / 16, a, P);
            int err = 0;
            if (nux_cls_pt_srf(b, P, uv, &err) != 1)
                return 1e9;
            nux_eval2_0(uv[0], uv[1], b, Q);
            w = std::max(w, std::hypot(P[0] - Q[0], P[1] - Q[1], P[2] - Q[2]));
        }
    return w;
}

TEST_F(NuxSrfRefit, SurfaceFitsRefuseBadInput)
{
    HeldSrf src(ffbrt_source());
    HeldSrf cone(ffbrt_source());
    cone->poleu = 1;
    HeldSrf lin(grid_surface(1, 3, 1, 1, 3, {0, 1}, {0, 0, 0, 1, 1, 1}, 0,
                             [](int i, int j, double *P) {
                                 P[0] = i;
                                 P[1] = j;
                                 P[2] = 0.0;
                             }));
    // All weights are 1, so this has the shape of a plain polynomial patch. It is still refused as
    // a template, which shows that being rational is enough and the weight values do not matter.
    HeldSrf rat(grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 1,
                             [](int i, int j, double *P) {
                                 P[0] = i;
                                 P[1] = j;
                                 P[2] = 0.0;
                                 P[3] = 1.0;
                             }));
    // The first two cases have a bad source and no template; the other three have a good source
    // and a template that is linear in u, rational or marked with a pole.
    struct {
        NUX_SURFACE *srf, *tmpl;
    } const cases[] = {
        {nullptr, nullptr}, {cone.s, nullptr}, {src.s, lin.s}, {src.s, rat.s}, {src.s, cone.s}};
    for (const auto &c : cases) {
        NUX_SURFACE *t = c.tmpl;
        EXPECT_EQ(nux_srf_lsq_fit_to_surface(c.srf, 1e-3, &t, nullptr), 1);
        EXPECT_EQ(t, c.tmpl); // a refused template stays the caller's
        EXPECT_EQ(nux_srf_lsq_fit_to_srf(c.srf, 1e-3, &t, nullptr), 1);
        NUX_SURFACE *pair[2] = {src.s, c.srf};
        // The pair call is made only when the source is the bad part. Its second member is then
        // null or the surface with a pole, next to a good first one.
        if (c.srf != src.s) {
            EXPECT_EQ(nux_srf_lsq_fit_to_srf_pair(pair, 1e-3, &t, nullptr), 1);
        }
    }
    NUX_SURFACE *t = nullptr;
    EXPECT_EQ(nux_srf_lsq_fit_to_surface(src.s, 1e-3, nullptr, nullptr), 1);
    NUX_SURFACE *one[1] = {src.s};
    EXPECT_EQ(nux_srf_lsq_fit_to_srf_list(0, one, 1e-3, &t, nullptr), 1);
    EXPECT_EQ(nux_srf_lsq_fit_to_srf_list(-1, one, 1e-3, &t, nullptr), 1);
}

TEST_F(NuxSrfRefit, SurfaceFitMeetsTheToleranceOrHandsTheTemplateBack)
{
    HeldSrf src(ffbrt_source());
    NUX_SURFACE *given = nux_get_bi_Bez(3, 3, 0, 0, 3);
    ASSERT_NE(given, nullptr);
    // All control points are moved to one point, so the template brings knots and degrees but no
    // shape. The copy taken afterwards lets the last check show that the fit really changed the
    // net.
    for (NUX_SNODE *r = given->node0; r && r->Pw; r = r->vnext)
        for (NUX_SNODE *q = r; q && q->Pw; q = q->unext)
            q->Pw[0] = q->Pw[1] = q->Pw[2] = 0.5;
    const std::vector<double> before = srfrefit_net(given);
    // The template goes in and the result comes out through t. Only the pointer found there after
    // the call is put into a holder; holding given as well could release the same surface twice.
    NUX_SURFACE *t = given;
    const int r = nux_srf_lsq_fit_to_surface(src.s, 1e-3, &t, nullptr);
    HeldSrf res(t);
    // the fit of the interior goes through the face driver
    ASSERT_EQ(r, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_LT(srfrefit_dev_closest(src.s, t), 2e-3);
    EXPECT_NE(srfrefit_net(t), before);
}

TEST_F(NuxSrfRefit, PairsAndChainsMustMeetWithinTheCallersTolerance)
{
    HeldSrf a(srfrefit_patch(0.0, 0.0)), b(srfrefit_patch(1.0, 0.0));
    struct {
        double dz, tol;
        bool meet;
    } const cases[] = {
        {0.0, 1e-3, true},   // exact joint
        {2e-3, 1e-3, false}, // off by more than tol
        {5e-7, 1e-7, false}, // the fit's tolerance is raised, not the meeting test's
        {5e-4, 1e-3, true},
    };
    for (const auto &c : cases) {
        HeldSrf bb(srfrefit_patch(1.0, c.dz));
        NUX_SURFACE *pair[2] = {a.s, bb.s};
        NUX_SURFACE *t = nullptr;
        // Return value 2 means that the surfaces do not meet, as distinct from 1 for bad input.
        // The gap is dz along the whole shared edge: 5e-7 fails against a tolerance of 1e-7, and
        // 5e-4 passes against 1e-3.
        const int rp = nux_srf_lsq_fit_to_srf_pair(pair, c.tol, &t, nullptr);
        HeldSrf rpair(t);
        if (c.meet) {
            EXPECT_EQ(rp, 0);
            ASSERT_NE(t, nullptr);
            // Both patches are measured, since a fit that followed only one of them would pass a
            // single check. With dz = 5e-4 the two edges differ, so one surface cannot run through
            // both exactly.
            EXPECT_LT(std::max(srfrefit_dev_closest(a.s, t), srfrefit_dev_closest(bb.s, t)),
                      2.0 * c.tol);
        } else {
            EXPECT_EQ(rp, 2);
        }
        // t is an input too: left as it was, the pair's result would be handed to the list fit as
        // its template while rpair still holds it.
        t = nullptr;
        const int rl = nux_srf_lsq_fit_to_srf_list(2, pair, c.tol, &t, nullptr);
        HeldSrf rlist(t);
        if (c.meet) {
            EXPECT_EQ(rl, 0);
            EXPECT_NE(t, nullptr);
        } else {
            EXPECT_EQ(rl, 2);
            EXPECT_EQ(t, nullptr);
        }
    }
}

TEST_F(NuxSrfRefit, ChainFitFollowsEverySurface)
{
    // a bent chain of three patches, each from x0 to x0 + 1
    NUX_SURFACE *s[3];
    // Each patch is stored in the array for the call and in a holder for its release, in the order
    // of the chain.
    HeldSrf h0(s[0] = srfrefit_patch(0.0, 0.0)), h1(s[1] = srfrefit_patch(1.0, 0.0)),
        h2(s[2] = srfrefit_patch(2.0, 0.0));
    NUX_SURFACE *t = nullptr;
    ASSERT_EQ(nux_srf_lsq_fit_to_srf_list(3, s, 1e-4, &t, nullptr), 0);
    HeldSrf res(t);
    ASSERT_NE(t, nullptr);
    // every sample of every patch lies within tolerance of the fit
    double worst = 0.0;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j) {
                double P[3], S[3], uv[2] = {0.5, 0.5};
                nux_eval2_0(i / 8.0, j / 8.0, s[k], P);
                int err = 0;
                ASSERT_EQ(nux_cls_pt_srf(t, P, uv, &err), 1);
                nux_eval2_0(uv[0], uv[1], t, S);
                const double d = std::hypot(P[0] - S[0], P[1] - S[1], P[2] - S[2]);
                worst = std::max(worst, d);
            }
    EXPECT_LT(worst, 2e-4);
    // the chain's corners are the fit's corners
    double c0[3], c1[3];
    // The far corner of the fit must be the last patch's (1, 1), the point (3, 1, 0.82). This also
    // fixes the direction: a fit that ran backwards along the chain would have another corner
    // there.
    nux_eval2_0(*t->noden->u, *t->noden->v, t, c0);
    nux_eval2_0(1.0, 1.0, s[2], c1);
    EXPECT_LT(std::hypot(c0[0] - c1[0], c0[1] - c1[1], c0[2] - c1[2]), 1e-4);
}

TEST_F(NuxSrfRefit, OffsetRefitFollowsTheOffsetAndHoldsItsCorners)
{
    HeldSrf src(ffbrt_source());
    HeldSrf target(ffbrt_source());
    // constant scale 0.25 on the surface's domain
    HeldSrf scale(grid_surface(1, 1, 1, 1, 3, {0, 5}, {0, 3}, 0, [](int, int, double *P) {
        P[0] = 0.25;
        P[1] = P[2] = 0.0;
    }));
    NUX_SURFACE *out = nullptr;
    ASSERT_EQ(nux_srf_lsq_offset_to_srf(src.s, scale.s, 1e-3, target.s, &out), 0);
    HeldSrf res(out);
    ASSERT_NE(out, nullptr);
    double worst = 0.0;
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j) {
            const double u = 0.5 * i, v = 0.3 * j;
            double P[3], N[3], Q[3];
            nux_eval2_0normal(u, v, src.s, 1, P, N);
            nux_eval2_0(u, v, out, Q);
            // The expected point is built from the source alone: its point moved by 0.25 along its
            // normal, at the same (u, v). The result must therefore keep the source's parameters
            // as well as the offset shape.
            for (int k = 0; k < 3; ++k)
                P[k] += 0.25 * N[k];
            worst = std::max(worst, std::hypot(P[0] - Q[0], P[1] - Q[1], P[2] - Q[2]));
        }
    EXPECT_LT(worst, 2e-3);
    const double ends[2][2] = {{0.0, 0.0}, {5.0, 3.0}};
    for (const auto &c : ends) {
        double P[3], N[3], Q[3], M[3];
        nux_eval2_0normal(c[0], c[1], src.s, 1, P, N);
        nux_eval2_0normal(c[0], c[1], out, 1, Q, M);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(P[k] + 0.25 * N[k], Q[k], 1e-9);
            EXPECT_NEAR(N[k], M[k], 1e-9); // a constant offset holds the normals too
        }
    }
    // a scale or target surface on another domain is refused
    HeldSrf other(grid_surface(1, 1, 1, 1, 3, {0, 4}, {0, 3}, 0, [](int, int, double *P) {
        P[0] = 0.25;
        P[1] = P[2] = 0.0;
    }));
    EXPECT_EQ(nux_srf_lsq_offset_to_srf(src.s, other.s, 1e-3, target.s, &out), 1);
    EXPECT_EQ(nux_srf_lsq_offset_to_srf(src.s, nullptr, 1e-3, other.s, &out), 1);
    // Before the refused calls out still pointed to the surface held by res, so null here shows
    // that a refusal clears the output.
    EXPECT_EQ(out, nullptr);
}

TEST_F(NuxSrfRefit, SkinRefitKeepsKnotsAndCorners)
{
    HeldSrf src(ffbrt_source());
    NUX_SURFACE *out = nullptr;
    ASSERT_EQ(nux_srf_lsq_refit_to_surface_skn(src.s, 1e-4, 0, 1, &out), 0);
    HeldSrf res(out);
    ASSERT_NE(out, nullptr);
    // the source's own breakpoints stay (refinement only adds to them)
    for (double b : {1.0, 2.5, 3.0}) {
        // A search for each value replaces the comparison of whole lists, since extra breakpoints
        // are allowed here. The search is exact, so the kept knots must not have been recomputed.
        const std::vector<double> bu = ffbrt_breaks(out, 0);
        EXPECT_NE(std::find(bu.begin(), bu.end(), b), bu.end()) << b;
    }
    EXPECT_LT(ffbrt_dev(out, src.s), 2e-4);
    const double at[4][2] = {{0, 0}, {5, 0}, {0, 3}, {5, 3}};
    for (const auto &c : at) {
        double P[3], N[3], Q[3], M[3];
        nux_eval2_0normal(c[0], c[1], src.s, 1, P, N);
        nux_eval2_0normal(c[0], c[1], out, 1, Q, M);
        for (int d = 0; d < 3; ++d) {
            EXPECT_NEAR(P[d], Q[d], 1e-9);
            EXPECT_NEAR(N[d], M[d], 1e-9);
        }
    }
    // uniform knots over the same domain
    ASSERT_EQ(nux_srf_lsq_refit_to_surface_skn(src.s, 1e-3, 1, 0, &out), 0);
    HeldSrf uni(out);
    const std::vector<double> bu = ffbrt_breaks(out, 0);
    EXPECT_DOUBLE_EQ(bu.back(), 5.0);
    EXPECT_NEAR(bu[1] - bu[0], bu.back() / (double)(bu.size() - 1), 1e-12);
    EXPECT_LT(ffbrt_dev(out, src.s), 2e-3);
    HeldSrf cone(ffbrt_source());
    // The v direction is marked here and poleu in the other tests, with 1, 2 and 3 as the values
    // used. Each of them is refused.
    cone->polev = 2;
    EXPECT_EQ(nux_srf_lsq_refit_to_surface_skn(cone.s, 1e-3, 0, 0, &out), 1);
    EXPECT_EQ(nux_srf_lsq_refit_to_surface_skn(nullptr, 1e-3, 0, 0, &out), 1);
}

// Sections z = f(x, y) at y = 0, 1, ..., each sampled along x.
std::vector<std::vector<double>> srfrefit_sections(int nsec, int npt)
{
    std::vector<std::vector<double>> xyz((size_t)nsec);
    for (int s = 0; s < nsec; ++s)
        for (int p = 0; p < npt; ++p) {
            // npt must be at least 2. With 9 points the step in x is 0.25, and the last point of
            // section 1 is (2, 1, 0.4 - 0.1 = 0.3). z is linear in y, so straight lines between
            // two sections lie on the same function.
            const double x = 2.0 * p / (npt - 1), y = 1.0 * s;
            xyz[(size_t)s].insert(xyz[(size_t)s].end(), {x, y, 0.1 * x * x - 0.05 * y * x});
        }
    return xyz;
}

TEST_F(NuxSrfRefit, SectionFitThroughTwoSectionsIsTheirBoundaryPatch)
{
    auto xyz = srfrefit_sections(2, 9);
    // The row pointers lead into the inner vectors of xyz, which therefore must stay alive and
    // unchanged until the last check has read the points through sets.
    std::vector<std::vector<double *>> rows(2);
    for (int s = 0; s < 2; ++s)
        for (int p = 0; p < 9; ++p)
            rows[(size_t)s].push_back(&xyz[(size_t)s][(size_t)p * 3]);
    const int counts[2] = {9, 9};
    double **const sets[2] = {rows[0].data(), rows[1].data()};
    NUX_SURFACE *out = nullptr;
    ASSERT_EQ(nux_srf_lsq_fit_opsets(2, counts, sets, nullptr, 1e-5, nullptr, &out), 0);
    HeldSrf res(out);
    ASSERT_NE(out, nullptr);
    // every section point lies on the surface
    for (int s = 0; s < 2; ++s)
        for (int p = 0; p < 9; ++p) {
            double uv[2] = {0.5, 0.5}, S[3];
            int err = 0;
            ASSERT_EQ(nux_cls_pt_srf(out, sets[s][p], uv, &err), 1);
            nux_eval2_0(uv[0], uv[1], out, S);
            const double *P = sets[s][p];
            EXPECT_LT(std::hypot(P[0] - S[0], P[1] - S[1], P[2] - S[2]), 1e-5);
        }
    // corners are the sections' ends
    double C[3];
    nux_eval2_0(*out->noden->u, *out->noden->v, out, C);
    EXPECT_NEAR(C[0], 2.0, 1e-9);
    EXPECT_NEAR(C[1], 1.0, 1e-9);
}

TEST_F(NuxSrfRefit, SectionFitRefusesTooFewSectionsOrPoints)
{
    auto xyz = srfrefit_sections(3, 4);
    std::vector<std::vector<double *>> rows(3);
    for (int s = 0; s < 3; ++s)
        for (int p = 0; p < 4; ++p)
            rows[(size_t)s].push_back(&xyz[(size_t)s][(size_t)p * 3]);
    double **const sets[3] = {rows[0].data(), rows[1].data(), rows[2].data()};
    // thin differs from ok only in the middle section, which has a single point, so one short
    // section is enough to refuse the whole set.
    const int ok[3] = {4, 4, 4}, thin[3] = {4, 1, 4};
    HeldSrf cone(ffbrt_source());
    cone->poleu = 3;
    NUX_SURFACE *out = nullptr;
    EXPECT_EQ(nux_srf_lsq_fit_opsets(1, ok, sets, nullptr, 1e-4, nullptr, &out), 1);
    EXPECT_EQ(nux_srf_lsq_fit_opsets(3, thin, sets, nullptr, 1e-4, nullptr, &out), 1);
    EXPECT_EQ(nux_srf_lsq_fit_opsets(3, nullptr, sets, nullptr, 1e-4, nullptr, &out), 1);
    EXPECT_EQ(nux_srf_lsq_fit_opsets(3, ok, sets, nullptr, 1e-4, cone.s, &out), 1);
    EXPECT_EQ(out, nullptr);
    // three sections put their middle points inside: the interior fit runs
    const int r = nux_srf_lsq_fit_opsets(3, ok, sets, nullptr, 1e-4, nullptr, &out);
    // The same sections and counts that were refused with a bad template or a null count list now
    // succeed, so those refusals came from the argument that was changed.
    HeldSrf res(out);
    EXPECT_EQ(r, 0);
    EXPECT_NE(out, nullptr);
}

TEST_F(NuxSrfRefit, ClosedSurfaceRefitKeepsItsSeam)
{
    // a tube: the first and last control columns coincide, so the v = vmin
    // curve is closed and the seam edges join the fit with their normals
    HeldSrf tube(grid_surface(3, 3, 5, 1, 3, {0, 0, 0, 1, 2, 3, 4, 5, 5, 5}, {0, 0, 0, 1, 1, 1},
                              0, [](int i, int j, double *P) {
                                  // hexagon corners, the seam at the middle of one side
                                  const double pi = 3.14159265358979323846;
                                  auto q = [&](int k, double *Q) {
                                      Q[0] = std::cos(pi / 6 + k * pi / 3);
                                      Q[1] = std::sin(pi / 6 + k * pi / 3);
                                  };
                                  double A[2], B[2];
                                  // Columns 0 and 7 are both the midpoint of corners 5 and 0, at
                                  // 330 and 30 degrees, which is (0.866, 0). Their neighbours,
                                  // columns 6 and 1, are those two corners. The seam thus lies
                                  // inside a straight side of the hexagon, and the tube passes
                                  // through it without a kink.
                                  if (i == 0 || i == 7) {
                                      q(5, A);
                                      q(0, B);
                                      P[0] = 0.5 * (A[0] + B[0]);
                                      P[1] = 0.5 * (A[1] + B[1]);
                                  } else {
                                      q(i - 1, A);
                                      P[0] = A[0];
                                      P[1] = A[1];
                                  }
                                  P[2] = j / 3.0;
                              }));
    // The form is set from the geometry before formu is read; 1 or more counts as closed. The
    // boundary curve sampled next has to report itself closed too.
    nux_set_formuv(tube.s);
    EXPECT_GE(tube->formu, 1);
    NUX_SPLINE *c0 = nux_srf_samp_bnd_crv(tube.s, 0);
    ASSERT_NE(c0, nullptr);
    EXPECT_GE(nux_get_form_bs(c0), 1);
    nux_delete(&c0);
    NUX_SURFACE *out = nullptr;
    ASSERT_EQ(nux_srf_lsq_refit_to_surface_skn(tube.s, 1e-3, 0, 0, &out), 0);
    HeldSrf res(out);
    for (int j = 0; j <= 4; ++j) {
        const double v = j / 4.0;
        double A[3], B[3], NA[3], NB[3];
        nux_eval2_0normal(*out->node0->u, v, out, 1, A, NA);
        nux_eval2_0normal(*out->noden->u, v, out, 1, B, NB);
        EXPECT_LT(std::hypot(A[0] - B[0], A[1] - B[1], A[2] - B[2]), 2e-3) << j;
        // For unit normals the dot product is the cosine of the angle between them, so the two
        // sides of the seam may differ by less than 0.02 radians, a little over one degree.
        EXPECT_GT(NA[0] * NB[0] + NA[1] * NB[1] + NA[2] * NB[2], std::cos(0.02)) << j;
    }
    EXPECT_LT(ffbrt_dev(out, tube.s), 2e-3);
}

} // namespace
