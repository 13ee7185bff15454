/* Procedural interface: splines and surfaces rebuilt on cleaner knots,
 * templates (knots set, control points left as allocated) and refits of a
 * surface by sampling it and fitting a template. Every result is new and
 * the caller's; inputs are left as they are. C-compatible header. */
#ifndef NUX_NUXIREFIT_H
#define NUX_NUXIREFIT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One knot per distinct knot value (periodic spacing continued beyond the
 * ends of a periodic spline). 0; -1 an argument missing; -2 no build. */
NUXKERNEL_API int NUXI_buildSplineWithSimpleKnots(NUX_SPLINE *spline, NUX_SPLINE **out);
/* Multiplicities reduced within tolerance; mode 0 u, 1 v, 2 both. 0, -1. */
NUXKERNEL_API int NUXI_refitSurfaceReduce(NUX_SURFACE *surface, int mode, double tolerance, NUX_SURFACE **out);
/* The kernel's refit on simple knots: its own codes. */
NUXKERNEL_API int NUXI_refitSurfaceNoMults(NUX_SURFACE *surface, double tolerance, int flag, int mode,
                                           NUX_SURFACE **out);
/* Least-squares refit within the tolerance. 0, -1. */
NUXKERNEL_API int NUXI_refitSurfaceToTolerance(NUX_SURFACE *surface, double tolerance, NUX_SURFACE **out);
/* Templates: 0, or -1 when nothing could be built (bad sizes, null). */
NUXKERNEL_API int NUXI_buildUniformSurface(int uSpans, int vSpans, int uDegree, int vDegree, int uForm, int vForm,
                                           NUX_SURFACE **out);
NUXKERNEL_API int NUXI_buildNonRationalSurface(NUX_SURFACE *surface, int knotMode, NUX_SURFACE **out);
NUXKERNEL_API int NUXI_buildSurfaceToMatch(NUX_SURFACE *surface, NUX_SURFACE **out);
/* A copy with uniform knots in the flagged directions; knots equal within
 * the knot tolerance stay equal. 0, or -1 for a null surface. */
NUXKERNEL_API int NUXI_forceUniformSurface(NUX_SURFACE *surface, int uFlag, int vFlag, NUX_SURFACE **out);
/* Fits on the knots of templateSurface (its domain kept). 0 or the fit's
 * code; -1 bad input or no samples. */
NUXKERNEL_API int NUXI_refitSurfaceMatch(NUX_SURFACE *surface, NUX_SURFACE *templateSurface, double tolerance,
                                         NUX_SURFACE **out);
/* Non-rational fit; corners set also holds the corner points and normals.
 * 0 or the fit's code; -1 bad input or no samples. */
NUXKERNEL_API int NUXI_refitSurfaceNonRational(NUX_SURFACE *surface, double tolerance, int knotMode, int corners,
                                               NUX_SURFACE **out);
/* Uniform refit with the given spans and degrees, boundaries fitted first
 * (poles kept). 0; 1 a boundary could not be fitted; -1 bad input; else the
 * fit's code. */
NUXKERNEL_API int NUXI_refitSurfaceUniform(NUX_SURFACE *surface, int uSpans, int vSpans, int uDegree, int vDegree,
                                           double tolerance, NUX_SURFACE **out);
/* Samples per span of the uniform refit's interior grid: the degrees,
 * lowered together until the grid holds at most about 10000 points. */
NUXKERNEL_API void NUXI_uniformRefitSamplesPerSpan(int uSpans, int vSpans, int uDegree, int vDegree, int *perU,
                                                   int *perV);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXIREFIT_H */
