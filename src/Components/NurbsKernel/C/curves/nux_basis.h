/* B-spline basis functions: values and derivatives of the local basis of
 * one span, rational basis functions, and the tensor-product basis of a
 * surface span with its mixed partials. The fitting code assembles its
 * matrices from these; point evaluation does not go through here.
 *
 * Knot window: the address of the left knot of the span inside a knot
 * array; degree m reads indices 1 - m .. m (0 the left, 1 the right end of
 * the span, which must have positive length). */
#ifndef NUX_BASIS_H
#define NUX_BASIS_H

#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* out[j] = k-th derivative of local basis function j (j = 0..m) at t; all
 * zero when k > m. */
NUXKERNEL_API void nux_basis_eval_nth(const double *kw, int m, double t, double *out, int k);

/* rows[k][j] = k-th derivative of local function j for k = 0..K; rows
 * above m are zero. Each row holds m + 1 doubles. */
NUXKERNEL_API void nux_basis_eval_1(const double *kw, int m, double t, double **rows, int K);

/* Rational basis R_j = w_j N_j / sum w_i N_i and derivatives up to K into
 * rat (which must not be the input table). */
NUXKERNEL_API void nux_basis_to_rat_1(int m, double **nonrat, int K, const double *w,
                                      double **rat);

/* Bivariate derivative table: tab[i][k] is a block (mu + 1 row pointers of
 * mv + 1 doubles) holding d^(i+k)(N_j M_l)/du^i dv^k; a null block is
 * skipped. 0 done, -1 already running, -2 (mu = 0) workspace released. */
NUXKERNEL_API int nux_basis_eval2(const double *ukw, const double *vkw, int mu, int mv,
                                  double u, double v, double ****tab, int Ku, int Kv);

/* out (one block) = d^(m+n) R_jl / du^m dv^n of the rational tensor basis.
 * 0 done, -1 already running, 1 (mu = 0) workspace released. */
NUXKERNEL_API int nux_rbasis_eval2_mnth(const double *ukw, const double *vkw, double **w,
                                        int mu, int mv, double u, double v, double **out,
                                        int m, int n);

/* Converts a bivariate derivative table to rational form (in and out may
 * be the same table). 0 done, 1 when the weighted sum is exactly 0. */
NUXKERNEL_API int nux_basis_to_rat2(double ****in, double **w, double ****out, int mu, int mv,
                                    int Ku, int Kv);

#ifdef __cplusplus
}
#endif

#endif /* NUX_BASIS_H */
