// Compact evaluation against outside evaluators: SciPy's BSpline for
// polynomial splines, OpenCASCADE's Geom_BSplineCurve and
// Geom_BSplineSurface for rational ones (64-bit builds only).
#include <cmath>
#include <string>
#include <vector>

#include "NurbsKernel/C/tests/nux_pyrefTestUtil.h"
#include "nuxClassTestUtil.h"

#ifdef KR_HAVE_OCCT
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#endif

using namespace krNUX;
using namespace nuxclass;

namespace {

// These tests generate random splines and surfaces from fixed seeds, evaluate them with the
// compact classes, and compare points and derivatives with an outside library given the same knots
// and control points. The SciPy test gathers all its cases into one Python script and matches the
// printed numbers by position; the OpenCASCADE tests call the library directly. The helpers extend
// the knot vectors, keep parameters off the knots and scale the tolerances.
class Oracle : public KernelTest {};

// Stored knots t[-m] .. t[n+m] of a random spline: clamped or not, with
// some interior knots repeated.
std::vector<double> random_stored_knots(nuxtest::Rng& r, int m, int n, bool clamped)
{
    std::vector<double> k = nuxtest::random_knots(r, m, n, clamped);
    // The kernel form lacks one knot at each end.
    k.insert(k.begin(), clamped ? k.front() : k.front() - r.uniform(0.2, 1.0));
    // With the added end knots there are n + 2m + 1 values, which is what n + m control points of
    // degree m need in the usual convention. For m = 3, n = 4 that is 9 + 2 = 11. Clamped ends
    // reach multiplicity m + 1.
    k.push_back(clamped ? k.back() : k.back() + r.uniform(0.2, 1.0));
    return k;
}

// Derivatives can jump at a knot, where two evaluators may pick different sides, so a parameter
// within 1e-6 of one is moved up by 1e-3. The offset 0.37 keeps the samples off both ends: domain
// 0 to 4 with count 7 starts near 0.211.
std::vector<double> params_between_knots(const nuxCompactSpline& s, int count)
{
    std::vector<double> t;
    double lo, hi;
    s.getDomain(lo, hi);
    for (int i = 0; i < count; ++i) {
        double x = lo + (hi - lo) * (i + 0.37) / count;
        for (int k = 0; k <= s.numSpans; ++k)
            if (std::fabs(x - s.knot(k)) < 1e-6)
                x += 1e-3;
        t.push_back(std::fmin(x, hi));
    }
    return t;
}

// Never less than 1, so a tolerance multiplied by it is absolute for small values and relative for
// large ones.
double scale(const double* v, int n)
{
    double s = 1.0;
    for (int i = 0; i < n; ++i)
        s = std::fmax(s, std::fabs(v[i]));
    return s;
}

} // namespace

TEST_F(Oracle, PolynomialSplinesAgreeWithScipy)
{
    // Without an interpreter that has SciPy there is nothing to compare with, so the test is
    // skipped and not failed.
    if (!nuxtest::have_scipy())
        GTEST_SKIP() << "/usr/bin/python3 with scipy is not available";
    nuxtest::Rng rng(3817);
    std::string script = "import numpy as np\nfrom scipy.interpolate import BSpline\n";
    std::vector<double> ours;
    for (int m = 1; m <= 5; ++m)
        for (bool clamped : {true, false}) {
            // Odd degrees use 3 coordinates and even ones 2, so both layouts are covered, and a
            // row of r always has room.
            const int n = 3 + rng.below(5), dim = 2 + (m % 2);
            std::vector<double> k = random_stored_knots(rng, m, n, clamped), pts;
            for (int j = 0; j < (n + m) * dim; ++j)
                pts.push_back(rng.uniform(-3, 3));
            nuxCompactSpline s = compact_spline(m, 0, dim, false, k, pts);
            const std::vector<double> ts = params_between_knots(s, 7);
            script += "b = BSpline(np.array(" + nuxtest::list(k) + "), np.array(" + nuxtest::list(pts) +
                      ").reshape(-1, " + std::to_string(dim) + "), " + std::to_string(m) + ")\n";
            // The script prints by parameter, then derivative, then coordinate. The loops below
            // append to ours in that same order; change one and the other must follow, since
            // nothing else ties the numbers together.
            script += "for t in " + nuxtest::list(ts) + ":\n";
            script += "    for d in range(" + std::to_string(std::min(m, 2) + 1) + "):\n";
            // Seventeen significant digits bring a double back unchanged, so printing adds no
            // error.
            script += "        print(' '.join('%.17g' % x for x in b(t, nu=d)))\n";
            for (double t : ts) {
                double r[3][3];
                double* rp[3] = {r[0], r[1], r[2]};
                // Derivatives stop at the degree for lines: degree 1 compares the point and first
                // derivative only.
                s.eval_n(t, true, rp, std::min(m, 2));
                for (int d = 0; d <= std::min(m, 2); ++d)
                    for (int q = 0; q < dim; ++q)
                        ours.push_back(r[d][q]);
            }
        }
    const std::vector<double> ref = nuxtest::run_python(script);
    // This must stop the test before the loop indexes both lists, as a script that fails midway
    // yields fewer numbers.
    ASSERT_EQ(ref.size(), ours.size());
    for (size_t i = 0; i < ref.size(); ++i)
        EXPECT_NEAR(ours[i], ref[i], 1e-12 * std::fmax(1.0, std::fabs(ref[i]))) << i;
}

#ifdef KR_HAVE_OCCT

TEST_F(Oracle, RationalSplinesAgreeWithOpenCascade)
{
    nuxtest::Rng rng(99);
    for (int m = 1; m <= 4; ++m) {
        const int n = 4 + rng.below(4);
        std::vector<double> k = random_stored_knots(rng, m, n, true), pts;
        for (int j = 0; j < n + m; ++j) {
            for (int q = 0; q < 3; ++q)
                pts.push_back(rng.uniform(-2, 2));
            // The weight follows three coordinates that are not multiplied by it, which is why
            // p[0] to p[2] can go straight into the OpenCASCADE pole below.
            pts.push_back(rng.uniform(0.5, 2.0));
        }
        nuxCompactSpline s = compact_spline(m, 0, 3, true, k, pts);
        TColgp_Array1OfPnt poles(1, n + m);
        TColStd_Array1OfReal weights(1, n + m);
        for (int j = 0; j < n + m; ++j) {
            const double* p = s.CV(j);
            poles.SetValue(j + 1, gp_Pnt(p[0], p[1], p[2]));
            weights.SetValue(j + 1, p[3]);
        }
        // OpenCASCADE takes distinct knots with multiplicities. The list 0, 0, 0, 1, 1, 2, 2, 2
        // becomes 0, 1, 2 with 3, 2, 3, summing to poles + degree + 1 = 8 for 5 poles of degree 2.
        // Repeats are found by exact equality, so they must be identical doubles.
        std::vector<double> kv;
        std::vector<int> mu;
        for (double x : k)
            if (kv.empty() || x != kv.back()) {
                kv.push_back(x);
                mu.push_back(1);
            } else {
                ++mu.back();
            }
        TColStd_Array1OfReal knots(1, static_cast<int>(kv.size()));
        TColStd_Array1OfInteger mults(1, static_cast<int>(kv.size()));
        for (size_t i = 0; i < kv.size(); ++i) {
            knots.SetValue(static_cast<int>(i) + 1, kv[i]);
            mults.SetValue(static_cast<int>(i) + 1, mu[i]);
        }
        Handle(Geom_BSplineCurve) occ = new Geom_BSplineCurve(poles, weights, knots, mults, m);
        for (double t : params_between_knots(s, 9)) {
            double P[3], D1[3], D2[3];
            s.eval(t, P, D1, D2);
            gp_Pnt p;
            gp_Vec v1, v2;
            occ->D2(t, p, v1, v2);
            const double ref[3][3] = {{p.X(), p.Y(), p.Z()}, {v1.X(), v1.Y(), v1.Z()}, {v2.X(), v2.Y(), v2.Z()}};
            EXPECT_LT(gap(P, ref[0], 3), 1e-12 * scale(ref[0], 3)) << m << " " << t;
            EXPECT_LT(gap(D1, ref[1], 3), 1e-12 * scale(ref[1], 3)) << m << " " << t;
            // Second derivatives are compared from degree 2 upwards, with a tolerance ten times
            // wider.
            if (m >= 2) {
                EXPECT_LT(gap(D2, ref[2], 3), 1e-11 * scale(ref[2], 3)) << m << " " << t;
            }
        }
    }
}

TEST_F(Oracle, RationalSurfacesAgreeWithOpenCascade)
{
    nuxtest::Rng rng(7);
    for (int deg : {2, 3}) {
        const int nu = 3, nv = 2;
        nuxCompactSurface s = compact_surface(deg, deg, nu, nv, 3, true, [&](int, int, double* P) {
            for (int q = 0; q < 3; ++q)
                P[q] = rng.uniform(-2, 2);
            P[3] = rng.uniform(0.5, 2.0);
        });
        const int cu = nu + deg, cv = nv + deg;
        TColgp_Array2OfPnt poles(1, cu, 1, cv);
        TColStd_Array2OfReal weights(1, cu, 1, cv);
        for (int j = 0; j < cv; ++j)
            for (int i = 0; i < cu; ++i) {
                // Poles are read back from the finished surface, so it does not matter in which
                // order the random generator was called for them.
                const double* p = s.CV(i, j);
                poles.SetValue(i + 1, j + 1, gp_Pnt(p[0], p[1], p[2]));
                weights.SetValue(i + 1, j + 1, p[3]);
            }
        // Rebuilds the knots of the compact surface: 0 to n, simple inside and deg + 1 fold at the
        // ends. For deg = 2, n = 3 the multiplicities 3, 1, 1, 3 add up to 8, matching 5 poles.
        auto knots = [&](int n, TColStd_Array1OfReal& k, TColStd_Array1OfInteger& mlt) {
            for (int i = 0; i <= n; ++i) {
                k.SetValue(i + 1, i);
                mlt.SetValue(i + 1, (i == 0 || i == n) ? deg + 1 : 1);
            }
        };
        TColStd_Array1OfReal uk(1, nu + 1), vk(1, nv + 1);
        TColStd_Array1OfInteger um(1, nu + 1), vm(1, nv + 1);
        knots(nu, uk, um);
        knots(nv, vk, vm);
        Handle(Geom_BSplineSurface) occ = new Geom_BSplineSurface(poles, weights, uk, vk, um, vm, deg, deg);
        for (double u : {0.0, 0.3, 1.45, 2.7, 3.0})
            for (double v : {0.0, 0.6, 1.3, 2.0}) {
                double r[6][3];
                s.eval(u, v, r[0], r[1], r[2], r[3], r[4], r[5]);
                gp_Pnt p;
                gp_Vec du, dv, duu, dvv, duv;
                // OpenCASCADE returns dvv before duv, while the compact result has the mixed
                // derivative first; ref puts them into the compact order.
                occ->D2(u, v, p, du, dv, duu, dvv, duv);
                const double ref[6][3] = {{p.X(), p.Y(), p.Z()},       {du.X(), du.Y(), du.Z()},
                                          {dv.X(), dv.Y(), dv.Z()},    {duu.X(), duu.Y(), duu.Z()},
                                          {duv.X(), duv.Y(), duv.Z()}, {dvv.X(), dvv.Y(), dvv.Z()}};
                for (int d = 0; d < 6; ++d)
                    EXPECT_LT(gap(r[d], ref[d], 3), (d < 3 ? 1e-12 : 1e-11) * scale(ref[d], 3))
                        << deg << " " << u << " " << v << " " << d;
            }
    }
}

#endif
