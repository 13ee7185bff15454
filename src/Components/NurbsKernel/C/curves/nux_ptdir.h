/* Local shape modification at a point with given tangent directions,
 * inflection knots along a direction, and the maps between parameters and
 * arc lengths along spans, splines and curves. */
#ifndef NUX_PTDIR_H
#define NUX_PTDIR_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* type 1 at the start, 2 at the end, 0 at *t snapped to a knot, any other
 * value at *t as given. The directions are unit vectors pointing along the
 * curve (in before the point, out after it). */
NUXKERNEL_API int nux_bs_mod_ptdir(NUX_SPLINE *bs, int type, double *t, const double *P,
                                   const double *Din, const double *Dout);
/* 0 done (nothing for a null curve or a zero direction), 1 t is not on the
 * curve, 2 the curve is periodic or broken. */
NUXKERNEL_API int nux_crv_mod_ptdir(struct NUX_CURVE *crv, double *t, const double *P,
                                    const double *Din, const double *Dout);
NUXKERNEL_API int nux_bs_dV_inflec(NUX_SPLINE *bs, const double *V);

/* Lengths from the start (of the current span, the spline, the curve). */
NUXKERNEL_API double nux_crvd_fs_sp(NUX_SPLINE *bs, double t, double tol, int *err);
NUXKERNEL_API double nux_crvd_fs_bs(NUX_SPLINE *bs, double t, double tol, int *err);
NUXKERNEL_API double nux_crvd_fs_crv(struct NUX_CURVE *crv, double t, double tol, int *err);

/* Parameters (and points) at distances: results 2 at the start, 3 at the
 * end, 1 inside, 0 for a null spline. */
NUXKERNEL_API void nux_crvp_fs_sp(NUX_SPLINE *bs, double s, double L, double tol, double *P,
                                  double *t, int *err);
NUXKERNEL_API int nux_crvp_fs_bs(NUX_SPLINE *bs, double s, double tol, double *P, double *t,
                                 int *err);
NUXKERNEL_API int nux_crvp_fs_crv(struct NUX_CURVE *crv, double s, double tol, double *P,
                                  double *t, int *err);
NUXKERNEL_API void nux_crvp_fract_bs(NUX_SPLINE *bs, double f, double tol, double *P, double *t,
                                     int *err);
NUXKERNEL_API void nux_crvp_fract_crv(struct NUX_CURVE *crv, double f, double tol, double *P,
                                      double *t, int *err);
NUXKERNEL_API int nux_crvp_ad_crv(struct NUX_CURVE *crv, double t0, double d, double tol,
                                  double *P, double *t, int *err);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PTDIR_H */
