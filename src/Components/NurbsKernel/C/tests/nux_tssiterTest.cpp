// Iterators for face integrals: over a face's tessellation polygons and
// over one polygon's edges with their parameter-space curves.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/tessellation/nux_tssiter.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_faceTestUtil.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

// x = u, y = v over [0, 4]^2, biquadratic, one span.
NUX_SURFACE *tssiter_square()
{
    return grid_surface(2, 2, 1, 1, 3, {0, 0, 4, 4}, {0, 0, 4, 4}, 0, [](int i, int j, double *P) {
        // Control points at 0, 2, 4 are evenly spaced over [0, 4], which makes x equal to u.
        P[0] = 2.0 * i;
        P[1] = 2.0 * j;
        P[2] = 0;
    });
}

// One polygon over the corners in the given order.
struct TssIterPoly {
    // m must stay declared ahead of p, because members are initialised in that order and p is
    // fetched from m.
    NUX_TSS_MESH *m = nux_tss_fetch_mesh(2, 8, 2);
    NUX_TSS_POLY *p = nux_tss_fetch_poly(m);
    // Only the (u, v) of the edge ends is filled in; the edges get no vertices, so these polygons
    // suit the iterator and rectangle calls but not the mesh's own check.
    explicit TssIterPoly(const std::vector<std::array<double, 2>> &uv)
    {
        nux_tss_mesh_add_poly(m, p);
        for (size_t i = 0; i < uv.size(); ++i) {
            NUX_TSS_EDGE *e = nux_tss_fetch_edge(m);
            nux_tss_mesh_add_edge(m, e);
            // The null position appends the edge, which keeps the loop in corner order.
            nux_tss_poly_add_edge(p, e, nullptr);
            // The modulo closes the loop: with three corners the last edge runs from corner 2 back
            // to corner 0.
            const auto &a = uv[i], &b = uv[(i + 1) % uv.size()];
            e->end[0].uv[0] = a[0], e->end[0].uv[1] = a[1];
            e->end[1].uv[0] = b[0], e->end[1].uv[1] = b[1];
        }
    }
    // The polygon and edges belong to the mesh's store and go back with it.
    ~TssIterPoly() { nux_tss_return_mesh(&m); }
};

} // namespace

// Also pins down how both iterators finish: next answers 0 once the items run out, the face
// iterator then clears its polygon, and done clears its mesh.
TEST(NuxTssIter, FaceOfOnePolygonIsWalkedOnce)
{
    nux_init();
    nuxfacetest::HeldFace f(nuxfacetest::face(tssiter_square(), nuxfacetest::polygon({0, 0, 4, 0, 4, 4, 0, 4}, 0), {}));
    nux_tss_face_iter it;
    nux_tss_face_iter_init(&it, f.f);
    ASSERT_NE(it.mesh, nullptr);
    EXPECT_EQ(nux_tss_face_iter_next(&it), 1);
    EXPECT_EQ(it.is_rect, 1);
    // Its four edges lie on the face's trimming edges.
    nux_tss_poly_iter pit;
    nux_tss_poly_iter_init(&pit, it.polygon);
    int edges = 0;
    while (nux_tss_poly_iter_next_edge(&pit)) {
        ++edges;
        EXPECT_NE(pit.curve, nullptr);
        EXPECT_EQ(pit.line, nullptr); // no straight line needed
        double a[2], b[2];
        ASSERT_GE(nux_eval1_0(pit.t0, pit.curve, a), 0);
        ASSERT_GE(nux_eval1_0(pit.t1, pit.curve, b), 0);
        // The parameter range follows the polygon's direction: t0 belongs to the edge's first end
        // and t1 to its second.
        EXPECT_EQ(a[0], pit.edge->end[0].uv[0]);
        EXPECT_EQ(b[1], pit.edge->end[1].uv[1]);
    }
    EXPECT_EQ(edges, 4);
    EXPECT_EQ(nux_tss_poly_iter_next_edge(&pit), 0);
    nux_tss_poly_iter_done(&pit);
    EXPECT_EQ(nux_tss_face_iter_next(&it), 0);
    EXPECT_EQ(it.polygon, nullptr);
    nux_tss_face_iter_done(&it);
    EXPECT_EQ(it.mesh, nullptr);
}

// The first polygon is a counterclockwise rectangle starting at its top right corner. The others
// each break one condition: sense of rotation, right angles (the corner at 2.5), and number of
// edges.
TEST(NuxTssIter, RectanglesAreRecognisedFromAnyCornerButNotClockwise)
{
    nux_init();
    TssIterPoly from_top({{{2, 1}}, {{0, 1}}, {{0, 0}}, {{2, 0}}});
    EXPECT_EQ(nux_tss_q_poly_uv_rect(from_top.p), 1);
    TssIterPoly clockwise({{{0, 0}}, {{0, 1}}, {{2, 1}}, {{2, 0}}});
    EXPECT_EQ(nux_tss_q_poly_uv_rect(clockwise.p), 0);
    TssIterPoly skew({{{0, 0}}, {{2, 0}}, {{2.5, 1}}, {{0, 1}}});
    EXPECT_EQ(nux_tss_q_poly_uv_rect(skew.p), 0);
    TssIterPoly tri({{{0, 0}}, {{2, 0}}, {{0, 1}}});
    EXPECT_EQ(nux_tss_q_poly_uv_rect(tri.p), 0);
    double r[4];
    nux_tss_poly_uv_rect(from_top.p, r);
    // The order is least u, least v, greatest u, greatest v.
    EXPECT_EQ((std::vector<double>{r[0], r[1], r[2], r[3]}), (std::vector<double>{0, 0, 2, 1}));
}

TEST(NuxTssIter, EdgesOffATrimmingEdgeGetTheIteratorsOwnLine)
{
    nux_init();
    TssIterPoly t({{{0, 0}}, {{2, 0}}, {{2, 1}}});
    NUX_TEDGE te{};
    te.id = NUX_TEDGE_ID;
    // An edge follows a trimming curve only if both its ends lie on that trimming edge, so this
    // one still gets the straight line.
    t.p->edge0->end[0].obj = &te; // only one end on the trimming edge
    nux_tss_poly_iter it;
    nux_tss_poly_iter_init(&it, t.p);
    std::vector<std::array<double, 2>> mids;
    while (nux_tss_poly_iter_next_edge(&it)) {
        EXPECT_EQ(it.curve, it.line);
        EXPECT_EQ(it.t0, 0.0);
        EXPECT_EQ(it.t1, 1.0);
        double m[2];
        ASSERT_GE(nux_eval1_0(0.5, it.curve, m), 0);
        // The midpoint is taken before the next call, which moves the shared line to another edge.
        mids.push_back({{m[0], m[1]}});
    }
    // One line reused, moved to each edge in turn.
    EXPECT_EQ(mids, (std::vector<std::array<double, 2>>{{{1, 0}}, {{2, 0.5}}, {{1, 0.5}}}));
    nux_tss_poly_iter_done(&it);
    EXPECT_EQ(it.line, nullptr);
}
