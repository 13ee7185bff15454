// Adaptive bicubic approximation of surfaces given by functions, and the
// knot-driven cubic and bicubic interpolation under it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfadapt.h"
#include "nux_srfTestUtil.h"

using nuxtest::HeldSrf;

namespace {

// f(u, v) = (u, v, h(u, v)) with h and its partials from the data.
struct SrfadaptFn {
    // The partials are worked out by hand and must be the true derivatives of h, because
    // nux_srf_proc receives them as separate callbacks and srfadapt_gap compares only points.
    double (*h)(double, double);
    double (*hu)(double, double);
    double (*hv)(double, double);
    double (*huv)(double, double);
    // Returned by srfadapt_Puv alone. The other three callbacks return 0, so a nonzero value here
    // marks the twist as the one source of failure.
    int twist_status;
};

// The data pointer d must address a SrfadaptFn, since each callback casts it back unchecked.
// Carrying u and v as the first two coordinates makes a drift in parameters count as distance in
// srfadapt_gap, not just an error in height.
int srfadapt_P(double u, double v, void *d, double *out)
{
    out[0] = u;
    out[1] = v;
    out[2] = static_cast<SrfadaptFn *>(d)->h(u, v);
    return 0;
}
int srfadapt_Pu(double u, double v, void *d, double *out)
{
    out[0] = 1;
    out[1] = 0;
    out[2] = static_cast<SrfadaptFn *>(d)->hu(u, v);
    return 0;
}
int srfadapt_Pv(double u, double v, void *d, double *out)
{
    out[0] = 0;
    out[1] = 1;
    out[2] = static_cast<SrfadaptFn *>(d)->hv(u, v);
    return 0;
}
int srfadapt_Puv(double u, double v, void *d, double *out)
{
    // The coordinates u and v have no mixed partial, so only the height has a twist. The output is
    // written even when the status reports a failure.
    out[0] = out[1] = 0;
    out[2] = static_cast<SrfadaptFn *>(d)->huv(u, v);
    return static_cast<SrfadaptFn *>(d)->twist_status;
}

// One list entry with a single coordinate is built per value, then filled by walking next from
// cp1. The caller owns the list; SrfadaptLists frees it.
NUX_CP_LIST *srfadapt_list(const std::vector<double> &x)
{
    NUX_CP_LIST *l = nux_bld_cpl(nullptr, nullptr, (int)x.size(), 1);
    NUX_CPOINT *p = l->cp1;
    for (double v : x) {
        p->P[0] = v;
        p = p->next;
    }
    return l;
}

// Owns both knot lists and must outlive every nux_srf_proc call that reads them. One instance can
// serve several calls, as in the iteration test.
struct SrfadaptLists {
    NUX_CP_LIST *u, *v;
    SrfadaptLists(const std::vector<double> &a, const std::vector<double> &b)
        : u(srfadapt_list(a)), v(srfadapt_list(b))
    {
    }
    ~SrfadaptLists()
    {
        nux_db_cpl(&u);
        nux_db_cpl(&v);
    }
};

// Walks only the first row of nodes. A value is kept when it exceeds the last one kept, so a
// repeated knot counts once: 0, 0, 1, 1 gives {0, 1}.
std::vector<double> srfadapt_uknots(const NUX_SURFACE *s)
{
    std::vector<double> k;
    for (const NUX_SNODE *n = s->node0; n; n = n->unext)
        if (k.empty() || *n->u > k.back())
            k.push_back(*n->u);
    return k;
}

// Largest distance between surface and function over 21 by 21 parameter pairs, borders included. A
// failed evaluation is reported but does not stop the scan.
double srfadapt_gap(NUX_SURFACE *s, SrfadaptFn &f, double u0, double u1, double v0, double v1)
{
    double worst = 0;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j) {
            // Multiplying before dividing keeps the arithmetic in double and lands on the borders:
            // for u from 0 to 2.5, i = 20 gives 2.5 * 20 / 20 = 2.5.
            const double u = u0 + (u1 - u0) * i / 20, v = v0 + (v1 - v0) * j / 20;
            double P[3], Q[3];
            EXPECT_GE(nux_eval2_0(u, v, s, P), 0);
            srfadapt_P(u, v, &f, Q);
            worst = std::fmax(worst, nux_v_dist(P, Q, 3));
        }
    return worst;
}

} // namespace

class NuxSrfAdapt : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfAdapt, TwoPointsAndDerivativesGiveTheHermiteSegment)
{
    double pts[2][2] = {{0, 0}, {3, 1}};
    // b comes first because a stores its address as the next point; the link back can only be set
    // once a exists. Both points live on the stack, so only the spline is deleted at the end.
    NUX_CPOINT b{nullptr, nullptr, pts[1]}, a{&b, nullptr, pts[0]};
    b.prev = &a;
    const double D0[2] = {3, 3}, D1[2] = {3, -3};
    NUX_SPLINE *s = nullptr;
    int st = -1;
    // The second argument is null, and the checks below expect the segment to run over parameters
    // 0 to 1.
    EXPECT_EQ(nux_bs_cub_intp_kn(&s, nullptr, 2, &a, D0, D1, 2, &st), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(*s->node0->t, 0.0);
    EXPECT_EQ(*s->noden->t, 1.0);
    double P[2], D[2];
    nux_eval1_1(0.0, s, P, D);
    EXPECT_EQ(P[0], 0.0);
    EXPECT_NEAR(D[0], 3, 1e-12);
    EXPECT_NEAR(D[1], 3, 1e-12);
    nux_eval1_1(1.0, s, P, D);
    EXPECT_NEAR(P[0], 3, 1e-12);
    EXPECT_NEAR(D[1], -3, 1e-12);
    nux_eval1_0(0.5, s, P);
    // (P0 + P1)/2 + (D0 - D1)/8
    EXPECT_NEAR(P[0], 1.5, 1e-12);
    // With y values 0 and 1 and end slopes 3 and -3, the midpoint is (0 + 1)/2 + (3 + 3)/8 = 1.25.
    // In x the slopes are equal and cancel, which leaves 1.5.
    EXPECT_NEAR(P[1], 0.5 + 0.75, 1e-12);
    nux_delete(&s);
}

TEST_F(NuxSrfAdapt, ExactlyBicubicFunctionsStopAfterOneCheck)
{
    // No term exceeds degree 3 in u or in v, so a bicubic piece can reproduce the function on each
    // bispan and only rounding is left.
    SrfadaptFn f{[](double u, double v) { return u * u * v * v * v - u * v + 0.5 * u * u * u; },
                 [](double u, double v) { return 2 * u * v * v * v - v + 1.5 * u * u; },
                 [](double u, double v) { return 3 * u * u * v * v - u; },
                 [](double u, double v) { return 6 * u * v * v - 1; }, 0};
    SrfadaptLists k({0, 1, 2.5}, {-1, 0, 1});
    int it = -1, st = -1;
    HeldSrf s(nux_srf_proc(srfadapt_P, srfadapt_Pu, srfadapt_Pv, srfadapt_Puv, k.u, k.v, &f, 1e-9,
                           10, &it, &st));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(st, 0);
    // The accepting check itself is counted, so no refinement reads as 1, not 0. The unchanged
    // knots below confirm that no line was inserted.
    EXPECT_EQ(it, 1);
    EXPECT_EQ(srfadapt_uknots(s.s), (std::vector<double>{0, 1, 2.5}));
    EXPECT_LT(srfadapt_gap(s.s, f, 0, 2.5, -1, 1), 1e-10);
}

TEST_F(NuxSrfAdapt, IterationsAreBoundedAndToleranceIsMet)
{
    SrfadaptFn f{[](double u, double v) { return std::sin(3 * u) * std::cos(2 * v); },
                 [](double u, double v) { return 3 * std::cos(3 * u) * std::cos(2 * v); },
                 [](double u, double v) { return -2 * std::sin(3 * u) * std::sin(2 * v); },
                 [](double u, double v) { return -6 * std::cos(3 * u) * std::sin(2 * v); }, 0};
    SrfadaptLists k({0, 1}, {0, 1});
    // A tolerance of 1e-14 is out of reach in so few rounds, so the limit ends the loop: m = 0
    // reports 1 and m = 2 reports 3. A surface is still returned when the tolerance is missed.
    for (int m : {0, 1, 2}) {
        int it = -1, st = -1;
        HeldSrf s(nux_srf_proc(srfadapt_P, srfadapt_Pu, srfadapt_Pv, srfadapt_Puv, k.u, k.v, &f,
                               1e-14, m, &it, &st));
        ASSERT_NE(s.s, nullptr);
        EXPECT_EQ(it, m + 1) << m;
    }
    int it = -1, st = -1;
    HeldSrf s(nux_srf_proc(srfadapt_P, srfadapt_Pu, srfadapt_Pv, srfadapt_Puv, k.u, k.v, &f, 1e-5, 20,
                           &it, &st));
    ASSERT_NE(s.s, nullptr);
    // With a limit of 20 the count could reach 21, so a smaller value shows that the tolerance
    // ended the loop.
    EXPECT_LT(it, 21);
    // the check points meet the tolerance; between them the error is of
    // the same order
    EXPECT_LT(srfadapt_gap(s.s, f, 0, 1, 0, 1), 1e-4);
}

TEST_F(NuxSrfAdapt, RefinementStaysWhereTheFunctionDeviates)
{
    // The function falls from 1 at u = 0 to about 4.5e-5 at u = 0.25, so nearly all the bending
    // lies in the first of the four starting spans. It does not depend on v.
    SrfadaptFn f{[](double u, double) { return std::exp(-40 * u); },
                 [](double u, double) { return -40 * std::exp(-40 * u); },
                 [](double, double) { return 0.0; }, [](double, double) { return 0.0; }, 0};
    SrfadaptLists k({0, 0.25, 0.5, 0.75, 1}, {0, 1});
    int it = -1, st = -1;
    HeldSrf s(nux_srf_proc(srfadapt_P, srfadapt_Pu, srfadapt_Pv, srfadapt_Puv, k.u, k.v, &f, 1e-6,
                           20, &it, &st));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(st, 0);
    const auto uk = srfadapt_uknots(s.s);
    // Lines gather where the function bends: the spacing near u = 0 is far
    // finer than near u = 1.
    double near0 = 1, near1 = 1;
    // Writing i + 1 < size avoids the unsigned wrap that size - 1 would give for an empty list.
    for (size_t i = 0; i + 1 < uk.size(); ++i) {
        const double h = uk[i + 1] - uk[i];
        // A span counts for near0 only if it ends by 0.25, and for near1 only if it starts at 0.75
        // or later. If none qualified, near0 would stay 1 and the comparison below would fail.
        if (uk[i + 1] <= 0.25)
            near0 = std::fmin(near0, h);
        if (uk[i] >= 0.75)
            near1 = std::fmin(near1, h);
    }
    EXPECT_LT(8 * near0, near1);
    // 0.0625 is a quarter of the starting spacing 0.25, so a little refinement near u = 1 is
    // tolerated.
    EXPECT_GE(near1, 0.0625);
    EXPECT_LT(srfadapt_gap(s.s, f, 0, 1, 0, 1), 1e-5);
}

TEST_F(NuxSrfAdapt, AFailingTwistIsPassedOn)
{
    SrfadaptFn f{[](double, double) { return 0.0; }, [](double, double) { return 0.0; },
                 [](double, double) { return 0.0; }, [](double, double) { return 0.0; }, 7};
    SrfadaptLists k({0, 1}, {0, 1});
    int it = -1, st = -1;
    EXPECT_EQ(nux_srf_proc(srfadapt_P, srfadapt_Pu, srfadapt_Pv, srfadapt_Puv, k.u, k.v, &f, 1e-3,
                           5, &it, &st),
              nullptr);
    // The callback's own status 7 comes through unchanged, the result is null, and the count stays
    // 0 because no check was completed.
    EXPECT_EQ(st, 7);
    EXPECT_EQ(it, 0);
}
