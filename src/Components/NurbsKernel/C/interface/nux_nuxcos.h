/* Curves on a surface from curves and points: a 3D curve of one spline
 * projected onto the surface sample by sample and fitted by a cubic
 * through the projections, with point, direction and kind constraints;
 * the same for a list of points, interpolated by a cubic first; a B-spline
 * projected and fitted over its own parameters.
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

/* Projects bs onto the surface (kind 1 along the normal, 0 along the unit
 * direction dir) and fits the projection by a 3D B-spline over bs's
 * parameters, splitting the worst spans until every sample lies within tol
 * or the fit has budget spans. *fit: a given start (refined in place), or
 * null to start from one span of the given degree; with match set, from
 * bs's own knots (one span of bs's degree when the budget is below its span
 * count) and a tolerance of 0. *status: 0 done (*fit and *maxdev set), 1 bad
 * arguments, a budget below 1 or a fit reaching beyond bs's domain, 2 a
 * sample did not project, 3 the least-squares solve failed. A fit started
 * here is deleted on failure. */
NUXKERNEL_API void nux_bs_project_srf_match_par(NUX_SURFACE *srf, NUX_SPLINE *bs, int kind, const double *dir,
                                              double tol, int budget, NUX_SPLINE **fit, int degree, int match,
                                              double *maxdev, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXCOS_H */
