/* Structural operations on one spline: copies, transfer of contents,
 * trimming, node stepping, joining two ends at their midpoint, rational
 * and dimension changes, rotation of periodic data, flags after
 * construction, and continuation or shortening of the end spans. */
#ifndef NUX_COPY_H
#define NUX_COPY_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

NUXKERNEL_API NUX_SPLINE *nux_bs_copy(NUX_SPLINE *bs, NUX_SPLINE *next, NUX_SPLINE *prev);
NUXKERNEL_API NUX_SPLINE *nux_Bez_copy(NUX_SPLINE *bez, NUX_SPLINE *target);
NUXKERNEL_API int nux_bs_transfer(NUX_SPLINE *dst, NUX_SPLINE **src);
NUXKERNEL_API NUX_SPLINE *nux_bs_trim(double t0, double t1, NUX_SPLINE *bs);
NUXKERNEL_API NUX_CNODE *nux_cnd_bs_right(const NUX_SPLINE *bs);
NUXKERNEL_API NUX_CNODE *nux_cnd_bs_left(const NUX_SPLINE *bs);
/* Steps: 1 next span start, 2 next node, 3 next span start or noden,
 * -1 previous span start, -2 / -3 previous node. */
NUXKERNEL_API int nux_cnd_bs_next(NUX_SPLINE *bs, NUX_CNODE **node, int step);
NUXKERNEL_API int nux_bs_align(NUX_SPLINE *a, NUX_SPLINE *b);
NUXKERNEL_API int nux_bs_make_rat(NUX_SPLINE *bs);
NUXKERNEL_API int nux_bs_dim_up(NUX_SPLINE *bs, double value);
NUXKERNEL_API int nux_bs_dim_down(NUX_SPLINE *bs, int k);
NUXKERNEL_API int nux_crv_dim_up(struct NUX_CURVE *crv, double value);
NUXKERNEL_API int nux_crv_dim_down(struct NUX_CURVE *crv, int k);
NUXKERNEL_API int nux_bsp_loop_right(NUX_SPLINE *bs);
NUXKERNEL_API int nux_bsp_loop_left(NUX_SPLINE *bs);
NUXKERNEL_API NUX_CNODE *nux_set_flags_bs(NUX_SPLINE *bs);
/* P points at P[0] of the vectors P[-1] .. P[m-1]; u at u[0] of the knots
 * u[-m] .. u[m-1]. Continues the polynomial of [u[-1], u[0]] to x, which
 * becomes an m-fold end knot. Returns m. */
NUXKERNEL_API int nux_xtd_bs_comp(double **P, double *u, double x, int m, int len);
NUXKERNEL_API int nux_bs_xtd_right(NUX_SPLINE *bs, double x);
NUXKERNEL_API int nux_bs_xtd_left(NUX_SPLINE *bs, double x);
NUXKERNEL_API int nux_bs_xtd_to_pt(NUX_SPLINE *bs, const double *P, int end);
NUXKERNEL_API int nux_bs_end_trim(double t0, double t1, NUX_SPLINE *bs);

#ifdef __cplusplus
}
#endif

#endif /* NUX_COPY_H */
