/*
 * Solves small intersection problems: a line against a plane or sphere, two planes, and one Bezier
 * or power-form span against a plane or sphere. The line routines work on dot products, and the
 * two-plane routine reduces to the line-plane one. The span-plane routines turn the condition into
 * the coefficients of one polynomial, pass it to a root finder and copy the roots to the caller's
 * array. Nothing is kept between calls.
 */
#include "NurbsKernel/C/intersect/nux_xprim.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_pton.h"

namespace {

double xprim_dot(const double *a, const double *b, int dim)
{
    double s = 0.0;
    for (int k = 0; k < dim; ++k)
        s += a[k] * b[k];
    return s;
}

void xprim_cross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

} // namespace

extern "C" {

int nux_x_ray_pln(const double *O, const double *V, const double *Q, const double *N, double *X, int dim)
{
    double w[3] = {0, 0, 0};
    for (int k = 0; k < dim; ++k)
        w[k] = Q[k] - O[k];
    const double v = xprim_dot(V, N, dim), d = xprim_dot(w, N, dim);
    // v and d grow with the lengths of V and N, so these limits are true distances only for unit
    // vectors. A d within tolerance gives x = 0 below, which returns O itself rather than a point
    // shifted by rounding.
    if (std::fabs(v) < NUX_tol_dist)
        return std::fabs(d) < NUX_tol_dist ? -1 : 0;
    const double x = std::fabs(d) < NUX_tol_dist ? 0.0 : d / v;
    for (int k = 0; k < dim; ++k)
        X[k] = O[k] + x * V[k];
    return 1;
}

int nux_x_ln_pln(const double *O, const double *V, const double *Q, const double *N, double *x, int dim)
{
    const double v = xprim_dot(V, N, dim);
    if (v == 0.0)
        return 1;
    double w[3] = {0, 0, 0};
    for (int k = 0; k < dim; ++k)
        w[k] = Q[k] - O[k];
    *x = xprim_dot(w, N, dim) / v;
    return 0;
}

int nux_x_pln_pln(const double *P1, const double *N1, const double *P2, const double *N2, double *X, double *D)
{
    xprim_cross(N1, N2, D);
    if (std::sqrt(xprim_dot(D, D, 3)) < NUX_tol_machsqrt)
        return 0;
    // Within plane 1, towards plane 2.
    double U[3];
    // With N1 = (0,0,1), N2 = (1,0,0), P1 at the origin and P2 = (5,0,0), D is (0,1,0) and U is
    // (-1,0,0), so the ray meets plane 2 at X = (5,0,0).
    xprim_cross(N1, D, U);
    return nux_x_ray_pln(P1, U, P2, N2, X, 3) == 1 ? 1 : 0;
}

int nux_x_ray_sph(const double *O, const double *V, const double *C, double r, double *X1, double *X2, int dim)
{
    double w[3] = {0, 0, 0};
    for (int k = 0; k < dim; ++k)
        w[k] = O[k] - C[k];
    const double b = xprim_dot(w, V, dim), a = xprim_dot(V, V, dim);
    if (a == 0.0)
        return 0;
    // Solves a x^2 + 2 b x + (w.w - r^2) = 0. From O = (-5,0,0) along (1,0,0) to a sphere of
    // radius 3 at the origin, b = -5 and disc = 9, so x1 = 8 and x2 = 2. A disc near zero counts
    // as tangent and leaves X2 unwritten.
    const double disc = b * b - a * (xprim_dot(w, w, dim) - r * r);
    if (disc < -NUX_tol_dist)
        return 0;
    if (std::fabs(disc) < NUX_tol_dist) {
        for (int k = 0; k < dim; ++k)
            X1[k] = O[k] - (b / a) * V[k];
        return 1;
    }
    const double x1 = (std::sqrt(disc) - b) / a, x2 = (-std::sqrt(disc) - b) / a;
    for (int k = 0; k < dim; ++k) {
        X1[k] = O[k] + x1 * V[k];
        X2[k] = O[k] + x2 * V[k];
    }
    return 2;
}

int nux_x_Bez_ipl(NUX_SPLINE *span, const double *Q, const double *N, double *params)
{
    if (!span || !span->node0 || !span->noden || span->m > 32)
        return 0;
    const int m = span->m;
    double c[33], sum = 0.0;
    for (int i = 0; i <= m; ++i) {
        double P[3] = {0, 0, 0}, w = 1.0, h[3] = {0, 0, 0};
        nux_bs_cp_real(span, i, P, &w);
        if (!span->rat)
            w = 1.0;
        for (int k = 0; k < span->dim; ++k)
            h[k] = P[k] - Q[k];
        // Multiplying by the weight gives the Bernstein coefficients of the numerator of the plane
        // distance. With positive weights the denominator cannot vanish, so the roots are the
        // same.
        c[i] = xprim_dot(h, N, span->dim) * w;
        sum += std::fabs(c[i]);
    }
    if (sum <= NUX_tol_dist)
        return -1;
    double roots[34];
    const int n = nux_Bez_zero(c, m, *span->node0->t, 1, *span->noden->t, 1, roots);
    for (int i = 0; i < n; ++i)
        params[i] = roots[i];
    return n;
}

int nux_x_Bez_isph(NUX_SPLINE *span, const double *C, double r, double *params)
{
    if (!span)
        return 0;
    int nz = 0, ns = 0;
    std::vector<double> stat(static_cast<size_t>(nux_xbez_roots_cap(span->m)));
    nux_x_Bez_isph_eps(span, C, r, params, &nz, stat.data(), &ns);
    return nz;
}

int nux_x_pow_ipl(NUX_SPLINE *span, const double *Q, const double *N, double *params)
{
    if (!span || !span->node0 || span->m > 32)
        return 0;
    const int m = span->m, dim = span->dim;
    double c[33], sum = 0.0;
    const NUX_CNODE *nd = span->node0;
    for (int i = 0; i <= m && nd; ++i, nd = nd->next) {
        // Homogeneous coefficients: (a_i - w_i Q).N; w is 1, 0, 0, ...
        // for a polynomial span.
        const double w = span->rat ? nd->Pw[dim] : (i == 0 ? 1.0 : 0.0);
        double h[3] = {0, 0, 0};
        for (int k = 0; k < dim; ++k)
            h[k] = nd->Pw[k] - w * Q[k];
        c[i] = xprim_dot(h, N, dim);
        sum += std::fabs(c[i]);
    }
    if (sum == 0.0)
        return 0;
    int d = m;
    // Dropping zero leading coefficients gives the solver the true degree; a constant that remains
    // has no root.
    while (d > 0 && c[d] == 0.0)
        --d;
    if (d == 0)
        return 0;
    double roots[33];
    const int n = nux_ply_zero(c, d, 0.0, 1, 1.0, 1, roots);
    for (int i = 0; i < n; ++i)
        params[i] = roots[i];
    nux_ply_zero_corr(span, params, n);
    return n;
}

void nux_get_coef_Bez(NUX_SPLINE *span, double (*rows)[4])
{
    if (!span || !rows)
        return;
    for (int i = 0; i <= span->m; ++i) {
        double P[3] = {0, 0, 0}, w = 1.0;
        nux_bs_cp_real(span, i, P, &w);
        rows[i][0] = P[0];
        rows[i][1] = P[1];
        rows[i][2] = span->dim > 2 ? P[2] : 0.0;
        rows[i][3] = span->rat ? w : 1.0;
    }
}

void nux_get_pow_Bez(double *c, int n)
{
    if (!c || n < 1)
        return;
    // Forward differences, then C(n, i).
    for (int i = 1; i <= n; ++i)
        for (int k = n; k >= i; --k)
            c[k] -= c[k - 1];
    // The end coefficients need no factor, as C(n, 0) and C(n, n) are 1. For n = 2, the values 1,
    // 2, 4 become differences 1, 1, 1 and then 1, 2, 1, that is 1 + 2t + t^2.
    for (int i = 1; i < n; ++i)
        c[i] *= nux_binom(n, i);
}

} // extern "C"
