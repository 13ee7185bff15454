/* Straight lines and polylines as degree-1 splines, and the two generic
 * parameter iterations that the kernel's searches (foot points, tangent
 * points, extrema) are written on: one parameter on one spline, and several
 * parameters on splines and curves moved together with damping. */
#ifndef NUX_LINE_H
#define NUX_LINE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;
struct NUX_CP_LIST;

/* Most entries of each kind in one simultaneous iteration. */
enum { NUX_GEN_ITER_MAX = 10 };

/* Record of nux_gen_iter_crv: filled by the caller, updated by the driver. */
typedef struct nux_gen_iter_data {
    double error; /* written by eval_fn; 1 or less is within tolerance */
    int abort;    /* set non-zero by a callback to give up */
    int n_bs;
    int n_crv;
    NUX_SPLINE *bs_list[NUX_GEN_ITER_MAX];
    struct NUX_CURVE *crv_list[NUX_GEN_ITER_MAX];
    int bs_form[NUX_GEN_ITER_MAX];  /* >= 1: the parameter wraps */
    int crv_form[NUX_GEN_ITER_MAX]; /* >= 1: moves on to neighbouring splines */
    double bs_t[NUX_GEN_ITER_MAX];
    double crv_t[NUX_GEN_ITER_MAX];
    double bs_t_new[NUX_GEN_ITER_MAX];
    double crv_t_new[NUX_GEN_ITER_MAX];
    int (*step_fn)(struct nux_gen_iter_data *rec);
    int (*eval_fn)(struct nux_gen_iter_data *rec);
    void *user_data;
    int max_iter;
    int extra_iter;
} nux_gen_iter_data;

/* Callbacks of nux_bs_it: (spline, parameter, caller data, failure flag). */
typedef double (*nux_bs_it_fn)(NUX_SPLINE *bs, double t, void *data, int *fail);

/* Iterates *t on the spline: 0 converged (error <= 1), 1 not, -1 when a
 * callback failed (*t then untouched). */
NUXKERNEL_API int nux_bs_it(NUX_SPLINE *bs, double *t, nux_bs_it_fn step, nux_bs_it_fn error,
                            void *data, int budget, int extra);
/* 0 when |last error| <= 1, 1 otherwise, -1 when a callback set abort. */
NUXKERNEL_API int nux_gen_iter_crv(nux_gen_iter_data *rec);

NUXKERNEL_API NUX_SPLINE *nux_bs_line_2pt(const double *P0, const double *P1, int dim);
NUXKERNEL_API NUX_SPLINE *nux_bs_line_t2pt(double t0, double t1, const double *P0,
                                           const double *P1, int dim);
NUXKERNEL_API NUX_SPLINE *nux_bs_linear(struct NUX_CP_LIST *list);
NUXKERNEL_API struct NUX_CURVE *nux_crv_line_2pt(const double *P0, const double *P1, int dim);
NUXKERNEL_API struct NUX_CURVE *nux_crv_line_t2pt(double t0, double t1, const double *P0,
                                                  const double *P1, int dim);
NUXKERNEL_API struct NUX_CURVE *nux_crv_linear(struct NUX_CP_LIST *list);

#ifdef __cplusplus
}
#endif

#endif /* NUX_LINE_H */
