/* Curves and trimming-edge data: whether a parameter-space curve runs
 * along a side of its surface's domain, and the 3D edges of a trimming-edge
 * data list merged into as few curves as their meeting ends allow.
 * C-compatible header. */
#ifndef NUX_TEDLCRV_H
#define NUX_TEDLCRV_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The side of srf's domain the curve runs along within NUX_tol_machsqrt: 1
 * u = umin, 2 v = vmin, 3 u = umax, 4 v = vmax; 0 none. */
NUXKERNEL_API int nux_q_pcrv_on_srf_bnd(void *pcrv, NUX_SURFACE *srf);
/* Copies of the 3D edges of the list's trimming edges (a twin's when the
 * edge has none), joined end to start within tol in list order; null when
 * no edge has a 3D curve. */
NUXKERNEL_API NUX_CRVS_LIST *nux_tedl_edges_to_crvl(NUX_TEDL *ring, double tol);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TEDLCRV_H */
