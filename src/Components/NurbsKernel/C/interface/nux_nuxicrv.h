/* Procedural interface: curve wrappers around a caller's spline, curve
 * lists, and the curve-curve intersection entries that hand their records
 * out as arrays from nux_al_dbl (points 3 doubles each, then the
 * parameters on each curve). -3 from an intersection entry means the
 * kernel failed or found nothing; nothing is allocated then. */
#ifndef NUX_NUXICRV_H
#define NUX_NUXICRV_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_curve.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A one-spline curve referring to spline (not a copy): -1 out null, -2
 * spline null. Free it with NUXI_deleteCurveNotBs. */
NUXKERNEL_API int NUXI_convertToCurve(NUX_SPLINE *spline, NUX_CURVE **out);
/* Deletes the curve record and its box but none of its splines. */
NUXKERNEL_API int NUXI_deleteCurveNotBs(NUX_CURVE **curve);
/* A curve list (class 13): the curve itself when it has one spline, else
 * one-spline curves over copies of its splines. */
NUXKERNEL_API int NUXI_convertCurveToCurveList(NUX_CURVE *curve, void **out);
/* Reverses every curve of a curve list (class 13) or list (class 6). */
NUXKERNEL_API int NUXI_reverseListOfCurves(void *list);

/* eps = 5 x the object tolerance; points may be null. */
NUXKERNEL_API int NUXI_intersectNuxCurves(NUX_CURVE *c1, NUX_CURVE *c2, int *count, double **points,
                                          double **t1, double **t2);
/* eps = tolerance above 1e-7, else 1e-4. */
NUXKERNEL_API int NUXI_intersectNuxCurvesToTolerance(NUX_CURVE *c1, NUX_CURVE *c2, double tolerance,
                                                     int *count, double **points, double **t1,
                                                     double **t2);
/* Two splines at eps = 2 x the object tolerance: -1 / -2 when the first /
 * second cannot be wrapped. The splines are neither changed nor freed. */
NUXKERNEL_API int NUXI_intersectCurves(NUX_SPLINE *s1, NUX_SPLINE *s2, int *count, double **points,
                                       double **t1, double **t2);
/* eps = 2 x tolerance; only the records where an overlap begins or ends
 * (exactly one of their two overlap marks nonzero). */
NUXKERNEL_API int NUXI_intersectNuxCurvesForOverlap(NUX_CURVE *c1, NUX_CURVE *c2, double tolerance,
                                                    int *count, double **t1, double **t2);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXICRV_H */
