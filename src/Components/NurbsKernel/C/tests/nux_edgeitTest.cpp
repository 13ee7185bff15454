// Newton iterations between trimming edges and from points to edges.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/topology/nux_edgeit.h"
#include "nux_faceTestUtil.h"

namespace {

using nuxfacetest::HeldFace;

struct NuxEdgeIt : ::testing::Test {
    void SetUp() override { nux_init(); }
};

NUX_TEDGE *edgeit_edge(double x0, double y0, double z0, double x1, double y1, double z1)
{
    NUX_SPLINE *e = nuxtest::make_spline(1, {0, 1}, {x0, y0, z0, x1, y1, z1}, 3, false);
    const double a[2] = {0, 0}, b[2] = {1, 0};
    return nux_bld_te(nullptr, nullptr, nullptr, e, 0.0, 0, -1, 1, nuxfacetest::segment(a, b), 0.0, nullptr);
}

struct EdgeItHeld {
    NUX_TEDGE *te;
    explicit EdgeItHeld(NUX_TEDGE *t) : te(t) {}
    ~EdgeItHeld() { nux_db_te(&te); }
};

TEST_F(NuxEdgeIt, SkewEdgesMeetTheirCommonPerpendicular)
{
    for (double h : {0.7, 1e-3, 3.0}) {
        EdgeItHeld a(edgeit_edge(-1, 0, 0, 1, 0, 0)), b(edgeit_edge(0.2, -1, h, 0.2, 1, h));
        double tA = 0.2, tB = 0.9, PA[3], PB[3];
        int err = -1;
        nux_md_te_te_it(a.te, b.te, &tA, &tB, PA, PB, &err);
        EXPECT_EQ(err, 0);
        EXPECT_NEAR(std::sqrt((PA[0] - PB[0]) * (PA[0] - PB[0]) + (PA[1] - PB[1]) * (PA[1] - PB[1]) +
                              (PA[2] - PB[2]) * (PA[2] - PB[2])),
                    h, 1e-12);
        EXPECT_NEAR(PA[0], 0.2, 1e-12);
        EXPECT_NEAR(tB, 0.5, 1e-12);
    }
    int err = 0;
    double tA = 0, tB = 0;
    nux_md_te_te_it(nullptr, nullptr, &tA, &tB, nullptr, nullptr, &err);
    EXPECT_EQ(err, 1);
}

TEST_F(NuxEdgeIt, PointToEdge)
{
    // A long edge (|E'| = 4) and points beside it and beyond its end.
    EdgeItHeld e(edgeit_edge(0, 0, 0, 4, 0, 0));
    struct Case {
        double P[3];
        double t;
    } cases[] = {
        {{1.0, 2.0, 0.0}, 0.25}, {{3.0, 0.0, 1.0}, 0.75}, {{7.0, 1.0, 0.0}, 1.0}, {{-2.0, 0.0, 0.0}, 0.0}};
    for (const Case &c : cases) {
        double t = 0.5, E[3];
        int err = -1;
        EXPECT_EQ(nux_md_pt_te_it(c.P, e.te, 20, nullptr, &t, E, &err), 1) << c.P[0];
        EXPECT_NEAR(t, c.t, 1e-12) << c.P[0];
        EXPECT_NEAR(E[0], 4.0 * c.t, 1e-12);
        EXPECT_EQ(err, 0);
    }
    // A window narrower than the curve holds the answer at its end.
    const double w[2] = {0.0, 0.5};
    double t = 0.1;
    const double P[3] = {3.0, 0.0, 0.0};
    EXPECT_EQ(nux_md_pt_te_it(P, e.te, 20, w, &t, nullptr, nullptr), 1);
    EXPECT_EQ(t, 0.5);
}

TEST_F(NuxEdgeIt, EdgesAgainstAPlane)
{
    nuxtest::HeldSrf pl(nuxfacetest::plane(0, 1, 0, 1));
    struct Case {
        double a[3], b[3];
        int md, ext;
        double t, q[3];
    } cases[] = {
        {{0.2, 0.3, -1}, {0.4, 0.5, 1}, 1, 0, 0.5, {0.3, 0.4, 0}}, // crosses inside the windows
        {{0.2, 0.3, 1}, {0.4, 0.5, 3}, -1, 0, 0.0, {0.2, 0.3, 0}}, // nearest at the edge's start
        {{0.2, 0.3, 1}, {0.4, 0.5, 1}, 0, 0, -1, {0, 0, 0}},       // parallel: singular
    };
    for (const Case &c : cases) {
        EdgeItHeld e(edgeit_edge(c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2]));
        double t = 0.2, u = 0.5, v = 0.5, E[3], Q[3];
        int err = -1;
        EXPECT_EQ(nux_md_te_srf_it(e.te, pl.s, 20, nullptr, nullptr, nullptr, &t, &u, &v, E, Q, &err), c.md)
            << c.a[2] << " " << c.b[2];
        EXPECT_EQ(err, 0);
        if (c.md != 0) {
            EXPECT_NEAR(t, c.t, 1e-9);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(Q[i], c.q[i], 1e-9);
        }
        // A straight edge never runs parallel to a flat surface's tangent
        // plane in a way the extremum system can see: singular.
        t = 0.2, u = 0.5, v = 0.5;
        EXPECT_EQ(nux_ext_te_srf_it(e.te, pl.s, 20, nullptr, nullptr, nullptr, &t, &u, &v, E, Q, &err),
                  c.ext);
    }
}

TEST_F(NuxEdgeIt, PointToAMappedPedge)
{
    // A three-span pedge along v = 0 of the plane x = u, y = v.
    HeldFace f(
        nuxfacetest::face(nuxfacetest::plane(0, 4, 0, 4), nuxfacetest::polygon({0, 0, 4, 0, 4, 4}, 0), {}));
    NUX_TEDGE *te = f->ob->te0;
    void *old = te->pedge;
    nux_delete(&old);
    te->pedge = nuxtest::make_spline(1, {0, 1, 2, 3}, {0, 0, 1, 0, 2, 0, 3, 0}, 2, false);
    const double P[3] = {2.5, 1.0, 0.3};
    struct Case {
        double start;
        int rev, flag;
    } cases[] = {{1.7, 0, 0}, {0.8, 0, 0}, {-1.7, 1, 0}, {1.7, 1, 1}, {2.9, 0, 1}};
    for (const Case &c : cases) {
        te->revedge = c.rev;
        double t = c.start, uv[2];
        ASSERT_EQ(nux_md_pebs_pt_it(P, te, &t, uv, c.flag), 1) << c.start;
        EXPECT_NEAR(t, 2.5, 1e-9) << c.start;
        EXPECT_NEAR(uv[0], 2.5, 1e-9);
        EXPECT_NEAR(uv[1], 0.0, 1e-12);
    }
    te->revedge = 0;
    double t = 0.5;
    EXPECT_EQ(nux_md_pebs_pt_it(P, nullptr, &t, nullptr, 0), 0);
}

} // namespace

// The iterations evaluate an edge through its defining geometry: an exact
// pedge wins over a loose 3D curve that strays from it, an exact 3D curve
// over the pedge.
TEST_F(NuxEdgeIt, EdgesEvaluateThroughTheirDefiningGeometry)
{
    HeldFace f(nuxfacetest::face(nuxfacetest::plane(0, 4, 0, 4),
                                 nuxfacetest::polygon({0.5, 0.5, 3.5, 0.5, 3.5, 3.5, 0.5, 3.5}, 0), {}));
    NUX_TEDGE *te = f->ob->te0;
    // The 3D curve runs 0.5 beside the pedge's image (y = 0.5 on the plane).
    te->edge = nuxtest::make_spline(1, {0, 1}, {0.5, 1.0, 0.0, 3.5, 1.0, 0.0}, 3, false);
    EdgeItHeld other(edgeit_edge(2.0, -1.0, 1.0, 2.0, -1.0, -1.0));
    struct Case {
        double e_tol;
        double y; // where the foot lies
    } cases[] = {{1e-3, 0.5}, {0.0, 1.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.e_tol);
        te->e_tol = c.e_tol;
        const double P[3] = {2.0, -1.0, 0.0};
        double t = 0.3, E[3];
        int err = -1;
        EXPECT_EQ(nux_md_pt_te_it(P, te, 10, nullptr, &t, E, &err), 1);
        EXPECT_EQ(err, 0);
        EXPECT_NEAR(t, 0.5, 1e-9);
        EXPECT_NEAR(E[1], c.y, 1e-9);
        double tA = 0.2, tB = 0.8, PA[3], PB[3];
        nux_md_te_te_it(te, other.te, &tA, &tB, PA, PB, &err);
        EXPECT_EQ(err, 0);
        EXPECT_NEAR(PA[0], 2.0, 1e-9);
        EXPECT_NEAR(PA[1], c.y, 1e-9);
        EXPECT_NEAR(tB, 0.5, 1e-9);
    }
}
