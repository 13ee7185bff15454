// Edge strips: ruled and continued strips across an edge, their width and
// degree, merging, and the tabulated cylinder.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfext.h"
#include "NurbsKernel/C/surfaces/nux_srfstrip.h"
#include "nux_srfTestUtil.h"

using nuxtest::HeldSrf;

namespace {

// A bicubic of 2 x 1 spans on [0, 2] x [0, 1], not rational, with 5 x 4 control points. The tests
// rely on its upper u end being 2, so strips on edge 1 start at u = 2.
NUX_SURFACE *srfstrip_bicubic()
{
    return nuxtest::grid_surface(3, 3, 2, 1, 3, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 0, 1, 1, 1}, 0,
                                 [](int i, int j, double *P) {
                                     P[0] = i + 0.1 * j;
                                     P[1] = j;
                                     // The sine bends the net in both directions, so checks on
                                     // tangents and second derivatives across an edge are not met
                                     // trivially, as they would be on a plane.
                                     P[2] = 0.3 * std::sin(1.0 + i * 0.8 + 0.5 * j);
                                 });
}

// Evaluates once for the point and all derivatives up to second order, then returns the three
// coordinates picked by what: 0 the point, 1 the u derivative, 2 the v derivative, any other value
// the second u derivative.
std::vector<double> srfstrip_at(NUX_SURFACE *s, double u, double v, int what = 0)
{
    double P[3], Pu[3], Pv[3], Puu[3], Puv[3], Pvv[3];
    EXPECT_GE(nux_eval2_2(u, v, s, P, Pu, Pv, Puu, Puv, Pvv), 0);
    const double *r = what == 0 ? P : what == 1 ? Pu : what == 2 ? Pv : Puu;
    return std::vector<double>(r, r + 3);
}

double srfstrip_dist(const std::vector<double> &a, const std::vector<double> &b)
{
    return nux_v_dist(a.data(), b.data(), 3);
}

} // namespace

class NuxSrfStrip : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfStrip, LinearExtensionOfABilinearPatch)
{
    NUX_SURFACE *s = nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i, P[1] = j, P[2] = 0;
    });
    // Edge 1 is the upper u end, so an extension by 2 takes the domain from [0, 1] to [0, 3]. The
    // call gets the address of the pointer, which is why the holder takes s only afterwards.
    ASSERT_EQ(nux_srf_lin_ext_e(&s, 1, 2.0), 0);
    HeldSrf h(s);
    double d[4];
    nuxtest::srf_domain(s, d);
    EXPECT_NEAR(d[0], 0, 1e-15);
    EXPECT_NEAR(d[2], 3, 1e-15);
    for (double u : {0.0, 0.5, 1.0, 2.2, 3.0})
        for (double v : {0.0, 0.7, 1.0}) {
            const auto P = srfstrip_at(s, u, v);
            // The patch is the identity map (u, v, 0), and a linear extension must continue it: u
            // = 2.2 has to give x = 2.2.
            EXPECT_NEAR(P[0], u, 1e-12);
            EXPECT_NEAR(P[1], v, 1e-12);
            EXPECT_NEAR(P[2], 0, 1e-12);
        }
}

TEST_F(NuxSrfStrip, RuledStripsOnEveryEdge)
{
    // rows parallel copies: the direction is constant
    HeldSrf s(nuxtest::grid_surface(2, 1, 1, 1, 3, {0, 0, 1, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.5 * (i == 1);
    }));
    struct Case {
        int edge;
        double u, v; // a point of the far side of the strip
        // At u = 0.5 the quadratic weights are 1/4, 1/2, 1/4, so x = 0.5 * 1 + 0.25 * 2 = 1 and z
        // = 0.5 * 0.5 = 0.25. The rulings run in y at unit speed, so the strip on edge 0 covers v
        // in [-0.5, 0] and the one on edge 2 covers [1, 1.5].
        double x, y; // where it lies in the plane
    } cases[] = {{0, 0.5, -0.5, 1.0, -0.5}, {2, 0.5, 1.5, 1.0, 1.5}};
    for (const Case &c : cases) {
        HeldSrf st(nux_srf_edge_dir(s.s, c.edge, 0.5));
        ASSERT_NE(st.s, nullptr) << c.edge;
        const auto P = srfstrip_at(st.s, c.u, c.v);
        EXPECT_NEAR(P[0], c.x, 1e-12);
        EXPECT_NEAR(P[1], c.y, 1e-12);
        EXPECT_NEAR(P[2], 0.25, 1e-12);
    }
    // Edges 1 and 3 bound the u direction, so here the strip's width shows in its u range.
    for (int e : {1, 3}) {
        HeldSrf st(nux_srf_edge_dir(s.s, e, 0.5));
        ASSERT_NE(st.s, nullptr) << e;
        double d[4];
        nuxtest::srf_domain(st.s, d);
        EXPECT_NEAR(d[2] - d[0], 0.5, 1e-12);
    }
    // Valid edges are 0 to 3; the first number on either side gives null.
    EXPECT_EQ(nux_srf_edge_dir(s.s, 4, 0.5), nullptr);
    EXPECT_EQ(nux_srf_edge_dir(s.s, -1, 0.5), nullptr);
}

TEST_F(NuxSrfStrip, FullDegreeStripContinuesTheEdgeSpan)
{
    HeldSrf s(srfstrip_bicubic());
    HeldSrf ext(nux_srf_copy(s.s, nullptr));
    // The reference is a copy whose last u span is carried on to u = 3, so it holds the same
    // polynomial beyond the edge.
    ASSERT_EQ(nux_srf_xtd_u_right(ext.s, 3.0), 1);
    // Degree 5 exceeds the surface's 3 and is held to 3, so both requests must give the same
    // strip. With a width of 0 the strip runs over [2, 3].
    for (int deg : {3, 5}) {
        HeldSrf st(nux_srf_edge_strip(s.s, 1, deg, 0.0));
        ASSERT_NE(st.s, nullptr);
        EXPECT_EQ(st->mu, 3);
        double d[4];
        nuxtest::srf_domain(st.s, d);
        EXPECT_NEAR(d[0], 2.0, 1e-12);
        EXPECT_NEAR(d[2], 3.0, 1e-12);
        for (double u : {2.0, 2.4, 3.0})
            for (double v : {0.0, 0.5, 1.0})
                EXPECT_LT(srfstrip_dist(srfstrip_at(st.s, u, v), srfstrip_at(ext.s, u, v)), 1e-12);
    }
}

TEST_F(NuxSrfStrip, LowDegreeStripsKeepTheTangentPlane)
{
    HeldSrf s(srfstrip_bicubic());
    HeldSrf lin(nux_srf_edge_strip(s.s, 1, 1, 0.0));
    // Degree -1 keeps the surface's own degree in the strip's representation, though its shape is
    // still straight across the edge; degree 1 gives that shape with mu = 1.
    HeldSrf keep(nux_srf_edge_strip(s.s, 1, -1, 0.0));
    ASSERT_NE(lin.s, nullptr);
    ASSERT_NE(keep.s, nullptr);
    EXPECT_EQ(lin->mu, 1);
    EXPECT_EQ(keep->mu, 3);
    for (double v : {0.0, 0.3, 1.0}) {
        for (NUX_SURFACE *st : {lin.s, keep.s}) {
            EXPECT_LT(srfstrip_dist(srfstrip_at(st, 2.0, v), srfstrip_at(s.s, 2.0, v)), 1e-12);
            // Equal u derivatives at u = 2, together with the shared edge curve, give both strips
            // the surface's tangent plane all along the edge.
            EXPECT_LT(srfstrip_dist(srfstrip_at(st, 2.0, v, 1), srfstrip_at(s.s, 2.0, v, 1)), 1e-12);
        }
        EXPECT_LT(nux_v_len(srfstrip_at(keep.s, 2.5, v, 3).data(), 3), 1e-10); // straight across
    }
    // degree 0, a missing surface or edge 4: nothing
    EXPECT_EQ(nux_srf_edge_strip(s.s, 1, 0, 0.0), nullptr);
    EXPECT_EQ(nux_srf_edge_strip(nullptr, 1, 1, 0.0), nullptr);
    EXPECT_EQ(nux_srf_edge_strip(s.s, 4, 1, 0.0), nullptr);
}

TEST_F(NuxSrfStrip, StripWidthFollowsTheRequest)
{
    HeldSrf s(srfstrip_bicubic());
    for (int edge = 0; edge < 4; ++edge) {
        HeldSrf st(nux_srf_edge_strip(s.s, edge, 2, 0.4));
        ASSERT_NE(st.s, nullptr) << edge;
        // the strip starts on the edge and is about 0.4 wide
        double d[4];
        nuxtest::srf_domain(st.s, d);
        const bool across_u = edge == 1 || edge == 3;
        // The side that joins the surface is a, the far side is b. Strips on edges 1 and 2 lie
        // above the surface's domain and join at their lower end; those on edges 3 and 0 lie below
        // it and join at their upper end.
        const double a = across_u ? (edge == 1 ? d[0] : d[2]) : (edge == 2 ? d[1] : d[3]);
        const double b = across_u ? (edge == 1 ? d[2] : d[0]) : (edge == 2 ? d[3] : d[1]);
        double width = 0;
        for (int k = 0; k <= 4; ++k) {
            const double t = (across_u ? d[1] + (d[3] - d[1]) * k / 4 : d[0] + (d[2] - d[0]) * k / 4);
            const auto A = across_u ? srfstrip_at(st.s, a, t) : srfstrip_at(st.s, t, a);
            const auto B = across_u ? srfstrip_at(st.s, b, t) : srfstrip_at(st.s, t, b);
            // Adds up the mean of five chords between the two sides, at t = 0, 1/4, 1/2, 3/4 and 1
            // of the edge. The width varies along a curved edge, hence the loose 0.05 below.
            width += srfstrip_dist(A, B) / 5;
        }
        EXPECT_NEAR(width, 0.4, 0.05) << edge;
    }
}

TEST_F(NuxSrfStrip, MergingRaisesTheStripToTheSurfaceDegree)
{
    NUX_SURFACE *s = srfstrip_bicubic();
    // The copy must be taken before the extension, which changes the surface behind s.
    HeldSrf orig(nux_srf_copy(s, nullptr));
    ASSERT_EQ(nux_srf_lin_ext_e(&s, 3, 0.5), 0);
    HeldSrf h(s);
    EXPECT_EQ(s->mu, 3);
    EXPECT_EQ(s->mv, 3);
    double d[4];
    nuxtest::srf_domain(s, d);
    EXPECT_NEAR(d[0], -0.5, 1e-12);
    EXPECT_NEAR(d[2], 2.0, 1e-12);
    for (double u : {0.0, 1.0, 2.0})
        for (double v : {0.0, 0.6})
            EXPECT_LT(srfstrip_dist(srfstrip_at(s, u, v), srfstrip_at(orig.s, u, v)), 1e-12);
    // Both refused calls return 1, where the extension above returned 0. By now h holds the
    // surface, so they must leave the pointer s as it was.
    EXPECT_EQ(nux_srf_lin_raise_ext_e(&s, 1, 0, 1.0), 1);
    EXPECT_EQ(nux_srf_srf_merge(&s, 1, nullptr), 1);
}

TEST_F(NuxSrfStrip, TabulatedCylinder)
{
    const double A[3] = {0, 0, 0}, B[3] = {1, 0, 0}, C[3] = {0, 0, 1}, D[3] = {0, 1, 2};
    NUX_SPLINE *p = nux_bs_line_t2pt(0.0, 1.0, A, B, 3), *q = nux_bs_line_t2pt(0.0, 1.0, C, D, 3);
    HeldSrf s(nux_tab_cyl(p, q));
    ASSERT_NE(s.s, nullptr);
    // The second curve counts only by its travel from its own start: p(0.5) = (0.5, 0, 0) plus
    // q(0.5) - q(0) = (0, 0.5, 0.5). Adding q itself would give z = 1.5.
    const auto P = srfstrip_at(s.s, 0.5, 0.5);
    EXPECT_NEAR(P[0], 0.5, 1e-12);
    EXPECT_NEAR(P[1], 0.5, 1e-12);
    EXPECT_NEAR(P[2], 0.5, 1e-12);
    EXPECT_EQ(nux_tab_cyl(p, nullptr), nullptr);
    // The surface does not take over its two curves; the caller still has to delete them.
    nux_delete(&p);
    nux_delete(&q);
}

TEST_F(NuxSrfStrip, RationalSurfacesGetStripsThatJoinThem)
{
    // a quarter cylinder: rational in u
    const double w = std::sqrt(0.5);
    HeldSrf s(nuxtest::grid_surface(2, 1, 1, 1, 3, {0, 0, 1, 1}, {0, 1}, 1, [&](int i, int j, double *P) {
        const double X[3][2] = {{1, 0}, {1, 1}, {0, 1}};
        P[0] = X[i][0];
        P[1] = X[i][1];
        P[2] = j;
        P[3] = i == 1 ? w : 1.0;
    }));
    for (int edge = 0; edge < 4; ++edge) {
        HeldSrf dir(nux_srf_edge_dir(s.s, edge, 0.5));
        ASSERT_NE(dir.s, nullptr) << edge;
        // Odd edges ask for degree 1 and even ones for -1, so the straight sides and the rational
        // arcs go through different degree requests.
        HeldSrf st(nux_srf_edge_strip(s.s, edge, edge % 2 ? 1 : -1, 0.0));
        ASSERT_NE(st.s, nullptr) << edge;
        // both start on the surface's edge
        double d[4], e[4];
        nuxtest::srf_domain(s.s, d);
        nuxtest::srf_domain(st.s, e);
        for (double f : {0.0, 0.5, 1.0}) {
            const bool along_u = edge == 0 || edge == 2;
            const double x = along_u ? d[0] + f * (d[2] - d[0]) : d[1] + f * (d[3] - d[1]);
            // The fixed parameter of each edge: 0 is lowest v, 1 highest u, 2 highest v, 3 lowest
            // u. The strip continues the surface's parameters, so the same pair evaluates both at
            // the joint.
            const double y = edge == 0 ? d[1] : edge == 1 ? d[2] : edge == 2 ? d[3] : d[0];
            const auto A = along_u ? srfstrip_at(s.s, x, y) : srfstrip_at(s.s, y, x);
            const auto B = along_u ? srfstrip_at(st.s, x, y) : srfstrip_at(st.s, y, x);
            EXPECT_LT(srfstrip_dist(A, B), 1e-12) << edge;
        }
    }
}

TEST_F(NuxSrfStrip, AStripOfNoWidthIsNotScaled)
{
    // every row collapses to a point: the strip's mean width is 0
    HeldSrf s(nuxtest::grid_surface(2, 1, 1, 1, 3, {0, 0, 1, 1}, {0, 1}, 0, [](int, int j, double *P) {
        P[0] = 0;
        P[1] = j;
        P[2] = 0;
    }));
    // Scaling to the requested 0.5 would divide by a mean width of 0. The strip instead keeps its
    // unscaled range [1, 2], hence the finite upper end of 2.
    HeldSrf st(nux_srf_edge_strip(s.s, 1, 2, 0.5));
    ASSERT_NE(st.s, nullptr);
    double d[4];
    nuxtest::srf_domain(st.s, d);
    EXPECT_TRUE(std::isfinite(d[2]));
    EXPECT_NEAR(d[2], 2.0, 1e-12);
    // With no direction across the edge there is nothing to rule along, so the result is null.
    EXPECT_EQ(nux_srf_edge_dir(s.s, 1, 0.5), nullptr);
}
