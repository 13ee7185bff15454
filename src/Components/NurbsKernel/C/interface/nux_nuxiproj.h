/* Procedural interface: splines projected onto a surface or a ring of
 * faces, along the normals or along a direction, handed out as p-curves
 * and 3D curves. The input spline is never changed. C-compatible header. */
#ifndef NUX_NUXIPROJ_H
#define NUX_NUXIPROJ_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* target: a surface or a face (its ring). Each list pointer given (or null
 * for none wanted) is cleared and receives a new list owning its splines,
 * touching members joined. 0; -2 another target, or nothing on a surface;
 * -1 the projection failed. */
NUXKERNEL_API int NUXI_projectCurveNormal(void *target, NUX_SPLINE *spline, NUX_LIST **pcurves, NUX_LIST **curves);
/* Along direction (normalised in place), length 0 reaching across the
 * target's box; bothWays also projects against it. Pieces lying on the
 * target are kept as they are; pieces running along the direction are
 * dropped. 0; -1 null arguments or another target; -2 a requested list was
 * never made; -3 a requested list ended empty. */
NUXKERNEL_API int NUXI_projectCurveVector(void *target, NUX_SPLINE *spline, double length, double *direction,
                                          int bothWays, NUX_LIST **pcurves, NUX_LIST **curves);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXIPROJ_H */
