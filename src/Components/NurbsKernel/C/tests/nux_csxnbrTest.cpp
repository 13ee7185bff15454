// Neighbourhood of bispans on a surface's node grid: neighbours across
// edges (borders, wrapped seams, zero-length spans), the bispans holding a
// corner or edge point, where a point lies on a bispan, and pole edges.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/intersect/nux_csxnbr.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_srfTestUtil.h"

namespace {

struct CsxNbr : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Bilinear surface over the given knots (degree 1 in both directions).
NUX_SURFACE *csxnbr_grid(const std::vector<double> &uk, const std::vector<double> &vk)
{
    const int nu = (int)uk.size() - 1, nv = (int)vk.size() - 1;
    return nuxtest::grid_surface(1, 1, nu, nv, 3, uk, vk, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.0;
    });
}

void csxnbr_lo(const NUX_SNODE *n, double *u, double *v) { nux_get_corner_uv(n, 0, u, v); }

TEST_F(CsxNbr, NeighboursAcrossEdges)
{
    nuxtest::HeldSrf s(csxnbr_grid({0, 1, 2, 3}, {0, 1, 2}));
    NUX_SNODE *n0 = s->node0, *out = nullptr;
    int oe = 7;
    EXPECT_EQ(nux_get_neighbor_snode(s.s, n0, 0, &out, &oe), 0);
    EXPECT_EQ(oe, -1);
    EXPECT_EQ(nux_get_neighbor_snode(s.s, n0, 3, &out, &oe), 0);
    ASSERT_EQ(nux_get_neighbor_snode(s.s, n0, 1, &out, &oe), 1);
    EXPECT_EQ(oe, 3);
    double u, v;
    csxnbr_lo(out, &u, &v);
    EXPECT_EQ(u, 1.0);
    EXPECT_EQ(v, 0.0);
    ASSERT_EQ(nux_get_neighbor_snode(s.s, n0, 2, &out, &oe), 1);
    EXPECT_EQ(oe, 0);
    csxnbr_lo(out, &u, &v);
    EXPECT_EQ(v, 1.0);
    // Back again from the neighbour.
    NUX_SNODE *back = nullptr;
    ASSERT_EQ(nux_get_neighbor_snode(s.s, out, 0, &back, &oe), 1);
    EXPECT_EQ(back, n0);
    // The last bispan of a row has nothing to its right on an open surface.
    NUX_SNODE *last = n0;
    while (nux_get_neighbor_snode(s.s, last, 1, &out, &oe))
        last = out;
    csxnbr_lo(last, &u, &v);
    EXPECT_EQ(u, 2.0);

    // Closed in v: below the first row lies the last row, seen across 2.
    s->formv = 1;
    ASSERT_EQ(nux_get_neighbor_snode(s.s, n0, 0, &out, &oe), 1);
    EXPECT_EQ(oe, 2);
    csxnbr_lo(out, &u, &v);
    EXPECT_EQ(u, 0.0);
    EXPECT_EQ(v, 1.0);
    NUX_SNODE *top = out;
    ASSERT_EQ(nux_get_neighbor_snode(s.s, top, 2, &out, &oe), 1);
    EXPECT_EQ(out, n0);
}

TEST_F(CsxNbr, ZeroLengthSpansAreSteppedOver)
{
    // u knot 1 twice: a zero-length span between [0, 1] and [1, 2].
    nuxtest::HeldSrf s(csxnbr_grid({0, 1, 1, 2}, {0, 1}));
    NUX_SNODE *out = nullptr;
    int oe;
    ASSERT_EQ(nux_get_neighbor_snode(s.s, s->node0, 1, &out, &oe), 1);
    double u, v, u1, v1;
    nux_get_corner_uv(out, 0, &u, &v);
    nux_get_corner_uv(out, 1, &u1, &v1);
    EXPECT_EQ(u, 1.0);
    EXPECT_EQ(u1, 2.0);
    NUX_SNODE *back = nullptr;
    ASSERT_EQ(nux_get_neighbor_snode(s.s, out, 3, &back, &oe), 1);
    nux_get_corner_uv(back, 1, &u1, &v1);
    EXPECT_EQ(u1, 1.0);
    nux_get_corner_uv(back, 0, &u, &v);
    EXPECT_EQ(u, 0.0);
}

TEST_F(CsxNbr, PointsOnABispan)
{
    nuxtest::HeldSrf s(csxnbr_grid({0, 1, 2}, {0, 2, 4}));
    NUX_SNODE *n = s->node0;
    struct Case {
        double u, v;
        int corner, edge;
    } cases[] = {
        {0, 1e-15, 0, -1}, {0, 1e-14, -1, 3}, {1, 0, 1, -1}, {1, 2, 2, -1}, {0, 2, 3, -1},
        {0.5, 0, -1, 0},   {1, 1, -1, 1},     {0.5, 2, -1, 2}, {0.5, 1, -1, -1},
    };
    for (const Case &c : cases) {
        int corner = 9, edge = 9;
        nux_set_uv_corner_edge(n, c.u, c.v, &corner, &edge);
        EXPECT_EQ(corner, c.corner) << c.u << ", " << c.v;
        EXPECT_EQ(edge, c.edge) << c.u << ", " << c.v;
    }
    double uv[2], u = -1, v = -1;
    nux_get_uv_from_t(n, 1, 0.7, uv);
    EXPECT_EQ(uv[0], 1.0);
    EXPECT_EQ(uv[1], 0.7);
    nux_get_e_uvmid(n, 2, &u, &v);
    EXPECT_EQ(u, 0.5);
    EXPECT_EQ(v, 2.0);
    nux_get_e_uvmid(n, 5, &u, &v); // no such edge: untouched
    EXPECT_EQ(u, 0.5);
}

// The bispans holding a point: a corner inside the grid has four, the
// domain corner of an open surface one, and two when the surface wraps in
// u, the second with the point at the last u knot.
TEST_F(CsxNbr, EquivalentNodes)
{
    nuxtest::HeldSrf s(csxnbr_grid({0, 1, 2}, {0, 1, 2}));
    NUX_SNODE *nodes[4] = {s->node0};
    double u[4] = {0}, v[4] = {0};
    EXPECT_EQ(nux_equiv_uv_nodes(s.s, nodes, u, v), 1);
    s->formu = 1;
    ASSERT_EQ(nux_equiv_uv_nodes(s.s, nodes, u, v), 2);
    EXPECT_EQ(u[1], 2.0);
    EXPECT_EQ(v[1], 0.0);
    s->formu = 0;
    // Corner 2 of node0 is (1, 1): all four bispans hold it.
    u[0] = 1;
    v[0] = 1;
    ASSERT_EQ(nux_equiv_uv_nodes(s.s, nodes, u, v), 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(u[k], 1.0);
        EXPECT_EQ(v[k], 1.0);
    }
    EXPECT_NE(nodes[3], nodes[0]);
    // An edge point: two.
    u[0] = 1;
    v[0] = 0.5;
    ASSERT_EQ(nux_equiv_uv_nodes(s.s, nodes, u, v), 2);
    EXPECT_EQ(u[1], 1.0);
    EXPECT_EQ(v[1], 0.5);
}

TEST_F(CsxNbr, PoleEdges)
{
    nuxtest::HeldSrf s(csxnbr_grid({0, 1, 2}, {0, 1, 2}));
    int flags[4] = {7, 7, 7, 7};
    EXPECT_EQ(nux_q_srf_singular_pt(s.s, 0, 0.5, flags), 0);
    EXPECT_EQ(flags[0], 7); // untouched without poles
    s->poleu = 1;
    EXPECT_EQ(nux_q_srf_singular_pt(s.s, 0, 0.5, flags), 1);
    EXPECT_EQ(flags[3], 1);
    EXPECT_EQ(flags[1], 0);
    s->formu = 1; // wrapped: the seam's other side is the same edge
    EXPECT_EQ(nux_q_srf_singular_pt(s.s, 0, 0.5, flags), 1);
    EXPECT_EQ(flags[3], 1);
    EXPECT_EQ(flags[1], 1);
    EXPECT_EQ(nux_q_srf_singular_pt(s.s, 1, 0.5, flags), 0);
    s->polev = 2;
    EXPECT_EQ(nux_q_srf_singular_pt(s.s, 1, 2, flags), 1);
    EXPECT_EQ(flags[2], 1);
    EXPECT_EQ(flags[0], 0);
}

TEST_F(CsxNbr, SingularPointsOfSurfaceObjectsAndNormalsThere)
{
    int st = 0;
    const double C[3] = {0, 0, 0};
    nuxtest::HeldSrf s(nux_srf_sph(C, 2.0, &st));
    ASSERT_NE(s.s, nullptr);
    ASSERT_TRUE(s->poleu || s->polev);
    const bool in_v = s->polev != 0;
    const double um = 0.5 * (*s->node0->u + *s->noden->u), vm = 0.5 * (*s->node0->v + *s->noden->v);
    const double u = in_v ? um : *s->node0->u, v = in_v ? *s->node0->v : vm;
    int flags[4] = {0, 0, 0, 0};
    EXPECT_EQ(nux_q_ob_singular_pt(s.s, u, v, flags), 1);
    EXPECT_EQ(flags[in_v ? 0 : 3], 1);
    EXPECT_EQ(nux_q_ob_singular_pt(s.s, u, v, nullptr), 1);
    EXPECT_EQ(nux_q_ob_singular_pt(s.s, um, vm, flags), 0);
    // A face answers for its surface; other objects have no singular points.
    NUX_FACE f{};
    f.id = NUX_FACE_ID;
    f.srf = s.s;
    EXPECT_EQ(nux_q_ob_singular_pt(&f, u, v, flags), 1);
    NUX_FACE bare{};
    bare.id = NUX_FACE_ID;
    EXPECT_EQ(nux_q_ob_singular_pt(&bare, u, v, flags), 0);
    int id = NUX_POINT_ID;
    EXPECT_EQ(nux_q_ob_singular_pt(&id, 0, 0, flags), 0);
    // The normal at the pole is the limit of its neighbours' normals.
    double P[3], Pu[3], Pv[3], N[3], Q[3], Qu[3], Qv[3], M[3];
    ASSERT_GE(nux_eval2_1normal(u, v, s.s, 1, P, Pu, Pv, N), 0);
    const double du = in_v ? 0.0 : 1e-4, dv = in_v ? 1e-4 : 0.0;
    ASSERT_GE(nux_eval2_1normal(u + du, v + dv, s.s, 1, Q, Qu, Qv, M), 0);
    const double nn = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
    const double mm = std::sqrt(M[0] * M[0] + M[1] * M[1] + M[2] * M[2]);
    ASSERT_GT(nn, 0.0);
    EXPECT_GT((N[0] * M[0] + N[1] * M[1] + N[2] * M[2]) / (nn * mm), 0.999);
    // ... and points along the axis through the pole.
    EXPECT_NEAR(std::fabs(N[0]) / nn, 1.0, 1e-9);
}

} // namespace
