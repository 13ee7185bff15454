/* Rational fits of curves known only by their points and tangents: the
 * conic segment record of an intersection fit over a span pair, the
 * bisecting plane and straightness tests of a segment, and the adaptive
 * rational cubic (conic-equivalent) and rational quadratic fits of an
 * evaluation callback, each segment split at its interior point until it
 * is accurate. C-compatible header. */
#ifndef NUX_RATFIT_H
#define NUX_RATFIT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/curves/nux_pd.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Segment of a fitted intersection curve: end and interior data, every
 * field a pointer to the caller's storage (points and tangents 3 doubles,
 * parameters 1, (u, v) pairs 2; index 0 surface 1, index 1 surface 2).
 * qtype: 0 general, 1 straight, 2 conic whose end tangents meet, 3 conic
 * whose end tangents pass each other. */
typedef struct nux_qd_spsp {
    int qtype;
    double *P0, *Pm, *P1;
    double *T0, *Tm, *T1;
    double *t0, *tm, *t1;
    double *uv0[2], *uvm[2], *uv1[2];
    double *duv0[2], *duvm[2], *duv1[2];
} NUX_QD_SPSP;

NUXKERNEL_API void nux_qd_spsp_init(double *Pm, double *Tm, double *uvm1, double *duvm1,
                                    double *uvm2, double *duvm2, double *t0, double *tm,
                                    double *t1, NUX_QD_SPSP *rec);
NUXKERNEL_API void nux_qd_spsp_Qm_add(double *Pm, double *Tm, double *uvm1, double *duvm1,
                                      double *uvm2, double *duvm2, double *tm, NUX_QD_SPSP *rec);
/* t0 = 0, t1 = |P0 - Pm| + |Pm - P1|, tm = t1 / 2. */
NUXKERNEL_API void nux_qd_plxsp_t(NUX_QD_SPSP *rec);
/* Point at fraction w of the parameter-plane cubic from a along da to b
 * along db (the straight blend when |b - a| / 3 < NUX_tol_dist). */
NUXKERNEL_API void nux_qm_init_uv(double w, const double *a, const double *da, const double *b,
                                  const double *db, double *out);
/* Plane bisecting the segment P0 .. P1 with shoulders S0, S1 of ray kind
 * kind: point M (chord midpoint) and unit normal N; 0 when P0 = P1. */
NUXKERNEL_API int nux_pln_quad_midchd(const double *P0, const double *S0, const double *S1,
                                      const double *P1, int kind, double *M, double *N);
/* 1 when the segment is straight within e (interior point near both end
 * tangent lines, ends near the interior tangent line). */
NUXKERNEL_API int nux_q_line_qd(const NUX_QD_SPSP *rec, double e);
/* 1 when the segment is flat within e (interior point ahead of both ends
 * along their tangents and over the chord). */
NUXKERNEL_API int nux_q_qd_flat(const NUX_QD_SPSP *rec, double e);
NUXKERNEL_API int nux_qd_spsp_qtype_set(int kind, int flag, NUX_QD_SPSP *rec, double e);
NUXKERNEL_API int nux_qd_qtype_set(int kind, int flag, NUX_QD_SPSP *rec, double e);

/* ---- Fits over a span pair (the interior points found on both surfaces) ----
 * b1, b2: the two surfaces' bispan records. */
NUXKERNEL_API NUX_SPLINE *nux_bs_spsp_init(NUX_SRFDAT *b1, NUX_SRFDAT *b2, NUX_QD_SPSP *rec,
                                           double e, int *status);
NUXKERNEL_API int nux_bs_spsp_ext(NUX_SPLINE *bs, NUX_SRFDAT *b1, NUX_SRFDAT *b2,
                                  NUX_QD_SPSP *rec, double e, int *status);
/* Refines the segment starting at bs's cursor; 0 beyond depth 16. */
NUXKERNEL_API int nux_bs_spsp_fit(int depth, NUX_SPLINE *bs, NUX_SRFDAT *b1, NUX_SRFDAT *b2,
                                  double e, NUX_QD_SPSP *rec, int *status);

/* ---- Fits of an evaluation callback ----
 * The callback writes the point (and, when T is not null, the unit tangent
 * towards increasing t) at t; its result is ignored. */
typedef int (*nux_pcrv_fn)(double t, void *data, double *P, double *T);

/* Sets the process-wide reverse flag (every tangent taken from a callback
 * is negated while it is set); returns it. */
NUXKERNEL_API int nux_crv_rev(int flag);

/* Rational cubic fit of the callback from s to e within tol: a new 3D
 * spline over [0, polyline length], or null. status: 1/2 zero end tangent,
 * 3/4 a half of a closed curve failed, 5 first segment, 6 refinement
 * (which includes a split deeper than 16 levels), 7 zero middle tangent,
 * 8 degenerate (a point). */
NUXKERNEL_API NUX_SPLINE *nux_bs_fit_pcrv(double s, double e, nux_pcrv_fn f, void *data, double tol,
                                          int *status);
/* One segment with the record's ends filled in; *m the interior point's
 * source parameter. status 1 chord of zero length, 2 no interior point. */
NUXKERNEL_API NUX_SPLINE *nux_bs_pcrv_init(double s, double e, nux_pcrv_fn f, void *data,
                                           double tol, double *m, NUX_QD_SPSP *rec, int *status);
/* One refinement step of the segment at bs's cursor, split by the caller
 * into the halves h1, h2: 1 kept, 0 split (the halves' interior source
 * parameters in *m1, *m2). */
NUXKERNEL_API int nux_pcrv_ref(double s, double e, nux_pcrv_fn f, void *data, double tol, double m,
                               double *m1, double *m2, int qtype, NUX_QD_SPSP *h1,
                               NUX_QD_SPSP *h2, NUX_SPLINE *bs, int *status);

/* Rational quadratic fit of the callback from s to e within tol: 2D when
 * N is null, else 3D with plane normal N. status: 1 zero end tangent, 2 a
 * half of a closed curve failed, 3 first segment, 4 refinement (which
 * includes a split deeper than 16 levels). */
NUXKERNEL_API NUX_SPLINE *nux_bs_fit_conic_pcrv(double s, double e, nux_pcrv_fn f, void *data,
                                                const double *N, double tol, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_RATFIT_H */
