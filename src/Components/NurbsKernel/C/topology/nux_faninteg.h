/* Integrands over planar regions by a fan: from a centre C inside the
 * region, X(s, t) = (1 - s) C + s Q(t) with Q(t) along the boundary curve,
 * so that a double integral over t in the boundary's domain and s in
 * [0, 1] is the integral over the region (star-shaped about C, boundary
 * counter-clockwise; clockwise gives the negative). The adaptors take the
 * pair (t, s) in the form the box integrators hand over. C-compatible
 * header. */
#ifndef NUX_FANINTEG_H
#define NUX_FANINTEG_H

#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Integrands of a 2D point and a user value. */
typedef double (*nux_fan_scalar_fn)(const double *X, int user);
typedef void (*nux_fan_vector_fn)(const double *X, int user, double *out);

typedef struct nux_fan_ctx {
    double C[2];
    nux_fan_scalar_fn f;
    nux_fan_vector_fn F;
    int user;
    void *boundary; /* one-parameter object with a 2D image */
    int dim;        /* components of F */
} NUX_FAN_CTX;

/* f(X(s, t)) J(s, t) at ts = (t, s); 0 when the boundary cannot be
 * evaluated there. */
NUXKERNEL_API double nux_integ_fan_val(const double *ts, void *ctx);
/* out = F(X(s, t)) J(s, t): 0, or -1 when the boundary cannot be
 * evaluated (out zero). */
NUXKERNEL_API int nux_integ_fan_vec(const double *ts, void *ctx, double *out);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FANINTEG_H */
