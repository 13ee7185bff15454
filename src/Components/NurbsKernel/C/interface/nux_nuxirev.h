/* Procedural interface: the spherical triangle between three points and
 * surfaces of revolution. */
#ifndef NUX_NUXIREV_H
#define NUX_NUXIREV_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_face;

/* The face of the sphere (centre, radius) bounded by the great-circle arcs
 * between the three points; orient chooses the normal's sense against the
 * outward one. 0; -1 the ends of the longest side coincide, -2 no sphere
 * segment, -3 no normal or the points' centroid at the centre, -4 the
 * centroid not found on the sphere, -5/-7/-9 no middle point of the first,
 * second, third arc, -6/-8/-10 no arc spline, -11 the split failed. */
NUXKERNEL_API int NUXI_triangleSphere(double *centre, double radius, double *p1, double *p2, double *p3,
                                      int orient, double tolerance, struct nux_face **out);
/* The profile turned about the axis from startAngle to endAngle (at most
 * one full turn): fitted by the kernel (fit set, type other than 1) or
 * swept along an arc spline of the given type and spans. 0; -1 out null,
 * -2 no profile, -3 the axis direction shorter than the object tolerance,
 * -4 no surface. */
NUXKERNEL_API int NUXI_createSurfaceRevolution(NUX_SPLINE *profile, double *axisPoint, double *axisDirection,
                                               double startAngle, double endAngle, double tolerance, int type,
                                               int spans, int fit, NUX_SURFACE **out);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXIREV_H */
