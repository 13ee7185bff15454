// Topology navigation: true trimming edges, singular and natural edges,
// faces of shells, gap tolerances of loops and knot adjustment.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_topnav.h"
#include "nux_faceTestUtil.h"

namespace {

using nuxfacetest::HeldFace;

// Checks the queries that walk and measure a face's boundary, on planes, a sphere and a three-face
// shell with known answers. An edge counts as true when it or its twin has a 3D curve, so the
// tests attach or remove such curves to change what nux_te_next_true, nux_te_prev_true and
// nux_q_te_sing answer, and to open gaps of known size for nux_face_calc_tolerance. A curve that a
// test takes off an edge again is freed by the test itself.
struct NuxTopNav : ::testing::Test {
    void SetUp() override { nux_init(); }
};

NUX_SPLINE *topnav_line3(const double *a, const double *b)
{
    return nuxtest::make_spline(1, {0, 1}, {a[0], a[1], a[2], b[0], b[1], b[2]}, 3, false);
}

TEST_F(NuxTopNav, NaturalEdgesOfAnUntrimmedFace)
{
    NUX_SURFACE *s = nuxfacetest::plane(0, 2, 0, 3);
    HeldFace f(nux_bld_face(nullptr, nullptr, nullptr, s, 0, 0, nux_bld_srf_bnd(s, 1)));
    NUX_TEDGE *te = f->ob->te0;
    // The loop of an untrimmed face visits the four sides in the order of their numbers, 0 to 3.
    for (int side = 0; side < 4; ++side, te = te->next)
        EXPECT_EQ(nux_q_te_nat(te), side);
    // Half a side, and a diagonal.
    HeldFace g(nuxfacetest::face(nuxfacetest::plane(0, 2, 0, 3),
                                 nuxfacetest::polygon({0, 0, 1, 0, 2, 3}, 0), {}));
    EXPECT_EQ(nux_te_on_srf_e(g->ob->te0), 0);
    EXPECT_EQ(nux_q_te_nat(g->ob->te0), -1);
    EXPECT_EQ(nux_q_te_nat(g->ob->te0->next), -1);
    EXPECT_EQ(nux_srf_of_face(f.f), s);
    EXPECT_EQ(nux_srf_of_face(nullptr), nullptr);
}

TEST_F(NuxTopNav, TrueEdgesSkipSingularOnesInTheFaceSense)
{
    HeldFace f(nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1),
                                 nuxfacetest::polygon({0, 0, 1, 0, 1, 1, 0, 1}, 0), {}));
    NUX_TEDGE *e0 = f->ob->te0, *e1 = e0->next, *e2 = e1->next, *e3 = e2->next;
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    e0->edge = topnav_line3(a, b);
    e2->edge = topnav_line3(b, a);
    // With curves on e0 and e2 alone, e1 and e3 are stepped over; from e0 both directions lead to
    // e2.
    EXPECT_EQ(nux_te_next_true(e0), e2);
    EXPECT_EQ(nux_te_prev_true(e0), e2);
    EXPECT_EQ(nux_te_next_true(e1), e2);
    EXPECT_EQ(nux_te_prev_true(e1), e0);
    f->flipnorm = 1;
    // With flipnorm set, next walks against the loop: from e1 it goes back to e0, and prev from e3
    // goes forward to e0.
    EXPECT_EQ(nux_te_next_true(e1), e0);
    EXPECT_EQ(nux_te_prev_true(e3), e0);
    // A twin's curve makes an edge true.
    NUX_TEDGE twin{};
    twin.edge = e0->edge;
    e3->twin = &twin;
    EXPECT_EQ(nux_edge_of_te(e3), e0->edge);
    EXPECT_EQ(nux_te_next_true(e0), e3);
    // twin lives on the stack and shares e0's curve, so the link has to go before the face is
    // freed.
    e3->twin = nullptr;
    EXPECT_EQ(nux_edge_of_te(e3), nullptr);
    // Only one true edge: a full turn answers the edge itself.
    void *p = e2->edge;
    nux_delete(&p);
    e2->edge = nullptr;
    EXPECT_EQ(nux_te_next_true(e0), e0);
    EXPECT_EQ(nux_te_next_true(nullptr), nullptr);
}

TEST_F(NuxTopNav, SingularEdgesAlongCollapsedSides)
{
    const double C[3] = {0, 0, 0};
    int st = 0;
    NUX_SURFACE *sph = nux_srf_sph(C, 1.0, &st);
    ASSERT_NE(sph, nullptr);
    double d[4];
    nuxtest::srf_domain(sph, d);
    const double u0 = d[0], v0 = d[1], u1 = d[2], v1 = d[3];
    // Bottom running with u, right, top running against u, left.
    const double bl[2] = {u0, v0}, br[2] = {u1, v0}, tr[2] = {u1, v1}, tl[2] = {u0, v1};
    // The parameter of bottom and right is the surface coordinate itself. Top and left are laid
    // over the same ranges but run against them, so at parameter u0 the top is at u1.
    std::vector<void *> pe = {nuxfacetest::segment(bl, br, u0, u1), nuxfacetest::segment(br, tr, v0, v1),
                              nuxfacetest::segment(tr, tl, u0, u1), nuxfacetest::segment(tl, bl, v0, v1)};
    HeldFace f(nux_bld_face(nullptr, nullptr, nullptr, sph, 0, 0, nuxfacetest::loop(pe, 0)));
    NUX_TEDGE *bottom = f->ob->te0, *right = bottom->next, *top = right->next;
    double P[3];
    // The whole side is one point, so P may be compared with the surface at any u, here 0.3 along.
    EXPECT_EQ(nux_q_te_sing(bottom, 1, P), 1);
    double S[3];
    nux_eval2_0(u0 + 0.3 * (u1 - u0), v0, sph, S);
    EXPECT_NEAR(nux_v_dist(P, S, 3), 0.0, 1e-12);
    EXPECT_EQ(nux_q_te_sing(bottom, 0, nullptr), 1);
    // The top runs from umax to umin over [umin, umax]: its own coordinate.
    EXPECT_EQ(nux_q_te_sing(top, 1, nullptr), 3);
    // The sides of u do not collapse.
    EXPECT_EQ(nux_q_te_sing(right, 0, nullptr), 0);
    // The bottom reversed in its parameter: singular only without flag.
    void *old = bottom->pedge;
    bottom->pedge = nuxfacetest::segment(br, bl, u0, u1);
    EXPECT_EQ(nux_q_te_sing(bottom, 1, nullptr), 0);
    EXPECT_EQ(nux_q_te_sing(bottom, 0, nullptr), 1);
    nux_delete(&old);
    // With a 3D curve it is not singular.
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    bottom->edge = topnav_line3(a, b);
    EXPECT_EQ(nux_q_te_sing(bottom, 0, nullptr), 0);
}

TEST_F(NuxTopNav, ShellFacesByNumber)
{
    NUX_FACE *f1 = nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1), nuxfacetest::polygon({0, 0, 1, 0, 1, 1}, 0), {});
    // f1 as second argument places f2 behind it, and f3 goes behind f2, which gives the numbers 1,
    // 2 and 3.
    NUX_FACE *f2 = nux_bld_face(nullptr, f1, nullptr, nuxfacetest::plane(0, 1, 0, 1), 0, 0, nullptr);
    NUX_FACE *f3 = nux_bld_face(nullptr, f2, nullptr, nuxfacetest::plane(0, 1, 0, 1), 0, 0, nullptr);
    NUX_SHELL *sh = nux_bld_sh(nullptr, nullptr, nullptr, 0, f1);
    EXPECT_EQ(nux_face_no_sh(1, sh), f1);
    EXPECT_EQ(nux_face_no_sh(2, sh), f2);
    EXPECT_EQ(nux_face_no_sh(3, sh), f3);
    EXPECT_EQ(nux_face_no_sh(4, sh), nullptr);
    EXPECT_EQ(nux_face_no_sh(0, sh), nullptr);
    EXPECT_EQ(nux_face_no_sh(1, nullptr), nullptr);
    void *p = sh;
    nux_delete(&p);
}

TEST_F(NuxTopNav, GapToleranceOfLoops)
{
    // Three edges whose 3D ends part by 1.0, then 1.5, then close.
    HeldFace f(nuxfacetest::face(nuxfacetest::plane(0, 3, 0, 3),
                                 nuxfacetest::polygon({0, 0, 1, 0, 1, 1}, 0), {}));
    NUX_TEDGE *e0 = f->ob->te0;
    const double A[3] = {0, 0, 0}, B[3] = {1, 0, 0}, C[3] = {2, 0, 0}, D[3] = {2, 1, 0}, E[3] = {2, 2.5, 0};
    e0->edge = topnav_line3(A, B);
    e0->next->edge = topnav_line3(C, D);
    e0->next->next->edge = topnav_line3(E, A);
    // The gaps are 1.0 from B to C and 1.5 from D to E, while the third edge ends at A where the
    // first starts. The result 2.0 lies above the largest gap, and a given tolerance of 5.0 comes
    // back unchanged.
    EXPECT_DOUBLE_EQ(nux_face_calc_tolerance(f.f, 0.1), 2.0);
    EXPECT_DOUBLE_EQ(nux_face_calc_tolerance(f.f, 5.0), 5.0);
    EXPECT_DOUBLE_EQ(nux_face_calc_tolerance(nullptr, 0.25), 0.25);
    // Loops that close exactly leave tol alone.
    NUX_SURFACE *s = nuxfacetest::plane(0, 2, 0, 3);
    HeldFace g(nux_bld_face(nullptr, nullptr, nullptr, s, 0, 0, nux_bld_srf_bnd(s, 1)));
    EXPECT_EQ(nux_face_calc_tolerance(g.f, 1e-9), 1e-9);
}

TEST_F(NuxTopNav, KnotAdjustment)
{
    nuxtest::HeldSrf s(nuxtest::grid_surface(1, 1, 3, 2, 3, {0, 1, 2, 3}, {0, 0.5, 4}, 0, [](int i, int j, double *P) {
        P[0] = i, P[1] = j, P[2] = 0;
    }));
    struct Case {
        double x;
        // 0 looks in the u knots 0, 1, 2, 3 and 1 in the v knots 0, 0.5, 4.
        int dir;
        // down is the nearest knot not above x and up the nearest not below it, so a knot gives
        // itself twice, as 1.0 does. Where no knot lies on that side x itself comes back: -1 has
        // none below it and 5 none above.
        double down, up;
    } cases[] = {
        {1.5, 0, 1, 2}, {1.0, 0, 1, 1}, {-1, 0, -1, 0}, {5, 0, 3, 5},
        {0.25, 1, 0, 0.5}, {0.5, 1, 0.5, 0.5}, {9, 1, 4, 9},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(nux_adjust_trim_srf_knot_down(s.s, c.x, c.dir), c.down) << c.x;
        EXPECT_EQ(nux_adjust_trim_srf_knot_up(s.s, c.x, c.dir), c.up) << c.x;
    }
}

} // namespace
