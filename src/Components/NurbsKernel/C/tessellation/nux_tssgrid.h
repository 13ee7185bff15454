/* Grid evaluation of B-spline surfaces: S(u[i], v[j]) into grid[i][j] for
 * every pair of two ascending parameter lists, along isoparametric curves
 * or by forward differences. 0 when every point was written, -1 when the
 * evaluator declines (the caller then evaluates the points itself).
 * C-compatible header. */
#ifndef NUX_TSSGRID_H
#define NUX_TSSGRID_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* flag 0: one curve of constant u per u parameter; 1: of constant v.
 * Declines curves of degree above 5, untouched. */
NUXKERNEL_API int nux_tss_grid_eval_bs_srf_dir(int nu, const double *u, int nv, const double *v, void *srf,
                                               double ***grid, int flag);
/* Iterates over the v list when nu > nv, else over the u list. */
NUXKERNEL_API int nux_tss_grid_eval_bs_srf(int nu, const double *u, int nv, const double *v, void *srf,
                                           double ***grid);
NUXKERNEL_API int nux_tss_grid_eval_bs_srf_u(int nu, const double *u, int nv, const double *v, void *srf,
                                             double ***grid);
NUXKERNEL_API int nux_tss_grid_eval_bs_srf_v(int nu, const double *u, int nv, const double *v, void *srf,
                                             double ***grid);
/* Forward differences per Bezier patch when both lists are uniform in
 * every span with at least two steps; otherwise nux_tss_grid_eval_bs_srf.
 * Declines orders above 32. */
NUXKERNEL_API int nux_tss_grid_eval_fdiff(int nu, const double *u, int nv, const double *v, void *srf,
                                          double ***grid);
/* The surface held by a shared interface handle; declines, grid untouched,
 * until the interface layer's shared handles exist. */
NUXKERNEL_API int nux_tss_grid_eval_nuxpp(int nu, const double *u, int nv, const double *v, void *shared,
                                          double ***grid);

/* Interior parameters per span (b - 1 for b equal steps in every span of
 * direction d, 0 u or 1 v), or 0 when the list is not uniform per span
 * or holds only the knots. */
NUXKERNEL_API int nux_tss_grid_uniform_steps(const NUX_SURFACE *srf, int d, int n, const double *list);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TSSGRID_H */
