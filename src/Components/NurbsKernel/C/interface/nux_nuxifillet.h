/* Procedural interface: fillets between two splines: circular ones of
 * given radii from the intersection of the splines' offsets in a common
 * plane, free-form cubic ones steered by a bulge and a skew, the trim of a
 * curve back to a fillet's end, and the fillet plane. C-compatible
 * header. */
#ifndef NUX_NUXIFILLET_H
#define NUX_NUXIFILLET_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* -1 out null, -2 curve or fillet null, -3 no fillet end at the curve
 * point at t; else the part of a copy of the curve that continues the
 * fillet. */
NUXKERNEL_API int NUXI_trimCurveToFillet(NUX_SPLINE *curve, NUX_SPLINE *fillet, double t, NUX_SPLINE **out);
/* Where the offsets of a by d1 and of b by d2 (along normal x tangent)
 * meet; t1, t2 (and with autoSign the signs of d1, d2) in/out. 0 found. */
NUXKERNEL_API int NUXI_isectSplineOffsets(double *d1, NUX_SPLINE *a, double *t1, double *d2, NUX_SPLINE *b,
                                          double *t2, double *normal, double *point, int autoSign);
/* 0 made with the radii, 1 with estimated radii (written back), -1 none,
 * -2 a degenerate planar fillet, -3 its angle below the angle tolerance. */
NUXKERNEL_API int NUXI_createCircularCurveFillet(NUX_SPLINE *a, NUX_SPLINE *b, double *t1, double *t2,
                                                 double *r1, double *r2, double *normal, int autoSign,
                                                 NUX_SPLINE **fillet);
/* Types 0 and 1 five-point fillets, 2 to 5 cubic Bezier fillets; -3 none. */
NUXKERNEL_API int NUXI_createFreeformCurveFillet(NUX_SPLINE *a, NUX_SPLINE *b, double t1, double t2,
                                                 double bulge, double skew, unsigned type, NUX_SPLINE **out);
NUXKERNEL_API int NUXI_createNuxFreeformCurveFillet(NUX_SPLINE *a, NUX_SPLINE *b, double t1, double t2,
                                                    double bulge, int type, NUX_SPLINE **out);
/* 0 with a unit normal of the plane of the two splines, 1 when none. */
NUXKERNEL_API int NUXI_findFilletPlane(NUX_SPLINE *a, NUX_SPLINE *b, double *normal);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXIFILLET_H */
