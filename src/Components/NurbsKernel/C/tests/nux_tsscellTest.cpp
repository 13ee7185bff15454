// Cutting values of a cell: the first of 0.5, 0.45, 0.55, 0.475, 0.525 of
// the range that neither grazes a vertex nor touches the boundary without
// crossing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tessellation/nux_tsscell.h"
#include "NurbsKernel/C/tessellation/nux_tsspoly.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

// A polygon over the given (u, v) corners, counter-clockwise, with shared
// vertices on the surface when one is given; every edge carries the grid
// bookkeeping of the isoline it lies on when it lies on one.
struct TssCellPoly {
    NUX_TSS_MESH *m = nux_tss_fetch_mesh(4, 16, 4);
    NUX_TSS_POLY *p = nullptr;
    explicit TssCellPoly(const std::vector<std::array<double, 2>> &uv, NUX_SURFACE *srf = nullptr, int level = 0)
    {
        p = nux_tss_fetch_poly(m);
        p->subd_level = level;
        nux_tss_mesh_add_poly(m, p);
        std::vector<NUX_TSS_VERT *> vs;
        for (const auto &c : uv) {
            NUX_TSS_VERT *x = nux_tss_fetch_vert(m);
            x->flag = m->num_vert;
            double P[3] = {c[0], c[1], 0};
            if (srf)
                nux_eval2_0(c[0], c[1], srf, P);
            nux_tss_vert_set_xyz(x, P);
            vs.push_back(nux_tss_mesh_add_vert(m, x));
        }
        for (size_t i = 0; i < uv.size(); ++i) {
            NUX_TSS_EDGE *e = nux_tss_fetch_edge(m);
            e->flag = m->num_edge;
            nux_tss_mesh_add_edge(m, e);
            nux_tss_poly_add_edge(p, e, nullptr);
            const size_t j = (i + 1) % uv.size();
            const auto &a = uv[i], &b = uv[j];
            nux_tss_edge_set_vert(e, 0, vs[i]);
            nux_tss_edge_set_vert(e, 1, vs[j]);
            for (int k = 0; k < 2; ++k) {
                e->end[k].obj = srf;
                e->end[k].uv[0] = (k ? b : a)[0];
                e->end[k].uv[1] = (k ? b : a)[1];
                e->end[k].s = a[1] == b[1] ? 1 : 0;
            }
        }
    }
    ~TssCellPoly() { nux_tss_return_mesh(&m); }
};

// x = u, y = v over [0, 4]^2, biquadratic.
NUX_SURFACE *tsscell_plane()
{
    return grid_surface(2, 2, 1, 1, 3, {0, 0, 4, 4}, {0, 0, 4, 4}, 0, [](int i, int j, double *P) {
        P[0] = 2.0 * i;
        P[1] = 2.0 * j;
        P[2] = 0;
    });
}

std::vector<NUX_TSS_POLY *> tsscell_polys(const NUX_TSS_MESH *m)
{
    std::vector<NUX_TSS_POLY *> out;
    NUX_TSS_POLY *p = m->poly0;
    for (int i = 0; i < m->num_poly; ++i, p = p->next)
        out.push_back(p);
    return out;
}

} // namespace

TEST(NuxTssCell, SplitValuesStepAwayFromVerticesBesideTheLine)
{
    nux_init();
    // Vertices on the bottom side just beside each tried u in turn.
    const struct {
        std::vector<double> near;
        double want;
    } cases[] = {
        {{}, 0.5},
        {{0.5 + 5e-7}, 0.45},
        {{0.5 + 5e-7, 0.45 - 5e-7}, 0.55},
        {{0.5 + 5e-7, 0.45 - 5e-7, 0.55 + 2e-7}, 0.475},
        {{0.5 + 5e-7, 0.45 - 5e-7, 0.55 + 2e-7, 0.475 + 3e-7}, 0.525},
        {{0.5 + 5e-7, 0.45 - 5e-7, 0.55 + 2e-7, 0.475 + 3e-7, 0.525 - 4e-7}, 0.5},
    };
    for (const auto &c : cases) {
        std::vector<double> xs = c.near;
        std::sort(xs.begin(), xs.end());
        std::vector<std::array<double, 2>> uv = {{{0, 0}}};
        for (double x : xs)
            uv.push_back({{x, 0}});
        uv.insert(uv.end(), {{{1, 0}}, {{1, 1}}, {{0, 1}}});
        TssCellPoly poly(uv);
        double su, sv;
        nux_tss_split_values(poly.p, 0, 1, 2, 4, &su, &sv);
        EXPECT_DOUBLE_EQ(su, c.want) << c.near.size();
        EXPECT_DOUBLE_EQ(sv, 3.0); // nothing beside the v line
    }
}

TEST(NuxTssCell, SplitValuesAvoidLinesThatOnlyTouchTheBoundary)
{
    nux_init();
    // A spike whose tip lies on u = 0.5 and turns back: the line touches.
    TssCellPoly spike({{{0, 0}}, {{1, 0}}, {{1, 1}}, {{0.4, 1}}, {{0.5, 0.6}}, {{0.3, 1}}, {{0, 1}}});
    double su, sv;
    nux_tss_split_values(spike.p, 0, 1, 0, 1, &su, &sv);
    EXPECT_DOUBLE_EQ(su, 0.45);
    // A vertex on the line where the boundary crosses it is fine.
    TssCellPoly cross({{{0, 0}}, {{0.5, 0}}, {{1, 0}}, {{1, 1}}, {{0, 1}}});
    nux_tss_split_values(cross.p, 0, 1, 0, 1, &su, &sv);
    EXPECT_DOUBLE_EQ(su, 0.5);
}

TEST(NuxTssCell, CuttingARectangleAlongAnIsolineJoinsTheHalvesWithOneTwinPair)
{
    nux_init();
    HeldSrf s(tsscell_plane());
    NUX_TSS_OBP obp;
    nux_tss_obp_init(s.s, &obp);
    NUX_TSS_SETUP *setup = nux_tss_fetch_setup();
    const double isos[] = {0, 2, 4};
    for (int d = 0; d < 2; ++d) {
        TssCellPoly r({{{0, 0}}, {{4, 0}}, {{4, 4}}, {{0, 4}}}, s.s);
        NUX_TSS_POLY *P = r.p, *low = nullptr, *high = nullptr;
        ASSERT_EQ(nux_tss_poly_cut_iso(isos, &obp, setup, r.m, &P, d, 1, &low, &high, nullptr, nullptr, nullptr), 0);
        ASSERT_NE(low, nullptr);
        EXPECT_EQ(high, r.p); // the old polygon keeps the high side
        EXPECT_EQ(low->num_edge, 4);
        EXPECT_EQ(high->num_edge, 4);
        EXPECT_EQ(high->subd_level, 1);
        EXPECT_EQ(low->subd_level, 1);
        EXPECT_EQ(nux_check(r.m), 0) << d;
        int pairs = 0;
        NUX_TSS_EDGE *e = low->edge0;
        for (int i = 0; i < 4; ++i, e = e->pnext)
            if (e->twin && e->twin->owner == high) {
                ++pairs;
                EXPECT_EQ(e->end[0].s, d);
                EXPECT_EQ(e->end[1].t, 1);
                EXPECT_EQ(e->end[0].uv[d], 2.0);
            }
        EXPECT_EQ(pairs, 1);
        EXPECT_EQ(r.m->num_vert, 6);
        double umin, umax, vmin, vmax;
        nux_tss_poly_get_uv_maxmin(low, &umin, &umax, &vmin, &vmax);
        EXPECT_EQ(d == 0 ? umax : vmax, 2.0);
    }
    // Lines outside the extent leave the polygon whole on one side.
    TssCellPoly r({{{1, 1}}, {{3, 1}}, {{3, 3}}, {{1, 3}}}, s.s);
    NUX_TSS_POLY *P = r.p, *low = nullptr, *high = nullptr;
    const double below[] = {0.5}, above[] = {3.5};
    nux_tss_poly_cut_iso(below, &obp, setup, r.m, &P, 0, 0, &low, &high, nullptr, nullptr, nullptr);
    EXPECT_EQ(high, r.p);
    EXPECT_EQ(low, nullptr);
    nux_tss_poly_cut_iso(above, &obp, setup, r.m, &P, 1, 0, &low, &high, nullptr, nullptr, nullptr);
    EXPECT_EQ(low, r.p);
    EXPECT_EQ(high, nullptr);
    EXPECT_EQ(r.m->num_poly, 1);
    nux_tss_return_setup(&setup);
}

TEST(NuxTssCell, CuttingAUAcrossBothArmsClosesTheBaseWithTwoCuts)
{
    nux_init();
    HeldSrf s(tsscell_plane());
    NUX_TSS_OBP obp;
    nux_tss_obp_init(s.s, &obp);
    NUX_TSS_SETUP *setup = nux_tss_fetch_setup();
    TssCellPoly u({{{0, 0}}, {{3, 0}}, {{3, 3}}, {{2, 3}}, {{2, 1}}, {{1, 1}}, {{1, 3}}, {{0, 3}}}, s.s);
    const double isos[] = {2};
    NUX_TSS_POLY *P = u.p, *low = nullptr, *high = nullptr;
    nux_tss_poly_cut_iso(isos, &obp, setup, u.m, &P, 1, 0, &low, &high, nullptr, nullptr, nullptr);
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(low->num_edge, 8);
    EXPECT_EQ(high->num_edge, 8);
    NUX_TSS_EDGE *last = nullptr;
    EXPECT_EQ(nux_tss_poly_connect_edges(low, &last), 1);  // the base, closed
    EXPECT_EQ(nux_tss_poly_connect_edges(high, &last), 2); // the two arm tops
    int cuts = 0;
    NUX_TSS_EDGE *e = low->edge0;
    for (int i = 0; i < low->num_edge; ++i, e = e->pnext)
        if (e->twin && e->twin->owner == high)
            ++cuts;
    EXPECT_EQ(cuts, 2);
    nux_tss_return_setup(&setup);
}

TEST(NuxTssCell, SubdivisionCutsTheGridAndThenCellsUnderTheCriteria)
{
    nux_init();
    HeldSrf s(tsscell_plane());
    NUX_TSS_OBP obp;
    nux_tss_obp_init(s.s, &obp);
    NUX_TSS_SETUP *setup = nux_tss_fetch_setup();
    const double isos[] = {0, 1, 2, 3, 4};
    // Grid points from the surface, as a grid evaluator leaves them.
    std::vector<double> pts(3 * 25);
    std::vector<double *> cells(25);
    std::vector<double **> rows(5);
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            cells[static_cast<size_t>(i * 5 + j)] = &pts[static_cast<size_t>(3 * (i * 5 + j))];
            nux_eval2_0(isos[i], isos[j], s.s, cells[static_cast<size_t>(i * 5 + j)]);
        }
        rows[static_cast<size_t>(i)] = &cells[static_cast<size_t>(i * 5)];
    }
    TssCellPoly r({{{0, 0}}, {{4, 0}}, {{4, 4}}, {{0, 4}}}, s.s, -1);
    // Bookkeeping of the domain sides: index of their isoline.
    NUX_TSS_EDGE *e = r.p->edge0;
    const double line[] = {0, 4, 4, 0};
    for (int i = 0; i < 4; ++i, e = e->pnext)
        e->end[0].t = e->end[1].t = line[i];
    EXPECT_EQ(nux_tss_cell_subdivide(&obp, setup, r.m, r.p, 0, isos, 0, 4, isos, 0, 4, rows.data(), nullptr, nullptr,
                                     nullptr),
              0);
    EXPECT_EQ(r.m->num_poly, 16);
    EXPECT_EQ(r.m->num_vert, 25); // every grid vertex shared
    for (NUX_TSS_POLY *p : tsscell_polys(r.m)) {
        EXPECT_EQ(p->num_edge, 4);
        EXPECT_EQ(p->subd_level, 0);
    }
    EXPECT_EQ(nux_check(r.m), 0);

    // A level limit of 0 stops a cell-level polygon before any cut.
    TssCellPoly q({{{0, 0}}, {{4, 0}}, {{4, 4}}, {{0, 4}}}, s.s, 0);
    nux_tss_setup_subd_crit_max_subd_level(setup, 0);
    EXPECT_EQ(nux_tss_cell_subdivide(&obp, setup, q.m, q.p, 0, isos, 0, 4, isos, 0, 4, nullptr, nullptr, nullptr,
                                     nullptr),
              0);
    EXPECT_EQ(q.m->num_poly, 1);

    // Criteria cut a single cell further: an edge longer than 1.5 splits.
    TssCellPoly c({{{0, 0}}, {{4, 0}}, {{4, 4}}, {{0, 4}}}, s.s, -1);
    NUX_TSS_SETUP *crit = nux_tss_fetch_setup();
    nux_tss_setup_subd_crit_max_edge_length(crit, 1.5);
    const double ends[] = {0, 4};
    EXPECT_EQ(nux_tss_cell_subdivide(&obp, crit, c.m, c.p, 0, ends, 0, 1, ends, 0, 1, nullptr, nullptr, nullptr,
                                     nullptr),
              0);
    EXPECT_EQ(c.m->num_poly, 16);
    EXPECT_EQ(nux_check(c.m), 0);
    nux_tss_return_setup(&crit);
    nux_tss_return_setup(&setup);
}

TEST(NuxTssCell, BoundaryEdgesSplitOnTheirTrimmingCurves)
{
    nux_init();
    HeldSrf s(tsscell_plane());
    NUX_TSS_OBP obp;
    nux_tss_obp_init(s.s, &obp);
    NUX_TSS_SETUP *setup = nux_tss_fetch_setup();
    // A zigzag trimming curve of four straight pieces under the bottom side.
    const double pts[5][2] = {{0, 0}, {1, 0.5}, {2, 0}, {3, 0.5}, {4, 0}};
    NUX_CURVE *zig = nullptr;
    for (int i = 0; i < 4; ++i) {
        NUX_SPLINE *piece = make_spline(1, {static_cast<double>(i), i + 1.0}, {pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1]}, 2, false);
        if (!zig)
            zig = nux_crv_bs(piece);
        else
            nux_crv_app_bs(zig, piece);
    }
    NUX_TEDGE *te = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0.0, 0, -1, 1, zig, 0.0, nullptr);
    {
        TssCellPoly r({{{0, 0}}, {{4, 0}}, {{4, 4}}, {{0, 4}}}, s.s);
        NUX_TSS_EDGE *E = r.p->edge0;
        E->bnd = 1;
        E->end[0].obj = E->end[1].obj = te;
        E->end[0].s = 0;
        E->end[1].s = 4;
        NUX_SPLINE *last = zig->bs0;
        for (int i = 1; i < zig->nbs; ++i)
            last = last->next;
        ASSERT_EQ(zig->nbs, 4);
        EXPECT_EQ(nux_tss_bnd_edge_refine(&obp, setup, r.m, r.p, te, E, zig->bs0, last), 3);
        EXPECT_EQ(r.p->num_edge, 7);
        const double want[4][2] = {{0, 0}, {1, 0.5}, {2, 0}, {3, 0.5}};
        NUX_TSS_EDGE *e = E;
        for (int i = 0; i < 4; ++i, e = e->pnext) {
            EXPECT_EQ(e->end[0].uv[0], want[i][0]) << i;
            EXPECT_EQ(e->end[0].uv[1], want[i][1]) << i;
            EXPECT_EQ(e->end[0].s, i);
            EXPECT_EQ(e->end[0].obj, te);
        }
        EXPECT_EQ(nux_check(r.m), 0);

        // The isoline u = 2.5 crosses the fourth piece's edge.
        const double isos[] = {2.5};
        NUX_TSS_EDGE *third = E->pnext->pnext;
        EXPECT_EQ(nux_tss_edge_cut_iso(&obp, setup, r.m, r.p, third, 0, 0, isos[0], nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(third->end[1].uv[0], 2.5);
        EXPECT_NEAR(third->end[1].uv[1], 0.25, 1e-12);
        EXPECT_NEAR(third->pnext->end[0].s, 2.5, 1e-12);
        EXPECT_EQ(nux_check(r.m), 0);
    }
    void *tp = te;
    nux_delete(&tp);
    nux_tss_return_setup(&setup);
}

// Two boundary pieces leaving a corner at (0, 1.5) that cross beyond it,
// as two trimming curves fitted at a narrow angle may: short of the
// crossing the loop runs clockwise. The piece cut off there ends its
// chain above where it starts on the line and is closed downwards, its
// neighbour upwards; each comes back closed (both were left open).
TEST(NuxTssCell, CuttingBesideACornerWhoseLoopCrossesItselfClosesBothPieces)
{
    nux_init();
    HeldSrf s(tsscell_plane());
    NUX_TSS_OBP obp;
    nux_tss_obp_init(s.s, &obp);
    NUX_TSS_SETUP *setup = nux_tss_fetch_setup();
    TssCellPoly loop({{{0, 1.5}}, {{0, 2}}, {{1.7, 2}}, {{1.7, 0}}, {{3, 0}}, {{3, 3}}, {{1.5, 3}}, {{1.5, 1}},
                      {{0, 1}}},
                     s.s);
    const double isos[] = {1};
    NUX_TSS_POLY *P = loop.p, *low = nullptr, *high = nullptr;
    ASSERT_EQ(nux_tss_poly_cut_iso(isos, &obp, setup, loop.m, &P, 0, 0, &low, &high, nullptr, nullptr, nullptr), 0);
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(low->num_edge, 5);
    EXPECT_EQ(high->num_edge, 8);
    NUX_TSS_EDGE *last = nullptr;
    EXPECT_EQ(nux_tss_poly_connect_edges(low, &last), 1);
    EXPECT_EQ(nux_tss_poly_connect_edges(high, &last), 1);
    int cuts = 0;
    NUX_TSS_EDGE *e = low->edge0;
    for (int i = 0; i < low->num_edge; ++i, e = e->pnext)
        if (e->twin && e->twin->owner == high) {
            ++cuts;
            EXPECT_EQ(e->end[0].uv[0], 1.0);
            EXPECT_EQ(e->end[0].uv[1], 2.0);
            EXPECT_EQ(e->end[1].uv[1], 1.0);
        }
    EXPECT_EQ(cuts, 1);
    EXPECT_EQ(nux_check(loop.m), 0);
    nux_tss_return_setup(&setup);
}
