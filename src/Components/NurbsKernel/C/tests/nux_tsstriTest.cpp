// Finishing a tessellation: refinement into triangles (rectangle cells on
// their rising diagonal, general polygons along accepted diagonals, the
// centroid fan, polygons left alone) and contraction of short edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tessellation/nux_tsspoly.h"
#include "NurbsKernel/C/tessellation/nux_tsstri.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

// One polygon (or several) over (u, v) corners with model points of the
// caller's choosing; twins paired by corner.
struct TssTriMesh {
    NUX_TSS_MESH *m = nux_tss_fetch_mesh(8, 32, 8);
    std::vector<NUX_TSS_VERT *> v;
    std::vector<std::array<double, 2>> uv;
    std::map<std::pair<int, int>, NUX_TSS_EDGE *> edges;
    TssTriMesh(const std::vector<std::array<double, 2>> &pts, const std::vector<std::array<double, 3>> &xyz = {})
        : uv(pts)
    {
        for (size_t i = 0; i < pts.size(); ++i) {
            NUX_TSS_VERT *x = nux_tss_fetch_vert(m);
            x->flag = m->num_vert;
            const double P[3] = {pts[i][0], pts[i][1], 0};
            nux_tss_vert_set_xyz(x, xyz.empty() ? P : xyz[i].data());
            v.push_back(nux_tss_mesh_add_vert(m, x));
        }
    }
    NUX_TSS_POLY *ring(const std::vector<int> &ids, void *obj = nullptr)
    {
        NUX_TSS_POLY *q = nux_tss_fetch_poly(m);
        q->flag = m->num_poly;
        nux_tss_mesh_add_poly(m, q);
        for (size_t i = 0; i < ids.size(); ++i) {
            const int a = ids[i], b = ids[(i + 1) % ids.size()];
            NUX_TSS_EDGE *e = nux_tss_fetch_edge(m);
            e->flag = m->num_edge;
            nux_tss_mesh_add_edge(m, e);
            nux_tss_poly_add_edge(q, e, nullptr);
            const int ends[2] = {a, b};
            for (int j = 0; j < 2; ++j) {
                nux_tss_edge_set_vert(e, j, v[static_cast<size_t>(ends[j])]);
                e->end[j].uv[0] = uv[static_cast<size_t>(ends[j])][0];
                e->end[j].uv[1] = uv[static_cast<size_t>(ends[j])][1];
                e->end[j].obj = obj;
            }
            auto tw = edges.find({b, a});
            if (tw != edges.end())
                nux_tss_edge_set_twin(e, tw->second);
            edges[{a, b}] = e;
        }
        return q;
    }
    ~TssTriMesh() { nux_tss_return_mesh(&m); }
    // Every polygon a triangle, and their parameter areas.
    bool all_triangles() const
    {
        NUX_TSS_POLY *p = m->poly0;
        for (int i = 0; i < m->num_poly; ++i, p = p->next)
            if (p->num_edge != 3)
                return false;
        return true;
    }
    double area() const
    {
        double a = 0;
        NUX_TSS_POLY *p = m->poly0;
        for (int i = 0; i < m->num_poly; ++i, p = p->next) {
            NUX_TSS_EDGE *e = p->edge0;
            for (int k = 0; k < p->num_edge; ++k, e = e->pnext)
                a += 0.5 * (e->end[0].uv[0] * e->end[1].uv[1] - e->end[1].uv[0] * e->end[0].uv[1]);
        }
        return a;
    }
};

// x = u, y = v over [0, 4] x [0, 4], biquadratic.
NUX_SURFACE *tsstri_plane()
{
    return grid_surface(2, 2, 1, 1, 3, {0, 0, 4, 4}, {0, 0, 4, 4}, 0, [](int i, int j, double *P) {
        P[0] = 2.0 * i;
        P[1] = 2.0 * j;
        P[2] = 0;
    });
}

} // namespace

class NuxTssTri : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
    HeldSrf plane{tsstri_plane()};
    NUX_TSS_OBP obp{};
    void TearDown() override {}
    NUX_TSS_OBP *ctx()
    {
        nux_tss_obp_init(plane.s, &obp);
        return &obp;
    }
};

TEST_F(NuxTssTri, RectangleCellsSplitOnTheirRisingDiagonal)
{
    // Listed from each corner in turn: always (umin, vmin)-(umax, vmax).
    for (int start = 0; start < 4; ++start) {
        TssTriMesh t({{{0, 0}}, {{2, 0}}, {{2, 1}}, {{0, 1}}});
        std::vector<int> ids = {0, 1, 2, 3};
        std::rotate(ids.begin(), ids.begin() + start, ids.end());
        t.ring(ids);
        EXPECT_EQ(nux_tss_mesh_ref_to_tri(ctx(), nullptr, t.m), 1) << start;
        EXPECT_EQ(t.m->num_poly, 2);
        EXPECT_TRUE(t.all_triangles());
        EXPECT_EQ(nux_check(t.m), 0);
        // The new twin pair joins corners 0 and 2.
        NUX_TSS_EDGE *d = t.m->edge0->prev;
        EXPECT_TRUE((d->vert[0] == t.v[0] && d->vert[1] == t.v[2]) || (d->vert[0] == t.v[2] && d->vert[1] == t.v[0]));
    }
}

TEST_F(NuxTssTri, GeneralPolygonsBecomeTrianglesCoveringTheSameArea)
{
    const struct {
        const char *what;
        std::vector<std::array<double, 2>> pts;
    } cases[] = {
        {"L shape", {{{0, 0}}, {{2, 0}}, {{2, 1}}, {{1, 1}}, {{1, 2}}, {{0, 2}}}},
        {"pentagon", {{{0, 0}}, {{2, 0}}, {{2.5, 1}}, {{1, 2}}, {{-0.5, 1}}}},
        {"comb", {{{0, 0}}, {{3, 0}}, {{3, 2}}, {{2.5, 2}}, {{2.5, 1}}, {{2, 1}}, {{2, 2}}, {{1, 2}}, {{1, 1}}, {{0.5, 1}}, {{0.5, 2}}, {{0, 2}}}},
        {"skewed quad", {{{0, 0}}, {{2, 0.5}}, {{2.5, 2}}, {{0.5, 1.5}}}},
    };
    for (const auto &c : cases) {
        TssTriMesh t(c.pts);
        std::vector<int> ids;
        for (size_t i = 0; i < c.pts.size(); ++i)
            ids.push_back(static_cast<int>(i));
        t.ring(ids);
        const double area = t.area();
        const int n = static_cast<int>(c.pts.size());
        EXPECT_EQ(nux_tss_mesh_ref_to_tri(ctx(), nullptr, t.m), n - 3) << c.what;
        EXPECT_EQ(t.m->num_poly, n - 2) << c.what;
        EXPECT_TRUE(t.all_triangles()) << c.what;
        EXPECT_NEAR(t.area(), area, 1e-12) << c.what;
        EXPECT_EQ(t.m->num_vert, n) << c.what; // no vertex added
        EXPECT_EQ(nux_check(t.m), 0) << c.what;
    }
}

TEST_F(NuxTssTri, ConvexPolygonWithoutADiagonalIsFannedRoundItsCentroid)
{
    // A hexagon whose model points all lie on one line: every diagonal has
    // a vertex on it, so none is accepted.
    std::vector<std::array<double, 2>> hex;
    std::vector<std::array<double, 3>> line;
    for (int k = 0; k < 6; ++k) {
        hex.push_back({{2 + std::cos(k * M_PI / 3), 2 + std::sin(k * M_PI / 3)}});
        line.push_back({{static_cast<double>(k), 0, 0}});
    }
    TssTriMesh t(hex, line);
    t.ring({0, 1, 2, 3, 4, 5}, plane.s);
    EXPECT_EQ(nux_tss_mesh_ref_to_tri(ctx(), nullptr, t.m), 5);
    EXPECT_EQ(t.m->num_poly, 6);
    EXPECT_TRUE(t.all_triangles());
    EXPECT_EQ(t.m->num_vert, 7);
    NUX_TSS_VERT *c = t.m->vert0->prev; // the centroid's vertex, on the surface
    EXPECT_NEAR(c->xyz[0], 2.0, 1e-12);
    EXPECT_NEAR(c->xyz[1], 2.0, 1e-12);
    // Every triangle has the centroid as a corner.
    NUX_TSS_POLY *p = t.m->poly0;
    for (int i = 0; i < t.m->num_poly; ++i, p = p->next) {
        bool has = false;
        NUX_TSS_EDGE *e = p->edge0;
        for (int k = 0; k < 3; ++k, e = e->pnext)
            has = has || e->vert[0] == c;
        EXPECT_TRUE(has);
    }
    EXPECT_EQ(nux_check(t.m), 0);

    // The same model points on a dart: not convex, left as it is.
    TssTriMesh d({{{0, 0}}, {{2, 0}}, {{2, 2}}, {{1, 0.5}}, {{0, 2}}}, {{{0, 0, 0}}, {{1, 0, 0}}, {{2, 0, 0}}, {{3, 0, 0}}, {{4, 0, 0}}});
    d.ring({0, 1, 2, 3, 4});
    EXPECT_EQ(nux_tss_mesh_ref_to_tri(ctx(), nullptr, d.m), 0);
    EXPECT_EQ(d.m->num_poly, 1);
    EXPECT_EQ(d.m->poly0->num_edge, 5);
}

TEST_F(NuxTssTri, ShortEdgesAreContractedWhenAskedOrAtPoles)
{
    // A quad with one side of 1e-8: contracting it leaves a triangle.
    auto build = [](TssTriMesh &t) { t.ring({0, 1, 2, 3}); };
    const std::vector<std::array<double, 2>> pts = {{{0, 0}}, {{1, 0}}, {{1, 1e-8}}, {{0, 1}}};
    NUX_TSS_SETUP *s = nux_tss_fetch_setup();
    {
        TssTriMesh t(pts);
        build(t);
        EXPECT_EQ(nux_tss_mesh_contract_edges(plane.s, s, t.m), 0); // not asked, no pole
        nux_tss_setup_subd_crit_min_edge_length(s, 0.5);            // its value is not the limit
        EXPECT_EQ(nux_tss_mesh_contract_edges(plane.s, s, t.m), 1);
        EXPECT_EQ(t.m->poly0->num_edge, 3);
        EXPECT_EQ(nux_check(t.m), 0);
        // The end on the surface goes, the other stays.
        EXPECT_EQ(t.m->num_vert, 3);
    }
    nux_tss_setup_zero_flags(s);
    {
        TssTriMesh t(pts);
        build(t);
        plane.s->poleu = 1;
        EXPECT_EQ(nux_tss_mesh_contract_edges(plane.s, s, t.m), 1);
        plane.s->poleu = 0;
    }
    {
        // Both ends on one trimming edge: the vertex nearer the trimming
        // edge's end goes.
        TssTriMesh t(pts);
        build(t);
        NUX_TSS_EDGE *e = t.edges.at({1, 2});
        NUX_CURVE *c = nullptr;
        const double P0[2] = {1, 0}, P1[2] = {1, 1};
        NUX_SPLINE *bs = nux_bs_line_2pt(P0, P1, 2);
        c = nux_crv_bs(bs);
        NUX_TEDGE te{};
        te.id = NUX_TEDGE_ID;
        te.pedge = c;
        e->end[0].obj = e->end[1].obj = &te;
        e->end[0].s = 0.3;  // 0.3 from the trimming edge's end
        e->end[1].s = 0.05; // 0.05: this one goes
        nux_tss_setup_subd_crit_min_edge_length(s, 0);
        EXPECT_EQ(nux_tss_mesh_contract_edges(plane.s, s, t.m), 1);
        EXPECT_EQ(t.edges.at({0, 1})->vert[1], t.v[1]);
        nux_delete(&c);
    }
    nux_tss_return_setup(&s);
}

TEST_F(NuxTssTri, SwappingTurnsThinPairsAndKeepsFairOnes)
{
    NUX_TSS_SETUP *s = nux_tss_fetch_setup();
    struct Case {
        const char *what;
        std::vector<std::array<double, 2>> pts; // P, Q, R, S; E runs P -> Q
        double lift_r;
        int bnd;
        int swaps;
    } const cases[] = {
        {"thin over the long diagonal", {{{0, 0}}, {{4, 0}}, {{2, 0.1}}, {{2, -3}}}, 0, 0, 1},
        {"two equilateral triangles", {{{0, 0}}, {{1, 0}}, {{0.5, 0.8660254}}, {{0.5, -0.8660254}}}, 0, 0, 0},
        {"symmetric rhombus: no better", {{{0, 0}}, {{4, 0}}, {{2, 0.9}}, {{2, -0.9}}}, 0, 0, 0},
        {"along a bounding trimming edge", {{{0, 0}}, {{4, 0}}, {{2, 0.1}}, {{2, -3}}}, 0, 1, 0},
        {"new triangles off the surface", {{{0, 0}}, {{4, 0}}, {{2, 0.1}}, {{2, -3}}}, 0.5, 0, 0},
    };
    for (const auto &c : cases) {
        // Model points as given; parameters moved into the surface's domain.
        std::vector<std::array<double, 3>> xyz;
        std::vector<std::array<double, 2>> uv;
        for (size_t i = 0; i < 4; ++i) {
            xyz.push_back({{c.pts[i][0], c.pts[i][1], i == 2 ? c.lift_r : 0.0}});
            uv.push_back({{c.pts[i][0], c.pts[i][1] + 3.0}});
        }
        TssTriMesh t(uv, xyz);
        t.ring({0, 1, 2}, plane.s);
        t.ring({1, 0, 3}, plane.s);
        NUX_TSS_EDGE *E = t.edges.at({0, 1});
        E->bnd = E->twin->bnd = c.bnd;
        nux_tss_setup_zero_flags(s);
        nux_tss_setup_subd_crit_ftol(s, 0.01);
        EXPECT_EQ(nux_tss_mesh_diag_swap_tri_edges(ctx(), s, t.m), c.swaps) << c.what;
        EXPECT_EQ(nux_check(t.m), 0) << c.what;
        EXPECT_TRUE(t.all_triangles()) << c.what;
        const bool turned = (E->vert[0] == t.v[2] || E->vert[0] == t.v[3]);
        EXPECT_EQ(turned, c.swaps == 1) << c.what;
        if (turned) {
            EXPECT_EQ(E->vert[0], t.v[2]); // R -> S
            EXPECT_EQ(E->vert[1], t.v[3]);
            EXPECT_EQ(E->twin->vert[0], t.v[3]);
        } else {
            // Put back exactly: the pair spans P and Q again.
            EXPECT_TRUE((E->vert[0] == t.v[0] && E->vert[1] == t.v[1]) ||
                        (E->vert[0] == t.v[1] && E->vert[1] == t.v[0]))
                << c.what;
        }
    }
    nux_tss_return_setup(&s);
}
