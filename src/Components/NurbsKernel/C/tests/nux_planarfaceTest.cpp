// Planar faces from closed planar curves: the surface's (u, v) are the
// curve's plane coordinates, edges carry the 3D splines and their 2D
// copies, clockwise input is turned, singular frames and non-unit axes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/surfaces/nux_planarface.h"
#include "nux_faceTestUtil.h"

namespace {

struct PlanarFaceTest : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Closed polygon of line B-splines through the given 3D corners.
NUX_CURVE *planarface_polygon(const std::vector<double> &xyz)
{
    // Corner i sits at xyz[3 * i] to xyz[3 * i + 2]. The index (i + 1) % n leads the last corner
    // back to the first, so four corners give four line splines and a closed curve. The caller
    // owns the result.
    const size_t n = xyz.size() / 3;
    NUX_CURVE *c = nux_bld_crv(3);
    for (size_t i = 0; i < n; ++i)
        nux_crv_app_bs(c, nux_bs_line_2pt(&xyz[3 * i], &xyz[3 * ((i + 1) % n)], 3));
    return c;
}

// Both squares lie in the plane z = 2 and start at the corner over the origin. Seen from +z, the
// first goes on to (1, 0) and the second to (0, 1), which makes them opposite in direction.
const std::vector<double> kSquareCcwZ2 = {0, 0, 2, 1, 0, 2, 1, 1, 2, 0, 1, 2};
const std::vector<double> kSquareCwZ2 = {0, 0, 2, 0, 1, 2, 1, 1, 2, 1, 0, 2};

std::vector<NUX_TEDGE *> planarface_edges(NUX_BOUNDARY *b)
{
    // te0 is both the start and the stop mark of the ring, hence the test after the first step. A
    // null next ends an open list, and the limit of 100 stops a badly linked ring from hanging the
    // test. te0 itself must not be null.
    std::vector<NUX_TEDGE *> out;
    NUX_TEDGE *te = b->te0;
    do {
        out.push_back(te);
        te = te->next;
    } while (te && te != b->te0 && out.size() < 100);
    return out;
}

TEST_F(PlanarFaceTest, UnitSquareGivesSurfaceOfPlaneCoordinates)
{
    // With unit axes and the origin at (0, 0, 2), the plane coordinates of a point are its x and
    // y: corner (1, 1, 2) becomes (1, 1), so the domain is the unit square.
    const double O[3] = {0, 0, 2}, N[3] = {0, 0, 1}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    NUX_CURVE *c = planarface_polygon(kSquareCcwZ2);
    // The curve goes in by address because success takes it over and clears c, so the test has
    // nothing left to delete. On failure c stays set, which the singular frame test relies on.
    nuxfacetest::HeldFace f(nux_face_planar_crv(&c, O, N, X, Y));
    ASSERT_NE(f.f, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(f->ftype, 1);
    double dom[4];
    ASSERT_EQ(nux_domain(f->srf, dom), 0);
    // (u0, v0, u1, v1)
    EXPECT_NEAR(dom[0], 0.0, 1e-12);
    EXPECT_NEAR(dom[1], 0.0, 1e-12);
    EXPECT_NEAR(dom[2], 1.0, 1e-12);
    EXPECT_NEAR(dom[3], 1.0, 1e-12);
    for (double u : {0.0, 0.3, 1.0})
        for (double v : {0.0, 0.7, 1.0}) {
            double S[3];
            ASSERT_GE(nux_eval2_0(u, v, f->srf, S), 0);
            EXPECT_NEAR(S[0], u, 1e-12);
            EXPECT_NEAR(S[1], v, 1e-12);
            EXPECT_NEAR(S[2], 2.0, 1e-12);
        }
    const std::vector<NUX_TEDGE *> tes = planarface_edges(f->ob);
    ASSERT_EQ(tes.size(), 4u);
    for (size_t i = 0; i < tes.size(); ++i) {
        NUX_CURVE *e3 = static_cast<NUX_CURVE *>(tes[i]->edge);
        NUX_CURVE *e2 = static_cast<NUX_CURVE *>(tes[i]->pedge);
        ASSERT_EQ(e3->dim, 3);
        ASSERT_EQ(e2->dim, 2);
        // An open side has form 0, whereas the full circle in the last test has form 1.
        EXPECT_EQ(e3->form, 0);
        EXPECT_EQ(e2->form, 0);
        // Edges run in the curve's order from its first corner.
        double d3[2], d2[2], P[3];
        ASSERT_EQ(nux_domain(e3, d3), 0);
        ASSERT_GE(nux_eval1_0(d3[0], e3, P), 0);
        EXPECT_NEAR(P[0], kSquareCcwZ2[3 * i], 1e-12);
        EXPECT_NEAR(P[1], kSquareCcwZ2[3 * i + 1], 1e-12);
        ASSERT_EQ(nux_domain(e2, d2), 0);
        // The 3D edge and its 2D copy must share one parameter range, since the loop below
        // evaluates both at the same t.
        EXPECT_DOUBLE_EQ(d3[0], d2[0]);
        EXPECT_DOUBLE_EQ(d3[1], d2[1]);
        for (double s : {0.0, 0.25, 1.0}) {
            const double t = d3[0] + s * (d3[1] - d3[0]);
            double A[3], B[2];
            ASSERT_GE(nux_eval1_0(t, e3, A), 0);
            ASSERT_GE(nux_eval1_0(t, e2, B), 0);
            EXPECT_NEAR(A[0], B[0], 1e-12);
            EXPECT_NEAR(A[1], B[1], 1e-12);
        }
    }
    EXPECT_EQ(nux_get_bnd_dir(f->ob), 1);
    EXPECT_LT(nuxfacetest::face_rule_gap(f.f), 1e-12);
}

TEST_F(PlanarFaceTest, ClockwiseCurveIsReversed)
{
    const double O[3] = {0, 0, 2}, N[3] = {0, 0, 1}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    // The input visits (0, 0), (0, 1), (1, 1), (1, 0). Turned round, the loop reads (0, 0), (1,
    // 0), (1, 1), (0, 1), up to the choice of the first edge.
    NUX_CURVE *c = planarface_polygon(kSquareCwZ2);
    nuxfacetest::HeldFace f(nux_face_planar_crv(&c, O, N, X, Y));
    ASSERT_NE(f.f, nullptr);
    EXPECT_EQ(nux_get_bnd_dir(f->ob), 1);
    // The first given corner ends the reversed curve: (1, 0) now comes
    // after the origin along the loop.
    std::vector<double> starts;
    for (NUX_TEDGE *te : planarface_edges(f->ob)) {
        NUX_CURVE *e2 = static_cast<NUX_CURVE *>(te->pedge);
        double d[2], P[2];
        ASSERT_EQ(nux_domain(e2, d), 0);
        ASSERT_GE(nux_eval1_0(d[0], e2, P), 0);
        starts.push_back(P[0]);
        starts.push_back(P[1]);
    }
    ASSERT_EQ(starts.size(), 8u);
    // Only the cyclic order matters here, so the edge starting at the origin is searched for
    // instead of being assumed first. If it is edge 3, the next one wraps round to edge 0.
    int at_origin = -1;
    for (int i = 0; i < 4; ++i)
        if (std::fabs(starts[2 * i]) < 1e-12 && std::fabs(starts[2 * i + 1]) < 1e-12)
            at_origin = i;
    ASSERT_GE(at_origin, 0);
    const int nx = (at_origin + 1) % 4;
    EXPECT_NEAR(starts[2 * nx], 1.0, 1e-12);
    EXPECT_NEAR(starts[2 * nx + 1], 0.0, 1e-12);
}

TEST_F(PlanarFaceTest, SingularFrameOrZeroNormalFailsAndKeepsTheCurve)
{
    const double O[3] = {0, 0, 2};
    struct Frame {
        double N[3], X[3], Y[3];
    };
    // In the first row X and Y do span a plane, but N lies in it. In the second Y is twice X, so
    // the dependence has to be noticed despite the different lengths.
    const Frame frames[] = {
        {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}},   // N parallel to X
        {{0, 0, 1}, {1, 0, 0}, {2, 0, 0}},   // X parallel to Y
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},   // no normal
        {{0, 0, 1}, {0, 0, 0}, {0, 1, 0}},   // no X axis
    };
    for (const Frame &fr : frames) {
        // A fresh curve for each frame keeps the cases independent. As a failed build leaves it
        // with the caller, the loop deletes it at the end.
        NUX_CURVE *c = planarface_polygon(kSquareCcwZ2);
        NUX_FACE *f = nux_face_planar_crv(&c, O, fr.N, fr.X, fr.Y);
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(nux_crv_proj_pln(c, O, fr.N, fr.X, fr.Y), nullptr);
        ASSERT_NE(c, nullptr);
        // All four splines are still there, so the failed call did not leave a half-used curve
        // behind.
        EXPECT_EQ(c->nbs, 4);
        nux_delete(&c);
    }
    NUX_CURVE *none = nullptr;
    const double N[3] = {0, 0, 1}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    EXPECT_EQ(nux_face_planar_crv(&none, O, N, X, Y), nullptr);
    EXPECT_EQ(nux_face_planar_crv(nullptr, O, N, X, Y), nullptr);
}

// The face must lie on the plane and carry the curve whatever the axes'
// lengths and the plane's tilt.
TEST_F(PlanarFaceTest, NonUnitAxesAndTiltedPlanes)
{
    // s makes (0, s, s) a unit vector, because s * s + s * s = 1.
    const double s = std::sqrt(0.5);
    struct Case {
        double O[3], N[3], X[3], Y[3];
    };
    // The third case has the directions of the second but lengths 2, 4 and 0.5, so both must give
    // the same face. In the tilted cases X cross Y points along N, which keeps the square
    // counter-clockwise.
    const Case cases[] = {
        {{0, 0, 2}, {0, 0, 5}, {2, 0, 0}, {0, 3, 0}},
        {{1, 1, 1}, {0, s, s}, {1, 0, 0}, {0, s, -s}},
        {{1, 1, 1}, {0, 2 * s, 2 * s}, {4, 0, 0}, {0, 0.5 * s, -0.5 * s}},
    };
    for (const Case &k : cases) {
        // A square of side 1 in the case's plane, counter-clockwise about N.
        const double n = std::sqrt(k.X[0] * k.X[0] + k.X[1] * k.X[1] + k.X[2] * k.X[2]);
        // n and m are the axis lengths. Dividing by them places the corners in true distances from
        // O: in the first case (0.5, 0.5) becomes (0.5, 0.5, 2), although X has length 2 and Y
        // length 3.
        const double m = std::sqrt(k.Y[0] * k.Y[0] + k.Y[1] * k.Y[1] + k.Y[2] * k.Y[2]);
        std::vector<double> pts;
        const double uv[4][2] = {{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}};
        for (const auto &q : uv)
            for (int j = 0; j < 3; ++j)
                pts.push_back(k.O[j] + q[0] * k.X[j] / n + q[1] * k.Y[j] / m);
        NUX_CURVE *c = planarface_polygon(pts);
        nuxfacetest::HeldFace f(nux_face_planar_crv(&c, k.O, k.N, k.X, k.Y));
        ASSERT_NE(f.f, nullptr);
        double dom[4];
        ASSERT_EQ(nux_domain(f->srf, dom), 0);
        // The domain is measured in lengths, not in multiples of the axes. Counting in multiples
        // of X would give 0.25 to 0.75 for u in the first case.
        EXPECT_NEAR(dom[0], 0.5, 1e-12);
        EXPECT_NEAR(dom[1], 0.5, 1e-12);
        EXPECT_NEAR(dom[2], 1.5, 1e-12);
        EXPECT_NEAR(dom[3], 1.5, 1e-12);
        EXPECT_LT(nuxfacetest::face_rule_gap(f.f), 1e-12);
        EXPECT_EQ(nux_get_bnd_dir(f->ob), 1);
    }
}

TEST_F(PlanarFaceTest, OneClosedSplineKeepsClosedForm)
{
    // The three points are quarter turns on the unit circle about the origin, running
    // counter-clockwise seen from +z.
    const double P0[3] = {1, 0, 0}, P1[3] = {0, 1, 0}, P2[3] = {-1, 0, 0};
    int err = 0;
    NUX_SPLINE *circle = nux_bs_cir_3pt(P0, P1, P2, 3, &err);
    ASSERT_NE(circle, nullptr);
    NUX_CURVE *c = nux_crv_bs(circle);
    const double O[3] = {0, 0, 0}, N[3] = {0, 0, 1}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    NUX_CURVE *p2 = nux_crv_proj_pln(c, O, N, X, Y);
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(p2->form, 1);
    EXPECT_EQ(p2->bs0->rat, circle->rat);
    nux_delete(&p2);
    {
        // The boundary builder takes its curve over just as the face builder does. Handing it a
        // copy leaves c for the face built afterwards.
        NUX_CURVE *copy = nux_crv_copy(c, nullptr);
        NUX_BOUNDARY *b = nux_bnd_planar_crv(&copy, O, N, X, Y);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(copy, nullptr);
        const std::vector<NUX_TEDGE *> tes = planarface_edges(b);
        ASSERT_EQ(tes.size(), 1u);
        EXPECT_EQ(static_cast<NUX_CURVE *>(tes[0]->edge)->form, 1);
        EXPECT_EQ(static_cast<NUX_CURVE *>(tes[0]->pedge)->form, 1);
        nux_delete(&b);
    }
    nuxfacetest::HeldFace f(nux_face_planar_crv(&c, O, N, X, Y));
    ASSERT_NE(f.f, nullptr);
    EXPECT_LT(nuxfacetest::face_rule_gap(f.f), 1e-9);
    double mn[2], mx[2];
    // The box is in plane coordinates, where the unit circle reaches down to u = -1 and up to v =
    // 1.
    ASSERT_EQ(nux_box_get(f->ob, mn, mx), 0);
    EXPECT_NEAR(mn[0], -1.0, 1e-9);
    EXPECT_NEAR(mx[1], 1.0, 1e-9);
}

} // namespace
