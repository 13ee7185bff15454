// Subdivision criteria: flat polygons pass, off-plane ones split (in both
// directions from level 0 on, in the better one before), normals that
// cannot be evaluated split, edge tests against length, tolerance and the
// smoothing of natural sides, and the split point round a hole.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tessellation/nux_tsscrit.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

// x = sx u, y = v, z = 0 over [0, 1]^2, biquadratic.
NUX_SURFACE *tsscrit_plane(double sx)
{
    return grid_surface(2, 2, 1, 1, 3, {0, 0, 1, 1}, {0, 0, 1, 1}, 0, [sx](int i, int j, double *P) {
        P[0] = 0.5 * sx * i;
        P[1] = 0.5 * j;
        P[2] = 0;
    });
}

// z = u^2 over [0, 1]^2.
NUX_SURFACE *tsscrit_bowl()
{
    return grid_surface(2, 2, 1, 1, 3, {0, 0, 1, 1}, {0, 0, 1, 1}, 0, [](int i, int j, double *P) {
        P[0] = 0.5 * i;
        P[1] = 0.5 * j;
        P[2] = i == 2 ? 1.0 : 0.0;
    });
}

// One polygon whose corners sit on the surface, lifted in z as asked.
struct TssCritPoly {
    NUX_TSS_MESH *m = nux_tss_fetch_mesh(4, 16, 4);
    NUX_TSS_POLY *p = nullptr;
    std::vector<NUX_TSS_EDGE *> e;
    TssCritPoly(NUX_SURFACE *s, const std::vector<std::array<double, 2>> &uv, const std::vector<double> &lift = {},
                int level = -1)
    {
        p = nux_tss_fetch_poly(m);
        p->subd_level = level;
        nux_tss_mesh_add_poly(m, p);
        std::vector<NUX_TSS_VERT *> v;
        for (size_t i = 0; i < uv.size(); ++i) {
            NUX_TSS_VERT *x = nux_tss_fetch_vert(m);
            double P[3] = {0, 0, 0};
            nux_eval2_0(uv[i][0], uv[i][1], s, P);
            if (i < lift.size())
                P[2] += lift[i];
            nux_tss_vert_set_xyz(x, P);
            v.push_back(nux_tss_mesh_add_vert(m, x));
        }
        for (size_t i = 0; i < uv.size(); ++i) {
            NUX_TSS_EDGE *x = nux_tss_fetch_edge(m);
            nux_tss_mesh_add_edge(m, x);
            nux_tss_poly_add_edge(p, x, nullptr);
            const size_t j = (i + 1) % uv.size();
            nux_tss_edge_set_vert(x, 0, v[i]);
            nux_tss_edge_set_vert(x, 1, v[j]);
            for (int k = 0; k < 2; ++k) {
                x->end[k].obj = s;
                x->end[k].uv[0] = uv[k ? j : i][0];
                x->end[k].uv[1] = uv[k ? j : i][1];
            }
            e.push_back(x);
        }
    }
    ~TssCritPoly() { nux_tss_return_mesh(&m); }
};

// Corners and side midpoints of the unit cell, counter-clockwise.
const std::vector<std::array<double, 2>> kTssCritCell = {{{0, 0}}, {{0.5, 0}}, {{1, 0}}, {{1, 0.5}},
                                                         {{1, 1}}, {{0.5, 1}}, {{0, 1}}, {{0, 0.5}}};

struct TssCritSetup {
    NUX_TSS_SETUP *s = nux_tss_fetch_setup();
    ~TssCritSetup() { nux_tss_return_setup(&s); }
};

int tsscrit_check(NUX_SURFACE *srf, const TssCritPoly &poly, const NUX_TSS_SETUP *s)
{
    NUX_TSS_OBP obp;
    nux_tss_obp_init(srf, &obp);
    double su, sv;
    const int r = nux_tss_poly_check_subd_crit(&obp, poly.p, s, 0, 1, 0, 1, &su, &sv);
    EXPECT_EQ(su, 0.5);
    EXPECT_EQ(sv, 0.5);
    return r;
}

// A straight model-space chord with a bulge of *data at its middle, away
// from the chord along y.
int tsscrit_bulge(void *data, double u, double v, double *P)
{
    P[0] = u;
    P[1] = 4.0 * u * (1.0 - u) * *static_cast<double *>(data);
    P[2] = v;
    return 0;
}

// Both ends at one model point: a collapsed side.
int tsscrit_pinched(void *data, double u, double v, double *P)
{
    P[0] = 4.0 * u * (1.0 - u) * *static_cast<double *>(data);
    P[1] = 0;
    P[2] = v;
    return 0;
}

} // namespace

class NuxTssCrit : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxTssCrit, FlatPolygonsPassEveryTest)
{
    HeldSrf s(tsscrit_plane(3));
    TssCritPoly poly(s.s, kTssCritCell);
    TssCritSetup c;
    nux_tss_setup_subd_crit_ftol(c.s, 1e-9);
    nux_tss_setup_subd_crit_chord_height_ratio(c.s, 1e-9);
    nux_tss_setup_subd_crit_norm_dev(c.s, 1e-6);
    for (int level : {-1, 0, 3})
        EXPECT_EQ((poly.p->subd_level = level, tsscrit_check(s.s, poly, c.s)), 0) << level;
}

TEST_F(NuxTssCrit, OffPlaneVerticesSplitAndChooseTheirDirection)
{
    TssCritSetup c;
    nux_tss_setup_subd_crit_ftol(c.s, 0.01);
    const struct {
        const char *what;
        double sx;
        std::vector<double> lift;
        int level, want;
    } cases[] = {
        {"level 1: both directions", 1, {0, 0, 0, 0, 0, 0, 0, 0.1}, 1, 3},
        {"deeper than 2: both directions", 1, {0, 0, 0, 0, 0, 0, 0, 0.1}, 4, 3},
        {"lifted on the u sides: split in u", 1, {0, 0, 0, 0, 0, 0, 0, 0.1}, -1, 1},
        {"lifted on the v sides: split in v", 1, {0, 0.1}, -1, 2},
        {"long in u: split in u", 3, {0, 0.1}, -1, 1},
        {"within the tolerance", 1, {0, 0.005}, -1, 0},
    };
    for (const auto &k : cases) {
        HeldSrf s(tsscrit_plane(k.sx));
        TssCritPoly poly(s.s, kTssCritCell, k.lift, k.level);
        EXPECT_EQ(tsscrit_check(s.s, poly, c.s), k.want) << k.what;
    }
    // No vertex on the side u = 1 of the cell: both directions.
    HeldSrf s(tsscrit_plane(1));
    TssCritPoly narrow(s.s, {{{0, 0}}, {{0.8, 0}}, {{0.8, 1}}, {{0, 1}}}, {0, 0.1});
    EXPECT_EQ(tsscrit_check(s.s, narrow, c.s), 3);
    // Curvature alone splits a cell of level 2 or less.
    HeldSrf bowl(tsscrit_bowl());
    TssCritPoly curved(bowl.s, kTssCritCell, {}, 2);
    EXPECT_EQ(tsscrit_check(bowl.s, curved, c.s), 3);
}

TEST_F(NuxTssCrit, NormalDeviationSplitsAndFailedNormalsDoToo)
{
    HeldSrf bowl(tsscrit_bowl());
    TssCritSetup c;
    nux_tss_setup_subd_crit_norm_dev(c.s, 0.2);
    TssCritPoly wide(bowl.s, kTssCritCell);
    EXPECT_NE(tsscrit_check(bowl.s, wide, c.s), 0);
    nux_tss_setup_subd_crit_norm_dev(c.s, 1.5); // nearly 90 degrees allowed
    EXPECT_EQ(tsscrit_check(bowl.s, wide, c.s), 0);
    // A corner whose normal is no number.
    TssCritPoly broken(bowl.s, kTssCritCell);
    broken.e[3]->end[0].uv[0] = std::nan("");
    EXPECT_NE(tsscrit_check(bowl.s, broken, c.s), 0);
}

TEST_F(NuxTssCrit, EdgesAgainstLengthToleranceAndNaturalSideSmoothing)
{
    HeldSrf s(tsscrit_plane(1));
    NUX_TSS_OBP obp;
    nux_tss_obp_init(s.s, &obp);
    TssCritPoly poly(s.s, {{{0, 0}}, {{1, 0}}, {{1, 1}}, {{0, 1}}});
    NUX_TSS_EDGE *bottom = poly.e[0];
    double split = -1;
    TssCritSetup none;
    EXPECT_EQ(nux_tss_edge_check_subd_crit(&obp, bottom, none.s, &split), 0);
    EXPECT_EQ(split, 0);
    // Straight but too long: split across u at its middle.
    TssCritSetup len;
    nux_tss_setup_subd_crit_max_edge_length(len.s, 0.9);
    EXPECT_EQ(nux_tss_edge_check_subd_crit(&obp, bottom, len.s, &split), 1);
    EXPECT_EQ(split, 0.5);
    EXPECT_EQ(nux_tss_edge_check_subd_crit(&obp, poly.e[1], len.s, &split), 2);

    // A bulge of 0.1 over a chord of 1.
    double bulge = 0.1;
    TssCritSetup tol;
    nux_tss_setup_subd_crit_ftol(tol.s, 0.05);
    EXPECT_EQ(nux_tss_edge_check_subd_crit_srf_cb(&obp, bottom, tol.s, &split, tsscrit_bulge, nullptr, &bulge), 1);
    nux_tss_setup_subd_crit_ftol(tol.s, 0.2);
    EXPECT_EQ(nux_tss_edge_check_subd_crit_srf_cb(&obp, bottom, tol.s, &split, tsscrit_bulge, nullptr, &bulge), 0);

    // Chord-height ratio 0.2 passes the bulge; a natural side is held to
    // the smaller smoothing ratio, an inner edge (with a twin) is not.
    TssCritSetup chr;
    nux_tss_setup_subd_crit_chord_height_ratio(chr.s, 0.2);
    EXPECT_EQ(nux_tss_edge_check_subd_crit_srf_cb(&obp, bottom, chr.s, &split, tsscrit_bulge, nullptr, &bulge), 0);
    nux_tss_setup_subd_crit_nurbs_edge_smooth(chr.s, 1.0); // 0.01
    EXPECT_EQ(nux_tss_edge_check_subd_crit_srf_cb(&obp, bottom, chr.s, &split, tsscrit_bulge, nullptr, &bulge), 1);
    NUX_TSS_EDGE other = *bottom;
    bottom->twin = &other;
    EXPECT_EQ(nux_tss_edge_check_subd_crit_srf_cb(&obp, bottom, chr.s, &split, tsscrit_bulge, nullptr, &bulge), 0);
    bottom->twin = nullptr;

    // A collapsed side: its middle must lie within ftol of an end.
    double pinch = 0.001;
    EXPECT_EQ(nux_tss_edge_check_subd_crit_srf_cb(&obp, bottom, tol.s, &split, tsscrit_pinched, nullptr, &pinch), 0);
    pinch = 0.5;
    EXPECT_EQ(nux_tss_edge_check_subd_crit_srf_cb(&obp, bottom, tol.s, &split, tsscrit_pinched, nullptr, &pinch), 1);
}

TEST_F(NuxTssCrit, PolygonRoundAHoleIsSplitThroughIt)
{
    HeldSrf s(tsscrit_plane(1));
    NUX_FACE face{};
    face.id = NUX_FACE_ID;
    face.srf = s.s;
    NUX_BOUNDARY ob{}, hole{};
    ob.id = hole.id = NUX_BOUNDARY_ID;
    ob.next = ob.prev = &hole;
    hole.next = hole.prev = &ob;
    ob.owner = hole.owner = &face;
    face.ob = &ob;
    double mn[2] = {0.4, 0.2}, mx[2] = {0.6, 0.7};
    nux_mmbox box{};
    box.min = mn;
    box.max = mx;
    hole.box = &box;
    NUX_TEDGE te{};
    te.id = NUX_TEDGE_ID;
    te.owner = &hole;
    // The cell's square and, as a second chain, the hole's loop.
    TssCritPoly poly(s.s, {{{0, 0}}, {{1, 0}}, {{1, 1}}, {{0, 1}}});
    TssCritPoly inner(s.s, {{{0.4, 0.2}}, {{0.4, 0.7}}, {{0.6, 0.7}}, {{0.6, 0.2}}});
    for (NUX_TSS_EDGE *e : inner.e) {
        nux_tss_edge_extract_from_poly(inner.p, e);
        nux_tss_poly_add_edge(poly.p, e, nullptr);
        e->end[0].obj = e->end[1].obj = &te;
        e->bnd = 1;
    }
    double su = -1, sv = -1;
    EXPECT_EQ(nux_tss_poly_check_int_bnd(&face, poly.p, 0, 1, 0, 1, &su, &sv), 3);
    EXPECT_DOUBLE_EQ(su, (1.0 - 0.33) * 0.4 + 0.33 * 0.6);
    EXPECT_DOUBLE_EQ(sv, (1.0 - 0.34) * 0.2 + 0.34 * 0.7);
    // A hole reaching outside the cell is not enclosed.
    EXPECT_EQ(nux_tss_poly_check_int_bnd(&face, poly.p, 0, 1, 0.3, 1, &su, &sv), 0);
    EXPECT_EQ(su + sv, 0.0);
    // A bare surface has no holes.
    EXPECT_EQ(nux_tss_poly_check_int_bnd(s.s, poly.p, 0, 1, 0, 1, &su, &sv), 0);
    hole.box = nullptr;
}

TEST_F(NuxTssCrit, EdgeSubdivisionMeetsTheToleranceAndStopsTenLevelsDown)
{
    HeldSrf bowl(tsscrit_bowl());
    NUX_TSS_OBP obp;
    nux_tss_obp_init(bowl.s, &obp);
    {
        TssCritPoly poly(bowl.s, {{{0, 0}}, {{1, 0}}, {{1, 1}}, {{0, 1}}});
        TssCritSetup c;
        nux_tss_setup_subd_crit_ftol(c.s, 1e-3);
        const int splits = nux_tss_poly_subd_edges(&obp, c.s, poly.m, poly.p);
        // z = u^2 over a chord of length h sags h^2 / 4: pieces of 1/16.
        EXPECT_EQ(splits, 2 * 15);
        EXPECT_EQ(poly.p->num_edge, 4 + splits);
        double split = 0;
        NUX_TSS_EDGE *e = poly.p->edge0;
        for (int i = 0; i < poly.p->num_edge; ++i, e = e->pnext)
            EXPECT_EQ(nux_tss_edge_check_subd_crit(&obp, e, c.s, &split), 0);
        EXPECT_EQ(nux_check(poly.m), 0);
    }
    {
        TssCritPoly poly(bowl.s, {{{0, 0}}, {{1, 0}}, {{1, 1}}, {{0, 1}}});
        TssCritSetup c;
        nux_tss_setup_subd_crit_ftol(c.s, 1e-30);
        // The two curved sides become 1024 pieces each, no more.
        EXPECT_EQ(nux_tss_poly_subd_edges(&obp, c.s, poly.m, poly.p), 2 * 1023);
    }
}
