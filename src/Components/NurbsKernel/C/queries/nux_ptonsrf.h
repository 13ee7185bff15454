/* Whether a point lies on a surface within a tolerance, with its surface
 * parameters and its distance from the surface. C-compatible header. */
#ifndef NUX_PTONSRF_H
#define NUX_PTONSRF_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 with (u, v) when P lies within x of the surface, else 0. *dist is the
 * distance measured: signed (positive on the normal's side) for planes,
 * cylinders, spheres and tori, unsigned for cones and other surfaces.
 * *err 1 when the closest-point search failed. */
NUXKERNEL_API int nux_pnt_on_srf_eps(NUX_SURFACE *srf, const double *P, double *u, double *v, double x,
                                     double *dist, int *err);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PTONSRF_H */
