// Properties of the surface/surface driver on seeded random bicubic pairs:
// every fitted curve point lies on both surfaces within the fitting
// tolerance, and every crossing a dense marching search finds lies on a
// result curve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/ssx/nux_ssxdrv.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "nux_ssxRandomTestUtil.h"

namespace {

using nuxtest::HeldSrf;

struct SsxProp : ::testing::Test {
    void SetUp() override { nux_init(); }
};

double prop_dist(const double *P, const double *Q)
{
    return std::sqrt((P[0] - Q[0]) * (P[0] - Q[0]) + (P[1] - Q[1]) * (P[1] - Q[1]) + (P[2] - Q[2]) * (P[2] - Q[2]));
}

double prop_srf_dist(NUX_SURFACE *s, const double *P)
{
    double uv[2] = {1, 1}, Q[3];
    int err = 0;
    nux_cls_pt_srf(s, P, uv, &err);
    nux_eval2_0(uv[0], uv[1], s, Q);
    return prop_dist(P, Q);
}

// Samples of every span of every curve of a list.
std::vector<std::vector<double>> prop_samples(void *list, int per_span)
{
    std::vector<std::vector<double>> out;
    auto *l = static_cast<NUX_CRVS_LIST *>(list);
    for (NUX_CRVS *c = l ? l->crvs0 : nullptr; c; c = c->next == l->crvs0 ? nullptr : c->next) {
        auto *crv = static_cast<NUX_CURVE *>(c->crv);
        NUX_SPLINE *bs = crv->bs0;
        do {
            for (NUX_CNODE *n = bs->node0; n && n != bs->noden && n->next; n = n->next) {
                const double a = *n->t, b = *n->next->t;
                for (int i = 0; b > a && i <= per_span; ++i) {
                    double P[4];
                    nux_eval_crv_0(a + (b - a) * i / per_span, bs, P);
                    out.push_back({P[0], P[1], P[2]});
                }
            }
            bs = bs->next;
        } while (bs && bs != crv->bs0);
    }
    return out;
}

// Crossings found from a grid of starts on A: each start dropped on B and
// the pair refined onto both surfaces.
std::vector<std::vector<double>> prop_marching(NUX_SURFACE *A, NUX_SURFACE *B, int n)
{
    std::vector<std::vector<double>> out;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            double uvA[2] = {2.0 * i / n, 2.0 * j / n}, uvB[2] = {1, 1}, PA[3], PB[3];
            nux_eval2_0(uvA[0], uvA[1], A, PA);
            int err = 0;
            if (nux_cls_pt_srf(B, PA, uvB, &err) != 1 || err)
                continue;
            nux_eval2_0(uvB[0], uvB[1], B, PB);
            if (prop_dist(PA, PB) > 0.05)
                continue; // far from any crossing
            double oa[2], ob[2], QA[3], QB[3], dist = 0.0;
            if (nux_uvuv_to_ss_it(A, B, uvA, uvB, PA, PB, oa, ob, QA, QB, &dist) <= 0 || prop_dist(QA, QB) > 1e-7)
                continue;
            bool inside = true;
            for (double t : {oa[0], oa[1], ob[0], ob[1]})
                inside = inside && t >= 0.0 && t <= 2.0;
            if (inside)
                out.push_back({QA[0], QA[1], QA[2]});
        }
    return out;
}

TEST_F(SsxProp, RandomBicubicPairs)
{
    const double ftol = 1e-4;
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        nuxtest::SsxRandomRun run(seed, ftol);
        NUX_SURFACE *A = run.A.s, *B = run.B.s;
        NUX_XSS_3D_HEADER *h = run.h;
        EXPECT_EQ(run.status, 0);
        const auto pts = prop_samples(h->x_crvs, 32);
        ASSERT_FALSE(pts.empty());
        double off = 0.0;
        for (const auto &P : pts) {
            const double e = std::fmax(prop_srf_dist(A, P.data()), prop_srf_dist(B, P.data()));
            off = std::fmax(off, e);
        }
        EXPECT_LT(off, ftol);
        // No branch missed: each marched crossing lies on a result curve.
        const auto found = prop_marching(A, B, 24);
        EXPECT_FALSE(found.empty());
        for (const auto &Q : found)
            EXPECT_LT(nuxtest::ssx_crv_dist(h->x_crvs, Q.data()), ftol) << Q[0] << " " << Q[1] << " " << Q[2];
    }
}

} // namespace
