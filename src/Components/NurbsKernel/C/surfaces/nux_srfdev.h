/* Surface refinement by deviation: distances of a surface from sample
 * points or from another surface, knots inserted where the deviations
 * concentrate, and degrees raised to given values. C-compatible header. */
#ifndef NUX_SRFDEV_H
#define NUX_SRFDEV_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Raises u to at least a, then v to at least b, one degree at a time; the
 * result of the last raise (1 done, 0 refused), 0 when none was needed. A
 * refused raise ends the loop. */
NUXKERNEL_API int nux_srf_up_mu_mv(NUX_SURFACE *srf, int a, int b);
/* Deviation of each point from the surface: at its own (u, v) for k = 0,
 * else the smallest distance met in up to k Gauss-Newton steps towards its
 * foot. Status 1 when a step's system was singular. */
NUXKERNEL_API void nux_dev_srf_pts(NUX_SURFACE *srf, const double *P, double *const *uv, int n,
                                   int k, double *dev, int *status);
/* Point and normal deviation of A at (u, v) from the reference B. Status 1
 * when no closest point inside B (nothing written) or when it is no
 * perpendicular foot (deviations written). */
NUXKERNEL_API void nux_dev_match_srf(NUX_SURFACE *A, double u, double v, NUX_SURFACE *B,
                                     double *dpt, double *dnrm, int *status);
/* Knots where the deviations concentrate, at most one per span: limit a in
 * u and b in v (negative: that percentage of the breakpoints, at least 1;
 * 0: none). Returns and writes the number inserted. */
NUXKERNEL_API int nux_refine_srf_dev(NUX_SURFACE *srf, const double *dev, double *const *uv,
                                     int n, int a, int b, int *count);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFDEV_H */
