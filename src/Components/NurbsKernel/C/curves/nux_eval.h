/* Parametric evaluation interface: class-independent entry points for one-
 * and two-parameter kernel objects (evaluation, tangents and curvature,
 * normals, spans, splitting, trimming, G1 tests and the iso-line display).
 *
 * One-parameter output: out[k] receives derivative k (dim doubles); a null
 * entry asks for nothing. Two-parameter output: P; Pu, Pv; Puu, Puv, Pvv;
 * Puuu, Puuv, Puvv, Pvvv. side +1 takes limits from the right, -1 from the
 * left; quadrants 1..4 are (right, right), (left, right), (left, left),
 * (right, left) in (u, v). Results: 0 success, 1 success where the
 * derivatives are one-sided, negative failure. C-compatible header. */
#ifndef NUX_EVAL_H
#define NUX_EVAL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- One parameter ---- */
NUXKERNEL_API int nux_eval1_n(double t, void *obj, int side, int nder, double **out);
NUXKERNEL_API int nux_eval1_0(double t, void *obj, double *P);
NUXKERNEL_API int nux_eval1_1(double t, void *obj, double *P, double *D1);
NUXKERNEL_API int nux_eval1_2(double t, void *obj, double *P, double *D1, double *D2);
NUXKERNEL_API int nux_evalb1_0(double t, void *obj, double *P);
NUXKERNEL_API int nux_evalb1_1(double t, void *obj, double *P, double *D1);
NUXKERNEL_API int nux_evalb1_2(double t, void *obj, double *P, double *D1, double *D2);
NUXKERNEL_API int nux_eval1_0tk(double t, void *obj, int side, double *P, double *T, double *K);
NUXKERNEL_API int nux_eval1_t(double t, void *obj, double *T);
NUXKERNEL_API int nux_evalb1_t(double t, void *obj, double *T);
NUXKERNEL_API int nux_eval1_k(double t, void *obj, double *K);
NUXKERNEL_API int nux_evalb1_k(double t, void *obj, double *K);
NUXKERNEL_API int nux_tk_2der(const double *D1, const double *D2, double tol, int dim, double *T, double *K);
NUXKERNEL_API int nux_span_count(void *obj);
NUXKERNEL_API int nux_span_vector(void *obj, double *t);
NUXKERNEL_API int nux_active1(void *obj, double t);
NUXKERNEL_API void *nux_divide1(void *obj, double t);
NUXKERNEL_API void *nux_trim1(void *obj, double a, double b);

/* ---- Objects with a parameter domain ---- */
NUXKERNEL_API int nux_domain(void *obj, double *out);
NUXKERNEL_API int nux_domain_dim(void *obj);
NUXKERNEL_API int nux_close_point(void *obj, const double *point, double *param);
NUXKERNEL_API int nux_point_on(void *obj, const double *point, double tol, double *param);

/* ---- Two parameters ---- */
NUXKERNEL_API int nux_eval2_n(double u, double v, void *obj, int quadrant, int nder, double **out);
NUXKERNEL_API int nux_eval2_0(double u, double v, void *obj, double *P);
NUXKERNEL_API int nux_eval2_1(double u, double v, void *obj, double *P, double *Pu, double *Pv);
NUXKERNEL_API int nux_eval2_2(double u, double v, void *obj, double *P, double *Pu, double *Pv,
                              double *Puu, double *Puv, double *Pvv);
NUXKERNEL_API int nux_eval2_3(double u, double v, void *obj, double *P, double *Pu, double *Pv,
                              double *Puu, double *Puv, double *Pvv, double *Puuu, double *Puuv,
                              double *Puvv, double *Pvvv);
NUXKERNEL_API int nux_eval2_1normal(double u, double v, void *obj, int quadrant, double *P,
                                    double *Pu, double *Pv, double N[3]);
NUXKERNEL_API int nux_eval2_0normal(double u, double v, void *obj, int quadrant, double *P, double N[3]);
NUXKERNEL_API int nux_eval2_normal(double u, double v, void *obj, int quadrant, double N[3]);
NUXKERNEL_API int nux_span2_count(void *obj, int *nu, int *nv);
NUXKERNEL_API int nux_span2_vector(void *obj, double *u, double *v);
NUXKERNEL_API void *nux_onetwo(void *obj, double x, int dir);

/* ---- Tests ---- */
NUXKERNEL_API int nux_q_G1(void *obj);
NUXKERNEL_API int nux_q_G1_at_t(void *obj, double t, double tol);

/* Equal beyond rounding: 1 when the squared difference of the k-vectors is
 * at most NUX_tol_mach * max(k^2, sum of squares of both). */
NUXKERNEL_API int nux_q_V_equal(const double *a, const double *b, int k);

/* ---- Display ---- */
NUXKERNEL_API int nux_display_density_set(int n);
NUXKERNEL_API int nux_display_density_get(void);
NUXKERNEL_API int nux_display_pob2(void *obj);

/* Point display: the callback receives (x, y, z, 1.0). The setter returns
 * the previous callback. */
typedef int (*nux_point_display_fn)(const double point[4]);
NUXKERNEL_API nux_point_display_fn nux_display_point_set(nux_point_display_fn f);
NUXKERNEL_API int nux_display_point(int dim, const double *coords);

#ifdef __cplusplus
}
#endif

#endif /* NUX_EVAL_H */
