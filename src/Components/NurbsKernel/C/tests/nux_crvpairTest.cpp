// Paired curve lists: ring handling, parameter-space curves pushed onto
// their surface, and 3D curves cut at edges, seams and poles and pulled
// back, each pair's curves agreeing along their common parameter.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topomap/nux_crvpair.h"
#include "nux_faceTestUtil.h"
#include "nux_rmaTestUtil.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

struct NuxCrvPair : ::testing::Test {
    void SetUp() override { nux_init(); }
    void TearDown() override { nux_use_prj_cvsrf_fixes(0); }
};

int crvpair_test_count(NUX_2CRVL *l)
{
    int n = 0;
    for (NUX_2CRVL *p = l; p;) {
        ++n;
        EXPECT_EQ(p->next->prev, p);
        p = p->next;
        if (p == l)
            break;
    }
    return n;
}

std::vector<NUX_2CRVL *> crvpair_test_nodes(NUX_2CRVL *l)
{
    std::vector<NUX_2CRVL *> v;
    for (NUX_2CRVL *p = l; p;) {
        v.push_back(p);
        p = p->next;
        if (p == l)
            break;
    }
    return v;
}

NUX_CURVE *crvpair_test_seg(double ax, double ay, double bx, double by)
{
    const double a[2] = {ax, ay}, b[2] = {bx, by};
    return nux_crv_bs(nuxfacetest::segment(a, b));
}

NUX_CURVE *crvpair_test_seg3(const double *a, const double *b)
{
    return nux_crv_bs(nuxtest::make_spline(1, {0, 1}, {a[0], a[1], a[2], b[0], b[1], b[2]}, 3, false));
}

NUX_CURVE *crvpair_test_arc(const double *A, const double *B, const double *C)
{
    int err = 0;
    return nux_crv_carc_3pt(A, B, C, 3, &err);
}

// Largest distance between the surface at the pair's (u, v) curve and its
// 3D curve, sampled along their common domain.
double crvpair_test_gap(NUX_2CRVL *p, NUX_SURFACE *srf)
{
    double d2[2], d3[2];
    EXPECT_EQ(nux_domain(p->pcrv, d2), 0);
    EXPECT_EQ(nux_domain(p->crv, d3), 0);
    EXPECT_NEAR(d2[0], d3[0], 1e-9);
    EXPECT_NEAR(d2[1], d3[1], 1e-9);
    double worst = 0.0;
    for (int i = 0; i <= 40; ++i) {
        const double t = d3[0] + (d3[1] - d3[0]) * i / 40.0;
        double uv[2], S[3], P[3];
        nux_eval1_0(t, p->pcrv, uv);
        nux_eval2_0(uv[0], uv[1], srf, S);
        nux_eval1_0(t, p->crv, P);
        worst = std::fmax(worst, std::hypot(S[0] - P[0], S[1] - P[1], S[2] - P[2]));
    }
    return worst;
}

// Largest distance from the surface along the pair's (u, v) curve to its
// 3D curve (the fitter keeps the shape; equal parameters agree only where
// the curves' speeds do).
double crvpair_test_shape_gap(NUX_2CRVL *p, NUX_SURFACE *srf)
{
    double d2[2];
    EXPECT_EQ(nux_domain(p->pcrv, d2), 0);
    double worst = 0.0;
    for (int i = 0; i <= 40; ++i) {
        const double t = d2[0] + (d2[1] - d2[0]) * i / 40.0;
        double uv[2], S[3], P[3], tc = t;
        nux_eval1_0(t, p->pcrv, uv);
        nux_eval2_0(uv[0], uv[1], srf, S);
        EXPECT_EQ(rma_clspt_crv(p->crv, S, 20, &tc), 0);
        nux_eval1_0(tc, p->crv, P);
        worst = std::fmax(worst, std::hypot(S[0] - P[0], S[1] - P[1], S[2] - P[2]));
    }
    return worst;
}

void crvpair_test_end_uv(NUX_CURVE *pc, int end, double *uv)
{
    double d[2];
    nux_domain(pc, d);
    nux_eval1_0(d[end], pc, uv);
}

TEST_F(NuxCrvPair, RingsAppendAtTheEndAndFreeEverything)
{
    NUX_2CRVL *l = nullptr;
    NUX_2CRVL *a = nux_append_crvs_2crvl(&l, crvpair_test_seg(0, 0, 1, 1), nullptr);
    EXPECT_EQ(l, a);
    EXPECT_EQ(a->next, a);
    NUX_2CRVL *b = nux_append_crvs_2crvl(&l, crvpair_test_seg(1, 1, 2, 0), crvpair_test_seg(0, 0, 3, 3));
    NUX_2CRVL *c = nux_append_crvs_2crvl(&l, nullptr, crvpair_test_seg(5, 5, 6, 6));
    EXPECT_EQ(l, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(a->prev, c);
    EXPECT_EQ(crvpair_test_count(l), 3);
    nux_db_2crvl(&l, 1); // the curves go too (the leak checker sees them)
    EXPECT_EQ(l, nullptr);
    nux_db_2crvl(&l, 1);
    EXPECT_EQ(nux_append_crvs_2crvl(nullptr, nullptr, nullptr), nullptr);
    // Without the flag the curves stay the caller's.
    nuxtest::Curve keep(crvpair_test_seg(0, 0, 1, 0));
    NUX_2CRVL *one = nux_bld_2crvl(keep.get(), nullptr);
    nux_db_2crvl(&one, 0);
    EXPECT_EQ(one, nullptr);
    EXPECT_EQ(keep->nbs, 1);
}

TEST_F(NuxCrvPair, ParameterCurvesArePushedOntoTheSurface)
{
    nuxtest::HeldSrf pl(nuxfacetest::plane(0, 4, 0, 4));
    NUX_2CRVL *l = nullptr;
    EXPECT_EQ(nux_2d_crv_and_srf_to_2crvl(crvpair_test_seg(0.5, 0.5, 3, 2), pl.s, 0.0, &l), 0);
    ASSERT_NE(l, nullptr);
    ASSERT_NE(l->crv, nullptr);
    EXPECT_EQ(l->crv->dim, 3);
    EXPECT_LT(crvpair_test_gap(l, pl.s), 1e-6);
    // No surface: nothing appended, the curve is deleted (leak checker).
    EXPECT_EQ(nux_2d_crv_and_srf_to_2crvl(crvpair_test_seg(0, 0, 1, 1), nullptr, 1e-6, &l), 1);
    EXPECT_EQ(nux_2d_crv_and_srf_to_2crvl(nullptr, pl.s, 1e-6, &l), 1);
    EXPECT_EQ(crvpair_test_count(l), 1);
    nux_db_2crvl(&l, 1);
}

TEST_F(NuxCrvPair, ListsAreCutAtCornersBeforeTheirCopiesArePaired)
{
    nuxtest::HeldSrf pl(nuxfacetest::plane(0, 4, 0, 4));
    // An L-shaped degree-1 curve (one corner) and a straight one.
    NUX_CURVE *ell = nux_crv_bs(nuxtest::make_spline(1, {0, 1, 2}, {0.5, 0.5, 2, 0.5, 2, 3}, 2, false));
    NUX_CURVE *line = crvpair_test_seg(3, 0.5, 3, 3.5);
    nuxtest::Owned<NUX_CRVS_LIST> list(nux_bld_crvl(ell));
    nux_crvl_app_crv(list.get(), line);
    NUX_2CRVL *l = nullptr;
    EXPECT_EQ(nux_2d_crvlist_and_srf_to_2crvl(list.get(), pl.s, 1e-6, &l), 0);
    ASSERT_EQ(crvpair_test_count(l), 3);
    // The list itself now holds the L's two legs; the pairs own copies.
    EXPECT_EQ(list->n, 3);
    for (NUX_2CRVL *p : crvpair_test_nodes(l)) {
        EXPECT_LT(crvpair_test_gap(p, pl.s), 1e-6);
        for (NUX_CRVS *k = list->crvs0; k; k = k->next)
            EXPECT_NE(p->pcrv, k->crv);
    }
    nux_db_2crvl(&l, 1);
    // An empty list appends nothing.
    nuxtest::Owned<NUX_CRVS_LIST> empty(nux_bld_crvl(nullptr));
    EXPECT_EQ(nux_2d_crvlist_and_srf_to_2crvl(empty.get(), pl.s, 1e-6, &l), 0);
    EXPECT_EQ(nux_2d_crvlist_and_srf_to_2crvl(nullptr, pl.s, 1e-6, &l), 0);
    EXPECT_EQ(l, nullptr);
    // A surface that cannot take the curves: 1, nothing left behind.
    EXPECT_EQ(nux_2d_crvlist_and_srf_to_2crvl(list.get(), nullptr, 1e-6, &l), 1);
    EXPECT_EQ(l, nullptr);
}

TEST_F(NuxCrvPair, SpaceCurvesInsideAPlaneGiveOnePairAndEdgesGiveStraightLines)
{
    nuxtest::HeldSrf pl(nuxfacetest::plane(0, 4, 0, 4));
    struct Case {
        const char *name;
        double a[3], b[3];
        int pairs;
        int edge_dir; // the constant coordinate of an edge line, -1 none
        double edge_val;
    } cases[] = {
        {"inside", {0.5, 1, 0}, {3, 2.5, 0}, 1, -1, 0},
        {"along umin", {0, 1, 0}, {0, 3, 0}, 1, 0, 0.0},
        {"along vmax", {3.5, 4, 0}, {0.5, 4, 0}, 1, 1, 4.0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        NUX_2CRVL *l = nullptr;
        ASSERT_EQ(nux_3d_crv_and_srf_to_2crvl(crvpair_test_seg3(k.a, k.b), pl.s, 1, 1e-6, &l), 0);
        ASSERT_EQ(crvpair_test_count(l), k.pairs);
        EXPECT_LT(crvpair_test_gap(l, pl.s), 1e-6);
        if (k.edge_dir >= 0) {
            double s[2], e[2];
            crvpair_test_end_uv(l->pcrv, 0, s);
            crvpair_test_end_uv(l->pcrv, 1, e);
            EXPECT_EQ(s[k.edge_dir], k.edge_val);
            EXPECT_EQ(e[k.edge_dir], k.edge_val);
            EXPECT_EQ(l->pcrv->bs0->m, 1);
        }
        nux_db_2crvl(&l, 1);
    }
}

TEST_F(NuxCrvPair, PartsBeyondAnEdgeGiveNoPairAndNothingInsideIsLost)
{
    nuxtest::HeldSrf pl(nuxfacetest::plane(0, 4, 0, 4));
    // In, out across u = 4, and in across the same edge again.
    NUX_CURVE *c = nux_crv_bs(nuxtest::make_spline(1, {0, 1, 2}, {1, 1, 0, 6, 2, 0, 1, 3, 0}, 3, false));
    NUX_2CRVL *l = nullptr;
    ASSERT_EQ(nux_3d_crv_and_srf_to_2crvl(c, pl.s, 1, 1e-6, &l), 0);
    ASSERT_EQ(crvpair_test_count(l), 2);
    double d[2];
    NUX_2CRVL *first = l, *second = l->next;
    nux_domain(first->crv, d);
    EXPECT_NEAR(d[0], 0.0, 1e-12);
    EXPECT_NEAR(d[1], 0.6, 1e-8); // x reaches 4 at 3/5 of the first leg
    nux_domain(second->crv, d);
    // Points within tol beyond the edge still count as on it.
    EXPECT_NEAR(d[0], 1.4, 1e-6 / 5.0 + 1e-9);
    EXPECT_NEAR(d[1], 2.0, 1e-12);
    for (NUX_2CRVL *p : {first, second})
        EXPECT_LE(crvpair_test_gap(p, pl.s), 1.01e-6);
    double uv[2];
    crvpair_test_end_uv(first->pcrv, 1, uv);
    EXPECT_NEAR(uv[0], 4.0, 1e-8);
    nux_db_2crvl(&l, 1);
}

TEST_F(NuxCrvPair, ShortPiecesAreDroppedOnlyWithTheFixesSwitchedOn)
{
    nuxtest::HeldSrf pl(nuxfacetest::plane(0, 4, 0, 4));
    EXPECT_EQ(nux_use_prj_cvsrf_fixes(5), 1);
    EXPECT_EQ(nux_use_prj_cvsrf_fixes(0), 0);
    const double a[3] = {1.0, 1.0, 0.0}, b[3] = {1.0 + 4e-6, 1.0, 0.0};
    for (int fixes : {0, 1}) {
        SCOPED_TRACE(fixes);
        nux_use_prj_cvsrf_fixes(fixes);
        NUX_2CRVL *l = nullptr;
        ASSERT_EQ(nux_3d_crv_and_srf_to_2crvl(crvpair_test_seg3(a, b), pl.s, 1, 1e-7, &l), 0);
        EXPECT_EQ(crvpair_test_count(l), fixes ? 0 : 1);
        nux_db_2crvl(&l, 1);
    }
}

TEST_F(NuxCrvPair, SeamCrossingsSplitIntoPairsOnEitherSide)
{
    nuxrmatest::FourSurfaces fs;
    NUX_SURFACE *cyl = fs.cyl.s;
    double dom[4];
    ASSERT_EQ(nux_domain(cyl, dom), 0);
    // An arc about the axis through the seam's point at mid height.
    const double C[3] = {0.2, 0.1, -0.3}, A1[3] = {0.2, 0.1, 3.0};
    double Q[3];
    nux_eval2_0(dom[0], 0.5 * (dom[1] + dom[3]), cyl, Q);
    double ax[3] = {A1[0] - C[0], A1[1] - C[1], A1[2] - C[2]};
    const double al = std::hypot(ax[0], ax[1], ax[2]);
    for (double &x : ax)
        x /= al;
    const double h = (Q[0] - C[0]) * ax[0] + (Q[1] - C[1]) * ax[1] + (Q[2] - C[2]) * ax[2];
    double O[3], R[3], T[3];
    for (int i = 0; i < 3; ++i) {
        O[i] = C[i] + h * ax[i];
        R[i] = (Q[i] - O[i]) / 0.8;
    }
    T[0] = ax[1] * R[2] - ax[2] * R[1];
    T[1] = ax[2] * R[0] - ax[0] * R[2];
    T[2] = ax[0] * R[1] - ax[1] * R[0];
    auto at = [&](double th, double *P) {
        for (int i = 0; i < 3; ++i)
            P[i] = O[i] + 0.8 * (std::cos(th) * R[i] + std::sin(th) * T[i]);
    };
    double P0[3], P1[3], P2[3];
    at(-1.0, P0);
    at(0.3, P1);
    at(1.2, P2);
    for (int keep3d : {1, 0}) {
        SCOPED_TRACE(keep3d);
        NUX_2CRVL *l = nullptr;
        ASSERT_EQ(nux_3d_crv_and_srf_to_2crvl(crvpair_test_arc(P0, P1, P2), cyl, keep3d, 1e-6, &l), 0);
        ASSERT_EQ(crvpair_test_count(l), 2);
        double e[2], s[2];
        crvpair_test_end_uv(l->pcrv, 1, e);
        crvpair_test_end_uv(l->next->pcrv, 0, s);
        // One side of the seam ends, the other starts.
        EXPECT_TRUE((e[0] == dom[0] && s[0] == dom[2]) || (e[0] == dom[2] && s[0] == dom[0]))
            << e[0] << " " << s[0];
        for (NUX_2CRVL *p : crvpair_test_nodes(l))
            EXPECT_LT(crvpair_test_shape_gap(p, cyl), 1e-5);
        double d0[2], d1[2];
        nux_domain(l->crv, d0);
        nux_domain(l->next->crv, d1);
        EXPECT_NEAR(d0[1], d1[0], 1e-9);
        nux_db_2crvl(&l, 1);
    }
}

TEST_F(NuxCrvPair, CurvesThroughAPoleAreCutThereWithEndsFromInside)
{
    nuxrmatest::FourSurfaces fs;
    NUX_SURFACE *sph = fs.sph.s;
    double dom[4];
    ASSERT_EQ(nux_domain(sph, dom), 0);
    // A great-circle arc through the pole at C + r x (a meridian off the
    // quarters of u).
    const double C[3] = {0.2, 0.1, -0.3}, r = 1.5, phi = 0.4;
    auto at = [&](double th, double *P) {
        P[0] = C[0] + r * std::cos(th);
        P[1] = C[1] + r * std::sin(th) * std::cos(phi);
        P[2] = C[2] + r * std::sin(th) * std::sin(phi);
    };
    double P0[3], P1[3], P2[3];
    at(-0.7, P0);
    at(0.1, P1);
    at(0.8, P2);
    NUX_2CRVL *l = nullptr;
    ASSERT_EQ(nux_3d_crv_and_srf_to_2crvl(crvpair_test_arc(P0, P1, P2), sph, 1, 1e-6, &l), 0);
    std::vector<NUX_2CRVL *> nodes = crvpair_test_nodes(l);
    ASSERT_EQ(nodes.size(), 2u);
    double e[2], s[2], in0[2], in1[2];
    crvpair_test_end_uv(nodes[0]->pcrv, 1, e);
    crvpair_test_end_uv(nodes[1]->pcrv, 0, s);
    crvpair_test_end_uv(nodes[0]->pcrv, 0, in0);
    crvpair_test_end_uv(nodes[1]->pcrv, 1, in1);
    // Both sides meet the pole's edge; along a meridian the free coordinate
    // at the pole is that of the inside.
    const int pk = sph->polev ? 1 : 0, fk = 1 - pk;
    EXPECT_TRUE(e[pk] == dom[pk] || e[pk] == dom[pk + 2]);
    EXPECT_EQ(s[pk], e[pk]);
    EXPECT_NEAR(e[fk], in0[fk], 1e-6);
    EXPECT_NEAR(s[fk], in1[fk], 1e-6);
    for (NUX_2CRVL *p : nodes)
        EXPECT_LT(crvpair_test_shape_gap(p, sph), 1e-5);
    nux_db_2crvl(&l, 1);
}

TEST_F(NuxCrvPair, SpaceCurveListsWorkOnCopiesAndReportFailures)
{
    nuxtest::HeldSrf pl(nuxfacetest::plane(0, 4, 0, 4));
    const double a[3] = {0.5, 0.5, 0}, b[3] = {3, 1, 0}, c[3] = {1, 3, 0};
    nuxtest::Owned<NUX_CRVS_LIST> list(nux_bld_crvl(crvpair_test_seg3(a, b)));
    nux_crvl_app_crv(list.get(), crvpair_test_seg3(b, c));
    NUX_2CRVL *l = nullptr;
    EXPECT_EQ(nux_3d_crvlist_and_srf_to_2crvl(list.get(), pl.s, 0, 1e-6, &l), 0);
    EXPECT_EQ(crvpair_test_count(l), 2);
    EXPECT_EQ(list->n, 2);
    for (NUX_2CRVL *p : crvpair_test_nodes(l))
        EXPECT_LT(crvpair_test_gap(p, pl.s), 1e-6);
    nux_db_2crvl(&l, 1);
    EXPECT_EQ(nux_3d_crvlist_and_srf_to_2crvl(list.get(), nullptr, 0, 1e-6, &l), 1);
    EXPECT_EQ(l, nullptr);
    // Bad arguments: -1 and the curve is taken (leak checker).
    EXPECT_EQ(nux_3d_crv_and_srf_to_2crvl(crvpair_test_seg3(a, b), pl.s, 0, 1e-6, nullptr), -1);
    EXPECT_EQ(nux_3d_crv_and_srf_to_2crvl(crvpair_test_seg(0, 0, 1, 1), pl.s, 0, 1e-6, &l), -1);
    EXPECT_EQ(nux_3d_crv_and_srf_to_2crvl(nullptr, pl.s, 0, 1e-6, &l), -1);
    EXPECT_EQ(l, nullptr);
}

} // namespace
