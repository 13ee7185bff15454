/* Span evaluation: the point and derivatives of a spline's current span
 * (its `node` cursor) at a parameter. The de Boor engine serves every
 * B-spline and evaluates from the nearer end of the span; the power engine
 * serves one-span splines in power form. Neither moves the cursor. */
#ifndef NUX_SPEVAL_H
#define NUX_SPEVAL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CPOINT;

/* out[k] receives derivative k (dim doubles) for k = 0..K; null entries are
 * skipped. 0 ok; -1 empty span or a zero weight; -3 a procedural
 * evaluation failed; -4 null spline. */
NUXKERNEL_API int nux_eval_span_n(double t, int K, const NUX_SPLINE *bs, double **out);
/* nux_eval_span_n for a spline the caller has checked (node chain, degree
 * at least 1): the common cubics go straight to their engine. Not exported. */
int nux_eval_span_lean(double t, int K, const NUX_SPLINE *bs, double **out);
NUXKERNEL_API int nux_eval_span_0(double t, const NUX_SPLINE *bs, double *P);
NUXKERNEL_API int nux_eval_span_1(double t, const NUX_SPLINE *bs, double *P, double *D1);
NUXKERNEL_API int nux_eval_span_2(double t, const NUX_SPLINE *bs, double *P, double *D1,
                                  double *D2);
/* The same into a chain of points (point k receives derivative k). */
NUXKERNEL_API int nux_eval_span(double t, int K, const NUX_SPLINE *bs, struct NUX_CPOINT *first);
/* Bezier span; 1 when t lies in the span, 0 when extrapolated, -1 failure,
 * -2 null spline. A BEZIER01 span is taken on [0, 1]. */
NUXKERNEL_API int nux_eval_Bez(double t, int K, NUX_SPLINE *bs, struct NUX_CPOINT *first);
/* The stored vectors, weight included, as plain coordinates (dim + 1 values
 * per output for a rational spline): no division by the weight. */
NUXKERNEL_API int nux_eval_hspan(double t, int K, const NUX_SPLINE *bs, struct NUX_CPOINT *first);
NUXKERNEL_API int nux_eval_pow(double t, int K, const NUX_SPLINE *bs, struct NUX_CPOINT *first);
NUXKERNEL_API int nux_eval_pow_dP(double t, const NUX_SPLINE *bs, double *D1);
NUXKERNEL_API double nux_eval_taylor_fn_0(double x, const double *v, int n);
/* Homogeneous derivatives work[0..K] (dim + 1 values, weight at index dim)
 * to real ones in place (first dim values); -1 when the weight is 0. */
NUXKERNEL_API int nux_hom_ders_to_real(double **work, int K, int dim);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SPEVAL_H */
