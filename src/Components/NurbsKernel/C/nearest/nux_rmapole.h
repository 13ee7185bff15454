/* Curve pullback past a surface's pole: where the fitter's pcurve of a
 * curve running close by a pole strays from the curve or leaves the
 * domain, straight parameter pieces near the pole and pullbacks between.
 * C-compatible header. */
#ifndef NUX_RMAPOLE_H
#define NUX_RMAPOLE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Largest distance of the surface points of pc over [a, b] (samples + 1
 * of them) from bs: the point at the same parameter where that one is
 * within tol, else the closest, else the surface points nearest those two
 * (bs off the surface, as a fillet's rail). -1 when an evaluation fails or
 * pc leaves the surface's domain. */
NUXKERNEL_API double rma_pcurve_gap(NUX_SURFACE *srf, NUX_SPLINE *bs, NUX_SPLINE *pc, double a, double b,
                                    double tol, int samples);
/* rma_pullback, and on a surface with a pole, where the fit is out of
 * tolerance, strays from the curve between the fitter's samples or leaves
 * the domain, the pullback past the pole in its place when that one keeps
 * within tol (result 0). Given ends are kept. */
NUXKERNEL_API int rma_pullback_poles(void *srf_or_face, void *crv, double t0, const double *uv0,
                                     const double *duv0, double t1, const double *uv1, const double *duv1,
                                     double tol, int max_depth, NUX_SPLINE **out);

#ifdef __cplusplus
}
#endif

#endif
