/* Derivative algebra at one parameter: given the derivatives of the parts,
 * the derivatives of products, quotients, cross products, squared lengths,
 * square roots, inverse functions, compositions (Faa di Bruno), a curve as
 * a graph over an axis and a curve tied to another by perpendicular
 * projection. Vector derivative lists are point chains (node i holds the
 * i-th derivative); scalar ones are arrays f0..fk. C-compatible header. */
#ifndef NUX_DERIV_H
#define NUX_DERIV_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_curve.h"

#ifdef __cplusplus
extern "C" {
#endif

/* h = f g (h may be g). */
NUXKERNEL_API void nux_der1_prod_1m(const double *f, NUX_CPOINT *g, int dim, NUX_CPOINT *h, int k);
/* h = g / f (f0 not 0). */
NUXKERNEL_API void nux_der1_quot_1m(NUX_CPOINT *g, int dim, const double *f, NUX_CPOINT *h, int k);
/* w = u x v in 3D (w may be u or v). */
NUXKERNEL_API void nux_der1_prod_x(NUX_CPOINT *u, NUX_CPOINT *v, NUX_CPOINT *w, int k);
/* s = g . g. */
NUXKERNEL_API void nux_der1_norm_2(NUX_CPOINT *g, int dim, double *s, int k);
/* s = sqrt(h) (h0 > 0 for orders from 1). */
NUXKERNEL_API void nux_der1_sqrt(const double *h, double *s, int k);
/* Derivatives of t(x) from x0..x4 of x(t); order up to 4 (x1 not 0). */
NUXKERNEL_API void nux_der1_inv(const double *x, double *out, int k);
/* The n-th derivative of f o g from F (f at g(t0)) and G (g at t0). */
NUXKERNEL_API double nux_der1_fog(const double *F, const double *G, int n);
/* Derivatives (up to order 4) of the curve's coordinate along Y as a
 * function of its coordinate along X, both measured from O; scratch holds
 * 5 doubles or is null. */
NUXKERNEL_API void nux_der1_crv_xy(NUX_CPOINT *C, int k, const double *O, const double *X, const double *Y,
                                   double *y, double *scratch, int dim);
/* Up to order 2: kind 1 follows P where it projects onto Q(t), kind 2 the
 * foot on Q of P(t); *status 1 for a degenerate projection (only R0
 * written). */
NUXKERNEL_API void nux_D_cv_prj_cv(NUX_CPOINT *P, NUX_CPOINT *Q, NUX_CPOINT *R, int k, int dim, int kind,
                                   int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_DERIV_H */
