/* Bracketed scalar root finders: Brent's method, and Halley's steps in the bracket for polynomials. */
#include "NurbsKernel/C/objects/nux_zeroin.h"

#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_solve.h"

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
    const double fa = nux_horner1(C, d, a);
    if (std::fabs(fa) < NUX_tol_mach)
        return a;
    return nux_zeroin_ply2(C, d, a, b, fa, nux_horner1(C, d, b), tol, 0);
}

namespace {

/* nux_zeroin_ply2 at degree D (0: the degree dd given at run time), so
 * that the common low degrees unroll their Horner loops. */
template <int D>
double zeroin_ply2(const double *C, int dd, double a, double b, double fa, double fb, double tol, int flat)
{
    const int d = D > 0 ? D : dd;
    // Horner as nux_horner1, inlined into the steps.
    auto at = [=](double x) {
        double r = C[d];
        for (int i = d - 1; i >= 0; --i)
            r = r * x + C[i];
        return r;
    };
    if (std::fabs(fa) < NUX_tol_mach)
        return a;
    if (std::fabs(fb) < NUX_tol_mach)
        return b;
    if (!((fa < 0.0 && fb > 0.0) || (fa > 0.0 && fb < 0.0)))
        return bracketed_zero(a, b, fa, fb, tol, kMaxSteps, [&at](double x, double &fx) {
            fx = at(x);
            return true;
        });
    // The polynomial has its derivatives: Halley's steps inside the
    // bracket, from the secant point, bisecting where a step leaves the
    // bracket or is not below half the step before the last; the bracket closes to Brent's width with a
    // last step of that width towards the root.
    double lo = fa < 0.0 ? a : b, hi = fa < 0.0 ? b : a; // f(lo) < 0 < f(hi)
    double flo = fa < 0.0 ? fa : fb, fhi = fa < 0.0 ? fb : fa;
    // The start: where the cubic (both ends flat), the parabola (one end
    // flat) or the line through the end values meets zero.
    double x;
    if ((flat & 3) == 3)
        x = a + (b - a) * (0.5 - std::sin(std::asin(1.0 - 2.0 * fa / (fa - fb)) / 3.0));
    else if (flat & 2)
        x = b + (a - b) * std::sqrt(fb / (fb - fa));
    else if (flat & 1)
        x = a + (b - a) * std::sqrt(fa / (fa - fb));
    else
        x = a - fa * (b - a) / (fb - fa);
    if (!((x > a && x < b) || (x < a && x > b)))
        x = 0.5 * (a + b);
    double prev = std::fabs(b - a), prev2 = prev;
    for (int it = 0; it < kMaxSteps; ++it) {
        double p = C[d], dp = 0.0, hp = 0.0; // value, slope, half the curvature
        for (int i = d - 1; i >= 0; --i) {
            hp = hp * x + dp;
            dp = dp * x + p;
            p = p * x + C[i];
        }
        if (p == 0.0)
            return x;
        if (p < 0.0) {
            lo = x;
            flo = p;
        } else if (p > 0.0) {
            hi = x;
            fhi = p;
        } else {
            break; // not a number
        }
        const double tol1 = 2.0 * NUX_tol_mach * std::fabs(x) + 0.5 * tol;
        if (0.5 * std::fabs(hi - lo) <= tol1)
            return std::fabs(flo) < std::fabs(fhi) ? lo : hi;
        const double den = dp * dp - p * hp;
        double xn = den != 0.0 ? x - p * dp / den : x - p / dp;
        double step;
        if (std::fabs(xn - x) < tol1) {
            // Converged to the stopping width: one step of that width into
            // the bracket closes it (x is the end just moved).
            const double other = p < 0.0 ? hi : lo;
            step = other > x ? tol1 : -tol1;
        } else {
            const bool inside = (xn > lo && xn < hi) || (xn < lo && xn > hi);
            if (!inside || 2.0 * std::fabs(xn - x) > prev2)
                xn = 0.5 * (lo + hi);
            step = xn - x;
            prev2 = prev;
            prev = std::fabs(step);
        }
        x += step;
    }
    return std::fabs(flo) < std::fabs(fhi) ? lo : hi;
}

} // namespace

double nux_zeroin_ply2(const double *C, int d, double a, double b, double fa, double fb, double tol, int flat)
{
    switch (d) {
    case 3:
        return zeroin_ply2<3>(C, d, a, b, fa, fb, tol, flat);
    case 4:
        return zeroin_ply2<4>(C, d, a, b, fa, fb, tol, flat);
    case 5:
        return zeroin_ply2<5>(C, d, a, b, fa, fb, tol, flat);
    case 6:
        return zeroin_ply2<6>(C, d, a, b, fa, fb, tol, flat);
    default:
        return zeroin_ply2<0>(C, d, a, b, fa, fb, tol, flat);
    }
}
