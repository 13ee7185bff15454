// Bracketed root finders and the point-returning spline/plane iterations
// that hand them a sign change.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_xpln.h"
#include "NurbsKernel/C/objects/nux_zeroin.h"
#include "nux_lsqTestUtil.h"

using namespace nuxtest;

namespace {

struct Counted {
    double (*g)(double);
    int calls = 0;
};

double counted(double x, void *data)
{
    auto *c = static_cast<Counted *>(data);
    ++c->calls;
    return c->g(x);
}

TEST(NuxZeroin, EndsOnTheRootAreReturnedWithoutSearching)
{
    Counted c{[](double x) { return x - 1.0; }};
    EXPECT_EQ(nux_zeroin(1.0, 5.0, 1e-9, counted, &c), 1.0);
    EXPECT_EQ(c.calls, 1) << "b is not evaluated when a is a root";
    c.calls = 0;
    EXPECT_EQ(nux_zeroin(-3.0, 1.0, 1e-9, counted, &c), 1.0);
    EXPECT_EQ(c.calls, 2);
}

TEST(NuxZeroin, FindsRootsToTheTolerance)
{
    struct Case {
        double (*g)(double);
        double a, b, tol, root;
    } cases[] = {
        {[](double x) { return x * x * x - 2.0; }, 0.0, 2.0, 1e-12, std::cbrt(2.0)},
        {[](double x) { return std::cos(x) - x; }, 0.0, 1.0, 1e-10, 0.7390851332151607},
        {[](double x) { return std::exp(x) - 10.0; }, 5.0, 0.0, 1e-12, std::log(10.0)},
        // tolerance 0: the relative precision alone ends the search
        {[](double x) { return x - 1.0 / 3.0; }, 0.0, 1.0, 0.0, 1.0 / 3.0},
    };
    for (const Case &k : cases) {
        Counted c{k.g};
        const double x = nux_zeroin(k.a, k.b, k.tol, counted, &c);
        EXPECT_NEAR(x, k.root, k.tol + 4 * NUX_tol_mach * std::fabs(k.root)) << k.root;
        EXPECT_LT(c.calls, 60) << "interpolation, not plain bisection";
    }
}

TEST(NuxZeroin, ExactZeroInsideTheLoopStopsAtOnce)
{
    // the first step bisects onto x = 0, where f is exactly 0
    Counted c{[](double x) { return x; }};
    EXPECT_EQ(nux_zeroin(-1.0, 1.0, 1e-9, counted, &c), 0.0);
    EXPECT_EQ(c.calls, 3);
}

TEST(NuxZeroin, NotANumberStillEnds)
{
    Counted c{[](double) { return std::numeric_limits<double>::quiet_NaN(); }};
    (void)nux_zeroin2(0.0, 1.0, -1.0, 1.0, 1e-9, counted, &c);
    EXPECT_GT(c.calls, 0);
}

struct ZeroinPoly {
    const double *C;
    int d;
};

double zeroin_poly_at(double x, void *data)
{
    const auto *p = static_cast<const ZeroinPoly *>(data);
    double r = p->C[p->d];
    for (int i = p->d - 1; i >= 0; --i)
        r = r * x + p->C[i];
    return r;
}

TEST(NuxZeroin, PolynomialFormEndsOnASignChangeOfBrentsWidth)
{
    // Newton on the polynomial must close the bracket as tightly as Brent
    // does: ends on roots, roots at 0 and at the ends, clustered, tiny and
    // multiple roots, a piece ending at a critical point (derivative 0
    // there), a bracket given upside down.
    const struct {
        double C[7];
        int d;
        double a, b, tol;
    } cases[] = {
        {{-2, 0, 0, 1}, 3, 0.0, 2.0, 0.0},
        {{0, 1, 0, -3}, 3, -0.1, 0.4, 0.0},
        {{1e-17, -3, 2.5, 0, 0, 0, 1}, 6, -0.5, 0.5, 0.0},
        {{-0.25, 0.75, -0.5, 0.1, 0.3, -0.2, 0.05}, 6, 0.0, 1.0, 0.0},
        {{-1e-9, 1e-3, -1, 1}, 3, 0.0, 0.01, 0.0},
        {{0.3, -1.7, 0.2, 1.1, -0.4}, 4, 1.0, 0.0, 1e-9},
        {{-1, 1}, 1, 1.0, 5.0, 0.0},
        {{-0.75, 2, -1}, 2, 0.0, 1.0, 0.0},            // 0.25 - (x - 1)^2, critical at 1
        {{-0.75, 2, -1}, 2, 1.0, 0.0, 0.0},            // the same upside down
        {{-0.03125, 0.3125, -1.25, 2.5, -2.5, 1}, 5, 0.0, 1.0, 0.0}, // (x - 0.5)^5
        {{-0.7, 1}, 1, 0.7 - 1e-15, 2.0, 0.0},         // root just inside the bracket
        {{-0.3, 3.3, -3}, 2, 0.0, 0.5, 0.0},           // (1 - x)(3x - 0.3) - 0: root 0.1
        // converges onto the root from the far end's side first
        {{0.020135062833597506, 0.14243078228341893, -0.50067143422046123, 0.33676272066252244}, 3,
         0.1721348910584706, 0.81901090883980132, 0.0},
    };
    for (const auto &k : cases) {
        ZeroinPoly p{k.C, k.d};
        const double x = nux_zeroin_ply(k.C, k.d, k.a, k.b, k.tol);
        const double y = nux_zeroin(k.a, k.b, k.tol, zeroin_poly_at, &p);
        const double lo = k.a < k.b ? k.a : k.b, hi = k.a < k.b ? k.b : k.a;
        EXPECT_GE(x, lo) << k.C[0] << " degree " << k.d;
        EXPECT_LE(x, hi) << k.C[0] << " degree " << k.d;
        // Both stop with the root within twice the tolerance width.
        const double w = 2.0 * (2.0 * NUX_tol_mach * std::fabs(x) + 0.5 * k.tol);
        const double fx = zeroin_poly_at(x, &p);
        if (fx != 0.0 && k.d != 5) {
            const double fl = zeroin_poly_at(x - w, &p), fr = zeroin_poly_at(x + w, &p);
            EXPECT_TRUE((fl < 0) != (fx < 0) || (fr < 0) != (fx < 0) || fl == 0 || fr == 0)
                << k.C[0] << " degree " << k.d << " at " << x;
        }
        // A multiple root is only known to the width where the polynomial
        // is rounding noise.
        const double near = k.d == 5 ? 1e-2 : 4.0 * w + 1e-15;
        EXPECT_NEAR(x, y, near) << k.C[0] << " degree " << k.d;
    }
}

TEST(NuxZeroin, FlatEndFlagsOnlyChooseTheFirstStep)
{
    // x^3 - 3x + 0.5: critical points -1 and 1, a root between them near
    // 0.1667; the start may assume a vanishing slope at either end (true
    // here at both) or at none, and a wrong flag only costs steps.
    const double C[4] = {0.5, -3, 0, 1};
    ZeroinPoly p{C, 3};
    const double fa = zeroin_poly_at(-1.0, &p), fb = zeroin_poly_at(1.0, &p);
    const double y = nux_zeroin(-1.0, 1.0, 0.0, zeroin_poly_at, &p);
    for (int flat = 0; flat < 4; ++flat) {
        const double x = nux_zeroin_ply2(C, 3, -1.0, 1.0, fa, fb, 0.0, flat);
        EXPECT_NEAR(x, y, 8.0 * NUX_tol_mach) << "flags " << flat;
        // A bracket on [1.5, 2] whose flagged ends are not flat at all.
        const double z = nux_zeroin_ply2(C, 3, 1.5, 2.0, zeroin_poly_at(1.5, &p), zeroin_poly_at(2.0, &p), 0.0, flat);
        EXPECT_NEAR(zeroin_poly_at(z, &p), 0.0, 1e-14) << "flags " << flat;
        EXPECT_GT(z, 1.0) << "flags " << flat;
    }
}

TEST(NuxZeroin, PolynomialFormWithoutASignChangeIsBrents)
{
    // No sign change: no root to promise; the result stays Brent's.
    const double C[3] = {1, 0, 1};
    ZeroinPoly p{C, 2};
    EXPECT_EQ(nux_zeroin_ply(C, 2, -1.0, 2.0, 0.0), nux_zeroin(-1.0, 2.0, 0.0, zeroin_poly_at, &p));
}

// Cubic (t, y(t)) on [-2, 2] from the Bezier points of y.
NUX_SPLINE *graph(const double y[4])
{
    return clamped(3, 1, 2, -2.0, 2.0, [y](int i, int c) {
        const double x[4] = {-2.0, -2.0 / 3.0, 2.0 / 3.0, 2.0};
        return c == 0 ? x[i] : y[i];
    });
}

TEST(NuxXPlnPoint, OscillatingNewtonIsSettledByTheBracketFromTheSixthStep)
{
    // y = t^3 - 5t: Newton from 1 jumps between 1 and -1 across the root 0
    const double y[4] = {2.0, 34.0 / 3.0, -34.0 / 3.0, -2.0};
    Spline s(graph(y));
    const double Q[2] = {0.0, 0.0}, N[2] = {0.0, 1.0};
    for (auto fn : {nux_x_esp_pln_it, nux_x_ebs_pln_it}) {
        double t = 1.0, P[2] = {9, 9};
        s->node = s->node0;
        EXPECT_EQ(fn(s.get(), &t, Q, N, P, 1e-12), 6);
        EXPECT_NEAR(t, 0.0, 1e-10);
        EXPECT_NEAR(P[1], 0.0, 1e-9);
        EXPECT_EQ(s->node, s->node0);
    }
}

TEST(NuxXPlnPoint, StartOnThePlaneTakesOneStep)
{
    const double y[4] = {2.0, 34.0 / 3.0, -34.0 / 3.0, -2.0};
    Spline s(graph(y));
    const double Q[2] = {0.5, 0.0}, N[2] = {1.0, 0.0}; // the line x = 0.5
    double t = 0.5, P[2];
    s->node = s->node0;
    EXPECT_EQ(nux_x_esp_pln_it(s.get(), &t, Q, N, P, 1e-9), 1);
    EXPECT_DOUBLE_EQ(t, 0.5);
    EXPECT_DOUBLE_EQ(P[0], 0.5);
}

TEST(NuxXPlnPoint, ParallelCurveFailsWithThePointWhereItRanParallel)
{
    // y = t^2 + 1 never meets y = 0; Newton from 1 lands on the vertex t = 0
    const double y[4] = {5.0, -1.0 / 3.0, -1.0 / 3.0, 5.0};
    Spline s(graph(y));
    const double Q[2] = {0.0, 0.0}, N[2] = {0.0, 1.0};
    for (auto fn : {nux_x_esp_pln_it, nux_x_ebs_pln_it}) {
        double t = 1.0, P[2] = {9, 9};
        s->node = s->node0;
        EXPECT_EQ(fn(s.get(), &t, Q, N, P, 1e-9), 0);
        EXPECT_EQ(t, 1.0);
        EXPECT_NEAR(P[0], 0.0, 1e-12);
        EXPECT_NEAR(P[1], 1.0, 1e-12);
    }
}

// Newton on y(t) = 0 over the whole span [-2, 2] of a one-span cubic
// graph, through all three iterations and in B-spline and power form.
TEST(NuxXPlnPoint, RangeRulesAndLateRestartsInEveryForm)
{
    const struct {
        const char *what;
        double y[4];
        double start;
        int count;
        double root;
    } cases[] = {
        // 2 - (t - 1)^2: the first step from the right end leaves the span
        // there, so the next start is the left end; the early sign change
        // (before the sixth step) is not bracketed
        {"jump to the other end", {-7.0, 1.0, 11.0 / 3.0, 1.0}, 2.0, 7, 1.0 - std::sqrt(2.0)},
        // t^3 / 4 - 3t + 1 from -1.5: the full step lands past 2, half of
        // it inside; clamping to 2 would meet a zero slope there
        {"half step", {5.0, 5.0, -3.0, -3.0}, -1.5, 5, 0.33650880356205487},
        // t^3 - 2t + 2 cycles between 0 and 1 without a sign change; the
        // restarts at the right end (step 15) and the left end (step 16)
        // give the bracket
        {"restarts from both ends", {-2.0, 34.0 / 3.0, -22.0 / 3.0, 6.0}, 0.0, 16,
         -1.7692923542386314},
    };
    const double Q[2] = {0.0, 0.0}, N[2] = {0.0, 1.0};
    for (const auto &c : cases) {
        Spline bsp(graph(c.y));
        Spline pow(static_cast<NUX_SPLINE *>(nux_copy(bsp.get())));
        nux_bs_Bez_to_pow(pow.get());
        ASSERT_EQ(pow->ctype, NUX_POWER);
        for (NUX_SPLINE *s : {bsp.get(), pow.get()}) {
            const bool is_pow = s == pow.get();
            for (int form = 0; form < 3; ++form) {
                double t = c.start, P[2] = {9, 9}, D[2] = {9, 9};
                NUX_CPOINT cd{nullptr, nullptr, D}, cx{&cd, nullptr, P};
                cd.prev = &cx;
                s->node = s->node0;
                int k = form == 0   ? nux_x_sp_pln(s, &t, 1e-9, Q, N, &cx)
                        : form == 1 ? nux_x_esp_pln_it(s, &t, Q, N, P, 1e-9)
                                    : nux_x_ebs_pln_it(s, &t, Q, N, P, 1e-9);
                EXPECT_EQ(k, c.count) << c.what << " form " << form << " power " << is_pow;
                EXPECT_NEAR(t, c.root, 1e-8) << c.what << " form " << form << " power " << is_pow;
                EXPECT_NEAR(P[0], t, 1e-12) << c.what;
                EXPECT_NEAR(P[1], 0.0, 1e-8) << c.what;
                if (form == 0) {
                    EXPECT_GT(std::fabs(D[1]), 0.1) << "the slope at the crossing";
                }
            }
        }
    }
}

TEST(NuxXPlnPoint, ManyCoordinatesAreHandledAsFew)
{
    // 20 coordinates, coordinate c running from 0 to c + 1: the plane
    // across the last one at 10 is met at t = 0.5
    const int dim = 20;
    Spline s(clamped(1, 1, dim, 0.0, 1.0, [](int i, int c) { return i * (c + 1.0); }));
    std::vector<double> Q((size_t)dim, 0.0), N((size_t)dim, 0.0), P((size_t)dim, 9.0),
        D((size_t)dim, 9.0);
    Q[dim - 1] = 10.0;
    N[dim - 1] = 1.0;
    NUX_CPOINT cd{nullptr, nullptr, D.data()}, cx{&cd, nullptr, P.data()};
    cd.prev = &cx;
    for (int form = 0; form < 3; ++form) {
        double t = 0.1;
        s->node = s->node0;
        const int k = form == 0   ? nux_x_sp_pln(s.get(), &t, 1e-9, Q.data(), N.data(), &cx)
                      : form == 1 ? nux_x_esp_pln_it(s.get(), &t, Q.data(), N.data(), P.data(), 1e-9)
                                  : nux_x_ebs_pln_it(s.get(), &t, Q.data(), N.data(), P.data(), 1e-9);
        EXPECT_EQ(k, 2) << form;
        EXPECT_NEAR(t, 0.5, 1e-12) << form;
        EXPECT_NEAR(P[0], 0.5, 1e-12) << form;
        EXPECT_NEAR(P[dim - 1], 10.0, 1e-12) << form;
    }
    EXPECT_NEAR(D[dim - 1], 20.0, 1e-12);
    double X[dim];
    NUX_BS_PLN ctx{s.get(), Q.data(), N.data(), X};
    const double f0 = nux_bs_pln_dist(0.0, &ctx), f1 = nux_bs_pln_dist(1.0, &ctx);
    EXPECT_NEAR(nux_x_bs_pln_z(s.get(), 0.0, 1.0, f0, f1, Q.data(), N.data(), 1e-12), 0.5, 1e-11);
}

TEST(NuxXPlnPoint, ResidualAndBracketedCrossing)
{
    const double y[4] = {2.0, 34.0 / 3.0, -34.0 / 3.0, -2.0};
    Spline s(graph(y));
    const double Q[2] = {0.0, 1.0}, N[2] = {0.0, 2.0}; // y = 1, unnormalised
    double P[2];
    NUX_BS_PLN ctx{s.get(), Q, N, P};
    EXPECT_NEAR(nux_bs_pln_dist(1.0, &ctx), (1.0 - (-4.0)) * 2.0, 1e-12);
    EXPECT_NEAR(P[1], -4.0, 1e-12);
    const double f0 = nux_bs_pln_dist(-0.5, &ctx), f1 = nux_bs_pln_dist(0.5, &ctx);
    const double t = nux_x_bs_pln_z(s.get(), -0.5, 0.5, f0, f1, Q, N, 1e-13);
    EXPECT_NEAR(t * t * t - 5 * t, 1.0, 1e-11);
}

} // namespace
