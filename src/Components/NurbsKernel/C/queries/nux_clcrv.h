/* Closest point of a B-spline or a curve to a point, and the closest-normal
 * point (of the feet of perpendiculars from a second point, the one nearest
 * the first). One engine serves every search: it sorts spans (and the
 * splines of a curve) by the distance of their control-point boxes, skips
 * those that cannot beat the best distance so far, and asks a candidate
 * function for the parameters worth evaluating on each span.
 *
 * Search state: d2 is the best squared distance. Below -1 it is no bound
 * (the first candidate is accepted); 0 or more only strictly closer
 * candidates are accepted. t is the best parameter (the spline's knot
 * parameter, for a curve the curve parameter). err is cleared on entry.
 * Every search answers 1 when it accepted a candidate, else 0; t, d2 and
 * the current span (spline) change only on 1. C-compatible header. */
#ifndef NUX_CLCRV_H
#define NUX_CLCRV_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* Candidate function: given a Bezier span in power form on [0, 1], answers
 * the number of candidate parameters (ascending, in [0, 1]) and points
 * *list at them, or -1 for the default list (span start, feet of the
 * perpendiculars from the search point, span end). */
typedef int (*nux_cls_cand_fn)(NUX_SPLINE *pow, void *data, double **list);

/* Data of nux_cls_nrm_cb: the point Q the perpendiculars start from, the
 * dimension, and a buffer of cap doubles for the feet. */
typedef struct NUX_CLS_NRM {
    const double *Q;
    int dim;
    double *buf;
    int cap;
} NUX_CLS_NRM;

NUXKERNEL_API int nux_cls_pt_cb(NUX_SPLINE *pow, void *data, double **list);
NUXKERNEL_API int nux_cls_nrm_cb(NUX_SPLINE *pow, void *data, double **list);

/* Plain closest point / closest normal (no bound). */
NUXKERNEL_API int nux_cls_pt_bs(NUX_SPLINE *bs, const double *P, double *t, int *err);
NUXKERNEL_API int nux_cls_nrm_bs(NUX_SPLINE *bs, const double *Q, const double *P, double *t,
                                 int *err);
NUXKERNEL_API int nux_cls_pt_crv(struct NUX_CURVE *crv, const double *P, double *t, int *err);
NUXKERNEL_API int nux_cls_nrm_crv(struct NUX_CURVE *crv, const double *Q, const double *P,
                                  double *t, int *err);

/* The engine: on a spline, on its current span, on a curve. */
NUXKERNEL_API int nux_cls_bs(NUX_SPLINE *bs, nux_cls_cand_fn fn, void *data, const double *P,
                             double *d2, double *t, int *err);
NUXKERNEL_API int nux_cls_sp(NUX_SPLINE *bs, nux_cls_cand_fn fn, void *data, const double *P,
                             double *d2, double *t, int *err);
NUXKERNEL_API int nux_cls_crv(struct NUX_CURVE *crv, nux_cls_cand_fn fn, void *data,
                              const double *P, double *d2, double *t, int *err);

/* One power-form span: t is the parameter nux_eval_pow takes (the fraction
 * of [0, 1] for the POWER01 form). */
NUXKERNEL_API int nux_cls_pow(NUX_SPLINE *pow, nux_cls_cand_fn fn, void *data, const double *P,
                              double *d2, double *t);
NUXKERNEL_API int nux_cls_pt_pow(NUX_SPLINE *pow, const double *P, double *t);
/* One-span spline in power form over its domain [a, b]; t in [a, b]. */
NUXKERNEL_API int nux_cls_pt_powab(NUX_SPLINE *bs, const double *P, double *t);

/* Closest points of many points to one spline that does not change
 * meanwhile: the span boxes and the spans in power form are made once
 * instead of at every search. nux_cls_pt_bs_at answers exactly what
 * nux_cls_pt_bs answers for the spline the context was made for. Make
 * answers null for a null spline. */
typedef struct NUX_CLS_BS_CTX NUX_CLS_BS_CTX;
NUXKERNEL_API NUX_CLS_BS_CTX *nux_cls_bs_ctx_make(NUX_SPLINE *bs);
NUXKERNEL_API int nux_cls_pt_bs_at(NUX_CLS_BS_CTX *ctx, const double *P, double *t, int *err);
NUXKERNEL_API void nux_cls_bs_ctx_free(NUX_CLS_BS_CTX **ctx);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CLCRV_H */
