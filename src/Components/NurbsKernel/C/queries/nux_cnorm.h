/* Centres of curvature of curves and the Newton iteration to a common
 * normal of two surfaces. C-compatible header. */
#ifndef NUX_CNORM_H
#define NUX_CNORM_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Centre C and radius r of curvature from P, D1, D2 (dim 2 or 3): 0, 1
 * negligible curvature (straight), 2 vanishing first derivative (r 0,
 * C = P). */
NUXKERNEL_API int nux_cen_rad_der(const double *P, const double *D1, const double *D2, double *C,
                                  double *r, int dim);
/* The same for the spline at t; 3 for a null spline or a failed
 * evaluation. */
NUXKERNEL_API int nux_cen_rad_bs(NUX_SPLINE *bs, double t, double *C, double *r);
/* Newton steps to a common normal of two 3D surfaces inside both domains:
 * the number of steps when converged, -1 when a step was clamped into a
 * domain twice in a row, -2 when the first step was singular, -3 when the
 * limit passed without convergence. */
NUXKERNEL_API int nux_cnor_srf_it(NUX_SURFACE *S1, double *u1, double *v1, NUX_SURFACE *S2,
                                  double *u2, double *v2, double ptol, double partol, int limit);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CNORM_H */
