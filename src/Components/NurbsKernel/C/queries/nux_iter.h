/* Damped iteration over parameters on splines, curves and surfaces, and the
 * Newton callbacks of the two-spline iterations (extremal distance, common
 * tangent). C-compatible header. */
#ifndef NUX_ITER_H
#define NUX_ITER_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* Filled by the caller; arrays hold n_bs, n_crv and n_srf entries. */
typedef struct nux_gen_iter_srf_data {
    double error; /* at the current parameters; 1 or less is within tolerance */
    int abort;
    int n_bs;
    int n_crv;
    int n_srf;
    NUX_SPLINE **bs_list;
    struct NUX_CURVE **crv_list;
    NUX_SURFACE **srf_list;
    int *bs_form; /* >= 1: wraps over the domain ends */
    int *crv_form;
    int *srf_uform;
    int *srf_vform;
    double *bs_t;
    double *crv_t;
    double *srf_u;
    double *srf_v;
    double *bs_t_new;
    double *crv_t_new;
    double *srf_u_new;
    double *srf_v_new;
    int (*step_fn)(struct nux_gen_iter_srf_data *rec);
    int (*eval_fn)(struct nux_gen_iter_srf_data *rec);
    void *user_data;
    int max_iter;
    int extra_iter;
} nux_gen_iter_srf_data;

enum { NUX_GEN_ITER_SRF_MAX = 64 };

/* 0 when |last error| <= 1, 1 when larger, -1 when a callback set abort
 * (also for more than 64 entries of a kind). */
NUXKERNEL_API int nux_gen_iter(nux_gen_iter_srf_data *rec);

/* Extremal distance of two splines: data reached through user_data. */
typedef struct nux_extr_data {
    int status;
    double s, t;
    double s_new, t_new;
    double *P1, *P2; /* dim doubles each, filled by the evaluation */
} NUX_EXTR_DATA;

/* Common tangent of two planar curves. */
typedef struct nux_tan2_data {
    int dim;   /* 2 or 3 */
    double *e; /* plane normal (dim 3) */
    double s_new, t_new;
    double scale;
    double *P1, *P2;
} NUX_TAN2_DATA;

NUXKERNEL_API int nux_extr_eval(nux_gen_iter_data *rec);
NUXKERNEL_API int nux_extr_step(nux_gen_iter_data *rec);
NUXKERNEL_API int nux_tan2_eval(nux_gen_iter_data *rec);
NUXKERNEL_API int nux_tan2_step(nux_gen_iter_data *rec);

#ifdef __cplusplus
}
#endif

#endif /* NUX_ITER_H */
