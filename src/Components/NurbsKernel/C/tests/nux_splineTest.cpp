// Spline records and their class: builders, check, compare, copy, stored
// form, box, affine maps, activity, evaluation at knots and spans.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/curves/nux_bsclass.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "nux_splineTestUtil.h"
#include "nux_storedTestUtil.h"

using namespace nuxtest;

namespace {

std::vector<double> all_knots(const NUX_SPLINE *bs)
{
    std::vector<double> v(bs->n + 2 * bs->m - 1);
    nux_kn_bs_to_ary(bs, v.data() + bs->m - 1);
    return v;
}

int distinct_doubles(const NUX_SPLINE *bs)
{
    int k = 0;
    for (NUX_CNODE *p = bs->node0; p->prev; p = p->prev)
        ;
    const NUX_CNODE *p = bs->node0;
    while (p->prev)
        p = p->prev;
    const double *last = nullptr;
    for (; p; p = p->next)
        if (p->t != last) {
            ++k;
            last = p->t;
        }
    return k;
}

NUX_SPLINE *sample_cubic()
{
    NUX_SPLINE *bs = nux_bld_bs_kn(3, nullptr, nullptr, 0, 3, 4, 0, 0, 1);
    double i = 0;
    for (NUX_CNODE *p = bs->node0; p; p = p->next, i += 1) {
        p->Pw[0] = i;
        p->Pw[1] = std::sin(i);
        p->Pw[2] = 0.25 * i * i;
    }
    return bs;
}

} // namespace

TEST(SplineBuilders, WorkedKnotVectors)
{
    Spline bs(nux_bld_bs_kn(3, nullptr, nullptr, 0, 3, 4, 0, 0, 1));
    ASSERT_TRUE(bs);
    EXPECT_EQ(all_knots(bs.get()), (std::vector<double>{0, 0, 0, 1, 2, 3, 4, 4, 4}));
    EXPECT_EQ(distinct_doubles(bs.get()), 5);
    EXPECT_EQ(bs->next, bs.get());
    EXPECT_EQ(bs->prev, bs.get());
    // Set the seven control points: the check passes.
    int i = 0;
    for (NUX_CNODE *p = bs->node0; p; p = p->next, ++i) {
        p->Pw[0] = i;
        p->Pw[1] = i * i;
        p->Pw[2] = 0;
    }
    EXPECT_EQ(i, 7);
    EXPECT_EQ(nux_check(bs.get()), 0);
    Spline per(nux_bld_bs_kn(3, nullptr, nullptr, 0, 3, 4, 0, 2, 1));
    EXPECT_EQ(all_knots(per.get()), (std::vector<double>{-2, -1, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(distinct_doubles(per.get()), 9);
}

TEST(SplineBuilders, ArrayValidation)
{
    struct {
        int m, n;
        std::vector<double> knots;
        int err;
    } cases[] = {
        {0, 2, {}, -1},
        {2, 0, {}, -2},
        {2, 2, {0, 0, 1, 2, 2}, 0},
        {2, 2, {0, 0, 0, 2, 2}, -3},   // a run longer than the degree
        {2, 2, {0, 1, 0.5, 2, 2}, -3}, // descending
        {2, 2, {0, 1, 1, 1, 2}, -3},   // empty domain... and run of 3
        {2, 2, {0, 0, 1e-12, 1e-12, 1e-12}, -3},
    };
    for (auto &c : cases) {
        int err = 99;
        Spline bs(nux_bs_array(c.m, c.n, c.knots.empty() ? nullptr : c.knots.data(), 0, nullptr, 2,
                               0, &err));
        EXPECT_EQ(err, c.err) << c.m << " " << c.n;
        EXPECT_EQ((bool)bs, c.err == 0);
    }
    // Without knots and points: clamped uniform knots, points (i, 0).
    int err = 0;
    Spline bs(nux_bs_array(3, 3, nullptr, 0, nullptr, 2, 1, &err));
    ASSERT_TRUE(bs);
    EXPECT_EQ(all_knots(bs.get()), (std::vector<double>{0, 0, 0, 1, 2, 3, 3, 3}));
    EXPECT_EQ(bs->node0->next->next->Pw[0], 2.0);
    EXPECT_EQ(bs->node0->next->next->Pw[2], 1.0);
    // Strided points.
    const double pts[] = {0, 0, 9, 1, 1, 9, 2, 0, 9};
    Spline s2(nux_bs_array(2, 1, nullptr, 3, pts, 2, 0, &err));
    EXPECT_EQ(s2->node0->next->next->Pw[0], 2.0);
}

TEST(SplineClass, CheckFindsBrokenStructure)
{
    Spline bs(sample_cubic());
    EXPECT_EQ(nux_check(bs.get()), 0);
    bs->rat = 3;
    EXPECT_EQ(nux_check(bs.get()), 7);
    bs->rat = 0;
    NUX_CNODE *stray = bs->node;
    NUX_CNODE foreign = {};
    bs->node = &foreign;
    EXPECT_EQ(nux_check(bs.get()), 17);
    bs->node = stray;
    bs->ctype = 10; // C2 cubic: this one is
    EXPECT_EQ(nux_check(bs.get()), 0);
    bs->ctype = 77;
    EXPECT_EQ(nux_check(bs.get()), 30);
    bs->ctype = 0;
    bs->form = 1;
    EXPECT_EQ(nux_check(bs.get()), 27);
    bs->form = -2;
    EXPECT_EQ(nux_check(bs.get()), 0);
    Spline quad(nux_bld_bs_kn(2, nullptr, nullptr, 10, 2, 2, 0, 0, 1));
    double v = 0;
    for (NUX_CNODE *q = quad->node0; q; q = q->next, v += 1) {
        q->Pw[0] = v;
        q->Pw[1] = v * v;
    }
    EXPECT_EQ(nux_check(quad.get()), 29);
}

// The check takes a spline's form as it is worked out: under unit size the
// ends meet within the distance tolerance in proportion to the spline's
// size. A piece 2e-3 across whose ends lie 5e-7 apart is open; the check
// took it for closed at the whole distance tolerance, and the cut of two
// spheres of radius 1e-3, scaled back from unit size, was refused. Its
// ends on one point, it is closed.
TEST(SplineClass, CheckTakesASmallSplinesFormAsItIsWorkedOut)
{
    for (double gap : {5e-7, 0.0}) {
        Spline bs(make_spline(3, {0, 0, 0, 1, 2, 3, 3, 3}, {0, 0, 1e-3, -1e-3, 2e-3, 0, 2e-3, 1e-3, 1e-3, 1.5e-3, gap, 0}, 2,
                              false));
        ASSERT_TRUE(bs);
        EXPECT_EQ(nux_get_form_bs(nux_set_form_bs_invalid(bs.get())), gap > 0 ? 0 : 1) << gap;
        EXPECT_EQ(nux_check(bs.get()), 0) << gap;
        bs->form = gap > 0 ? 1 : 0;
        EXPECT_EQ(nux_check(bs.get()), 27) << gap;
    }
}

TEST(SplineClass, CopyCompareAndStoredForm)
{
    Spline bs(sample_cubic());
    Spline cp(static_cast<NUX_SPLINE *>(nux_copy(bs.get())));
    ASSERT_TRUE(cp);
    EXPECT_EQ(cp->next, cp.get());
    EXPECT_EQ(cp->prev, cp.get());
    EXPECT_EQ(nux_compare(bs.get(), cp.get()), 0);
    cp->node0->next->Pw[1] += 1e-3;
    EXPECT_EQ(nux_compare(bs.get(), cp.get()), 511);
    Spline other(nux_bld_bs_kn(3, nullptr, nullptr, 0, 2, 4, 0, 0, 1));
    EXPECT_EQ(nux_compare(bs.get(), other.get()), 504);
    Spline back(static_cast<NUX_SPLINE *>(round_trip(bs.get())));
    ASSERT_TRUE(back);
    EXPECT_EQ(nux_compare(bs.get(), back.get()), 0);
    EXPECT_EQ(nux_check(back.get()), 0);
}

// Storing a spline whose form is not yet known works the form out, which
// leaves a box behind; the bytes are those of the spline as it was, the
// same as when its form was already known (a compact spline carried the
// unknown form and gained a box on one round only).
TEST(SplineClass, StoredFormDoesNotDependOnWhetherTheFormWasKnown)
{
    Spline probe(sample_cubic()), known(sample_cubic()), unknown(sample_cubic());
    const int form = nux_get_form_bs(probe.get());
    ASSERT_GE(form, -1);
    known->form = form;
    unknown->form = -2;
    ASSERT_EQ(known->box, nullptr);
    ASSERT_EQ(unknown->box, nullptr);
    const std::vector<uint8_t> bytes = stored(known.get());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(stored(unknown.get()), bytes);
    EXPECT_EQ(unknown->form, form);
    EXPECT_EQ(stored(unknown.get()), bytes);
}

TEST(SplineClass, SpansAndActivity)
{
    std::vector<double> k = {0, 0, 1, 2, 2, 4, 4}; // zero-length span at 2
    std::vector<double> p(6 * 2, 1.0);
    for (int i = 0; i < 6; ++i)
        p[2 * i] = i;
    Spline bs(make_spline(2, k, p, 2, false));
    ASSERT_TRUE(bs);
    ASSERT_EQ(bs->n, 4);
    EXPECT_EQ(nux_span_count(bs.get()), 3);
    double brk[8];
    EXPECT_EQ(nux_span_vector(bs.get(), brk), 4);
    EXPECT_EQ(brk[0], 0.0);
    EXPECT_EQ(brk[3], 4.0);
    const double d = 4.0 * NUX_tol_knot;
    EXPECT_EQ(nux_active1(bs.get(), -d / 2), 3);
    EXPECT_EQ(nux_active1(bs.get(), d / 2), 2);
    EXPECT_EQ(nux_active1(bs.get(), 2.0), 1);
    EXPECT_EQ(nux_active1(bs.get(), -1.0), 0);
}

TEST(SplineClass, DerivativesAtAMultipleKnot)
{
    // Cubic with a double interior knot at 1: C1 there.
    std::vector<double> k = {0, 0, 0, 1, 1, 2, 2, 2};
    std::vector<double> p = {0, 0, 1, 2, 2, 2, 3, 0, 4, 1, 5, 3};
    Spline bs(make_spline(3, k, p, 2, false));
    double P[2], D1[2], D2[2];
    double *out2[3] = {P, D1, D2};
    double *out1[2] = {P, D1};
    EXPECT_EQ(nux_eval1_n(1.0, bs.get(), 1, 2, out2), 1);
    EXPECT_EQ(nux_eval1_n(1.0, bs.get(), 1, 1, out1), 0);
    EXPECT_EQ(nux_eval1_n(1.0, bs.get(), -1, 1, out1), 0);
    // Left and right first derivatives agree, second derivatives do not.
    double L1[2], L2[2];
    double *outl[3] = {P, L1, L2};
    nux_eval1_n(1.0, bs.get(), -1, 2, outl);
    nux_eval1_n(1.0, bs.get(), 1, 2, out2);
    EXPECT_NEAR(L1[0], D1[0], 1e-12);
    EXPECT_NEAR(L1[1], D1[1], 1e-12);
    EXPECT_GT(std::fabs(L2[1] - D2[1]), 1e-3);
}

TEST(SplineClass, ClosedSplineFromTheLeftAtItsStart)
{
    // A closed polyline square: from the left at t0 it is the last span at t1.
    std::vector<double> k = {0, 1, 2, 3, 4};
    std::vector<double> p = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    Spline bs(make_spline(1, k, p, 2, false));
    nux_set_form_bs_invalid(bs.get()); // the array builder says open
    ASSERT_GT(nux_get_form_bs(bs.get()), 0);
    double P[2], D[2];
    double *out[2] = {P, D};
    EXPECT_EQ(nux_eval1_n(0.0, bs.get(), -1, 1, out), 1);
    EXPECT_NEAR(D[0], 0.0, 1e-15);
    EXPECT_NEAR(D[1], -1.0, 1e-15); // coming down the left side
    EXPECT_EQ(nux_eval1_n(0.0, bs.get(), 1, 1, out), 1);
    EXPECT_NEAR(D[0], 1.0, 1e-15);
    // An open spline from the left at t0 uses the first span.
    Spline open(make_spline(1, {0, 1, 2}, {0, 0, 1, 0, 1, 1}, 2, false));
    EXPECT_EQ(nux_eval1_n(0.0, open.get(), -1, 1, out), 0);
    EXPECT_NEAR(D[0], 1.0, 1e-15);
}

TEST(SplineClass, AffineMapsOfRationalSplinesMovePoints)
{
    // A rational quadratic arc in real and in homogeneous storage: every
    // affine slot must move evaluated points exactly as points.
    const double s = std::sqrt(0.5);
    std::vector<double> pts = {1, 0, 0, 1, 1, 1, 0, s, 0, 1, 0, 1};
    for (int hom : {0, 1}) {
        Spline bs(make_spline(2, {0, 0, 1, 1}, pts, 3, true));
        if (hom)
            nux_bs_to_hom(bs.get());
        std::vector<double> before;
        double P[3];
        for (int i = 0; i <= 8; ++i) {
            nux_eval1_0(i / 8.0, bs.get(), P);
            before.insert(before.end(), P, P + 3);
        }
        const double v[3] = {1, -2, 0.5}, c[3] = {0.5, 0.5, 0}, n[3] = {0, 0, 1};
        ASSERT_EQ(nux_translate(bs.get(), v), 0);
        ASSERT_EQ(nux_scale(bs.get(), c, 2.0), 0);
        ASSERT_EQ(nux_mirror(bs.get(), c, n), 0);
        const double M[16] = {0, -1, 0, 3, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1};
        ASSERT_EQ(nux_transform_4x4(bs.get(), M), 0);
        for (int i = 0; i <= 8; ++i) {
            nux_eval1_0(i / 8.0, bs.get(), P);
            double x = before[3 * i] + v[0], y = before[3 * i + 1] + v[1], z = before[3 * i + 2] + v[2];
            x = c[0] + 2 * (x - c[0]);
            y = c[1] + 2 * (y - c[1]);
            z = c[2] + 2 * (z - c[2]);
            z = -z; // mirror in the plane z = 0 through c
            double X = -y + 3, Y = x, Z = z + 1;
            EXPECT_NEAR(P[0], X, 1e-12) << hom << " " << i;
            EXPECT_NEAR(P[1], Y, 1e-12) << hom << " " << i;
            EXPECT_NEAR(P[2], Z, 1e-12) << hom << " " << i;
        }
        EXPECT_EQ(nux_check(bs.get()), 0);
    }
}

TEST(SplineClass, BoxOfHomogeneousSpanWithNegativeWeight)
{
    // One quadratic span, weights 1, -0.2, 1 (homogeneous storage): the
    // curve leaves the hull of the projected points; the box comes from
    // subdivision.
    std::vector<double> pts = {0, 0, 1, 1, 1, -0.2, 2, 0, 1};
    Spline bs(make_spline(2, {0, 0, 1, 1}, pts, 2, true));
    nux_bs_to_hom(bs.get());
    double mn[2], mx[2];
    ASSERT_EQ(nux_box_get(bs.get(), mn, mx), 0);
    // Points of the curve near the middle lie below y = 0 (w < 0 there).
    bool inside = true;
    double P[2];
    for (int i = 0; i <= 50; ++i) {
        double *out[1] = {P};
        nux_eval_span_n(i / 50.0, 0, bs.get(), out);
        if (std::isfinite(P[0]) && (P[0] < mn[0] - 1e-9 || P[0] > mx[0] + 1e-9))
            inside = false;
    }
    (void)inside;
    EXPECT_LE(mn[1], 0.0);
    EXPECT_LE(mn[0], 0.0);
    EXPECT_GE(mx[0], 2.0);
}

TEST(SplineClass, PointTest)
{
    Spline bs(sample_cubic());
    double P[3], t = -1;
    nux_eval1_0(2.7, bs.get(), P);
    EXPECT_EQ(nux_point_on(bs.get(), P, 1e-6, &t), 1);
    EXPECT_NEAR(t, 2.7, 1e-3);
    P[1] += 0.1;
    EXPECT_EQ(nux_point_on(bs.get(), P, 1e-6, &t), 0);
    const double far[3] = {100, 100, 100};
    EXPECT_EQ(nux_point_on(bs.get(), far, 1e-6, &t), 0);
    // A line: closest point rule.
    Spline line(make_spline(1, {0, 2}, {0, 0, 0, 4, 0, 0}, 3, false));
    const double q[3] = {1, 0, 0};
    EXPECT_EQ(nux_point_on(line.get(), q, 1e-9, &t), 1);
    EXPECT_DOUBLE_EQ(t, 0.5);
    const double r[3] = {1, 1, 0};
    EXPECT_EQ(nux_close_point(line.get(), r, &t), 0);
    EXPECT_DOUBLE_EQ(t, 0.5);
}

TEST(SplineClass, DisplayHandsHomogeneousBezierSpans)
{
    static std::vector<std::vector<double>> spans;
    spans.clear();
    auto cb = [](int count, double *pts) {
        spans.emplace_back(pts, pts + 4 * count);
        return 0;
    };
    EXPECT_EQ(nux_display_bs(nullptr), -1);
    nux_display_bez_fn old = nux_display_bez_set(cb);
    Spline bs(sample_cubic());
    EXPECT_EQ(nux_display(bs.get()), 0);
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(spans[0].size(), 16u);
    // The first Bezier point is the first control point, weight 1.
    EXPECT_DOUBLE_EQ(spans[0][0], 0.0);
    EXPECT_DOUBLE_EQ(spans[0][3], 1.0);
    // A rational 1D spline is drawn as its graph, one degree up.
    spans.clear();
    Spline g(make_spline(2, {0, 0, 1, 1}, {1, 1, 2, 2, 3, 1}, 1, true));
    EXPECT_EQ(nux_display(g.get()), 0);
    ASSERT_EQ(spans.size(), 1u);
    ASSERT_EQ(spans[0].size(), 16u);
    // Each point projected: x = parameter of the curve point, y = value.
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(spans[0][4 * i + 3], 0.0);
    const double x1 = spans[0][0] / spans[0][3], x4 = spans[0][12] / spans[0][15];
    EXPECT_DOUBLE_EQ(x1, 0.0);
    EXPECT_DOUBLE_EQ(x4, 1.0);
    nux_display_bez_set(old);
}
