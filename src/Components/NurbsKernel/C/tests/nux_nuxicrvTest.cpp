// Procedural interface: curve wrappers and the curve-curve intersection
// entries that hand their records out as arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/interface/nux_nuxicrv.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "nux_splineTestUtil.h"

using namespace nuxtest;

namespace {

class NuxiCrv : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
    void TearDown() override
    {
        NUXI_setObjectTolerance(0.001, 1);
        NUXI_setFittingTolerance(0.01, 1);
    }
};

NUX_SPLINE *nuxicrv_line(double x0, double y0, double x1, double y1, int dim = 3)
{
    const double P[3] = {x0, y0, 0.0}, Q[3] = {x1, y1, 0.0};
    return nux_bs_line_2pt(P, Q, dim);
}

// The arrays an intersection entry hands out, freed as its callers do.
struct NuxicrvResult {
    int count = -7;
    double *P = nullptr, *a = nullptr, *b = nullptr;
    ~NuxicrvResult()
    {
        if (P)
            nux_dal_dbl(&P, 3 * count);
        if (a)
            nux_dal_dbl(&a, count);
        if (b)
            nux_dal_dbl(&b, count);
    }
};

std::vector<double> nuxicrv_cvs(const NUX_SPLINE *bs)
{
    std::vector<double> out;
    for (NUX_CNODE *n = bs->node0; n && n->Pw; n = n->next)
        for (int i = 0; i < bs->dim; ++i)
            out.push_back(n->Pw[i]);
    return out;
}

TEST_F(NuxiCrv, WrapperRefersToTheSplineAndLeavesItToTheCaller)
{
    Spline s(nuxicrv_line(0, 0, 1, 1));
    nux_box(s.get());
    NUX_CURVE *c = nullptr;
    EXPECT_EQ(-1, NUXI_convertToCurve(s.get(), nullptr));
    EXPECT_EQ(-2, NUXI_convertToCurve(nullptr, &c));
    EXPECT_EQ(nullptr, c);
    ASSERT_EQ(0, NUXI_convertToCurve(s.get(), &c));
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(s.get(), c->bs0);
    EXPECT_EQ(s.get(), c->bs);
    EXPECT_EQ(1, c->nbs);
    EXPECT_EQ(3, c->dim);
    EXPECT_EQ(0, c->form);
    ASSERT_NE(nullptr, c->box);
    EXPECT_NE(s->box, c->box); // a copy of its own
    EXPECT_EQ(0, NUXI_deleteCurveNotBs(&c));
    EXPECT_EQ(nullptr, c);
    // The spline survives and still evaluates.
    double P[3];
    ASSERT_LE(0, nux_eval1_0(std::sqrt(2.0), s.get(), P)); // lines run by chord length
    EXPECT_NEAR(1.0, P[0], 1e-12);
}

TEST_F(NuxiCrv, TwoCrossingSplinesGiveOnePointAndParameterEach)
{
    Spline a(nuxicrv_line(0, 0, 2, 2)), b(nuxicrv_line(0, 2, 2, 0));
    const std::vector<double> before = nuxicrv_cvs(a.get());
    {
        NuxicrvResult r;
        ASSERT_EQ(0, NUXI_intersectCurves(a.get(), b.get(), &r.count, &r.P, &r.a, &r.b));
        ASSERT_EQ(1, r.count);
        ASSERT_NE(nullptr, r.P);
        EXPECT_NEAR(1.0, r.P[0], 1e-9);
        EXPECT_NEAR(1.0, r.P[1], 1e-9);
        EXPECT_EQ(0.0, r.P[2]);
        EXPECT_NEAR(std::sqrt(2.0), r.a[0], 1e-9);
        EXPECT_NEAR(std::sqrt(2.0), r.b[0], 1e-9);
    }
    {
        // Without a point array the parameters are the same.
        NuxicrvResult r;
        ASSERT_EQ(0, NUXI_intersectCurves(a.get(), b.get(), &r.count, nullptr, &r.a, &r.b));
        EXPECT_EQ(1, r.count);
        EXPECT_NEAR(std::sqrt(2.0), r.a[0], 1e-9);
    }
    // The inputs are the caller's, unchanged.
    EXPECT_EQ(before, nuxicrv_cvs(a.get()));
    EXPECT_EQ(NUX_SPLINE_ID, a->id);
    EXPECT_EQ(NUX_SPLINE_ID, b->id);
}

TEST_F(NuxiCrv, WrapFailuresAndNoIntersection)
{
    Spline a(nuxicrv_line(0, 0, 1, 0)), b(nuxicrv_line(0, 5, 1, 5));
    NuxicrvResult r;
    EXPECT_EQ(-1, NUXI_intersectCurves(nullptr, b.get(), &r.count, &r.P, &r.a, &r.b));
    EXPECT_EQ(-2, NUXI_intersectCurves(a.get(), nullptr, &r.count, &r.P, &r.a, &r.b));
    EXPECT_EQ(-3, NUXI_intersectCurves(a.get(), b.get(), &r.count, &r.P, &r.a, &r.b));
    EXPECT_EQ(0, r.count);
    EXPECT_EQ(nullptr, r.P);
    EXPECT_EQ(nullptr, r.a);

    Curve c(nux_crv_bs(nuxicrv_line(0, 0, 1, 1)));
    r.count = 5;
    EXPECT_EQ(-3, NUXI_intersectNuxCurves(c.get(), c.get(), &r.count, &r.P, &r.a, &r.b));
    EXPECT_EQ(0, r.count);
}

TEST_F(NuxiCrv, ToleranceEntryTakesOneTenThousandthForTinyTolerances)
{
    // Two lines 5e-5 apart meet within 1e-4, not within 1e-6.
    Curve a(nux_crv_bs(nuxicrv_line(0, 0, 1, 0))), b(nux_crv_bs(nuxicrv_line(0.5, 5e-5, 0.5, 1)));
    struct {
        double tol;
        int result;
    } cases[] = {{1e-8, 0}, {NAN, 0}, {1e-6, -3}, {1e-3, 0}};
    for (const auto &k : cases) {
        NuxicrvResult r;
        EXPECT_EQ(k.result, NUXI_intersectNuxCurvesToTolerance(a.get(), b.get(), k.tol, &r.count,
                                                                &r.P, &r.a, &r.b))
            << k.tol;
        EXPECT_EQ(k.result == 0 ? 1 : 0, r.count) << k.tol;
    }
}

TEST_F(NuxiCrv, ObjectToleranceScalesTheNuxCurvesEps)
{
    // 0.004 apart: within 5 x 0.001, not within 5 x 0.0005.
    Curve a(nux_crv_bs(nuxicrv_line(0, 0, 1, 0))), b(nux_crv_bs(nuxicrv_line(0.5, 0.004, 0.5, 1)));
    {
        NuxicrvResult r;
        EXPECT_EQ(0, NUXI_intersectNuxCurves(a.get(), b.get(), &r.count, &r.P, &r.a, &r.b));
        EXPECT_EQ(1, r.count);
    }
    ASSERT_EQ(0, NUXI_setObjectTolerance(0.0005, 1));
    NuxicrvResult r;
    EXPECT_EQ(-3, NUXI_intersectNuxCurves(a.get(), b.get(), &r.count, &r.P, &r.a, &r.b));
}

TEST_F(NuxiCrv, OverlapEntryGivesTheBoundsOfTheStretch)
{
    // Collinear lines sharing [1, 2] on x.
    Curve a(nux_crv_bs(nuxicrv_line(0, 0, 2, 0))), b(nux_crv_bs(nuxicrv_line(1, 0, 3, 0)));
    NuxicrvResult r;
    ASSERT_EQ(0, NUXI_intersectNuxCurvesForOverlap(a.get(), b.get(), 0.001, &r.count, &r.a, &r.b));
    ASSERT_EQ(2, r.count);
    std::vector<double> s = {r.a[0], r.a[1]}, t = {r.b[0], r.b[1]};
    std::sort(s.begin(), s.end());
    std::sort(t.begin(), t.end());
    // Both lines run by chord length: s on [0, 2], t on [0, 2].
    EXPECT_NEAR(1.0, s[0], 1e-6);
    EXPECT_NEAR(2.0, s[1], 1e-6);
    EXPECT_NEAR(0.0, t[0], 1e-6);
    EXPECT_NEAR(1.0, t[1], 1e-6);

    // A plain crossing has records, but none bounds an overlap.
    Curve c(nux_crv_bs(nuxicrv_line(0.5, -1, 0.5, 1)));
    NuxicrvResult q;
    EXPECT_EQ(0, NUXI_intersectNuxCurvesForOverlap(a.get(), c.get(), 0.001, &q.count, &q.a, &q.b));
    EXPECT_EQ(0, q.count);
    EXPECT_EQ(nullptr, q.a);
    EXPECT_EQ(nullptr, q.b);
}

TEST_F(NuxiCrv, CurveListsAndTheirReversal)
{
    // One spline: the list holds the curve itself.
    NUX_CURVE *one = nux_crv_bs(nuxicrv_line(0, 0, 1, 0));
    void *l1 = nullptr;
    ASSERT_EQ(0, NUXI_convertCurveToCurveList(one, &l1));
    ASSERT_NE(nullptr, l1);
    EXPECT_EQ(one, static_cast<NUX_CRVS_LIST *>(l1)->crvs0->crv);
    nux_delete(&l1); // owns the curve

    // Two splines: copies in ring order, each in a curve of its own.
    Curve two(nux_crv_bs(nuxicrv_line(0, 0, 1, 0)));
    nux_crv_app_bs(two.get(), nuxicrv_line(1, 0, 2, 0));
    void *l2 = nullptr;
    ASSERT_EQ(0, NUXI_convertCurveToCurveList(two.get(), &l2));
    NUX_CRVS_LIST *L = static_cast<NUX_CRVS_LIST *>(l2);
    ASSERT_EQ(2, L->n);
    NUX_CURVE *c0 = static_cast<NUX_CURVE *>(L->crvs0->crv);
    NUX_CURVE *c1 = static_cast<NUX_CURVE *>(L->crvs0->next->crv);
    EXPECT_NE(two->bs0, c0->bs0);
    EXPECT_EQ(1, c0->nbs);
    EXPECT_DOUBLE_EQ(0.0, c0->bs0->node0->Pw[0]);
    EXPECT_DOUBLE_EQ(1.0, c1->bs0->node0->Pw[0]);

    ASSERT_EQ(0, NUXI_reverseListOfCurves(l2));
    EXPECT_EQ(L->crvs0, L->crvs);
    // Each member now runs the other way.
    EXPECT_DOUBLE_EQ(1.0, c0->bs0->node0->Pw[0]);
    EXPECT_DOUBLE_EQ(2.0, c1->bs0->node0->Pw[0]);
    nux_delete(&l2);
}

} // namespace
