/* Whether a point lies on a spline, a Bezier span, a line or a curve
 * within a distance tolerance (with its parameter), the reports of the
 * nearest end and interior candidate, and the roots of a polynomial in
 * Bezier form. C-compatible header. */
#ifndef NUX_PTON_H
#define NUX_PTON_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* Nearest end and nearest interior candidate of the spans examined. */
typedef struct nux_pt_on_bs_data {
    int end_hit;
    double end_t, end_P[3], end_d;
    int in_flag;
    double in_t, in_P[3], in_d;
} NUX_PT_ON_BS_DATA;

NUXKERNEL_API int nux_pt_on_bs(NUX_SPLINE *bs, const double *P, double *t, double x, int *err);
NUXKERNEL_API int nux_pt_on_crv(struct NUX_CURVE *crv, const double *P, double *t, double x,
                                int *err);
/* x2: the squared tolerance. */
NUXKERNEL_API int nux_pt_on_Bez(NUX_SPLINE *span, const double *P, double *t, double x2);
NUXKERNEL_API int nux_pt_on_line(NUX_SPLINE *span, const double *P, double *t, double x);
/* The current span of a degree-2 spline against its conic's implicit
 * equation: 1 with *t when P lies on the span's arc within x. rec: a span
 * property record (NUX_SPAN_PRO) reused while it names this span and
 * node, or null. *refused 1 for a null spline or another degree. */
NUXKERNEL_API int nux_pt_on_conic(NUX_SPLINE *bs, void *rec, const double *P, double *t, double x,
                                  int *refused);
NUXKERNEL_API int nux_pt_on_bs_eps(const double *P, NUX_SPLINE *bs, double x,
                                   NUX_PT_ON_BS_DATA *rec);
NUXKERNEL_API int nux_pt_on_Bez_eps(const double *P, NUX_SPLINE *span, double x,
                                    NUX_PT_ON_BS_DATA *rec);
/* hint: a curve parameter whose spline is tried first, or null. */
NUXKERNEL_API int nux_pt_on_crv_eps(const double *P, struct NUX_CURVE *crv, const double *hint,
                                    double x, NUX_PT_ON_BS_DATA *rec);
NUXKERNEL_API int nux_q_pt_on_crv(const double *P, struct NUX_CURVE *crv, double x, double *t,
                                  int *err);
/* -1 at the start, 1 at the end (the start first), 0 elsewhere. */
NUXKERNEL_API int nux_q_pt_on_crv_soe(const double *P, struct NUX_CURVE *crv, double x,
                                      double *t);
/* The start (which 0) or end (1) point of a curve; 0. */
NUXKERNEL_API int nux_q_crv_soe(struct NUX_CURVE *crv, int which, double *P);
/* Roots on [a, b] of the polynomial with Bezier coefficients c[0..n]
 * there, ascending; a and b themselves only when asked for (reportA,
 * reportB) and the polynomial vanishes there. Degree at most 32. */
NUXKERNEL_API int nux_Bez_zero(const double *c, int n, double a, int reportA, double b,
                               int reportB, double *roots);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PTON_H */
