/* Representations of spans and splines: Bezier form of the current span,
 * power forms, real and homogeneous storage of rational control points,
 * Bezier subdivision, Bezier spans, and the linear and fractional linear
 * parameter maps. */
#ifndef NUX_FORM_H
#define NUX_FORM_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;
struct NUX_CPOINT;

/* The current span as a Bezier spline (into b, or one from the Bezier
 * store that the caller hands back with nux_Bez_ret). */
NUXKERNEL_API NUX_SPLINE *nux_bs_sp_to_Bez(NUX_SPLINE *bs, NUX_SPLINE *b);
/* flag non-zero: dest is an array of m + 1 pointers to vectors; flag 0:
 * one block of m + 1 vectors (degree at most 50). 0 done, 1 nothing to
 * write. */
NUXKERNEL_API int nux_bs_sp_to_Bez_ary(NUX_SPLINE *bs, void *dest, int flag);
NUXKERNEL_API NUX_SPLINE *nux_bs_Bez_to_pow(NUX_SPLINE *b);
NUXKERNEL_API NUX_SPLINE *nux_bs_sp_to_pow(NUX_SPLINE *bs, NUX_SPLINE *b, int *status);
NUXKERNEL_API NUX_SPLINE *nux_bs_pow_to_Bez(NUX_SPLINE *b);
NUXKERNEL_API NUX_SPLINE *nux_bs_pow_std_to_pow(NUX_SPLINE *b);
NUXKERNEL_API double *nux_der1_to_pow_1(const double *in, double *out, int k);
NUXKERNEL_API NUX_SPLINE *nux_bs_to_hom(NUX_SPLINE *bs);
NUXKERNEL_API NUX_SPLINE *nux_bs_to_real(NUX_SPLINE *bs);
NUXKERNEL_API void nux_cpt_hom_real(int mode, struct NUX_CPOINT *first, int count, int dim);
NUXKERNEL_API void nux_Bez01_spl_r(NUX_SPLINE *b, double x);
NUXKERNEL_API void nux_Bez01_spl_l(NUX_SPLINE *b, double x);
NUXKERNEL_API void nux_Bez_spl_r(NUX_SPLINE *b, double x);
NUXKERNEL_API void nux_Bez_spl_l(NUX_SPLINE *b, double x);
NUXKERNEL_API NUX_SPLINE *nux_bs_Bez_spans(NUX_SPLINE *bs);
NUXKERNEL_API void nux_bs_chv_ln01(NUX_SPLINE *bs);
NUXKERNEL_API void nux_bs_chv_ln(NUX_SPLINE *bs, double a, double b);
NUXKERNEL_API void nux_crv_chv_ln(struct NUX_CURVE *crv, double a, double b);
NUXKERNEL_API int nux_bs_chv_fln(NUX_SPLINE *bs, double x);
NUXKERNEL_API int nux_bs_wtab(NUX_SPLINE *bs, double a, double b);
NUXKERNEL_API int nux_bs_s_to_t(NUX_SPLINE *bs, double p, double q);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FORM_H */
