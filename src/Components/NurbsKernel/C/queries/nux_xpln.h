/* Where a spline crosses a plane: Newton iterations from a start parameter
 * on the residual f(t) = (Q - C(t)) . N, kept inside the current span or
 * the whole domain, with a bracketed search once the residual changes
 * sign. C-compatible header. */
#ifndef NUX_XPLN_H
#define NUX_XPLN_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CPOINT;

/* Context of the residual handed to the bracketed root finder: the spline,
 * the plane point Q and normal N (dim doubles each), and the dim doubles
 * that receive the evaluated curve point. */
typedef struct nux_bs_pln {
    NUX_SPLINE *bs;
    const double *Q;
    const double *N;
    double *P;
} NUX_BS_PLN;

/* (Q - C(t)) . N for the context data (a NUX_BS_PLN); C(t) is left in its
 * P. 0 when the evaluation fails. */
NUXKERNEL_API double nux_bs_pln_dist(double t, void *data);
/* Crossing on [t0, t1] whose residuals f0 and f1 have opposite signs. */
NUXKERNEL_API double nux_x_bs_pln_z(NUX_SPLINE *bs, double t0, double t1, double f0, double f1,
                                    const double *Q, const double *N, double tol);

/* Inside the current span (the caller makes it current; the cursor is
 * restored). The iteration count (1 to 17) on success, with *t and the
 * record's two points (the curve point, then its first derivative) at the
 * crossing; 0 on failure, *t and the record untouched. */
NUXKERNEL_API int nux_x_sp_pln(NUX_SPLINE *bs, double *t, double tol, const double *Q,
                               const double *N, struct NUX_CPOINT *rec);
/* Inside the current span (the caller makes it current; the cursor is
 * restored). The iteration count on success (*t updated), 0 on failure
 * (*t unchanged); P receives the curve point at the final parameter (on
 * failure at the iterate where the curve ran parallel to the plane, or at
 * the start). */
NUXKERNEL_API int nux_x_esp_pln_it(NUX_SPLINE *bs, double *t, const double *Q, const double *N,
                                   double *P, double tol);
/* Over the whole domain. The iteration count on success (*t updated), 0 on
 * failure (*t unchanged); P receives the curve point at the final
 * parameter (on failure at the last iterate reached, or at the start). */
NUXKERNEL_API int nux_x_ebs_pln_it(NUX_SPLINE *bs, double *t, const double *Q, const double *N,
                                   double *P, double tol);

#ifdef __cplusplus
}
#endif

#endif /* NUX_XPLN_H */
