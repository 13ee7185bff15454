// Bracketing and Brent's method for spline projections.
#include "NurbsKernel/Classes/nuxProject.h"

#include <algorithm>
#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"

namespace krNUX {

// Finds a zero of a caller-supplied function in two stages that keep no state between calls.
// evalSplineProjectionDomain moves a and b outward until the function has opposite signs there,
// then evalSplineProjectionBrents narrows that interval. The second stage never widens, so it
// relies on ends that the first left with status 0.
nuxCompactSplineProjectEvaluator::~nuxCompactSplineProjectEvaluator() = default;

void evalSplineProjectionDomain(const nuxCompactSplineProjectEvaluator& f, double& a, double& b, int& status)
{
    double fa = f.evaluate(a), fb = f.evaluate(b);
    status = 0;
    // The strict test means a zero exactly at an end still counts as unbracketed and widens
    // further.
    for (int k = 0; !(fa * fb < 0.0); ++k) {
        if (k == 50) {
            status = 1;
            return;
        }
        // The end with the smaller magnitude moves, doubling the interval: for f(t) = t - 10 on
        // [0, 1], b goes 2, 4, 8, 16.
        if (std::fabs(fb) > std::fabs(fa)) {
            a = a + (a - b);
            fa = f.evaluate(a);
        } else {
            b = b + (b - a);
            fb = f.evaluate(b);
        }
    }
}

double evalSplineProjectionBrents(const nuxCompactSplineProjectEvaluator& f, double a, double b, double tol,
                                  int& status)
{
    const double EPS = NUX_tol_mach;
    double fa = f.evaluate(a), fb = f.evaluate(b);
    status = 0;
    // tol bounds the function value here, but the parameter error in tol1 below.
    if (std::fabs(fa) < tol)
        return a;
    if (std::fabs(fb) < tol)
        return b;
    if (fa * fb > 0.0) {
        status = 1;
        return b;
    }
    double c = b, fc = fb, d = 0.0, e = 0.0;
    for (int iter = 0; iter < 100; ++iter) {
        // Keeps the zero between b and c; the first pass always enters, since c starts as b.
        if (fb * fc > 0.0) {
            c = a;
            fc = fa;
            d = e = b - a;
        }
        // b must hold the smaller residual, as it is what gets returned.
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double tol1 = 2.0 * EPS * std::fabs(b) + 0.5 * tol;
        const double xm = 0.5 * (c - b);
        if (std::fabs(xm) <= tol1 || std::fabs(fb) < EPS)
            return b;
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
            const double s = fb / fa;
            double p, q;
            if (a == c) {
                p = 2.0 * xm * s;
                q = 1.0 - s;
            } else {
                const double qq = fa / fc, r = fb / fc;
                p = s * (2.0 * xm * qq * (qq - r) - (b - a) * (r - 1.0));
                q = (qq - 1.0) * (r - 1.0) * (s - 1.0);
            }
            if (p > 0.0)
                q = -q;
            p = std::fabs(p);
            // Interpolation is taken only if it stays within three quarters of the way to c and
            // under half the step before last; otherwise bisect.
            if (2.0 * p < std::min(3.0 * xm * q - std::fabs(tol1 * q), std::fabs(e * q))) {
                e = d;
                d = p / q;
            } else {
                d = xm;
                e = d;
            }
        } else {
            d = xm;
            e = d;
        }
        a = b;
        fa = fb;
        // Moves at least tol1, so tiny steps cannot stall the search.
        b += std::fabs(d) > tol1 ? d : (xm >= 0.0 ? tol1 : -tol1);
        fb = f.evaluate(b);
    }
    status = 2;
    return b;
}

} // namespace krNUX
