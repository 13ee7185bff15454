/* Derivative-grid algebra: a function of (u, v) carried with its partial
 * derivatives in a node grid (node (i, j) i steps along unext and j along
 * vnext holds the derivative i times in u and j times in v) combined by the
 * product and chain rules. "Up to (m, n)" means every (i, j) with i <= m,
 * j <= n, i + j <= max(m, n); orders reach 4 in each direction. Scalar
 * grids are 25 doubles, entry 5 i + j. C-compatible header. */
#ifndef NUX_D2GRID_H
#define NUX_D2GRID_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The 25-entry index view of a grid (entry 5 i + j), null where absent;
 * 0, or -1 for orders beyond 4. */
NUXKERNEL_API int nux_set_spt_ary(NUX_SNODE *grid, double **view, int m, int n);
/* out = A + b B (out may be A or B). */
NUXKERNEL_API void nux_D2_ApbB(NUX_SNODE *A, double b, NUX_SNODE *B, NUX_SNODE *out, int m, int n, int dim);
/* out = A x B (3D). */
NUXKERNEL_API void nux_D2_AxB(NUX_SNODE *A, NUX_SNODE *B, NUX_SNODE *out, int m, int n);
/* s = A . A. */
NUXKERNEL_API void nux_D2_len2(NUX_SNODE *A, double *s, int m, int n, int dim);
/* g = sqrt(f) (g may be f); *status 904 for a vanishing value. */
NUXKERNEL_API void nux_D2_sqrt(const double *f, double *g, int m, int n, int *status);
/* out = A / f (out may be A); *status 904 for a vanishing f. */
NUXKERNEL_API void nux_D2_Adf(NUX_SNODE *A, const double *f, NUX_SNODE *out, int m, int n, int dim, int *status);
/* out = A / |A| (out may be A). */
NUXKERNEL_API void nux_D2_unit(NUX_SNODE *A, NUX_SNODE *out, int m, int n, int dim, int *status);
/* out = S + d N (S - d N when flag is set), N the unit normal; S known up
 * to (m + 1, n + 1). */
NUXKERNEL_API void nux_D2_off(NUX_SNODE *S, double d, int flag, NUX_SNODE *out, int m, int n, int *status);
/* First (and second) derivatives of the inverse of a plane map (s, t) =
 * F(u, v) into out's first- (and second-) order nodes: 0, or 1 for a
 * singular Jacobian. */
NUXKERNEL_API int nux_D2_inv1(NUX_SNODE *F, NUX_SNODE *out);
NUXKERNEL_API int nux_D2_inv2(NUX_SNODE *F, NUX_SNODE *out);
/* Derivatives up to k of S(u(t), v(t)) from the curve's chain (2 values a
 * node) and the surface grid; orders above 4 are zero. */
NUXKERNEL_API void nux_D2_crv_srf(NUX_CPOINT *crv, NUX_SNODE *S, NUX_CPOINT *out, int k, int dim);

#ifdef __cplusplus
}
#endif

#endif /* NUX_D2GRID_H */
