// Procedural interface: curve wrappers and the curve-curve intersection
// entries that hand their records out as arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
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

namespace {

using LPt = std::array<long double, 2>;

LPt nuxicrv_bez(const double *c, long double t)
{
    const long double v = 1 - t, w[4] = {v * v * v, 3 * v * v * t, 3 * v * t * t, t * t * t};
    return {w[0] * c[0] + w[1] * c[2] + w[2] * c[4] + w[3] * c[6],
            w[0] * c[1] + w[1] * c[3] + w[2] * c[5] + w[3] * c[7]};
}

LPt nuxicrv_bez_d(const double *c, long double t)
{
    const long double v = 1 - t, w[3] = {3 * v * v, 6 * v * t, 3 * t * t};
    return {w[0] * (c[2] - (long double)c[0]) + w[1] * (c[4] - (long double)c[2]) + w[2] * (c[6] - (long double)c[4]),
            w[0] * (c[3] - (long double)c[1]) + w[1] * (c[5] - (long double)c[3]) + w[2] * (c[7] - (long double)c[5])};
}

// Where the cubics a (parameter s) and b (t) cross, by Newton in long
// double from (s, t).
bool nuxicrv_reference(const double *a, const double *b, long double &s, long double &t)
{
    for (int k = 0; k < 60; ++k) {
        const LPt A = nuxicrv_bez(a, s), B = nuxicrv_bez(b, t), dA = nuxicrv_bez_d(a, s), dB = nuxicrv_bez_d(b, t);
        const long double fx = A[0] - B[0], fy = A[1] - B[1];
        const long double det = -dA[0] * dB[1] + dA[1] * dB[0];
        if (det == 0)
            return false;
        s -= (-fx * dB[1] + fy * dB[0]) / det;
        t -= (dA[0] * fy - dA[1] * fx) / det;
    }
    return s >= 0 && s <= 1 && t >= 0 && t <= 1;
}

NUX_CURVE *nuxicrv_cubic(const double *c)
{
    return nux_crv_bs(make_spline(3, {0, 0, 0, 1, 1, 1},
                                  {c[0], c[1], 0, c[2], c[3], 0, c[4], c[5], 0, c[6], c[7], 0}, 3, false));
}

} // namespace

// A stroke bending in to a line (or a gently bowed cubic) and crossing it
// at a shallow angle, either running on well past it or ending a fiftieth
// of a unit beyond it, at sizes and distances from the origin up to 10^8:
// one crossing, where a long double Newton puts it.
TEST_F(NuxiCrv, ShallowCrossingsAreFoundAtAnyScaleAndOffset)
{
    const double degrees[] = {0.1, 0.32, 1, 2, 5};
    const struct {
        double scale, offset;
    } frames[] = {{1, 0}, {1, 1e5}, {1, 1e8}, {1e3, 1e6}, {1e6, 0}, {1e6, 1e8}};
    const double pi = 3.141592653589793;
    for (const auto &f : frames)
        for (const double deg : degrees)
            for (const bool endsPast : {true, false})
                for (const bool bowed : {false, true}) {
                    const double s = f.scale, a = deg * pi / 180;
                    const double ux = std::cos(0.3), uy = std::sin(0.3), nx = -uy, ny = ux;
                    const double X[2] = {f.offset + 40 * s, f.offset + 60 * s};
                    const double wx = std::cos(0.3 + a), wy = std::sin(0.3 + a);
                    // The end a fiftieth across the line, or 30 on.
                    const double on = endsPast ? 0.02 / std::sin(a) : 30 * s;
                    const double E[2] = {X[0] + on * wx, X[1] + on * wy};
                    const double run = 20 * s;
                    const double p2[2] = {E[0] - 0.5 * run * wx, E[1] - 0.5 * run * wy};
                    const double p1[2] = {p2[0] - 0.4 * run * wx - 8 * s * nx, p2[1] - 0.4 * run * wy - 8 * s * ny};
                    const double p0[2] = {p1[0] - 20 * s * wx - 150 * s * nx, p1[1] - 20 * s * wy - 150 * s * ny};
                    const double cubic[8] = {p0[0], p0[1], p1[0], p1[1], p2[0], p2[1], E[0], E[1]};
                    // The other: straight, or bent through X (at 0.4 on
                    // it, clear of where its span tree splits) so that it
                    // turns a quarter of a degree further away there.
                    const double b = bowed ? 0.5 * s : 0;
                    const double other[8] = {X[0] - 120 * s * ux, X[1] - 120 * s * uy,
                                             X[0] - 20 * s * ux + b * nx, X[1] - 20 * s * uy + b * ny,
                                             X[0] + 80 * s * ux - b * nx, X[1] + 80 * s * uy - b * ny,
                                             X[0] + 180 * s * ux - 2.25 * b * nx, X[1] + 180 * s * uy - 2.25 * b * ny};
                    // Started from the cubic's crossing of the straight
                    // line through X by bisection.
                    long double lo = 0, hi = 1;
                    for (int k = 0; k < 200; ++k) {
                        const long double mid = (lo + hi) / 2;
                        const LPt M = nuxicrv_bez(cubic, mid);
                        ((M[0] - X[0]) * (long double)nx + (M[1] - X[1]) * (long double)ny < 0 ? lo : hi) = mid;
                    }
                    long double rs = lo, rt = 0.4;
                    ASSERT_TRUE(nuxicrv_reference(cubic, other, rs, rt));
                    const LPt R = nuxicrv_bez(cubic, rs);
                    for (const bool swapped : {false, true}) {
                        Curve c(nuxicrv_cubic(cubic));
                        Curve o(bowed ? nuxicrv_cubic(other)
                                      : nux_crv_bs(nuxicrv_line(other[0], other[1], other[6], other[7])));
                        NuxicrvResult r;
                        const int res = swapped ? NUXI_intersectNuxCurves(o.get(), c.get(), &r.count, &r.P, &r.a, &r.b)
                                                : NUXI_intersectNuxCurves(c.get(), o.get(), &r.count, &r.P, &r.a, &r.b);
                        const std::string what = std::to_string(deg) + " degrees at scale " + std::to_string(s) +
                                                 ", offset " + std::to_string(f.offset) +
                                                 (endsPast ? ", ending past" : ", running on") +
                                                 (bowed ? ", against a cubic" : ", against a line") +
                                                 (swapped ? ", swapped" : "");
                        ASSERT_EQ(0, res) << what;
                        // Rounding of coordinates of this size, drawn out
                        // along the curves by the shallow angle.
                        const double slack = 64 * 2.220446049250313e-16 * (std::fabs(f.offset) + 200 * s) / std::sin(a);
                        // The crossing once, against a line or a cubic:
                        // two solver records a hair apart are one point.
                        ASSERT_EQ(1, r.count) << what;
                        int best = 0;
                        for (int i = 0; i < r.count; ++i) {
                            const double d = std::hypot(r.P[3 * i] - (double)R[0], r.P[3 * i + 1] - (double)R[1]);
                            EXPECT_LT(d, 0.005 / std::sin(a)) << what << ", record " << i;
                            if (d < std::hypot(r.P[3 * best] - (double)R[0], r.P[3 * best + 1] - (double)R[1]))
                                best = i;
                        }
                        EXPECT_NEAR((double)R[0], r.P[3 * best], slack) << what;
                        EXPECT_NEAR((double)R[1], r.P[3 * best + 1], slack) << what;
                        // The cubic's parameter runs over [0, 1].
                        EXPECT_NEAR((double)rs, swapped ? r.b[best] : r.a[best], slack / (run * 0.5)) << what;
                    }
                }
}

// The line and the cubic of a page drawn at 10^6: the cubic crosses at a
// third of a degree and ends a fiftieth beyond, the crossing 3.8 back.
TEST_F(NuxiCrv, AThirdOfADegreeCrossingNearTheEndOfAFarCubic)
{
    const double cubic[8] = {18561575.044398349, 207905992.52248159, 38941221.76571507,  57751260.57634256,
                             35988156.412998118, 47975586.293719158, 31595993.956879742, 48008536.678000309};
    const double L[4] = {193346648.08933586, 45883998.75769081, -106627477.41090482, 49824053.372268997};
    // Where the cubic crosses the line, by bisection in long double.
    const long double nx = L[1] - (long double)L[3], ny = L[2] - (long double)L[0];
    auto side = [&](long double t) {
        const LPt M = nuxicrv_bez(cubic, t);
        return (M[0] - L[0]) * nx + (M[1] - L[1]) * ny > 0;
    };
    long double lo = 0.9, hi = 1;
    ASSERT_NE(side(lo), side(hi));
    const bool before = side(lo);
    for (int k = 0; k < 200; ++k) {
        const long double mid = (lo + hi) / 2;
        (side(mid) == before ? lo : hi) = mid;
    }
    const LPt R = nuxicrv_bez(cubic, lo);
    for (const bool swapped : {false, true}) {
        Curve c(nuxicrv_cubic(cubic)), l(nux_crv_bs(nuxicrv_line(L[0], L[1], L[2], L[3])));
        NuxicrvResult r;
        ASSERT_EQ(0, swapped ? NUXI_intersectNuxCurves(l.get(), c.get(), &r.count, &r.P, &r.a, &r.b)
                             : NUXI_intersectNuxCurves(c.get(), l.get(), &r.count, &r.P, &r.a, &r.b));
        ASSERT_EQ(1, r.count);
        EXPECT_NEAR((double)R[0], r.P[0], 1e-4);
        EXPECT_NEAR((double)R[1], r.P[1], 1e-4);
        EXPECT_NEAR((double)lo, swapped ? r.b[0] : r.a[0], 1e-12);
        EXPECT_GT(std::hypot(r.P[0] - cubic[6], r.P[1] - cubic[7]), 3.5);
    }
}

// A circular arc (one rational span) crossing a line at a shallow angle and
// ending halfway to its top beyond it, at sizes and distances up to 10^8:
// one crossing, where the closed form puts it.
TEST_F(NuxiCrv, ShallowCrossingsOfAnArcAndALine)
{
    const double degrees[] = {0.1, 0.32, 1, 5};
    const struct {
        double scale, offset;
    } frames[] = {{1, 0}, {1, 1e8}, {1e3, 1e6}, {1e4, 0}, {1e4, 1e8}};
    const long double pi = 3.14159265358979323846L;
    for (const auto &f : frames)
        for (const double deg : degrees) {
            // Large enough that the arc's top clears the line by more
            // than the tolerance at the shallowest angle.
            const long double r = 1e4 * f.scale, a = deg * pi / 180;
            const long double cx = f.offset + 30 * f.scale, cy = f.offset - 20 * f.scale;
            // The line y = cy + r cos a crosses the circle at angle
            // 90 - a (from the x axis), at a to its tangent there.
            const long double ly = cy + r * std::cos(a);
            const long double X = cx + r * std::sin(a);
            // The arc from -30 degrees to halfway between the crossing
            // and its top.
            const long double t0 = -pi / 6, t1 = pi / 2 - a / 2, h = (t1 - t0) / 2, tm = (t0 + t1) / 2;
            const long double rm = r / std::cos(h), w = std::cos(h);
            const std::vector<double> pts = {(double)(cx + r * std::cos(t0)), (double)(cy + r * std::sin(t0)), 0, 1,
                                             (double)(cx + rm * std::cos(tm)), (double)(cy + rm * std::sin(tm)), 0, (double)w,
                                             (double)(cx + r * std::cos(t1)), (double)(cy + r * std::sin(t1)), 0, 1};
            const std::string what = std::to_string(deg) + " degrees at scale " + std::to_string(f.scale) + ", offset " +
                                     std::to_string(f.offset);
            for (const bool swapped : {false, true}) {
                NUX_SPLINE *s = make_spline(2, {0, 0, 1, 1}, pts, 3, true);
                ASSERT_NE(nullptr, s) << what;
                Curve arc(nux_crv_bs(s));
                Curve line(nux_crv_bs(nuxicrv_line((double)(cx - 2 * r), (double)ly, (double)(cx + 2 * r), (double)ly)));
                NuxicrvResult res;
                ASSERT_EQ(0, swapped ? NUXI_intersectNuxCurves(line.get(), arc.get(), &res.count, &res.P, &res.a, &res.b)
                                     : NUXI_intersectNuxCurves(arc.get(), line.get(), &res.count, &res.P, &res.a, &res.b))
                    << what;
                ASSERT_EQ(1, res.count) << what;
                const double ulps = 64 * 2.220446049250313e-16 * (double)(std::fabs(f.offset) + 2 * r);
                EXPECT_NEAR((double)X, res.P[0], ulps / std::sin((double)a)) << what;
                EXPECT_NEAR((double)ly, res.P[1], ulps) << what;
            }
        }
}
