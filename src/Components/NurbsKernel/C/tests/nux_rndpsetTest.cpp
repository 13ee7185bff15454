// Point sets and the surface fitted to a chain of them: record contents,
// chaining and its refusal, hard-data counts, and the fit loop's passes,
// limits and results.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/rounds/nux_rndpset.h"
#include "nux_srfTestUtil.h"

namespace {

using nuxtest::grid_surface;
using nuxtest::HeldSrf;

class RndPSet : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// The fit releases what a set holds of its own; a set that never reaches a
// fit is released the same way here.
void psetT_free(NUX_PNT_SET *s)
{
    while (s) {
        NUX_PNT_SET *n = s->next;
        if (s->pwt)
            nux_dal_dbl(&s->pwt, s->npt);
        if (s->nwt)
            nux_dal_dbl(&s->nwt, s->npt);
        if (s->uv)
            nux_dal_pdps(&s->uv, s->npt, 2);
        void *b = s;
        nux_dal_mem(&b, static_cast<int>(sizeof *s));
        s = n;
    }
}

TEST_F(RndPSet, RecordAndChain)
{
    double p[2][3] = {{0, 0, 0}, {1, 0, 0}};
    double *pts[2] = {p[0], p[1]};
    NUX_PNT_SET *a = as_buildPointSet(2, pts, nullptr, nullptr, 0.01, 0.1, 0.5);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->npt, 2);
    EXPECT_EQ(a->pts, pts);
    EXPECT_EQ(a->mark, 0);
    EXPECT_EQ(a->wt, 1.0);
    EXPECT_EQ(a->pwt[0], 1.0);
    EXPECT_EQ(a->pwt[1], 1.0);
    EXPECT_EQ(a->nwt, nullptr); // no normals: nothing to weigh
    EXPECT_EQ(a->dev, nullptr);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_DOUBLE_EQ(a->wt2, 0.5);
    NUX_PNT_SET *b = as_buildPointSet(2, pts, pts, nullptr, 0.01, 0.1, 1.0);
    ASSERT_NE(b->nwt, nullptr);
    EXPECT_EQ(b->nwt[1], 1.0);
    NUX_PNT_SET *c = as_buildPointSet(2, pts, nullptr, nullptr, 0.01, 0.1, 1.0);
    NUX_PNT_SET *chain = a;
    EXPECT_EQ(as_addPointSet(b, &chain), 0);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(as_addPointSet(c, &chain), 0);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(chain, a);
    // An empty chain and a missing set are refused, nothing linked.
    NUX_PNT_SET *empty = nullptr;
    NUX_PNT_SET *d = as_buildPointSet(0, nullptr, nullptr, nullptr, 0, 0, 1);
    EXPECT_EQ(as_addPointSet(d, &empty), 1);
    EXPECT_EQ(empty, nullptr);
    EXPECT_EQ(as_addPointSet(d, nullptr), 1);
    EXPECT_EQ(as_addPointSet(nullptr, &chain), 1);
    EXPECT_EQ(c->next, nullptr);
    psetT_free(d);
    psetT_free(chain);
}

TEST_F(RndPSet, HardDataCount)
{
    struct Case {
        double pt_tol, nrm_tol;
        int expect;
    } cases[] = {{0, 0, 10}, {0, 0.1, 5}, {0.1, 0, 5}, {0.1, 0.1, 0}};
    double p[3] = {0, 0, 0};
    std::vector<double *> pts(5, p);
    for (const Case &c : cases) {
        NUX_PNT_SET *s = as_buildPointSet(5, pts.data(), nullptr, nullptr, c.pt_tol, c.nrm_tol, 1);
        EXPECT_EQ(as_psets_hard_count(s), c.expect) << c.pt_tol << " " << c.nrm_tol;
        NUX_PNT_SET *t = as_buildPointSet(3, pts.data(), nullptr, nullptr, 0, 1, 1);
        as_addPointSet(t, &s);
        EXPECT_EQ(as_psets_hard_count(s), c.expect + 3);
        psetT_free(s);
    }
}

// Points of z = 0.2 sin(x) y over [0, 3]^2 on an 8 x 8 grid, parameterised
// by a flat base surface; the records belong to the fit from the call on.
struct PsetData {
    std::vector<double> xyz;
    std::vector<double *> rows;
    NUX_PNT_SET *set(double tol)
    {
        const int n = 8;
        xyz.assign((size_t)n * n * 3, 0.0);
        rows.clear();
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const size_t k = (size_t)i * n + j;
                const double x = 3.0 * i / (n - 1), y = 3.0 * j / (n - 1);
                xyz[k * 3] = x;
                xyz[k * 3 + 1] = y;
                xyz[k * 3 + 2] = 0.2 * std::sin(x) * y;
            }
        for (size_t k = 0; k < (size_t)n * n; ++k)
            rows.push_back(&xyz[k * 3]);
        return as_buildPointSet(n * n, rows.data(), nullptr, nullptr, tol, 1.0, 1.0);
    }
};

NUX_SURFACE *psetT_base()
{
    return grid_surface(1, 1, 1, 1, 3, {0, 3}, {0, 3}, 0, [](int i, int j, double *P) {
        P[0] = 3.0 * i;
        P[1] = 3.0 * j;
        P[2] = 0.0;
    });
}

// No pass: the engine's initial work surface (the base raised to cubic,
// still flat), deviation 0 and fit flag 0.
TEST_F(RndPSet, NoIterationsGiveTheWorkSurface)
{
    PsetData d;
    HeldSrf base(psetT_base());
    const AS_PSETS_OPTS none = {0, 1200, 1200, 0, 0};
    double dev = 7.0;
    int fit = 1;
    NUX_SURFACE *out = nullptr;
    ASSERT_EQ(as_srf_from_psets_uv(1, d.set(1e-3), 1e-3, base.s, nullptr, nullptr, &none, &dev, &fit, &out), 0);
    HeldSrf res(out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(dev, 0.0);
    EXPECT_EQ(fit, 0);
    EXPECT_EQ(out->mu, 3);
    double S[3];
    ASSERT_GE(nux_eval2_0(1.5, 3.0, out, S), 0);
    EXPECT_NEAR(S[2], 0.0, 1e-12);
}

// With the default options the fit meets a loose tolerance and reports
// it; a single pass that misses a tight one is not refined and says so.
TEST_F(RndPSet, FitLoopResults)
{
    HeldSrf base(psetT_base());
    {
        PsetData d;
        double dev = -5.0;
        int fit = 0;
        NUX_SURFACE *out = nullptr;
        ASSERT_EQ(as_srf_from_psets_uv(1, d.set(1e-3), 1e-3, base.s, nullptr, nullptr, nullptr, &dev, &fit, &out),
                  0);
        HeldSrf res(out);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(fit, 1);
        EXPECT_GE(dev, 0.0);
        EXPECT_LE(dev, 1e-3);
        double S[3];
        ASSERT_GE(nux_eval2_0(1.5, 3.0, out, S), 0);
        EXPECT_NEAR(S[2], 0.2 * std::sin(1.5) * 3.0, 2e-3);
    }
    {
        PsetData d;
        const AS_PSETS_OPTS one = {1, 1200, 1200, 0, 0};
        double dev = -5.0;
        int fit = 1;
        NUX_SURFACE *out = nullptr;
        ASSERT_EQ(as_srf_from_psets_uv(1, d.set(1e-12), 1e-12, base.s, nullptr, nullptr, &one, &dev, &fit, &out),
                  0);
        HeldSrf res(out);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(fit, 0);
        EXPECT_GT(dev, 1e-12);
        EXPECT_EQ(out->nu, 1); // not refined after its only pass
    }
}

// An engine step that fails ends the call with its code and the outputs
// as they were set at entry.
TEST_F(RndPSet, EngineFailureKeepsInitialOutputs)
{
    double p[3] = {1, 2, 3};
    std::vector<double *> pts(6, p);
    double dev = 3.0;
    int fit = 1;
    NUX_SURFACE *out = reinterpret_cast<NUX_SURFACE *>(&dev);
    // Without a base the engine needs a plane through the points, and six
    // copies of one point span none.
    NUX_PNT_SET *set = as_buildPointSet(6, pts.data(), nullptr, nullptr, 1e-3, 1, 1);
    const int r = as_srf_from_psets_uv(1, set, 1e-3, nullptr, nullptr, nullptr, nullptr, &dev, &fit, &out);
    EXPECT_NE(r, 0);
    EXPECT_EQ(dev, -1.0);
    EXPECT_EQ(fit, 0);
    EXPECT_EQ(out, nullptr);
}

} // namespace
