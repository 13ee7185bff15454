/* Conics: classification of a spline's current span as a line or conic
 * with its geometric properties, implicit conics and their splines, the
 * builders of ellipses, parabolas, hyperbolas and general conic spans, the
 * fit of a conic chain to an evaluated curve, and the small solvers they
 * share (shoulder weights, rho, end tangents from points, plane normals,
 * filling conic nodes). Conic types: 0 none, 1 line, 2 parabola, 3 circle,
 * 4 ellipse, 5 hyperbola. */
#ifndef NUX_CONIC_H
#define NUX_CONIC_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* Properties of one span, filled by nux_q_sp_pro and reused by the property
 * operations while bs and node still name the span. A fresh record must
 * have its first four fields cleared. */
typedef struct nux_span_pro {
    int type;
    int dim;
    NUX_SPLINE *bs;
    NUX_CNODE *node;
    double N[3];
    double P0[4], P1[4], P2[4];
    double c[3]; /* P0 - P1 */
    double d[3]; /* P2 - P1 */
    double w0, w1, w2;
    double cc, cd, dd;
    double e1, e2;
    double l, m, h, k, q;
    double t0, t1;
    double g;
} NUX_SPAN_PRO;

/* Geometric description of a conic span. */
typedef struct nux_conic_pro {
    int dim;
    NUX_SPLINE *bs;
    NUX_CNODE *node;
    double N[3];
    union {
        struct {
            double C[3];
            double r;
        } cir;
        struct {
            double V[3];
            double F[3];
        } prb;
        struct {
            double C[3], F1[3], F2[3], A[3], B[3];
            double a, b;
        } ell;
        struct {
            double C[3], F[3], V[3];
            double a;
            double Q1[3], Q2[3];
        } hyp;
    } u;
} NUX_CONIC_PRO;

/* The type followed by the description, as nux_pro_conic fills it. */
typedef struct nux_conic_desc {
    int type;
    NUX_CONIC_PRO pro;
} NUX_CONIC_DESC;

/* ---- Classification and properties ---- */
NUXKERNEL_API int nux_q_sp_pro(NUX_SPLINE *bs, NUX_SPAN_PRO *rec);
NUXKERNEL_API int nux_type_conic(NUX_SPLINE *bs);
NUXKERNEL_API int nux_pro_cir(NUX_SPLINE *bs, NUX_SPAN_PRO *rec, double *C, double *r, double *N);
NUXKERNEL_API int nux_pro_prb(NUX_SPLINE *bs, NUX_SPAN_PRO *rec, double *F, double *V, double *N,
                              int *err);
NUXKERNEL_API int nux_pro_ell(NUX_SPLINE *bs, NUX_SPAN_PRO *rec, double *C, double *F1,
                              double *F2, double *A, double *B, double *a, double *b, double *N,
                              int *err);
NUXKERNEL_API int nux_pro_hyp(NUX_SPLINE *bs, NUX_SPAN_PRO *rec, double *C, double *F, double *V,
                              double *a, double *Q1, double *Q2, double *N, int *err);
NUXKERNEL_API int nux_set_pro_cir(NUX_SPLINE *bs, NUX_SPAN_PRO *rec, NUX_CONIC_PRO *pro);
NUXKERNEL_API int nux_set_pro_prb(NUX_SPLINE *bs, NUX_SPAN_PRO *rec, NUX_CONIC_PRO *pro, int *err);
NUXKERNEL_API int nux_set_pro_ell(NUX_SPLINE *bs, NUX_SPAN_PRO *rec, NUX_CONIC_PRO *pro, int *err);
NUXKERNEL_API int nux_set_pro_hyp(NUX_SPLINE *bs, NUX_SPAN_PRO *rec, NUX_CONIC_PRO *pro, int *err);
NUXKERNEL_API int nux_pro_conic(NUX_SPLINE *bs, NUX_CONIC_DESC *desc, int *err);
NUXKERNEL_API int nux_carc_prl(NUX_SPLINE *bs, double *P0, double *U, double *V, double *len,
                               double *s, double *N);

/* ---- Implicit conics a x^2 + b x y + c y^2 + d x + e y + f = 0 ---- */
NUXKERNEL_API int nux_coef_type(double a, double b, double c, double d, double e, double f,
                                int dim, double *C, double *A1, double *r1, double *A2,
                                double *r2);
NUXKERNEL_API int nux_coef_ell_hyp(const double *C, double *A1, double a, double *A2, double b,
                                   int hyperbola, int dim, double *coef);
NUXKERNEL_API int nux_coef_parab(double *A, const double *V, double f, int dim, double *coef);
NUXKERNEL_API NUX_SPLINE *nux_bs_conic_coef(double a, double b, double c, double d, double e,
                                            double f, const double *E1, const double *E2, int dim,
                                            int *err);

/* ---- Conic builders ---- */
NUXKERNEL_API NUX_SPLINE *nux_bs_conic_w1(const double *P0, const double *P1, const double *P2,
                                          double w, const double *t0, const double *t1, int dim,
                                          int ctype);
NUXKERNEL_API struct NUX_CURVE *nux_crv_conic_w1(const double *P0, const double *P1,
                                                 const double *P2, double w, const double *t0,
                                                 const double *t1, int dim, int ctype);
NUXKERNEL_API NUX_SPLINE *nux_bs_sho_conic(const double *P0, const double *P1, const double *P2,
                                           const double *S, int dim);
NUXKERNEL_API NUX_SPLINE *nux_bs_rho_conic(const double *P0, const double *P1, const double *P2,
                                           double rho, int dim);
NUXKERNEL_API void nux_bs_reset_w1(NUX_SPLINE *bs);
NUXKERNEL_API NUX_SPLINE *nux_bs_prb(const double *P, const double *A, const double *B, double a,
                                     double b, int dim);
NUXKERNEL_API NUX_SPLINE *nux_bs_parab(const double *V, const double *T, const double *U,
                                       double f, const double *E1, const double *E2, int dim);
NUXKERNEL_API NUX_SPLINE *nux_bs_hyp(const double *P, const double *A, const double *B, double a,
                                     double b, int dim);
NUXKERNEL_API NUX_SPLINE *nux_bs_hyper(const double *P, const double *Q, double a, const double *R,
                                       double b, const double *E1, const double *E2, int dim);
NUXKERNEL_API NUX_SPLINE *nux_sp_ell(const double *C, const double *A1, const double *A2,
                                     double th0, double th1, int dim, int *err);
NUXKERNEL_API NUX_SPLINE *nux_bs_small_ell(const double *C, const double *A1, const double *A2,
                                           double th0, double th1, int dim, int *err);
NUXKERNEL_API NUX_SPLINE *nux_bs_ell(const double *C, const double *A1, const double *A2,
                                     double th0, double th1, int dim, int *err);
NUXKERNEL_API NUX_SPLINE *nux_bs_ellp(const double *C, const double *U, double a, const double *V,
                                      double b, const double *P1, const double *P2, int dim,
                                      int *err);

/* Callback of nux_bs_conic_pcrv: point and first derivative at t; 0 on
 * success. */
typedef int (*nux_conic_crv_fn)(double t, void *data, double *P, double *D);
/* Bounds of the halving of nux_bs_conic_pcrv: its depth and the number of
 * intervals looked at. Beyond them the rest is closed by chords (err 1). */
enum { NUX_CONIC_PCRV_MAX_DEPTH = 40, NUX_CONIC_PCRV_MAX_INTERVALS = 4096 };
NUXKERNEL_API NUX_SPLINE *nux_bs_conic_pcrv(double t0, double t1, nux_conic_crv_fn f, void *data,
                                            int dim, int *err);

/* ---- Shoulder set-up and point-based tangents ---- */
NUXKERNEL_API int nux_q_sign_3v(double a, double b, double c);
NUXKERNEL_API int nux_set_rho_sh3d(const double *A, const double *B, const double *C,
                                   const double *X, double *rho);
NUXKERNEL_API int nux_set_rho_rs(const double *A, const double *C, int mode, const double *B,
                                 const double *X, double h, double *rho, double *t);
NUXKERNEL_API void nux_set_Pw1_sh2d(const double *P0, const double *T0, const double *X,
                                    const double *P2, const double *T2, double *P1, double *w,
                                    int *status);
NUXKERNEL_API void nux_set_Pw1_sh3d(const double *P0, const double *T0, const double *X,
                                    const double *P2, const double *T2, const double *N,
                                    double *P1, double *w, int *status);
NUXKERNEL_API void nux_set_Pw12_rBez(double rho, double t, const double *P0, double *P1,
                                     double *P2, const double *P3, double *w1, double *w2);
NUXKERNEL_API void nux_set_cir_tan_3pt(int mode, const double *A, const double *B,
                                       const double *C, double *T, int dim, int *status);
NUXKERNEL_API void nux_set_cub_dP_4pt(int mode, const double *A, const double *B,
                                      const double *C, const double *D, double *T, int dim,
                                      int *status);
NUXKERNEL_API int nux_nrm_3pt(const double *A, const double *B, const double *C, int dim,
                              double *N);
NUXKERNEL_API int nux_set_nrm_3pt(const double *A, const double *B, const double *C, double *N);
NUXKERNEL_API void nux_set_cnode_1(NUX_SPLINE *bs, double t, const double *P, double w);
NUXKERNEL_API void nux_set_cnode_2(NUX_SPLINE *bs, const double *t, const double *P, double w);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CONIC_H */
