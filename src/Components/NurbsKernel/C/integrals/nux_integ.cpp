// Romberg integration in one and several dimensions and integrals over a
// surface's parameter rectangle bispan by bispan.
//
// The state of an integration lives in the call's frame, so integrations
// may nest and run on several threads. Each level evaluates only the points
// that are new at that level.
#include "NurbsKernel/C/integrals/nux_integ.h"

#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_env.h"

#include <cmath>
#include <cstring>

namespace nux_integ_impl {

enum { IG_MAX_DIM = 5, IG_MAX_LEVEL = 20 };

/* Evaluations allowed to one integration: the grid of the last level
 * stays within this many points. */
const double IG_BUDGET = 2097152.0;

/* Highest level whose grid of (2^L + 1)^d points stays within the budget. */
int ig_budget_level(int d)
{
    int L = 0;
    while (L < IG_MAX_LEVEL && std::pow(std::ldexp(1.0, L + 1) + 1.0, d) <= IG_BUDGET)
        ++L;
    return L;
}

/* Doubles from the stack for small sizes, from the hooks beyond. */
struct IgBuf {
    double fixed[2 * (IG_MAX_LEVEL + 1) * 16];
    double *p = fixed;
    int n = 0;
    explicit IgBuf(int count)
    {
        if (count > static_cast<int>(sizeof fixed / sizeof fixed[0])) {
            p = nux_al_dbl(count);
            n = count;
        }
    }
    ~IgBuf()
    {
        if (n)
            nux_dal_dbl(&p, n);
    }
    IgBuf(const IgBuf &) = delete;
    IgBuf &operator=(const IgBuf &) = delete;
};

/* Whether the extrapolation may be trusted at tolerance tol: the trapezoid
 * sums' steps shrink by about the factor 4 of an error in h^2 (within a
 * factor of three of it either way), or the sums have settled within the
 * tolerance. Two extrapolations can agree by chance while the sums are not
 * yet in that regime (a fan cell of a sphere's face did, 3e-4 of its value
 * off). */
bool ig_regular(double step, double pstep, double tol)
{
    if (std::fabs(step) <= tol)
        return true;
    const double q = pstep / step;
    return q > 4.0 / 3.0 && q < 12.0;
}

/* Romberg over a box for n components. eval(x, out) answers false to give
 * up; done(k, R_kk, prev_err, err, step, prev_step) answers 0 converged, 1
 * stop without convergence, -1 go on (step: the trapezoid sums' last step).
 * Returns 0/1 from done, 1 at the last level, 2 aborted, -1 a refused
 * evaluation. */
template <class Eval, class Done>
int ig_romberg(int d, int n, const double *lo, const double *hi, int maxlev, Eval eval, Done done,
               double *value, double *err)
{
    if (maxlev < 2)
        maxlev = 2;
    if (maxlev > IG_MAX_LEVEL)
        maxlev = IG_MAX_LEVEL;
    const int cap = ig_budget_level(d);
    const int top = maxlev < cap ? maxlev : cap;
    IgBuf buf(2 * (IG_MAX_LEVEL + 1) * n + 6 * n);
    double *prev = buf.p, *cur = prev + (IG_MAX_LEVEL + 1) * n;
    double *total = cur + (IG_MAX_LEVEL + 1) * n, *f = total + n, *pe = f + n, *e = pe + n;
    // The trapezoid sums' steps at the last two levels.
    double *step = e + n, *pstep = step + n;
    double V = 1.0;
    for (int i = 0; i < d; ++i)
        V *= hi[i] - lo[i];
    if (d < 3) {
        if (!eval(lo, total) || !eval(hi, f))
            return -1;
        for (int c = 0; c < n; ++c)
            total[c] = 0.5 * (total[c] + f[c]);
    } else {
        // Up to two dimensions lo and hi may stand for all corners: the
        // difference is exactly of order h^2 and the first extrapolation
        // removes it. From three on it is of order h^3 and the extrapolation
        // would settle on a wrong value, so every corner takes its weight.
        double x[IG_MAX_DIM];
        for (int c = 0; c < n; ++c)
            total[c] = 0.0;
        for (int mask = 0; mask < (1 << d); ++mask) {
            for (int i = 0; i < d; ++i)
                x[i] = (mask >> i) & 1 ? hi[i] : lo[i];
            if (!eval(x, f))
                return -1;
            for (int c = 0; c < n; ++c)
                total[c] += std::ldexp(f[c], -d);
        }
    }
    for (int c = 0; c < n; ++c) {
        prev[c] = total[c] * V;
        value[c] = prev[c];
        err[c] = 0.0;
        pe[c] = HUGE_VAL;
        step[c] = pstep[c] = HUGE_VAL;
    }
    long long N = 1;
    for (int k = 1; k <= top; ++k) {
        if (nux_check_abort())
            return 2;
        N *= 2;
        double h[IG_MAX_DIM], x[IG_MAX_DIM];
        int j[IG_MAX_DIM];
        for (int i = 0; i < d; ++i) {
            h[i] = (hi[i] - lo[i]) / static_cast<double>(N);
            j[i] = 0;
        }
        // Every grid point with an odd index somewhere is new; a point
        // weighs one half per coordinate on the box boundary.
        for (;;) {
            bool odd = false;
            int on_side = 0;
            for (int i = 0; i < d; ++i) {
                odd = odd || (j[i] & 1);
                if (j[i] == 0 || j[i] == N)
                    ++on_side;
                x[i] = j[i] == N ? hi[i] : lo[i] + j[i] * h[i];
            }
            if (odd) {
                if (!eval(x, f))
                    return -1;
                const double w = std::ldexp(1.0, -on_side);
                for (int c = 0; c < n; ++c)
                    total[c] += w * f[c];
            }
            int i = 0;
            while (i < d && ++j[i] > N)
                j[i++] = 0;
            if (i == d)
                break;
        }
        const double cell = V / std::pow(static_cast<double>(N), d);
        for (int c = 0; c < n; ++c)
            cur[c] = total[c] * cell;
        double p4 = 1.0;
        for (int m = 1; m <= k; ++m) {
            p4 *= 4.0;
            for (int c = 0; c < n; ++c)
                cur[m * n + c] = (p4 * cur[(m - 1) * n + c] - prev[(m - 1) * n + c]) / (p4 - 1.0);
        }
        for (int c = 0; c < n; ++c) {
            value[c] = cur[k * n + c];
            e[c] = std::fabs(cur[k * n + c] - cur[(k - 1) * n + c]);
            err[c] = e[c];
            pstep[c] = step[c];
            step[c] = cur[c] - prev[c];
        }
        const int r = done(k, value, pe, e, step, pstep);
        if (r >= 0)
            return r;
        std::memcpy(pe, e, sizeof(double) * static_cast<size_t>(n));
        double *t = prev;
        prev = cur;
        cur = t;
    }
    return 1;
}

/* One bispan walk over the distinct knots of a direction inside [a, b]. */
int ig_knots(NUX_SURFACE *s, bool in_u, double a, double b, double *out, int cap)
{
    int n = 0;
    NUX_SNODE *p = s->node0;
    const double *last = in_u ? s->noden->u : s->noden->v;
    const double *prev = nullptr;
    out[n++] = a;
    while (p) {
        const double *k = in_u ? p->u : p->v;
        if (k != prev) {
            prev = k;
            if (*k > a && *k < b && n < cap - 1 && *k > out[n - 1])
                out[n++] = *k;
        }
        if (k == last)
            break;
        p = in_u ? p->unext : p->vnext;
    }
    out[n++] = b;
    return n;
}

/* Shared walk of the scalar and the vector rectangle integrals. */
template <class Piece>
int ig_rect(NUX_SURFACE *srf, const double *rect, Piece piece)
{
    const double umin = rect[0], vmin = rect[1], umax = rect[2], vmax = rect[3];
    const int cu = srf->nu + 3, cv = srf->nv + 3;
    IgBuf ku_b(cu), kv_b(cv);
    double *ku = ku_b.p, *kv = kv_b.p;
    const int nu = ig_knots(srf, true, umin, umax, ku, cu);
    const int nv = ig_knots(srf, false, vmin, vmax, kv, cv);
    const double A = (umax - umin) * (vmax - vmin) + 1e-14;
    int poll = 0, status = 0;
    for (int j = 0; j + 1 < nv; ++j) {
        const double va = kv[j], vb = kv[j + 1];
        if (!(vb > va))
            continue;
        for (int i = 0; i + 1 < nu; ++i) {
            const double ua = ku[i], ub = ku[i + 1];
            if (!(ub > ua))
                continue;
            if (--poll <= 0) {
                poll = 10;
                if (nux_check_abort())
                    return 2;
            }
            nux_find_snode(0.5 * (ua + ub), 0.5 * (va + vb), srf);
            const double lo[2] = {ua, va}, hi[2] = {ub, vb};
            status = piece(lo, hi, (vb - va) * (ub - ua) / A);
            if (status != 0)
                return status;
        }
    }
    return status;
}

bool ig_rect_ok(NUX_SURFACE *srf, const double *rect)
{
    return srf && rect && srf->node0 && srf->noden && rect[2] >= rect[0] && rect[3] >= rect[1];
}

} // namespace nux_integ_impl

extern "C" {

int nux_integ_fn(nux_integ1_fn f, void *data, double a, double b, double tol, double *value)
{
    if (!f || !value)
        return 1;
    if (tol < NUX_tol_mach)
        tol = NUX_tol_mach;
    double prev[20], cur[20];
    double h = b - a;
    prev[0] = h * 0.5 * (f(a, data) + f(b, data));
    *value = prev[0];
    for (int i = 1; i <= 19; ++i) {
        const long long m = 1LL << (i - 1);
        double s = 0.0;
        for (long long j = 1; j <= m; ++j)
            s += f(a + h * (static_cast<double>(j) - 0.5), data);
        cur[0] = 0.5 * (prev[0] + h * s);
        double p4 = 1.0;
        for (int k = 1; k <= i; ++k) {
            p4 *= 4.0;
            cur[k] = (p4 * cur[k - 1] - prev[k - 1]) / (p4 - 1.0);
        }
        h *= 0.5;
        *value = cur[i];
        if (i >= 2 && std::fabs(cur[i] - cur[i - 1]) < tol)
            return 0;
        std::memcpy(prev, cur, sizeof(double) * static_cast<size_t>(i + 1));
    }
    // Not settled: the last extrapolation stands, reported as such.
    return 1;
}

int nux_integ_fn3(nux_integ_fn_t f, void *data, const double *lo, const double *hi, int d,
                  double abstol, double reltol, int maxlev, double *value, double *err)
{
    using namespace nux_integ_impl;
    if (!f || !lo || !hi || !value || !err || d < 1 || d > IG_MAX_DIM)
        return -1;
    const double rel = reltol > NUX_tol_mach10 ? reltol : NUX_tol_mach10;
    auto eval = [f, data](const double *x, double *out) {
        out[0] = f(x, data);
        return true;
    };
    auto done = [abstol, rel](int k, const double *R, const double *pe, const double *e, const double *step,
                              const double *pstep) {
        if (k <= 1)
            return -1;
        const double a = std::fabs(R[0]), tol = std::fmax(abstol, rel * a);
        if ((e[0] <= tol && ig_regular(step[0], pstep[0], tol)) ||
            (k > 4 && e[0] <= 1e-6 * a && pe[0] <= 2.0 * e[0]))
            return 0;
        return -1;
    };
    const int r = ig_romberg(d, 1, lo, hi, maxlev, eval, done, value, err);
    return r;
}

int nux_vsum_Romberg3(nux_vinteg_fn f, void *data, const double *lo, const double *hi, int k, int n,
                      const double *abstol, const double *reltol, int maxlev, double *value,
                      double *err)
{
    using namespace nux_integ_impl;
    if (!f || !lo || !hi || !abstol || !reltol || !value || !err || k < 1 || k > IG_MAX_DIM || n < 1)
        return -1;
    auto eval = [f, data](const double *x, double *out) { return f(x, data, out) == 0; };
    auto done = [abstol, reltol, n](int lev, const double *R, const double *pe, const double *e, const double *step,
                                    const double *pstep) {
        if (lev < 2)
            return -1;
        bool conv = true, stalled = lev >= 5;
        for (int j = 0; j < n; ++j) {
            const double rel = reltol[j] > NUX_tol_mach10 ? reltol[j] : NUX_tol_mach10;
            const double a = std::fabs(R[j]), tol = std::fmax(abstol[j], a * rel);
            if (!(e[j] <= tol && ig_regular(step[j], pstep[j], tol)))
                conv = false;
            if (!(e[j] <= 1e-6 * a && e[j] * 2.0 >= pe[j]))
                stalled = false;
        }
        if (conv)
            return 0;
        return stalled ? 1 : -1;
    };
    for (int j = 0; j < n; ++j)
        value[j] = err[j] = 0.0;
    return ig_romberg(k, n, lo, hi, maxlev, eval, done, value, err);
}

int nux_integ_not_converged(double value, double err, double abstol, double reltol)
{
    return (err > abstol && err > std::fabs(value) * reltol) ? 1 : 0;
}

int nux_vinteg_bad_tol(const double *value, const double *err, const double *abstol,
                       const double *reltol, int n)
{
    for (int i = 0; i < n; ++i)
        if (err[i] > abstol[i] && err[i] > std::fabs(value[i]) * reltol[i])
            return 1;
    return 0;
}

int nux_intgr_srf_rect(NUX_SURFACE *srf, const double *rect, nux_integ_fn_t f, void *data,
                       double abstol, double reltol, double *value, double *err)
{
    using namespace nux_integ_impl;
    if (value)
        *value = 0.0;
    if (err)
        *err = 0.0;
    if (!ig_rect_ok(srf, rect) || !f || !value || !err)
        return 1;
    NUX_SNODE *keep = srf->node;
    const int r = ig_rect(srf, rect, [&](const double *lo, const double *hi, double share) {
        double v = 0.0, e = 0.0;
        const int s = nux_integ_fn3(f, data, lo, hi, 2, abstol * share, reltol, 20, &v, &e);
        if (s < 0)
            return 1;
        *value += v;
        *err += e;
        return s;
    });
    if (!srf->node)
        srf->node = keep;
    return r;
}

int nux_intgr_srf(NUX_SURFACE *srf, nux_integ_fn_t f, void *data, double abstol, double *value)
{
    if (value)
        *value = 0.0;
    if (!srf || !srf->node0 || !srf->noden)
        return 1;
    const double rect[4] = {*srf->node0->u, *srf->node0->v, *srf->noden->u, *srf->noden->v};
    double err = 0.0;
    return nux_intgr_srf_rect(srf, rect, f, data, abstol, 0.0, value, &err);
}

int nux_vintgr_srf_rect(NUX_SURFACE *srf, const double *rect, nux_vinteg_fn f, void *data,
                        const double *abstol, const double *reltol, double *sum, double *err, int n)
{
    using namespace nux_integ_impl;
    if (!sum || !err || n < 1)
        return 1;
    for (int j = 0; j < n; ++j)
        sum[j] = err[j] = 0.0;
    if (!ig_rect_ok(srf, rect) || !f || !abstol || !reltol)
        return 1;
    IgBuf tmp(3 * n);
    double *tol = tmp.p, *v = tol + n, *e = v + n;
    const int r = ig_rect(srf, rect, [&](const double *lo, const double *hi, double share) {
        for (int j = 0; j < n; ++j)
            tol[j] = abstol[j] * share;
        const int s = nux_vsum_Romberg3(f, data, lo, hi, 2, n, tol, reltol, 20, v, e);
        if (s == 2)
            return 2;
        if (s < 0)
            return 1;
        for (int j = 0; j < n; ++j) {
            sum[j] += v[j];
            err[j] += e[j];
        }
        return s;
    });
    return r;
}

int nux_vintgr_srf(NUX_SURFACE *srf, nux_vinteg_fn f, void *data, const double *abstol,
                   const double *reltol, double *sum, double *err, int n)
{
    if (!srf || !srf->node0 || !srf->noden) {
        for (int j = 0; sum && err && j < n; ++j)
            sum[j] = err[j] = 0.0;
        return 1;
    }
    const double rect[4] = {*srf->node0->u, *srf->node0->v, *srf->noden->u, *srf->noden->v};
    return nux_vintgr_srf_rect(srf, rect, f, data, abstol, reltol, sum, err, n);
}

} // extern "C"
