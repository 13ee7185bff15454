/* Curve evaluation: choosing the spline of a curve and the span inside it
 * for a parameter (from the stored cursors, with a fast path that keeps
 * both when t stays in the current span), the kernel's named point,
 * tangent and curvature entry points, and Frenet frames. */
#ifndef NUX_CRVEVAL_H
#define NUX_CRVEVAL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;
struct NUX_CPOINT;

/* Makes the spline and span holding t current (t is wrapped for closed
 * curves and written back). 1 inside the domain, 0 outside (end span
 * chosen for extrapolation), -1 for a null curve, bs0 or address. */
NUXKERNEL_API int nux_set_crv_t(struct NUX_CURVE *crv, double *t);
NUXKERNEL_API int nux_eval_crv(double t, int K, struct NUX_CURVE *crv, struct NUX_CPOINT *first);
NUXKERNEL_API int nux_eval_bs(double t, int K, NUX_SPLINE *bs, struct NUX_CPOINT *first);

/* Named entry points over the parametric evaluation interface (side +1);
 * any one-parameter object is accepted. */
NUXKERNEL_API int nux_eval_bs_0(double t, void *obj, double *P);
NUXKERNEL_API int nux_eval_crv_0(double t, void *obj, double *P);
NUXKERNEL_API int nux_eval_bs_1(double t, void *obj, double *P, double *D1);
NUXKERNEL_API int nux_eval_crv_1(double t, void *obj, double *P, double *D1);
NUXKERNEL_API int nux_eval_bs_2(double t, void *obj, double *P, double *D1, double *D2);
NUXKERNEL_API int nux_eval_bs_0_t(double t, void *obj, double *P, double *T);
NUXKERNEL_API int nux_eval_crv_0_t(double t, void *obj, double *P, double *T);
NUXKERNEL_API int nux_eval_bs_0_tk(double t, void *obj, double *P, double *T, double *K);
NUXKERNEL_API int nux_eval_crv_t(double t, void *obj, double *T);

NUXKERNEL_API int nux_curva_V_bs(double t, NUX_SPLINE *bs, int left, double *kappa, double *K);
NUXKERNEL_API int nux_frenet_3der(const double *D1, const double *D2, const double *D3, double tol,
                                  double *T, double *N, double *B, double *kappa, double *tau);
NUXKERNEL_API double nux_curva_sgn(const double *D1, const double *D2, const double *Nref,
                                   int flip);
NUXKERNEL_API int nux_eval_crv_frenet(double t, struct NUX_CURVE *crv, double *T, double *kappa,
                                      double *N, double *B, double *tau);
NUXKERNEL_API int nux_eval_bs_frenet(double t, NUX_SPLINE *bs, double *T, double *kappa,
                                     double *N, double *B, double *tau);
NUXKERNEL_API void nux_edge_dE(int reversed, double t, struct NUX_CURVE *crv, double *D1);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CRVEVAL_H */
