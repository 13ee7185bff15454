// Zero-contour curves: conic spans fitted to the chains of the engine, and
// the run from a 3D header to its curve list.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/ssxana/nux_zcalg.h"
#include "NurbsKernel/C/ssxana/nux_zcfit.h"
#include "nux_zcontTestUtil.h"

namespace {

using nuxtest::HeldSrf;

// Runs nux_derived_srf_zero on surfaces whose plane sections are known exactly and checks the
// curves it leaves in the header's list. A typical test holds a surface, wraps it in a
// ZcfitHeader, passes a plane as four coefficients with zcont_plane_fn as the callback, and reads
// the result back through curves(). The knot helper reduces a curve to its distinct parameter
// values, which serve both to count spans and to give the deviation helper its sampling range. The
// last test needs no header and drives the Newton iteration directly.
struct ZcontFit : ::testing::Test {
    void SetUp() override { nux_init(); }
};

using nuxtest::zcont_bowl;
using nuxtest::zcont_flat;
using nuxtest::zcont_plane_fn;

// Releases the header when a test leaves scope, also when a failed ASSERT returns early. Declared
// after its surface, it is destroyed before it. curves() collects the list's own pointers, not
// copies of the curves, and gives an empty vector when there is no list.
struct ZcfitHeader {
    NUX_XSS_3D_HEADER *h;
    explicit ZcfitHeader(NUX_SURFACE *S, double ftol) : h(nux_bld_ssxh(nullptr, S, nullptr, nullptr, nullptr, ftol)) {}
    ~ZcfitHeader() { nux_delete(&h); }
    std::vector<NUX_CURVE *> curves() const
    {
        std::vector<NUX_CURVE *> out;
        auto *l = static_cast<NUX_CRVS_LIST *>(h->x_crvs);
        for (NUX_CRVS *c = l ? l->crvs0 : nullptr; c; c = c->next)
            out.push_back(static_cast<NUX_CURVE *>(c->crv));
        return out;
    }
};

// Parameter range and distinct knot values of a curve's splines.
void zcfitt_knots(const NUX_CURVE *crv, std::vector<double> &k)
{
    k.clear();
    const NUX_SPLINE *b = crv->bs0;
    do {
        for (const NUX_CNODE *n = b->node0; n; n = n->next) {
            // Nodes without a knot are skipped, and so is a value that does not exceed the last
            // one kept by more than 1e-12. Repeated knots and the joint between two splines thus
            // count once: 0, 0, 0, 1, 1, 1 becomes 0, 1.
            if (n->t && (k.empty() || *n->t > k.back() + 1e-12))
                k.push_back(*n->t);
            if (n == b->noden)
                break;
        }
        b = b->next;
    } while (b && b != crv->bs0);
}

// Largest distance of sampled curve points from the zero set.
template <class F> double zcfitt_dev(NUX_CURVE *crv, F dist)
{
    std::vector<double> k;
    zcfitt_knots(crv, k);
    double worst = 0;
    for (int i = 0; i <= 200; ++i) {
        double P[4];
        // Samples run from the first knot to the last, both included, so the curve must carry at
        // least one knot.
        nux_eval1_0(k.front() + (k.back() - k.front()) * i / 200.0, crv, P);
        worst = std::fmax(worst, dist(P));
    }
    return worst;
}

TEST_F(ZcontFit, PlaneMissingGivesNoCurve)
{
    HeldSrf S(zcont_flat());
    ZcfitHeader H(S.s, 1e-4);
    double pl[4] = {1, 0, 0, -5};
    // Starting from 7 shows that the run itself writes the 0: a miss is a success with no curves.
    int st = 7;
    EXPECT_EQ(nux_derived_srf_zero(H.h, zcont_plane_fn, pl, 1, &st), S.s);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(H.curves().empty());
    EXPECT_EQ(H.h->srfB, S.s);
}

TEST_F(ZcontFit, ClosedCircleComesOutClosedAndWithinTolerance)
{
    HeldSrf S(zcont_bowl());
    const double r = std::sqrt(0.1);
    auto off = [r](const double *P) {
        return std::fmax(std::fabs(std::hypot(P[0] - 0.5, P[1] - 0.5) - r), std::fabs(P[2] - 0.1));
    };
    struct Case {
        int fit;
        // With fitting on, the bound is twice the tolerance. With fit 0 the pieces are not refined
        // to ftol, so 1e-6 goes with a bound of 1e-2.
        double ftol, bound;
    } cases[] = {{1, 1e-6, 2e-6}, {1, 1e-3, 2e-3}, {0, 1e-6, 1e-2}};
    for (const Case &c : cases) {
        ZcfitHeader H(S.s, c.ftol);
        double pl[4] = {0, 0, 1, -0.1};
        int st = 7;
        nux_derived_srf_zero(H.h, zcont_plane_fn, pl, c.fit, &st);
        EXPECT_EQ(st, 0);
        auto crvs = H.curves();
        ASSERT_EQ(crvs.size(), 1u) << c.ftol;
        EXPECT_EQ(crvs[0]->form, 1);
        EXPECT_LT(zcfitt_dev(crvs[0], off), c.bound) << c.fit << " " << c.ftol;
    }
}

TEST_F(ZcontFit, WithoutRefinementEachPieceIsOneSpan)
{
    // The circle runs through four quarter cells: four pieces.
    HeldSrf S(zcont_bowl());
    std::vector<double> k[2];
    for (int fit : {0, 1}) {
        ZcfitHeader H(S.s, 1e-7);
        double pl[4] = {0, 0, 1, -0.1};
        int st = 0;
        nux_derived_srf_zero(H.h, zcont_plane_fn, pl, fit, &st);
        auto crvs = H.curves();
        ASSERT_EQ(crvs.size(), 1u);
        zcfitt_knots(crvs[0], k[fit]);
    }
    // Four pieces of one span each have 4 + 1 = 5 distinct knots; refinement may add knots but not
    // lose any.
    EXPECT_EQ(k[0].size(), 5u);
    EXPECT_GE(k[1].size(), 5u);
}

TEST_F(ZcontFit, StraightSectionAcrossSpans)
{
    HeldSrf S(zcont_flat());
    ZcfitHeader H(S.s, 1e-6);
    double pl[4] = {1, 0, 0, -0.3};
    int st = 0;
    nux_derived_srf_zero(H.h, zcont_plane_fn, pl, 1, &st);
    EXPECT_EQ(st, 0);
    auto crvs = H.curves();
    ASSERT_EQ(crvs.size(), 1u);
    EXPECT_NE(crvs[0]->form, 1);
    EXPECT_LT(zcfitt_dev(crvs[0], [](const double *P) { return std::fmax(std::fabs(P[0] - 0.3), std::fabs(P[2])); }),
              1e-9);
    std::vector<double> k;
    zcfitt_knots(crvs[0], k);
    // The section runs from y = 0 to y = 2, so the knot range equals its length.
    EXPECT_NEAR(k.back() - k.front(), 2.0, 1e-9);
}

TEST_F(ZcontFit, RepeatedRunsAgree)
{
    // The retry toggle starts afresh with each run.
    HeldSrf S(zcont_bowl());
    std::vector<double> k[2];
    for (int i = 0; i < 2; ++i) {
        ZcfitHeader H(S.s, 1e-5);
        double pl[4] = {0, 0, 1, -0.1};
        int st = 0;
        nux_derived_srf_zero(H.h, zcont_plane_fn, pl, 1, &st);
        auto crvs = H.curves();
        ASSERT_EQ(crvs.size(), 1u);
        zcfitt_knots(crvs[0], k[i]);
    }
    EXPECT_EQ(k[0], k[1]);
}

TEST_F(ZcontFit, RefusesMissingSurfaceOrCallback)
{
    int st = 0;
    EXPECT_EQ(nux_derived_srf_zero(nullptr, zcont_plane_fn, nullptr, 0, &st), nullptr);
    ZcfitHeader H(nullptr, 1e-6);
    double pl[4] = {1, 0, 0, 0};
    EXPECT_EQ(nux_derived_srf_zero(H.h, zcont_plane_fn, pl, 0, &st), nullptr);
    EXPECT_EQ(st, 1);
    HeldSrf S(zcont_flat());
    ZcfitHeader H2(S.s, 1e-6);
    st = 0;
    // A missing callback still hands the surface back, so the failure shows in the status alone.
    EXPECT_EQ(nux_derived_srf_zero(H2.h, nullptr, pl, 0, &st), S.s);
    EXPECT_EQ(st, 1);
}

TEST_F(ZcontFit, NewtonAlongADirection)
{
    HeldSrf S(zcont_flat());
    double pl[4] = {1, 0, 0, 0};
    HeldSrf f(nux_bez_dot(S.s, pl)); // f = x
    double uv[2] = {0.5, 0.5};
    const double across[2] = {1, 0}, along[2] = {0, 1};
    // f is linear with slope 1 across, so Newton goes from 0.5 to 0.5 - 0.5 / 1 = 0. Along v the
    // slope is 0, no step exists, and the second call returns 0.
    EXPECT_GT(nux_zero_iterate(f.s, uv, across, 1e-10), 0);
    EXPECT_NEAR(uv[0], 0.0, 1e-10);
    double uv2[2] = {0.5, 0.5};
    EXPECT_EQ(nux_zero_iterate(f.s, uv2, along, 1e-10), 0);
}

} // namespace
