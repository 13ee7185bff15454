// Whole-surface operations that keep the point set: degree raising,
// reversal, transposition, reparametrisation, record exchange.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

class SurfaceParam : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// A wavy bicubic-ish net: z varies with both indices so every operation
// that moves a point shows.
void wavy(int i, int j, double *P)
{
    P[0] = i;
    P[1] = j;
    P[2] = std::sin(0.7 * i + 0.3 * j) + 0.1 * i * j;
}

void wavy_rat(int i, int j, double *P)
{
    wavy(i, j, P);
    // The weights cycle through 1, 1.25 and 1.5, so neighbours differ in both directions: (0, 0)
    // gets 1, (1, 0) gets 1.25 and (0, 1) gets 1.5. An operation that ignored the weights would
    // therefore change the shape.
    P[3] = 1.0 + 0.25 * ((i + 2 * j) % 3);
}

// Compares a at (u, v) with b at (su * u + du, sv * v + dv) and returns the largest difference in
// any single coordinate, not a distance. The defaults expect equal parameters.
double max_gap(NUX_SURFACE *a, NUX_SURFACE *b, double du, double dv, bool swapuv = false, double su = 1,
               double sv = 1)
{
    double lo[4], ua[2], va[2];
    // Only a's domain is read; the caller's scale and shift must carry it onto b's.
    nux_dom_def_srf(a, ua, va);
    (void)lo;
    double worst = 0.0;
    for (int p = 0; p <= 6; ++p)
        for (int q = 0; q <= 6; ++q) {
            const double u = ua[0] + (ua[1] - ua[0]) * p / 6.0, v = va[0] + (va[1] - va[0]) * q / 6.0;
            double A[4], B[4];
            nux_eval_srf_0(u, v, a, A);
            const double bu = su * u + du, bv = sv * v + dv;
            // For a transposed b, the image of v goes in as its first parameter.
            if (swapuv)
                nux_eval_srf_0(bv, bu, b, B);
            else
                nux_eval_srf_0(bu, bv, b, B);
            for (int k = 0; k < a->dim; ++k)
                worst = std::fmax(worst, std::fabs(A[k] - B[k]));
        }
    return worst;
}

int run_length(NUX_SNODE *n)
{
    int k = 1;
    // The comparison is between knot addresses, not values: nodes on a multiple knot share one
    // stored number. Equal values stored apart would count as separate runs.
    while (n->unext && n->unext->u == n->u) {
        ++k;
        n = n->unext;
    }
    return k;
}

} // namespace

TEST_F(SurfaceParam, RaisingABezierPatchInPlaceKeepsItsShape)
{
    HeldSrf s(grid_surface(3, 3, 1, 1, 3, {}, {}, 0, wavy));
    HeldSrf ref(nux_srf_copy(s.s, nullptr));
    // The second argument picks the direction, 0 for u and 1 for v, and the surface itself is
    // changed.
    ASSERT_EQ(nux_srf_deg_up(s.s, 0), 1);
    EXPECT_EQ(s->mu, 4);
    EXPECT_EQ(s->nu, 1);
    EXPECT_EQ(s->mv, 3);
    int cols = 0, rows = 0;
    for (NUX_SNODE *n = s->node0; n && n->Pw; n = n->unext)
        ++cols;
    for (NUX_SNODE *n = s->node0; n && n->Pw; n = n->vnext)
        ++rows;
    // Each direction has degree + spans points: 4 + 1 = 5 in u, and still 3 + 1 = 4 in v.
    EXPECT_EQ(cols, 5);
    EXPECT_EQ(rows, 4);
    EXPECT_LT(max_gap(ref.s, s.s, 0, 0), 1e-12);
}

TEST_F(SurfaceParam, GeneralRaiseDoublesInteriorKnotsAndLeavesTheInput)
{
    const std::vector<double> uk = {0, 0, 0, 1, 2.5, 4, 4, 4};
    HeldSrf s(grid_surface(3, 2, 3, 2, 3, uk, {}, 0, wavy));
    HeldSrf before(nux_srf_copy(s.s, nullptr));
    HeldSrf up(nux_srf_deg_up_u(s.s));
    ASSERT_TRUE(up.s);
    EXPECT_EQ(up->mu, 4);
    // Raising the degree must keep the continuity at each interior knot, so its multiplicity grows
    // by one and so does the span count: 3 + 2 = 5.
    EXPECT_EQ(up->nu, 5); // two interior knots, each now double
    EXPECT_LT(max_gap(s.s, up.s, 0, 0), 1e-12);
    NUX_SNODE *first = up->node0;
    // The leading repeats of the first knot hang before node0, so the walk must go back to the
    // start or the first run would come out short.
    while (first->uprev)
        first = first->uprev;
    std::vector<int> runs;
    for (NUX_SNODE *n = first; n; ) {
        const int k = run_length(n);
        runs.push_back(k);
        for (int i = 0; i < k; ++i)
            n = n->unext;
    }
    // The runs add up to 12 knots, which matches 2 * 4 + 5 - 1 for degree 4 with 5 spans.
    EXPECT_EQ(runs, (std::vector<int>{4, 2, 2, 4}));
    // Exactly zero, not merely small: the input must not have been touched.
    EXPECT_EQ(max_gap(before.s, s.s, 0, 0), 0.0);
    EXPECT_EQ(s->mu, 3);
}

TEST_F(SurfaceParam, RaiseInVAndBothDirectionsKeepShapeAndInput)
{
    HeldSrf s(grid_surface(2, 3, 2, 2, 3, {}, {}, 1, wavy_rat));
    HeldSrf before(nux_srf_copy(s.s, nullptr));
    HeldSrf v(nux_srf_deg_up_v(s.s));
    ASSERT_TRUE(v.s);
    EXPECT_EQ(v->mv, 4);
    EXPECT_EQ(v->mu, 2);
    EXPECT_EQ(v->ratu, 1);
    EXPECT_LT(max_gap(s.s, v.s, 0, 0), 1e-12);
    EXPECT_EQ(max_gap(before.s, s.s, 0, 0), 0.0);
    HeldSrf uv(nux_srf_deg_up_uv(s.s));
    ASSERT_TRUE(uv.s);
    EXPECT_EQ(uv->mu, 3);
    EXPECT_EQ(uv->mv, 4);
    EXPECT_LT(max_gap(s.s, uv.s, 0, 0), 1e-12);
}

TEST_F(SurfaceParam, HomogeneousPatchComesOutReal)
{
    HeldSrf s(grid_surface(2, 2, 1, 1, 3, {}, {}, 1, wavy_rat));
    // The reference is copied before the conversion, so it keeps the real coordinates and weights.
    HeldSrf ref(nux_srf_copy(s.s, nullptr));
    nux_srf_to_hom(s.s);
    ASSERT_EQ(s->ratu, -1);
    ASSERT_EQ(nux_srf_deg_up(s.s, 1), 1);
    // The mark -1 for homogeneous points must be gone afterwards, as the raise hands back real
    // points with weights.
    EXPECT_EQ(s->ratu, 1);
    EXPECT_EQ(s->ratv, 1);
    EXPECT_EQ(s->mv, 3);
    EXPECT_LT(max_gap(ref.s, s.s, 0, 0), 1e-12);
}

TEST_F(SurfaceParam, RaiseRefusesWhatItCannotHold)
{
    // Degree 32 is the highest result; four doubles per point at most.
    HeldSrf d31(grid_surface(31, 1, 1, 1, 3, {}, {}, 0, wavy));
    HeldSrf up(nux_srf_deg_up_u(d31.s));
    ASSERT_TRUE(up.s);
    EXPECT_EQ(up->mu, 32);
    // Raising 32 again would need degree 33, so nothing is built.
    EXPECT_EQ(nux_srf_deg_up_u(up.s), nullptr);
    // Four coordinates and a weight make five doubles per point, one over the limit. The building
    // call answers with null, the in-place one with 0.
    HeldSrf wide(grid_surface(2, 2, 1, 1, 4, {}, {}, 1, [](int i, int j, double *P) {
        P[0] = i, P[1] = j, P[2] = 0, P[3] = 1, P[4] = 1;
    }));
    EXPECT_EQ(nux_srf_deg_up_u(wide.s), nullptr);
    EXPECT_EQ(nux_srf_deg_up(wide.s, 0), 0);
    EXPECT_EQ(nux_srf_deg_up_u(nullptr), nullptr);
    EXPECT_EQ(nux_srf_deg_up(nullptr, 0), 0);
}

TEST_F(SurfaceParam, ReversalMirrorsKnotsPointsAndPoles)
{
    const std::vector<double> uk = {0, 0, 0, 1, 1, 3, 3, 3};
    HeldSrf s(grid_surface(3, 2, 3, 1, 3, uk, {}, 0, wavy));
    HeldSrf ref(nux_srf_copy(s.s, nullptr));
    s->poleu = 1;
    ASSERT_EQ(nux_srf_rev_dir_u(s.s), 1);
    double u[2], v[2];
    nux_dom_def_srf(s.s, u, v);
    // Reversal negates the parameter, so [0, 3] becomes [-3, 0] instead of being mapped back onto
    // [0, 3].
    EXPECT_EQ(u[0], -3.0);
    EXPECT_EQ(u[1], 0.0);
    // The pole mark moves with its end: 1 becomes 2 and a second reversal restores 1, while 3 maps
    // to itself.
    EXPECT_EQ(s->poleu, 2);
    EXPECT_LT(max_gap(ref.s, s.s, 0, 0, false, -1, 1), 1e-12);
    // The double knot at 1 is mirrored to a shared double at -1.
    NUX_SNODE *n = snode_at(s.s, 1, 0);
    EXPECT_EQ(*n->u, -1.0);
    // Addresses are compared here: both nodes of the double knot, and the next row as well, must
    // still use one stored value.
    EXPECT_TRUE(n->u == n->unext->u);
    EXPECT_TRUE(snode_at(s.s, 1, 1)->u == n->u);
    ASSERT_EQ(nux_srf_rev_dir_u(s.s), 1);
    EXPECT_EQ(s->poleu, 1);
    // Negating twice restores each number exactly, so no tolerance is needed.
    EXPECT_EQ(max_gap(ref.s, s.s, 0, 0), 0.0);
    s->polev = 3;
    nux_srf_rev_dir_v(s.s);
    EXPECT_EQ(s->polev, 3);
    EXPECT_LT(max_gap(ref.s, s.s, 0, 0, false, 1, -1), 1e-12);
    EXPECT_EQ(nux_srf_rev_dir_u(nullptr), 0);
}

TEST_F(SurfaceParam, TranspositionSwapsDirections)
{
    HeldSrf s(grid_surface(3, 2, 2, 3, 3, {}, {}, 0, wavy));
    HeldSrf ref(nux_srf_copy(s.s, nullptr));
    ASSERT_EQ(nux_srf_trns(s.s), 1);
    EXPECT_EQ(s->mu, 2);
    EXPECT_EQ(s->mv, 3);
    EXPECT_EQ(s->nu, 3);
    EXPECT_EQ(s->nv, 2);
    EXPECT_LT(max_gap(ref.s, s.s, 0, 0, true), 1e-14);
    nux_srf_trns(s.s);
    // Transposing twice must bring back the same surface without rounding.
    EXPECT_EQ(max_gap(ref.s, s.s, 0, 0), 0.0);
}

TEST_F(SurfaceParam, LinearReparametrisationMapsEveryKnotOnce)
{
    const std::vector<double> uk = {2, 2, 2, 3, 6, 6, 6};
    HeldSrf s(grid_surface(3, 1, 2, 1, 3, uk, {}, 0, wavy));
    HeldSrf ref(nux_srf_copy(s.s, nullptr));
    ASSERT_EQ(nux_srf_chv_lnu(s.s, 0.0, 1.0), 1);
    double u[2], v[2];
    nux_dom_def_srf(s.s, u, v);
    EXPECT_EQ(u[0], 0.0);
    EXPECT_EQ(u[1], 1.0);
    // The knot at 3 goes to (3 - 2) / (6 - 2) = 0.25. Nodes share stored knots, so mapping once
    // per node would apply the formula repeatedly; a second pass would give (0.25 - 2) / 4 =
    // -0.4375.
    EXPECT_DOUBLE_EQ(*snode_at(s.s, 1, 0)->u, 0.25);
    // The same map as scale and shift: 0.25 * u - 0.5 takes 2 to 0 and 6 to 1.
    EXPECT_LT(max_gap(ref.s, s.s, -0.5, 0, false, 0.25, 1), 1e-12);
    nux_srf_re_par_u(10.0, s.s);
    nux_dom_def_srf(s.s, u, v);
    // This call only shifts the start to 10; the length of 1 is kept.
    EXPECT_EQ(u[0], 10.0);
    EXPECT_EQ(u[1], 11.0);
    EXPECT_EQ(nux_srf_prm_ab(s.s, 1, 5.0, 7.0), 1);
    nux_dom_def_srf(s.s, u, v);
    EXPECT_EQ(v[0], 5.0);
    EXPECT_EQ(v[1], 7.0);
}

TEST_F(SurfaceParam, ZeroLengthDomainIsRefused)
{
    HeldSrf s(grid_surface(1, 1, 1, 1, 3, {0, 0}, {}, 0, wavy));
    // The map divides by the domain's length, which is 0 here, so the call refuses and leaves the
    // knots as they were.
    EXPECT_EQ(nux_srf_chv_lnu(s.s, 0.0, 1.0), 0);
    EXPECT_EQ(*s->node0->u, 0.0);
    EXPECT_EQ(nux_srf_chv_lnu(nullptr, 0.0, 1.0), 0);
}

TEST_F(SurfaceParam, TransferExchangesContents)
{
    HeldSrf a(grid_surface(3, 3, 1, 1, 3, {}, {}, 0, wavy));
    HeldSrf b(grid_surface(2, 2, 2, 2, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = 2 * i, P[1] = j, P[2] = i - j;
    }));
    // Copies taken before the exchange serve as references, since both originals are overwritten.
    HeldSrf a0(nux_srf_copy(a.s, nullptr)), b0(nux_srf_copy(b.s, nullptr));
    // The contents trade places while both records stay at their addresses, so each holder still
    // owns the record it began with.
    nux_srf_transfer(a.s, b.s);
    EXPECT_EQ(a->id, NUX_SURFACE_ID);
    EXPECT_EQ(a->mu, 2);
    EXPECT_EQ(b->mu, 3);
    EXPECT_EQ(max_gap(b0.s, a.s, 0, 0), 0.0);
    EXPECT_EQ(max_gap(a0.s, b.s, 0, 0), 0.0);
    double mn[3], mx[3];
    ASSERT_EQ(nux_box_get(a.s, mn, mx), 0);
    // The box must follow the contents: b's largest x is 2 * 3 = 6, while a's own points reached
    // only 3.
    EXPECT_EQ(mx[0], 6.0);
}
