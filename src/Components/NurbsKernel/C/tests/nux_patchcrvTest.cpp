// Curves out of patches: boundary Beziers, power iso-curves, the parameter
// rectangle's edges and de Boor on dense point arrays.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/patches/nux_patchcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfbez.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

// A bicubic Bezier patch over [1, 3] x [2, 5]; rational (plain weights)
// when rat is set.
NUX_SURFACE *patchcrv_patch(int rat)
{
    // The end knots are repeated three times, as often as the degree, and not four. The callback
    // supplies plain coordinates and a separate weight, here from 1 at the first corner to 3.7 at
    // the last; the nodes hold the coordinates multiplied by it.
    return grid_surface(3, 3, 1, 1, 3, {1, 1, 1, 3, 3, 3}, {2, 2, 2, 5, 5, 5}, rat, [rat](int i, int j, double *P) {
        P[0] = i + 0.1 * j;
        P[1] = j - 0.2 * i * i;
        P[2] = std::cos(i + 2.0 * j);
        if (rat)
            P[3] = 1.0 + 0.3 * i + 0.2 * j * j;
    });
}

// Compares the curve with the patch at seven parameters, both ends included. With at_u set, u
// stays at fixed and the curve's parameter is v; otherwise the roles are swapped. The curve must
// therefore share the parameter of the patch and not only its shape.
void patchcrv_expect_on(NUX_SPLINE *c, NUX_SURFACE *s, bool at_u, double fixed, double lo, double hi)
{
    for (int k = 0; k <= 6; ++k) {
        const double t = lo + (hi - lo) * k / 6.0;
        // Room for a fourth value in the curve point; only the three coordinates are compared.
        double A[4], B[3];
        ASSERT_GE(nux_eval1_0(t, c, A), 0);
        nux_eval_srf_0(at_u ? fixed : t, at_u ? t : fixed, s, B);
        for (int d = 0; d < 3; ++d)
            EXPECT_NEAR(A[d], B[d], 1e-12) << t;
    }
}

} // namespace

// The curves taken from a patch are checked against direct evaluation of that patch, mostly
// through patchcrv_expect_on, for plain and rational patches alike. Curves from the Bezier and
// power routines go back with nux_Bez_ret, while the edge lines of the parameter rectangle are
// deleted as ordinary objects.
class NuxPatchCrv : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxPatchCrv, BoundaryBeziersLieOnThePatchEdges)
{
    for (int rat : {0, 1}) {
        HeldSrf s(patchcrv_patch(rat));
        for (int which : {0, 1}) {
            // Here which picks the end of the u range, 0 for u = 1 and 1 for u = 3, and the curve
            // runs over v from 2 to 5.
            NUX_SPLINE *cu = nux_bs_Bez_ukn(which, s.s, nullptr);
            ASSERT_NE(cu, nullptr);
            EXPECT_EQ(*cu->node0->t, 2.0);
            EXPECT_EQ(*cu->noden->t, 5.0);
            patchcrv_expect_on(cu, s.s, true, which ? 3.0 : 1.0, 2.0, 5.0);
            NUX_SPLINE *cv = nux_bs_Bez_vkn(which, s.s, nullptr);
            ASSERT_NE(cv, nullptr);
            patchcrv_expect_on(cv, s.s, false, which ? 5.0 : 2.0, 1.0, 3.0);
            // A caller's Bezier is overwritten when it fits, refused otherwise.
            EXPECT_EQ(nux_bs_Bez_ukn(1 - which, s.s, cv), cv);
            patchcrv_expect_on(cv, s.s, true, which ? 1.0 : 3.0, 2.0, 5.0);
            NUX_SPLINE *wrong = nux_Bez_get(2, rat, 0, 3);
            // A refused Bezier still belongs to the caller, who returns it below.
            EXPECT_EQ(nux_bs_Bez_vkn(0, s.s, wrong), nullptr);
            nux_Bez_ret(&wrong);
            nux_Bez_ret(&cu);
            nux_Bez_ret(&cv);
        }
    }
    EXPECT_EQ(nux_bs_Bez_ukn(0, nullptr, nullptr), nullptr);
}

TEST_F(NuxPatchCrv, PowerIsoCurvesFollowThePatch)
{
    for (int rat : {0, 1}) {
        HeldSrf s(patchcrv_patch(rat));
        // The conversion is given a copy, which leaves the Bezier form intact as the reference for
        // the comparisons.
        NUX_SURFACE *pw = nux_srf_Bez_to_pow(nux_srf_copy(s.s, nullptr));
        ASSERT_NE(pw, nullptr);
        ASSERT_EQ(pw->stype, NUX_POWER);
        // Both ends of the range and one value between them; at the start the higher powers
        // vanish, at the end all of them contribute.
        for (double x : {1.0, 1.7, 3.0}) {
            NUX_SPLINE *cu = nux_bs_pow_u(x, pw, nullptr);
            ASSERT_NE(cu, nullptr);
            EXPECT_EQ(cu->ctype, NUX_POWER);
            EXPECT_EQ(cu->m, 3);
            patchcrv_expect_on(cu, s.s, true, x, 2.0, 5.0);
            if (x == 1.0) // the constant terms in u: the first column as it is
                for (int j = 0; j <= 3; ++j)
                    for (int d = 0; d < 3 + rat; ++d) {
                        // Nodes form a linked list, so the j-th one is reached by walking from the
                        // first.
                        NUX_CNODE *c = cu->node0;
                        for (int k = 0; k < j; ++k)
                            c = c->next;
                        // Exact equality, weight included when rational: at the start of the range
                        // nothing should be computed, only copied.
                        EXPECT_EQ(c->Pw[d], snode_at(pw, 0, j)->Pw[d]);
                    }
            nux_Bez_ret(&cu);
        }
        for (double y : {2.0, 4.1, 5.0}) {
            NUX_SPLINE *cv = nux_bs_pow_v(y, pw, nullptr);
            ASSERT_NE(cv, nullptr);
            patchcrv_expect_on(cv, s.s, false, y, 1.0, 3.0);
            nux_Bez_ret(&cv);
        }
        nux_delete(&pw);
    }
}

TEST_F(NuxPatchCrv, PowerIsoCurveOfAPatchRationalAcrossItOnly)
{
    // Weights vary in u only: the iso-curve at u = x is plain, its
    // coefficients divided by the weight polynomial at x.
    HeldSrf s(grid_surface(2, 1, 1, 1, 3, {0, 0, 1, 1}, {0, 1}, 1, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = i * j;
        P[3] = i == 1 ? 2.0 : 1.0;
    }));
    NUX_SURFACE *pw = nux_srf_Bez_to_pow(nux_srf_copy(s.s, nullptr));
    // Declares the weights constant along v, which holds for this patch since they depend on i
    // only. At u = 0.5 the weight is 0.25*1 + 0.5*2 + 0.25*1 = 1.5, and dividing by it gives a
    // curve without weights.
    pw->ratv = 0;
    NUX_SPLINE *c = nux_bs_pow_u(0.5, pw, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->rat, 0);
    patchcrv_expect_on(c, s.s, true, 0.5, 0.0, 1.0);
    nux_Bez_ret(&c);
    nux_delete(&pw);
}

TEST_F(NuxPatchCrv, ParameterRectangleEdges)
{
    HeldSrf s(patchcrv_patch(0));
    const struct {
        int e;
        // The edges go once round the rectangle, each starting where the previous one ended. The
        // parameter range is always increasing, so on edges 2 and 3 the coordinate falls while t
        // grows: on edge 2, t = 1 is at u = 3. Edge 7 repeats edge 3, the number being taken
        // modulo 4.
        double from[2], to[2], t0, t1;
    } cases[] = {
        {0, {1, 2}, {3, 2}, 1, 3},
        {1, {3, 2}, {3, 5}, 2, 5},
        {2, {3, 5}, {1, 5}, 1, 3},
        {3, {1, 5}, {1, 2}, 2, 5},
        {7, {1, 5}, {1, 2}, 2, 5},
    };
    for (const auto &c : cases) {
        NUX_SPLINE *l = nux_bs_srf_uv_e(s.s, c.e);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->dim, 2);
        EXPECT_EQ(l->m, 1);
        // A single curve is linked to itself, as a ring of one.
        EXPECT_EQ(l->next, l);
        EXPECT_NE(l->box, nullptr);
        EXPECT_EQ(*l->node0->t, c.t0) << c.e;
        EXPECT_EQ(*l->noden->t, c.t1) << c.e;
        double P[2];
        nux_eval1_0(c.t0, l, P);
        EXPECT_EQ(P[0], c.from[0]);
        EXPECT_EQ(P[1], c.from[1]);
        nux_eval1_0(c.t1, l, P);
        EXPECT_EQ(P[0], c.to[0]);
        EXPECT_EQ(P[1], c.to[1]);
        nux_delete(&l);
    }
    EXPECT_EQ(nux_bs_srf_uv_e(nullptr, 0), nullptr);
}

TEST_F(NuxPatchCrv, DeBoorOnLoadedRows)
{
    // A rational biquadratic of 3 x 1 spans: its bottom row is the v-min
    // boundary curve, evaluated span by span from loaded points.
    const std::vector<double> uk = {0, 0, 1, 2, 3, 3};
    HeldSrf s(grid_surface(2, 1, 3, 1, 3, uk, {0, 1}, 1, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j + 0.5 * i * i;
        P[2] = std::sin(1.0 + i);
        P[3] = 1.0 + 0.25 * i;
    }));
    for (double x : {0.0, 0.4, 1.0, 1.5, 2.9}) {
        // Spans are closed on the left: x = 1 belongs to span 1, not to span 0.
        const int span = x < 1 ? 0 : (x < 2 ? 1 : 2);
        double P[3 * NUX_PATCH_STRIDE], out[4], S[3];
        ASSERT_EQ(nux_ld_uv_coef(2, snode_at(s.s, span, 0), 1, 1, 1, P, 3), 0);
        // Multiplicity of x as an interior knot, 1 at x = 1 and 0 elsewhere in this list; the
        // start of the domain is passed as 0.
        const int s_mult = x == std::floor(x) && x > 0 ? 1 : 0;
        // The knot pointer must address the left end of the span. The doubled first knot accounts
        // for the + 1: span 0 starts at uk[1] = 0 and span 1 at uk[2] = 1.
        ASSERT_EQ(nux_eval_sp_ary(x, s_mult, uk.data() + 1 + span, P, 2, 1, out, 3), 0);
        nux_eval_srf_0(x, 0.0, s.s, S);
        for (int d = 0; d < 3; ++d)
            EXPECT_NEAR(out[d], S[d], 1e-12) << x;
    }
    // Backwards loading reverses the blocks; s = k leaves the first point.
    double P[3 * NUX_PATCH_STRIDE], out[4];
    ASSERT_EQ(nux_ld_uv_coef(2, s->node0, 0, 1, 1, P, 3), 0);
    EXPECT_EQ(P[2 * NUX_PATCH_STRIDE + 0], 0.0);
    EXPECT_EQ(P[0], 2.0 * 1.5); // homogeneous: x times its weight
    EXPECT_EQ(P[3], 1.5);
    // With multiplicity equal to the degree no interpolation step is left and block 0 is the
    // answer. Its stored x of 3 is divided by the weight 1.5 to give 2, while the weight itself is
    // still returned in out[3].
    ASSERT_EQ(nux_eval_sp_ary(0.5, 2, uk.data() + 1, P, 2, 1, out, 3), 0);
    EXPECT_EQ(out[0], 2.0);
    EXPECT_EQ(out[3], 1.5);
    // Points that do not fit the 4-double blocks are refused.
    EXPECT_EQ(nux_ld_uv_coef(2, s->node0, 1, 1, 1, P, 4), -1);
    EXPECT_EQ(nux_eval_sp_ary(0.5, 0, uk.data() + 1, P, 2, 1, out, 4), -1);
    EXPECT_EQ(nux_ld_uv_coef(9, s->node0, 1, 1, 1, P, 3), -1); // the row is shorter
}
