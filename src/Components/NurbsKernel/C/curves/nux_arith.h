/* Functions of splines as splines: weights, scaled and translated copies,
 * dot products with a direction, reciprocals, products (scalar times
 * vector, dot, cross, component-wise or the caller's own), sums and
 * differences, and the derivative, with the continuity test that decides
 * whether a derivative is one spline or a chain of pieces. Every result is
 * a new spline owned by the caller; rational results of products, sums and
 * derivatives come in homogeneous form. */
#ifndef NUX_ARITH_H
#define NUX_ARITH_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Caller's product of two control points (type 0): writes the result's
 * dimension of values into out. */
typedef void (*nux_bs_prod_fn)(const double *a, const double *b, void *data, double *out);
/* Caller's combination of two control points (type 0 of nux_bs_add_bs):
 * called as f(a, b, data, a), so that its result replaces a. */
typedef void (*nux_bs_comb_fn)(double *a, const double *b, void *data, double *out);

NUXKERNEL_API NUX_SPLINE *nux_bs_linear_comb(double a, NUX_SPLINE *p, double b, NUX_SPLINE *q);
NUXKERNEL_API NUX_SPLINE *nux_bs_w(NUX_SPLINE *bs);
NUXKERNEL_API NUX_SPLINE *nux_bs_times_c(NUX_SPLINE *bs, double c);
NUXKERNEL_API NUX_SPLINE *nux_bs_dot_C(NUX_SPLINE *bs, const double *v);
NUXKERNEL_API NUX_SPLINE *nux_bs_invert(NUX_SPLINE *f);
NUXKERNEL_API NUX_SPLINE *nux_bs_plus_C(NUX_SPLINE *bs, const double *v);
NUXKERNEL_API NUX_SPLINE *nux_bs_minus_C(NUX_SPLINE *bs, double *v);

/* Product types: 0 the caller's (result dimension d), 1 scalar times
 * vector, 2 dot, 3 cross (both 3D), 4 component-wise. */
NUXKERNEL_API NUX_SPLINE *nux_bs_mult_bs(NUX_SPLINE *p, NUX_SPLINE *q, int type, nux_bs_prod_fn f,
                                         void *data, int d);
NUXKERNEL_API NUX_SPLINE *nux_bs_times_bs(NUX_SPLINE *p, NUX_SPLINE *q);
NUXKERNEL_API NUX_SPLINE *nux_bs_dot_bs(NUX_SPLINE *p, NUX_SPLINE *q);
/* Combination types: 0 the caller's, 1 p + q, 2 p - q. */
NUXKERNEL_API NUX_SPLINE *nux_bs_add_bs(NUX_SPLINE *p, NUX_SPLINE *q, int type, nux_bs_comb_fn f,
                                        void *data);
NUXKERNEL_API NUX_SPLINE *nux_bs_plus_bs(NUX_SPLINE *p, NUX_SPLINE *q);
NUXKERNEL_API NUX_SPLINE *nux_bs_minus_bs(NUX_SPLINE *p, NUX_SPLINE *q);

NUXKERNEL_API NUX_SPLINE *nux_bs_der(NUX_SPLINE *bs);
/* 1 continuous, 0 not (cursor left on the failing knot), -1 cursor outside
 * the domain, -2 negative angle (or mode 1 with angle >= pi/2), -3 mode not
 * -1, 0 or 1. */
NUXKERNEL_API int nux_q_bs_c1(NUX_SPLINE *bs, double angle, int mode);

#ifdef __cplusplus
}
#endif

#endif /* NUX_ARITH_H */
