// Tessellation mesh: the element store, rings and loops, edge contraction,
// and the class (check, comparison, print, copy, stored form, box).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_storedTestUtil.h"

using namespace nuxtest;

namespace {

std::string tss_captured;
int tss_capture(const char *text)
{
    tss_captured += text;
    return 0;
}

std::string tss_print(void *obj, int level)
{
    nux_print_fn old = nux_init_prstr(tss_capture);
    tss_captured.clear();
    nux_print(obj, level);
    nux_init_prstr(old);
    return tss_captured;
}

// Builds polygons over shared vertices the way the tessellator does:
// fetch, number, add; twins paired across polygons.
struct TssBuilder {
    NUX_TSS_MESH *m;
    std::vector<NUX_TSS_VERT *> v;
    std::vector<NUX_TSS_POLY *> p;
    std::map<std::pair<int, int>, NUX_TSS_EDGE *> edges; // (start, end)

    TssBuilder(const std::vector<std::array<double, 3>> &pts, int pb = 20, int eb = 40, int vb = 20)
        : m(nux_tss_fetch_mesh(pb, eb, vb))
    {
        for (const auto &P : pts) {
            NUX_TSS_VERT *x = nux_tss_fetch_vert(m);
            nux_tss_vert_set_flag(x, m->num_vert);
            nux_tss_vert_set_xyz(x, P.data());
            v.push_back(nux_tss_mesh_add_vert(m, x));
        }
    }
    NUX_TSS_POLY *poly(const std::vector<int> &ids)
    {
        NUX_TSS_POLY *q = nux_tss_fetch_poly(m);
        nux_tss_poly_set_flag(q, m->num_poly);
        nux_tss_mesh_add_poly(m, q);
        const size_t n = ids.size();
        for (size_t i = 0; i < n; ++i) {
            const int a = ids[i], b = ids[(i + 1) % n];
            NUX_TSS_EDGE *e = nux_tss_fetch_edge(m);
            nux_tss_edge_set_flag(e, m->num_edge);
            nux_tss_mesh_add_edge(m, e);
            nux_tss_poly_add_edge(q, e, nullptr);
            nux_tss_edge_set_vert(e, 0, v[a]);
            nux_tss_edge_set_vert(e, 1, v[b]);
            for (int j = 0; j < 2; ++j) {
                const double *P = v[j ? b : a]->xyz;
                e->end[j].uv[0] = P[0];
                e->end[j].uv[1] = P[1];
            }
            auto tw = edges.find({b, a});
            if (tw != edges.end())
                nux_tss_edge_set_twin(e, tw->second);
            edges[{a, b}] = e;
        }
        p.push_back(q);
        return q;
    }
    NUX_TSS_EDGE *edge(int a, int b) { return edges.at({a, b}); }
    ~TssBuilder() { nux_tss_return_mesh(&m); }
};

const std::vector<std::array<double, 3>> kTri = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}};

// Allocation hooks that count live blocks.
int live_blocks = 0, allocations = 0;
void *counting_al(int bytes)
{
    ++live_blocks;
    ++allocations;
    return nux_al_mem_default(bytes);
}
void counting_dal(void **block, int bytes)
{
    if (*block)
        --live_blocks;
    nux_dal_mem_default(block, bytes);
}

} // namespace

class NuxTssMesh : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxTssMesh, StoreHandsOutBlocksAndReturnsEverything)
{
    EXPECT_EQ(nux_tss_fetch_mesh(0, 1, 1), nullptr);
    EXPECT_EQ(nux_tss_fetch_mesh(1, 1, -3), nullptr);
    EXPECT_EQ(nux_tss_fetch_mesh(1, 0x7fffffff, 1), nullptr); // block beyond the hook's size
    nux_mem_init_func(counting_al, counting_dal);
    live_blocks = allocations = 0;
    {
        TssBuilder b(kTri, 1, 1, 1);
        b.poly({0, 1, 2});
        // mesh + store, then a header and a block per record: 1 polygon,
        // 3 edges, 3 vertices.
        EXPECT_EQ(allocations, 2 + 2 * 7);
        EXPECT_EQ(nux_check(b.m), 0);
    }
    EXPECT_EQ(live_blocks, 0);
    {
        TssBuilder b(kTri, 4, 4, 4);
        b.poly({0, 1, 2});
        b.poly({2, 1, 0});
        // Six edges in blocks of four: two edge blocks.
        EXPECT_EQ(allocations - 16, 2 + 2 * (1 + 2 + 1));
        NUX_TSS_VERT *x = nux_tss_fetch_vert(b.m);
        EXPECT_EQ(x->next, x);
        EXPECT_EQ(x->reserved_d[3], -1.0e7);
        EXPECT_EQ(x->edge, nullptr);
    }
    EXPECT_EQ(live_blocks, 0);
    nux_mem_init_func(nux_al_mem_default, nux_dal_mem_default);
    NUX_TSS_MESH *none = nullptr;
    EXPECT_EQ(nux_tss_return_mesh(&none), -1);
}

TEST_F(NuxTssMesh, RingsAndExtraction)
{
    TssBuilder b(kTri);
    NUX_TSS_POLY *a = b.poly({0, 1, 2});
    NUX_TSS_POLY *c = b.poly({0, 2, 1});
    EXPECT_EQ(nux_tss_mesh_first_poly(b.m), a);
    EXPECT_EQ(nux_tss_mesh_next_poly(a), c);
    EXPECT_EQ(nux_tss_mesh_prev_poly(a), c);
    nux_tss_poly_extract_from_mesh(c, b.m); // not first: poly0 stays
    EXPECT_EQ(b.m->poly0, a);
    EXPECT_EQ(b.m->num_poly, 1);
    EXPECT_EQ(c->next, c);
    nux_tss_poly_extract_from_mesh(a, b.m); // the only one
    EXPECT_EQ(b.m->poly0, nullptr);
    EXPECT_EQ(b.m->num_poly, 0);
    nux_tss_poly_extract_from_mesh(a, b.m); // empty ring: nothing
    EXPECT_EQ(b.m->num_poly, 0);

    NUX_TSS_VERT *first = nullptr;
    EXPECT_EQ(nux_tss_vert_extract_from_loop(&first), nullptr);
    NUX_TSS_VERT *x = nux_tss_fetch_vert(b.m), *y = nux_tss_fetch_vert(b.m);
    nux_tss_vert_add_to_loop(&first, x);
    nux_tss_vert_add_to_loop(&first, y);
    EXPECT_EQ(first, x);
    EXPECT_EQ(x->prev, y);
    EXPECT_EQ(nux_tss_vert_extract_from_loop(&first), x);
    EXPECT_EQ(first, y);
    EXPECT_EQ(y->next, y);
    EXPECT_EQ(nux_tss_vert_extract_from_loop(&first), y);
    EXPECT_EQ(first, nullptr);

    // Edge ring: extracting the first moves edge0 on.
    NUX_TSS_EDGE *e0 = b.m->edge0;
    const int ne = b.m->num_edge;
    nux_tss_edge_extract_from_mesh(e0, b.m);
    EXPECT_EQ(b.m->edge0, b.edge(1, 2));
    EXPECT_EQ(b.m->num_edge, ne - 1);
    EXPECT_EQ(nux_tss_mesh_prev_edge(b.m->edge0), b.edge(1, 0)); // last of the second polygon
}

TEST_F(NuxTssMesh, PolygonLoops)
{
    TssBuilder b(kTri);
    NUX_TSS_POLY *p = nux_tss_fetch_poly(b.m);
    NUX_TSS_EDGE *e = nux_tss_fetch_edge(b.m), *f = nux_tss_fetch_edge(b.m), *g = nux_tss_fetch_edge(b.m);
    EXPECT_EQ(nux_tss_edge_extract_from_poly(p, e), 0); // no edges
    nux_tss_poly_add_edge(p, e, nullptr);
    EXPECT_EQ(p->edge0, e);
    EXPECT_EQ(e->pnext, e);
    EXPECT_EQ(e->owner, p);
    nux_tss_poly_add_edge(p, f, nullptr); // at the end
    nux_tss_poly_add_edge(p, g, e->pnext); // right after e
    EXPECT_EQ(nux_tss_poly_get_num_edge(p), 3);
    EXPECT_EQ(nux_tss_poly_next_edge(e), g);
    EXPECT_EQ(nux_tss_poly_next_edge(g), f);
    EXPECT_EQ(nux_tss_poly_prev_edge(e), f);
    EXPECT_NE(nux_tss_edge_extract_from_poly(p, e), 0);
    EXPECT_EQ(p->edge0, g);
    EXPECT_EQ(e->pnext, e);
    EXPECT_EQ(e->owner, p); // left as it was
    EXPECT_EQ(f->pnext, g);
    EXPECT_NE(nux_tss_edge_extract_from_poly(p, g), 0);
    EXPECT_NE(nux_tss_edge_extract_from_poly(p, f), 0); // the last one: loop emptied
    EXPECT_EQ(p->num_edge, 0);
    EXPECT_EQ(p->edge0, nullptr);
    EXPECT_EQ(nux_tss_edge_extract_from_poly(p, f), 0);

    NUX_TSS_EDGE *loop = nullptr;
    nux_tss_edge_add_to_poly_loop(&loop, e);
    nux_tss_edge_add_to_poly_loop(&loop, f);
    EXPECT_EQ(loop, e);
    EXPECT_EQ(e->pprev, f);
    EXPECT_EQ(f->pnext, e);
}

TEST_F(NuxTssMesh, EdgeDataAndAccessors)
{
    TssBuilder b(kTri);
    b.poly({0, 1, 2});
    NUX_TSS_EDGE *e = b.edge(0, 1), *f = b.edge(1, 2);
    int te1[8] = {NUX_TEDGE_ID}, te2[8] = {NUX_TEDGE_ID};
    e->end[0].obj = e->end[1].obj = te1;
    e->end[0].s = 0.25;
    e->end[0].t = 2.5;
    e->end[1].s = 0.75;
    e->end[1].t = 7.5;
    e->bnd = 1;
    void *te = nullptr;
    double s0, t0, s1, t1, uv0[2], uv1[2];
    EXPECT_EQ(nux_tss_edge_get_te_data(e, &te, &s0, &t0, &s1, &t1, uv0, uv1), 1);
    EXPECT_EQ(te, te1);
    EXPECT_EQ(s0, 0.25);
    EXPECT_EQ(t1, 7.5);
    EXPECT_EQ(uv1[0], 1.0);
    // Different trimming edges, or the surface: 0 but the uv still come out.
    e->end[1].obj = te2;
    EXPECT_EQ(nux_tss_edge_get_te_data(e, &te, &s0, &t0, &s1, &t1, uv0, uv1), 0);
    EXPECT_EQ(te, nullptr);
    EXPECT_EQ(s0, 0.0);
    EXPECT_EQ(uv1[0], 1.0);
    EXPECT_EQ(nux_tss_edge_get_te_data(f, &te, &s0, &t0, &s1, &t1, uv0, uv1), 0);
    EXPECT_EQ(uv0[0], 1.0);
    EXPECT_EQ(uv1[1], 1.0);

    // copy_vert_data moves the vertex over and takes the end along.
    NUX_TSS_EDGE *g = nux_tss_fetch_edge(b.m);
    nux_tss_edge_copy_vert_data(e, 0, g, 1);
    EXPECT_EQ(nux_tss_edge_get_vert(g, 1), b.v[0]);
    EXPECT_EQ(b.v[0]->edge, g);
    EXPECT_EQ(g->end[1].obj, te1);
    EXPECT_EQ(g->end[1].t, 2.5);

    NUX_FACE face{};
    face.id = NUX_FACE_ID;
    int srf_id = NUX_SURFACE_ID;
    face.srf = &srf_id;
    void *pf = &srf_id, *ps = &srf_id;
    EXPECT_EQ(nux_tss_get_srf_face(&face, &pf, &ps), NUX_FACE_ID);
    EXPECT_EQ(pf, &face);
    EXPECT_EQ(ps, &srf_id);
    EXPECT_EQ(nux_tss_get_srf_face(&srf_id, &pf, &ps), NUX_SURFACE_ID);
    EXPECT_EQ(pf, nullptr);
    EXPECT_EQ(ps, &srf_id);
    EXPECT_EQ(nux_tss_get_srf_face(te1, &pf, &ps), NUX_TEDGE_ID);
    EXPECT_EQ(ps, nullptr);
}

TEST_F(NuxTssMesh, ContractionDissolvesTrianglesAndKeepsTheRestValid)
{
    // A square fanned into four triangles around its centre 4.
    TssBuilder b({{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}, {{0.5, 0.5, 0}}});
    b.poly({0, 1, 4});
    b.poly({1, 2, 4});
    b.poly({2, 3, 4});
    b.poly({3, 0, 4});
    ASSERT_EQ(nux_check(b.m), 0);
    NUX_TSS_EDGE *e = b.edge(0, 4);
    NUX_TSS_EDGE *t34 = b.edge(3, 4), *t41 = b.edge(4, 1);
    b.v[4]->edge = e; // the centre's incident edge goes with the contraction
    EXPECT_EQ(nux_tss_edge_contract(&e, 1, b.m), 6);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(b.m->num_poly, 2);
    EXPECT_EQ(b.m->num_edge, 6);
    EXPECT_EQ(b.m->num_vert, 4);
    // The two dissolved triangles' outer twins lose their partners.
    EXPECT_EQ(t34->twin, nullptr);
    EXPECT_EQ(t41->twin, nullptr);
    EXPECT_EQ(nux_check(b.m), 0);
    EXPECT_TRUE(b.v[4]->edge->owner == b.p[1] || b.v[4]->edge->owner == b.p[2]);

    // A boundary edge of a lone quad: one edge goes, the quad becomes a
    // triangle whose moved ends lie on the contracted edge's kept end.
    TssBuilder q({{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}});
    q.poly({0, 1, 2, 3});
    int te[8] = {NUX_TEDGE_ID};
    NUX_TSS_EDGE *f = q.edge(0, 1), *next = q.edge(1, 2);
    f->end[0].obj = te;
    EXPECT_EQ(nux_tss_edge_contract(&f, 0, q.m), 1);
    EXPECT_EQ(q.m->num_edge, 3);
    EXPECT_EQ(q.m->num_vert, 3);
    EXPECT_EQ(next->vert[0], q.v[0]);
    EXPECT_EQ(next->end[0].obj, te);
    EXPECT_EQ(q.p[0]->num_edge, 3);
    EXPECT_EQ(nux_check(q.m), 0);

    // Both triangles of a split square go: six edges.
    TssBuilder d({{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}});
    d.poly({0, 1, 2});
    d.poly({0, 2, 3});
    NUX_TSS_EDGE *diag = d.edge(0, 2);
    EXPECT_EQ(nux_tss_edge_contract(&diag, 0, d.m), 6);
    EXPECT_EQ(d.m->num_poly, 0);
    EXPECT_EQ(d.m->num_edge, 0);
    EXPECT_EQ(d.m->num_vert, 3);
}

// Each way a contraction can go, with the mesh checked after every call
// that changes it.
TEST_F(NuxTssMesh, ContractionCountsEveryCase)
{
    const std::vector<std::array<double, 3>> grid = {{{0, 0, 0}}, {{1, 0, 0}}, {{2, 0, 0}},
                                                     {{0, 1, 0}}, {{1, 1, 0}}, {{2, 1, 0}}};
    struct Case {
        const char *what;
        std::vector<std::vector<int>> polys;
        int a, b, k, removed, polys_left;
    } const cases[] = {
        {"boundary edge of a quad", {{0, 1, 4, 3}}, 0, 1, 0, 1, 1},
        {"shared edge of two quads", {{0, 1, 4, 3}, {1, 2, 5, 4}}, 1, 4, 1, 2, 2},
        {"boundary edge of a triangle", {{0, 1, 3}}, 0, 1, 1, 3, 0},
        {"triangle beside a quad", {{0, 4, 3}, {0, 1, 5, 4}, {3, 4, 5}}, 0, 4, 0, 4, 2},
        {"triangle beside a quad, from the quad", {{0, 4, 3}, {0, 1, 5, 4}, {3, 4, 5}}, 4, 0, 1, 4, 2},
        {"two triangles", {{0, 1, 4}, {0, 4, 3}}, 0, 4, 0, 6, 0},
    };
    for (const Case &c : cases) {
        TssBuilder b(grid);
        for (const auto &p : c.polys)
            b.poly(p);
        // Vertices nobody uses would fail the incident-edge invariant.
        for (NUX_TSS_VERT *v : b.v)
            if (!v->edge)
                nux_tss_vert_extract_from_mesh(v, b.m);
        ASSERT_EQ(nux_check(b.m), 0) << c.what;
        const int edges = b.m->num_edge;
        NUX_TSS_EDGE *e = b.edge(c.a, c.b);
        EXPECT_EQ(nux_tss_edge_contract(&e, c.k, b.m), c.removed) << c.what;
        EXPECT_EQ(b.m->num_edge, edges - c.removed) << c.what;
        EXPECT_EQ(b.m->num_poly, c.polys_left) << c.what;
        // With every polygon gone the kept vertices have no edge left.
        if (c.polys_left > 0) {
            EXPECT_EQ(nux_check(b.m), 0) << c.what;
        }
    }
}

// A polygon a contraction leaves with one edge from a vertex back to
// itself (no twin: a boundary piece bounding nothing), or with none,
// leaves the mesh with it: it was kept, and a later contraction of that
// edge left a polygon without edges, which fails the mesh's check and
// gives a caller walking the polygon's edges none.
TEST_F(NuxTssMesh, ContractionTakesOutAPolygonItLeavesBoundingNothing)
{
    const std::vector<std::array<double, 3>> pts = {{{0, 0, 0}}, {{1e-12, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}};
    struct Case {
        const char *what;
        int edges; // of the lone piece: 2 (0 -> 1 -> 0) or 1 (0 -> 0)
        int removed;
    } const cases[] = {
        {"two boundary edges between two points", 2, 2},
        {"one boundary edge from a point back to itself", 1, 1},
    };
    for (const Case &c : cases) {
        TssBuilder b(pts);
        b.poly({0, 2, 3}); // a triangle beside it keeps vertex 0 in use
        NUX_TSS_POLY *piece = c.edges == 2 ? b.poly({0, 1}) : b.poly({0});
        for (NUX_TSS_EDGE *e = piece->edge0; e;) {
            e->twin = nullptr;
            e->bnd = 1;
            e = e->pnext == piece->edge0 ? nullptr : e->pnext;
        }
        if (c.edges == 1)
            nux_tss_vert_extract_from_mesh(b.v[1], b.m);
        b.v[3]->edge = b.edge(2, 3);
        const int edges = b.m->num_edge;
        NUX_TSS_EDGE *e = piece->edge0;
        EXPECT_EQ(nux_tss_edge_contract(&e, 0, b.m), c.removed) << c.what;
        EXPECT_EQ(b.m->num_poly, 1) << c.what;
        EXPECT_EQ(b.m->num_edge, edges - c.removed) << c.what;
        EXPECT_EQ(nux_check(b.m), 0) << c.what;
        for (const NUX_TSS_POLY *p = b.m->poly0; p; p = p->next == b.m->poly0 ? nullptr : p->next)
            EXPECT_NE(p->edge0, nullptr) << c.what;
    }
}

// A cut leaving the seam of a closed surface at a narrow angle bounds a
// sliver with it: corner 0, the seam's vertex 1 and the cut's vertex 2 a
// billionth beside it. The seam keeps the corner twice, 0 on this side and
// 3 on the other, where polygon {3, 1, 4} lies at u near 1. Contracting the
// sliver's short side, the seam's other side takes the cut's place on the
// boundary, between copies of the same points, with its own (u, v).
TEST_F(NuxTssMesh, ContractedSliverBesideASeamHandsTheBoundaryAcross)
{
    TssBuilder b({{{0, 0, 0}}, {{0, 1, 0}}, {{1e-9, 1, 0}}, {{0, 0, 0}}, {{-0.5, 0.5, 0}}});
    b.poly({0, 2, 1});
    b.poly({3, 1, 4});
    NUX_TSS_EDGE *cut = b.edge(0, 2), *seam = b.edge(1, 0), *other = b.edge(3, 1), *side = b.edge(2, 1);
    nux_tss_edge_set_twin(seam, other);
    int te[8] = {NUX_TEDGE_ID};
    cut->bnd = 1;
    cut->end[0].obj = cut->end[1].obj = te;
    cut->end[0].s = 0.0;
    cut->end[1].s = 0.02;
    // the other side's (u, v): the seam at u = 1
    for (NUX_TSS_END &end : other->end)
        end.uv[0] = 1.0;
    other->end[1].uv[1] = 1.0;
    b.v[0]->edge = cut;
    b.v[3]->edge = other;
    EXPECT_EQ(nux_tss_edge_contract(&side, 0, b.m), 3);
    EXPECT_EQ(b.m->num_poly, 1);
    EXPECT_EQ(other->vert[0], b.v[3]);
    EXPECT_EQ(other->vert[1], b.v[2]);
    EXPECT_EQ(other->bnd, 1);
    EXPECT_EQ(other->twin, nullptr);
    EXPECT_EQ(other->end[0].obj, te);
    EXPECT_EQ(other->end[1].obj, te);
    EXPECT_EQ(other->end[0].s, 0.0);
    EXPECT_EQ(other->end[1].s, 0.02);
    EXPECT_EQ(other->end[0].uv[0], 1.0);
    EXPECT_EQ(other->end[1].uv[0], 1.0);
    EXPECT_EQ(other->end[1].uv[1], 1.0);
}

TEST_F(NuxTssMesh, TriangleChecksPrintsAndCompares)
{
    TssBuilder t(kTri);
    t.poly({0, 1, 2});
    t.m->max_subd_level = 2;
    EXPECT_EQ(nux_check(t.m), 0);
    EXPECT_EQ(tss_print(t.m, 1), "CLASS: NUX_TSS_MESH\n"
                                 "Number of polygons:        1\n"
                                 "Number of edges:           3\n"
                                 "Number of vertices:        3\n"
                                 "Maximum subdivision level: 2\n");
    const std::string deep = tss_print(t.m, 2);
    EXPECT_NE(deep.find("   Edges:              0 1 2\n"), std::string::npos) << deep;
    EXPECT_NE(deep.find("   Twin edge:           NULL\n"), std::string::npos);
    EXPECT_NE(deep.find("   End vertex:          1 (1, 0)\n"), std::string::npos) << deep;
    EXPECT_NE(deep.find("   Position:            (0, 1, 0)\n"), std::string::npos);
    TssBuilder u(kTri);
    u.poly({0, 1, 2});
    u.m->max_subd_level = 2;
    EXPECT_EQ(nux_compare(t.m, u.m), 0);
    u.m->max_subd_level = 3;
    EXPECT_EQ(nux_compare(t.m, u.m), 504);
    u.m->num_vert = 2;
    EXPECT_EQ(nux_compare(t.m, u.m), 503);
}

TEST_F(NuxTssMesh, ChecksCatchBrokenLinks)
{
    struct Case {
        void (*spoil)(TssBuilder &);
        int want;
    } cases[] = {
        {[](TssBuilder &t) { t.p[0]->num_edge = 0; }, 4},
        {[](TssBuilder &t) { t.edge(1, 2)->owner = nullptr; }, 7},
        {[](TssBuilder &t) { t.p[0]->num_edge = 2; }, 8},
        {[](TssBuilder &t) { t.edge(0, 1)->twin = t.edge(1, 2); }, 13},
        {[](TssBuilder &t) { t.edge(1, 2)->vert[0] = t.v[2]; }, 15},
        {[](TssBuilder &t) { t.v[2]->edge = nullptr; }, 24},
        {[](TssBuilder &t) { t.v[2]->edge = t.edge(0, 1); }, 25},
    };
    for (const Case &c : cases) {
        TssBuilder t(kTri);
        t.poly({0, 1, 2});
        c.spoil(t);
        EXPECT_EQ(nux_check(t.m), c.want);
    }
}

TEST_F(NuxTssMesh, CreateAndCopyGiveEmptyMeshes)
{
    void *c = nux_create(NUX_TSS_MESH_ID);
    ASSERT_NE(c, nullptr);
    NUX_TSS_MESH *m = static_cast<NUX_TSS_MESH *>(c);
    EXPECT_EQ(m->store->poly_block, 20);
    EXPECT_EQ(m->store->edge_block, 40);
    EXPECT_EQ(m->store->vert_block, 20);
    nux_delete(&c);
    EXPECT_EQ(c, nullptr);

    TssBuilder src(kTri, 3, 7, 5);
    src.poly({0, 1, 2});
    void *copy = nux_copy(src.m);
    ASSERT_NE(copy, nullptr);
    NUX_TSS_MESH *k = static_cast<NUX_TSS_MESH *>(copy);
    EXPECT_EQ(k->num_poly + k->num_edge + k->num_vert, 0);
    EXPECT_EQ(k->poly0, nullptr);
    EXPECT_EQ(k->store->poly_block, 3);
    EXPECT_EQ(k->store->edge_block, 7);
    EXPECT_EQ(k->store->vert_block, 5);
    EXPECT_EQ(k->store->edge_blocks, nullptr);
    EXPECT_EQ(nux_compare(src.m, copy), 501);
    nux_delete(&copy);
}

TEST_F(NuxTssMesh, StoredFormReadsBackAndPrintsTheSame)
{
    TssBuilder t(kTri, 6, 9, 4);
    t.poly({0, 1, 2});
    t.m->max_subd_level = 1;
    t.p[0]->subd_level = -1;
    t.edge(1, 2)->bnd = 1;
    t.edge(1, 2)->end[1].s = 0.5;
    const std::vector<uint8_t> bytes = stored(t.m);
    // Name, four counts, one polygon of three ints, three edges of five
    // ints and eight doubles, three vertices of one int and three doubles,
    // three block sizes.
    EXPECT_EQ(bytes.size(), sizeof("NUX_TSS_MESH") + 4 * (4 + 3 + 3 * 5 + 3 + 3) + 8 * (3 * 8 + 3 * 3));
    void *back = from_bytes(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(tss_print(back, 2), tss_print(t.m, 2));
    EXPECT_EQ(nux_check(back), 0);
    EXPECT_EQ(nux_compare(back, t.m), 0);
    EXPECT_EQ(stored(back), bytes);
    NUX_TSS_MESH *m = static_cast<NUX_TSS_MESH *>(back);
    EXPECT_EQ(m->store->poly_block, 6);
    EXPECT_EQ(m->store->vert_block, 4);
    nux_delete(&back);

    // Two triangles with a twin pair, through a file.
    TssBuilder two({{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}});
    two.poly({0, 1, 2});
    two.poly({0, 2, 3});
    void *again = round_trip(two.m);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(tss_print(again, 2), tss_print(two.m, 2));
    EXPECT_EQ(nux_check(again), 0);
    nux_delete(&again);

    // The empty mesh too.
    void *empty = nux_create(NUX_TSS_MESH_ID);
    void *eback = round_trip(empty);
    ASSERT_NE(eback, nullptr);
    EXPECT_EQ(nux_compare(eback, empty), 0);
    nux_delete(&eback);
    nux_delete(&empty);
}

// Offsets into the one-triangle stored form (after the name).
TEST_F(NuxTssMesh, ReaderRefusesBadCountsAndIndices)
{
    TssBuilder t(kTri);
    t.poly({0, 1, 2});
    nux_tss_edge_set_twin(t.edge(0, 1), nullptr);
    const std::vector<uint8_t> good = stored(t.m);
    const size_t head = sizeof("NUX_TSS_MESH");
    const size_t poly = head + 16, edge0 = poly + 12, vert0 = edge0 + 3 * 84, sizes = vert0 + 3 * 28;
    ASSERT_EQ(sizes + 12, good.size());
    auto with = [&](size_t at, int32_t v) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (24 - 8 * i));
        return b;
    };
    struct Case {
        const char *what;
        size_t at;
        int32_t value;
    } cases[] = {
        {"negative polygon count", head, -1},
        {"huge edge count", head + 4, 0x7fffffff},
        {"negative maximum level", head + 12, -1},
        {"polygon claims more edges than the mesh", poly + 4, 4},
        {"polygon's first edge past the edges", poly + 8, 3},
        {"next in polygon past the edges", edge0, 3},
        {"boundary flag 2", edge0 + 4, 2},
        {"twin past the edges", edge0 + 8, 4},
        {"start vertex past the vertices", edge0 + 12, 3},
        {"end vertex negative", edge0 + 16, -1},
        {"vertex's edge past the edges", vert0, 3},
        {"block size 0", sizes + 4, 0},
        {"vertex count larger than the file holds", head + 8, 1 << 20},
    };
    for (const Case &c : cases) {
        void *o = from_bytes(with(c.at, c.value));
        EXPECT_EQ(o, nullptr) << c.what;
        nux_delete(&o);
    }
    // Cut short anywhere: null, and everything built on the way is freed
    // (the sanitizer's leak check holds the test to that).
    for (size_t n = head; n < good.size(); ++n) {
        void *o = from_bytes(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
        EXPECT_EQ(o, nullptr) << n;
        nux_delete(&o);
    }
    // A mesh that is not empty is not read into.
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(nux_write(t.m, f), 0);
    std::fseek(f, static_cast<long>(head), SEEK_SET);
    NUX_CLASS_RECORD *rec = nux_get_class_record(NUX_TSS_MESH_ID);
    EXPECT_EQ(rec->read(f, t.m), -1);
    std::fclose(f);
}

TEST_F(NuxTssMesh, BoxAndFixedSlots)
{
    TssBuilder t(kTri);
    t.poly({0, 1, 2});
    double mn[3], mx[3];
    ASSERT_EQ(nux_box_get(t.m, mn, mx), 0);
    EXPECT_EQ(mn[0], 0.0);
    EXPECT_EQ(mx[0], 1.0);
    EXPECT_EQ(mx[1], 1.0);
    const double far[3] = {5, 5, 5};
    nux_tss_vert_set_xyz(t.v[2], far);
    nux_boxdel(t.m);
    ASSERT_EQ(nux_box_get(t.m, mn, mx), 0);
    EXPECT_EQ(mx[2], 5.0);
    EXPECT_EQ(nux_dim(t.m), 3);
    EXPECT_EQ(nux_translate(t.m, mn), -1);
}
