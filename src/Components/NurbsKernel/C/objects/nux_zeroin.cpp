/* Bracketed scalar root finders: Brent's method. */
#include "NurbsKernel/C/objects/nux_zeroin.h"

#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"

namespace {
/* Brent needs at most about (log2 of the bracket over the tolerance)^2
 * steps; the cap only ends a callback that returns NaN, or tol 0 with the
 * root at 0, where the stopping test can never hold. */
constexpr int kMaxSteps = 2000;

/* Zero of f on [a, b] with fa = f(a), fb = f(b) of opposite signs: bisection,
 * secant and inverse quadratic steps, stopping when half the bracket is at
 * most 2 eps |b| + tol/2 or f(b) is 0. eval(x, fx) sets fx and returns false
 * to stop at x (an evaluation that failed). The iteration cap only guards
 * against values that are not numbers; callers keep their own. */
template <class Eval>
double bracketed_zero(double a, double b, double fa, double fb, double tol, int max_iter, Eval eval)
{
    double c = a, fc = fa, d = b - a, e = d;
    for (int it = 0; it < max_iter; ++it) {
        if ((fb > 0.0) == (fc > 0.0)) {
            c = a;
            fc = fa;
            d = e = b - a;
        }
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double tol1 = 2.0 * NUX_tol_mach * std::fabs(b) + 0.5 * tol;
        const double xm = 0.5 * (c - b);
        if (std::fabs(xm) <= tol1 || fb == 0.0)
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
            // fmin without the library call; a NaN side gives the other.
            const double lim1 = 3.0 * xm * q - std::fabs(tol1 * q), lim2 = std::fabs(e * q);
            const double lim = lim1 != lim1 ? lim2 : (lim2 != lim2 || lim1 < lim2 ? lim1 : lim2);
            if (2.0 * p < lim) {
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
        b += std::fabs(d) > tol1 ? d : (xm > 0.0 ? tol1 : -tol1);
        if (!eval(b, fb))
            return b;
    }
    return b;
}

} // namespace

double nux_zeroin2(double a, double b, double fa, double fb, double tol, nux_zeroin_fn f, void *data)
{
    if (!f)
        return b;
    return bracketed_zero(a, b, fa, fb, tol, kMaxSteps, [&](double x, double &fx) {
        fx = f(x, data);
        return true;
    });
}

double nux_zeroin(double a, double b, double tol, nux_zeroin_fn f, void *data)
{
    if (!f)
        return a;
    const double fa = f(a, data);
    if (std::fabs(fa) < NUX_tol_mach)
        return a;
    const double fb = f(b, data);
    if (std::fabs(fb) < NUX_tol_mach)
        return b;
    return nux_zeroin2(a, b, fa, fb, tol, f, data);
}

double nux_zeroin_ply(const double *C, int d, double a, double b, double tol)
{
    // Horner as nux_horner1, inlined into the steps.
    auto at = [C, d](double x) {
        double r = C[d];
        for (int i = d - 1; i >= 0; --i)
            r = r * x + C[i];
        return r;
    };
    const double fa = at(a);
    if (std::fabs(fa) < NUX_tol_mach)
        return a;
    const double fb = at(b);
    if (std::fabs(fb) < NUX_tol_mach)
        return b;
    return bracketed_zero(a, b, fa, fb, tol, kMaxSteps, [&at](double x, double &fx) {
        fx = at(x);
        return true;
    });
}
