// Romberg integration: one dimension, boxes, vector integrands, the
// evaluation budget and the abort hook, and surface rectangle integrals
// bispan by bispan (areas of sphere, cylinder and torus patches).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/integrals/nux_integ.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "nux_pyrefTestUtil.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

struct NuxInteg : ::testing::Test {
    void SetUp() override { nux_init(); }
    void TearDown() override { nux_check_abort_func = nullptr; }
};

double square(double x, void *) { return x * x; }

double counted_cubic(const double *x, void *data)
{
    ++*static_cast<int *>(data);
    return 4.0 * x[0] * x[0] * x[0] - x[0] + 2.0;
}

TEST_F(NuxInteg, OneDimension)
{
    double v = -1.0;
    EXPECT_EQ(nux_integ_fn(square, nullptr, 0.0, 1.0, 1e-12, &v), 0);
    EXPECT_NEAR(v, 1.0 / 3.0, 1e-15);
    // A function that never settles: +1 on the points new at even levels,
    // -1 at odd ones, so every level moves the estimate by a third.
    auto noisy = [](double x, void *) {
        double m = std::ldexp(x, 20);
        int level = 20;
        while (level > 0 && std::fmod(m, 2.0) == 0.0) {
            m *= 0.5;
            --level;
        }
        return level % 2 ? -1.0 : 1.0;
    };
    v = 0.0;
    EXPECT_EQ(nux_integ_fn(noisy, nullptr, 0.0, 1.0, 1e-14, &v), 1);
    EXPECT_LT(std::fabs(v), 1.0);
    EXPECT_NE(v, 0.0);
}

TEST_F(NuxInteg, BoxCubicConvergesAtLevelTwo)
{
    int calls = 0;
    const double lo[1] = {0.0}, hi[1] = {2.0};
    double v, e;
    EXPECT_EQ(nux_integ_fn3(counted_cubic, &calls, lo, hi, 1, 1e-12, 0.0, 20, &v, &e), 0);
    EXPECT_NEAR(v, 16.0 - 2.0 + 4.0, 1e-13);
    EXPECT_EQ(calls, 5); // the two ends, one point at level 1, two at level 2
    EXPECT_EQ(nux_integ_fn3(counted_cubic, &calls, lo, hi, 0, 1e-12, 0.0, 20, &v, &e), -1);
    EXPECT_EQ(nux_integ_fn3(counted_cubic, &calls, lo, hi, 6, 1e-12, 0.0, 20, &v, &e), -1);
}

TEST_F(NuxInteg, BoxesInSeveralDimensions)
{
    auto f2 = [](const double *x, void *) { return x[0] * x[1] * x[1] + std::exp(x[0]); };
    const double lo[3] = {0.0, 0.0, 0.0}, hi[3] = {1.0, 2.0, 1.0};
    double v, e;
    EXPECT_EQ(nux_integ_fn3(f2, nullptr, lo, hi, 2, 1e-11, 0.0, 20, &v, &e), 0);
    EXPECT_NEAR(v, 4.0 / 3.0 + 2.0 * (std::exp(1.0) - 1.0), 1e-9);
    auto f3 = [](const double *x, void *) { return std::cos(x[0]) * (1.0 + x[1] * x[2]); };
    // The corners off the diagonal differ from lo and hi: in three
    // dimensions that must not bias the settled value.
    EXPECT_EQ(nux_integ_fn3(f3, nullptr, lo, hi, 3, 1e-9, 0.0, 20, &v, &e), 0);
    EXPECT_NEAR(v, std::sin(1.0) * (2.0 + 1.0), 1e-8);
    auto f5 = [](const double *x, void *) { return x[0] * x[1] + x[2] * x[3] * x[4] + x[4]; };
    const double lo5[5] = {0, 0, 0, 0, 0}, hi5[5] = {1, 2, 1, 1, 3};
    EXPECT_EQ(nux_integ_fn3(f5, nullptr, lo5, hi5, 5, 1e-10, 0.0, 20, &v, &e), 0);
    EXPECT_NEAR(v, 3.0 + 2.25 + 9.0, 1e-9);
}

TEST_F(NuxInteg, BudgetBoundsTheWorkOfTwoDimensions)
{
    // Noise at a scale no grid resolves: no level converges. The work
    // stops at level 10 (about a million calls), not 4^20.
    struct Count {
        long long n = 0;
    } count;
    auto noisy = [](const double *x, void *d) {
        ++static_cast<Count *>(d)->n;
        return std::sin(1e6 * x[0] + 3e5 * x[1]);
    };
    const double lo[2] = {0.0, 0.0}, hi[2] = {1.0, 1.0};
    double v, e;
    EXPECT_EQ(nux_integ_fn3(noisy, &count, lo, hi, 2, 0.0, 0.0, 20, &v, &e), 1);
    // Every grid point of level 10 but the two corners off the diagonal,
    // which the scheme represents through lo and hi.
    EXPECT_EQ(count.n, 1025LL * 1025LL - 2);
    EXPECT_TRUE(std::isfinite(v));
}

int abort_after_two()
{
    static int calls = 0;
    return ++calls > 2 ? 1 : 0;
}

TEST_F(NuxInteg, AbortHookIsPolledPerLevel)
{
    auto noisy = [](const double *x, void *) { return std::sin(1e6 * x[0] + 3e5 * x[1]); };
    const double lo[2] = {0.0, 0.0}, hi[2] = {1.0, 1.0};
    double v, e;
    nux_check_abort_func = abort_after_two;
    EXPECT_EQ(nux_integ_fn3(noisy, nullptr, lo, hi, 2, 0.0, 0.0, 20, &v, &e), 2);
}

TEST_F(NuxInteg, VectorRombergAndTolerances)
{
    // Twenty components (more than a fixed row of 15 would hold).
    const int n = 20;
    auto f = [](const double *x, void *, double *out) {
        for (int j = 0; j < 20; ++j)
            out[j] = std::pow(x[0], j) * (1.0 + x[1]);
        return 0;
    };
    const double lo[2] = {0.0, 0.0}, hi[2] = {1.0, 1.0};
    std::vector<double> abst(n, 1e-10), relt(n, 0.0), v(n), e(n);
    EXPECT_EQ(nux_vsum_Romberg3(f, nullptr, lo, hi, 2, n, abst.data(), relt.data(), 20, v.data(),
                                e.data()),
              0);
    for (int j = 0; j < n; ++j)
        EXPECT_NEAR(v[j], 1.5 / (j + 1), 1e-9) << j;
    auto refuse = [](const double *, void *, double *) { return 1; };
    EXPECT_EQ(nux_vsum_Romberg3(refuse, nullptr, lo, hi, 2, n, abst.data(), relt.data(), 20,
                                v.data(), e.data()),
              -1);

    const double val[2] = {1, 100}, err[2] = {0.1, 0.1}, at[2] = {1, 0.01}, rt[2] = {0, 0};
    EXPECT_EQ(nux_vinteg_bad_tol(val, err, at, rt, 2), 1);
    EXPECT_EQ(nux_vinteg_bad_tol(val, err, at, rt, 1), 0);
    EXPECT_EQ(nux_integ_not_converged(10, 1e-3, 1e-6, 1e-4), 0);
    EXPECT_EQ(nux_integ_not_converged(10, 2e-3, 1e-6, 1e-4), 1);
}

TEST_F(NuxInteg, VectorRombergAgreesWithScipy)
{
    auto f = [](const double *x, void *, double *out) {
        out[0] = std::exp(-x[0] * x[1]);
        out[1] = std::sin(x[0] + 2.0 * x[1]);
        return 0;
    };
    const double lo[2] = {0.0, -1.0}, hi[2] = {2.0, 1.0};
    const double at[2] = {1e-11, 1e-11}, rt[2] = {0.0, 0.0};
    double v[2], e[2];
    ASSERT_EQ(nux_vsum_Romberg3(f, nullptr, lo, hi, 2, 2, at, rt, 20, v, e), 0);
    const std::vector<double> ref = run_python(
        "from scipy.integrate import dblquad\nimport numpy as np\n"
        "a=dblquad(lambda y,x: np.exp(-x*y), 0, 2, -1, 1, epsabs=1e-13)[0]\n"
        "b=dblquad(lambda y,x: np.sin(x+2*y), 0, 2, -1, 1, epsabs=1e-13)[0]\nprint(a, b)\n");
    if (ref.size() != 2)
        GTEST_SKIP() << "no SciPy";
    EXPECT_NEAR(v[0], ref[0], 1e-9);
    EXPECT_NEAR(v[1], ref[1], 1e-9);
}

// ---- surface rectangles

double area_element(const double *x, void *data)
{
    NUX_SURFACE *s = static_cast<NUX_SURFACE *>(data);
    double P[3], Su[3], Sv[3], N[3];
    nux_eval2_1(x[0], x[1], s, P, Su, Sv);
    nux_V_AxB(Su, Sv, N);
    return nux_v_len(N, 3);
}

// Rational quarter circles combined into patches (real form with weights).
const double h2 = std::sqrt(0.5);
const double qc[3][3] = {{1, 0, 1}, {1, 1, h2}, {0, 1, 1}}; // (cos, sin, weight)

NUX_SURFACE *revolved(double R, double r)
{
    // Meridian quarter circle about (R, 0) in the xz plane, turned a
    // quarter about z.
    return grid_surface(2, 2, 1, 1, 3, {}, {}, 1, [R, r](int i, int j, double *P) {
        const double x = R + r * qc[j][0], z = r * qc[j][1];
        P[0] = x * qc[i][0];
        P[1] = x * qc[i][1];
        P[2] = z;
        P[3] = qc[i][2] * qc[j][2];
    });
}

TEST_F(NuxInteg, AreasOfRationalPatches)
{
    const double pi = 3.14159265358979323846;
    HeldSrf sphere(revolved(0.0, 2.0)), torus(revolved(3.0, 1.0));
    HeldSrf cyl(grid_surface(2, 1, 1, 1, 3, {}, {}, 1, [](int i, int j, double *P) {
        P[0] = 2.0 * qc[i][0];
        P[1] = 2.0 * qc[i][1];
        P[2] = 5.0 * j;
        P[3] = qc[i][2];
    }));
    struct {
        NUX_SURFACE *s;
        double area;
    } cases[] = {{sphere.s, pi * 4.0 / 2.0},
                 {cyl.s, 0.5 * pi * 2.0 * 5.0},
                 {torus.s, 0.5 * pi * 1.0 * (3.0 * 0.5 * pi + 1.0)}};
    for (const auto &c : cases) {
        double a = 0.0;
        EXPECT_EQ(nux_intgr_srf(c.s, area_element, c.s, 1e-10, &a), 0);
        EXPECT_NEAR(a, c.area, 1e-8);
    }
}

TEST_F(NuxInteg, RectanglesFollowTheBispans)
{
    // Two spans in u with a double knot at 1 (zero-length span between),
    // three in v; z = u^2 v.
    HeldSrf s(grid_surface(2, 1, 3, 3, 3, {0, 0, 1, 1, 2, 2}, {0, 1, 2, 3}, 0,
                           [](int i, int j, double *P) {
                               P[0] = 0.5 * i;
                               P[1] = j;
                               P[2] = 0.1 * i * j;
                           }));
    auto one = [](const double *, void *) { return 1.0; };
    double v, e;
    // The rectangle starts on a knot and ends on one: only whole bispans.
    const double rect[4] = {1.0, 1.0, 2.0, 3.0};
    EXPECT_EQ(nux_intgr_srf_rect(s.s, rect, one, nullptr, 1e-12, 0.0, &v, &e), 0);
    EXPECT_NEAR(v, 2.0, 1e-14);
    const double part[4] = {0.5, 0.25, 1.5, 2.5};
    EXPECT_EQ(nux_intgr_srf_rect(s.s, part, area_element, s.s, 1e-10, 0.0, &v, &e), 0);
    double a1, a2;
    const double r1[4] = {0.5, 0.25, 1.0, 2.5}, r2[4] = {1.0, 0.25, 1.5, 2.5};
    nux_intgr_srf_rect(s.s, r1, area_element, s.s, 1e-11, 0.0, &a1, &e);
    nux_intgr_srf_rect(s.s, r2, area_element, s.s, 1e-11, 0.0, &a2, &e);
    EXPECT_NEAR(v, a1 + a2, 1e-9);

    // The vector form over the whole domain: area and the first moment in z.
    struct Data {
        NUX_SURFACE *s;
    } d = {s.s};
    auto vf = [](const double *x, void *p, double *out) {
        NUX_SURFACE *srf = static_cast<Data *>(p)->s;
        double P[3], Su[3], Sv[3], N[3];
        nux_eval2_1(x[0], x[1], srf, P, Su, Sv);
        nux_V_AxB(Su, Sv, N);
        out[0] = nux_v_len(N, 3);
        out[1] = out[0] * P[2];
        return 0;
    };
    const double at[2] = {1e-10, 1e-10}, rt[2] = {0.0, 0.0};
    double sum[2], err[2], whole;
    EXPECT_EQ(nux_vintgr_srf(s.s, vf, &d, at, rt, sum, err, 2), 0);
    EXPECT_EQ(nux_intgr_srf(s.s, area_element, s.s, 1e-10, &whole), 0);
    EXPECT_NEAR(sum[0], whole, 1e-9);
    EXPECT_GT(sum[1], 0.0);
}

int abort_now() { return 1; }

TEST_F(NuxInteg, RectangleAbortsWithPartialTotals)
{
    HeldSrf s(grid_surface(1, 1, 2, 2, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.0;
    }));
    auto one = [](const double *, void *) { return 1.0; };
    nux_check_abort_func = abort_now;
    double v = 7, e = 7;
    const double rect[4] = {0, 0, 2, 2};
    EXPECT_EQ(nux_intgr_srf_rect(s.s, rect, one, nullptr, 1e-12, 0.0, &v, &e), 2);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(nux_intgr_srf(nullptr, one, nullptr, 1e-9, &v), 1);
}

} // namespace
