/* Procedural interface: evaluation and shape queries on splines, surfaces
 * and face rings: points, normals and tangents at parameters, active
 * parameter pairs, areas, display iso lines, n-th derivatives, planarity
 * and the average normal of a spline. C-compatible header. */
#ifndef NUX_NUXIQUERY_H
#define NUX_NUXIQUERY_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_face;

/* -1 null, -2 failed evaluation, -3 inactive pair of a face ring, -4
 * failed face evaluation, -5 other classes. */
NUXKERNEL_API int NUXI_getPointAtParameterValue(void *ob, double u, double v, double *point);
/* Unit normal (and point when given): -2 / -3 surface, -5 / -6 face ring
 * (without / with point) when the evaluation failed, the same positive
 * after a degenerate point was resolved, -4 inactive pair, -1 null, -7
 * other classes. */
NUXKERNEL_API int NUXI_getNormalAtPoint(void *ob, double u, double v, double *point, double *normal);
/* First partials (and the point when given); codes as above. */
NUXKERNEL_API int NUXI_getTangentAtPoint(void *ob, double u, double v, double *point, double *du, double *dv);
NUXKERNEL_API int NUXI_isParameterValueActive(void *ob, double u, double v, struct nux_face **face);
/* -1 null, -2 the surface area failed, -3 other classes; *area from 0. */
NUXKERNEL_API int NUXI_getSurfaceArea(void *ob, double tolerance, double *area);
/* n above the degree writes zeros. */
NUXKERNEL_API int NUXI_getNthDerivative(NUX_SPLINE *spline, double t, int n, double *out);
/* count iso lines in u from the domain start and count in v; the far
 * edges get none. The list does not own its splines. */
NUXKERNEL_API int NUXI_getDisplayLines(void *ob, int count, NUX_LIST **list);
/* The model-space spline of a surface (a face's surface) along a uv
 * spline: pushed forward piece by piece between its tangent breaks at the
 * fitting tolerance and merged. The status of the last piece (0, a positive
 * fitter code with a spline, -1 failed); -1 for null or other classes. */
NUXKERNEL_API int NUXI_getCurveFromPCurve(void *ob, NUX_SPLINE *uvCurve, NUX_SPLINE **out);
/* 1 planar (unit normal written), -1 collinear or too few control points,
 * -2 all control points coincide, 0 not planar within tolerance (or a
 * null spline). NUX_tol_dist is the same after the call. */
NUXKERNEL_API int NUXI_isCurvePlanar(NUX_SPLINE *spline, double tolerance, double *normal);
NUXKERNEL_API int NUXI_getAverageNormal(NUX_SPLINE *spline, double *normal);
/* Closest point: a curve parameter, or (u, v) on a surface or face ring
 * (off the faces, on the nearest trimming edge). useStart: param holds a
 * start. 0 found, negative otherwise. */
NUXKERNEL_API int NUXI_getClosestPoint(void *ob, double *point, int useStart, double *param);
/* 0 when the point lies on the surface (of a face ring: at an active pair)
 * within the tolerance, -2 otherwise, -1 null. */
NUXKERNEL_API int NUXI_isPointOnSurface(void *ob, double *point, double tolerance);
/* The edge nearest a (u, v) point, nearer than 1000: the four domain edges
 * of a surface (0 to 3), or the trimming edges of a face ring with face,
 * boundary and edge indices; all outputs start at 0. -1 other classes. */
NUXKERNEL_API int NUXI_getClosestEdge(void *ob, double *uv, int *face, int *boundary, int *edge, double *param);
/* Appends the model-space splines of every boundary of a face (not owned)
 * to list: -1 null list, -2 null object, -3 other classes, -4 nothing. */
NUXKERNEL_API int NUXI_getBoundaries(void *ob, NUX_LIST *list);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXIQUERY_H */
