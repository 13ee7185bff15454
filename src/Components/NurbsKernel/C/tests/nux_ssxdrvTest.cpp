// The surface/surface driver: tolerance handling, the coplanar branch, the
// prefilter, re-chaining, and the segment-header entries whose curve
// segments carry the 3D curve and both parameter curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/ssx/nux_ssxdrv.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfprcoff.h"
#include "nux_ccxTestUtil.h"
#include "nux_filTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_ssxTestUtil.h"

namespace {

using nuxtest::HeldSrf;

struct SsxDrv : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A bicubic wave over [0,1]^2 and a tilted wave crossing it once.
NUX_SURFACE *drv_wave()
{
    return nuxtest::grid_surface(3, 3, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i / 3.0, P[1] = j / 3.0, P[2] = 0.08 * ((i == 1 || i == 2) ? 1 : 0) * (j == 1 ? 1 : -1);
    });
}
NUX_SURFACE *drv_tilted()
{
    return nuxtest::grid_surface(3, 3, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i / 3.0, P[1] = j / 3.0, P[2] = 0.6 * (i / 3.0 - 0.5) + 0.05 * (j == 2);
    });
}
// A flat bicubic over [x0, x1] x [0, 1] in z = 0.
NUX_SURFACE *drv_flat(double x0, double x1)
{
    return nuxtest::grid_surface(3, 3, 1, 1, 3, {}, {}, 0, [x0, x1](int i, int j, double *P) {
        P[0] = x0 + (x1 - x0) * i / 3.0, P[1] = j / 3.0, P[2] = 0.0;
    });
}

int drv_count(void *list) { return list ? static_cast<NUX_CRVS_LIST *>(list)->n : 0; }

double drv_srf_dist(NUX_SURFACE *s, const double *P)
{
    double uv[2] = {0.5, 0.5}, Q[3];
    int err = 0;
    nux_cls_pt_srf(s, P, uv, &err);
    nux_eval2_0(uv[0], uv[1], s, Q);
    return std::sqrt((P[0] - Q[0]) * (P[0] - Q[0]) + (P[1] - Q[1]) * (P[1] - Q[1]) + (P[2] - Q[2]) * (P[2] - Q[2]));
}

// Largest distance of the list's curves from both surfaces.
double drv_list_off(void *list, NUX_SURFACE *A, NUX_SURFACE *B)
{
    double off = 0.0;
    auto *l = static_cast<NUX_CRVS_LIST *>(list);
    for (NUX_CRVS *c = l ? l->crvs0 : nullptr; c; c = c->next) {
        auto *crv = static_cast<NUX_CURVE *>(c->crv);
        double d[2];
        nux_dom_def_crv(crv, d);
        for (int i = 0; i <= 50; ++i) {
            double P[4];
            nux_eval_crv_0(d[0] + (d[1] - d[0]) * i / 50.0, crv, P);
            off = std::fmax(off, std::fmax(drv_srf_dist(A, P), drv_srf_dist(B, P)));
        }
        if (c->next == l->crvs0)
            break;
    }
    return off;
}

struct DrvHeader {
    NUX_XSS_3D_HEADER *h;
    DrvHeader(NUX_SURFACE *A, NUX_SURFACE *B, double ftol) : h(nux_bld_ssxh(A, B, nullptr, nullptr, nullptr, ftol)) {}
    ~DrvHeader() { nux_db_ssxh(&h); }
    DrvHeader(const DrvHeader &) = delete;
    DrvHeader &operator=(const DrvHeader &) = delete;
};

TEST_F(SsxDrv, ToleranceIsTheKernelsWhateverTheCallerPasses)
{
    HeldSrf A(drv_wave()), B(drv_tilted());
    const struct {
        double tol;
        int curves;
    } cases[] = {{-1e-9, 0}, {0.0, 1}, {1.0, 1}, {NUX_tol_dist, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tol);
        DrvHeader H(A.s, B.s, 1e-4);
        int st = 7;
        nux_x_srf_srf_eps(H.h, c.tol, 0, 1, &st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(drv_count(H.h->x_crvs), c.curves);
        EXPECT_EQ(drv_count(H.h->x_crvs_ov), 0);
        if (c.curves) {
            EXPECT_LT(drv_list_off(H.h->x_crvs, A.s, B.s), 1e-4);
        }
    }
    // One surface twice: nothing.
    DrvHeader H(A.s, A.s, 1e-4);
    int st = 0;
    nux_x_srf_srf_eps(H.h, 0.0, 0, 1, &st);
    EXPECT_EQ(drv_count(H.h->x_crvs), 0);
}

TEST_F(SsxDrv, CoplanarFreeFormSurfacesGiveOverlapBoundaries)
{
    HeldSrf A(drv_flat(0, 2)), B(drv_flat(1, 3));
    DrvHeader H(A.s, B.s, 1e-4);
    int st = 0;
    EXPECT_EQ(nux_xss_plnr_ovl(H.h, NUX_tol_dist, &st), 1);
    nux_db_ssxh(&H.h);
    H.h = nux_bld_ssxh(A.s, B.s, nullptr, nullptr, nullptr, 1e-4);
    nux_x_srf_srf_eps(H.h, 0.0, 0, 1, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(drv_count(H.h->x_crvs), 0);
    // The square [1, 2] x [0, 1], re-chained into one closed run.
    EXPECT_GE(drv_count(H.h->x_crvs_ov), 1);
    double len = 0.0;
    auto *l = static_cast<NUX_CRVS_LIST *>(H.h->x_crvs_ov);
    for (NUX_CRVS *c = l->crvs0; c; c = c->next == l->crvs0 ? nullptr : c->next)
        len += nux_len_crv(static_cast<NUX_CURVE *>(c->crv), 1e-9, nullptr);
    EXPECT_NEAR(len, 4.0, 1e-6);
    // A wave is not planar: the branch leaves it alone.
    HeldSrf W(drv_wave());
    DrvHeader H2(W.s, B.s, 1e-4);
    EXPECT_EQ(nux_xss_plnr_ovl(H2.h, NUX_tol_dist, &st), 0);
}

TEST_F(SsxDrv, DistantPlaneGivesNothing)
{
    nuxtest::ssx_drain_stores();
    nuxtest::MemCount mem;
    {
        HeldSrf A(drv_wave());
        const double P0[3] = {0, 0, 1}, P1[3] = {1, 0, 1}, P2[3] = {0, 1, 1};
        HeldSrf B(nux_srf_pln(P0, P1, P2));
        DrvHeader H(A.s, B.s, 1e-4);
        int st = 0;
        nux_x_srf_srf_eps(H.h, 0.0, 0, 1, &st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(drv_count(H.h->x_crvs), 0);
        EXPECT_EQ(drv_count(H.h->x_crvs_ov), 0);
    }
    // No tree, patch or box of the run is left on the surfaces.
    nuxtest::ssx_drain_stores();
    EXPECT_EQ(mem.blocks(), 0);
}

TEST_F(SsxDrv, RechainingJoinsCurvesMeetingEndToStart)
{
    // Two pieces already in the list meeting end to start; the pair itself
    // adds nothing: the plane passes the box test (the wave's control
    // points reach z = -0.08) but the wave itself stays above z = -0.06.
    HeldSrf A(drv_wave());
    const double P0[3] = {0, 0, -0.07}, P1[3] = {1, 0, -0.07}, P2[3] = {0, 1, -0.07};
    HeldSrf B(nux_srf_pln(P0, P1, P2));
    DrvHeader H(A.s, B.s, 1e-4);
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {1, 1, 0};
    nux_crvl_app_crv(static_cast<NUX_CRVS_LIST *>(H.h->x_crvs), nux_crv_bs(nux_bs_line_2pt(a, b, 3)));
    nux_crvl_app_crv(static_cast<NUX_CRVS_LIST *>(H.h->x_crvs), nux_crv_bs(nux_bs_line_2pt(b, c, 3)));
    int st = 0;
    nux_x_srf_srf_eps(H.h, 0.0, 0, 1, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(drv_count(H.h->x_crvs), 1);
}

TEST_F(SsxDrv, SegmentEntryGivesCurvesOnBothSurfacesAndKeepsEps)
{
    HeldSrf A(drv_wave()), B(drv_tilted());
    NUX_XSS_HEADER *h = nux_bld_xss_Hsegs(A.s, B.s, 1e-3, 1e-4, nullptr, nullptr, nullptr);
    int st = 0;
    nux_xss_3cvs(h, 0, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(h->eps, 1e-3);
    auto cs = nuxtest::ring_vec(h->cseg0);
    ASSERT_EQ(cs.size(), 1u);
    auto *crv = static_cast<NUX_CURVE *>(cs[0]->crv);
    auto *pa = static_cast<NUX_CURVE *>(cs[0]->pcrvA), *pb = static_cast<NUX_CURVE *>(cs[0]->pcrvB);
    ASSERT_TRUE(crv && pa && pb);
    EXPECT_EQ(pa->dim, 2);
    double d[2];
    nux_dom_def_crv(crv, d);
    for (int i = 0; i <= 20; ++i) {
        const double t = d[0] + (d[1] - d[0]) * i / 20.0;
        double P[4], uv[4], S[3];
        nux_eval_crv_0(t, crv, P);
        EXPECT_LT(drv_srf_dist(A.s, P), 1e-4);
        // Each parameter curve mapped onto its surface lies on the other.
        for (NUX_CURVE *pc : {pa, pb}) {
            double pd[2];
            nux_dom_def_crv(pc, pd);
            nux_eval_crv_0(pd[0] + (pd[1] - pd[0]) * i / 20.0, pc, uv);
            nux_eval2_0(uv[0], uv[1], pc == pa ? A.s : B.s, S);
            EXPECT_LT(drv_srf_dist(pc == pa ? B.s : A.s, S), 1e-4);
        }
    }
    nux_db_Hsegs(&h);
}

// The procedural offsets of two crossing bicubic sheets (at 0 the sheets
// themselves, evaluated through the offset) meet along one curve across
// the whole sheet, through both the 3D entry and the segment entry.
TEST_F(SsxDrv, ProceduralOffsetsOfBicubicsMeet)
{
    HeldSrf a(nuxtest::fil_wave_floor()), b(nuxtest::fil_wave_wall());
    for (double r : {0.0, 0.3, -0.2}) {
        SCOPED_TRACE(r);
        HeldSrf A(nux_srf_prc_off(a.s, r, 0)), B(nux_srf_prc_off(b.s, r, 0));
        ASSERT_TRUE(A.s && B.s);
        ASSERT_TRUE(nux_q_srf_prc(A.s) && nux_q_srf_prc(B.s));
        DrvHeader H(A.s, B.s, 1e-4);
        int st = 7;
        nux_x_srf_srf_eps(H.h, 0.0, 0, 1, &st);
        EXPECT_EQ(st, 0);
        ASSERT_EQ(drv_count(H.h->x_crvs), 1);
        EXPECT_LT(drv_list_off(H.h->x_crvs, A.s, B.s), 1e-4);
        auto *crv = static_cast<NUX_CURVE *>(static_cast<NUX_CRVS_LIST *>(H.h->x_crvs)->crvs0->crv);
        EXPECT_GT(nux_len_crv(crv, 1e-4, nullptr), 2.9);

        NUX_XSS_HEADER *h = nux_bld_xss_Hsegs(A.s, B.s, NUX_tol_dist, 1e-4, nullptr, nullptr, nullptr);
        nux_xss_3cvs(h, 0, &st);
        EXPECT_EQ(st, 0);
        auto cs = nuxtest::ring_vec(h->cseg0);
        ASSERT_EQ(cs.size(), 1u);
        auto *pa = static_cast<NUX_CURVE *>(cs[0]->pcrvA);
        ASSERT_NE(pa, nullptr);
        double pd[2];
        nux_dom_def_crv(pa, pd);
        for (int i = 0; i <= 20; ++i) {
            double uv[4], S[3];
            nux_eval_crv_0(pd[0] + (pd[1] - pd[0]) * i / 20.0, pa, uv);
            nux_eval2_0(uv[0], uv[1], A.s, S);
            EXPECT_LT(drv_srf_dist(B.s, S), 1e-4);
        }
        nux_db_Hsegs(&h);
    }
}

// The segment entry at NUX_tol_dist with the overlaps kept or not; the
// run's status must be 0.
struct DrvSegs {
    NUX_XSS_HEADER *h;
    DrvSegs(NUX_SURFACE *A, NUX_SURFACE *B, int keep)
        : h(nux_bld_xss_Hsegs(A, B, NUX_tol_dist, 1e-4, nullptr, nullptr, nullptr))
    {
        int st = 0;
        nux_xss_3cvs_ll(h, 0, keep, &st);
        EXPECT_EQ(st, 0);
    }
    ~DrvSegs() { nux_db_Hsegs(&h); }
    DrvSegs(const DrvSegs &) = delete;
    DrvSegs &operator=(const DrvSegs &) = delete;
};

TEST_F(SsxDrv, SubstantialOverlapIsTheResultOrNothing)
{
    HeldSrf A(drv_flat(0, 2)), B(drv_flat(1, 3));
    for (int keep = 0; keep < 2; ++keep) {
        SCOPED_TRACE(keep);
        DrvSegs S(A.s, B.s, keep);
        EXPECT_EQ(nuxtest::ring_vec(S.h->cseg0).size(), keep ? 4u : 0u);
    }
}

} // namespace

namespace {

// Analytic pairs through the driver: touching, crossing through an apex,
// coincident and half-overlapping; the counts of curves, overlap curves
// and points, each curve on both surfaces.
TEST_F(SsxDrv, AnalyticPairsThroughTheDriver)
{
    int st = 0;
    const double O[3] = {0, 0, 0}, Zt[3] = {0, 0, 2}, C1[3] = {0, 0, 1};
    auto plane = [](double z, double h) {
        const double P0[3] = {-h, -h, z}, P1[3] = {h, -h, z}, P2[3] = {-h, h, z};
        return nux_srf_pln(P0, P1, P2);
    };
    auto xplane = [](double h) { // the plane x = 0
        const double P0[3] = {0, -h, -h}, P1[3] = {0, h, -h}, P2[3] = {0, -h, h};
        return nux_srf_pln(P0, P1, P2);
    };
    const double Y0[3] = {-2, 0, 1}, Y1[3] = {2, 0, 1};
    const struct {
        const char *name;
        NUX_SURFACE *a, *b;
        int curves, overlaps;
        bool points;
    } cases[] = {
        {"sphere on a plane", nux_srf_sph(C1, 1.0, &st), plane(0.0, 3.0), 0, 0, true},
        {"cylinder lying on a plane", nux_srf_cyl(Y0, Y1, 1.0, &st), plane(0.0, 3.0), 1, 0, false},
        // Two generators, joined at the apex by the re-chaining.
        {"plane through a cone's apex and axis", nux_srf_cne(O, Zt, 0.0, 1.0, &st), xplane(3.0), 1, 0, false},
        {"coincident planes", plane(0.0, 1.0), plane(0.0, 1.0), 0, 4, false},
        {"half-overlapping planes", plane(0.0, 1.0), nux_srf_pln(std::vector<double>{0, -1, 0}.data(),
                                                                   std::vector<double>{2, -1, 0}.data(),
                                                                   std::vector<double>{0, 1, 0}.data()),
         0, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HeldSrf A(c.a), B(c.b);
        ASSERT_TRUE(A.s && B.s);
        DrvHeader H(A.s, B.s, 1e-4);
        nux_x_srf_srf_eps(H.h, 0.0, 0, 1, &st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(drv_count(H.h->x_crvs), c.curves);
        if (c.overlaps)
            EXPECT_GE(drv_count(H.h->x_crvs_ov), 1);
        else
            EXPECT_EQ(drv_count(H.h->x_crvs_ov), 0);
        const auto *pts = static_cast<NUX_CP_LIST *>(H.h->x_pts);
        EXPECT_EQ(pts && pts->n > 0, c.points);
        if (c.curves) {
            EXPECT_LT(drv_list_off(H.h->x_crvs, A.s, B.s), 1e-4);
        }
    }
}

} // namespace

namespace {

// A flat sheet over [0,3] x [0,1] and a sheet lying on it over x in [0,1],
// leaving it at a crease at x = 1 and crossing it at x = 2.5: the crossings
// stand whether the overlap is kept or not, the overlap only when kept.
TEST_F(SsxDrv, OverlapElsewhereLeavesTheCrossingsInTheResult)
{
    auto sheet = [](const double *z) {
        return nuxtest::grid_surface(1, 1, 3, 1, 3, {}, {}, 0, [z](int i, int j, double *P) {
            P[0] = i, P[1] = j, P[2] = z[i];
        });
    };
    const double flat[4] = {0, 0, 0, 0}, bent[4] = {0, 0, 0.5, -0.5};
    HeldSrf A(sheet(flat)), B(sheet(bent));
    for (int keep = 0; keep < 2; ++keep) {
        SCOPED_TRACE(keep);
        DrvSegs S(A.s, B.s, keep);
        std::vector<double> crossings;
        int overlaps = 0;
        bool overlap_after_crossing = false;
        for (const NUX_CSEG *c : nuxtest::ring_vec(S.h->cseg0)) {
            auto *crv = static_cast<NUX_CURVE *>(c->crv);
            ASSERT_TRUE(crv && c->pcrvA && c->pcrvB);
            const bool ov = std::abs(c->lhsA) == 10 || std::abs(c->rhsA) == 10 || std::abs(c->lhsB) == 10 ||
                            std::abs(c->rhsB) == 10;
            if (ov) {
                ++overlaps;
                overlap_after_crossing = overlap_after_crossing || !crossings.empty();
                continue;
            }
            double d[2], P0[4], P1[4];
            nux_dom_def_crv(crv, d);
            nux_eval_crv_0(d[0], crv, P0);
            nux_eval_crv_0(d[1], crv, P1);
            // A straight crossing across the whole width.
            EXPECT_NEAR(P0[0], P1[0], 1e-4);
            EXPECT_NEAR(std::fabs(P1[1] - P0[1]), 1.0, 1e-4);
            crossings.push_back(P0[0]);
        }
        std::sort(crossings.begin(), crossings.end());
        ASSERT_EQ(crossings.size(), 2u);
        EXPECT_NEAR(crossings[0], 1.0, 1e-4);
        EXPECT_NEAR(crossings[1], 2.5, 1e-4);
        if (keep) {
            EXPECT_GE(overlaps, 1);
            EXPECT_FALSE(overlap_after_crossing); // overlap curves first
        } else {
            EXPECT_EQ(overlaps, 0);
        }
    }
}

} // namespace
