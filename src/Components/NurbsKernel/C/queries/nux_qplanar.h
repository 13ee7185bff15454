/* Planarity of a curve (all its splines together) from its control points.
 * C-compatible header. */
#ifndef NUX_QPLANAR_H
#define NUX_QPLANAR_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_curve.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when every control point of the curve lies within NUX_tol_dist of one
 * plane, with its unit normal in N (reversed for a closed curve turning
 * counter-clockwise about it); 1 with (0, 0, 1) for a 2D curve; 0 not
 * planar or null; -1 all control points collinear. */
NUXKERNEL_API int nux_q_crv_planar(struct NUX_CURVE *crv, double *N);

#ifdef __cplusplus
}
#endif

#endif /* NUX_QPLANAR_H */
