/* Procedural interface: Bezier forms of a surface's bi-span and of a cubic
 * span, spline comparison, the periodicity diagnosis, and copies of a
 * surface or of a face ring on one surface. C-compatible header. */
#ifndef NUX_NUXIBEZ_H
#define NUX_NUXIBEZ_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_face;

/* -1 null surface, -2 no bi-span (i, j), -3 the conversion failed. A null
 * *bezier gets a new patch, which the caller may pass again. */
NUXKERNEL_API int NUXI_bSplineSurfaceBispanAsBezier(NUX_SURFACE *surface, int i, int j, void **bezier);
/* The current span of a cubic as four Bezier points (homogeneous, dim + 1
 * values, when rational); 1 done, 0 nothing to convert. */
NUXKERNEL_API int NUXI_cubicSpanToBezierPoints(NUX_SPLINE *spline, double *p0, double *p1, double *p2,
                                               double *p3);
/* 1 when both describe the same curve, run the same way (sameDirection 1)
 * or the other way. */
NUXKERNEL_API int NUXI_areSplinesTheSame(NUX_SPLINE *a, NUX_SPLINE *b, int sameDirection);
NUXKERNEL_API void NUXI_canBePeriodic(NUX_SPLINE *spline, int *pointsDiffer, int *knotsDiffer,
                                      int *notApplicable);
/* A copy of a surface, or of a face ring sharing one copied surface; -1
 * for other classes. */
NUXKERNEL_API int NUXI_copySurface(void *ob, void **out);
NUXKERNEL_API int NUXI_getNumberFacesinList(struct nux_face *face);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXIBEZ_H */
