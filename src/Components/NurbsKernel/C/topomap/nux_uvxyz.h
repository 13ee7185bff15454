/* The 3D image of a curve given in a surface's (u, v): iso-parameter
 * pieces copied exactly from the surface, the rest fitted, a closed input
 * closed again. C-compatible header. */
#ifndef NUX_UVXYZ_H
#define NUX_UVXYZ_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* A new 3D curve, one spline or more per spline of uv_curve (left as it
 * was): a single non-rational linear span at constant u (or v) becomes the
 * surface's iso curve there over the span's range, in the span's own
 * parameters; any other spline is fitted at tol. flag 0; 1 when a fit
 * reported a problem (or the arguments were missing: the curve is empty);
 * 2 when the result is not closed (replaces 1). Always a curve. */
NUXKERNEL_API struct NUX_CURVE *nux_crv_srf_xyz_uv(NUX_SURFACE *srf, struct NUX_CURVE *uv_curve, double tol,
                                                   int *flag);

#ifdef __cplusplus
}
#endif

#endif /* NUX_UVXYZ_H */
