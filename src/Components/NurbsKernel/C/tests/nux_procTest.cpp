// Procedural B-splines: exact evaluation, copies that outlive their
// owner, sampled boxes, zeros and plane sides.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/curves/nux_spanidx.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "nux_splineTestUtil.h"

using namespace nuxtest;

namespace {

int g_frees = 0;

// The exact curve: (t, t^2) with data scaling the second coordinate.
int parabola(double t, int nder, NUX_SPLINE *bs, double **out)
{
    const double a = *static_cast<double *>(nux_bs_get_prc(bs)->data);
    const double v[3][2] = {{t, a * t * t}, {1, 2 * a * t}, {0, 2 * a}};
    for (int k = 0; k <= nder; ++k)
        if (out[k])
            for (int i = 0; i < 2; ++i)
                out[k][i] = k < 3 ? v[k][i] : 0.0;
    return 0;
}

void free_data(NUX_PRC_BS *rec)
{
    ++g_frees;
    delete static_cast<double *>(rec->data);
}

NUX_SPLINE *procedural_line()
{
    NUX_SPLINE *bs = make_spline(1, {0, 0.5, 1}, {0, 0, 0.5, 0.5, 1, 1}, 2, false);
    NUX_PRC_BS *rec = nux_prc_bs_bld(bs, 1e-3, 1, nullptr, new double(1.0), parabola, free_data);
    nux_sub_str_add(&bs->sub_str, rec, NUX_SUB_STR_PRC_BS, (int)sizeof(NUX_PRC_BS), 1);
    return bs;
}

// A cubic of n uniform spans on [0, 1] whose net lies on y = 0 and whose
// definition is the parabola.
NUX_SPLINE *procedural_cubic(int n)
{
    std::vector<double> knots = {0.0, 0.0}, pts;
    for (int i = 0; i <= n; ++i)
        knots.push_back((double)i / n);
    knots.push_back(1.0);
    knots.push_back(1.0);
    for (int i = 0; i < n + 3; ++i) {
        pts.push_back((double)i / (n + 2));
        pts.push_back(0.0);
    }
    NUX_SPLINE *bs = make_spline(3, knots, pts, 2, false);
    if (!bs)
        return nullptr;
    NUX_PRC_BS *rec = nux_prc_bs_bld(bs, 1e-3, 1, nullptr, new double(1.0), parabola, free_data);
    nux_sub_str_add(&bs->sub_str, rec, NUX_SUB_STR_PRC_BS, (int)sizeof(NUX_PRC_BS), 1);
    return bs;
}

} // namespace

// Far jumps on a long procedural cubic, once it holds a span table, still
// evaluate the definition and not the net (which lies on y = 0).
TEST(ProceduralSplines, FarJumpsStayExact)
{
    Spline bs(procedural_cubic(40));
    ASSERT_TRUE(bs);
    Rng r(5);
    double P[2];
    for (int i = 0; i < 200; ++i) {
        const double t = r.uniform(0.0, 1.0);
        ASSERT_EQ(nux_eval1_0(t, bs.get(), P), 0);
        EXPECT_NEAR(P[1], t * t, 1e-15) << t;
    }
    EXPECT_EQ(nux_bs_has_spans(bs.get()), 1);
}

// A sorted sweep keeps t inside the cursor's span, where the entry calls
// the cubic engine itself: a procedural cubic must still answer its
// definition there, for points and derivatives, under every engine.
TEST(ProceduralSplines, SweepsInsideTheCursorSpanStayExact)
{
    Spline bs(procedural_cubic(8));
    ASSERT_TRUE(bs);
    const int was = nux_eval_span_wide(1);
    for (int wide : {0, 1, 2}) {
        SCOPED_TRACE(wide);
        nux_eval_span_wide(wide);
        bs->node = bs->node0;
        for (int i = 1; i < 400; ++i) {
            const double t = i / 400.0;
            double P[2], D1[2], D2[2];
            ASSERT_EQ(nux_eval1_0(t, bs.get(), P), 0) << t;
            EXPECT_NEAR(P[1], t * t, 1e-15) << t;
            ASSERT_EQ(nux_eval1_2(t, bs.get(), P, D1, D2), 0) << t;
            EXPECT_NEAR(D1[1], 2 * t, 1e-15) << t;
            EXPECT_NEAR(D2[1], 2.0, 1e-15) << t;
        }
    }
    nux_eval_span_wide(was);
}

TEST(ProceduralSplines, EvaluateExactlyAndPassThroughAtKnots)
{
    g_frees = 0;
    Spline bs(procedural_line());
    EXPECT_EQ(nux_q_bs_prc(bs.get()), 1);
    double P[2];
    nux_eval1_0(0.3, bs.get(), P);
    EXPECT_NEAR(P[1], 0.09, 1e-15);
    nux_bs_prc_lin(bs.get());
    EXPECT_NEAR(bs->node0->next->Pw[1], 0.25, 1e-15);
    bs.reset();
    EXPECT_EQ(g_frees, 1);
}

TEST(ProceduralSplines, CopiesOutliveTheirOwner)
{
    // Copies share the creator's data: it lives until the last record goes,
    // in either order, and is released exactly once.
    for (int owner_first : {1, 0}) {
        g_frees = 0;
        NUX_SPLINE *owner = procedural_line();
        NUX_SPLINE *bez = nux_Bez_get(1, 0, 0, 2);
        NUX_SPLINE *copy = nux_Bez_copy(owner, bez);
        ASSERT_EQ(copy, bez);
        NUX_SPLINE *second = make_spline(1, {0, 1}, {0, 0, 1, 1}, 2, false);
        ASSERT_EQ(nux_bs_copy_prc(owner, second, 0), 0);
        if (owner_first)
            nux_delete(&owner);
        else
            nux_delete(&second);
        EXPECT_EQ(g_frees, 0);
        double P[2];
        double *out[1] = {P};
        ASSERT_EQ(nux_eval_bs_prc(0.5, 0, copy, out), 0);
        EXPECT_NEAR(P[1], 0.25, 1e-15); // the shared data is still alive
        nux_delete(&copy);
        EXPECT_EQ(g_frees, 0);
        if (owner_first)
            nux_delete(&second);
        else
            nux_delete(&owner);
        EXPECT_EQ(g_frees, 1);
    }
    // A spline without a definition: copy refuses, evaluation says 2.
    Spline plain(make_spline(1, {0, 1}, {0, 0, 1, 1}, 2, false));
    Spline other(make_spline(1, {0, 1}, {0, 0, 1, 1}, 2, false));
    EXPECT_EQ(nux_bs_copy_prc(plain.get(), other.get(), 0), 1);
    double P[2];
    double *out[1] = {P};
    EXPECT_EQ(nux_eval_bs_prc(0.5, 0, plain.get(), out), 2);
}

TEST(ProceduralSplines, SampledBoxOfTheExactCurve)
{
    g_frees = 0;
    Spline bs(procedural_line());
    nux_mmbox *box = nux_box(bs.get());
    ASSERT_NE(box, nullptr);
    // The exact curve (t, t^2) on [0, 1]: the box is padded but tight.
    EXPECT_LE(box->min[1], 0.0);
    EXPECT_GE(box->max[1], 1.0);
    EXPECT_LE(box->max[1], 1.0 + 1e-3);
    EXPECT_GE(box->min[1], -1e-3);
}

TEST(ProceduralSplines, ZerosAndPlaneSides)
{
    g_frees = 0;
    Spline bs(procedural_line());
    auto f = [](NUX_SPLINE *s, double t, void *) {
        double P[2];
        nux_eval1_0(t, s, P);
        return P[1] - 0.36; // t^2 = 0.36 at t = 0.6
    };
    double z[10];
    int k = nux_bs_prc_zero(bs.get(), f, nullptr, 0.0, 1.0, 3, z);
    ASSERT_EQ(k, 1);
    EXPECT_NEAR(z[0], 0.6, 1e-7);
    // The plane y = 0.5 is crossed once; y = -0.1 lies below the whole curve.
    const double P0[2] = {0, 0.5}, N[2] = {0, 1};
    double x[5];
    EXPECT_EQ(nux_x_ipl_prc_bs(P0, N, bs.get(), x, 5), 1);
    EXPECT_EQ(nux_q_prc_bs_pl(P0, N, bs.get(), -1), 0);
    const double P1[2] = {0, -0.1};
    EXPECT_EQ(nux_q_prc_bs_pl(P1, N, bs.get(), -1), 1);
    // Touching the plane at its start only: the side when the start is
    // allowed, else 0.
    const double P2[2] = {0, 0.0};
    EXPECT_EQ(nux_q_prc_bs_pl(P2, N, bs.get(), -1), 1);
    EXPECT_EQ(nux_q_prc_bs_pl(P2, N, bs.get(), 1), 0);
}
