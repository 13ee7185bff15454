// Skinning through compatible curves: ruled and cubic column
// interpolation, common knots, natural ends, poles, the least-squares
// variant and the point-row front ends.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfskin.h"
#include "nux_srfTestUtil.h"

using nuxtest::HeldSrf;

namespace {

// A ring of curves owned by the test.
struct SrfskinRing {
    std::vector<NUX_SPLINE *> c;
    void add(NUX_SPLINE *s)
    {
        // The assertion returns from add alone, so a null curve is recorded as a failure and never
        // linked.
        ASSERT_NE(s, nullptr);
        if (!c.empty()) {
            // The new curve goes between the last and the first, which keeps the ring closed after
            // each call. With one curve present both are the same, and the two end up pointing at
            // each other.
            s->prev = c.back();
            c.back()->next = s;
            s->next = c.front();
            c.front()->prev = s;
        } else {
            s->next = s->prev = s;
        }
        c.push_back(s);
    }
    ~SrfskinRing()
    {
        for (NUX_SPLINE *s : c) {
            // The links are cut first, so each curve is deleted as a single one with no pointers
            // to curves that are already gone.
            s->next = s->prev = nullptr;
            nux_delete(&s);
        }
    }
    // Curves are skinned in the order they were added, starting here; the ring must not be empty.
    NUX_SPLINE *first() const { return c.front(); }
    int n() const { return (int)c.size(); }
};

// Quadratic on [0, 2] (two spans) through a wavy row at height z.
NUX_SPLINE *srfskin_row(double z, double wave, double shift = 0.0)
{
    // Each row has four control points with x = i + shift. Degree, spans and range are the same
    // for every row, which makes the rows compatible; only the shape varies with z, wave and
    // shift.
    return nuxtest::clamped(2, 2, 3, 0.0, 2.0, [=](int i, int c) {
        const double P[3] = {i + shift, wave * std::sin(1.0 + i + z), z};
        return P[c];
    });
}

std::vector<double> srfskin_at(NUX_SURFACE *s, double u, double v)
{
    std::vector<double> P(3);
    // A fatal assertion cannot be used in a function that returns a value, so a failed evaluation
    // is recorded and the caller goes on with whatever P holds.
    EXPECT_GE(nux_eval2_0(u, v, s, P.data()), 0);
    return P;
}

std::vector<double> srfskin_on(NUX_SPLINE *c, double t)
{
    std::vector<double> P(3);
    EXPECT_GE(nux_eval1_0(t, c, P.data()), 0);
    return P;
}

// v breakpoints of a surface (distinct).
std::vector<double> srfskin_vknots(const NUX_SURFACE *s)
{
    std::vector<double> k;
    // Walks up the nodes from the first one and keeps a value only if it is larger than the last,
    // so repeated knots count once.
    for (const NUX_SNODE *n = s->node0; n; n = n->vnext)
        if (k.empty() || *n->v > k.back())
            k.push_back(*n->v);
    return k;
}

} // namespace

class NuxSrfSkin : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfSkin, LinearSkinHasTheCurvesAsRows)
{
    SrfskinRing r;
    r.add(srfskin_row(0, 0.3));
    r.add(srfskin_row(1, 0.5));
    r.add(srfskin_row(3, 0.1));
    HeldSrf s(nux_srf_lin_cmp_bs(3, r.first()));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(s->mv, 1);
    EXPECT_EQ(s->nv, 2);
    EXPECT_EQ(s->stype, 8);
    // The curves are unevenly spaced in z, so their v values are read from the surface rather than
    // assumed. Breakpoint k belongs to curve k.
    const auto vk = srfskin_vknots(s.s);
    ASSERT_EQ(vk.size(), 3u);
    for (int k = 0; k < 3; ++k)
        for (double u : {0.0, 0.7, 2.0})
            EXPECT_LT(nux_v_dist(srfskin_at(s.s, u, vk[(size_t)k]).data(),
                                 srfskin_on(r.c[(size_t)k], u).data(), 3),
                      1e-12);
    // A single curve spans no surface and is refused.
    EXPECT_EQ(nux_srf_lin_cmp_bs(1, r.first()), nullptr);
}

TEST_F(NuxSrfSkin, TwoCurvesGiveTheRuledSurfaceCubicInV)
{
    SrfskinRing r;
    r.add(srfskin_row(0, 0.3));
    r.add(srfskin_row(2, -0.4, 0.5));
    // Two curves leave only the straight line between them, so both end codes must give the same
    // surface although it has degree 3 in v.
    for (int code : {0, 1}) {
        int st = -1;
        HeldSrf s(nux_srf_cub_cmp_bs(2, r.first(), 0.01, nullptr, nullptr, code, code, &st));
        ASSERT_NE(s.s, nullptr);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(s->mv, 3);
        // srf_domain fills d with u min, v min, u max, v max.
        double d[4];
        nuxtest::srf_domain(s.s, d);
        for (double u : {0.0, 0.6, 1.3, 2.0}) {
            const auto A = srfskin_on(r.c[0], u), B = srfskin_on(r.c[1], u);
            for (double f : {0.0, 0.25, 0.5, 1.0}) {
                // f is a fraction of the v range, so this also checks that v runs at constant
                // speed. At u = 0 and f = 0.25, x is 0.25 * 0.5 = 0.125 and z is 0.5.
                const auto P = srfskin_at(s.s, u, d[1] + f * (d[3] - d[1]));
                // on the straight line from A to B, at fraction f
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(P[(size_t)c], A[(size_t)c] + f * (B[(size_t)c] - A[(size_t)c]), 1e-12);
            }
        }
    }
}

TEST_F(NuxSrfSkin, StackedCirclesGiveTheCylinder)
{
    SrfskinRing r;
    double N[3] = {0, 0, 1};
    for (int k = 0; k < 3; ++k) {
        const double C[3] = {0, 0, (double)k};
        int err = 0;
        r.add(nux_bs_cir_CrN(C, 1.0, N, 3, &err));
    }
    // The circles must be rational, or the test would not show that weights are carried through
    // the skin.
    ASSERT_NE(r.first()->rat, 0);
    int st = -1;
    HeldSrf s(nux_srf_cub_cmp_bs(3, r.first(), 0.001, nullptr, nullptr, 1, 1, &st));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(st, 0);
    double d[4];
    nuxtest::srf_domain(s.s, d);
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 6; ++j) {
            // Six steps in v put samples between the circles as well as on them: j = 1 gives
            // height 1/3, j = 3 the middle circle at height 1. The circles are evenly spaced, so
            // the height is linear in v.
            const auto P = srfskin_at(s.s, d[0] + (d[2] - d[0]) * i / 10, d[1] + (d[3] - d[1]) * j / 6);
            EXPECT_NEAR(std::hypot(P[0], P[1]), 1.0, 1e-12);
            EXPECT_NEAR(P[2], 2.0 * j / 6, 1e-12);
        }
}

TEST_F(NuxSrfSkin, CurvesSharingTheirStartGiveAPoleEdge)
{
    SrfskinRing r;
    for (int k = 0; k < 4; ++k)
        r.add(nuxtest::clamped(2, 2, 3, 0.0, 2.0, [=](int i, int c) {
            // For i = 0 every coordinate is zero, so the four curves start at the origin. Their
            // last points fan out by 0.5 rad and rise by 0.6 from one curve to the next.
            const double a = 0.5 * k;
            const double P[3] = {i * std::cos(a), i * std::sin(a), 0.2 * i * k};
            return P[c];
        }));
    int st = -1;
    HeldSrf s(nux_srf_cub_cmp_bs(4, r.first(), 0.01, nullptr, nullptr, 1, 1, &st));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(s->poleu == 1 || s->poleu == 3);
    double d[4];
    nuxtest::srf_domain(s.s, d);
    // The columns at u min interpolate nothing but zeros, so the edge has to stay at the origin
    // between the curves too, which allows a bound as tight as 1e-14.
    for (double v : {d[1], 0.5 * (d[1] + d[3]), d[3]})
        EXPECT_LT(nux_v_len(srfskin_at(s.s, d[0], v).data(), 3), 1e-14);
}

TEST_F(NuxSrfSkin, WithoutToleranceTheSkinPassesTheCurvesOnAveragedKnots)
{
    SrfskinRing r;
    const double z[5] = {0, 0.3, 1.5, 1.8, 4.0};
    for (double h : z)
        r.add(srfskin_row(h, 0.4 + 0.2 * h));
    for (int uniform : {0, 1}) {
        int st = -1;
        // Tolerance 0 adds no knots: five curves give four spans, with one breakpoint per curve.
        // The uniform flag replaces the averaged spacing by the integers 0 to 4.
        HeldSrf s(nux_srf_cub_cmp_bs_knots(5, r.first(), 0.0, nullptr, nullptr, 1, 1, uniform, &st));
        ASSERT_NE(s.s, nullptr);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(s->nv, 4);
        const auto vk = srfskin_vknots(s.s);
        ASSERT_EQ(vk.size(), 5u);
        if (uniform) {
            EXPECT_EQ(vk, (std::vector<double>{0, 1, 2, 3, 4}));
        }
        for (int k = 0; k < 5; ++k)
            for (double u : {0.0, 0.9, 2.0})
                EXPECT_LT(nux_v_dist(srfskin_at(s.s, u, vk[(size_t)k]).data(),
                                     srfskin_on(r.c[(size_t)k], u).data(), 3),
                          1e-10);
    }
}

TEST_F(NuxSrfSkin, RefinementKeepsColumnsNearTheirOwnInterpolants)
{
    // uneven spacing makes the averaged knots a poor fit for some columns
    SrfskinRing r;
    const double z[5] = {0, 0.1, 2.5, 2.6, 6.0};
    for (int k = 0; k < 5; ++k)
        r.add(nuxtest::clamped(2, 2, 3, 0.0, 2.0, [&, k](int i, int c) {
            // Control point 2 moves by 3 z in x as well, from x = 2 on the first curve to x = 20
            // on the last. Its column is therefore spaced differently from the others, and one
            // averaged knot vector cannot suit them all.
            const double P[3] = {(double)i + (i == 2 ? 3 * z[k] : 0.0), std::sin(z[k] + i), z[k]};
            return P[c];
        }));
    int st0 = -1, st1 = -1;
    HeldSrf coarse(nux_srf_cub_cmp_bs(5, r.first(), 0.0, nullptr, nullptr, 1, 1, &st0));
    HeldSrf fine(nux_srf_cub_cmp_bs(5, r.first(), 0.001, nullptr, nullptr, 1, 1, &st1));
    ASSERT_NE(coarse.s, nullptr);
    ASSERT_NE(fine.s, nullptr);
    EXPECT_EQ(st0, 0);
    EXPECT_EQ(st1, 0);
    EXPECT_EQ(coarse->nv, 4);
    // The tolerance makes the skin add knots beyond the one span per gap that the coarse skin has.
    EXPECT_GT(fine->nv, 4);
    // both still pass through the first and the last curve
    double d[4];
    nuxtest::srf_domain(fine.s, d);
    for (double u : {0.0, 1.0, 2.0}) {
        EXPECT_LT(nux_v_dist(srfskin_at(fine.s, u, d[1]).data(), srfskin_on(r.c[0], u).data(), 3), 1e-10);
        EXPECT_LT(nux_v_dist(srfskin_at(fine.s, u, d[3]).data(), srfskin_on(r.c[4], u).data(), 3), 1e-10);
    }
}

TEST_F(NuxSrfSkin, NaturalEndsHaveNoSecondDerivativeAcross)
{
    SrfskinRing r;
    for (double h : {0.0, 1.0, 2.5, 3.0})
        r.add(srfskin_row(h, 0.7));
    int st = -1;
    // End code 3 asks for natural ends, given separately for the first and the last curve.
    HeldSrf s(nux_srf_cub_cmp_bs(4, r.first(), 0.0, nullptr, nullptr, 3, 3, &st));
    ASSERT_NE(s.s, nullptr);
    double d[4];
    nuxtest::srf_domain(s.s, d);
    for (double v : {d[1], d[3]}) {
        double P[3], Pu[3], Pv[3], Puu[3], Puv[3], Pvv[3];
        ASSERT_GE(nux_eval2_2(0.8, v, s.s, P, Pu, Pv, Puu, Puv, Pvv), 0);
        EXPECT_LT(nux_v_len(Pvv, 3), 1e-9);
    }
}

TEST_F(NuxSrfSkin, LeastSquaresVariantFitsAllColumnsOnOneKnotVector)
{
    SrfskinRing r;
    for (double h : {0.0, 0.4, 1.5, 2.2, 3.0})
        r.add(srfskin_row(h, 0.5));
    int st = -1;
    // The fit is approximate, so the end curves are met within 1e-3 here, where the interpolating
    // skins are held to 1e-10.
    HeldSrf s(nux_srf_cub_cmp_bs_lsq(5, r.first(), 1e-4, nullptr, nullptr, 1, 1, 0, &st));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(s->mv, 3);
    double d[4];
    nuxtest::srf_domain(s.s, d);
    for (double u : {0.0, 1.1, 2.0}) {
        EXPECT_LT(nux_v_dist(srfskin_at(s.s, u, d[1]).data(), srfskin_on(r.c[0], u).data(), 3), 1e-3);
        EXPECT_LT(nux_v_dist(srfskin_at(s.s, u, d[3]).data(), srfskin_on(r.c[4], u).data(), 3), 1e-3);
    }
    // incompatible curves are refused
    SrfskinRing bad;
    bad.add(srfskin_row(0, 0.5));
    // Degree 3 against degree 2 makes the pair incompatible. st is set back to -1 below, so the
    // code 1 has to come from the refused call.
    bad.add(nuxtest::clamped(3, 2, 3, 0.0, 2.0, [](int i, int c) { return (double)(i + c); }));
    st = -1;
    EXPECT_EQ(nux_srf_cub_cmp_bs_lsq(2, bad.first(), 1e-4, nullptr, nullptr, 1, 1, 0, &st), nullptr);
    EXPECT_EQ(st, 1);
}

TEST_F(NuxSrfSkin, PointRowsAreFittedThenSkinned)
{
    NUX_SP_ARRAY *A = nux_bld_sp_ary(5, 4, 3);
    NUX_SRFPT *row = A->sp1;
    // vnext leads from one row to the next and unext along a row, so p walks the five points of
    // row j.
    for (int j = 0; j < 4; ++j, row = row->vnext) {
        NUX_SRFPT *p = row;
        for (int i = 0; i < 5; ++i, p = p->unext) {
            p->P[0] = i;
            p->P[1] = j;
            p->P[2] = 0.1 * i * j;
        }
    }
    int st = -1;
    HeldSrf s(nux_srf_bcub_intp(A, 0.0, nullptr, nullptr, 1, 1, nullptr, nullptr, 0.0, 1, 1, &st));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(s->mu, 3);
    EXPECT_EQ(s->mv, 3);
    // the bilinear data lie on z = 0.1 x y, which the bicubic reproduces
    double d[4];
    nuxtest::srf_domain(s.s, d);
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j) {
            // z is checked against the x and y of the same surface point, so the test does not
            // depend on how the parameters are spread.
            const auto P = srfskin_at(s.s, d[0] + (d[2] - d[0]) * i / 4, d[1] + (d[3] - d[1]) * j / 4);
            EXPECT_NEAR(P[2], 0.1 * P[0] * P[1], 1e-9);
        }
    nux_db_sp_ary(&A);
}

TEST_F(NuxSrfSkin, PointListsAreFittedThenSkinned)
{
    // The list starts empty and takes in the rows one by one. Only rows is freed at the end, which
    // covers the lists appended to it.
    NUX_CPL_LIST *rows = nux_bld_cpl_l(0, nullptr, nullptr);
    for (int j = 0; j < 4; ++j) {
        NUX_CP_LIST *l = nux_bld_cpl(nullptr, nullptr, 9, 3);
        NUX_CPOINT *p = l->cp1;
        for (int i = 0; i < 9; ++i, p = p->next) {
            p->P[0] = 0.5 * i;
            p->P[1] = j;
            p->P[2] = 0.2 * std::sin(0.5 * i + 0.3 * j);
        }
        nux_cpll_app_cpl(rows, l);
    }
    int st = -1;
    // Here the rows are fitted within 1e-4 instead of interpolated, so the test asks for success
    // and degree 3 and not for exact points.
    HeldSrf s(nux_srf_bcub_fit_pts(rows, 1e-4, nullptr, nullptr, 1, 1, 0.0, 1, 1, &st));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(s->mv, 3);
    nux_db_cpl_l(&rows);
}
