/* Curves out of surface patches: boundary Beziers of a bi-Bezier patch,
 * iso-curves of a power-form patch, the edges of the parameter rectangle as
 * 2D lines, and direct evaluation of a row of control points. Point arrays
 * hold one point per 4 doubles (up to 3 coordinates and a weight).
 * C-compatible header. */
#ifndef NUX_PATCHCRV_H
#define NUX_PATCHCRV_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Stride of the point arrays of nux_ld_uv_coef and nux_eval_sp_ary. */
#define NUX_PATCH_STRIDE 4

/* The column at u start (which 0) or u end (1) as a Bezier in v over the
 * patch's v domain, written into bez or one from the Bezier store; null
 * for a null surface or a bez of another degree, dimension or weight. */
NUXKERNEL_API NUX_SPLINE *nux_bs_Bez_ukn(int which, NUX_SURFACE *srf, NUX_SPLINE *bez);
/* The row at v start or end as a Bezier in u. */
NUXKERNEL_API NUX_SPLINE *nux_bs_Bez_vkn(int which, NUX_SURFACE *srf, NUX_SPLINE *bez);
/* Iso-curves of a power-form patch at u = x (power form in v) and at v = x
 * (power form in u); null when bs does not fit. */
NUXKERNEL_API NUX_SPLINE *nux_bs_pow_u(double x, NUX_SURFACE *srf, NUX_SPLINE *bs);
NUXKERNEL_API NUX_SPLINE *nux_bs_pow_v(double x, NUX_SURFACE *srf, NUX_SPLINE *bs);
/* A new 2D line along edge e of the parameter rectangle (0 v-min, 1 u-max,
 * 2 v-max, any other u-min), over the edge's increasing knot interval. */
NUXKERNEL_API NUX_SPLINE *nux_bs_srf_uv_e(NUX_SURFACE *srf, int e);
/* Loads n + 1 control points from N along unext (along_u) or vnext into
 * out, forwards or from the last block back; rational points homogeneous.
 * 0, or -1 when dim + rational exceeds the stride or the run is short. */
NUXKERNEL_API int nux_ld_uv_coef(int n, const NUX_SNODE *N, int forward, int rational, int along_u,
                                 double *out, int dim);
/* De Boor at x on k + 1 points of P (stride 4) with knots t[-k + 1..k]
 * around the span start t[0] and multiplicity s of x; out receives the
 * point (dehomogenised, weight after it when rational). 0, or -1 when the
 * point does not fit the stride. P is overwritten. */
NUXKERNEL_API int nux_eval_sp_ary(double x, int s, const double *t, double *P, int k, int rational,
                                  double *out, int dim);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PATCHCRV_H */
