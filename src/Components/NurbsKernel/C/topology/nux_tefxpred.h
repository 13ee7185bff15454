/* Small predicates of the trimming-edge/face intersection: which geometry
 * defines a trimming edge, and how two faces meet at a point. C-compatible
 * header. */
#ifndef NUX_TEFXPRED_H
#define NUX_TEFXPRED_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 the exact 3D curve, 2 the exact own pedge, 3 the exact twin pedge, 4
 * the 3D curve projected onto the own face, 5 onto the twin's face, 6 the
 * crease between the two faces' surfaces. */
NUXKERNEL_API int nux_def_tedge(NUX_TEDGE *te);
/* Tangency of two faces at (u, v) points with their unit surface normals:
 * 0 not tangent, +-1 touching, +-2 locally coincident (+ same effective
 * orientation); 0 for a null pointer. */
NUXKERNEL_API int nux_ff_tan(NUX_FACE *f1, const double *uv1, const double *n1, NUX_FACE *f2,
                             const double *uv2, const double *n2);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TEFXPRED_H */
