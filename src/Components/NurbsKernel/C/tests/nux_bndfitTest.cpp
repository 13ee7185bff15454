// Boundary curves with common knots: sequences fitted together on one knot
// vector through their end points, knots inserted where the error is worst,
// the span limit, the tangent-plane rows, bad marks and coincident points,
// and the four sides of a region fitted pair by pair.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_bndfit.h"
#include "nux_lsqTestUtil.h"

using namespace nuxtest;

namespace {

class NuxBndFit : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

using BndFitCurve = std::function<void(double, double *)>;

std::vector<double> bndfit_sample(const BndFitCurve &f, int n)
{
    std::vector<double> P((size_t)n * 3);
    for (int i = 0; i < n; ++i)
        f((double)i / (n - 1), &P[(size_t)i * 3]);
    return P;
}

NUX_SPLINE *bndfit_one_span_cubic()
{
    return clamped(3, 1, 3, 0.0, 1.0, [](int, int) { return 0.0; });
}

std::vector<double> bndfit_knots(const NUX_SPLINE *bs)
{
    std::vector<double> k;
    const NUX_CNODE *nd = bs->node0;
    for (int i = 0; i <= bs->n; ++i, nd = nd->next)
        k.push_back(*nd->t);
    return k;
}

double bndfit_worst(NUX_SPLINE *bs, const std::vector<double> &P)
{
    double w = 0.0;
    for (size_t i = 0; i < P.size() / 3; ++i)
        w = std::max(w, dist_to_spline(bs, &P[i * 3]));
    return w;
}

// Two arcs fitted together: within the tolerance, one knot vector, the end
// control points exactly on the end points.
TEST_F(NuxBndFit, SequencesShareKnotsAndMeetTolerance)
{
    const std::vector<double> A = bndfit_sample(
        [](double t, double *P) {
            P[0] = std::cos(2.0 * t);
            P[1] = std::sin(2.0 * t);
            P[2] = 0.3 * t;
        },
        40);
    const std::vector<double> B = bndfit_sample(
        [](double t, double *P) {
            P[0] = 2.0 + t;
            P[1] = 0.5 * std::sin(4.0 * t);
            P[2] = t * t;
        },
        25);
    std::vector<int> ma(40, 0), mb(25, 0);
    ma.front() = ma.back() = mb.front() = mb.back() = 1;
    NUX_SPLINE *bs[2] = {bndfit_one_span_cubic(), bndfit_one_span_cubic()};
    const int n[2] = {40, 25};
    const double *P[2] = {A.data(), B.data()};
    const int *mk[2] = {ma.data(), mb.data()};
    EXPECT_EQ(nux_bs_fit_common_knots(2, n, P, nullptr, mk, 1e-3, 0.1, 50, 0, bs), 0);
    EXPECT_GT(bs[0]->n, 1);
    EXPECT_EQ(bndfit_knots(bs[0]), bndfit_knots(bs[1]));
    EXPECT_LT(bndfit_worst(bs[0], A), 1e-3);
    EXPECT_LT(bndfit_worst(bs[1], B), 1e-3);
    const std::vector<double> ca = cps(bs[0]), cb = cps(bs[1]);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(ca[(size_t)c], A[(size_t)c]);
        EXPECT_EQ(ca[ca.size() - 3 + (size_t)c], A[A.size() - 3 + (size_t)c]);
        EXPECT_EQ(cb[(size_t)c], B[(size_t)c]);
        EXPECT_EQ(cb[cb.size() - 3 + (size_t)c], B[B.size() - 3 + (size_t)c]);
    }
    nux_delete(&bs[0]);
    nux_delete(&bs[1]);
}

// Evenly spaced points on a line: chord-length parameters make the first
// solve exact. Without normals that ends the fit with no knot; with normals
// a little off the line's normal the tangent planes can be met only
// approximately and the span limit decides: 1 without room, knots inserted
// with room. A zero tolerance without room gives 2.
TEST_F(NuxBndFit, StopsOnPositionsOrAtTheSpanLimit)
{
    const BndFitCurve cub = [](double t, double *P) {
        P[0] = t;
        P[1] = 2.0 * t;
        P[2] = -t;
    };
    const int np = 21;
    const std::vector<double> P = bndfit_sample(cub, np);
    std::vector<int> mk((size_t)np, 0);
    mk.front() = mk.back() = 1;
    // normals a little off the curve's true normal: the tangent planes can
    // be met only approximately
    std::vector<double> nx((size_t)np * 3, 0.0);
    std::vector<double *> N((size_t)np, nullptr);
    for (int i = 1; i + 1 < np; ++i) {
        double T[3] = {1.0, 2.0, -1.0};
        const double lt = std::sqrt(T[0] * T[0] + T[1] * T[1] + T[2] * T[2]);
        // a unit vector perpendicular to T, tilted towards T by 0.05
        double M[3] = {-T[1], T[0], 0.0};
        const double lm = std::sqrt(M[0] * M[0] + M[1] * M[1]);
        double *v = &nx[(size_t)i * 3];
        for (int d = 0; d < 3; ++d)
            v[d] = M[d] / lm + 0.05 * T[d] / lt;
        N[(size_t)i] = v;
    }
    struct {
        const char *name;
        bool normals;
        int limit;
        double tol;
        int status; // -1: 0 or 1
        bool refined;
    } const cases[] = {
        {"positions pass, no normals", false, 20, 1e-6, 0, false},
        {"angle fails, no room", true, 1, 0.05, 1, false},
        {"angle fails, room", true, 8, 0.05, -1, true},
        {"positions fail, no room", false, 1, 0.0, 2, false},
    };
    for (const auto &c : cases) {
        NUX_SPLINE *bs[1] = {bndfit_one_span_cubic()};
        const int n[1] = {np};
        const double *pp[1] = {P.data()};
        double **nn[1] = {N.data()};
        const int *mm[1] = {mk.data()};
        const int r =
            nux_bs_fit_common_knots(1, n, pp, c.normals ? nn : nullptr, mm, c.tol, 1e-3, c.limit, 0, bs);
        if (c.status >= 0) {
            EXPECT_EQ(r, c.status) << c.name;
        } else {
            EXPECT_TRUE(r == 0 || r == 1) << c.name << " " << r;
        }
        EXPECT_EQ(bs[0]->n > 1, c.refined) << c.name;
        EXPECT_LE(bs[0]->n, c.limit > 1 ? c.limit : 1) << c.name;
        nux_delete(&bs[0]);
    }
}

int g_bndfit_prints = 0;
std::string g_bndfit_text;
int bndfit_print(const char *text)
{
    ++g_bndfit_prints;
    g_bndfit_text += text;
    return 0;
}

// A mark other than 0 or 1 is reported through the print hook and fails
// the fit; so does a sequence whose points all coincide. Nothing changes.
TEST_F(NuxBndFit, BadMarksAndCoincidentPoints)
{
    const std::vector<double> line = {0, 0, 0, 1, 0, 0, 2, 0, 0}, same = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    const std::vector<int> good = {1, 0, 1}, bad = {1, 2, 1};
    struct {
        const char *name;
        const std::vector<double> *P;
        const std::vector<int> *mk;
        int prints;
    } const cases[] = {{"mark 2", &line, &bad, 1}, {"coincident", &same, &good, 0}};
    for (const auto &c : cases) {
        NUX_SPLINE *bs[1] = {bndfit_one_span_cubic()};
        const std::vector<double> before = cps(bs[0]);
        g_bndfit_prints = 0;
        g_bndfit_text.clear();
        nux_print_fn old = nux_init_prstr(bndfit_print);
        const int n[1] = {3};
        const double *pp[1] = {c.P->data()};
        const int *mm[1] = {c.mk->data()};
        EXPECT_EQ(nux_bs_fit_common_knots(1, n, pp, nullptr, mm, 1e-3, 0.1, 10, 0, bs), 3) << c.name;
        nux_init_prstr(old);
        EXPECT_EQ(g_bndfit_prints, c.prints) << c.name;
        if (c.prints) {
            EXPECT_EQ(g_bndfit_text, "bad h value 2\n");
        }
        EXPECT_EQ(cps(bs[0]), before) << c.name;
        nux_delete(&bs[0]);
    }
}

// The four sides of the region z = 0.2 x y over [0, 1]^2, side 1 in two
// segments: each pass shares its knots, every curve starts and ends on its
// corners and lies within the tolerance; a side without points gives 1.
TEST_F(NuxBndFit, RegionSidesFittedInPairs)
{
    const auto pt = [](double x, double y, double *P) {
        P[0] = x;
        P[1] = y;
        P[2] = 0.2 * x * y + 0.1 * std::sin(3.0 * x + 2.0 * y);
    };
    const int ns = 120;
    // side directions: 0 (x, 0), 1 (1, y), 2 (x, 1), 3 (0, y)
    std::vector<double> s0 = bndfit_sample([&](double t, double *P) { pt(t, 0, P); }, ns),
                        s2 = bndfit_sample([&](double t, double *P) { pt(t, 1, P); }, ns),
                        s3 = bndfit_sample([&](double t, double *P) { pt(0, t, P); }, ns),
                        s1a = bndfit_sample([&](double t, double *P) { pt(1, 0.5 * t, P); }, 60),
                        s1b = bndfit_sample([&](double t, double *P) { pt(1, 0.5 + 0.5 * t, P); }, 60);
    double c0[3] = {0, 0, 1}, c1[3] = {0, 0, 1}, c2[3] = {0, 0, 1}, c3[3] = {0, 0, 1};
    const double *cn[4] = {c0, c1, c2, c3};
    const int nseg[4] = {1, 2, 1, 1};
    const int k0[1] = {ns}, k1[2] = {60, 60}, k2[1] = {ns}, k3[1] = {ns};
    const int *cnt[4] = {k0, k1, k2, k3};
    const double *p0[1] = {s0.data()}, *p1[2] = {s1a.data(), s1b.data()}, *p2[1] = {s2.data()},
                 *p3[1] = {s3.data()};
    const double *const *pts[4] = {p0, p1, p2, p3};
    NUX_SPLINE *bs[4];
    for (auto &b : bs)
        b = bndfit_one_span_cubic();
    ASSERT_EQ(nux_srf_bnd_fit_common_knots(cn, nseg, cnt, pts, nullptr, 1e-3, 0.1, 30, 30, bs), 0);
    EXPECT_EQ(bndfit_knots(bs[0]), bndfit_knots(bs[2]));
    EXPECT_EQ(bndfit_knots(bs[3]), bndfit_knots(bs[1]));
    const std::vector<double> *data[4] = {&s0, nullptr, &s2, &s3};
    for (int k = 0; k < 4; ++k) {
        if (data[k]) {
            EXPECT_LT(bndfit_worst(bs[k], *data[k]), 1e-3) << k;
        }
    }
    EXPECT_LT(bndfit_worst(bs[1], s1a), 1e-3);
    EXPECT_LT(bndfit_worst(bs[1], s1b), 1e-3);
    const std::vector<double> c = cps(bs[1]);
    double Q[3];
    pt(1, 1, Q);
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(c[(size_t)d], s1a[(size_t)d]);
        EXPECT_EQ(c[c.size() - 3 + (size_t)d], Q[d]);
    }
    const int bad[2] = {60, 0};
    const int *cntb[4] = {k0, bad, k2, k3};
    EXPECT_EQ(nux_srf_bnd_fit_common_knots(cn, nseg, cntb, pts, nullptr, 1e-3, 0.1, 30, 30, bs), 1);
    for (auto &b : bs)
        nux_delete(&b);
}

} // namespace
