/* Pullback of a 3D curve into a surface's parameter space: the fitter over
 * point pullbacks, with the seam side of points on closed surfaces chosen
 * by where the curve runs and the free coordinate of points on collapsed
 * sides inferred from probes into the curve. Results are codes; nothing
 * here calls the error hook. C-compatible header. */
#ifndef NUX_RMAPULL_H
#define NUX_RMAPULL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/nearest/nux_rmamap.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when (u, v) lies on a seam of the record's surface; flags per
 * direction 0 none, 1 the min side, 2 the max side; twin (may be null) the
 * image on the other side. fv may be null. */
NUXKERNEL_API int nux_q_seam_P(rma_pullback_rec *rec, const double *uv, double *twin, int *fu, int *fv);
/* Side codes of (u, v) moving along (du, dv): 0 no seam, 1 stays in the
 * domain, 2 leaves it, 3 runs along the seam. */
NUXKERNEL_API void nux_q_seam_P_and_T(rma_pullback_rec *rec, const double *uv, const double *duv, int *cu,
                                      int *cv);
/* Point pullback of an end of the record's curve (end 0 start, 1 end of
 * [t0, t1]) with snapping to domain edges and knots, the seam side chosen
 * and a singular edge's free coordinate taken from probes into the curve:
 * rma_pullback_P_and_T_guts' result after the repair. */
NUXKERNEL_API int cwm_pullback_P_and_T(rma_pullback_rec *rec, const double *P, const double *T, double t0,
                                       double t1, int end, int guess, double *uv, double *duv);
/* Moves (u, v) on a seam to the side where the curve runs next (probes at
 * 1% and 10% of [t0, t1] from the start or the end): 1 moved, else 0. */
NUXKERNEL_API int cwm_ensure_uv_on_proper_seam(rma_pullback_rec *rec, int from_start, double t0, double t1,
                                               double *uv);
/* The pcurve of the record's curve over [t0, t1], ends optionally given
 * ((u, v) and (du, dv)), halved at most max_depth times. seam_fail: refuse
 * a curve that runs along a seam. *outcome (may be null): 2 along a seam,
 * 1 a given end moved to the other side, 0. The fitter's result (a
 * positive code keeps the spline), or -1 with *out null. */
NUXKERNEL_API int rma_pullback_guts(rma_pullback_rec *rec, double t0, const double *uv0, const double *duv0,
                                    double t1, const double *uv1, const double *duv1, int max_depth,
                                    NUX_SPLINE **out, int seam_fail, int *outcome);
/* The surface of a surface, of a face or of a shell's only face; else null. */
NUXKERNEL_API NUX_SURFACE *rma_surface_of(void *srf_or_face);
/* The same for a surface, a face's surface or the surface of a shell's only
 * face, the curve crv and tolerance tol. */
NUXKERNEL_API int rma_pullback(void *srf_or_face, void *crv, double t0, const double *uv0, const double *duv0,
                               double t1, const double *uv1, const double *duv1, double tol, int max_depth,
                               NUX_SPLINE **out);

#ifdef __cplusplus
}
#endif

#endif /* NUX_RMAPULL_H */
