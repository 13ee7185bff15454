// Tessellation polygons in parameter space: centroid, extents, convexity
// and containment; connecting and splitting loops; splitting edges with
// their twins (also across a seam); the flat and curve exports.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tessellation/nux_tsspoly.h"
#include "nux_faceTestUtil.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

// Polygons over (u, v) corners; xyz = (u, v, 0); twins paired by corner.
struct TssPolyMesh {
    NUX_TSS_MESH *m = nux_tss_fetch_mesh(8, 32, 8);
    void *obj = nullptr;
    std::vector<NUX_TSS_VERT *> v;
    std::vector<std::array<double, 2>> uv;
    std::map<std::pair<int, int>, NUX_TSS_EDGE *> edges;
    explicit TssPolyMesh(const std::vector<std::array<double, 2>> &pts, void *o = nullptr) : obj(o), uv(pts)
    {
        for (const auto &p : pts) {
            NUX_TSS_VERT *x = nux_tss_fetch_vert(m);
            x->flag = m->num_vert;
            const double P[3] = {p[0], p[1], 0};
            nux_tss_vert_set_xyz(x, P);
            v.push_back(nux_tss_mesh_add_vert(m, x));
        }
    }
    // Edges a -> b in order; uvs may differ from the corners' (seams).
    NUX_TSS_POLY *poly(const std::vector<std::pair<int, int>> &es,
                       const std::map<int, std::array<double, 2>> &uv_over = {})
    {
        NUX_TSS_POLY *q = nux_tss_fetch_poly(m);
        q->flag = m->num_poly;
        nux_tss_mesh_add_poly(m, q);
        for (const auto &ab : es) {
            NUX_TSS_EDGE *e = nux_tss_fetch_edge(m);
            e->flag = m->num_edge;
            nux_tss_mesh_add_edge(m, e);
            nux_tss_poly_add_edge(q, e, nullptr);
            const int ends[2] = {ab.first, ab.second};
            for (int j = 0; j < 2; ++j) {
                nux_tss_edge_set_vert(e, j, v[static_cast<size_t>(ends[j])]);
                auto o = uv_over.find(ends[j]);
                const auto &p = o != uv_over.end() ? o->second : uv[static_cast<size_t>(ends[j])];
                e->end[j].uv[0] = p[0];
                e->end[j].uv[1] = p[1];
                e->end[j].obj = obj;
            }
            auto tw = edges.find({ab.second, ab.first});
            if (tw != edges.end())
                nux_tss_edge_set_twin(e, tw->second);
            edges[ab] = e;
        }
        return q;
    }
    NUX_TSS_POLY *ring(const std::vector<int> &ids)
    {
        std::vector<std::pair<int, int>> es;
        for (size_t i = 0; i < ids.size(); ++i)
            es.push_back({ids[i], ids[(i + 1) % ids.size()]});
        return poly(es);
    }
    NUX_TSS_EDGE *edge(int a, int b) { return edges.at({a, b}); }
    ~TssPolyMesh() { nux_tss_return_mesh(&m); }
};

// x = u, y = v, z = 0 over [0, 2] x [0, 1], biquadratic.
NUX_SURFACE *tsspoly_plane()
{
    return grid_surface(2, 2, 1, 1, 3, {0, 0, 2, 2}, {0, 0, 1, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = 0.5 * j;
        P[2] = 0;
    });
}

int tsspoly_lifted(void *data, double u, double v, double *P)
{
    *static_cast<int *>(data) += 1;
    P[0] = u;
    P[1] = v;
    P[2] = 5.0;
    return 0;
}

int tsspoly_failing(void *, double, double, double *) { return -1; }

} // namespace

class NuxTssPoly : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxTssPoly, CentroidExtentsAndNearestCorner)
{
    TssPolyMesh t({{{0, 0}}, {{2, 0}}, {{2, 1}}, {{0, 1}}, {{1, 1}}, {{1, 2}}, {{0, 2}}});
    double u, v;
    NUX_TSS_POLY *ccw = t.ring({0, 1, 2, 3});
    nux_tss_poly_get_uv_centroid(ccw, &u, &v);
    EXPECT_NEAR(u, 1.0, 1e-15);
    EXPECT_NEAR(v, 0.5, 1e-15);
    // Clockwise: the mean of the corners, here of a skewed corner set.
    NUX_TSS_POLY *cw = t.ring({0, 6, 5, 4, 2, 1});
    nux_tss_poly_get_uv_centroid(cw, &u, &v);
    EXPECT_NEAR(u, 1.0, 1e-15);
    EXPECT_NEAR(v, 1.0, 1e-15);
    // L shape: the area centroid, not the corners' mean.
    NUX_TSS_POLY *ell = t.ring({0, 1, 2, 4, 5, 6});
    nux_tss_poly_get_uv_centroid(ell, &u, &v);
    EXPECT_NEAR(u, (2.0 * 1.0 + 1.0 * 0.5) / 3.0, 1e-15);
    EXPECT_NEAR(v, (2.0 * 0.5 + 1.0 * 1.5) / 3.0, 1e-15);
    // Two edges with gaps between them close like the rectangle.
    NUX_TSS_POLY *gaps = t.poly({{0, 1}, {2, 3}});
    nux_tss_poly_get_uv_centroid(gaps, &u, &v);
    EXPECT_NEAR(u, 1.0, 1e-15);
    EXPECT_NEAR(v, 0.5, 1e-15);

    double umin, umax, vmin, vmax;
    nux_tss_poly_get_uv_maxmin(ell, &umin, &umax, &vmin, &vmax);
    EXPECT_EQ((std::vector<double>{umin, umax, vmin, vmax}), (std::vector<double>{0, 2, 0, 2}));
    nux_tss_poly_get_u_min(gaps, &u);
    nux_tss_poly_get_v_min(ell, &v);
    EXPECT_EQ(u, 0.0);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(nux_tss_mesh_get_near_knot(0, 0.8, t.m), 1.0);
    EXPECT_EQ(nux_tss_mesh_get_near_knot(1, 1.6, t.m), 2.0);
    NUX_TSS_POLY *empty = nux_tss_fetch_poly(t.m);
    nux_tss_poly_get_uv_centroid(empty, &u, &v);
    EXPECT_EQ(u + v, 0.0);
    TssPolyMesh none({});
    EXPECT_EQ(nux_tss_mesh_get_near_knot(0, 0.8, none.m), 0.0);
}

// A cell's thin piece a few millionths across at parameters of order 1
// (a large sphere's face cut small): its centroid lies in it. Taken about
// the parameter origin, its area lost its digits and the centroid lay five
// times its height below it, where the triangles fanned from it folded back.
TEST_F(NuxTssPoly, TheCentroidOfASmallPieceFarFromTheOriginLiesInIt)
{
    const double u0 = 0.904076797358045, v0 = 0.580950752254686, w = 2.4e-6, h = 1e-9;
    TssPolyMesh t({{{u0, v0}}, {{u0 + w, v0}}, {{u0 + w, v0 + h}}, {{u0 + w / 2, v0 + 1.5 * h}}, {{u0, v0 + h}}});
    double u, v;
    nux_tss_poly_get_uv_centroid(t.ring({0, 1, 2, 3, 4}), &u, &v);
    EXPECT_GT(u, u0);
    EXPECT_LT(u, u0 + w);
    EXPECT_GT(v, v0);
    EXPECT_LT(v, v0 + 1.5 * h);
}

TEST_F(NuxTssPoly, ConvexityAndPointContainment)
{
    TssPolyMesh t({{{0, 0}}, {{2, 0}}, {{2, 2}}, {{1, 3}}, {{0, 2}}, {{1, 1}}});
    NUX_TSS_POLY *house = t.ring({0, 1, 2, 3, 4});
    TssPolyMesh d({{{0, 0}}, {{2, 0}}, {{2, 2}}, {{1, 1}}, {{0, 2}}});
    NUX_TSS_POLY *dart = d.ring({0, 1, 2, 3, 4});
    EXPECT_EQ(nux_tss_q_poly_uv_convex(house), 1);
    EXPECT_EQ(nux_tss_q_poly_uv_convex(dart), 0);
    const struct {
        double u, v;
        int in;
    } cases[] = {
        {0.5, 0.5, 1},  // vertical ray
        {1.0, 0.5, 1},  // shares a corner's u: horizontal ray
        {1.0, 2.0, 1},  // shares u and v with corners: the oblique ray
        {3.0, 0.5, 0},  // outside
        {1.0, 2.9, 1},  // in the roof
        {1.9, 2.9, 0},  // beside the roof
        {0.0, 1.0, 0},  // on the left side: the ray runs along it
    };
    for (const auto &c : cases)
        EXPECT_EQ(nux_tss_q_uv_in_poly(house, c.u, c.v), c.in) << c.u << ", " << c.v;
    // The dart's notch is outside.
    EXPECT_EQ(nux_tss_q_uv_in_poly(dart, 1.0, 1.5), 0);
    EXPECT_EQ(nux_tss_q_uv_in_poly(dart, 1.0, 0.5), 1);
}

TEST_F(NuxTssPoly, ConnectingEdgesOrdersChainsAndReportsOpenOnes)
{
    // Outer square listed out of order, then a hole.
    TssPolyMesh t({{{0, 0}}, {{3, 0}}, {{3, 3}}, {{0, 3}}, {{1, 1}}, {{1, 2}}, {{2, 2}}, {{2, 1}}});
    NUX_TSS_POLY *p = t.poly({{0, 1}, {2, 3}, {1, 2}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}});
    NUX_TSS_EDGE *last = nullptr;
    EXPECT_EQ(nux_tss_poly_connect_edges(p, &last), 2);
    EXPECT_EQ(last, t.edge(3, 0));
    std::vector<NUX_TSS_EDGE *> order;
    NUX_TSS_EDGE *e = p->edge0;
    for (int i = 0; i < p->num_edge; ++i, e = e->pnext)
        order.push_back(e);
    EXPECT_EQ(order, (std::vector<NUX_TSS_EDGE *>{t.edge(0, 1), t.edge(1, 2), t.edge(2, 3), t.edge(3, 0),
                                                  t.edge(4, 5), t.edge(5, 6), t.edge(6, 7), t.edge(7, 4)}));

    // The hole goes to a polygon of its own, one level up.
    NUX_TSS_POLY *q = nux_tss_poly_split_in_two(t.m, p, last->pnext, p->edge0->pprev);
    EXPECT_EQ(p->num_edge, 4);
    EXPECT_EQ(q->num_edge, 4);
    EXPECT_EQ(q->edge0, t.edge(4, 5));
    EXPECT_EQ(p->subd_level, 1);
    EXPECT_EQ(q->subd_level, 1);
    EXPECT_EQ(t.m->max_subd_level, 1);
    EXPECT_EQ(q->flag, 1);
    EXPECT_EQ(nux_check(t.m), 0);

    TssPolyMesh o({{{0, 0}}, {{1, 0}}, {{1, 1}}});
    NUX_TSS_POLY *open = o.poly({{0, 1}, {1, 2}});
    EXPECT_EQ(nux_tss_poly_connect_edges(open, &last), -1);
    NUX_TSS_POLY *one = o.poly({{2, 2}});
    EXPECT_EQ(nux_tss_poly_connect_edges(one, &last), 1);
    EXPECT_EQ(last, one->edge0);
    NUX_TSS_POLY *none = nux_tss_fetch_poly(o.m);
    EXPECT_EQ(nux_tss_poly_connect_edges(none, &last), 0);
    EXPECT_EQ(last, nullptr);
}

TEST_F(NuxTssPoly, SplittingAnEdgeSplitsItsTwinAndKeepsTheMeshWellFormed)
{
    HeldSrf s(tsspoly_plane());
    TssPolyMesh t({{{0, 0}}, {{1, 0}}, {{2, 0}}, {{0, 1}}, {{1, 1}}, {{2, 1}}}, s.s);
    t.ring({0, 1, 4, 3});
    NUX_TSS_POLY *right = t.ring({1, 2, 5, 4});
    ASSERT_EQ(nux_check(t.m), 0);
    NUX_TSS_OBP obp;
    nux_tss_obp_init(s.s, &obp);
    NUX_TSS_EDGE *A = t.edge(1, 4), *T = t.edge(4, 1);
    const double uv[2] = {1.0, 0.25};
    ASSERT_EQ(nux_tss_edge_split(&obp, nullptr, t.m, A->owner, A, nullptr, uv, 0.5, 0.75), 0);
    EXPECT_EQ(t.m->num_vert, 7);
    EXPECT_EQ(t.m->num_edge, 10);
    NUX_TSS_VERT *W = A->vert[1];
    EXPECT_NEAR(W->xyz[0], 1.0, 1e-15);
    EXPECT_NEAR(W->xyz[1], 0.25, 1e-15);
    EXPECT_EQ(right->num_edge, 5);
    EXPECT_EQ(T->vert[1], W);
    EXPECT_EQ(A->twin->owner, right);
    EXPECT_EQ(A->pnext->twin, T);
    EXPECT_EQ(A->pnext->end[0].s, 0.5);
    EXPECT_EQ(A->pnext->end[0].t, 0.75);
    EXPECT_EQ(nux_check(t.m), 0);

    // A caller's point callback places the vertex with its own data.
    int calls = 0;
    NUX_TSS_EDGE *B = t.edge(0, 1);
    const double uv2[2] = {0.5, 0.0};
    ASSERT_EQ(nux_tss_edge_split_srf_cb(&obp, nullptr, t.m, B->owner, B, nullptr, uv2, 0, 0, tsspoly_lifted, &calls), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(B->vert[1]->xyz[2], 5.0);
    // A vertex that cannot be evaluated leaves the mesh as it was.
    const int nv = t.m->num_vert, ne = t.m->num_edge;
    EXPECT_EQ(nux_tss_edge_split_srf_cb(&obp, nullptr, t.m, B->owner, B, nullptr, uv2, 0, 0, tsspoly_failing, nullptr), -1);
    EXPECT_EQ(t.m->num_vert, nv);
    EXPECT_EQ(t.m->num_edge, ne);
    EXPECT_EQ(nux_check(t.m), 0);

    // From a precomputed grid point, with the grid bookkeeping.
    double pt[3] = {2, 0.5, 9};
    double *row[1] = {pt};
    double **grid[1] = {row};
    NUX_TSS_EDGE *C = t.edge(2, 5);
    C->end[0].s = 0;
    C->end[0].t = 2;
    const double uv3[2] = {2, 0.5};
    EXPECT_EQ(nux_tss_edge_split_ij(s.s, nullptr, t.m, C->owner, C, uv3, 0, 0, grid), 0);
    EXPECT_EQ(C->vert[1]->xyz[2], 9.0);
    EXPECT_EQ(C->pnext->end[0].t, 2.0);
    EXPECT_EQ(C->pnext->bnd, 0);
    EXPECT_EQ(nux_check(t.m), 0);
}

TEST_F(NuxTssPoly, SplitOnASeamPutsTheTwinsEndOnTheOtherSide)
{
    HeldSrf s(tsspoly_plane());
    s.s->formu = 1; // closed in u: u = 0 and u = 2 are one line
    // Two cells meeting across the seam: the right cell's right side runs
    // along u = 2, the left cell's left side along u = 0.
    TssPolyMesh t({{{0, 0}}, {{1, 0}}, {{0, 1}}, {{1, 1}}, {{1.5, 0}}, {{1.5, 1}}}, s.s);
    t.ring({0, 1, 3, 2});
    t.poly({{4, 0}, {0, 2}, {2, 5}, {5, 4}}, {{0, {{2, 0}}}, {2, {{2, 1}}}});
    ASSERT_EQ(nux_check(t.m), 0);
    NUX_TSS_OBP obp;
    nux_tss_obp_init(s.s, &obp);
    NUX_TSS_EDGE *A = t.edge(0, 2); // along u = 2 in the right cell
    ASSERT_EQ(A->twin, t.edge(2, 0));
    const double uv[2] = {2, 0.5};
    ASSERT_EQ(nux_tss_edge_split(&obp, nullptr, t.m, A->owner, A, nullptr, uv, 0, 0), 0);
    EXPECT_EQ(A->pnext->end[0].uv[0], 2.0);
    EXPECT_EQ(A->twin->end[0].uv[0], 0.0);
    EXPECT_EQ(A->twin->end[0].uv[1], 0.5);
    EXPECT_EQ(nux_check(t.m), 0);
    double corner[2] = {2, 1};
    nux_tss_uv_across_seam(s.s, corner);
    EXPECT_EQ(corner[0], 2.0); // corners stay
}

TEST_F(NuxTssPoly, ExportsAsArraysAndCurves)
{
    HeldSrf s(tsspoly_plane());
    TssPolyMesh t({{{0, 0}}, {{1, 0}}, {{2, 0}}, {{0, 1}}, {{1, 1}}}, s.s);
    t.ring({0, 1, 4, 3});
    t.ring({1, 2, 4});
    int nv, np, nc, *first, *count, *cvert;
    NUX_TSS_VERT **verts;
    NUX_TSS_END **ends;
    double *cu, *cv;
    ASSERT_EQ(nux_tss_vlist_vpar(s.s, t.m, &nv, &verts, &ends, &np, &first, &count, &nc, &cvert, &cu, &cv, 1), 0);
    EXPECT_EQ(nv, 5);
    EXPECT_EQ(np, 2);
    EXPECT_EQ(nc, 7);
    EXPECT_EQ((std::vector<int>{first[0], count[0], first[1], count[1]}), (std::vector<int>{0, 4, 4, 3}));
    EXPECT_EQ(cu[5], 1.0); // u = 2 over [0, 2]
    EXPECT_EQ(cv[6], 1.0);
    EXPECT_EQ(cvert[6], 4);
    EXPECT_EQ(ends[1], &t.edge(1, 4)->end[0]);
    nux_tss_vlist_vpar_dealloc(nv, &verts, &ends, np, &first, &count, nc, &cvert, &cu, &cv);
    EXPECT_EQ(verts, nullptr);
    EXPECT_EQ(cu, nullptr);
    ASSERT_EQ(nux_tss_vlist(nullptr, t.m, &nv, &verts, &np, &first, &count, &nc, &cvert, &cu, &cv, 1), 0);
    EXPECT_EQ(cu[5], 2.0); // nothing to normalise over
    nux_tss_vlist_dealloc(nv, &verts, np, &first, &count, nc, &cvert, &cu, &cv);

    for (int mode : {0, 2}) {
        NUX_CRVS_LIST *list = nux_tss_mesh_crvL_linear(mode, t.m);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->n, 2);
        auto *c0 = static_cast<NUX_CURVE *>(list->crvs0->crv);
        EXPECT_EQ(c0->nbs, 4);
        EXPECT_EQ(c0->dim, mode == 2 ? 2 : 3);
        nux_delete(&list);
    }
}

TEST_F(NuxTssPoly, StarShapedRoundAPointInsideTheFaceOnly)
{
    HeldSrf s(tsspoly_plane());
    NUX_TSS_OBP obp;
    nux_tss_obp_init(s.s, &obp);
    TssPolyMesh t({{{0.2, 0.2}}, {{0.8, 0.2}}, {{0.8, 0.5}}, {{0.9, 0.5}}, {{0.9, 0.8}}, {{0.2, 0.8}}}, s.s);
    NUX_TSS_POLY *flag = t.ring({0, 1, 2, 3, 4, 5});
    TssPolyMesh q({{{0.5, 0.25}}, {{1.5, 0.25}}, {{1.5, 0.75}}, {{0.5, 0.75}}}, s.s);
    NUX_TSS_POLY *sq = q.ring({0, 1, 2, 3});
    double P[3];
    EXPECT_EQ(nux_tss_q_poly_star_shaped(&obp, sq, 1.0, 0.5, P), 1);
    EXPECT_NEAR(P[0], 1.0, 1e-15);
    EXPECT_NEAR(P[1], 0.5, 1e-15);
    const struct {
        const NUX_TSS_POLY *poly;
        double u, v;
        const char *why;
    } refused[] = {
        {sq, 0.5, 0.25, "at a corner"},
        {sq, 1.8, 0.5, "outside"},
        {flag, 0.5, 0.5, "an edge seen edge-on"},
        {flag, 0.5, 0.4, "an edge seen turning back"},
    };
    for (const auto &r : refused)
        EXPECT_EQ(nux_tss_q_poly_star_shaped(&obp, r.poly, r.u, r.v, P), 0) << r.why;
    EXPECT_EQ(nux_tss_q_poly_star_shaped(&obp, flag, 0.4, 0.6, P), 1);

    // In a face the point must lie inside, off the trimming edges.
    NUX_SURFACE *fs = tsspoly_plane();
    nuxfacetest::HeldFace f(nuxfacetest::face(fs, nuxfacetest::polygon({0, 0, 2, 0, 2, 1, 0, 1}, 0),
                                              {nuxfacetest::polygon({0.9, 0.4, 0.9, 0.6, 1.1, 0.6, 1.1, 0.4}, 1)}));
    NUX_TSS_OBP fobp;
    nux_tss_obp_init(f.f, &fobp);
    EXPECT_EQ(nux_tss_q_poly_star_shaped(&fobp, sq, 1.0, 0.5, P), 0); // in the hole
    EXPECT_EQ(nux_tss_q_poly_star_shaped(&fobp, sq, 0.7, 0.5, P), 1);
}
