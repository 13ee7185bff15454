// Special span pairs (segments and circular arcs), tangential increments
// and plane sides of control polygons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/intersect/nux_plysp.h"
#include "nux_splineTestUtil.h"

namespace {

struct PlySpecial : ::testing::Test {
    void SetUp() override { nux_init(); }
};

std::vector<std::pair<double, double>> ps_ring(NUX_CCXD_EPS *h)
{
    std::vector<std::pair<double, double>> out;
    if (NUX_CCXD_EPS *r = h)
        do {
            out.push_back({r->s, r->t});
            r = r->next;
        } while (r != h);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(PlySpecial, SegmentAgainstACubicBothWays)
{
    // The cubic crosses y = 0 twice; the segment covers x in [0, 4].
    nuxtest::Spline cub(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, {0, -1, 1, 2, 3, 2, 4, -1}, 2, false));
    nuxtest::Spline seg(nuxtest::make_spline(1, {10, 20}, {0, 0, 4, 0}, 2, false));
    int ka = 0, kb = 0;
    EXPECT_EQ(nux_q_Bez_Bez_spec(cub.get(), seg.get(), &ka, &kb), 1);
    EXPECT_EQ(kb, 1);
    NUX_CCXD_EPS *h1 = nullptr, *h2 = nullptr;
    int err = -1;
    ASSERT_EQ(nux_x_Bez_Bez_spec_eps_noend(cub.get(), seg.get(), ka, kb, 1e-6, &h1, &err), 1);
    EXPECT_EQ(err, 0);
    auto a = ps_ring(h1);
    ASSERT_EQ(a.size(), 2u);
    for (auto &p : a) {
        double P[2], Q[2];
        nux_eval_bs_0(p.first, cub.get(), P);
        nux_eval_bs_0(p.second, seg.get(), Q);
        EXPECT_NEAR(P[1], 0.0, 1e-9);
        EXPECT_NEAR(std::hypot(P[0] - Q[0], P[1] - Q[1]), 0.0, 1e-9);
        EXPECT_GE(p.second, 10.0);
        EXPECT_LE(p.second, 20.0);
    }
    // Exchanged roles: the same points with the parameters exchanged.
    ASSERT_EQ(nux_x_Bez_Bez_spec_eps_noend(seg.get(), cub.get(), kb, ka, 1e-6, &h2, &err), 1);
    auto b = ps_ring(h2);
    ASSERT_EQ(b.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        std::vector<std::pair<double, double>> swapped{{a[0].second, a[0].first}, {a[1].second, a[1].first}};
        std::sort(swapped.begin(), swapped.end());
        EXPECT_NEAR(b[i].first, swapped[i].first, 1e-9);
        EXPECT_NEAR(b[i].second, swapped[i].second, 1e-9);
    }
    nux_db_ccxdl_eps(&h1);
    nux_db_ccxdl_eps(&h2);
    // A short segment meeting only the cubic's line extension: nothing.
    nuxtest::Spline shrt(nuxtest::make_spline(1, {0, 1}, {1.5, 0, 2.5, 0}, 2, false));
    ASSERT_EQ(nux_x_Bez_Bez_spec_eps_noend(cub.get(), shrt.get(), 0, 1, 1e-6, &h1, &err), 1);
    EXPECT_EQ(h1, nullptr);
}

TEST_F(PlySpecial, ArcMeetsOnlyWithinItsRange)
{
    // A rational quarter of the unit circle (first quadrant) against the
    // segment y = 0.5 over x in [-2, 2]: the full circle meets it twice,
    // the arc once.
    const double h = std::sqrt(0.5);
    nuxtest::Spline arc(nuxtest::make_spline(2, {0, 0, 1, 1}, {1, 0, 1, 1, 1, h, 0, 1, 1}, 2, true));
    arc->ctype = 3;
    nuxtest::Spline seg(nuxtest::make_spline(1, {0, 1}, {-2, 0.5, 2, 0.5}, 2, false));
    NUX_CCXD_EPS *hd = nullptr;
    int err = -1;
    ASSERT_EQ(nux_x_Bez_Bez_spec_eps_noend(seg.get(), arc.get(), 0, 3, 1e-6, &hd, &err), 1);
    // Both spans are special; the segment rule comes first and finds the
    // arc's crossing at x = sqrt(3)/2.
    auto r = ps_ring(hd);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0].first, (std::sqrt(3.0) / 2 + 2) / 4, 1e-9);
    nux_db_ccxdl_eps(&hd);
    // A cubic crossing the circle inside and outside the arc.
    nuxtest::Spline cub(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, {-2, 0.5, -0.5, 0.5, 0.5, 0.5, 2, 0.5}, 2, false));
    NUX_PLY_XREC rec{1e-6, nullptr};
    EXPECT_EQ(nux_x_Bez_carc_eps_noend(cub.get(), arc.get(), &rec, 0), 0);
    auto c = ps_ring(rec.head);
    ASSERT_EQ(c.size(), 1u);
    double P[2];
    nux_eval_bs_0(c[0].first, cub.get(), P);
    EXPECT_NEAR(P[0], std::sqrt(3.0) / 2, 1e-8);
    nux_db_ccxdl_eps(&rec.head);
    EXPECT_EQ(nux_x_Bez_carc_eps_noend(cub.get(), seg.get(), &rec, 0), 2);
}

TEST_F(PlySpecial, PlaneSides)
{
    nuxtest::Spline s(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1, 2, 1, 3, 2}, 2, false));
    const double O[2] = {0, 0}, N[2] = {0, 1};
    EXPECT_EQ(nux_q_bs_pl(O, N, s.get(), -1), 1);  // the first point, on the plane, ignored
    EXPECT_EQ(nux_q_bs_pl(O, N, s.get(), 1), 0);   // the first point counted: touching
    EXPECT_EQ(nux_q_bs_pl(O, N, s.get(), 0), -2);  // none examined
    const double O2[2] = {0, 1.5};
    EXPECT_EQ(nux_q_bs_pl(O2, N, s.get(), -1), 0); // straddling
    const double O3[2] = {0, 5};
    EXPECT_EQ(nux_q_bs_pl(O3, N, s.get(), 1), -1);
}

TEST_F(PlySpecial, TangentialIncrements)
{
    // y = x^2 + 0.01 at x = 0.2 and y = 0 at x = 0.2, both by x: the
    // closest approach is at x = 0.
    double P[3] = {0.2, 0.05, 0}, P1[3] = {1, 0.4, 0}, P2[3] = {0, 2, 0}, P3[3] = {0, 0, 0};
    double Q[3] = {0.2, 0, 0}, Q1[3] = {1, 0, 0}, Q2[3] = {0, 0, 0}, Q3[3] = {0, 0, 0};
    NUX_CPOINT a[4], b[4];
    nux_set_cp3(&a[0], &a[1], &a[2], &a[3], P, P1, P2, P3);
    nux_set_cp3(&b[0], &b[1], &b[2], &b[3], Q, Q1, Q2, Q3);
    double ip = 0, iq = 0;
    int err = -1;
    nux_md_inc_cxc(&a[0], &b[0], 2, 3, -1.0, 1.0, &ip, &iq, &err);
    EXPECT_EQ(err, 0);
    EXPECT_LT(std::fabs(0.2 + ip), 0.05);
    EXPECT_LT(std::fabs(0.2 + iq), 0.05);
    // Coincident points: no movement, no error.
    nux_md_inc_cxc(&b[0], &b[0], 2, 3, -1.0, 1.0, &ip, &iq, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ip, 0.0);
    EXPECT_EQ(iq, 0.0);
    // A vanishing tangent.
    double Z[3] = {0, 0, 0};
    NUX_CPOINT c[4];
    nux_set_cp3(&c[0], &c[1], &c[2], &c[3], P, Z, P2, P3);
    nux_md_inc_cxc(&c[0], &b[0], 2, 3, -1.0, 1.0, &ip, &iq, &err);
    EXPECT_EQ(err, 1);
}

} // namespace
