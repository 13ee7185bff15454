// Adaptive fit of a B-spline to a 3D curve or to the image of a
// parameter-space curve on a surface.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/fitting/nux_fbs.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "nux_polylineTestUtil.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

struct FitOnSrf : ::testing::Test {
    void SetUp() override { nux_init(); }
};

double fb_t0(const NUX_SPLINE *bs)
{
    return *bs->node0->t;
}
double fb_t1(const NUX_SPLINE *bs)
{
    return *bs->noden->t;
}

// Largest distance of the fit from the reference points (a dense polyline).
double fb_dev(NUX_SPLINE *fit, const std::vector<std::array<double, 3>> &ref)
{
    const nuxtest::PolylineNearest nearest(ref, 3);
    double worst = 0.0;
    for (int k = 0; k <= 1000; ++k) {
        double P[3];
        nux_eval_bs_0(fb_t0(fit) + (fb_t1(fit) - fb_t0(fit)) * k / 1000.0, fit, P);
        worst = std::fmax(worst, nearest(P));
    }
    return worst;
}

std::vector<std::array<double, 3>> fb_sample(NUX_SPLINE *bs, double a, double b, int n)
{
    std::vector<std::array<double, 3>> out((size_t)n + 1);
    for (int i = 0; i <= n; ++i) {
        out[(size_t)i] = {0, 0, 0};
        nux_eval_bs_0(a + (b - a) * i / n, bs, out[(size_t)i].data());
    }
    return out;
}

// A wavy 3D cubic of n spans.
NUX_SPLINE *fb_wavy(int n)
{
    std::vector<double> kn, pts;
    for (int i = 0; i < 3; ++i)
        kn.push_back(0.0);
    for (int i = 1; i < n; ++i)
        kn.push_back(i);
    for (int i = 0; i < 3; ++i)
        kn.push_back(n);
    for (int i = 0; i < n + 3; ++i) {
        pts.push_back(i);
        pts.push_back(std::sin(0.7 * i));
        pts.push_back(0.5 * std::cos(0.4 * i));
    }
    return nuxtest::make_spline(3, kn, pts, 3, false);
}

TEST_F(FitOnSrf, BadArgumentsGiveMinusOne)
{
    nuxtest::Spline c3(fb_wavy(4));
    nuxtest::Spline c2(nuxtest::make_spline(1, {0, 1}, {0, 0, 1, 1}, 2, false));
    NUX_SPLINE *out = reinterpret_cast<NUX_SPLINE *>(1);
    EXPECT_EQ(nux_fit_bs_to_bs_on_srf(nullptr, c2.get(), 0, 1, 1e-3, 3, &out), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(nux_fit_bs_to_bs_on_srf(nullptr, c3.get(), 2, 2, 1e-3, 3, &out), -1);
    EXPECT_EQ(nux_fit_bs_to_bs_on_srf(nullptr, c3.get(), 3, 1, 1e-3, 3, &out), -1);
    EXPECT_EQ(nux_fit_bs_to_bs_on_srf(nullptr, c3.get(), 4, 5, 1e-3, 3, &out), -1);
    EXPECT_EQ(nux_fit_bs_to_bs_on_srf(nullptr, c3.get(), -2, 0, 1e-3, 3, &out), -1);
    EXPECT_EQ(out, nullptr);
}

TEST_F(FitOnSrf, StraightImageIsOneSpan)
{
    nuxtest::Spline line(nuxtest::make_spline(3, {0, 0, 0, 1, 2, 2, 2},
                                              {0, 0, 0, 1, 2, 3, 2, 4, 6, 4, 8, 12, 5, 10, 15}, 3,
                                              false));
    NUX_SPLINE *out = nullptr;
    EXPECT_EQ(nux_fit_bs_to_bs_on_srf(nullptr, line.get(), 0, 2, 1e-6, 3, &out), 0);
    nuxtest::Spline fit(out);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->n, 1);
    EXPECT_EQ(fit->m, 3);
    EXPECT_EQ(fit->rat, 0);
    EXPECT_LT(fb_dev(fit.get(), fb_sample(line.get(), 0, 2, 100)), 1e-6);
}

TEST_F(FitOnSrf, SpaceCurvesWithinTolerance)
{
    struct Case {
        int spans, degree;
        double tol, a, b;
    };
    for (const Case c : {Case{6, 3, 1e-3, 0, 6}, Case{6, 3, 1e-5, 0.5, 5.5}, Case{20, 2, 1e-3, 0, 20},
                         Case{20, 5, 1e-4, 3, 17}}) {
        nuxtest::Spline src(fb_wavy(c.spans));
        NUX_SPLINE *out = nullptr;
        const int r = nux_fit_bs_to_bs_on_srf(nullptr, src.get(), c.a, c.b, c.tol, c.degree, &out);
        nuxtest::Spline fit(out);
        ASSERT_TRUE(fit) << c.spans << " " << c.tol;
        EXPECT_EQ(r, 0) << c.spans << " " << c.tol;
        EXPECT_EQ(fit->m, c.degree);
        EXPECT_LT(fb_dev(fit.get(), fb_sample(src.get(), c.a, c.b, 4000)), c.tol * 1.01)
            << c.spans << " " << c.tol;
        // Ends held exactly.
        double A[3], B[3], P[3], Q[3];
        nux_eval_bs_0(c.a, src.get(), A);
        nux_eval_bs_0(c.b, src.get(), B);
        nux_eval_bs_0(fb_t0(fit.get()), fit.get(), P);
        nux_eval_bs_0(fb_t1(fit.get()), fit.get(), Q);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(P[i], A[i], 1e-12);
            EXPECT_NEAR(Q[i], B[i], 1e-12);
        }
    }
}

TEST_F(FitOnSrf, CornerSplitsTheFit)
{
    // A quadratic with a double knot at 1 where the tangent turns by 90
    // degrees: the fit keeps the corner point exactly.
    nuxtest::Spline src(nuxtest::make_spline(2, {0, 0, 1, 1, 2, 2},
                                             {0, 0, 0, 1, 0.2, 0, 2, 0, 0, 2, 1, 0.3, 2, 2, 0}, 3,
                                             false));
    NUX_SPLINE *out = nullptr;
    EXPECT_EQ(nux_fit_bs_to_bs_on_srf(nullptr, src.get(), 0, 2, 1e-5, 3, &out), 0);
    nuxtest::Spline fit(out);
    ASSERT_TRUE(fit);
    // The two piece fits join at a knot that lies on the corner.
    double best = 1e300;
    for (const NUX_CNODE *n = fit->node0; n; n = n->next) {
        double P[3];
        nux_eval_bs_0(*n->t, fit.get(), P);
        best = std::fmin(best, std::hypot(P[0] - 2, P[1], P[2]));
    }
    EXPECT_LT(best, 1e-12);
    EXPECT_LT(fb_dev(fit.get(), fb_sample(src.get(), 0, 2, 4000)), 1e-5);
}

TEST_F(FitOnSrf, ClosedImageHasEqualEnds)
{
    // A circle of four rational quadratic arcs: end points and tangents
    // agree, so the closed fit ties the first and last control points.
    const double h = std::sqrt(0.5);
    nuxtest::Spline circ(nuxtest::make_spline(
        2, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4},
        {1, 0, 0.5, 1, 1, 1, 0.5, h, 0, 1, 0.5, 1, -1, 1, 0.5, h, -1, 0, 0.5, 1,
         -1, -1, 0.5, h, 0, -1, 0.5, 1, 1, -1, 0.5, h, 1, 0, 0.5, 1},
        3, true));
    NUX_SPLINE *out = nullptr;
    EXPECT_EQ(nux_fit_bs_to_bs_on_srf(nullptr, circ.get(), 0, 4, 1e-4, 3, &out), 0);
    nuxtest::Spline fit(out);
    ASSERT_TRUE(fit);
    const NUX_CNODE *first = fit->node0, *last = fit->node0;
    while (last->next)
        last = last->next;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(first->Pw[i], last->Pw[i], 1e-12);
    EXPECT_LT(fb_dev(fit.get(), fb_sample(circ.get(), 0, 4, 4000)), 1e-4);
}

TEST_F(FitOnSrf, ImageOnACylinder)
{
    // A quarter cylinder of radius 2 about the y axis and a diagonal line in
    // its parameter plane: the image is a helical arc.
    const double w = std::sqrt(0.5);
    nuxtest::HeldSrf cyl(nuxtest::grid_surface(2, 1, 1, 1, 3, {0, 0, 1, 1}, {0, 1}, 1,
                                                [w](int i, int j, double *P) {
                                                    const double x[3] = {2, 2, 0}, z[3] = {0, 2, 2};
                                                    P[0] = x[i];
                                                    P[1] = 3.0 * j;
                                                    P[2] = z[i];
                                                    P[3] = i == 1 ? w : 1.0;
                                                }));
    nuxtest::Spline uv(nuxtest::make_spline(1, {0, 1}, {0.05, 0.1, 0.95, 0.8}, 2, false));
    NUX_SPLINE *out = nullptr;
    EXPECT_EQ(nux_fit_bs_to_bs_on_srf(cyl.s, uv.get(), 0, 1, 1e-5, 3, &out), 0);
    nuxtest::Spline fit(out);
    ASSERT_TRUE(fit);
    std::vector<std::array<double, 3>> ref(4001);
    for (size_t i = 0; i < ref.size(); ++i) {
        double p[2];
        nux_eval_bs_0((double)i / 4000.0, uv.get(), p);
        nux_eval_srf_0(p[0], p[1], cyl.s, ref[i].data());
    }
    EXPECT_LT(fb_dev(fit.get(), ref), 1e-5);
    // A surface with a 3D curve is refused.
    nuxtest::Spline c3(fb_wavy(3));
    EXPECT_EQ(nux_fit_bs_to_bs_on_srf(cyl.s, c3.get(), 0, 1, 1e-5, 3, &out), -1);
}

TEST_F(FitOnSrf, HairpinKeepsItsSampleOrder)
{
    // Two legs 0.02 apart joined by a tight turn: feet of one leg's samples
    // may land on the other leg, which must neither leave the domain nor
    // reorder the samples whose parameters become knots.
    nuxtest::Spline src(nuxtest::make_spline(3, {0, 0, 0, 1, 2, 3, 3, 3},
                                             {0, 0, 0, 5, 0.01, 0, 10, 0, 0, 10, 0.02, 0, 5, 0.01, 0,
                                              0, 0.02, 0},
                                             3, false));
    for (double tol : {1e-2, 1e-3}) {
        NUX_SPLINE *out = nullptr;
        const int r = nux_fit_bs_to_bs_on_srf(nullptr, src.get(), 0, 3, tol, 3, &out);
        nuxtest::Spline fit(out);
        ASSERT_GE(r, 0) << tol;
        ASSERT_TRUE(fit) << tol;
        for (const NUX_CNODE *n = fit->node0; n && n->next; n = n->next)
            EXPECT_LE(*n->t, *n->next->t);
        if (r == 0) {
            EXPECT_LT(fb_dev(fit.get(), fb_sample(src.get(), 0, 3, 6000)), tol * 1.01) << tol;
        }
    }
}

} // namespace
