/* One surface fitted over a patchwork of surfaces covering a four-sided
 * region, following the neighbour surfaces along its sides; and one
 * surface refitted to keep its shape and follow its neighbours.
 * C-compatible header.
 *
 * Sides: 0 v min (corner 0 to 1), 1 u max (1 to 2), 2 v max (3 to 2),
 * 3 u min (0 to 3). Segment codes: c >= 0 runs along an edge of its
 * neighbour with order c, c < 0 is a curve on it with order ~c; order 0
 * positions, 1 with normals, 2 or more with six offset rows. */
#ifndef NUX_SRFSET_H
#define NUX_SRFSET_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* tols (read and written): [0] interior distance, [1] boundary distance,
 * [2] offset rows, [3] angle with [0], [4] boundary angle, [5] angle with
 * [2]; entries below NUX_tol_dist become 1000 NUX_tol_dist (distances) or
 * 0.017 (angles). nseg null: one free segment of code 0 per side. corners:
 * the region's four corners (needed when n > 1). 0 success; 1 bad
 * arguments; 2 the sides could not be traced or sampled; 3 boundary curves;
 * 4 Coons surface; 5 interior samples; 6 point sets inconsistent; 7 a
 * junction lies on no side; 8 the fit failed. */
NUXKERNEL_API int nux_srf_lsq_fit_to_srf_set_spans(int n, NUX_SURFACE **srfs,
                                                   const double *const *corners, const int *nseg,
                                                   NUX_SURFACE **const *nbr, int *const *code,
                                                   double *tols, NUX_SURFACE *tmpl,
                                                   double *maxerr, NUX_SURFACE **result, int maxu,
                                                   int maxv);
/* The same with span limits of 100 and 100. */
NUXKERNEL_API int nux_srf_lsq_fit_to_srf_set(int n, NUX_SURFACE **srfs,
                                             const double *const *corners, const int *nseg,
                                             NUX_SURFACE **const *nbr, int *const *code,
                                             double *tols, NUX_SURFACE *tmpl, double *maxerr,
                                             NUX_SURFACE **result);
/* srf refitted within tol (angle ang) to follow its neighbours along its
 * sides (edge mode only); statuses as above. */
NUXKERNEL_API int nux_srf_lsq_refit_to_srfs(NUX_SURFACE *srf, const int *nseg,
                                            NUX_SURFACE **const *nbr, int *const *code, double tol,
                                            double ang, NUX_SURFACE *tmpl, double *maxerr,
                                            NUX_SURFACE **result);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFSET_H */
