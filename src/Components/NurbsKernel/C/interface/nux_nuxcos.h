/* Curves on a surface from curves and points: a 3D curve of one spline
 * projected onto the surface sample by sample and fitted by a cubic
 * through the projections, with point, direction and kind constraints;
 * the same for a list of points, interpolated by a cubic first.
 * Constraint kinds: 0 the point, 1 the point and its tangent direction,
 * 2 the point and its surface normal direction. The out curve is cleared
 * first and belongs to the caller. C-compatible header. */
#ifndef NUX_NUXCOS_H
#define NUX_NUXCOS_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;
struct NUX_CP_LIST;

/* 0 done; 1 bad arguments (null surface, curve not 3D or not of one
 * spline, null out, constraints without points or parameters); 2 a null
 * constraint point; 3 the fit failed. A tolerance below the distance
 * tolerance works as 1000 times it. */
NUXKERNEL_API int crv_on_srf_from_crv(NUX_SURFACE *srf, struct NUX_CURVE *crv, int count, double **points,
                                      double **dirs, const int *kinds, const double *params, double tol,
                                      double smooth, struct NUX_CURVE **out);
/* 0 done; 1 constraints without points, a null constraint point or one
 * that is none of the list's points; 2 the periodic interpolation failed;
 * 3 the interpolation failed; 4 crv_on_srf_from_crv failed. */
NUXKERNEL_API int crv_on_srf_from_pts(NUX_SURFACE *srf, struct NUX_CP_LIST *pts, int closed, int count,
                                      double **points, double **dirs, const int *kinds, double tol,
                                      double smooth, struct NUX_CURVE **out);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXCOS_H */
