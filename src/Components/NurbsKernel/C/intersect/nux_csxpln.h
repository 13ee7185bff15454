/* Where a curve lying on a surface (given in the surface's parameters)
 * crosses a plane: Newton steps on the residual (P - S(u(t), v(t))).N with
 * domain handling and, once the residual changes sign, a bracketed root.
 * C-compatible header. */
#ifndef NUX_CSXPLN_H
#define NUX_CSXPLN_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

struct NUX_CURVE;

#ifdef __cplusplus
extern "C" {
#endif

/* Iterations used (1..17) or 0. *t: start in, reached out; uv and pt get
 * the curve's value and the surface point at the final t (on failure too). */
NUXKERNEL_API int nux_x_pecrv_pln_it(NUX_SURFACE *srf, struct NUX_CURVE *crv, double *t, const double *P,
                                     const double *N, double *uv, double *pt, double tol);
/* The same for one B-spline; a step out of the domain from its end jumps to
 * the other end; nothing is written on failure. */
NUXKERNEL_API int nux_x_pebs_pln_it(NUX_SURFACE *srf, NUX_SPLINE *bs, double *t, const double *P, const double *N,
                                    double *uv, double *pt, double tol);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CSXPLN_H */
