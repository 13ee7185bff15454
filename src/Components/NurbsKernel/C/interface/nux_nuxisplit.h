/* Procedural interface: spline breaks in curves at a parameter, at their
 * self-intersections, and for curves in a closed surface's parameter space
 * where they cross the seam, the pieces then shifted by whole periods into
 * the domain. C-compatible header. */
#ifndef NUX_NUXISPLIT_H
#define NUX_NUXISPLIT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_curve.h"

#ifdef __cplusplus
extern "C" {
#endif

/* -1 no curve or spline, -2 t not more than margin inside the range, -3 a
 * spline starts at t already or the split failed. The curve is replaced. */
NUXKERNEL_API int NUXI_splitCurveTol(NUX_CURVE **curve, double t, double margin);
/* Margin 0.001. */
NUXKERNEL_API int NUXI_splitCurve(NUX_CURVE **curve, double t);
/* 1 when the curve was split at its self-intersections, else 0. */
NUXKERNEL_API int NUXI_splitSelfIntersectingCurve(NUX_CURVE **curve);
/* Number of seam splits (0 and no curve when nothing needs doing); -1 a
 * split failed, -2 the spline is not two-dimensional. */
NUXKERNEL_API int NUXI_adjustPCurveToSeam(NUX_SURFACE *surface, NUX_SPLINE *pcurve, NUX_CURVE **out);
/* Number of seam splits of the p-curve, in place; -1 on failure. */
NUXKERNEL_API int NUXI_splitPCurveAcrossSeam(NUX_SURFACE *surface, NUX_CURVE *pcurve);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXISPLIT_H */
