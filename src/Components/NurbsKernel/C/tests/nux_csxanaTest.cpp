// Curve spans against analytic surfaces: the knot-line step and the span
// search skip what lies beyond reach of the surface, so spans passing a
// knot line at distances around eps must give the records of every
// knot line intersected in full.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_csx.h"
#include "NurbsKernel/C/intersect/nux_csxana.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "nux_ccxTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

struct CsxAna : ::testing::Test {
    void SetUp() override { nux_init(); }
};

std::vector<double> csxana_knots(const NUX_SURFACE *s, int dir)
{
    std::vector<double> k;
    for (NUX_SNODE *n = s->node0; n; n = dir == 0 ? n->unext : n->vnext) {
        const double x = dir == 0 ? *n->u : *n->v;
        if (k.empty() || x > k.back())
            k.push_back(x);
    }
    return k;
}

// Span parameters of the curve/curve records of the span against every
// knot line, each intersected in full (pole lines skipped).
std::vector<double> csxana_knot_ts(NUX_SPLINE *B, NUX_SURFACE *srf, double eps)
{
    std::vector<double> ts;
    for (int dir = 0; dir < 2; ++dir) {
        const int pole = dir == 0 ? srf->poleu : srf->polev;
        const std::vector<double> k = csxana_knots(srf, dir);
        for (size_t i = 0; i < k.size(); ++i) {
            if ((i == 0 && (pole == 1 || pole == 3)) || (i + 1 == k.size() && (pole == 2 || pole == 3)))
                continue;
            NUX_SPLINE *iso = dir == 0 ? nux_bs_srf_u(k[i], srf, nullptr) : nux_bs_srf_v(k[i], srf, nullptr);
            if (!iso)
                continue;
            iso->ctype = iso->m == 1 ? 1 : 3;
            iso->node = iso->node0;
            B->node = B->node0;
            {
                NuxOneSplineCurve ca(iso), cb(B);
                NUX_XCC_HEADER cc{};
                cc.id = NUX_XCC_HEADER_ID;
                cc.eps = eps;
                cc.crvA = &ca.c;
                cc.crvB = &cb.c;
                int st = 0;
                nux_x_bs_bs_spec_eps(&cc, &st);
                for (NUX_CCXD_EPS *r : nuxtest::ring_vec(cc.ccxd0))
                    ts.push_back(r->t);
                nux_db_ccxdl_eps(&cc.ccxd0);
            }
            nux_db_bs(&iso);
        }
    }
    return ts;
}

// A straight cubic from a to b.
NUX_CURVE *csxana_segment(const double *a, const double *b)
{
    std::vector<double> pts;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            pts.push_back(a[k] + (b[k] - a[k]) * i / 3.0);
    return nux_crv_bs(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, pts, 3, false));
}

bool csxana_has(const std::vector<double> &ts, double t, double tol)
{
    for (double x : ts)
        if (std::fabs(x - t) <= tol)
            return true;
    return false;
}

struct CsxAnaCase {
    const char *what;
    int surface;   // 0 sphere, 1 cylinder
    int line;      // point on a knot line of u (0) or v (1)
    double offset; // along the normal, in eps
    double cross;  // normal part of the span's direction
    bool along;    // span along the knot line instead of across it
    bool records;  // full knot-line intersection finds something
};

// Straight cubic spans through S + offset N on a knot line, across it
// (or along it) with the given tilt into the surface: the knot-line step
// finds a record exactly where the full intersection of every knot line
// does.
TEST_F(CsxAna, KnotLineRecordsMatchFullIntersectionNearEps)
{
    const double eps = 1e-6;
    const CsxAnaCase cases[] = {
        {"sphere crossing at a meridian", 0, 0, 0.0, 0.6, false, true},
        {"sphere crossing at a parallel", 0, 1, 0.0, 0.6, false, true},
        {"sphere grazing a meridian within eps", 0, 0, 0.5, 0.0, false, true},
        {"sphere grazing a parallel inside within eps", 0, 1, -0.5, 0.0, false, true},
        {"sphere grazing a meridian beyond eps", 0, 0, 1.5, 0.0, false, false},
        {"sphere grazing a parallel far beyond eps", 0, 1, 40.0, 0.0, false, false},
        {"sphere along a parallel within eps", 0, 1, 0.5, 0.0, true, true},
        {"cylinder crossing at a line", 1, 0, 0.0, 0.6, false, true},
        {"cylinder along a line within eps", 1, 0, 0.5, 0.0, true, true},
        {"cylinder grazing a circle within eps", 1, 1, 0.9, 0.0, false, true},
        {"cylinder grazing a circle beyond eps", 1, 1, 2.5, 0.0, false, false},
    };
    int st = 0;
    const double C[3] = {0.3, -0.2, 0.1}, A0[3] = {0, 0, -2}, A1[3] = {0, 0, 2};
    nuxtest::HeldSrf sph(nux_srf_sph(C, 2.0, &st)), cyl(nux_srf_cyl(A0, A1, 1.5, &st));
    ASSERT_TRUE(sph.s && cyl.s);
    for (const CsxAnaCase &c : cases) {
        SCOPED_TRACE(c.what);
        NUX_SURFACE *srf = c.surface == 0 ? sph.s : cyl.s;
        const std::vector<double> ku = csxana_knots(srf, 0), kv = csxana_knots(srf, 1);
        ASSERT_GE(ku.size(), 2u);
        ASSERT_GE(kv.size(), 2u);
        // An interior knot of one direction (its first when it has none), a
        // point a third into a span of the other.
        auto knot = [](const std::vector<double> &k) { return k.size() > 2 ? k[1] : k[0]; };
        auto inside = [](const std::vector<double> &k) { return k[0] + (k[1] - k[0]) / 3.0; };
        const double u = c.line == 0 ? knot(ku) : inside(ku);
        const double v = c.line == 1 ? knot(kv) : inside(kv);
        double S[4], Su[4], Sv[4], N[3];
        ASSERT_GE(nux_eval_srf_1(u, v, srf, S, Su, Sv), 0);
        nux_V_AxB(Su, Sv, N);
        const double ln = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
        // Across the knot line runs the other parameter's tangent.
        const double *T0 = (c.line == 0) != c.along ? Su : Sv;
        const double lt = std::sqrt(T0[0] * T0[0] + T0[1] * T0[1] + T0[2] * T0[2]);
        std::vector<double> pts;
        for (int i = 0; i < 4; ++i) {
            const double s = -0.3 + 0.2 * i;
            for (int k = 0; k < 3; ++k)
                pts.push_back(S[k] + (c.offset * eps - c.cross * s) * N[k] / ln + s * T0[k] / lt);
        }
        nuxtest::Curve crv(nux_crv_bs(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, pts, 3, false)));
        ASSERT_TRUE(crv);
        NUX_SPLINE *B = nux_bs_sp_to_Bez(crv->bs0, nullptr);
        ASSERT_NE(B, nullptr);
        const std::vector<double> full = csxana_knot_ts(B, srf, eps);
        NUX_XCS_HEADER *h = nux_bld_csxh_eps(crv.get(), srf, eps, nullptr);
        nux_x_Bez_knt_eps(B, h, &st);
        EXPECT_EQ(st, 0);
        const std::vector<NUX_CSXD_EPS *> got = nuxtest::ring_vec(h->csxd0);
        EXPECT_EQ(!full.empty(), c.records);
        EXPECT_EQ(!got.empty(), !full.empty());
        std::vector<double> gt;
        for (NUX_CSXD_EPS *r : got) {
            gt.push_back(r->t);
            EXPECT_LE(r->dist, eps * 1.001);
        }
        for (double t : full)
            EXPECT_TRUE(csxana_has(gt, t, 1e-6)) << "lost knot-line record at t = " << t;
        for (double t : gt)
            EXPECT_TRUE(csxana_has(full, t, 1e-6)) << "extra knot-line record at t = " << t;
        nux_db_csxh_eps(&h);
        nux_Bez_ret(&B);
    }
}

// A span that touches the sphere away from the knot lines, just inside eps
// and just beyond it: the touch is found inside and nothing beyond (the
// whole span lies within the distance the search rules out only past
// twice eps).
TEST_F(CsxAna, TouchNearEpsIsKeptWhileFarSpansGiveNothing)
{
    const double eps = 1e-6;
    int st = 0;
    const double C[3] = {0, 0, 0};
    nuxtest::HeldSrf sph(nux_srf_sph(C, 2.0, &st));
    ASSERT_TRUE(sph.s);
    const struct {
        double gap;
        int records;
    } cases[] = {{0.9 * eps, 1}, {1.5 * eps, 0}, {3.0 * eps, 0}, {0.5, 0}};
    // Touch point on a direction off every iso-line of a quarter split.
    const double D[3] = {0.36, 0.48, 0.8};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gap);
        const double r = 2.0 + c.gap;
        const double P[3] = {r * D[0], r * D[1], r * D[2]}, T[3] = {0.8, -0.6, 0.0};
        std::vector<double> pts;
        for (int i = 0; i < 4; ++i) {
            const double s = -0.2 + 0.4 * i / 3.0;
            for (int k = 0; k < 3; ++k)
                pts.push_back(P[k] + s * T[k]);
        }
        nuxtest::Curve crv(nux_crv_bs(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, pts, 3, false)));
        ASSERT_TRUE(crv);
        NUX_XCS_HEADER *h = nux_bld_csxh_eps(crv.get(), sph.s, eps, nullptr);
        nux_x_bs_srf_spec_eps(crv->bs0, h, &st);
        EXPECT_EQ(st, 0);
        const std::vector<NUX_CSXD_EPS *> got = nuxtest::ring_vec(h->csxd0);
        ASSERT_EQ((int)got.size(), c.records);
        if (c.records) {
            EXPECT_NEAR(got[0]->t, 0.5, 1e-6);
            EXPECT_NEAR(got[0]->dist, c.gap, 1e-9);
            EXPECT_TRUE(got[0]->parallel);
        }
        nux_db_csxh_eps(&h);
    }
}

// The knot lines' planes and the bispans' patches are kept on the surface:
// a change of the surface drops them, and a cylinder whose directions are
// exchanged after a first intersection gives the records of one exchanged
// before any.
TEST_F(CsxAna, KnotLinePlanesFollowTheSurfaceChange)
{
    const double eps = 1e-6;
    int st = 0;
    const double P0[3] = {0, 0, -3}, P1[3] = {0, 0, 3};
    nuxtest::HeldSrf used(nux_srf_cyl(P0, P1, 1.5, &st)), fresh(nux_srf_cyl(P0, P1, 1.5, &st));
    ASSERT_TRUE(used.s && fresh.s);
    // Through the seam, through a bottom-circle point and across the side.
    const double ends[][6] = {{2.0, -0.3, 1.0, 1.0, 0.3, 1.0},
                              {1.5, 0.0, -2.5, 1.5, 0.0, -3.5},
                              {-2.0, 0.5, 0.2, 2.0, -0.4, -0.1},
                              {0.3, 1.5, 2.0, 0.3, 1.5, -2.0}};
    std::vector<nuxtest::Curve> crvs(sizeof ends / sizeof ends[0]);
    for (size_t c = 0; c < crvs.size(); ++c) {
        crvs[c].reset(csxana_segment(ends[c], ends[c] + 3));
        ASSERT_TRUE(crvs[c]);
    }
    auto records = [&](NUX_SURFACE *srf, const nuxtest::Curve &c) {
        NUX_XCS_HEADER *h = nux_bld_csxh_eps(c.get(), srf, eps, nullptr);
        int s2 = 0;
        nux_x_bs_srf_spec_eps(c->bs0, h, &s2);
        EXPECT_EQ(s2, 0);
        std::vector<std::vector<double>> out;
        for (NUX_CSXD_EPS *r : nuxtest::ring_vec(h->csxd0))
            out.push_back({r->t, r->uv[0], r->uv[1], (double)r->from, (double)r->to, (double)r->parallel});
        nux_db_csxh_eps(&h);
        return out;
    };
    size_t total = 0;
    for (const nuxtest::Curve &c : crvs)
        total += records(used.s, c).size();
    EXPECT_GT(total, 0u);
    EXPECT_NE(nux_sub_str_get(&used.s->sub_str, NUX_SUB_STR_KNOT_PLANES), nullptr);
    EXPECT_NE(nux_sub_str_get(&used.s->sub_str, NUX_SUB_STR_SPAN_PATCHES), nullptr);
    ASSERT_EQ(nux_srf_trns(used.s), 1);
    EXPECT_EQ(nux_sub_str_get(&used.s->sub_str, NUX_SUB_STR_KNOT_PLANES), nullptr);
    EXPECT_EQ(nux_sub_str_get(&used.s->sub_str, NUX_SUB_STR_SPAN_PATCHES), nullptr);
    ASSERT_EQ(nux_srf_trns(fresh.s), 1);
    for (size_t i = 0; i < crvs.size(); ++i) {
        SCOPED_TRACE(i);
        const auto a = records(used.s, crvs[i]), b = records(fresh.s, crvs[i]);
        ASSERT_EQ(a.size(), b.size());
        for (size_t j = 0; j < a.size(); ++j)
            EXPECT_EQ(a[j], b[j]);
    }
}

// The records' surface points and tangent marks come from the bispans'
// patches: at crossings inside a bispan, on the arc joints (double knots)
// and on the seam they are those of the general evaluator.
TEST_F(CsxAna, RecordPointsFromPatchesMatchTheEvaluator)
{
    const double eps = 1e-6;
    int st = 0;
    const double P0[3] = {0, 0, -3}, P1[3] = {0, 0, 3}, C[3] = {0.3, -0.2, 0.1};
    nuxtest::HeldSrf cyl(nux_srf_cyl(P0, P1, 1.5, &st)), sph(nux_srf_sph(C, 2.0, &st));
    ASSERT_TRUE(cyl.s && sph.s);
    const struct {
        const char *what;
        NUX_SURFACE *srf;
        double a[3], b[3];
        int parallel; // records marked tangent
    } cases[] = {
        {"cylinder across inside a bispan", cyl.s, {-3, 0.7, 0.4}, {3, 0.2, -0.5}, 0},
        {"cylinder through the seam and an arc joint", cyl.s, {-3, 0, 1.0}, {3, 0, 1.0}, 0},
        {"cylinder through two arc joints", cyl.s, {0, -3, -1.2}, {0, 3, -1.2}, 0},
        {"cylinder tangent along the seam side", cyl.s, {1.5, -2, 0.5}, {1.5, 2, 0.5}, 1},
        {"sphere through the centre", sph.s, {-2.7, -2.2, 0.1}, {3.3, 1.8, 0.1}, 0},
        {"sphere through both poles", sph.s, {0.3, -0.2, -2.5}, {0.3, -0.2, 2.7}, 0},
        {"sphere tangent at the equator", sph.s, {2.3, -3, 0.1}, {2.3, 3, 0.1}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        nuxtest::Curve crv(csxana_segment(c.a, c.b));
        ASSERT_TRUE(crv);
        NUX_XCS_HEADER *h = nux_bld_csxh_eps(crv.get(), c.srf, eps, nullptr);
        nux_x_bs_srf_spec_eps(crv->bs0, h, &st);
        EXPECT_EQ(st, 0);
        const std::vector<NUX_CSXD_EPS *> got = nuxtest::ring_vec(h->csxd0);
        EXPECT_FALSE(got.empty());
        int parallel = 0;
        for (NUX_CSXD_EPS *r : got) {
            double S[4], Su[4], Sv[4];
            ASSERT_GE(nux_eval_srf_1(r->uv[0], r->uv[1], c.srf, S, Su, Sv), 0);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(r->S[k], S[k], 1e-12) << "at t = " << r->t;
            EXPECT_LE(r->dist, eps);
            parallel += r->parallel ? 1 : 0;
        }
        EXPECT_EQ(parallel > 0, c.parallel == 1);
        nux_db_csxh_eps(&h);
    }
}

} // namespace
