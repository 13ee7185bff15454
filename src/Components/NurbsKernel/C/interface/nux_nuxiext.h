/* Procedural interface: extending open splines beyond an end (along the
 * tangent, the osculating circle, by cubic extrapolation, to a point, to
 * an object), cutting a piece between parameters or points, copying a run
 * of spans, extruding a spline into a surface and trimming a spline at an
 * object. The caller's spline never changes except where an entry says
 * so. C-compatible header. */
#ifndef NUX_NUXIEXT_H
#define NUX_NUXIEXT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* atStart nonzero: the extension runs backwards from the domain start. The
 * pieces continue the spline's parameter by arc length. */
NUXKERNEL_API int NUXI_extendCurveLinear(NUX_SPLINE *spline, double d, int atStart, NUX_SPLINE **out);
/* -1 end not evaluable, -6 / -8 turning by 2 pi or more at the start / end,
 * -2 no piece. */
NUXKERNEL_API int NUXI_extendCurveCircular(NUX_SPLINE *spline, double d, int atStart, NUX_SPLINE **out);
NUXKERNEL_API int NUXI_extendCurveExtrapolate(NUX_SPLINE *spline, double d, int atStart,
                                              NUX_SPLINE **out);
/* type 0 linear, 1 circular, 2 cubic. -1 d too small, -2 form not 0 or 1,
 * -3 no piece (or no join). */
NUXKERNEL_API int NUXI_extendCurveByDistance(NUX_SPLINE *spline, int type, double d, int atStart, int join,
                                             NUX_SPLINE **out);
/* -1 form, -3 the end is at the point already, -2 the extension failed. */
NUXKERNEL_API int NUXI_extendCurveToPoint(NUX_SPLINE *spline, double *point, int atStart, int keepWhole,
                                          NUX_SPLINE **out);
/* -1 form, -2 the extension failed, -4 nothing left after the trim. */
NUXKERNEL_API int NUXI_extendCurveToObject(NUX_SPLINE *spline, void *target, int type, int atStart, int join,
                                           double *direction, NUX_SPLINE **out);
/* The (u, v) curve on a surface or face extended in space to the face's
 * boundary; *out is its (u, v) spline up to there. -1 form not 0 or 1 (or
 * null input), -2 the extension in space failed, -3 nothing on the face. */
NUXKERNEL_API int NUXI_extendCoSToBoundary(NUX_SPLINE *uvCurve, void *surfaceOrFace, int type, int atStart,
                                           int join, NUX_SPLINE **out);
/* -1 equal parameters without both points, -2 still equal, -3 outside. */
NUXKERNEL_API int NUXI_extractPartOfCurve(NUX_SPLINE *spline, double *pointA, double *pointB, double tA,
                                          double tB, NUX_SPLINE **out);
NUXKERNEL_API NUX_SPLINE *NUXI_curveSubCopy(int spans, NUX_SPLINE *spline);
/* -1 null input, -2 not 3D, -3 |length| too small, -4 zero direction, -5 no
 * surface. */
NUXKERNEL_API int NUXI_extrudeCurve(NUX_SPLINE *spline, double *direction, double length,
                                    NUX_SURFACE **out);
/* End flag set: the part from the cut to the end; clear: the part from the
 * start to the cut. Both are cut from a copy. -1 no intersection, -2 no
 * usable one. */
NUXKERNEL_API int NUXI_trimCurveToObject(NUX_SPLINE *spline, void *object, int endFlag, NUX_SPLINE **out);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXIEXT_H */
