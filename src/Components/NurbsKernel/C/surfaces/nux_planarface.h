/* Planar faces from closed planar 3D curves: the curve expressed in a
 * plane's 2D coordinates, a boundary of one trimming edge per B-spline
 * (3D spline and its 2D copy), and a plane surface whose (u, v) are those
 * 2D coordinates. The plane is O with normal N and axes X, Y (3 doubles
 * each); (x, y) of P solve P - O = x X + y Y + z N. C-compatible header. */
#ifndef NUX_PLANARFACE_H
#define NUX_PLANARFACE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* New 2D curve, one B-spline per B-spline of crv on the same knots; null
 * for a null or non-3D curve, a singular frame or a curve without
 * B-splines. A curve of unknown-open form is marked closed when its 2D
 * ends meet. */
NUXKERNEL_API struct NUX_CURVE *nux_crv_proj_pln(struct NUX_CURVE *crv, const double *O, const double *N,
                                                 const double *X, const double *Y);
/* Boundary of one trimming edge per B-spline of *crv, in the curve's
 * order; on success *crv is taken over and cleared. Null on failure, *crv
 * then untouched. */
NUXKERNEL_API NUX_BOUNDARY *nux_bnd_planar_crv(struct NUX_CURVE **crv, const double *O, const double *N,
                                               const double *X, const double *Y);
/* Face trimmed by the closed planar curve *crv (reversed first when it
 * turns clockwise about N). The axes are normalised, so the surface's
 * (u, v) are lengths along them. Null for a null curve, a zero normal or
 * any failure; *crv is cleared once the boundary holds it. */
NUXKERNEL_API NUX_FACE *nux_face_planar_crv(struct NUX_CURVE **crv, const double *O, const double *N,
                                            const double *X, const double *Y);
/* Second name of nux_face_planar_crv. */
NUXKERNEL_API NUX_FACE *nux_face_planer_crv(struct NUX_CURVE **crv, const double *O, const double *N,
                                            const double *X, const double *Y);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PLANARFACE_H */
