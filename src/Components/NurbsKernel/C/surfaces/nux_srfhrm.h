/* Hermite bicubic surfaces: C1 bicubics through points, u and v
 * derivatives and twists on a grid of parameter values, and the
 * re-representation of a surface by such a patchwork on a refinement of its
 * own span boundaries. C-compatible header. */
#ifndef NUX_SRFHRM_H
#define NUX_SRFHRM_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Grids of Nu (along u) x Nv entries: points P, partials Pu, Pv and twists
 * Puv at u values uval[0..Nu-1] and v values vval[0..Nv-1], increasing.
 * status: 0; 1 a grid missing, empty or of another size; 2 an
 * interpolation failed; 3 the surface was not built. */
NUXKERNEL_API NUX_SURFACE *nux_srf_hrm_cub(NUX_SP_ARRAY *P, NUX_SP_ARRAY *Pu, NUX_SP_ARRAY *Pv,
                                           NUX_SP_ARRAY *Puv, const double *uval,
                                           const double *vval, int nu_unused, int nv_unused,
                                           int dim, int *status);
/* The Hermite bicubic of a 3D surface sampled at its span boundaries with
 * each u span cut into k + 1 equal parts and each v span into l + 1; null
 * for a missing surface, another dimension or a failed evaluation. */
NUXKERNEL_API NUX_SURFACE *nux_srf_hrm_knot(NUX_SURFACE *srf, int k, int l);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFHRM_H */
